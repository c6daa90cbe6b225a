// Writes the bench files into a folder (default build-bench/files).
//   make_bench_files [FOLDER]
// The files are made from fixed seeds: every run writes the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "bench_scenes.h"

namespace {

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "build-bench/files";
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot create %s\n", folder.c_str());
    return 1;
  }
  for (const bench3ds::BenchFile& file : bench3ds::BenchFiles()) {
    std::string path = folder + "/" + file.Name;
    std::vector<uint8_t> bytes = file.Make();
    if (!WriteWhole(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%-24s %11zu bytes\n", file.Name, bytes.size());
  }
  return 0;
}
