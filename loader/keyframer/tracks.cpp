// The frame range, the six kinds of track node, and the name, number and
// pivot of the latest track.
#include "../chunks/reader.h"
#include "../chunks/walker.h"
#include "../front/log.h"
#include "../scene/build.h"
#include "keyframer_chunks.h"
#include "keyframer_state.h"

namespace l3ds {

Track* CurrentTrack = nullptr;
uint8_t CurrentTrackType = 0;

void ResetKeyframerState() {
  CurrentTrack = nullptr;
  CurrentTrackType = 0;
}

namespace {

template <uint32_t N, uint32_t M>
void LogFrameLine(int32_t level, const char (&label)[N], uint32_t value, const char (&unit)[M]) {
  char* p = LogBegin(level);
  p = PutText(p, label);
  p = PutU32(p, value);
  LogEnd(PutText(p, unit));
}

// Creates the track of a node chunk and walks the node's sub-chunks.
void ParseTrackNode(int32_t Level, uint32_t EndPos) {
  CurrentTrack = AppendTrack(CurrentTrack);
  if (CurrentTrack == nullptr) {
    ReportDamage(Level, "Too many tracks; this one is not kept.");
  } else {
    CurrentTrack->TrackType = CurrentTrackType;
  }
  ParseChunks(Level + 2, EndPos);
}

void ParseNodeOfType(uint8_t type, int32_t Level, uint32_t EndPos) {
  CurrentTrackType = type;
  ParseTrackNode(Level, EndPos);
}

}  // namespace

void ParseFramesInfo(int32_t Level, uint32_t) {
  Scene& scene = *CurrentScene;
  scene.StartFrame = uint16_t(ReadDword());
  scene.EndFrame = uint16_t(ReadDword());
  int32_t length = int32_t(scene.EndFrame) - int32_t(scene.StartFrame);
  scene.FrameCount = uint16_t(length < 0 ? -length : length);
  if (!LogActive()) return;
  LogFrameLine(Level, " - Start : ", scene.StartFrame, ". frame");
  LogFrameLine(Level, " - End   : ", scene.EndFrame, ". frame");
  LogFrameLine(Level, " - Length: ", scene.FrameCount, " frames");
}

void ParseObjectTrack(int32_t Level, uint32_t EndPos) { ParseNodeOfType(kObjectTrack, Level, EndPos); }
void ParseCameraTrack(int32_t Level, uint32_t EndPos) { ParseNodeOfType(kCameraTrack, Level, EndPos); }
void ParseCameraTargetTrack(int32_t Level, uint32_t EndPos) { ParseNodeOfType(kCameraTargetTrack, Level, EndPos); }
void ParseSpotlightTrack(int32_t Level, uint32_t EndPos) { ParseNodeOfType(kSpotlightTrack, Level, EndPos); }
void ParseSpotlightTargetTrack(int32_t Level, uint32_t EndPos) {
  ParseNodeOfType(kSpotlightTargetTrack, Level, EndPos);
}
void ParseOmnilightTrack(int32_t Level, uint32_t EndPos) { ParseNodeOfType(kOmnilightTrack, Level, EndPos); }

void ParseTrackName(int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = ReadAsciiz(name);
  if (length > uint32_t(kNameCapacity)) length = kNameCapacity;
  uint16_t first = ReadWord();
  uint16_t second = ReadWord();
  uint16_t parent = ReadWord();
  if (CurrentTrack != nullptr) {
    StoreName(CurrentTrack->Name, kNameCapacity, name, length);
    CurrentTrack->Parent = parent;
  }
  if (LogActive()) {
    char* p = LogBegin(Level);
    p = PutText(p, " - Track name: ");
    LogEnd(PutText(p, name, length));
    p = LogBegin(Level);
    p = PutText(p, " - Track name data: Flags $0");
    p = HexStr(p, first);
    p = PutText(p, ", $0");
    p = HexStr(p, second);
    p = PutText(p, ", Parent ");
    LogEnd(PutU32(p, parent));
  }
  if (CurrentTrack == nullptr) ReportDamage(Level, kNoTrackWarning);
}

void ParseTrackNumber(int32_t Level, uint32_t) {
  uint16_t number = ReadWord();
  if (CurrentTrack != nullptr) CurrentTrack->TrackNumber = number;
  // The position of the latest track among the tracks made so far.
  int32_t expected = int32_t(CurrentScene->TrackCount) - 1;
  if (LogActive()) {
    char* p = LogBegin(Level);
    p = PutText(p, " - Track number: ");
    LogEnd(PutU32(p, number));
    if (number != expected) {
      p = LogBegin(Level);
      p = PutText(p, " - WARNING! TRACK CHUNK MISSED! TRUE TRACK NUMBER:");
      LogEnd(PutI32(p, expected));
    }
  }
  if (CurrentTrack == nullptr) ReportDamage(Level, kNoTrackWarning);
}

void ParseTrackPivot(int32_t Level, uint32_t) {
  Vector3 pivot;
  pivot.X = ReadFloat();
  pivot.Z = ReadFloat();
  pivot.Y = ReadFloat();
  if (CurrentTrack != nullptr) CurrentTrack->Pivot = pivot;
  if (LogActive()) {
    char* p = LogBegin(Level);
    p = PutText(p, " - Track pivot point:  X:");
    p = PutReal<6>(p, pivot.X);
    p = PutText(p, " Y:");
    p = PutReal<6>(p, pivot.Y);
    p = PutText(p, " Z:");
    LogEnd(PutReal<6>(p, pivot.Z));
  }
  if (CurrentTrack == nullptr) ReportDamage(Level, kNoTrackWarning);
}

}  // namespace l3ds
