/* The .3DS loader for C and for other languages' foreign-function interfaces
 * (Python's ctypes, Rust, C#): plain structs and functions, no C++ types.
 *
 *   L3dsResult* result = l3ds_load_file("model.3ds", NULL);   // NULL: default options
 *   const L3dsScene* scene = l3ds_result_scene(result);       // NULL for codes 1 to 4
 *   if (scene) printf("%u objects\n", scene->ObjectCount);
 *   l3ds_result_free(result);                                 // releases the scene too
 *
 * Loads are independent: any number may run at once on different threads.
 * The records mirror those of scene3ds.h field for field (the library
 * checks the layouts when it is built); see the README for their meaning.
 */
#ifndef LOADER3DS_C_H
#define LOADER3DS_C_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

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
  bool WholeScene;            /* also read what the records leave out: see "The whole scene" below */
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
L3DS_API L3dsResult* l3ds_load_file(const char* path, const L3dsLoadOptions* options);

/* Loads a .3DS file from `size` bytes at `bytes` (not copied, not kept). */
L3DS_API L3dsResult* l3ds_load_memory(const void* bytes, size_t size, const L3dsLoadOptions* options);

/* The load's error code (0: none; 6: damaged, the scene holds what was decoded). */
L3DS_API uint32_t l3ds_result_error(const L3dsResult* result);
/* The code's message; "" for 0. */
L3DS_API const char* l3ds_result_message(const L3dsResult* result);
/* The scene, owned by the result; NULL for codes 1 to 4. */
L3DS_API const L3dsScene* l3ds_result_scene(const L3dsResult* result);
/* The warnings, in the order found. */
L3DS_API uint32_t l3ds_result_warning_count(const L3dsResult* result);
/* Warning `index` (below the count), valid as long as the result. */
L3DS_API L3dsWarning l3ds_result_warning(const L3dsResult* result, uint32_t index);
/* Why the log could not be written whole (an errno value), or 0. */
L3DS_API int l3ds_result_log_errno(const L3dsResult* result);
/* Releases the result and its scene (NULL is ignored). */
L3DS_API void l3ds_result_free(L3dsResult* result);

/* The message of an error code; "Unknown error!" for 0 and unknown codes. */
L3DS_API const char* l3ds_error_text(uint32_t code);

/* ------------------------------------------------------------------------
 * The whole scene: what the scene's records leave out (material maps and
 * parameters, smoothing groups, mesh matrices, lights, cameras, keyframer
 * nodes, settings). Asked for with L3dsLoadOptions.WholeScene. The records
 * mirror those of details.h field for field (see there for every
 * field's meaning), stand beside the scene's records by position (the
 * details of scene->Objects[i] are l3ds_result_object_details(result, i))
 * and live as long as the result. Conventions: texts are never NULL ("" when
 * missing) and are kept whole; arrays are a pointer and a count; triples have
 * the file's second value in Z, as the scene's do; the 12 floats of a mesh
 * matrix are raw, in the file's axes (X axis, Y axis, Z axis, origin).
 * ---------------------------------------------------------------------- */

typedef struct L3dsWholeVector { float X, Y, Z; } L3dsWholeVector;
typedef struct L3dsWholeColorValue {
  uint16_t Chunk;    /* 0x0010..0x0013; 0 when there was none */
  float Rgb[3];
  uint8_t Bytes[3];
} L3dsWholeColorValue;
typedef struct L3dsWholeColor {
  bool Present;
  float Rgb[3];
  L3dsWholeColorValue Plain, Linear;
} L3dsWholeColor;
typedef struct L3dsWholePercent {
  bool Present;
  float Fraction;
  uint16_t Chunk, Word;
} L3dsWholePercent;

