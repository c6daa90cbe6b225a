/*
 * Prepares a scene for placing its meshes, cameras and lights at a frame, then answers queries
 * about them. PrepareSceneGeometry builds the node tree, turns the tracks into curves, links
 * aiming cameras to their targets and decides where a mesh's local x is mirrored; the order
 * matters, as later steps read the earlier ones. The queries leave the finished SceneGeometry
 * unchanged: NodeLocalMatrix evaluates the curves, NodeWorldMatrices chains the results down the
 * tree, and the mesh, camera and spotlight functions take their placement from there. Everything
 * is computed in the file's axes.
 */
#include "meshpeek/scene_geometry.h"

#include <cmath>
#include <cstdio>

#include "meshpeek/mesh_faces.h"

namespace meshpeek {

namespace {

const double kPi = 3.14159265358979323846;

// The columns are the images of the three axes and of the origin; the last row stays 0 0 0 1, as
// InvertAffine and TransformPoint assume.
Matrix4 AffineFromColumns(const Vec3d& x, const Vec3d& y, const Vec3d& z, const Vec3d& origin) {
  Matrix4 m = IdentityMatrix();
  const Vec3d columns[4] = {x, y, z, origin};
  for (int c = 0; c < 4; ++c) {
    m.M[0][c] = columns[c].X;
    m.M[1][c] = columns[c].Y;
    m.M[2][c] = columns[c].Z;
  }
  return m;
}

// The 4160 axes and origin in the file's axes, from the raw floats.
Matrix4 MatrixFromRaw(const float* f) {
  return AffineFromColumns(Vec3d{f[0], f[1], f[2]}, Vec3d{f[3], f[4], f[5]}, Vec3d{f[6], f[7], f[8]},
                           Vec3d{f[9], f[10], f[11]});
}

// The same from the scene's record, whose rows are the file's X, Z and Y
// axes, each stored (x, z, y).
Matrix4 MatrixFromScene(const MeshObject& object) {
  // The second and third axes trade places as well as their components: a row r[2] of (0, 0, 1) is
  // the file's Y axis (0, 1, 0).
  const float(&r)[3][3] = object.Rotation;
  return AffineFromColumns(Vec3d{r[0][0], r[0][2], r[0][1]}, Vec3d{r[2][0], r[2][2], r[2][1]},
                           Vec3d{r[1][0], r[1][2], r[1][1]}, FileFromScene(object.Translation));
}

// Decides whether a mesh has a matrix when there is no detailed record to say so: an all-zero one
// counts as absent.
bool AllZero(const MeshObject& object) {
  for (const auto& row : object.Rotation)
    for (float v : row)
      if (v != 0.0f) return false;
  return object.Translation.X == 0.0f && object.Translation.Y == 0.0f && object.Translation.Z == 0.0f;
}

KeyTiming TimingOf(double frame, const SplineParams& s) {
  return KeyTiming{frame, s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom};
}
KeyTiming TimingOf(double frame, const WholeSpline& s) {
  return KeyTiming{frame, s.Tension, s.Continuity, s.Bias, s.EaseTo, s.EaseFrom};
}

// The member pointer picks the value, so roll, fov, hotspot and falloff keys share one path.
// Readers find the value in the X of the evaluated curve.
template <typename Key>
VectorCurve ScalarCurveOf(const Key* keys, size_t count, float Key::*value, uint16_t flags) {
  std::vector<double> frames(count), values(count);
  std::vector<KeyTiming> timings(count);
  for (size_t i = 0; i < count; ++i) {
    frames[i] = keys[i].Frame;
    values[i] = keys[i].*value;
    timings[i] = TimingOf(keys[i].Frame, keys[i].Spline);
  }
  return MakeScalarCurve(frames.data(), values.data(), timings.data(), count, flags);
}

// Serves positions and scales alike: exchanging Y and Z changes no sign, so factors can go through
// it as well.
template <typename Key>
VectorCurve TripleCurveOf(const Key* keys, size_t count, uint16_t flags) {
  std::vector<VectorKeyInput> inputs(count);
  for (size_t i = 0; i < count; ++i)
    inputs[i] = VectorKeyInput{TimingOf(keys[i].Frame, keys[i].Spline), FileFromScene(Vector3{keys[i].X, keys[i].Y, keys[i].Z})};
  return MakeVectorCurve(inputs.data(), count, flags);
}

RotationCurve RotationCurveOf(const RotationKey* keys, size_t count, uint16_t flags) {
  std::vector<RotationKeyInput> inputs(count);
  for (size_t i = 0; i < count; ++i)
    inputs[i] = RotationKeyInput{TimingOf(keys[i].Frame, keys[i].Spline), keys[i].Angle,
                                 FileFromScene(Vector3{keys[i].AxisX, keys[i].AxisY, keys[i].AxisZ})};
  return MakeRotationCurve(inputs.data(), count, flags);
}

Vec3d FileFromWhole(const Vector3& v) { return FileFromScene(Vector3{v.X, v.Y, v.Z}); }

// The details of a light, when they were read and `light` is one.
const WholeLight* WholeLightOf(const Scene& scene, const WholeScene* whole, int light) {
  if (!DetailsWereRead(whole) || light < 0 || light >= int(scene.LightCount)) return nullptr;
  return &LightDetails(whole, size_t(light));
}

// Where a camera, light or target node stands without position keys.
Vec3d RestPositionOf(const Scene& scene, const WholeScene* whole, const SceneNode& node) {
  if (node.Camera >= 0) {
    const Camera& camera = *scene.Cameras[node.Camera];
    return FileFromScene(node.Kind == kCameraTargetNode ? camera.Target : camera.Position);
  }
  const WholeLight* light = WholeLightOf(scene, whole, node.Light);
  if (light != nullptr) {
    // A target node can match a light that is no spot; it then stands at the light itself.
    if (node.Kind == kSpotTargetNode) return light->IsSpot ? FileFromWhole(light->Spot.Target) : FileFromWhole(light->Position);
    return FileFromWhole(light->Position);
  }
  return Vec3d{0.0, 0.0, 0.0};
}

// Gathers what one track animates. Position, rotation and scale curves are kept for each node; the
// four view curves go to a shared list that `m.ViewTracks` indexes, and are stored just when one
// of them has keys. Otherwise the index is -1 and ViewTracksOf supplies empty curves.
NodeMotion MotionOf(const Scene& scene, const WholeScene* whole, const Track& track, const WholeNode& details,
                    const SceneNode& node, std::vector<NodeViewTracks>& viewTracks) {
  uint16_t flags[kKeyListKindCount] = {};
  for (int i = 0; i < kKeyListKindCount; ++i) flags[i] = details.Lists[i].Flags;
  NodeMotion m;
  m.Pivot = FileFromScene(track.Pivot);
  m.RestPosition = node.Kind == kObjectNode ? Vec3d{0.0, 0.0, 0.0} : RestPositionOf(scene, whole, node);
  // A null key array counts as zero keys whatever its count says.
  m.Position = TripleCurveOf(track.PositionKeys, track.PositionKeys ? track.PositionKeyCount : 0, flags[kPositionList]);
  m.Scale = TripleCurveOf(track.ScaleKeys, track.ScaleKeys ? track.ScaleKeyCount : 0, flags[kScaleList]);
  m.Rotation = RotationCurveOf(track.RotationKeys, track.RotationKeys ? track.RotationKeyCount : 0, flags[kRotationList]);
  m.HideFlags = flags[kHideList];
  m.ViewTracks = -1;
  const WholeNode& w = details;
  NodeViewTracks v;
  v.Roll = ScalarCurveOf(track.RollKeys, track.RollKeys ? track.RollKeyCount : 0, &RollKey::Roll, flags[kRollList]);
  v.Fov = ScalarCurveOf(track.FovKeys, track.FovKeys ? track.FovKeyCount : 0, &FovKey::Fov, flags[kFovList]);
  v.Hotspot = ScalarCurveOf(w.HotspotKeys, w.HotspotKeys ? w.HotspotKeyCount : 0, &WholeAngleKey::Angle, flags[kHotspotList]);
  v.Falloff = ScalarCurveOf(w.FalloffKeys, w.FalloffKeys ? w.FalloffKeyCount : 0, &WholeAngleKey::Angle, flags[kFalloffList]);
  if (!v.Roll.Frames.empty() || !v.Fov.Frames.empty() || !v.Hotspot.Frames.empty() || !v.Falloff.Frames.empty()) {
    m.ViewTracks = int32_t(viewTracks.size());
    viewTracks.push_back(std::move(v));
  }
  for (uint32_t i = 0; w.HideKeys != nullptr && i < w.HideKeyCount; ++i) m.HideFrames.push_back(w.HideKeys[i].Frame);
  return m;
}

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

// Three independent tests, but an unusable matrix was already replaced by the identity, whose
// determinant is 1, so it is not reported as mirroring too.
void ReportMesh(const MeshObject& object, int index, const MeshPlacement& placement, std::vector<GeometryIssue>& issues) {
  if (!placement.FacesLeftOut.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, ": %u of %u faces name a vertex beyond its %u vertices and are left out",
                  unsigned(placement.FacesLeftOut.size()), unsigned(object.FaceCount), unsigned(object.VertexCount));
    issues.push_back(GeometryIssue{kIssueFacesLeftOut, index, uint32_t(placement.FacesLeftOut.size()),
                                   "Object " + Quoted(object.Name) + text});
  }
  if (placement.Unusable)
    issues.push_back(GeometryIssue{kIssueUnusableMatrix, index, 1,
                                   "Object " + Quoted(object.Name) + ": its mesh matrix is singular or not finite; identity is used"});
  if (LinearDeterminant(placement.MeshMatrix) < 0.0)
    issues.push_back(GeometryIssue{kIssueMirroredMesh, index, 1,
                                   "Object " + Quoted(object.Name) +
                                       (placement.Mirrored ? ": its mesh matrix mirrors; local x is mirrored"
                                                           : ": its mesh matrix mirrors, and so does its node at the "
                                                             "start frame; local x is not mirrored again")});
}

}  // namespace

