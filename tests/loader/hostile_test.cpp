// Damaged and hostile files: whatever a file holds, a load finishes, stays in
// the file's bytes, keeps what it could decode, and reports damage with
// code 6 and a warning line where the damage was found.
//
// The table gives each hostile file (tests/support/hostile_files.h) with its
// error code, the log lines that show what happened and what the scene
// keeps. Every case also passes the checks every load must pass
// (fuzz/scene_checks.h): consistent lists and links, a summary that tells the
// scene, damage reported exactly when a warning line says so, a log in
// proportion to the file, and a second load that gives the same scene and log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../fuzz/scene_checks.h"
#include "chunk_writer.h"
#include "chunks/walker.h"
#include "hostile_files.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

// ---------------------------------------------------------------------------
// Expected lines

// A walk line: `level` blanks and `text` ("■" converted).
std::string L(int level, const std::string& text) { return std::string(size_t(level), ' ') + LogText(text); }

std::string W(int level, const std::string& warning) { return L(level, " - WARNING! " + warning); }

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::string ChunkLine(int level, const std::string& name, uint16_t id, uint32_t at, uint32_t size) {
  return L(level, " ■ " + name + " chunk ID $" + Hex(id) + " at " + std::to_string(at) + ", size: " +
                      std::to_string(size) + " bytes.");
}

const std::string kGap = "...";  // any lines may stand here

const char* const kShorterThanHeader = "Chunk is shorter than its header; the rest of this level is not read.";
const char* const kRunsPastTheEnd = "Chunk runs past the end of the file.";
const char* const kRunsPastItsParent = "Chunk runs past the end of its parent.";
const char* const kEndsBeforeItsData = "Chunk ends before its data.";
const char* const kFewerEntries = "The list holds fewer entries than its count.";
const char* const kFewerKeys = "The list holds fewer whole keys than its count.";
const char* const kNoMesh = "No object mesh to hold this chunk.";
const char* const kNoMaterial = "No material to hold this chunk.";
const char* const kNoTrack = "No track to hold this chunk.";

// Levels of chunk lines (handler lines stand 2 deeper).
constexpr int kInEditor = 4;      // and in the keyframer
constexpr int kInObject = 8;      // in an object block or a track node
constexpr int kInMesh = 12;
constexpr int kInFaceList = 16;

