// A glTF 2.0 model (.glb or .gltf) as a meshpeek scene: the records of
// scene3ds.h and the details of details.h, filled as a load of a .3DS file
// fills them, so that every consumer of a load (the geometry, the tools, a
// .3DS writer) takes an imported model as it takes a loaded file. The
// mapping (axes, units, names, what is left out) is described in
// docs/gltf-input.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "meshpeek/details.h"
#include "meshpeek/scene3ds.h"

namespace meshpeek::gltf_input {

struct ImportOptions {
  // The folder a .gltf's external buffers and images are read from (only
  // files inside it, reached without "..", absolute paths or symbolic links
  // leading out). Empty: no external file is read (data: URIs still are).
  std::string ModelFolder;
  bool KeepAxes = false;  // the model is to stay as stored (Y up); by default Y-up becomes Z-up
  double Scale = 1.0;     // file units per metre
  uint64_t MaxExternalBytes = uint64_t(1) << 30;  // the most bytes one external file may have
};

// The range of ImportOptions::Scale (others are refused).
constexpr double kSmallestScale = 1e-6, kLargestScale = 1e6;

// One thing that was cut, dropped, approximated or renamed.
struct ImportNote {
  std::string Kind;  // a short word: "name-cut", "mesh-split", "primitive-dropped", ...
  std::string Name;  // the glTF record it concerns (UTF-8), may be empty
  std::string Text;  // one line of English
};

enum class ImportError : uint8_t {
  kNone = 0,
  kCannotRead = 1,   // the file could not be read (ImportGltfFile)
  kMalformed = 2,    // not a glTF document, or one tinygltf refuses
  kTooLarge = 3,     // beyond what the importer takes (4 GiB, nesting of the JSON)
  kOutOfMemory = 4,
  kBadOptions = 5,   // Scale out of its range
};

// A texture map's image: the file name the material's map names (8.3) and
// where its bytes are.
struct ImportTexture {
  std::string FileName;      // as in the material's map (A300) and the scene's TextureFile
  std::string ImageName;     // the glTF image's name or URI
  std::string MimeType;      // image/png, image/jpeg, or empty when unknown
  std::vector<uint8_t> Bytes;  // the encoded image when the model holds it (buffer view, data: URI)
  std::string ExternalPath;  // else the file inside ModelFolder, when it is there; empty otherwise
};

// What ImportGltf builds: the scene, its details and their storage. Never
// released with ReleaseWholeScene or Free3DS: everything lives as long as
// the result (moving the result keeps every pointer valid; copies are
// refused because they would point into the original).
struct ImportResult {
  ImportError Error = ImportError::kNone;
  std::string Message;  // on an error: what is wrong, one line
  std::vector<ImportNote> Notes;
  std::vector<ImportTexture> Textures;

  // The scene and its details (DetailsWereRead true). On an error the
  // scene is empty; its details are the details of an empty scene.
  const meshpeek::Scene& scene() const { return Store.SceneRecord; }
  const meshpeek::WholeScene* whole() const { return &Store.Whole; }

  // The storage the records point into; for the importer only.
  struct Storage {
    meshpeek::Scene SceneRecord = {};
    meshpeek::WholeScene Whole = {};
    std::vector<meshpeek::MeshObject> Objects;
    std::vector<std::vector<meshpeek::Vertex>> Vertices;
    std::vector<std::vector<meshpeek::Face>> Faces;
    std::vector<meshpeek::Material> Materials;
    std::vector<meshpeek::Camera> Cameras;
    std::vector<meshpeek::Light> Lights;
    std::vector<meshpeek::Track> Tracks;
    std::vector<meshpeek::PositionKey> PositionKeys;  // one per track
    std::vector<meshpeek::RotationKey> RotationKeys;
    std::vector<meshpeek::ScaleKey> ScaleKeys;
    std::vector<meshpeek::MeshObject*> ObjectIndex;
    std::vector<meshpeek::Material*> MaterialIndex;
    std::vector<meshpeek::Camera*> CameraIndex;
    std::vector<meshpeek::Light*> LightIndex;
    std::vector<meshpeek::Track*> TrackIndex;
    std::vector<meshpeek::WholeMeshObject> WholeObjects;
    std::vector<std::vector<uint32_t>> SmoothingGroups;
    std::vector<meshpeek::WholeMaterial> WholeMaterials;
    std::vector<std::vector<meshpeek::WholeMap>> Maps;
    std::vector<meshpeek::WholeCamera> WholeCameras;
    std::vector<meshpeek::WholeLight> WholeLights;
    std::vector<meshpeek::WholeTrack> WholeTracks;
    std::deque<std::string> Texts;  // the details' texts (a deque: adding one moves no other)
  } Store;

  ImportResult() = default;
  ImportResult(ImportResult&&) = default;
  ImportResult& operator=(ImportResult&&) = default;
  ImportResult(const ImportResult&) = delete;
  ImportResult& operator=(const ImportResult&) = delete;
};

// Imports the glTF model in `bytes` (a .glb by its magic "glTF", else
// .gltf JSON). Untrusted input: never throws, aborts or reads outside
// `bytes` and the files it is allowed to read; time and memory stay in
// proportion to the input. On failure Error and Message say why.
ImportResult ImportGltf(const uint8_t* bytes, size_t size, const ImportOptions& options);

// The same for the file at `path`; options.ModelFolder, when empty, becomes
// the file's folder.
ImportResult ImportGltfFile(const std::string& path, ImportOptions options);

// The notes as text lines ("KIND NAME: TEXT").
std::string NotesText(const std::vector<ImportNote>& notes);

}  // namespace meshpeek::gltf_input
