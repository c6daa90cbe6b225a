// The six key lists of a track. Every list runs the same steps; the kinds
// differ in what a key holds after its spline values.
#include <bit>
#include <cstring>
#include <limits>

#include "../chunks/reader.h"
#include "../chunks/walker.h"
#include "../front/log.h"
#include "../scene/build.h"
#include "keyframer_chunks.h"
#include "keyframer_state.h"

namespace l3ds {

// Rotation angles are shown in degrees computed in x87 extended precision;
// another long double would print other digits.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended format");

namespace {

// Pi rounded to the nearest extended.
constexpr long double kPi = 0xc.90fdaa22168c235p-2L;

// Bytes of a key's own values; 0 for a zero-terminated name.
template <typename Key> constexpr uint32_t kValueBytes = 0;
template <> constexpr uint32_t kValueBytes<PositionKey> = 12;
template <> constexpr uint32_t kValueBytes<RotationKey> = 16;
template <> constexpr uint32_t kValueBytes<ScaleKey> = 12;
template <> constexpr uint32_t kValueBytes<FovKey> = 4;
template <> constexpr uint32_t kValueBytes<RollKey> = 4;

// Set bits of a flags word, without the library call std::popcount becomes
// on processors the build does not assume POPCNT for.
uint32_t SetBits(uint16_t word) {
  uint32_t v = word - ((word >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return (v + (v >> 8)) & 0x1Fu;
}

// The size of the key at `bytes`, or 0 when it does not lie wholly in `left`.
template <typename Key>
uint32_t WholeKeySize(const uint8_t* bytes, uint32_t left) {
  if (left < 6) return 0;
  uint32_t size = 6 + 4 * SetBits(LoadWord(bytes + 4));
  if (size > left) return 0;
  if constexpr (kValueBytes<Key> != 0) {
    size += kValueBytes<Key>;
    return size <= left ? size : 0;
  } else {
    const void* zero = std::memchr(bytes + size, 0, left - size);
    return zero ? uint32_t(static_cast<const uint8_t*>(zero) - bytes) + 1 : 0;
  }
}

// How many of the announced keys lie wholly inside the chunk.
template <typename Key>
uint32_t KeysPresent(uint16_t announced) {
  uint32_t position = ReadPos;
  uint32_t present = 0;
  while (present < announced) {
    uint32_t size = WholeKeySize<Key>(FileBuffer + position, ReadLimit - position);
    if (size == 0) break;
    position += size;
    ++present;
  }
  return present;
}

char* PutTriple(char* p, float x, float y, float z) {
  p = PutText(p, " X:");
  p = PutReal<6>(p, x);
  p = PutText(p, " Y:");
  p = PutReal<6>(p, y);
  p = PutText(p, " Z:");
  return PutReal<6>(p, z);
}

// The values of a key from its bytes at `at`; returns the byte after them.
const uint8_t* TakeValues(const uint8_t* at, PositionKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
  return at + 12;
}
char* PutValues(char* p, const PositionKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

const uint8_t* TakeValues(const uint8_t* at, ScaleKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
  return at + 12;
}
char* PutValues(char* p, const ScaleKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

const uint8_t* TakeValues(const uint8_t* at, RotationKey& key) {
  key.Angle = LoadFloat(at);
  key.AxisX = LoadFloat(at + 4);
  key.AxisZ = LoadFloat(at + 8);
  key.AxisY = LoadFloat(at + 12);
  return at + 16;
}
char* PutValues(char* p, const RotationKey& key) {
  long double degrees = static_cast<long double>(key.Angle) * 180.0L;
  degrees = degrees / kPi;
  p = PutText(p, " - Angle: ");
  p = FormatExtendedFixed<6>(p, degrees);
  return PutTriple(p, key.AxisX, key.AxisY, key.AxisZ);
}

const uint8_t* TakeValues(const uint8_t* at, FovKey& key) {
  key.Fov = LoadFloat(at);
  return at + 4;
}
char* PutValues(char* p, const FovKey& key) { return PutReal<6>(PutText(p, " - FOV:"), key.Fov); }

const uint8_t* TakeValues(const uint8_t* at, RollKey& key) {
  key.Roll = LoadFloat(at);
  return at + 4;
}
char* PutValues(char* p, const RollKey& key) { return PutReal<6>(PutText(p, " - Roll:"), key.Roll); }

// The name runs to its zero, which the count of whole keys found inside the
// chunk; the reader takes it from ReadPos.
const uint8_t* TakeValues(const uint8_t* at, MorphKey& key) {
  ReadPos = uint32_t(at - FileBuffer);
  char name[kMaxAsciizLength + 1];
  StoreName(key.ObjectName, kNameCapacity, name, ReadAsciiz(name));
  return FileBuffer + ReadPos;
}
char* PutValues(char* p, const MorphKey& key) { return PutName(PutText(p, " - Object name: "), key.ObjectName); }

// One key from its bytes at `at`, which KeysPresent found to lie wholly
// inside the chunk, so no read here needs the reader's limit. Returns the
// byte after the key. The frame is 32 bits in the file; its high half is
// not kept.
template <bool kLogged, typename Key>
const uint8_t* TakeKey(int32_t level, const uint8_t* at, Key& key) {
  key.Frame = LoadWord(at);
  const uint16_t flags = LoadWord(at + 4);
  if constexpr (kLogged) {
    char* p = LogBegin(level);
    p = PutText(p, " - Frame ");
    p = PutU32(p, key.Frame);
    p = PutText(p, ". Flags: $");
    LogEnd(HexStr(p, flags));
  }
  at += 6;
  if (flags != 0) at = ReadSplineParams(level + 2, flags, at, key.Spline);  // most keys have none
  at = TakeValues(at, key);
  if constexpr (kLogged) LogEnd(PutValues(LogBegin(level + 2), key));
  return at;
}

// Keys that no track can hold are read into one scratch key, for the log.
template <bool kLogged, typename Key>
void TakeKeys(int32_t level, Key* keys, uint32_t count) {
  const uint8_t* at = FileBuffer + ReadPos;
  Key scratch;
  for (uint32_t i = 0; i < count; ++i) {
    Key& key = keys ? keys[i] : scratch;
    key = Key{};  // spline values whose flag is clear stay 0
    at = TakeKey<kLogged>(level, at, key);
  }
  ReadPos = uint32_t(at - FileBuffer);
}

// Where a kind of key lives in a track, and what it is called and costs.
template <typename Key>
struct KeyList {
  const char* CountLabel;
  uint16_t Track::*Count;
  Key* Track::*Keys;
  uint32_t Amount;
};

// Replaces the track's list of this kind; the old array is released at once.
template <typename Key>
Key* NewKeyList(Track& track, const KeyList<Key>& list, uint32_t count) {
  ReleaseMemory(track.*list.Keys);
  track.*list.Keys = NewArrayFilledByCaller<Key>(count);  // ParseKeyList writes each key whole
  track.*list.Count = uint16_t(count);
  MemoryUsed += list.Amount * count;
  return track.*list.Keys;
}

template <typename Key>
void ParseKeyList(int32_t level, const KeyList<Key>& list) {
  ReadTrackHeader(level);
  uint16_t announced = ReadWord();
  uint16_t high = ReadWord();
  if (LogActive()) {
    char* p = LogBegin(level);
    p = PutName(p, list.CountLabel);
    LogEnd(PutU32(p, announced));
    p = LogBegin(level);
    p = PutText(p, " - Unknown value: $");
    LogEnd(HexStr(p, high));
  }
  uint32_t present = KeysPresent<Key>(announced);
  Key* keys = CurrentTrack ? NewKeyList(*CurrentTrack, list, present) : nullptr;
  if (LogActive()) {
    TakeKeys<true>(level, keys, present);
  } else {
    TakeKeys<false>(level, keys, present);
  }
  if (CurrentTrack == nullptr) ReportDamage(level, kNoTrackWarning);
  if (present < announced) ReportDamage(level, "The list holds fewer whole keys than its count.");
}

}  // namespace

void ParsePositionKeys(int32_t Level, uint32_t) {
  ParseKeyList<PositionKey>(Level, {" - Number of position keys: ", &Track::PositionKeyCount, &Track::PositionKeys,
                                    kPositionKeyAmount});
}
void ParseRotationKeys(int32_t Level, uint32_t) {
  ParseKeyList<RotationKey>(Level, {" - Number of rotation keys: ", &Track::RotationKeyCount, &Track::RotationKeys,
                                    kRotationKeyAmount});
}
void ParseScaleKeys(int32_t Level, uint32_t) {
  ParseKeyList<ScaleKey>(Level,
                         {" - Number of scale keys: ", &Track::ScaleKeyCount, &Track::ScaleKeys, kScaleKeyAmount});
}
void ParseFovKeys(int32_t Level, uint32_t) {
  ParseKeyList<FovKey>(Level, {" - Number of FOV keys: ", &Track::FovKeyCount, &Track::FovKeys, kFovKeyAmount});
}
void ParseRollKeys(int32_t Level, uint32_t) {
  ParseKeyList<RollKey>(Level, {" - Number of roll keys: ", &Track::RollKeyCount, &Track::RollKeys, kRollKeyAmount});
}
void ParseMorphKeys(int32_t Level, uint32_t) {
  ParseKeyList<MorphKey>(Level,
                         {" - Number of morph keys: ", &Track::MorphKeyCount, &Track::MorphKeys, kMorphKeyAmount});
}

}  // namespace l3ds
