// Loads a file built by a test twice: through Load3DS, with its log, and
// through LoadMemory with the details, from an image in a block of exactly
// its size (so that a sanitizer sees any read past its end).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "meshpeek/load_api.h"
#include "load_harness.h"
#include "meshpeek/details.h"

namespace test3ds {

struct WholeLoad {
  LoadResult Load;                      // without the details, with its log
  meshpeek::LoadResult WithDetails;         // the same file with the details
  meshpeek::WholeScene* Whole = nullptr;    // WithDetails.Whole
  std::vector<meshpeek::Warning> Warnings;  // the damage only the details found

  explicit WholeLoad(LoadResult&& load) : Load(std::move(load)) {}
  WholeLoad(const WholeLoad&) = delete;
  WholeLoad& operator=(const WholeLoad&) = delete;
};

// The image in a heap block of exactly its size.
inline std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

// LoadMemory of an exact copy of `bytes`.
inline meshpeek::LoadResult LoadExactCopy(const std::vector<uint8_t>& bytes, const meshpeek::LoadOptions& options) {
  std::unique_ptr<uint8_t[]> image = ExactCopy(bytes);
  return meshpeek::LoadMemory(image.get(), bytes.size(), options);
}

// Loads `bytes` (log on) and then with its details. The details' own
// warnings follow the scene's in a load's warnings: those past the warnings
// of the load without details are theirs.
inline std::unique_ptr<WholeLoad> LoadWhole(const std::vector<uint8_t>& bytes) {
  auto result = std::make_unique<WholeLoad>(LoadBytes(bytes));
  if (result->Load.Scene == nullptr) return result;
  const size_t sceneWarnings = LoadExactCopy(bytes, meshpeek::LoadOptions{}).Warnings.size();
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  result->WithDetails = LoadExactCopy(bytes, options);
  result->Whole = result->WithDetails.Whole;
  const std::vector<meshpeek::Warning>& all = result->WithDetails.Warnings;
  result->Warnings.assign(all.begin() + long(std::min(sceneWarnings, all.size())), all.end());
  return result;
}

// The texts of the warnings, for messages.
inline std::string WarningTexts(const std::vector<meshpeek::Warning>& warnings) {
  std::string text;
  for (const meshpeek::Warning& w : warnings) text += w.Text + " @" + std::to_string(w.ChunkOffset) + "\n";
  return text;
}

}  // namespace test3ds
