// The completed scene: memory totals, index arrays, the links by name, and
// its release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"
#include "scene/finalise.h"

using namespace test3ds;

namespace {

using Name = std::optional<std::string>;  // nullopt: the file gives no name at all

// A scene described by what links: the names and the material lists.
struct ObjectLayout {
  Name Block;  // nullopt: the mesh stands outside any object block
  uint16_t FaceCount = 0;
  // Faces numbered here must be below FaceCount, since ReferenceLinks uses them as indexes
  // unchecked. A face in two lists takes the later one's name; a face in none keeps an empty name
  // and so matches unnamed materials.
  std::vector<std::pair<std::string, std::vector<uint16_t>>> Lists;  // material name, faces
};
struct TrackLayout {
  uint8_t Type;  // 1, 2, 4, 8, 16 or 32
  Name TrackName;  // nullopt: the node has no name chunk
};
struct SceneLayout {
  std::vector<Name> Materials;  // nullopt: a block without a name chunk
  std::vector<ObjectLayout> Objects;
  std::vector<Name> Cameras;  // nullopt: the camera stands outside any object block
  std::vector<std::string> Lights;
  std::vector<TrackLayout> Tracks;
};

uint16_t NodeChunk(uint8_t type) {
  switch (type) {
    case 1: return kObjectTrack;
    case 2: return kCameraTrack;
    case 4: return kCameraTargetTrack;
    case 8: return kSpotlightTrack;
    case 16: return kSpotlightTargetTrack;
    default: return kOmnilightTrack;
  }
}

// Builds a mesh with faces but no vertex list, since the links depend on names alone. Each
// material list becomes a sub-chunk of the face list, in layout order, so that a later list can
// override an earlier one.
Chunk MeshOf(const ObjectLayout& object) {
  Bytes faces;
  faces.U16(object.FaceCount);
  for (uint16_t i = 0; i < object.FaceCount; ++i) faces.U16(0).U16(1).U16(2).U16(0);
  std::vector<Chunk> lists;
  for (const auto& [material, indices] : object.Lists) {
    Bytes list;
    list.Str(material).U16(uint16_t(indices.size()));
    for (uint16_t index : indices) list.U16(index);
    lists.push_back(C(kFacesMappingList, list));
  }
  return C(kObjectMesh, {C(kFaceList, faces, std::move(lists))});
}

// The order of writing matters: objects, then cameras, then lights, with the tracks after them in
// the keyframer. A mesh or camera outside a block takes the name of the latest block before it, so
// ReferenceLinks must walk objects and cameras in this same order.
std::vector<uint8_t> BuildFile(const SceneLayout& layout) {
  std::vector<Chunk> editor;
  for (const Name& name : layout.Materials) {
    std::vector<Chunk> sub;
    if (name) sub.push_back(C(kMaterialName, Bytes().Str(*name)));
    editor.push_back(C(kMaterialBlock, std::move(sub)));
  }
  for (const ObjectLayout& object : layout.Objects) {
    editor.push_back(object.Block ? C(kObjectBlock, Bytes().Str(*object.Block), {MeshOf(object)}) : MeshOf(object));
  }
  Chunk camera = C(kCamera, Bytes().Fill(32, 0));
  for (const Name& name : layout.Cameras) editor.push_back(name ? C(kObjectBlock, Bytes().Str(*name), {camera}) : camera);
  for (const std::string& name : layout.Lights) editor.push_back(C(kObjectBlock, Bytes().Str(name), {C(kLight)}));
  std::vector<Chunk> keyframer;
  for (const TrackLayout& track : layout.Tracks) {
    std::vector<Chunk> sub;
    if (track.TrackName) sub.push_back(C(kTrackName, Bytes().Str(*track.TrackName).U16(0).U16(0).U16(65535)));
    keyframer.push_back(C(NodeChunk(track.Type), std::move(sub)));
  }
  return File({C(kMain, {C(kEditor, std::move(editor)), C(kKeyframer, std::move(keyframer))})});
}

// The name a record gets from the file: empty when the file gives none,
// "$DUMMY$" for an empty one, else its first 32 characters.
std::string StoredName(const Name& name) {
  // An absent name and an empty one must stay apart: the first is stored as an empty string, the
  // second as $DUMMY$, so they do not match each other. Long names can merge: 32 A's followed by x
  // or by y are both stored as the 32 A's.
  if (!name) return "";
  if (name->empty()) return "$DUMMY$";
  return name->substr(0, 32);
}

// What the links must be, by the plain loops over every pair: the last match
// wins; objects and faces keep 0, cameras 0xFFFF, when nothing matches.
struct Links {
  std::vector<std::vector<uint16_t>> FaceMaterials;  // per object, per face
  std::vector<uint16_t> ObjectTracks;
  std::vector<std::pair<uint16_t, uint16_t>> CameraTracks;  // position, target
};

// Works out the expected links from the layout alone, without calling the loader, so an error in
// the loader's lookup cannot slip into the expectation. Names go through StoredName first, because
// matching is done on what a record stores and not on what the file spells.
Links ReferenceLinks(const SceneLayout& layout) {
  std::vector<std::string> materials, tracks;
  for (const Name& name : layout.Materials) materials.push_back(StoredName(name));
  for (const TrackLayout& track : layout.Tracks) tracks.push_back(StoredName(track.TrackName));
  Links links;
  std::string blockName;  // the latest object block's: meshes and cameras outside blocks take it
  for (const ObjectLayout& object : layout.Objects) {
    if (object.Block) blockName = StoredName(object.Block);
    std::vector<std::string> faceNames(object.FaceCount);
    for (const auto& [material, indices] : object.Lists)
      for (uint16_t index : indices) faceNames[index] = StoredName(material);
    std::vector<uint16_t> faceLinks(object.FaceCount, 0);
    for (size_t f = 0; f < faceNames.size(); ++f)
      for (size_t m = 0; m < materials.size(); ++m)
        if (faceNames[f] == materials[m]) faceLinks[f] = uint16_t(m);
    links.FaceMaterials.push_back(faceLinks);
    uint16_t track = 0;
    // The track's type is not looked at, so a camera or light track of the right name links a mesh
    // as well. Running to the end instead of stopping at the first match is what makes the last
    // one win.
    for (size_t t = 0; t < tracks.size(); ++t)
      if (blockName == tracks[t]) track = uint16_t(t);
    links.ObjectTracks.push_back(track);
  }
  for (const Name& camera : layout.Cameras) {
    if (camera) blockName = StoredName(camera);
    std::pair<uint16_t, uint16_t> found = {0xFFFF, 0xFFFF};
    for (size_t t = 0; t < tracks.size(); ++t) {
      if (blockName != tracks[t]) continue;
      if (layout.Tracks[t].Type == 2) found.first = uint16_t(t);
      if (layout.Tracks[t].Type == 4) found.second = uint16_t(t);
    }
    links.CameraTracks.push_back(found);
  }
  return links;
}

Links SceneLinks(const meshpeek::Scene& scene) {
  Links links;
  for (uint32_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *scene.Objects[o];
    std::vector<uint16_t> faceLinks;
    for (uint32_t f = 0; f < object.FaceCount; ++f) faceLinks.push_back(object.Faces[f].MaterialIndex);
    links.FaceMaterials.push_back(faceLinks);
    links.ObjectTracks.push_back(object.TrackIndex);
  }
  for (uint32_t c = 0; c < scene.CameraCount; ++c)
    links.CameraTracks.push_back({scene.Cameras[c]->PositionTrack, scene.Cameras[c]->TargetTrack});
  return links;
}

void ExpectSceneLinks(const meshpeek::Scene& scene, const SceneLayout& layout) {
  Links expected = ReferenceLinks(layout), got = SceneLinks(scene);
  EXPECT_EQ(got.ObjectTracks, expected.ObjectTracks);
  EXPECT_EQ(got.CameraTracks, expected.CameraTracks);
  ASSERT_EQ(got.FaceMaterials.size(), expected.FaceMaterials.size());
  for (size_t o = 0; o < got.FaceMaterials.size(); ++o) {
    SCOPED_TRACE("object " + std::to_string(o));
    EXPECT_EQ(got.FaceMaterials[o], expected.FaceMaterials[o]);
  }
}

// The counts are asserted first, so a record lost or added in loading is reported as such and not
// as a confusing set of wrong links. These asserts leave only this function; a calling test goes
// on to its next case.
void ExpectLinksOf(const SceneLayout& layout) {
  LoadResult r = LoadBytes(BuildFile(layout));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->ObjectCount, layout.Objects.size());
  ASSERT_EQ(r.Scene->CameraCount, layout.Cameras.size());
  ASSERT_EQ(r.Scene->MaterialCount, layout.Materials.size());
  ASSERT_EQ(r.Scene->TrackCount, layout.Tracks.size());
  ExpectSceneLinks(*r.Scene, layout);
}

}  // namespace

