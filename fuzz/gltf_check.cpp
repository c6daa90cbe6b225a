/*
 * Checks the bytes of a .glb, container and document, and gives the first broken rule as text, or
 * an empty string when none is found. BrokenGlbRule splits the bytes into the JSON and BIN chunks,
 * parses the JSON and runs the checks over one shared Doc, which carries the parsed root, the
 * binary data and the error. The checks build on each other: the buffer check gives the place of
 * each view, the accessor check turns these into bounded AccessorInfo entries, and the mesh and
 * animation checks read vertices, indices and times through those entries without testing bounds
 * again.
 */
#include "gltf_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "json_check.h"

namespace toolfuzz {

namespace {

// Reads four bytes with the lowest first, so 02 00 00 00 gives 2. The cast to unsigned char keeps
// a byte of 0x80 or more from being sign-extended over the others. The caller must make sure that
// at + 4 lies within the data.
uint32_t Word(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
  return v;
}

// State shared by the checks during one BrokenGlbRule call. Root points to that call's local JSON
// tree and Bin into the caller's bytes, so a Doc must not outlive either.
struct Doc {
  const JsonValue* Root = nullptr;
  std::string_view Bin;  // the BIN chunk's data
  std::string Error;

  // Keeps only the first reason, and returns false so that a check can report and leave in one
  // statement. A check that returned false without coming through here would leave Error empty,
  // which the caller of BrokenGlbRule reads as success.
  bool Fail(const std::string& what) {
    if (Error.empty()) Error = what;
    return false;
  }
  // A missing member, or one that is not an array, reads as an empty list, so callers loop without
  // testing for null. The empty list is static because a reference to it is returned.
  const std::vector<JsonValue>& Array(const char* key) const {
    static const std::vector<JsonValue> kNone;
    const JsonValue* v = Root->Get(key);
    return v != nullptr && v->K == JsonValue::Array ? v->A : kNone;
  }
};

// Numbers are held as doubles, so 3.0 counts as an integer and 3.5 does not. A whole number too
// large for int64_t, such as 1e30, passes too; callers must test the range before they convert.
bool IsInteger(const JsonValue* v) { return v != nullptr && v->K == JsonValue::Number && v->N == std::floor(v->N); }

// The integer member `key` (`fallback` when absent); false when it is there
// but no integer in [low, high].
bool IntegerOf(Doc& d, const JsonValue& object, const char* key, int64_t low, int64_t high, int64_t& out,
               const std::string& where, bool required = false, int64_t fallback = 0) {
  const JsonValue* v = object.Get(key);
  if (v == nullptr) {
    if (required) return d.Fail(where + ": no " + key);
    out = fallback;
    return true;
  }
  // The range is compared as doubles before the conversion below, because converting a double that
  // does not fit int64_t is undefined. The limits used in this file, up to 2^40, are exact as
  // doubles.
  if (!IsInteger(v) || v->N < double(low) || v->N > double(high))
    return d.Fail(where + ": " + key + " not an integer in [" + std::to_string(low) + ", " + std::to_string(high) + "]");
  out = int64_t(v->N);
  return true;
}

// Reads a reference into one of the document's top-level arrays. An optional reference that is
// absent gives -1, which callers use as "none"; on success any other result is a valid position.
// With 3 accessors, 0 to 2 pass and 3 is refused.
bool IndexOf(Doc& d, const JsonValue& object, const char* key, const char* array, int64_t& out,
             const std::string& where, bool required = false) {
  int64_t count = int64_t(d.Array(array).size());
  if (object.Get(key) == nullptr && !required) {
    out = -1;
    return true;
  }
  // Without this case an empty array would give the range [0, -1], and the message would not say
  // what is wrong.
  if (count == 0) return d.Fail(where + ": " + key + " refers to " + array + ", which is empty");
  return IntegerOf(d, object, key, 0, count - 1, out, where, true);
}

// Number of values in one element. 0 marks a type not accepted here, and CheckAccessors turns it
// into an error.
int Components(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  if (type == "MAT4") return 16;
  return 0;
}

// Bytes per component for glTF's componentType codes. 5124 lies inside the range CheckAccessors
// asks for but is no glTF type, so it gets 0 here and is refused there.
int ComponentSize(int64_t componentType) {
  switch (componentType) {
    case 5120: case 5121: return 1;
    case 5122: case 5123: return 2;
    case 5125: case 5126: return 4;
    default: return 0;
  }
}

// One entry per accessor, at the same position as in the document's array. It is added only after
// the whole extent was found to lie inside its view, so Start plus any element below Count can be
// read from Bin.
struct AccessorInfo {
  int64_t Count = 0;
  int Components = 0;
  int64_t ComponentType = 0;
  size_t Start = 0;  // in the BIN chunk
  std::string Type;
};

// On success viewStart and viewLength hold one entry per buffer view, in document order, and each
// range lies inside the BIN chunk.
bool CheckBuffers(Doc& d, std::vector<int64_t>& viewStart, std::vector<int64_t>& viewLength) {
  const auto& buffers = d.Array("buffers");
  if (buffers.size() > 1) return d.Fail("more than one buffer in a .glb");
  int64_t bufferLength = 0;
  if (!buffers.empty()) {
    if (buffers[0].Get("uri") != nullptr) return d.Fail("the .glb's buffer has a uri");
    if (!IntegerOf(d, buffers[0], "byteLength", 1, int64_t(1) << 40, bufferLength, "buffers[0]", true)) return false;
    // A chunk is padded to a multiple of 4, so it may be up to 3 bytes longer than the buffer. A
    // byteLength of 10 fits a chunk of 12; a byteLength of 8 does not, as 12 is more than 8 + 3.
    if (uint64_t(bufferLength) > d.Bin.size() || d.Bin.size() > uint64_t(bufferLength) + 3)
      return d.Fail("the buffer's byteLength " + std::to_string(bufferLength) + " does not fit the BIN chunk of " +
                    std::to_string(d.Bin.size()));
  } else if (!d.Bin.empty()) {
    return d.Fail("a BIN chunk without a buffer");
  }
  const auto& views = d.Array("bufferViews");
  for (size_t i = 0; i < views.size(); ++i) {
    std::string where = "bufferViews[" + std::to_string(i) + "]";
    int64_t buffer, offset, length;
    if (!IndexOf(d, views[i], "buffer", "buffers", buffer, where, true)) return false;
    if (!IntegerOf(d, views[i], "byteOffset", 0, bufferLength, offset, where)) return false;
    if (!IntegerOf(d, views[i], "byteLength", 1, bufferLength, length, where, true)) return false;
    // Both values are at most bufferLength, itself at most 2^40, so the sum cannot overflow. An
    // offset equal to bufferLength passes its own range test but fails here, since the length is
    // at least 1.
    if (offset + length > bufferLength) return d.Fail(where + " reaches beyond its buffer");
    viewStart.push_back(offset);
    viewLength.push_back(length);
  }
  return true;
}

// Copies the bytes rather than casting the pointer: the view may start at any address, and a float
// read through a misaligned pointer is undefined.
float FloatAt(const Doc& d, size_t at) {
  float f;
  std::memcpy(&f, d.Bin.data() + at, sizeof f);
  return f;
}

// Reads an unsigned index of 1, 2 or 4 bytes, lowest byte first; any size other than 1 or 2 is
// read as 4. CheckMeshes lets only the three unsigned component types come this far.
uint32_t IndexAt(const Doc& d, size_t at, int size) {
  const auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(d.Bin[at + k])); };
  if (size == 1) return byte(0);
  if (size == 2) return byte(0) | byte(1) << 8;
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// Needs the view ranges from CheckBuffers, whose positions match those in bufferViews. Fills infos
// for the mesh and animation checks, which index it with accessor numbers from the document.
bool CheckAccessors(Doc& d, const std::vector<int64_t>& viewStart, const std::vector<int64_t>& viewLength,
                    std::vector<AccessorInfo>& infos) {
  const auto& accessors = d.Array("accessors");
  for (size_t i = 0; i < accessors.size(); ++i) {
    const JsonValue& a = accessors[i];
    std::string where = "accessors[" + std::to_string(i) + "]";
    AccessorInfo info;
    int64_t view, offset;
    if (!IndexOf(d, a, "bufferView", "bufferViews", view, where, true)) return false;
    if (!IntegerOf(d, a, "byteOffset", 0, int64_t(1) << 40, offset, where)) return false;
    if (!IntegerOf(d, a, "componentType", 5120, 5126, info.ComponentType, where, true)) return false;
    if (!IntegerOf(d, a, "count", 1, int64_t(1) << 40, info.Count, where, true)) return false;
    const JsonValue* type = a.Get("type");
    // A missing type, or one that is not a string, becomes an empty string; Components gives 0 for
    // it, and the test below refuses it.
    info.Type = type != nullptr && type->K == JsonValue::String ? type->S : "";
    info.Components = Components(info.Type);
    int size = ComponentSize(info.ComponentType);
    if (info.Components == 0 || size == 0) return d.Fail(where + ": bad type or componentType");
    int64_t element = int64_t(info.Components) * size;
    // A view that several vertex attributes share states its stride: it
    // must be the element's size (the arrays lie packed, as read here).
    int64_t stride;
    // The lowest and highest allowed value are both the element size, so a stride is either absent
    // or exactly that. For VEC3 floats, 3 x 4 bytes, only 12 passes.
    if (!IntegerOf(d, d.Array("bufferViews")[size_t(view)], "byteStride", element, element, stride, where, false, element))
      return false;
    // The offset and the data must fit together: 10 VEC3 floats at offset 24 need a view of at
    // least 24 + 120 = 144 bytes. With count and offset at most 2^40 and an element at most 64
    // bytes, the sum stays far below the int64_t limit.
    if (offset + info.Count * element > viewLength[size_t(view)])
      return d.Fail(where + ": count x element size beyond its buffer view");
    info.Start = size_t(viewStart[size_t(view)] + offset);
    // Start counts from the beginning of the BIN data, which lies at a multiple of 4 in the file:
    // 28 bytes of headers plus a JSON length divisible by 4. Alignment here is therefore alignment
    // in the file too.
    if (info.Start % size_t(size) != 0) return d.Fail(where + ": not aligned to its component size");
    const JsonValue* min = a.Get("min");
    const JsonValue* max = a.Get("max");
    if ((min == nullptr) != (max == nullptr)) return d.Fail(where + ": min without max or max without min");
    if (min != nullptr && (min->K != JsonValue::Array || max->K != JsonValue::Array ||
                           min->A.size() != size_t(info.Components) || max->A.size() != size_t(info.Components)))
      return d.Fail(where + ": min or max not of the accessor's width");
    // Only float data is read here. Accessors of other component types may have min and max, but
    // only their presence and width are tested.
    if (info.ComponentType == 5126) {
      // Starting from the opposite infinities lets the first element set both bounds. Count is at
      // least 1, so no infinity is left after the loop.
      std::vector<double> low(size_t(info.Components), INFINITY), high(size_t(info.Components), -INFINITY);
      for (int64_t e = 0; e < info.Count; ++e)
        for (int c = 0; c < info.Components; ++c) {
          float f = FloatAt(d, info.Start + size_t(e * element + c * size));
          if (!std::isfinite(f)) return d.Fail(where + ": a float that is not finite, element " + std::to_string(e));
          low[size_t(c)] = std::min(low[size_t(c)], double(f));
          high[size_t(c)] = std::max(high[size_t(c)], double(f));
        }
      if (min != nullptr)
        for (int c = 0; c < info.Components; ++c) {
          const JsonValue& lo = min->A[size_t(c)];
          const JsonValue& hi = max->A[size_t(c)];
          if (lo.K != JsonValue::Number || hi.K != JsonValue::Number) return d.Fail(where + ": min or max not numbers");
          // Both sides are rounded to float first. A min written as 0.1 in the JSON is read as a
          // double that differs from the float 0.1 widened to double, though both mean the same
          // stored value.
          if (float(lo.N) != float(low[size_t(c)]) || float(hi.N) != float(high[size_t(c)]))
            return d.Fail(where + ": min or max of component " + std::to_string(c) + " is not the values' bound");
        }
    }
    infos.push_back(info);
  }
  return true;
}

// Must run after CheckAccessors has succeeded, because it indexes acc and reads the BIN data
// without bounds tests of its own.
bool CheckMeshes(Doc& d, const std::vector<AccessorInfo>& acc) {
  const auto& meshes = d.Array("meshes");
  for (size_t m = 0; m < meshes.size(); ++m) {
    const JsonValue* primitives = meshes[m].Get("primitives");
    if (primitives == nullptr || primitives->K != JsonValue::Array || primitives->A.empty())
      return d.Fail("meshes[" + std::to_string(m) + "]: no primitives");
    for (size_t p = 0; p < primitives->A.size(); ++p) {
      const JsonValue& prim = primitives->A[p];
      std::string where = "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) + "]";
      const JsonValue* attributes = prim.Get("attributes");
      if (attributes == nullptr || attributes->K != JsonValue::Object || attributes->Get("POSITION") == nullptr)
        return d.Fail(where + ": no POSITION");
      // Stays -1 until the first attribute sets it. POSITION is known to be present, so after the
      // loop it holds the vertex count that the indices are tested against.
      int64_t count = -1;
      for (const std::string& name : attributes->Keys) {
        int64_t index;
        if (!IndexOf(d, *attributes, name.c_str(), "accessors", index, where, true)) return false;
        const AccessorInfo& info = acc[size_t(index)];
        if (count >= 0 && info.Count != count) return d.Fail(where + ": attributes of different counts");
        count = info.Count;
        // Texture coordinates must be VEC2; an attribute of any other name, such as POSITION, must
        // be VEC3.
        const char* wanted = name == "TEXCOORD_0" ? "VEC2" : "VEC3";
        if (info.ComponentType != 5126 || info.Type != wanted) return d.Fail(where + ": " + name + " of the wrong type");
        // Testing min is enough, because CheckAccessors has refused an accessor with only one of
        // the two.
        if (name == "POSITION" && d.Array("accessors")[size_t(index)].Get("min") == nullptr)
          return d.Fail(where + ": POSITION without min and max");
      }
      int64_t material, indices;
      if (!IndexOf(d, prim, "material", "materials", material, where)) return false;
      if (!IndexOf(d, prim, "indices", "accessors", indices, where)) return false;
      if (indices >= 0) {
        const AccessorInfo& info = acc[size_t(indices)];
        int size = ComponentSize(info.ComponentType);
        if (info.Type != "SCALAR" || (info.ComponentType != 5121 && info.ComponentType != 5123 && info.ComponentType != 5125))
          return d.Fail(where + ": indices of the wrong type");
        // Each three indices make one triangle, so a count of 7 would leave one over.
        if (info.Count % 3 != 0) return d.Fail(where + ": indices not in threes");
        for (int64_t e = 0; e < info.Count; ++e)
          if (int64_t(IndexAt(d, info.Start + size_t(e * size), size)) >= count)
            return d.Fail(where + ": an index beyond the vertices");
      }
    }
  }
  return true;
}

