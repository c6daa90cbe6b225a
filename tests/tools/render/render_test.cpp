// meshpeek-render as a user runs it, on small scenes written by the
// project's chunk writer: where things land in the picture is worked out
// here from the views' definitions (and read back from the PNG with
// stb_image), never compared with pictures the tool made before.
#include <fcntl.h>
#include <png.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"
#include "sample_scenes.h"
#include "render.h"
#include "scene_input.h"
#include "start_frame.h"

using namespace test3ds;

namespace {

// ---- Scenes -------------------------------------------------------------

using P3 = std::array<float, 3>;

struct MeshSpec {
  std::string name;
  std::vector<P3> vertices;                    // file axes
  std::vector<std::array<uint16_t, 3>> faces;  // counter-clockwise seen from outside
  std::string material;                        // "" for none
  std::vector<std::array<float, 2>> uvs;       // empty for none
};

Chunk MaterialChunk(const std::string& name, uint8_t r, uint8_t g, uint8_t b, const std::string& map = "") {
  std::vector<Chunk> parts = {C(kMaterialName, Bytes().Str(name)),
                              C(kMaterialAmbient, {C(kByteColor, Bytes().U8(r).U8(g).U8(b))})};
  if (!map.empty()) parts.push_back(C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str(map))}));
  return C(kMaterialBlock, parts);
}

Chunk MeshChunk(const MeshSpec& m) {
  Bytes vertices;
  vertices.U16(uint16_t(m.vertices.size()));
  for (const P3& v : m.vertices) vertices.F32(v[0]).F32(v[1]).F32(v[2]);
  Bytes faces;
  faces.U16(uint16_t(m.faces.size()));
  for (const auto& f : m.faces) faces.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
  std::vector<Chunk> faceParts;
  if (!m.material.empty()) {
    Bytes group;
    group.Str(m.material).U16(uint16_t(m.faces.size()));
    for (size_t i = 0; i < m.faces.size(); ++i) group.U16(uint16_t(i));
    faceParts.push_back(C(kFacesMappingList, group));
  }
  std::vector<Chunk> parts = {C(kVertexList, vertices)};
  if (!m.uvs.empty()) {
    Bytes uvs;
    uvs.U16(uint16_t(m.uvs.size()));
    for (const auto& uv : m.uvs) uvs.F32(uv[0]).F32(uv[1]);
    parts.push_back(C(kMappingList, uvs));
  }
  parts.push_back(C(kFaceList, faces, faceParts));
  return C(kObjectBlock, Bytes().Str(m.name), {C(kObjectMesh, parts)});
}

Chunk CameraChunk(const std::string& name, P3 position, P3 target, float roll, float lens) {
  Bytes camera;
  for (float f : {position[0], position[1], position[2], target[0], target[1], target[2], roll, lens}) camera.F32(f);
  return C(kObjectBlock, Bytes().Str(name), {C(kCamera, camera)});
}

std::vector<uint8_t> SceneFile(std::vector<Chunk> editor) {
  return File({C(kMain, {C(kEditor, std::move(editor))})});
}

// An axis-aligned box, its faces wound counter-clockwise seen from outside.
MeshSpec Box(const std::string& name, P3 lo, P3 hi, const std::string& material) {
  MeshSpec m{name, {}, {}, material, {}};
  for (int i = 0; i < 8; ++i) m.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  m.faces = {{0, 2, 3}, {0, 3, 1},   // bottom (-Z)
             {4, 5, 7}, {4, 7, 6},   // top (+Z)
             {0, 1, 5}, {0, 5, 4},   // front (-Y)
             {2, 6, 7}, {2, 7, 3},   // back (+Y)
             {0, 4, 6}, {0, 6, 2},   // left (-X)
             {1, 3, 7}, {1, 7, 5}};  // right (+X)
  return m;
}

// A square in the plane y = `y` facing -Y (towards a front view), x and z
// from lo to hi; mapping coordinates (u, v) = the corner's place in it.
MeshSpec FrontSquare(const std::string& name, float y, float lo, float hi, const std::string& material) {
  MeshSpec m{name, {{lo, y, lo}, {hi, y, lo}, {hi, y, hi}, {lo, y, hi}}, {{0, 1, 2}, {0, 2, 3}}, material, {}};
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  return m;
}

// ---- Running the program and reading its picture --------------------------

struct RunResult {
  int status = -1;
  std::string err, out;
};

