// Loads with the debug log switched off (or sent to another file, or to one
// that cannot be created) give exactly the scene, result, error code and
// memory total of the logged load, and a load without a log writes no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "chunk_writer.h"
#include "load_harness.h"
#include "sample_scenes.h"

using namespace test3ds;

namespace {

// ---------------------------------------------------------------------------
// A deep comparison of two scenes: every record, field, array element, name,
// key and spline value, and the links between the records. Reals compare by
// their bits, so NaNs and -0.0 count too; names compare all the bytes of
// their fields.

struct Differences {
  // One entry for each difference, in the order the fields are compared, as "path: a / b". An
  // empty list means that both scenes agree.
  std::vector<std::string> Found;

  void Add(const std::string& path, const std::string& a, const std::string& b) {
    Found.push_back(path + ": " + a + " / " + b);
  }
};

// Non-template overloads win for float and for the scene's records, so a record type without its
// own overload lands here and stops the build at the static_assert instead of going uncompared.
// Values are printed as unsigned 64-bit numbers: a signed -1 shows as 18446744073709551615.
template <typename Integer>
void Same(Differences& d, const std::string& path, Integer a, Integer b) {
  static_assert(std::is_integral_v<Integer>);
  if (a != b) d.Add(path, std::to_string(uint64_t(a)), std::to_string(uint64_t(b)));
}

// The bits decide, but the message has only six decimals. 0.0f against 1e-9f is therefore recorded
// although both sides print as 0.000000.
void Same(Differences& d, const std::string& path, float a, float b) {
  if (std::memcmp(&a, &b, sizeof a) != 0) d.Add(path, std::to_string(a), std::to_string(b));
}

template <size_t N>
void Same(Differences& d, const std::string& path, const char (&a)[N], const char (&b)[N]) {
  // memcmp covers all N bytes, while the message stops at the terminator, so two names that differ
  // only behind it are reported with the same text on both sides. strnlen keeps the read inside
  // the field when there is no terminator.
  if (std::memcmp(a, b, N) != 0) d.Add(path, '"' + std::string(a, strnlen(a, N)) + '"', '"' + std::string(b, strnlen(b, N)) + '"');
}

template <typename T, size_t N>
void Same(Differences& d, const std::string& path, const T (&a)[N], const T (&b)[N]) {
  // Arrays of arrays recurse through this template, adding one index per level: a matrix element
  // ends up with a path such as Rotation[2][1]. Character arrays take the more specialised
  // overload above and are compared as one name.
  for (size_t i = 0; i < N; ++i) Same(d, path + "[" + std::to_string(i) + "]", a[i], b[i]);
}

// Works only where the names d, path, a and b are in scope, as in the overloads below. With the
// path Objects[0], SAME_FIELD(Name) compares a.Name with b.Name and reports under Objects[0].Name.
#define SAME_FIELD(field) Same(d, path + "." #field, a.field, b.field)

// The record overloads list their fields by hand. A field added to a scene structure is not
// compared until it gets its own line here.
void Same(Differences& d, const std::string& path, const meshpeek::Vector3& a, const meshpeek::Vector3& b) {
  SAME_FIELD(X);
  SAME_FIELD(Y);
  SAME_FIELD(Z);
}

void Same(Differences& d, const std::string& path, const meshpeek::SplineParams& a, const meshpeek::SplineParams& b) {
  SAME_FIELD(Flags);
  SAME_FIELD(Tension);
  SAME_FIELD(Continuity);
  SAME_FIELD(Bias);
  SAME_FIELD(EaseTo);
  SAME_FIELD(EaseFrom);
}

void Same(Differences& d, const std::string& path, const meshpeek::Vertex& a, const meshpeek::Vertex& b) {
  SAME_FIELD(X);
  SAME_FIELD(Y);
  SAME_FIELD(Z);
  SAME_FIELD(U);
  SAME_FIELD(V);
}

void Same(Differences& d, const std::string& path, const meshpeek::Face& a, const meshpeek::Face& b) {
  SAME_FIELD(A);
  SAME_FIELD(B);
  SAME_FIELD(C);
  SAME_FIELD(EdgeAB);
  SAME_FIELD(EdgeBC);
  SAME_FIELD(EdgeCA);
  SAME_FIELD(WrapU);
  SAME_FIELD(WrapV);
  SAME_FIELD(MaterialName);
  SAME_FIELD(MaterialIndex);
}

void Same(Differences& d, const std::string& path, const meshpeek::PositionKey& a, const meshpeek::PositionKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(X);
  SAME_FIELD(Y);
  SAME_FIELD(Z);
  SAME_FIELD(Spline);
}

void Same(Differences& d, const std::string& path, const meshpeek::RotationKey& a, const meshpeek::RotationKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(Angle);
  SAME_FIELD(AxisX);
  SAME_FIELD(AxisY);
  SAME_FIELD(AxisZ);
  SAME_FIELD(Spline);
}

void Same(Differences& d, const std::string& path, const meshpeek::ScaleKey& a, const meshpeek::ScaleKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(X);
  SAME_FIELD(Y);
  SAME_FIELD(Z);
  SAME_FIELD(Spline);
}

void Same(Differences& d, const std::string& path, const meshpeek::MorphKey& a, const meshpeek::MorphKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(ObjectName);
  SAME_FIELD(Spline);
}

void Same(Differences& d, const std::string& path, const meshpeek::FovKey& a, const meshpeek::FovKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(Fov);
  SAME_FIELD(Spline);
}

void Same(Differences& d, const std::string& path, const meshpeek::RollKey& a, const meshpeek::RollKey& b) {
  SAME_FIELD(Frame);
  SAME_FIELD(Roll);
  SAME_FIELD(Spline);
}

// An owned array with its count: the count, whether it is there, every element.
template <typename T>
void SameArray(Differences& d, const std::string& path, const T* a, uint16_t countA, const T* b, uint16_t countB) {
  // Differing counts do not end the comparison: the elements that both arrays have are still
  // compared, so one report can show the count and the first elements that went wrong.
  Same(d, path + "Count", countA, countB);
  if ((a == nullptr) != (b == nullptr)) d.Add(path, a ? "present" : "nullptr", b ? "present" : "nullptr");
  if (a == nullptr || b == nullptr) return;
  // Stops at the smaller count, which keeps both reads in bounds. With counts 3 and 5 the elements
  // 0 to 2 are compared.
  for (uint16_t i = 0; i < countA && i < countB; ++i) Same(d, path + "[" + std::to_string(i) + "]", a[i], b[i]);
}

// The count is reported under the array's name, not its own: a different VertexCount appears as
// VerticesCount.
#define SAME_ARRAY(array, count) SameArray(d, path + "." #array, a.array, a.count, b.array, b.count)

void Same(Differences& d, const std::string& path, const meshpeek::MeshObject& a, const meshpeek::MeshObject& b) {
  SAME_FIELD(Name);
  SAME_ARRAY(Vertices, VertexCount);
  SAME_ARRAY(Faces, FaceCount);
  SAME_FIELD(Rotation);
  SAME_FIELD(Translation);
  SAME_FIELD(Visible);
  SAME_FIELD(TrackIndex);
}

void Same(Differences& d, const std::string& path, const meshpeek::Material& a, const meshpeek::Material& b) {
  SAME_FIELD(Name);
  SAME_FIELD(AmbientColor);
  SAME_FIELD(TextureFile);
  SAME_FIELD(TextureAmount);
}

void Same(Differences& d, const std::string& path, const meshpeek::Camera& a, const meshpeek::Camera& b) {
  SAME_FIELD(Name);
  SAME_FIELD(Position);
  SAME_FIELD(Target);
  SAME_FIELD(Roll);
  SAME_FIELD(Fov);
  SAME_FIELD(PositionTrack);
  SAME_FIELD(TargetTrack);
}

void Same(Differences& d, const std::string& path, const meshpeek::Light& a, const meshpeek::Light& b) { SAME_FIELD(Name); }

void Same(Differences& d, const std::string& path, const meshpeek::Track& a, const meshpeek::Track& b) {
  SAME_FIELD(TrackNumber);
  SAME_FIELD(Parent);
  SAME_FIELD(TrackType);
  SAME_FIELD(Name);
  SAME_FIELD(Pivot);
  SAME_ARRAY(PositionKeys, PositionKeyCount);
  SAME_ARRAY(RotationKeys, RotationKeyCount);
  SAME_ARRAY(ScaleKeys, ScaleKeyCount);
  SAME_ARRAY(MorphKeys, MorphKeyCount);
  SAME_ARRAY(FovKeys, FovKeyCount);
  SAME_ARRAY(RollKeys, RollKeyCount);
}

#undef SAME_ARRAY
#undef SAME_FIELD

// A list's links as positions in its index array: the head's, then each
// record's Next (-1 for nullptr, -2 for a record outside the index).
template <typename Record>
std::vector<int> LinkPositions(const Record* first, Record* const* index, uint16_t count) {
  // Pointers of two separate loads can never be equal, so links are turned into positions, which
  // can be compared. If a record stood in the index twice, emplace would keep its first position.
  std::unordered_map<const Record*, int> positions;
  for (int i = 0; i < count; ++i) positions.emplace(index[i], i);
  auto position = [&](const Record* record) {
    if (record == nullptr) return -1;
    auto found = positions.find(record);
    return found == positions.end() ? -2 : found->second;
  };
  // Three records linked in index order give 0 1 2 -1: the head, then the Next of each. The loop
  // goes through the index and does not follow the links, so it ends even if the list has a loop.
  // Each index entry must point to a record, since its Next is read.
  std::vector<int> links{position(first)};
  for (int i = 0; i < count; ++i) links.push_back(position(index[i]->Next));
  return links;
}

std::string Joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += std::to_string(v) + " ";
  return text;
}