// True when exactly one of the two mirrors: mesh -1 with node 1 gives true, -1 with -1 gives
// false. A node determinant that is zero or not finite counts as not mirroring.
bool MirrorsLocalX(double meshDeterminant, double nodeDeterminant) {
  bool nodeMirrors = nodeDeterminant < 0.0 && std::isfinite(nodeDeterminant);
  return (meshDeterminant < 0.0) != nodeMirrors;
}

double KeyframerStartFrame(const Scene& scene, const WholeScene* whole) {
  if (whole != nullptr && whole->Keyframer.HasSegment) return double(whole->Keyframer.SegmentStart);
  return double(scene.StartFrame);
}

MeshPlacement PlaceMesh(const MeshObject& object, const WholeMeshObject* wholeObject, bool nodeMirrors) {
  MeshPlacement p;
  p.HasMatrix = wholeObject != nullptr ? wholeObject->HasMatrix : !AllZero(object);
  p.Mirrored = false;
  p.Unusable = false;
  p.MeshMatrix = IdentityMatrix();
  if (p.HasMatrix) p.MeshMatrix = wholeObject != nullptr ? MatrixFromRaw(wholeObject->Matrix) : MatrixFromScene(object);
  Matrix4 inverse = IdentityMatrix();
  // Inverted here just to learn whether it can be; ObjectFromStored inverts again when needed. The
  // replacement must come before the mirror test below, which reads the determinant of the matrix
  // really used.
  if (!InvertAffine(p.MeshMatrix, inverse)) {
    p.Unusable = true;
    p.MeshMatrix = IdentityMatrix();
  }
  p.Mirrored = MirrorsLocalX(LinearDeterminant(p.MeshMatrix), nodeMirrors ? -1.0 : 1.0);
  p.FacesLeftOut = FacesLeftOut(object);
  return p;
}

