// One log-off load as a whole process: l3ds::LoadFile with the default
// options (no log, no I/O tuning), or with every I/O tuning bit after
// --io-tuning; the scene released with the result. Exit status 0 for a load
// that gave a scene, 1 otherwise.
#include <cstring>

#include "loader3ds.h"

int main(int argc, char** argv) {
  l3ds::LoadOptions options{};
  if (argc == 3 && std::strcmp(argv[1], "--io-tuning") == 0) {
    options.IoTuning = l3ds::kIoTuningAll;
    --argc, ++argv;
  }
  if (argc != 2) return 2;
  l3ds::LoadResult result = l3ds::LoadFile(argv[1], options);
  return result.Scene != nullptr ? 0 : 1;
}