typedef struct L3dsWholeFog {
  bool Present;
  float NearPlane, NearDensity, FarPlane, FarDensity;
  L3dsWholeColor Color;
  bool Background;
} L3dsWholeFog;
typedef struct L3dsWholeLayerFog {
  bool Present;
  float ZMin, ZMax, Density;
  uint32_t Flags;
  L3dsWholeColor Color;
} L3dsWholeLayerFog;
typedef struct L3dsWholeDistanceCue {
  bool Present;
  float NearPlane, NearDimming, FarPlane, FarDimming;
  bool Background;
} L3dsWholeDistanceCue;
typedef struct L3dsWholeDefaultView {
  bool Present;
  uint16_t Chunk;
  L3dsWholeVector Center;
  float Width;
  float HorizontalAngle, VerticalAngle, Roll;
  const char* CameraName;
} L3dsWholeDefaultView;
typedef struct L3dsWholeSettings {
  bool HasVersion;
  uint32_t Version;
  bool HasMeshVersion;
  uint32_t MeshVersion;
  bool HasMasterScale;
  float MasterScale;
  bool HasConstructionOrigin;
  L3dsWholeVector ConstructionOrigin;
  L3dsWholeColor AmbientLight;
  L3dsWholeColor Background;
  bool UseBackground;
  const char* BackgroundBitmap;
  bool UseBitmap;
  bool HasGradient;
  float GradientMidpoint;
  L3dsWholeColor GradientColors[3];
  bool UseGradient;
  L3dsWholeFog Fog;
  bool UseFog;
  L3dsWholeLayerFog LayerFog;
  bool UseLayerFog;
  L3dsWholeDistanceCue DistanceCue;
  bool UseDistanceCue;
  bool HasLowShadowBias;
  float LowShadowBias;
  bool HasHighShadowBias;
  float HighShadowBias;
  bool HasShadowMapSize;
  int16_t ShadowMapSize;
  bool HasShadowFilter;
  float ShadowFilter;
  bool HasRayBias;
  float RayBias;
  bool UseRaytrace;
  L3dsWholeDefaultView DefaultView;
} L3dsWholeSettings;

/* L3dsWholeMap.Kind */
#define L3DS_MAP_TEXTURE1 0
#define L3DS_MAP_TEXTURE2 1
#define L3DS_MAP_OPACITY 2
#define L3DS_MAP_BUMP 3
#define L3DS_MAP_SPECULAR 4
#define L3DS_MAP_SHININESS 5
#define L3DS_MAP_SELF_ILLUMINATION 6
#define L3DS_MAP_REFLECTION 7
/* L3dsWholeMap.Present bits */
#define L3DS_MAP_HAS_FILE 0x1u
#define L3DS_MAP_HAS_AMOUNT 0x2u
#define L3DS_MAP_HAS_TILING 0x4u
#define L3DS_MAP_HAS_BLUR 0x8u
#define L3DS_MAP_HAS_USCALE 0x10u
#define L3DS_MAP_HAS_VSCALE 0x20u
#define L3DS_MAP_HAS_UOFFSET 0x40u
#define L3DS_MAP_HAS_VOFFSET 0x80u
#define L3DS_MAP_HAS_ROTATION 0x100u
#define L3DS_MAP_HAS_TINT1 0x200u
#define L3DS_MAP_HAS_TINT2 0x400u
#define L3DS_MAP_HAS_TINTR 0x800u
#define L3DS_MAP_HAS_TINTG 0x1000u
#define L3DS_MAP_HAS_TINTB 0x2000u

typedef struct L3dsWholeMap {
  uint16_t Chunk;
  uint8_t Kind;       /* L3DS_MAP_TEXTURE1 ... */
  bool IsMask;
  uint32_t Present;   /* L3DS_MAP_HAS_... bits */
  const char* File;
  L3dsWholePercent Amount;
  uint16_t Tiling;
  float Blur;
  float UScale, VScale;
  float UOffset, VOffset;
  float Rotation;
  uint8_t Tint1[3], Tint2[3];
  uint8_t TintR[3], TintG[3], TintB[3];
} L3dsWholeMap;
typedef struct L3dsWholeProcedural {
  uint16_t Chunk;
  uint8_t Kind;
  bool IsMask;
  uint32_t DataOffset, DataSize;
} L3dsWholeProcedural;
typedef struct L3dsWholeAutoCubic {
  bool Present;
  int8_t First, AntiAlias;
  int16_t Flags;
  int32_t MapSize, NthFrame;
} L3dsWholeAutoCubic;

