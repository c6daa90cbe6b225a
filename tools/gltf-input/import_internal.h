// The importer's shared parts: the context of one import, names, the
// accessors' checked reading, and the records' storage.
#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gltf_input.h"
#include "meshpeek/geometry_math.h"

namespace meshpeek::gltf_input {

using meshpeek::Matrix4;
using meshpeek::Quaternion;
using meshpeek::Vec3d;

constexpr size_t kMostPerObject = 65535;  // vertices and faces of one mesh object (16-bit counts)
constexpr size_t kMostRecords = 65535;    // objects, materials, cameras, lights, tracks (16-bit counts)
constexpr size_t kObjectNameBytes = 10;   // object (and camera, light) names in the file
constexpr size_t kMaterialNameBytes = 16;

// A name set of one kind: names are made unique within it.
struct NameBook {
  size_t Limit;
  bool IgnoreCase;
  std::unordered_set<std::string> Taken;
  std::unordered_map<std::string, uint64_t> NextNumber;  // per cut name: where the search for a free number goes on
};

// The triangles of one glTF mesh in its own space, decoded once for all its instances.
struct LocalTriangle {
  uint32_t A, B, C;
  int Material;        // index into the scene's materials, -1 for none
  uint32_t Smoothing;  // the face's smoothing-group mask
};

struct LocalMesh {
  bool Decoded = false;
  std::vector<Vec3d> Positions;
  std::vector<float> U, V;  // beside Positions when Mapped; V already flipped
  bool Mapped = false;
  std::vector<LocalTriangle> Triangles;
};

// A camera or light found on a node, made once the meshes are known.
struct PlacedNode {
  int Node;
  Matrix4 World;  // glTF axes
};

struct Context {
  const tinygltf::Model& Model;
  const ImportOptions& Options;
  ImportResult& Result;
  ImportResult::Storage& Store;
  Matrix4 FileFromGltf;     // scale times the axis change
  Matrix4 GltfFromFile;
  NameBook ObjectNames{kObjectNameBytes, false, {}, {}};  // objects, cameras, lights: one name space in the file
  NameBook NodeNames{kObjectNameBytes, false, {}, {}};    // the dummies' instance names
  NameBook MaterialNames{kMaterialNameBytes, false, {}, {}};
  NameBook TextureNames{12, true, {}, {}};
  std::vector<int> MaterialOf;       // per glTF material: index into Store.Materials, -1 for none
  std::vector<int> TextureOfImage;   // per glTF image: index into Result.Textures, -1 for none yet
  std::vector<LocalMesh> Meshes;     // per glTF mesh
  uint64_t ElementBudget = 0;        // vertices and faces the import may make (decoded and placed)
  uint64_t ElementsUsed = 0;
  bool BudgetTold = false;
  bool ObjectsFullTold = false;
  std::vector<PlacedNode> CameraNodes, LightNodes;
  Vec3d BoundMin{0, 0, 0}, BoundMax{0, 0, 0};
  bool HasBounds = false;

  Context(const tinygltf::Model& model, const ImportOptions& options, ImportResult& result)
      : Model(model), Options(options), Result(result), Store(result.Store) {}
  void Note(const std::string& kind, const std::string& name, const std::string& text) {
    Result.Notes.push_back(ImportNote{kind, name, text});
  }
  // Takes `count` elements from the budget; false (and told once) when it is spent.
  bool Spend(uint64_t count, const std::string& name);
};

// A name for a record: `wanted` (or `fallback` when empty), control bytes
// replaced, cut to the book's limit at a character boundary and made unique
// with a number at its end. Cuts and renames are noted.
std::string MakeName(Context& c, NameBook& book, const std::string& wanted, const std::string& fallback,
                     const char* what);

// `base` with the first free number at its end (cut so that it fits
// `limit`, or 8 for a DOS stem): the numbers go on from the last one given
// for `base`, so that many equal names cost no more than a few each.
std::string NumberedName(NameBook& book, const std::string& base, size_t limit, const std::string& ending);

// Whether the book holds `name` (in any case when it ignores case); the
// name in lower case.
bool NameTaken(const NameBook& book, const std::string& name);
std::string Lowered(std::string text);

// A text kept for the details (never moves).
const char* KeepText(Context& c, const std::string& text);

// A name into a scene record's zero-padded name field.
void StoreName(char* field, size_t capacity, const std::string& name);

// Checked reading of an accessor: every element lies inside its buffer view
// and the view inside its buffer.
struct AccessorView {
  const uint8_t* Base = nullptr;
  size_t Count = 0;
  size_t Stride = 0;
  int ComponentType = 0;
  int Components = 0;
  bool Normalized = false;
};
// False with `why` when the accessor cannot be read as `components` values of
// a component type in `types` (nullptr: any).
bool ViewAccessor(const tinygltf::Model& model, int index, int components, const std::vector<int>* types,
                  AccessorView& view, std::string& why);
double ReadComponent(const AccessorView& view, size_t element, int component);
uint32_t ReadIndex(const AccessorView& view, size_t element);

// The parts of the import.
void ImportMaterials(Context& c);
const LocalMesh& DecodeMesh(Context& c, int mesh);
void ImportNodes(Context& c);
void ImportCamerasAndLights(Context& c);
void FinishStore(Context& c);

// The light a node names in KHR_lights_punctual; -1 for none.
int LightIndexOfNode(const tinygltf::Node& node);

// Colour: linear (glTF) to sRGB (the format), 0..1.
double SrgbFromLinear(double v);

// The axis change alone (no scale): glTF direction to file direction.
Vec3d FileDirection(const Context& c, const Vec3d& gltf);

}  // namespace meshpeek::gltf_input
