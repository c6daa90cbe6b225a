// Lights and cameras: named after the enclosing object block; cameras read
// and log their eight values.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"

using namespace test3ds;

namespace {

using Triple = std::array<float, 3>;

// Children start at offset 12 of the file, after the six-byte headers of the main and the editor
// chunk. The offsets expected in the tests below count from there.
std::vector<uint8_t> EditorFile(std::vector<Chunk> children) {
  return File({C(kMain, {C(kEditor, std::move(children))})});
}

// The name comes before the sub-chunks and takes its letters and an ending zero, so the first
// sub-chunk of a block at 12 named "Camera01" stands at 12 + 6 + 9 = 27.
Chunk Object(const std::string& name, std::vector<Chunk> children) {
  return C(kObjectBlock, Bytes().Str(name), std::move(children));
}

// Position and target as the file gives them.
Bytes CameraValues(Triple position, Triple target, float roll, float fov) {
  // Eight floats make 32 bytes. The triples go out unchanged here; exchanging the second and third
  // value is left to the loader under test.
  Bytes b;
  for (float f : position) b.F32(f);
  for (float f : target) b.F32(f);
  return b.F32(roll).F32(fov);
}
// Without sub-chunks the chunk is 6 + 32 = 38 bytes long, a figure the offsets in the camera limit
// test rest on.
Chunk Camera(Triple position = {}, Triple target = {}, float roll = 0, float fov = 0, std::vector<Chunk> sub = {}) {
  return C(kCamera, CameraValues(position, target, roll, fov), std::move(sub));
}
// This takes 6 + 3 = 9 bytes, the float colour 6 + 12 = 18.
Chunk ByteColor(uint8_t r, uint8_t g, uint8_t b) { return C(kByteColor, Bytes().U8(r).U8(g).U8(b)); }
Chunk FloatColor(float r, float g, float b) { return C(kFloatColor, Bytes().F32(r).F32(g).F32(b)); }
// A light with its position, as exporters write it.
Chunk Light(std::vector<Chunk> sub = {}) { return C(kLight, Bytes().F32(1).F32(2).F32(3), std::move(sub)); }

// The result is in record order, so a file triple {1, 2, 3} comes back as {1, 3, 2}. As an array
// it can be compared whole in one EXPECT_EQ.
Triple Stored(const meshpeek::Vector3& v) { return {v.X, v.Y, v.Z}; }

// Chunk lines are recognised by their square, which is the byte FE in the log. What remains is
// what the chunk handlers wrote, such as names, values and warnings, and expected texts for it
// need no Converted.
std::vector<std::string> HandlerLines(const LoadResult& r) {
  std::vector<std::string> lines;
  for (const std::string& line : r.WalkLines())
    if (line.find('\xFE') == std::string::npos) lines.push_back(line);
  return lines;
}

// A camera inside an object block: its lines stand at 10 blanks.
const std::string kCameraLevel(10, ' ');

}  // namespace

