// Hostile glTF inputs: bad accessors, indices out of range, huge counts,
// external URIs leading out of the model's folder, truncated .glb files,
// loops and deep chains of nodes, deep JSON. Each gives an error or notes,
// never a crash, and what is imported is still a whole scene.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gltf_fixture.h"
#include "gltf_input.h"
#include "import_checks.h"

namespace {

using gltf_fixture::Fixture;
using gltf_fixture::HasNote;
using gltf_fixture::Import;
using meshpeek::gltf_input::ImportError;
using meshpeek::gltf_input::ImportGltf;
using meshpeek::gltf_input::ImportOptions;
using meshpeek::gltf_input::ImportResult;

// A triangle whose POSITION accessor is `accessor` (JSON), with the fixture's one float view.
std::string BadAccessorBody(Fixture& f, const std::string& accessor) {
  // Nine floats make 36 bytes, exactly three VEC3 of 12 bytes. The cases rely on that size: a
  // count of 4 would need 48 bytes, and an offset of 36 leaves nothing to read.
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.AddView(p.data(), p.size() * 4);
  f.Accessors.push_back(accessor);
  // The body is a list of top-level members without the outer braces. Its one primitive names
  // accessor 0, so the accessor pushed above must be the first in a fresh fixture.
  return "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]";
}

// One bad accessor and the words that name it in a failure message.
struct AccessorCase {
  const char* What;
  const char* Accessor;
};

TEST(GltfInputHostile, BadAccessorsDropThePrimitiveWithANote) {
  // Each accessor breaks one thing about an otherwise sound triangle. The huge count times 12
  // bytes is 48,000,000,000, which no longer fits 32 bits. The huge offset lies 616 below 2^64,
  // and a double would round it up to 2^64 itself, so size sums must be checked before they are
  // trusted to compare.
  const AccessorCase cases[] = {
      {"count beyond the view", "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\"}"},
      {"huge count", "{\"bufferView\":0,\"componentType\":5126,\"count\":4000000000,\"type\":\"VEC3\"}"},
      {"offset beyond the view", "{\"bufferView\":0,\"byteOffset\":36,\"componentType\":5126,\"count\":1,\"type\":\"VEC3\"}"},
      {"huge offset", "{\"bufferView\":0,\"byteOffset\":18446744073709551000,\"componentType\":5126,\"count\":1,\"type\":\"VEC3\"}"},
      {"no such view", "{\"bufferView\":7,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}"},
      {"no view", "{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}"},
      {"wrong type", "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"MAT4\"}"},
      {"unknown component", "{\"bufferView\":0,\"componentType\":1234,\"count\":3,\"type\":\"VEC3\"}"},
  };
  for (const AccessorCase& c : cases) {
    // A new fixture for each case keeps accessor 0 and view 0 pointing at this case's data.
    Fixture f;
    std::string body = BadAccessorBody(f, c.Accessor);
    ImportResult r = Import(f.Glb(body));
    // Two outcomes are accepted: the import goes on without the primitive and says so in a note,
    // or it refuses the document with a message. An import without error that still holds an
    // object fails.
    if (r.Error == ImportError::kNone) {
      EXPECT_EQ(r.scene().ObjectCount, 0) << c.What;
      EXPECT_TRUE(HasNote(r, "primitive-dropped") || HasNote(r, "mesh-empty")) << c.What;
    } else {
      EXPECT_FALSE(r.Message.empty()) << c.What;
    }
    // This runs after a refusal as well, so even a failed import must carry a whole, if empty,
    // scene.
    gltf_fixture::ExpectLikeALoad(r);
  }
}

TEST(GltfInputHostile, BufferViewBeyondItsBufferIsRefusedOrDropped) {
  Fixture f;
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.AddView(p.data(), p.size() * 4);
  // The view now claims 1,000,000 bytes while 36 were added. The accessor below asks for just
  // those 36, so it is in order by itself and only comparing the view with its buffer can show the
  // fault.
  f.Views[0] = "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":1000000}";
  f.AddAccessor(0, 5126, 3, "VEC3");
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]";
  ImportResult r = Import(f.Glb(body));
  // The error is not looked at, because refusing the file and dropping the mesh are both allowed.
  EXPECT_EQ(r.scene().ObjectCount, 0);
  gltf_fixture::ExpectLikeALoad(r);
}

