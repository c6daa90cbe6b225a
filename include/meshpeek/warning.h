// A warning of a load: damage found in the file (see load_api.h,
// LoadResult::Warnings). Here, below the walk that finds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meshpeek {

// Damage found in the file: the text of its log line (what follows
// " - WARNING! ") and where it was found.
struct Warning {
  std::string Text;
  uint32_t ChunkOffset;              // offset in the file of the chunk's header
  std::vector<uint16_t> ChunkPath;   // identifiers from the top-level chunk down to that chunk
  uint16_t ChunkId() const { return ChunkPath.empty() ? 0 : ChunkPath.back(); }
};

}  // namespace meshpeek
