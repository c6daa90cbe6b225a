// The depth pass: triangles in clip space into a depth buffer that keeps,
// per pixel, the nearest triangle's depth key and number. Coverage is exact
// (fixed-point edge functions at 1/16 pixel, top-left fill rule), so
// triangles that share an edge neither overlap nor leave a gap; a coarse
// depth bound per 8x8 block and 32x32 tile rejects hidden triangles before
// any pixel is tested. The covering pass finds, without writing, the pixels
// where a transparent triangle lies in front of what the depth pass left.
#pragma once

#include <cstdint>
#include <vector>

namespace meshpeek::render {

// A corner after the view's projection; Z/W is the depth key, larger nearer.
struct ClipVertex {
  float x, y, z, w;
};

constexpr uint32_t kNoTriangle = 0xFFFFFFFF;
constexpr uint32_t kBackFacing = 0x80000000;  // the triangle is seen from its back
constexpr uint32_t kTriangleIndexMask = 0x7FFFFFFF;

struct DepthTarget {
  int width = 0, height = 0;              // the image
  int paddedWidth = 0, paddedHeight = 0;  // whole tiles
  int blocksX = 0, tilesX = 0;
  float guardBand = 1;        // |x/w|, |y/w| beyond which triangles are clipped
  std::vector<float> depth;   // 0 where nothing is drawn; +inf in the padding
  std::vector<uint32_t> id;   // kNoTriangle where nothing is drawn
  std::vector<float> blockMin;  // the farthest depth key in each 8x8 block
  std::vector<float> tileMin;   // ... and in each 32x32 tile
  // The work done so far: pixels tested, blocks and tiles looked at (see
  // Render's budget). Setting triangles up is not counted: it is in
  // proportion to the input.
  uint64_t work = 0;
};

DepthTarget MakeDepthTarget(int width, int height);

// A corner in pixels (x right, y down) with its depth key.
struct ScreenVertex {
  float x, y, d;
};

// A triangle ready to draw: its nearest depth key, its number (with
// kBackFacing), and either its corners on screen or, when it must be
// clipped first, `clipped` set (the caller keeps its clip-space corners).
struct DrawItem {
  float key;
  uint32_t id;
  uint32_t clipped;
  ScreenVertex v[3];
};

// Fills `item` for the triangle with corners `c`; false when it lies wholly
// outside the view or wholly nearer than `nearW` (0 for orthographic views).
bool PrepareTriangle(const DepthTarget& target, const ClipVertex* const c[3], float nearW, uint32_t id, DrawItem& item);

// Largest key first, by the key's leading 22 bits (about 1 part in 10,000);
// items of equal rank keep their order.
void SortNearestFirst(std::vector<DrawItem>& items);

// Draws a prepared triangle that needs no clipping where it is nearer than
// what the target holds, recording its id there.
void DrawPrepared(DepthTarget& target, const DrawItem& item);

// Draws the triangle clipped to w >= nearW and to the guard band.
void DrawClipped(DepthTarget& target, const ClipVertex* const corners[3], float nearW, uint32_t id);

// The covering pass of transparent faces: appends to `pixels` the pixels
// (offsets into the target's arrays) where the triangle is nearer than what
// the target holds, each once, and leaves the target as it is but for its
// work count.
void CoverPrepared(DepthTarget& target, const DrawItem& item, std::vector<uint32_t>& pixels);

// The same for a triangle that must be clipped to w >= nearW and to the
// guard band first.
void CoverClipped(DepthTarget& target, const ClipVertex* const corners[3], float nearW, std::vector<uint32_t>& pixels);

}  // namespace meshpeek::render