// `expected` appears in `walk`: its lines follow one another, except where a
// "..." line lets any lines stand between; the first may stand anywhere.
testing::AssertionResult HasLines(const std::vector<std::string>& walk, const std::vector<std::string>& expected) {
  size_t next = 0;
  bool gap = true;
  for (const std::string& line : expected) {
    if (line == kGap) {
      gap = true;
      continue;
    }
    size_t at = next;
    if (gap) {
      while (at < walk.size() && walk[at] != line) ++at;
    }
    if (at >= walk.size() || walk[at] != line) {
      std::string shown;
      for (size_t i = next; i < walk.size() && i < next + 12; ++i) shown += "\n    " + walk[i];
      return testing::AssertionFailure() << "missing line\n    " << line << "\nafter walk line " << next << ":"
                                         << shown;
    }
    next = at + 1;
    gap = false;
  }
  return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Scene helpers

const meshpeek::Material* MaterialNamedIn(const meshpeek::Scene& scene, const char* name) {
  for (uint32_t i = 0; i < scene.MaterialCount; ++i)
    if (std::strcmp(scene.Materials[i]->Name, name) == 0) return scene.Materials[i];
  return nullptr;
}

const meshpeek::Track* TrackNamedIn(const meshpeek::Scene& scene, const char* name) {
  for (uint32_t i = 0; i < scene.TrackCount; ++i)
    if (std::strcmp(scene.Tracks[i]->Name, name) == 0) return scene.Tracks[i];
  return nullptr;
}

const meshpeek::MeshObject* FirstObject(const meshpeek::Scene& scene) {
  return scene.ObjectCount > 0 ? scene.Objects[0] : nullptr;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// ---------------------------------------------------------------------------
// The table

struct HostileCase {
  std::string Name;
  std::function<FileBytes()> File;
  uint32_t Error;
  std::vector<std::string> Lines;  // in the walk, in this order ("..." for a gap)
  std::function<void(const meshpeek::Scene&)> Keeps = nullptr;  // what the scene keeps
  std::vector<std::string> Absent = {};                      // texts no walk line holds
  std::vector<std::pair<std::string, size_t>> Counted = {};  // walk lines and how often they occur
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }

// A chunk with a bad length, at every level: the victim's chunk line and
// warning, and whether the victim's and its sibling's records are kept.
bool VictimKept(Place where, const meshpeek::Scene& s) {
  const meshpeek::MeshObject* object = FirstObject(s);
  switch (where) {
    case Place::Top: case Place::InMain: case Place::InEditor: return MaterialNamedIn(s, "Victim") != nullptr;
    case Place::InKeyframer: return TrackNamedIn(s, "Victim") != nullptr;
    case Place::InObjectBlock: return object != nullptr && object->VertexCount == 1;
    case Place::InMesh: return object != nullptr && object->VertexCount == 2;
    case Place::InFaceList: return object != nullptr && std::strcmp(object->Faces[0].MaterialName, "Victim") == 0;
    case Place::InTrackNode: return s.TrackCount == 1 && s.Tracks[0]->PositionKeyCount == 1;
  }
  return false;
}

bool SiblingKept(Place where, const meshpeek::Scene& s) {
  const meshpeek::MeshObject* object = FirstObject(s);
  switch (where) {
    case Place::Top: case Place::InMain: case Place::InEditor: return MaterialNamedIn(s, "Sibling") != nullptr;
    case Place::InKeyframer: return TrackNamedIn(s, "Sibling") != nullptr;
    case Place::InObjectBlock: return s.LightCount == 1;
    case Place::InMesh: return object != nullptr && object->FaceCount == 1;
    case Place::InFaceList: return object != nullptr && std::strcmp(object->Faces[1].MaterialName, "Sibling") == 0;
    case Place::InTrackNode: return s.TrackCount == 1 && s.Tracks[0]->Pivot.X == 1.0f;
  }
  return false;
}

HostileCase BadLengthCase(const PlaceInfo& place, const BadLengthInfo& length) {
  PlacedFile placed = WithBadLength(place.Where, length.Kind);
  HostileCase c{std::string(length.Label) + place.Label, [placed] { return placed.Bytes; }, 6, {}};
  std::string victimLine = ChunkLine(place.Level, place.VictimName, place.VictimId, placed.VictimStart, placed.VictimLength);
  bool victimKept = false, siblingKept = false;
  switch (length.Kind) {
    case BadLength::Zero:
      // A zero length ends the level silently: neither chunk is read.
      c.Error = 0;
      c.Absent = {" chunk ID $" + Hex(place.VictimId) + " at " + std::to_string(placed.VictimStart) + ","};
      break;
    case BadLength::One: case BadLength::Two: case BadLength::Three: case BadLength::Four: case BadLength::Five:
      c.Lines = {victimLine, W(place.Level + 2, kShorterThanHeader)};
      break;
    case BadLength::OneTooMany:
      // The victim ends the file: one byte too many reaches past its end.
      c.Lines = {victimLine, W(place.Level + 2, kRunsPastTheEnd)};
      victimKept = true;
      break;
    case BadLength::AllOnes: case BadLength::PastTheEnd: case BadLength::WrapsAround:
      // Handled up to the end of the file: a victim that walks sub-chunks
      // reads its sibling as one of them.
      c.Lines = {victimLine, W(place.Level + 2, kRunsPastTheEnd)};
      victimKept = true;
      siblingKept = place.VictimWalksOn;
      break;
  }
  Place where = place.Where;
  c.Keeps = [where, victimKept, siblingKept](const meshpeek::Scene& s) {
    EXPECT_EQ(VictimKept(where, s), victimKept) << "victim's record";
    EXPECT_EQ(SiblingKept(where, s), siblingKept) << "sibling's record";
    if (where == Place::Top) {
      EXPECT_NE(MaterialNamedIn(s, "Before"), nullptr) << "the chunk before the victim";
    }
  };
  return c;
}

std::vector<HostileCase> BadLengthCases() {
  std::vector<HostileCase> cases;
  for (const PlaceInfo& place : Places())
    for (const BadLengthInfo& length : BadLengths()) cases.push_back(BadLengthCase(place, length));
  return cases;
}

// Key-list cases: handler lines at kInObject + 2, key lines 2 deeper.
std::vector<std::string> KeyListLines(const std::string& label, uint16_t count) {
  return {L(kInObject + 2, " - Unknown values: $0 $0 $0 $0 $0 "), L(kInObject + 2, label + std::to_string(count)),
          L(kInObject + 2, " - Unknown value: $0")};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<HostileCase> CountCases() {
  const int h = kInMesh + 2;   // mesh handlers
  const int k = kInObject + 2; // key-list handlers
  auto track = [](const meshpeek::Scene& s) -> const meshpeek::Track& { return *s.Tracks[0]; };
  return {
      {"VertexCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::Vertices); }, 6,
       {L(h, " - Found 65535 vertexes."), L(h, " - Vertex 0. X:0.000 Y:0.000 Z:0.000"),
        L(h, " - Vertex 1. X:1.000 Y:3.000 Z:2.000"), W(h, kFewerEntries)},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.ObjectCount, 1);
         EXPECT_EQ(s.Objects[0]->VertexCount, 2);
         EXPECT_EQ(s.MemoryUsed, 60u + 202 + 2 * 20 + 4);
       }},
      {"FaceCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::Faces); }, 6,
       {L(h, " - Found 65535 faces."), L(h, " - Face 0. A:0 B:1 C:2 AB: TRUE BC: TRUE CA: TRUE UWrap:FALSE VWrap:FALSE Flags:7"),
        L(h, " - Face 1. A:0 B:1 C:2 AB: TRUE BC: TRUE CA: TRUE UWrap:FALSE VWrap:FALSE Flags:7"), W(h, kFewerEntries)},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.Objects[0]->FaceCount, 2); }},
      {"MappingCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::Mapping); }, 6,
       {L(h, " - Found 65535 vertex mappings."), W(h, kFewerEntries)},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.Objects[0]->Vertices[1].U, 0.5f);
         EXPECT_EQ(s.Objects[0]->Vertices[1].V, 0.25f);
         EXPECT_EQ(s.Objects[0]->Vertices[2].U, 0.0f);
       }},
      {"FaceMaterialCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::FaceMaterials); }, 6,
       {L(kInFaceList + 2, " - Number of faces with this material: 65535"), L(kInFaceList + 2, " - Face 0."),
        L(kInFaceList + 2, " - Face 1."), W(kInFaceList + 2, kFewerEntries)},
       [](const meshpeek::Scene& s) { EXPECT_STREQ(s.Objects[0]->Faces[1].MaterialName, "Red"); }},
      {"PositionKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::PositionKeys); }, 6,
       Join(KeyListLines(" - Number of position keys: ", 65535),
            {L(k, " - Frame 0. Flags: $0"), L(k + 2, " - X:1.000000 Y:3.000000 Z:2.000000"), L(k, " - Frame 10. Flags: $1"),
             L(k + 2, " - Tension=0.250000"), L(k + 2, " - X:1.000000 Y:3.000000 Z:2.000000"), W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) {
         EXPECT_EQ(track(s).PositionKeyCount, 2);
         EXPECT_EQ(track(s).PositionKeys[1].Spline.Tension, 0.25f);
       }},
      {"RotationKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::RotationKeys); }, 6,
       Join(KeyListLines(" - Number of rotation keys: ", 65535), {kGap, L(k, " - Frame 10. Flags: $1"), kGap, W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) { EXPECT_EQ(track(s).RotationKeyCount, 2); }},
      {"ScaleKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::ScaleKeys); }, 6,
       Join(KeyListLines(" - Number of scale keys: ", 65535), {kGap, L(k, " - Frame 10. Flags: $1"), kGap, W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) { EXPECT_EQ(track(s).ScaleKeyCount, 2); }},
      {"FovKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::FovKeys); }, 6,
       Join(KeyListLines(" - Number of FOV keys: ", 65535),
            {kGap, L(k, " - Frame 10. Flags: $1"), L(k + 2, " - Tension=0.250000"), L(k + 2, " - FOV:1.000000"),
             W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) { EXPECT_EQ(track(s).FovKeyCount, 2); }},
      {"RollKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::RollKeys); }, 6,
       Join(KeyListLines(" - Number of roll keys: ", 65535),
            {kGap, L(k, " - Frame 10. Flags: $1"), L(k + 2, " - Tension=0.250000"), L(k + 2, " - Roll:1.000000"),
             W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) { EXPECT_EQ(track(s).RollKeyCount, 2); }},
      {"MorphKeyCountClaimsTheMost", [] { return CountClaimsTooMany(ListKind::MorphKeys); }, 6,
       Join(KeyListLines(" - Number of morph keys: ", 65535),
            {L(k, " - Frame 0. Flags: $0"), L(k + 2, " - Object name: Box"), L(k, " - Frame 10. Flags: $1"),
             L(k + 2, " - Tension=0.250000"), L(k + 2, " - Object name: Ball"), W(k, kFewerKeys)}),
       [track](const meshpeek::Scene& s) {
         ASSERT_EQ(track(s).MorphKeyCount, 2);
         EXPECT_STREQ(track(s).MorphKeys[1].ObjectName, "Ball");
       }},
  };
}

std::vector<HostileCase> IndexCases() {
  const int h = kInMesh + 2;
  const int f = kInFaceList + 2;
  return {
      {"FaceMaterialIndexBeyondTheFacesNamesNoFace", FaceMaterialIndexBeyondTheFaces, 6,
       {L(f, " - Number of faces with this material: 3"), L(f, " - Face 1."), L(f, " - Face 12."), L(f, " - Face 65535."),
        W(f, "Face index beyond the face list; it names no face.")},
       [](const meshpeek::Scene& s) {
         EXPECT_STREQ(s.Objects[0]->Faces[0].MaterialName, "");
         EXPECT_STREQ(s.Objects[0]->Faces[1].MaterialName, "Red");
       }},
      // Corners are stored as read; nothing in the loader follows them.
      {"FaceCornersBeyondTheVerticesAreKeptAsRead", FaceCornersBeyondTheVertices, 0,
       {L(h, " - Face 0. A:1000 B:1001 C:1002 AB: TRUE BC: TRUE CA: TRUE UWrap:FALSE VWrap:FALSE Flags:7")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.Objects[0]->Faces[0].C, 1002); }},
      {"MappingLongerThanTheVerticesStoresTheFirstOnes", MappingLongerThanTheVertices, 6,
       {L(h, " - Found 5 vertex mappings."), W(h, "Mapping list longer than the vertex list.")},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.Objects[0]->VertexCount, 2);
         EXPECT_EQ(s.Objects[0]->Vertices[1].U, 0.5f);
         EXPECT_EQ(s.Objects[0]->Vertices[1].V, 0.25f);
       }},
  };
}

