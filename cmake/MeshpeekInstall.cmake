# Install rules shared by the directories of the project.
#
# Everything installed goes into one export set, so that an installed
# package offers meshpeek::loader3ds, meshpeek::meshpeek and the other
# programs to find_package(meshpeek CONFIG).
include(GNUInstallDirs)

set(MESHPEEK_EXPORT_SET meshpeekTargets)

# meshpeek_install_program(<target>...): installs the programs into bin/ and
# exports them as meshpeek::<target>. Does nothing when MESHPEEK_INSTALL is off
# (the default when the project is a subdirectory of another one).
function(meshpeek_install_program)
  if(MESHPEEK_INSTALL)
    install(TARGETS ${ARGN} EXPORT ${MESHPEEK_EXPORT_SET} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
