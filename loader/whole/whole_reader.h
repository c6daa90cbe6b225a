// The whole-scene reading: a second walk over a file image that reads what
// the scene's records leave out.
#pragma once

#include <cstdint>
#include <vector>

#include "../front/load_api.h"
#include "../scene/memory_budget.h"
#include "../scene/scene3ds.h"

namespace l3ds {

// Reads everything else of `image` into records that correspond by position
// to those of `scene` (made from the same image). Damage found only here is
// added to `warnings`. nullptr when memory ran out (the budget says so).
WholeScene* ReadWholeScene(const uint8_t* image, uint32_t size, const Scene& scene, MemoryBudget& budget,
                           std::vector<Warning>& warnings);

// Releases what ReadWholeScene made (nullptr is ignored).
void ReleaseWholeScene(WholeScene* whole, MemoryBudget& budget);

}  // namespace l3ds