std::vector<HostileCase> NameCases() {
  const std::string n255 = Repeat('N', 255), n32 = Repeat('N', 32), n12 = Repeat('N', 12);
  const int e = kInEditor + 2;
  const int m = kInObject + 2;  // handlers in a material block or a track node
  return {
      // A name that runs to the end of the file ends there; the chunk is damaged.
      {"ObjectNameRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::ObjectBlock); }, 6,
       {L(e, " - Object name: Unterminated"), W(e, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.ObjectCount, 0); }},
      {"MaterialNameRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::MaterialName); }, 6,
       {L(m, " - Material name: Unterminated"), W(m, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_STREQ(s.Materials[0]->Name, "Unterminated"); }},
      {"TextureFileRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::TextureFile); }, 6,
       {L(m + 4, " - Filename: Unterminated"), W(m + 4, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_STREQ(s.Materials[0]->TextureFile, "Unterminated"); }},
      {"FaceMaterialNameRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::FaceMaterials); }, 6,
       {L(kInFaceList + 2, " - Material name for the faces following: Unterminated"),
        L(kInFaceList + 2, " - Number of faces with this material: 0"), W(kInFaceList + 2, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_STREQ(s.Objects[0]->Faces[0].MaterialName, ""); }},
      {"TrackNameRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::TrackName); }, 6,
       {L(m, " - Track name: Unterminated"), L(m, " - Track name data: Flags $00, $00, Parent 0"), W(m, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_STREQ(s.Tracks[0]->Name, "Unterminated"); }},
      {"MorphKeyNameRunsToTheEndOfTheFile", [] { return NameRunsToTheEnd(NameKind::MorphKey); }, 6,
       Join(KeyListLines(" - Number of morph keys: ", 1), {W(m, kFewerKeys)}),
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.Tracks[0]->MorphKeyCount, 0); }},
      // 300 bytes: read as 255, stored (and mostly logged) cut to the field.
      {"ObjectNameOf300BytesIsLoggedAs255AndStoredAs32", [] { return LongName(NameKind::ObjectBlock); }, 0,
       {L(e, " - Object name: " + n255)},
       [n32](const meshpeek::Scene& s) { EXPECT_EQ(s.Objects[0]->Name, n32); }},
      {"MaterialNameOf300BytesIsCutTo32", [] { return LongName(NameKind::MaterialName); }, 0,
       {L(m, " - Material name: " + n32)}, [n32](const meshpeek::Scene& s) { EXPECT_EQ(s.Materials[0]->Name, n32); }},
      {"TextureFileOf300BytesIsCutTo12", [] { return LongName(NameKind::TextureFile); }, 0,
       {L(m + 4, " - Filename: " + n12)}, [n12](const meshpeek::Scene& s) { EXPECT_EQ(s.Materials[0]->TextureFile, n12); }},
      {"FaceMaterialNameOf300BytesIsLoggedAs255AndStoredAs32", [] { return LongName(NameKind::FaceMaterials); }, 0,
       {L(kInFaceList + 2, " - Material name for the faces following: " + n255)},
       [n32](const meshpeek::Scene& s) { EXPECT_EQ(s.Objects[0]->Faces[0].MaterialName, n32); }},
      {"TrackNameOf300BytesIsCutTo32", [] { return LongName(NameKind::TrackName); }, 0,
       {L(m, " - Track name: " + n32), L(m, " - Track name data: Flags $00, $00, Parent 7")},
       [n32](const meshpeek::Scene& s) { EXPECT_EQ(s.Tracks[0]->Name, n32); }},
      {"MorphKeyNameOf300BytesIsCutTo32", [] { return LongName(NameKind::MorphKey); }, 0,
       {L(m + 2, " - Object name: " + n32)},
       [n32](const meshpeek::Scene& s) { EXPECT_EQ(s.Tracks[0]->MorphKeys[0].ObjectName, n32); }},
  };
}

std::vector<HostileCase> SplineCases() {
  const int k = kInObject + 2;
  return {
      // The second key announces 16 spline values but holds only its position.
      {"SplineFlagsBeyondTheKeyKeepTheKeysBefore", [] { return SplineFlagsBeyondTheKey(); }, 6,
       Join(KeyListLines(" - Number of position keys: ", 2),
            {L(k, " - Frame 0. Flags: $0"), L(k + 2, " - X:1.000000 Y:3.000000 Z:2.000000"), W(k, kFewerKeys)}),
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.Tracks[0]->PositionKeyCount, 1); },
       {"Frame 10."}},
      {"SplineFlagsBeyondTheOnlyRollValue", [] { return SplineFlagsBeyondTheKey(kRollKeys, 1); }, 6,
       Join(KeyListLines(" - Number of roll keys: ", 2), {L(k, " - Frame 0. Flags: $0"), L(k + 2, " - Roll:1.000000"),
                                                          W(k, kFewerKeys)}),
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.Tracks[0]->RollKeyCount, 1); }},
  };
}

