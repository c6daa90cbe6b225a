#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace meshpeek::render {

namespace {

constexpr int kBlock = 8;                  // pixels per block side
constexpr int kTile = 32;                  // pixels per tile side
constexpr int kBlocksPerTile = kTile / kBlock;
constexpr int kSubpixels = 16;             // fixed-point steps per pixel
constexpr float kMaxScreen = 16384;        // pixels from the image's edge that the guard band allows

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One edge function E(px, py) at pixel centres: >= 0 inside.
struct Edge {
  int64_t atOrigin;  // at the bounding box's first pixel
  int64_t stepX, stepY;
};

struct Rect {
  int x0, y0, x1, y1;  // inclusive pixel bounds
};

// Where the triangle's values stand at a pixel of its bounding box.
struct Setup {
  Rect box;
  Edge edge[3];
  float depthAtOrigin, depthStepX, depthStepY, depthMax;
  float cornerX[3], cornerY[3];  // the snapped corners, in pixels
  float slope[3];                // dx/dy of each edge (k to k+1); 0 when horizontal
};

int64_t EdgeAt(const Edge& e, const Rect& box, int x, int y) {
  return e.atOrigin + e.stepX * (x - box.x0) + e.stepY * (y - box.y0);
}

// The edge's largest and smallest value over the rectangle's pixel centres.
void EdgeRange(const Edge& e, const Rect& box, const Rect& r, int64_t& low, int64_t& high) {
  int64_t corner = EdgeAt(e, box, r.x0, r.y0);
  int64_t dx = e.stepX * (r.x1 - r.x0), dy = e.stepY * (r.y1 - r.y0);
  low = corner + std::min<int64_t>(0, dx) + std::min<int64_t>(0, dy);
  high = corner + std::max<int64_t>(0, dx) + std::max<int64_t>(0, dy);
}

// The largest depth key of the triangle's plane over the rectangle, a hair
// generous so that rounding never rejects a pixel the plane reaches.
float DepthBound(const Setup& s, const Rect& r) {
  float corner = s.depthAtOrigin + s.depthStepX * float(r.x0 - s.box.x0) + s.depthStepY * float(r.y0 - s.box.y0);
  float high = corner + std::max(0.0f, s.depthStepX * float(r.x1 - r.x0)) +
               std::max(0.0f, s.depthStepY * float(r.y1 - r.y0));
  return std::min(high, s.depthMax) * (1 + 1e-5f);
}

bool MakeSetup(const DepthTarget& target, ScreenVertex v[3], Setup& s) {
  int64_t X[3], Y[3];
  // Corners beyond the guard band (only a corner that is not finite can be:
  // the clipping keeps the others within it) would overflow the fixed-point
  // products below: such a triangle is not drawn.
  const float limit = 2 * kMaxScreen + float(std::max(target.width, target.height));
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(v[k].x) <= limit && std::fabs(v[k].y) <= limit)) return false;
  for (int k = 0; k < 3; ++k) {
    X[k] = std::lrint(v[k].x * kSubpixels);
    Y[k] = std::lrint(v[k].y * kSubpixels);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(X[1], X[2]), std::swap(Y[1], Y[2]), std::swap(v[1], v[2]);
    area = -area;
  }
  const int64_t half = kSubpixels / 2;
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t x0 = std::max<int64_t>(0, FloorDiv(minX - half + kSubpixels - 1, kSubpixels));
  int64_t y0 = std::max<int64_t>(0, FloorDiv(minY - half + kSubpixels - 1, kSubpixels));
  int64_t x1 = std::min<int64_t>(target.width - 1, FloorDiv(maxX - half, kSubpixels));
  int64_t y1 = std::min<int64_t>(target.height - 1, FloorDiv(maxY - half, kSubpixels));
  if (x0 > x1 || y0 > y1) return false;
  s.box = {int(x0), int(y0), int(x1), int(y1)};
  for (int k = 0; k < 3; ++k) {
    int a = k, b = (k + 1) % 3;
    int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
    // Pixels exactly on an edge belong to the triangle only when the edge is
    // a top or a left one (for this winding, y grows downwards).
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    int64_t px = x0 * kSubpixels + half, py = y0 * kSubpixels + half;
    s.edge[k] = {dx * (py - Y[a]) - dy * (px - X[a]) - (topLeft ? 0 : 1), -dy * kSubpixels, dx * kSubpixels};
  }
  // The depth plane through the snapped corners, in pixel units.
  double xs[3], ys[3];
  for (int k = 0; k < 3; ++k) {
    xs[k] = double(X[k]) / kSubpixels, ys[k] = double(Y[k]) / kSubpixels;
    s.cornerX[k] = float(xs[k]), s.cornerY[k] = float(ys[k]);
  }
  for (int k = 0; k < 3; ++k) {
    int b = (k + 1) % 3;
    s.slope[k] = ys[b] != ys[k] ? float((xs[b] - xs[k]) / (ys[b] - ys[k])) : 0.0f;
  }
  double det = double(area) / (kSubpixels * kSubpixels);
  double d10 = double(v[1].d) - v[0].d, d20 = double(v[2].d) - v[0].d;
  double stepX = (d10 * (ys[2] - ys[0]) - d20 * (ys[1] - ys[0])) / det;
  double stepY = ((xs[1] - xs[0]) * d20 - (xs[2] - xs[0]) * d10) / det;
  s.depthAtOrigin = float(v[0].d + stepX * (double(x0) + 0.5 - xs[0]) + stepY * (double(y0) + 0.5 - ys[0]));
  s.depthStepX = float(stepX);
  s.depthStepY = float(stepY);
  s.depthMax = std::max({v[0].d, v[1].d, v[2].d});
  return true;
}

