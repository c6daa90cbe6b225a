// Writes the file of the tools' memory test into DIR: the bench's
// mesh_heavy.3ds (about 115 MB, 60 meshes of 65,000 vertices), made with the
// project's chunk writer. A valid file that loads within a few hundred
// megabytes of address space, and whose conversion or picture needs more.
//
//   make_memory_test_files DIR
#include <cstdio>
#include <string>
#include <vector>

#include "bench_scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_memory_test_files DIR\n");
    return 2;
  }
  std::string path = std::string(argv[1]) + "/mesh_heavy.3ds";
  std::vector<uint8_t> bytes = bench3ds::MeshHeavyScene();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
