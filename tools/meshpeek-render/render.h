// Views and the software rasteriser: triangles of a RenderInput into an RGB
// image, with a depth buffer, one directional light and an ambient term.
#pragma once

#include <cstdint>
#include <vector>

#include "render_input.h"

namespace meshpeek::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, the top row first
};

// Axis-aligned bounds in world space; empty when min > max.
struct Bounds {
  Vec3 min{1, 1, 1};
  Vec3 max{-1, -1, -1};
  bool Empty() const { return min.x > max.x; }
};

// Where the image comes from. The camera looks along `forward`; `right` and
// `up` are the image's x and y directions (an orthonormal, right-handed
// frame: right = forward x up). Perspective: a point p at camera coordinates
// (x, y, z) lands at NDC (x * focalX / z, y * focalY / z). Orthographic:
// at NDC (x * focalX, y * focalY). NDC (-1, -1) is the image's lower left
// corner, (1, 1) its upper right.
struct View {
  bool perspective = true;
  Vec3 eye{0, 0, 0};
  Vec3 forward{0, 1, 0};
  Vec3 right{1, 0, 0};
  Vec3 up{0, 0, 1};
  float focalX = 1, focalY = 1;
  float nearDepth = 1e-3f;  // perspective: nothing nearer than this along forward is drawn
  float farDepth = 1;       // orthographic: the largest forward distance of the scene
};

enum class FixedView { Front, Top, Side, Iso };

// The fraction of the image's width and height left free on each side.
constexpr float kFrameMargin = 0.05f;

// The bounds of the finite positions that `input`'s triangles use (stray
// vertices no face names do not count).
Bounds BoundsOf(const RenderInput& input);

// A three-quarter perspective view from above (Z up), from the front right,
// that frames `bounds` so that every point in them lies inside the image
// with kFrameMargin on each side.
View AutomaticView(const Bounds& bounds, int width, int height);

// The orthographic view `kind` in the file's own axes, framed like
// AutomaticView: front looks along +Y, top down along -Z (Y up in the
// image), side along -X, iso from (+1, -1, +1) towards the centre.
View FixedAxisView(FixedView kind, const Bounds& bounds, int width, int height);

// The view of a file's camera: from its eye along its frame, with its
// horizontal field of view (45 degrees for one that is not between 0 and
// 180). The near plane follows from `bounds`.
View CameraView(const SceneCamera& camera, const Bounds& bounds, int width, int height);

// The pixel coordinates (x right, y down, pixel centres at .5) where world
// point p lands, and its distance along the view direction.
struct Projected {
  float x, y, depth;
};
Projected Project(const View& view, int width, int height, Vec3 p);

enum class TextureFilter { Nearest, Bilinear };

struct RenderOptions {
  int width = 512;
  int height = 512;
  TextureFilter filter = TextureFilter::Bilinear;
  uint64_t workLimit = 0;  // the rasteriser's budget (see Render); 0: DefaultWorkLimit(width, height)
  // --cull: the strict material rule, back faces only of two-sided
  // materials. By default every back face is drawn too, lit from its own
  // side and a little darker where its material is one-sided (a flat
  // one-sided plane seen from behind would otherwise vanish).
  bool cull = false;
};

// The rasteriser's default budget for a picture: 2^30 units of work (a
// pixel tested, a block or tile looked at), and 64 more per pixel, so that
// a picture of any size may be covered 64 times over. A small file may hold
// millions of screen-filling triangles, placed many times over: past the
// budget they are not drawn.
uint64_t DefaultWorkLimit(int width, int height);

// What drawing a picture cost.
struct RenderStats {
  uint64_t work = 0;         // the units of work done
  uint64_t limit = 0;        // the budget it was held to
  size_t triangles = 0;      // the triangles to draw (in view, facing the eye or two-sided)
  size_t drawn = 0;          // of them, drawn before the budget ran out (all when it did not)
  bool limitReached = false;
  uint64_t pixels = 0;       // pixels a triangle covers: 0 is an empty picture
};

constexpr uint8_t kBackground[3] = {44, 48, 56};

// Renders `input` seen through `view`. Triangles with corners outside the
// position, normal or surface arrays are skipped. Triangles are drawn
// nearest first; once the work done passes the budget the rest (the
// farther ones) are left out and `stats` says so: the picture is finished
// from what was drawn.
Image Render(const RenderInput& input, const View& view, const RenderOptions& options, RenderStats* stats = nullptr);

}  // namespace meshpeek::render
