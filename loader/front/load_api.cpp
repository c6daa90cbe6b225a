/*
 * Runs one load session from a path or a block of memory and hands its scene, whole-scene records,
 * error and warnings over in a LoadResult, which owns the scene and the records until they are
 * moved on or released with it.
 */
#include "meshpeek/load_api.h"

#include "meshpeek/load3ds.h"
#include "load_session.h"

namespace meshpeek {

namespace {

void Release(LoadResult& result) {
  // The load's own budget ended with its session, so the records' blocks are given back to a fresh
  // one.
  MemoryBudget unlimited{};
  ReleaseSessionScene(result.Scene, result.Whole, unlimited);
}

// The result owns the session's scene from here on.
void TakeOutcome(LoadResult& result, const SessionOutcome& outcome) {
  result.Scene = outcome.Scene;
  result.Whole = outcome.Whole;
  result.Error = outcome.Error;
  result.LogErrno = outcome.LogErrno;
}

}  // namespace

const char* LoadResult::Message() const { return Error == kErrorNone ? "" : ErrorText3DS(Error); }

LoadResult::LoadResult(LoadResult&& other) noexcept
    : Scene(other.Scene), Whole(other.Whole), Error(other.Error), Warnings(std::move(other.Warnings)),
      LogErrno(other.LogErrno) {
  // The destructor releases whatever is still held, so the moved-from result must let go of both.
  other.Scene = nullptr;
  other.Whole = nullptr;
}

LoadResult& LoadResult::operator=(LoadResult&& other) noexcept {
  if (this == &other) return *this;
  Release(*this);
  Scene = other.Scene;
  Whole = other.Whole;
  Error = other.Error;
  Warnings = std::move(other.Warnings);
  LogErrno = other.LogErrno;
  other.Scene = nullptr;
  other.Whole = nullptr;
  return *this;
}

LoadResult::~LoadResult() { Release(*this); }

LoadResult LoadFile(const char* path, const LoadOptions& options) {
  LoadResult result;
  TakeOutcome(result, RunLoadSession(LoadSource{true, path, nullptr, 0}, options, {nullptr, &result.Warnings, nullptr}));
  return result;
}

LoadResult LoadMemory(const void* bytes, size_t size, const LoadOptions& options) {
  LoadResult result;
  // Checked before the cast below: a size of 2^32 would otherwise become 0.
  if (size > UINT32_MAX || (bytes == nullptr && size != 0)) {
    result.Error = kErrorNoMemory;
    return result;
  }
  LoadSource source{false, nullptr, static_cast<const uint8_t*>(bytes), uint32_t(size)};
  TakeOutcome(result, RunLoadSession(source, options, {nullptr, &result.Warnings, nullptr}));
  return result;
}

}  // namespace meshpeek