// Records the parent of each node while testing its references, then uses that table to bound the
// depth and to test the scene roots. Both later steps need the table complete, so they cannot move
// into the first loop.
bool CheckNodes(Doc& d, int maxLevels) {
  const auto& nodes = d.Array("nodes");
  std::vector<int64_t> parent(nodes.size(), -1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string where = "nodes[" + std::to_string(i) + "]";
    int64_t index;
    if (!IndexOf(d, nodes[i], "mesh", "meshes", index, where)) return false;
    if (!IndexOf(d, nodes[i], "camera", "cameras", index, where)) return false;
    if (const JsonValue* children = nodes[i].Get("children")) {
      if (children->K != JsonValue::Array) return d.Fail(where + ": children not an array");
      for (const JsonValue& child : children->A) {
        if (!IsInteger(&child) || child.N < 0 || child.N >= double(nodes.size())) return d.Fail(where + ": bad child");
        size_t c = size_t(child.N);
        // A node may be named as a child only once, even by the same parent. This makes the way up
        // from a node unique, which the level count below relies on.
        if (parent[c] >= 0) return d.Fail("nodes[" + std::to_string(c) + "] has two parents");
        parent[c] = int64_t(i);
      }
    }
    if (const JsonValue* r = nodes[i].Get("rotation")) {
      if (r->K != JsonValue::Array || r->A.size() != 4) return d.Fail(where + ": bad rotation");
      double length = 0;
      for (const JsonValue& v : r->A) length += v.N * v.N;
      // Compares the length, not its square, with a tolerance for rounded components. (0, 0, 0.6,
      // 0.8) has length 1 and passes; (0, 0, 0, 1.001) is off by 0.001 and fails.
      if (std::fabs(std::sqrt(length) - 1.0) > 1e-4) return d.Fail(where + ": rotation not a unit quaternion");
    }
    for (const char* key : {"translation", "scale"})
      if (const JsonValue* v = nodes[i].Get(key))
        if (v->K != JsonValue::Array || v->A.size() != 3) return d.Fail(where + ": bad " + key);
    if (const JsonValue* ext = nodes[i].Get("extensions"))
      if (const JsonValue* light = ext->Get("KHR_lights_punctual")) {
        const JsonValue* root = d.Root;
        // The node holds only a number; the lights themselves are listed in the extension of the
        // same name at the document's root.
        const JsonValue* lights = root->Get("extensions") ? root->Get("extensions")->Get("KHR_lights_punctual") : nullptr;
        lights = lights ? lights->Get("lights") : nullptr;
        const JsonValue* l = light->Get("light");
        if (lights == nullptr || !IsInteger(l) || l->N < 0 || l->N >= double(lights->A.size()))
          return d.Fail(where + ": bad light");
      }
  }
  // Levels: a node's level is its parent's plus one; walking up from each
  // node must reach a root within maxLevels steps (which also rules out loops).
  for (size_t i = 0; i < nodes.size(); ++i) {
    // A root is level 1. With maxLevels 2 a child of a root passes, and a grandchild, at level 3,
    // fails.
    int level = 1;
    for (int64_t p = parent[i]; p >= 0; p = parent[size_t(p)])
      if (++level > maxLevels) return d.Fail("nodes[" + std::to_string(i) + "] below level " + std::to_string(maxLevels) + " (or in a loop)");
  }
  const auto& scenes = d.Array("scenes");
  int64_t scene;
  if (!IndexOf(d, *d.Root, "scene", "scenes", scene, "the document")) return false;
  for (size_t s = 0; s < scenes.size(); ++s)
    if (const JsonValue* roots = scenes[s].Get("nodes"))
      for (const JsonValue& root : roots->A) {
        if (!IsInteger(&root) || root.N < 0 || root.N >= double(nodes.size())) return d.Fail("a bad scene root");
        // A parentless node tops its tree, so a scene cannot start in the middle of a hierarchy
        // that another node already places.
        if (parent[size_t(root.N)] >= 0) return d.Fail("a scene root with a parent");
      }
  return true;
}

