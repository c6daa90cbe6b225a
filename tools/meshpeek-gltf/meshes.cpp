// One glTF mesh per mesh object with usable faces, one primitive per
// material its faces use. A vertex is written once per primitive and normal:
// corners are split only where their normal or their material differs.
// A primitive all of whose faces are faceted (no smoothing group) is written
// without NORMAL unless asked: glTF viewers must then shade it flat, which is
// the faceted look, and its corners need no splitting at all.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "convert_internal.h"
#include "parallel_for.h"

namespace meshpeek::gltf {

namespace {

using meshpeek::Matrix4;
using meshpeek::Vec3d;

// One primitive as finished bytes: the four vectors go into the document unchanged. Empty Normals
// or TexCoords mean that the primitive lacks that attribute, which is what BuildMeshes tests. Min
// and Max hold nothing usable until BuildMeshData has filled them after the last vertex.
struct PrimitiveData {
  std::vector<uint8_t> Positions, Normals, TexCoords, Indices;
  uint32_t VertexCount = 0, IndexCount = 0;
  bool WideIndices = false;
  double Min[3], Max[3];
  int Material = -1;
};

// What one worker hands back for one object. Primitives stand in the order of the object's
// material groups. Problems are counted here rather than told at once, so that BuildMeshData needs
// no access to the shared context while several objects are built in parallel.
struct MeshData {
  std::vector<PrimitiveData> Primitives;
  uint32_t NonFinitePositions = 0, NonFiniteTexCoords = 0, CornersWithoutNormal = 0;
};

// The normal map of `m`: the inverse transpose of its linear part (rows).
bool NormalMatrix(const Matrix4& m, double out[3][3]) {
  Matrix4 inverse;
  if (!meshpeek::InvertAffine(m, inverse)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = inverse.M[c][r];
  return true;
}

// T decides the width of the stored elements, so the caller must pass the type it will declare in
// the accessor: four bytes per uint32_t index, two per uint16_t.
template <typename T>
void Append(std::vector<uint8_t>& bytes, const T* values, size_t count) {
  size_t at = bytes.size();
  bytes.resize(at + count * sizeof(T));
  std::memcpy(bytes.data() + at, values, count * sizeof(T));
}

// A link in a chain of the different normals met so far at one stored vertex. Chains run through
// positions in `keys`, not pointers, so they survive the growth of that vector.
struct CornerKey {
  float Normal[3];
  uint32_t Next;   // the next key of the same stored vertex, or kNone
  uint32_t Index;  // the vertex written for it
};

// Ends a chain and also stands for "no vertex found", so it must not occur as a real index.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

struct MeshInput {
  const meshpeek::MeshObject* Object;
  const std::vector<meshpeek::MaterialGroup>* Groups;
  const uint32_t* SmoothingGroups;
  size_t SmoothingGroupCount;
  Matrix4 ToOutput;  // stored vertex (file axes) to the mesh's data in glTF's axes and units
  std::vector<int> Materials;      // glTF material per group
  std::vector<bool> WithTexCoords; // per group
  std::vector<bool> WithNormals;   // per group
};

// Whether every face of `group` is faceted (smoothing mask 0 or none).
bool Faceted(const MeshInput& in, const meshpeek::MaterialGroup& group) {
  if (in.SmoothingGroups == nullptr) return true;
  for (uint32_t f : group.Faces)
    if (f < in.SmoothingGroupCount && in.SmoothingGroups[f] != 0) return false;
  return true;
}

// A growing array of floats written straight into a buffer view's bytes.
struct FloatSink {
  std::vector<uint8_t>& Bytes;
  size_t Used = 0;  // floats
  FloatSink(std::vector<uint8_t>& bytes, size_t capacity) : Bytes(bytes) { Bytes.resize(capacity * sizeof(float)); }
  void Put(const float* values, size_t count) {
    std::memcpy(Bytes.data() + Used * sizeof(float), values, count * sizeof(float));
    Used += count;
  }
  // The view keeps only what was used: it was made for every corner apart,
  // and shared corners leave most of that unused (the mesh file's views
  // held four times their bytes until the .glb was written).
  void Finish() {
    Bytes.resize(Used * sizeof(float));
    Bytes.shrink_to_fit();
  }
};

MeshData BuildMeshData(const MeshInput& in) {
  MeshData out;
  const meshpeek::MeshObject& object = *in.Object;
  size_t vertexCount = object.Vertices == nullptr ? 0 : object.VertexCount;
  // Each stored vertex once in the output space.
  std::vector<float> positions(3 * vertexCount), texCoords(2 * vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) {
    const meshpeek::Vertex& vertex = object.Vertices[v];
    Vec3d p = meshpeek::TransformPoint(in.ToOutput, meshpeek::FileFromScene(meshpeek::Vector3{vertex.X, vertex.Y, vertex.Z}));
    float f[3] = {float(p.X), float(p.Y), float(p.Z)};
    bool finite = std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
    if (!finite) ++out.NonFinitePositions;
    for (int k = 0; k < 3; ++k) positions[3 * v + size_t(k)] = finite ? f[k] : 0.0f;
    float uv[2] = {vertex.U, 1.0f - vertex.V};
    bool uvFinite = std::isfinite(uv[0]) && std::isfinite(uv[1]);
    if (!uvFinite) ++out.NonFiniteTexCoords;
    texCoords[2 * v] = uvFinite ? uv[0] : 0.0f;
    texCoords[2 * v + 1] = uvFinite ? uv[1] : 0.0f;
  }
  bool anyNormals = false;
  for (bool n : in.WithNormals) anyNormals = anyNormals || n;
  meshpeek::CornerNormals normals;
  if (anyNormals) normals = meshpeek::MeshCornerNormals(object, in.SmoothingGroups, in.SmoothingGroupCount);
  double normalMatrix[3][3];
  if (!NormalMatrix(in.ToOutput, normalMatrix)) std::memset(normalMatrix, 0, sizeof normalMatrix);

  std::vector<uint32_t> head(vertexCount, kNone);
  std::vector<CornerKey> keys;
  std::vector<uint32_t> indices;
  for (size_t g = 0; g < in.Groups->size(); ++g) {
    const meshpeek::MaterialGroup& group = (*in.Groups)[g];
    PrimitiveData prim;
    prim.Material = in.Materials[g];
    bool withUv = in.WithTexCoords[g];
    bool withNormals = in.WithNormals[g];
    keys.clear();
    indices.clear();
    size_t corners = 3 * group.Faces.size();
    size_t most = std::min(corners, vertexCount);
    if (withNormals) most = corners;
    FloatSink outPositions(prim.Positions, 3 * most);
    FloatSink outNormals(prim.Normals, withNormals ? 3 * most : 0);
    FloatSink outUvs(prim.TexCoords, withUv ? 2 * most : 0);
    indices.reserve(corners);
    for (uint32_t f : group.Faces) {
      const meshpeek::Face& face = object.Faces[f];
      const uint16_t cornerVertex[3] = {face.A, face.B, face.C};
      for (int k = 0; k < 3; ++k) {
        uint32_t v = cornerVertex[k];
        float unit[3] = {0.0f, 1.0f, 0.0f};
        if (withNormals) {
          const Vec3d& n = normals.Normals[3 * size_t(f) + size_t(k)];
          double t[3];
          for (int r = 0; r < 3; ++r) t[r] = normalMatrix[r][0] * n.X + normalMatrix[r][1] * n.Y + normalMatrix[r][2] * n.Z;
          double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
          if (length > 0.0 && std::isfinite(length)) {
            for (int r = 0; r < 3; ++r) unit[r] = float(t[r] / length);
          } else {
            ++out.CornersWithoutNormal;
          }
        }
        uint32_t found = kNone;
        for (uint32_t key = head[v]; key != kNone; key = keys[key].Next)
          if (!withNormals || std::memcmp(keys[key].Normal, unit, sizeof unit) == 0) {
            found = keys[key].Index;
            break;
          }
        if (found == kNone) {
          found = prim.VertexCount++;
          keys.push_back(CornerKey{{unit[0], unit[1], unit[2]}, head[v], found});
          head[v] = uint32_t(keys.size() - 1);
          outPositions.Put(&positions[3 * size_t(v)], 3);
          if (withNormals) outNormals.Put(unit, 3);
          if (withUv) outUvs.Put(&texCoords[2 * size_t(v)], 2);
        }
        indices.push_back(found);
      }
    }
    outPositions.Finish();
    outNormals.Finish();
    outUvs.Finish();
    // Clear the chains this primitive used, for the next one.
    for (uint32_t f : group.Faces) {
      const meshpeek::Face& face = object.Faces[f];
      head[face.A] = head[face.B] = head[face.C] = kNone;
    }
    prim.IndexCount = uint32_t(indices.size());
    for (int k = 0; k < 3; ++k) {
      prim.Min[k] = std::numeric_limits<double>::infinity();
      prim.Max[k] = -std::numeric_limits<double>::infinity();
    }
    const float* written = reinterpret_cast<const float*>(prim.Positions.data());
    for (size_t i = 0; i < outPositions.Used; ++i) {
      double value = written[i];
      size_t k = i % 3;
      if (value < prim.Min[k]) prim.Min[k] = value;
      if (value > prim.Max[k]) prim.Max[k] = value;
    }
    // 65535 is the restart value of 16-bit indices, which glTF forbids.
    prim.WideIndices = prim.VertexCount > 65535;
    if (prim.WideIndices) {
      Append(prim.Indices, indices.data(), indices.size());
    } else {
      std::vector<uint16_t> narrow(indices.begin(), indices.end());
      Append(prim.Indices, narrow.data(), narrow.size());
    }
    out.Primitives.push_back(std::move(prim));
  }
  return out;
}

// The small arrays of a batch of meshes go into views they share, one per
// kind: VEC3 floats (positions and normals), VEC2 floats, indices. Per
// array a view record, its allocation and its JSON fewer, which count in
// a scene of many small objects. An array this large keeps a view of its
// own, taken over without a copy.
constexpr size_t kOwnViewBytes = 4096;

enum SharedKind { kSharedVec3, kSharedVec2, kSharedIndices, kSharedKinds };

struct SharedViews {
  int View[kSharedKinds] = {-1, -1, -1};
  size_t Room[kSharedKinds] = {0, 0, 0};  // the bytes the batch's small arrays of each kind take
};

size_t Padded4(size_t n) { return (n + 3) & ~size_t(3); }

bool Shared(const std::vector<uint8_t>& bytes) { return !bytes.empty() && bytes.size() < kOwnViewBytes; }

SharedViews PlanSharedViews(const std::vector<MeshData>& data) {
  SharedViews s;
  for (const MeshData& d : data)
    for (const PrimitiveData& p : d.Primitives) {
      if (Shared(p.Positions)) s.Room[kSharedVec3] += p.Positions.size();
      if (Shared(p.Normals)) s.Room[kSharedVec3] += p.Normals.size();
      if (Shared(p.TexCoords)) s.Room[kSharedVec2] += p.TexCoords.size();
      if (Shared(p.Indices)) s.Room[kSharedIndices] += Padded4(p.Indices.size());
    }
  return s;
}

// An accessor over `bytes` (released), in a shared view or a view of its own.
int AddArray(Document& doc, SharedViews& shared, SharedKind kind, std::vector<uint8_t>& bytes, uint32_t type,
             uint32_t count, const char* shape) {
  static const uint32_t kTargets[kSharedKinds] = {kArrayBuffer, kArrayBuffer, kElementArrayBuffer};
  // glTF wants the stride of a view that vertex attributes share (not of indices).
  static const uint32_t kStrides[kSharedKinds] = {12, 8, 0};
  if (!Shared(bytes)) return AddAccessor(doc, std::move(bytes), kTargets[kind], type, count, shape);
  if (shared.View[kind] < 0) {
    BufferView view;
    view.Target = kTargets[kind];
    view.Stride = kStrides[kind];
    view.Bytes.reserve(shared.Room[kind]);  // made once: it never grows by doubling
    doc.Views.push_back(std::move(view));
    shared.View[kind] = int(doc.Views.size() - 1);
  }
  std::vector<uint8_t>& out = doc.Views[size_t(shared.View[kind])].Bytes;
  Accessor a;
  a.View = shared.View[kind];
  a.ByteOffset = uint32_t(out.size());
  a.ComponentType = type;
  a.Count = count;
  a.Type = shape;
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.resize(Padded4(out.size()));  // the next array at a multiple of 4 (16-bit indices)
  std::vector<uint8_t>().swap(bytes);
  doc.Accessors.push_back(a);
  return int(doc.Accessors.size() - 1);
}

// What BuildMeshData needs of scene object `i`.
MeshInput InputOf(const Context& c, size_t i) {
  MeshInput in;
  in.Object = c.Scene.Objects[i];
  in.Groups = &c.Groups[i];
  const meshpeek::WholeMeshObject& details = meshpeek::ObjectDetails(c.Whole, i);
  in.SmoothingGroups = details.SmoothingGroups;
  in.SmoothingGroupCount = details.SmoothingGroupCount;
  // The object's own map, then the turn into glTF's axes and units.
  in.ToOutput = meshpeek::Multiply(OutputAxes(c.Space), MeshDataFromStored(c, i));
  bool mapped = HasMapping(*in.Object);
  for (const meshpeek::MaterialGroup& group : c.Groups[i]) {
    int material = group.MaterialIndex >= 0 ? c.MaterialOf[size_t(group.MaterialIndex)] : -1;
    if (!mapped && group.MaterialIndex >= 0 && c.UnmappedOf[size_t(group.MaterialIndex)] >= 0)
      material = c.UnmappedOf[size_t(group.MaterialIndex)];  // the rule's colour, without the texture
    in.Materials.push_back(material);
    in.WithTexCoords.push_back(mapped || (material >= 0 && c.MaterialTextured[size_t(material)]));
    in.WithNormals.push_back(c.Options.AllNormals || !Faceted(in, group));
  }
  return in;
}

// The document's arrays made as large as the meshes need, so that they
// never grow by doubling (which holds the old array beside the new one).
void ReserveMeshRecords(Context& c) {
  size_t meshes = 0, accessors = 0;
  for (size_t i = 0; i < c.Groups.size(); ++i) {
    if (c.Groups[i].empty()) continue;
    ++meshes;
    MeshInput in = InputOf(c, i);
    for (size_t g = 0; g < in.Materials.size(); ++g)
      accessors += 2 + (in.WithNormals[g] ? 1 : 0) + (in.WithTexCoords[g] ? 1 : 0);
  }
  c.Doc.Meshes.reserve(c.Doc.Meshes.size() + meshes);
  c.Doc.Accessors.reserve(c.Doc.Accessors.size() + accessors);
}

// Moves object `i`'s converted data into the document as its mesh.
void AddMesh(Context& c, size_t i, MeshData& d, SharedViews& shared) {
  const meshpeek::MeshObject& object = *c.Scene.Objects[i];
  std::string name = NameOf(object.Name);
  if (c.Groups[i].empty()) {
    c.Tell("no-faces", name, "the object has no faces to draw: no mesh is written for it");
    return;
  }
  if (d.NonFinitePositions > 0)
    c.Tell("non-finite", name, std::to_string(d.NonFinitePositions) + " vertices are not finite: written at the origin");
  if (d.NonFiniteTexCoords > 0)
    c.Tell("non-finite", name, std::to_string(d.NonFiniteTexCoords) + " mapping coordinates are not finite: written as 0");
  if (d.CornersWithoutNormal > 0)
    c.Tell("no-normal", name,
           std::to_string(d.CornersWithoutNormal) + " face corners have no normal (faces without area): given the up axis");
  Mesh mesh;
  mesh.Name = name;
  for (size_t g = 0; g < d.Primitives.size(); ++g) {
    PrimitiveData& p = d.Primitives[g];
    const meshpeek::MaterialGroup& group = c.Groups[i][g];
    if (group.MaterialIndex < 0 && !group.MaterialName.empty())
      c.Tell("material-missing", name,
             std::to_string(group.Faces.size()) + " faces name the material \"" + NameOf(group.MaterialName.c_str()) +
                 "\", which the file lacks: they get the default material");
    Primitive prim;
    prim.Material = p.Material;
    prim.Position = AddArray(c.Doc, shared, kSharedVec3, p.Positions, kFloat, p.VertexCount, "VEC3");
    Accessor& position = c.Doc.Accessors[size_t(prim.Position)];
    position.Min.assign(p.Min, p.Min + 3);
    position.Max.assign(p.Max, p.Max + 3);
    if (!p.Normals.empty()) prim.Normal = AddArray(c.Doc, shared, kSharedVec3, p.Normals, kFloat, p.VertexCount, "VEC3");
    if (!p.TexCoords.empty())
      prim.TexCoord = AddArray(c.Doc, shared, kSharedVec2, p.TexCoords, kFloat, p.VertexCount, "VEC2");
    prim.Indices = AddArray(c.Doc, shared, kSharedIndices, p.Indices, p.WideIndices ? kUnsignedInt : kUnsignedShort,
                            p.IndexCount, "SCALAR");
    mesh.Primitives.push_back(prim);
  }
  c.MeshOf[i] = int(c.Doc.Meshes.size());
  c.Doc.Meshes.push_back(std::move(mesh));
}

// Objects converted at once (in parallel): at most kMeshBatch, and beyond
// one object a thread at most kBatchFacesPerThread faces a thread. Their
// data is released before the next ones are converted, so that a scene
// never holds every object's at the same time.
constexpr size_t kMeshBatch = 64;
constexpr size_t kBatchFacesPerThread = 32768;

// The end of the batch that begins at object `first`.
size_t BatchEnd(const Context& c, size_t first) {
  size_t most = std::min(c.Groups.size(), first + kMeshBatch);
  size_t threads = std::max(1u, c.Threads);
  size_t faceRoom = kBatchFacesPerThread * threads, faces = 0, end = first;
  while (end < most) {
    size_t objectFaces = c.Scene.Objects[end]->Faces == nullptr ? 0 : c.Scene.Objects[end]->FaceCount;
    if (end - first >= threads && faces + objectFaces > faceRoom) break;
    faces += objectFaces;
    ++end;
  }
  return end;
}

}  // namespace

void BuildMeshes(Context& c) {
  size_t objects = c.Groups.size();
  c.MeshOf.assign(objects, -1);
  ReserveMeshRecords(c);
  for (size_t first = 0, end = 0; first < objects; first = end) {
    end = BatchEnd(c, first);
    size_t count = end - first;
    std::vector<MeshInput> inputs(count);
    std::vector<MeshData> data(count);
    for (size_t k = 0; k < count; ++k) inputs[k] = InputOf(c, first + k);
    meshpeek::tools::ParallelFor(count, c.Threads, [&](size_t k) {
      if (!c.Groups[first + k].empty()) data[k] = BuildMeshData(inputs[k]);
    });
    SharedViews shared = PlanSharedViews(data);
    for (size_t k = 0; k < count; ++k) {
      AddMesh(c, first + k, data[k], shared);
      data[k] = MeshData{};
      std::vector<meshpeek::MaterialGroup>().swap(c.Groups[first + k]);  // its last use
    }
  }
}

}  // namespace meshpeek::gltf
