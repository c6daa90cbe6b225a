#include "start_frame.h"

namespace meshpeek::tools {

double StartFrameOf(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole) {
  if (whole != nullptr && whole->Keyframer.HasSegment) return double(whole->Keyframer.SegmentStart);
  return double(scene.StartFrame);
}

}  // namespace meshpeek::tools