// Tests the pixels of one block. The depth pass (kCover false, `cover`
// unused) writes the triangle's depth and number where it is nearer than
// the target, true when it wrote any; the covering pass lists those pixels
// in `cover` and leaves the target as it is, so that every transparent face
// meets the same opaque depths.
template <bool kCover>
bool FillBlock(DepthTarget& target, const Setup& s, const Rect& r, bool covered, uint32_t id, std::vector<uint32_t>* cover) {
  bool written = false;
  target.work += uint64_t(r.x1 - r.x0 + 1) * uint64_t(r.y1 - r.y0 + 1);
  for (int y = r.y0; y <= r.y1; ++y) {
    int64_t e0 = EdgeAt(s.edge[0], s.box, r.x0, y), e1 = EdgeAt(s.edge[1], s.box, r.x0, y),
            e2 = EdgeAt(s.edge[2], s.box, r.x0, y);
    float rowDepth = s.depthAtOrigin + s.depthStepY * float(y - s.box.y0);
    size_t row = size_t(y) * size_t(target.paddedWidth);
    for (int x = r.x0; x <= r.x1; ++x) {
      if (covered || (e0 | e1 | e2) >= 0) {
        float d = rowDepth + s.depthStepX * float(x - s.box.x0);
        float& stored = target.depth[row + size_t(x)];
        if constexpr (kCover) {
          if (d > stored) cover->push_back(uint32_t(row + size_t(x)));
        } else if (d > stored) {
          stored = d;
          target.id[row + size_t(x)] = id;
          written = true;
        }
      }
      e0 += s.edge[0].stepX, e1 += s.edge[1].stepX, e2 += s.edge[2].stepX;
    }
  }
  return written;
}

void UpdateBounds(DepthTarget& target, int blockX, int blockY) {
  float low = std::numeric_limits<float>::infinity();
  for (int y = 0; y < kBlock; ++y) {
    const float* row = &target.depth[size_t(blockY * kBlock + y) * size_t(target.paddedWidth) + size_t(blockX * kBlock)];
    for (int x = 0; x < kBlock; ++x) low = std::min(low, row[x]);
  }
  target.blockMin[size_t(blockY) * size_t(target.blocksX) + size_t(blockX)] = low;
  int tileX = blockX / kBlocksPerTile, tileY = blockY / kBlocksPerTile;
  float tileLow = std::numeric_limits<float>::infinity();
  for (int by = tileY * kBlocksPerTile; by < (tileY + 1) * kBlocksPerTile; ++by) {
    for (int bx = tileX * kBlocksPerTile; bx < (tileX + 1) * kBlocksPerTile; ++bx) {
      tileLow = std::min(tileLow, target.blockMin[size_t(by) * size_t(target.blocksX) + size_t(bx)]);
    }
  }
  target.tileMin[size_t(tileY) * size_t(target.tilesX) + size_t(tileX)] = tileLow;
}

