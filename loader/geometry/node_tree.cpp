/*
 * Rebuilds the node hierarchy from the nodes' parent fields and ties nodes to the objects, cameras
 * and lights they place. BuildNodeTree assigns kinds and ids, resolves parents and cuts loops
 * before it fills the child lists and the parents-first order, so these describe a forest.
 * BuildSceneNodeTree feeds it from the detailed records or, when those were not read, from the
 * scene's tracks, then matches names. Node indices equal track indices throughout.
 */
#include "meshpeek/node_tree.h"

#include <cstring>
#include <unordered_map>

namespace meshpeek {

namespace {

const uint16_t kNoParent = 0xFFFF;

// The parent of node `i` by its parent field; -1 for a root. `selfNamed` is
// set when the field names the node itself.
int ResolveParent(const NodeDescription& node, int i, const std::unordered_map<uint32_t, int>& byId,
                  const std::vector<int>& objectLike, bool& selfNamed) {
  selfNamed = false;
  if (node.ParentField == kNoParent) return -1;
  int parent = -1;
  // An id wins; failing that, the field counts as a position among the object-like nodes, so 2
  // with no such id means the third of them. If neither fits, the node is a root.
  auto found = byId.find(node.ParentField);
  if (found != byId.end())
    parent = found->second;
  else if (node.ParentField < objectLike.size())
    parent = objectLike[node.ParentField];
  // A link to itself is the shortest loop; it is cut here and reported through ParentCut like the
  // longer ones.
  if (parent == i) {
    selfNamed = true;
    return -1;
  }
  return parent;
}

// Cuts the link that closes each loop, walking up from every node in order.
void CutLoops(NodeTree& tree) {
  // If 0 hangs on 1, 1 on 2 and 2 on 0, the walk from 0 marks all three, finds 2's parent on the
  // same walk and cuts 2, which becomes the root above 1 and 0. No node is walked twice, so the
  // cost is linear.
  size_t n = tree.Nodes.size();
  enum : uint8_t { kUnseen, kOnWalk, kDone };
  std::vector<uint8_t> state(n, kUnseen);
  std::vector<int> walk;
  for (size_t start = 0; start < n; ++start) {
    walk.clear();
    int j = int(start);
    while (j >= 0 && state[j] == kUnseen) {
      state[j] = kOnWalk;
      walk.push_back(j);
      int parent = tree.Nodes[j].Parent;
      if (parent >= 0 && state[parent] == kOnWalk) {
        tree.Nodes[j].Parent = -1;
        tree.Nodes[j].ParentCut = true;
        break;
      }
      j = parent;
    }
    // Marked done once the walk ends: a later walk that meets these nodes has joined a settled
    // branch, not closed a loop.
    for (int w : walk) state[w] = kDone;
  }
}

// find leaves the map alone, where operator[] would add the missing name.
int LastByName(std::unordered_map<std::string, int>& index, const char* name) {
  auto found = index.find(name);
  return found == index.end() ? -1 : found->second;
}

}  // namespace

NodeKind NodeKindOfChunk(uint16_t chunk) {
  switch (chunk) {
    case 0xB001: return kAmbientNode;
    case 0xB002: return kObjectNode;
    case 0xB003: return kCameraNode;
    case 0xB004: return kCameraTargetNode;
    case 0xB005: return kOmniLightNode;
    case 0xB006: return kSpotTargetNode;
    case 0xB007: return kSpotLightNode;
    default: return kUnknownNode;
  }
}

uint16_t NodeChunkOfTrackType(uint8_t trackType) {
  switch (trackType) {
    case kObjectTrack: return 0xB002;
    case kCameraTrack: return 0xB003;
    case kCameraTargetTrack: return 0xB004;
    case kSpotlightTrack: return 0xB005;  // the scene's name for the omni light node
    case kSpotlightTargetTrack: return 0xB006;
    case kOmnilightTrack: return 0xB007;  // the scene's name for the spotlight node
    default: return 0;
  }
}

// Target and ambient nodes do not count, which fixes the positions ResolveParent looks up.
bool IsObjectLikeNode(NodeKind kind) {
  return kind == kObjectNode || kind == kCameraNode || kind == kOmniLightNode || kind == kSpotLightNode;
}

NodeTree BuildNodeTree(const NodeDescription* nodes, size_t count) {
  NodeTree tree;
  tree.Nodes.resize(count);
  std::unordered_map<uint32_t, int> byId;
  std::vector<int> objectLike;
  for (size_t i = 0; i < count; ++i) {
    NodeTreeNode& node = tree.Nodes[i];
    node.Kind = NodeKindOfChunk(nodes[i].Chunk);
    node.Id = nodes[i].HasId ? nodes[i].Id : nodes[i].NodeIndex;
    node.Parent = -1;
    node.ParentCut = false;
    byId.emplace(node.Id, int(i));  // the first node of an id keeps it
    if (IsObjectLikeNode(node.Kind)) objectLike.push_back(int(i));
  }
  // A second pass, since a parent may come after its child and both lookups need all nodes
  // entered.
  for (size_t i = 0; i < count; ++i) {
    bool selfNamed;
    tree.Nodes[i].Parent = ResolveParent(nodes[i], int(i), byId, objectLike, selfNamed);
    tree.Nodes[i].ParentCut = selfNamed;
  }
  CutLoops(tree);
  for (size_t i = 0; i < count; ++i) {
    const NodeTreeNode& node = tree.Nodes[i];
    if (node.ParentCut) tree.LoopsCut.push_back(int(i));
    if (node.Parent >= 0)
      tree.Nodes[node.Parent].Children.push_back(int(i));
    else
      tree.Roots.push_back(int(i));
  }
  // Breadth first from the roots: every parent before its children.
  tree.ParentsFirst = tree.Roots;
  // The list grows while it is read and serves as its own queue; without loops each node is added
  // once.
  for (size_t next = 0; next < tree.ParentsFirst.size(); ++next) {
    const std::vector<int>& children = tree.Nodes[tree.ParentsFirst[next]].Children;
    tree.ParentsFirst.insert(tree.ParentsFirst.end(), children.begin(), children.end());
  }
  return tree;
}

SceneNodeTree BuildSceneNodeTree(const Scene& scene, const WholeScene* whole) {
  size_t count = scene.Tracks == nullptr ? 0 : scene.TrackCount;
  const bool detailsRead = DetailsWereRead(whole);
  std::vector<NodeDescription> descriptions(count);
  for (size_t i = 0; i < count; ++i) {
    const Track& track = *scene.Tracks[i];
    NodeDescription& d = descriptions[i];
    d.Chunk = NodeChunkOfTrackType(track.TrackType);
    if (detailsRead) {
      const WholeNode& node = TrackDetails(whole, i);
      d.HasId = node.HasNodeId;
      d.Id = node.NodeId;
      d.NodeIndex = node.NodeIndex;
      // A node without a header becomes a root.
      d.ParentField = node.HasHeader ? node.Parent : kNoParent;
    } else {
      d.HasId = true;
      d.Id = track.TrackNumber;
      d.NodeIndex = uint32_t(i);
      d.ParentField = track.Parent;
    }
  }
  SceneNodeTree out;
  out.Tree = BuildNodeTree(descriptions.data(), count);

  std::unordered_map<std::string, int> objects, cameras, lights;
  // Overwriting makes the last record of a repeated name win.
  for (int i = 0; i < scene.ObjectCount && scene.Objects != nullptr; ++i) objects[scene.Objects[i]->Name] = i;
  for (int i = 0; i < scene.CameraCount && scene.Cameras != nullptr; ++i) cameras[scene.Cameras[i]->Name] = i;
  for (int i = 0; i < scene.LightCount && scene.Lights != nullptr; ++i) lights[scene.Lights[i]->Name] = i;
  out.NodesOfObject.resize(scene.Objects == nullptr ? 0 : scene.ObjectCount);
  out.Nodes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const Track& track = *scene.Tracks[i];
    SceneNode& node = out.Nodes[i];
    node.Kind = out.Tree.Nodes[i].Kind;
    node.Track = int(i);
    const WholeNode& details = TrackDetails(whole, i);
    node.Name = details.HasHeader ? details.Name : track.Name;
    node.InstanceName = details.InstanceName;
    // A dummy's name is not looked up among the objects, so its Object stays -1.
    node.Dummy = node.Kind == kObjectNode && std::strcmp(track.Name, "$$$DUMMY") == 0;
    node.Object = node.Kind == kObjectNode && !node.Dummy ? LastByName(objects, track.Name) : -1;
    node.Camera = node.Kind == kCameraNode || node.Kind == kCameraTargetNode ? LastByName(cameras, track.Name) : -1;
    bool light = node.Kind == kOmniLightNode || node.Kind == kSpotLightNode || node.Kind == kSpotTargetNode;
    node.Light = light ? LastByName(lights, track.Name) : -1;
    node.Instance = -1;
    if (node.Object >= 0) {
      // The instance number is the count of nodes already found for the object: 0 for the first,
      // which StoredToWorldMatrix takes when no node is named.
      node.Instance = int(out.NodesOfObject[node.Object].size());
      out.NodesOfObject[node.Object].push_back(int(i));
    }
  }
  return out;
}

}  // namespace meshpeek
