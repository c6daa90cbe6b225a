#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "raster.h"

namespace meshpeek::render {

namespace {

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalised(Vec3 a, Vec3 fallback) {
  float length = Length(a);
  return length > 0 && std::isfinite(length) ? Scale(a, 1 / length) : fallback;
}

constexpr float kPi = 3.14159265358979f;
// Frame within 90 % of the half-size, a hair inside so that rounding never
// puts a corner on the far side of the margin.
constexpr float kFrameLimit = (1 - 2 * kFrameMargin) * (1 - 1e-4f);
// The automatic view: 40 degrees across the image's shorter side.
constexpr float kAutomaticHalfAngle = 20 * kPi / 180;

// The eight corners of the bounds (a unit cube about the origin when empty).
void Corners(const Bounds& bounds, Vec3 corners[8]) {
  Bounds b = bounds.Empty() ? Bounds{{-1, -1, -1}, {1, 1, 1}} : bounds;
  for (int i = 0; i < 8; ++i) {
    corners[i] = {i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
  }
}

Vec3 CentreOf(const Vec3 corners[8]) { return Scale(Add(corners[0], corners[7]), 0.5f); }

// Right and up for a camera looking along `forward` with Z up (-X up when
// it looks straight along Z).
void FrameFor(Vec3 forward, Vec3& right, Vec3& up) {
  Vec3 worldUp{0, 0, 1};
  if (Length(Cross(forward, worldUp)) < 1e-6f) worldUp = {-1, 0, 0};
  right = Normalised(Cross(forward, worldUp), {1, 0, 0});
  up = Cross(right, forward);
}

// Focal lengths for square pixels, `focal` across the shorter side.
void SquarePixelFocals(float focal, int width, int height, View& view) {
  if (width >= height) {
    view.focalY = focal;
    view.focalX = focal * float(height) / float(width);
  } else {
    view.focalX = focal;
    view.focalY = focal * float(width) / float(height);
  }
}

}  // namespace

Bounds BoundsOf(const RenderInput& input) {
  Bounds b;
  // Only what faces use: stored vertices no face names may hold anything.
  std::vector<char> used(input.positions.size(), 0);
  for (const Triangle& t : input.triangles)
    for (uint32_t corner : t.corner)
      if (corner < used.size()) used[corner] = 1;
  for (size_t i = 0; i < input.positions.size(); ++i) {
    const Vec3& p = input.positions[i];
    if (!used[i] || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    if (b.Empty()) {
      b.min = b.max = p;
      continue;
    }
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
  }
  return b;
}

View AutomaticView(const Bounds& bounds, int width, int height) {
  Vec3 corners[8];
  Corners(bounds, corners);
  Vec3 centre = CentreOf(corners);
  // From the front (-Y) and 35 degrees to the right (+X), 30 degrees above.
  const float azimuth = 35 * kPi / 180, elevation = 30 * kPi / 180;
  Vec3 towardsEye{std::sin(azimuth) * std::cos(elevation), -std::cos(azimuth) * std::cos(elevation), std::sin(elevation)};
  View view;
  view.perspective = true;
  view.forward = Scale(towardsEye, -1);
  FrameFor(view.forward, view.right, view.up);
  SquarePixelFocals(1 / std::tan(kAutomaticHalfAngle), width, height, view);
  // The nearest eye distance d from the centre at which every corner c
  // (camera coordinates x, y, z about the centre) satisfies
  // |x| * focalX / (d + z) <= limit, and the same for y.
  float distance = 0, size = 0, nearestZ = 0;
  for (const Vec3& corner : corners) {
    Vec3 c = Sub(corner, centre);
    float x = Dot(c, view.right), y = Dot(c, view.up), z = Dot(c, view.forward);
    distance = std::max({distance, std::fabs(x) * view.focalX / kFrameLimit - z,
                         std::fabs(y) * view.focalY / kFrameLimit - z});
    size = std::max(size, Length(c));
    nearestZ = std::min(nearestZ, z);
  }
  // Never on or behind the nearest corner (bounds flat across the view).
  distance = std::max(distance, -nearestZ + 0.01f * size);
  if (!(distance > 0)) distance = 1;  // a single point
  view.eye = Sub(centre, Scale(view.forward, distance));
  float nearest = distance - size;
  view.nearDepth = std::max(nearest * 0.5f, distance * 1e-4f);
  return view;
}

View FixedAxisView(FixedView kind, const Bounds& bounds, int width, int height) {
  View view;
  view.perspective = false;
  switch (kind) {
    case FixedView::Front: view.forward = {0, 1, 0}, view.up = {0, 0, 1}; break;
    case FixedView::Top: view.forward = {0, 0, -1}, view.up = {0, 1, 0}; break;
    case FixedView::Side: view.forward = {-1, 0, 0}, view.up = {0, 0, 1}; break;
    case FixedView::Iso: {
      float k = 1 / std::sqrt(3.0f);
      view.forward = {-k, k, -k};
      FrameFor(view.forward, view.right, view.up);
      break;
    }
  }
  view.right = Cross(view.forward, view.up);
  Vec3 corners[8];
  Corners(bounds, corners);
  Vec3 centre = CentreOf(corners);
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMax = 0, size = 0;
  for (const Vec3& corner : corners) {
    Vec3 c = Sub(corner, centre);
    float x = Dot(c, view.right), y = Dot(c, view.up);
    xMin = std::min(xMin, x), xMax = std::max(xMax, x);
    yMin = std::min(yMin, y), yMax = std::max(yMax, y);
    zMax = std::max(zMax, Dot(c, view.forward));
    size = std::max(size, Length(c));
  }
  // The eye sits in front of everything, on the line through the middle of
  // the projected extents.
  float back = size + 1;
  view.eye = Add(Sub(centre, Scale(view.forward, back)),
                 Add(Scale(view.right, (xMin + xMax) / 2), Scale(view.up, (yMin + yMax) / 2)));
  float halfX = (xMax - xMin) / 2, halfY = (yMax - yMin) / 2;
  // Pixels per world unit, the same across and up.
  float pixels = std::numeric_limits<float>::infinity();
  if (halfX > 0) pixels = std::min(pixels, kFrameLimit * float(width) / 2 / halfX);
  if (halfY > 0) pixels = std::min(pixels, kFrameLimit * float(height) / 2 / halfY);
  if (!std::isfinite(pixels)) pixels = float(std::min(width, height)) / 2;
  view.focalX = 2 * pixels / float(width);
  view.focalY = 2 * pixels / float(height);
  view.farDepth = back + zMax;
  return view;
}

View CameraView(const SceneCamera& camera, const Bounds& bounds, int width, int height) {
  View view;
  view.perspective = true;
  view.eye = camera.eye;
  view.forward = camera.forward, view.right = camera.right, view.up = camera.up;
  float fov = camera.fovDegrees;
  float halfAngle = fov > 0 && fov < 180 ? fov * kPi / 360 : 22.5f * kPi / 180;
  view.focalX = 1 / std::tan(halfAngle);
  view.focalY = view.focalX * float(width) / float(height);
  Vec3 corners[8];
  Corners(bounds, corners);
  float nearest = std::numeric_limits<float>::infinity(), farthest = 0;
  for (const Vec3& corner : corners) {
    float z = Dot(Sub(corner, view.eye), view.forward);
    nearest = std::min(nearest, z);
    farthest = std::max(farthest, std::fabs(z));
  }
  float floor = std::max(farthest * 1e-5f, 1e-6f);
  view.nearDepth = std::max(nearest * 0.5f, floor);
  return view;
}

Projected Project(const View& view, int width, int height, Vec3 p) {
  Vec3 c = Sub(p, view.eye);
  float x = Dot(c, view.right), y = Dot(c, view.up), z = Dot(c, view.forward);
  float nx = x * view.focalX, ny = y * view.focalY;
  if (view.perspective) nx /= z, ny /= z;
  return {(nx + 1) * 0.5f * float(width), (1 - ny) * 0.5f * float(height), z};
}

namespace {

// Clip-space positions: perspective (x f, y f, 1, z), so that the depth key
// Z/W = 1/z grows towards the eye; orthographic (x f, y f, key, 1) with the
// key again growing towards the eye and at least 1.
std::vector<ClipVertex> Transform(const RenderInput& input, const View& view) {
  std::vector<ClipVertex> out(input.positions.size());
  for (size_t i = 0; i < input.positions.size(); ++i) {
    Vec3 c = Sub(input.positions[i], view.eye);
    float x = Dot(c, view.right) * view.focalX, y = Dot(c, view.up) * view.focalY, z = Dot(c, view.forward);
    out[i] = view.perspective ? ClipVertex{x, y, 1, z} : ClipVertex{x, y, view.farDepth + 1 - z, 1};
  }
  return out;
}

bool ValidTriangle(const RenderInput& input, const Triangle& t) {
  size_t positions = input.positions.size(), normals = input.normals.size();
  for (int k = 0; k < 3; ++k) {
    if (t.corner[k] >= positions || t.normal[k] >= normals) return false;
  }
  return t.surface < input.surfaces.size();
}

// +1 when the triangle's front (counter-clockwise) side faces the eye, -1
// when its back does, 0 when it is seen edge-on or is degenerate.
int Facing(const RenderInput& input, const Triangle& t, const View& view) {
  Vec3 a = input.positions[t.corner[0]];
  Vec3 n = Cross(Sub(input.positions[t.corner[1]], a), Sub(input.positions[t.corner[2]], a));
  float s = view.perspective ? Dot(n, Sub(view.eye, a)) : -Dot(n, view.forward);
  return s > 0 ? 1 : s < 0 ? -1 : 0;
}

// The light: from above, a little to the left, behind the viewer; so that
// the three faces of a box seen three-quarter from above differ.
Vec3 LightDirection(const View& view) {
  Vec3 d = Add(Add(Scale(view.right, -0.15f), Scale(view.up, 0.5f)), Scale(view.forward, -0.85f));
  return Normalised(d, Scale(view.forward, -1));
}

constexpr float kAmbient = 0.25f, kDiffuse = 0.75f;
constexpr float kBackShade = 0.8f;  // the backs of one-sided faces

struct Rgb {
  float r, g, b;
};

Rgb Texel(const Texture& texture, int x, int y) {
  const uint8_t* p = &texture.rgb[(size_t(y) * size_t(texture.width) + size_t(x)) * 3];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// Where coordinate t (in map widths) falls on a map shown with `tiling`:
// its fraction 0..1 across the map; false outside a map shown once.
bool MapFraction(float t, Tiling tiling, float& fraction) {
  switch (tiling) {
    case Tiling::Repeat: fraction = t - std::floor(t); return true;
    case Tiling::Mirror: {
      float period = t - 2 * std::floor(t / 2);  // 0..2
      fraction = period > 1 ? 2 - period : period;
      return true;
    }
    case Tiling::None: fraction = t; return t >= 0 && t <= 1;
  }
  return false;
}

// The map's colour at mapping coordinates (u, v), already scaled and
// offset; v = 0 is the image's bottom row. False where a map shown once
// does not reach.
bool Sample(const Texture& texture, Vec2 uv, Tiling tiling, TextureFilter filter, Rgb& colour) {
  if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) uv = {0, 0};
  float u, v;
  if (!MapFraction(uv.u, tiling, u) || !MapFraction(uv.v, tiling, v)) return false;
  v = 1 - v;
  int w = texture.width, h = texture.height;
  if (filter == TextureFilter::Nearest) {
    int x = std::clamp(int(u * float(w)), 0, w - 1), y = std::clamp(int(v * float(h)), 0, h - 1);
    colour = Texel(texture, x, y);
    return true;
  }
  float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
  float x0f = std::floor(fx), y0f = std::floor(fy);
  float tx = fx - x0f, ty = fy - y0f;
  int x0, y0, x1, y1;
  if (tiling == Tiling::Repeat) {  // the neighbours across an edge come from the opposite edge
    x0 = ((int(x0f) % w) + w) % w, y0 = ((int(y0f) % h) + h) % h;
    x1 = (x0 + 1) % w, y1 = (y0 + 1) % h;
  } else {  // mirrored copies meet at equal texels; a single copy ends at its edge
    x0 = std::clamp(int(x0f), 0, w - 1), y0 = std::clamp(int(y0f), 0, h - 1);
    x1 = std::clamp(int(x0f) + 1, 0, w - 1), y1 = std::clamp(int(y0f) + 1, 0, h - 1);
  }
  Rgb a = Texel(texture, x0, y0), b = Texel(texture, x1, y0), c = Texel(texture, x0, y1), d = Texel(texture, x1, y1);
  auto mix = [&](float p, float q, float r, float s) {
    return (p * (1 - tx) + q * tx) * (1 - ty) + (r * (1 - tx) + s * tx) * ty;
  };
  colour = {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
  return true;
}

// The colour of surface `s` at mapping coordinates `uv`: its map's there,
// mixed with its own colour by the map's amount; its own colour where the
// map is not.
Rgb SurfaceColour(const RenderInput& input, const Surface& s, Vec2 uv, TextureFilter filter) {
  Rgb own{s.red, s.green, s.blue};
  Rgb texel;
  Vec2 placed{uv.u * s.uScale + s.uOffset, uv.v * s.vScale + s.vOffset};
  if (!Sample(input.textures[s.texture], placed, s.tiling, filter, texel)) return own;
  if (s.negative) texel = {1 - texel.r, 1 - texel.g, 1 - texel.b};
  float a = std::clamp(s.textureAmount, 0.0f, 1.0f);
  return {own.r + (texel.r - own.r) * a, own.g + (texel.g - own.g) * a, own.b + (texel.b - own.b) * a};
}

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The lit colour of triangle `id` (with kBackFacing) at pixel (x, y):
// perspective-correct weights of its corners at the pixel centre, from the
// homogeneous edge functions of its clip-space corners.
Rgb ShadePixel(const RenderInput& input, const std::vector<ClipVertex>& clip, const View& view,
               const RenderOptions& options, Vec3 light, uint32_t id, int x, int y) {
  const Triangle& t = input.triangles[id & kTriangleIndexMask];
  float halfW = 0.5f * float(options.width), halfH = 0.5f * float(options.height);
  Vec3 h[3];
  for (int k = 0; k < 3; ++k) {
    const ClipVertex& c = clip[t.corner[k]];
    h[k] = {(c.x + c.w) * halfW, (c.w - c.y) * halfH, c.w};
  }
  Vec3 q{float(x) + 0.5f, float(y) + 0.5f, 1};
  float b[3] = {Dot(Cross(h[1], h[2]), q), Dot(Cross(h[2], h[0]), q), Dot(Cross(h[0], h[1]), q)};
  float sum = b[0] + b[1] + b[2];
  if (sum != 0 && std::isfinite(sum)) {
    for (float& w : b) w /= sum;
  } else {
    b[0] = b[1] = b[2] = 1.0f / 3;
  }
  Vec3 n{0, 0, 0};
  for (int k = 0; k < 3; ++k) n = Add(n, Scale(input.normals[t.normal[k]], b[k]));
  n = Normalised(n, Scale(view.forward, -1));
  if (id & kBackFacing) n = Scale(n, -1);
  float intensity = kAmbient + kDiffuse * std::max(0.0f, Dot(n, light));
  const Surface& s = input.surfaces[t.surface];
  // The back of a one-sided face, drawn without --cull: lit from its own
  // side, a little darker, so that it reads as a back.
  if ((id & kBackFacing) && !s.twoSided) intensity *= kBackShade;
  Rgb colour{s.red, s.green, s.blue};
  if (s.texture < input.textures.size() && !input.uvs.empty()) {
    Vec2 uv{0, 0};
    for (int k = 0; k < 3; ++k) {
      uv.u += input.uvs[t.corner[k]].u * b[k];
      uv.v += input.uvs[t.corner[k]].v * b[k];
    }
    colour = SurfaceColour(input, s, uv, options.filter);
  }
  return {colour.r * intensity, colour.g * intensity, colour.b * intensity};
}

// Colours every pixel the depth pass covered from the triangle it left
// there; returns how many there were.
uint64_t ShadeOpaque(const RenderInput& input, const std::vector<ClipVertex>& clip, const View& view,
                     const RenderOptions& options, const DepthTarget& target, Image& image) {
  uint64_t pixels = 0;
  Vec3 light = LightDirection(view);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t id = target.id[size_t(y) * size_t(target.paddedWidth) + size_t(x)];
      if (id == kNoTriangle) continue;
      ++pixels;
      Rgb lit = ShadePixel(input, clip, view, options, light, id, x, y);
      uint8_t* out = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
      out[0] = ToByte(lit.r), out[1] = ToByte(lit.g), out[2] = ToByte(lit.b);
    }
  }
  return pixels;
}

// A transparent triangle ready to draw and its distance from the eye: that
// of its corners' centre along the view direction.
struct GlassItem {
  double distance;
  DrawItem item;
};

// In double, so that far-apart corners cannot overflow into an infinity
// (and a NaN, which the sort's ordering could not take, is made 0).
double CentreDistance(const RenderInput& input, const View& view, const Triangle& t) {
  double distance = 0;
  for (uint32_t corner : t.corner) {
    const Vec3& p = input.positions[corner];
    distance += (double(p.x) - view.eye.x) * view.forward.x + (double(p.y) - view.eye.y) * view.forward.y +
                (double(p.z) - view.eye.z) * view.forward.z;
  }
  return std::isfinite(distance) ? distance / 3 : 0;
}

// The transparent triangles from the farthest to the nearest, so that each
// is blended over those behind it (equal distances keep the file's order).
void SortFarthestFirst(std::vector<GlassItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const GlassItem& a, const GlassItem& b) { return a.distance > b.distance; });
}

// Blends the transparent triangles, farthest first, over the picture where
// each lies in front of the opaque faces (the depth pass's target, which
// they leave as it is): picture = picture (1 - opacity) + lit colour
// opacity, rounded to bytes after each. Stops when the work passes the
// budget. Returns the pixels they cover that no opaque face does.
uint64_t BlendTransparent(const RenderInput& input, const std::vector<ClipVertex>& clip, const View& view,
                          const RenderOptions& options, float nearW, const std::vector<GlassItem>& glass,
                          DepthTarget& target, Image& image, RenderStats& done) {
  Vec3 light = LightDirection(view);
  std::vector<bool> covered(size_t(image.width) * size_t(image.height), false);
  uint64_t newlyCovered = 0;
  std::vector<uint32_t> pixels;
  for (const GlassItem& glassItem : glass) {
    if (target.work > done.limit) {
      done.limitReached = true;
      break;
    }
    ++done.drawn;
    const DrawItem& item = glassItem.item;
    const Triangle& t = input.triangles[item.id & kTriangleIndexMask];
    pixels.clear();
    if (item.clipped) {
      const ClipVertex* c[3] = {&clip[t.corner[0]], &clip[t.corner[1]], &clip[t.corner[2]]};
      CoverClipped(target, c, nearW, pixels);
    } else {
      CoverPrepared(target, item, pixels);
    }
    float alpha = std::clamp(input.surfaces[t.surface].opacity, 0.0f, 1.0f);
    for (uint32_t at : pixels) {
      int x = int(at % uint32_t(target.paddedWidth)), y = int(at / uint32_t(target.paddedWidth));
      size_t pixel = size_t(y) * size_t(image.width) + size_t(x);
      if (target.id[at] == kNoTriangle && !covered[pixel]) ++newlyCovered;
      covered[pixel] = true;
      Rgb lit = ShadePixel(input, clip, view, options, light, item.id, x, y);
      uint8_t* out = &image.rgb[pixel * 3];
      out[0] = ToByte(out[0] / 255.0f * (1 - alpha) + lit.r * alpha);
      out[1] = ToByte(out[1] / 255.0f * (1 - alpha) + lit.g * alpha);
      out[2] = ToByte(out[2] / 255.0f * (1 - alpha) + lit.b * alpha);
    }
  }
  return newlyCovered;
}

}  // namespace

