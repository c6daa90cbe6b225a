// A peer's whole run: Assimp imports the file with no post-processing and no
// log, and the process exits at once (the exit releases the memory). Exit
// status 0 when it loaded.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Assimp::Importer* importer = new Assimp::Importer;
  const aiScene* scene = importer->ReadFile(argv[1], 0);
  std::_Exit(scene != nullptr ? EXIT_SUCCESS : EXIT_FAILURE);
}
