// A peer's whole run: lib3ds loads the file, with no log, and the process
// exits (the exit releases the memory). Exit status 0 when it loaded.
#include <lib3ds/file.h>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return lib3ds_file_load(argv[1]) != nullptr ? EXIT_SUCCESS : EXIT_FAILURE;
}
