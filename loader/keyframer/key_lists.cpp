// The six key lists of a track. Every list runs the same steps; the kinds
// differ in what a key holds after its spline values.
#include <array>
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

// Set bits of each byte value, for the count of a flags word's set bits
// (no library call, whatever the processor the build assumes).
constexpr std::array<uint8_t, 256> kSetBits = [] {
  std::array<uint8_t, 256> bits{};
  for (unsigned v = 0; v < 256; ++v) bits[v] = uint8_t((v & 1) + bits[v >> 1]);
  return bits;
}();

uint32_t SetBits(uint16_t word) { return kSetBits[word & 0xFF] + kSetBits[word >> 8]; }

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

// The smallest key of a kind: frame, flags and its values (a morph key's
// name is at least its zero).
template <typename Key>
constexpr uint32_t kSmallestKey = 6 + (kValueBytes<Key> != 0 ? kValueBytes<Key> : 1);

// Room for the most keys the chunk can hold: the announced count, or as many
// of the smallest key as the bytes left allow.
template <typename Key>
uint32_t KeyRoom(uint16_t announced) {
  uint32_t most = BytesLeft() / kSmallestKey<Key>;
  return announced < most ? announced : most;
}

char* PutTriple(char* p, float x, float y, float z) {
  p = PutText(p, " X:");
  p = PutReal<6>(p, x);
  p = PutText(p, " Y:");
  p = PutReal<6>(p, y);
  p = PutText(p, " Z:");
  return PutReal<6>(p, z);
}

// The values of a key from its bytes at `at`.
void TakeValues(const uint8_t* at, PositionKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
}
char* PutValues(char* p, const PositionKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

void TakeValues(const uint8_t* at, ScaleKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
}
char* PutValues(char* p, const ScaleKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

void TakeValues(const uint8_t* at, RotationKey& key) {
  key.Angle = LoadFloat(at);
  key.AxisX = LoadFloat(at + 4);
  key.AxisZ = LoadFloat(at + 8);
  key.AxisY = LoadFloat(at + 12);
}
char* PutValues(char* p, const RotationKey& key) {
  long double degrees = static_cast<long double>(key.Angle) * 180.0L;
  degrees = degrees / kPi;
  p = PutText(p, " - Angle: ");
  p = FormatExtendedFixed<6>(p, degrees);
  return PutTriple(p, key.AxisX, key.AxisY, key.AxisZ);
}

void TakeValues(const uint8_t* at, FovKey& key) {
  key.Fov = LoadFloat(at);
}
char* PutValues(char* p, const FovKey& key) { return PutReal<6>(PutText(p, " - FOV:"), key.Fov); }

void TakeValues(const uint8_t* at, RollKey& key) {
  key.Roll = LoadFloat(at);
}
char* PutValues(char* p, const RollKey& key) { return PutReal<6>(PutText(p, " - Roll:"), key.Roll); }

// The name runs to its zero, which the key's size check found inside the
// chunk; the reader takes it from ReadPos.
void TakeValues(const uint8_t* at, MorphKey& key) {
  ReadPos = uint32_t(at - FileBuffer);
  char name[kMaxAsciizLength + 1];
  StoreName(key.ObjectName, kNameCapacity, name, ReadAsciiz(name));
}
char* PutValues(char* p, const MorphKey& key) { return PutName(PutText(p, " - Object name: "), key.ObjectName); }

// One key from its bytes at `at`, which lie wholly inside the chunk (its
// size was checked), so no read here needs the reader's limit. The frame is
// 32 bits in the file; its high half is not kept.
template <bool kLogged, typename Key>
void TakeKey(int32_t level, const uint8_t* at, Key& key) {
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
  TakeValues(at, key);
  if constexpr (kLogged) LogEnd(PutValues(LogBegin(level + 2), key));
}

// Takes up to `room` keys, each only when it lies wholly inside the chunk,
// and returns how many. Keys that no track can hold are read into one
// scratch key, for the log.
template <bool kLogged, typename Key>
uint32_t TakeKeys(int32_t level, Key* keys, uint32_t room) {
  const uint8_t* at = FileBuffer + ReadPos;
  uint32_t left = BytesLeft();
  Key scratch;
  uint32_t taken = 0;
  for (; taken < room; ++taken) {
    const uint32_t size = WholeKeySize<Key>(at, left);
    if (size == 0) break;
    Key& key = keys ? keys[taken] : scratch;
    key = Key{};  // spline values whose flag is clear stay 0
    TakeKey<kLogged>(level, at, key);
    at += size;
    left -= size;
  }
  ReadPos = uint32_t(at - FileBuffer);
  return taken;
}

// Where a kind of key lives in a track, and what it is called and costs.
template <typename Key>
struct KeyList {
  const char* CountLabel;
  uint16_t Track::*Count;
  Key* Track::*Keys;
  uint32_t Amount;
};

// Replaces the track's list of this kind with room for `room` keys; the old
// array is released at once.
template <typename Key>
Key* NewKeyList(Track& track, const KeyList<Key>& list, uint32_t room) {
  ReleaseMemory(track.*list.Keys, sizeof(Key) * (track.*list.Count));
  track.*list.Keys = NewArrayFilledByCaller<Key>(room);  // TakeKeys writes each key it counts whole
  track.*list.Count = 0;
  return track.*list.Keys;
}

// The list holds the `taken` keys; a list that took none has no array.
template <typename Key>
void CountKeyList(Track& track, const KeyList<Key>& list, uint32_t room, uint32_t taken) {
  if (taken == 0) {
    ReleaseMemory(track.*list.Keys, sizeof(Key) * room);
    track.*list.Keys = nullptr;
  }
  track.*list.Count = uint16_t(taken);
  MemoryUsed += list.Amount * taken;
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
  const uint32_t room = KeyRoom<Key>(announced);
  Key* keys = CurrentTrack ? NewKeyList(*CurrentTrack, list, room) : nullptr;
  const uint32_t taken = LogActive() ? TakeKeys<true>(level, keys, room) : TakeKeys<false>(level, keys, room);
  if (CurrentTrack) CountKeyList(*CurrentTrack, list, room, taken);
  if (CurrentTrack == nullptr) ReportDamage(level, kNoTrackWarning);
  if (taken < announced) ReportDamage(level, "The list holds fewer whole keys than its count.");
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