TEST(GltfInputHostile, IndicesOutOfRangeDropTheirTriangles) {
  Fixture f;
  int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  // Three triangles: 0,1,2 is good; 0,1,3 goes one past the last vertex; the third starts with
  // 4,000,000,000, which is negative as a signed 32-bit number and would slip under a signed upper
  // limit. One face must remain.
  int idx = f.AddIndices32({0, 1, 2, 0, 1, 3, 4000000000u, 1, 2});
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                     "{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" + std::to_string(idx) + "}]}]";
  ImportResult r = Import(f.Glb(body));
  ASSERT_EQ(r.scene().ObjectCount, 1);
  EXPECT_EQ(r.scene().Objects[0]->FaceCount, 1);
  EXPECT_TRUE(HasNote(r, "faces-dropped"));
  gltf_fixture::ExpectLikeALoad(r);
}

// One index accessor of 3,000,000 read by 2,000 primitives, their mesh placed
// by 2,000 nodes: the budget stops them in proportion to the input.
TEST(GltfInputHostile, ReusedDataStaysInProportionToTheInput) {
  Fixture f;
  int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  // The 3,000,000 zeros take 2 bytes each, hence the 6,000,000. The temporary vector lives until
  // the end of this whole statement, so its pointer is still good while AddView runs.
  std::string primitive = "{\"attributes\":{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" +
                          std::to_string(f.AddAccessor(f.AddView(std::vector<uint16_t>(3000000, 0).data(), 6000000), 5123, 3000000, "SCALAR")) + "}";
  // Joins `count` items with commas and hands each its position, which only the list of roots
  // uses: list(3, ...) there gives "0,1,2".
  auto list = [](int count, auto item) {
    std::string out;
    for (int k = 0; k < count; ++k) {
      if (k > 0) out += ',';
      out += item(k);
    }
    return out;
  };
  // Each primitive stands for 1,000,000 triangles, so 2,000 of them placed 2,000 times would be
  // 4,000,000,000,000 from a file of about 6 MB.
  std::string primitives = list(2000, [&](int) { return primitive; });
  std::string nodes = list(2000, [](int) { return std::string("{\"mesh\":0}"); });
  std::string roots = list(2000, [](int k) { return std::to_string(k); });
  std::string body = "\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes + "],\"meshes\":[{\"primitives\":[" + primitives + "]}]";
  std::vector<uint8_t> bytes = f.Glb(body);
  ImportResult r = Import(bytes);
  ASSERT_EQ(r.Error, ImportError::kNone) << r.Message;
  EXPECT_TRUE(HasNote(r, "budget-spent"));
  // The sum is 64 bits wide so that a runaway import can't wrap round to a small number and pass.
  uint64_t elements = 0;
  for (uint16_t o = 0; o < r.scene().ObjectCount; ++o) elements += r.scene().Objects[o]->VertexCount + r.scene().Objects[o]->FaceCount;
  // The file is a little over 6,000,000 bytes, so the limit comes to a little over 10,000,000
  // vertices and faces together.
  EXPECT_LE(elements, 4000000 + bytes.size());
}

