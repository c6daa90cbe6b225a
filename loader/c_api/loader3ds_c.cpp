/*
 * Gives C callers the C++ 3DS loader, saver and scene geometry through three opaque handles. A
 * load makes an L3dsResult that owns the scene and, where present, the whole scene; saves and
 * geometry both start from that result. Scene records are not converted: C code reads the C++
 * objects in place through mirror structs, which is why compile-time checks on size, alignment and
 * field offsets come first. Pointers handed out are borrowed from a handle, so they end with it,
 * and a geometry may be used only while its result lives. Each handle type has its own free
 * function.
 */
#include "meshpeek/meshpeek_c.h"

#include <cstddef>
#include <new>
#include <vector>

#include "meshpeek/load3ds.h"
#include "meshpeek/load_api.h"
#include "meshpeek/save3ds.h"
#include "meshpeek/mesh_faces.h"
#include "meshpeek/scene_geometry.h"
#include "meshpeek/details.h"

namespace {

// The C records are the C++ ones, field for field.
#define L3DS_SAME_LAYOUT(C, Cxx)                                   \
  static_assert(sizeof(C) == sizeof(meshpeek::Cxx) && alignof(C) == alignof(meshpeek::Cxx), #C " differs from " #Cxx)
// These checks are what permits the pointer casts further down. With equal size and alignment an
// array of C++ records has the same stride as an array of the C mirror, so records[i] lands on the
// same bytes in both languages. A record that gains a field must gain it in both headers, or the
// build stops here.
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
// Vector3 has two C mirrors, this one and L3dsVector3, so a change to it has to be made in both.
L3DS_SAME_LAYOUT(L3dsWholeVector, Vector3);
L3DS_SAME_LAYOUT(L3dsWholeColorValue, WholeColorValue);
L3DS_SAME_LAYOUT(L3dsWholeColor, WholeColor);
L3DS_SAME_LAYOUT(L3dsWholePercent, WholePercent);
L3DS_SAME_LAYOUT(L3dsWholeFog, WholeFog);
L3DS_SAME_LAYOUT(L3dsWholeLayerFog, WholeLayerFog);
L3DS_SAME_LAYOUT(L3dsWholeDistanceCue, WholeDistanceCue);
L3DS_SAME_LAYOUT(L3dsWholeDefaultView, WholeDefaultView);
L3DS_SAME_LAYOUT(L3dsWholeSettings, WholeSettings);
L3DS_SAME_LAYOUT(L3dsWholeMap, WholeMap);
L3DS_SAME_LAYOUT(L3dsWholeProcedural, WholeProcedural);
L3DS_SAME_LAYOUT(L3dsWholeAutoCubic, WholeAutoCubic);
L3DS_SAME_LAYOUT(L3dsWholeMaterial, WholeMaterial);
L3DS_SAME_LAYOUT(L3dsWholeObjectBlock, WholeObjectBlock);
L3DS_SAME_LAYOUT(L3dsWholeTextureInfo, WholeTextureInfo);
L3DS_SAME_LAYOUT(L3dsWholeBoxMap, WholeBoxMap);
L3DS_SAME_LAYOUT(L3dsWholeMeshObject, WholeMeshObject);
L3DS_SAME_LAYOUT(L3dsWholeSpot, WholeSpot);
L3DS_SAME_LAYOUT(L3dsWholeLight, WholeLight);
L3DS_SAME_LAYOUT(L3dsWholeCamera, WholeCamera);
L3DS_SAME_LAYOUT(L3dsWholeKeyListHeader, WholeKeyListHeader);
L3DS_SAME_LAYOUT(L3dsWholeSpline, WholeSpline);
L3DS_SAME_LAYOUT(L3dsWholeColorKey, WholeColorKey);
L3DS_SAME_LAYOUT(L3dsWholeAngleKey, WholeAngleKey);
L3DS_SAME_LAYOUT(L3dsWholeHideKey, WholeHideKey);
L3DS_SAME_LAYOUT(L3dsWholeNode, WholeNode);
// WholeNode, WholeTrack and WholeAmbientNode share one C mirror, so neither of the last two can
// take a field of its own beside Node without failing here.
L3DS_SAME_LAYOUT(L3dsWholeNode, WholeTrack);        // a track's details are its node
L3DS_SAME_LAYOUT(L3dsWholeNode, WholeAmbientNode);  // and so are an ambient node's
L3DS_SAME_LAYOUT(L3dsWholeKeyframer, WholeKeyframer);
L3DS_SAME_LAYOUT(L3dsVec3d, Vec3d);
L3DS_SAME_LAYOUT(L3dsMatrix4, Matrix4);
// l3ds_geometry_camera_view relies on this one to copy a whole CameraView into the caller's record
// through a cast.
L3DS_SAME_LAYOUT(L3dsCameraView, CameraView);
#undef L3DS_SAME_LAYOUT
// Size and alignment alone miss fields that trade places. Two 4-byte fields at offsets 8 and 12
// could be swapped in one header with sizeof unchanged, while offsetof would move from 8 to 12 and
// fail. Only the fields named below are compared, so a new field is covered by its offset only
// once it is listed.
#define L3DS_SAME_FIELD(C, Cxx, field) static_assert(offsetof(C, field) == offsetof(meshpeek::Cxx, field), #C "." #field)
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
L3DS_SAME_FIELD(L3dsWholeColor, WholeColor, Linear);
L3DS_SAME_FIELD(L3dsWholePercent, WholePercent, Word);
L3DS_SAME_FIELD(L3dsWholeDefaultView, WholeDefaultView, CameraName);
L3DS_SAME_FIELD(L3dsWholeSettings, WholeSettings, BackgroundBitmap);
L3DS_SAME_FIELD(L3dsWholeSettings, WholeSettings, GradientColors);
L3DS_SAME_FIELD(L3dsWholeSettings, WholeSettings, LayerFog);
L3DS_SAME_FIELD(L3dsWholeSettings, WholeSettings, ShadowMapSize);
L3DS_SAME_FIELD(L3dsWholeSettings, WholeSettings, DefaultView);
L3DS_SAME_FIELD(L3dsWholeMap, WholeMap, File);
L3DS_SAME_FIELD(L3dsWholeMap, WholeMap, Rotation);
L3DS_SAME_FIELD(L3dsWholeMap, WholeMap, TintB);
L3DS_SAME_FIELD(L3dsWholeProcedural, WholeProcedural, DataSize);
L3DS_SAME_FIELD(L3dsWholeAutoCubic, WholeAutoCubic, NthFrame);
L3DS_SAME_FIELD(L3dsWholeMaterial, WholeMaterial, BumpAmount);
L3DS_SAME_FIELD(L3dsWholeMaterial, WholeMaterial, Shading);
L3DS_SAME_FIELD(L3dsWholeMaterial, WholeMaterial, Maps);
L3DS_SAME_FIELD(L3dsWholeMaterial, WholeMaterial, Procedurals);
L3DS_SAME_FIELD(L3dsWholeObjectBlock, WholeObjectBlock, HierarchyParent);
L3DS_SAME_FIELD(L3dsWholeTextureInfo, WholeTextureInfo, IconMatrix);
L3DS_SAME_FIELD(L3dsWholeMeshObject, WholeMeshObject, Matrix);
L3DS_SAME_FIELD(L3dsWholeMeshObject, WholeMeshObject, SmoothingGroups);
L3DS_SAME_FIELD(L3dsWholeMeshObject, WholeMeshObject, PointFlags);
L3DS_SAME_FIELD(L3dsWholeMeshObject, WholeMeshObject, BoxMap);
L3DS_SAME_FIELD(L3dsWholeSpot, WholeSpot, Projector);
L3DS_SAME_FIELD(L3dsWholeSpot, WholeSpot, RayBias);
L3DS_SAME_FIELD(L3dsWholeLight, WholeLight, Color);
L3DS_SAME_FIELD(L3dsWholeLight, WholeLight, Excludes);
L3DS_SAME_FIELD(L3dsWholeLight, WholeLight, Spot);
L3DS_SAME_FIELD(L3dsWholeCamera, WholeCamera, SeeCone);
L3DS_SAME_FIELD(L3dsWholeKeyListHeader, WholeKeyListHeader, KeyCount);
L3DS_SAME_FIELD(L3dsWholeColorKey, WholeColorKey, Rgb);
L3DS_SAME_FIELD(L3dsWholeAngleKey, WholeAngleKey, Angle);
L3DS_SAME_FIELD(L3dsWholeNode, WholeNode, Name);
L3DS_SAME_FIELD(L3dsWholeNode, WholeNode, ParentName);
L3DS_SAME_FIELD(L3dsWholeNode, WholeNode, Lists);
L3DS_SAME_FIELD(L3dsWholeNode, WholeNode, HideKeys);
L3DS_SAME_FIELD(L3dsWholeKeyframer, WholeKeyframer, SegmentEnd);
L3DS_SAME_FIELD(L3dsWholeKeyframer, WholeKeyframer, NodeCount);
L3DS_SAME_FIELD(L3dsCameraView, CameraView, FieldOfView);
L3DS_SAME_FIELD(L3dsCameraView, CameraView, CameraToWorld);
#undef L3DS_SAME_FIELD
// With Node at offset 0 and the equal sizes checked above, the address of a track or an ambient
// node is also the address of its node, with nothing before or after it.
static_assert(offsetof(meshpeek::WholeTrack, Node) == 0 && offsetof(meshpeek::WholeAmbientNode, Node) == 0,
              "a track's and an ambient node's details are their node");
// C callers compile the numbers of the C header into their programs, while the records hold values
// written by C++ code. A constant that differed between the two would be misread without any
// error, so representative ones are compared here.
static_assert(L3DS_KEY_LIST_KIND_COUNT == meshpeek::kKeyListKindCount && L3DS_HIDE_LIST == meshpeek::kHideList &&
                  L3DS_MAP_REFLECTION == meshpeek::kMapReflection && L3DS_MAP_HAS_TINTB == meshpeek::kMapHasTintB &&
                  L3DS_MATERIAL_USE_REFLECT_BLUR == meshpeek::kMaterialUseReflectBlur &&
                  L3DS_OBJECT_NO_RECEIVE_SHADOWS == meshpeek::kObjectNoReceiveShadows &&
                  L3DS_NODE_OBJECT == meshpeek::kObjectNode && L3DS_NODE_SPOT_LIGHT == meshpeek::kSpotLightNode,
              "the C constants are the C++ ones");
// Children and Roots are vectors of int whose storage is handed to C as int32_t without a copy. On
// a platform with another width of int the cast would give wrong indices, hence the stop at
// compile time.
static_assert(sizeof(int) == sizeof(int32_t), "the node tree's indices are handed out as int32_t");

// Null options mean the C++ defaults. Otherwise the fields are carried over one by one, so an
// option added to the C record has no effect until it is also copied here.
meshpeek::LoadOptions OptionsOf(const L3dsLoadOptions* options) {
  meshpeek::LoadOptions cxx{};
  if (options == nullptr) return cxx;
  cxx.LogPath = options->LogPath;
  cxx.LogCallback = options->LogCallback;
  cxx.LogCallbackContext = options->LogCallbackContext;
  cxx.MemoryLimit = options->MemoryLimit;
  cxx.WholeScene = options->WholeScene;
  cxx.SourceName = options->SourceName;
  // Bits outside kIoTuningAll are dropped, so the loader sees only tuning flags it defines even
  // when a caller sets others.
  cxx.IoTuning = uint32_t(options->IoTuning & meshpeek::kIoTuningAll);
  return cxx;
}

}  // namespace

// The handle behind a load. It keeps the LoadResult alive, and with it the scene, the whole scene
// and the warning texts whose addresses the accessors return.
struct L3dsResult {
  meshpeek::LoadResult Load;
};

namespace {

// Shared by the file and the memory load, which differ only in the call passed in. A null return
// means the handle itself could not be allocated; a load that fails still yields a handle, whose
// error code and message tell why.
template <typename LoadCall>
L3dsResult* NewResult(LoadCall load) {
  // The nothrow form turns a failed allocation into a null that C code can test. It comes before
  // the load, so no file is read when there would be nowhere to keep the outcome.
  auto* result = new (std::nothrow) L3dsResult;
  if (result == nullptr) return nullptr;
  result->Load = load();
  return result;
}

// The one place the C functions reach the whole scene's records: by
// position in the WholeScene arrays, beside the scene's records. nullptr
// without the whole scene and for a position out of range.
const meshpeek::WholeScene* WholeOf(const L3dsResult* result) { return result->Load.Whole; }

// Bounds-checked access shared by the detail lookups. With a count of 3, index 2 gives the address
// of the last record and index 3 gives nullptr; with a count of 0 every index gives nullptr and
// records is not touched.
template <typename Record>
const Record* AtPosition(const Record* records, uint32_t count, uint32_t index) {
  return index < count ? &records[index] : nullptr;
}

const meshpeek::WholeMeshObject* ObjectDetails(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AtPosition(whole->Objects, whole->ObjectCount, index);
}
const meshpeek::WholeMaterial* MaterialDetails(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AtPosition(whole->Materials, whole->MaterialCount, index);
}
const meshpeek::WholeLight* LightDetails(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AtPosition(whole->Lights, whole->LightCount, index);
}
const meshpeek::WholeCamera* CameraDetails(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AtPosition(whole->Cameras, whole->CameraCount, index);
}
// A track needs a second null test, because the address of a member may be taken only from a track
// that exists. The same holds for AmbientNode.
const meshpeek::WholeNode* TrackDetails(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  const meshpeek::WholeTrack* track = whole == nullptr ? nullptr : AtPosition(whole->Tracks, whole->TrackCount, index);
  return track == nullptr ? nullptr : &track->Node;
}
// Unlike the lookups above, the index here is not that of a record in the plain scene: ambient
// nodes have an array and a count of their own, which l3ds_result_ambient_node_count reports.
const meshpeek::WholeNode* AmbientNode(const L3dsResult* result, uint32_t index) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  const meshpeek::WholeAmbientNode* node =
      whole == nullptr ? nullptr : AtPosition(whole->AmbientNodes, whole->AmbientNodeCount, index);
  return node == nullptr ? nullptr : &node->Node;
}

}  // namespace

