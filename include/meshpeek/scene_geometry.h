// Transforms of a loaded scene: mesh matrices, every node's local and world
// matrix at any real-valued frame, hide states, the world positions of a
// mesh's vertices, cameras' fields of view and view matrices, spotlight cones.
//
//   meshpeek::SceneGeometry geometry = meshpeek::PrepareSceneGeometry(*scene, whole);  // whole may be nullptr
//   std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(geometry, 12.5);
//   std::vector<meshpeek::Vec3d> points = meshpeek::MeshWorldVertices(*scene, geometry, 0, -1, 12.5);
//
// Axes: every matrix, position and direction here is in the FILE's axes
// (right-handed, Z up); use ExchangeYZ / SceneFromFile to store results in
// the scene's convention. Matrices are row-major for column vectors (see
// geometry_math.h). Frames are doubles in the file's frame numbers (the
// scene's keys carry the low 16 bits of them).
//
// The rules:
// - Node local matrix: object nodes (meshes and dummies) T(position)·R(rotation)·
//   S(scale) from their tracks (no keys: position 0, no rotation, scale 1);
//   camera, light and target nodes T(position) only, their position without
//   keys being the record's own (4700 position or target, 4600 position,
//   4610 target).
// - World matrix: W = W_parent·L (the parent's pivot is not inherited).
// - A mesh vertex: world = W(t)·T(−pivot)·X·M⁻¹·v_file, with M the mesh
//   matrix (4160; identity when missing or singular) and X the mirror of
//   local x where the determinants of M and of the node's W at the start
//   frame differ in sign (else identity). Stored vertices are the world at
//   modelling time, so W(start)·T(−pivot)·X·M⁻¹ is about the identity: a
//   node of rotation and positive scale under a mirroring M needs X; a node
//   whose keys hold the mirror already (a negative scale key, often on a
//   parent dummy) must not get it twice. See MirrorsLocalX.
// - A scene without keyframer nodes, and a mesh that no node places, keep
//   their vertices as stored (world = M·X, local = X·M⁻¹·v, X the identity:
//   M itself places them).
//
// Header usable from C++11.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export.h"
#include "scene3ds.h"
#include "details.h"
#include "animation.h"
#include "geometry_math.h"
#include "node_tree.h"

