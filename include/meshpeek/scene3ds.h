// The scene model: what one load of a .3DS file produces.
//
// Plain records. Every record and array is zero-filled when created, so a field
// that no chunk fills is 0, 0.0, false, the empty name or nullptr. Records of one
// kind form a singly linked list in file order (`Next`), and after the load the
// scene also holds an index array per kind; records refer to one another only by
// position in those index arrays. Every X, Y, Z triple is stored with the file's
// second value in Z and its third in Y. The Scene owns everything reachable from
// it; release it with Free3DS.
#pragma once

#include <cstdint>

namespace meshpeek {

// Stored names are cut to these many bytes; the arrays hold one more byte for
// the terminating zero. Names compare byte for byte, case-sensitive.
constexpr int kNameCapacity = 32;
constexpr int kTextureNameCapacity = 12;

// The "none" values of the links.
constexpr uint16_t kNoTrack = 0xFFFF;  // Camera::PositionTrack / TargetTrack

struct Vector3 {
  float X, Y, Z;
};

struct Vertex {
  float X, Y, Z;  // position
  float U, V;     // mapping coordinates; 0 when the mesh has no mapping list
};

struct Face {
  uint16_t A, B, C;  // corner positions in the owning object's Vertices, as read
  bool EdgeAB;       // flag bit 4
  bool EdgeBC;       // flag bit 2
  bool EdgeCA;       // flag bit 1
  bool WrapU;        // flag bit 8
  bool WrapV;        // flag bit 16
  char MaterialName[kNameCapacity + 1];  // empty when no face-material list names the face
  uint16_t MaterialIndex;  // position in Scene::Materials of the last material of that name; 0 when none
};

struct MeshObject {
  MeshObject* Next;
  char Name[kNameCapacity + 1];
  uint16_t VertexCount;
  Vertex* Vertices;  // VertexCount elements, owned; nullptr when there are none
  uint16_t FaceCount;
  Face* Faces;  // FaceCount elements, owned; nullptr when there are none
  float Rotation[3][3];  // row by row
  Vector3 Translation;
  bool Visible;  // true only when a visibility chunk holds 0
  uint16_t TrackIndex;  // position in Scene::Tracks of the last track of this name; 0 when none
};

struct Material {
  Material* Next;
  char Name[kNameCapacity + 1];
  uint8_t AmbientColor[4];  // red, green, blue, and a fourth byte that is always 0
  char TextureFile[kTextureNameCapacity + 1];
  uint16_t TextureAmount;
};

struct Camera {
  Camera* Next;
  char Name[kNameCapacity + 1];
  Vector3 Position;
  Vector3 Target;
  float Roll;
  float Fov;
  uint16_t PositionTrack;  // position in Scene::Tracks of its track of type 2; kNoTrack when none
  uint16_t TargetTrack;    // position in Scene::Tracks of its track of type 4; kNoTrack when none
};

struct Light {
  Light* Next;
  char Name[kNameCapacity + 1];
};

// Spline values of one key. A value whose flag bit is clear stays 0.
struct SplineParams {
  uint16_t Flags;  // the key's flags word, every bit as read
  float Tension;     // bit 0
  float Continuity;  // bit 1
  float Bias;        // bit 2
  float EaseTo;      // bit 3
  float EaseFrom;    // bit 4
};

// Every key starts with the low 16 bits of its frame number.
struct PositionKey {
  uint16_t Frame;
  float X, Y, Z;
  SplineParams Spline;
};

struct RotationKey {
  uint16_t Frame;
  float Angle;  // radians, as read
  float AxisX, AxisY, AxisZ;
  SplineParams Spline;
};

struct ScaleKey {
  uint16_t Frame;
  float X, Y, Z;
  SplineParams Spline;
};

struct MorphKey {
  uint16_t Frame;
  char ObjectName[kNameCapacity + 1];  // never resolved to an object
  SplineParams Spline;
};

struct FovKey {
  uint16_t Frame;
  float Fov;
  SplineParams Spline;
};

struct RollKey {
  uint16_t Frame;
  float Roll;
  SplineParams Spline;
};

// TrackType values: which node chunk made the track.
enum : uint8_t {
  kObjectTrack = 1,
  kCameraTrack = 2,
  kCameraTargetTrack = 4,
  kSpotlightTrack = 8,
  kSpotlightTargetTrack = 16,
  kOmnilightTrack = 32,
};

struct Track {
  Track* Next;
  uint16_t TrackNumber;  // node number stored in the file
  uint16_t Parent;       // parent node number, as read; never resolved
  uint8_t TrackType;
  char Name[kNameCapacity + 1];
  Vector3 Pivot;
  uint16_t PositionKeyCount;
  PositionKey* PositionKeys;
  uint16_t RotationKeyCount;
  RotationKey* RotationKeys;
  uint16_t ScaleKeyCount;
  ScaleKey* ScaleKeys;
  uint16_t MorphKeyCount;
  MorphKey* MorphKeys;
  uint16_t FovKeyCount;
  FovKey* FovKeys;
  uint16_t RollKeyCount;
  RollKey* RollKeys;
};

// The root of one load. Each index array (Objects, Cameras, …) holds Count
// pointers in list order, and is nullptr when Count is 0.
struct Scene {
  uint32_t MemoryUsed;  // the load's accounting total (fixed amounts per record)
  uint16_t ObjectCount;
  MeshObject** Objects;
  MeshObject* FirstObject;
  uint16_t CameraCount;
  Camera** Cameras;
  Camera* FirstCamera;
  uint16_t LightCount;
  Light** Lights;
  Light* FirstLight;
  uint16_t MaterialCount;
  Material** Materials;
  Material* FirstMaterial;
  uint16_t FrameCount;  // |EndFrame - StartFrame|
  uint16_t StartFrame;
  uint16_t EndFrame;
  uint16_t TrackCount;
  Track** Tracks;
  Track* FirstTrack;
};

}  // namespace meshpeek
