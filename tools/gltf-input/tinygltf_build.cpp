// tinygltf's implementation, built here. The library's compile definitions
// (CMakeLists.txt) leave out its image decoder and writer (images are kept
// encoded) and its file system functions (the importer's callbacks read
// files, and only inside the model's folder), the same in every file.
// <fstream>: its writer's code (unused here) needs it even without a file system.
#include <fstream>
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