// One kind of record: its count, its index array, the links of its list,
// and every record of it.
template <typename Record>
void SameKind(Differences& d, const std::string& path, uint16_t countA, Record* const* indexA, const Record* firstA,
              uint16_t countB, Record* const* indexB, const Record* firstB) {
  Same(d, path + "Count", countA, countB);
  if ((indexA == nullptr) != (indexB == nullptr)) d.Add(path, indexA ? "index" : "nullptr", indexB ? "index" : "nullptr");
  // Unlike SameArray, this gives up when the counts differ: a missing record would shift the
  // positions of those after it and bury the one useful line, the count, under follow-up
  // differences.
  if (indexA == nullptr || indexB == nullptr || countA != countB) return;
  std::vector<int> linksA = LinkPositions(firstA, indexA, countA);
  std::vector<int> linksB = LinkPositions(firstB, indexB, countB);
  if (linksA != linksB) d.Add(path + " links", Joined(linksA), Joined(linksB));
  for (uint16_t i = 0; i < countA; ++i) Same(d, path + "[" + std::to_string(i) + "]", *indexA[i], *indexB[i]);
}

// Used without a path, as these arrays sit at the top of the scene: SAME_KIND(Objects,
// ObjectCount, FirstObject) reports as ObjectsCount, "Objects links" and Objects[0].Name.
#define SAME_KIND(index, count, first) \
  SameKind(d, #index, a.count, a.index, a.first, b.count, b.index, b.first)

// The first argument is printed on the left of each difference. ExpectSameLoad passes the logged
// scene there, which is what its "logged / other" message relies on.
std::vector<std::string> SceneDifferences(const meshpeek::Scene& a, const meshpeek::Scene& b) {
  Differences d;
  Same(d, "MemoryUsed", a.MemoryUsed, b.MemoryUsed);
  Same(d, "FrameCount", a.FrameCount, b.FrameCount);
  Same(d, "StartFrame", a.StartFrame, b.StartFrame);
  Same(d, "EndFrame", a.EndFrame, b.EndFrame);
  SAME_KIND(Objects, ObjectCount, FirstObject);
  SAME_KIND(Cameras, CameraCount, FirstCamera);
  SAME_KIND(Lights, LightCount, FirstLight);
  SAME_KIND(Materials, MaterialCount, FirstMaterial);
  SAME_KIND(Tracks, TrackCount, FirstTrack);
  return d.Found;
}

#undef SAME_KIND

// Keeps a failure message readable when much differs: 15 lines print as the first 12 and "... 3
// more".
std::string FirstOf(const std::vector<std::string>& lines, size_t most = 12) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < most; ++i) text += "\n  " + lines[i];
  if (lines.size() > most) text += "\n  ... " + std::to_string(lines.size() - most) + " more";
  return text;
}

