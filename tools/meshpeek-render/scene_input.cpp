#include "scene_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include <meshpeek/geometry.h>

#include "material_rule.h"

namespace meshpeek::render {

namespace {

Vec3 ToFloat(const meshpeek::Vec3d& v) { return {float(v.X), float(v.Y), float(v.Z)}; }

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The position in Scene::Materials of the face's material; -1 for none.
int MaterialOf(const meshpeek::Scene& scene, const meshpeek::Face& face) {
  if (scene.MaterialCount == 0 || face.MaterialIndex >= scene.MaterialCount) return -1;
  const meshpeek::Material* m = scene.Materials[face.MaterialIndex];
  return std::strcmp(m->Name, face.MaterialName) == 0 ? int(face.MaterialIndex) : -1;
}

float Unit(float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; }  // NaN to 0

// The colour, opacity and sidedness of material `index` (-1: none), by the
// tools' material rule (material_rule.h).
Surface SurfaceOf(const meshpeek::tools::FaceLook& look) {
  Surface s;
  s.red = look.Colour[0], s.green = look.Colour[1], s.blue = look.Colour[2];
  s.opacity = look.Opacity;
  s.twoSided = look.TwoSided;
  return s;
}

// How the map lies: scale and offset (a scale of 0 or one that is not a
// number counts as 1, as the map would vanish), once or repeated, mirrored,
// inverted, its amount. Rotation is not applied.
void PlaceMap(const meshpeek::WholeMap& map, Surface& s) {
  auto scale = [](float v) { return v != 0 && std::isfinite(v) ? v : 1.0f; };
  auto offset = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  s.uScale = scale(map.UScale), s.vScale = scale(map.VScale);
  s.uOffset = offset(map.UOffset), s.vOffset = offset(map.VOffset);
  if (map.Tiling & 0x10) s.tiling = Tiling::None;
  else if (map.Tiling & 0x2) s.tiling = Tiling::Mirror;
  s.negative = (map.Tiling & 0x8) != 0;
  s.textureAmount = std::isfinite(map.Amount.Fraction) ? Unit(map.Amount.Fraction) : 1.0f;
}

// Texture maps decoded once per file, and the surfaces made from materials.
struct Surfaces {
  const meshpeek::Scene& scene;
  const meshpeek::WholeScene* whole;
  const std::string& modelPath;
  const InputRequest& request;
  std::vector<std::string>& warnings;
  RenderInput& input;
  uint64_t texels = 0;  // held by the maps decoded so far
  std::map<std::string, uint32_t> textureByName = {};  // by the map's name; kNoTexture when it failed
  std::map<std::pair<int, bool>, uint32_t> surfaceIndex = {};
  std::map<std::pair<int, int>, meshpeek::TextureLookup> found = {};  // (material, map) to its lookup
  bool looked = false;

  // The lookup of map `map` of material `material` (-1: the scene's
  // TextureFile), by the geometry's lookup of every map at once (one
  // listing of the folder).
  const meshpeek::TextureLookup& LookupOf(int material, int map) {
    if (!looked) {
      looked = true;
      meshpeek::TextureLookupOptions options;
      options.Links = request.followLinks ? meshpeek::kLinksAnywhere : meshpeek::kLinksInsideFolders;
      options.Directories = request.textureDirs;
      meshpeek::TextureIndex folders = meshpeek::IndexTextureFolders(modelPath, options);
      for (meshpeek::MaterialTexture& t : meshpeek::ResolveSceneTextures(scene, whole, folders)) {
        found[{t.Material, t.Map}] = std::move(t.Lookup);
      }
    }
    return found[{material, map}];
  }

  // The map decoded, or why not.
  bool Decode(const meshpeek::TextureLookup& lookup, Texture& texture, std::string& error) {
    uint64_t cap = request.imageLimits.MaxPixels;
    uint64_t total = cap > UINT64_MAX / kTexelsPerPicture ? UINT64_MAX : kTexelsPerPicture * cap;
    uint64_t left = total - texels;
    meshpeek::images::ImageLimits limits = request.imageLimits;
    if (left < limits.MaxPixels) limits.MaxPixels = left;
    meshpeek::images::ImageRead read = meshpeek::images::ReadImageFile(lookup.File, limits, 3, true, request.allowance);
    if (!read.Ok) {
      error = read.Error;
      if (limits.MaxPixels < request.imageLimits.MaxPixels && read.Error.find("more than the cap") != std::string::npos)
        error += ", what the picture's other maps leave of " + std::to_string(kTexelsPerPicture) + " times the cap";
      return false;
    }
    texels += uint64_t(read.Width) * uint64_t(read.Height);
    texture.width = read.Width;
    texture.height = read.Height;
    texture.rgb = std::move(read.Pixels);
    return true;
  }