// The main chunk is empty, so no record is made and no index array allocated: the five array
// pointers stay null and the total is the scene record's 60 bytes alone.
TEST(SceneLink, AWalkThatFindsNoChunkUsesOnlyTheScenesSixtyBytes) {
  LoadResult r = LoadBytes(File({C(kMain)}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.Scene->MemoryUsed, 60u);
  EXPECT_EQ(r.SummaryLines()[0], Converted({" ■ Memory allocated : 60 bytes."})[0]);
  EXPECT_EQ(r.Scene->Objects, nullptr);
  EXPECT_EQ(r.Scene->Cameras, nullptr);
  EXPECT_EQ(r.Scene->Lights, nullptr);
  EXPECT_EQ(r.Scene->Materials, nullptr);
  EXPECT_EQ(r.Scene->Tracks, nullptr);
}

// The total is 60 for the scene, 202 for the object, 4 for its index entry, 8 vertices at 20 bytes
// and 12 faces at 48: 60 + 202 + 4 + 160 + 576 = 1002. The 12 bytes per vertex and 8 per face
// written below are sizes in the file, smaller than those in memory.
TEST(SceneLink, OneObjectOfEightVerticesAndTwelveFacesUses1002Bytes) {
  Bytes vertices;
  vertices.U16(8).Fill(8 * 12, 0);
  Bytes faces;
  faces.U16(12).Fill(12 * 8, 0);
  LoadResult r = LoadBytes(File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Cube"),
                                                          {C(kObjectMesh, {C(kVertexList, vertices), C(kFaceList, faces)})})})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(r.Scene->MemoryUsed, 1002u);
  EXPECT_EQ(r.SummaryLines()[0], Converted({" ■ Memory allocated : 1002 bytes."})[0]);
}

