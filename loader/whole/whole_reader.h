// The whole-scene reading: a second walk over a file image, after the
// ordinary load, that fills the records of whole_scene.h.
#pragma once

#include <cstdint>
#include <vector>

#include "../front/load_api.h"
#include "../scene/memory_budget.h"
#include "../scene/scene3ds.h"
#include "whole_scene.h"

namespace l3ds {

// Reads everything of the `size` bytes at `image` that the scene leaves out.
// `scene` is the linked scene the ordinary walk made from the same image:
// the records made here stand beside its records by position, and their
// counts equal its counts. Every block is taken from `budget`. Damage that
// only this reading finds is appended to `warnings` (nothing else changes
// the scene or its log). Returns nullptr exactly when the budget refused a
// block; what was taken is then given back, and budget.Exhausted is set.
// Never reads outside the image; safe to run on several threads at once.
WholeScene* ReadWholeScene(const uint8_t* image, uint32_t size, const Scene& scene, MemoryBudget& budget,
                           std::vector<Warning>& warnings);

// Gives every block of `whole` back to `budget` (nullptr is ignored).
void ReleaseWholeScene(WholeScene* whole, MemoryBudget& budget);

}  // namespace l3ds
