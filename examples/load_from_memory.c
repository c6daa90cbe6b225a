/* Loads a .3DS file from a buffer through the C interface and prints its
 * objects; the log goes to a callback, here one that counts its bytes. */
#include <stdio.h>
#include <stdlib.h>

#include <meshpeek/meshpeek_c.h>

static bool count_log_bytes(void* context, const char* bytes, size_t length) {
  (void)bytes;
  *(size_t*)context += length;
  return true;
}

int main(int argc, char** argv) {
  FILE* file;
  unsigned char* bytes;
  size_t size, log_bytes = 0;
  long length;
  L3dsLoadOptions options = {0};
  L3dsResult* result;
  const L3dsScene* scene;
  int i;
  if (argc != 2 || (file = fopen(argv[1], "rb")) == NULL) return 2;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  rewind(file);
  bytes = malloc(length > 0 ? (size_t)length : 1);
  size = bytes ? fread(bytes, 1, (size_t)length, file) : 0;
  fclose(file);

  options.LogCallback = count_log_bytes;
  options.LogCallbackContext = &log_bytes;
  result = l3ds_load_memory(bytes, size, &options);
  free(bytes); /* the loader kept nothing of it */
  if (result == NULL) return 1;
  printf("error %u (%s), %zu log bytes\n", (unsigned)l3ds_result_error(result), l3ds_result_message(result),
         log_bytes);
  scene = l3ds_result_scene(result);
  for (i = 0; scene != NULL && i < scene->ObjectCount; ++i) {
    printf("  %s: %u vertices\n", scene->Objects[i]->Name, (unsigned)scene->Objects[i]->VertexCount);
  }
  l3ds_result_free(result);
  return 0;
}
