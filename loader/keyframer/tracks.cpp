// The frame range, the six kinds of track node, and the name, number and
// pivot of the latest track.
#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../chunks/walker.h"
#include "../text/log.h"
#include "../scene/build.h"
#include "keyframer_chunks.h"
#include "../chunks/keyframer_state.h"

namespace meshpeek {

namespace {

// Writes one log line as label, number and unit. It does not test LogActive itself, so the caller
// must do that first.
template <uint32_t N, uint32_t M>
void LogFrameLine(LoadContext& ctx, int32_t level, const char (&label)[N], uint32_t value, const char (&unit)[M]) {
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, label);
  p = PutU32(p, value);
  LogEnd(ctx.Log, PutText(p, unit));
}

// Creates the track of a node chunk and walks the node's sub-chunks.
void ParseTrackNode(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  // The new track replaces the current one before the sub-chunks are walked, because the name,
  // number and pivot handlers find their track only through CurrentTrack.
  ctx.Keyframer.CurrentTrack = AppendTrack(ctx.Build, ctx.Keyframer.CurrentTrack);
  if (ctx.Keyframer.CurrentTrack == nullptr) {
    ReportDamage(ctx, Level, kTooManyTracksWarning);
  } else {
    ctx.Keyframer.CurrentTrack->TrackType = ctx.Keyframer.CurrentTrackType;
  }
  // The walk goes on even when no track was made. The sub-chunk handlers then still read and log
  // their values, but store nothing and report kNoTrackWarning.
  ParseChunks(ctx, Level + 2, EndPos);
}

// The type must be set before the call, since ParseTrackNode copies it from the shared state into
// the new track.
void ParseNodeOfType(LoadContext& ctx, uint8_t type, int32_t Level, uint32_t EndPos) {
  ctx.Keyframer.CurrentTrackType = type;
  ParseTrackNode(ctx, Level, EndPos);
}

}  // namespace

void ParseFramesInfo(LoadContext& ctx, int32_t Level, uint32_t) {
  Scene& scene = *ctx.Build.CurrentScene;
  // Only the low 16 bits are kept, so a stored 65537 becomes frame 1.
  scene.StartFrame = uint16_t(ReadDword(ctx.Read));
  scene.EndFrame = uint16_t(ReadDword(ctx.Read));
  // The difference is taken signed so that a reversed range still gives a positive length: 10 to
  // 100 and 100 to 10 both give 90. The end frame is not counted in addition.
  int32_t length = int32_t(scene.EndFrame) - int32_t(scene.StartFrame);
  scene.FrameCount = uint16_t(length < 0 ? -length : length);
  if (!LogActive(ctx.Log)) return;
  LogFrameLine(ctx, Level, " - Start : ", scene.StartFrame, ". frame");
  LogFrameLine(ctx, Level, " - End   : ", scene.EndFrame, ". frame");
  LogFrameLine(ctx, Level, " - Length: ", scene.FrameCount, " frames");
}

// The six node handlers share the ChunkHandler signature and differ only in the type they pass on.
void ParseObjectTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) { ParseNodeOfType(ctx, kObjectTrack, Level, EndPos); }
void ParseCameraTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) { ParseNodeOfType(ctx, kCameraTrack, Level, EndPos); }
void ParseCameraTargetTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) { ParseNodeOfType(ctx, kCameraTargetTrack, Level, EndPos); }
void ParseSpotlightTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) { ParseNodeOfType(ctx, kSpotlightTrack, Level, EndPos); }
void ParseSpotlightTargetTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  ParseNodeOfType(ctx, kSpotlightTargetTrack, Level, EndPos);
}
void ParseOmnilightTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos) { ParseNodeOfType(ctx, kOmnilightTrack, Level, EndPos); }

void ParseTrackName(LoadContext& ctx, int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = ReadAsciiz(ctx.Read, name);
  // The cut length serves both the stored name and the log line, so the log shows no more than the
  // track can keep.
  if (length > uint32_t(kNameCapacity)) length = kNameCapacity;
  // All three words are read before the track is tested, to keep the reads in file order. The
  // first two are only logged; the third becomes the parent.
  uint16_t first = ReadWord(ctx.Read);
  uint16_t second = ReadWord(ctx.Read);
  uint16_t parent = ReadWord(ctx.Read);
  if (ctx.Keyframer.CurrentTrack != nullptr) {
    StoreName(ctx.Keyframer.CurrentTrack->Name, kNameCapacity, name, length);
    ctx.Keyframer.CurrentTrack->Parent = parent;
  }
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Track name: ");
    LogEnd(ctx.Log, PutText(p, name, length));
    p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Track name data: Flags $0");
    p = HexStr(p, first);
    p = PutText(p, ", $0");
    p = HexStr(p, second);
    p = PutText(p, ", Parent ");
    LogEnd(ctx.Log, PutU32(p, parent));
  }
  // Reported last, after the values read have been logged.
  if (ctx.Keyframer.CurrentTrack == nullptr) ReportDamage(ctx, Level, kNoTrackWarning);
}

void ParseTrackNumber(LoadContext& ctx, int32_t Level, uint32_t) {
  uint16_t number = ReadWord(ctx.Read);
  // The number is stored as the file gives it, even when it differs from the track's position.
  if (ctx.Keyframer.CurrentTrack != nullptr) ctx.Keyframer.CurrentTrack->TrackNumber = number;
  // The position of the latest track among the tracks made so far.
  int32_t expected = int32_t(ctx.Build.CurrentScene->TrackCount) - 1;
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Track number: ");
    LogEnd(ctx.Log, PutU32(p, number));
    // With three tracks made, the expected number is 2, so a stored 4 logs the warning with 2.
    // With no track it is -1, which no 16-bit number equals, hence the signed output. The mismatch
    // is only logged, not reported as damage.
    if (number != expected) {
      p = LogBegin(ctx.Log, Level);
      p = PutText(p, " - WARNING! TRACK CHUNK MISSED! TRUE TRACK NUMBER:");
      LogEnd(ctx.Log, PutI32(p, expected));
    }
  }
  if (ctx.Keyframer.CurrentTrack == nullptr) ReportDamage(ctx, Level, kNoTrackWarning);
}

void ParseTrackPivot(LoadContext& ctx, int32_t Level, uint32_t) {
  Vector3 pivot;
  // The second float goes to Z and the third to Y, so stored values 1, 2, 3 give X 1, Y 3, Z 2.
  // Separate statements fix the order of the reads.
  pivot.X = ReadFloat(ctx.Read);
  pivot.Z = ReadFloat(ctx.Read);
  pivot.Y = ReadFloat(ctx.Read);
  if (ctx.Keyframer.CurrentTrack != nullptr) ctx.Keyframer.CurrentTrack->Pivot = pivot;
  if (LogActive(ctx.Log)) {
    char* p = LogBegin(ctx.Log, Level);
    p = PutText(p, " - Track pivot point:  X:");
    p = PutReal<6>(p, pivot.X);
    p = PutText(p, " Y:");
    p = PutReal<6>(p, pivot.Y);
    p = PutText(p, " Z:");
    LogEnd(ctx.Log, PutReal<6>(p, pivot.Z));
  }
  if (ctx.Keyframer.CurrentTrack == nullptr) ReportDamage(ctx, Level, kNoTrackWarning);
}

}  // namespace meshpeek
