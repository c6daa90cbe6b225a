// What the renderer draws: triangles in world space (the file's own axes,
// Z up), each with its corner normals, mapping coordinates and a surface
// (colour, two-sided flag, optional texture map and how it lies), and the
// scene's cameras.
//
// The renderer knows nothing of the loader: one adapter (scene_input.h)
// builds this record from a loaded scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meshpeek::render {

struct Vec3 {
  float x, y, z;
};

struct Vec2 {
  float u, v;
};

// An image of 8-bit RGB texels, the top row first.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

constexpr uint32_t kNoTexture = 0xFFFFFFFF;

// How mapping coordinates outside 0..1 meet the map.
enum class Tiling : uint8_t {
  Repeat,  // the map repeats
  Mirror,  // the map repeats, every other copy mirrored
  None,    // the map is shown once; outside it the surface colour shows
};

struct Surface {
  float red = 0.7f, green = 0.7f, blue = 0.7f;  // 0..1
  bool twoSided = false;                        // back faces drawn (with reversed normals)
  float opacity = 1;                            // below 1: blended over what lies behind
  uint32_t texture = kNoTexture;                // position in RenderInput::textures
  // How the map lies on the mapping coordinates: it is sampled at
  // (u * uScale + uOffset, v * vScale + vOffset).
  float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0;
  Tiling tiling = Tiling::Repeat;
  bool negative = false;       // the map's colours inverted
  float textureAmount = 1;     // 0..1: the map's share of the colour, the rest the surface colour's
};

// Corners index RenderInput::positions (and uvs, when present); normals
// index RenderInput::normals.
struct Triangle {
  uint32_t corner[3];
  uint32_t normal[3];
  uint32_t surface;
};

// A camera of the file at the rendered frame, in world space: where it
// stands and its orthonormal right-handed frame (right = forward x up), and
// its horizontal field of view in degrees.
struct SceneCamera {
  std::string name;
  Vec3 eye;
  Vec3 right, up, forward;
  float fovDegrees;
};

struct RenderInput {
  std::vector<Vec3> positions;  // every vertex of the scene, world space
  std::vector<Vec2> uvs;        // one per position, or empty when nothing is mapped
  std::vector<Vec3> normals;    // unit length (zero at the corners of a face without area)
  std::vector<Triangle> triangles;
  std::vector<Surface> surfaces;
  std::vector<Texture> textures;
  std::vector<SceneCamera> cameras;
};

}  // namespace meshpeek::render
