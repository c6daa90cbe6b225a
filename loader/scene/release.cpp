/*
 * Gives back the memory of a loaded scene. ReleaseScene first frees what lies outside the scene's
 * pool: the vertex and face arrays of the objects, the key arrays of the tracks and the index
 * array of each kind. The pool has to go last, because the linked lists walked to find those
 * arrays run through records stored in it.
 */
#include "build.h"
#include "finalise.h"

namespace meshpeek {

namespace {

// The index array of a kind; the records themselves are blocks of the
// scene's pool and go with it.
template <typename Record>
void ReleaseIndex(uint16_t count, Record** index) {
  ReleaseMemory(index, sizeof(Record*) * count);
}

void ReleaseObjects(Scene& scene) {
  for (const MeshObject* object = scene.FirstObject; object != nullptr; object = object->Next) {
    // The size is worked out from the record's own count, so changing VertexCount after the array
    // was allocated would pass a different size here.
    ReleaseMemory(object->Vertices, sizeof(Vertex) * object->VertexCount);
    ReleaseMemory(object->Faces, sizeof(Face) * object->FaceCount);
  }
  ReleaseIndex(scene.ObjectCount, scene.Objects);
}

void ReleaseTracks(Scene& scene) {
  for (Track* listed = scene.FirstTrack; listed != nullptr; listed = listed->Next) {
    Track& track = *listed;
    ReleaseMemory(track.PositionKeys, sizeof(*track.PositionKeys) * track.PositionKeyCount);
    ReleaseMemory(track.RotationKeys, sizeof(*track.RotationKeys) * track.RotationKeyCount);
    ReleaseMemory(track.ScaleKeys, sizeof(*track.ScaleKeys) * track.ScaleKeyCount);
    ReleaseMemory(track.MorphKeys, sizeof(*track.MorphKeys) * track.MorphKeyCount);
    ReleaseMemory(track.FovKeys, sizeof(*track.FovKeys) * track.FovKeyCount);
    ReleaseMemory(track.RollKeys, sizeof(*track.RollKeys) * track.RollKeyCount);
  }
  ReleaseIndex(scene.TrackCount, scene.Tracks);
}

}  // namespace

void ReleaseScene(Scene* scene) {
  ReleaseObjects(*scene);
  ReleaseIndex(scene->CameraCount, scene->Cameras);
  ReleaseIndex(scene->LightCount, scene->Lights);
  ReleaseIndex(scene->MaterialCount, scene->Materials);
  ReleaseTracks(*scene);
  ReleaseScenePool(scene);
}

}  // namespace meshpeek
