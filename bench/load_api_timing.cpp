// Times the load API on one file: the median wall time of N log-off loads
// (LoadFile, each result released before the next), without and with the
// whole scene. The Python package's bench (bench/python_bench.py) sets its
// own loads against these.
//
//   load_api_timing FILE [N]     prints "plain SECONDS" and "whole SECONDS"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "meshpeek/load_api.h"

namespace {

double MedianSeconds(const char* path, bool whole, int times) {
  meshpeek::LoadOptions options{};
  options.WholeScene = whole;
  std::vector<double> seconds;
  for (int i = 0; i < times; ++i) {
    auto start = std::chrono::steady_clock::now();
    meshpeek::LoadResult result = meshpeek::LoadFile(path, options);
    if (result.Scene == nullptr) {
      std::fprintf(stderr, "load_api_timing: %s: %s\n", path, result.Message());
      std::exit(1);
    }
    result = meshpeek::LoadResult();  // released inside the timing, as Python releases its scene
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("Usage: load_api_timing FILE [N]\n", stderr);
    return 2;
  }
  int times = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  std::printf("plain %.6f\n", MedianSeconds(argv[1], false, times));
  std::printf("whole %.6f\n", MedianSeconds(argv[1], true, times));
  return 0;
}
