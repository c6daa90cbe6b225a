// The writers of the formats that hold the posed meshes alone: binary STL
// and binary little-endian PLY (OBJ is obj_writer.cpp).
#include <algorithm>
#include <cmath>

#include "formats.h"
#include "material_rule.h"
#include "parallel_for.h"
#include "posed_meshes.h"
#include "text_output.h"

namespace meshpeek::convert {

// The pose request of `job` for an output whose up axis is `up`: the
// options' scale, times the file's master scale when asked and in range
// (as meshpeek-gltf applies it).
PoseRequest PoseRequestOf(const Job& job, OutputUp up, Report& report) {
  const meshpeek::gltf::ConvertOptions& o = job.Options.Gltf;
  PoseRequest request;
  request.MeshPose = o.MeshPose;
  request.FileYUp = o.YUp;
  request.Up = up;
  request.CopyAllowance = job.Input.Bytes;
  // Zero threads means no choice was made: one per core then, at most 16.
  request.Threads = o.Threads != 0 ? o.Threads : std::min(16u, meshpeek::tools::CoreCount());
  // A scale out of range falls back to 1. Parse refuses such a value already; this guards callers
  // that fill the options themselves.
  request.Scale = meshpeek::gltf::InRange(o.Scale, meshpeek::gltf::kSmallestScale, meshpeek::gltf::kLargestScale) ? o.Scale : 1.0;
  if (o.ApplyMasterScale) {
    const meshpeek::WholeScene* whole = job.Input.Whole;
    // A file without a master scale counts as 1, which leaves the scale as it is and adds no
    // remark.
    double master = whole != nullptr && whole->Settings.HasMasterScale ? whole->Settings.MasterScale : 1.0;
    // The product is checked, not the master scale alone: scale 1000 with master scale 10000 would
    // give 1e7, past 1e6, so 1000 is kept and the report says so.
    if (std::isfinite(master) && master > 0.0 &&
        meshpeek::gltf::InRange(request.Scale * master, meshpeek::gltf::kSmallestScale, meshpeek::gltf::kLargestScale))
      request.Scale *= master;
    else
      Tell(report, "master-scale", "", "the master scale is not a positive number, or would make the scale leave 1e-6 to 1e6: it is not applied");
  }
  return request;
}

namespace {

// 80 bytes that do not begin with "solid", which would make readers take the
// file for ASCII STL.
const char kStlHeader[] = "binary STL written by meshpeek-convert, Z up";

}  // namespace

// The file is an 80-byte header, a 4-byte count and 50 bytes per triangle, so 100 triangles make
// 5084 bytes. When the output can't be opened the body is skipped, and CloseBlocks decides what is
// returned.
bool WriteStl(const Job& job, Report& report, std::string& error) {
  PoseRequest request = PoseRequestOf(job, OutputUp::Z, report);
  request.CornerNormals = false;  // one normal per triangle, its face's
  PosedScene posed = PoseMeshes(job.Input.Scene, job.Input.Whole, request, report);
  BlockOutput out;
  if (OpenBlocks(out, job.Output)) {
    char header[80] = {};
    // The text goes in without its closing zero, and the rest of the 80 bytes stays zero. A longer
    // kStlHeader must still fit in 80.
    std::memcpy(header, kStlHeader, sizeof kStlHeader - 1);
    PutBytes(out, header, sizeof header);
    // The count is a 32-bit word: a scene past it (tens of gigabytes of
    // file) gets its first 2^32 - 1 triangles.
    uint64_t left = std::min<uint64_t>(posed.Triangles, 0xFFFFFFFFu);
    PutU32(out, uint32_t(left));
    for (const MeshCopy& copy : posed.Copies) {
      for (const meshpeek::Triangle& t : copy.Faces) {
        // This break leaves only the inner loop; the copies that follow stop at their first face
        // in the same way. So no more records are written than the count announced.
        if (left == 0) break;
        --left;
        const Vec3d corners[3] = {copy.Positions[t.A], copy.Positions[t.B], copy.Positions[t.C]};
        Vec3d n = FaceNormal(corners[0], corners[1], corners[2]);
        const double values[12] = {n.X, n.Y, n.Z, corners[0].X, corners[0].Y, corners[0].Z, corners[1].X,
                                   corners[1].Y, corners[1].Z, corners[2].X, corners[2].Y, corners[2].Z};
        char record[50] = {};  // 12 floats, then the attribute word 0
        // The normal fills bytes 0 to 11 and the corners follow from byte 12, ending at 47; bytes
        // 48 and 49 are the attribute word.
        for (int i = 0; i < 12; ++i) PutF32Bytes(float(values[i]), record + 4 * i);
        PutBytes(out, record, sizeof record);
      }
    }
  }
  if (!CloseBlocks(out, error)) return false;
  report.Objects = posed.Copies.size();
  report.Triangles = posed.Triangles;
  // STL shares no corners: 12 triangles are 36 vertices.
  report.Vertices = 3 * posed.Triangles;
  return true;
}

namespace {

// Vertices are compared with memcmp, so the struct must have no padding: 8 floats and 4 bytes make
// 36 bytes. A new member has to keep that, and needs its place in WritePly's header and record.
struct PlyVertex {
  float Position[3], Normal[3], Uv[2];
  uint8_t Colour[4];
};

uint8_t ColourByte(float value) {
  // Written as a negated test so that NaN gives 0 as well; converting NaN to an integer would be
  // undefined. Further down, 0.5 gives 127.5, which lround takes to 128.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint8_t(std::lround(value * 255.0f));
}

// A copy's faces as PLY vertices and triangles: one vertex per stored
// vertex, normal and material, so that corners of one vertex share it where
// their normal and colour agree.
void AddPlyCopy(const MeshCopy& copy, const std::vector<meshpeek::tools::FaceLook>& looks,
                const meshpeek::tools::FaceLook& none, std::vector<PlyVertex>& vertices, std::vector<uint32_t>& corners) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // For each stored vertex, the index of the PLY vertex made from it last. Only that one is
  // compared, so a vertex whose corners alternate between two colours A, B, A is written three
  // times; the search stays constant in time for that. The list is new for each copy, so copies
  // don't share vertices.
  std::vector<uint32_t> last(copy.Positions.size(), kNone);
  for (size_t f = 0; f < copy.Faces.size(); ++f) {
    int material = copy.FaceMaterial[f];
    // A face without a material, or with an index past the list, gets the look of no material.
    const meshpeek::tools::FaceLook& look = material >= 0 && size_t(material) < looks.size() ? looks[size_t(material)] : none;
    const uint32_t stored[3] = {copy.Faces[f].A, copy.Faces[f].B, copy.Faces[f].C};
    for (int k = 0; k < 3; ++k) {
      // Normals are stored per face corner, positions and mapping coordinates per stored vertex:
      // corner 1 of face 2 reads Normals[7]. The pose request must therefore have corner normals
      // on.
      const Vec3d& n = copy.Normals[3 * f + size_t(k)];
      PlyVertex v;
      const Vec3d& p = copy.Positions[stored[k]];
      const double position[3] = {p.X, p.Y, p.Z}, normal[3] = {n.X, n.Y, n.Z};
      for (int i = 0; i < 3; ++i) {
        // NaN, or a double too large for a float, becomes 0, so that positions in the file are
        // finite.
        v.Position[i] = std::isfinite(float(position[i])) ? float(position[i]) : 0.0f;
        v.Normal[i] = float(normal[i]);
        v.Colour[i] = ColourByte(look.Colour[i]);
      }
      v.Colour[3] = ColourByte(look.Opacity);
      v.Uv[0] = copy.Uvs[2 * stored[k]];
      v.Uv[1] = copy.Uvs[2 * stored[k] + 1];
      uint32_t& previous = last[stored[k]];
      // The bytes are compared, not the values: 0 and -0 count as different, and the only cost is
      // one more vertex.
      if (previous != kNone && std::memcmp(&vertices[previous], &v, sizeof v) == 0) {
        corners.push_back(previous);
        continue;
      }
      // The size before push_back is the new vertex's index. It counts the vertices of earlier
      // copies too, as the file has one vertex list. Through the reference it also updates the
      // entry in last.
      previous = uint32_t(vertices.size());
      vertices.push_back(v);
      corners.push_back(previous);
    }
  }
}

}  // namespace