TEST(SceneLink, IndexArraysHoldEveryListInFileOrder) {
  SceneLayout layout;
  layout.Materials = {"M0", "M1", "M2"};
  layout.Objects = {{"O0", 1, {}}, {"O1", 0, {}}, {"O2", 2, {}}, {"O3", 0, {}}};
  layout.Cameras = {"C0", "C1"};
  layout.Tracks = {{1, "T0"}, {2, "T1"}, {4, "T2"}, {32, "T3"}, {8, "T4"}};
  layout.Lights = {"L0", "L1"};
  LoadResult r = LoadBytes(BuildFile(layout));
  ASSERT_TRUE(r.Ok) << r.Log;
  const meshpeek::Scene& scene = *r.Scene;

  // Walks the linked list and the index array in step: entry i must be the very record reached
  // after i steps along Next, and be named by the prefix and i. The last check, that the walk ends
  // in null, catches a list longer than its count.
  auto expectOrder = [](auto first, auto index, uint16_t count, const char* prefix) {
    SCOPED_TRACE(prefix);
    auto record = first;
    for (uint16_t i = 0; i < count; ++i, record = record->Next) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(index[i], record);
      // Appended, not `prefix + std::to_string(i)`: GCC 12 warns wrongly (-Wrestrict) on that form.
      std::string expected = prefix;
      expected += std::to_string(i);
      EXPECT_EQ(std::string(record->Name), expected);
    }
    EXPECT_EQ(record, nullptr);
  };
  ASSERT_EQ(scene.ObjectCount, 4);
  expectOrder(scene.FirstObject, scene.Objects, scene.ObjectCount, "O");
  ASSERT_EQ(scene.MaterialCount, 3);
  expectOrder(scene.FirstMaterial, scene.Materials, scene.MaterialCount, "M");
  ASSERT_EQ(scene.CameraCount, 2);
  expectOrder(scene.FirstCamera, scene.Cameras, scene.CameraCount, "C");
  ASSERT_EQ(scene.LightCount, 2);
  expectOrder(scene.FirstLight, scene.Lights, scene.LightCount, "L");
  ASSERT_EQ(scene.TrackCount, 5);
  expectOrder(scene.FirstTrack, scene.Tracks, scene.TrackCount, "T");
  // Sizes times counts: 3 materials, 4 objects, 1 + 0 + 2 + 0 = 3 faces, 2 cameras, 2 lights and 5
  // tracks, then 4 bytes for each of the 16 index entries. With the scene's 60 that makes 1968.
  EXPECT_EQ(scene.MemoryUsed, 60u + 3 * 66 + 4 * 202 + 3 * 48 + 2 * 74 + 2 * 38 + 5 * 94 + 4 * (3 + 4 + 2 + 2 + 5));
}