bool CheckMaterials(Doc& d) {
  const auto& materials = d.Array("materials");
  const auto& textures = d.Array("textures");
  for (size_t i = 0; i < textures.size(); ++i) {
    int64_t index;
    std::string where = "textures[" + std::to_string(i) + "]";
    if (!IndexOf(d, textures[i], "source", "images", index, where)) return false;
    if (!IndexOf(d, textures[i], "sampler", "samplers", index, where)) return false;
  }
  const auto& images = d.Array("images");
  for (size_t i = 0; i < images.size(); ++i) {
    int64_t index;
    std::string where = "images[" + std::to_string(i) + "]";
    // The view is required, so each image must be stored inside the .glb; one given only by a uri
    // fails.
    if (!IndexOf(d, images[i], "bufferView", "bufferViews", index, where, true)) return false;
    const JsonValue* mime = images[i].Get("mimeType");
    if (mime == nullptr || (mime->S != "image/png" && mime->S != "image/jpeg")) return d.Fail(where + ": bad mimeType");
  }
  // Every texture reference anywhere in a material.
  std::vector<const JsonValue*> pending;
  for (const JsonValue& m : materials) pending.push_back(&m);
  // Walks with a list instead of recursion, so deep nesting does not use up the call stack.
  // Members are followed whatever their name, which also reaches textures inside a material's
  // extensions.
  while (!pending.empty()) {
    const JsonValue* v = pending.back();
    pending.pop_back();
    if (v->K == JsonValue::Object) {
      if (const JsonValue* index = v->Get("index"); index != nullptr && v->Get("texCoord") != nullptr)
        if (!IsInteger(index) || index->N < 0 || index->N >= double(textures.size()))
          return d.Fail("a material's texture index beyond the textures");
      for (const JsonValue& member : v->Values) pending.push_back(&member);
    } else if (v->K == JsonValue::Array) {
      for (const JsonValue& e : v->A) pending.push_back(&e);
    }
  }
  return true;
}