// The geometry of one scene, and the scene it was made from (owned by the
// result, which outlives it).
struct L3dsGeometry {
  // Borrowed, not owned: freeing the L3dsResult leaves it dangling. It is kept for the object and
  // camera range checks and because CameraViewAt needs the scene beside the prepared geometry.
  const meshpeek::Scene* Scene;
  meshpeek::SceneGeometry Geometry;
};

namespace {

// The C++ records as their C mirrors (the layouts are checked above).
template <typename C, typename Cxx>
const C* AsC(const Cxx* record) {
  // Only the pointer's type changes. Null stays null, which lets the detail accessors pass a
  // failed lookup straight through, and the record still belongs to whatever owned it before.
  return reinterpret_cast<const C*>(record);
}

// The overload for a matrix held by value. It returns a copy, because the matrices it is given are
// locals or temporaries that are gone when the C function returns.
L3dsMatrix4 AsC(const meshpeek::Matrix4& matrix) {
  L3dsMatrix4 c;
  static_assert(sizeof c.M == sizeof matrix.M, "the same matrix");
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) c.M[row][column] = matrix.M[row][column];
  return c;
}

}  // namespace

// The handle behind a save. It owns the error, the message, the notes and the bytes, so what the
// l3ds_save accessors return stays valid until l3ds_save_free.
struct L3dsSaveResult {
  meshpeek::SaveResult Save;
};

