// The keyframer: its header and frame values, every node's header, id and
// extra chunks, the headers of all key lists, and the key lists the scene
// does not keep (colour, hotspot, falloff, hide), for the tracks and for the
// ambient node.
#include "whole_context.h"

namespace meshpeek::whole {

namespace {

bool IsTrackNode(uint16_t id) { return id >= 0xB002 && id <= 0xB007; }
bool IsNode(uint16_t id) { return id >= 0xB001 && id <= 0xB007; }

int KeyListKind(uint16_t id) { return id >= 0xB020 && id <= 0xB029 ? int(id - 0xB020) : -1; }

void StartNode(Context& c, WholeNode& node) {
  node.Chunk = CurrentChunk(c).Id;
  node.NodeIndex = c.Whole->Keyframer.NodeCount;
}

// B002..B007: the scene's walk makes a track of each and walks the node.
void VisitTrackNode(Context& c) {
  WholeTrack* track = MakeRecord(c, c.Tracks);
  c.TrackNode = track ? &track->Node : nullptr;
  if (c.TrackNode != nullptr) StartNode(c, *c.TrackNode);
  ++c.Whole->Keyframer.NodeCount;
  Targets offer;
  offer.Node = c.TrackNode;
  WalkSubChunks(c, true, offer);
}

// B001: a node the scene has no track for.
void VisitAmbientNode(Context& c) {
  WholeScene& w = *c.Whole;
  WholeNode* node = nullptr;
  if (w.AmbientNodeCount < kMaxRecords && Reserve(c, w.AmbientNodes, w.AmbientNodeCount, c.AmbientCapacity)) {
    node = &w.AmbientNodes[w.AmbientNodeCount++].Node;
    StartNode(c, *node);
  }
  ++w.Keyframer.NodeCount;
  Targets offer;
  offer.Node = node;
  WalkSubChunks(c, false, offer);
}

void ReadNodeHeader(Context& c, WholeNode* node) {
  const char* name = ReadText(c);
  const uint16_t flags1 = ReadU16(c);
  const uint16_t flags2 = ReadU16(c);
  const uint16_t parent = ReadU16(c);
  if (node == nullptr) return;
  node->HasHeader = true;
  node->Name = name;
  node->Flags1 = flags1;
  node->Flags2 = flags2;
  node->Parent = parent;
}

void ReadNodeId(Context& c, WholeNode* node) {
  const uint16_t id = ReadU16(c);
  if (node == nullptr) return;
  node->HasNodeId = true;
  node->NodeId = id;
}

WholeKeyListHeader ReadKeyListHeader(Context& c) {
  WholeKeyListHeader header = {};
  header.Present = true;
  header.Flags = ReadU16(c);
  header.Reserved[0] = ReadU32(c);
  header.Reserved[1] = ReadU32(c);
  header.KeyCount = ReadU32(c);
  return header;
}

void VisitKeyListHeader(Context& c, WholeNode* node, int kind) {
  WholeKeyListHeader header = ReadKeyListHeader(c);
  if (node != nullptr) node->Lists[kind] = header;
}

uint32_t SetBits(uint16_t word) {
  uint32_t bits = 0;
  for (; word != 0; word = uint16_t(word & (word - 1))) ++bits;
  return bits;
}

// A key's frame and spline values from `at` (which lies wholly inside the
// chunk); returns the byte after them.
template <typename Key>
const uint8_t* TakeKeyStart(const uint8_t* at, Key& key) {
  key.Frame = LoadU32(at);
  key.Spline.Flags = LoadU16(at + 4);
  at += 6;
  float* named[5] = {&key.Spline.Tension, &key.Spline.Continuity, &key.Spline.Bias, &key.Spline.EaseTo,
                     &key.Spline.EaseFrom};
  for (int bit = 0; bit < 16; ++bit) {
    if ((key.Spline.Flags & (1u << bit)) == 0) continue;
    if (bit < 5) *named[bit] = LoadF32(at);
    at += 4;
  }
  return at;
}

void TakeValue(const uint8_t* at, WholeColorKey& key) {
  for (int i = 0; i < 3; ++i) key.Rgb[i] = LoadF32(at + 4 * i);
}
void TakeValue(const uint8_t* at, WholeAngleKey& key) { key.Angle = LoadF32(at); }
void TakeValue(const uint8_t*, WholeHideKey&) {}

template <typename Key> constexpr uint32_t kValueBytes = 0;
template <> constexpr uint32_t kValueBytes<WholeColorKey> = 12;
template <> constexpr uint32_t kValueBytes<WholeAngleKey> = 4;

// The keys that lie wholly inside the chunk, up to the count the header
// announces; the array is made for the most that can fit.
template <typename Key>
void ReadKeys(Context& c, WholeNode* node, int kind, Key* WholeNode::*keys, uint32_t WholeNode::*count) {
  WholeKeyListHeader header = ReadKeyListHeader(c);
  constexpr uint32_t kSmallest = 6 + kValueBytes<Key>;
  const uint32_t most = BytesLeft(c) / kSmallest;
  const uint32_t room = header.KeyCount < most ? header.KeyCount : most;
  Key* list = node != nullptr ? AllocateArray<Key>(c, room) : nullptr;
  uint32_t taken = 0;
  for (; taken < room; ++taken) {
    const uint32_t left = BytesLeft(c);
    if (left < 6) break;
    const uint8_t* at = c.Read.Buffer + c.Read.Pos;
    const uint32_t size = 6 + 4 * SetBits(LoadU16(at + 4)) + kValueBytes<Key>;
    if (size > left) break;
    Key key = {};
    TakeValue(TakeKeyStart(at, key), key);
    if (list != nullptr) list[taken] = key;
    c.Read.Pos += size;
  }
  if (taken < header.KeyCount) Warn(c, kShortKeyListWarning);
  if (node == nullptr) return;
  node->Lists[kind] = header;
  node->*keys = taken != 0 ? list : nullptr;
  node->*count = list != nullptr ? taken : 0;
}

bool VisitNodeChunk(Context& c, uint16_t id, WholeNode* node) {
  switch (id) {
    case 0xB011: {
      const char* name = ReadText(c);
      if (node) node->InstanceName = name;
      return true;
    }
    case 0x80F0: {
      const char* name = ReadText(c);
      if (node) node->ParentName = name;
      return true;
    }
    case 0xB014: {
      Vector3 low = ReadTriple(c), high = ReadTriple(c);
      if (node) node->HasBoundBox = true, node->BoundMin = low, node->BoundMax = high;
      return true;
    }
    case 0xB015: {
      float angle = ReadF32(c);
      if (node) node->HasMorphSmooth = true, node->MorphSmooth = angle;
      return true;
    }
    case 0xB025: ReadKeys(c, node, kColorList, &WholeNode::ColorKeys, &WholeNode::ColorKeyCount); return true;
    case 0xB027: ReadKeys(c, node, kHotspotList, &WholeNode::HotspotKeys, &WholeNode::HotspotKeyCount); return true;
    case 0xB028: ReadKeys(c, node, kFalloffList, &WholeNode::FalloffKeys, &WholeNode::FalloffKeyCount); return true;
    case 0xB029: ReadKeys(c, node, kHideList, &WholeNode::HideKeys, &WholeNode::HideKeyCount); return true;
    default: return false;
  }
}

void VisitKeyframerValue(Context& c, uint16_t id, WholeKeyframer& k) {
  if (id == 0xB00A) {
    k.HasHeader = true;
    k.Revision = ReadU16(c);
    k.FileName = ReadText(c);
    k.AnimationLength = ReadU32(c);
  } else if (id == 0xB009) {
    k.HasCurrentFrame = true;
    k.CurrentFrame = int32_t(ReadU32(c));
  }
}

// The chunks of the scene's walk, for its current track wherever they stand.
bool VisitOrdinaryKeyframerChunk(Context& c, uint16_t id) {
  WholeKeyframer& k = c.Whole->Keyframer;
  if (IsTrackNode(id)) return VisitTrackNode(c), true;
  switch (id) {
    case 0xB008:
      k.HasSegment = true;
      k.SegmentStart = int32_t(ReadU32(c));
      k.SegmentEnd = int32_t(ReadU32(c));
      return true;
    case 0xB010: ReadNodeHeader(c, c.TrackNode); return true;
    case 0xB030: ReadNodeId(c, c.TrackNode); return true;
    case 0xB013: return true;  // the scene has the pivot
    case 0xB029:  // the scene's walk reads nothing of it: a node's own chunk here
      if (IsNode(ParentId(c)) && c.Offer.Node) VisitNodeChunk(c, id, c.Offer.Node);
      return true;
    default: break;
  }
  const int kind = KeyListKind(id);
  if (kind < 0) return false;
  VisitKeyListHeader(c, c.TrackNode, kind);
  return true;
}

}  // namespace

bool VisitKeyframerChunk(Context& c, uint16_t id, bool ordinary) {
  if (ordinary) return VisitOrdinaryKeyframerChunk(c, id);
  const uint16_t parent = ParentId(c);
  if (parent == 0xB000) {
    if (id == 0xB001) return VisitAmbientNode(c), true;
    if (id == 0xB00A || id == 0xB009) return VisitKeyframerValue(c, id, c.Whole->Keyframer), true;
    return false;
  }
  if (!IsNode(parent) || c.Offer.Node == nullptr) return false;
  WholeNode* node = c.Offer.Node;
  if (parent == 0xB001) {
    // The ambient node's chunks, which the scene's walk never sees.
    if (id == 0xB010) return ReadNodeHeader(c, node), true;
    if (id == 0xB030) return ReadNodeId(c, node), true;
    const int kind = KeyListKind(id);
    if (kind >= 0 && id != 0xB025 && id != 0xB027 && id != 0xB028 && id != 0xB029)
      return VisitKeyListHeader(c, node, kind), true;
  }
  return VisitNodeChunk(c, id, node);
}

}  // namespace meshpeek::whole
