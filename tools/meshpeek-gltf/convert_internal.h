// What the parts of the conversion share: the output space, the context of
// one conversion and the parts' entry points.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert.h"
#include "meshpeek/geometry.h"

namespace meshpeek::gltf {

// From the file's axes (Z up, file units) to glTF's (Y up, metres):
// (x, y, z) -> Scale * (x, z, -y). A file written Y-up (--up y) keeps its
// axes: (x, y, z) -> Scale * (x, y, z).
struct OutputSpace {
  double Scale = 1.0;
  bool YUp = false;
};

void OutputPoint(const OutputSpace& space, const meshpeek::Vec3d& p, double out[3]);
void OutputDirection(const OutputSpace& space, const meshpeek::Vec3d& d, double out[3]);
// A rotation as glTF's (x, y, z, w), turned into glTF's axes.
void OutputRotation(const OutputSpace& space, const meshpeek::Quaternion& q, double out[4]);
// Scale factors along the file's x, y, z as factors along glTF's x, y, z.
void OutputScale(const OutputSpace& space, const meshpeek::Vec3d& s, double out[3]);
// A file-axes matrix as the same map in glTF's axes and units: C·M·C⁻¹,
// translation times the scale.
meshpeek::Matrix4 OutputMatrix(const OutputSpace& space, const meshpeek::Matrix4& m);
// The map of a file point to its output point: Scale·C.
meshpeek::Matrix4 OutputAxes(const OutputSpace& space);

// A matrix split into translation, rotation and scale (glTF node fields).
struct Trs {
  double T[3], R[4], S[3];
  bool Exact;  // the matrix is a rotation and a scale along its axes (no shear) within 1e-5
};
Trs DecomposeTrs(const meshpeek::Matrix4& m);
meshpeek::Matrix4 ComposeTrs(const Trs& trs);
void SetNodeTrs(Node& node, const Trs& trs);

// A node that carries a camera or a spotlight and turns it to its target.
struct ViewNode {
  int Node;           // the glTF node
  bool Camera;        // a camera, else a spotlight
  size_t Index;       // into Scene::Cameras or Scene::Lights
  int PlacedBy;       // the keyframer node it hangs below, -1 for a root
  int PositionNode;   // the keyframer node that places it (-1: the editor's values)
  int TargetNode;     // the keyframer node of its target (-1: the editor's values)
};

struct Context {
  Context(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const ConvertOptions& options, Document& doc,
          Report& out)
      : Scene(scene), Whole(whole), Options(options), Doc(doc), Out(out) {}

  const meshpeek::Scene& Scene;
  const meshpeek::WholeScene* Whole;
  const ConvertOptions& Options;
  Document& Doc;
  Report& Out;
  OutputSpace Space;
  meshpeek::SceneGeometry Geometry;
  bool UseKeyframer = false;        // nodes from the keyframer, at the start frame
  double StartFrame = 0.0;
  unsigned Threads = 1;
  std::vector<std::vector<meshpeek::MaterialGroup>> Groups;  // per scene object
  std::vector<int> MaterialOf;      // glTF material per scene material, -1 when not written
  std::vector<bool> MaterialTextured;  // per glTF material: it samples a texture (needs TEXCOORD_0)
  std::vector<int> UnmappedOf;      // per scene material: its copy without textures for unmapped objects, -1
  std::vector<int> MeshOf;          // glTF mesh per scene object, -1 without
  // Per object not placed by the keyframer, its node and where its mesh's
  // data lie (OwnPlacement: the index into OwnPlacements, -1 for an object
  // a keyframer node places, whose data lie in its own space).
  struct Placement {
    meshpeek::Matrix4 MeshDataFromStored;  // stored vertices into the mesh's data (file axes)
    meshpeek::Matrix4 NodeMatrix;          // its node (file axes)
  };
  std::vector<int> OwnPlacement;
  std::vector<Placement> OwnPlacements;
  std::vector<int> NodeOf;          // glTF node per keyframer node
  std::vector<int> MeshHolderOf;    // glTF node holding the mesh of a keyframer node (itself or its pivot child), -1
  std::vector<ViewNode> Views;
  std::vector<bool> MovedUp;        // per glTF node: moved up by LimitNodeDepth (its animation is not written)

