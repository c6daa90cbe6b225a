// Reading a load's input file whole into memory, whatever kind of file the
// path names, without ever blocking in the open.
#pragma once

#include <cstdint>

#include "memory_budget.h"

namespace meshpeek {

struct FileImage {
  uint8_t* Bytes;   // taken from the load's budget; nullptr for an empty file
  uint32_t Size;    // bytes of the file
  size_t Capacity;  // bytes taken
};

// Reads the file at `path` into `image`. Returns 0, or the load's error code:
// 1 for an empty or null path; 2 when the path cannot be opened or names a
// directory or a device; 3 when reading fails or a regular file delivers less
// than its size; 4 when memory runs out or the file has 4 GiB or more.
// Regular files are read by their size, on the calling thread; with
// `inParts`, from 1 MiB on and into memory fresh from the system, by up to
// eight threads, each reading a part of at least 512 KiB. Pipes, FIFOs and
// regular files that report size 0 (such as those of /proc) are read to
// their end. A FIFO with
// no writer reads as empty once a short wait for one has passed. On failure
// the budget keeps nothing of the read.
uint32_t ReadInputFile(const char* path, MemoryBudget& budget, FileImage& image, bool inParts);

// Gives the image's memory back to the budget.
void ReleaseInputFile(MemoryBudget& budget, FileImage& image);

}  // namespace meshpeek
