// Writes the seed corpus of fuzz_gltf_input into the folder given: small
// .glb and .gltf models of every part the glTF input maps (the tests'
// fixture writer makes them).
#include <cstdio>
#include <string>
#include <vector>

#include "gltf_fixture.h"

namespace {

// The null test comes first, so fwrite never gets a null stream. A failed open or short write
// prints its reason, and the remaining files are still tried.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::perror(path.c_str());
  if (f != nullptr) std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_gltf_input_seeds FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The numbers the Add calls return are pasted into the JSON below, so these calls must come
  // before the bodies.
  gltf_fixture::Fixture f;
  // Four corners of a unit square at z = 0, with one UV and one +Z normal for each.
  int pos = f.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", 3);
  int uv = f.AddFloats({0, 0, 1, 0, 0, 1, 1, 1}, "VEC2", 2);
  int normal = f.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
  // Two triangles sharing the edge between corners 1 and 2, both wound counter-clockwise seen from
  // +Z, in agreement with the normals.
  int idx = f.AddIndices16({0, 1, 2, 2, 1, 3});
  // Only the PNG signature, with no picture data after it.
  const uint8_t png[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  int image = f.AddView(png, sizeof png);
  // Left without its outer braces so that each use can add its own material or mode.
  const std::string p = "\"attributes\":{\"POSITION\":" + std::to_string(pos) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                        ",\"NORMAL\":" + std::to_string(normal) + "},\"indices\":" + std::to_string(idx);
  // Members of the top-level object, without its braces. The first body has a parent and child
  // with a textured material, the second a camera placed by a matrix and a spot light, the third a
  // mirrored node whose child shares its mesh, with three primitives differing only in mode.
  const std::string bodies[] = {
      "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"Root\",\"translation\":[1,2,3],\"children\":[1]},"
      "{\"name\":\"Child\",\"mesh\":0,\"rotation\":[0,0.7071,0,0.7071],\"scale\":[2,2,2]}],"
      "\"meshes\":[{\"primitives\":[{" + p + ",\"material\":0}]}],"
      "\"materials\":[{\"name\":\"Brick\",\"doubleSided\":true,\"alphaMode\":\"BLEND\",\"pbrMetallicRoughness\":"
      "{\"baseColorFactor\":[0.5,0.2,1,0.25],\"baseColorTexture\":{\"index\":0}}}],"
      "\"textures\":[{\"source\":0,\"sampler\":0}],\"samplers\":[{\"wrapS\":33071}],"
      "\"images\":[{\"name\":\"brick\",\"bufferView\":" + std::to_string(image) + ",\"mimeType\":\"image/png\"}]",
      "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"name\":\"Eye\",\"camera\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,0,1,5,1]},"
      "{\"name\":\"Bulb\",\"extensions\":{\"KHR_lights_punctual\":{\"light\":0}}}],"
      "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.5,\"aspectRatio\":1.5,\"znear\":0.1}}],"
      "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[{\"type\":\"spot\",\"color\":[1,0.5,0]}]}}",
      "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"scale\":[-1,1,1],\"children\":[1]},{\"mesh\":0}],"
      "\"meshes\":[{\"primitives\":[{" + p + ",\"mode\":5},{" + p + ",\"mode\":6},{" + p + ",\"mode\":0}]}]",
  };
  int n = 0;
  for (const std::string& body : bodies) {
    // Both containers get the same body and number, so three bodies give six files.
    Write(dir + "/seed-" + std::to_string(n) + ".glb", f.Glb(body));
    Write(dir + "/seed-" + std::to_string(n) + ".gltf", f.Gltf(body));
    ++n;
  }
  return 0;
}