namespace {

// This mirror is its own inverse, which is why ObjectFromStored (mirror · inverse mesh matrix) and
// StoredFromObject (mesh matrix · mirror) undo each other.
Matrix4 MirrorOf(const MeshPlacement& placement) {
  return placement.Mirrored ? ScaleMatrix(Vec3d{-1.0, 1.0, 1.0}) : IdentityMatrix();
}

}  // namespace

Matrix4 ObjectFromStored(const MeshPlacement& placement) {
  // An unusable matrix was replaced by the identity, whose inverse is taken
  // as the identity itself (not as InvertAffine's, whose translation is −0).
  Matrix4 inverse = IdentityMatrix();
  if (!placement.Unusable) InvertAffine(placement.MeshMatrix, inverse);
  return Multiply(MirrorOf(placement), inverse);
}

Matrix4 StoredFromObject(const MeshPlacement& placement) { return Multiply(placement.MeshMatrix, MirrorOf(placement)); }

namespace {

// Each object's placement and each node's mirror (the rules at the top of
// scene_geometry.h), from the nodes' world matrices at the start frame. An
// object that no node places is placed as if its node mirrored as M does.
void PlaceMeshes(const Scene& scene, const WholeScene* whole, SceneGeometry& g) {
  const bool detailsRead = DetailsWereRead(whole);  // else the scene's own matrix
  size_t objectCount = scene.Objects == nullptr ? 0 : scene.ObjectCount;
  // Reads the nodes, curves, aim targets and start frame, so all of them must be filled before
  // this is called.
  std::vector<Matrix4> world = NodeWorldMatrices(g, g.StartFrame);
  g.NodeMirrorsX.assign(g.Nodes.Nodes.size(), 0);
  g.Meshes.reserve(objectCount);
  for (size_t i = 0; i < objectCount; ++i) {
    const WholeMeshObject* raw = detailsRead ? &ObjectDetails(whole, i) : nullptr;
    // Placed first as if the node did not mirror, to learn the sign of the matrix really used: the
    // identity if the stored one was unusable.
    MeshPlacement asStored = PlaceMesh(*scene.Objects[i], raw, false);
    bool meshMirrors = LinearDeterminant(asStored.MeshMatrix) < 0.0;
    const std::vector<int>& nodes = g.Nodes.NodesOfObject[i];
    for (int node : nodes)
      g.NodeMirrorsX[size_t(node)] = MirrorsLocalX(meshMirrors ? -1.0 : 1.0, LinearDeterminant(world[size_t(node)]));
    // The node that decides mirrors exactly when its X differs from M's sign.
    bool nodeMirrors = nodes.empty() ? meshMirrors : (g.NodeMirrorsX[size_t(nodes.front())] != 0) != meshMirrors;
    // The first node decides for the whole object; instances that differ are corrected in
    // StoredToWorldMatrix. For a mirroring mesh without nodes both sides count as mirroring, so
    // Mirrored comes out false.
    g.Meshes.push_back(nodeMirrors ? PlaceMesh(*scene.Objects[i], raw, true) : std::move(asStored));
    ReportMesh(*scene.Objects[i], int(i), g.Meshes.back(), g.Issues);
  }
}

}  // namespace