uint64_t DefaultWorkLimit(int width, int height) {
  return (uint64_t(1) << 30) + 64 * uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
}

Image Render(const RenderInput& input, const View& view, const RenderOptions& options, RenderStats* stats) {
  Image image;
  image.width = options.width;
  image.height = options.height;
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  for (size_t i = 0; i < image.rgb.size(); i += 3) std::memcpy(&image.rgb[i], kBackground, 3);

  std::vector<ClipVertex> clip = Transform(input, view);
  DepthTarget target = MakeDepthTarget(image.width, image.height);
  // Opaque faces (opacity 1) nearest first, so that the coarse depth tests
  // turn most hidden triangles away before any pixel is touched; then the
  // transparent ones farthest first, each blended over what is there.
  std::vector<DrawItem> items;
  std::vector<GlassItem> glassItems;
  items.reserve(input.triangles.size() / 2 + 1);
  float nearW = view.perspective ? view.nearDepth : 0;
  for (size_t i = 0; i < input.triangles.size(); ++i) {
    const Triangle& t = input.triangles[i];
    if (!ValidTriangle(input, t)) continue;
    int facing = Facing(input, t, view);
    if (facing == 0 || (facing < 0 && options.cull && !input.surfaces[t.surface].twoSided)) continue;
    const ClipVertex* c[3] = {&clip[t.corner[0]], &clip[t.corner[1]], &clip[t.corner[2]]};
    DrawItem item;
    if (!PrepareTriangle(target, c, nearW, uint32_t(i) | (facing < 0 ? kBackFacing : 0), item)) continue;
    if (input.surfaces[t.surface].opacity < 1.0f) {
      glassItems.push_back({CentreDistance(input, view, t), item});
    } else {
      items.push_back(item);
    }
  }
  SortNearestFirst(items);
  SortFarthestFirst(glassItems);

  RenderStats done;
  done.limit = options.workLimit != 0 ? options.workLimit : DefaultWorkLimit(image.width, image.height);
  done.triangles = items.size() + glassItems.size();
  for (const DrawItem& item : items) {
    if (target.work > done.limit) {
      done.limitReached = true;
      break;
    }
    ++done.drawn;
    if (!item.clipped) {
      DrawPrepared(target, item);
      continue;
    }
    const Triangle& t = input.triangles[item.id & kTriangleIndexMask];
    const ClipVertex* c[3] = {&clip[t.corner[0]], &clip[t.corner[1]], &clip[t.corner[2]]};
    DrawClipped(target, c, nearW, item.id);
  }
  done.pixels = ShadeOpaque(input, clip, view, options, target, image);
  done.pixels += BlendTransparent(input, clip, view, options, nearW, glassItems, target, image, done);
  done.work = target.work;
  if (stats != nullptr) *stats = done;
  return image;
}

}  // namespace meshpeek::render