/* L3dsWholeMaterial.Flags bits */
#define L3DS_MATERIAL_SELF_ILLUM_FLAG 0x1u
#define L3DS_MATERIAL_TWO_SIDED 0x2u
#define L3DS_MATERIAL_DECAL 0x4u
#define L3DS_MATERIAL_ADDITIVE 0x8u
#define L3DS_MATERIAL_WIRE 0x10u
#define L3DS_MATERIAL_SUPERSAMPLE 0x20u
#define L3DS_MATERIAL_FACE_MAP 0x40u
#define L3DS_MATERIAL_FALLOFF_IN 0x80u
#define L3DS_MATERIAL_PHONG_SOFT 0x100u
#define L3DS_MATERIAL_WIRE_ABSOLUTE 0x200u
#define L3DS_MATERIAL_USE_FALLOFF 0x400u
#define L3DS_MATERIAL_USE_REFLECT_BLUR 0x800u

typedef struct L3dsWholeMaterial {
  const char* Name;
  L3dsWholeColor Ambient, Diffuse, Specular;
  L3dsWholePercent Shininess, ShininessStrength, Shininess3;
  L3dsWholePercent Transparency, TransparencyFalloff, ReflectionBlur;
  L3dsWholePercent SelfIllumination, BumpAmount;
  uint32_t Flags;     /* L3DS_MATERIAL_... bits */
  bool HasWireSize;
  float WireSize;
  bool HasShading;
  uint16_t Shading;   /* 0 wire, 1 flat, 2 Gouraud, 3 Phong, 4 metal */
  L3dsWholeAutoCubic AutoCubic;
  uint32_t MapCount;
  L3dsWholeMap* Maps;
  uint32_t ProceduralCount;
  L3dsWholeProcedural* Procedurals;
} L3dsWholeMaterial;

/* L3dsWholeObjectBlock.ObjectFlags bits */
#define L3DS_OBJECT_HIDDEN 0x1u
#define L3DS_OBJECT_VISIBLE_IN_LOFTER 0x2u
#define L3DS_OBJECT_NO_CAST_SHADOWS 0x4u
#define L3DS_OBJECT_MATTE 0x8u
#define L3DS_OBJECT_FAST_DISPLAY 0x10u
#define L3DS_OBJECT_PROCEDURAL 0x20u
#define L3DS_OBJECT_FROZEN 0x40u
#define L3DS_OBJECT_NO_RECEIVE_SHADOWS 0x80u

typedef struct L3dsWholeObjectBlock {
  uint32_t Offset;
  uint16_t ObjectFlags;  /* L3DS_OBJECT_... bits */
  bool HasHierarchy;
  uint16_t HierarchyId;
  bool HasHierarchyParent;
  uint16_t HierarchyParent;
} L3dsWholeObjectBlock;
typedef struct L3dsWholeTextureInfo {
  bool Present;
  uint16_t MapType;
  float TileU, TileV;
  L3dsWholeVector IconPosition;
  float IconScale;
  float IconMatrix[12];
  float PlanarWidth, PlanarHeight, CylinderHeight;
} L3dsWholeTextureInfo;
typedef struct L3dsWholeBoxMap {
  bool Present;
  const char* Materials[6];
} L3dsWholeBoxMap;
typedef struct L3dsWholeMeshObject {
  L3dsWholeObjectBlock Block;
  bool HasMatrix;
  float Matrix[12];   /* raw 4160: X axis, Y axis, Z axis, origin, file's axes */
  uint32_t SmoothingGroupCount;  /* the object's FaceCount, or 0 without a list */
  uint32_t* SmoothingGroups;
  bool HasColor;
  uint8_t Color;
  L3dsWholeTextureInfo TextureInfo;
  uint32_t PointFlagCount;
  uint16_t* PointFlags;
  L3dsWholeBoxMap BoxMap;
} L3dsWholeMeshObject;

