// Throughput of the log's real text, in values per second, for the formats
// the log writes: mesh coordinates with 3 decimals, 5 decimals right-aligned
// in 13 columns and 6 decimals, and angles in degrees as extended values.
#include "text/realtext.h"
#include "text/realtext_inline.h"
#include "split_mix64.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kValueCount = 4096;

// Vertex coordinates as models have them: mostly within a few hundred units,
// some normalised, some scenes in the hundreds of thousands.
std::vector<float> MeshCoordinates() {
  SplitMix64 random{0x3d5};
  std::vector<float> values;
  values.reserve(kValueCount);
  for (int i = 0; i < kValueCount; ++i) {
    const std::uint64_t kind = random.Next() % 10;
    const double scale = kind < 7 ? 1000.0 : kind < 9 ? 1.0 : 1e6;
    values.push_back(static_cast<float>(random.Signed() * scale));
  }
  return values;
}

// Angles in radians as rotation keys hold them.
std::vector<float> AnglesInRadians() {
  SplitMix64 random{0x5a1};
  std::vector<float> values;
  values.reserve(kValueCount);
  for (int i = 0; i < kValueCount; ++i) values.push_back(static_cast<float>(random.Signed() * 6.283185307179586));
  return values;
}

// The log's degrees: the single widened, times 180, divided by the extended
// nearest to pi.
constexpr meshpeek::Extended k180 = meshpeek::ExtendedFromUnsigned(180);
constexpr meshpeek::ExtendedDivisor kPi = meshpeek::DivisorOf(meshpeek::Extended{0xC90FDAA22168C235, 0x4000});

meshpeek::Extended DegreesOf(float radians) {
  return meshpeek::Divide(meshpeek::Multiply(meshpeek::ExtendedFromFloat(radians), k180), kPi);
}

std::vector<meshpeek::Extended> AnglesInDegrees() {
  std::vector<meshpeek::Extended> values;
  for (float radians : AnglesInRadians()) values.push_back(DegreesOf(radians));
  return values;
}

void FormatSingles(benchmark::State& state, int decimals, int width) {
  const std::vector<float> values = MeshCoordinates();
  char buffer[meshpeek::kMaxSingleText];
  for (auto _ : state) {
    for (float value : values) {
      char* end = meshpeek::FormatReal(buffer, value, decimals, width);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void FormatExtendeds(benchmark::State& state, int decimals, int width) {
  const std::vector<meshpeek::Extended> values = AnglesInDegrees();
  static char buffer[meshpeek::kMaxExtendedText];
  for (auto _ : state) {
    for (meshpeek::Extended value : values) {
      char* end = meshpeek::FormatExtended(buffer, value, decimals, width);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
// The inline forms as the log uses them: values written one after the other
// into a buffer, as into the log's.
constexpr std::size_t kStreamBytes = 64 * 1024;

template <int decimals, int width>
void InlineSingles(benchmark::State& state) {
  const std::vector<float> values = MeshCoordinates();
  static char stream[kStreamBytes + meshpeek::kMaxSingleText];
  for (auto _ : state) {
    char* p = stream;
    for (float value : values) {
      p = meshpeek::FormatRealFixed<decimals, width>(p, value);
      *p++ = ' ';
      if (p >= stream + kStreamBytes) p = stream;
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void InlineExtendeds(benchmark::State& state) {
  const std::vector<meshpeek::Extended> values = AnglesInDegrees();
  static char stream[kStreamBytes + meshpeek::kMaxExtendedText];
  for (auto _ : state) {
    char* p = stream;
    for (meshpeek::Extended value : values) {
      p = meshpeek::FormatExtendedFixed<6>(p, value);
      *p++ = ' ';
      if (p >= stream + kStreamBytes) p = stream;
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// A rotation key's angle as the log writes it: radians to degrees, then the text.
void InlineDegrees(benchmark::State& state) {
  const std::vector<float> values = AnglesInRadians();
  static char stream[kStreamBytes + meshpeek::kMaxExtendedText];
  for (auto _ : state) {
    char* p = stream;
    for (float radians : values) {
      p = meshpeek::FormatExtendedFixed<6>(p, DegreesOf(radians));
      *p++ = ' ';
      if (p >= stream + kStreamBytes) p = stream;
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK_TEMPLATE(InlineSingles, 3, 0);
BENCHMARK_TEMPLATE(InlineSingles, 5, 13);
BENCHMARK_TEMPLATE(InlineSingles, 6, 0);
BENCHMARK(InlineExtendeds);
BENCHMARK(InlineDegrees);

BENCHMARK_CAPTURE(FormatSingles, decimals3, 3, 0);
BENCHMARK_CAPTURE(FormatSingles, decimals5_width13, 5, 13);
BENCHMARK_CAPTURE(FormatSingles, decimals6, 6, 0);
BENCHMARK_CAPTURE(FormatExtendeds, decimals6, 6, 0);

}  // namespace

BENCHMARK_MAIN();
