// An outside reader of the written files: Debian's lib3ds reads each real
// file and sample as it is and as the writer writes it back, and must find
// the same meshes (names, vertex and face counts, positions bit for bit,
// corners, face materials), materials (names, colours) and keyframer nodes
// (types, names, ids, and their position and rotation keys: counts, frames,
// values).
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_sets.h"
#include "load_harness.h"
#include "meshpeek/meshpeek.h"

using namespace test3ds;

namespace test3ds {
// GoogleTest finds this through the namespace of its argument, so it has to stay in test3ds; a
// failing case then prints the file's name and not its bytes.
inline void PrintTo(const NamedFile& file, std::ostream* out) { *out << file.Name; }
}  // namespace test3ds

namespace {

// Owns one file loaded by lib3ds and frees it at the end of the scope. File stays null when lib3ds
// cannot read the path, so a test checks it before following it. One object must remain the only
// owner, as the destructor frees the pointer.
struct Lib3dsLoad {
  Lib3dsFile* File = nullptr;
  explicit Lib3dsLoad(const std::string& path) : File(lib3ds_file_load(path.c_str())) {}
  ~Lib3dsLoad() {
    if (File != nullptr) lib3ds_file_free(File);
  }
};

// Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
// `count` is a number of floats, not of bytes.
bool SameFloats(const float* a, const float* b, size_t count) { return std::memcmp(a, b, sizeof(float) * count) == 0; }

// Walks both linked lists in step, so the meshes must also come in the same order. An ASSERT that
// fails here leaves only this function; the test still goes on to the materials and nodes.
void ExpectSameMeshes(const Lib3dsFile& a, const Lib3dsFile& b) {
  const Lib3dsMesh* x = a.meshes;
  const Lib3dsMesh* y = b.meshes;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    SCOPED_TRACE(x->name);
    EXPECT_STREQ(x->name, y->name);
    // The two counts have to agree before the loops below, which index both files' arrays with the
    // first file's counts.
    ASSERT_EQ(x->points, y->points);
    ASSERT_EQ(x->faces, y->faces);
    for (Lib3dsDword i = 0; i < x->points; ++i)
      ASSERT_TRUE(SameFloats(x->pointL[i].pos, y->pointL[i].pos, 3)) << "vertex " << i;
    for (Lib3dsDword i = 0; i < x->faces; ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(x->faceL[i].points[k], y->faceL[i].points[k]) << "face " << i;
      EXPECT_STREQ(x->faceL[i].material, y->faceL[i].material) << "face " << i;
      EXPECT_EQ(x->faceL[i].smoothing, y->faceL[i].smoothing) << "face " << i;
    }
    // Only the presence of mapping is compared here, not the number of texels or their values.
    EXPECT_EQ(x->texels == 0, y->texels == 0);
    EXPECT_TRUE(SameFloats(&x->matrix[0][0], &y->matrix[0][0], 16));
  }
  // The loop stops at the end of the shorter list. With 2 meshes against 3, one pointer is null
  // and the other is not, which is how a missing mesh shows.
  EXPECT_EQ(x == nullptr, y == nullptr) << "the mesh counts differ";
}

// Pairs the materials by their place in the list, as the meshes are paired. Colours are compared
// as four floats bit for bit, and the lists must end together.
void ExpectSameMaterials(const Lib3dsFile& a, const Lib3dsFile& b) {
  const Lib3dsMaterial* x = a.materials;
  const Lib3dsMaterial* y = b.materials;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    SCOPED_TRACE(x->name);
    EXPECT_STREQ(x->name, y->name);
    EXPECT_TRUE(SameFloats(x->ambient, y->ambient, 4));
    EXPECT_TRUE(SameFloats(x->diffuse, y->diffuse, 4));
    EXPECT_TRUE(SameFloats(x->specular, y->specular, 4));
    EXPECT_EQ(x->shininess, y->shininess);
    EXPECT_EQ(x->transparency, y->transparency);
    EXPECT_STREQ(x->texture1_map.name, y->texture1_map.name);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << "the material counts differ";
}

// The nodes of the tree, depth first.
void Flatten(const Lib3dsNode* node, std::vector<const Lib3dsNode*>& out) {
  // Siblings are followed by the loop and children by recursion, so a parent comes before its
  // children: A with children B and C, followed by D, gives A, B, C, D.
  for (; node != nullptr; node = node->next) {
    out.push_back(node);
    Flatten(node->childs, out);
  }
}

// The node's type says which member of `data` is in use, so it must be checked before a track is
// taken. A type not listed gives null, and the caller then compares no keys for that node.
const Lib3dsLin3Track* PositionTrack(const Lib3dsNode& node) {
  switch (node.type) {
    case LIB3DS_OBJECT_NODE: return &node.data.object.pos_track;
    case LIB3DS_CAMERA_NODE: return &node.data.camera.pos_track;
    case LIB3DS_TARGET_NODE: return &node.data.target.pos_track;
    case LIB3DS_LIGHT_NODE: return &node.data.light.pos_track;
    case LIB3DS_SPOT_NODE: return &node.data.spot.pos_track;
    default: return nullptr;
  }
}