typedef struct L3dsWholeSpot {
  L3dsWholeVector Target;
  float Hotspot, Falloff;
  float Roll;
  bool Shadowed, RayShadows, SeeCone, Rectangular, Overshoot, HasLocalShadow;
  float ShadowBias, ShadowFilter;
  int16_t ShadowMapSize;
  const char* Projector;
  bool HasAspect;
  float Aspect;
  bool HasRayBias;
  float RayBias;
} L3dsWholeSpot;
typedef struct L3dsWholeLight {
  L3dsWholeObjectBlock Block;
  L3dsWholeVector Position;
  L3dsWholeColor Color;
  bool HasMultiplier;
  float Multiplier;
  bool Off;
  bool Attenuate;
  bool HasAttenuateValue;
  float AttenuateValue;
  bool HasInnerRange;
  float InnerRange;
  bool HasOuterRange;
  float OuterRange;
  uint32_t ExcludeCount;
  const char** Excludes;
  bool IsSpot;
  L3dsWholeSpot Spot;
} L3dsWholeLight;
typedef struct L3dsWholeCamera {
  L3dsWholeObjectBlock Block;
  float Lens;
  bool HasRanges;
  float Near, Far;
  bool SeeCone;
} L3dsWholeCamera;

typedef struct L3dsWholeKeyListHeader {
  bool Present;
  uint16_t Flags;
  uint32_t Reserved[2];
  uint32_t KeyCount;
} L3dsWholeKeyListHeader;
typedef struct L3dsWholeSpline {
  uint16_t Flags;
  float Tension, Continuity, Bias, EaseTo, EaseFrom;
} L3dsWholeSpline;
typedef struct L3dsWholeColorKey { uint32_t Frame; L3dsWholeSpline Spline; float Rgb[3]; } L3dsWholeColorKey;
typedef struct L3dsWholeAngleKey { uint32_t Frame; L3dsWholeSpline Spline; float Angle; } L3dsWholeAngleKey;
typedef struct L3dsWholeHideKey { uint32_t Frame; L3dsWholeSpline Spline; } L3dsWholeHideKey;

/* L3dsWholeNode.Lists index */
#define L3DS_POSITION_LIST 0
#define L3DS_ROTATION_LIST 1
#define L3DS_SCALE_LIST 2
#define L3DS_FOV_LIST 3
#define L3DS_ROLL_LIST 4
#define L3DS_COLOR_LIST 5
#define L3DS_MORPH_LIST 6
#define L3DS_HOTSPOT_LIST 7
#define L3DS_FALLOFF_LIST 8
#define L3DS_HIDE_LIST 9
#define L3DS_KEY_LIST_KIND_COUNT 10

/* A keyframer node chunk (B001..B007): the details of a scene track, or an
 * ambient node. */
typedef struct L3dsWholeNode {
  uint16_t Chunk;
  uint32_t NodeIndex;
  bool HasNodeId;
  uint16_t NodeId;
  bool HasHeader;
  const char* Name;
  uint16_t Flags1, Flags2;
  uint16_t Parent;
  const char* InstanceName;
  bool HasBoundBox;
  L3dsWholeVector BoundMin, BoundMax;
  bool HasMorphSmooth;
  float MorphSmooth;
  const char* ParentName;
  L3dsWholeKeyListHeader Lists[L3DS_KEY_LIST_KIND_COUNT];
  uint32_t ColorKeyCount;
  L3dsWholeColorKey* ColorKeys;
  uint32_t HotspotKeyCount;
  L3dsWholeAngleKey* HotspotKeys;
  uint32_t FalloffKeyCount;
  L3dsWholeAngleKey* FalloffKeys;
  uint32_t HideKeyCount;
  L3dsWholeHideKey* HideKeys;
} L3dsWholeNode;
typedef struct L3dsWholeKeyframer {
  bool HasHeader;
  uint16_t Revision;
  const char* FileName;
  uint32_t AnimationLength;
  bool HasSegment;
  int32_t SegmentStart, SegmentEnd;
  bool HasCurrentFrame;
  int32_t CurrentFrame;
  uint32_t NodeCount;
} L3dsWholeKeyframer;

