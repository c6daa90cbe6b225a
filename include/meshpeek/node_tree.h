// The keyframer's node tree: parents resolved, children, dummies, instances
// of one mesh, and loops in the parent chain cut and reported.
//
// Nodes are the keyframer's node chunks B002..B007, one per scene track, in
// track order (node i is Scene::Tracks[i]). The ambient node (B001) holds
// only a colour track and is no part of the tree; it does count among "all
// nodes" for the ids of nodes without an id chunk.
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

namespace meshpeek {

// What a node is, by the chunk that made it. (The scene's TrackType names
// B005 "spotlight" and B007 "omnilight"; by the format's meaning B005 is the
// omni light node and B007 the spotlight node, which is what these say.)
enum NodeKind : uint8_t {
  kUnknownNode = 0,
  kAmbientNode,       // B001
  kObjectNode,        // B002: a mesh instance or a dummy
  kCameraNode,        // B003
  kCameraTargetNode,  // B004
  kOmniLightNode,     // B005
  kSpotTargetNode,    // B006
  kSpotLightNode,     // B007
};

// The kind of the node chunk `chunk` (0xB001..0xB007); kUnknownNode otherwise.
L3DS_API NodeKind NodeKindOfChunk(uint16_t chunk);
// The node chunk identifier that made a scene track of `trackType` (kObjectTrack
// → 0xB002, kSpotlightTrack → 0xB005, kOmnilightTrack → 0xB007, ...); 0 for
// another value.
L3DS_API uint16_t NodeChunkOfTrackType(uint8_t trackType);
// Whether nodes of this kind take part in the position fallback for parents:
// object, camera, omni light and spotlight nodes (not targets, not ambient).
L3DS_API bool IsObjectLikeNode(NodeKind kind);

// One node as the file describes it: the input of BuildNodeTree.
struct NodeDescription {
  uint16_t Chunk;      // 0xB002..0xB007
  bool HasId;          // a B030 chunk was present
  uint16_t Id;         // its value
  uint32_t NodeIndex;  // position among all node chunks B001..B007 of the file
  uint16_t ParentField;  // B010's parent word, 0xFFFF for none
};

struct NodeTreeNode {
  NodeKind Kind;
  uint32_t Id;          // B030, or NodeIndex when the node has none
  int Parent;           // index into NodeTree::Nodes; -1 for a root
  std::vector<int> Children;  // in node order
  bool ParentCut;       // its parent link closed a loop and was cut: it is a root
};

struct NodeTree {
  std::vector<NodeTreeNode> Nodes;
  std::vector<int> Roots;     // in node order
  std::vector<int> LoopsCut;  // nodes whose parent link was cut, in node order
  // Index of each node in an order where every parent precedes its children
  // (node order within each level of nesting is kept for roots).
  std::vector<int> ParentsFirst;
};

// Resolves the parents of `count` nodes: the parent field names the node
// whose id (B030, or NodeIndex without one) equals it, the first such node in
// order; when no node has that id, the field is the position among the
// object-like nodes (see IsObjectLikeNode) in order; 0xFFFF, a field naming
// neither, and a node naming itself by id are roots (the last counts as a
// loop cut). Loops are found walking up from each node in order; the link
// that closes a loop (from the node whose parent is already on the walk) is
// cut and the node reported in LoopsCut. Linear in `count` (plus sorting).
L3DS_API NodeTree BuildNodeTree(const NodeDescription* nodes, size_t count);

// What the node tree of a scene adds about each node's content.
struct SceneNode {
  NodeKind Kind;
  int Track;        // index into Scene::Tracks (equal to the node's index)
  std::string Name;          // B010 name, in full when the whole scene is given, else the track's
  std::string InstanceName;  // B011; empty without one (or without the whole scene)
  bool Dummy;       // an object node named "$$$DUMMY": a transform-only group
  int Object;       // object node: index into Scene::Objects of the mesh it places, -1 for none
  int Camera;       // camera and camera target nodes: index into Scene::Cameras, -1 for none
  int Light;        // light, spotlight and spot target nodes: index into Scene::Lights, -1 for none
  int Instance;     // 0 for the first node of its mesh, 1 for the second, ...; -1 without a mesh
};

struct SceneNodeTree {
  NodeTree Tree;
  std::vector<SceneNode> Nodes;  // beside Tree.Nodes
  // Per Scene::Objects index: the object nodes that place it, in order
  // (more than one: instances of one mesh).
  std::vector<std::vector<int>> NodesOfObject;
};

// The node tree of a scene. `whole` (may be nullptr) gives the ids with
// their presence, the parent words as read, node positions among all node
// chunks, full names and instance names; without it, the track's
// TrackNumber is its id (a track whose file had no id chunk then has id 0),
// its Parent the parent field and its position among tracks its NodeIndex.
// Meshes, cameras and lights are found by name (exact bytes; the last record
// of a name, as the scene's own links do; B011's name is not used for it).
L3DS_API SceneNodeTree BuildSceneNodeTree(const Scene& scene, const WholeScene* whole);

}  // namespace meshpeek