std::vector<std::string> NestedLines(uint32_t depth) {
  std::vector<std::string> lines;
  uint32_t size = depth * 6 + uint32_t(File({MaterialNamed("Deep")}).size());
  for (int i = 0; i < meshpeek::kMaxNesting; ++i)
    lines.push_back(ChunkLine(2 * i, "Main", kMain, uint32_t(6 * i), size - uint32_t(6 * i)));
  lines.push_back(W(2 * meshpeek::kMaxNesting, "Chunks nested too deeply; they are not read."));
  return lines;
}

constexpr uint32_t kMost = 65535, kMany = 70000;

std::vector<HostileCase> SizeCases() {
  auto chunkAt = [](int level, const char* name, uint16_t id, uint32_t at) { return ChunkLine(level, name, id, at, 6); };
  return {
      {"HundredThousandNestedContainersStopAtTheNestingLimit", [] { return NestedContainers(100000); }, 6,
       NestedLines(100000), [](const meshpeek::Scene& s) { EXPECT_EQ(s.MaterialCount, 0); }},
      {"SeventyThousandMaterialBlocksKeepTheFirst65535", [] { return ManyMaterialBlocks(kMany); }, 6,
       {chunkAt(kInEditor, "Material block", kMaterialBlock, 12 + 6 * kMost),
        W(kInEditor + 2, "Too many materials; this one is not kept.")},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.MaterialCount, kMost);
         EXPECT_EQ(s.MemoryUsed, 60u + (66 + 4) * kMost);
       },
       {}, {{W(kInEditor + 2, "Too many materials; this one is not kept."), kMany - kMost}}},
      {"SeventyThousandObjectMeshesKeepTheFirst65535", [] { return ManyObjectMeshes(kMany); }, 6,
       {chunkAt(kInObject, "Object mesh", kObjectMesh, 20 + 6 * kMost),
        W(kInObject + 2, "Too many objects; this one is not kept.")},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.ObjectCount, kMost);
         EXPECT_STREQ(s.Objects[kMost - 1]->Name, "M");
       },
       {}, {{W(kInObject + 2, "Too many objects; this one is not kept."), kMany - kMost}}},
      {"SeventyThousandTrackNodesKeepTheFirst65535", [] { return ManyTrackNodes(kMany); }, 6,
       {chunkAt(kInEditor, "Object track info", kObjectTrack, 12 + 6 * kMost),
        W(kInEditor + 2, "Too many tracks; this one is not kept.")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.TrackCount, kMost); },
       {}, {{W(kInEditor + 2, "Too many tracks; this one is not kept."), kMany - kMost}}},
      {"SeventyThousandLightsKeepTheFirst65535", [] { return ManyLights(kMany); }, 6,
       {chunkAt(kInObject, "Light", kLight, 20 + 6 * kMost), W(kInObject + 2, "Too many lights; this one is not kept.")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.LightCount, kMost); },
       {}, {{W(kInObject + 2, "Too many lights; this one is not kept."), kMany - kMost}}},
      // Empty matrices log nothing but their chunk line and warning; empty
      // cameras log their missing values as zeros. Either way the log stays
      // in proportion to the file.
      {"FiveThousandEmptyMatricesKeepTheLogInProportion", [] { return ManyEmptyMatrices(5000); }, 6,
       {ChunkLine(kInMesh, "Object transformation matrix", kObjectMatrix, 28, 6), W(kInMesh + 2, kEndsBeforeItsData)},
       nullptr, {"matrix is"}, {{W(kInMesh + 2, kEndsBeforeItsData), 5000}}},
      {"FiveThousandEmptyCamerasKeepTheLogInProportion", [] { return ManyEmptyCameras(5000); }, 6,
       {L(kInObject + 2, " - Camera position: X:0.000 Y:0.000 Z:0.000"), kGap, W(kInObject + 2, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.CameraCount, 5000); }, {},
       {{W(kInObject + 2, kEndsBeforeItsData), 5000}}},
      // Empty cameras log the most per byte; at the deepest level the walker
      // allows (their own sub-walk refused) the log still stays in proportion.
      {"EmptyCamerasAtTheDeepestLevelKeepTheLogInProportion",
       [] { return DeepEmptyChunks(kCamera, 5000, meshpeek::kMaxNesting - 1); }, 6,
       {L(2 * (meshpeek::kMaxNesting - 1) + 2, " - Camera position: X:0.000 Y:0.000 Z:0.000")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.CameraCount, 5000); }},
      // A whole camera with no sub-chunks at the deepest level: its sub-walk
      // has nothing to read, so nothing is refused and nothing is damaged.
      {"WholeCameraAtTheDeepestLevelIsNotDamaged",
       [] {
         Bytes camera;
         for (int i = 0; i < 8; ++i) camera.F32(1);
         FileBytes file = File({C(kCamera, camera)});
         for (int i = 0; i < meshpeek::kMaxNesting - 1; ++i) file = Wrapped(kMain, file);
         return file;
       },
       0, {L(2 * (meshpeek::kMaxNesting - 1) + 2, " - Camera FOV : 1.000")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.CameraCount, 1); }, {"nested too deeply"}},
      // Counts allocate only what the chunk holds: 5,000 lists of 8 bytes
      // that each claim 65,535 vertices allocate nothing.
      {"TinyVertexListsClaimingTheMostAllocateNothing", [] { return ManyVertexListsClaimingTheMost(5000); }, 6,
       {L(kInMesh + 2, " - Found 65535 vertexes."), W(kInMesh + 2, kFewerEntries)},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.Objects[0]->VertexCount, 0);
         EXPECT_EQ(s.MemoryUsed, 60u + 202 + 4);
       },
       {}, {{W(kInMesh + 2, kFewerEntries), 5000}}},
  };
}

