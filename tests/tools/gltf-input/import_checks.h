// The import of a test's bytes, and what every imported scene must be, as a
// load's is: index arrays beside the lists, links by name, every details
// array with the scene's counts and its texts set, faces inside their vertex
// lists, and the geometry putting every mesh where its vertices are stored.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gltf_input.h"
#include "meshpeek/geometry.h"

namespace gltf_fixture {

// The import of `bytes`, a .glb or a glTF text.
inline meshpeek::gltf_input::ImportResult Import(const std::vector<uint8_t>& bytes,
                                                 const meshpeek::gltf_input::ImportOptions& options = {}) {
  // An empty vector may give a null pointer here, with a size of 0, so the importer has to accept
  // that pair.
  return meshpeek::gltf_input::ImportGltf(bytes.data(), bytes.size(), options);
}

// Whether the import left a note of `kind`.
inline bool HasNote(const meshpeek::gltf_input::ImportResult& r, const std::string& kind) {
  // Kinds are compared whole, so a test must give the exact word and not a part of it.
  for (const auto& n : r.Notes)
    if (n.Kind == kind) return true;
  return false;
}

// Checks that an index array and a linked list hold the same records in the same order. An empty
// list must have null for both. A failed ASSERT leaves only this helper, and the caller goes on
// with its next check.
template <typename Record>
void ExpectList(Record* const* index, Record* first, uint16_t count) {
  if (count == 0) {
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(first, nullptr);
    return;
  }
  ASSERT_NE(index, nullptr);
  const Record* record = first;
  // The entry is compared before Next is followed, so the walk stops at the first record that
  // differs.
  for (uint16_t i = 0; i < count; ++i, record = record->Next) {
    ASSERT_EQ(index[i], record) << "record " << i;
  }
  // After `count` steps the list must be over; a longer list than its count says fails here.
  EXPECT_EQ(record, nullptr);
}

// Looks for the zero byte within the name's own capacity, so it never reads past it. It has to
// pass before strlen or a string comparison uses the name.
inline bool Terminated(const char* name) { return std::memchr(name, 0, meshpeek::kNameCapacity + 1) != nullptr; }

// Tests call this on failed imports too. It first compares counts and lists, then uses them to
// walk the materials, objects, tracks, cameras and lights, and last compares the computed world
// with the stored vertices.
inline void ExpectLikeALoad(const meshpeek::gltf_input::ImportResult& result) {
  const meshpeek::Scene& scene = result.scene();
  const meshpeek::WholeScene* whole = result.whole();
  // Everything below reads through `whole`, so a null one must end the check here.
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(meshpeek::DetailsWereRead(whole));
  ExpectList(scene.Objects, scene.FirstObject, scene.ObjectCount);
  ExpectList(scene.Materials, scene.FirstMaterial, scene.MaterialCount);
  ExpectList(scene.Cameras, scene.FirstCamera, scene.CameraCount);
  ExpectList(scene.Lights, scene.FirstLight, scene.LightCount);
  ExpectList(scene.Tracks, scene.FirstTrack, scene.TrackCount);
  EXPECT_EQ(whole->ObjectCount, scene.ObjectCount);
  EXPECT_EQ(whole->MaterialCount, scene.MaterialCount);
  EXPECT_EQ(whole->CameraCount, scene.CameraCount);
  EXPECT_EQ(whole->LightCount, scene.LightCount);
  EXPECT_EQ(whole->TrackCount, scene.TrackCount);
  ASSERT_NE(whole->Settings.BackgroundBitmap, nullptr);
  ASSERT_NE(whole->Keyframer.FileName, nullptr);
  for (uint16_t m = 0; m < scene.MaterialCount; ++m) {
    const meshpeek::WholeMaterial& w = meshpeek::MaterialDetails(whole, m);
    ASSERT_NE(w.Name, nullptr);
    EXPECT_STREQ(w.Name, scene.Materials[m]->Name);
    for (uint32_t k = 0; k < w.MapCount; ++k) ASSERT_NE(w.Maps[k].File, nullptr);
  }
  for (uint16_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *scene.Objects[o];
    ASSERT_TRUE(Terminated(object.Name));
    EXPECT_LE(std::strlen(object.Name), 10u);
    // A pointer is null exactly when its count is 0; an empty array with a pointer fails as much
    // as a count without one.
    EXPECT_EQ(object.Vertices == nullptr, object.VertexCount == 0);
    EXPECT_EQ(object.Faces == nullptr, object.FaceCount == 0);
    const meshpeek::WholeMeshObject& w = meshpeek::ObjectDetails(whole, o);
    EXPECT_TRUE(w.HasMatrix);
    EXPECT_EQ(w.SmoothingGroupCount, object.FaceCount);
    for (const char* box : w.BoxMap.Materials) ASSERT_NE(box, nullptr);
    for (uint16_t f = 0; f < object.FaceCount; ++f) {
      const meshpeek::Face& face = object.Faces[f];
      // An object without vertices can't pass this with any face, since no index is below 0.
      ASSERT_LT(face.A, object.VertexCount);
      ASSERT_LT(face.B, object.VertexCount);
      ASSERT_LT(face.C, object.VertexCount);
      // An empty name means the face has no material, and its index is then not looked at.
      // Otherwise name and index must lead to the same material.
      if (face.MaterialName[0] != 0) {
        ASSERT_LT(face.MaterialIndex, scene.MaterialCount);
        EXPECT_STREQ(scene.Materials[face.MaterialIndex]->Name, face.MaterialName);
      }
    }
    // The object's track is the one of its name.
    ASSERT_LT(object.TrackIndex, scene.TrackCount);
    EXPECT_STREQ(scene.Tracks[object.TrackIndex]->Name, object.Name);
  }
  for (uint16_t t = 0; t < scene.TrackCount; ++t) {
    const meshpeek::Track& track = *scene.Tracks[t];
    const meshpeek::WholeNode& node = meshpeek::TrackDetails(whole, t);
    ASSERT_NE(node.Name, nullptr);
    ASSERT_NE(node.InstanceName, nullptr);
    ASSERT_NE(node.ParentName, nullptr);
    EXPECT_EQ(node.Parent, track.Parent);
    // A parent always has a smaller index than its child, so following parents from any track must
    // end at a root marked 0xFFFF. This also rules out loops, and lets one forward pass compute
    // every world matrix.
    EXPECT_TRUE(track.Parent == 0xFFFF || track.Parent < t) << "parents come first";
    // One key of each sort is a fixed pose with no animation.
    EXPECT_EQ(track.PositionKeyCount, 1);
    EXPECT_EQ(track.RotationKeyCount, 1);
    EXPECT_EQ(track.ScaleKeyCount, 1);
  }
  for (uint16_t c = 0; c < scene.CameraCount; ++c) {
    EXPECT_EQ(scene.Cameras[c]->PositionTrack, meshpeek::kNoTrack);
    EXPECT_EQ(meshpeek::CameraDetails(whole, c).Lens, scene.Cameras[c]->Fov);
  }
  for (uint16_t l = 0; l < scene.LightCount; ++l) ASSERT_NE(meshpeek::LightDetails(whole, l).Spot.Projector, nullptr);

  // The geometry places every mesh where it is stored (the world at frame 0).
  meshpeek::SceneGeometry geometry = meshpeek::PrepareSceneGeometry(scene, whole);
  for (uint16_t o = 0; o < scene.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *scene.Objects[o];
    std::vector<meshpeek::Vec3d> world = meshpeek::MeshWorldVertices(scene, geometry, o, -1, 0.0);
    ASSERT_EQ(world.size(), object.VertexCount);
    for (uint16_t v = 0; v < object.VertexCount; ++v) {
      // Stored vertices are in the scene's axes and the computed ones in the file's, so the stored
      // ones are turned before comparing.
      meshpeek::Vec3d stored = meshpeek::FileFromScene(meshpeek::Vector3{object.Vertices[v].X, object.Vertices[v].Y, object.Vertices[v].Z});
      // Hostile input can bring infinite or NaN coordinates, which no tolerance can compare.
      if (!std::isfinite(stored.X) || !std::isfinite(stored.Y) || !std::isfinite(stored.Z)) continue;
      // The tolerance grows with the distance from the origin, as float rounding does: 0.001 at
      // the origin, and 0.101 for a vertex at 100,0,0, where size is 101.
      double size = 1.0 + std::fabs(stored.X) + std::fabs(stored.Y) + std::fabs(stored.Z);
      ASSERT_NEAR(world[v].X, stored.X, 1e-3 * size) << object.Name << " vertex " << v;
      ASSERT_NEAR(world[v].Y, stored.Y, 1e-3 * size) << object.Name << " vertex " << v;
      ASSERT_NEAR(world[v].Z, stored.Z, 1e-3 * size) << object.Name << " vertex " << v;
    }
  }
}

}  // namespace gltf_fixture