// A .gltf in dir/model/ whose buffer lies outside the folder: never read.
TEST(GltfInputHostile, ExternalUrisOutsideTheModelFolderAreNotRead) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/gltfin-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, folder = dir + "/model";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  Fixture f;
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.AddView(p.data(), p.size() * 4);
  f.AddAccessor(0, 5126, 3, "VEC3");
  {
    // Both files get the same good bytes. A refused URI would therefore import well if it were
    // read, which leaves its place as the reason for the error. Each stream is a temporary, closed
    // and flushed at the end of its statement, before any import.
    std::ofstream(dir + "/secret.bin", std::ios::binary).write(reinterpret_cast<const char*>(f.Bin.data()), long(f.Bin.size()));
    std::ofstream(folder + "/inside.bin", std::ios::binary).write(reinterpret_cast<const char*>(f.Bin.data()), long(f.Bin.size()));
  }
  // The link's own path lies inside the folder and only its target is outside, so comparing the
  // text of the path is not enough to refuse it.
  ASSERT_EQ(symlink((dir + "/secret.bin").c_str(), (folder + "/link.bin").c_str()), 0);
  const std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}]";
  // The URIs reach outside in different ways: "sub/../../secret.bin" does not begin with "..", and
  // "%2E%2E" becomes ".." only once decoded.
  const std::pair<std::string, std::string> refused[] = {{"parent", "../secret.bin"},
                                                         {"parent inside", "sub/../../secret.bin"},
                                                         {"absolute", "/etc/passwd"},
                                                         {"absolute secret", dir + "/secret.bin"},
                                                         {"link out", "link.bin"},
                                                         {"encoded parent", "%2E%2E/secret.bin"}};
  ImportOptions options;
  options.ModelFolder = folder;
  for (const auto& [what, uri] : refused) {
    std::string json = f.Json(body, uri);
    ImportResult r = ImportGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), options);
    EXPECT_NE(r.Error, ImportError::kNone) << what;
    EXPECT_EQ(r.scene().ObjectCount, 0) << what;
    gltf_fixture::ExpectLikeALoad(r);
  }
  // Inside the folder it is read; from memory without a folder, nothing is.
  std::string json = f.Json(body, "inside.bin");
  ImportResult inside = ImportGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), options);
  ASSERT_EQ(inside.Error, ImportError::kNone) << inside.Message;
  EXPECT_EQ(inside.scene().ObjectCount, 1);
  // The JSON is the one that has just been imported, so the missing folder is the only difference.
  ImportResult noFolder = ImportGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), ImportOptions{});
  EXPECT_NE(noFolder.Error, ImportError::kNone);
  // A file's own folder is its model folder.
  std::ofstream(folder + "/model.gltf", std::ios::binary) << json;
  // The options name no folder, as in the refused import from memory above, so the folder has to
  // come from the path given here.
  ImportResult fromFile = meshpeek::gltf_input::ImportGltfFile(folder + "/model.gltf", ImportOptions{});
  ASSERT_EQ(fromFile.Error, ImportError::kNone) << fromFile.Message;
  EXPECT_EQ(fromFile.scene().ObjectCount, 1);
  EXPECT_EQ(meshpeek::gltf_input::ImportGltfFile(folder + "/missing.gltf", ImportOptions{}).Error, ImportError::kCannotRead);
  std::string cleanup = "rm -rf " + dir;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

TEST(GltfInputHostile, EveryTruncationOfAGlbFailsCleanly) {
  Fixture f;
  int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  std::string body = "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"T\"}],\"meshes\":[{\"primitives\":[{\"attributes\":"
                     "{\"POSITION\":" + std::to_string(pos) + "}}]}]";
  std::vector<uint8_t> glb = f.Glb(body);
  // The uncut file must import first; otherwise every cut below could fail for some other reason.
  ASSERT_EQ(Import(glb).scene().ObjectCount, 1);
  // Goes from 0 bytes to one byte short of the whole. Each cut is copied into its own vector, so
  // the missing bytes do not simply follow it in memory.
  for (size_t size = 0; size < glb.size(); ++size) {
    std::vector<uint8_t> cut(glb.begin(), glb.begin() + long(size));
    ImportResult r = Import(cut);
    EXPECT_NE(r.Error, ImportError::kNone) << size;
    EXPECT_EQ(r.scene().ObjectCount, 0) << size;
  }
  // A header claiming more than there is, and a JSON chunk longer than the file.
  std::vector<uint8_t> lying = glb;
  // Bytes 12 to 15 of a .glb hold the length of the first chunk, now 4,294,967,295. Adding the 20
  // bytes before the chunk's data in 32 bits would wrap to 19 and seem to fit.
  lying[12] = 0xFF, lying[13] = 0xFF, lying[14] = 0xFF, lying[15] = 0xFF;
  EXPECT_NE(Import(lying).Error, ImportError::kNone);
}