TEST(SceneLink, FacesLinkToTheLastMaterialOfTheirExactName) {
  const std::string a32(32, 'A');
  struct Case {
    const char* What;
    std::vector<Name> Materials;
    uint16_t FaceCount;
    std::vector<std::pair<std::string, std::vector<uint16_t>>> Lists;
    std::vector<uint16_t> Expected;  // per face
  };
  // In the unnamed case the stored materials are empty, Red, empty; face 0 is in no list and takes
  // 2, the later empty one, while face 1 finds Red at 1. In the empty-name case face 0 is stored
  // as $DUMMY$ and finds material 1, while face 1, in no list, finds the nameless material 2.
  const std::vector<Case> cases = {
      {"the later of two same-named materials", {"Red", "Blue", "Red"}, 2, {{"Red", {0}}, {"Blue", {1}}}, {2, 1}},
      {"no matching material gives 0", {"Red", "Blue"}, 2, {{"Green", {0}}, {"Blue", {1}}}, {0, 1}},
      {"no materials at all", {}, 2, {{"Red", {0}}}, {0, 0}},
      {"unnamed materials match unnamed faces, the last one wins", {std::nullopt, "Red", std::nullopt}, 2,
       {{"Red", {1}}}, {2, 1}},
      {"case matters", {"Other", "Box01", "BOX01"}, 3, {{"box01", {0}}, {"BOX01", {1}}, {"Box01", {2}}}, {0, 2, 1}},
      {"a trailing blank matters", {"Red", "Red "}, 2, {{"Red ", {0}}, {"Red", {1}}}, {1, 0}},
      {"names that agree in their first 32 characters", {"Other", a32 + "x"}, 1, {{a32 + "y", {0}}}, {1}},
      {"an empty name chunk matches an empty material-list name", {"Other", "", std::nullopt}, 2, {{"", {0}}},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SceneLayout layout;
    layout.Materials = c.Materials;
    layout.Objects = {{"Box", c.FaceCount, c.Lists}};
    ASSERT_EQ(ReferenceLinks(layout).FaceMaterials[0], c.Expected);  // the reference itself reads as intended
    ExpectLinksOf(layout);
  }
}

TEST(SceneLink, ObjectsLinkToTracksOfAnyTypeAndCamerasToTheirTypedTracks) {
  struct Case {
    const char* What;
    std::vector<TrackLayout> Tracks;
    uint16_t Box, Cam;                       // objects named Box and Cam
    std::pair<uint16_t, uint16_t> Camera;    // camera named Cam: position, target
  };
  // Take the case of two tracks of a kind: Cam stands at 2 and 3 as type 2 and at 4 and 5 as type
  // 4. The mesh Cam takes 5, the last of any type, while the camera takes 3 for position and 5 for
  // target.
  const std::vector<Case> cases = {
      {"no tracks", {}, 0, 0, {0xFFFF, 0xFFFF}},
      {"a position track only", {{1, "Box"}, {2, "Cam"}}, 0, 1, {1, 0xFFFF}},
      {"both camera tracks", {{4, "Cam"}, {2, "Cam"}, {1, "Box"}}, 2, 1, {1, 0}},
      {"the later of two tracks of a kind",
       {{1, "Box"}, {1, "Box"}, {2, "Cam"}, {2, "Cam"}, {4, "Cam"}, {4, "Cam"}},
       1, 5, {3, 5}},
      {"light tracks never link a camera", {{8, "Cam"}, {16, "Cam"}, {32, "Cam"}, {1, "Cam"}}, 0, 3, {0xFFFF, 0xFFFF}},
      {"a camera track links a mesh of that name", {{1, "Other"}, {4, "Box"}}, 1, 0, {0xFFFF, 0xFFFF}},
      {"case and a trailing blank matter", {{1, "Other"}, {1, "BOX"}, {2, "Cam "}, {1, "Box "}}, 0, 0,
       {0xFFFF, 0xFFFF}},
      {"an unnamed track matches no named record", {{1, "Other"}, {2, std::nullopt}}, 0, 0, {0xFFFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SceneLayout layout;
    layout.Objects = {{"Box", 0, {}}, {"Cam", 0, {}}};
    layout.Cameras = {"Cam"};
    layout.Tracks = c.Tracks;
    Links reference = ReferenceLinks(layout);
    ASSERT_EQ(reference.ObjectTracks, (std::vector<uint16_t>{c.Box, c.Cam}));
    ASSERT_EQ(reference.CameraTracks[0], c.Camera);
    ExpectLinksOf(layout);
  }
}

// A second name chunk with a shorter name leaves no trace of the first: the
// record links by the shorter name alone.
TEST(SceneLink, ANameReplacedByAShorterOneLinksByTheShorterOne) {
  Bytes faces;
  faces.U16(1).U16(0).U16(1).U16(2).U16(0);
  Bytes list;
  list.Str("Red").U16(1).U16(0);
  const Chunk mesh = C(kObjectMesh, {C(kFaceList, faces, {C(kFacesMappingList, list)})});
  auto materialName = [](const char* name) { return C(kMaterialName, Bytes().Str(name)); };
  // Other comes first so that the right link is 1; a failed match would leave 0 and be seen. The
  // same holds for the tracks below.
  const Chunk editor = C(kEditor, {C(kMaterialBlock, {materialName("Other")}),
                                   C(kMaterialBlock, {materialName("RedAndLonger"), materialName("Red")}),
                                   C(kObjectBlock, Bytes().Str("Box"), {mesh})});
  auto trackName = [](const char* name) { return C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(0xFFFF)); };
  const Chunk keyframer = C(kKeyframer, {C(kObjectTrack, {trackName("Other")}),
                                         C(kObjectTrack, {trackName("BoxAndLonger"), trackName("Box")})});
  LoadResult r = LoadBytes(File({C(kMain, {editor, keyframer})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->MaterialCount, 2);
  EXPECT_EQ(std::string(r.Scene->Materials[1]->Name), "Red");
  EXPECT_EQ(r.Scene->Objects[0]->Faces[0].MaterialIndex, 1);
  ASSERT_EQ(r.Scene->TrackCount, 2);
  EXPECT_EQ(std::string(r.Scene->Tracks[1]->Name), "Box");
  EXPECT_EQ(r.Scene->Objects[0]->TrackIndex, 1);
}

TEST(SceneLink, RecordsOutsideObjectBlocksLinkByTheNameTheyTook) {
  SceneLayout layout;
  layout.Objects = {{std::nullopt, 0, {}}, {"Box", 0, {}}, {std::nullopt, 0, {}}};
  layout.Cameras = {std::nullopt};
  // The first mesh comes before any block, so its name is empty and finds the unnamed track 1. The
  // second is Box and finds tracks 0 and 2, of which 2 wins. The third takes over the name Box,
  // and so does the camera, whose position link is then 2 and target link 0xFFFF.
  layout.Tracks = {{1, "Box"}, {1, std::nullopt}, {2, "Box"}};
  ASSERT_EQ(ReferenceLinks(layout).ObjectTracks, (std::vector<uint16_t>{1, 2, 2}));
  ExpectLinksOf(layout);
}

namespace {

// Scenes drawn from a small pool of names, so that names collide often.
struct Shape {
  uint32_t Seed;
  // MaxFaces must be at least 1, as Generate takes a remainder by it, and at most 65535, the most
  // a 16-bit face count holds. The other numbers may be 0.
  int Objects, MaxFaces, MaxLists, Materials, Cameras, Tracks;
};

SceneLayout Generate(const Shape& shape) {
  // Several entries differ in the file yet are stored alike: the empty name and $DUMMY$, and the
  // three names that begin with 32 N's. Others differ only by case, a trailing blank or a last
  // character, and must not match.
  const std::vector<Name> pool = {std::nullopt, "", "Box01", "BOX01", "Box01 ", "Box0", "Cam01", "Cam01 ",
                                  "$DUMMY$", std::string(32, 'N'), std::string(32, 'N') + "1",
                                  std::string(32, 'N') + "2"};
  std::mt19937 random(shape.Seed);
  // A plain remainder is used rather than a standard distribution, whose results may differ
  // between libraries; mt19937 itself yields the same numbers everywhere, so a seed stands for the
  // same scene on every platform. n must not be 0.
  auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  auto pick = [&] { return pool[below(uint32_t(pool.size()))]; };
  SceneLayout layout;
  for (int i = 0; i < shape.Materials; ++i) layout.Materials.push_back(pick());
  for (int i = 0; i < shape.Objects; ++i) {
    ObjectLayout object{pick(), uint16_t(below(uint32_t(shape.MaxFaces)) + 1), {}};
    uint32_t lists = below(uint32_t(shape.MaxLists) + 1);
    for (uint32_t l = 0; l < lists; ++l) {
      Name material = pick();
      std::vector<uint16_t> faces;
      // Keeps the run inside the object: with 10 faces and start 7, below(3) + 1 is 1 to 3, so the
      // last face is at most 9. The list may still come out empty when every face of the run is
      // skipped.
      uint32_t start = below(object.FaceCount), run = below(object.FaceCount - start) + 1;
      for (uint32_t f = start; f < start + run; ++f)
        if (below(4) != 0) faces.push_back(uint16_t(f));  // runs with gaps, as exporters write them
      object.Lists.push_back({material.value_or(""), faces});
    }
    layout.Objects.push_back(object);
  }
  for (int i = 0; i < shape.Cameras; ++i) layout.Cameras.push_back(pick());
  const uint8_t types[] = {1, 2, 4, 8, 16, 32};
  for (int i = 0; i < shape.Tracks; ++i) layout.Tracks.push_back({types[below(6)], pick()});
  return layout;
}

}  // namespace

TEST(SceneLink, LinksAgreeWithThePlainLoopsOnGeneratedScenes) {
  const Shape shapes[] = {
      {1, 3, 3000, 6, 12, 4, 20},  {2, 12, 300, 4, 40, 10, 60}, {3, 1, 6000, 12, 3, 3, 0},
      {4, 6, 200, 3, 0, 2, 30},    {5, 0, 1, 0, 5, 6, 12},      {6, 40, 50, 2, 200, 30, 300},
      {7, 2, 65535, 20, 25, 1, 8}, {8, 30, 20, 2, 4, 12, 3},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE("seed " + std::to_string(shape.Seed));
    ExpectLinksOf(Generate(shape));
  }
}

// Many distinct names, some cut to the same 32 characters, some found
// nowhere. Loaded, they are found by hashing; linked again with no room to
// probe past a name's home slot, they crowd and are searched by halving.
TEST(SceneLink, HashedAndCrowdedNamesLinkAsThePlainLoopsSay) {
  std::mt19937 random(11);
  auto below = [&](uint32_t n) { return uint32_t(random() % n); };
  // Numbers divisible by 97 get 32 L's in front instead of the kind, so 0, 97, 194 and so on are
  // all stored as the same name, whatever the kind; other numbers give names such as Mat5 that
  // stay distinct.
  auto name = [&](const char* kind, uint32_t range) -> Name {
    uint32_t n = below(range);
    std::string text = n % 97 == 0 ? std::string(32, 'L') : std::string(kind);  // long ones are equal once cut
    text += std::to_string(n);
    return text;
  };
  SceneLayout layout;
  for (int i = 0; i < 1500; ++i) layout.Materials.push_back(name("Mat", 1800));
  for (int i = 0; i < 400; ++i) {
    ObjectLayout object{name("Obj", 900), uint16_t(below(20) + 1), {}};
    for (int l = 0; l < 3; ++l) {
      std::vector<uint16_t> faces;
      for (uint16_t f = 0; f < object.FaceCount; ++f)
        if (below(3) == 0) faces.push_back(f);
      // Drawn from 2000 numbers while the materials use 1800, so a name such as Mat1900 is found
      // nowhere and its faces must link to 0. The lambda returns a value in every case, so its
      // result can be dereferenced directly.
      object.Lists.push_back({*name("Mat", 2000), faces});
    }
    layout.Objects.push_back(object);
  }
  for (int i = 0; i < 30; ++i) layout.Cameras.push_back(name("Obj", 900));
  const uint8_t types[] = {1, 2, 4, 8, 16, 32};
  for (int i = 0; i < 2000; ++i) layout.Tracks.push_back({types[below(6)], name("Obj", 1000)});

  LoadResult r = LoadBytes(BuildFile(layout));
  ASSERT_TRUE(r.Ok) << r.Log;
  ExpectSceneLinks(*r.Scene, layout);
  for (uint32_t mostProbes : {0u, 1u}) {
    SCOPED_TRACE(std::string("linked again, at most ") + std::to_string(mostProbes) + " probes");
    for (uint32_t o = 0; o < r.Scene->ObjectCount; ++o) {
      // Overwrites the links of the first load with 0xEEEE, or 61166, which is above the indexes
      // of the 1500 materials and 2000 tracks. An object or face link that LinkScene failed to
      // write would show as that number instead of passing with the old, right value.
      r.Scene->Objects[o]->TrackIndex = 0xEEEE;
      for (uint32_t f = 0; f < r.Scene->Objects[o]->FaceCount; ++f) r.Scene->Objects[o]->Faces[f].MaterialIndex = 0xEEEE;
    }
    meshpeek::SceneBuilder build{};
    build.CurrentScene = r.Scene;
    ASSERT_TRUE(meshpeek::LinkScene(build, mostProbes));
    ExpectSceneLinks(*r.Scene, layout);
  }
}

// Every kind of record and array, in a scene released through the public
// call; the sanitizer build's leak check sees anything left behind.
TEST(SceneLink, Free3DSReleasesEverythingAndClearsTheReference) {
  Bytes vertices;
  vertices.U16(2).Fill(24, 0);
  Bytes faces;
  faces.U16(1).U16(0).U16(1).U16(0).U16(0);
  Bytes keyHeader;
  // Each key chunk below starts with these 14 bytes, whose last 32-bit number is the count of
  // keys, here 1. A key then begins with six zero bytes before its own values: three floats for
  // position, four for rotation, a name for morph, one float for fov and roll.
  keyHeader.U16(0).U32(0).U32(0).U32(1);
  Bytes position = keyHeader;
  position.U32(0).U16(0).F32(1).F32(2).F32(3);
  Bytes rotation = keyHeader;
  rotation.U32(0).U16(0).F32(1).F32(0).F32(0).F32(1);
  Bytes morph = keyHeader;
  morph.U32(0).U16(0).Str("Box");
  Bytes single = keyHeader;
  single.U32(0).U16(0).F32(45);
  // Vertex list, face list and position keys are each given twice, so an array is already in place
  // when the second arrives. The counts checked below stay 2 and 1, not doubled, and the earlier
  // arrays have to be released too. The scale keys reuse the position bytes, having three floats
  // as well.
  auto file = File({C(kMain, {C(kEditor, {C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red"))}),
                                          C(kObjectBlock, Bytes().Str("Box"),
                                            {C(kObjectMesh, {C(kVertexList, vertices), C(kVertexList, vertices),
                                                             C(kFaceList, faces), C(kFaceList, faces)})}),
                                          C(kObjectBlock, Bytes().Str("Cam"), {C(kCamera, Bytes().Fill(32, 0))}),
                                          C(kObjectBlock, Bytes().Str("Lamp"), {C(kLight)})}),
                              C(kKeyframer, {C(kObjectTrack, {C(kTrackName, Bytes().Str("Box").U16(0).U16(0).U16(65535)),
                                                              C(kPositionKeys, position), C(kPositionKeys, position),
                                                              C(kRotationKeys, rotation), C(kScaleKeys, position),
                                                              C(kMorphKeys, morph), C(kFovKeys, single),
                                                              C(kRollKeys, single)})})})});
  WriteFile("input.3ds", file);
  meshpeek::SetLogFile3DS("3dsload.log");
  meshpeek::Scene* scene = nullptr;
  ASSERT_TRUE(meshpeek::Load3DS(scene, "input.3ds")) << ReadFileText("3dsload.log");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->Objects[0]->VertexCount, 2);
  EXPECT_EQ(scene->Tracks[0]->PositionKeyCount, 1);
  EXPECT_EQ(scene->Tracks[0]->RollKeyCount, 1);
  EXPECT_EQ(scene->Tracks[0]->MorphKeyCount, 1);
  EXPECT_TRUE(meshpeek::Free3DS(scene));
  EXPECT_EQ(scene, nullptr);
  EXPECT_EQ(meshpeek::GetError3DS(), 0u);
}