  uint32_t TextureFor(const std::string& name, int material, int map) {
    auto known = textureByName.find(name);
    if (known != textureByName.end()) return known->second;
    uint32_t index = kNoTexture;
    const meshpeek::TextureLookup& lookup = LookupOf(material, map);
    Texture texture;
    std::string error;
    if (lookup.Match == meshpeek::kTextureRefused) {
      warnings.push_back("texture-rejected: texture map " + lookup.Path + " is " + lookup.Refusal + " (--follow-links allows it)");
    } else if (lookup.File.empty()) {
      std::string where = FolderOf(modelPath);
      for (const std::string& dir : request.textureDirs) where += ", " + dir;
      warnings.push_back("texture map " + name + " not found in " + where);
    } else if (!Decode(lookup, texture, error)) {
      warnings.push_back("texture-rejected: texture map " + lookup.Path + " " + error);
    } else {
      index = uint32_t(input.textures.size());
      input.textures.push_back(std::move(texture));
    }
    textureByName.emplace(name, index);
    return index;
  }

  // The surface of material `material` (-1: none) on an object with
  // (`mapped`) or without mapping coordinates; only a mapped object shows
  // the map.
  uint32_t For(int material, bool mapped) {
    auto key = std::make_pair(material, mapped);
    if (haveLast && key == lastKey) return lastIndex;  // faces come in runs of one material
    haveLast = true;
    lastKey = key;
    lastIndex = Find(material, mapped);
    return lastIndex;
  }

  bool haveLast = false;
  std::pair<int, bool> lastKey{-1, false};
  uint32_t lastIndex = 0;

  uint32_t Find(int material, bool mapped) {
    auto key = std::make_pair(material, mapped);
    auto found = surfaceIndex.find(key);
    if (found != surfaceIndex.end()) return found->second;
    meshpeek::tools::FaceLook look = meshpeek::tools::LookOfMaterial(scene, whole, material);
    Surface s = SurfaceOf(look);
    if (mapped && material >= 0) {
      const meshpeek::WholeMaterial* w = &meshpeek::MaterialDetails(whole, size_t(material));
      const char* stored = scene.Materials[material]->TextureFile;
      if (meshpeek::DetailsWereRead(whole)) {  // else only the scene's one texture name
        int map = meshpeek::tools::TextureApplies(look, mapped) ? look.TextureMap : -1;
        if (map >= 0) {
          s.texture = TextureFor(w->Maps[map].File, material, map);
          PlaceMap(w->Maps[map], s);
        }
      } else if (stored[0] != 0 && std::strcmp(stored, "$DUMMY$") != 0) {  // "$DUMMY$" stands for an empty name
        s.texture = TextureFor(stored, material, -1);
      }
    }
    uint32_t index = uint32_t(input.surfaces.size());
    input.surfaces.push_back(s);
    surfaceIndex.emplace(key, index);
    return index;
  }
};

// A mesh whose mapping coordinates are all 0 has no mapping list.
bool HasMapping(const meshpeek::MeshObject& object) {
  for (uint32_t i = 0; i < object.VertexCount; ++i) {
    if (object.Vertices[i].U != 0 || object.Vertices[i].V != 0) return true;
  }
  return false;
}

// Where one copy of a mesh goes: the matrix from its stored vertices to the
// world (file's axes), and the one for its normals.
struct Placement {
  bool asStored;           // the identity: the vertices as stored
  meshpeek::Matrix4 toWorld;
  meshpeek::Matrix4 normalToWorld;  // the inverse transpose of toWorld's linear part
  bool mirrors;            // toWorld turns space inside out: corners B and C exchanged
};

Placement AsStored() { return {true, meshpeek::IdentityMatrix(), meshpeek::IdentityMatrix(), false}; }

Placement PlacedBy(const meshpeek::Matrix4& toWorld) {
  Placement p{false, toWorld, meshpeek::IdentityMatrix(), meshpeek::LinearDeterminant(toWorld) < 0};
  meshpeek::Matrix4 inverse;
  if (meshpeek::InvertAffine(toWorld, inverse)) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) p.normalToWorld.M[r][c] = inverse.M[c][r];
  }
  return p;
}

