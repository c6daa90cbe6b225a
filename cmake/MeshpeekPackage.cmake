# The package files of an installed meshpeek: the CMake package
# (find_package(meshpeek CONFIG)) and the pkg-config file meshpeek.pc.
include(CMakePackageConfigHelpers)

set(MESHPEEK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/meshpeek)

install(EXPORT ${MESHPEEK_EXPORT_SET}
  NAMESPACE meshpeek::
  DESTINATION ${MESHPEEK_CMAKE_DIR}
  FILE meshpeekTargets.cmake)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/meshpeekConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/meshpeekConfig.cmake
  INSTALL_DESTINATION ${MESHPEEK_CMAKE_DIR})
# 0.x releases: a newer minor version may change the scene model.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/meshpeekConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/meshpeekConfig.cmake
  ${PROJECT_BINARY_DIR}/package/meshpeekConfigVersion.cmake
  DESTINATION ${MESHPEEK_CMAKE_DIR})

# meshpeek.pc finds the prefix from its own place (${pcfiledir}), so the
# package still works after `cmake --install --prefix` elsewhere or DESTDIR.
set(MESHPEEK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${MESHPEEK_PC_DIR}")
  set(MESHPEEK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH MESHPEEK_PC_UP "/prefix/${MESHPEEK_PC_DIR}" "/prefix")
  string(REGEX REPLACE "/$" "" MESHPEEK_PC_UP "${MESHPEEK_PC_UP}")
  set(MESHPEEK_PC_PREFIX "\${pcfiledir}/${MESHPEEK_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(MESHPEEK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(MESHPEEK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# -lmeshpeek finds the shared library when it is installed: it brings the C++
# runtime along, and `pkg-config --static` adds what the static one needs.
# Without the shared library, -lmeshpeek is the static one and the C++
# runtime must be in Libs, so that a C compiler alone links a program.
set(MESHPEEK_PC_RUNTIME " -lstdc++ -lm -lpthread")
if(MESHPEEK_SHARED)
  set(MESHPEEK_PC_LIBS "")
  set(MESHPEEK_PC_LIBS_PRIVATE "${MESHPEEK_PC_RUNTIME}")
else()
  set(MESHPEEK_PC_LIBS "${MESHPEEK_PC_RUNTIME}")
  set(MESHPEEK_PC_LIBS_PRIVATE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/meshpeek.pc.in ${PROJECT_BINARY_DIR}/package/meshpeek.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/meshpeek.pc DESTINATION ${MESHPEEK_PC_DIR})

# The licence goes with every installed copy. The folder is spelt out: a
# parent project's CMAKE_INSTALL_DOCDIR would name the parent.
set(MESHPEEK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/meshpeek)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${MESHPEEK_DOC_DIR})
