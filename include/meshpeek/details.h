// The details of a scene: everything else a .3DS file holds, beside the
// scene's records.
//
// The scene (scene3ds.h) keeps a fixed part of a file. A load asked for the
// details (LoadOptions::WholeScene) reads them in the same walk over the
// file, from the same chunks, and hands them out as LoadResult::Whole. Each
// scene record has its details, reached with the functions at the end of
// this header (ObjectDetails(details, i) for scene.Objects[i], and so on):
//
//   ObjectDetails    a mesh object (4100 in its 4000 object block)
//   MaterialDetails  a material (AFFF material block)
//   CameraDetails    a camera (4700)
//   LightDetails     a light (4600)
//   TrackDetails     the node of a track (B002..B007)
//
// The arrays below hold one record per scene record of each kind, in the
// scene's order (each count equals the scene's). Ambient nodes (B001), which
// the scene has no track for, have records of their own.
//
// Conventions, the same for every record:
// - Plain structs, C++11. Every record and array starts zero-filled, so a
//   field that the file does not fill is 0, 0.0, false, an empty text or
//   nullptr unless its comment names another default.
// - Arrays are a pointer and a count; the pointer is nullptr when the count is 0.
// - Texts are `const char*`, zero-terminated, never nullptr ("" when the
//   chunk is missing), with all their bytes as in the file up to the chunk's
//   end or its terminating zero: not cut to 12 or 32 characters, and an empty
//   name stays empty (the scene's "$DUMMY$" rule does not apply here).
// - Triples (Vector3) keep the scene's convention: the file's first value
//   in X, its second in Z and its third in Y. The one exception is the 12 raw
//   floats of a matrix chunk (4160, the 4170 icon matrix), kept as read in
//   the file's axes. Colours are red, green, blue and never exchanged.
// - Reals keep the bits of the file (NaN, infinities, -0.0).
// - "Has..." tells whether the chunk was present; "the last one wins" when a
//   chunk that is meant once appears several times.
// - Memory: everything is owned by the WholeScene and released with it
//   (ReleaseWholeScene, or with the load result that holds it); nothing in it
//   moves before that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "scene3ds.h"

