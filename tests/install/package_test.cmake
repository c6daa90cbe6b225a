# cmake -P package_test.cmake, with MODE=installed, subdirectory, parent or
# nogtest, and the paths of tests/install/CMakeLists.txt.
#
# installed:    cmake --install of BUILD_DIR into a fresh prefix; the files a
#               user needs are there, the licence among them; examples/
#               configured with find_package(meshpeek) through
#               CMAKE_PREFIX_PATH, built, run;
#               then, with the prefix moved elsewhere, compiled once more
#               with `c++ … $(pkg-config --cflags --libs meshpeek)` through
#               PKG_CONFIG_PATH, and run; examples/load_file.c compiled by
#               gcc alone with `gcc -std=c99 -Wall -pedantic prog.c
#               $(pkg-config --cflags --libs meshpeek)` (the shared library,
#               found through LD_LIBRARY_PATH), fully static with
#               `pkg-config --static` and `-static`, and against the archive
#               named by its path; Python's ctypes on the installed library.
# subdirectory: examples/ with the source tree as a subdirectory, built, run.
# parent:       a project with tests and install rules of its own takes the
#               source tree in as a plain subdirectory; it gets none of
#               meshpeek's tests or installed files.
# nogtest:      the source tree configured as the README says on a machine
#               without GoogleTest: one message says how to get the tests,
#               the build succeeds without them, and -DMESHPEEK_TESTS=OFF
#               silences the message.
cmake_minimum_required(VERSION 3.25)