// The copies of object `object` to draw: one per keyframer node that places
// it and is not hidden at the frame; one as stored when no node places it,
// the file has no keyframer or the modelling pose is asked for; none when
// its object block is flagged hidden.
std::vector<Placement> PlacementsOf(size_t object, const meshpeek::WholeMeshObject* wholeObject,
                                    const meshpeek::SceneGeometry& geometry, const std::vector<meshpeek::Matrix4>& world,
                                    const Pose& pose) {
  if (wholeObject != nullptr && (wholeObject->Block.ObjectFlags & meshpeek::kObjectHidden) != 0) return {};
  const std::vector<int>* nodes = object < geometry.Nodes.NodesOfObject.size() ? &geometry.Nodes.NodesOfObject[object] : nullptr;
  if (pose.modelling || !geometry.HasKeyframer || nodes == nullptr || nodes->empty()) return {AsStored()};
  std::vector<Placement> out;
  for (int node : *nodes) {
    if (meshpeek::NodeHidden(geometry, size_t(node), pose.frame)) continue;
    out.push_back(PlacedBy(meshpeek::StoredToWorldMatrix(geometry, object, node, world)));
  }
  return out;
}

// The unit normal of the triangle a, b, c, counter-clockwise seen from its
// front; zero for one without area.
Vec3 FaceNormal(Vec3 a, Vec3 b, Vec3 c) {
  Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
  Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
  return {n.x / length, n.y / length, n.z / length};
}

// Adds one copy of `object`: its vertices placed, its usable faces with
// `faceSurface`, and their corner normals: `cornerNormals` (file's axes,
// three per face) placed, the corners of a vertex sharing one normal where
// they agree; or, when it is nullptr (every face faceted), each face's own
// normal in the world.
void AddCopy(const meshpeek::MeshObject& object, const Placement& placement, const meshpeek::Vec3d* cornerNormals,
             const std::vector<uint32_t>& faceSurface, RenderInput& input) {
  uint32_t base = uint32_t(input.positions.size());
  for (uint32_t i = 0; i < object.VertexCount; ++i) {
    const meshpeek::Vertex& v = object.Vertices[i];
    meshpeek::Vec3d p = meshpeek::FileFromScene(meshpeek::Vector3{v.X, v.Y, v.Z});
    input.positions.push_back(ToFloat(placement.asStored ? p : meshpeek::TransformPoint(placement.toWorld, p)));
    input.uvs.push_back({v.U, v.V});
  }
  constexpr uint32_t kNone = 0xFFFFFFFF;
  std::vector<uint32_t> lastNormal(cornerNormals != nullptr ? object.VertexCount : 0, kNone);  // a vertex's latest normal
  for (uint32_t f = 0; f < object.FaceCount; ++f) {
    const meshpeek::Face& face = object.Faces[f];
    const uint32_t corners[3] = {face.A, face.B, face.C};
    if (corners[0] >= object.VertexCount || corners[1] >= object.VertexCount || corners[2] >= object.VertexCount) continue;
    Triangle t{{base + corners[0], base + corners[1], base + corners[2]}, {0, 0, 0}, faceSurface[f]};
    if (cornerNormals == nullptr) {
      if (placement.mirrors) std::swap(t.corner[1], t.corner[2]);
      uint32_t n = uint32_t(input.normals.size());
      input.normals.push_back(FaceNormal(input.positions[t.corner[0]], input.positions[t.corner[1]], input.positions[t.corner[2]]));
      t.normal[0] = t.normal[1] = t.normal[2] = n;
      input.triangles.push_back(t);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const meshpeek::Vec3d& stored = cornerNormals[3 * size_t(f) + size_t(k)];
      Vec3 n = ToFloat(placement.asStored ? stored : meshpeek::Normalized(meshpeek::TransformDirection(placement.normalToWorld, stored)));
      uint32_t& last = lastNormal[corners[k]];
      if (last == kNone || input.normals[last].x != n.x || input.normals[last].y != n.y || input.normals[last].z != n.z) {
        last = uint32_t(input.normals.size());
        input.normals.push_back(n);
      }
      t.normal[k] = last;
    }
    if (placement.mirrors) std::swap(t.corner[1], t.corner[2]), std::swap(t.normal[1], t.normal[2]);
    input.triangles.push_back(t);
  }
}

// Whether any face of the object has a smoothing mask other than 0.
bool AnySmoothing(const meshpeek::WholeMeshObject* wholeObject) {
  if (wholeObject == nullptr || wholeObject->SmoothingGroups == nullptr) return false;
  const uint32_t* masks = wholeObject->SmoothingGroups;
  return std::any_of(masks, masks + wholeObject->SmoothingGroupCount, [](uint32_t mask) { return mask != 0; });
}

// How many more vertices and triangles copies may add, and how many copies
// were left out for want of them.
struct CopyBudget {
  size_t vertices, triangles;
  size_t copiesLeftOut = 0;

  bool Take(const meshpeek::MeshObject& object) {
    if (object.VertexCount > vertices || object.FaceCount > triangles) return false;
    vertices -= object.VertexCount, triangles -= object.FaceCount;
    return true;
  }
};