// ---------------------------------------------------------------------------
// Loads.

// Loads `input` with the log going to `logPath` (nullptr: no log).
LoadResult LoadWithLog(const char* logPath, const std::string& input = "input.3ds") {
  // The log path is a setting of the loader, not of one load, so it stays in force after this call
  // returns. Each load made through here sets it anew and does not depend on the one before.
  meshpeek::SetLogFile3DS(logPath);
  LoadResult result;
  result.Ok = meshpeek::Load3DS(result.Scene, input.c_str());
  // GetError3DS takes no argument saying which load is meant, so the code is fetched right after
  // the load, before another one can run.
  result.Error = meshpeek::GetError3DS();
  return result;
}

// The paths whose entries differ between two listings.
std::string ChangedPaths(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
  // Two passes are needed: the first finds new and changed entries, the second those that are
  // gone. If ./a is replaced by ./b, the result is " ./b ./a (removed)".
  std::string paths;
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old == before.end() || old->second != bytes) paths += " " + path;
  }
  for (const auto& [path, bytes] : before)
    if (after.count(path) == 0) paths += " " + path + " (removed)";
  return paths;
}

// Everything below the current directory: each file's bytes by its path.
std::map<std::string, std::string> Listing() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    std::string path = entry.path().string();
    // Directories are listed too, with a fixed text in place of bytes, so that an empty directory
    // made by a load also shows up as a change.
    files[path] = entry.is_regular_file() ? ReadFileText(path) : "<directory>";
  }
  return files;
}

void ExpectSameLoad(const LoadResult& logged, const LoadResult& other, const std::string& what) {
  EXPECT_EQ(other.Ok, logged.Ok) << what;
  EXPECT_EQ(other.Error, logged.Error) << what;
  // A fatal assertion, because the lines below dereference both scenes. It leaves only this
  // function; the caller goes on to its next comparison.
  ASSERT_EQ(other.Scene == nullptr, logged.Scene == nullptr) << what;
  if (logged.Scene == nullptr) return;
  std::vector<std::string> differences = SceneDifferences(*logged.Scene, *other.Scene);
  EXPECT_TRUE(differences.empty()) << what << ": the scenes differ (logged / other):" << FirstOf(differences);
}