// Outside for at least one edge over the whole rectangle; `covered` when
// inside all three everywhere.
bool OutsideEdges(const Setup& s, const Rect& r, bool& covered) {
  covered = true;
  for (const Edge& e : s.edge) {
    int64_t low, high;
    EdgeRange(e, s.box, r, low, high);
    if (high < 0) return true;
    if (low < 0) covered = false;
  }
  return false;
}

// The columns of the box whose pixel centres may lie inside the triangle
// in rows y0..y1: the triangle's x extent over that band, one pixel wider
// on each side against rounding (the edge functions decide exactly).
void RowSpan(const Setup& s, int y0, int y1, int& x0, int& x1) {
  float top = float(y0) + 0.5f, bottom = float(y1) + 0.5f;
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (int k = 0; k < 3; ++k) {
    int b = (k + 1) % 3;
    float xa = s.cornerX[k], ya = s.cornerY[k], xb = s.cornerX[b], yb = s.cornerY[b];
    if (std::max(ya, yb) < top || std::min(ya, yb) > bottom) continue;
    if (ya == yb) {
      low = std::min({low, xa, xb}), high = std::max({high, xa, xb});
      continue;
    }
    float p = xa + s.slope[k] * (std::clamp(ya, top, bottom) - ya);
    float q = xa + s.slope[k] * (std::clamp(yb, top, bottom) - ya);
    low = std::min({low, p, q}), high = std::max({high, p, q});
  }
  if (!(low <= high)) {
    x0 = 1, x1 = 0;
    return;
  }
  x0 = std::max(s.box.x0, int(std::ceil(low - 0.5f)) - 1);
  x1 = std::min(s.box.x1, int(std::floor(high - 0.5f)) + 1);
}

// One band of 8 pixel rows: the blocks of tile column range [tileX0,
// tileX1] (in pixels) that the triangle's span reaches.
template <bool kCover>
void DrawBlockRow(DepthTarget& target, const Setup& s, int by, const Rect& rows, int spanX0, int spanX1, uint32_t id,
                  std::vector<uint32_t>* cover) {
  for (int bx = spanX0 / kBlock; bx <= spanX1 / kBlock; ++bx) {
    Rect r{std::max(spanX0, bx * kBlock), rows.y0, std::min(spanX1, bx * kBlock + kBlock - 1), rows.y1};
    ++target.work;
    if (DepthBound(s, r) <= target.blockMin[size_t(by) * size_t(target.blocksX) + size_t(bx)]) continue;
    bool covered;
    if (OutsideEdges(s, r, covered)) continue;
    if (FillBlock<kCover>(target, s, r, covered, id, cover)) UpdateBounds(target, bx, by);
  }
}