TEST(LightsCameras, LogsTheExampleCameraAndLight) {
  // The sizes add up from the inside. The unknown chunk is 6 + 8 = 14, the camera 6 + 32 + 14 = 52
  // and its block 6 + 9 + 52 = 67; the light is 6 + 12 + 18 = 36 and its block 6 + 8 + 36 = 50.
  // With the two outer headers that makes 12 + 67 + 50 = 129.
  auto file = EditorFile(
      {Object("Camera01", {Camera({0, -100, 50}, {0, 0, 0}, 0, 50, {C(0x4720, Bytes().U32(0).U32(0))})}),
       Object("Light01", {Light({FloatColor(1, 1, 1)})})});
  ASSERT_EQ(file.size(), 129u);
  LoadResult r = LoadBytes(file);
  ASSERT_TRUE(r.Ok) << r.Log;
  // The walk goes on inside a camera, so its unknown sub-chunk gets a line, while the colour chunk
  // inside the light gets none.
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 129 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 123 bytes.",
                               "     ■ Object block chunk ID $4000 at 12, size: 67 bytes.",
                               "       - Object name: Camera01",
                               "         ■ Camera chunk ID $4700 at 27, size: 52 bytes.",
                               "           - Camera position: X:0.000 Y:50.000 Z:-100.000",
                               "           - Camera target:   X:0.000 Y:0.000 Z:0.000",
                               "           - Camera roll: 0.000",
                               "           - Camera FOV : 50.000",
                               "             ■ Unknown chunk ID $4720 at 65, size: 14 bytes.",
                               "     ■ Object block chunk ID $4000 at 79, size: 50 bytes.",
                               "       - Object name: Light01",
                               "         ■ Light chunk ID $4600 at 93, size: 36 bytes.",
                           }));
  // Scene 60, camera 74 and its index entry 4, light 38 and its index entry 4: 180 bytes in all.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 74 + 4 + 38 + 4);
  ASSERT_EQ(r.Scene->CameraCount, 1);
  const meshpeek::Camera& camera = *r.Scene->Cameras[0];
  // The linked list and the index must lead to the same record, not to two copies of it.
  EXPECT_EQ(r.Scene->FirstCamera, &camera);
  EXPECT_STREQ(camera.Name, "Camera01");
  // The file holds 0, -100, 50; the second and third value change places without a change of sign.
  EXPECT_EQ(Stored(camera.Position), (Triple{0, 50, -100}));
  EXPECT_EQ(Stored(camera.Target), (Triple{0, 0, 0}));
  EXPECT_EQ(camera.Roll, 0.0f);
  EXPECT_EQ(camera.Fov, 50.0f);
  ASSERT_EQ(r.Scene->LightCount, 1);
  EXPECT_EQ(r.Scene->FirstLight, r.Scene->Lights[0]);
  EXPECT_STREQ(r.Scene->Lights[0]->Name, "Light01");
  // Neither block holds a mesh, so neither counts as an object, although both are object blocks.
  EXPECT_EQ(r.Scene->ObjectCount, 0);
}