namespace {

// Null options give the C++ defaults. MemoryLimit is the only setting carried over from C.
meshpeek::SaveOptions SaveOptionsOf(const L3dsSaveOptions* options) {
  meshpeek::SaveOptions out{};
  if (options != nullptr) out.MemoryLimit = options->MemoryLimit;
  return out;
}

// A save of the result's scene by `save` (SaveFile or SaveMemory); a result
// without a scene is a bad scene.
template <typename SaveCall>
L3dsSaveResult* NewSaveResult(const L3dsResult* result, SaveCall save) {
  // Allocated before the try block and without throwing, so null means only that there is no
  // handle; once it exists, the failures handled below are reported inside it.
  auto* saved = new (std::nothrow) L3dsSaveResult;
  if (saved == nullptr) return nullptr;
  try {
    // The null test has to stand first, since the second test reads through result. Both cases end
    // as kSaveBadScene, and the save call is then not made.
    if (result == nullptr || result->Load.Scene == nullptr) {
      saved->Save.Error = meshpeek::kSaveBadScene;
      saved->Save.Message = "the result holds no scene";
    } else {
      // Whole is null when the load did not keep the whole scene; the saver then gets the plain
      // scene alone.
      saved->Save = save(*result->Load.Scene, result->Load.Whole);
    }
  } catch (const std::bad_alloc&) {  // C callers get the code, never an exception
    // Starting again from an empty SaveResult removes any message, notes or bytes set before
    // memory ran out. No message is stored with the code, since copying a text could need memory
    // again and throw out of this handler.
    saved->Save = meshpeek::SaveResult{};
    saved->Save.Error = meshpeek::kSaveNoMemory;
  }
  return saved;
}

}  // namespace