void AddObject(size_t index, const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const meshpeek::SceneGeometry& geometry,
               const std::vector<meshpeek::Matrix4>& world, const Pose& pose, Surfaces& surfaces, CopyBudget& budget,
               RenderInput& input) {
  const meshpeek::MeshObject& object = *scene.Objects[index];
  if (object.Vertices == nullptr || object.Faces == nullptr) return;
  const meshpeek::WholeMeshObject* wholeObject = &meshpeek::ObjectDetails(whole, index);
  std::vector<Placement> placements = PlacementsOf(index, wholeObject, geometry, world, pose);
  size_t granted = 0;
  while (granted < placements.size() && budget.Take(object)) ++granted;
  budget.copiesLeftOut += placements.size() - granted;
  placements.resize(granted);
  if (placements.empty()) return;
  bool mapped = HasMapping(object);
  std::vector<uint32_t> faceSurface(object.FaceCount);
  for (uint32_t f = 0; f < object.FaceCount; ++f) faceSurface[f] = surfaces.For(MaterialOf(scene, object.Faces[f]), mapped);
  // Smoothing groups blend the normals of faces that share a group at a
  // vertex (angle-weighted, the geometry's rule). A mesh without any is
  // faceted all over, which is each face's own normal: taken from the
  // placed triangle directly, which saves the blending's work on the
  // largest meshes.
  meshpeek::CornerNormals normals;
  if (AnySmoothing(wholeObject)) {
    normals = meshpeek::MeshCornerNormals(object, wholeObject->SmoothingGroups, wholeObject->SmoothingGroupCount);
  }
  const meshpeek::Vec3d* cornerNormals = normals.Normals.empty() ? nullptr : normals.Normals.data();
  for (const Placement& placement : placements) AddCopy(object, placement, cornerNormals, faceSurface, input);
}

// Camera `index` as its view: at the frame, or as stored.
SceneCamera CameraOf(const meshpeek::Scene& scene, const meshpeek::SceneGeometry& geometry, size_t index, const Pose& pose) {
  const meshpeek::Camera& c = *scene.Cameras[index];
  meshpeek::CameraView view;
  if (pose.modelling) {
    view.Position = meshpeek::FileFromScene(c.Position);
    view.Target = meshpeek::FileFromScene(c.Target);
    view.FieldOfView = meshpeek::HorizontalFieldOfView(c.Fov);
    view.View = meshpeek::LookAtViewMatrix(view.Position, view.Target, c.Roll);
  } else {
    view = meshpeek::CameraViewAt(scene, geometry, index, pose.frame);
  }
  // The view matrix's rows are the camera's right, up and backward directions.
  const auto& m = view.View.M;
  return {c.Name, ToFloat(view.Position), {float(m[0][0]), float(m[0][1]), float(m[0][2])},
          {float(m[1][0]), float(m[1][1]), float(m[1][2])}, {float(-m[2][0]), float(-m[2][1]), float(-m[2][2])},
          float(view.FieldOfView)};
}

}  // namespace

RenderInput InputFromScene(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const std::string& modelPath,
                           const InputRequest& request, std::vector<std::string>& warnings) {
  RenderInput input;
  size_t vertices = 0, faces = 0;
  for (uint32_t i = 0; i < scene.ObjectCount; ++i) {
    vertices += scene.Objects[i]->VertexCount;
    faces += scene.Objects[i]->FaceCount;
  }
  input.positions.reserve(vertices);
  input.uvs.reserve(vertices);
  input.triangles.reserve(faces);
  input.normals.reserve(faces);
  const Pose& pose = request.pose;
  meshpeek::SceneGeometry geometry = meshpeek::PrepareSceneGeometry(scene, whole);
  std::vector<meshpeek::Matrix4> world;
  if (!pose.modelling && geometry.HasKeyframer) world = meshpeek::NodeWorldMatrices(geometry, pose.frame);
  Surfaces surfaces{scene, whole, modelPath, request, warnings, input};
  const size_t vertexLimit = std::max(vertices, request.copyLimit), triangleLimit = std::max(faces, request.copyLimit);
  CopyBudget budget{vertexLimit, triangleLimit};
  for (uint32_t i = 0; i < scene.ObjectCount; ++i) {
    AddObject(i, scene, whole, geometry, world, pose, surfaces, budget, input);
  }
  if (budget.copiesLeftOut > 0) {
    warnings.push_back(std::to_string(budget.copiesLeftOut) + " copies of meshes left out: a picture holds at most " +
                       std::to_string(vertexLimit) + " vertices and " + std::to_string(triangleLimit) + " triangles");
  }
  for (uint32_t i = 0; i < scene.CameraCount && !request.camera.empty(); ++i) {
    if (request.camera == "first" || request.camera == scene.Cameras[i]->Name) {
      input.cameras.push_back(CameraOf(scene, geometry, i, pose));
      break;
    }
  }
  return input;
}

}  // namespace meshpeek::render
