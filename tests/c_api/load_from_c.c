/* The C interface, used from C99: a file and a buffer give the same scene, a
 * damaged buffer gives its warnings, and the log reaches a callback. Prints
 * "N passed, N failed" and exits 1 on any failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader3ds_c.h"

/* Runs three load scenarios through the C API and compares what each result reports with fixed
   expectations. Each scenario reads the error, message, scene or warnings through accessor calls
   on its result, and frees that result last. Expectations go through one helper that only counts
   and prints, so a failure does not stop the run. The two file-wide counters then decide the exit
   status. */
static int passed = 0, failed = 0;

static void check(int condition, const char* what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

static unsigned char* read_all(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes;
  long length;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  /* Back to the start, or fread would begin at the end and read nothing. */
  fseek(file, 0, SEEK_SET);
  /* An empty file still asks for one byte, since malloc(0) may return NULL, which here means
     failure. */
  bytes = malloc(length > 0 ? (size_t)length : 1);
  *size = fread(bytes, 1, (size_t)length, file);
  fclose(file);
  return bytes;
}

/* Adds each piece's length to the total, so the context must point to a size_t. */
static bool count_bytes(void* context, const char* bytes, size_t length) {
  (void)bytes;
  *(size_t*)context += length;
  return true;
}

static void file_and_memory_agree(const char* path) {
  size_t size = 0, logged = 0;
  unsigned char* bytes = read_all(path, &size);
  L3dsLoadOptions options;
  L3dsResult* from_file = l3ds_load_file(path, NULL);
  L3dsResult* from_memory;
  const L3dsScene* a;
  const L3dsScene* b;
  /* Fields not set below would otherwise hold leftover stack bytes. */
  memset(&options, 0, sizeof options);
  options.LogCallback = count_bytes;
  options.LogCallbackContext = &logged;
  from_memory = l3ds_load_memory(bytes, size, &options);
  check(bytes != NULL, "the sample can be read");
  check(l3ds_result_error(from_file) == 0, "the sample loads from its file");
  check(strcmp(l3ds_result_message(from_file), "") == 0, "no message without an error");
  check(l3ds_result_error(from_memory) == 0, "the sample loads from memory");
  a = l3ds_result_scene(from_file);
  b = l3ds_result_scene(from_memory);
  check(a != NULL && b != NULL, "both loads give a scene");
  /* A failed check does not return, so null scenes must be kept from the dereferences below. */
  if (a != NULL && b != NULL) {
    check(a->ObjectCount == b->ObjectCount && a->ObjectCount > 0, "the same objects");
    check(a->Objects[0]->VertexCount == b->Objects[0]->VertexCount, "the same vertex count");
    check(memcmp(a->Objects[0]->Vertices, b->Objects[0]->Vertices, sizeof(L3dsVertex) * a->Objects[0]->VertexCount) == 0,
          "the same vertices");
    check(a->MaterialCount == b->MaterialCount && strcmp(a->Materials[0]->Name, b->Materials[0]->Name) == 0,
          "the same materials");
    /* The count is tested first, so a mesh without faces never reads Faces[0]. */
    check(a->Objects[0]->FaceCount > 0 && a->Objects[0]->Faces[0].A < a->Objects[0]->VertexCount,
          "faces index the vertices");
  }
  /* Only the memory load was given the callback, so this total is its log alone. */
  check(logged > 200, "the log reached the callback");
  l3ds_result_free(from_file);
  l3ds_result_free(from_memory);
  free(bytes);
}

static void damaged_buffer_has_its_warning(void) {
  /* Main (4D4D) of 12 bytes holding an editor (3D3D) whose length, 4, is
   * shorter than its own header. */
  static const unsigned char file[] = {0x4D, 0x4D, 12, 0, 0, 0, 0x3D, 0x3D, 4, 0, 0, 0};
  L3dsResult* result = l3ds_load_memory(file, sizeof file, NULL);
  L3dsWarning warning;
  check(l3ds_result_error(result) == 6, "a damaged file gives code 6");
  check(strcmp(l3ds_result_message(result), "Fatal error in .3DS file!") == 0, "code 6's message");
  check(l3ds_result_scene(result) != NULL, "a damaged file still gives its scene");
  check(l3ds_result_warning_count(result) == 1, "one warning");
  if (l3ds_result_warning_count(result) == 1) {
    warning = l3ds_result_warning(result, 0);
    check(strcmp(warning.Text, "Chunk is shorter than its header; the rest of this level is not read.") == 0,
          "the warning's text");
    /* Main's header fills bytes 0 to 5 (two of ID, four of length), so the editor starts at 6. */
    check(warning.ChunkOffset == 6, "the warning's chunk offset");
    /* The path runs from the outermost chunk down to the damaged one itself. */
    check(warning.ChunkPathLength == 2 && warning.ChunkPath[0] == 0x4D4D && warning.ChunkPath[1] == 0x3D3D,
          "the warning's chunk path");
  }
  l3ds_result_free(result);
}

static void missing_file_has_no_scene(void) {
  L3dsResult* result = l3ds_load_file("no/such/file.3ds", NULL);
  check(l3ds_result_error(result) == 2, "a missing file gives code 2");
  check(l3ds_result_scene(result) == NULL, "and no scene");
  check(strcmp(l3ds_error_text(2), "Can't open .3DS file!") == 0, "code 2's message");
  l3ds_result_free(result);
  /* Freeing NULL must be harmless; no check follows, so only a crash would show otherwise. */
  l3ds_result_free(NULL);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: load_from_c SAMPLE.3ds\n");
    /* Status 2 keeps a wrong call apart from failed checks, which give 1. */
    return 2;
  }
  file_and_memory_agree(argv[1]);
  damaged_buffer_has_its_warning();
  missing_file_has_no_scene();
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
