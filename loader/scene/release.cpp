#include "build.h"
#include "finalise.h"

namespace l3ds {

namespace {

// The records themselves are blocks of the scene's pool and go with it.
template <typename Record>
void ReleaseRecords(uint16_t, Record** index) {
  ReleaseMemory(index);
}

void ReleaseObjects(Scene& scene) {
  for (uint32_t i = 0; i < scene.ObjectCount; ++i) {
    ReleaseMemory(scene.Objects[i]->Vertices);
    ReleaseMemory(scene.Objects[i]->Faces);
  }
  ReleaseRecords(scene.ObjectCount, scene.Objects);
}

void ReleaseTracks(Scene& scene) {
  for (uint32_t i = 0; i < scene.TrackCount; ++i) {
    Track& track = *scene.Tracks[i];
    ReleaseMemory(track.PositionKeys);
    ReleaseMemory(track.RotationKeys);
    ReleaseMemory(track.ScaleKeys);
    ReleaseMemory(track.MorphKeys);
    ReleaseMemory(track.FovKeys);
    ReleaseMemory(track.RollKeys);
  }
  ReleaseRecords(scene.TrackCount, scene.Tracks);
}

}  // namespace

void ReleaseScene(Scene* scene) {
  ReleaseObjects(*scene);
  ReleaseRecords(scene->CameraCount, scene->Cameras);
  ReleaseRecords(scene->LightCount, scene->Lights);
  ReleaseRecords(scene->MaterialCount, scene->Materials);
  ReleaseTracks(*scene);
  ReleaseScenePool(scene);
}

}  // namespace l3ds
