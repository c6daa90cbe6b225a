#include "start_frame.h"

namespace mptools {

double StartFrameOf(const l3ds::Scene& scene, const l3ds::WholeScene* whole) {
  if (whole != nullptr && whole->Keyframer.HasSegment) return double(whole->Keyframer.SegmentStart);
  return double(scene.StartFrame);
}

}  // namespace mptools
