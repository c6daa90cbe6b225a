// Runs the ordinary load and then the whole-scene reading on a file built by
// a test, with the image in a block of exactly its size (so that a sanitizer
// sees any read past its end).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "load_harness.h"
#include "scene/memory_budget.h"
#include "whole/whole_reader.h"

namespace test3ds {

struct WholeLoad {
  LoadResult Load;  // the ordinary load, with its log
  l3ds::MemoryBudget Budget = {};
  l3ds::WholeScene* Whole = nullptr;
  std::vector<l3ds::Warning> Warnings;

  explicit WholeLoad(LoadResult&& load) : Load(std::move(load)) {}
  WholeLoad(const WholeLoad&) = delete;
  WholeLoad& operator=(const WholeLoad&) = delete;
  ~WholeLoad() { l3ds::ReleaseWholeScene(Whole, Budget); }
};

// The image in a heap block of exactly its size.
inline std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

// Loads `bytes` (log on) and reads its whole scene from an exact copy.
inline std::unique_ptr<WholeLoad> LoadWhole(const std::vector<uint8_t>& bytes) {
  auto result = std::make_unique<WholeLoad>(LoadBytes(bytes));
  if (result->Load.Scene == nullptr) return result;
  std::unique_ptr<uint8_t[]> image = ExactCopy(bytes);
  result->Whole = l3ds::ReadWholeScene(image.get(), uint32_t(bytes.size()), *result->Load.Scene, result->Budget,
                                       result->Warnings);
  return result;
}

// The texts of the warnings, for messages.
inline std::string WarningTexts(const std::vector<l3ds::Warning>& warnings) {
  std::string text;
  for (const l3ds::Warning& w : warnings) text += w.Text + " @" + std::to_string(w.ChunkOffset) + "\n";
  return text;
}

}  // namespace test3ds
