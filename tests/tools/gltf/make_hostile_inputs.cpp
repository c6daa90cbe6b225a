// Writes the loader's hostile files (tests/support/hostile_files.h: damaged,
// truncated, oversized and adversarial chunk trees) into DIR, for the test
// that every .glb and .gltf meshpeek-gltf makes of a hostile file is valid.
//
//   make_hostile_inputs DIR
#include <cstdio>
#include <string>

#include "hostile_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_inputs DIR\n");
    return 2;
  }
  for (const test3ds::NamedFile& file : test3ds::HostileFiles()) {
    std::string path = std::string(argv[1]) + "/" + file.Name + ".3ds";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(file.Bytes.data(), 1, file.Bytes.size(), out) == file.Bytes.size();
    if (out == nullptr || std::fclose(out) != 0 || !written) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
