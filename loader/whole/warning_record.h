// The load API's Warning record, for the whole-scene reading.
//
// Stopgap: front/load_api.h declares `Scene* Scene` inside LoadResult, which
// g++ 12 rejects as changing the meaning of `Scene` (clang accepts it). Until
// that member's type is spelt `l3ds::Scene*`, the header is read here as a
// system header, and the files that include this one are compiled by g++
// with -fpermissive (see loader/CMakeLists.txt), which together let it pass
// silently. Remove both once load_api.h compiles everywhere.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC system_header
#endif

#include "../front/load_api.h"