/* The file's settings (4D4D, 3D3D) and its keyframer header; NULL unless
 * the load read the whole scene and gave a scene. */
L3DS_API const L3dsWholeSettings* l3ds_result_settings(const L3dsResult* result);
L3DS_API const L3dsWholeKeyframer* l3ds_result_keyframer(const L3dsResult* result);
/* The details of scene->Objects[index], ->Materials[index], ->Lights[index],
 * ->Cameras[index], ->Tracks[index]; NULL without the whole scene and for an
 * index at or beyond the scene's count. */
L3DS_API const L3dsWholeMeshObject* l3ds_result_object_details(const L3dsResult* result, uint32_t index);
L3DS_API const L3dsWholeMaterial* l3ds_result_material_details(const L3dsResult* result, uint32_t index);
L3DS_API const L3dsWholeLight* l3ds_result_light_details(const L3dsResult* result, uint32_t index);
L3DS_API const L3dsWholeCamera* l3ds_result_camera_details(const L3dsResult* result, uint32_t index);
L3DS_API const L3dsWholeNode* l3ds_result_track_details(const L3dsResult* result, uint32_t index);
/* The ambient nodes (B001), which have no scene track: their count (0
 * without the whole scene) and node `index` (NULL at or beyond the count). */
L3DS_API uint32_t l3ds_result_ambient_node_count(const L3dsResult* result);
L3DS_API const L3dsWholeNode* l3ds_result_ambient_node(const L3dsResult* result, uint32_t index);

/* ------------------------------------------------------------------------
 * Writing a loaded result back as a .3DS file (the C++ API's save3ds.h):
 * the scene's records and, when the load read it (L3dsLoadOptions.WholeScene),
 * the whole scene, so that loading the written file gives both back. Without
 * the whole scene only what the records hold is written.
 *
 *   L3dsSaveResult* saved = l3ds_save_file(result, "repaired.3ds", NULL);
 *   if (l3ds_save_error(saved) != 0) { ... l3ds_save_message(saved) ... }
 *   l3ds_save_free(saved);
 * ---------------------------------------------------------------------- */

/* l3ds_save_error values. */
#define L3DS_SAVE_OK 0
#define L3DS_SAVE_BAD_SCENE 1     /* the result holds no scene, or its records are inconsistent */
#define L3DS_SAVE_TOO_BIG 2       /* the file would reach 4 GiB */
#define L3DS_SAVE_NO_MEMORY 3     /* the memory limit or the heap ran out */
#define L3DS_SAVE_CANNOT_WRITE 4  /* l3ds_save_file: the file could not be written (see the message) */

/* Options of one save; an all-zero record is the default. The reserved
 * words must be 0. */
typedef struct L3dsSaveOptions {
  uint64_t MemoryLimit;  /* bytes of file image the save may hold; 0: no limit */
  uint64_t Reserved[7];
} L3dsSaveOptions;

/* Something the format could not hold as given, and what was written instead. */
typedef struct L3dsSaveNote {
  const char* Kind;  /* a short word: "name-cut", "count-fixed", "data-lost", ... */
  const char* Name;  /* the record it concerns; may be "" */
  const char* Text;  /* one line of English */
} L3dsSaveNote;

typedef struct L3dsSaveResult L3dsSaveResult;

/* Writes the result's scene (and whole scene) to `path` the safe way: into a
 * new file beside it, renamed over it when complete; nothing is left behind
 * on failure, and a `path` that exists and is not a regular file is never
 * opened. `options` may be NULL. Returns NULL only when there is no memory
 * for the save's result; release it with l3ds_save_free. */