std::vector<HostileCase> OrphanCases() {
  const int e = kInEditor + 2;
  return {
      {"MaterialChunksBeforeAnyMaterialStoreNothing", MaterialChunksBeforeAnyMaterial, 6,
       {L(e, " - Material name: Orphan"), W(e, kNoMaterial), kGap, L(e + 4, " - RGB byte color values: R:1 G:2 B:3"),
        W(e, kNoMaterial), kGap, L(e + 4, " - Value: 50"), W(e, kNoMaterial), kGap, L(e, " - Filename: ORPHAN.BMP"),
        W(e, kNoMaterial)},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.MaterialCount, 1);
         EXPECT_STREQ(s.Materials[0]->Name, "Real");
         EXPECT_EQ(s.Materials[0]->AmbientColor[0], 0);
         EXPECT_EQ(s.Materials[0]->TextureAmount, 0);
         EXPECT_STREQ(s.Materials[0]->TextureFile, "");
       }},
      {"MeshChunksBeforeAnyMeshStoreNothing", MeshChunksBeforeAnyMesh, 6,
       {L(e, " - Found 2 vertexes."), kGap, L(e, " - Vertex 1. X:1.000 Y:3.000 Z:2.000"), W(e, kNoMesh), kGap,
        L(e, " - Found 1 faces."), kGap, W(e, kNoMesh), kGap, L(e + 4, " - Face 0."), W(e + 4, kNoMesh), kGap,
        L(e, " - Found 2 vertex mappings."), W(e, kNoMesh), kGap, L(e, " - The translation matrix is:"), kGap,
        W(e, kNoMesh), ChunkLine(kInEditor, "Object visibility", kObjectVisibility, 152, 7),
        L(e, " - Object is visible."), W(e, kNoMesh)},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.ObjectCount, 1);
         EXPECT_STREQ(s.Objects[0]->Name, "Real");
         EXPECT_EQ(s.Objects[0]->VertexCount, 1);
         EXPECT_EQ(s.Objects[0]->FaceCount, 0);
         EXPECT_FALSE(s.Objects[0]->Visible);
         EXPECT_EQ(s.MemoryUsed, 60u + 202 + 20 + 4);
       }},
      {"TrackChunksBeforeAnyTrackStoreNothing", TrackChunksBeforeAnyTrack, 6,
       {L(e, " - Track name: Orphan"), L(e, " - Track name data: Flags $00, $00, Parent 1"), W(e, kNoTrack), kGap,
        L(e, " - Track number: 0"), W(e, "TRACK CHUNK MISSED! TRUE TRACK NUMBER:-1"), W(e, kNoTrack), kGap,
        L(e, " - Track pivot point:  X:1.000000 Y:3.000000 Z:2.000000"), W(e, kNoTrack), kGap,
        L(e, " - Number of position keys: 1"), kGap, W(e, kNoTrack), kGap, L(e, " - Number of rotation keys: 1"), kGap,
        W(e, kNoTrack), kGap, L(e, " - Number of scale keys: 1"), kGap, W(e, kNoTrack), kGap,
        L(e, " - Number of FOV keys: 1"), kGap, W(e, kNoTrack), kGap, L(e, " - Number of roll keys: 1"), kGap,
        W(e, kNoTrack), kGap, L(e, " - Number of morph keys: 1"), kGap, L(e + 2, " - Object name: Box"), W(e, kNoTrack)},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.TrackCount, 1);
         EXPECT_STREQ(s.Tracks[0]->Name, "Real");
         EXPECT_EQ(s.Tracks[0]->Pivot.X, 0.0f);
         EXPECT_EQ(s.Tracks[0]->PositionKeyCount, 0);
         EXPECT_EQ(s.Tracks[0]->MorphKeyCount, 0);
       }},
  };
}

