// The glTF 2.0 document that meshpeek-gltf builds before writing it: plain
// records that mirror the glTF JSON, each binary block owned by its buffer
// view. Indices between records are positions in the document's arrays,
// -1 for none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace meshpeek::gltf {

enum : uint32_t {
  kArrayBuffer = 34962,         // bufferView target of vertex attributes
  kElementArrayBuffer = 34963,  // of indices
  kFloat = 5126,
  kUnsignedShort = 5123,
  kUnsignedInt = 5125,
  kRepeat = 10497,
  kClampToEdge = 33071,
  kMirroredRepeat = 33648,
};

struct BufferView {
  std::vector<uint8_t> Bytes;
  uint32_t Target = 0;  // 0: none (images, animation data)
  uint32_t Stride = 0;  // 0: not written; a view that several vertex attributes share has its element size
};

struct Accessor {
  int View = -1;
  uint32_t ByteOffset = 0;  // where its elements begin in the view
  uint32_t ComponentType = kFloat;
  uint32_t Count = 0;
  const char* Type = "SCALAR";  // SCALAR, VEC2, VEC3, VEC4
  std::vector<double> Min, Max;  // empty when not written
};

struct Primitive {
  int Position = -1, Normal = -1, TexCoord = -1, Indices = -1;
  int Material = -1;  // -1: glTF's default material
};

struct Mesh {
  std::string Name;
  std::vector<Primitive> Primitives;
};

struct Node {
  std::string Name;
  std::vector<int> Children;
  int Mesh = -1, Camera = -1, Light = -1;
  double Translation[3] = {0.0, 0.0, 0.0};
  double Rotation[4] = {0.0, 0.0, 0.0, 1.0};  // x, y, z, w
  double Scale[3] = {1.0, 1.0, 1.0};
};

struct TextureRef {
  int Texture = -1;
  bool HasTransform = false;  // KHR_texture_transform
  double Offset[2] = {0.0, 0.0};
  double Rotation = 0.0;
  double Scale[2] = {1.0, 1.0};
};

struct Material {
  std::string Name;
  double BaseColor[4] = {1.0, 1.0, 1.0, 1.0};
  double Metallic = 0.0, Roughness = 1.0;
  double Emissive[3] = {0.0, 0.0, 0.0};
  TextureRef BaseColorTexture;
  TextureRef EmissiveTexture;  // the base colour map again, for self-illuminated textured materials
  bool Blend = false;
  bool DoubleSided = false;
  bool HasSpecular = false;  // KHR_materials_specular
  double SpecularFactor = 1.0;
  double SpecularColor[3] = {1.0, 1.0, 1.0};
  TextureRef SpecularColorTexture;
};

struct Sampler {
  uint32_t WrapS = kRepeat, WrapT = kRepeat;
};

struct Texture {
  int Sampler = -1;
  int Image = -1;
};

struct Image {
  std::string Name;
  std::string MimeType;   // image/png or image/jpeg
  std::string FileName;   // the file written beside a .gltf (URI-encoded in the JSON)
  std::vector<uint8_t> Bytes;
  int View = -1;          // in a .glb: the buffer view holding Bytes
};

struct Camera {
  std::string Name;
  double AspectRatio = 4.0 / 3.0, Yfov = 0.8, Znear = 0.1, Zfar = 0.0;  // Zfar 0: infinite
};

struct Light {
  std::string Name;
  bool Spot = false;  // else point
  double Color[3] = {1.0, 1.0, 1.0};
  double Intensity = 1.0;
  double InnerCone = 0.0, OuterCone = 0.785398163397448;
  double Range = 0.0;  // 0: infinite
};

struct AnimationSampler {
  int Input = -1, Output = -1;
  const char* Interpolation = "LINEAR";  // LINEAR, STEP, CUBICSPLINE
};

struct Channel {
  int Sampler = -1;
  int Node = -1;
  const char* Path = "translation";  // translation, rotation, scale
  std::string Pointer;  // not empty: a KHR_animation_pointer target (a JSON pointer), Node and Path unused
};

struct Animation {
  std::string Name;
  std::vector<AnimationSampler> Samplers;
  std::vector<Channel> Channels;
};

struct Document {
  std::vector<BufferView> Views;
  std::vector<Accessor> Accessors;
  std::vector<Mesh> Meshes;
  std::vector<Node> Nodes;
  std::vector<int> SceneNodes;  // roots
  std::vector<Material> Materials;
  std::vector<Sampler> Samplers;
  std::vector<Texture> Textures;
  std::vector<Image> Images;
  std::vector<Camera> Cameras;
  std::vector<Light> Lights;
  std::vector<Animation> Animations;
  std::string Generator;
};

// Adds a buffer view holding `bytes` and an accessor over all of it; returns
// the accessor's index.
int AddAccessor(Document& doc, std::vector<uint8_t> bytes, uint32_t target, uint32_t componentType, uint32_t count,
                const char* type);
// The same for `values` (floats, `width` per element), with min and max
// written when `withBounds`.
int AddFloatAccessor(Document& doc, const std::vector<float>& values, int width, bool withBounds, uint32_t target);

}  // namespace meshpeek::gltf
