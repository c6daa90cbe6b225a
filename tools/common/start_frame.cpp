/*
 * Passes the question to the library's keyframer rule, so that tools agree on it.
 */
#include "start_frame.h"

#include "meshpeek/scene_geometry.h"

namespace meshpeek::tools {

double StartFrameOf(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole) {
  return meshpeek::KeyframerStartFrame(scene, whole);
}

}  // namespace meshpeek::tools
