// One log-off load as a whole process: l3ds::LoadFile with the default
// options (no log), the scene released with the result. Exit status 0 for a
// load that gave a scene, 1 otherwise.
#include "loader3ds.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  l3ds::LoadResult result = l3ds::LoadFile(argv[1]);
  return result.Scene != nullptr ? 0 : 1;
}
