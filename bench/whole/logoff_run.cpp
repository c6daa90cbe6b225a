// One log-off load as a whole process: meshpeek::LoadFile with the default
// options (no log, no I/O tuning), or with every I/O tuning bit after
// --io-tuning; the scene released with the result. Exit status 0 for a load
// that gave a scene, 1 otherwise.
#include <cstring>

#include "meshpeek/meshpeek.h"

int main(int argc, char** argv) {
  meshpeek::LoadOptions options{};
  if (argc == 3 && std::strcmp(argv[1], "--io-tuning") == 0) {
    options.IoTuning = meshpeek::kIoTuningAll;
    --argc, ++argv;
  }
  if (argc != 2) return 2;
  meshpeek::LoadResult result = meshpeek::LoadFile(argv[1], options);
  return result.Scene != nullptr ? 0 : 1;
}