SceneGeometry PrepareSceneGeometry(const Scene& scene, const WholeScene* whole) {
  SceneGeometry g;
  g.Nodes = BuildSceneNodeTree(scene, whole);
  size_t nodeCount = g.Nodes.Nodes.size();
  g.HasKeyframer = nodeCount > 0;
  // Reserved at once: an array of these large records grown by doubling
  // holds up to twice the records, and the old beside the new.
  g.Motion.reserve(nodeCount);
  for (size_t i = 0; i < nodeCount; ++i)
    g.Motion.push_back(MotionOf(scene, whole, *scene.Tracks[i], TrackDetails(whole, i), g.Nodes.Nodes[i], g.ViewTracks));
  // Filled for the position node of a camera whose two nodes both exist; -1 elsewhere leaves a
  // node's children hanging from its plain matrix.
  g.AimTarget.assign(nodeCount, -1);
  g.AimRestRoll.assign(nodeCount, 0.0);
  size_t cameraCount = scene.Cameras == nullptr ? 0 : scene.CameraCount;
  for (size_t k = 0; k < cameraCount; ++k) {
    const Camera& camera = *scene.Cameras[k];
    if (camera.PositionTrack >= nodeCount || camera.TargetTrack >= nodeCount) continue;
    g.AimTarget[camera.PositionTrack] = camera.TargetTrack;
    g.AimRestRoll[camera.PositionTrack] = camera.Roll;
  }
  g.StartFrame = KeyframerStartFrame(scene, whole);
  PlaceMeshes(scene, whole, g);
  for (int node : g.Nodes.Tree.LoopsCut)
    g.Issues.push_back(GeometryIssue{kIssueLoopCut, node, 1,
                                     "Node " + std::to_string(node) + " (" + Quoted(g.Nodes.Nodes[node].Name.c_str()) +
                                         "): its parent link closes a loop and is cut; the node is a root"});
  return g;
}

