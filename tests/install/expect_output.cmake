# cmake -DPROGRAM=... -DINPUT=... -DEXPECTED=... [-DSTATUS=0] -P expect_output.cmake
# Runs PROGRAM on INPUT; it must end with STATUS and print exactly EXPECTED's text.
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
execute_process(COMMAND ${PROGRAM} ${INPUT} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL STATUS OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} ${INPUT}: status ${status} (expected ${STATUS}), printed:\n${out}${err}\n"
                      "expected:\n${expected}")
endif()
