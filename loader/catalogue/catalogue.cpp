// The one catalogue of chunks: per identifier the log's name, the handler
// of the scene's records and the handler of their details.
#include <algorithm>
#include <array>
#include <string_view>

#include "../chunks/catalogue.h"
#include "../chunks/walker.h"
#include "../editor/editor_chunks.h"
#include "../keyframer/keyframer_chunks.h"
#include "../whole/details_chunks.h"

namespace meshpeek {

namespace {

// Holds a compile-time table of chunk identifiers and answers the walker's lookup of any 16-bit
// identifier from it. From the table are derived the opening texts of the log's chunk lines, a
// byte index over all identifiers, and the entries handed out. These derived arrays share one
// numbering: 0 stands for unlisted chunks and row i sits at i + 1, so they must change together.
// The static assertions check the rules the table must keep, and a broken rule stops the build.
// Since nothing is built or changed at run time, loads on several threads can share the tables
// without a lock.
struct CatalogueRow {
  // Used directly as an index into kRowOfIdentifier, so the full 16-bit range is allowed, but no
  // two rows may share a value.
  uint16_t Identifier;
  // Being empty or not also decides ChunkInfo::Known: without the details, the walker enters a
  // chunk only if it has a name here. Naming a row therefore changes what is walked, not just what
  // is logged.
  std::string_view Name;    // the log's name; empty: the log does not name the chunk
  // With a name and nullptr here, the walker reads the chunk's body as a run of child chunks, as
  // for 0x4D4D. A named chunk whose body is plain data needs a handler, even one that reads
  // nothing: 0xB029 has SkipChunk, which logs a line, after which the walker moves on to the
  // chunk's end.
  ChunkHandler Handler;     // the scene's records; nullptr: a container (or, unnamed, none)
  // Independent of the name: 0x4010 has details but no name, while 0x4110 has a name and a scene
  // handler but no details.
  DetailsHandler Details;   // the rest of the scene; nullptr: no details
};

// Every chunk either reading knows, sorted by identifier. The scene's walk
// enters the named chunks (it names the others "Unknown" in the log and
// passes over them); the details are read from every chunk with a details
// handler. The handlers are found by their family's name: Parse... in
// editor/materials.cpp, editor/meshes.cpp, editor/lights_cameras.cpp and
// keyframer/*.cpp; the details in whole/whole_<family>.cpp (VisitValue-,
// VisitEditor-: whole_editor.cpp; VisitMaterial-: whole_materials.cpp;
// VisitObject-: whole_objects.cpp; VisitLight-: whole_lights.cpp;
// VisitKeyframer-: whole_keyframer.cpp; VisitContainer-: whole_walk.cpp).
constexpr CatalogueRow kCatalogue[] = {
    {0x0002, {}, nullptr, VisitEditorDetails},
    {0x0010, "RGB float color", ParseFloatColor, VisitValueDetails},
    {0x0011, "RGB byte color", ParseByteColor, VisitValueDetails},
    {0x0012, {}, nullptr, VisitValueDetails},
    {0x0013, {}, nullptr, VisitValueDetails},
    {0x0030, "WORD value", ParseWordValue, VisitValueDetails},
    {0x0031, {}, nullptr, VisitValueDetails},
    {0x0100, {}, nullptr, VisitEditorDetails},
    {0x1100, {}, nullptr, VisitEditorDetails},
    {0x1101, {}, nullptr, VisitEditorDetails},
    {0x1200, "Background color", nullptr, VisitEditorDetails},
    {0x1201, {}, nullptr, VisitEditorDetails},
    {0x1300, {}, nullptr, VisitEditorDetails},
    {0x1301, {}, nullptr, VisitEditorDetails},
    {0x1400, {}, nullptr, VisitEditorDetails},
    {0x1410, {}, nullptr, VisitEditorDetails},
    {0x1420, {}, nullptr, VisitEditorDetails},
    {0x1450, {}, nullptr, VisitEditorDetails},
    {0x1460, {}, nullptr, VisitEditorDetails},
    {0x1470, {}, nullptr, VisitEditorDetails},
    {0x1500, {}, nullptr, VisitEditorDetails},
    {0x2100, "Ambient color", nullptr, VisitEditorDetails},
    {0x2200, {}, nullptr, VisitEditorDetails},
    {0x2201, {}, nullptr, VisitEditorDetails},
    {0x2210, {}, nullptr, VisitEditorDetails},
    {0x2300, {}, nullptr, VisitEditorDetails},
    {0x2301, {}, nullptr, VisitEditorDetails},
    {0x2302, {}, nullptr, VisitEditorDetails},
    {0x2303, {}, nullptr, VisitEditorDetails},
    {0x2310, {}, nullptr, VisitEditorDetails},
    {0x3000, {}, nullptr, VisitEditorDetails},
    {0x3010, {}, nullptr, VisitEditorDetails},
    {0x3020, {}, nullptr, VisitEditorDetails},
    {0x3030, {}, nullptr, VisitEditorDetails},
    {0x3040, {}, nullptr, VisitEditorDetails},
    {0x3050, {}, nullptr, VisitEditorDetails},
    {0x3060, {}, nullptr, VisitEditorDetails},
    {0x3070, {}, nullptr, VisitEditorDetails},
    {0x3080, {}, nullptr, VisitEditorDetails},
    {0x3D3D, "Editor", nullptr, VisitContainerDetails},
    {0x3D3E, {}, nullptr, VisitEditorDetails},
    {0x4000, "Object block", ParseObjectBlock, VisitObjectDetails},
    {0x4010, {}, nullptr, VisitObjectDetails},
    {0x4011, {}, nullptr, VisitObjectDetails},
    {0x4012, {}, nullptr, VisitObjectDetails},
    {0x4013, {}, nullptr, VisitObjectDetails},
    {0x4014, {}, nullptr, VisitObjectDetails},
    {0x4015, {}, nullptr, VisitObjectDetails},
    {0x4016, {}, nullptr, VisitObjectDetails},
    {0x4017, {}, nullptr, VisitObjectDetails},
    {0x4100, "Object mesh", ParseObjectMesh, VisitObjectDetails},
    {0x4110, "Vertex list", ParseVertexList, nullptr},
    {0x4111, {}, nullptr, VisitObjectDetails},
    {0x4120, "Face list", ParseFaceList, VisitObjectDetails},
    {0x4130, "Faces mapping list", ParseFaceMaterials, nullptr},
    {0x4140, "Mapping coordinates list", ParseMappingList, nullptr},
    {0x4150, {}, nullptr, VisitObjectDetails},
    {0x4160, "Object transformation matrix", ParseObjectMatrix, VisitObjectDetails},
    {0x4165, "Object visibility", ParseObjectVisibility, VisitObjectDetails},
    {0x4170, {}, nullptr, VisitObjectDetails},
    {0x4190, {}, nullptr, VisitObjectDetails},
    {0x4600, "Light", ParseLight, VisitObjectDetails},
    {0x4610, {}, nullptr, VisitLightDetails},
    {0x4620, {}, nullptr, VisitLightDetails},
    {0x4625, {}, nullptr, VisitLightDetails},
    {0x4627, {}, nullptr, VisitLightDetails},
    {0x4630, {}, nullptr, VisitLightDetails},
    {0x4641, {}, nullptr, VisitLightDetails},
    {0x4650, {}, nullptr, VisitLightDetails},
    {0x4651, {}, nullptr, VisitLightDetails},
    {0x4652, {}, nullptr, VisitLightDetails},
    {0x4653, {}, nullptr, VisitLightDetails},
    {0x4654, {}, nullptr, VisitLightDetails},
    {0x4656, {}, nullptr, VisitLightDetails},
    {0x4657, {}, nullptr, VisitLightDetails},
    {0x4658, {}, nullptr, VisitLightDetails},
    {0x4659, {}, nullptr, VisitLightDetails},
    {0x465A, {}, nullptr, VisitLightDetails},
    {0x465B, {}, nullptr, VisitLightDetails},
    {0x4700, "Camera", ParseCamera, VisitObjectDetails},
    {0x4710, {}, nullptr, VisitObjectDetails},
    {0x4720, {}, nullptr, VisitObjectDetails},
    {0x4D4D, "Main", nullptr, VisitContainerDetails},
    {0x4F00, {}, nullptr, VisitObjectDetails},
    {0x4F10, {}, nullptr, VisitObjectDetails},
    {0x80F0, {}, nullptr, VisitKeyframerDetails},
    {0xA000, "Material name", ParseMaterialName, VisitMaterialDetails},
    {0xA010, "Material ambient color", ParseMaterialAmbient, VisitMaterialDetails},
    {0xA020, {}, nullptr, VisitMaterialDetails},
    {0xA030, {}, nullptr, VisitMaterialDetails},
    {0xA040, {}, nullptr, VisitMaterialDetails},
    {0xA041, {}, nullptr, VisitMaterialDetails},
    {0xA042, {}, nullptr, VisitMaterialDetails},
    {0xA050, {}, nullptr, VisitMaterialDetails},
    {0xA052, {}, nullptr, VisitMaterialDetails},
    {0xA053, {}, nullptr, VisitMaterialDetails},
    {0xA080, {}, nullptr, VisitMaterialDetails},
    {0xA081, {}, nullptr, VisitMaterialDetails},
    {0xA082, {}, nullptr, VisitMaterialDetails},
    {0xA083, {}, nullptr, VisitMaterialDetails},
    {0xA084, {}, nullptr, VisitMaterialDetails},
    {0xA085, {}, nullptr, VisitMaterialDetails},
    {0xA086, {}, nullptr, VisitMaterialDetails},
    {0xA087, {}, nullptr, VisitMaterialDetails},
    {0xA088, {}, nullptr, VisitMaterialDetails},
    {0xA08A, {}, nullptr, VisitMaterialDetails},
    {0xA08C, {}, nullptr, VisitMaterialDetails},
    {0xA08E, {}, nullptr, VisitMaterialDetails},
    {0xA100, {}, nullptr, VisitMaterialDetails},
    {0xA200, "Material texture data", ParseTextureData, VisitMaterialDetails},
    {0xA204, {}, nullptr, VisitMaterialDetails},
    {0xA210, {}, nullptr, VisitMaterialDetails},
    {0xA220, {}, nullptr, VisitMaterialDetails},
    {0xA230, {}, nullptr, VisitMaterialDetails},
    {0xA240, {}, nullptr, VisitMaterialDetails},
    {0xA250, {}, nullptr, VisitMaterialDetails},
    {0xA252, {}, nullptr, VisitMaterialDetails},
    {0xA300, "Texture map filename", ParseTextureFile, VisitMaterialDetails},
    {0xA310, {}, nullptr, VisitMaterialDetails},
    {0xA320, {}, nullptr, VisitMaterialDetails},
    {0xA321, {}, nullptr, VisitMaterialDetails},
    {0xA322, {}, nullptr, VisitMaterialDetails},
    {0xA324, {}, nullptr, VisitMaterialDetails},
    {0xA325, {}, nullptr, VisitMaterialDetails},
    {0xA326, {}, nullptr, VisitMaterialDetails},
    {0xA328, {}, nullptr, VisitMaterialDetails},
    {0xA32A, {}, nullptr, VisitMaterialDetails},
    {0xA32C, {}, nullptr, VisitMaterialDetails},
    {0xA32E, {}, nullptr, VisitMaterialDetails},
    {0xA330, {}, nullptr, VisitMaterialDetails},
    {0xA332, {}, nullptr, VisitMaterialDetails},
    {0xA334, {}, nullptr, VisitMaterialDetails},
    {0xA336, {}, nullptr, VisitMaterialDetails},
    {0xA338, {}, nullptr, VisitMaterialDetails},
    {0xA33A, {}, nullptr, VisitMaterialDetails},
    {0xA33C, {}, nullptr, VisitMaterialDetails},
    {0xA33D, {}, nullptr, VisitMaterialDetails},
    {0xA33E, {}, nullptr, VisitMaterialDetails},
    {0xA340, {}, nullptr, VisitMaterialDetails},
    {0xA342, {}, nullptr, VisitMaterialDetails},
    {0xA344, {}, nullptr, VisitMaterialDetails},
    {0xA346, {}, nullptr, VisitMaterialDetails},
    {0xA348, {}, nullptr, VisitMaterialDetails},
    {0xA34A, {}, nullptr, VisitMaterialDetails},
    {0xA34C, {}, nullptr, VisitMaterialDetails},
    {0xA351, {}, nullptr, VisitMaterialDetails},
    {0xA353, {}, nullptr, VisitMaterialDetails},
    {0xA354, {}, nullptr, VisitMaterialDetails},
    {0xA356, {}, nullptr, VisitMaterialDetails},
    {0xA358, {}, nullptr, VisitMaterialDetails},
    {0xA35A, {}, nullptr, VisitMaterialDetails},
    {0xA35C, {}, nullptr, VisitMaterialDetails},
    {0xA360, {}, nullptr, VisitMaterialDetails},
    {0xA362, {}, nullptr, VisitMaterialDetails},
    {0xA364, {}, nullptr, VisitMaterialDetails},
    {0xA366, {}, nullptr, VisitMaterialDetails},
    {0xA368, {}, nullptr, VisitMaterialDetails},
    {0xAFFF, "Material block", ParseMaterialBlock, VisitMaterialDetails},
    {0xB000, "Keyframer", nullptr, VisitContainerDetails},
    {0xB001, {}, nullptr, VisitKeyframerDetails},
    {0xB002, "Object track info", ParseObjectTrack, VisitKeyframerDetails},
    {0xB003, "Camera position track info", ParseCameraTrack, VisitKeyframerDetails},
    {0xB004, "Camera target track info", ParseCameraTargetTrack, VisitKeyframerDetails},
    {0xB005, "Spotlight(?) position track info", ParseSpotlightTrack, VisitKeyframerDetails},
    {0xB006, "Spotlight(?) target position track info", ParseSpotlightTargetTrack, VisitKeyframerDetails},
    {0xB007, "Omnilight(?) positition track info", ParseOmnilightTrack, VisitKeyframerDetails},
    {0xB008, "Frames info", ParseFramesInfo, VisitKeyframerDetails},
    {0xB009, {}, nullptr, VisitKeyframerDetails},
    {0xB00A, {}, nullptr, VisitKeyframerDetails},
    {0xB010, "Track name", ParseTrackName, VisitKeyframerDetails},
    {0xB011, {}, nullptr, VisitKeyframerDetails},
    {0xB013, "Track pivot point", ParseTrackPivot, nullptr},
    {0xB014, {}, nullptr, VisitKeyframerDetails},
    {0xB015, {}, nullptr, VisitKeyframerDetails},
    {0xB020, "Track position keys", ParsePositionKeys, VisitKeyframerDetails},
    {0xB021, "Track rotate keys", ParseRotationKeys, VisitKeyframerDetails},
    {0xB022, "Track scale keys", ParseScaleKeys, VisitKeyframerDetails},
    {0xB023, "Track camera FOV keys", ParseFovKeys, VisitKeyframerDetails},
    {0xB024, "Track camera roll keys", ParseRollKeys, VisitKeyframerDetails},
    {0xB025, {}, nullptr, VisitKeyframerDetails},
    {0xB026, "Track morph keys", ParseMorphKeys, VisitKeyframerDetails},
    {0xB027, {}, nullptr, VisitKeyframerDetails},
    {0xB028, {}, nullptr, VisitKeyframerDetails},
    {0xB029, "Track hide keys", SkipChunk, VisitKeyframerDetails},
    {0xB030, "Track number", ParseTrackNumber, VisitKeyframerDetails},

};

// Counted at compile time by a lambda called on the spot; the result serves the assertion below.
constexpr size_t kNamedRows = [] {
  size_t named = 0;
  for (const CatalogueRow& row : kCatalogue) named += row.Name.empty() ? 0 : 1;
  return named;
}();

// Naming another row, or clearing a name, stops the build here until the number is changed too;
// the comment on LookupChunk in chunks/catalogue.h states the same number.
static_assert(kNamedRows == 40, "the log names 40 chunks");
// kRowOfIdentifier stores row + 1 in a uint8_t, so the largest number stored equals the count of
// rows. Past 255 it would wrap: row 255 would be stored as 0 and its chunk would pass for an
// unlisted one.
static_assert(std::size(kCatalogue) < 255, "a row's number fits a byte");
// The lookup itself does not need the order, but the check for duplicates below does: it compares
// neighbours only, and sorting is what brings equal identifiers together.
static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const CatalogueRow& a, const CatalogueRow& b) { return a.Identifier < b.Identifier; }));
// The order check above lets equal neighbours pass, as neither is less than the other. Without
// this one, two rows for the same identifier would compile, and the later would silently replace
// the earlier in kRowOfIdentifier.
static_assert(std::adjacent_find(std::begin(kCatalogue), std::end(kCatalogue),
                                 [](const CatalogueRow& a, const CatalogueRow& b) { return a.Identifier == b.Identifier; }) ==
                  std::end(kCatalogue),
              "one row per chunk");
