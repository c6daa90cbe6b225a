// Compiled as C++11 in the build: the geometry headers must stay usable from it.
#include "meshpeek/geometry.h"

#if __cplusplus != 201103L
#error "this file is meant to be compiled as C++11"
#endif

int GeometryHeadersCompileAsCxx11() { return int(meshpeek::kTextureShortName); }
