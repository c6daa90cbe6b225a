# {fmt} for the WebAssembly build: Debian's headers (copied by scripts/web.sh
# into the build's include folder, so that no other host header is reached),
# header-only, without std::locale (a static thousands separator, the code
# of ","; no format of ours asks for the locale's): the locale facets are a fifth of
# the module otherwise. The project's `find_package(fmt)` finds this file.
if(NOT TARGET fmt::fmt-header-only)
  add_library(fmt::fmt-header-only INTERFACE IMPORTED)
  set_target_properties(fmt::fmt-header-only PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MESHPEEK_WEB_HOST_INCLUDE}"
    INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1;FMT_STATIC_THOUSANDS_SEPARATOR=44")
endif()
set(fmt_FOUND TRUE)