RunResult RunRender(const std::vector<std::string>& args, const char* font = nullptr) {
  std::vector<char*> argv = {const_cast<char*>(MESHPEEK_RENDER_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open("render_out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open("render_err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (font != nullptr) setenv("MESHPEEK_RENDER_FONT", font, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = ReadFileText("render_err.txt");
  run.out = ReadFileText("render_out.txt");
  return run;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Picture ReadPicture(const std::string& path) {
  Picture p;
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
  if (data == nullptr) return p;
  p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
  stbi_image_free(data);
  return p;
}

bool IsBackground(const uint8_t* c) {
  return c[0] == meshpeek::render::kBackground[0] && c[1] == meshpeek::render::kBackground[1] && c[2] == meshpeek::render::kBackground[2];
}
bool IsRed(const uint8_t* c) { return c[0] > 2 * c[1] + 20 && c[0] > 2 * c[2] + 20; }
bool IsBlue(const uint8_t* c) { return c[2] > 2 * c[0] + 20 && c[2] > 2 * c[1] + 20; }
bool IsGreen(const uint8_t* c) { return c[1] > 2 * c[0] + 20 && c[1] > 2 * c[2] + 20; }

struct Region {
  long count = 0;
  double sumX = 0, sumY = 0;
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  double CentreX() const { return sumX / double(count); }
  double CentreY() const { return sumY / double(count); }
};

template <typename Test>
Region Find(const Picture& p, Test test) {
  Region r;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!test(p.At(x, y))) continue;
      ++r.count;
      r.sumX += x + 0.5, r.sumY += y + 0.5;
      r.minX = std::min(r.minX, x), r.maxX = std::max(r.maxX, x);
      r.minY = std::min(r.minY, y), r.maxY = std::max(r.maxY, y);
    }
  }
  return r;
}

// The tEXt chunks of a PNG file, read with libpng.
std::map<std::string, std::string> TextChunks(const std::string& path) {
  std::map<std::string, std::string> out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_textp text = nullptr;
    int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) out[text[i].key] = std::string(text[i].text, text[i].text_length);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

std::string Folder(const std::string& name) {
  mkdir(name.c_str(), 0700);
  return name;
}

// What blending a face of lit value `lit` (0..255, unrounded) and opacity
// `alpha` over the byte `below` gives: below (1 - alpha) + lit alpha, rounded.
int Over(int below, double lit, double alpha) { return int(std::floor(below * (1 - alpha) + lit * alpha + 0.5)); }

// ---- Views: where things land ------------------------------------------------

// A unit cube seen from the front, orthographic: it fills 90 % of the
// picture's height (the limiting side of 200x100), centred, so its edges lie
// at x = 100 -+ 45, y = 50 -+ 45.
TEST(RenderViews, UnitCubeFromTheFrontIsASquareWhereTheFramingPutsIt) {
  std::string dir = Folder("cube");
  WriteFile(dir + "/cube.3ds", SceneFile({MaterialChunk("Red", 255, 0, 0), MeshChunk(Box("Cube", {3, 4, 5}, {4, 5, 6}, "Red"))}));
  RunResult run = RunRender({"--view", "front", "--size", "200x100", dir + "/cube.3ds", "-o", dir + "/cube.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture(dir + "/cube.png");
  ASSERT_EQ(p.width, 200);
  ASSERT_EQ(p.height, 100);
  const double left = 100 - 45, right = 100 + 45, top = 50 - 45, bottom = 50 + 45;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      double cx = x + 0.5, cy = y + 0.5;
      bool surelyInside = cx > left + 1 && cx < right - 1 && cy > top + 1 && cy < bottom - 1;
      bool surelyOutside = cx < left - 1 || cx > right + 1 || cy < top - 1 || cy > bottom + 1;
      if (surelyInside) {
        ASSERT_TRUE(IsRed(p.At(x, y))) << x << "," << y;
      }
      if (surelyOutside) {
        ASSERT_TRUE(IsBackground(p.At(x, y))) << x << "," << y;
      }
    }
  }
}

// A red box in the (+X, +Y, +Z) octant and a blue one in the opposite one:
// every view has +X (front, top, iso, automatic) or +Y (side) towards the
// right and Z (or Y, for top) upwards, so red lands up and right of blue;
// a mirrored view would swap them.
TEST(RenderViews, NoViewIsMirrored) {
  std::string dir = Folder("octants");
  WriteFile(dir + "/octants.3ds",
            SceneFile({MaterialChunk("Red", 255, 0, 0), MaterialChunk("Blue", 0, 0, 255),
                       MeshChunk(Box("Plus", {0.2f, 0.2f, 0.2f}, {1, 1, 1}, "Red")),
                       MeshChunk(Box("Minus", {-1, -1, -1}, {-0.2f, -0.2f, -0.2f}, "Blue"))}));
  const std::vector<std::vector<std::string>> views = {{"--view", "front"}, {"--view", "top"}, {"--view", "side"},
                                                       {"--view", "iso"}, {}};
  for (const auto& view : views) {
    std::vector<std::string> args = view;
    for (const char* a : {"--size", "160x120", "octants/octants.3ds", "-o", "octants/view.png"}) args.push_back(a);
    RunResult run = RunRender(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Picture p = ReadPicture(dir + "/view.png");
    Region red = Find(p, IsRed), blue = Find(p, IsBlue);
    std::string name = view.empty() ? "automatic" : view[1];
    ASSERT_GT(red.count, 100) << name;
    ASSERT_GT(blue.count, 100) << name;
    EXPECT_GT(red.CentreX(), 80) << name;
    EXPECT_LT(red.CentreY(), 60) << name;
    EXPECT_LT(blue.CentreX(), 80) << name;
    EXPECT_GT(blue.CentreY(), 60) << name;
  }
}

// A near red square in front of a far blue one that is larger: where they
// overlap only red shows, whichever comes first in the file, from the front
// (orthographic) and through a camera (perspective).
TEST(RenderViews, NearerSurfaceHidesFartherOneWhateverTheFileOrder) {
  std::string dir = Folder("depth");
  MeshSpec nearSquare = FrontSquare("Near", -1, -0.5f, 0.5f, "Red");
  MeshSpec farSquare = FrontSquare("Far", 1, -1, 1, "Blue");
  Chunk camera = CameraChunk("Camera01", {0, -4, 0}, {0, 0, 0}, 0, 35);
  for (bool nearFirst : {true, false}) {
    std::vector<Chunk> editor = {MaterialChunk("Red", 255, 0, 0), MaterialChunk("Blue", 0, 0, 255), camera};
    editor.push_back(MeshChunk(nearFirst ? nearSquare : farSquare));
    editor.push_back(MeshChunk(nearFirst ? farSquare : nearSquare));
    WriteFile(dir + "/squares.3ds", SceneFile(editor));
    for (const char* view : {"--view=front", "--camera=first"}) {
      RunResult run = RunRender({view, "--size", "101x101", "depth/squares.3ds", "-o", "depth/squares.png"});
      ASSERT_EQ(run.status, 0) << run.err;
      Picture p = ReadPicture(dir + "/squares.png");
      Region red = Find(p, IsRed), blue = Find(p, IsBlue);
      ASSERT_GT(red.count, 100) << view;
      ASSERT_GT(blue.count, 100) << view;
      // Blue is only a frame around red: the middle row and column cross
      // blue, red, blue in that order.
      EXPECT_TRUE(IsRed(p.At(50, 50))) << view << " near first " << nearFirst;
      EXPECT_GT(red.minX, blue.minX) << view;
      EXPECT_LT(red.maxX, blue.maxX) << view;
      EXPECT_GT(red.minY, blue.minY) << view;
      EXPECT_LT(red.maxY, blue.maxY) << view;
    }
  }
}

// Through a camera at (0, -10, 0) looking at the origin with a 36 mm lens
// (horizontal field of view 2 atan(18/36): tan of the half angle 0.5), the
// point (2, 0, 1) at distance 10 lands at NDC (0.2 / 0.5, 0.1 / 0.5 * W/H).
// Rolled by 90 degrees (right-handed about the viewing direction) the
// camera's up is the world's +X and its right the world's -Z.
TEST(RenderViews, FileCameraPutsAKnownPointWhereItsProjectionSays) {
  std::string dir = Folder("camera");
  const int w = 400, h = 300;
  struct Case {
    float roll;
    double x, y;  // expected pixel of (2, 0, 1)
  };
  const double aspect = double(w) / h;
  const Case cases[] = {
      {0, w / 2.0 * (1 + 0.4), h / 2.0 * (1 - 0.2 * aspect)},
      {90, w / 2.0 * (1 - 0.2), h / 2.0 * (1 - 0.4 * aspect)},
  };
  for (const Case& c : cases) {
    // A small marker square about (2, 0, 1), facing the camera.
    MeshSpec marker{"Marker", {{1.9f, 0, 0.9f}, {2.1f, 0, 0.9f}, {2.1f, 0, 1.1f}, {1.9f, 0, 1.1f}}, {{0, 1, 2}, {0, 2, 3}}, "Red", {}};
    WriteFile(dir + "/marker.3ds", SceneFile({MaterialChunk("Red", 255, 0, 0),
                                              CameraChunk("Other", {5, 5, 5}, {0, 0, 0}, 0, 50),
                                              CameraChunk("Main", {0, -10, 0}, {0, 0, 0}, c.roll, 36),
                                              MeshChunk(marker)}));
    RunResult run = RunRender({"--camera", "Main", "--size", "400x300", "camera/marker.3ds", "-o", "camera/marker.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    Region red = Find(ReadPicture(dir + "/marker.png"), IsRed);
    ASSERT_GT(red.count, 4) << c.roll;
    EXPECT_NEAR(red.CentreX(), c.x, 1.0) << c.roll;
    EXPECT_NEAR(red.CentreY(), c.y, 1.0) << c.roll;
  }
}

// A floor from y = 1 to y = 9 seen obliquely from (0, 0, 2) towards (0, 5,
// 0); its texture is blue for v < 0.5 and red above, v growing with y. The
// boundary (y = 5) is the camera's target, so it lies on the picture's middle
// row; interpolating the mapping linearly on screen would put it 40 rows
// lower.
TEST(RenderTextures, MappingIsInterpolatedPerspectiveCorrectly) {
  std::string dir = Folder("floor");
  unsigned char texels[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};  // top row red, bottom row blue
  ASSERT_TRUE(stbi_write_png((dir + "/stripes.png").c_str(), 2, 2, 3, texels, 6));
  MeshSpec floor{"Floor", {{-1, 1, 0}, {1, 1, 0}, {1, 9, 0}, {-1, 9, 0}}, {{0, 1, 2}, {0, 2, 3}}, "Map", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  WriteFile(dir + "/floor.3ds", SceneFile({MaterialChunk("Map", 128, 128, 128, "STRIPES.PNG"),
                                           CameraChunk("Camera01", {0, 0, 2}, {0, 5, 0}, 0, 18), MeshChunk(floor)}));
  RunResult run = RunRender({"--camera", "first", "--filter", "nearest", "--size", "200x200", "floor/floor.3ds", "-o",
                       "floor/floor.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // the map was found although its name's case differs
  Picture p = ReadPicture(dir + "/floor.png");
  // Down the middle column: red (far half) above row 99, blue below row 100.
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* c = p.At(100, y);
    if (y < 99 && !IsBackground(c)) {
      EXPECT_TRUE(IsRed(c)) << y;
    }
    if (y > 100) {
      EXPECT_TRUE(IsBlue(c) || IsBackground(c)) << y;
    }
  }
  EXPECT_TRUE(IsRed(p.At(100, 97)));
  EXPECT_TRUE(IsBlue(p.At(100, 102)));
}

// A 2x2 map (red, green over blue, white): mapping (0,0) is the image's lower
// left, so seen from the front the square shows red at its upper left, green
// upper right, blue lower left.
TEST(RenderTextures, MapIsNeitherFlippedNorMirrored) {
  std::string dir = Folder("map");
  unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  ASSERT_TRUE(stbi_write_png((dir + "/quad.png").c_str(), 2, 2, 3, texels, 6));
  WriteFile(dir + "/quad.3ds", SceneFile({MaterialChunk("Map", 128, 128, 128, "quad.png"),
                                          MeshChunk(FrontSquare("Quad", 0, -1, 1, "Map"))}));
  for (const char* filter : {"nearest", "bilinear"}) {
    RunResult run = RunRender({"--view", "front", "--filter", filter, "--size", "100x100", "map/quad.3ds", "-o", "map/quad.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    Picture p = ReadPicture(dir + "/quad.png");
    EXPECT_TRUE(IsRed(p.At(25, 25))) << filter;
    EXPECT_TRUE(IsGreen(p.At(75, 25))) << filter;
    EXPECT_TRUE(IsBlue(p.At(25, 75))) << filter;
  }
}

// ---- Framing --------------------------------------------------------------------

// Every vertex of the shipped sample and of the real files, projected here
// from the chosen view's eye, axes and focal lengths, lies inside the
// picture less 5 % on each side, and some vertex comes within a pixel of
// that margin (the framing is tight) for every view; the picture itself has
// nothing drawn outside the margin.
TEST(RenderFraming, EveryVertexInsideTheMarginOnSampleAndRealFiles) {
  std::vector<std::string> files = {MESHPEEK_SOURCE_DIR "/samples/box.3ds", MESHPEEK_SOURCE_DIR "/samples/scene.3ds"};
  const std::string real = "/usr/share/assimp/models/3DS";
  if (DIR* d = opendir(real.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && (name.substr(name.size() - 4) == ".3ds" || name.substr(name.size() - 4) == ".3DS")) {
        files.push_back(real + "/" + name);
      }
    }
    closedir(d);
  }
  ASSERT_GE(files.size(), 2u) << "the real files come with assimp-testmodels";
  const int w = 240, h = 160;
  for (const std::string& file : files) {
    meshpeek::LoadOptions options{};
    options.WholeScene = true;
    meshpeek::LoadResult load = meshpeek::LoadFile(file.c_str(), options);
    ASSERT_NE(load.Scene, nullptr) << file;
    std::vector<std::string> warnings;
    meshpeek::render::InputRequest request;  // as the program renders by default: posed at the start frame
    request.pose.frame = meshpeek::tools::StartFrameOf(*load.Scene, load.Whole);
    meshpeek::render::RenderInput input = meshpeek::render::InputFromScene(*load.Scene, load.Whole, file, request, warnings);
    meshpeek::render::Bounds bounds = meshpeek::render::BoundsOf(input);
    struct Named {
      const char* name;
      meshpeek::render::View view;
    };
    const Named views[] = {{"automatic", meshpeek::render::AutomaticView(bounds, w, h)},
                           {"front", meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Front, bounds, w, h)},
                           {"top", meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Top, bounds, w, h)},
                           {"side", meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Side, bounds, w, h)},
                           {"iso", meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Iso, bounds, w, h)}};
    for (const Named& v : views) {
      // Where p lands, in pixels: camera coordinates from the view's eye and
      // axes, then the perspective division (or none) and the viewport.
      auto project = [&](const meshpeek::render::Vec3& p, double& px, double& py) {
        double dx = p.x - v.view.eye.x, dy = p.y - v.view.eye.y, dz = p.z - v.view.eye.z;
        double cx = dx * v.view.right.x + dy * v.view.right.y + dz * v.view.right.z;
        double cy = dx * v.view.up.x + dy * v.view.up.y + dz * v.view.up.z;
        double cz = dx * v.view.forward.x + dy * v.view.forward.y + dz * v.view.forward.z;
        double nx = cx * v.view.focalX, ny = cy * v.view.focalY;
        if (v.view.perspective) nx /= cz, ny /= cz;
        px = (nx + 1) / 2 * w, py = (1 - ny) / 2 * h;
        return !v.view.perspective || cz > 0;
      };
      double slack = 1e30;  // the least distance of a vertex to the margin
      for (const meshpeek::render::Vec3& p : input.positions) {
        double px, py;
        ASSERT_TRUE(project(p, px, py)) << file << " " << v.name << ": a vertex behind the eye";
        ASSERT_GE(px, 0.05 * w - 1e-3) << file << " " << v.name;
        ASSERT_LE(px, 0.95 * w + 1e-3) << file << " " << v.name;
        ASSERT_GE(py, 0.05 * h - 1e-3) << file << " " << v.name;
        ASSERT_LE(py, 0.95 * h + 1e-3) << file << " " << v.name;
        slack = std::min({slack, px - 0.05 * w, 0.95 * w - px, py - 0.05 * h, 0.95 * h - py});
      }
      // Tight: some corner of the bounds touches the margin.
      double cornerSlack = 1e30;
      for (int i = 0; i < 8; ++i) {
        meshpeek::render::Vec3 corner{i & 1 ? bounds.max.x : bounds.min.x, i & 2 ? bounds.max.y : bounds.min.y,
                              i & 4 ? bounds.max.z : bounds.min.z};
        double px, py;
        project(corner, px, py);
        cornerSlack = std::min({cornerSlack, px - 0.05 * w, 0.95 * w - px, py - 0.05 * h, 0.95 * h - py});
      }
      EXPECT_LT(cornerSlack, 0.5) << file << " " << v.name;
      EXPECT_GE(cornerSlack, -1e-3) << file << " " << v.name;
      EXPECT_GE(slack, -1e-3) << file << " " << v.name;
    }
    // What the program draws: nothing outside the margin (rounded outwards by a pixel).
    for (const char* view : {"--view=front", "--view=iso", "--view=top"}) {
      RunResult run = RunRender({view, "--size", "240x160", file, "-o", "framed.png"});
      ASSERT_EQ(run.status, 0) << file << run.err;
      Region drawn = Find(ReadPicture("framed.png"), [](const uint8_t* c) { return !IsBackground(c); });
      ASSERT_GT(drawn.count, 0) << file;
      EXPECT_GE(drawn.minX, int(0.05 * w) - 1) << file << view;
      EXPECT_LE(drawn.maxX, int(0.95 * w)) << file << view;
      EXPECT_GE(drawn.minY, int(0.05 * h) - 1) << file << view;
      EXPECT_LE(drawn.maxY, int(0.95 * h)) << file << view;
    }
  }
}

// The texture shipped beside samples/scene.3ds, read with stb_image: 64x64,
// the texels the generator's rule gives, worked out by hand (bands 8 rows
// high lifted by t (32 - t) / 40 rows at column t of each 32: deep blue
// (40, 90, 170) in even bands, foam (220, 235, 250) in odd ones).
TEST(RenderSamples, ShippedWavesTextureHoldsTheWavesTheSceneNames) {
  Picture map = ReadPicture(MESHPEEK_SOURCE_DIR "/samples/WAVES.BMP");
  ASSERT_EQ(map.width, 64);
  ASSERT_EQ(map.height, 64);
  struct Texel {
    int x, y;
    bool foam;
  };
  const Texel texels[] = {{0, 0, false}, {0, 7, false}, {0, 8, true},   {0, 15, true},  {0, 16, false},
                          {16, 1, false}, {16, 2, true}, {16, 9, true}, {16, 10, false}, {63, 63, true},
                          {31, 7, false}, {31, 8, true}, {47, 63, false}, {47, 57, true}};
  for (const Texel& t : texels) {
    const uint8_t* c = map.At(t.x, t.y);
    std::array<int, 3> want = t.foam ? std::array<int, 3>{220, 235, 250} : std::array<int, 3>{40, 90, 170};
    EXPECT_EQ((std::array<int, 3>{c[0], c[1], c[2]}), want) << "texel " << t.x << ", " << t.y;
  }
}

// A newcomer's first picture: samples/scene.3ds through its camera at the
// start frame holds every vertex of the posed scene inside the picture (the
// ground's corners too), and its textured ground shows the map found
// beside it (no warning): foam and deep-blue texels, the map at 80 % over
// the material's blue.
TEST(RenderSamples, SampleSceneCameraFramesTheSceneAndItsGroundShowsTheWaves) {
  const std::string file = MESHPEEK_SOURCE_DIR "/samples/scene.3ds";
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::LoadResult load = meshpeek::LoadFile(file.c_str(), options);
  ASSERT_NE(load.Scene, nullptr);
  std::vector<std::string> warnings;
  meshpeek::render::InputRequest request;
  request.pose.frame = meshpeek::tools::StartFrameOf(*load.Scene, load.Whole);
  request.camera = "first";
  meshpeek::render::RenderInput input = meshpeek::render::InputFromScene(*load.Scene, load.Whole, file, request, warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  ASSERT_EQ(input.cameras.size(), 1u);
  ASSERT_EQ(input.textures.size(), 1u);
  const int size = 512;
  meshpeek::render::View view = meshpeek::render::CameraView(input.cameras[0], meshpeek::render::BoundsOf(input), size, size);
  for (const meshpeek::render::Vec3& p : input.positions) {
    meshpeek::render::Projected at = meshpeek::render::Project(view, size, size, p);
    EXPECT_GT(at.depth, 0);
    EXPECT_GE(at.x, 0.02 * size) << p.x << " " << p.y << " " << p.z;
    EXPECT_LE(at.x, 0.98 * size) << p.x << " " << p.y << " " << p.z;
    EXPECT_GE(at.y, 0.02 * size) << p.x << " " << p.y << " " << p.z;
    EXPECT_LE(at.y, 0.98 * size) << p.x << " " << p.y << " " << p.z;
  }
  RunResult run = RunRender({"--camera", "first", file, "-o", "sample_scene.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Picture p = ReadPicture("sample_scene.png");
  // Foam: about (176, 188, 251) before the light, deep blue (32, 72, 187).
  long foam = Find(p, [](const uint8_t* c) { return c[0] > 110 && c[2] > c[0] + 30; }).count;
  long deep = Find(p, [](const uint8_t* c) { return c[0] < 50 && c[2] > c[0] + 90; }).count;
  EXPECT_GT(foam, 5000);
  EXPECT_GT(deep, 5000);
}

// ---- The renderer's own rules, on its input record ------------------------------

meshpeek::render::RenderInput OneTriangle(bool twoSided, bool facingViewer) {
  meshpeek::render::RenderInput in;
  in.positions = {{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}};  // counter-clockwise seen from -Y
  if (!facingViewer) std::swap(in.positions[1], in.positions[2]);
  in.normals = {{0, facingViewer ? -1.0f : 1.0f, 0}};
  meshpeek::render::Surface s;
  s.red = 1, s.green = 0, s.blue = 0, s.twoSided = twoSided;
  in.surfaces = {s};
  in.triangles = {{{0, 1, 2}, {0, 0, 0}, 0}};
  return in;
}

// By default the back of a one-sided face is drawn, lit from its own side
// and at 0.8 of its brightness; with cull (the strict material rule) only
// two-sided surfaces show their backs. A two-sided back is lit as its front.
TEST(RenderCore, BackFacesAreDrawnDarkerUnlessCulledTwoSidedAlwaysAlike) {
  auto centre = [](const meshpeek::render::Image& image) { return &image.rgb[(32 * 64 + 32) * 3]; };
  for (bool cull : {false, true}) {
    meshpeek::render::RenderOptions options;
    options.width = options.height = 64;
    options.cull = cull;
    for (bool twoSided : {false, true}) {
      meshpeek::render::RenderInput front = OneTriangle(twoSided, true), back = OneTriangle(twoSided, false);
      meshpeek::render::View view = meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Front, meshpeek::render::BoundsOf(front), 64, 64);
      meshpeek::render::Image seenFront = meshpeek::render::Render(front, view, options);
      meshpeek::render::RenderStats stats;
      meshpeek::render::Image seenBack = meshpeek::render::Render(back, view, options, &stats);
      std::string what = std::string(cull ? "cull, " : "") + (twoSided ? "two-sided" : "one-sided");
      EXPECT_TRUE(IsRed(centre(seenFront))) << what;
      if (twoSided) {
        EXPECT_EQ(centre(seenBack)[0], centre(seenFront)[0]) << what;
      } else if (cull) {
        EXPECT_TRUE(IsBackground(centre(seenBack))) << what;
        EXPECT_EQ(stats.pixels, 0u) << what;
      } else {
        EXPECT_NEAR(centre(seenBack)[0], 0.8 * centre(seenFront)[0], 1.0) << what;
        EXPECT_GT(stats.pixels, 0u) << what;
      }
    }
  }
}

// A ground plane far wider than the view, under a camera looking level:
// part of it lies behind the camera and far outside the picture, so it is
// clipped at the near plane and the guard band; the horizon is the middle
// row.
// Opaque, and transparent (its covering pass clips the same way): then
// every pixel below the horizon is the grey ground blended half over the
// background, lit by the light's n . l = 0.5 / |(-0.15, -0.85, 0.5)|.
TEST(RenderCore, GroundReachingBehindTheCameraIsClippedNotLost) {
  for (float opacity : {1.0f, 0.5f}) {
    meshpeek::render::RenderInput in;
    const float big = 1e5f;
    in.positions = {{-big, -big, 0}, {big, -big, 0}, {big, big, 0}, {-big, big, 0}};
    in.normals = {{0, 0, 1}};
    in.surfaces = {meshpeek::render::Surface{}};
    in.surfaces[0].opacity = opacity;
    in.triangles = {{{0, 1, 2}, {0, 0, 0}, 0}, {{0, 2, 3}, {0, 0, 0}, 0}};
    meshpeek::render::SceneCamera camera{"Level", {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 54.4f};
    meshpeek::render::View view = meshpeek::render::CameraView(camera, meshpeek::render::BoundsOf(in), 80, 60);
    meshpeek::render::RenderOptions options;
    options.width = 80, options.height = 60;
    meshpeek::render::Image image = meshpeek::render::Render(in, view, options);
    const double lit = 0.7 * 255 * (0.25 + 0.75 * 0.5 / std::sqrt(0.15 * 0.15 + 0.85 * 0.85 + 0.5 * 0.5));
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 80; ++x) {
        const uint8_t* c = &image.rgb[(size_t(y) * 80 + size_t(x)) * 3];
        if (y < 29) {
          ASSERT_TRUE(IsBackground(c)) << x << "," << y << " opacity " << opacity;
        }
        if (y > 30) {
          ASSERT_FALSE(IsBackground(c)) << x << "," << y << " opacity " << opacity;
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(c[k], Over(meshpeek::render::kBackground[k], lit, opacity), 1) << x << "," << y << " opacity " << opacity;
        }
      }
    }
  }
}

// The same ground reaching 1e37 (a tenth of a float's range): the clipping's
// distances (the guard band times w) and the corners it makes passed a
// float's range, and the ground was lost; the picture is the near ground's.
TEST(RenderCore, GroundReachingAFloatsLimitIsClippedLikeANearerOne) {
  auto picture = [](float big) {
    meshpeek::render::RenderInput in;
    in.positions = {{-big, -big, 0}, {big, -big, 0}, {big, big, 0}, {-big, big, 0}};
    in.normals = {{0, 0, 1}};
    in.surfaces = {meshpeek::render::Surface{}};
    in.triangles = {{{0, 1, 2}, {0, 0, 0}, 0}, {{0, 2, 3}, {0, 0, 0}, 0}};
    meshpeek::render::SceneCamera camera{"Level", {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 54.4f};
    meshpeek::render::Bounds near;
    near.min = {-1e5f, -1e5f, 0}, near.max = {1e5f, 1e5f, 0};
    meshpeek::render::View view = meshpeek::render::CameraView(camera, near, 80, 60);
    meshpeek::render::RenderOptions options;
    options.width = 80, options.height = 60;
    return meshpeek::render::Render(in, view, options);
  };
  meshpeek::render::Image far = picture(1e37f);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const uint8_t* c = &far.rgb[(size_t(y) * 80 + size_t(x)) * 3];
      if (y < 29) {
        ASSERT_TRUE(IsBackground(c)) << x << "," << y;
      }
      if (y > 30) {
        ASSERT_FALSE(IsBackground(c)) << x << "," << y;
      }
    }
  }
}

// Two triangles sharing an edge cover every pixel of their square once:
// none is left empty along the diagonal, whatever the square's size.
TEST(RenderCore, TrianglesSharingAnEdgeLeaveNoGap) {
  for (int size : {7, 64, 333}) {
    meshpeek::render::RenderInput in;
    in.positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    in.normals = {{0, -1, 0}};
    in.surfaces = {meshpeek::render::Surface{}};
    in.triangles = {{{0, 1, 2}, {0, 0, 0}, 0}, {{0, 2, 3}, {0, 0, 0}, 0}};
    meshpeek::render::View view = meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Front, meshpeek::render::BoundsOf(in), size, size);
    meshpeek::render::RenderOptions options;
    options.width = options.height = size;
    meshpeek::render::Image image = meshpeek::render::Render(in, view, options);
    int lo = int(std::ceil(0.05 * size + 0.5)), hi = int(std::floor(0.95 * size - 1.5));
    for (int y = lo; y <= hi; ++y) {
      for (int x = lo; x <= hi; ++x) {
        ASSERT_FALSE(IsBackground(&image.rgb[(size_t(y) * size_t(size) + size_t(x)) * 3])) << size << ": " << x << "," << y;
      }
    }
  }
}

// ---- The program: files, output, exit status ---------------------------------------

TEST(RenderProgram, PictureCarriesItsSourceAndTheToolsVersion) {
  WriteFile("box.3ds", SampleBoxScene());
  RunResult run = RunRender({"box.3ds", "--size", "123x45", "-o", "box.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture("box.png");
  EXPECT_EQ(p.width, 123);
  EXPECT_EQ(p.height, 45);
  std::map<std::string, std::string> text = TextChunks("box.png");
  EXPECT_EQ(text["Source"], "box.3ds");
  EXPECT_EQ(text["Software"], std::string("meshpeek-render ") + MESHPEEK_VERSION);
  RunResult version = RunRender({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("meshpeek-render ") + MESHPEEK_VERSION + "\n");
  RunResult help = RunRender({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--frame N"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--pose mesh"), std::string::npos) << help.out;
}

// -o - is standard output; a picture over an existing one leaves no
// temporary beside it.
TEST(RenderProgram, DashWritesThePictureToStandardOutput) {
  WriteFile("box.3ds", SampleBoxScene());
  RunResult file = RunRender({"box.3ds", "--size", "64x48", "-o", "box.png"});
  ASSERT_EQ(file.status, 0) << file.err;
  RunResult again = RunRender({"box.3ds", "--size", "64x48", "-o", "box.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  RunResult piped = RunRender({"box.3ds", "--size", "64x48", "-o", "-"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, ReadFileText("box.png"));
  EXPECT_EQ(piped.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(RenderProgram, ExitStatusAndCauseOnStandardError) {
  WriteFile("good.3ds", SampleBoxScene());
  WriteFile("notes.3ds", File({C(0x6F6E)}));
  WriteFile("damaged.3ds", File({C(kMain, {C(kEditor, {MeshChunk(Box("Cube", {0, 0, 0}, {1, 1, 1}, "")),
                                                       WithLength(C(kObjectBlock, Bytes().Str("Cut")), 400)})})}));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> inError;  // texts that standard error must hold
  };
  const Case cases[] = {
      {{"missing.3ds", "-o", "out.png"}, 1, {"missing.3ds", "No such file or directory"}},
      // A folder is searched for .3ds files: a picture each, so -o names a folder.
      {{".", "-o", "out.png"}, 2, {"out.png", "folder"}},
      {{"notes.3ds", "-o", "out.png"}, 1, {"notes.3ds", "Not a 3DS file"}},
      {{"good.3ds", "-o", "no/such/folder/out.png"}, 1, {"no/such/folder/out.png", "No such file or directory"}},
      {{"good.3ds", "--camera", "Nobody", "-o", "out.png"}, 1, {"good.3ds", "no camera named Nobody"}},
      {{"damaged.3ds", "-o", "out.png"}, 0, {"damaged.3ds", "warning", "damaged", "1 load warning: "}},
      {{"good.3ds", "--frame", "10.5", "-o", "out.png"}, 0, {}},
      {{"good.3ds", "--pose", "mesh", "-o", "out.png"}, 0, {}},
      {{"good.3ds", "--frame", "ten", "-o", "out.png"}, 2, {"--frame"}},
      {{"good.3ds", "--frame", "inf", "-o", "out.png"}, 2, {"--frame"}},
      {{"good.3ds", "--pose", "posed", "-o", "out.png"}, 2, {"--pose"}},
      {{"good.3ds", "--pose", "mesh", "--frame", "3", "-o", "out.png"}, 2, {"exclude"}},
      {{}, 2, {"usage"}},
      {{"good.3ds"}, 0, {}},  // the picture beside it: good.png
      {{"--sheet", "good.3ds"}, 2, {"-o"}},
      {{"good.3ds", "good.3ds", "-o", "out.png"}, 2, {"--sheet"}},
      {{"good.3ds", "--size", "0x10", "-o", "out.png"}, 2, {"--size"}},
      {{"good.3ds", "--view", "back", "-o", "out.png"}, 2, {"--view"}},
      {{"good.3ds", "--camera", "first", "--view", "top", "-o", "out.png"}, 2, {"exclude"}},
      {{"good.3ds", "--bogus", "-o", "out.png"}, 2, {"--bogus"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    RunResult run = RunRender(c.args);
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
    for (const std::string& text : c.inError) EXPECT_NE(run.err.find(text), std::string::npos) << line << "\n" << run.err;
  }
  // A damaged file is drawn from what was decoded: the cube before the cut.
  RunResult run = RunRender({"damaged.3ds", "-o", "damaged.png"});
  ASSERT_EQ(run.status, 0);
  EXPECT_GT(Find(ReadPicture("damaged.png"), [](const uint8_t* c) { return !IsBackground(c); }).count, 1000);
}

// ---- Contact sheets ------------------------------------------------------------------

// A folder holding .3ds files in three letter cases (one in a subfolder),
// a file of another kind and one that is not a .3DS file: one tile per .3ds
// file in name order, the broken one shown in the failure colour, exit 1.
TEST(RenderSheet, OneTilePerFileFoundRecursivelyWithFailuresShown) {
  std::string dir = Folder("sheet");
  Folder(dir + "/sub");
  WriteFile(dir + "/a.3ds", SceneFile({MaterialChunk("Red", 255, 0, 0), MeshChunk(Box("A", {0, 0, 0}, {1, 1, 1}, "Red"))}));
  WriteFile(dir + "/b.3DS", SceneFile({MaterialChunk("Blue", 0, 0, 255), MeshChunk(Box("B", {0, 0, 0}, {1, 1, 1}, "Blue"))}));
  WriteFile(dir + "/sub/c.3Ds", File({C(0x6F6E)}));
  WriteFile(dir + "/notes.txt", SampleBoxScene());
  for (const char* font : {"", "/no/such/font.ttf"}) {
    RunResult run = RunRender({"--sheet", "--size", "64x64", "--columns", "2", dir, "-o", "sheet.png"}, *font ? font : nullptr);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("sheet/sub/c.3Ds: error: Not a 3DS file"), std::string::npos) << run.err;
    size_t fontWarnings = 0;
    for (size_t at = run.err.find("no font"); at != std::string::npos; at = run.err.find("no font", at + 1)) ++fontWarnings;
    EXPECT_EQ(fontWarnings, *font ? 1u : 0u) << run.err;
    Picture p = ReadPicture("sheet.png");
    // Two columns, two rows of 64-pixel tiles, each with a 16-pixel label
    // strip, 6 pixels apart and from the edges.
    ASSERT_EQ(p.width, 6 + 2 * (64 + 6));
    ASSERT_EQ(p.height, 6 + 2 * (64 + 16 + 6));
    EXPECT_TRUE(IsRed(p.At(6 + 32, 6 + 32)));                 // a.3ds
    EXPECT_TRUE(IsBlue(p.At(6 + 70 + 32, 6 + 32)));           // b.3DS
    const uint8_t* failed = p.At(6 + 62, 6 + 86 + 62);         // sub/c.3Ds: the failure colour
    EXPECT_TRUE(failed[0] > 2 * failed[1] && failed[0] > 2 * failed[2]) << int(failed[0]);
    // Labels: light text in the strip under the first tile, with a font only.
    Region label = Find(p, [&](const uint8_t* c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; });
    if (*font) {
      EXPECT_EQ(label.count, 0);
    } else {
      EXPECT_GT(label.count, 10);
    }
  }
}


// ---- Materials, sides and smoothing, from the whole scene ---------------------------

enum : uint16_t {
  kMaterialDiffuse = 0xA020,
  kMaterialTwoSided = 0xA081,
  kMaterialTransparency = 0xA050,
  kMapTiling = 0xA351,
  kMapUScale = 0xA354,
  kMapUOffset = 0xA358,
  kSmoothingGroups = 0x4150,
  kObjectHiddenFlag = 0x4010,
};

// A material from its parts: the name first, then `parts` in order.
Chunk MaterialOf(const std::string& name, std::vector<Chunk> parts) {
  parts.insert(parts.begin(), C(kMaterialName, Bytes().Str(name)));
  return C(kMaterialBlock, parts);
}

Chunk ByteColour(uint16_t id, uint8_t r, uint8_t g, uint8_t b) { return C(id, {C(kByteColor, Bytes().U8(r).U8(g).U8(b))}); }

// What the renderer's light model gives a surface of colour `byte` (0..255)
// whose normal is `n`, seen in a view with axes `right`, `up`, `forward`:
// the light comes from -0.15 right + 0.5 up - 0.85 forward (normalised);
// intensity 0.25 + 0.75 max(0, n . light); the byte is rounded.
int LitByte(double byte, P3 n, P3 right, P3 up, P3 forward) {
  double l[3], length = 0;
  for (int i = 0; i < 3; ++i) {
    l[i] = -0.15 * right[i] + 0.5 * up[i] - 0.85 * forward[i];
    length += l[i] * l[i];
  }
  double dot = 0;
  for (int i = 0; i < 3; ++i) dot += n[i] * l[i] / std::sqrt(length);
  double intensity = 0.25 + 0.75 * std::max(0.0, dot);
  return int(std::floor(std::min(1.0, byte / 255 * intensity) * 255 + 0.5));
}

// The front view: looking along +Y, +X to the right, +Z up.
constexpr P3 kFrontRight{1, 0, 0}, kFrontUp{0, 0, 1}, kFrontForward{0, 1, 0};

// A square facing the front view is drawn in its material's diffuse colour;
// without one (or with a black one) in its ambient colour; with neither, and
// without a material, in neutral grey (0.7). Each pixel is what the light
// model gives that colour on a face whose normal is -Y.
TEST(RenderMaterials, FacesTakeTheDiffuseColourThenTheAmbientThenGrey) {
  struct Case {
    const char* what;
    std::vector<Chunk> parts;  // of the material "Paint"; none at all for an empty list
    std::array<double, 3> expected;  // 0..255
  };
  const Case cases[] = {
      {"diffuse and another ambient", {ByteColour(kMaterialAmbient, 0, 255, 0), ByteColour(kMaterialDiffuse, 200, 40, 10)}, {200, 40, 10}},
      {"diffuse first", {ByteColour(kMaterialDiffuse, 30, 90, 250), ByteColour(kMaterialAmbient, 255, 0, 0)}, {30, 90, 250}},
      {"ambient only", {ByteColour(kMaterialAmbient, 250, 120, 0)}, {250, 120, 0}},
      {"black diffuse", {ByteColour(kMaterialAmbient, 0, 128, 255), ByteColour(kMaterialDiffuse, 0, 0, 0)}, {0, 128, 255}},
      {"both black", {ByteColour(kMaterialAmbient, 0, 0, 0), ByteColour(kMaterialDiffuse, 0, 0, 0)}, {178.5, 178.5, 178.5}},
      {"no material", {}, {178.5, 178.5, 178.5}},
  };
  std::string dir = Folder("paint");
  for (const Case& c : cases) {
    std::vector<Chunk> editor;
    if (!c.parts.empty()) editor.push_back(MaterialOf("Paint", c.parts));
    editor.push_back(MeshChunk(FrontSquare("Square", 0, -1, 1, c.parts.empty() ? "" : "Paint")));
    WriteFile(dir + "/square.3ds", SceneFile(editor));
    RunResult run = RunRender({"--view", "front", "--size", "64x64", "paint/square.3ds", "-o", "paint/square.png"});
    ASSERT_EQ(run.status, 0) << c.what << run.err;
    Picture p = ReadPicture(dir + "/square.png");
    ASSERT_EQ(p.width, 64) << c.what;
    for (int k = 0; k < 3; ++k) {
      int expected = LitByte(c.expected[k], {0, -1, 0}, kFrontRight, kFrontUp, kFrontForward);
      EXPECT_NEAR(p.At(32, 32)[k], expected, 1) << c.what << " channel " << k;
      EXPECT_NEAR(p.At(10, 50)[k], expected, 1) << c.what << " channel " << k;
    }
  }
}

// A square whose front faces away from the front view: drawn only when its
// material is two-sided, and then lit as if it faced the viewer (its normal
// turned round); facing the viewer it is drawn either way.
// A flat one-sided square seen from its back: drawn at 0.8 of its lit
// colour by default; with --cull nothing is drawn, which is a warning and
// exit status 1 (the empty picture still written).
TEST(RenderMaterials, BackFacesShowDarkerByDefaultAndOnlyOnTwoSidedMaterialsWithCull) {
  std::string dir = Folder("sides");
  for (bool cull : {false, true}) {
    for (bool twoSided : {false, true}) {
      for (bool facingViewer : {true, false}) {
        MeshSpec square = FrontSquare("Square", 0, -1, 1, "Paint");
        if (!facingViewer) square.faces = {{0, 2, 1}, {0, 3, 2}};
        std::vector<Chunk> parts = {ByteColour(kMaterialDiffuse, 240, 20, 20)};
        if (twoSided) parts.push_back(C(kMaterialTwoSided));
        WriteFile(dir + "/square.3ds", SceneFile({MaterialOf("Paint", parts), MeshChunk(square)}));
        std::vector<std::string> args = {"--view", "front", "--size", "64x64", "sides/square.3ds", "-o", "sides/square.png"};
        if (cull) args.push_back("--cull");
        RunResult run = RunRender(args);
        std::string what = std::string(cull ? "--cull, " : "") + (twoSided ? "two-sided" : "one-sided") +
                           (facingViewer ? ", front" : ", back");
        Picture p = ReadPicture(dir + "/square.png");
        double lit = LitByte(240, {0, -1, 0}, kFrontRight, kFrontUp, kFrontForward);
        if (!twoSided && !facingViewer && cull) {
          EXPECT_EQ(run.status, 1) << what;
          EXPECT_NE(run.err.find("nothing was drawn"), std::string::npos) << what << ": " << run.err;
          EXPECT_EQ(Find(p, [](const uint8_t* c) { return !IsBackground(c); }).count, 0) << what;
          continue;
        }
        ASSERT_EQ(run.status, 0) << what << ": " << run.err;
        double expected = !twoSided && !facingViewer ? 0.8 * lit : lit;
        EXPECT_NEAR(p.At(32, 32)[0], expected, 1.5) << what;
      }
    }
  }
}

// The side of a cylinder about Z (radius 1, z from 0 to 2) with eight
// segments, vertex k at angle 45k degrees, neighbouring segments sharing
// their vertices. In the front view of 200x200 it spans 90 pixels per unit
// from x = 10 to 190, and its faces meet at columns 100 - 63.6, 100 and
// 100 + 63.6. Faceted (smoothing mask 0, or no smoothing list) every face
// is one flat colour with a step at each boundary; smoothed (all faces in
// group 1) the colour changes continuously: no step at the boundary, a
// change within a face.
TEST(RenderMaterials, SmoothingGroupsShadeSmoothlyAcrossFacesMaskZeroIsFaceted) {
  MeshSpec cylinder{"Cylinder", {}, {}, "White", {}};
  const double pi = 3.14159265358979;
  for (int ring = 0; ring < 2; ++ring) {
    for (int k = 0; k < 8; ++k) {
      cylinder.vertices.push_back({float(std::cos(k * pi / 4)), float(std::sin(k * pi / 4)), float(2 * ring)});
    }
  }
  for (uint16_t k = 0; k < 8; ++k) {
    uint16_t next = uint16_t((k + 1) % 8);
    cylinder.faces.push_back({k, next, uint16_t(8 + next)});  // counter-clockwise seen from outside
    cylinder.faces.push_back({k, uint16_t(8 + next), uint16_t(8 + k)});
  }
  // The face left of column 100 is segment 5 (vertices 5 and 6), the one
  // right of it segment 6.
  struct Case {
    const char* what;
    int groups;        // -1: no smoothing list; else every face's mask ...
    int flatSegment;   // ... but this segment's faces have mask 0 (-1: none)
    bool smooth;       // everything smooth; else segment 5 flat with a step at column 100
    bool rightVaries;  // segment 6 smoothed with segment 7
  };
  const Case cases[] = {{"group 1", 1, -1, true, true},
                        {"groups 0", 0, -1, false, false},
                        {"no list", -1, -1, false, false},
                        {"group 1 but segment 5", 1, 5, false, true}};
  std::string dir = Folder("cylinder");
  for (const Case& c : cases) {
    Chunk mesh = MeshChunk(cylinder);
    if (c.groups >= 0) {
      Bytes masks;
      for (size_t f = 0; f < cylinder.faces.size(); ++f) masks.U32(int(f / 2) == c.flatSegment ? 0 : uint32_t(c.groups));
      mesh.Children[0].Children.back().Children.push_back(C(kSmoothingGroups, masks));  // inside the face list
    }
    WriteFile(dir + "/cylinder.3ds", SceneFile({MaterialOf("White", {ByteColour(kMaterialDiffuse, 255, 255, 255)}), mesh}));
    RunResult run = RunRender({"--view", "front", "--size", "200x200", "cylinder/cylinder.3ds", "-o", "cylinder/cylinder.png"});
    ASSERT_EQ(run.status, 0) << c.what << run.err;
    Picture p = ReadPicture(dir + "/cylinder.png");
    ASSERT_EQ(p.width, 200);
    auto at = [&](int x) { return int(p.At(x, 100)[0]); };
    // Across the boundary at column 100 (face normals at -112.5 and -67.5
    // degrees), and within the face right of it, from column 110 to 150.
    int step = std::abs(at(100) - at(99));
    int within = std::abs(at(150) - at(110));
    auto flat = [&](double degrees) {
      P3 n{float(std::cos(degrees * pi / 180)), float(std::sin(degrees * pi / 180)), 0};
      return LitByte(255, n, kFrontRight, kFrontUp, kFrontForward);
    };
    if (c.smooth) {
      EXPECT_LE(step, 2) << c.what;
      for (int x = 40; x < 160; ++x) EXPECT_LE(std::abs(at(x + 1) - at(x)), 3) << c.what << " at " << x;
    } else {
      EXPECT_NEAR(at(99), flat(-112.5), 1) << c.what;
      EXPECT_GT(step, 10) << c.what;
      for (int x = 40; x < 96; ++x) EXPECT_NEAR(at(x), flat(-112.5), 1) << c.what << " at " << x;
    }
    if (c.rightVaries) {
      EXPECT_GT(within, 10) << c.what;
    } else {
      EXPECT_NEAR(at(100), flat(-67.5), 1) << c.what;
      EXPECT_LE(within, 1) << c.what;  // the quad's two triangles: one plane, up to rounding
    }
  }
}

// A quad in the plane y = `y` facing -Y (towards a front view), x from x0
// to x1 and z from z0 to z1.
MeshSpec FrontQuad(const std::string& name, float y, float x0, float x1, float z0, float z1, const std::string& material) {
  return {name, {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, {{0, 1, 2}, {0, 2, 3}}, material, {}};
}

// The lit value of a face of colour `byte` facing the front view, unrounded.
double LitFacingFront(double byte) {
  double l[3] = {-0.15, -0.85, 0.5};  // -0.15 right + 0.5 up - 0.85 forward, in file axes
  double dot = -l[1] / std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  return std::min(255.0, byte * (0.25 + 0.75 * dot));
}

// Two transparent panes in front of an opaque one, seen from the front:
// pane Red (opacity 0.5) over x -1.5..0.5, pane Green (opacity 0.6) over
// x -0.5..1.5, the opaque grey square over x -1..1, all z -1..1. Every pane
// shows, each blended over what lies behind it, farthest first, whatever
// the order of the panes in the file and whichever pane is nearer; behind
// the grey square the panes do not show. The 96x64 front view frames x
// -1.5..1.5 and z -1..1 at 28.8 pixels per unit about pixel (48, 32).
TEST(RenderMaterials, TransparentPanesBlendFarthestFirstOverTheOpaqueFaces) {
  const double alphaRed = 0.5, alphaGreen = 0.6;
  const double grey = LitFacingFront(200), red = LitFacingFront(250), green = LitFacingFront(230);
  const int backdrop[3] = {meshpeek::render::kBackground[0], meshpeek::render::kBackground[1],
                           meshpeek::render::kBackground[2]};
  std::string dir = Folder("panes");
  for (bool redNearer : {false, true}) {
    for (bool redFirstInFile : {false, true}) {
      MeshSpec redPane = FrontQuad("RedPane", redNearer ? 0.0f : 1.0f, -1.5f, 0.5f, -1, 1, "Red");
      MeshSpec greenPane = FrontQuad("GreenPane", redNearer ? 1.0f : 0.0f, -0.5f, 1.5f, -1, 1, "Green");
      std::vector<Chunk> editor = {
          MaterialOf("Grey", {ByteColour(kMaterialDiffuse, 200, 200, 200)}),
          MaterialOf("Red", {ByteColour(kMaterialDiffuse, 250, 0, 0), C(kMaterialTransparency, {C(kWordValue, Bytes().U16(50))})}),
          MaterialOf("Green", {ByteColour(kMaterialDiffuse, 0, 230, 0), C(kMaterialTransparency, {C(kWordValue, Bytes().U16(40))})}),
          MeshChunk(FrontQuad("Opaque", 2, -1, 1, -1, 1, "Grey"))};
      editor.push_back(MeshChunk(redFirstInFile ? redPane : greenPane));
      editor.push_back(MeshChunk(redFirstInFile ? greenPane : redPane));
      WriteFile(dir + "/panes.3ds", SceneFile(editor));
      RunResult run = RunRender({"--view", "front", "--size", "96x64", "panes/panes.3ds", "-o", "panes/panes.png"});
      std::string what = std::string(redNearer ? "red nearer" : "green nearer") + (redFirstInFile ? ", red first" : ", green first");
      ASSERT_EQ(run.status, 0) << what << ": " << run.err;
      Picture p = ReadPicture(dir + "/panes.png");
      ASSERT_EQ(p.width, 96) << what;
      // Each column's layers from the farthest: (lit colour per channel, opacity).
      struct Layer {
        double rgb[3];
        double alpha;
      };
      const Layer greyLayer{{grey, grey, grey}, 1}, redLayer{{red, 0, 0}, alphaRed}, greenLayer{{0, green, 0}, alphaGreen};
      const Layer& farPane = redNearer ? greenLayer : redLayer;
      const Layer& nearPane = redNearer ? redLayer : greenLayer;
      struct Column {
        int x;
        std::vector<const Layer*> layers;
      };
      const Column columns[] = {{12, {&redLayer}},                          // x -1.25: red over the background
                                {26, {&greyLayer, &redLayer}},              // x -0.75
                                {48, {&greyLayer, &farPane, &nearPane}},    // x 0: both panes
                                {70, {&greyLayer, &greenLayer}},            // x 0.75
                                {84, {&greenLayer}}};                       // x 1.25
      for (const Column& column : columns) {
        for (int k = 0; k < 3; ++k) {
          int expected = backdrop[k];
          for (const Layer* layer : column.layers) expected = Over(expected, layer->rgb[k], layer->alpha);
          EXPECT_NEAR(p.At(column.x, 32)[k], expected, 1) << what << ", column " << column.x << ", channel " << k;
        }
      }
    }
  }
}

// Panes behind an opaque face do not show through it, and a pane of
// opacity 1 is opaque: only the grey square's colour where it covers them.
TEST(RenderMaterials, PanesBehindAnOpaqueFaceAndOpaquePanesHideWhatIsBehind) {
  std::string dir = Folder("hidden");
  std::vector<Chunk> editor = {
      MaterialOf("Grey", {ByteColour(kMaterialDiffuse, 200, 200, 200)}),
      MaterialOf("Glass", {ByteColour(kMaterialDiffuse, 250, 0, 0), C(kMaterialTransparency, {C(kWordValue, Bytes().U16(50))})}),
      MaterialOf("Solid", {ByteColour(kMaterialDiffuse, 0, 0, 250), C(kMaterialTransparency, {C(kWordValue, Bytes().U16(0))})}),
      MeshChunk(FrontQuad("Behind", 2, -1, 1, -1, 1, "Glass")), MeshChunk(FrontQuad("Opaque", 1, -1, 1, -1, 1, "Grey")),
      MeshChunk(FrontQuad("Solid", 0, -1, 0, -1, 1, "Solid"))};
  WriteFile(dir + "/hidden.3ds", SceneFile(editor));
  RunResult run = RunRender({"--view", "front", "--size", "64x64", "hidden/hidden.3ds", "-o", "hidden/hidden.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture(dir + "/hidden.png");
  ASSERT_EQ(p.width, 64);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(p.At(48, 32)[k], std::floor(LitFacingFront(200) + 0.5), 1) << "grey, channel " << k;
    EXPECT_NEAR(p.At(16, 32)[k], std::floor(LitFacingFront(k == 2 ? 250 : 0) + 0.5), 1) << "solid, channel " << k;
  }
}

// A pane of opacity 0 (transparency 100) in front of a box, seen through a
// camera (so that the pane does not move the framing): blending it is
// picture (1 - 0) + colour 0, so the picture is byte for byte the one
// without it.
TEST(RenderMaterials, PaneOfOpacityZeroLeavesTheOpaquePictureByteForByte) {
  std::string dir = Folder("clear");
  std::vector<Chunk> opaque = {MaterialOf("Grey", {ByteColour(kMaterialDiffuse, 200, 120, 40)}),
                               MaterialOf("Clear", {ByteColour(kMaterialDiffuse, 250, 0, 0),
                                                    C(kMaterialTransparency, {C(kWordValue, Bytes().U16(100))})}),
                               MeshChunk(Box("Box", {-1, -1, -1}, {1, 1, 1}, "Grey")),
                               CameraChunk("Camera01", {3, -6, 2}, {0, 0, 0}, 0, 35)};
  std::vector<Chunk> withPane = opaque;
  withPane.push_back(MeshChunk(FrontQuad("Pane", -2, -1.5f, 1, -1.5f, 1, "Clear")));
  std::vector<uint8_t> pictures[2];
  for (int i = 0; i < 2; ++i) {
    WriteFile(dir + "/scene.3ds", SceneFile(i == 0 ? opaque : withPane));
    RunResult run = RunRender({"--camera", "first", "--size", "80x60", "clear/scene.3ds", "-o", "clear/scene.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    pictures[i] = ReadPicture(dir + "/scene.png").rgb;
  }
  ASSERT_EQ(pictures[0].size(), size_t(80 * 60 * 3));
  EXPECT_GT(Find(Picture{80, 60, pictures[0]}, [](const uint8_t* c) { return !IsBackground(c); }).count, 400);
  EXPECT_EQ(pictures[0], pictures[1]);
}

// ---- Texture maps from the whole scene -------------------------------------------------

// A 2x1 map, red left and blue right, on the front square (u from 0 at the
// left to 1 at the right) with the map's scale, offset and tiling: the
// square's quarters show, from the left, what u * scale + offset picks.
TEST(RenderTextures, MapScaleOffsetAndTilingPlaceTheMap) {
  std::string dir = Folder("tiling");
  unsigned char texels[] = {255, 0, 0, 0, 0, 255};
  ASSERT_TRUE(stbi_write_png((dir + "/halves.png").c_str(), 2, 1, 3, texels, 6));
  struct Case {
    const char* what;
    float scale, offset;
    uint16_t tiling;
    const char* quarters;  // r red, b blue, g the material's own green; c cyan, y yellow (inverted)
  };
  const Case cases[] = {
      {"as it is", 1, 0, 0, "rrbb"},
      {"scale 2, repeated", 2, 0, 0, "rbrb"},
      {"offset half", 1, 0.5f, 0, "bbrr"},
      {"scale 2, mirrored", 2, 0, 0x2, "rbbr"},
      {"scale 2, once", 2, 0, 0x10, "rbgg"},
      {"scale 2, inverted", 2, 0, 0x8, "cycy"},
  };
  auto shows = [](char colour, const uint8_t* c) {
    switch (colour) {
      case 'r': return IsRed(c);
      case 'b': return IsBlue(c);
      case 'g': return IsGreen(c);
      case 'c': return c[0] < 10 && c[1] > 100 && c[2] > 100;
      default: return c[0] > 100 && c[1] > 100 && c[2] < 10;
    }
  };
  for (const Case& c : cases) {
    Chunk map = C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str("halves.png")),
                                 C(kMapTiling, Bytes().U16(c.tiling)), C(kMapUScale, Bytes().F32(c.scale)),
                                 C(kMapUOffset, Bytes().F32(c.offset))});
    WriteFile(dir + "/quad.3ds", SceneFile({MaterialOf("Map", {ByteColour(kMaterialDiffuse, 0, 255, 0), map}),
                                            MeshChunk(FrontSquare("Quad", 0, -1, 1, "Map"))}));
    RunResult run = RunRender({"--view", "front", "--filter", "nearest", "--size", "80x80", "tiling/quad.3ds", "-o", "tiling/quad.png"});
    ASSERT_EQ(run.status, 0) << c.what << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    Picture p = ReadPicture(dir + "/quad.png");
    // The square spans columns 4 to 76: quarters of 18 columns.
    for (int q = 0; q < 4; ++q) {
      const uint8_t* pixel = p.At(4 + 9 + 18 * q, 40);
      EXPECT_TRUE(shows(c.quarters[q], pixel))
          << c.what << " quarter " << q << ": " << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
    }
  }
}

// A map named by the 8.3 short form of the long file name beside the .3DS
// file is found (the map is red, the material's colour green).
TEST(RenderTextures, MapFoundByItsShortName) {
  std::string dir = Folder("short");
  unsigned char texel[] = {255, 0, 0};
  ASSERT_TRUE(stbi_write_png((dir + "/Long Texture Name.png").c_str(), 1, 1, 3, texel, 3));
  Chunk map = C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str("LONGTE~1.PNG"))});
  WriteFile(dir + "/quad.3ds", SceneFile({MaterialOf("Map", {ByteColour(kMaterialDiffuse, 0, 255, 0), map}),
                                          MeshChunk(FrontSquare("Quad", 0, -1, 1, "Map"))}));
  RunResult run = RunRender({"--view", "front", "--size", "40x40", "short/quad.3ds", "-o", "short/quad.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(IsRed(ReadPicture(dir + "/quad.png").At(20, 20)));
}

// Maps beside the .3DS file that the texture policy refuses (the maps are
// red, the material's colour green): a link to a file outside the folder
// (drawn only with --follow-links), a TGA header declaring 16384 x 16384
// pixels, a FIFO (no file: not waited on). Each is told, and the quad
// keeps its colour.
TEST(RenderTextures, RefusedMapsLeaveTheColourAndAreTold) {
  std::string dir = Folder("refused"), outside = Folder("refused-outside");
  unsigned char texel[] = {255, 0, 0};
  ASSERT_TRUE(stbi_write_png((outside + "/red.png").c_str(), 1, 1, 3, texel, 3));
  ASSERT_EQ(symlink("../refused-outside/red.png", (dir + "/link.png").c_str()), 0);
  const uint8_t huge[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 24, 0x20};
  WriteFile(dir + "/huge.tga", std::vector<uint8_t>(huge, huge + sizeof huge));
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  struct Case {
    const char* Map;
    std::vector<std::string> More;
    const char* Told;  // "" for none: the map is drawn
  } cases[] = {
      {"LINK.PNG", {}, "texture-rejected: texture map refused/link.png is a symbolic link to a file outside"},
      {"LINK.PNG", {"--follow-links"}, ""},
      {"HUGE.TGA", {}, "texture-rejected: texture map refused/huge.tga declares 16384 x 16384 pixels"},
      {"HUGE.TGA", {"--max-image-pixels", "1K"}, "declares 16384 x 16384 pixels, more than the cap of 1024"},
      {"PIPE.PNG", {}, "texture map PIPE.PNG not found"},  // no file, so nothing is opened
  };
  for (const Case& c : cases) {
    Chunk map = C(kTextureData, {C(kWordValue, Bytes().U16(100)), C(kTextureFile, Bytes().Str(c.Map))});
    WriteFile(dir + "/quad.3ds", SceneFile({MaterialOf("Map", {ByteColour(kMaterialDiffuse, 0, 255, 0), map}),
                                            MeshChunk(FrontSquare("Quad", 0, -1, 1, "Map"))}));
    std::vector<std::string> args = {"--view", "front", "--size", "40x40", "refused/quad.3ds", "-o", "refused/quad.png"};
    args.insert(args.end(), c.More.begin(), c.More.end());
    RunResult run = RunRender(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string told = c.Told;
    EXPECT_TRUE(told.empty() ? run.err.empty() : run.err.find(told) != std::string::npos) << c.Map << ": " << run.err;
    auto picture = ReadPicture(dir + "/quad.png");
    const uint8_t* centre = picture.At(20, 20);
    EXPECT_TRUE(told.empty() ? IsRed(centre) : IsGreen(centre)) << c.Map;
  }
  EXPECT_EQ(RunRender({"--max-image-bytes", "0", "refused/quad.3ds", "-o", "refused/quad.png"}).status, 2);
}

// ---- The keyframer's pose ---------------------------------------------------------------

// A key list: its header (flags, two reserved words, the count), then per
// key its frame, no spline values, and `values`.
Chunk Keys(uint16_t id, const std::vector<std::pair<uint32_t, std::vector<float>>>& keys) {
  Bytes bytes;
  bytes.U16(0).U32(0).U32(0).U32(uint32_t(keys.size()));
  for (const auto& key : keys) {
    bytes.U32(key.first).U16(0);
    for (float v : key.second) bytes.F32(v);
  }
  return C(id, bytes);
}

// An object node: id, name with no flags and parent `parent`, pivot 0, then `more`.
Chunk ObjectNode(uint16_t id, const std::string& name, uint16_t parent, std::vector<Chunk> more) {
  std::vector<Chunk> parts = {C(kTrackNumber, Bytes().U16(id)), C(kTrackName, Bytes().Str(name).U16(0).U16(0).U16(parent)),
                              C(kTrackPivot, Bytes().F32(0).F32(0).F32(0))};
  parts.insert(parts.end(), more.begin(), more.end());
  return C(kObjectTrack, parts);
}

// The identity mesh matrix: the stored vertices are the mesh's own space.
Chunk IdentityMatrixChunk() {
  Bytes m;
  for (float f : {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) m.F32(f);
  return C(kObjectMatrix, m);
}

// A red marker square about the origin (stored there, identity matrix),
// facing the camera at (0, -10, 0) that looks at the origin with a 36 mm lens.
std::vector<Chunk> MarkerEditor() {
  MeshSpec marker{"Marker", {{-0.1f, 0, -0.1f}, {0.1f, 0, -0.1f}, {0.1f, 0, 0.1f}, {-0.1f, 0, 0.1f}}, {{0, 1, 2}, {0, 2, 3}}, "Red", {}};
  Chunk mesh = MeshChunk(marker);
  mesh.Children[0].Children.push_back(IdentityMatrixChunk());
  return {MaterialChunk("Red", 255, 0, 0), CameraChunk("Main", {0, -10, 0}, {0, 0, 0}, 0, 36), mesh};
}

// Where the camera of MarkerEditor puts the point (x, 0, z) in a w x h
// picture: NDC (x / 5, z / 5 * w / h), the tangent of half the field of view
// being 18/36.
std::pair<double, double> MarkerPixel(double x, double z, int w, int h) {
  return {w / 2.0 * (1 + x / 5), h / 2.0 * (1 - z / 5 * w / h)};
}

// The marker's node has a translation key (-2, 0, 0) at frame 0 and (2, 0, 1)
// at frame 20; the segment starts at 20. Through the still camera the
// marker's centre is where the translation at the frame puts it: by default
// (the start frame) and at --frame 20 at (2, 0, 1), at --frame 0 at
// (-2, 0, 0), and with --pose mesh where it is stored (the origin).
TEST(RenderPose, TranslationKeyMovesTheObjectByTheExpectedPixels) {
  std::string dir = Folder("moving");
  std::vector<Chunk> keyframer = {
      C(kFramesInfo, Bytes().U32(20).U32(40)),
      ObjectNode(0, "Marker", 0xFFFF, {Keys(kPositionKeys, {{0, {-2, 0, 0}}, {20, {2, 0, 1}}})})};
  WriteFile(dir + "/marker.3ds", File({C(kMain, {C(kEditor, MarkerEditor()), C(kKeyframer, keyframer)})}));
  const int w = 400, h = 300;
  struct Case {
    std::vector<std::string> args;
    double x, z;  // where the marker's centre stands
  };
  const Case cases[] = {{{}, 2, 1}, {{"--frame", "20"}, 2, 1}, {{"--frame", "0"}, -2, 0}, {{"--pose", "mesh"}, 0, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--camera", "Main", "--size", "400x300", "moving/marker.3ds", "-o", "moving/marker.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = RunRender(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Region red = Find(ReadPicture(dir + "/marker.png"), IsRed);
    std::string what = c.args.empty() ? "default" : c.args[0] + " " + c.args[1];
    ASSERT_GT(red.count, 4) << what;
    std::pair<double, double> expected = MarkerPixel(c.x, c.z, w, h);
    EXPECT_NEAR(red.CentreX(), expected.first, 1.0) << what;
    EXPECT_NEAR(red.CentreY(), expected.second, 1.0) << what;
  }
}

// Two nodes place the one marker mesh (instances): the child of the second
// adds its own translation to its parent's. One copy is drawn per node, each
// where its node's world translation puts it.
TEST(RenderPose, InstancesDrawnOncePerNodeAndChildrenFollowTheirParent) {
  std::string dir = Folder("instances");
  std::vector<Chunk> editor = MarkerEditor();
  MeshSpec anchor{"Anchor", {{-0.1f, 0, -0.1f}, {0.1f, 0, -0.1f}, {0.1f, 0, 0.1f}, {-0.1f, 0, 0.1f}}, {{0, 1, 2}, {0, 2, 3}}, "", {}};
  Chunk anchorMesh = MeshChunk(anchor);
  anchorMesh.Children[0].Children.push_back(IdentityMatrixChunk());
  editor.push_back(anchorMesh);
  std::vector<Chunk> keyframer = {
      C(kFramesInfo, Bytes().U32(0).U32(10)),
      ObjectNode(0, "Marker", 0xFFFF, {Keys(kPositionKeys, {{0, {-3, 0, 0}}})}),
      ObjectNode(1, "Anchor", 0xFFFF, {Keys(kPositionKeys, {{0, {1, 0, -1}}})}),
      ObjectNode(2, "Marker", 1, {Keys(kPositionKeys, {{0, {1, 0, 2}}})}),  // below Anchor: at (2, 0, 1)
  };
  WriteFile(dir + "/two.3ds", File({C(kMain, {C(kEditor, editor), C(kKeyframer, keyframer)})}));
  RunResult run = RunRender({"--camera", "Main", "--size", "400x300", "instances/two.3ds", "-o", "instances/two.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture(dir + "/two.png");
  long markerPixels = 0;
  for (const auto& place : {std::make_pair(-3.0, 0.0), std::make_pair(2.0, 1.0)}) {
    std::pair<double, double> expected = MarkerPixel(place.first, place.second, 400, 300);
    // The marker is 0.2 wide: 8 pixels about its centre.
    Region near;
    for (int y = int(expected.second) - 8; y <= int(expected.second) + 8; ++y) {
      for (int x = int(expected.first) - 8; x <= int(expected.first) + 8; ++x) {
        if (IsRed(p.At(x, y))) ++near.count, near.sumX += x + 0.5, near.sumY += y + 0.5;
      }
    }
    ASSERT_GT(near.count, 20) << place.first;
    EXPECT_NEAR(near.CentreX(), expected.first, 1.0) << place.first;
    EXPECT_NEAR(near.CentreY(), expected.second, 1.0) << place.first;
    markerPixels += near.count;
  }
  EXPECT_EQ(Find(p, IsRed).count, markerPixels);  // nowhere else: no copy where the mesh is stored
}

// A node with hide keys at frames 0 and 10 is shown up to frame 10 and
// hidden from it on; a mesh in an object block flagged hidden (4010) is
// never drawn. A blue box beside them is always drawn.
TEST(RenderPose, HiddenNodesAndHiddenObjectsAreNotDrawn) {
  std::string dir = Folder("hidden");
  std::vector<Chunk> editor = MarkerEditor();
  editor.push_back(MaterialChunk("Blue", 0, 0, 255));
  editor.push_back(MeshChunk(Box("Still", {1, 1, 1}, {2, 2, 2}, "Blue")));
  Chunk ghost = MeshChunk(Box("Ghost", {-2, 0, -2}, {-1, 1, -1}, "Red"));
  ghost.Children.insert(ghost.Children.begin(), C(kObjectHiddenFlag));
  editor.push_back(ghost);
  Bytes hide;
  hide.U16(0).U32(0).U32(0).U32(2).U32(0).U16(0).U32(10).U16(0);
  std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(20)),
                                  ObjectNode(0, "Marker", 0xFFFF, {C(kHideKeys, hide)}),
                                  ObjectNode(1, "Still", 0xFFFF, {}), ObjectNode(2, "Ghost", 0xFFFF, {})};
  WriteFile(dir + "/hide.3ds", File({C(kMain, {C(kEditor, editor), C(kKeyframer, keyframer)})}));
  struct Case {
    std::vector<std::string> args;
    bool markerShown;
  };
  const Case cases[] = {{{"--frame", "5"}, true}, {{"--frame", "9.5"}, true}, {{"--frame", "10"}, false},
                        {{"--frame", "15"}, false}, {{"--pose", "mesh"}, true}};
  for (const Case& c : cases) {
    for (const char* view : {"--camera=Main", "--view=front"}) {
      std::vector<std::string> args = {view, "--size", "200x150", "hidden/hide.3ds", "-o", "hidden/hide.png"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult run = RunRender(args);
      ASSERT_EQ(run.status, 0) << run.err;
      Picture p = ReadPicture(dir + "/hide.png");
      std::string what = std::string(view) + " " + c.args[0] + " " + c.args[1];
      EXPECT_GT(Find(p, IsBlue).count, 50) << what;
      Region red = Find(p, IsRed);
      if (c.markerShown) {
        EXPECT_GT(red.count, 4) << what;
        if (std::string(view) == "--camera=Main") {
          // Only the marker, about the picture's centre: the hidden box is not drawn.
          EXPECT_NEAR(red.CentreX(), 100, 1.0) << what;
          EXPECT_LE(red.maxX - red.minX, 10) << what;
        }
      } else {
        EXPECT_EQ(red.count, 0) << what;
      }
    }
  }
}


// A node that scales its box by -1 along x turns space inside out: the
// box's faces must still show their outsides. Seen from the front, the
// near face (normal -Y) is what the light model gives it; were the
// mirrored winding kept, the far face's inside would show, unlit.
TEST(RenderPose, MirroringScaleKeysKeepTheOutsideOutwards) {
  std::string dir = Folder("mirror");
  // Without smoothing groups and with one group per side (the smoothed
  // normals, turned by the node's matrix, are then the sides' own).
  for (bool groups : {false, true}) {
   for (float sx : {1.0f, -1.0f}) {
    std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(10)),
                                    ObjectNode(0, "Box", 0xFFFF, {Keys(kScaleKeys, {{0, {sx, 1, 1}}})})};
    Chunk box = MeshChunk(Box("Box", {-1, -1, -1}, {1, 1, 1}, "Paint"));
    if (groups) {
      Bytes masks;
      for (uint32_t f = 0; f < 12; ++f) masks.U32(1u << (f / 2));
      box.Children[0].Children.back().Children.push_back(C(kSmoothingGroups, masks));
    }
    WriteFile(dir + "/box.3ds",
              File({C(kMain, {C(kEditor, {MaterialOf("Paint", {ByteColour(kMaterialDiffuse, 220, 180, 40)}), box}),
                              C(kKeyframer, keyframer)})}));
    RunResult run = RunRender({"--view", "front", "--size", "64x64", "mirror/box.3ds", "-o", "mirror/box.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    Picture p = ReadPicture(dir + "/box.png");
    for (int k = 0; k < 3; ++k) {
      int expected = LitByte(k == 0 ? 220 : k == 1 ? 180 : 40, {0, -1, 0}, kFrontRight, kFrontUp, kFrontForward);
      EXPECT_NEAR(p.At(32, 32)[k], expected, 1) << "scale x " << sx << " groups " << groups << " channel " << k;
    }
   }
  }
}


// The camera of MarkerEditor on tracks: it and its target stand at
// x = 0.5 at frame 0 and at x = 1 at frame 10 (y and z as stored), looking
// along +Y still. The marker, which no node places, stays at the origin, so
// it lands left of the centre by the camera's x: at NDC -x / 5. The
// modelling pose keeps the stored camera.
TEST(RenderPose, CamerasStandWhereTheirTracksPutThemAtTheFrame) {
  std::string dir = Folder("tracked");
  auto node = [](uint16_t kind, uint16_t id, std::vector<std::pair<uint32_t, std::vector<float>>> keys) {
    return C(kind, {C(kTrackNumber, Bytes().U16(id)), C(kTrackName, Bytes().Str("Main").U16(0).U16(0).U16(0xFFFF)),
                    Keys(kPositionKeys, keys)});
  };
  std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(10)),
                                  node(kCameraTrack, 0, {{0, {0.5f, -10, 0}}, {10, {1, -10, 0}}}),
                                  node(kCameraTargetTrack, 1, {{0, {0.5f, 0, 0}}, {10, {1, 0, 0}}})};
  WriteFile(dir + "/camera.3ds", File({C(kMain, {C(kEditor, MarkerEditor()), C(kKeyframer, keyframer)})}));
  struct Case {
    std::vector<std::string> args;
    double cameraX;
  };
  const Case cases[] = {{{"--frame", "0"}, 0.5}, {{"--frame", "10"}, 1}, {{"--pose", "mesh"}, 0}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--camera", "Main", "--size", "400x300", "tracked/camera.3ds", "-o", "tracked/camera.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = RunRender(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Region red = Find(ReadPicture(dir + "/camera.png"), IsRed);
    ASSERT_GT(red.count, 4) << c.args[1];
    std::pair<double, double> expected = MarkerPixel(-c.cameraX, 0, 400, 300);
    EXPECT_NEAR(red.CentreX(), expected.first, 1.0) << c.args[1];
    EXPECT_NEAR(red.CentreY(), expected.second, 1.0) << c.args[1];
  }
}


// A smoothed square stored in the plane x = 0 (normal +X), two-sided,
// turned a quarter about Z by its node: it then lies across the front view
// and its normals, turned with it, are -Y or +Y; drawn from either side
// it is lit as a face whose normal is -Y. Normals left unturned (+X) would
// light it far less.
TEST(RenderPose, NodeRotationTurnsSmoothedNormalsWithTheMesh) {
  std::string dir = Folder("turned");
  MeshSpec square{"Square", {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}}, {{0, 1, 2}, {0, 2, 3}}, "Paint", {}};
  Chunk mesh = MeshChunk(square);
  mesh.Children[0].Children.back().Children.push_back(C(kSmoothingGroups, Bytes().U32(1).U32(1)));
  mesh.Children[0].Children.push_back(IdentityMatrixChunk());
  std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(10)),
                                  ObjectNode(0, "Square", 0xFFFF, {Keys(kRotationKeys, {{0, {1.5707963f, 0, 0, 1}}})})};
  WriteFile(dir + "/square.3ds",
            File({C(kMain, {C(kEditor, {MaterialOf("Paint", {ByteColour(kMaterialDiffuse, 90, 200, 250), C(kMaterialTwoSided)}), mesh}),
                            C(kKeyframer, keyframer)})}));
  RunResult run = RunRender({"--view", "front", "--size", "64x64", "turned/square.3ds", "-o", "turned/square.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture(dir + "/square.png");
  for (int k = 0; k < 3; ++k) {
    int expected = LitByte(k == 0 ? 90 : k == 1 ? 200 : 250, {0, -1, 0}, kFrontRight, kFrontUp, kFrontForward);
    EXPECT_NEAR(p.At(32, 32)[k], expected, 1) << "channel " << k;
  }
}


// One small mesh (4 vertices, 2 triangles) named by 100 nodes: with room
// for 40 vertices (and triangles) the first 10 copies are placed, the other
// 90 left out with one warning; the room is never less than the meshes
// store.
TEST(RenderPose, CopiesOfMeshesStayWithinTheirLimit) {
  std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(10))};
  for (uint16_t n = 0; n < 100; ++n) {
    keyframer.push_back(ObjectNode(n, "Square", 0xFFFF, {Keys(kPositionKeys, {{0, {float(n), 0, 0}}})}));
  }
  std::vector<uint8_t> file =
      File({C(kMain, {C(kEditor, {MeshChunk(FrontSquare("Square", 0, -1, 1, ""))}), C(kKeyframer, keyframer)})});
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::LoadResult load = meshpeek::LoadMemory(file.data(), file.size(), options);
  ASSERT_NE(load.Scene, nullptr);
  struct Case {
    size_t limit, copies;
  };
  for (const Case& c : {Case{40, 10}, Case{41, 10}, Case{2, 1}, Case{1000, 100}}) {
    meshpeek::render::InputRequest request;
    request.copyLimit = c.limit;
    std::vector<std::string> warnings;
    meshpeek::render::RenderInput input = meshpeek::render::InputFromScene(*load.Scene, load.Whole, "square.3ds", request, warnings);
    EXPECT_EQ(input.positions.size(), 4 * c.copies) << c.limit;
    EXPECT_EQ(input.triangles.size(), 2 * c.copies) << c.limit;
    ASSERT_EQ(warnings.size(), c.copies < 100 ? 1u : 0u) << c.limit;
    if (!warnings.empty()) {
      EXPECT_EQ(warnings[0].rfind(std::to_string(100 - c.copies) + " copies of meshes left out", 0), 0u) << warnings[0];
    }
  }
}

// ---- The rasteriser's budget ----------------------------------------------------------------

// One mesh of 65,534 faces, all the same front-facing square, placed by 64
// nodes at the same place: 4 million coplanar triangles that each cover
// the front view's middle (527 KB of file). Drawn in full this takes
// minutes; the budget stops it.
std::vector<uint8_t> CoplanarInstances() {
  MeshSpec sheet = FrontSquare("Sheet", 0, -1, 1, "Red");
  sheet.faces.clear();
  for (int i = 0; i < 32767; ++i) sheet.faces.push_back({0, 1, 2}), sheet.faces.push_back({0, 2, 3});
  std::vector<Chunk> keyframer = {C(kFramesInfo, Bytes().U32(0).U32(10))};
  for (uint16_t n = 0; n < 64; ++n) keyframer.push_back(ObjectNode(n, "Sheet", 0xFFFF, {}));
  return File({C(kMain, {C(kEditor, {MaterialChunk("Red", 255, 0, 0), MeshChunk(sheet)}), C(kKeyframer, keyframer)})});
}

meshpeek::render::RenderInput InputOf(const std::vector<uint8_t>& file) {
  meshpeek::LoadOptions options{};
  options.WholeScene = true;
  meshpeek::LoadResult load = meshpeek::LoadMemory(file.data(), file.size(), options);
  std::vector<std::string> warnings;
  return load.Scene == nullptr ? meshpeek::render::RenderInput{}
                               : meshpeek::render::InputFromScene(*load.Scene, load.Whole, "sheet.3ds", {}, warnings);
}

TEST(RenderBudget, CoplanarCopiesStopAtTheBudgetAndLookAsOneCopyDoes) {
  const int size = 64;
  meshpeek::render::RenderInput many = InputOf(CoplanarInstances());
  MeshSpec one = FrontSquare("Sheet", 0, -1, 1, "Red");
  meshpeek::render::RenderInput single =
      InputOf(File({C(kMain, {C(kEditor, {MaterialChunk("Red", 255, 0, 0), MeshChunk(one)})})}));
  ASSERT_EQ(many.triangles.size(), 64u * 65534u);
  meshpeek::render::View view = meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Front, meshpeek::render::BoundsOf(many), size, size);
  meshpeek::render::RenderOptions options;
  options.width = options.height = size;
  options.workLimit = 20000000;  // the default's stop is the program's test below
  meshpeek::render::RenderStats stats, singleStats;
  meshpeek::render::Image picture = meshpeek::render::Render(many, view, options, &stats);
  meshpeek::render::Image expected = meshpeek::render::Render(single, view, options, &singleStats);
  EXPECT_EQ(stats.limit, 20000000u);
  EXPECT_TRUE(stats.limitReached);
  EXPECT_EQ(stats.triangles, many.triangles.size());
  EXPECT_LT(stats.drawn, stats.triangles);
  // The budget is looked at before each triangle: it is passed by at most
  // one triangle's work (every pixel, block and tile).
  uint64_t mostPerTriangle = uint64_t(size) * size + (size / 8) * (size / 8) + (size / 32) * (size / 32);
  EXPECT_LE(stats.work, stats.limit + mostPerTriangle);
  EXPECT_FALSE(singleStats.limitReached);
  EXPECT_EQ(singleStats.drawn, 2u);
  // Nearest first: the first copies already cover all that the rest would.
  EXPECT_EQ(picture.rgb, expected.rgb);
  // A smaller budget: the same stop, sooner.
  options.workLimit = 100000;
  meshpeek::render::Render(many, view, options, &stats);
  EXPECT_TRUE(stats.limitReached);
  EXPECT_LE(stats.work, 100000 + mostPerTriangle);
}

TEST(RenderBudget, ProgramWarnsWhenTheBudgetRunsOutAndStillWritesThePicture) {
  std::string dir = Folder("budget");
  WriteFile(dir + "/sheet.3ds", CoplanarInstances());
  RunResult run = RunRender({"--view", "front", "--size", "96x96", dir + "/sheet.3ds", "-o", dir + "/sheet.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sheet.3ds: warning: the picture's drawing budget of " +
                         std::to_string(meshpeek::render::DefaultWorkLimit(96, 96)) + " units of work (--work-limit) was reached"),
            std::string::npos) << run.err;
  EXPECT_TRUE(IsRed(ReadPicture(dir + "/sheet.png").At(48, 48)));
  run = RunRender({"--view", "front", "--size", "96x96", "--work-limit", "5000", dir + "/sheet.3ds", "-o", dir + "/small.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("budget of 5000 units"), std::string::npos) << run.err;
  for (const char* bad : {"0", "-5", "x", "99999999999999999999999"}) {
    run = RunRender({"--work-limit", bad, dir + "/sheet.3ds", "-o", dir + "/bad.png"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--work-limit"), std::string::npos) << run.err;
  }
}

}  // namespace

namespace {

// A triangle and stray vertices that no face names (garbage up to 1e35, a
// NaN, as real files hold): the framing covers the triangle alone, which
// then fills the picture less its margins instead of vanishing into a dot.
TEST(RenderPictures, StrayVerticesNoFaceNamesLeaveTheFramingAlone) {
  meshpeek::render::RenderInput in = OneTriangle(false, true);
  meshpeek::render::Bounds alone = meshpeek::render::BoundsOf(in);
  in.positions.push_back({1e35f, -1e35f, 3e34f});
  in.positions.push_back({std::nanf(""), 0, 0});
  meshpeek::render::Bounds bounds = meshpeek::render::BoundsOf(in);
  EXPECT_EQ(bounds.min.x, alone.min.x);
  EXPECT_EQ(bounds.max.z, alone.max.z);
  EXPECT_EQ(bounds.min.y, alone.min.y);
  meshpeek::render::RenderOptions options;
  options.width = options.height = 64;
  meshpeek::render::RenderStats stats;
  meshpeek::render::Render(in, meshpeek::render::FixedAxisView(meshpeek::render::FixedView::Front, bounds, 64, 64), options, &stats);
  // The triangle spans 90 % of the picture's width and height: about half of it covered.
  EXPECT_GT(stats.pixels, 64u * 64u / 3) << stats.pixels;
}

// The same as a built file: a square whose mesh also stores two vertices no
// face names, at 1e35. The front view frames the square (its centre pixel
// is the square's, its corner the background), not a dot in a huge box.
TEST(RenderPictures, ABuiltFileWithGarbageVerticesFramesItsFaces) {
  std::string dir = Folder("garbage");
  MeshSpec square = FrontSquare("Square", 0, -1, 1, "Paint");
  square.vertices.push_back({1e35f, 1e35f, -1e35f});
  square.vertices.push_back({-3e34f, 0, 1e35f});
  square.uvs.push_back({0, 0});
  square.uvs.push_back({0, 0});
  WriteFile(dir + "/square.3ds",
            SceneFile({MaterialOf("Paint", {ByteColour(kMaterialDiffuse, 240, 20, 20)}), MeshChunk(square)}));
  RunResult run = RunRender({"--view", "front", "--size", "64x64", "garbage/square.3ds", "-o", "garbage/square.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Picture p = ReadPicture(dir + "/square.png");
  EXPECT_FALSE(IsBackground(p.At(32, 32)));
  EXPECT_FALSE(IsBackground(p.At(6, 6)));  // inside the 5 % margin's square: the framing is tight
  EXPECT_TRUE(IsBackground(p.At(1, 1)));
}

// Every real file we have, and the samples, draw something in the default
// view (exit status 0); a picture with nothing drawn would be exit status 1.
TEST(RenderPictures, EveryRealFileDrawsSomethingInTheDefaultView) {
  std::vector<std::string> files = {MESHPEEK_SOURCE_DIR "/samples/box.3ds", MESHPEEK_SOURCE_DIR "/samples/scene.3ds"};
  const std::string real = "/usr/share/assimp/models/3DS";
  if (DIR* d = opendir(real.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : "";
      if (tail == ".3ds" || tail == ".3DS") files.push_back(real + "/" + name);
    }
    closedir(d);
  }
  std::string dir = Folder("every_real_file");
  for (const std::string& file : files) {
    RunResult run = RunRender({"--size", "96x96", file, "-o", "every_real_file/out.png"});
    EXPECT_EQ(run.status, 0) << file << ": " << run.err;
    Picture p = ReadPicture(dir + "/out.png");
    EXPECT_GT(Find(p, [](const uint8_t* c) { return !IsBackground(c); }).count, 0) << file;
  }
}

}  // namespace
