// meshpeek-convert's library: a loaded .3DS scene written as glTF (.glb,
// .gltf), Wavefront OBJ (with its .mtl and textures), binary STL or binary
// little-endian PLY, the format chosen by the output's name (formats.h).
#pragma once

#include <string>

#include "meshpeek/meshpeek.h"
#include "convert.h"  // meshpeek-gltf's library

namespace meshpeek::convert {

struct ConvertOptions {
  // What the glTF conversion takes, and what the other formats share of it:
  // Scale, ApplyMasterScale, MeshPose, YUp, TextureDirs, FollowLinks,
  // ImageLimits, Threads.
  meshpeek::gltf::ConvertOptions Gltf;
  bool CopyTextures = true;  // OBJ: copy the textures beside the output; false: only name them
};

}  // namespace meshpeek::convert
