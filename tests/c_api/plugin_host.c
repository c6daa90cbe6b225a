/* Loads the plugin named first on the command line with dlopen and has it
 * load the file named second: the static library works inside a shared
 * object. Prints the vertex count; exits 1 on any failure. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  void* plugin;
  int (*vertex_count)(const char*);
  int vertices;
  if (argc != 4) {
    fprintf(stderr, "usage: plugin_host PLUGIN FILE.3ds EXPECTED_VERTICES\n");
    return 2;
  }
  plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == NULL) {
    printf("dlopen failed: %s\n", dlerror());
    return 1;
  }
  *(void**)&vertex_count = dlsym(plugin, "plugin_vertex_count");
  if (vertex_count == NULL) {
    printf("no plugin_vertex_count: %s\n", dlerror());
    return 1;
  }
  vertices = vertex_count(argv[2]);
  printf("%d vertices\n", vertices);
  dlclose(plugin);
  return vertices == atoi(argv[3]) ? 0 : 1;
}
