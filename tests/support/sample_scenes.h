// Small, well-formed scenes shared by the tests, the shipped sample and the
// fuzzing seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace test3ds {

// A box mesh with a red material, a camera, a light and a short animation:
// every kind of record, written as a .3DS exporter would.
std::vector<uint8_t> SampleBoxScene();

// A small scene of every kind of record and of the links' corner cases, as
// the README's examples use it: materials Red, Blue (with a texture) and Red
// again; meshes Box, Pyramid and Ground, whose faces name Blue, Red, a
// material the file lacks ("red") or nothing (Box's face 2); a camera, a
// light, and tracks for all of them with keys of every kind but morphs.
std::vector<uint8_t> SampleScene();

}  // namespace test3ds