namespace meshpeek {

// Triples are the scene's Vector3 (scene3ds.h): the file's first value in X,
// its third in Y, its second in Z. WholeVector is its former name here.
using WholeVector = Vector3;

// One colour chunk: 0010 (3 floats), 0011 (3 bytes), 0012 (3 bytes),
// 0013 (3 floats).
struct WholeColorValue {
  uint16_t Chunk;    // 0x0010..0x0013; 0 when there was none
  float Rgb[3];      // 0..1 for the byte kinds (byte / 255); floats as read
  uint8_t Bytes[3];  // the bytes as read for 0011 and 0012; 0 for the float kinds
};

// A colour-valued property: a container of colour chunks (A010, A020, A030,
// 2100, 1200, fog colours ...), or the colour chunks of a light.
//   Plain:  the first 0010 or 0011 of the container.
//   Linear: the first 0012 or 0013 of the container.
//   Rgb:    the colour: Plain when there is one, else Linear.
struct WholeColor {
  bool Present;  // a colour chunk was found
  float Rgb[3];
  WholeColorValue Plain;
  WholeColorValue Linear;
};

// A percentage-valued property: a container of 0030 (16-bit, 0..100, read
// unsigned) and/or 0031 (float, a fraction). The first of them counts.
struct WholePercent {
  bool Present;
  float Fraction;  // 0030: value / 100; 0031: as read
  uint16_t Chunk;  // 0x0030 or 0x0031; 0 when none
  uint16_t Word;   // the 0030 value as read; 0 for 0031
};

// ---------------------------------------------------------------------------
// Top level and editor settings (4D4D, 3D3D)

struct WholeFog {  // 2200
  bool Present;
  float NearPlane, NearDensity, FarPlane, FarDensity;  // densities in percent, as read
  WholeColor Color;
  bool Background;  // 2210
};

struct WholeLayerFog {  // 2302
  bool Present;
  float ZMin, ZMax, Density;
  uint32_t Flags;  // 0x1 falloff at bottom, 0x2 at top, 0x100000 fog background
  WholeColor Color;
};

struct WholeDistanceCue {  // 2300
  bool Present;
  float NearPlane, NearDimming, FarPlane, FarDimming;
  bool Background;  // 2310
};

// 3000: the editor view saved with the file (the last of its view chunks).
struct WholeDefaultView {
  bool Present;
  uint16_t Chunk;  // 0x3010..0x3080: top, bottom, left, right, front, back, user, camera
  Vector3 Center;  // 3010..3070
  float Width;         // 3010..3070
  float HorizontalAngle, VerticalAngle, Roll;  // 3070
  const char* CameraName;  // 3080 (11 bytes, zero-padded)
};

struct WholeSettings {
  bool HasVersion;
  uint32_t Version;      // 0002 under 4D4D
  bool HasMeshVersion;
  uint32_t MeshVersion;  // 3D3E
  bool HasMasterScale;
  float MasterScale;     // 0100; 1 when absent. Read only: nothing is scaled by it
  bool HasConstructionOrigin;
  Vector3 ConstructionOrigin;  // 1500
  WholeColor AmbientLight;   // 2100
  WholeColor Background;     // 1200 solid background colour
  bool UseBackground;        // 1201
  const char* BackgroundBitmap;  // 1100
  bool UseBitmap;                // 1101
  bool HasGradient;              // 1300
  float GradientMidpoint;        // 0..1
  WholeColor GradientColors[3];  // top, middle, bottom: the 1300's colour chunks in order
  bool UseGradient;              // 1301
  WholeFog Fog;
  bool UseFog;  // 2201
  WholeLayerFog LayerFog;
  bool UseLayerFog;  // 2303
  WholeDistanceCue DistanceCue;
  bool UseDistanceCue;  // 2301
  bool HasLowShadowBias;
  float LowShadowBias;   // 1400
  bool HasHighShadowBias;
  float HighShadowBias;  // 1410
  bool HasShadowMapSize;
  int16_t ShadowMapSize; // 1420
  bool HasShadowFilter;
  float ShadowFilter;    // 1450
  bool HasRayBias;
  float RayBias;         // 1460
  bool UseRaytrace;      // 1470
  WholeDefaultView DefaultView;  // 3000
};

// ---------------------------------------------------------------------------
// Materials (AFFF)

enum WholeMapKind : uint8_t {
  kMapTexture1 = 0,     // A200 map, A33E mask, A320/A32A procedural
  kMapTexture2 = 1,     // A33A, A340, A321/A32C
  kMapOpacity = 2,      // A210, A342, A322/A32E
  kMapBump = 3,         // A230, A344, A324/A330
  kMapSpecular = 4,     // A204, A348, A325/A332
  kMapShininess = 5,    // A33C, A346, A326/A334
  kMapSelfIllumination = 6,  // A33D, A34A, A328/A336
  kMapReflection = 7,   // A220, A34C, -/A338
  kMapKindCount = 8,
};

// Which sub-chunks a map block held (WholeMap::Present bits).
enum : uint32_t {
  kMapHasFile = 1u << 0,      // A300
  kMapHasAmount = 1u << 1,    // 0030 / 0031
  kMapHasTiling = 1u << 2,    // A351
  kMapHasBlur = 1u << 3,      // A353
  kMapHasUScale = 1u << 4,    // A354
  kMapHasVScale = 1u << 5,    // A356
  kMapHasUOffset = 1u << 6,   // A358
  kMapHasVOffset = 1u << 7,   // A35A
  kMapHasRotation = 1u << 8,  // A35C
  kMapHasTint1 = 1u << 9,     // A360
  kMapHasTint2 = 1u << 10,    // A362
  kMapHasTintR = 1u << 11,    // A364
  kMapHasTintG = 1u << 12,    // A366
  kMapHasTintB = 1u << 13,    // A368
};

// A map or mask block and its sub-chunks.
struct WholeMap {
  uint16_t Chunk;     // the block's identifier (A200, A33E, ...)
  uint8_t Kind;       // WholeMapKind
  bool IsMask;
  uint32_t Present;   // kMapHas... bits
  const char* File;   // A300, in full
  WholePercent Amount;  // 0030/0031; Fraction 1 (100 %) when absent
  uint16_t Tiling;    // A351 bits: 0x1 decal, 0x2 mirror, 0x8 negative, 0x10 no tiling,
                      // 0x20 summed-area, 0x40 alpha source, 0x80 luma tint, 0x100 ignore alpha, 0x200 RGB tint
  float Blur;         // A353
  float UScale, VScale;    // A354, A356; 1 when absent
  float UOffset, VOffset;  // A358, A35A
  float Rotation;     // A35C, degrees as stored
  uint8_t Tint1[3], Tint2[3];              // A360, A362 (luma tint)
  uint8_t TintR[3], TintG[3], TintB[3];    // A364, A366, A368 (RGB tint)
};

// Procedural map data (A320 ... A338): kept as where its payload lies.
struct WholeProcedural {
  uint16_t Chunk;       // A320..A338
  uint8_t Kind;         // WholeMapKind
  bool IsMask;          // A32A..A338: a mask's data
  uint32_t DataOffset;  // offset in the file of the payload
  uint32_t DataSize;    // bytes of payload inside the chunk (and the file)
};

// A310 automatic cubic reflection map.
struct WholeAutoCubic {
  bool Present;
  int8_t First;       // meaning unknown
  int8_t AntiAlias;   // 0..3
  int16_t Flags;      // 0x1 use, 0x4 first frame only, 0x8 flat mirror
  int32_t MapSize;
  int32_t NthFrame;
};

// Which flag chunks a material held (WholeMaterial::Flags bits).
enum : uint32_t {
  kMaterialSelfIllumFlag = 1u << 0,   // A080 self-illumination on
  kMaterialTwoSided = 1u << 1,        // A081
  kMaterialDecal = 1u << 2,           // A082
  kMaterialAdditive = 1u << 3,        // A083
  kMaterialWire = 1u << 4,            // A085
  kMaterialSupersample = 1u << 5,     // A086
  kMaterialFaceMap = 1u << 6,         // A088
  kMaterialFalloffIn = 1u << 7,       // A08A transparency falloff inwards
  kMaterialPhongSoft = 1u << 8,       // A08C
  kMaterialWireAbsolute = 1u << 9,    // A08E wire size in world units
  kMaterialUseFalloff = 1u << 10,     // A240
  kMaterialUseReflectBlur = 1u << 11, // A250
};

struct WholeMaterial {
  const char* Name;       // A000, in full
  WholeColor Ambient;     // A010
  WholeColor Diffuse;     // A020
  WholeColor Specular;    // A030
  WholePercent Shininess;          // A040
  WholePercent ShininessStrength;  // A041
  WholePercent Shininess3;         // A042
  WholePercent Transparency;       // A050 (0 = opaque)
  WholePercent TransparencyFalloff;  // A052
  WholePercent ReflectionBlur;     // A053
  WholePercent SelfIllumination;   // A084 amount
  WholePercent BumpAmount;         // A252
  uint32_t Flags;                  // kMaterial... bits of the flag chunks present
  bool HasWireSize;
  float WireSize;                  // A087 (f32)
  bool HasShading;
  uint16_t Shading;                // A100: 0 wire, 1 flat, 2 Gouraud, 3 Phong, 4 metal
  WholeAutoCubic AutoCubic;        // A310
  uint32_t MapCount;
  WholeMap* Maps;                  // the map and mask blocks present, in order of first appearance
  uint32_t ProceduralCount;
  WholeProcedural* Procedurals;    // the procedural data chunks present, one per chunk identifier (the last)
};

// ---------------------------------------------------------------------------
// Object blocks (4000) and meshes (4100)

// The object flag chunks of a 4000 block (bits of ObjectFlags). They apply
// to every mesh, light and camera made inside that block (not inside a
// deeper 4000 block).
enum : uint16_t {
  kObjectHidden = 1u << 0,            // 4010
  kObjectVisibleInLofter = 1u << 1,   // 4011 (read by some as "not rendered")
  kObjectNoCastShadows = 1u << 2,     // 4012
  kObjectMatte = 1u << 3,             // 4013
  kObjectFastDisplay = 1u << 4,       // 4014
  kObjectProcedural = 1u << 5,        // 4015
  kObjectFrozen = 1u << 6,            // 4016
  kObjectNoReceiveShadows = 1u << 7,  // 4017
};

// What a 4000 block says about the records made inside it.
struct WholeObjectBlock {
  uint32_t Offset;       // the 4000 chunk's header offset; 0 when made outside any block
  uint16_t ObjectFlags;  // kObject... bits
  bool HasHierarchy;     // 4F00
  uint16_t HierarchyId;
  bool HasHierarchyParent;  // 4F10
  uint16_t HierarchyParent;
};

// 4170 mapping icon.
struct WholeTextureInfo {
  bool Present;
  uint16_t MapType;      // 0 planar, 1 cylindrical, 2 spherical
  float TileU, TileV;
  Vector3 IconPosition;  // scene convention (second value in Z)
  float IconScale;
  float IconMatrix[12];  // raw, file's axes, like 4160
  float PlanarWidth, PlanarHeight, CylinderHeight;
};

struct WholeBoxMap {  // 4190
  bool Present;
  const char* Materials[6];  // front, back, left, right, top, bottom
};

struct WholeMeshObject {
  WholeObjectBlock Block;
  // 4160 as read: X axis (3), Y axis (3), Z axis (3), origin (3), in the
  // file's axes, so point = x*X + y*Y + z*Z + O. Identity (and HasMatrix
  // false) when the mesh has no whole 4160.
  bool HasMatrix;
  float Matrix[12];
  // 4150, one bit mask per face of the scene's face list: SmoothingGroupCount
  // equals the object's FaceCount when the file has a whole list, is 0 without
  // one; a short list is padded with 0 (and reported).
  uint32_t SmoothingGroupCount;
  uint32_t* SmoothingGroups;
  bool HasColor;
  uint8_t Color;  // 4165 palette index (the byte the scene reads as visibility)
  WholeTextureInfo TextureInfo;  // 4170
  uint32_t PointFlagCount;       // 4111
  uint16_t* PointFlags;
  WholeBoxMap BoxMap;            // 4190
};

// ---------------------------------------------------------------------------
// Lights (4600) and cameras (4700)

struct WholeSpot {  // 4610 and its sub-chunks
  Vector3 Target;  // scene convention
  float Hotspot, Falloff;  // full cone angles, degrees, as read
  float Roll;          // 4656, degrees
  bool Shadowed;       // 4630
  bool RayShadows;     // 4627
  bool SeeCone;        // 4650
  bool Rectangular;    // 4651
  bool Overshoot;      // 4652
  bool HasLocalShadow; // 4641
  float ShadowBias, ShadowFilter;
  int16_t ShadowMapSize;
  const char* Projector;  // 4653
  bool HasAspect;
  float Aspect;        // 4657
  bool HasRayBias;
  float RayBias;       // 4658
};

struct WholeLight {
  WholeObjectBlock Block;
  Vector3 Position;  // scene convention
  WholeColor Color;      // the 0010..0013 chunks of the light
  bool HasMultiplier;
  float Multiplier;      // 465B; 1 when absent
  bool Off;              // 4620
  bool Attenuate;        // 4625 present
  bool HasAttenuateValue;
  float AttenuateValue;  // a float some writers put in 4625
  bool HasInnerRange;
  float InnerRange;      // 4659
  bool HasOuterRange;
  float OuterRange;      // 465A
  uint32_t ExcludeCount; // 4654, one object name per chunk
  const char** Excludes;
  bool IsSpot;           // 4610 present
  WholeSpot Spot;
};

struct WholeCamera {
  WholeObjectBlock Block;
  float Lens;            // the 4700's fourth float (the scene's Fov field), focal length in mm
  bool HasRanges;
  float Near, Far;       // 4720
  bool SeeCone;          // 4710
};

// ---------------------------------------------------------------------------
// Keyframer (B000)

// The header of a key list (B020..B029).
struct WholeKeyListHeader {
  bool Present;
  uint16_t Flags;        // 0x1 repeat, 0x2 loop, 0x8/0x10/0x20 lock X/Y/Z, 0x100/0x200/0x400 unlink X/Y/Z
  uint32_t Reserved[2];  // the two words after the flags, as read
  uint32_t KeyCount;     // the count the chunk announces (32 bits)
};

// A key of the lists the scene does not keep; Frame in full (32 bits).
struct WholeSpline {
  uint16_t Flags;
  float Tension, Continuity, Bias, EaseTo, EaseFrom;  // 0 when their bit is clear
};
struct WholeColorKey {   // B025
  uint32_t Frame;
  WholeSpline Spline;
  float Rgb[3];
};
struct WholeAngleKey {   // B027, B028: degrees, full cone
  uint32_t Frame;
  WholeSpline Spline;
  float Angle;
};
struct WholeHideKey {    // B029: no value; each key after the first toggles
  uint32_t Frame;
  WholeSpline Spline;
};

// The key-list kinds (WholeTrack::Lists index).
enum WholeKeyListKind : uint8_t {
  kPositionList = 0,  // B020
  kRotationList = 1,  // B021
  kScaleList = 2,     // B022
  kFovList = 3,       // B023
  kRollList = 4,      // B024
  kColorList = 5,     // B025
  kMorphList = 6,     // B026
  kHotspotList = 7,   // B027
  kFalloffList = 8,   // B028
  kHideList = 9,      // B029
  kKeyListKindCount = 10,
};

// What every node chunk (B001..B007) holds beyond the scene's track.
struct WholeNode {
  uint16_t Chunk;        // B001..B007
  uint32_t NodeIndex;    // position among all node chunks B001..B007 of the file, in file order
  bool HasNodeId;        // B030 present
  uint16_t NodeId;       // B030 (the scene's TrackNumber)
  bool HasHeader;        // B010 present
  const char* Name;      // B010, in full
  uint16_t Flags1, Flags2;
  uint16_t Parent;       // 0xFFFF = none, as read
  const char* InstanceName;  // B011
  bool HasBoundBox;
  Vector3 BoundMin, BoundMax;  // B014, scene convention
  bool HasMorphSmooth;
  float MorphSmooth;     // B015
  const char* ParentName;  // 80F0
  WholeKeyListHeader Lists[kKeyListKindCount];
  uint32_t ColorKeyCount;
  WholeColorKey* ColorKeys;
  uint32_t HotspotKeyCount;
  WholeAngleKey* HotspotKeys;
  uint32_t FalloffKeyCount;
  WholeAngleKey* FalloffKeys;
  uint32_t HideKeyCount;
  WholeHideKey* HideKeys;
};

struct WholeTrack {  // beside scene.Tracks[i] (B002..B007)
  WholeNode Node;
};

struct WholeAmbientNode {  // B001, named $AMBIENT$; its colour track in Node.ColorKeys
  WholeNode Node;
};

struct WholeKeyframer {
  bool HasHeader;        // B00A
  uint16_t Revision;
  const char* FileName;
  uint32_t AnimationLength;
  bool HasSegment;       // B008, in full (the scene keeps the low 16 bits)
  int32_t SegmentStart, SegmentEnd;
  bool HasCurrentFrame;  // B009
  int32_t CurrentFrame;
  uint32_t NodeCount;    // node chunks B001..B007 walked
};

struct ArenaBlock;  // the memory the records live in; for ReleaseWholeScene only

struct WholeScene {
  WholeSettings Settings;
  WholeKeyframer Keyframer;
  uint32_t ObjectCount;
  WholeMeshObject* Objects;
  uint32_t MaterialCount;
  WholeMaterial* Materials;
  uint32_t CameraCount;
  WholeCamera* Cameras;
  uint32_t LightCount;
  WholeLight* Lights;
  uint32_t TrackCount;
  WholeTrack* Tracks;
  uint32_t AmbientNodeCount;
  WholeAmbientNode* AmbientNodes;
  ArenaBlock* Blocks;
};

// ---------------------------------------------------------------------------
// Reaching a record's details
//
// Every record of the scene has details: the record at position i of
// scene.Objects has ObjectDetails(details, i), and so on for each kind, where
// `details` is LoadResult::Whole of the same load. Consumers ask these
// functions instead of indexing the arrays above: they need no check whether
// the details were read, nor of the counts.
//
// When the details were not read (`details` is nullptr: the load was not
// asked for them), and for a position past the kind's records, the answer
// is the kind's empty details: the record a chunk without any detail
// sub-chunk gives (every Has... and flag false, every count 0 and array
// nullptr, every text "", a mesh's Matrix the identity, a light's
// Multiplier 1). These empty records are constant and live as long as the
// program. DetailsWereRead tells the two cases apart where a consumer falls
// back on the scene's own values.

L3DS_API const WholeMeshObject& ObjectDetails(const WholeScene* details, size_t index);
L3DS_API const WholeMaterial& MaterialDetails(const WholeScene* details, size_t index);
L3DS_API const WholeCamera& CameraDetails(const WholeScene* details, size_t index);
L3DS_API const WholeLight& LightDetails(const WholeScene* details, size_t index);
L3DS_API const WholeNode& TrackDetails(const WholeScene* details, size_t index);  // the node of scene.Tracks[index]

// Whether `details` holds the details read from a file (false for nullptr).
L3DS_API bool DetailsWereRead(const WholeScene* details);

}  // namespace meshpeek