// A handler on an unnamed row would be passed over by HandleChunk, which without the details
// enters only Known chunks. The reverse is allowed: a named row without a handler is a container.
static_assert(std::all_of(std::begin(kCatalogue), std::end(kCatalogue),
                          [](const CatalogueRow& row) { return !row.Name.empty() || row.Handler == nullptr; }),
              "only the chunks the log names have scene handlers");

}  // namespace

namespace {

// The opening text of the chunk line of every row, after that of unlisted
// chunks.
struct LineStart {
  // The full room is needed whatever the name's length, because WriteChunkLine copies
  // kLineStartRoom bytes each time. The text is not used as a C string; its end is given by
  // Length.
  char Text[kLineStartRoom];
  // Where WriteChunkLine puts the identifier's digits, over the padding. For "Main" it is 3 + 4 +
  // 11 = 18.
  uint8_t Length;
};

constexpr LineStart MakeLineStart(std::string_view name) {
  // The braces zero the whole text, which gives the padding, and start Length at 0, which the loop
  // below uses as its write position.
  LineStart start{};
  // The byte 0xFE is the square that the comment on ChunkInfo::LineStart shows as ■. The fixed
  // parts take 3 and 11 bytes; the assertion on the names' sizes below counts on their sum of 14.
  for (std::string_view part : {std::string_view(" \xFE "), name, std::string_view(" chunk ID $")}) {
    // There is no bounds check, but the calls that fill kLineStarts run at compile time, where a
    // write past Text is a compile error.
    for (char c : part) start.Text[start.Length++] = c;
  }
  return start;
}

constexpr std::array<LineStart, std::size(kCatalogue) + 1> kLineStarts = [] {
  std::array<LineStart, std::size(kCatalogue) + 1> starts{};
  // Filled before the loop, which copies this entry for unnamed rows.
  starts[0] = MakeLineStart("Unknown");
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    // A listed chunk without a name is logged just like an unlisted one: the line of 0x4010 opens
    // with "Unknown", though the chunk has a details handler.
    starts[i + 1] = kCatalogue[i].Name.empty() ? starts[0] : MakeLineStart(kCatalogue[i].Name);
  }
  return starts;
}();