// Loads the file at `input` with the log, without it, and with a log that
// cannot be created; all three give the same load, and the load without a
// log changes nothing in the current directory. Returns the logged load.
LoadResult ExpectTheLogChangesNothing(const std::string& what, const std::string& input = "input.3ds") {
  // This load comes first, as its result is the reference for the other two. The listings are then
  // taken directly around the load without a log, so that nothing but that load can cause a
  // difference between them.
  LoadResult logged = LoadWithLog("3dsload.log", input);
  std::remove("3dsload.log");  // a log written again would show in the listing
  std::map<std::string, std::string> before = Listing();
  LoadResult quiet = LoadWithLog(nullptr, input);
  std::map<std::string, std::string> after = Listing();
  EXPECT_TRUE(after == before) << what << ": the load without a log wrote:" << ChangedPaths(before, after);
  ExpectSameLoad(logged, quiet, what + " without a log");
  // This works only as long as no test creates that directory; with it in place the log could be
  // opened and the case would be a plain logged load.
  LoadResult unwritable = LoadWithLog("no-such-directory/3dsload.log", input);
  ExpectSameLoad(logged, unwritable, what + " with a log that cannot be created");
  return logged;
}

class LogOff : public testing::Test {
 protected:
  // The path set by a test outlives it, so it is put back for the tests that run later in the same
  // process.
  void TearDown() override { meshpeek::SetLogFile3DS("3dsload.log"); }
};

// ---------------------------------------------------------------------------
// Test files: every chunk kind, every record kind and field, and damage.

Bytes KeyHeader(uint16_t count) { return Bytes().Fill(10, 0).U16(count).U16(0); }

// A key's frame and flags followed by one distinct value per flag bit set.
Bytes& KeyStart(Bytes& b, uint32_t frame, uint16_t flags) {
  // The value for bit n is 0.125 * (n + 1): flags 0x0005 append 0.125 and 0.375. As the values
  // differ, a parameter stored in the wrong field is noticed. They are multiples of 1/8, which a
  // float holds exactly.
  b.U32(frame).U16(flags);
  for (int bit = 0; bit < 16; ++bit)
    if (flags & (1u << bit)) b.F32(0.125f * float(bit + 1));
  // Returns the caller's buffer, so the key's own values can be chained on directly behind the
  // flags.
  return b;
}

Chunk TrackName(const std::string& name, uint16_t parent) {
  return C(kTrackName, Bytes().Str(name).U16(0x4000).U16(0).U16(parent));
}

Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) b.F32(v);
  return b;
}

// Four material blocks: one with long names and both kinds of colour, one with an empty ambient
// chunk and no name, and two called Red, so that a search by name meets a duplicate. The first Red
// also has an empty texture name.
Chunk Materials() {
  return C(kEditor,
           {C(kBackgroundColor, {C(kFloatColor, Floats({0.25f, 0.5f, 1.0f}))}),
            C(kAmbientColor, {C(kByteColor, Bytes().U8(1).U8(2).U8(3))}), C(kWordValue, Bytes().U16(7)),
            C(kMaterialBlock, {C(kMaterialName, Bytes().Str("A material name of more than 32 characters")),
                               C(kMaterialAmbient, {C(kFloatColor, Floats({1, 0, 0})), C(kByteColor, Bytes().U8(9).U8(8).U8(7))}),
                               C(kTextureData, {C(kWordValue, Bytes().U16(55)), C(kTextureFile, Bytes().Str("LONGTEXTURENAME.BMP"))})}),
            C(kMaterialBlock, {C(kMaterialAmbient)}),  // no name: matches the faces no list names
            C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red")), C(kTextureData, {C(kTextureFile, Bytes().Str(""))})}),
            C(kMaterialBlock, {C(kMaterialName, Bytes().Str("Red"))})});
}

