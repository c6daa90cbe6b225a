/*
 * Maps a 16-bit chunk identifier to the entry the walker needs: whether the chunk is known, the
 * prepared start of its log line and its handler. One hand-written table is the source, and the
 * other tables are computed from it at compile time, so a load does no set-up and shares only
 * constants. The derived entry tables keep slot 0 for unlisted chunks and put catalogue row i at i
 * + 1. LookupChunk chains the identifier table to the entry table.
 */
#include "catalogue.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "../editor/editor_chunks.h"
#include "../keyframer/keyframer_chunks.h"
#include "walker.h"

namespace l3ds {

namespace {

struct CatalogueRow {
  uint16_t Identifier;
  std::string_view Name;
  ChunkHandler Handler;  // nullptr: a container
};

// Sorted by identifier.
constexpr CatalogueRow kCatalogue[] = {
    {0x0010, "RGB float color", ParseFloatColor},
    {0x0011, "RGB byte color", ParseByteColor},
    {0x0030, "WORD value", ParseWordValue},
    {0x1200, "Background color", nullptr},
    {0x2100, "Ambient color", nullptr},
    {0x3D3D, "Editor", nullptr},
    {0x4000, "Object block", ParseObjectBlock},
    {0x4100, "Object mesh", ParseObjectMesh},
    {0x4110, "Vertex list", ParseVertexList},
    {0x4120, "Face list", ParseFaceList},
    {0x4130, "Faces mapping list", ParseFaceMaterials},
    {0x4140, "Mapping coordinates list", ParseMappingList},
    {0x4160, "Object transformation matrix", ParseObjectMatrix},
    {0x4165, "Object visibility", ParseObjectVisibility},
    {0x4600, "Light", ParseLight},
    {0x4700, "Camera", ParseCamera},
    {0x4D4D, "Main", nullptr},
    {0xA000, "Material name", ParseMaterialName},
    {0xA010, "Material ambient color", ParseMaterialAmbient},
    {0xA200, "Material texture data", ParseTextureData},
    {0xA300, "Texture map filename", ParseTextureFile},
    {0xAFFF, "Material block", ParseMaterialBlock},
    {0xB000, "Keyframer", nullptr},
    {0xB002, "Object track info", ParseObjectTrack},
    {0xB003, "Camera position track info", ParseCameraTrack},
    {0xB004, "Camera target track info", ParseCameraTargetTrack},
    {0xB005, "Spotlight(?) position track info", ParseSpotlightTrack},
    {0xB006, "Spotlight(?) target position track info", ParseSpotlightTargetTrack},
    {0xB007, "Omnilight(?) positition track info", ParseOmnilightTrack},
    {0xB008, "Frames info", ParseFramesInfo},
    {0xB010, "Track name", ParseTrackName},
    {0xB013, "Track pivot point", ParseTrackPivot},
    {0xB020, "Track position keys", ParsePositionKeys},
    {0xB021, "Track rotate keys", ParseRotationKeys},
    {0xB022, "Track scale keys", ParseScaleKeys},
    {0xB023, "Track camera FOV keys", ParseFovKeys},
    {0xB024, "Track camera roll keys", ParseRollKeys},
    {0xB026, "Track morph keys", ParseMorphKeys},
    {0xB029, "Track hide keys", SkipChunk},
    {0xB030, "Track number", ParseTrackNumber},
};

// Adding a row means changing this count, and the number in the header's comment with it.
static_assert(std::size(kCatalogue) == 40);
// The comparison is strict, so equal neighbours would pass; of two rows with one identifier,
// kRowOfIdentifier would keep the later.
static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const CatalogueRow& a, const CatalogueRow& b) { return a.Identifier < b.Identifier; }));

}  // namespace

namespace {

// The opening text of the chunk line of every row, after that of unlisted
// chunks.
struct LineStart {
  char Text[kLineStartRoom];
  uint8_t Length;
};

// Value-initialisation supplies the zero padding that the walker's fixed-size copy takes along.
// For "Main" the parts have 3, 4 and 11 characters, so Length is 18 and the identifier's digits go
// to offset 18, over the padding.
constexpr LineStart MakeLineStart(std::string_view name) {
  LineStart start{};
  for (std::string_view part : {std::string_view(" \xFE "), name, std::string_view(" chunk ID $")}) {
    for (char c : part) start.Text[start.Length++] = c;
  }
  return start;
}

// Needs static storage, because kInfos keeps pointers into these texts.
constexpr std::array<LineStart, std::size(kCatalogue) + 1> kLineStarts = [] {
  std::array<LineStart, std::size(kCatalogue) + 1> starts{};
  starts[0] = MakeLineStart("Unknown");
  for (size_t i = 0; i < std::size(kCatalogue); ++i) starts[i + 1] = MakeLineStart(kCatalogue[i].Name);
  return starts;
}();

// The 14 is the 3 characters before the name plus the 11 after it, which leaves names up to 50
// characters. No terminator is needed, since the walker continues at Length.
static_assert(std::all_of(std::begin(kCatalogue), std::end(kCatalogue),
                          [](const CatalogueRow& row) { return row.Name.size() + 14 <= kLineStartRoom; }),
              "a chunk line's opening text must fit its room");

// Row + 1 of every identifier (0 for unlisted ones): a lookup is one load,
// which matters when a file holds hundreds of thousands of chunks.
constexpr std::array<uint8_t, 65536> kRowOfIdentifier = [] {
  std::array<uint8_t, 65536> rows{};
  // Row numbers are stored in one byte, so the catalogue can grow to 255 rows before this cast
  // would wrap.
  for (size_t i = 0; i < std::size(kCatalogue); ++i) rows[kCatalogue[i].Identifier] = uint8_t(i + 1);
  return rows;
}();

}  // namespace

// The entry of every row, after the one of unlisted chunks.
constexpr std::array<ChunkInfo, std::size(kCatalogue) + 1> kInfos = [] {
  std::array<ChunkInfo, std::size(kCatalogue) + 1> infos{};
  // A null handler alone does not mark an unlisted chunk, as containers have one too. The false
  // flag makes the walker step over the body instead of descending into it.
  infos[0] = {false, kLineStarts[0].Text, kLineStarts[0].Length, nullptr};
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    infos[i + 1] = {true, kLineStarts[i + 1].Text, kLineStarts[i + 1].Length, kCatalogue[i].Handler};
  }
  return infos;
}();

// Every uint16_t value indexes the 65536 entries, so no range check is needed. Identifier 0x4D4D
// is the 17th row and gives kInfos[17]; an unlisted one such as 0x4111 gives 0 and so the
// "Unknown" entry.
const ChunkInfo& LookupChunk(uint16_t identifier) { return kInfos[kRowOfIdentifier[identifier]]; }

}  // namespace l3ds
