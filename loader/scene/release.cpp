#include "build.h"
#include "finalise.h"

namespace l3ds {

namespace {

// The index array of a kind; the records themselves are blocks of the
// scene's pool and go with it.
template <typename Record>
void ReleaseIndex(const Scene& scene, uint16_t count, Record** index) {
  ReleaseMemory(scene, index, sizeof(Record*) * count);
}

void ReleaseObjects(Scene& scene) {
  for (const MeshObject* object = scene.FirstObject; object != nullptr; object = object->Next) {
    ReleaseMemory(scene, object->Vertices, sizeof(Vertex) * object->VertexCount);
    ReleaseMemory(scene, object->Faces, sizeof(Face) * object->FaceCount);
  }
  ReleaseIndex(scene, scene.ObjectCount, scene.Objects);
}

void ReleaseTracks(Scene& scene) {
  for (Track* listed = scene.FirstTrack; listed != nullptr; listed = listed->Next) {
    Track& track = *listed;
    ReleaseMemory(scene, track.PositionKeys, sizeof(*track.PositionKeys) * track.PositionKeyCount);
    ReleaseMemory(scene, track.RotationKeys, sizeof(*track.RotationKeys) * track.RotationKeyCount);
    ReleaseMemory(scene, track.ScaleKeys, sizeof(*track.ScaleKeys) * track.ScaleKeyCount);
    ReleaseMemory(scene, track.MorphKeys, sizeof(*track.MorphKeys) * track.MorphKeyCount);
    ReleaseMemory(scene, track.FovKeys, sizeof(*track.FovKeys) * track.FovKeyCount);
    ReleaseMemory(scene, track.RollKeys, sizeof(*track.RollKeys) * track.RollKeyCount);
  }
  ReleaseIndex(scene, scene.TrackCount, scene.Tracks);
}

}  // namespace

void ReleaseScene(Scene* scene) {
  ReleaseObjects(*scene);
  ReleaseIndex(*scene, scene->CameraCount, scene->Cameras);
  ReleaseIndex(*scene, scene->LightCount, scene->Lights);
  ReleaseIndex(*scene, scene->MaterialCount, scene->Materials);
  ReleaseTracks(*scene);
  ReleaseScenePool(scene);
}

}  // namespace l3ds
