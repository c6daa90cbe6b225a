// glTF -> scene -> glTF: the samples and the real .3DS files converted by
// meshpeek-gltf, imported, and converted again; tinygltf reads both .glb
// files and their meshes (triangles, world bounding box), materials
// (colours) and nodes (count, world positions) must agree.
#include <dirent.h>
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "gltf_input.h"
#include "import_checks.h"
#include "meshpeek/meshpeek.h"

namespace {

// What the test compares of a glTF document, read by tinygltf.
struct Summary {
  size_t Triangles = 0;
  // The box starts inside out, so the first vertex sets both ends. With no vertices Max stays
  // below Min, and the test's size then remains 0.
  double Min[3] = {1e300, 1e300, 1e300}, Max[3] = {-1e300, -1e300, -1e300};
  std::vector<std::array<double, 4>> Colours;  // distinct base colours of the materials primitives use
  std::vector<std::array<double, 3>> MeshNodes;    // world positions of the nodes holding a mesh
  std::vector<std::array<double, 3>> CameraNodes;  // and of those holding a camera
};

// Tells tinygltf that every image was loaded without decoding it; no pixels are compared.
bool KeepImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

using M4 = std::array<double, 16>;  // column-major as glTF

// Gives a times b, which applies b first and then a, so a parent's matrix goes on the left. Column
// c, row r is at c * 4 + r. The zeroed start is needed because the loop adds up.
M4 Mul(const M4& a, const M4& b) {
  M4 m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) m[size_t(c * 4 + r)] += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
  return m;
}

// A node has either a full matrix or separate translation, rotation and scale. Parts that are
// absent keep the identity values set below.
M4 LocalMatrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    M4 m;
    std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
    return m;
  }
  double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  for (size_t k = 0; k < n.translation.size() && k < 3; ++k) t[k] = n.translation[k];
  for (size_t k = 0; k < n.rotation.size() && k < 4; ++k) q[k] = n.rotation[k];
  for (size_t k = 0; k < n.scale.size() && k < 3; ++k) s[k] = n.scale[k];
  double x = q[0], y = q[1], z = q[2], w = q[3];
  // Expects a unit quaternion. A quarter turn about z has z and w near 0.7071, and the first
  // column becomes 0,1,0: the x axis turns to y.
  double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                 2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                 2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};  // columns
  M4 m{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) m[size_t(c * 4 + k)] = r[c * 3 + k] * s[c];
  // Each column above was multiplied by its own scale, so a point is scaled, then rotated, and
  // moved last by this column.
  m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1;
  return m;
}

// Adds one primitive, placed by `world`, to the box, the triangle count and the colours. It reads
// POSITION as three floats without looking at the component type, which suits the converter's own
// output.
void AddPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& p, const M4& world, Summary& out) {
  auto it = p.attributes.find("POSITION");
  if (it == p.attributes.end()) return;
  const tinygltf::Accessor& a = model.accessors[size_t(it->second)];
  const tinygltf::BufferView& bv = model.bufferViews[size_t(a.bufferView)];
  const unsigned char* base = model.buffers[size_t(bv.buffer)].data.data() + bv.byteOffset + a.byteOffset;
  // A byteStride of 0 means packed vertices, here three floats of 4 bytes.
  size_t stride = bv.byteStride ? bv.byteStride : 12;
  for (size_t i = 0; i < a.count; ++i) {
    float v[3];
    // Copying the bytes avoids any need for the buffer to be aligned for floats.
    std::memcpy(v, base + i * stride, 12);
    for (int r = 0; r < 3; ++r) {
      double w = world[size_t(r)] * v[0] + world[size_t(4 + r)] * v[1] + world[size_t(8 + r)] * v[2] + world[size_t(12 + r)];
      out.Min[r] = std::min(out.Min[r], w);
      out.Max[r] = std::max(out.Max[r], w);
    }
  }
  // Counts a plain triangle list: 36 indices are 12 triangles. Without indices the vertices
  // themselves are taken in threes.
  out.Triangles += (p.indices >= 0 ? model.accessors[size_t(p.indices)].count : a.count) / 3;
  if (p.material >= 0) {
    const std::vector<double>& f = model.materials[size_t(p.material)].pbrMetallicRoughness.baseColorFactor;
    std::array<double, 4> colour{f[0], f[1], f[2], f[3]};
    // Two decimals make near colours equal before the search for duplicates: 0.499 and 0.501 both
    // become 0.5 and count once.
    for (double& c : colour) c = std::round(c * 100) / 100;
    if (std::find(out.Colours.begin(), out.Colours.end(), colour) == out.Colours.end()) out.Colours.push_back(colour);
  }
}

