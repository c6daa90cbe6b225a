// A checker of the tool fuzzers' own for a .glb file: the container, and the
// structure that glTF 2.0 asks of what meshpeek-gltf writes, worked out from
// the bytes alone (its JSON read by json_check.h).
#pragma once

#include <string>
#include <string_view>

namespace toolfuzz {

// The first broken rule of `glb`, or "" when there is none. `maxLevels`:
// the deepest node level allowed (roots at level 1). The rules:
// - the container: header, a JSON chunk and at most one BIN chunk, lengths
//   agreeing with the file and multiples of 4; the JSON valid UTF-8 and JSON,
//   without an empty array (glTF has none);
// - every index (buffer, view, accessor, mesh, material, texture, sampler,
//   image, camera, node, light) within its array;
// - every buffer view within its buffer, the buffer within the BIN chunk;
// - every accessor's offset + count x element size within its view, aligned
//   to its component; every float finite and within the accessor's min and
//   max, which are its exact bounds;
// - primitives: attributes of one count, every index below it;
// - nodes: no node with two parents or below itself, no scene root with a
//   parent, no node below level `maxLevels`, rotations unit quaternions;
// - animations: input times finite, not negative, strictly increasing;
//   outputs of the count the interpolation needs; channels' nodes and paths;
// - cameras and lights within glTF's ranges.
std::string BrokenGlbRule(std::string_view glb, int maxLevels);

}  // namespace toolfuzz