// Flattens both trees and compares them place by place. The flat lists lose the nesting, so the
// parent ids are what shows a node hung under another parent.
void ExpectSameNodes(const Lib3dsFile& a, const Lib3dsFile& b) {
  std::vector<const Lib3dsNode*> x, y;
  Flatten(a.nodes, x);
  Flatten(b.nodes, y);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE(x[i]->name);
    EXPECT_EQ(x[i]->type, y[i]->type);
    EXPECT_STREQ(x[i]->name, y[i]->name);
    EXPECT_EQ(x[i]->node_id, y[i]->node_id);
    EXPECT_EQ(x[i]->parent_id, y[i]->parent_id);
    const Lib3dsLin3Track* px = PositionTrack(*x[i]);
    const Lib3dsLin3Track* py = PositionTrack(*y[i]);
    if (px == nullptr || py == nullptr) continue;
    const Lib3dsLin3Key* kx = px->keyL;
    const Lib3dsLin3Key* ky = py->keyL;
    for (; kx != nullptr && ky != nullptr; kx = kx->next, ky = ky->next) {
      EXPECT_EQ(kx->tcb.frame, ky->tcb.frame);
      EXPECT_TRUE(SameFloats(kx->value, ky->value, 3)) << "position key at frame " << kx->tcb.frame;
    }
    // As with the meshes, both key lists must run out together; otherwise extra keys at the end of
    // one would go unnoticed.
    EXPECT_EQ(kx == nullptr, ky == nullptr) << "the position key counts differ";
    if (x[i]->type != LIB3DS_OBJECT_NODE) continue;
    const Lib3dsQuatKey* rx = x[i]->data.object.rot_track.keyL;
    const Lib3dsQuatKey* ry = y[i]->data.object.rot_track.keyL;
    for (; rx != nullptr && ry != nullptr; rx = rx->next, ry = ry->next) {
      EXPECT_EQ(rx->tcb.frame, ry->tcb.frame);
      EXPECT_EQ(rx->angle, ry->angle);
      EXPECT_TRUE(SameFloats(rx->axis, ry->axis, 3));
    }
    EXPECT_EQ(rx == nullptr, ry == nullptr) << "the rotation key counts differ";
  }
}

class WrittenFile : public testing::TestWithParam<NamedFile> {};

TEST_P(WrittenFile, ShowsLib3dsTheMeshesMaterialsAndKeysOfTheOriginal) {
  if (GetParam().Bytes.empty()) GTEST_SKIP() << "no files";
  WriteFile("original.3ds", GetParam().Bytes);
  meshpeek::LoadOptions options{};
  // The details are needed as well as the scene records: they arrive in loaded.Whole, which
  // SaveFile is given below.
  options.WholeScene = true;
  meshpeek::LoadResult loaded = meshpeek::LoadMemory(GetParam().Bytes.data(), GetParam().Bytes.size(), options);
  ASSERT_NE(loaded.Scene, nullptr);
  meshpeek::SaveResult saved = meshpeek::SaveFile("written.3ds", *loaded.Scene, loaded.Whole);
  ASSERT_TRUE(saved.Ok()) << saved.Message;
  Lib3dsLoad original("original.3ds");
  // Without a readable original there is nothing to compare with, so the case is skipped. Once
  // lib3ds has read the original, failing to read the written file is an error.
  if (original.File == nullptr) GTEST_SKIP() << "lib3ds does not read the original";
  Lib3dsLoad written("written.3ds");
  ASSERT_NE(written.File, nullptr) << "lib3ds does not read the written file";
  ExpectSameMeshes(*original.File, *written.File);
  ExpectSameMaterials(*original.File, *written.File);
  ExpectSameNodes(*original.File, *written.File);
  EXPECT_EQ(original.File->segment_from, written.File->segment_from);
  EXPECT_EQ(original.File->segment_to, written.File->segment_to);
}

// Adds one nameless, empty entry when no files are found, so that the suite still has a case,
// which reports itself as skipped.
std::vector<NamedFile> FilesOrNone() {
  std::vector<NamedFile> files = RealAndShippedFiles();
  if (files.empty()) files.push_back({"", {}});
  return files;
}

INSTANTIATE_TEST_SUITE_P(Files, WrittenFile, testing::ValuesIn(FilesOrNone()),
                         [](const testing::TestParamInfo<NamedFile>& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // "a-b.3ds" becomes "a_b_3ds". The names must also differ after this
                           // change.
                           for (char c : info.param.Name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name.empty() ? std::string("none") : name;
                         });

}  // namespace