// Returns a reference into `geometry`, or to the shared empty set when the node is out of range or
// has no view keys, so callers test Frames.empty() rather than an index.
const NodeViewTracks& ViewTracksOf(const SceneGeometry& geometry, size_t node) {
  static const NodeViewTracks none{};  // constant: four curves without keys
  if (node >= geometry.Motion.size()) return none;
  int32_t index = geometry.Motion[node].ViewTracks;
  return index >= 0 && size_t(index) < geometry.ViewTracks.size() ? geometry.ViewTracks[size_t(index)] : none;
}

// Translation · rotation · scale, so the scale applies first. The pivot is left out, so children
// hang from the node itself and not from the shifted mesh; StoredToWorldMatrix brings it in.
Matrix4 NodeLocalMatrix(const SceneGeometry& geometry, size_t node, double frame) {
  if (node >= geometry.Motion.size()) return IdentityMatrix();
  const NodeMotion& m = geometry.Motion[node];
  Matrix4 local = TranslationMatrix(EvaluateCurve(m.Position, frame, m.RestPosition));
  NodeKind kind = geometry.Nodes.Nodes[node].Kind;
  // Cameras, lights, targets and the ambient node take their position alone; rotation and scale
  // keys on them have no effect here.
  if (kind != kObjectNode && kind != kUnknownNode) return local;
  local = Multiply(local, RotationMatrix(EvaluateCurve(m.Rotation, frame)));
  return Multiply(local, ScaleMatrix(EvaluateCurve(m.Scale, frame, Vec3d{1.0, 1.0, 1.0})));
}

namespace {

// The frame the children of an aiming camera's node hang in: the camera's
// position turned to its target with its roll (the camera's own matrix
// keeps its position only).
Matrix4 AimFrame(const SceneGeometry& geometry, const std::vector<Matrix4>& world, size_t node, double frame) {
  if (node >= world.size()) return IdentityMatrix();
  if (node >= geometry.AimTarget.size() || geometry.AimTarget[node] < 0 ||
      size_t(geometry.AimTarget[node]) >= world.size())
    return world[node];
  const Vec3d origin{0.0, 0.0, 0.0};
  Vec3d position = TransformPoint(world[node], origin);
  Vec3d target = TransformPoint(world[size_t(geometry.AimTarget[node])], origin);
  const NodeViewTracks& m = ViewTracksOf(geometry, node);
  double roll = m.Roll.Frames.empty() ? geometry.AimRestRoll[node] : EvaluateCurve(m.Roll, frame, origin).X;
  // Preset as a fallback: InvertAffine leaves it alone if the view matrix has no finite inverse.
  Matrix4 cameraToWorld = world[node];
  InvertAffine(LookAtViewMatrix(position, target, roll), cameraToWorld);
  return cameraToWorld;
}

}  // namespace