// The file of `chunks` with `extra` bytes more inside its main chunk.
FileBytes MainHolding(const std::vector<Chunk>& chunks, const Bytes& extra) {
  FileBytes file = File({C(kMain, chunks)}, extra);
  PatchLength(file, 0, uint32_t(file.size()));
  return file;
}

std::vector<HostileCase> EdgeCases() {
  const int e = kInEditor + 2;
  return {
      {"EmptyFileIsNotA3dsFile", [] { return FileBytes{}; }, 5, {}},
      // The top-level walk ends one byte before the end of the file.
      {"OneByteFileLoadsAnEmptyScene", [] { return FileBytes{0x4D}; }, 0, {},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.MemoryUsed, 60u); }},
      {"TwoByteFileIsNotA3dsFile", [] { return FileBytes{0x4D, 0x4D}; }, 5, {}},
      {"FiveByteFileIsNotA3dsFile", [] { return FileBytes{0x4D, 0x4D, 5, 0, 0}; }, 5, {}},
      {"FiveBytesAfterTheMainChunkAreIgnored",
       [] { return File({C(kMain, {C(kEditor, {MaterialNamed("Kept")})})}, Bytes().Fill(5, 0xAB)); }, 0, {},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.MaterialCount, 1); }},
      {"AnotherChunkAfterTheMainChunkIsNotA3dsFile",
       [] { return File({C(kMain, {C(kEditor, {MaterialNamed("Kept")})}), C(kEditor)}); }, 5, {},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.MaterialCount, 1); }},
      {"HeaderCutOffInsideTheMainChunk",
       [] { return MainHolding({C(kEditor, {MaterialNamed("Kept")})}, Bytes().U16(kKeyframer).U8(9)); }, 6,
       {W(2, "Chunk header cut off by the end of the file.")},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.MaterialCount, 1); }},
      // One byte too many before a sibling: the victim walks its sub-chunks
      // up to its end, one byte into the sibling, so it reads the sibling as
      // its own, which passes the victim's end; the walk goes on behind it.
      {"OneByteTooManyBeforeASiblingReadsItOnceAsASubChunk",
       [] {
         Chunk victim = MaterialNamed("Victim");
         return InEditor({WithLength(victim, uint32_t(File({victim}).size()) + 1), MaterialNamed("Sibling")});
       },
       6,
       {ChunkLine(kInEditor, "Material block", kMaterialBlock, 12, 20), kGap,
        ChunkLine(kInObject, "Material block", kMaterialBlock, 31, 20), W(kInObject + 2, kRunsPastItsParent)},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.MaterialCount, 2);
         EXPECT_NE(MaterialNamedIn(s, "Sibling"), nullptr);
       }},
      // A chunk that ends past its parent's end takes in the start of what
      // follows the parent; the walk goes on behind it and reads nothing twice.
      {"ChunkEndingPastItsParentIsReportedAndTheNextChunkReadOnce",
       [] {
         Chunk victim = MaterialNamed("Victim");
         return File({C(kMain, {C(kEditor, {WithLength(victim, uint32_t(File({victim}).size()) + 1)}),
                                C(kKeyframer, {ObjectTrackNamed("After")})})});
       },
       6,
       {ChunkLine(kInEditor, "Material block", kMaterialBlock, 12, 20), W(kInEditor + 2, kRunsPastItsParent), kGap,
        ChunkLine(kInObject, "Keyframer", kKeyframer, 31, 30), W(kInObject + 2, kRunsPastItsParent)},
       [](const meshpeek::Scene& s) {
         EXPECT_NE(MaterialNamedIn(s, "Victim"), nullptr);
         EXPECT_EQ(s.TrackCount, 1) << "the keyframer after the editor was read more than once";
       }},
      // Chained, such chunks would have the walk read the file's tail again
      // at every level: 24 containers, each with a last chunk reaching to the
      // end of the file, must not make a log of megabytes from 300 bytes.
      {"ChainedChunksEndingPastTheirParentsAreNotReadAgainAndAgain", [] { return ChunksEndingPastTheirParents(24); },
       6, {W(kInEditor + 2, kRunsPastItsParent)},
       [](const meshpeek::Scene& s) { EXPECT_LE(s.MaterialCount, 1) << "the last material was read more than once"; }},
      // Fixed-size bodies shorter than their values read the rest as 0.
      // A matrix means something only whole.
      {"MatrixShorterThanItsValuesIsNeitherStoredNorLogged",
       [] { return InMesh({C(kObjectMatrix, Bytes().F32(1).F32(2).F32(3).F32(4))}); }, 6,
       {ChunkLine(kInMesh, "Object transformation matrix", kObjectMatrix, 28, 22), W(kInMesh + 2, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.Objects[0]->Rotation[0][0], 0.0f);
         EXPECT_EQ(s.Objects[0]->Rotation[0][1], 0.0f);
       },
       {"matrix is"}},
      {"CameraShorterThanItsValuesReadsTheRestAsZero",
       [] { return InEditor({C(kObjectBlock, Bytes().Str("Cam"), {C(kCamera, Bytes().F32(1).F32(2))})}); }, 6,
       {L(kInObject + 2, " - Camera position: X:1.000 Y:0.000 Z:2.000"), kGap,
        L(kInObject + 2, " - Camera FOV : 0.000"), W(kInObject + 2, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) {
         ASSERT_EQ(s.CameraCount, 1);
         EXPECT_EQ(s.Cameras[0]->Position.Z, 2.0f);
         EXPECT_EQ(s.Cameras[0]->Fov, 0.0f);
       }},
      {"FramesInfoShorterThanItsValuesReadsTheRestAsZero",
       [] { return InKeyframer({C(kFramesInfo, Bytes().U32(40).U16(7))}); }, 6,
       {L(e, " - Start : 40. frame"), L(e, " - End   : 0. frame"), L(e, " - Length: 40 frames"), W(e, kEndsBeforeItsData)},
       [](const meshpeek::Scene& s) { EXPECT_EQ(s.FrameCount, 40); }},
      // Names built to fall on one slot of the loader's name tables still
      // link right (2,000 of them; their cost is measured, not tested).
      {"CollidingMaterialNamesLinkRight", [] { return CollidingMaterialNames(2000, 200); }, 0, {},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.MaterialCount, 2000);
         EXPECT_EQ(s.Objects[0]->Faces[0].MaterialIndex, 0);
       }},
      {"CollidingTrackNamesLinkRight", [] { return CollidingTrackNames(2000); }, 0, {},
       [](const meshpeek::Scene& s) {
         EXPECT_EQ(s.TrackCount, 2000);
         EXPECT_EQ(s.Objects[1999]->TrackIndex, 0);
       }},
  };
}