struct NodeCase {
  const char* What;
  std::string Body;
  // An upper limit on the tracks, not the exact number expected.
  size_t MostTracks;
};

// Node k has the single child k + 1 and the last has none, so Chain(2) is node 0 holding node 1.
// The scene names node 0, so `count` must be at least 1.
std::string Chain(size_t count) {
  std::string nodes;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) nodes += ',';
    nodes += "{\"translation\":[0,0.001,0]";
    if (k + 1 < count) nodes += ",\"children\":[" + std::to_string(k + 1) + "]";
    nodes += '}';
  }
  return "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes + "]";
}

TEST(GltfInputHostile, NodeLoopsAndDeepChainsAreCut) {
  // The limits let a node become one track at most. With two parents, node 2 may be placed once,
  // giving 3 and not 4; with a root named twice, 1. Children 5 and -1 and root 7 do not exist and
  // add nothing. The long chain must stop at 65,535 tracks, numbered 0 to 65,534, which leaves
  // 0xFFFF free to mean no parent.
  const NodeCase cases[] = {
      {"two-node loop", "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1]},{\"children\":[0]}]", 0},
      {"loop below a root", "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[1]},{\"children\":[2]},{\"children\":[1]}]", 3},
      {"own child", "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"children\":[0,5,-1]}]", 1},
      {"two parents", "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"children\":[2]},{\"children\":[2]},{}]", 3},
      {"no scenes, a loop", "\"nodes\":[{\"children\":[1]},{\"children\":[0]},{}]", 1},
      {"root twice", "\"scenes\":[{\"nodes\":[0,0,7]}],\"nodes\":[{}]", 1},
      {"chain of 70,000", Chain(70000), 65535},
  };
  for (const NodeCase& c : cases) {
    Fixture f;
    ImportResult r = Import(f.Gltf(c.Body));
    // A broken hierarchy must not be an error: the import has to succeed with what remains.
    ASSERT_EQ(r.Error, ImportError::kNone) << c.What << ": " << r.Message;
    EXPECT_LE(r.scene().TrackCount, c.MostTracks) << c.What;
    gltf_fixture::ExpectLikeALoad(r);
  }
}

TEST(GltfInputHostile, DeepJsonAndGarbageAreRefused) {
  // The asset is valid and the 100,000 nested arrays sit in "extras", so depth alone is wrong
  // here. A parser that calls itself for each level could run out of stack.
  std::string deep = "{\"asset\":{\"version\":\"2.0\"},\"extras\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  ImportResult r = ImportGltf(reinterpret_cast<const uint8_t*>(deep.data()), deep.size(), ImportOptions{});
  EXPECT_EQ(r.Error, ImportError::kTooLarge);
  gltf_fixture::ExpectLikeALoad(r);
  EXPECT_EQ(ImportGltf(nullptr, 0, ImportOptions{}).Error, ImportError::kMalformed);
  for (std::string text : {std::string(""), std::string("glTF"), std::string("not json"), std::string("{}"),
                           std::string("{\"asset\":{\"version\":\"1.0\"}}"), std::string("[1,2,3]"),
                           std::string("{\"asset\":{\"version\":\"2.0\"},\"nodes\":7}")}) {
    ImportResult g = ImportGltf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), ImportOptions{});
    // Whether a text is refused or read as an empty document is left open; it must only bring no
    // objects.
    if (g.Error == ImportError::kNone) {
      EXPECT_EQ(g.scene().ObjectCount, 0) << text;
    }
    gltf_fixture::ExpectLikeALoad(g);
  }
}

}  // namespace