TEST(LightsCameras, CameraExchangesYAndZAndKeepsRollAndFovAsRead) {
  // The six coordinates all differ, so an exchange of the wrong pair would show in the log and in
  // the record.
  LoadResult r = LoadBytes(EditorFile({Object("Cam", {Camera({1, 2, 3}, {-4, -5.5f, 6}, -0.5f, 0.0625f)})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  // 0.0625 lies exactly between 0.062 and 0.063, and a float holds it exactly. The log must round
  // it up; rounding ties to even would print 0.062.
  EXPECT_EQ(HandlerLines(r), (std::vector<std::string>{
                                 "       - Object name: Cam",
                                 kCameraLevel + " - Camera position: X:1.000 Y:3.000 Z:2.000",
                                 kCameraLevel + " - Camera target:   X:-4.000 Y:6.000 Z:-5.500",
                                 kCameraLevel + " - Camera roll: -0.500",
                                 kCameraLevel + " - Camera FOV : 0.063",
                             }));
  const meshpeek::Camera& camera = *r.Scene->Cameras[0];
  EXPECT_EQ(Stored(camera.Position), (Triple{1, 3, 2}));
  EXPECT_EQ(Stored(camera.Target), (Triple{-4, 6, -5.5f}));
  // Roll and FOV must come through bit for bit as numbers, with no change of unit or sign. Both
  // values are exact in binary, so a plain EXPECT_EQ will do.
  EXPECT_EQ(camera.Roll, -0.5f);
  EXPECT_EQ(camera.Fov, 0.0625f);
}

// The light reads nothing: the colour chunks inside it are neither logged nor
// taken into the colour registers.
TEST(LightsCameras, LightWithSubChunksWritesOnlyItsChunkLine) {
  // The background leaves 1, 2, 3 as the last byte colour read. The ambient chunk holds just a
  // float colour, so the material's bytes tell what came before it: 200, 100, 50 if the light's
  // colour had been taken in, 1, 2, 3 if it was passed over.
  LoadResult r = LoadBytes(EditorFile({C(kBackgroundColor, {ByteColor(1, 2, 3)}),
                                       Object("Lamp", {Light({ByteColor(200, 100, 50), FloatColor(1, 1, 1)})}),
                                       C(kMaterialBlock, {C(kMaterialAmbient, {FloatColor(0, 0, 0)})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  // The light's colours show up just in its size, 6 + 12 + 9 + 18 = 45. The walk steps over them
  // to the next block at 27 + 56 = 83.
  EXPECT_EQ(r.WalkLines(), Converted({
                               " ■ Main chunk ID $4D4D at 0, size: 113 bytes.",
                               "   ■ Editor chunk ID $3D3D at 6, size: 107 bytes.",
                               "     ■ Background color chunk ID $1200 at 12, size: 15 bytes.",
                               "       ■ RGB byte color chunk ID $11 at 18, size: 9 bytes.",
                               "         - RGB byte color values: R:1 G:2 B:3",
                               "     ■ Object block chunk ID $4000 at 27, size: 56 bytes.",
                               "       - Object name: Lamp",
                               "         ■ Light chunk ID $4600 at 38, size: 45 bytes.",
                               "     ■ Material block chunk ID $AFFF at 83, size: 30 bytes.",
                               "         ■ Material ambient color chunk ID $A010 at 89, size: 24 bytes.",
                               "             ■ RGB float color chunk ID $10 at 95, size: 18 bytes.",
                               "               - RGB float color values: R:0.00000 G:0.00000 B:0.00000",
                           }));
  ASSERT_EQ(r.Scene->LightCount, 1);
  EXPECT_STREQ(r.Scene->Lights[0]->Name, "Lamp");
  const uint8_t* ambient = r.Scene->Materials[0]->AmbientColor;
  // The float colour 0, 0, 0 inside the ambient chunk does not reach these bytes; they hold the
  // background's colour.
  EXPECT_EQ((std::array<uint8_t, 4>{ambient[0], ambient[1], ambient[2], ambient[3]}),
            (std::array<uint8_t, 4>{1, 2, 3, 0}));
}

TEST(LightsCameras, TwoCamerasInOneBlockShareItsName) {
  // The X values 1 and 2 tell the cameras apart, since their names cannot.
  LoadResult r = LoadBytes(EditorFile({Object("Twin", {Camera({1, 0, 0}), Camera({2, 0, 0})})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->CameraCount, 2);
  EXPECT_STREQ(r.Scene->Cameras[0]->Name, "Twin");
  EXPECT_STREQ(r.Scene->Cameras[1]->Name, "Twin");
  EXPECT_EQ(r.Scene->Cameras[0]->Position.X, 1.0f);
  EXPECT_EQ(r.Scene->Cameras[1]->Position.X, 2.0f);
  // The chain runs in file order, as the index does, and ends in null.
  EXPECT_EQ(r.Scene->Cameras[0]->Next, r.Scene->Cameras[1]);
  EXPECT_EQ(r.Scene->Cameras[1]->Next, nullptr);
}

TEST(LightsCameras, LongBlockNameIsLoggedWholeAndGivenCutToLightsAndCameras) {
  // 26 + 10 + 4 = 40 characters, eight more than the records keep.
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  LoadResult r = LoadBytes(EditorFile({Object(forty, {Camera(), Light()})}));
  ASSERT_TRUE(r.Ok) << r.Log;
  EXPECT_EQ(HandlerLines(r)[0], "       - Object name: " + forty);
  // Comparing with a std::string reads Name up to its ending zero, so the cut name must also be
  // ended right after its 32 characters.
  EXPECT_EQ(r.Scene->Cameras[0]->Name, forty.substr(0, 32));
  EXPECT_EQ(r.Scene->Lights[0]->Name, forty.substr(0, 32));
}

TEST(LightsCameras, OutsideAnObjectBlockTheyTakeTheLatestBlockNameOrNone) {
  // This load comes first so that a name carried over from one load to the next would turn up as
  // "Earlier" in the first pair below.
  LoadResult earlier = LoadBytes(EditorFile({Object("Earlier", {Camera(), Light()})}));
  ASSERT_TRUE(earlier.Ok);
  // One pair stands before the block and one after it. The end of a block does not clear its name,
  // so the second pair still gets "Box".
  LoadResult r = LoadBytes(EditorFile({Camera(), Light(), Object("Box", {C(kObjectMesh)}), Camera(), Light()}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->CameraCount, 2);
  ASSERT_EQ(r.Scene->LightCount, 2);
  EXPECT_STREQ(r.Scene->Cameras[0]->Name, "");
  EXPECT_STREQ(r.Scene->Lights[0]->Name, "");
  EXPECT_STREQ(r.Scene->Cameras[1]->Name, "Box");
  EXPECT_STREQ(r.Scene->Lights[1]->Name, "Box");
}

// Mesh chunks after a camera or light still fill the latest mesh.
TEST(LightsCameras, CamerasAndLightsLeaveTheCurrentMeshAlone) {
  // The visibility chunk stands directly in the editor, after the block with the camera and the
  // light, so it has to find the mesh of the block before that one.
  LoadResult r = LoadBytes(EditorFile({Object("Box", {C(kObjectMesh)}), Object("Cam", {Camera(), Light()}),
                                       C(kObjectVisibility, Bytes().U8(0))}));
  ASSERT_TRUE(r.Ok) << r.Log;
  ASSERT_EQ(r.Scene->ObjectCount, 1);
  EXPECT_STREQ(r.Scene->Objects[0]->Name, "Box");
  EXPECT_TRUE(r.Scene->Objects[0]->Visible);
}

TEST(LightsCameras, ShortCameraChunkReadsItsMissingValuesAsZero) {
  struct Case {
    // How many of the camera's 32 payload bytes are kept.
    size_t Bytes;
    std::vector<std::string> Lines;  // the camera's
  };
  const std::string damaged = kCameraLevel + " - WARNING! Chunk ends before its data.";
  // 13 bytes hold the position and one byte of the target; 28 hold everything but the FOV; 31
  // leave three of the FOV's four bytes, and it still counts as missing.
  const std::vector<Case> cases = {
      {0,
       {" - Camera position: X:0.000 Y:0.000 Z:0.000", " - Camera target:   X:0.000 Y:0.000 Z:0.000",
        " - Camera roll: 0.000", " - Camera FOV : 0.000"}},
      {13,
       {" - Camera position: X:1.000 Y:3.000 Z:2.000", " - Camera target:   X:0.000 Y:0.000 Z:0.000",
        " - Camera roll: 0.000", " - Camera FOV : 0.000"}},
      {28,
       {" - Camera position: X:1.000 Y:3.000 Z:2.000", " - Camera target:   X:4.000 Y:6.000 Z:5.000",
        " - Camera roll: 7.000", " - Camera FOV : 0.000"}},
      {31,
       {" - Camera position: X:1.000 Y:3.000 Z:2.000", " - Camera target:   X:4.000 Y:6.000 Z:5.000",
        " - Camera roll: 7.000", " - Camera FOV : 0.000"}},
  };
  Bytes full = CameraValues({1, 2, 3}, {4, 5, 6}, 7, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    Bytes payload;
    // The chunk is built around the shortened payload, so it still ends where its parent expects.
    // It is the camera's own reading that runs short.
    payload.Data.assign(full.Data.begin(), full.Data.begin() + long(c.Bytes));
    LoadResult r = LoadBytes(EditorFile({Object("Cam", {C(kCamera, payload)})}));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, 6u);
    std::vector<std::string> expected = {"       - Object name: Cam"};
    for (const std::string& line : c.Lines) expected.push_back(kCameraLevel + line);
    // The warning comes once, after the four value lines, however many values are missing.
    expected.push_back(damaged);
    EXPECT_EQ(HandlerLines(r), expected);
    // The damage sets the error code but does not drop the camera.
    ASSERT_EQ(r.Scene->CameraCount, 1);
    const meshpeek::Camera& camera = *r.Scene->Cameras[0];
    EXPECT_EQ(camera.Fov, 0.0f);
    // Y holds the file's third value, bytes 8 to 11, so it needs 12 bytes to arrive.
    EXPECT_EQ(camera.Position.Y, c.Bytes >= 12 ? 3.0f : 0.0f);
  }
}

TEST(LightsCameras, The65536thLightIsNotKept) {
  // 65535 is the largest number 16 bits can hold. A light without any payload is no damage, as
  // nothing in it is read.
  std::vector<Chunk> lights(65535, C(kLight));
  // Four bytes of payload make this chunk 10 bytes long, so its log line differs from those of the
  // 6-byte lights before it.
  lights.push_back(C(kLight, Bytes().F32(1)));
  LoadResult r = LoadBytes(EditorFile({Object("L", std::move(lights))}));
  EXPECT_EQ(r.Error, 6u);
  ASSERT_EQ(r.Scene->LightCount, 65535);
  EXPECT_STREQ(r.Scene->Lights[65534]->Name, "L");
  // The refused light must not hang on the end of the chain either.
  EXPECT_EQ(r.Scene->Lights[65534]->Next, nullptr);
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 65535u * (38 + 4));
  std::vector<std::string> lines = r.WalkLines();
  // Two outer headers are 12 bytes, the block's header and "L" with its zero 8, and each light
  // before the lost one 6: offset 393230.
  const uint32_t lost = 12 + 8 + 65535 * 6;
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            Converted({
                "         ■ Light chunk ID $4600 at " + std::to_string(lost) + ", size: 10 bytes.",
                "           - WARNING! Too many lights; this one is not kept.",
            }));
  EXPECT_EQ(r.SummaryLines()[6], Converted({" ■ Number of Lights loaded    : 65535"})[0]);
}

TEST(LightsCameras, The65536thCameraIsNotKept) {
  // The kept cameras are all zero, so the values 1, 2, 3 of the one too many would stand out if
  // they were written into a kept record.
  std::vector<Chunk> cameras(65535, Camera());
  cameras.push_back(Camera({1, 2, 3}, {}, 0, 0, {C(0x4720)}));
  LoadResult r = LoadBytes(EditorFile({Object("C", std::move(cameras))}));
  EXPECT_EQ(r.Error, 6u);
  ASSERT_EQ(r.Scene->CameraCount, 65535);
  const meshpeek::Camera& last = *r.Scene->Cameras[65534];
  EXPECT_STREQ(last.Name, "C");
  EXPECT_EQ(Stored(last.Position), (Triple{0, 0, 0}));
  EXPECT_EQ(last.Next, nullptr);
  // The refused camera adds nothing to the total: 60 + 65535 * 78 = 5111790.
  EXPECT_EQ(r.Scene->MemoryUsed, 60u + 65535u * (74 + 4));
  std::vector<std::string> lines = r.WalkLines();
  const uint32_t lost = 12 + 8 + 65535 * 38;
  // A refused camera is still read and logged, and its sub-chunks are still walked. The unknown
  // chunk follows 38 bytes after the camera's start, behind its header and its 32 bytes of values.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            Converted({
                "         ■ Camera chunk ID $4700 at " + std::to_string(lost) + ", size: 44 bytes.",
                "           - Camera position: X:1.000 Y:3.000 Z:2.000",
                "           - Camera target:   X:0.000 Y:0.000 Z:0.000",
                "           - Camera roll: 0.000",
                "           - Camera FOV : 0.000",
                "           - WARNING! Too many cameras; this one is not kept.",
                "             ■ Unknown chunk ID $4720 at " + std::to_string(lost + 38) + ", size: 6 bytes.",
            }));
  EXPECT_EQ(r.SummaryLines()[5], Converted({" ■ Number of Cameras loaded   : 65535"})[0]);
}