// Tests the samplers of an animation before its channels, because a channel takes its output
// accessor from a sampler without testing it again. Like CheckMeshes, it needs the entries from
// CheckAccessors.
bool CheckAnimations(Doc& d, const std::vector<AccessorInfo>& acc) {
  const auto& animations = d.Array("animations");
  const size_t nodeCount = d.Array("nodes").size();
  for (size_t a = 0; a < animations.size(); ++a) {
    const JsonValue* samplers = animations[a].Get("samplers");
    const JsonValue* channels = animations[a].Get("channels");
    std::string where = "animations[" + std::to_string(a) + "]";
    if (samplers == nullptr || channels == nullptr || samplers->A.empty() || channels->A.empty())
      return d.Fail(where + ": no samplers or channels");
    for (size_t s = 0; s < samplers->A.size(); ++s) {
      const JsonValue& sampler = samplers->A[s];
      std::string at = where + ".samplers[" + std::to_string(s) + "]";
      int64_t input, output;
      if (!IndexOf(d, sampler, "input", "accessors", input, at, true)) return false;
      if (!IndexOf(d, sampler, "output", "accessors", output, at, true)) return false;
      const AccessorInfo& in = acc[size_t(input)];
      if (in.Type != "SCALAR" || in.ComponentType != 5126 || d.Array("accessors")[size_t(input)].Get("min") == nullptr)
        return d.Fail(at + ": input not SCALAR floats with bounds");
      // Lets a first key at any time from 0 on pass the increasing test. Times 0, 0.5, 0.5 fail at
      // the third key, since equal times are refused too.
      float before = -INFINITY;
      for (int64_t e = 0; e < in.Count; ++e) {
        float t = FloatAt(d, in.Start + size_t(e) * 4);
        if (t < 0.0f) return d.Fail(at + ": a negative time");
        if (!(t > before)) return d.Fail(at + ": times not strictly increasing");
        before = t;
      }
      const JsonValue* interpolation = sampler.Get("interpolation");
      // LINEAR is glTF's default when the member is absent.
      std::string kind = interpolation ? interpolation->S : "LINEAR";
      if (kind != "LINEAR" && kind != "STEP" && kind != "CUBICSPLINE") return d.Fail(at + ": bad interpolation");
      if (acc[size_t(output)].ComponentType != 5126) return d.Fail(at + ": output not floats");
      // A cubic spline stores an in-tangent, a value and an out-tangent for each key, so 5 keys
      // need 15 output elements; the other kinds need 5.
      int64_t wanted = in.Count * (kind == "CUBICSPLINE" ? 3 : 1);
      if (acc[size_t(output)].Count != wanted) return d.Fail(at + ": output count does not match the input's");
      if (kind == "CUBICSPLINE" && in.Count < 2) return d.Fail(at + ": a cubic spline of fewer than 2 keys");
    }
    for (size_t c = 0; c < channels->A.size(); ++c) {
      const JsonValue& channel = channels->A[c];
      std::string at = where + ".channels[" + std::to_string(c) + "]";
      int64_t sampler;
      // The number refers to this animation's own samplers, not to a top-level array, so IndexOf
      // cannot be used. The list is not empty, as tested above, so the range has at least the
      // value 0.
      if (!IntegerOf(d, channel, "sampler", 0, int64_t(samplers->A.size()) - 1, sampler, at, true)) return false;
      const JsonValue* target = channel.Get("target");
      const JsonValue* node = target ? target->Get("node") : nullptr;
      const JsonValue* path = target ? target->Get("path") : nullptr;
      if (path != nullptr && path->S == "pointer") {
        // KHR_animation_pointer: no node, a JSON pointer into the document
        // instead (a camera's yfov, a light's colour or cone).
        const JsonValue* extensions = target->Get("extensions");
        const JsonValue* pointer = extensions ? extensions->Get("KHR_animation_pointer") : nullptr;
        const JsonValue* text = pointer ? pointer->Get("pointer") : nullptr;
        if (node != nullptr || text == nullptr || text->S.empty() || text->S[0] != '/')
          return d.Fail(at + ": bad animation pointer");
        // The tests below want a target node and one of the three transform paths, and a pointer
        // channel has neither.
        continue;
      }
      if (!IsInteger(node) || node->N < 0 || node->N >= double(nodeCount)) return d.Fail(at + ": bad target node");
      if (path == nullptr || (path->S != "translation" && path->S != "rotation" && path->S != "scale"))
        return d.Fail(at + ": bad path");
      // The sampler loop has already required output and tested its range, so it can be used here
      // without a null test.
      int64_t output = int64_t(samplers->A[size_t(sampler)].Get("output")->N);
      const char* wanted = path->S == "rotation" ? "VEC4" : "VEC3";
      if (acc[size_t(output)].Type != wanted) return d.Fail(at + ": output of the wrong type for " + path->S);
    }
  }
  return true;
}