extern "C" {

// The options are converted inside the lambda, which NewResult runs before it returns, so
// capturing path and options by reference is sound. The caller releases the handle with
// l3ds_result_free.
L3dsResult* l3ds_load_file(const char* path, const L3dsLoadOptions* options) {
  return NewResult([&] { return meshpeek::LoadFile(path, OptionsOf(options)); });
}

L3dsResult* l3ds_load_memory(const void* bytes, size_t size, const L3dsLoadOptions* options) {
  return NewResult([&] { return meshpeek::LoadMemory(bytes, size, OptionsOf(options)); });
}

// This and the other accessors read through the handle directly, so a caller tests the pointer
// returned by the load for null before using them.
uint32_t l3ds_result_error(const L3dsResult* result) { return result->Load.Error; }

const char* l3ds_result_message(const L3dsResult* result) { return result->Load.Message(); }

// Null when the load left no scene. The caller walks the C++ scene itself, nested arrays included,
// so every record type reachable from it depends on the layout checks at the top.
const L3dsScene* l3ds_result_scene(const L3dsResult* result) {
  return reinterpret_cast<const L3dsScene*>(result->Load.Scene);
}

uint32_t l3ds_result_warning_count(const L3dsResult* result) { return uint32_t(result->Load.Warnings.size()); }

// The index must be below l3ds_result_warning_count. The text and the chunk path are borrowed from
// the result. For a path of 0x4D4D, 0x3D3D, 0xAFFF the last field is 3, and the third identifier
// is the chunk where the damage was found.
L3dsWarning l3ds_result_warning(const L3dsResult* result, uint32_t index) {
  const meshpeek::Warning& warning = result->Load.Warnings[index];
  return L3dsWarning{warning.Text.c_str(), warning.ChunkOffset, warning.ChunkPath.data(),
                     uint32_t(warning.ChunkPath.size())};
}

int l3ds_result_log_errno(const L3dsResult* result) { return result->Load.LogErrno; }

// Ends every pointer obtained from the result, and the usefulness of any geometry prepared from
// it. Passing null does nothing, as with any delete.
void l3ds_result_free(L3dsResult* result) { delete result; }

L3dsSaveResult* l3ds_save_file(const L3dsResult* result, const char* path, const L3dsSaveOptions* options) {
  // Converted up front into a local that the lambda captures by reference. That holds because
  // NewSaveResult calls the lambda before it returns.
  const meshpeek::SaveOptions chosen = SaveOptionsOf(options);
  return NewSaveResult(result, [&](const meshpeek::Scene& scene, const meshpeek::WholeScene* whole) {
    return meshpeek::SaveFile(path, scene, whole, chosen);
  });
}

L3dsSaveResult* l3ds_save_memory(const L3dsResult* result, const L3dsSaveOptions* options) {
  const meshpeek::SaveOptions chosen = SaveOptionsOf(options);
  return NewSaveResult(result, [&](const meshpeek::Scene& scene, const meshpeek::WholeScene* whole) {
    return meshpeek::SaveMemory(scene, whole, chosen);
  });
}

uint32_t l3ds_save_error(const L3dsSaveResult* saved) { return saved->Save.Error; }

const char* l3ds_save_message(const L3dsSaveResult* saved) { return saved->Save.Message.c_str(); }

// Size may be null when the caller does not want it. An empty save gives a null pointer and size
// 0; the explicit test is needed because data() of an empty vector may be non-null.
const uint8_t* l3ds_save_bytes(const L3dsSaveResult* saved, size_t* size) {
  if (size != nullptr) *size = saved->Save.Bytes.size();
  return saved->Save.Bytes.empty() ? nullptr : saved->Save.Bytes.data();
}

uint32_t l3ds_save_note_count(const L3dsSaveResult* saved) { return uint32_t(saved->Save.Notes.size()); }

// The index must be below l3ds_save_note_count. The three strings are borrowed from the save
// handle.
L3dsSaveNote l3ds_save_note(const L3dsSaveResult* saved, uint32_t index) {
  const meshpeek::SaveNote& note = saved->Save.Notes[index];
  return L3dsSaveNote{note.Kind.c_str(), note.Name.c_str(), note.Text.c_str()};
}

void l3ds_save_free(L3dsSaveResult* saved) { delete saved; }

const char* l3ds_error_text(uint32_t code) { return meshpeek::ErrorText3DS(code); }

// Null when the result has no whole scene. Otherwise the address lies inside the whole scene, so
// it is not freed separately.
const L3dsWholeSettings* l3ds_result_settings(const L3dsResult* result) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AsC<L3dsWholeSettings>(&whole->Settings);
}

