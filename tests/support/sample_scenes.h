// Small, well-formed scenes shared by the tests, the shipped sample and the
// fuzzing seeds.
#pragma once

#include <cstdint>
#include <vector>

namespace test3ds {

// A box mesh with a red material, a camera, a light and a short animation:
// every kind of record, written as a .3DS exporter would.
std::vector<uint8_t> SampleBoxScene();

}  // namespace test3ds