std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> all;
  for (auto group : {BadLengthCases(), CountCases(), IndexCases(), NameCases(), SplineCases(), SizeCases(),
                     OrphanCases(), EdgeCases()})
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

// Runs the checks every load must pass; returns the snapshot of the scene.
std::string CheckEveryLoadRule(const LoadResult& r, size_t fileSize) {
  EXPECT_EQ(r.Ok, r.Error == 0);
  EXPECT_TRUE(r.LogWritten);
  if (r.Scene == nullptr) {
    ADD_FAILURE() << "no scene";
    return "";
  }
  std::string broken = scenecheck::BrokenInvariant(*r.Scene);
  EXPECT_EQ(broken, "") << "scene invariant";
  if (!broken.empty()) return "";
  EXPECT_EQ(scenecheck::BrokenLogRule(r.Log, r.Error, *r.Scene), "") << "log rule";
  EXPECT_LE(r.Log.size(), 64 * fileSize + 65536) << "log size against the file's";
  return scenecheck::Snapshot(*r.Scene);
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, LoadsAsTheTableSays) {
  const HostileCase& c = GetParam();
  FileBytes bytes = c.File();
  LoadResult r = LoadBytes(bytes);
  EXPECT_EQ(r.Error, c.Error);
  std::string first = CheckEveryLoadRule(r, bytes.size());
  std::vector<std::string> walk = r.WalkLines();
  EXPECT_TRUE(HasLines(walk, c.Lines));
  for (const std::string& text : c.Absent)
    for (const std::string& line : walk) EXPECT_EQ(line.find(text), std::string::npos) << line;
  for (const auto& [line, times] : c.Counted)
    EXPECT_EQ(size_t(std::count(walk.begin(), walk.end(), line)), times) << line;
  if (c.Keeps && r.Scene != nullptr) c.Keeps(*r.Scene);
  if (c.Error == 0) {
    EXPECT_EQ(r.SummaryLines().back(), LogText(" ■ Everything went OK."));
  }

  // Nothing of this load reaches the next one.
  LoadResult again = LoadBytes(bytes);
  EXPECT_EQ(again.Error, r.Error);
  EXPECT_TRUE(again.Log == r.Log) << "the second load's log differs";
  EXPECT_TRUE(CheckEveryLoadRule(again, bytes.size()) == first) << "the second load's scene differs";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Truncation

// Every prefix of a well-formed file loads: none but the whole file (and the
// one-byte prefix, by design) goes OK, each reports its damage, and the
// scene keeps more the more of the file there is.
TEST(Truncation, EveryPrefixOfTheSampleLoadsAndReportsItsDamage) {
  FileBytes whole = SampleBoxScene();
  struct Counts {
    uint32_t Objects, Vertices, Faces, Materials, Cameras, Lights, Tracks, Keys;
  };
  auto countsOf = [](const meshpeek::Scene& s) {
    Counts c{s.ObjectCount, 0, 0, s.MaterialCount, s.CameraCount, s.LightCount, s.TrackCount, 0};
    for (uint32_t o = 0; o < s.ObjectCount; ++o) {
      c.Vertices += s.Objects[o]->VertexCount;
      c.Faces += s.Objects[o]->FaceCount;
    }
    for (uint32_t t = 0; t < s.TrackCount; ++t)
      c.Keys += s.Tracks[t]->PositionKeyCount + s.Tracks[t]->RotationKeyCount + s.Tracks[t]->ScaleKeyCount +
                s.Tracks[t]->FovKeyCount + s.Tracks[t]->RollKeyCount + s.Tracks[t]->MorphKeyCount;
    return c;
  };
  Counts previous{};
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("prefix of " + std::to_string(cut) + " bytes");
    FileBytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    LoadResult r = LoadBytes(prefix);
    uint32_t expected = cut == 0 || (cut >= 2 && cut <= 5) ? 5 : cut == 1 || cut == whole.size() ? 0 : 6;
    ASSERT_EQ(r.Error, expected);
    CheckEveryLoadRule(r, cut);
    if (expected == 6) {
      std::vector<std::string> walk = r.WalkLines();
      ASSERT_GE(walk.size(), 2u);
      EXPECT_EQ(walk[0], ChunkLine(0, "Main", kMain, 0, uint32_t(whole.size())));
      EXPECT_EQ(walk[1], W(2, kRunsPastTheEnd));
    }
    Counts now = countsOf(*r.Scene);
    EXPECT_GE(now.Objects, previous.Objects);
    EXPECT_GE(now.Vertices + now.Faces + now.Keys, previous.Vertices + previous.Faces + previous.Keys);
    EXPECT_GE(now.Materials + now.Cameras + now.Lights + now.Tracks,
              previous.Materials + previous.Cameras + previous.Lights + previous.Tracks);
    previous = now;
  }
  EXPECT_EQ(previous.Objects, 1u);
  EXPECT_EQ(previous.Tracks, 3u);
}

