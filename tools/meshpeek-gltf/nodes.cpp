// Nodes: the keyframer's node tree at the start frame (or one node per
// object in the modelling pose), cameras and lights looking at their targets.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "convert_internal.h"

namespace meshpeek::gltf {

namespace {

using meshpeek::Matrix4;
using meshpeek::Vec3d;

const double kPi = 3.14159265358979323846;

// Detail records go through the same FileFromScene step as the scene's own vectors, so positions
// from either source can be mixed in ViewLocalMatrix.
Vec3d FileFromWhole(const meshpeek::Vector3& v) { return meshpeek::FileFromScene(meshpeek::Vector3{v.X, v.Y, v.Z}); }

// The node matrix (glTF) of something whose own frame looks along −Z with
// +Y up, from its frame-to-world matrix in the file's axes: C·M, translation scaled.
Matrix4 FrameToOutput(const OutputSpace& space, const Matrix4& frameToWorld) {
  // Only the world side is turned, because the frame itself already follows glTF's camera
  // convention. The translation column takes the scale here and OutputAxes is given a scale of
  // 1.0, so the scale enters once: with Scale 0.01 a translation of 250 becomes 2.5 and the
  // rotation part is untouched.
  Matrix4 m = frameToWorld;
  for (int r = 0; r < 3; ++r) m.M[r][3] *= space.Scale;
  return meshpeek::Multiply(OutputAxes(OutputSpace{1.0, space.YUp}), m);
}

// The values come from a fresh Node, so the identity is defined only by that type's defaults.
// Name, mesh and children of the node are kept.
void ResetTrs(Node& node) {
  const Node plain;
  std::copy(std::begin(plain.Translation), std::end(plain.Translation), node.Translation);
  std::copy(std::begin(plain.Rotation), std::end(plain.Rotation), node.Rotation);
  std::copy(std::begin(plain.Scale), std::end(plain.Scale), node.Scale);
}

bool Finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Node fields from a matrix; what is not finite is left at its default and told.
void SetFromMatrix(Context& c, Node& node, const Matrix4& m) {
  Trs trs = DecomposeTrs(m);
  SetNodeTrs(node, trs);
  // One bad part resets translation, rotation and scale together, so a node never keeps half of a
  // broken transform.
  if (!Finite3(node.Translation) || !Finite3(node.Scale) || !std::isfinite(node.Rotation[3])) {
    ResetTrs(node);
    c.Tell("non-finite", node.Name, "its transform is not finite: the identity is written");
  }
}

// A dummy with an instance name takes that name alone. Another node joins the two, so "Wheel" with
// instance "left" becomes "Wheel.left", and a node without an instance name keeps its plain name.
std::string NodeName(const meshpeek::SceneNode& node) {
  std::string name = NameOf(node.Name.c_str());
  if (node.Dummy && !node.InstanceName.empty()) return NameOf(node.InstanceName.c_str());
  if (!node.InstanceName.empty()) return name + "." + NameOf(node.InstanceName.c_str());
  return name;
}

// Returns the index of the stored node. Callers keep indices and not references, because a later
// push_back may move the array.
int AddNode(Context& c, Node node) {
  c.Doc.Nodes.push_back(std::move(node));
  return int(c.Doc.Nodes.size() - 1);
}

// The keyframer node's local transform at the start frame, in glTF's terms.
void SetKeyframerTrs(Context& c, Node& node, size_t i) {
  const meshpeek::NodeMotion& m = c.Geometry.Motion[i];
  meshpeek::NodeKind kind = c.Geometry.Nodes.Nodes[i].Kind;
  OutputPoint(c.Space, meshpeek::EvaluateCurve(m.Position, c.StartFrame, m.RestPosition), node.Translation);
  // Only these kinds take rotation and scale from their keys. Cameras, lights and targets keep the
  // Node defaults here, and their direction comes from the separate view node or from the aimed
  // matrix.
  if (kind == meshpeek::kObjectNode || kind == meshpeek::kUnknownNode) {
    OutputRotation(c.Space, meshpeek::EvaluateCurve(m.Rotation, c.StartFrame), node.Rotation);
    OutputScale(c.Space, meshpeek::EvaluateCurve(m.Scale, c.StartFrame, Vec3d{1.0, 1.0, 1.0}), node.Scale);
  }
  bool finite = Finite3(node.Translation) && Finite3(node.Scale) && std::isfinite(node.Rotation[0]) &&
                std::isfinite(node.Rotation[1]) && std::isfinite(node.Rotation[2]) && std::isfinite(node.Rotation[3]);
  if (!finite) {
    ResetTrs(node);
    c.Tell("non-finite", node.Name, "its keys at the start frame are not finite: the identity is written");
  }
}

// Works in passes: it creates one output node per tree node, then links children and roots, then
// attaches meshes. NodeOf[i] is the output index of tree node i, and MeshHolderOf[i] is the output
// node that carries its mesh, or -1 when it has none. Holder nodes are appended last, so they have
// no entry in NodeOf.
void BuildKeyframerNodes(Context& c) {
  const meshpeek::SceneNodeTree& tree = c.Geometry.Nodes;
  size_t count = tree.Nodes.size();
  c.NodeOf.assign(count, -1);
  c.MeshHolderOf.assign(count, -1);
  std::vector<Matrix4> world;  // made for the first aiming camera's node only
  for (size_t i = 0; i < count; ++i) {
    Node node;
    node.Name = NodeName(tree.Nodes[i]);
    SetKeyframerTrs(c, node, i);
    if (CarriesAim(c, i)) {
      // The matrices are computed once and shared by the later aiming nodes of this loop; a scene
      // without one never pays for them.
      if (world.empty()) world = meshpeek::NodeWorldMatrices(c.Geometry, c.StartFrame);
      // Replaces the keyed transform just set, so that the node's children inherit the aimed
      // direction.
      SetFromMatrix(c, node, AimedLocalMatrix(c, world, i, c.StartFrame));
    }
    c.NodeOf[i] = AddNode(c, std::move(node));
  }
  // Linking waits for a pass of its own because a child may come after its parent in the tree, and
  // its NodeOf entry would still be -1 in the first loop.
  for (size_t i = 0; i < count; ++i) {
    for (int child : tree.Tree.Nodes[i].Children) c.Doc.Nodes[size_t(c.NodeOf[i])].Children.push_back(c.NodeOf[size_t(child)]);
  }
  for (int root : tree.Tree.Roots) c.Doc.SceneNodes.push_back(c.NodeOf[size_t(root)]);
  for (size_t i = 0; i < count; ++i) {
    const meshpeek::SceneNode& sn = tree.Nodes[i];
    if (sn.Kind != meshpeek::kObjectNode) continue;
    std::string name = c.Doc.Nodes[size_t(c.NodeOf[i])].Name;
    // A node without an object stays an empty group. That is normal for a dummy and is reported
    // for other nodes only.
    if (sn.Object < 0) {
      if (!sn.Dummy) c.Tell("node-without-mesh", name, "the node names no mesh object: written as an empty group");
      continue;
    }
    int mesh = c.MeshOf[size_t(sn.Object)];
    // The object produced no output mesh, so the node is left as a plain group and its holder
    // entry stays -1.
    if (mesh < 0) continue;
    const meshpeek::NodeMotion& m = c.Geometry.Motion[i];
    // A NaN pivot also compares unequal to 0.0, so it takes the holder path and is caught by the
    // finite test there.
    bool pivot = m.Pivot.X != 0.0 || m.Pivot.Y != 0.0 || m.Pivot.Z != 0.0;
    bool hides = !m.HideFrames.empty();
    bool mirrors = HolderMirrorsX(c, i);
    // Without a pivot, hide keys or a mirror of its own, the mesh sits directly on the node and
    // the extra child is saved.
    if (!pivot && !hides && !mirrors) {
      c.Doc.Nodes[size_t(c.NodeOf[i])].Mesh = mesh;
      c.MeshHolderOf[i] = c.NodeOf[i];
      continue;
    }
    // The pivot (and the hide state, which hides the mesh but not the
    // node's children, and this instance's own mirror) on a child node of
    // its own.
    Node holder;
    holder.Name = name + " mesh";
    holder.Mesh = mesh;
    // The pivot is negated so that the mesh point at the pivot lands on the node's origin, about
    // which the node turns and scales. A pivot 10 units along X shifts the mesh by -10 units,
    // before the output scale.
    OutputPoint(c.Space, meshpeek::Scale(m.Pivot, -1.0), holder.Translation);
    if (!Finite3(holder.Translation)) {
      holder.Translation[0] = holder.Translation[1] = holder.Translation[2] = 0.0;
      c.Tell("non-finite", name, "its pivot is not finite: left out");
    }
    if (mirrors) holder.Scale[0] = -1.0;
    // Must follow the mirror: a hidden mesh needs zero on all three axes, and setting the mirror
    // afterwards would put -1 back on X. The zero scale stays on the holder, so the node's
    // children remain visible.
    if (meshpeek::NodeHidden(c.Geometry, i, c.StartFrame)) holder.Scale[0] = holder.Scale[1] = holder.Scale[2] = 0.0;
    int held = AddNode(c, std::move(holder));
    c.Doc.Nodes[size_t(c.NodeOf[i])].Children.push_back(held);
    c.MeshHolderOf[i] = held;
  }
}

// One root node per object that no keyframer node places.
void BuildObjectNodes(Context& c) {
  for (size_t i = 0; i < c.MeshOf.size(); ++i) {
    if (c.MeshOf[i] < 0) continue;
    // In the modelling pose this test never applies, so every object with a mesh gets a root node.
    // With the keyframer on, only objects that no node refers to are placed here.
    if (c.UseKeyframer && !c.Geometry.Nodes.NodesOfObject[i].empty()) continue;
    Node node;
    node.Name = NameOf(c.Scene.Objects[i]->Name);
    node.Mesh = c.MeshOf[i];
    SetFromMatrix(c, node, OutputMatrix(c.Space, ObjectNodeMatrix(c, i)));
    c.Doc.SceneNodes.push_back(AddNode(c, std::move(node)));
  }
}

// Returns the lowest tree index of a node of this kind that belongs to the given light. The result
// is -1 when there is none or the keyframer is unused, and callers then fall back to the light's
// stored position or target.
int FirstNodeOf(const Context& c, meshpeek::NodeKind kind, int light) {
  if (!c.UseKeyframer) return -1;
  const std::vector<meshpeek::SceneNode>& nodes = c.Geometry.Nodes.Nodes;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Kind == kind && nodes[i].Light == light) return int(i);
  return -1;
}

// A node below `placedBy` (a keyframer node, or -1 for a root) that carries
// a camera or spotlight.
int AddViewNode(Context& c, ViewNode view, const std::string& name) {
  Node node;
  node.Name = name;
  // The node is stored first so that view.Node is known, and its transform is then set in place.
  // No node is added between the two steps, so the reference passed to SetFromMatrix stays valid.
  view.Node = AddNode(c, std::move(node));
  std::vector<Matrix4> world;
  // Stays empty in the modelling pose. ViewLocalMatrix checks every node index against its size
  // and so uses the stored position and target.
  if (c.UseKeyframer) world = meshpeek::NodeWorldMatrices(c.Geometry, c.StartFrame);
  SetFromMatrix(c, c.Doc.Nodes[size_t(view.Node)], ViewLocalMatrix(c, view, world, c.StartFrame));
  if (view.PlacedBy >= 0)
    c.Doc.Nodes[size_t(c.NodeOf[size_t(view.PlacedBy)])].Children.push_back(view.Node);
  else
    c.Doc.SceneNodes.push_back(view.Node);
  // Pushed last, so that the kept record already holds its output node index.
  c.Views.push_back(view);
  return view.Node;
}

// A null array counts as empty whatever the stored count says, so the loops over cameras and
// lights never index through it.
size_t CountOf(size_t count, const void* array) { return array == nullptr ? 0 : count; }

void BuildCameras(Context& c) {
  // With the keyframer off this is 0, so both track tests below fail and the camera becomes a root
  // node at its stored place. Track numbers beyond the node list are turned away by the same test.
  size_t nodes = c.UseKeyframer ? c.Geometry.Nodes.Nodes.size() : 0;
  for (size_t k = 0; k < CountOf(c.Scene.CameraCount, c.Scene.Cameras); ++k) {
    const meshpeek::Camera& camera = *c.Scene.Cameras[k];
    std::string name = NameOf(camera.Name);
    // AddViewNode fills in the first -1. The last three stand for no placing node, no position
    // node and no target node.
    ViewNode view{-1, true, k, -1, -1, -1};
    if (camera.PositionTrack < nodes) view.PositionNode = view.PlacedBy = camera.PositionTrack;
    if (camera.TargetTrack < nodes) view.TargetNode = camera.TargetTrack;
    Camera out;
    out.Name = name;
    out.AspectRatio = c.Options.Aspect;
    double hfov = meshpeek::HorizontalFieldOfView(camera.Fov);
    if (view.PositionNode >= 0) {
      const meshpeek::NodeViewTracks& m = meshpeek::ViewTracksOf(c.Geometry, size_t(view.PositionNode));
      // Keys override the camera's stored field, taken at the start frame. A single key needs no
      // message, since it describes no change over time.
      if (!m.Fov.Frames.empty()) hfov = meshpeek::EvaluateCurve(m.Fov, c.StartFrame, Vec3d{hfov, 0.0, 0.0}).X;
      if (m.Fov.Frames.size() > 1)
        c.Tell("fov-keys", name, std::to_string(m.Fov.Frames.size()) +
                                     " field-of-view keys: written as a KHR_animation_pointer channel of yfov (viewers "
                                     "without the extension keep the field at the start frame)");
    }
    // Written as a negated test so that NaN fails it too. The tangent below needs a half-angle
    // strictly between 0 and 90 degrees.
    if (!(hfov > 0.0 && hfov < 180.0)) {
      c.Tell("camera-fov", name, "its field of view is not between 0 and 180 degrees: 45 degrees is written");
      hfov = 45.0;
    }
    // glTF stores the vertical angle in radians. hfov * pi / 360 is half the horizontal angle in
    // radians, and dividing its tangent by the aspect gives the vertical one. For 90 degrees and
    // an aspect of 4/3: tan is 1, 1 / 1.333 is 0.75, and 2 * atan(0.75) is about 1.287, or 73.7
    // degrees.
    out.Yfov = 2.0 * std::atan(std::tan(hfov * kPi / 360.0) / c.Options.Aspect);
    const meshpeek::WholeCamera& w = meshpeek::CameraDetails(c.Whole, k);
    if (w.HasRanges && w.Near > 0.0f && std::isfinite(w.Near)) out.Znear = w.Near * c.Space.Scale;
    // Compared in output units with the near plane chosen just above, which may be the default, so
    // a far plane that does not lie beyond it is not written. The order of these two lines
    // therefore matters.
    if (w.HasRanges && std::isfinite(w.Far) && w.Far * c.Space.Scale > out.Znear) out.Zfar = w.Far * c.Space.Scale;
    c.Doc.Cameras.push_back(out);
    // The camera is already in Doc.Cameras, so its index is the last one when it is set on the new
    // node.
    int node = AddViewNode(c, view, name + " view");
    c.Doc.Nodes[size_t(node)].Camera = int(c.Doc.Cameras.size() - 1);
  }
}

// The standard sRGB decoding curve, with input held to 0..1. The negated test sends NaN to 0 as
// well. For example, 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
double LinearFromSrgb(double v) {
  if (!(v > 0.0)) return 0.0;
  if (v > 1.0) v = 1.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

void BuildLights(Context& c) {
  size_t count = CountOf(c.Scene.LightCount, c.Scene.Lights);
  // Without the details there is no colour, intensity or kind to write, so all lights are dropped
  // with one message before the loop asks for them.
  if (count > 0 && !meshpeek::DetailsWereRead(c.Whole)) {
    c.Tell("lights-dropped", "", std::to_string(count) + " lights: their settings were not read; left out");
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    const meshpeek::WholeLight& w = meshpeek::LightDetails(c.Whole, k);
    std::string name = NameOf(c.Scene.Lights[k]->Name);
    Light out;
    out.Name = name;
    out.Spot = w.IsSpot;
    // A light without a colour keeps the default colour of the Light type.
    if (w.Color.Present)
      for (int i = 0; i < 3; ++i) out.Color[i] = LinearFromSrgb(w.Color.Rgb[i]);
    out.Intensity = w.HasMultiplier ? w.Multiplier : 1.0;
    if (!(out.Intensity >= 0.0) || !std::isfinite(out.Intensity)) {
      c.Tell("light-approximated", name, "its multiplier is negative or not finite: intensity 0 is written");
      out.Intensity = 0.0;
    }
    // Comes after the multiplier so that being switched off wins. The light is still written,
    // which keeps its node and its place in Doc.Lights.
    if (w.Off) {
      c.Tell("light-off", name, "the light is switched off: written with intensity 0");
      out.Intensity = 0.0;
    }
    if (w.Attenuate && w.HasOuterRange && w.OuterRange > 0.0f && std::isfinite(w.OuterRange))
      out.Range = w.OuterRange * c.Space.Scale;
    if (w.ExcludeCount > 0)
      c.Tell("light-approximated", name, std::to_string(w.ExcludeCount) + " excluded objects: glTF lights every object");
    // The search must match the light's kind. The index found is a tree index, and NodeOf turns it
    // into an output node.
    int lightNode = FirstNodeOf(c, w.IsSpot ? meshpeek::kSpotLightNode : meshpeek::kOmniLightNode, int(k));
    if (lightNode >= 0) {
      const meshpeek::WholeNode& wn = meshpeek::TrackDetails(c.Whole, size_t(lightNode));
      if (wn.ColorKeyCount > 1)
        c.Tell("light-keys", name, std::to_string(wn.ColorKeyCount) + " colour keys: written as a KHR_animation_pointer "
                                   "channel of the colour (viewers without the extension keep the light's colour)");
      if (wn.HotspotKeyCount > 1 || wn.FalloffKeyCount > 1)
        c.Tell("light-keys", name, "hotspot and falloff keys: written as KHR_animation_pointer channels of the cone "
                                   "(viewers without the extension keep the cone at the start frame)");
    }
    // Stored before the cone is known. The spotlight branch completes the entry through
    // Doc.Lights.back(), which is still this light because nothing else is pushed to the list in
    // between.
    c.Doc.Lights.push_back(out);
    int light = int(c.Doc.Lights.size() - 1);
    // An omni light has no direction, so it can sit directly on its keyframer node and move with
    // it. Without one it gets a root node at the stored position.
    if (!w.IsSpot) {
      if (lightNode >= 0) {
        c.Doc.Nodes[size_t(c.NodeOf[size_t(lightNode)])].Light = light;
      } else {
        Node node;
        node.Name = name;
        node.Light = light;
        OutputPoint(c.Space, FileFromWhole(w.Position), node.Translation);
        if (!Finite3(node.Translation)) node.Translation[0] = node.Translation[1] = node.Translation[2] = 0.0;
        c.Doc.SceneNodes.push_back(AddNode(c, std::move(node)));
      }
      continue;
    }
    // The cone: glTF wants half-angles with 0 <= inner < outer <= pi/2.
    double hotspot = w.Spot.Hotspot, falloff = w.Spot.Falloff;
    if (lightNode >= 0) {
      meshpeek::SpotlightView at;
      // If the spotlight can be evaluated at the start frame, its cone there replaces the stored
      // one; otherwise the stored angles stay.
      if (meshpeek::SpotlightAt(c.Scene, c.Whole, c.Geometry, k, c.StartFrame, at)) {
        hotspot = at.Cone.Hotspot;
        falloff = at.Cone.Falloff;
      }
    }
    meshpeek::SpotCone cone = meshpeek::MakeSpotCone(hotspot, falloff);
    // Full angles in degrees become half-angles in radians in one step: 90 * pi / 360 is pi / 4.
    double outer = cone.Falloff * kPi / 360.0, inner = cone.Hotspot * kPi / 360.0;
    if (!std::isfinite(outer) || outer > kPi / 2) outer = kPi / 2;
    if (!(outer > 0.0)) outer = 1e-3;
    if (!std::isfinite(inner) || inner < 0.0) inner = 0.0;
    // outer is settled before this line, so shrinking inner is enough to make it strictly smaller.
    // If both are 0.785398, inner becomes about 0.784613.
    if (inner >= outer) inner = outer * 0.999;
    if (std::fabs(inner - cone.Hotspot * kPi / 360.0) > 1e-12 || std::fabs(outer - cone.Falloff * kPi / 360.0) > 1e-12)
      c.Tell("light-approximated", name, "its hotspot and falloff are made to fit glTF's cone (0 <= inner < outer <= 90 degrees)");
    Light& written = c.Doc.Lights.back();
    written.InnerCone = inner;
    written.OuterCone = outer;
    // The light's own node both places the view and gives its position. A target of -1 leaves the
    // stored target in use.
    ViewNode view{-1, false, k, lightNode, lightNode, FirstNodeOf(c, meshpeek::kSpotTargetNode, int(k))};
    int node = AddViewNode(c, view, name + " view");
    c.Doc.Nodes[size_t(node)].Light = light;
    if (w.Spot.Projector != nullptr && w.Spot.Projector[0] != '\0')
      c.Tell("map-dropped", name, std::string("projector map \"") + NameOf(w.Spot.Projector) + "\": left out");
  }
}

}  // namespace

// All instances of an object share one mesh, which may already be mirrored. The holder mirrors
// only when the node and the mesh disagree: both mirrored or both plain gives false, one of the
// two gives true. Nodes without a usable object give false.
bool HolderMirrorsX(const Context& c, size_t node) {
  const meshpeek::SceneGeometry& g = c.Geometry;
  if (node >= g.NodeMirrorsX.size()) return false;
  int object = g.Nodes.Nodes[node].Object;
  if (object < 0 || size_t(object) >= g.Meshes.size()) return false;
  return (g.NodeMirrorsX[node] != 0) != g.Meshes[size_t(object)].Mirrored;
}

// The aim matters to the node's own matrix only when it has children to inherit it. Without
// children the node keeps its keyed transform, and the view node alone carries the direction.
bool CarriesAim(const Context& c, size_t node) {
  const meshpeek::SceneGeometry& g = c.Geometry;
  return c.UseKeyframer && node < g.AimTarget.size() && g.AimTarget[node] >= 0 &&
         !g.Nodes.Tree.Nodes[node].Children.empty();
}

// Gives the node's aimed frame relative to its parent, as inverse(parent) * own. The matrices in
// world must belong to the same frame number that is passed in. A root node, or one whose parent
// frame cannot be inverted, keeps its own frame unchanged.
Matrix4 AimedLocalMatrix(const Context& c, const std::vector<Matrix4>& world, size_t node, double frame) {
  Matrix4 own = meshpeek::NodeChildFrame(c.Geometry, world, node, frame);
  int parent = node < c.Geometry.Nodes.Tree.Nodes.size() ? c.Geometry.Nodes.Tree.Nodes[node].Parent : -1;
  if (parent >= 0) {
    Matrix4 inverse = meshpeek::IdentityMatrix();
    if (meshpeek::InvertAffine(meshpeek::NodeChildFrame(c.Geometry, world, size_t(parent), frame), inverse))
      own = meshpeek::Multiply(inverse, own);
  }
  return OutputMatrix(c.Space, own);
}

// Starts from the stored position, target and roll, and replaces each with the keyframer's value
// where one exists. The resulting look-at frame is then made relative to the placing node. world
// must have been computed for the same frame, or be empty in the modelling pose.
Matrix4 ViewLocalMatrix(const Context& c, const ViewNode& view, const std::vector<Matrix4>& world, double frame) {
  Vec3d position, target;
  double roll;
  if (view.Camera) {
    const meshpeek::Camera& camera = *c.Scene.Cameras[view.Index];
    position = meshpeek::FileFromScene(camera.Position);
    target = meshpeek::FileFromScene(camera.Target);
    roll = camera.Roll;
  } else {
    const meshpeek::WholeLight& w = meshpeek::LightDetails(c.Whole, view.Index);
    position = FileFromWhole(w.Position);
    target = FileFromWhole(w.Spot.Target);
    roll = w.Spot.Roll;
  }
  Vec3d origin{0.0, 0.0, 0.0};
  if (view.PositionNode >= 0 && size_t(view.PositionNode) < world.size()) {
    // A node's origin taken through its world matrix is its place in the world; the target is
    // found in the same way.
    position = meshpeek::TransformPoint(world[size_t(view.PositionNode)], origin);
    const meshpeek::NodeViewTracks& m = meshpeek::ViewTracksOf(c.Geometry, size_t(view.PositionNode));
    if (!m.Roll.Frames.empty()) roll = meshpeek::EvaluateCurve(m.Roll, frame, origin).X;
  }
  if (view.TargetNode >= 0 && size_t(view.TargetNode) < world.size())
    target = meshpeek::TransformPoint(world[size_t(view.TargetNode)], origin);
  Matrix4 frameToWorld = meshpeek::IdentityMatrix();
  // The look-at matrix leads from the world into the view, while a node matrix needs the opposite
  // direction, hence the inverse.
  meshpeek::InvertAffine(meshpeek::LookAtViewMatrix(position, target, roll), frameToWorld);
  Matrix4 out = FrameToOutput(c.Space, frameToWorld);
  if (view.PlacedBy >= 0 && size_t(view.PlacedBy) < world.size()) {
    Matrix4 parent = meshpeek::IdentityMatrix();
    Matrix4 placer = meshpeek::NodeChildFrame(c.Geometry, world, size_t(view.PlacedBy), frame);
    // This must be the frame the placing node was really written with: the aimed one if it carries
    // the aim, otherwise its plain world matrix. With the wrong one, the inverse below would not
    // cancel the parent's turn and the view would point elsewhere.
    if (!CarriesAim(c, size_t(view.PlacedBy))) placer = world[size_t(view.PlacedBy)];
    if (meshpeek::InvertAffine(OutputMatrix(c.Space, placer), parent)) out = meshpeek::Multiply(parent, out);
  }
  return out;
}

// The most nodes BuildNodes makes: every keyframer node with a holder for
// each that places a mesh, a root per object no keyframer node places, a
// node per camera and light. Reserved at once, the array never grows by
// doubling (which holds the old array beside the new).
size_t MostNodes(const Context& c) {
  size_t most = CountOf(c.Scene.CameraCount, c.Scene.Cameras) + CountOf(c.Scene.LightCount, c.Scene.Lights);
  if (c.UseKeyframer) {
    // Counts 2 for each node that names an object, although some need no holder, so the sum is an
    // upper bound. Three such nodes, one dummy and one camera without a node of its own give 3 * 2
    // + 1 + 1 = 8.
    for (const meshpeek::SceneNode& node : c.Geometry.Nodes.Nodes)
      most += node.Kind == meshpeek::kObjectNode && node.Object >= 0 ? 2 : 1;
  }
  for (size_t i = 0; i < c.MeshOf.size(); ++i)
    if (c.MeshOf[i] >= 0 && !(c.UseKeyframer && !c.Geometry.Nodes.NodesOfObject[i].empty())) ++most;
  return most;
}

// Needs c.MeshOf to be filled beforehand. The keyframer nodes must come first, because cameras and
// lights look up their placing nodes through c.NodeOf.
void BuildNodes(Context& c) {
  c.Doc.Nodes.reserve(c.Doc.Nodes.size() + MostNodes(c));
  if (c.UseKeyframer) BuildKeyframerNodes(c);
  BuildObjectNodes(c);
  BuildCameras(c);
  BuildLights(c);
  if (c.Whole != nullptr && c.Whole->Settings.AmbientLight.Present) {
    const float* rgb = c.Whole->Settings.AmbientLight.Rgb;
    // Black ambient light has no effect, so it is dropped without a message.
    if (rgb[0] != 0.0f || rgb[1] != 0.0f || rgb[2] != 0.0f)
      c.Tell("ambient-dropped", "", "the scene's ambient light: glTF has no ambient light; left out");
  }
}

}  // namespace meshpeek::gltf
