// The passes that complete a scene after the walk, and its release.
#pragma once

#include "scene3ds.h"

namespace l3ds {

// Builds the five index arrays of CurrentScene from its lists, counting
// 4 per entry into MemoryUsed.
void BuildIndexes();

// Resolves the names of CurrentScene into positions: faces to materials,
// objects to tracks, cameras to their position (type 2) and target (type 4)
// tracks. The last match wins; no match leaves 0 (kNoTrack for cameras).
// Runs in time linear in the scene's size: each name is found by a binary
// search over at most 65535 names, whatever names the file holds.
void LinkScene();

// Releases `scene` and everything it owns, through its index arrays.
void ReleaseScene(Scene* scene);

}  // namespace l3ds
