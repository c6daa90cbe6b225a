// The reading of the details: started before the walk of a load asked for
// them, fed every chunk by that walk (chunks/walker.h, VisitChunkDetails),
// finished after it into the records of whole_scene.h.
#pragma once

#include <cstdint>
#include <vector>

#include "meshpeek/warning.h"
#include "../platform/memory_budget.h"
#include "meshpeek/details.h"

namespace meshpeek {

namespace whole {
struct Context;

// Starts the details of the `size` bytes at `image` in `c`, taking every
// block from `budget`: the WholeScene, and the arrays of the records that
// the chunks where a file's layout puts them will make. False, with nothing
// held, when the budget refused a block.
bool StartDetails(Context& c, const uint8_t* image, uint32_t size, MemoryBudget& budget);

// Ends the details after the walk: the records (one per scene record of each
// kind, in the scene's order), or nullptr, with every block given back, when
// `keep` is false (the load failed) or the memory ran out (budget.Exhausted
// is then set). The damage only the details show is appended to `warnings`.
WholeScene* FinishDetails(Context& c, bool keep, std::vector<Warning>& warnings);
}  // namespace whole

// Gives every block of `whole` back to `budget` (nullptr is ignored).
void ReleaseWholeScene(WholeScene* whole, MemoryBudget& budget);

// The bytes the blocks of `whole` hold (0 for nullptr).
uint64_t HeldBytes(const WholeScene* whole);

}  // namespace meshpeek