// Reads a .glb and walks its scene from the roots, carrying each parent's world matrix down. A
// file that can't be opened leaves `bytes` empty, and the load below then reports the failure with
// the path.
Summary Summarise(const std::string& path) {
  tinygltf::Model model;
  tinygltf::TinyGLTF reader;
  reader.SetImageLoader(&KeepImage, nullptr);
  std::string error, warning;
  FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<unsigned char> bytes;
  if (file != nullptr) {
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
  }
  Summary out;
  EXPECT_TRUE(reader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), unsigned(bytes.size()), ""))
      << path << ": " << error;
  std::vector<std::pair<int, M4>> pending;
  const M4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // tinygltf gives -1 when the file names no default scene; max turns that into scene 0.
  if (!model.scenes.empty())
    for (int n : model.scenes[size_t(std::max(model.defaultScene, 0))].nodes) pending.push_back({n, identity});
  while (!pending.empty()) {
    // This is a copy, so it stays good after pop_back and while the children's push_back moves the
    // vector's storage. The nodes must form a tree, as nothing here remembers those already
    // visited.
    auto [index, parent] = pending.back();
    pending.pop_back();
    const tinygltf::Node& node = model.nodes[size_t(index)];
    M4 world = Mul(parent, LocalMatrix(node));
    std::array<double, 3> at{world[12], world[13], world[14]};
    if (node.mesh >= 0) {
      out.MeshNodes.push_back(at);
      for (const tinygltf::Primitive& p : model.meshes[size_t(node.mesh)].primitives) AddPrimitive(model, p, world, out);
    }
    if (node.camera >= 0) out.CameraNodes.push_back(at);
    for (int child : node.children) pending.push_back({child, world});
  }
  // Sorting takes the order of nodes and materials out of the comparison, since the second file
  // may list them differently.
  std::sort(out.Colours.begin(), out.Colours.end());
  std::sort(out.MeshNodes.begin(), out.MeshNodes.end());
  std::sort(out.CameraNodes.begin(), out.CameraNodes.end());
  return out;
}

std::vector<std::string> ModelFiles() {
  std::vector<std::string> files;
  // The samples come with the source; the second folder exists only where those models are
  // installed, and is passed over when it can't be opened.
  for (const std::string& dir : {std::string(MESHPEEK_SOURCE_DIR) + "/samples", std::string("/usr/share/assimp/models/3DS")}) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // Matches the ending in either case, and needs at least one character before it.
      if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".3ds") == 0) files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting keeps runs alike.
  std::sort(files.begin(), files.end());
  return files;
}

// Converts a scene and writes the result to `out`. A failed write is reported here with its
// reason, and the returned false lets the caller's ASSERT end the test.
bool Convert(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const std::string& model, const std::string& out) {
  meshpeek::gltf::ConvertOptions options;
  options.ModelPath = model;
  options.Threads = 1;
  meshpeek::gltf::Document doc;
  meshpeek::gltf::Report report;
  meshpeek::gltf::ConvertForOutput(scene, whole, options, out, doc, report);
  std::string error;
  bool written = meshpeek::gltf::WriteOutputFiles(doc, out, error);
  EXPECT_TRUE(written) << error;
  return written;
}

void ExpectNear(const std::vector<std::array<double, 3>>& a, const std::vector<std::array<double, 3>>& b, double tolerance,
                const std::string& what) {
  // The sizes must agree before the loop, which uses a's indices to read b.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[i][size_t(k)], b[i][size_t(k)], tolerance) << what << " " << i;
}

TEST(GltfInputRoundTrip, SamplesAndRealFilesComeBackAsTheyWent) {
  std::vector<std::string> files = ModelFiles();
  ASSERT_GE(files.size(), 2u);  // at least the samples
  char pattern[] = "/tmp/gltfin-trip-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  size_t compared = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    meshpeek::LoadOptions load{};
    // The converter is also given the details in loaded.Whole, so the loader is asked for them.
    load.WholeScene = true;
    meshpeek::LoadResult loaded = meshpeek::LoadFile(file.c_str(), load);
    ASSERT_NE(loaded.Scene, nullptr);
    const std::string first = dir + "/first.glb", second = dir + "/second.glb";
    ASSERT_TRUE(Convert(*loaded.Scene, loaded.Whole, file, first));
    meshpeek::gltf_input::ImportResult imported = meshpeek::gltf_input::ImportGltfFile(first, {});
    ASSERT_EQ(imported.Error, meshpeek::gltf_input::ImportError::kNone) << imported.Message;
    gltf_fixture::ExpectLikeALoad(imported);
    // The second file is made from the imported scene alone, so whatever the import lost is
    // missing from it and shows in the comparison.
    ASSERT_TRUE(Convert(imported.scene(), imported.whole(), first, second));
    Summary a = Summarise(first), b = Summarise(second);
    EXPECT_EQ(a.Triangles, b.Triangles);
    double size = 0;
    for (int k = 0; k < 3; ++k) size = std::max(size, a.Max[k] - a.Min[k]);
    // A model 100 units across gets 0.0101, and a tiny one about 0.0001.
    const double tolerance = 1e-4 * (1.0 + size);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a.Min[k], b.Min[k], tolerance) << "axis " << k;
      EXPECT_NEAR(a.Max[k], b.Max[k], tolerance) << "axis " << k;
    }
    ASSERT_EQ(a.Colours.size(), b.Colours.size());
    // The colours were rounded to steps of 0.01, so a slight change may move one by a whole step.
    // The limit of 0.011 allows 0.50 against 0.51 but not 0.52.
    for (size_t i = 0; i < a.Colours.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.Colours[i][size_t(k)], b.Colours[i][size_t(k)], 0.011) << "colour " << i;
    ExpectNear(a.MeshNodes, b.MeshNodes, tolerance, "mesh node");
    ExpectNear(a.CameraNodes, b.CameraNodes, tolerance, "camera node");
    // Two empty summaries would agree on everything above, so there must be something to compare.
    EXPECT_GT(a.Triangles, 0u);
    std::printf("%s: %zu triangles, %zu mesh nodes, %zu colours, %zu cameras\n", file.c_str(), a.Triangles,
                a.MeshNodes.size(), a.Colours.size(), a.CameraNodes.size());
    ++compared;
  }
  EXPECT_EQ(compared, files.size());
  std::string cleanup = "rm -rf " + dir;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