L3DS_API L3dsSaveResult* l3ds_save_file(const L3dsResult* result, const char* path, const L3dsSaveOptions* options);
/* The same bytes into memory, held by the save's result (l3ds_save_bytes). */
L3DS_API L3dsSaveResult* l3ds_save_memory(const L3dsResult* result, const L3dsSaveOptions* options);
/* L3DS_SAVE_OK or one of the codes above. */
L3DS_API uint32_t l3ds_save_error(const L3dsSaveResult* saved);
/* Why the save failed; "" when it did not. */
L3DS_API const char* l3ds_save_message(const L3dsSaveResult* saved);
/* l3ds_save_memory's bytes and their count in `*size` (NULL and 0 for
 * l3ds_save_file and on failure), valid as long as the save's result. */
L3DS_API const uint8_t* l3ds_save_bytes(const L3dsSaveResult* saved, size_t* size);
/* The notes, in the order made, and note `index` (below the count), valid as
 * long as the save's result. */
L3DS_API uint32_t l3ds_save_note_count(const L3dsSaveResult* saved);
L3DS_API L3dsSaveNote l3ds_save_note(const L3dsSaveResult* saved, uint32_t index);
/* Releases the save's result (NULL is ignored). */
L3DS_API void l3ds_save_free(L3dsSaveResult* saved);

/* ------------------------------------------------------------------------
 * Geometry, computed from a loaded scene (and its whole scene when the load
 * read it), as geometry.h computes it for C++. Everything here is
 * in the FILE's axes (right-handed, Z up): a scene triple (X, Y, Z) is the
 * file's (X, Z, Y). Matrices are row-major for column vectors: p' = M·p,
 * the translation in M[0][3], M[1][3], M[2][3].
 * ---------------------------------------------------------------------- */

typedef struct L3dsVec3d { double X, Y, Z; } L3dsVec3d;
typedef struct L3dsMatrix4 { double M[4][4]; } L3dsMatrix4;

/* Unit normals per face corner of scene->Objects[object]: writes 3 per face,
 * for corners A, B, C of each face in order, angle-weighted over the faces
 * that share a vertex and a smoothing group (the whole scene's groups; a
 * face without one, and every face when the load did not read the whole
 * scene, is flat). A face naming a vertex beyond the list gets (0, 0, 0).
 * Returns false, writing nothing, when the result has no scene, `object` is
 * out of range, `capacity` (in normals) is below 3 * FaceCount, or memory
 * runs out. */
L3DS_API bool l3ds_object_corner_normals(const L3dsResult* result, uint32_t object, L3dsVec3d* normals,
                                         size_t capacity);

/* The geometry of one scene: its node tree and the prepared tracks, for
 * matrices at any frame. Lives as long as the result it was made from;
 * release it with l3ds_geometry_free. */
typedef struct L3dsGeometry L3dsGeometry;

/* Prepares the geometry of the result's scene. NULL when the result has no
 * scene, or memory runs out. */
L3DS_API L3dsGeometry* l3ds_geometry_prepare(const L3dsResult* result);
/* Releases it (NULL is ignored). */
L3DS_API void l3ds_geometry_free(L3dsGeometry* geometry);

/* L3dsNode.Kind: the node chunk that made it. */
#define L3DS_NODE_OBJECT 2         /* B002: a mesh instance or a dummy */
#define L3DS_NODE_CAMERA 3         /* B003 */
#define L3DS_NODE_CAMERA_TARGET 4  /* B004 */
#define L3DS_NODE_OMNI_LIGHT 5     /* B005 */
#define L3DS_NODE_SPOT_TARGET 6    /* B006 */
#define L3DS_NODE_SPOT_LIGHT 7     /* B007 */

/* One node of the keyframer's tree; node i is scene->Tracks[i]. Pointers are
 * valid as long as the geometry. */