Chunk Meshes() {
  Bytes vertices = Bytes().U16(3);
  // The second vertex is a NaN with a payload, -0.0 and +infinity; the third starts with -infinity
  // and the smallest denormal. They are written as bits so that exactly these patterns reach the
  // file, and the comparison by bits can tell if one is altered.
  vertices.F32(1).F32(2).F32(3).F32Bits(0x7FC00001).F32Bits(0x80000000).F32Bits(0x7F800000);
  vertices.F32Bits(0xFF800000).F32Bits(0x00000001).F32(-4.5f);
  Bytes mapping = Bytes().U16(3);
  for (int i = 0; i < 6; ++i) mapping.F32(0.5f * float(i));
  // Each face is three vertex numbers and a flags word. The flags 0x1F and 0xFFE0 together set
  // each of the 16 bits once. The third face names vertices 9, 8 and 7 of a mesh that has three.
  Bytes faces = Bytes().U16(3).U16(0).U16(1).U16(2).U16(0x1F).U16(2).U16(1).U16(0).U16(0xFFE0).U16(9).U16(8).U16(7).U16(5);
  Bytes matrix;
  // Twelve different values, most of them not exact in binary, so swapped or recomputed matrix
  // elements show.
  for (int i = 0; i < 12; ++i) matrix.F32(float(i + 1) / 3.0f);
  Bytes camera = Floats({1, 2, 3, 4, 5, 6, 7.5f, 48});
  // The mesh cases are a full one, one without lists, one whose vertex and face lists come twice
  // with different counts (2 then 1, and 1 then 2), and one with an overlong name. In the full
  // one, Red takes faces 0 and 1, and face 2 goes to Nowhere, a name that Materials does not
  // define.
  return C(kEditor,
           {C(kObjectBlock, Bytes().Str("Cube"),
              {C(kObjectMesh, {C(kVertexList, vertices), C(kMappingList, mapping),
                               C(kFaceList, faces,
                                 {C(kFacesMappingList, Bytes().Str("Red").U16(2).U16(0).U16(1)),
                                  C(kFacesMappingList, Bytes().Str("Nowhere").U16(1).U16(2)), C(0x4150, Bytes().U32(0))}),
                               C(kObjectMatrix, matrix), C(kObjectVisibility, Bytes().U8(1))})}),
            C(kObjectBlock, Bytes().Str("Empty"), {C(kObjectMesh, {C(kObjectVisibility, Bytes().U8(0))})}),
            C(kObjectBlock, Bytes().Str("Twice"),
              {C(kObjectMesh, {C(kVertexList, Bytes().U16(2).Fill(24, 0x40)), C(kVertexList, Bytes().U16(1).Fill(12, 0x41)),
                               C(kFaceList, Bytes().U16(1).Fill(8, 0)), C(kFaceList, Bytes().U16(2).Fill(16, 1))})}),
            C(kObjectBlock, Bytes().Str("An object name of more than 32 characters"), {C(kObjectMesh)}),
            C(kObjectBlock, Bytes().Str("Camera01"), {C(kCamera, camera, {C(0x4710, Bytes().U32(1))})}),
            C(kObjectBlock, Bytes().Str("Camera02"), {C(kCamera, camera)}),
            C(kObjectBlock, Bytes().Str(""), {C(kLight, Floats({1, 2, 3}), {C(0x4610)})}),
            C(kObjectBlock, Bytes().Str("Light02"), {C(kLight)})});
}

Chunk Keyframer() {
  Bytes positions = KeyHeader(3);
  KeyStart(positions, 0, 0).F32(1).F32(2).F32(3);
  // The frames here and in the next key do not fit in 16 bits: cut short, 65537 would become 1 and
  // 70000 would become 4464. The flags go from none over the low five bits to all sixteen, so the
  // three keys have different lengths.
  KeyStart(positions, 65537, 0x001F).F32(4).F32(5).F32(6);
  KeyStart(positions, 70000, 0xFFFF).F32(7).F32(8).F32(9);
  Bytes rotations = KeyHeader(2);
  KeyStart(rotations, 5, 0x0005).F32(3.1415927f).F32(0).F32(1).F32(0);
  // Only the top bit is set, so a single value, 2.0, stands between the flags and the angle. A
  // reader that ignored this bit would take it for the angle.
  KeyStart(rotations, 6, 0x8000).F32(-1).F32(1).F32(0).F32(0);
  Bytes scales = KeyHeader(1);
  KeyStart(scales, 7, 0x0002).F32(2).F32(3).F32(4);
  Bytes morphs = KeyHeader(2);
  KeyStart(morphs, 8, 0x0010).Str("Cube");
  KeyStart(morphs, 9, 0).Str("A morph target name of more than 32 characters");
  Bytes fov = KeyHeader(2);
  KeyStart(fov, 1, 0x0008).F32(45);
  KeyStart(fov, 2, 0).F32(60);
  Bytes roll = KeyHeader(1);
  KeyStart(roll, 3, 0x0001).F32(-15);
  // A one-key position list placed ahead of the real one in the same track, so that the track
  // meets a second list while it already holds one.
  Bytes replaced = KeyHeader(1);
  KeyStart(replaced, 11, 0).F32(0).F32(0).F32(0);
  // The track numbers run 0, 7, 2, 3, and the last four tracks have none, so a number cannot be
  // mistaken for a position in the index. The last track has no name either.
  return C(kKeyframer,
           {C(kFramesInfo, Bytes().U32(40).U32(10)),
            C(kObjectTrack, {C(kTrackNumber, Bytes().U16(0)), TrackName("Cube", 65535),
                             C(kTrackPivot, Floats({0.5f, 1.5f, 2.5f})), C(kPositionKeys, replaced),
                             C(kPositionKeys, positions), C(kRotationKeys, rotations), C(kScaleKeys, scales),
                             C(kMorphKeys, morphs), C(kHideKeys, Bytes().U32(1))}),
            C(kObjectTrack, {C(kTrackNumber, Bytes().U16(7)), TrackName("Cube", 0)}),  // the later one links
            C(kCameraTrack, {C(kTrackNumber, Bytes().U16(2)), TrackName("Camera01", 65535), C(kFovKeys, fov),
                             C(kRollKeys, roll)}),
            C(kCameraTargetTrack, {C(kTrackNumber, Bytes().U16(3)), TrackName("Camera01", 65535)}),
            C(kCameraTargetTrack, {TrackName("Camera02", 65535)}),
            C(kSpotlightTrack, {TrackName("Light02", 2)}),
            C(kSpotlightTargetTrack, {TrackName("Empty", 3)}),  // an object linked to a track of another type
            C(kOmnilightTrack, {C(kTrackPivot, Floats({-1, -2, -3}))})});
}

