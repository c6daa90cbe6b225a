// scene_summary: loads the .3DS file named on the command line with the
// loader library and prints a short summary of the scene.
//
// Build it with CMake against an installed meshpeek (CMakeLists.txt here),
// or in one line with pkg-config:
//   c++ scene_summary.cpp $(pkg-config --cflags --libs meshpeek) -o scene_summary
#include <cstdio>
#include <cstring>

#include <meshpeek/meshpeek.h>

namespace {

// Face::MaterialIndex and MeshObject::TrackIndex are 0 both for "position 0"
// and for "nothing of that name": only the names tell the two apart.
const meshpeek::Material* MaterialOf(const meshpeek::Scene& scene, const meshpeek::Face& face) {
  if (scene.MaterialCount == 0) return nullptr;
  const meshpeek::Material* material = scene.Materials[face.MaterialIndex];
  return std::strcmp(material->Name, face.MaterialName) == 0 ? material : nullptr;
}

const meshpeek::Track* TrackOf(const meshpeek::Scene& scene, const meshpeek::MeshObject& object) {
  if (scene.TrackCount == 0) return nullptr;
  const meshpeek::Track* track = scene.Tracks[object.TrackIndex];
  return std::strcmp(track->Name, object.Name) == 0 ? track : nullptr;
}

void PrintScene(const meshpeek::Scene& scene) {
  std::printf("frames %u to %u, %u bytes accounted\n", scene.StartFrame, scene.EndFrame, scene.MemoryUsed);
  for (int i = 0; i < scene.ObjectCount; ++i) {
    const meshpeek::MeshObject& object = *scene.Objects[i];
    int withMaterial = 0;
    for (int f = 0; f < object.FaceCount; ++f) withMaterial += MaterialOf(scene, object.Faces[f]) != nullptr;
    std::printf("object %s: %u vertices, %u faces (%d with a material), %s\n", object.Name, object.VertexCount,
                object.FaceCount, withMaterial, TrackOf(scene, object) ? "animated" : "not animated");
  }
  for (int i = 0; i < scene.MaterialCount; ++i) {
    const meshpeek::Material& m = *scene.Materials[i];
    std::printf("material %s: ambient %u %u %u, texture \"%s\"\n", m.Name, m.AmbientColor[0], m.AmbientColor[1],
                m.AmbientColor[2], m.TextureFile);
  }
  for (int i = 0; i < scene.CameraCount; ++i) {
    const meshpeek::Camera& c = *scene.Cameras[i];  // the file's second and third values are exchanged
    std::printf("camera %s: at %g %g %g, looks at %g %g %g, fov %g, ", c.Name, c.Position.X, c.Position.Y,
                c.Position.Z, c.Target.X, c.Target.Y, c.Target.Z, c.Fov);
    if (c.PositionTrack == meshpeek::kNoTrack) std::printf("no position track\n");
    else std::printf("position track %u\n", c.PositionTrack);
  }
  for (int i = 0; i < scene.LightCount; ++i) std::printf("light %s\n", scene.Lights[i]->Name);
  for (int i = 0; i < scene.TrackCount; ++i) {
    const meshpeek::Track& t = *scene.Tracks[i];
    std::printf("track %d %s: type %u, %u position, %u rotation, %u scale keys\n", i, t.Name, t.TrackType,
                t.PositionKeyCount, t.RotationKeyCount, t.ScaleKeyCount);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scene_summary <file.3ds>\n");
    return 2;
  }
  meshpeek::SetLogFile3DS(nullptr);  // no debug log in the current directory
  meshpeek::Scene* scene = nullptr;
  bool ok = meshpeek::Load3DS(scene, argv[1]);
  uint32_t error = meshpeek::GetError3DS();  // fetch (and clear) the error before any other call
  if (!ok) std::printf("error %u: %s\n", error, meshpeek::ErrorText3DS(error));
  if (scene == nullptr) return 1;  // codes 1 to 4: the file was not read
  PrintScene(*scene);              // also after code 5 or 6: what was decoded
  meshpeek::Free3DS(scene);
  return ok ? 0 : 1;
}
