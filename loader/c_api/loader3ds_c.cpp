#include "../loader3ds_c.h"

#include <cstddef>
#include <new>

#include "../front/load3ds.h"
#include "../front/load_api.h"

namespace {

// The C records are the C++ ones, field for field.
#define L3DS_SAME_LAYOUT(C, Cxx)                                   \
  static_assert(sizeof(C) == sizeof(l3ds::Cxx) && alignof(C) == alignof(l3ds::Cxx), #C " differs from " #Cxx)
L3DS_SAME_LAYOUT(L3dsVector3, Vector3);
L3DS_SAME_LAYOUT(L3dsVertex, Vertex);
L3DS_SAME_LAYOUT(L3dsFace, Face);
L3DS_SAME_LAYOUT(L3dsMeshObject, MeshObject);
L3DS_SAME_LAYOUT(L3dsMaterial, Material);
L3DS_SAME_LAYOUT(L3dsCamera, Camera);
L3DS_SAME_LAYOUT(L3dsLight, Light);
L3DS_SAME_LAYOUT(L3dsSplineParams, SplineParams);
L3DS_SAME_LAYOUT(L3dsPositionKey, PositionKey);
L3DS_SAME_LAYOUT(L3dsRotationKey, RotationKey);
L3DS_SAME_LAYOUT(L3dsScaleKey, ScaleKey);
L3DS_SAME_LAYOUT(L3dsMorphKey, MorphKey);
L3DS_SAME_LAYOUT(L3dsFovKey, FovKey);
L3DS_SAME_LAYOUT(L3dsRollKey, RollKey);
L3DS_SAME_LAYOUT(L3dsTrack, Track);
L3DS_SAME_LAYOUT(L3dsScene, Scene);
#undef L3DS_SAME_LAYOUT
#define L3DS_SAME_FIELD(C, Cxx, field) static_assert(offsetof(C, field) == offsetof(l3ds::Cxx, field), #C "." #field)
L3DS_SAME_FIELD(L3dsFace, Face, MaterialName);
L3DS_SAME_FIELD(L3dsFace, Face, MaterialIndex);
L3DS_SAME_FIELD(L3dsMeshObject, MeshObject, Vertices);
L3DS_SAME_FIELD(L3dsMeshObject, MeshObject, Faces);
L3DS_SAME_FIELD(L3dsMeshObject, MeshObject, Rotation);
L3DS_SAME_FIELD(L3dsMeshObject, MeshObject, TrackIndex);
L3DS_SAME_FIELD(L3dsMaterial, Material, TextureFile);
L3DS_SAME_FIELD(L3dsMaterial, Material, TextureAmount);
L3DS_SAME_FIELD(L3dsCamera, Camera, Fov);
L3DS_SAME_FIELD(L3dsCamera, Camera, TargetTrack);
L3DS_SAME_FIELD(L3dsTrack, Track, Pivot);
L3DS_SAME_FIELD(L3dsTrack, Track, RollKeys);
L3DS_SAME_FIELD(L3dsRotationKey, RotationKey, Spline);
L3DS_SAME_FIELD(L3dsMorphKey, MorphKey, Spline);
L3DS_SAME_FIELD(L3dsScene, Scene, Materials);
L3DS_SAME_FIELD(L3dsScene, Scene, EndFrame);
L3DS_SAME_FIELD(L3dsScene, Scene, FirstTrack);
#undef L3DS_SAME_FIELD

l3ds::LoadOptions OptionsOf(const L3dsLoadOptions* options) {
  l3ds::LoadOptions cxx{};
  if (options == nullptr) return cxx;
  cxx.LogPath = options->LogPath;
  cxx.LogCallback = options->LogCallback;
  cxx.LogCallbackContext = options->LogCallbackContext;
  cxx.MemoryLimit = options->MemoryLimit;
  cxx.WholeScene = options->WholeScene;
  cxx.SourceName = options->SourceName;
  cxx.IoTuning = uint32_t(options->IoTuning & l3ds::kIoTuningAll);
  return cxx;
}

}  // namespace

struct L3dsResult {
  l3ds::LoadResult Load;
};

namespace {

template <typename LoadCall>
L3dsResult* NewResult(LoadCall load) {
  auto* result = new (std::nothrow) L3dsResult;
  if (result == nullptr) return nullptr;
  result->Load = load();
  return result;
}

}  // namespace

extern "C" {

L3dsResult* l3ds_load_file(const char* path, const L3dsLoadOptions* options) {
  return NewResult([&] { return l3ds::LoadFile(path, OptionsOf(options)); });
}

L3dsResult* l3ds_load_memory(const void* bytes, size_t size, const L3dsLoadOptions* options) {
  return NewResult([&] { return l3ds::LoadMemory(bytes, size, OptionsOf(options)); });
}

uint32_t l3ds_result_error(const L3dsResult* result) { return result->Load.Error; }

const char* l3ds_result_message(const L3dsResult* result) { return result->Load.Message(); }

const L3dsScene* l3ds_result_scene(const L3dsResult* result) {
  return reinterpret_cast<const L3dsScene*>(result->Load.Scene);
}

uint32_t l3ds_result_warning_count(const L3dsResult* result) { return uint32_t(result->Load.Warnings.size()); }

L3dsWarning l3ds_result_warning(const L3dsResult* result, uint32_t index) {
  const l3ds::Warning& warning = result->Load.Warnings[index];
  return L3dsWarning{warning.Text.c_str(), warning.ChunkOffset, warning.ChunkPath.data(),
                     uint32_t(warning.ChunkPath.size())};
}

int l3ds_result_log_errno(const L3dsResult* result) { return result->Load.LogErrno; }

void l3ds_result_free(L3dsResult* result) { delete result; }

const char* l3ds_error_text(uint32_t code) { return l3ds::ErrorText3DS(code); }

}  // extern "C"
