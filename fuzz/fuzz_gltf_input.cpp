// libFuzzer target: the input bytes are a glTF model (.glb or .gltf),
// imported by the glTF input from memory (no external file may be read),
// once as stored and once with the axes kept and a scale.
//
// Rules (a broken one aborts with its reason):
// - an error has a message and leaves an empty scene with its empty details;
// - the scene is whole as a load's is: index arrays beside the lists, every
//   details array with the scene's counts and its texts set, faces inside
//   their vertex lists, face materials and object tracks linked by name,
//   parents before their children, names within their 10 or 16 bytes;
// - vertices and faces stay within the import's budget (4,000,000 plus the
//   input's size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gltf_input.h"

namespace {

[[noreturn]] void Broken(const char* rule, const char* name = "") {
  std::fprintf(stderr, "broken rule: %s %s\n", rule, name);
  std::abort();
}

void Check(bool holds, const char* rule, const char* name = "") {
  if (!holds) Broken(rule, name);
}

template <typename Record>
void CheckList(Record* const* index, Record* first, uint16_t count, const char* kind) {
  const Record* record = first;
  for (uint16_t i = 0; i < count; ++i, record = record->Next) Check(index != nullptr && index[i] == record, "index array", kind);
  Check(record == nullptr && (count != 0 || index == nullptr), "list end", kind);
}

size_t NameLength(const char* field) {
  const void* zero = std::memchr(field, 0, meshpeek::kNameCapacity + 1);
  if (zero == nullptr) Broken("name without its zero");
  return size_t(static_cast<const char*>(zero) - field);
}

void CheckScene(const meshpeek::gltf_input::ImportResult& r, size_t inputSize) {
  const meshpeek::Scene& s = r.scene();
  const meshpeek::WholeScene* w = r.whole();
  Check(w != nullptr && meshpeek::DetailsWereRead(w), "details");
  Check(w->Settings.BackgroundBitmap != nullptr && w->Keyframer.FileName != nullptr &&
            w->Settings.DefaultView.CameraName != nullptr, "settings' texts");
  if (r.Error != meshpeek::gltf_input::ImportError::kNone) {
    Check(!r.Message.empty(), "an error without a message");
    Check(s.ObjectCount == 0 && s.TrackCount == 0 && s.MaterialCount == 0, "an error with records");
  }
  CheckList(s.Objects, s.FirstObject, s.ObjectCount, "objects");
  CheckList(s.Materials, s.FirstMaterial, s.MaterialCount, "materials");
  CheckList(s.Cameras, s.FirstCamera, s.CameraCount, "cameras");
  CheckList(s.Lights, s.FirstLight, s.LightCount, "lights");
  CheckList(s.Tracks, s.FirstTrack, s.TrackCount, "tracks");
  Check(w->ObjectCount == s.ObjectCount && w->MaterialCount == s.MaterialCount && w->CameraCount == s.CameraCount &&
            w->LightCount == s.LightCount && w->TrackCount == s.TrackCount, "details' counts");
  for (uint16_t m = 0; m < s.MaterialCount; ++m) {
    const meshpeek::WholeMaterial& d = meshpeek::MaterialDetails(w, m);
    Check(d.Name != nullptr && std::strcmp(d.Name, s.Materials[m]->Name) == 0, "material name");
    Check(NameLength(s.Materials[m]->Name) <= 16, "material name length", d.Name);
    for (uint32_t k = 0; k < d.MapCount; ++k) Check(d.Maps[k].File != nullptr, "map file");
  }
  uint64_t elements = 0;
  for (uint16_t o = 0; o < s.ObjectCount; ++o) {
    const meshpeek::MeshObject& object = *s.Objects[o];
    Check(NameLength(object.Name) <= 10, "object name length", object.Name);
    Check((object.Vertices == nullptr) == (object.VertexCount == 0), "vertex array");
    Check((object.Faces == nullptr) == (object.FaceCount == 0), "face array");
    elements += uint64_t(object.VertexCount) + object.FaceCount;
    const meshpeek::WholeMeshObject& d = meshpeek::ObjectDetails(w, o);
    Check(d.SmoothingGroupCount == object.FaceCount, "smoothing groups", object.Name);
    for (const char* box : d.BoxMap.Materials) Check(box != nullptr, "box map text");
    for (uint16_t f = 0; f < object.FaceCount; ++f) {
      const meshpeek::Face& face = object.Faces[f];
      Check(face.A < object.VertexCount && face.B < object.VertexCount && face.C < object.VertexCount, "face beyond its vertices",
            object.Name);
      NameLength(face.MaterialName);
      if (face.MaterialName[0] != 0)
        Check(face.MaterialIndex < s.MaterialCount && std::strcmp(s.Materials[face.MaterialIndex]->Name, face.MaterialName) == 0,
              "face material link", object.Name);
    }
    Check(object.TrackIndex < s.TrackCount && std::strcmp(s.Tracks[object.TrackIndex]->Name, object.Name) == 0, "object track",
          object.Name);
  }
  Check(elements <= 4000000 + uint64_t(inputSize), "vertices and faces beyond the budget");
  for (uint16_t t = 0; t < s.TrackCount; ++t) {
    const meshpeek::Track& track = *s.Tracks[t];
    const meshpeek::WholeNode& node = meshpeek::TrackDetails(w, t);
    Check(node.Name != nullptr && node.InstanceName != nullptr && node.ParentName != nullptr, "node texts");
    Check(track.Parent == 0xFFFF || track.Parent < t, "parent after its child");
    Check(track.PositionKeys != nullptr && track.RotationKeys != nullptr && track.ScaleKeys != nullptr, "keys");
  }
  for (uint16_t c = 0; c < s.CameraCount; ++c) NameLength(s.Cameras[c]->Name);
  for (uint16_t l = 0; l < s.LightCount; ++l) Check(meshpeek::LightDetails(w, l).Spot.Projector != nullptr, "light text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  meshpeek::gltf_input::ImportOptions options;
  CheckScene(meshpeek::gltf_input::ImportGltf(data, size, options), size);
  options.KeepAxes = true;
  options.Scale = 0.01;
  CheckScene(meshpeek::gltf_input::ImportGltf(data, size, options), size);
  return 0;
}