// Chunks that need a record of their kind, met before there is one.
Chunk Orphans() {
  // The payloads themselves are complete. What is absent is the object, material or track block
  // around them, so each chunk arrives directly below the editor or keyframer chunk.
  return C(kMain, {C(kEditor, {C(kVertexList, Bytes().U16(1).Fill(12, 1)), C(kFaceList, Bytes().U16(1).Fill(8, 0)),
                               C(kFacesMappingList, Bytes().Str("Red").U16(1).U16(0)),
                               C(kMappingList, Bytes().U16(1).Fill(8, 2)), C(kObjectMatrix, Bytes().Fill(48, 3)),
                               C(kObjectVisibility, Bytes().U8(0)), C(kMaterialName, Bytes().Str("Red")),
                               C(kMaterialAmbient, {C(kByteColor, Bytes().U8(4).U8(5).U8(6))}),
                               C(kTextureData, {C(kWordValue, Bytes().U16(9))}), C(kTextureFile, Bytes().Str("A.BMP"))}),
                   C(kKeyframer, {TrackName("Lost", 1), C(kTrackNumber, Bytes().U16(0)),
                                  C(kTrackPivot, Floats({1, 2, 3})), C(kPositionKeys, KeyHeader(0))})});
}

// Wraps an object block with a mesh in `depth` editor chunks. Nested(14) below a main chunk puts
// the mesh at level 17: one main, fourteen editors, the object block, then the mesh.
Chunk Nested(int depth) {
  Chunk chunk = C(kObjectBlock, Bytes().Str("Deep"), {C(kObjectMesh)});
  for (int i = 0; i < depth; ++i) chunk = C(kEditor, {chunk});
  return chunk;
}

// All the lights share one object block. The 65536 asked for below is one more than a uint16_t can
// count.
std::vector<uint8_t> ManyLights(uint32_t count) {
  std::vector<Chunk> lights(count, C(kLight));
  return File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("L"), lights)})})});
}

struct TestFile {
  // Shown in failure messages, and also the key by which AChosenPathGetsTheDefaultLogByteForByte
  // picks its files. Change both places together, as a name without a match is passed over
  // silently there.
  const char* Name;
  std::vector<uint8_t> Bytes;
};

std::vector<TestFile> TestFiles() {
  auto sample = SampleBoxScene();
  // Claims 5 vertices but has 30 bytes: two whole vertices of 12 bytes and half of a third.
  Bytes shortVertices = Bytes().U16(5).Fill(30, 0x3F);
  // Claims 3 keys, but the second ends after its first coordinate and the third is absent.
  Bytes shortKeys = KeyHeader(3);
  KeyStart(shortKeys, 1, 0x0003).F32(1).F32(2).F32(3);
  KeyStart(shortKeys, 2, 0x0003).F32(1);
  Bytes unterminatedMorph = KeyHeader(1);
  KeyStart(unterminatedMorph, 1, 0).Raw("NoEnd");
  // The damage is in lengths and counts. A chunk header takes 6 bytes, so a length of 3 cannot
  // even cover it. In the cut-off header case the main chunk's length is raised by 3 to take in
  // exactly the three bytes added behind it, half a header. In the list case the second mesh has
  // one vertex and one face, but two mapping entries and a material list that names face 1.
  return {
      {"the sample scene", sample},
      {"every editor and keyframer chunk", File({C(kMain, {Materials(), Meshes(), Keyframer(), C(0x0002, Bytes().U32(3))})})},
      {"two main chunks and an extra byte", File({C(kMain, {Meshes()}), C(kMain, {Keyframer()})}, Bytes().U8(0))},
      {"chunks without their records", File({Orphans()})},
      {"a zero length ends the level", File({C(kMain, {Materials(), WithLength(C(0x1234), 0), Keyframer()})})},
      {"a chunk past the end of the file", File({WithLength(C(kMain, {Meshes()}), 100000)})},
      {"a chunk shorter than its header", File({C(kMain, {C(kEditor, {WithLength(C(0x1234), 3), Materials()}), Keyframer()})})},
      {"a header cut off inside a chunk", File({WithLength(C(kMain, {Materials()}), uint32_t(File({C(kMain, {Materials()})}).size() + 3))},
                                               Bytes().U16(kEditor).U8(1))},
      {"chunks nested too deeply", File({C(kMain, {Nested(14)})})},
      {"lists shorter than their counts or longer than their mesh",
       File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("S"),
                                     {C(kObjectMesh, {C(kVertexList, shortVertices), C(kFaceList, Bytes().U16(4).Fill(12, 0)),
                                                      C(kMappingList, Bytes().U16(3).Fill(9, 0))}),
                                     C(kObjectMesh, {C(kVertexList, Bytes().U16(1).Fill(12, 0)),
                                                     C(kMappingList, Bytes().U16(2).Fill(16, 0x3E)),
                                                     C(kFaceList, Bytes().U16(1).Fill(8, 0),
                                                       {C(kFacesMappingList, Bytes().Str("M").U16(2).U16(0).U16(1))})})})}),
                       C(kKeyframer, {C(kObjectTrack, {C(kPositionKeys, shortKeys), C(kMorphKeys, unterminatedMorph)})})})})},
      {"fields cut short", File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Str("Cam"), {C(kCamera, Floats({1, 2, 3}))})}),
                                           C(kKeyframer, {C(kFramesInfo, Bytes().U16(9)),
                                                          C(kObjectTrack, {C(kTrackPivot, Floats({1})), C(kTrackNumber, Bytes().U8(1)),
                                                                           C(kTrackName, Bytes().Raw("Cut"))})})})})},
      {"a name cut by the end of its chunk", File({C(kMain, {C(kEditor, {C(kObjectBlock, Bytes().Raw("Unended"))})})})},
      {"not a .3DS file", File({C(0x1234, Bytes().U32(5))})},
      {"an empty file", {}},
      {"one byte", {0x4D}},
      {"three bytes", {0x4D, 0x4D, 0x00}},
      {"more lights than a scene can hold", ManyLights(65536)},
  };
}

}  // namespace

