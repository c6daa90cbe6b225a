// The details, read in the scene's own walk, give one record per scene
// record of each kind, on well-formed and hostile files alike (each record
// with facts that both handlers take from the same chunk); they leave the
// scene and the log as they are; they read nothing outside the image (the
// image is an exact heap block, so a sanitizer sees any read past it); and
// when memory runs out the load fails whole, giving everything back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "platform/memory_budget.h"
#include "whole/whole_reader.h"
#include "hostile_files.h"
#include "whole_harness.h"

using namespace test3ds;

namespace {

void ExpectAgreement(const meshpeek::Scene& scene, const meshpeek::WholeScene& whole) {
  EXPECT_EQ(whole.ObjectCount, scene.ObjectCount);
  EXPECT_EQ(whole.MaterialCount, scene.MaterialCount);
  EXPECT_EQ(whole.CameraCount, scene.CameraCount);
  EXPECT_EQ(whole.LightCount, scene.LightCount);
  EXPECT_EQ(whole.TrackCount, scene.TrackCount);
  // Per position: facts both readings take from the same chunk.
  for (uint32_t i = 0; i < whole.ObjectCount && i < scene.ObjectCount; ++i) {
    const meshpeek::WholeMeshObject& o = whole.Objects[i];
    EXPECT_TRUE(o.SmoothingGroupCount == 0 || o.SmoothingGroupCount == scene.Objects[i]->FaceCount) << i;
    if (o.HasMatrix) {
      EXPECT_EQ(std::memcmp(&o.Matrix[9], &scene.Objects[i]->Translation.X, 4), 0) << i;
    }
  }
  for (uint32_t i = 0; i < whole.CameraCount && i < scene.CameraCount; ++i)
    EXPECT_EQ(std::memcmp(&whole.Cameras[i].Lens, &scene.Cameras[i]->Fov, 4), 0) << i;
  for (uint32_t i = 0; i < whole.TrackCount && i < scene.TrackCount; ++i) {
    const meshpeek::WholeNode& node = whole.Tracks[i].Node;
    if (node.HasNodeId) {
      EXPECT_EQ(node.NodeId, scene.Tracks[i]->TrackNumber) << i;
    }
    if (node.HasHeader) {
      EXPECT_EQ(node.Parent, scene.Tracks[i]->Parent) << i;
    }
  }
  for (uint32_t i = 0; i < whole.MaterialCount && i < scene.MaterialCount; ++i) {
    // (An empty name stays empty here; the scene stores "$DUMMY$".)
    const char* name = whole.Materials[i].Name;
    if (name[0] != '\0') {
      EXPECT_EQ(std::strncmp(name, scene.Materials[i]->Name, meshpeek::kNameCapacity), 0) << i;
    }
  }
}

// Every hostile file, and a catalogue tour with the whole reading's own
// chunks in hostile places.
std::vector<NamedFile> Files() {
  std::vector<NamedFile> files = HostileFiles();
  files.push_back({"MeshInsideFaceList", InEditor({C(kObjectBlock, Bytes().Str("A"),
                                                     {C(kObjectMesh, {C(kFaceList, FaceBody(1, 1),
                                                                        {C(kObjectMesh), C(0x4150, Bytes().U32(1))})})})})});
  files.push_back({"RecordsInsideLightAndColour", InEditor({C(kObjectBlock, Bytes().Str("L"),
                                                              {C(kLight, Bytes().F32(0).F32(0).F32(0), {C(kObjectMesh), C(kMaterialBlock)})}),
                                                            C(kMaterialBlock, {C(0xA020, {C(kObjectMesh), C(kMaterialBlock)})}),
                                                            C(kAmbientColor, {C(kObjectMesh)})})});
  files.push_back({"NodesInsideAmbientNode", InKeyframer({C(0xB001, {C(kObjectTrack), C(0xB025, KeyListBody(3))}),
                                                          C(kObjectTrack, {C(0xB001)})})});
  files.push_back({"DeepMaterial", NestedContainers(6, kMain)});
  return files;
}

TEST(WholeAgreement, OneRecordPerSceneRecordOnEveryFile) {
  for (const NamedFile& file : Files()) {
    SCOPED_TRACE(file.Name);
    auto load = LoadWhole(file.Bytes);
    if (load->Load.Scene == nullptr) continue;
    ASSERT_NE(load->Whole, nullptr);
    ExpectAgreement(*load->WithDetails.Scene, *load->Whole);
  }
}

TEST(WholeAgreement, RecordsOnlyWhereTheOrdinaryWalkMakesThem) {
  auto load = LoadWhole(Files()[Files().size() - 3].Bytes);  // RecordsInsideLightAndColour
  ASSERT_NE(load->Whole, nullptr);
  EXPECT_EQ(load->WithDetails.Scene->ObjectCount, 1);    // only the one in the ambient colour container
  EXPECT_EQ(load->WithDetails.Scene->MaterialCount, 1);  // the outer material block
  ExpectAgreement(*load->WithDetails.Scene, *load->Whole);
}

// The records of the chunks where a file's layout puts them are made in
// place, those met elsewhere (a main chunk inside the editor's) beside
// them: either way the details keep the file's order.
TEST(WholeAgreement, RecordsMetWhereverKeepTheFileOrder) {
  struct Case {
    const char* Name;
    FileBytes File;
    std::vector<std::string> Names;
  };
  const std::vector<Case> cases = {
      {"AllInTheEditor", InEditor({MaterialNamed("First"), MaterialNamed("Second")}), {"First", "Second"}},
      {"OneInANestedMain",
       InEditor({MaterialNamed("First"), C(kMain, {MaterialNamed("Nested")}), MaterialNamed("Last")}),
       {"First", "Nested", "Last"}},
      {"OnlyNested", InEditor({C(kMain, {MaterialNamed("A"), MaterialNamed("B")})}), {"A", "B"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    auto load = LoadWhole(test.File);
    ASSERT_NE(load->Whole, nullptr);
    ASSERT_EQ(load->Whole->MaterialCount, test.Names.size());
    for (size_t i = 0; i < test.Names.size(); ++i) EXPECT_STREQ(load->Whole->Materials[i].Name, test.Names[i].c_str()) << i;
    ExpectAgreement(*load->WithDetails.Scene, *load->Whole);
  }
}

TEST(WholeAgreement, EveryFileCutAtEveryLength) {
  // Cut forms of a scene holding the whole reading's chunks: counts agree and
  // nothing is read past the cut (ASan sees the exact block).
  FileBytes full = File({C(kMain,
                           {C(0x0002, Bytes().U32(3)),
                            C(kEditor, {C(0x3D3E, Bytes().U32(3)), C(0x0100, Bytes().F32(2)),
                                        C(kAmbientColor, {C(kFloatColor, Bytes().F32(0.1f).F32(0.2f).F32(0.3f))}),
                                        C(0x2200, Bytes().F32(1).F32(2).F32(3).F32(4), {C(kFloatColor, Bytes().F32(1).F32(1).F32(1)), C(0x2210)}),
                                        C(kMaterialBlock, {C(kMaterialName, Bytes().Str("M")),
                                                           C(0xA020, {C(kByteColor, Bytes().U8(1).U8(2).U8(3))}),
                                                           C(0xA204, {C(kWordValue, Bytes().U16(50)), C(kTextureFile, Bytes().Str("s.png"))})}),
                                        C(kObjectBlock, Bytes().Str("Box"),
                                          {C(0x4010), C(kObjectMesh, {C(kFaceList, FaceBody(2, 2), {C(0x4150, Bytes().U32(1).U32(2))})})}),
                                        C(kObjectBlock, Bytes().Str("L"),
                                          {C(kLight, Bytes().F32(1).F32(2).F32(3), {C(0x4610, Bytes().F32(0).F32(0).F32(0).F32(10).F32(20))})})}),
                            C(kKeyframer, {C(0xB00A, Bytes().U16(5).Str("X").U32(10)),
                                           C(0xB001, {C(kTrackName, Bytes().Str("$AMBIENT$").U16(0).U16(0).U16(65535)),
                                                      C(0xB025, [] { Bytes b = KeyListBody(1); AppendKey(b, 0, 1, 3); return b; }())}),
                                           C(kObjectTrack, {C(kTrackNumber, Bytes().U16(0)), C(0xB014, Bytes().Fill(24, 0))})})})});
  for (size_t size = 0; size <= full.size(); ++size) {
    SCOPED_TRACE(size);
    FileBytes cut(full.begin(), full.begin() + long(size));
    auto load = LoadWhole(cut);
    if (load->Load.Scene == nullptr) continue;
    ASSERT_NE(load->Whole, nullptr);
    ExpectAgreement(*load->WithDetails.Scene, *load->Whole);
  }
}

// Everything of a scene that its fields hold, as text: two equal texts mean
// equal scenes.
std::string SceneText(const meshpeek::Scene& s) {
  std::string t;
  auto add = [&](const void* p, size_t n) { t.append(static_cast<const char*>(p), n); };
  add(&s.MemoryUsed, 4);
  for (int i = 0; i < s.ObjectCount; ++i) {
    const meshpeek::MeshObject& o = *s.Objects[i];
    add(o.Name, sizeof o.Name);
    add(o.Vertices, sizeof(meshpeek::Vertex) * o.VertexCount);
    for (int f = 0; f < o.FaceCount; ++f) {
      const meshpeek::Face& face = o.Faces[f];
      add(&face.A, 6);
      add(&face.EdgeAB, 5);
      add(face.MaterialName, sizeof face.MaterialName);
      add(&face.MaterialIndex, 2);
    }
    add(o.Rotation, sizeof o.Rotation);
    add(&o.Translation, sizeof o.Translation);
    add(&o.Visible, 1);
    add(&o.TrackIndex, 2);
  }
  for (int i = 0; i < s.MaterialCount; ++i) add(s.Materials[i]->Name, sizeof(meshpeek::Material) - sizeof(void*));
  for (int i = 0; i < s.CameraCount; ++i) add(s.Cameras[i]->Name, sizeof(meshpeek::Camera) - sizeof(void*));
  for (int i = 0; i < s.LightCount; ++i) add(s.Lights[i]->Name, sizeof s.Lights[i]->Name);
  for (int i = 0; i < s.TrackCount; ++i) {
    const meshpeek::Track& k = *s.Tracks[i];
    add(&k.TrackNumber, 5);
    add(k.Name, sizeof k.Name);
    add(&k.Pivot, sizeof k.Pivot);
    add(&k.PositionKeyCount, 2);
    for (int j = 0; j < k.PositionKeyCount; ++j) add(&k.PositionKeys[j].X, 12);
  }
  add(&s.FrameCount, 6);
  return t;
}

TEST(WholeAgreement, TheSceneAndTheLogAreUntouched) {
  for (const NamedFile& file : {NamedFile{"Sample", SampleBoxScene()}, NamedFile{"Tour", CatalogueTourScene()},
                                Files()[Files().size() - 2]}) {
    SCOPED_TRACE(file.Name);
    LoadResult alone = LoadBytes(file.Bytes, "alone.3ds");
    meshpeek::LoadOptions options{};
    options.WholeScene = true;
    options.LogPath = "with.log";
    options.SourceName = "alone.3ds";
    meshpeek::LoadResult with = LoadExactCopy(file.Bytes, options);
    ASSERT_NE(with.Scene, nullptr);
    ASSERT_NE(with.Whole, nullptr);
    EXPECT_EQ(SceneText(*with.Scene), SceneText(*alone.Scene)) << "the details changed the scene";
    EXPECT_EQ(ReadFileText("with.log"), alone.Log) << "the details wrote to the log";
    // Damage that only the details show makes the load damaged, nothing else.
    const bool detailsDamage = with.Warnings.size() > LoadExactCopy(file.Bytes, meshpeek::LoadOptions{}).Warnings.size();
    EXPECT_EQ(with.Error, alone.Error == 0 && detailsDamage ? uint32_t(meshpeek::kErrorDamaged) : alone.Error);
  }
}

// The least memory limit under which `bytes` loads (with or without the
// details): limits are searched by halves, a load failing with code 4 below it.
uint64_t LeastLimit(const FileBytes& bytes, bool details) {
  uint64_t low = 0, high = uint64_t(1) << 32;  // low fails, high passes
  while (high - low > 1) {
    meshpeek::LoadOptions options{};
    options.WholeScene = details;
    options.MemoryLimit = low + (high - low) / 2;
    meshpeek::LoadResult r = LoadExactCopy(bytes, options);
    (r.Error == meshpeek::kErrorNoMemory ? low : high) = options.MemoryLimit;
  }
  return high;
}

TEST(WholeAgreement, OutOfMemoryFailsTheLoadWhole) {
  const FileBytes file = CatalogueTourScene();
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  // Refuse the first, second, ... block until a load needs no more: every
  // refusal fails the load, handing out neither scene nor details (the
  // sanitizers' run sees any block kept).
  for (uint64_t refused = 1;; ++refused) {
    SCOPED_TRACE(refused);
    meshpeek::FailAllocationNumber(refused);
    meshpeek::LoadResult r = LoadExactCopy(file, options);
    meshpeek::FailAllocationNumber(0);
    if (r.Error != meshpeek::kErrorNoMemory) {
      EXPECT_NE(r.Scene, nullptr);
      EXPECT_NE(r.Whole, nullptr);
      EXPECT_GT(refused, 1u);
      break;
    }
    EXPECT_EQ(r.Scene, nullptr);
    EXPECT_EQ(r.Whole, nullptr);
    ASSERT_LT(refused, 1000u);
  }
  // The limit the load without details passes is too little with them.
  options.MemoryLimit = LeastLimit(file, false);
  meshpeek::LoadResult tight = LoadExactCopy(file, options);
  EXPECT_EQ(tight.Error, meshpeek::kErrorNoMemory);
  EXPECT_EQ(tight.Scene, nullptr);
  EXPECT_EQ(tight.Whole, nullptr);
}

TEST(WholeAgreement, MemoryInProportionToTheFile) {
  for (const NamedFile& file : Files()) {
    SCOPED_TRACE(file.Name);
    auto load = LoadWhole(file.Bytes);
    if (load->Whole == nullptr) continue;
    EXPECT_LE(meshpeek::HeldBytes(load->Whole), 64 * file.Bytes.size() + 64 * 1024);
  }
}

}  // namespace
