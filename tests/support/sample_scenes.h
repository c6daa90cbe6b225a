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

// The texture map of SampleScene's material Blue, shipped beside it as
// WAVES.BMP: a 64x64 24-bit BMP of waves, foam on deep blue, that tiles.
constexpr int kWavesSize = 64;
// The texel at column x and row y (0 the top row) of WAVES.BMP.
struct WavesTexel {
  uint8_t Red, Green, Blue;
};
WavesTexel WavesTexelAt(int x, int y);
std::vector<uint8_t> SampleWavesTexture();

}  // namespace test3ds
