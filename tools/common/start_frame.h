// The frame a scene's keyframer starts at, as every tool takes it.
#pragma once

#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"

namespace meshpeek::tools {

// The start of the keyframer's active segment (KFSEG, read by the whole
// scene) when the file has one, else the scene's StartFrame. `whole` may be
// nullptr.
double StartFrameOf(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole);

}  // namespace meshpeek::tools
