#include "catalogue.h"

#include <algorithm>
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

static_assert(std::size(kCatalogue) == 40);
static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const CatalogueRow& a, const CatalogueRow& b) { return a.Identifier < b.Identifier; }));

}  // namespace

ChunkInfo LookupChunk(uint16_t identifier) {
  const CatalogueRow* row = std::lower_bound(
      std::begin(kCatalogue), std::end(kCatalogue), identifier,
      [](const CatalogueRow& r, uint16_t id) { return r.Identifier < id; });
  if (row == std::end(kCatalogue) || row->Identifier != identifier) return {false, "Unknown", 7, nullptr};
  return {true, row->Name.data(), uint8_t(row->Name.size()), row->Handler};
}

void ResetHandlerState() {
  ResetEditorState();
  ResetKeyframerState();
}

}  // namespace l3ds
