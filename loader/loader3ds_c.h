/* The .3DS loader for C and for other languages' foreign-function interfaces
 * (Python's ctypes, Rust, C#): plain structs and functions, no C++ types.
 *
 *   L3dsResult* result = l3ds_load_file("model.3ds", NULL);   // NULL: default options
 *   const L3dsScene* scene = l3ds_result_scene(result);       // NULL for codes 1 to 4
 *   if (scene) printf("%u objects\n", scene->ObjectCount);
 *   l3ds_result_free(result);                                 // releases the scene too
 *
 * Loads are independent: any number may run at once on different threads.
 * The records mirror those of scene/scene3ds.h field for field (the library
 * checks the layouts when it is built); see the README for their meaning.
 */
#ifndef LOADER3DS_C_H
#define LOADER3DS_C_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define L3DS_NAME_CAPACITY 32
#define L3DS_TEXTURE_NAME_CAPACITY 12
#define L3DS_NO_TRACK 0xFFFFu

typedef struct L3dsVector3 { float X, Y, Z; } L3dsVector3;
typedef struct L3dsVertex { float X, Y, Z, U, V; } L3dsVertex;
typedef struct L3dsFace {
  uint16_t A, B, C;
  bool EdgeAB, EdgeBC, EdgeCA, WrapU, WrapV;
  char MaterialName[L3DS_NAME_CAPACITY + 1];
  uint16_t MaterialIndex;
} L3dsFace;
typedef struct L3dsMeshObject {
  struct L3dsMeshObject* Next;
  char Name[L3DS_NAME_CAPACITY + 1];
  uint16_t VertexCount;
  L3dsVertex* Vertices;
  uint16_t FaceCount;
  L3dsFace* Faces;
  float Rotation[3][3];
  L3dsVector3 Translation;
  bool Visible;
  uint16_t TrackIndex;
} L3dsMeshObject;
typedef struct L3dsMaterial {
  struct L3dsMaterial* Next;
  char Name[L3DS_NAME_CAPACITY + 1];
  uint8_t AmbientColor[4];
  char TextureFile[L3DS_TEXTURE_NAME_CAPACITY + 1];
  uint16_t TextureAmount;
} L3dsMaterial;
typedef struct L3dsCamera {
  struct L3dsCamera* Next;
  char Name[L3DS_NAME_CAPACITY + 1];
  L3dsVector3 Position, Target;
  float Roll, Fov;
  uint16_t PositionTrack, TargetTrack;
} L3dsCamera;
typedef struct L3dsLight {
  struct L3dsLight* Next;
  char Name[L3DS_NAME_CAPACITY + 1];
} L3dsLight;
typedef struct L3dsSplineParams {
  uint16_t Flags;
  float Tension, Continuity, Bias, EaseTo, EaseFrom;
} L3dsSplineParams;
typedef struct L3dsPositionKey { uint16_t Frame; float X, Y, Z; L3dsSplineParams Spline; } L3dsPositionKey;
typedef struct L3dsRotationKey {
  uint16_t Frame;
  float Angle, AxisX, AxisY, AxisZ;
  L3dsSplineParams Spline;
} L3dsRotationKey;
typedef struct L3dsScaleKey { uint16_t Frame; float X, Y, Z; L3dsSplineParams Spline; } L3dsScaleKey;
typedef struct L3dsMorphKey {
  uint16_t Frame;
  char ObjectName[L3DS_NAME_CAPACITY + 1];
  L3dsSplineParams Spline;
} L3dsMorphKey;
typedef struct L3dsFovKey { uint16_t Frame; float Fov; L3dsSplineParams Spline; } L3dsFovKey;
typedef struct L3dsRollKey { uint16_t Frame; float Roll; L3dsSplineParams Spline; } L3dsRollKey;
typedef struct L3dsTrack {
  struct L3dsTrack* Next;
  uint16_t TrackNumber, Parent;
  uint8_t TrackType;
  char Name[L3DS_NAME_CAPACITY + 1];
  L3dsVector3 Pivot;
  uint16_t PositionKeyCount;
  L3dsPositionKey* PositionKeys;
  uint16_t RotationKeyCount;
  L3dsRotationKey* RotationKeys;
  uint16_t ScaleKeyCount;
  L3dsScaleKey* ScaleKeys;
  uint16_t MorphKeyCount;
  L3dsMorphKey* MorphKeys;
  uint16_t FovKeyCount;
  L3dsFovKey* FovKeys;
  uint16_t RollKeyCount;
  L3dsRollKey* RollKeys;
} L3dsTrack;
typedef struct L3dsScene {
  uint32_t MemoryUsed;
  uint16_t ObjectCount;
  L3dsMeshObject** Objects;
  L3dsMeshObject* FirstObject;
  uint16_t CameraCount;
  L3dsCamera** Cameras;
  L3dsCamera* FirstCamera;
  uint16_t LightCount;
  L3dsLight** Lights;
  L3dsLight* FirstLight;
  uint16_t MaterialCount;
  L3dsMaterial** Materials;
  L3dsMaterial* FirstMaterial;
  uint16_t FrameCount, StartFrame, EndFrame;
  uint16_t TrackCount;
  L3dsTrack** Tracks;
  L3dsTrack* FirstTrack;
} L3dsScene;