template <bool kCover>
void Rasterise(DepthTarget& target, ScreenVertex v[3], uint32_t id, std::vector<uint32_t>* cover) {
  Setup s;
  if (!MakeSetup(target, v, s)) return;
  for (int ty = s.box.y0 / kTile; ty <= s.box.y1 / kTile; ++ty) {
    int rowY0 = std::max(s.box.y0, ty * kTile), rowY1 = std::min(s.box.y1, ty * kTile + kTile - 1);
    int tileSpanX0, tileSpanX1;
    RowSpan(s, rowY0, rowY1, tileSpanX0, tileSpanX1);
    // The spans of the tile row's bands of block rows, made when a tile
    // first needs them.
    int spanX0[kBlocksPerTile], spanX1[kBlocksPerTile];
    Rect rows[kBlocksPerTile];
    bool bandsMade = false;
    for (int tx = tileSpanX0 / kTile; tileSpanX0 <= tileSpanX1 && tx <= tileSpanX1 / kTile; ++tx) {
      ++target.work;
      float tileLow = target.tileMin[size_t(ty) * size_t(target.tilesX) + size_t(tx)];
      if (s.depthMax <= tileLow) continue;
      int x0 = std::max(tileSpanX0, tx * kTile), x1 = std::min(tileSpanX1, tx * kTile + kTile - 1);
      if (DepthBound(s, {x0, rowY0, x1, rowY1}) <= tileLow) continue;
      if (!bandsMade) {
        for (int k = 0; k < kBlocksPerTile; ++k) {
          int by = ty * kBlocksPerTile + k;
          rows[k] = {0, std::max(rowY0, by * kBlock), 0, std::min(rowY1, by * kBlock + kBlock - 1)};
          spanX0[k] = 1, spanX1[k] = 0;
          if (rows[k].y0 <= rows[k].y1) RowSpan(s, rows[k].y0, rows[k].y1, spanX0[k], spanX1[k]);
        }
        bandsMade = true;
      }
      for (int k = 0; k < kBlocksPerTile; ++k) {
        int bx0 = std::max(spanX0[k], tx * kTile), bx1 = std::min(spanX1[k], tx * kTile + kTile - 1);
        if (bx0 <= bx1) DrawBlockRow<kCover>(target, s, ty * kBlocksPerTile + k, rows[k], bx0, bx1, id, cover);
      }
    }
  }
}

ScreenVertex ToScreen(const DepthTarget& target, const ClipVertex& c) {
  float inv = 1 / c.w;
  return {(c.x * inv + 1) * 0.5f * float(target.width), (1 - c.y * inv) * 0.5f * float(target.height), c.z * inv};
}

// Signed distances to the clipping planes: near, then the guard band's four.
// In double: g * w and the differences of far-apart corners may pass a
// float's range (an infinity, then NaN corners, were possible).
constexpr int kPlanes = 5;
double PlaneDistance(const ClipVertex& c, int plane, float nearW, float g) {
  const double w = c.w, x = c.x, y = c.y;
  switch (plane) {
    case 0: return w - nearW;
    case 1: return g * w - x;
    case 2: return g * w + x;
    case 3: return g * w - y;
    default: return g * w + y;
  }
}

// The point at `t` (0 to 1) from a to b: between them, so a finite float.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
  auto mix = [t](float p, float q) { return float(double(p) + (double(q) - double(p)) * t); };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w)};
}

// Sutherland-Hodgman against one plane; at most one more vertex than in.
int ClipPolygon(const ClipVertex* in, int count, ClipVertex* out, int plane, float nearW, float g) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % count];
    double da = PlaneDistance(a, plane, nearW, g), db = PlaneDistance(b, plane, nearW, g);
    if (da >= 0) out[n++] = a;
    if ((da >= 0) != (db >= 0)) out[n++] = Lerp(a, b, da / (da - db));
  }
  return n;
}

}  // namespace

DepthTarget MakeDepthTarget(int width, int height) {
  DepthTarget t;
  t.width = width;
  t.height = height;
  t.paddedWidth = (width + kTile - 1) / kTile * kTile;
  t.paddedHeight = (height + kTile - 1) / kTile * kTile;
  t.blocksX = t.paddedWidth / kBlock;
  t.tilesX = t.paddedWidth / kTile;
  t.guardBand = 2 * kMaxScreen / float(std::max({width, height, 1})) - 1;
  size_t pixels = size_t(t.paddedWidth) * size_t(t.paddedHeight);
  t.depth.assign(pixels, std::numeric_limits<float>::infinity());
  t.id.assign(pixels, kNoTriangle);
  for (int y = 0; y < height; ++y) std::fill_n(&t.depth[size_t(y) * size_t(t.paddedWidth)], width, 0.0f);
  t.blockMin.assign(size_t(t.blocksX) * size_t(t.paddedHeight / kBlock), 0.0f);
  t.tileMin.assign(size_t(t.tilesX) * size_t(t.paddedHeight / kTile), 0.0f);
  return t;
}