  void Tell(const char* kind, const std::string& name, const std::string& text) {
    Out.Items.push_back(ReportItem{kind, name, text});
  }
};

// Object `i`'s stored vertices into its mesh's data, and the matrix of the
// node that an object no keyframer node places gets (both file axes).
meshpeek::Matrix4 MeshDataFromStored(const Context& c, size_t i);
meshpeek::Matrix4 ObjectNodeMatrix(const Context& c, size_t i);

// A name of the file (Latin-1 bytes) as UTF-8.
std::string NameOf(const char* latin1);

// The local matrix (glTF axes and units) of view node `view` at `frame`,
// given every keyframer node's world matrix at that frame (file axes; empty
// without the keyframer).
meshpeek::Matrix4 ViewLocalMatrix(const Context& c, const ViewNode& view, const std::vector<meshpeek::Matrix4>& world,
                              double frame);

// Whether keyframer node `node`'s mesh holder mirrors local x: the node's
// own mirror (NodeMirrorsX) differs from its object's, which the mesh's
// data holds.
bool HolderMirrorsX(const Context& c, size_t node);

// Whether keyframer node `node` is an aiming camera's node with children:
// its glTF node then carries the aim (AimedLocalMatrix), so that what hangs
// below it lands where the file stores it.
bool CarriesAim(const Context& c, size_t node);
// The local matrix (glTF axes and units) of such a node at `frame`, given
// NodeWorldMatrices at that frame: its parent's child frame to its own
// (meshpeek::NodeChildFrame).
meshpeek::Matrix4 AimedLocalMatrix(const Context& c, const std::vector<meshpeek::Matrix4>& world, size_t node, double frame);

// Whether the object has mapping coordinates (some vertex's U or V not 0).
bool HasMapping(const meshpeek::MeshObject& object);

void BuildMaterials(Context& c);   // materials used by faces, their textures and images
void BuildMeshes(Context& c);      // one mesh per object with faces
void BuildNodes(Context& c);       // nodes, cameras, lights
void BuildAnimation(Context& c);   // the keyframer's tracks as channels

// The hierarchy's limit: nodes below level kMostNodeLevels (the roots are
// level 1) hang from their ancestor at level kMostNodeLevels - 1, with their
// world matrix at the start frame kept; their animation is not written
// (MovedUp), and the report says so.
constexpr int kMostNodeLevels = 64;
void LimitNodeDepth(Context& c);

// The options with each number out of its range replaced by its default (told).
ConvertOptions CheckedOptions(const ConvertOptions& options, Report& report);

// The samples the sampled channels may take in all: kFixedSamples, and
// kSamplesPerKey per key of the file, at most kMostSamples.
constexpr uint64_t kFixedSamples = uint64_t(1) << 16;
constexpr uint64_t kSamplesPerKey = 256;
constexpr uint64_t kMostSamples = uint64_t(1) << 22;
struct SampleBudget {
  uint64_t Keys = 0;     // every key of every track
  uint64_t Samples = 0;  // the budget
};
SampleBudget AnimationSampleBudget(const meshpeek::SceneGeometry& geometry);

// `v` as a float within [-limit, limit] (limit at most the largest float);
// `clamped` set when it was not (a NaN gives 0).
float ClampedFloat(double v, double limit, bool& clamped);
// Times made strictly increasing: each one not above the one before moved
// to the next float above it. Returns how many were moved.
size_t SpreadEqualTimes(std::vector<float>& times);
// The last look at the document: every float of every accessor, its
// bounds, and the numbers of nodes, cameras and lights made finite (told).
void MakeOutputFinite(Context& c);

}  // namespace meshpeek::gltf