// Two passes, because an aiming camera's frame needs its target's world position and the target
// may come later in the order. The first chains the plain matrices of all nodes; the second redoes
// the branches under aiming cameras.
std::vector<Matrix4> NodeWorldMatrices(const SceneGeometry& geometry, double frame) {
  const NodeTree& tree = geometry.Nodes.Tree;
  std::vector<Matrix4> world(tree.Nodes.size(), IdentityMatrix());
  for (int i : tree.ParentsFirst) {
    Matrix4 local = NodeLocalMatrix(geometry, size_t(i), frame);
    int parent = tree.Nodes[i].Parent;
    world[i] = parent < 0 ? local : Multiply(world[parent], local);
  }
  // Then what hangs below an aiming camera, once every target is placed.
  bool aims = geometry.AimTarget.size() == tree.Nodes.size();
  std::vector<char> below(tree.Nodes.size(), 0);
  for (int i : tree.ParentsFirst) {
    int parent = tree.Nodes[i].Parent;
    if (!aims || parent < 0) continue;
    bool aiming = geometry.AimTarget[size_t(parent)] >= 0;
    // For a camera, its child and its grandchild, the child is redone because its parent aims and
    // the grandchild because its parent was redone.
    if (!aiming && !below[size_t(parent)]) continue;
    below[size_t(i)] = 1;
    // The turned frame goes to the children alone and is not stored in world[parent];
    // NodeChildFrame gives it to other callers.
    Matrix4 hanger = aiming ? AimFrame(geometry, world, size_t(parent), frame) : world[size_t(parent)];
    world[i] = Multiply(hanger, NodeLocalMatrix(geometry, size_t(i), frame));
  }
  return world;
}

// `world` must come from NodeWorldMatrices at the same `frame`, since the roll is evaluated again
// here.
Matrix4 NodeChildFrame(const SceneGeometry& geometry, const std::vector<Matrix4>& world, size_t node, double frame) {
  return AimFrame(geometry, world, node, frame);
}

bool NodeHidden(const SceneGeometry& geometry, size_t node, double frame) {
  if (node >= geometry.Motion.size()) return false;
  const NodeMotion& m = geometry.Motion[node];
  return EvaluateHidden(m.HideFrames.data(), m.HideFrames.size(), m.HideFlags, frame);
}

Matrix4 StoredToWorldMatrix(const SceneGeometry& geometry, size_t object, int node, const std::vector<Matrix4>& world) {
  if (object >= geometry.Meshes.size() || !geometry.HasKeyframer) return IdentityMatrix();
  // A negative node asks for the object's first one, the same that decided its mirroring. An
  // object that no node places keeps its stored coordinates.
  if (node < 0) {
    const std::vector<int>& nodes = geometry.Nodes.NodesOfObject[object];
    if (nodes.empty()) return IdentityMatrix();
    node = nodes.front();
  }
  if (size_t(node) >= world.size() || geometry.Nodes.Nodes[node].Object != int(object)) return IdentityMatrix();
  // Built from the outside in, so a vertex passes the steps backwards: inverse mesh matrix,
  // mirror, minus the pivot, then the node's world matrix.
  Matrix4 m = Multiply(world[node], TranslationMatrix(Scale(geometry.Motion[node].Pivot, -1.0)));
  const MeshPlacement& placement = geometry.Meshes[object];
  bool own = size_t(node) < geometry.NodeMirrorsX.size() && geometry.NodeMirrorsX[size_t(node)] != 0;
  // The placement holds the first node's mirroring. If this node differs, a second mirror corrects
  // it: with the placement mirrored and the node not, the two mirrors cancel and leave the plain
  // inverse.
  if (own != placement.Mirrored) m = Multiply(m, ScaleMatrix(Vec3d{-1.0, 1.0, 1.0}));
  return Multiply(m, ObjectFromStored(placement));
}