// Tests the comparison itself: the other tests prove something only if SceneDifferences notices a
// change. Each change must give exactly one difference, at the expected path.
TEST(SceneComparison, NoticesAChangeAnywhereInTheScene) {
  struct Change {
    const char* Path;
    void (*Apply)(meshpeek::Scene&);
  };
  // A new value must differ in its bits from what the sample loads, or there is no difference to
  // find. The lambdas capture nothing, which lets them convert to the plain function pointer in
  // Change.
  const Change changes[] = {
      {"Objects[0].Vertices[7].V", [](meshpeek::Scene& s) { s.Objects[0]->Vertices[7].V = -0.0f; }},
      {"Objects[0].Faces[11].MaterialName", [](meshpeek::Scene& s) { s.Objects[0]->Faces[11].MaterialName[3] = 'x'; }},
      {"Objects[0].Rotation[2][1]", [](meshpeek::Scene& s) { s.Objects[0]->Rotation[2][1] = 2; }},
      {"Materials[0].AmbientColor[3]", [](meshpeek::Scene& s) { s.Materials[0]->AmbientColor[3] = 1; }},
      {"Cameras[0].TargetTrack", [](meshpeek::Scene& s) { s.Cameras[0]->TargetTrack = 0xFFFF; }},
      {"Tracks[0].PositionKeys[1].Spline.Flags", [](meshpeek::Scene& s) { s.Tracks[0]->PositionKeys[1].Spline.Flags = 0; }},
      {"Tracks[1].RollKeys[0].Roll", [](meshpeek::Scene& s) { s.Tracks[1]->RollKeys[0].Roll = 1; }},
      {"Tracks links", [](meshpeek::Scene& s) { s.Tracks[1]->Next = nullptr; }},
      {"Lights[0].Name", [](meshpeek::Scene& s) { s.Lights[0]->Name[30] = 'x'; }},  // after the terminator
      {"MemoryUsed", [](meshpeek::Scene& s) { s.MemoryUsed += 1; }},
  };
  WriteFile("input.3ds", SampleBoxScene());
  LoadResult original = LoadWithLog(nullptr);
  ASSERT_TRUE(original.Ok);
  for (const Change& change : changes) {
    // A fresh load for each change, so that changes do not add up. The assertion after it also
    // shows that two loads of the same file compare equal, pointers aside.
    LoadResult changed = LoadWithLog(nullptr);
    ASSERT_TRUE(SceneDifferences(*original.Scene, *changed.Scene).empty());
    change.Apply(*changed.Scene);
    std::vector<std::string> differences = SceneDifferences(*original.Scene, *changed.Scene);
    ASSERT_EQ(differences.size(), 1u) << change.Path << FirstOf(differences);
    // rfind with position 0 matches only at the start, so the path has to open the line and not
    // just occur in it.
    EXPECT_EQ(differences[0].rfind(change.Path, 0), 0u) << differences[0];
    // This entry cuts the track list short, so the link is restored before the scene's life ends.
    // The differences are already collected as text and are not affected.
    if (std::string(change.Path) == "Tracks links") changed.Scene->Tracks[1]->Next = changed.Scene->Tracks[2];
  }
}

TEST_F(LogOff, EveryTestFileGivesTheLoggedScene) {
  for (const TestFile& file : TestFiles()) {
    WriteFile("input.3ds", file.Bytes);
    LoadResult logged = ExpectTheLogChangesNothing(file.Name);
    // Two loads that both gave no scene would count as equal, so this makes sure that there was
    // something to compare. Even the empty file and the damaged ones have to give a scene.
    EXPECT_NE(logged.Scene, nullptr) << file.Name;
  }
}

