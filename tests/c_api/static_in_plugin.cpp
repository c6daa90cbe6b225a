// A plugin: a shared object of its own with the static library linked into
// it, as a program's plugin or another language's extension module would be.
#include <meshpeek/meshpeek.h>

extern "C" __attribute__((visibility("default"))) int plugin_vertex_count(const char* path) {
  meshpeek::LoadResult result = meshpeek::LoadFile(path);
  if (result.Scene == nullptr) return -int(result.Error);
  int vertices = 0;
  for (uint16_t i = 0; i < result.Scene->ObjectCount; ++i) vertices += result.Scene->Objects[i]->VertexCount;
  return vertices;
}