// The 14 is the 3 bytes before the name plus the 11 after it, so a name may have up to 50 bytes.
// The longest now, that of 0xB006, has 39 and makes an opening of 53. Changing the fixed parts in
// MakeLineStart means changing this number.
static_assert(std::all_of(std::begin(kCatalogue), std::end(kCatalogue),
                          [](const CatalogueRow& row) { return row.Name.size() + 14 <= kLineStartRoom; }),
              "a chunk line's opening text must fit its room");

// Row + 1 of every identifier (0 for unlisted ones): a lookup is one load,
// which matters when a file holds hundreds of thousands of chunks.
constexpr std::array<uint8_t, 65536> kRowOfIdentifier = [] {
  // Zeroed first, so each identifier the loop does not touch keeps 0, the number of the unlisted
  // entry.
  std::array<uint8_t, 65536> rows{};
  // The first row, 0x0002, stores 1 and the second, 0x0010, stores 2. Storing i without the + 1
  // would make the first row look unlisted.
  for (size_t i = 0; i < std::size(kCatalogue); ++i) rows[kCatalogue[i].Identifier] = uint8_t(i + 1);
  return rows;
}();

}  // namespace

// The entry of every row, after the one of unlisted chunks.
constexpr std::array<ChunkInfo, std::size(kCatalogue) + 1> kInfos = [] {
  std::array<ChunkInfo, std::size(kCatalogue) + 1> infos{};
  // Known is false, so the missing handler does not mean a container here: the walker logs the
  // chunk as "Unknown" and goes on at its end.
  infos[0] = {false, kLineStarts[0].Text, kLineStarts[0].Length, nullptr, nullptr};
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    const CatalogueRow& row = kCatalogue[i];
    // The entry keeps a pointer into kLineStarts, not a copy of the text. That array has static
    // storage, so the pointer holds for the whole run; a pointer to a local of this lambda would
    // not even compile as a constant.
    infos[i + 1] = {!row.Name.empty(), kLineStarts[i + 1].Text, kLineStarts[i + 1].Length, row.Handler, row.Details};
  }
  return infos;
}();

// Needs no range check: a uint16_t cannot pass the index's 65536 entries, and the numbers stored
// there run from 0 to the count of rows, all valid in kInfos. For example, 0x0010 gives 2 and so
// kInfos[2], while 0x0014, which has no row, gives 0 and the shared "Unknown" entry.
const ChunkInfo& LookupChunk(uint16_t identifier) { return kInfos[kRowOfIdentifier[identifier]]; }

}  // namespace meshpeek
