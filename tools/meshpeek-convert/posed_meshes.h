// The meshes of a loaded scene placed once, for the formats that hold
// geometry only (OBJ, STL, PLY): every copy of every mesh in the world
// pose, in the output's axes and units, with its usable faces, their corner
// normals and the material of each face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meshpeek/geometry.h"
#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"
#include "convert_report.h"
#include "formats.h"

namespace meshpeek::convert {

// Where the output's up axis points: Y (OBJ, PLY, as glTF) or Z (STL, as
// printers' slicers take it).
enum class OutputUp : uint8_t { Y, Z };

constexpr uint64_t kLeastCopyAllowance = uint64_t(1) << 16;

struct PoseRequest {
  bool MeshPose = false;   // every mesh as stored, the keyframer ignored
  bool FileYUp = false;    // --up y: the file was written Y-up
  OutputUp Up = OutputUp::Y;
  double Scale = 1.0;      // output units per file unit
  // Vertices plus faces that the copies may hold beyond what the meshes
  // store (the file's size in bytes, at least kLeastCopyAllowance): copies
  // past it are left out and reported, so that a small file naming a big
  // mesh from many nodes gives an output in proportion to it.
  uint64_t CopyAllowance = 0;
  bool CornerNormals = true;  // false: MeshCopy::Normals stays empty (a format of face normals only)
  unsigned Threads = 1;       // for the objects' faces and normals
};

struct MeshCopy {
  size_t Object = 0;         // position in Scene::Objects
  std::string Name;          // the object's name, UTF-8 (as the file has it; writers make it safe)
  bool Mapped = false;       // the mesh has mapping coordinates
  std::vector<Vec3d> Positions;  // one per stored vertex, output axes and units
  std::vector<float> Uvs;        // two per stored vertex, as stored (v up)
  std::vector<Triangle> Faces;   // the usable faces, counter-clockwise seen from outside
  std::vector<Vec3d> Normals;    // three unit normals per face (output axes), from the smoothing groups; empty unless asked for
  std::vector<int> FaceMaterial; // per face: index into Scene::Materials, -1 for none
};

struct PosedScene {
  std::vector<MeshCopy> Copies;
  uint64_t Vertices = 0, Triangles = 0;
};

// The copies of every mesh: one per keyframer node that places it and is
// not hidden at the keyframer's start frame (the world pose of
// meshpeek-gltf's default), one as stored when no node places it, the file
// has no keyframer or `request.MeshPose`; none for an object flagged
// hidden. Problems (faces left out, copies beyond the limit, hidden meshes)
// go to `report`.
PosedScene PoseMeshes(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const PoseRequest& request,
                      Report& report);

// The pose request of `job` for an output whose up axis is `up`: the
// options' scale, times the file's master scale when asked and in range
// (as meshpeek-gltf applies it; else reported).
PoseRequest PoseRequestOf(const Job& job, OutputUp up, Report& report);

// The unit normal of the triangle a, b, c (counter-clockwise seen from its
// front); zero for one without area.
Vec3d FaceNormal(const Vec3d& a, const Vec3d& b, const Vec3d& c);

}  // namespace meshpeek::convert