namespace meshpeek {

// Something the geometry found worth telling: reported once per thing.
enum GeometryIssueKind : uint8_t {
  kIssueFacesLeftOut = 1,   // Index: object; Count: faces naming a vertex beyond the list
  kIssueLoopCut = 2,        // Index: node whose parent link closed a loop
  kIssueMirroredMesh = 3,   // Index: object whose mesh matrix has a negative determinant
  kIssueUnusableMatrix = 4, // Index: object whose mesh matrix is singular or not finite (identity used)
  kIssueTextureNotFound = 5,  // Index: material (see textures.h)
};

struct GeometryIssue {
  GeometryIssueKind Kind;
  int Index;
  uint32_t Count;
  std::string Text;  // one line of English, naming the record
};

// How one mesh object's stored vertices relate to its own space.
struct MeshPlacement {
  // Whether the file had a whole mesh matrix. Known from the whole scene;
  // without it, a matrix of all zeros (what the scene holds when the chunk is
  // missing) counts as missing.
  bool HasMatrix;
  bool Mirrored;        // local x mirrored (X): see the rules above; its first node decides
  bool Unusable;        // singular or not finite: identity used instead
  Matrix4 MeshMatrix;   // M, file's axes; identity when missing or unusable
  std::vector<uint32_t> FacesLeftOut;  // see FacesLeftOut() in mesh_faces.h
};

// X·M⁻¹ of a placement: a stored vertex into the object's own space
// (worked out from MeshMatrix and Mirrored on each call).
L3DS_API Matrix4 ObjectFromStored(const MeshPlacement& placement);

// M·X of a placement: the inverse of ObjectFromStored.
L3DS_API Matrix4 StoredFromObject(const MeshPlacement& placement);

// The mesh matrix of a scene object in the file's axes: from its details'
// raw 4160 floats when `wholeObject` is given (ObjectDetails), else (details
// not read) from the scene's exchanged Rotation and Translation.
// Point = x·X + y·Y + z·Z + O. Local x
// is mirrored when M mirrors and `nodeMirrors` is false, or the other way
// round (MirrorsLocalX): `nodeMirrors` tells whether the node that places
// the object mirrors at the start frame.
L3DS_API MeshPlacement PlaceMesh(const MeshObject& object, const WholeMeshObject* wholeObject, bool nodeMirrors = false);

// The mirror rule, the one every tool uses: local x is mirrored exactly
// where the mesh matrix's determinant and the placing node's world matrix's
// determinant at the start frame differ in sign. A node determinant of 0 or
// not finite counts as not mirroring.
L3DS_API bool MirrorsLocalX(double meshDeterminant, double nodeDeterminant);

// The frame a scene's keyframer starts at: the active segment's start
// (B008, read by the whole scene) when the file has one, else the scene's
// StartFrame. `whole` may be nullptr.
L3DS_API double KeyframerStartFrame(const Scene& scene, const WholeScene* whole);

// The scalar tracks of a camera's or a light's node (degrees, value in X),
// kept only for the nodes where one of them has keys.
struct NodeViewTracks {
  VectorCurve Roll, Fov, Hotspot, Falloff;
};

// The prepared tracks of one node, values in the file's axes.
struct NodeMotion {
  Vec3d Pivot;          // B013, file's axes
  Vec3d RestPosition;   // the position without position keys (see the rules above)
  VectorCurve Position, Scale;
  RotationCurve Rotation;
  std::vector<double> HideFrames;
  uint16_t HideFlags;
  int32_t ViewTracks;   // index into SceneGeometry::ViewTracks; -1 when none of them has keys
};

struct SceneGeometry {
  bool HasKeyframer;  // the scene has tracks (keyframer nodes)
  SceneNodeTree Nodes;
  std::vector<NodeMotion> Motion;     // beside Nodes
  std::vector<NodeViewTracks> ViewTracks;  // of the nodes that have them (NodeMotion::ViewTracks)
  std::vector<MeshPlacement> Meshes;  // beside Scene::Objects
  double StartFrame;                  // KeyframerStartFrame: where the mirror rule looks
  // Beside Nodes: 1 where the node places a mesh whose local x it mirrors
  // (MirrorsLocalX with the node's own world matrix at StartFrame); an
  // instance may differ from its object's first node (Meshes[].Mirrored).
  std::vector<char> NodeMirrorsX;
  std::vector<GeometryIssue> Issues;  // faces left out, loops cut, mirrored and unusable matrices
  // Per node: for a camera's position node, its target node (−1 for none,
  // and for every other node) and the camera's roll without roll keys
  // (degrees). The nodes below a camera's node hang in its aim.
  std::vector<int> AimTarget;
  std::vector<double> AimRestRoll;
};

// Everything the functions below need, computed once: the node tree, each
// node's curves (track flags, hide keys, hotspot/falloff keys and light
// positions from `whole`; without it, no flags and no hide keys), each mesh's
// placement. `whole` may be nullptr; when given it must be the whole scene
// of the same load.
L3DS_API SceneGeometry PrepareSceneGeometry(const Scene& scene, const WholeScene* whole);

// Node `node`'s roll, field-of-view, hotspot and falloff tracks: four
// curves without keys (and without flags) when it has none of them, or for
// an index out of range.
L3DS_API const NodeViewTracks& ViewTracksOf(const SceneGeometry& geometry, size_t node);

// Node `node`'s local matrix at `frame` (see the rules above); identity for
// an index out of range.
L3DS_API Matrix4 NodeLocalMatrix(const SceneGeometry& geometry, size_t node, double frame);

// Every node's world matrix at `frame`, beside geometry.Nodes.
L3DS_API std::vector<Matrix4> NodeWorldMatrices(const SceneGeometry& geometry, double frame);

// The frame node `node`'s children hang in, given NodeWorldMatrices at
// `frame`: its world matrix, but for an aiming camera's node its position
// turned to its target with its roll (the camera looks along its own −Z,
// +Y up). Identity for an index out of range.
L3DS_API Matrix4 NodeChildFrame(const SceneGeometry& geometry, const std::vector<Matrix4>& world, size_t node,
                                double frame);

// Whether node `node` is hidden at `frame` by its own hide track (a hidden
// parent does not hide its children here). False for an index out of range.
L3DS_API bool NodeHidden(const SceneGeometry& geometry, size_t node, double frame);

// The matrix that takes object `object`'s stored vertices to the world at
// the time of `world` (NodeWorldMatrices at some frame): W·T(−pivot)·X·M⁻¹
// of node `node` (X its own: NodeMirrorsX), or of the object's first node
// when `node` is -1. Identity
// (the vertices as stored) when the scene has no keyframer, no node places
// the object, `node` does not place this object, or `object` is out of range.
L3DS_API Matrix4 StoredToWorldMatrix(const SceneGeometry& geometry, size_t object, int node,
                                     const std::vector<Matrix4>& world);

// The world positions (file's axes) of object `object`'s vertices at
// `frame`, placed by node `node` (-1: its first node), per
// StoredToWorldMatrix. Empty for an object out of range.
L3DS_API std::vector<Vec3d> MeshWorldVertices(const Scene& scene, const SceneGeometry& geometry, size_t object, int node,
                                              double frame);

// Horizontal field of view in degrees of a lens of `lens` mm on 36 mm wide
// film: 2·atan(18/lens); 45 for a lens ≤ 0, NaN or infinite.
L3DS_API double HorizontalFieldOfView(double lens);

// A spotlight's cone: full angles in degrees, Falloff ≥ Hotspot (exchanged
// when the file has them the other way round, and Swapped set).
struct SpotCone {
  double Hotspot, Falloff;
  bool Swapped;
};
L3DS_API SpotCone MakeSpotCone(double hotspot, double falloff);

// The view matrix (world → camera) of a camera at `position` looking at
// `target` with `rollDegrees` of roll, all in the file's axes. The camera
// looks along its own −Z with +Y up and +X right (the usual view-space
// convention). Before roll, up is the world's +Z (−X when looking straight
// along Z, +Y as the view direction when position equals target); a positive
// roll turns the camera clockwise about its view direction as seen from
// behind it (up leans to the right).
L3DS_API Matrix4 LookAtViewMatrix(const Vec3d& position, const Vec3d& target, double rollDegrees);

struct CameraView {
  Vec3d Position, Target;  // world, file's axes
  double Roll;             // degrees
  double FieldOfView;      // horizontal, degrees: the FOV track's value when it has keys, else from the lens
  Matrix4 View;            // LookAtViewMatrix of the above
  Matrix4 CameraToWorld;   // its inverse
};

// Camera `camera` at `frame`: its position and target from its camera and
// target nodes' world matrices when it has them (Camera::PositionTrack,
// TargetTrack), else the 4700 values; roll from the camera node's roll track
// when it has keys, else the 4700 roll. An index out of range gives a camera
// at the origin looking along +Y with a 45° field.
L3DS_API CameraView CameraViewAt(const Scene& scene, const SceneGeometry& geometry, size_t camera, double frame);

struct SpotlightView {
  Vec3d Position, Target;  // world, file's axes
  SpotCone Cone;           // from the hotspot/falloff tracks when they have keys, else the 4610 values
  double Roll;             // degrees: roll track, else 4656
};

// Light `light` as a spotlight at `frame`, from its spotlight and spot target
// nodes (found by name) and the whole scene's 4610 values. False (and `view`
// untouched) when `whole` is nullptr, the light is out of range or not a spot.
L3DS_API bool SpotlightAt(const Scene& scene, const WholeScene* whole, const SceneGeometry& geometry, size_t light,
                          double frame, SpotlightView& view);

}  // namespace meshpeek
