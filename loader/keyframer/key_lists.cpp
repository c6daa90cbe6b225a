// The six key lists of a track. Every list runs the same steps; the kinds
// differ in what a key holds after its spline values.
#include <array>
#include <bit>
#include <cstring>

#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../chunks/walker.h"
#include "../text/log.h"
#include "../scene/build.h"
#include "keyframer_chunks.h"
#include "../chunks/keyframer_state.h"

namespace meshpeek {

namespace {

// Rotation angles are shown in degrees computed in 80-bit extended
// precision: the angle times 180, then divided by pi rounded to the nearest
// extended (0xc.90fdaa22168c235p-2), each step rounded once.
constexpr Extended k180 = ExtendedFromUnsigned(180);
constexpr ExtendedDivisor kPi = DivisorOf(Extended{0xC90FDAA22168C235, 0x4000});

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
uint32_t KeyRoom(LoadContext& ctx, uint16_t announced) {
  uint32_t most = BytesLeft(ctx.Read) / kSmallestKey<Key>;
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
void TakeValues(LoadContext&, const uint8_t* at, PositionKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
}
char* PutValues(char* p, const PositionKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

void TakeValues(LoadContext&, const uint8_t* at, ScaleKey& key) {
  key.X = LoadFloat(at);
  key.Z = LoadFloat(at + 4);
  key.Y = LoadFloat(at + 8);
}
char* PutValues(char* p, const ScaleKey& key) { return PutTriple(PutText(p, " -"), key.X, key.Y, key.Z); }

void TakeValues(LoadContext&, const uint8_t* at, RotationKey& key) {
  key.Angle = LoadFloat(at);
  key.AxisX = LoadFloat(at + 4);
  key.AxisZ = LoadFloat(at + 8);
  key.AxisY = LoadFloat(at + 12);
}
char* PutValues(char* p, const RotationKey& key) {
  const Extended degrees = Divide(Multiply(ExtendedFromFloat(key.Angle), k180), kPi);
  p = PutText(p, " - Angle: ");
  p = FormatExtendedFixed<6>(p, degrees);
  return PutTriple(p, key.AxisX, key.AxisY, key.AxisZ);
}

void TakeValues(LoadContext&, const uint8_t* at, FovKey& key) {
  key.Fov = LoadFloat(at);
}
char* PutValues(char* p, const FovKey& key) { return PutReal<6>(PutText(p, " - FOV:"), key.Fov); }

void TakeValues(LoadContext&, const uint8_t* at, RollKey& key) {
  key.Roll = LoadFloat(at);
}
char* PutValues(char* p, const RollKey& key) { return PutReal<6>(PutText(p, " - Roll:"), key.Roll); }

// The name runs to its zero, which the key's size check found inside the
// chunk; the reader takes it from ctx.Read.Pos.
void TakeValues(LoadContext& ctx, const uint8_t* at, MorphKey& key) {
  ctx.Read.Pos = uint32_t(at - ctx.Read.Buffer);
  char name[kMaxAsciizLength + 1];
  StoreName(key.ObjectName, kNameCapacity, name, ReadAsciiz(ctx.Read, name));
}
char* PutValues(char* p, const MorphKey& key) { return PutName(PutText(p, " - Object name: "), key.ObjectName); }

// One key from its bytes at `at`, which lie wholly inside the chunk (its
// size was checked), so no read here needs the reader's limit. The frame is
// 32 bits in the file; its high half is not kept.
template <bool kLogged, typename Key>
void TakeKey(LoadContext& ctx, int32_t level, const uint8_t* at, Key& key) {
  key.Frame = LoadWord(at);
  const uint16_t flags = LoadWord(at + 4);
  if constexpr (kLogged) {
    char* p = LogBegin(ctx.Log, level);
    p = PutText(p, " - Frame ");
    p = PutU32(p, key.Frame);
    p = PutText(p, ". Flags: $");
    LogEnd(ctx.Log, HexStr(p, flags));
  }
  at += 6;
  if (flags != 0) at = ReadSplineParams(ctx, level + 2, flags, at, key.Spline);  // most keys have none
  TakeValues(ctx, at, key);
  if constexpr (kLogged) LogEnd(ctx.Log, PutValues(LogBegin(ctx.Log, level + 2), key));
}

// Takes up to `room` keys, each only when it lies wholly inside the chunk,
// and returns how many. Keys that no track can hold are read into one
// scratch key, for the log.
template <bool kLogged, typename Key>
uint32_t TakeKeys(LoadContext& ctx, int32_t level, Key* keys, uint32_t room) {
  const uint8_t* at = ctx.Read.Buffer + ctx.Read.Pos;
  uint32_t left = BytesLeft(ctx.Read);
  Key scratch;
  uint32_t taken = 0;
  for (; taken < room; ++taken) {
    const uint32_t size = WholeKeySize<Key>(at, left);
    if (size == 0) break;
    Key& key = keys ? keys[taken] : scratch;
    key = Key{};  // spline values whose flag is clear stay 0
    TakeKey<kLogged>(ctx, level, at, key);
    at += size;
    left -= size;
  }
  ctx.Read.Pos = uint32_t(at - ctx.Read.Buffer);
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
Key* NewKeyList(LoadContext& ctx, Track& track, const KeyList<Key>& list, uint32_t room) {
  ReleaseMemory(ctx.Build, track.*list.Keys, sizeof(Key) * (track.*list.Count));
  track.*list.Keys = NewArrayFilledByCaller<Key>(ctx.Build, room);  // TakeKeys writes each key it counts whole
  track.*list.Count = 0;
  return track.*list.Keys;
}

// The list holds the `taken` keys; a list that took none has no array.
template <typename Key>
void CountKeyList(LoadContext& ctx, Track& track, const KeyList<Key>& list, uint32_t room, uint32_t taken) {
  if (track.*list.Keys == nullptr) return;  // memory ran out: the list stays empty
  if (taken == 0) {
    ReleaseMemory(ctx.Build, track.*list.Keys, sizeof(Key) * room);
    track.*list.Keys = nullptr;
  }
  track.*list.Count = uint16_t(taken);
  ctx.Build.MemoryUsed += list.Amount * taken;
}

template <typename Key>
void ParseKeyList(LoadContext& ctx, int32_t level, const KeyList<Key>& list) {
  ReadTrackHeader(ctx, level);
  uint16_t announced = ReadWord(ctx.Read);
  uint16_t high = ReadWord(ctx.Read);
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, level);
    p = PutName(p, list.CountLabel);
    LogEnd(ctx.Log, PutU32(p, announced));
    p = LogBegin(ctx.Log, level);
    p = PutText(p, " - Unknown value: $");
    LogEnd(ctx.Log, HexStr(p, high));
  }
  const uint32_t room = KeyRoom<Key>(ctx, announced);
  Key* keys = ctx.Keyframer.CurrentTrack ? NewKeyList(ctx, *ctx.Keyframer.CurrentTrack, list, room) : nullptr;
  const uint32_t taken = LogActive(ctx.Log) ? TakeKeys<true>(ctx, level, keys, room) : TakeKeys<false>(ctx, level, keys, room);
  if (ctx.Keyframer.CurrentTrack) CountKeyList(ctx, *ctx.Keyframer.CurrentTrack, list, room, taken);
  if (ctx.Keyframer.CurrentTrack == nullptr) ReportDamage(ctx, level, kNoTrackWarning);
  if (taken < announced) ReportDamage(ctx, level, kShortKeyListWarning);
}

}  // namespace

void ParsePositionKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<PositionKey>(ctx, Level, {" - Number of position keys: ", &Track::PositionKeyCount, &Track::PositionKeys,
                                    kPositionKeyAmount});
}
void ParseRotationKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<RotationKey>(ctx, Level, {" - Number of rotation keys: ", &Track::RotationKeyCount, &Track::RotationKeys,
                                    kRotationKeyAmount});
}
void ParseScaleKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<ScaleKey>(ctx, Level,
                         {" - Number of scale keys: ", &Track::ScaleKeyCount, &Track::ScaleKeys, kScaleKeyAmount});
}
void ParseFovKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<FovKey>(ctx, Level, {" - Number of FOV keys: ", &Track::FovKeyCount, &Track::FovKeys, kFovKeyAmount});
}
void ParseRollKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<RollKey>(ctx, Level, {" - Number of roll keys: ", &Track::RollKeyCount, &Track::RollKeys, kRollKeyAmount});
}
void ParseMorphKeys(LoadContext& ctx, int32_t Level, uint32_t) {
  ParseKeyList<MorphKey>(ctx, Level,
                         {" - Number of morph keys: ", &Track::MorphKeyCount, &Track::MorphKeys, kMorphKeyAmount});
}

}  // namespace meshpeek