# run(<what> <command>...): runs the command in WORK_DIR; stops the test with
# its output when it fails. Its standard output is left in run_output.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# run_configure(<build dir> <options>...): configures the source tree there
# and leaves what CMake said (both streams) in configure_output.
function(run_configure dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} ${configure_args} ${ARGN}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${SOURCE_DIR} with ${ARGN} failed (${status}):\n${out}")
  endif()
  set(configure_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_file path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing: ${path}")
  endif()
endfunction()

# Runs `program` on `input` in `rundir`; it must end with `expected_status`
# and print exactly the text of `expected_file`.
function(expect_summary program rundir input expected_status expected_file)
  execute_process(COMMAND ${program} ${input} WORKING_DIRECTORY ${rundir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(READ ${expected_file} expected)
  if(NOT status EQUAL expected_status OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program} ${input}: status ${status} (expected ${expected_status}), printed:\n"
                        "${out}${err}\nexpected:\n${expected}")
  endif()
endfunction()

# Runs the example on the shipped sample and on a copy cut short inside the
# keyframer (a damaged file: code 6, and the scene of what was decoded), in a
# directory of its own.
function(check_example program)
  set(rundir ${WORK_DIR}/run)
  file(REMOVE_RECURSE ${rundir})
  file(MAKE_DIRECTORY ${rundir})
  execute_process(COMMAND head -c 700 ${SOURCE_DIR}/samples/box.3ds OUTPUT_FILE ${rundir}/cut.3ds)
  expect_summary(${program} ${rundir} ${SOURCE_DIR}/samples/box.3ds 0 ${EXPECTED_DIR}/box_summary.txt)
  expect_summary(${program} ${rundir} cut.3ds 1 ${EXPECTED_DIR}/cut_summary.txt)
  # The example switches the debug log off.
  file(GLOB left RELATIVE ${rundir} ${rundir}/*)
  if(NOT left STREQUAL "cut.3ds")
    message(FATAL_ERROR "the example left files behind: ${left}")
  endif()
endfunction()

set(configure_args
  -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_LINK_FLAGS}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "installed")
  set(prefix ${WORK_DIR}/prefix)
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(header meshpeek/meshpeek.h meshpeek/load3ds.h meshpeek/scene3ds.h meshpeek/meshpeek_c.h
                 loader3ds/loader3ds.h loader3ds/loader3ds_c.h)
    expect_file(${prefix}/${INCLUDEDIR}/${header})
  endforeach()
  expect_file(${prefix}/${LIBDIR}/libmeshpeek.a)
  if(SHARED)
    string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
    foreach(name libmeshpeek.so libmeshpeek.so.${major_minor} libmeshpeek.so.${VERSION})
      expect_file(${prefix}/${LIBDIR}/${name})
    endforeach()
  endif()
  expect_file(${prefix}/${LIBDIR}/cmake/meshpeek/meshpeekConfig.cmake)
  expect_file(${prefix}/${LIBDIR}/cmake/meshpeek/meshpeekConfigVersion.cmake)
  expect_file(${prefix}/${LIBDIR}/pkgconfig/meshpeek.pc)
  expect_file(${prefix}/${DOCDIR}/LICENSE)
  file(READ ${prefix}/${DOCDIR}/LICENSE installed_license)
  file(READ ${SOURCE_DIR}/LICENSE source_license)
  if(NOT installed_license STREQUAL source_license)
    message(FATAL_ERROR "the installed LICENSE differs from the source tree's")
  endif()
  string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
  foreach(program ${PROGRAMS})
    expect_file(${prefix}/${BINDIR}/${program})
  endforeach()
  run("installed meshpeek" ${prefix}/${BINDIR}/meshpeek ${SOURCE_DIR}/samples/box.3ds)
  if(NOT run_output MATCHES "^. Everything went OK\\.\r?\n$")
    message(FATAL_ERROR "installed meshpeek printed: ${run_output}")
  endif()

  # CMake: only the new prefix may provide the package.
  run("configuring the example with find_package" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/cmake
      ${configure_args} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  file(STRINGS ${WORK_DIR}/cmake/CMakeCache.txt found REGEX "^meshpeek_DIR:")
  if(NOT found STREQUAL "meshpeek_DIR:PATH=${prefix}/${LIBDIR}/cmake/meshpeek")
    message(FATAL_ERROR "find_package found another meshpeek: ${found}")
  endif()
  run("building the example with CMake" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
  check_example(${WORK_DIR}/cmake/scene_summary)
  expect_summary(${WORK_DIR}/cmake/load_file ${WORK_DIR} ${SOURCE_DIR}/samples/box.3ds 0
                 ${EXPECTED_DIR}/load_file_box.txt)

  # pkg-config: one compiler command line, with the installed tree moved
  # elsewhere first (meshpeek.pc finds the prefix from where it lies).
  file(RENAME ${prefix} ${WORK_DIR}/moved)
  set(prefix ${WORK_DIR}/moved)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  run("pkg-config --modversion" pkg-config --modversion meshpeek)
  if(NOT run_output STREQUAL "${VERSION}\n")
    message(FATAL_ERROR "meshpeek.pc has version ${run_output}, the project ${VERSION}")
  endif()
  # -lmeshpeek is the shared library when the package has it.
  set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
  run("building the example with pkg-config" sh -c
      "${CXX} ${CXX_FLAGS} ${SOURCE_DIR}/examples/scene_summary.cpp $(pkg-config --cflags --libs meshpeek) -o scene_summary")
  check_example(${WORK_DIR}/scene_summary)
  file(COPY ${SOURCE_DIR}/examples/load_file.c DESTINATION ${WORK_DIR})
  file(RENAME ${WORK_DIR}/load_file.c ${WORK_DIR}/prog.c)
  run("compiling a C program with gcc alone" sh -c
      "${CC} ${C_FLAGS} -std=c99 -Wall -pedantic prog.c $(pkg-config --cflags --libs meshpeek) ${C_LINK_FLAGS} -o load_file_c")
  expect_summary(${WORK_DIR}/load_file_c ${WORK_DIR} ${SOURCE_DIR}/samples/box.3ds 0 ${EXPECTED_DIR}/load_file_box.txt)
  if(SHARED)
    run("reading the C program's dynamic section" readelf -d ${WORK_DIR}/load_file_c)
    if(NOT run_output MATCHES "NEEDED[^\n]*libmeshpeek\\.so\\.${major_minor}\\]")
      message(FATAL_ERROR "the C program does not load libmeshpeek.so.${major_minor}:\n${run_output}")
    endif()
  endif()
  if(NOT SANITIZED)
    # The static library and the C++ runtime it needs, from Libs.private.
    run("linking a C program fully static" sh -c
        "${CC} -std=c99 -Wall -pedantic -static prog.c $(pkg-config --static --cflags --libs meshpeek) -o load_file_static")
    run("reading the static program's dynamic section" readelf -d ${WORK_DIR}/load_file_static)
    if(NOT run_output MATCHES "no dynamic section")
      message(FATAL_ERROR "the program linked with -static is dynamic:\n${run_output}")
    endif()
    # Only the loader static, the system's libraries shared: the archive by its path.
    run("linking the archive into a C program" sh -c
        "${CC} -std=c99 -Wall -pedantic prog.c $(pkg-config --cflags meshpeek) \"$(pkg-config --variable=libdir meshpeek)/libmeshpeek.a\" -lstdc++ -lm -o load_file_archive")
    run("reading the archive program's dynamic section" readelf -d ${WORK_DIR}/load_file_archive)
    if(run_output MATCHES "libmeshpeek")
      message(FATAL_ERROR "the program linked with the archive loads libmeshpeek:\n${run_output}")
    endif()
    unset(ENV{LD_LIBRARY_PATH})
    expect_summary(${WORK_DIR}/load_file_static ${WORK_DIR} ${SOURCE_DIR}/samples/box.3ds 0
                   ${EXPECTED_DIR}/load_file_box.txt)
    expect_summary(${WORK_DIR}/load_file_archive ${WORK_DIR} ${SOURCE_DIR}/samples/box.3ds 0
                   ${EXPECTED_DIR}/load_file_box.txt)
    if(SHARED AND EXISTS /usr/bin/python3)
      run("Python's ctypes on the installed library" /usr/bin/python3 ${EXPECTED_DIR}/ctypes_test.py
          ${prefix}/${LIBDIR}/libmeshpeek.so.${major_minor} ${SOURCE_DIR}/samples)
    endif()
  endif()
elseif(MODE STREQUAL "subdirectory")
  run("configuring the example with the source tree" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${WORK_DIR}/build
      ${configure_args} -DMESHPEEK_SOURCE_DIR=${SOURCE_DIR} -DMESHPEEK_WERROR=${WERROR})
  # A subdirectory brings neither its tests nor its install rules along.
  if(EXISTS ${WORK_DIR}/build/meshpeek/tests)
    message(FATAL_ERROR "the tests were configured in a subdirectory build")
  endif()
  run("building the example with the source tree" ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j4)
  check_example(${WORK_DIR}/build/scene_summary)
  run("installing the example project" ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)
  if(EXISTS ${WORK_DIR}/prefix)
    message(FATAL_ERROR "a subdirectory build installed files: ${run_output}")
  endif()
elseif(MODE STREQUAL "parent")
  run("configuring a parent project" ${CMAKE_COMMAND} -S ${EXPECTED_DIR}/parent -B ${WORK_DIR}/build
      ${configure_args} -DMESHPEEK_SOURCE_DIR=${SOURCE_DIR} -DMESHPEEK_WERROR=${WERROR})
  run("listing the parent's tests" ${CMAKE_COMMAND} -E chdir ${WORK_DIR}/build ctest -N)
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" tests "${run_output}")
  if(NOT tests MATCHES "^Test +#1: parent_test$")
    message(FATAL_ERROR "the parent project got meshpeek's tests: ${tests}")
  endif()
  run("building a parent project" ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j4)
  check_example(${WORK_DIR}/build/scene_summary)
  run("installing a parent project" ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix)
  file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
  if(NOT installed STREQUAL "bin/scene_summary")
    message(FATAL_ERROR "the parent project installed meshpeek's files too: ${installed}")
  endif()
elseif(MODE STREQUAL "nogtest")
  set(hide_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMESHPEEK_WERROR=${WERROR})
  run_configure(${WORK_DIR}/build ${hide_gtest})
  string(REGEX MATCHALL "GoogleTest was not found" said "${configure_output}")
  list(LENGTH said times)
  if(NOT times EQUAL 1 OR NOT configure_output MATCHES "GoogleTest was not found[^\n]*libgtest-dev[^\n]*-DMESHPEEK_TESTS=OFF")
    message(FATAL_ERROR "configuring without GoogleTest did not say once how to get the tests:\n${configure_output}")
  endif()
  if(EXISTS ${WORK_DIR}/build/tests)
    message(FATAL_ERROR "the tests were configured without GoogleTest")
  endif()
  run("building without GoogleTest" ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j4)
  run("meshpeek built without GoogleTest" ${CMAKE_COMMAND} -E chdir ${WORK_DIR}
      ${WORK_DIR}/build/driver/meshpeek ${SOURCE_DIR}/samples/box.3ds)
  if(NOT run_output MATCHES "^. Everything went OK\\.\r?\n$")
    message(FATAL_ERROR "meshpeek built without GoogleTest printed: ${run_output}")
  endif()
  run_configure(${WORK_DIR}/build ${hide_gtest} -DMESHPEEK_TESTS=OFF)
  if(configure_output MATCHES "GoogleTest")
    message(FATAL_ERROR "-DMESHPEEK_TESTS=OFF did not silence the message:\n${configure_output}")
  endif()
else()
  message(FATAL_ERROR "MODE must be installed, subdirectory, parent or nogtest")
endif()
