/* What the C99 test programs share: counted checks, reading a whole file,
 * and the closing line "N passed, N failed" with the exit status. Each
 * program includes it once (the counters are its own). */
#ifndef MESHPEEK_TESTS_C_CHECKS_H
#define MESHPEEK_TESTS_C_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

static int passed = 0, failed = 0;

/* Counts a check; a failed one is printed with `what`. */
static inline void check(int condition, const char* what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    printf("FAILED: %s\n", what);
  }
}

/* The bytes of the file at `path` (to be freed), their count in `size`; NULL
 * (size 0) when it cannot be opened. */
static inline unsigned char* read_all(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes;
  long length;
  *size = 0;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  fseek(file, 0, SEEK_SET);
  bytes = malloc(length > 0 ? (size_t)length : 1);
  *size = fread(bytes, 1, (size_t)length, file);
  fclose(file);
  return bytes;
}

/* Prints the counts; the program's exit status (1 when a check failed). */
static inline int checks_status(void) {
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

#endif
