#include "start_frame.h"

#include "geometry/scene_geometry.h"

namespace mptools {

double StartFrameOf(const l3ds::Scene& scene, const l3ds::WholeScene* whole) {
  return l3ds::KeyframerStartFrame(scene, whole);
}

}  // namespace mptools
