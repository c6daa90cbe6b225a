// A glTF mesh decoded once into triangles in its own space: strips and fans
// turned into triangles, points and lines left out, every index checked.
#include <cmath>

#include "import_internal.h"

namespace meshpeek::gltf_input {

namespace {

// Decodes a glTF mesh when it is first asked for and keeps it in the context, so that later nodes
// naming it reuse its vertices and triangles. DecodeMesh passes each primitive to AddPrimitive,
// which checks the accessors, charges the budget, appends the vertices and has AddTriangles append
// the faces. The primitives share one vertex list, so their indices are shifted by the vertices
// already there. MaterialOf must be filled and Meshes sized before the first call.
const std::vector<int> kIndexTypes = {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT};

int AttributeOf(const tinygltf::Primitive& p, const char* name) {
  auto it = p.attributes.find(name);
  return it == p.attributes.end() ? -1 : it->second;
}

// The triangles of a primitive's corner list: `corner(k)` is its k-th
// vertex; strips and fans drop the triangles they make degenerate.
template <typename Corner>
void AddTriangles(std::vector<LocalTriangle>& out, int mode, size_t corners, Corner corner, uint32_t base,
                  uint32_t vertexCount, int material, uint32_t smoothing, size_t& outOfRange) {
  auto add = [&](uint32_t a, uint32_t b, uint32_t cc, bool dropDegenerate) {
    // Tested before `base` is added, since a bad index could otherwise land on another primitive's
    // vertex. The whole triangle is dropped and counted.
    if (a >= vertexCount || b >= vertexCount || cc >= vertexCount) return void(++outOfRange);
    // Strips repeat vertices to join their runs, so such triangles are expected there; a plain
    // list keeps its own.
    if (dropDegenerate && (a == b || b == cc || a == cc)) return;
    out.push_back(LocalTriangle{base + a, base + b, base + cc, material, smoothing});
  };
  if (mode == TINYGLTF_MODE_TRIANGLES) {
    // Written as a sum so that 0 corners cannot wrap below zero. One or two corners left over are
    // ignored: 8 corners make 2 triangles.
    for (size_t k = 0; k + 2 < corners; k += 3) add(corner(k), corner(k + 1), corner(k + 2), false);
  } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
    for (size_t k = 0; k + 2 < corners; ++k) {
      // Each odd triangle of a strip runs the other way round, so its first two corners are
      // swapped: corners 0 to 3 give (0,1,2) and (2,1,3).
      if (k % 2 == 0) add(corner(k), corner(k + 1), corner(k + 2), true);
      else add(corner(k + 1), corner(k), corner(k + 2), true);
    }
  } else {  // fan
    // The shared corner is put last, which keeps the winding: corners 0 to 3 give (1,2,0) and
    // (2,3,0).
    for (size_t k = 1; k + 1 < corners; ++k) add(corner(k), corner(k + 1), corner(0), true);
  }
}

const char* ModeName(int mode) {
  switch (mode) {
    case TINYGLTF_MODE_POINTS: return "points";
    case TINYGLTF_MODE_LINE: return "lines";
    case TINYGLTF_MODE_LINE_LOOP: return "a line loop";
    case TINYGLTF_MODE_LINE_STRIP: return "a line strip";
    default: return "an unknown mode";
  }
}

void AddPrimitive(Context& c, LocalMesh& mesh, const tinygltf::Primitive& p, size_t number, const std::string& name) {
  const std::string which = "primitive " + std::to_string(number);
  // A negative mode means none was given, and glTF's default is triangles.
  int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
  if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
    c.Note("primitive-dropped", name, which + " draws " + ModeName(mode) + ": the format has triangles only");
    return;
  }
  AccessorView positions;
  std::string why;
  if (!ViewAccessor(c.Model, AttributeOf(p, "POSITION"), 3, nullptr, positions, why)) {
    c.Note("primitive-dropped", name, which + ": its positions are " + why);
    return;
  }
  AccessorView indices;
  bool indexed = p.indices >= 0;
  if (indexed && !ViewAccessor(c.Model, p.indices, 1, &kIndexTypes, indices, why)) {
    c.Note("primitive-dropped", name, which + ": its indices are " + why);
    return;
  }
  size_t corners = indexed ? indices.Count : positions.Count;
  // Charged before anything is appended, so a refused primitive leaves the mesh unchanged. Corners
  // are charged, not faces: 24 positions with 36 indices cost 60.
  if (!c.Spend(uint64_t(positions.Count) + corners, name)) return;
  AccessorView uvs;
  bool mapped = AttributeOf(p, "TEXCOORD_0") >= 0;
  if (mapped && !ViewAccessor(c.Model, AttributeOf(p, "TEXCOORD_0"), 2, nullptr, uvs, why)) {
    c.Note("mapping-dropped", name, which + ": its TEXCOORD_0 is " + why);
    mapped = false;
  }
  // The loop below reads a UV for every position, so a shorter accessor would be read past its
  // end.
  if (mapped && uvs.Count < positions.Count) {
    c.Note("mapping-dropped", name, which + ": TEXCOORD_0 has fewer elements than POSITION");
    mapped = false;
  }
  if (!p.targets.empty()) c.Note("morph-targets-dropped", name, which + ": its morph targets are left out");
  // Must be taken before this primitive's positions are appended, as its index 0 is the first of
  // them.
  const uint32_t base = uint32_t(mesh.Positions.size());
  if (mapped && !mesh.Mapped) {  // earlier primitives had no mapping: theirs is 0
    mesh.U.assign(mesh.Positions.size(), 0.0f);
    mesh.V.assign(mesh.Positions.size(), 0.0f);
    mesh.Mapped = true;
  }
  for (size_t i = 0; i < positions.Count; ++i) {
    mesh.Positions.push_back(Vec3d{ReadComponent(positions, i, 0), ReadComponent(positions, i, 1), ReadComponent(positions, i, 2)});
    // Tests the mesh, not this primitive: once any primitive is mapped, U and V must stay as long
    // as Positions, so unmapped ones add zeros.
    if (mesh.Mapped) {
      mesh.U.push_back(mapped ? float(ReadComponent(uvs, i, 0)) : 0.0f);
      // The flip turns a glTF V of 0.25 into 0.75.
      mesh.V.push_back(mapped ? float(1.0 - ReadComponent(uvs, i, 1)) : 0.0f);
    }
  }
  int material = -1;
  // This can also give -1 for a material that exists but found no room; ImportMaterials has
  // already noted that.
  if (p.material >= 0 && size_t(p.material) < c.MaterialOf.size()) material = c.MaterialOf[size_t(p.material)];
  else if (p.material >= 0) c.Note("material-missing", name, which + ": its material does not exist; its faces have none");
  // Smoothing: faces share group 1, so the normals are smooth exactly where
  // glTF's vertices are shared; without normals glTF shades flat, group 0.
  uint32_t smoothing = AttributeOf(p, "NORMAL") >= 0 ? 1u : 0u;
  size_t outOfRange = 0;
  uint32_t count = uint32_t(positions.Count);
  // Without indices the k-th corner is vertex k itself, so no corner can be out of range.
  if (indexed)
    AddTriangles(mesh.Triangles, mode, corners, [&](size_t k) { return ReadIndex(indices, k); }, base, count, material,
                 smoothing, outOfRange);
  else
    AddTriangles(mesh.Triangles, mode, corners, [](size_t k) { return uint32_t(k); }, base, count, material, smoothing,
                 outOfRange);
  if (outOfRange > 0)
    c.Note("faces-dropped", name, which + ": " + std::to_string(outOfRange) + " triangles name a vertex beyond its " +
                                      std::to_string(count) + " vertices");
}

}  // namespace

const LocalMesh& DecodeMesh(Context& c, int index) {
  LocalMesh& mesh = c.Meshes[size_t(index)];
  if (mesh.Decoded) return mesh;
  // Set before the work, so a mesh whose primitives are all dropped is not tried again and its
  // notes and budget charges are not repeated.
  mesh.Decoded = true;
  const tinygltf::Mesh& g = c.Model.meshes[size_t(index)];
  const std::string name = g.name.empty() ? "mesh " + std::to_string(index) : g.name;
  for (size_t i = 0; i < g.primitives.size(); ++i) AddPrimitive(c, mesh, g.primitives[i], i, name);
  return mesh;
}

}  // namespace meshpeek::gltf_input