const L3dsWholeKeyframer* l3ds_result_keyframer(const L3dsResult* result) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? nullptr : AsC<L3dsWholeKeyframer>(&whole->Keyframer);
}

// Null has two causes here, no whole scene or an index out of range; the other detail accessors
// behave the same. The index is the object's position in the plain scene.
const L3dsWholeMeshObject* l3ds_result_object_details(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeMeshObject>(ObjectDetails(result, index));
}

const L3dsWholeMaterial* l3ds_result_material_details(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeMaterial>(MaterialDetails(result, index));
}

const L3dsWholeLight* l3ds_result_light_details(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeLight>(LightDetails(result, index));
}

const L3dsWholeCamera* l3ds_result_camera_details(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeCamera>(CameraDetails(result, index));
}

const L3dsWholeNode* l3ds_result_track_details(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeNode>(TrackDetails(result, index));
}

// Zero without a whole scene, so a loop up to this count is simply empty and needs no separate
// test.
uint32_t l3ds_result_ambient_node_count(const L3dsResult* result) {
  const meshpeek::WholeScene* whole = WholeOf(result);
  return whole == nullptr ? 0 : whole->AmbientNodeCount;
}

const L3dsWholeNode* l3ds_result_ambient_node(const L3dsResult* result, uint32_t index) {
  return AsC<L3dsWholeNode>(AmbientNode(result, index));
}