std::vector<Vec3d> MeshWorldVertices(const Scene& scene, const SceneGeometry& geometry, size_t object, int node,
                                     double frame) {
  std::vector<Vec3d> out;
  if (scene.Objects == nullptr || object >= scene.ObjectCount || object >= geometry.Meshes.size()) return out;
  const MeshObject& mesh = *scene.Objects[object];
  // Evaluates the whole tree on each call; for many objects at one frame, compute the matrices
  // once and use StoredToWorldMatrix.
  Matrix4 toWorld = StoredToWorldMatrix(geometry, object, node, NodeWorldMatrices(geometry, frame));
  out.reserve(mesh.Vertices == nullptr ? 0 : mesh.VertexCount);
  for (size_t i = 0; mesh.Vertices != nullptr && i < mesh.VertexCount; ++i) {
    const Vertex& v = mesh.Vertices[i];
    out.push_back(TransformPoint(toWorld, FileFromScene(Vector3{v.X, v.Y, v.Z})));
  }
  return out;
}

double HorizontalFieldOfView(double lens) {
  // The negated comparison also catches NaN.
  if (!(lens > 0.0) || !std::isfinite(lens)) return 45.0;
  // A lens of 18 gives 2 · atan(1) = 90 degrees, one of 50 about 39.6.
  return 2.0 * std::atan(18.0 / lens) * 180.0 / kPi;
}

// Orders the two so that the first angle does not exceed the second: 45 and 30 become 30 and 45
// with the flag set.
SpotCone MakeSpotCone(double hotspot, double falloff) {
  if (falloff < hotspot) return SpotCone{falloff, hotspot, true};
  return SpotCone{hotspot, falloff, false};
}

Matrix4 LookAtViewMatrix(const Vec3d& position, const Vec3d& target, double rollDegrees) {
  Vec3d forward = Normalized(Subtract(target, position));
  // Position and target coincide, or their distance is not finite: look along +Y.
  if (Dot(forward, forward) == 0.0) forward = Vec3d{0.0, 1.0, 0.0};
  Vec3d worldUp{0.0, 0.0, 1.0};
  // A view straight up or down is parallel to Z and the cross product would vanish. With -X as up,
  // a camera looking down gets (0, 1, 0) as its right.
  if (forward.X == 0.0 && forward.Y == 0.0) worldUp = Vec3d{-1.0, 0.0, 0.0};
  Vec3d right = Normalized(Cross(forward, worldUp));
  Vec3d up = Cross(right, forward);
  double roll = std::isfinite(rollDegrees) ? rollDegrees * kPi / 180.0 : 0.0;
  double c = std::cos(roll), s = std::sin(roll);
  // At a roll of 90 degrees the new right is the old up negated and the new up is the old right.
  Vec3d rolledRight = Subtract(Scale(right, c), Scale(up, s));
  Vec3d rolledUp = Add(Scale(up, c), Scale(right, s));
  // The view looks along its own -Z, hence the negated forward.
  const Vec3d rows[3] = {rolledRight, rolledUp, Scale(forward, -1.0)};
  Matrix4 view = IdentityMatrix();
  for (int r = 0; r < 3; ++r) {
    view.M[r][0] = rows[r].X;
    view.M[r][1] = rows[r].Y;
    view.M[r][2] = rows[r].Z;
    // Makes `position` map to the origin of the view.
    view.M[r][3] = -Dot(rows[r], position);
  }
  return view;
}

