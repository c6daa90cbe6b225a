/* The C interface of the writer, used from C99: the sample written to
 * memory and to a file gives the same bytes, and loading them gives the
 * original scene's meshes and materials back byte for byte; a result
 * without a scene, a directory as the path and a memory limit below the
 * file's size fail with their codes. Prints "N passed, N failed" and exits
 * 1 on any failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"
#include "meshpeek/meshpeek_c.h"

/* Loads the sample with its whole scene, writes it to memory, and uses those bytes as the
   reference: they are loaded again and compared with the first scene, then compared with what a
   save to a file leaves on disk. The loaded result feeds all the saves that should work, and also
   two that should fail, so it lives until the end. The bytes of a memory save are read through its
   save result, which must therefore outlive their last use. */
static L3dsResult* load_with_whole(const void* bytes, size_t size) {
  L3dsLoadOptions options;
  memset(&options, 0, sizeof options);
  options.WholeScene = true;
  return l3ds_load_memory(bytes, size, &options);
}

/* The meshes and materials of two scenes, byte for byte. */
static int same_meshes_and_materials(const L3dsScene* a, const L3dsScene* b) {
  uint32_t i;
  /* Equal counts come first, because the loops below index both scenes by the first one's counts. */
  if (a->ObjectCount != b->ObjectCount || a->MaterialCount != b->MaterialCount) return 0;
  for (i = 0; i < a->ObjectCount; ++i) {
    const L3dsMeshObject* x = a->Objects[i];
    const L3dsMeshObject* y = b->Objects[i];
    /* The vertex and face counts must match before the arrays are compared, since the lengths
       below come from the first object only. */
    if (strcmp(x->Name, y->Name) != 0 || x->VertexCount != y->VertexCount || x->FaceCount != y->FaceCount) return 0;
    /* An empty array may have a null pointer, which memcmp must not be given even for zero bytes. */
    if (x->VertexCount && memcmp(x->Vertices, y->Vertices, sizeof(L3dsVertex) * x->VertexCount) != 0) return 0;
    if (x->FaceCount && memcmp(x->Faces, y->Faces, sizeof(L3dsFace) * x->FaceCount) != 0) return 0;
  }
  for (i = 0; i < a->MaterialCount; ++i) {
    /* The whole name array is compared, so the bytes after the terminating zero must match too. */
    if (memcmp(a->Materials[i]->Name, b->Materials[i]->Name, sizeof a->Materials[i]->Name) != 0) return 0;
    if (memcmp(a->Materials[i]->AmbientColor, b->Materials[i]->AmbientColor, 4) != 0) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  size_t size = 0, written_size = 0, memory_size = 0;
  unsigned char* original;
  unsigned char* written;
  const uint8_t* memory_bytes;
  L3dsResult* loaded;
  L3dsResult* reloaded;
  L3dsResult* nothing;
  L3dsSaveResult* in_memory;
  L3dsSaveResult* to_file;
  L3dsSaveResult* saved;
  L3dsSaveOptions small;
  if (argc < 3) {
    printf("usage: save_from_c SAMPLE.3ds OUTPUT-DIRECTORY\n");
    return 2;
  }
  original = read_all(argv[1], &size);
  check(original != NULL, "the sample can be read");
  if (original == NULL) return 1;
  loaded = load_with_whole(original, size);
  check(l3ds_result_error(loaded) == 0, "the sample loads cleanly");

  in_memory = l3ds_save_memory(loaded, NULL);
  check(l3ds_save_error(in_memory) == L3DS_SAVE_OK, "the sample is written to memory");
  check(strcmp(l3ds_save_message(in_memory), "") == 0, "a save that works has no message");
  memory_bytes = l3ds_save_bytes(in_memory, &memory_size);
  check(memory_bytes != NULL && memory_size > 6 && memory_bytes[0] == 0x4D && memory_bytes[1] == 0x4D,
        "the bytes start with a main chunk");
  /* Bytes 2 to 5 hold the length, lowest first: 78 00 00 00 in hex would be 120. The last byte is
     widened before its shift, because 0x80 or more shifted by 24 would overflow an int. */
  check(memory_size >= 6 && (size_t)(memory_bytes[2] | memory_bytes[3] << 8 | memory_bytes[4] << 16 |
                                     (size_t)memory_bytes[5] << 24) == memory_size,
        "the main chunk's length is the file's size");

  reloaded = load_with_whole(memory_bytes, memory_size);
  check(l3ds_result_error(reloaded) == 0 && l3ds_result_warning_count(reloaded) == 0, "the bytes load cleanly");
  check(same_meshes_and_materials(l3ds_result_scene(loaded), l3ds_result_scene(reloaded)),
        "the written bytes give the sample's meshes and materials");

  {
    char path[4096];
    snprintf(path, sizeof path, "%s/from_c.3ds", argv[2]);
    to_file = l3ds_save_file(loaded, path, NULL);
    check(l3ds_save_error(to_file) == L3DS_SAVE_OK, "the sample is written to a file");
    check(l3ds_save_bytes(to_file, &written_size) == NULL && written_size == 0, "a file save holds no bytes");
    written = read_all(path, &written_size);
    /* The sizes are compared first, so memcmp stays within both buffers. */
    check(written != NULL && written_size == memory_size && memcmp(written, memory_bytes, memory_size) == 0,
          "the file holds the bytes of the memory save");
    free(written);
    l3ds_save_free(to_file);
  }

  /* The directory itself exists but cannot be opened as a file for writing, so the save has to
     fail. */
  saved = l3ds_save_file(loaded, argv[2], NULL);
  check(l3ds_save_error(saved) == L3DS_SAVE_CANNOT_WRITE && strlen(l3ds_save_message(saved)) > 0,
        "a directory as the path fails with a message");
  l3ds_save_free(saved);

  memset(&small, 0, sizeof small);
  /* Half of the size just measured is too little for any sample: 1000 bytes would give a limit of
     500. */
  small.MemoryLimit = memory_size / 2;
  saved = l3ds_save_memory(loaded, &small);
  check(l3ds_save_error(saved) == L3DS_SAVE_NO_MEMORY && l3ds_save_bytes(saved, &written_size) == NULL,
        "a memory limit below the file's size fails and holds no bytes");
  l3ds_save_free(saved);

  /* A failed load still gives a result object, and that object without a scene is what the save is
     handed. */
  nothing = l3ds_load_file("/nonexistent/folder/none.3ds", NULL);
  saved = l3ds_save_memory(nothing, NULL);
  check(l3ds_result_scene(nothing) == NULL && l3ds_save_error(saved) == L3DS_SAVE_BAD_SCENE,
        "a result without a scene is a bad scene");
  l3ds_save_free(saved);
  l3ds_result_free(nothing);
  /* Freeing NULL must do nothing, as with load results. */
  l3ds_save_free(NULL);

  /* The reference bytes have had their last use, so their save result can go now. */
  l3ds_save_free(in_memory);
  l3ds_result_free(reloaded);
  l3ds_result_free(loaded);
  free(original);
  return checks_status();
}