bool WritePly(const Job& job, Report& report, std::string& error) {
  const meshpeek::Scene& scene = job.Input.Scene;
  PosedScene posed = PoseMeshes(scene, job.Input.Whole, PoseRequestOf(job, OutputUp::Y, report), report);
  std::vector<meshpeek::tools::FaceLook> looks;
  for (size_t m = 0; m < scene.MaterialCount; ++m) looks.push_back(meshpeek::tools::LookOfMaterial(scene, job.Input.Whole, int(m)));
  meshpeek::tools::FaceLook none = meshpeek::tools::LookOfMaterial(scene, job.Input.Whole, -1);
  std::vector<PlyVertex> vertices;
  std::vector<uint32_t> corners;
  // All copies are gathered before the output is opened, because the header states the vertex and
  // face counts ahead of the data.
  for (const MeshCopy& copy : posed.Copies) AddPlyCopy(copy, looks, none, vertices, corners);

  BlockOutput out;
  if (OpenBlocks(out, job.Output)) {
    // The order and types of the properties here must match the records below byte for byte: eight
    // floats, then four colour bytes, and per face one count byte and three 32-bit indices.
    Put(out, "ply\nformat binary_little_endian 1.0\ncomment written by meshpeek-convert, Y up\nelement vertex " +
                 std::to_string(vertices.size()) +
                 "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\n"
                 "property float nz\nproperty float s\nproperty float t\nproperty uchar red\nproperty uchar green\n"
                 "property uchar blue\nproperty uchar alpha\nelement face " + std::to_string(corners.size() / 3) +
                 "\nproperty list uchar uint vertex_indices\nend_header\n");
    for (const PlyVertex& v : vertices) {
      char record[36];
      const float values[8] = {v.Position[0], v.Position[1], v.Position[2], v.Normal[0],
                               v.Normal[1],   v.Normal[2],   v.Uv[0],       v.Uv[1]};
      for (int i = 0; i < 8; ++i) PutF32Bytes(values[i], record + 4 * i);
      std::memcpy(record + 32, v.Colour, 4);
      PutBytes(out, record, sizeof record);
    }
    for (size_t i = 0; i < corners.size(); i += 3) {
      char record[13] = {3};
      // The leading 3 is the list's length. The indices are split by shifts, so they come out
      // little-endian on any machine: 258 is written as 2, 1, 0, 0.
      for (size_t k = 0; k < 3; ++k)
        for (size_t b = 0; b < 4; ++b) record[1 + 4 * k + b] = char((corners[i + k] >> (8 * b)) & 0xFF);
      PutBytes(out, record, sizeof record);
    }
  }
  if (!CloseBlocks(out, error)) return false;
  report.Objects = posed.Copies.size();
  report.Triangles = posed.Triangles;
  report.Vertices = vertices.size();
  report.Materials = scene.MaterialCount;
  return true;
}

}  // namespace meshpeek::convert
