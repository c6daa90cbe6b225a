#include "scene_input.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "image_io.h"

namespace mprender {

namespace {

// The scene keeps the file's second value in Z and its third in Y.
Vec3 FileAxes(float x, float y, float z) { return {x, z, y}; }
Vec3 FileAxes(const l3ds::Vector3& v) { return FileAxes(v.X, v.Y, v.Z); }

const l3ds::Material* MaterialOf(const l3ds::Scene& scene, const l3ds::Face& face) {
  if (scene.MaterialCount == 0 || face.MaterialIndex >= scene.MaterialCount) return nullptr;
  const l3ds::Material* m = scene.Materials[face.MaterialIndex];
  return std::strcmp(m->Name, face.MaterialName) == 0 ? m : nullptr;
}

// The colour and sidedness of a face's material. The loader's records hold
// only the ambient colour today, so that stands for the surface colour; a
// black one (what exporters write when only the diffuse colour matters) and
// a face without material are neutral grey. When the whole-scene records
// (diffuse colour, two-sided flag) are available, they belong here.
Surface SurfaceOf(const l3ds::Material* material) {
  Surface s;
  if (material == nullptr) return s;
  const uint8_t* c = material->AmbientColor;
  if (c[0] == 0 && c[1] == 0 && c[2] == 0) return s;
  s.red = c[0] / 255.0f, s.green = c[1] / 255.0f, s.blue = c[2] / 255.0f;
  return s;
}

Vec3 FaceNormal(Vec3 a, Vec3 b, Vec3 c) {
  Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
  Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 1};
  return {n.x / length, n.y / length, n.z / length};
}

// The corner normals of one object's triangles (`first` onwards in
// input.triangles, corners already set). Faceted: every corner takes its
// face's normal. Smoothing by the faces' smoothing groups replaces this
// function when the loader hands out the groups.
void SetCornerNormals(RenderInput& input, size_t first) {
  for (size_t i = first; i < input.triangles.size(); ++i) {
    Triangle& t = input.triangles[i];
    uint32_t n = uint32_t(input.normals.size());
    input.normals.push_back(FaceNormal(input.positions[t.corner[0]], input.positions[t.corner[1]],
                                       input.positions[t.corner[2]]));
    t.normal[0] = t.normal[1] = t.normal[2] = n;
  }
}

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a, y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Texture maps decoded once per file, and the surfaces made from materials.
struct Surfaces {
  const l3ds::Scene& scene;
  const std::string& folder;
  std::vector<std::string>& warnings;
  RenderInput& input;
  std::map<std::string, uint32_t> textureByName;  // by the map's name; kNoTexture when it failed
  std::map<std::pair<const l3ds::Material*, bool>, uint32_t> surfaceIndex;

  uint32_t TextureFor(const char* name) {
    auto found = textureByName.find(name);
    if (found != textureByName.end()) return found->second;
    uint32_t index = kNoTexture;
    std::string path = FindBeside(folder, name);
    Texture texture;
    std::string error;
    if (path.empty()) {
      warnings.push_back(std::string("texture map ") + name + " not found in " + folder);
    } else if (!DecodeImageFile(path, texture, error)) {
      warnings.push_back("texture map " + path + " cannot be decoded: " + error);
    } else {
      index = uint32_t(input.textures.size());
      input.textures.push_back(std::move(texture));
    }
    textureByName.emplace(name, index);
    return index;
  }

  // The surface of `material` on an object with (`mapped`) or without
  // mapping coordinates; only a mapped object shows the map.
  uint32_t For(const l3ds::Material* material, bool mapped) {
    auto key = std::make_pair(material, mapped);
    if (haveLast && key == lastKey) return lastIndex;  // faces come in runs of one material
    haveLast = true;
    lastKey = key;
    lastIndex = Find(material, mapped);
    return lastIndex;
  }

  bool haveLast = false;
  std::pair<const l3ds::Material*, bool> lastKey{nullptr, false};
  uint32_t lastIndex = 0;

  uint32_t Find(const l3ds::Material* material, bool mapped) {
    auto key = std::make_pair(material, mapped);
    auto found = surfaceIndex.find(key);
    if (found != surfaceIndex.end()) return found->second;
    Surface s = SurfaceOf(material);
    if (mapped && material != nullptr && material->TextureFile[0] != 0) s.texture = TextureFor(material->TextureFile);
    uint32_t index = uint32_t(input.surfaces.size());
    input.surfaces.push_back(s);
    surfaceIndex.emplace(key, index);
    return index;
  }
};

// A mesh whose mapping coordinates are all 0 has no mapping list.
bool HasMapping(const l3ds::MeshObject& object) {
  for (uint32_t i = 0; i < object.VertexCount; ++i) {
    if (object.Vertices[i].U != 0 || object.Vertices[i].V != 0) return true;
  }
  return false;
}

void AddObject(const l3ds::MeshObject& object, Surfaces& surfaces, RenderInput& input) {
  uint32_t base = uint32_t(input.positions.size());
  for (uint32_t i = 0; i < object.VertexCount; ++i) {
    const l3ds::Vertex& v = object.Vertices[i];
    input.positions.push_back(FileAxes(v.X, v.Y, v.Z));
    input.uvs.push_back({v.U, v.V});
  }
  bool mapped = HasMapping(object);
  size_t first = input.triangles.size();
  for (uint32_t i = 0; i < object.FaceCount; ++i) {
    const l3ds::Face& f = object.Faces[i];
    if (f.A >= object.VertexCount || f.B >= object.VertexCount || f.C >= object.VertexCount) continue;
    Triangle t{{base + f.A, base + f.B, base + f.C}, {0, 0, 0}, surfaces.For(MaterialOf(surfaces.scene, f), mapped)};
    input.triangles.push_back(t);
  }
  SetCornerNormals(input, first);
}

}  // namespace

std::string FindBeside(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string exact = folder + "/" + name;
  if (IsFile(exact)) return exact;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name.c_str())) matches.push_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    if (IsFile(folder + "/" + match)) return folder + "/" + match;
  }
  return "";
}

RenderInput InputFromScene(const l3ds::Scene& scene, const std::string& folder, std::vector<std::string>& warnings) {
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
  Surfaces surfaces{scene, folder, warnings, input, {}, {}};
  for (uint32_t i = 0; i < scene.ObjectCount; ++i) AddObject(*scene.Objects[i], surfaces, input);
  for (uint32_t i = 0; i < scene.CameraCount; ++i) {
    const l3ds::Camera& c = *scene.Cameras[i];
    input.cameras.push_back({c.Name, FileAxes(c.Position), FileAxes(c.Target), c.Roll, c.Fov});
  }
  return input;
}

}  // namespace mprender