typedef struct L3dsNode {
  uint8_t Kind;             /* L3DS_NODE_... */
  uint32_t Id;              /* its id chunk (B030), or its position among all node chunks without one */
  int32_t Parent;           /* index of the parent node; -1 for a root */
  uint32_t ChildCount;
  const int32_t* Children;  /* indices of the child nodes, in node order */
  bool ParentCut;           /* its parent link closed a loop and was cut: it is a root */
  bool Dummy;               /* an object node named "$$$DUMMY": a transform-only group */
  int32_t Object;           /* object node: index into scene->Objects of its mesh; -1 for none */
  int32_t Camera;           /* camera and camera target nodes: index into scene->Cameras; -1 for none */
  int32_t Light;            /* light and spot target nodes: index into scene->Lights; -1 for none */
  int32_t Instance;         /* 0 for the first node of its mesh, 1 for the second...; -1 without a mesh */
  const char* Name;         /* in full with the whole scene, else the track's */
  const char* InstanceName; /* "" without one */
} L3dsNode;

/* The number of nodes (the scene's TrackCount). */
L3DS_API uint32_t l3ds_geometry_node_count(const L3dsGeometry* geometry);
/* Node `node` (below the count). */
L3DS_API L3dsNode l3ds_geometry_node(const L3dsGeometry* geometry, uint32_t node);
/* The roots of the tree, in node order: their count and their indices. */
L3DS_API uint32_t l3ds_geometry_root_count(const L3dsGeometry* geometry);
L3DS_API const int32_t* l3ds_geometry_roots(const L3dsGeometry* geometry);

/* Every node's world matrix at `frame` (any real frame number), into
 * matrices[0 .. node count). False, writing nothing, when `capacity` is below
 * the node count or memory runs out. */
L3DS_API bool l3ds_geometry_world_matrices(const L3dsGeometry* geometry, double frame, L3dsMatrix4* matrices,
                                           size_t capacity);
/* The matrix that takes scene->Objects[object]'s stored vertices (converted
 * to the file's axes) to the world at `frame`, as placed by node `node` (-1:
 * the object's first node). Identity when the scene has no keyframer or no
 * node places the object. False, writing nothing, for an object out of range
 * or when memory runs out. */
L3DS_API bool l3ds_geometry_object_world_matrix(const L3dsGeometry* geometry, uint32_t object, int32_t node,
                                                double frame, L3dsMatrix4* matrix);
/* Whether node `node` is hidden at `frame` by its own hide track (false for
 * an index out of range). */
L3DS_API bool l3ds_geometry_node_hidden(const L3dsGeometry* geometry, uint32_t node, double frame);

/* A camera at a frame. */
typedef struct L3dsCameraView {
  L3dsVec3d Position, Target;  /* world, file's axes */
  double Roll;                 /* degrees */
  double FieldOfView;          /* horizontal, degrees */
  L3dsMatrix4 View;            /* world to camera: looks along its -Z, +Y up */
  L3dsMatrix4 CameraToWorld;   /* its inverse */
} L3dsCameraView;
/* Camera scene->Cameras[camera] at `frame`, from its nodes when it has them,
 * else from its record. False (nothing written) for an index out of range. */
L3DS_API bool l3ds_geometry_camera_view(const L3dsGeometry* geometry, uint32_t camera, double frame,
                                        L3dsCameraView* view);

/* What the geometry found worth telling (faces naming vertices beyond their
 * list, loops in the node tree cut, mirrored or unusable mesh matrices), once
 * each: their count, and issue `index` (below it), valid as long as the
 * geometry. Kind: 1 faces left out (Index: object, Count: faces), 2 loop cut
 * (Index: node), 3 mirrored mesh, 4 unusable mesh matrix (Index: object). */
typedef struct L3dsGeometryIssue {
  uint8_t Kind;
  int32_t Index;
  uint32_t Count;
  const char* Text;  /* one line of English naming the record */
} L3dsGeometryIssue;
L3DS_API uint32_t l3ds_geometry_issue_count(const L3dsGeometry* geometry);
L3DS_API L3dsGeometryIssue l3ds_geometry_issue(const L3dsGeometry* geometry, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
