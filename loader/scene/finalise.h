// The passes that complete a scene after the walk, and its release.
#pragma once

#include "build.h"
#include "meshpeek/scene3ds.h"

namespace meshpeek {

// Builds the five index arrays of the builder's scene from its lists,
// counting 4 per entry into MemoryUsed. Returns false when memory ran out
// (the scene is then not handed out; ReleaseScene still releases it whole).
bool BuildIndexes(SceneBuilder& build);

// Resolves the names of the builder's scene, whose index arrays are built,
// into positions: faces to materials, objects to tracks, cameras to their
// position (type 2) and target (type 4) tracks. The last match wins; no match
// leaves 0 (kNoTrack for cameras). Names are found by hashing, with no name
// more than `mostProbes` slots from its home; a kind whose names would crowd
// further is searched by halving over at most 65535 names instead, so the
// time stays near linear in the scene's size whatever names the file holds.
// Returns false when memory ran out.
constexpr uint32_t kMostNameProbes = 64;
bool LinkScene(SceneBuilder& build, uint32_t mostProbes = kMostNameProbes);

// Releases `scene` and everything it owns, through its record lists (so also
// a scene whose index arrays could not all be built).
void ReleaseScene(Scene* scene);

}  // namespace meshpeek