bool PrepareTriangle(const DepthTarget& target, const ClipVertex* const c[3], float nearW, uint32_t id, DrawItem& item) {
  unsigned common = 0x1F;
  bool behind = false, clip = false;
  float key = 0;
  const float g = target.guardBand;
  for (int k = 0; k < 3; ++k) {
    const ClipVertex& v = *c[k];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return false;
    unsigned code = (v.x > v.w) | (-v.x > v.w) << 1 | (v.y > v.w) << 2 | (-v.y > v.w) << 3 | (v.w < nearW) << 4;
    common &= code;
    if (v.w < nearW || !(v.w > 0)) {
      behind = true;
    } else {
      key = std::max(key, v.z / v.w);
    }
    clip = clip || !(v.w >= nearW && v.w > 0 && std::fabs(v.x) <= g * v.w && std::fabs(v.y) <= g * v.w);
  }
  if (common != 0) return false;
  if (behind) key = nearW > 0 ? 1 / nearW : std::numeric_limits<float>::max();
  item.key = key;
  item.id = id;
  item.clipped = clip;
  if (!clip) {
    for (int k = 0; k < 3; ++k) item.v[k] = ToScreen(target, *c[k]);
  }
  return true;
}

void SortNearestFirst(std::vector<DrawItem>& items) {
  // Radix sort on the key's bits: keys are positive, so their bit patterns
  // order like the values; complemented, the largest comes first.
  std::vector<DrawItem> scratch(items.size());
  auto bits = [](const DrawItem& item) {
    uint32_t u;
    std::memcpy(&u, &item.key, 4);
    return ~u;
  };
  for (int shift = 10; shift < 32; shift += 11) {
    std::vector<size_t> counts(2049, 0);
    for (const DrawItem& item : items) ++counts[((bits(item) >> shift) & 0x7FF) + 1];
    for (int i = 0; i < 2048; ++i) counts[size_t(i) + 1] += counts[size_t(i)];
    for (const DrawItem& item : items) scratch[counts[(bits(item) >> shift) & 0x7FF]++] = item;
    items.swap(scratch);
  }
}

namespace {

// Rasterises the triangle clipped to w >= nearW and to the guard band.
template <bool kCover>
void RasteriseClipped(DepthTarget& target, const ClipVertex* const corners[3], float nearW, uint32_t id,
                      std::vector<uint32_t>* cover) {
  // Every plane, also those the corners keep to: a point made on the near
  // plane may lie beyond the guard band.
  ClipVertex a[3 + kPlanes], b[3 + kPlanes];
  for (int k = 0; k < 3; ++k) a[k] = *corners[k];
  int count = 3;
  for (int p = 0; p < kPlanes && count >= 3; ++p) {
    count = ClipPolygon(a, count, b, p, nearW, target.guardBand);
    std::copy(b, b + count, a);
  }
  for (int k = 1; k + 1 < count; ++k) {
    ScreenVertex v[3] = {ToScreen(target, a[0]), ToScreen(target, a[k]), ToScreen(target, a[k + 1])};
    Rasterise<kCover>(target, v, id, cover);
  }
}

}  // namespace

void DrawPrepared(DepthTarget& target, const DrawItem& item) {
  ScreenVertex v[3] = {item.v[0], item.v[1], item.v[2]};
  Rasterise<false>(target, v, item.id, nullptr);
}

void DrawClipped(DepthTarget& target, const ClipVertex* const corners[3], float nearW, uint32_t id) {
  RasteriseClipped<false>(target, corners, nearW, id, nullptr);
}

void CoverPrepared(DepthTarget& target, const DrawItem& item, std::vector<uint32_t>& pixels) {
  ScreenVertex v[3] = {item.v[0], item.v[1], item.v[2]};
  Rasterise<true>(target, v, item.id, &pixels);
}

void CoverClipped(DepthTarget& target, const ClipVertex* const corners[3], float nearW, std::vector<uint32_t>& pixels) {
  RasteriseClipped<true>(target, corners, nearW, kNoTriangle, &pixels);
}

}  // namespace meshpeek::render
