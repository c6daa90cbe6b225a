// The keyframer (B000): its header, segment and current frame, and every
// node (B001..B007) with its header, id, extra chunks and key lists, in the
// order the nodes stood in the file.
#include <algorithm>

#include "save_context.h"

namespace meshpeek::write {

namespace {

// The sum is also what the notes print, in decimal: kind 0 is chunk 0xB020 and shows as 45088.
constexpr uint16_t kListChunk = 0xB020;  // + WholeKeyListKind

// A pivot whose bits are not all 0 (a -0.0 counts).
bool AnyPivot(const Track& t) {
  // The bits are compared, not the floats, because -0.0 == 0.0 holds: a pivot of (0, -0.0, 0)
  // gives 0x80000000 here and so gets its chunk.
  uint32_t bits[3];
  std::memcpy(bits, &t.Pivot, sizeof bits);
  return (bits[0] | bits[1] | bits[2]) != 0;
}

// Returns 0 for an unknown type; WriteTrackNode's range check catches that value and falls back to
// an object node with a note.
uint16_t NodeChunkOfType(uint8_t type) {
  switch (type) {
    case kObjectTrack: return 0xB002;
    case kCameraTrack: return 0xB003;
    case kCameraTargetTrack: return 0xB004;
    case kSpotlightTrack: return 0xB005;
    case kSpotlightTargetTrack: return 0xB006;
    case kOmnilightTrack: return 0xB007;
    default: return 0;
  }
}

// A key's frame, flags and the value of each set flag bit (those past the
// five the loader keeps are written as 0).
template <typename Spline>
void PutKeyStart(SaveContext& c, uint32_t frame, const Spline& spline) {
  // The flags go out unchanged, so exactly one float must follow for each set bit, lowest bit
  // first, or a reader would lose its place in the list. Flags 0x0005 are followed by Tension and
  // Bias, making 4 + 2 + 8 = 14 bytes before the key's own value; flags 0x0021 by Tension and a
  // 0.0.
  PutU32(c.Out, frame);
  PutU16(c.Out, spline.Flags);
  const float values[5] = {spline.Tension, spline.Continuity, spline.Bias, spline.EaseTo, spline.EaseFrom};
  for (int bit = 0; bit < 16; ++bit)
    if (spline.Flags & (1u << bit)) PutF32(c.Out, bit < 5 ? values[bit] : 0.0f);
}

void PutKey(SaveContext& c, const PositionKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutTriple(c.Out, {k.X, k.Y, k.Z});
}
void PutKey(SaveContext& c, const ScaleKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutTriple(c.Out, {k.X, k.Y, k.Z});
}
// The angle comes before the axis, and the axis has Y and Z swapped like a position.
void PutKey(SaveContext& c, const RotationKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutF32(c.Out, k.Angle);
  PutTriple(c.Out, {k.AxisX, k.AxisY, k.AxisZ});
}
void PutKey(SaveContext& c, const FovKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutF32(c.Out, k.Fov);
}
void PutKey(SaveContext& c, const RollKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutF32(c.Out, k.Roll);
}
// The name ends with a zero and has no fixed length, so the keys of one morph list can differ in
// size.
void PutKey(SaveContext& c, const MorphKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutText(c.Out, NameOf(k.ObjectName));
}
void PutKey(SaveContext& c, const WholeColorKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  for (float channel : k.Rgb) PutF32(c.Out, channel);
}
void PutKey(SaveContext& c, const WholeAngleKey& k) {
  PutKeyStart(c, k.Frame, k.Spline);
  PutF32(c.Out, k.Angle);
}
// A hide key has no value of its own; its frame and spline data are all there is.
void PutKey(SaveContext& c, const WholeHideKey& k) { PutKeyStart(c, k.Frame, k.Spline); }

// The lists whose keys the scene keeps: the loader reads the low half of
// their count and passes over the high half.
bool SceneKeepsKeys(int kind) { return kind <= kRollList || kind == kMorphList; }

// A key list: the header as read and the keys. Its count is the keys
// written; the count as read where it announces them as well (a scene's
// list reads only the count's low half).
template <typename Key>
void PutKeyList(SaveContext& c, const WholeNode* node, int kind, const Key* keys, uint32_t count,
                std::string_view name) {
  const WholeKeyListHeader* header = node ? &node->Lists[kind] : nullptr;
  // An empty list is still written when the details saw its header, so that its flags and reserved
  // words survive; otherwise it leaves no chunk.
  if (count == 0 && !(header && header->Present)) return;
  // For a list the scene keeps, a header count of 0x00010003 with 3 keys matches in its low half,
  // so 65539 is written back and no note is made. A header count of 5 with 3 keys is written as 3,
  // with a note. For the details' own lists the full count must match, or it is replaced and
  // noted.
  uint32_t announced = count;
  if (header && header->Present && SceneKeepsKeys(kind) && (header->KeyCount & 0xFFFF) == count)
    announced = header->KeyCount;
  if (header && header->Present && header->KeyCount != announced) {
    AddNote(c, "count-fixed", name,
            "key list " + std::to_string(kListChunk + kind) + " announced " + std::to_string(header->KeyCount) +
                " keys and holds " + std::to_string(count));
  }
  BeginChunk(c.Out, uint16_t(kListChunk + kind));
  // Without details the flags and both reserved words are 0. With the count they make 14 bytes, so
  // a list without keys is a chunk of 20 bytes including its 6-byte header.
  PutU16(c.Out, header ? header->Flags : 0);
  PutU32(c.Out, header ? header->Reserved[0] : 0);
  PutU32(c.Out, header ? header->Reserved[1] : 0);
  PutU32(c.Out, announced);
  for (uint32_t i = 0; i < count; ++i) PutKey(c, keys[i]);
  EndChunk(c.Out);
}

// A list header whose keys nobody keeps (the ambient node's lists beside its
// colours): the header as read, without keys.
void PutBareListHeader(SaveContext& c, const WholeKeyListHeader& header, int kind, std::string_view name) {
  if (!header.Present) return;
  // The note is made only when keys are really lost; a header that announced none goes out
  // silently.
  if (header.KeyCount != 0) {
    AddNote(c, "keys-not-kept", name,
            "the ambient node's key list " + std::to_string(kListChunk + kind) + " is written without its keys");
  }
  BeginChunk(c.Out, uint16_t(kListChunk + kind));
  PutU16(c.Out, header.Flags);
  PutU32(c.Out, header.Reserved[0]);
  PutU32(c.Out, header.Reserved[1]);
  PutU32(c.Out, header.KeyCount);
  EndChunk(c.Out);
}

void PutNodeHeader(SaveContext& c, std::string_view name, uint16_t flags1, uint16_t flags2, uint16_t parent) {
  BeginChunk(c.Out, 0xB010);
  PutText(c.Out, name);
  PutU16(c.Out, flags1);
  PutU16(c.Out, flags2);
  PutU16(c.Out, parent);
  EndChunk(c.Out);
}

void PutNodeId(SaveContext& c, uint16_t id) {
  BeginChunk(c.Out, 0xB030);
  PutU16(c.Out, id);
  EndChunk(c.Out);
}

// The chunks of a node beside its header, id, pivot and the scene's lists.
void PutNodeExtras(SaveContext& c, const WholeNode& node) {
  // A null and an empty text are treated alike: neither gets a chunk.
  if (!TextOf(node.InstanceName).empty()) PutTextChunk(c, 0xB011, TextOf(node.InstanceName));
  if (node.HasBoundBox) {
    BeginChunk(c.Out, 0xB014);
    PutTriple(c.Out, node.BoundMin);
    PutTriple(c.Out, node.BoundMax);
    EndChunk(c.Out);
  }
  if (node.HasMorphSmooth) PutFloatChunk(c, 0xB015, node.MorphSmooth);
  if (!TextOf(node.ParentName).empty()) PutTextChunk(c, 0x80F0, TextOf(node.ParentName));
}

void PutDetailLists(SaveContext& c, const WholeNode& node, std::string_view name) {
  PutKeyList(c, &node, kColorList, node.ColorKeys, node.ColorKeyCount, name);
  PutKeyList(c, &node, kHotspotList, node.HotspotKeys, node.HotspotKeyCount, name);
  PutKeyList(c, &node, kFalloffList, node.FalloffKeys, node.FalloffKeyCount, name);
  PutKeyList(c, &node, kHideList, node.HideKeys, node.HideKeyCount, name);
}

// The same index serves the track and its details, which relies on DetailsProblem having found the
// counts equal.
void WriteTrackNode(SaveContext& c, uint32_t index) {
  const Track& t = *c.Records.Tracks[index];
  const WholeNode* node = c.Whole ? &c.Whole->Tracks[index].Node : nullptr;
  const std::string_view name = NameOf(t.Name);
  // With details the chunk identifier is the one they hold, and TrackType is not consulted.
  uint16_t chunk = node ? node->Chunk : NodeChunkOfType(t.TrackType);
  // Both the 0 of an unknown type and an identifier such as 0xB001, which is the ambient node's,
  // end up here.
  if (chunk < 0xB002 || chunk > 0xB007) {
    AddNote(c, "type-made", name, "a track of unknown type is written as an object node");
    chunk = 0xB002;
  }
  BeginChunk(c.Out, chunk);
  if (node != nullptr) {
    // With details their presence flags decide, so an id of 0 is written if the node had one.
    // Without them only the values can tell, so a track with number 0, no name and parent 0 gets
    // neither chunk.
    if (node->HasNodeId) PutNodeId(c, node->NodeId);
    if (node->HasHeader) PutNodeHeader(c, TextOf(node->Name), node->Flags1, node->Flags2, node->Parent);
  } else {
    if (t.TrackNumber != 0) PutNodeId(c, t.TrackNumber);
    if (!name.empty() || t.Parent != 0) PutNodeHeader(c, name, 0, 0, t.Parent);
  }
  if (AnyPivot(t)) {
    BeginChunk(c.Out, 0xB013);
    PutTriple(c.Out, t.Pivot);
    EndChunk(c.Out);
  }
  if (node != nullptr) PutNodeExtras(c, *node);
  // The kind selects both the header in node->Lists and the chunk identifier, while the key's type
  // selects the PutKey overload; the two must agree in each call.
  PutKeyList(c, node, kPositionList, t.PositionKeys, t.PositionKeyCount, name);
  PutKeyList(c, node, kRotationList, t.RotationKeys, t.RotationKeyCount, name);
  PutKeyList(c, node, kScaleList, t.ScaleKeys, t.ScaleKeyCount, name);
  PutKeyList(c, node, kFovList, t.FovKeys, t.FovKeyCount, name);
  PutKeyList(c, node, kRollList, t.RollKeys, t.RollKeyCount, name);
  PutKeyList(c, node, kMorphList, t.MorphKeys, t.MorphKeyCount, name);
  if (node != nullptr) PutDetailLists(c, *node, name);
  EndChunk(c.Out);
}

// An ambient node has no Track in the scene, so its six scene-kind lists are reduced to headers,
// while the four lists of the details are written with their keys.
void WriteAmbientNode(SaveContext& c, const WholeNode& node) {
  const std::string_view name = TextOf(node.Name);
  BeginChunk(c.Out, 0xB001);
  if (node.HasNodeId) PutNodeId(c, node.NodeId);
  if (node.HasHeader) PutNodeHeader(c, name, node.Flags1, node.Flags2, node.Parent);
  PutNodeExtras(c, node);
  for (int kind : {kPositionList, kRotationList, kScaleList, kFovList, kRollList, kMorphList})
    PutBareListHeader(c, node.Lists[kind], kind, name);
  PutDetailLists(c, node, name);
  EndChunk(c.Out);
}

void WriteFrames(SaveContext& c) {
  const WholeKeyframer* k = c.Whole ? &c.Whole->Keyframer : nullptr;
  if (k != nullptr && k->HasHeader) {
    BeginChunk(c.Out, 0xB00A);
    PutU16(c.Out, k->Revision);
    PutText(c.Out, TextOf(k->FileName));
    PutU32(c.Out, k->AnimationLength);
    EndChunk(c.Out);
  }
  // Without details a segment of 0 to 0 counts as none; with details HasSegment decides, so a
  // segment of 0 to 0 that was present is kept.
  if (k == nullptr ? (c.Records.StartFrame != 0 || c.Records.EndFrame != 0) : k->HasSegment) {
    BeginChunk(c.Out, 0xB008);
    PutU32(c.Out, k ? uint32_t(k->SegmentStart) : c.Records.StartFrame);
    PutU32(c.Out, k ? uint32_t(k->SegmentEnd) : c.Records.EndFrame);
    EndChunk(c.Out);
  }
  if (k != nullptr && k->HasCurrentFrame) {
    BeginChunk(c.Out, 0xB009);
    PutU32(c.Out, uint32_t(k->CurrentFrame));
    EndChunk(c.Out);
  }
}

// A NodeCount above 0 is enough by itself, so a file none of whose nodes were kept still gets its
// keyframer chunk and the note on dropped nodes.
bool HasKeyframer(const SaveContext& c) {
  if (c.Records.TrackCount != 0) return true;
  if (c.Whole == nullptr) return c.Records.StartFrame != 0 || c.Records.EndFrame != 0;
  const WholeKeyframer& k = c.Whole->Keyframer;
  return k.HasHeader || k.HasSegment || k.HasCurrentFrame || c.Whole->AmbientNodeCount != 0 || k.NodeCount != 0;
}

}  // namespace

void WriteKeyframer(SaveContext& c) {
  if (!HasKeyframer(c)) return;
  BeginChunk(c.Out, 0xB000);
  WriteFrames(c);
  // With 7 nodes counted, 4 tracks and 1 ambient node, the note says 7 and 5.
  if (c.Whole != nullptr && c.Whole->Keyframer.NodeCount > c.Records.TrackCount + c.Whole->AmbientNodeCount) {
    AddNote(c, "nodes-dropped", "",
            "the loaded file had " + std::to_string(c.Whole->Keyframer.NodeCount) + " node chunks, of which " +
                std::to_string(c.Records.TrackCount + c.Whole->AmbientNodeCount) + " were kept and are written");
  }
  // Tracks and ambient nodes merged by their place among the file's nodes.
  const uint32_t ambient = c.Whole ? c.Whole->AmbientNodeCount : 0;
  uint32_t t = 0, a = 0;
  // Only the front of each array is compared, so the file's order comes back if both arrays ascend
  // by NodeIndex: tracks at 0 and 2 and an ambient node at 1 are written 0, 1, 2. After an error
  // further writes do nothing, so the loop stops early.
  while ((t < c.Records.TrackCount || a < ambient) && c.Out.Error == kSaveOk) {
    // The order of the tests matters: `a < ambient` also ensures that Whole is not null, and the
    // test of `t` keeps Tracks[t] in range once the tracks run out. On equal indices the track
    // goes first.
    const bool takeAmbient =
        a < ambient && (t >= c.Records.TrackCount || c.Whole->AmbientNodes[a].Node.NodeIndex < c.Whole->Tracks[t].Node.NodeIndex);
    if (takeAmbient) {
      WriteAmbientNode(c, c.Whole->AmbientNodes[a++].Node);
    } else {
      WriteTrackNode(c, t++);
    }
  }
  EndChunk(c.Out);
}

}  // namespace meshpeek::write