/* Receives the log's bytes in order; returning false drops the rest of it. */
typedef bool (*L3dsLogSink)(void* context, const char* bytes, size_t length);

/* Options of one load; an all-zero record is the default (no log, no memory
 * limit). The reserved words must be 0; later options take their place. */
typedef struct L3dsLoadOptions {
  const char* LogPath;        /* the log, written into a new file renamed over it; NULL: none */
  L3dsLogSink LogCallback;    /* takes precedence over LogPath */
  void* LogCallbackContext;
  uint64_t MemoryLimit;       /* bytes the load may take from the heap; 0: no limit */
  bool WholeScene;            /* also read what the records leave out (C++ API only for now) */
  const char* SourceName;     /* the name the log shows for l3ds_load_memory */
  uint64_t IoTuning;          /* the C++ API's IoTuningBits (1 | 2 | 4 | 8 = 15: all); 0: no thread, no cache call */
  uint64_t Reserved[7];
} L3dsLoadOptions;

/* Damage found in the file: the text of its log line and where it was found. */
typedef struct L3dsWarning {
  const char* Text;
  uint32_t ChunkOffset;       /* offset of the header of the chunk being handled */
  const uint16_t* ChunkPath;  /* identifiers from the top-level chunk down to that chunk */
  uint32_t ChunkPathLength;
} L3dsWarning;

typedef struct L3dsResult L3dsResult;

/* Loads the .3DS file at `path`. `options` may be NULL. Returns NULL only
 * when there is no memory for the result itself; release it with
 * l3ds_result_free. */
L3dsResult* l3ds_load_file(const char* path, const L3dsLoadOptions* options);

/* Loads a .3DS file from `size` bytes at `bytes` (not copied, not kept). */
L3dsResult* l3ds_load_memory(const void* bytes, size_t size, const L3dsLoadOptions* options);

/* The load's error code (0: none; 6: damaged, the scene holds what was decoded). */
uint32_t l3ds_result_error(const L3dsResult* result);
/* The code's message; "" for 0. */
const char* l3ds_result_message(const L3dsResult* result);
/* The scene, owned by the result; NULL for codes 1 to 4. */
const L3dsScene* l3ds_result_scene(const L3dsResult* result);
/* The warnings, in the order found. */
uint32_t l3ds_result_warning_count(const L3dsResult* result);
/* Warning `index` (below the count), valid as long as the result. */
L3dsWarning l3ds_result_warning(const L3dsResult* result, uint32_t index);
/* Why the log could not be written whole (an errno value), or 0. */
int l3ds_result_log_errno(const L3dsResult* result);
/* Releases the result and its scene (NULL is ignored). */
void l3ds_result_free(L3dsResult* result);

/* The message of an error code; "Unknown error!" for 0 and unknown codes. */
const char* l3ds_error_text(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