// ---------------------------------------------------------------------------
// One load after another

// Mesh, material and track sub-chunks before any record of their kind: in a
// second load they must not reach the records of the first.
FileBytes SubChunksBeforeAnyRecord() {
  std::vector<Chunk> editor = MeshChunksWithoutMesh();
  editor.push_back(C(kMaterialName, Bytes().Str("Stray")));
  return File({C(kMain, {C(kEditor, editor),
                         C(kKeyframer, {C(kTrackName, Bytes().Str("Stray").U16(0).U16(0).U16(0)),
                                        C(kTrackPivot, Bytes().F32(9).F32(9).F32(9))})})});
}

TEST(LoadAfterLoad, StraySubChunksOfTheNextFileLeaveTheFirstSceneAlone) {
  LoadResult first = LoadBytes(SampleBoxScene());
  ASSERT_EQ(first.Error, 0u);
  std::string before = scenecheck::Snapshot(*first.Scene);
  LoadResult second = LoadBytes(SubChunksBeforeAnyRecord());
  EXPECT_EQ(second.Error, 6u);
  EXPECT_EQ(second.Scene->ObjectCount, 0);
  EXPECT_EQ(second.Scene->MaterialCount, 0);
  EXPECT_EQ(second.Scene->TrackCount, 0);
  EXPECT_TRUE(scenecheck::Snapshot(*first.Scene) == before) << "the first scene changed";
}

// The first scene is freed before the next load: under AddressSanitizer a
// write into it fails the test. The next load gives the scene and log it
// gives after no load at all.
TEST(LoadAfterLoad, NextLoadAfterAFreedSceneIsTheSameAsAFirstLoad) {
  FileBytes stray = SubChunksBeforeAnyRecord();
  std::string alone, aloneLog;
  {
    LoadResult r = LoadBytes(stray);
    alone = scenecheck::Snapshot(*r.Scene);
    aloneLog = r.Log;
  }
  std::string firstBefore;
  {
    LoadResult first = LoadBytes(SampleBoxScene());
    firstBefore = scenecheck::Snapshot(*first.Scene);
  }  // freed here
  LoadResult second = LoadBytes(stray);
  EXPECT_EQ(second.Error, 6u);
  EXPECT_TRUE(scenecheck::Snapshot(*second.Scene) == alone);
  EXPECT_TRUE(second.Log == aloneLog);
  EXPECT_FALSE(firstBefore.empty());
}

// ---------------------------------------------------------------------------
// Seeds

// The well-formed seeds of the fuzzer touch every chunk of the catalogue.
TEST(Seeds, WellFormedScenesTouchEveryCatalogueChunk) {
  std::string logs;
  for (const FileBytes& file : {SampleBoxScene(), CatalogueTourScene()}) {
    LoadResult r = LoadBytes(file);
    EXPECT_EQ(r.Error, 0u);
    CheckEveryLoadRule(r, file.size());
    logs += r.Log;
  }
  for (uint16_t id : CatalogueIds()) EXPECT_NE(logs.find(" chunk ID $" + Hex(id) + " at "), std::string::npos) << Hex(id);
}

}  // namespace
