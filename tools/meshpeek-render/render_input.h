// What the renderer draws: triangles in world space (the file's own axes,
// Z up), each with its corner normals, mapping coordinates and a surface
// (colour, two-sided flag, optional texture), and the scene's cameras.
//
// The renderer knows nothing of the loader: one adapter (scene_input.h)
// builds this record from a loaded scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mprender {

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

struct Surface {
  float red = 0.7f, green = 0.7f, blue = 0.7f;  // 0..1
  bool twoSided = false;                        // back faces drawn (with reversed normals)
  uint32_t texture = kNoTexture;                // position in RenderInput::textures
};

// Corners index RenderInput::positions (and uvs, when present); normals
// index RenderInput::normals.
struct Triangle {
  uint32_t corner[3];
  uint32_t normal[3];
  uint32_t surface;
};

// A camera of the file: world position and target, roll in degrees, lens as
// the focal length in millimetres (36 mm film width).
struct SceneCamera {
  std::string name;
  Vec3 position;
  Vec3 target;
  float rollDegrees;
  float lensMm;
};

struct RenderInput {
  std::vector<Vec3> positions;  // every vertex of the scene, world space
  std::vector<Vec2> uvs;        // one per position, or empty when nothing is mapped
  std::vector<Vec3> normals;    // unit length
  std::vector<Triangle> triangles;
  std::vector<Surface> surfaces;
  std::vector<Texture> textures;
  std::vector<SceneCamera> cameras;
};

}  // namespace mprender