// The geometry functions allocate: running out of memory is a false or a
// NULL here, never an exception into C.

bool l3ds_object_corner_normals(const L3dsResult* result, uint32_t object, L3dsVec3d* normals, size_t capacity) {
  const meshpeek::Scene* scene = result->Load.Scene;
  if (scene == nullptr || object >= scene->ObjectCount) return false;
  const meshpeek::MeshObject& mesh = *scene->Objects[object];
  // Three corners for each face: a box of 12 triangles needs room for 36 normals. Multiplying as
  // size_t keeps a large face count from wrapping in 32 bits, and testing first avoids the
  // computation when the buffer is too small.
  if (capacity < size_t(3) * mesh.FaceCount) return false;
  const meshpeek::WholeMeshObject* details = ObjectDetails(result, object);
  try {
    // Smoothing groups exist only in the whole scene's details. Without them the call passes a
    // null array with a count of 0.
    const uint32_t* groups = details == nullptr ? nullptr : details->SmoothingGroups;
    meshpeek::CornerNormals corners =
        meshpeek::MeshCornerNormals(mesh, groups, details == nullptr ? 0 : details->SmoothingGroupCount);
    // The second test uses the number of normals really produced, so the loop stays within the
    // buffer whatever MeshCornerNormals returned. Every path that returns false leaves normals
    // unwritten.
    if (corners.Normals.size() > capacity) return false;
    for (size_t i = 0; i < corners.Normals.size(); ++i) {
      normals[i] = L3dsVec3d{corners.Normals[i].X, corners.Normals[i].Y, corners.Normals[i].Z};
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Null means either that the result holds no scene or that memory ran out. The scene is kept by
// address, so the result has to be freed after the last use of the geometry.
L3dsGeometry* l3ds_geometry_prepare(const L3dsResult* result) {
  const meshpeek::Scene* scene = result->Load.Scene;
  if (scene == nullptr) return nullptr;
  try {
    // If preparing the geometry throws, the language releases the storage of the new handle by
    // itself, and the handler below covers both allocations.
    return new L3dsGeometry{scene, meshpeek::PrepareSceneGeometry(*scene, WholeOf(result))};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void l3ds_geometry_free(L3dsGeometry* geometry) { delete geometry; }

uint32_t l3ds_geometry_node_count(const L3dsGeometry* geometry) {
  return uint32_t(geometry->Geometry.Nodes.Tree.Nodes.size());
}

// A node's data is split over two arrays that share positions: the tree entry holds kind, parent
// and children, the scene entry holds names and content. Both are read with the same number, which
// must be below l3ds_geometry_node_count.
L3dsNode l3ds_geometry_node(const L3dsGeometry* geometry, uint32_t node) {
  const meshpeek::NodeTreeNode& tree = geometry->Geometry.Nodes.Tree.Nodes[node];
  const meshpeek::SceneNode& content = geometry->Geometry.Nodes.Nodes[node];
  // The values are matched to the fields of L3dsNode by order alone, so this list has to follow
  // that struct. Children is null for a node without any, and it and both names are borrowed from
  // the geometry.
  return L3dsNode{uint8_t(tree.Kind),
                  tree.Id,
                  tree.Parent,
                  uint32_t(tree.Children.size()),
                  tree.Children.empty() ? nullptr : reinterpret_cast<const int32_t*>(tree.Children.data()),
                  tree.ParentCut,
                  content.Dummy,
                  content.Object,
                  content.Camera,
                  content.Light,
                  content.Instance,
                  content.Name.c_str(),
                  content.InstanceName.c_str()};
}

uint32_t l3ds_geometry_root_count(const L3dsGeometry* geometry) {
  return uint32_t(geometry->Geometry.Nodes.Tree.Roots.size());
}

// Null when there are no roots, so the count from l3ds_geometry_root_count goes with the pointer.
// The array belongs to the geometry.
const int32_t* l3ds_geometry_roots(const L3dsGeometry* geometry) {
  const std::vector<int>& roots = geometry->Geometry.Nodes.Tree.Roots;
  return roots.empty() ? nullptr : reinterpret_cast<const int32_t*>(roots.data());
}

// Room is measured by the node count, while the copy runs over what NodeWorldMatrices returns, so
// the two must stay equal. On false nothing has been written to matrices.
bool l3ds_geometry_world_matrices(const L3dsGeometry* geometry, double frame, L3dsMatrix4* matrices, size_t capacity) {
  if (capacity < geometry->Geometry.Nodes.Tree.Nodes.size()) return false;
  try {
    std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(geometry->Geometry, frame);
    for (size_t i = 0; i < world.size(); ++i) matrices[i] = AsC(world[i]);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool l3ds_geometry_object_world_matrix(const L3dsGeometry* geometry, uint32_t object, int32_t node, double frame,
                                       L3dsMatrix4* matrix) {
  if (object >= geometry->Scene->ObjectCount) return false;
  try {
    // The matrices of the whole tree are worked out again on each call, although only one object
    // is asked for. For many objects at one frame this cost is paid per object.
    std::vector<meshpeek::Matrix4> world = meshpeek::NodeWorldMatrices(geometry->Geometry, frame);
    *matrix = AsC(meshpeek::StoredToWorldMatrix(geometry->Geometry, object, node, world));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool l3ds_geometry_node_hidden(const L3dsGeometry* geometry, uint32_t node, double frame) {
  return meshpeek::NodeHidden(geometry->Geometry, node, frame);
}

// The view is filled only on success; a camera out of range or a lack of memory returns false and
// leaves the caller's record as it was.
bool l3ds_geometry_camera_view(const L3dsGeometry* geometry, uint32_t camera, double frame, L3dsCameraView* view) {
  if (camera >= geometry->Scene->CameraCount) return false;
  try {
    meshpeek::CameraView cxx = meshpeek::CameraViewAt(*geometry->Scene, geometry->Geometry, camera, frame);
    *view = *AsC<L3dsCameraView>(&cxx);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

uint32_t l3ds_geometry_issue_count(const L3dsGeometry* geometry) {
  return uint32_t(geometry->Geometry.Issues.size());
}

// The index must be below l3ds_geometry_issue_count. The text is borrowed from the geometry and
// ends with l3ds_geometry_free.
L3dsGeometryIssue l3ds_geometry_issue(const L3dsGeometry* geometry, uint32_t index) {
  const meshpeek::GeometryIssue& issue = geometry->Geometry.Issues[index];
  return L3dsGeometryIssue{uint8_t(issue.Kind), issue.Index, issue.Count, issue.Text.c_str()};
}

}  // extern "C"
