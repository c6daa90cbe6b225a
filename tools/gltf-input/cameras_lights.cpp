// Cameras and lights: placed by their nodes' world transforms, looking along
// the node's -Z at a target one model size away.
#include <cmath>

#include "import_internal.h"

namespace meshpeek::gltf_input {

namespace {

const double kPi = 3.14159265358979323846;
constexpr double kDefaultAspect = 4.0 / 3.0;  // as meshpeek-gltf writes cameras

struct Aim {
  Vec3d Position, Target, Up;
};

// Where a node of world transform `world` (glTF) sits and looks, in the
// file's axes: its origin, a target along its -Z, its +Y as up.
Aim AimOf(const Context& c, const Matrix4& world) {
  // The origin goes through the node's transform and then FileFromGltf; the directions go through
  // FileDirection and are normalized, so the node's scale does not stretch the distance to the
  // target.
  Vec3d origin = meshpeek::TransformPoint(meshpeek::Multiply(c.FileFromGltf, world), Vec3d{0, 0, 0});
  Vec3d forward = meshpeek::Normalized(FileDirection(c, meshpeek::TransformDirection(world, Vec3d{0, 0, -1})));
  Vec3d up = meshpeek::Normalized(FileDirection(c, meshpeek::TransformDirection(world, Vec3d{0, 1, 0})));
  // A node scaled to zero has no direction left; without a fallback the target and the position
  // would coincide.
  if (meshpeek::Dot(forward, forward) == 0.0) forward = Vec3d{0, 1, 0};
  double distance = c.Options.Scale;  // one metre, or the model's size
  if (c.HasBounds) {
    // The size is the diagonal of the bounds: from (0, 0, 0) to (3, 4, 0) it is 5. A single point
    // gives 0 and keeps the default distance.
    double size = meshpeek::Length(meshpeek::Subtract(c.BoundMax, c.BoundMin));
    if (size > 0.0 && std::isfinite(size)) distance = size;
  }
  return Aim{origin, meshpeek::Add(origin, meshpeek::Scale(forward, distance)), up};
}

// The roll (degrees) that turns the format's upright view along
// position -> target into one whose up is `up`: the inverse of the
// geometry's look-at rule (world up +Z; -X when looking straight up or down).
double RollOf(const Aim& aim) {
  Vec3d forward = meshpeek::Normalized(meshpeek::Subtract(aim.Target, aim.Position));
  Vec3d worldUp{0.0, 0.0, 1.0};
  if (forward.X == 0.0 && forward.Y == 0.0) worldUp = Vec3d{-1.0, 0.0, 0.0};
  Vec3d right = meshpeek::Normalized(meshpeek::Cross(forward, worldUp));
  Vec3d upright = meshpeek::Cross(right, forward);
  // Looking along +Y, right is +X and upright is +Z, so an up of +Z gives roll 0 and an up of +X
  // gives 90.
  double roll = std::atan2(meshpeek::Dot(aim.Up, right), meshpeek::Dot(aim.Up, upright)) * 180.0 / kPi;
  return std::isfinite(roll) ? roll : 0.0;
}

bool Finite(const Vec3d& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

std::string NameFor(const std::string& nodeName, const std::string& ownName, const char* fallback) {
  return !nodeName.empty() ? nodeName : (!ownName.empty() ? ownName : std::string(fallback));
}

// Turns a perspective camera into a record, or drops it with a note. The checks come before either
// list is touched, because Cameras and WholeCameras are filled in step and the same index must
// mean the same camera in both.
void AddCamera(Context& c, const PlacedNode& placed) {
  const tinygltf::Node& node = c.Model.nodes[size_t(placed.Node)];
  if (size_t(node.camera) >= c.Model.cameras.size()) {
    c.Note("camera-missing", node.name, "its camera does not exist");
    return;
  }
  const tinygltf::Camera& g = c.Model.cameras[size_t(node.camera)];
  const std::string wanted = NameFor(node.name, g.name, "Camera");
  if (g.type != "perspective") {
    c.Note("camera-dropped", wanted, "an orthographic camera: the format's cameras are perspective only");
    return;
  }
  if (c.Store.Cameras.size() == kMostRecords) {
    c.Note("camera-dropped", wanted, "the format's 65,535 cameras are full");
    return;
  }
  Aim aim = AimOf(c, placed.World);
  if (!Finite(aim.Position) || !Finite(aim.Target)) {
    c.Note("camera-dropped", wanted, "its node's transform is not finite");
    return;
  }
  double yfov = g.perspective.yfov;
  // Written as a negated range so that NaN is caught too.
  if (!(yfov > 0.0 && yfov < kPi)) {
    c.Note("camera-approximated", wanted, "its field of view is out of range: 45 degrees across is used");
    // At 4:3, 45 degrees across is about 34.5 degrees of vertical field, and the lens worked out
    // below comes to about 43.5 mm.
    yfov = 2.0 * std::atan(std::tan(22.5 * kPi / 180.0) / kDefaultAspect);
  }
  double aspect = g.perspective.aspectRatio > 0.0 && std::isfinite(g.perspective.aspectRatio) ? g.perspective.aspectRatio
                                                                                             : kDefaultAspect;
  if (!(g.perspective.aspectRatio > 0.0))
    c.Note("camera-approximated", wanted, "no aspect ratio: its lens assumes 4:3");
  // The lens (mm) whose field across a 36 mm frame is glTF's vertical field times the aspect.
  double lens = 18.0 / (std::tan(yfov / 2.0) * aspect);
  std::string name = MakeName(c, c.ObjectNames, wanted, "Camera", "camera");
  meshpeek::Camera record = {};
  StoreName(record.Name, meshpeek::kNameCapacity, name);
  record.Position = meshpeek::SceneFromFile(aim.Position);
  record.Target = meshpeek::SceneFromFile(aim.Target);
  record.Roll = float(RollOf(aim));
  // Fov holds the lens in millimetres, not an angle: a vertical field of 90 degrees at aspect 1
  // gives 18.
  record.Fov = float(lens);
  record.PositionTrack = record.TargetTrack = meshpeek::kNoTrack;
  meshpeek::WholeCamera w = {};
  w.Lens = record.Fov;
  // glTF lets zfar be left out for an infinite projection; the ranges are then not set.
  if (g.perspective.zfar > g.perspective.znear && g.perspective.znear > 0.0 && std::isfinite(g.perspective.zfar)) {
    w.HasRanges = true;
    w.Near = float(g.perspective.znear * c.Options.Scale);
    w.Far = float(g.perspective.zfar * c.Options.Scale);
  }
  c.Store.Cameras.push_back(record);
  c.Store.WholeCameras.push_back(w);
}

// Lights follow the same order as cameras: checks first, then one push to each of two parallel
// lists. The plain record gets just a name here; position, colour and the rest go into the
// WholeLight.
void AddLight(Context& c, const PlacedNode& placed, int index) {
  const tinygltf::Node& node = c.Model.nodes[size_t(placed.Node)];
  if (index < 0 || size_t(index) >= c.Model.lights.size()) {
    c.Note("light-missing", node.name, "its light does not exist");
    return;
  }
  const tinygltf::Light& g = c.Model.lights[size_t(index)];
  const std::string wanted = NameFor(node.name, g.name, "Light");
  if (g.type != "point" && g.type != "spot") {
    c.Note("light-dropped", wanted, "a " + g.type + " light: the format has omni lights and spotlights only");
    return;
  }
  if (c.Store.Lights.size() == kMostRecords) {
    c.Note("light-dropped", wanted, "the format's 65,535 lights are full");
    return;
  }
  Aim aim = AimOf(c, placed.World);
  if (!Finite(aim.Position) || !Finite(aim.Target)) {
    c.Note("light-dropped", wanted, "its node's transform is not finite");
    return;
  }
  std::string name = MakeName(c, c.ObjectNames, wanted, "Light", "light");
  meshpeek::Light record = {};
  StoreName(record.Name, meshpeek::kNameCapacity, name);
  meshpeek::WholeLight w = {};
  w.Position = meshpeek::SceneFromFile(aim.Position);
  w.Color.Present = true;
  w.Color.Plain.Chunk = 0x0010;
  for (int k = 0; k < 3; ++k) {
    // glTF light colours are linear while the record takes sRGB; without three components the
    // light is white.
    double linear = g.color.size() == 3 ? g.color[size_t(k)] : 1.0;
    w.Color.Rgb[k] = w.Color.Plain.Rgb[k] = float(SrgbFromLinear(linear));
  }
  w.HasMultiplier = true;
  // Zero is kept, giving a light that adds nothing; a negative or non-finite intensity becomes 1.
  w.Multiplier = std::isfinite(g.intensity) && g.intensity >= 0.0 ? float(g.intensity) : 1.0f;
  // A light without a range reaches without limit in glTF, so no attenuation is set for it.
  if (g.range > 0.0 && std::isfinite(g.range)) {
    w.Attenuate = true;
    w.HasOuterRange = true;
    w.OuterRange = float(g.range * c.Options.Scale);
  }
  w.Spot.Projector = KeepText(c, "");
  if (g.type == "spot") {
    w.IsSpot = true;
    w.Spot.Target = meshpeek::SceneFromFile(aim.Target);
    // glTF measures cone angles from the axis in radians, the record across the whole cone in
    // degrees: an outer angle of pi/4 becomes 90.
    w.Spot.Hotspot = float(2.0 * g.spot.innerConeAngle * 180.0 / kPi);
    w.Spot.Falloff = float(2.0 * g.spot.outerConeAngle * 180.0 / kPi);
    w.Spot.Roll = float(RollOf(aim));
  }
  c.Store.Lights.push_back(record);
  c.Store.WholeLights.push_back(w);
}

}  // namespace

// Each placed node that passes the checks gets its own record, so a camera used by two nodes is
// written twice. Cameras go first, and both kinds take their names through the same ObjectNames.
void ImportCamerasAndLights(Context& c) {
  for (const PlacedNode& placed : c.CameraNodes) AddCamera(c, placed);
  for (const PlacedNode& placed : c.LightNodes) AddLight(c, placed, LightIndexOfNode(c.Model.nodes[size_t(placed.Node)]));
}

}  // namespace meshpeek::gltf_input