TEST_F(LogOff, EveryCutAndEveryChangedByteOfTheSampleGivesTheLoggedScene) {
  const std::vector<uint8_t> sample = SampleBoxScene();
  // Starts at the empty file and stops one byte short of the whole sample, which the test above
  // covers. Each size costs three loads and two listings of the directory.
  for (size_t size = 0; size < sample.size(); ++size) {
    WriteFile("input.3ds", std::vector<uint8_t>(sample.begin(), sample.begin() + long(size)));
    ExpectTheLogChangesNothing("the sample cut to " + std::to_string(size) + " bytes");
    if (HasFailure()) return;  // one failing case tells enough
  }
  for (size_t at = 0; at < sample.size(); ++at) {
    std::vector<uint8_t> changed = sample;
    // Flipping all eight bits guarantees a different value whatever the byte was: 0x4D becomes
    // 0xB2. The fresh copy keeps it to one changed byte per case.
    changed[at] ^= 0xFF;
    WriteFile("input.3ds", changed);
    ExpectTheLogChangesNothing("the sample with byte " + std::to_string(at) + " inverted");
    if (HasFailure()) return;
  }
}

TEST_F(LogOff, RealFilesGiveTheLoggedScene) {
  const std::filesystem::path folder = "/usr/share/assimp/models/3DS";
  std::vector<std::string> files;
  // directory_iterator would throw on a missing folder. With this check the list stays empty and
  // the test is skipped, not failed.
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string extension = entry.path().extension().string();
      if (extension == ".3ds" || extension == ".3DS") files.push_back(entry.path().string());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no .3DS files in " << folder;
  for (const std::string& path : files) ExpectTheLogChangesNothing(path, path);
}

TEST_F(LogOff, FailuresBeforeTheWalkGiveTheSameCodeAndNoScene) {
  // Made before the listings are taken, so it is in both and does not count as a change. If it is
  // still there from an earlier run, create_directory just returns false.
  std::filesystem::create_directory("a-directory");
  for (const char* input : {"", "no-such-file.3ds", "a-directory"}) {
    LoadResult logged = ExpectTheLogChangesNothing(std::string("loading \"") + input + '"', input);
    // Equal results alone would also hold if all the loads succeeded, so the failure itself is
    // checked too.
    EXPECT_NE(logged.Error, 0u) << input;
    EXPECT_EQ(logged.Scene, nullptr) << input;
  }
}

TEST_F(LogOff, NoLogIsWrittenAndAnOldOneIsLeftAlone) {
  WriteFile("input.3ds", SampleBoxScene());
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
  // the list without a common type. Both values have to switch the log off.
  for (const char* off : {static_cast<const char*>(nullptr), ""}) {
    // Removes a log left by an earlier load, which would otherwise fail the check below.
    std::remove("3dsload.log");
    LoadResult quiet = LoadWithLog(off);
    EXPECT_TRUE(quiet.Ok);
    EXPECT_FALSE(FileExists("3dsload.log"));
  }
  WriteFile("3dsload.log", {'o', 'l', 'd'});
  std::map<std::string, std::string> before = Listing();
  LoadResult quiet = LoadWithLog(nullptr);
  std::map<std::string, std::string> after = Listing();
  EXPECT_TRUE(after == before) << "written:" << ChangedPaths(before, after);
  // The listings already cover this file; the separate check gives a clearer message.
  EXPECT_TRUE(ReadFileText("3dsload.log") == "old") << "the old log was written over";
  // A path chosen earlier is forgotten too.
  meshpeek::SetLogFile3DS("chosen.log");
  LoadResult quietAgain = LoadWithLog(nullptr);
  EXPECT_FALSE(FileExists("chosen.log"));
}

TEST_F(LogOff, AChosenPathGetsTheDefaultLogByteForByte) {
  std::filesystem::create_directory("logs");
  const std::vector<std::string> chosen = {"the sample scene", "every editor and keyframer chunk",
                                           "a chunk past the end of the file", "not a .3DS file"};
  for (const TestFile& file : TestFiles()) {
    if (std::find(chosen.begin(), chosen.end(), file.Name) == chosen.end()) continue;
    WriteFile("input.3ds", file.Bytes);
    // Cleared first, so that the text read below can only come from this load.
    std::remove("3dsload.log");
    LoadResult byDefault = LoadWithLog("3dsload.log");
    const std::string defaultLog = ReadFileText("3dsload.log");
    // Without this, two logs that were both never written could pass as equal.
    ASSERT_FALSE(defaultLog.empty()) << file.Name;
    std::remove("3dsload.log");

    // From the second file on, logs/chosen.log still holds the previous file's log, so the match
    // below also requires that a load replaces the old text and does not append to it.
    LoadResult elsewhere = LoadWithLog("logs/chosen.log");
    EXPECT_EQ(ReadFileText("logs/chosen.log"), defaultLog) << file.Name;
    EXPECT_FALSE(FileExists("3dsload.log")) << file.Name;
    ExpectSameLoad(byDefault, elsewhere, file.Name);

    // Going back after another path was in use has to bring the log back to its first place, with
    // the same bytes.
    LoadResult backToDefault = LoadWithLog("3dsload.log");
    EXPECT_EQ(ReadFileText("3dsload.log"), defaultLog) << file.Name;
  }
}