bool CheckCamerasAndLights(Doc& d) {
  const auto& cameras = d.Array("cameras");
  for (size_t i = 0; i < cameras.size(); ++i) {
    std::string where = "cameras[" + std::to_string(i) + "]";
    const JsonValue* p = cameras[i].Get("perspective");
    if (p == nullptr) return d.Fail(where + ": not perspective");
    const JsonValue* yfov = p->Get("yfov");
    const JsonValue* znear = p->Get("znear");
    const JsonValue* zfar = p->Get("zfar");
    const JsonValue* aspect = p->Get("aspectRatio");
    if (yfov == nullptr || !(yfov->N > 0.0) || znear == nullptr || !(znear->N > 0.0))
      return d.Fail(where + ": yfov or znear not positive");
    // Without zfar a glTF perspective camera has no far limit, so its absence is allowed. A zfar
    // equal to znear is refused.
    if (zfar != nullptr && !(zfar->N > znear->N)) return d.Fail(where + ": zfar not beyond znear");
    if (aspect != nullptr && !(aspect->N > 0.0)) return d.Fail(where + ": aspectRatio not positive");
  }
  const JsonValue* ext = d.Root->Get("extensions");
  const JsonValue* punctual = ext ? ext->Get("KHR_lights_punctual") : nullptr;
  const JsonValue* lights = punctual ? punctual->Get("lights") : nullptr;
  if (lights == nullptr) return true;
  for (size_t i = 0; i < lights->A.size(); ++i) {
    const JsonValue& l = lights->A[i];
    std::string where = "lights[" + std::to_string(i) + "]";
    if (const JsonValue* range = l.Get("range"); range != nullptr && !(range->N > 0.0))
      return d.Fail(where + ": range not positive");
    if (const JsonValue* intensity = l.Get("intensity"); intensity != nullptr && intensity->N < 0.0)
      return d.Fail(where + ": negative intensity");
    if (const JsonValue* spot = l.Get("spot")) {
      const JsonValue* inner = spot->Get("innerConeAngle");
      const JsonValue* outer = spot->Get("outerConeAngle");
      // Missing angles take glTF's defaults, 0 for the inner and pi/4 for the outer cone. An inner
      // angle of 0.8 alone therefore fails, since pi/4 is about 0.785, and equal angles fail as
      // well.
      double in = inner ? inner->N : 0.0, out = outer ? outer->N : M_PI / 4;
      if (!(in >= 0.0) || !(in < out) || !(out <= M_PI / 2)) return d.Fail(where + ": spot cone angles out of range");
    }
  }
  return true;
}

}  // namespace

