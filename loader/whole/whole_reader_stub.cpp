// Until the whole-scene reading lands: no records.
#include "whole_reader.h"

namespace l3ds {

WholeScene* ReadWholeScene(const uint8_t*, uint32_t, const Scene&, MemoryBudget&, std::vector<Warning>&) {
  return nullptr;
}

void ReleaseWholeScene(WholeScene*, MemoryBudget&) {}

}  // namespace l3ds
