// The frame a scene's keyframer starts at, as every tool takes it.
#pragma once

#include "loader3ds.h"
#include "whole/whole_scene.h"

namespace mptools {

// The start of the keyframer's active segment (KFSEG, read by the whole
// scene) when the file has one, else the scene's StartFrame. `whole` may be
// nullptr.
double StartFrameOf(const l3ds::Scene& scene, const l3ds::WholeScene* whole);

}  // namespace mptools