std::string BrokenGlbRule(std::string_view glb, int maxLevels) {
  // 12 bytes of file header and 8 of the first chunk's header. This test keeps the Word reads
  // below, up to offset 16, inside the data.
  if (glb.size() < 20) return "shorter than a .glb header";
  if (Word(glb, 0) != 0x46546C67 || Word(glb, 4) != 2) return "not a glTF 2 container";
  if (Word(glb, 8) != glb.size()) return "the header's length is not the file's";
  // Held in 64 bits so that adding 20 to a length near 2^32 cannot wrap round and pass the size
  // test.
  uint64_t jsonLength = Word(glb, 12);
  if (Word(glb, 16) != 0x4E4F534A) return "the first chunk is not JSON";
  if (jsonLength % 4 != 0 || 20 + jsonLength > glb.size()) return "a bad JSON chunk length";
  std::string_view text = glb.substr(20, jsonLength);
  std::string_view bin;
  size_t end = 20 + jsonLength;
  if (end < glb.size()) {
    // The size test comes first, so that both words of the second chunk's header can be read.
    if (end + 8 > glb.size() || Word(glb, end + 4) != 0x004E4942) return "the second chunk is not BIN";
    uint64_t binLength = Word(glb, end);
    // The chunk must end exactly where the file does, which leaves no room for a third chunk or
    // stray bytes.
    if (binLength % 4 != 0 || end + 8 + binLength != glb.size()) return "a bad BIN chunk length";
    bin = glb.substr(end + 8, binLength);
  }
  if (!IsValidUtf8(text)) return "the JSON chunk is not valid UTF-8";
  JsonValue root;
  std::string error;
  if (!ParseJson(text, root, error)) return "the JSON chunk is not JSON: " + error;
  if (root.K != JsonValue::Object) return "the JSON is not an object";
  const JsonValue* asset = root.Get("asset");
  const JsonValue* version = asset ? asset->Get("version") : nullptr;
  if (version == nullptr || version->S != "2.0") return "no asset.version 2.0";
  // glTF has no empty arrays (every array property holds at least one item).
  std::vector<const JsonValue*> pending = {&root};
  while (!pending.empty()) {
    const JsonValue* v = pending.back();
    pending.pop_back();
    if (v->K == JsonValue::Array && v->A.empty()) return "an empty array";
    for (const JsonValue& e : v->A) pending.push_back(&e);
    for (const JsonValue& e : v->Values) pending.push_back(&e);
  }
  Doc d;
  d.Root = &root;
  d.Bin = bin;
  std::vector<int64_t> viewStart, viewLength;
  std::vector<AccessorInfo> accessors;
  // The order matters: each check runs only if those before it succeeded, and the later ones index
  // the lists the earlier ones filled. A failed check has gone through Doc::Fail, so the error
  // returned below is not empty.
  if (CheckBuffers(d, viewStart, viewLength) && CheckAccessors(d, viewStart, viewLength, accessors) &&
      CheckMeshes(d, accessors) && CheckNodes(d, maxLevels) && CheckMaterials(d) && CheckAnimations(d, accessors) &&
      CheckCamerasAndLights(d))
    return "";
  return d.Error;
}

}  // namespace toolfuzz
