// The bench files: big, valid .3DS scenes made with the tests' chunk writer.
// Every file is made from a fixed seed, so two runs (and two machines) make
// the same bytes, and a log checksum recorded once stays comparable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench3ds {

// About 60 meshes of 65,000 vertices with mapping coordinates and faces with
// face-material lists (about 115 MB).
std::vector<uint8_t> MeshHeavyScene();

// `count` meshes of 8 vertices and 12 faces, as many materials (named by the
// faces) and as many object tracks (named like the meshes): about 600 bytes
// per object.
std::vector<uint8_t> ManyObjectsScene(uint32_t count);

// `count` tracks with 2,000 position, rotation and scale keys each, a third of
// the keys with spline values: about 130 KB per track.
std::vector<uint8_t> KeyHeavyScene(uint32_t count);

// A 2 MB scene as an exporter writes it: materials, a few meshes, cameras,
// lights and a keyframer with tracks for all of them.
std::vector<uint8_t> TypicalScene();

struct BenchFile {
  const char* Name;    // file name in the files folder
  const char* Series;  // files of one series differ only in size; "" for none
  const char* Scale;   // "1/10", "1/3" or "full"
  std::vector<uint8_t> (*Make)();
};

// The bench files in the order they are reported.
const std::vector<BenchFile>& BenchFiles();

// `count` vertex coordinates drawn as the mesh files draw them.
std::vector<float> MeshCoordinates(uint32_t count);

}  // namespace bench3ds