CameraView CameraViewAt(const Scene& scene, const SceneGeometry& geometry, size_t camera, double frame) {
  CameraView view;
  // A camera index out of range returns this default view from the origin along +Y.
  view.Position = Vec3d{0.0, 0.0, 0.0};
  view.Target = Vec3d{0.0, 1.0, 0.0};
  view.Roll = 0.0;
  view.FieldOfView = 45.0;
  if (scene.Cameras != nullptr && camera < scene.CameraCount) {
    const Camera& c = *scene.Cameras[camera];
    view.Position = FileFromScene(c.Position);
    view.Target = FileFromScene(c.Target);
    view.Roll = c.Roll;
    view.FieldOfView = HorizontalFieldOfView(c.Fov);
    size_t nodes = geometry.Motion.size();
    // One node is enough; the other end then stays as in the camera record.
    if (c.PositionTrack < nodes || c.TargetTrack < nodes) {
      std::vector<Matrix4> world = NodeWorldMatrices(geometry, frame);
      Vec3d origin{0.0, 0.0, 0.0};
      if (c.PositionTrack < nodes) {
        const NodeViewTracks& m = ViewTracksOf(geometry, c.PositionTrack);
        view.Position = TransformPoint(world[c.PositionTrack], origin);
        if (!m.Roll.Frames.empty()) view.Roll = EvaluateCurve(m.Roll, frame, Vec3d{0.0, 0.0, 0.0}).X;
        // Keyed values are taken as the angle itself, unlike the record's value, which passes
        // through HorizontalFieldOfView.
        if (!m.Fov.Frames.empty()) view.FieldOfView = EvaluateCurve(m.Fov, frame, Vec3d{0.0, 0.0, 0.0}).X;
      }
      if (c.TargetTrack < nodes) view.Target = TransformPoint(world[c.TargetTrack], origin);
    }
  }
  view.View = LookAtViewMatrix(view.Position, view.Target, view.Roll);
  view.CameraToWorld = IdentityMatrix();
  InvertAffine(view.View, view.CameraToWorld);
  return view;
}

bool SpotlightAt(const Scene& scene, const WholeScene* whole, const SceneGeometry& geometry, size_t light, double frame,
                 SpotlightView& view) {
  // Bounded before the cast, so that a large index cannot wrap into a valid int. `view` stays
  // untouched when the function returns false.
  const WholeLight* w = light < 65536 ? WholeLightOf(scene, whole, int(light)) : nullptr;
  if (w == nullptr || !w->IsSpot) return false;
  int spotNode = -1, targetNode = -1;
  for (size_t i = 0; i < geometry.Nodes.Nodes.size(); ++i) {
    const SceneNode& node = geometry.Nodes.Nodes[i];
    if (node.Light != int(light)) continue;
    // The first node of each kind wins; later nodes of the same light are passed over.
    if (node.Kind == kSpotLightNode && spotNode < 0) spotNode = int(i);
    if (node.Kind == kSpotTargetNode && targetNode < 0) targetNode = int(i);
  }
  SpotlightView out;
  out.Position = FileFromWhole(w->Position);
  out.Target = FileFromWhole(w->Spot.Target);
  out.Roll = w->Spot.Roll;
  // Kept apart until the end, as keys can replace either one and MakeSpotCone must order the final
  // pair.
  double hotspot = w->Spot.Hotspot, falloff = w->Spot.Falloff;
  if (spotNode >= 0 || targetNode >= 0) {
    std::vector<Matrix4> world = NodeWorldMatrices(geometry, frame);
    Vec3d origin{0.0, 0.0, 0.0};
    if (spotNode >= 0) {
      const NodeViewTracks& m = ViewTracksOf(geometry, size_t(spotNode));
      out.Position = TransformPoint(world[spotNode], origin);
      if (!m.Roll.Frames.empty()) out.Roll = EvaluateCurve(m.Roll, frame, origin).X;
      if (!m.Hotspot.Frames.empty()) hotspot = EvaluateCurve(m.Hotspot, frame, origin).X;
      if (!m.Falloff.Frames.empty()) falloff = EvaluateCurve(m.Falloff, frame, origin).X;
    }
    if (targetNode >= 0) out.Target = TransformPoint(world[targetNode], origin);
  }
  out.Cone = MakeSpotCone(hotspot, falloff);
  view = out;
  return true;
}

}  // namespace meshpeek
