// The material block: its colours, percentages, flags and values, and its
// map and mask blocks with their sub-chunks.
#include "../chunks/material_flags.h"
#include "whole_context.h"

namespace meshpeek::whole {

namespace {

// Ties a chunk id to the map kind it describes and to the map or mask side of that kind. Both
// tables below share it: one for map blocks, one for procedural data.
struct MapRole {
  uint16_t Chunk;
  uint8_t Kind;
  bool IsMask;
};

// The A200 entry must stay first: VisitMaterialChunk takes kMapRoles[0] for the block that the
// scene's walk meets. Each id stands here once, which bounds a material at 16 maps.
constexpr MapRole kMapRoles[] = {
    {0xA200, kMapTexture1, false}, {0xA33E, kMapTexture1, true},
    {0xA33A, kMapTexture2, false}, {0xA340, kMapTexture2, true},
    {0xA210, kMapOpacity, false}, {0xA342, kMapOpacity, true},
    {0xA230, kMapBump, false}, {0xA344, kMapBump, true},
    {0xA204, kMapSpecular, false}, {0xA348, kMapSpecular, true},
    {0xA33C, kMapShininess, false}, {0xA346, kMapShininess, true},
    {0xA33D, kMapSelfIllumination, false}, {0xA34A, kMapSelfIllumination, true},
    {0xA220, kMapReflection, false}, {0xA34C, kMapReflection, true},
};

// Procedural data chunks: kind and whether they belong to the mask.
constexpr MapRole kProceduralRoles[] = {
    {0xA320, kMapTexture1, false}, {0xA321, kMapTexture2, false}, {0xA322, kMapOpacity, false},
    {0xA324, kMapBump, false}, {0xA325, kMapSpecular, false}, {0xA326, kMapShininess, false},
    {0xA328, kMapSelfIllumination, false},
    {0xA32A, kMapTexture1, true}, {0xA32C, kMapTexture2, true}, {0xA32E, kMapOpacity, true},
    {0xA330, kMapBump, true}, {0xA332, kMapSpecular, true}, {0xA334, kMapShininess, true},
    {0xA336, kMapSelfIllumination, true}, {0xA338, kMapReflection, true},
};

// The table's length comes from the array reference, so a new entry needs no count changed. An id
// that is not in the table gives nullptr, which lets the caller try its next family.
template <size_t N>
const MapRole* FindRole(const MapRole (&roles)[N], uint16_t id) {
  for (const MapRole& role : roles)
    if (role.Chunk == id) return &role;
  return nullptr;
}

// The ambient colour (A010) is missing here because VisitMaterialChunk handles it on the ordinary
// path.
WholeColor* ColorProperty(WholeMaterial& m, uint16_t id) {
  switch (id) {
    case 0xA020: return &m.Diffuse;
    case 0xA030: return &m.Specular;
    default: return nullptr;
  }
}

// Returns the field itself, so the walk of the chunk's sub-chunks can fill it in place; nullptr
// means the id is no percentage.
WholePercent* PercentProperty(WholeMaterial& m, uint16_t id) {
  switch (id) {
    case 0xA040: return &m.Shininess;
    case 0xA041: return &m.ShininessStrength;
    case 0xA042: return &m.Shininess3;
    case 0xA050: return &m.Transparency;
    case 0xA052: return &m.TransparencyFalloff;
    case 0xA053: return &m.ReflectionBlur;
    case 0xA084: return &m.SelfIllumination;
    case 0xA252: return &m.BumpAmount;
    default: return nullptr;
  }
}

// The material's map of this block, emptied for the block's values (the
// last block of a kind wins, in the place of the first); nullptr when the
// memory ran out.
WholeMap* StartMap(Context& c, WholeMaterial& m, const MapRole& role) {
  // The search goes by chunk id, not by kind: A200 and A33E are both kMapTexture1, yet map and
  // mask need separate records.
  WholeMap* map = nullptr;
  for (uint32_t i = 0; i < m.MapCount; ++i)
    if (m.Maps[i].Chunk == role.Chunk) map = &m.Maps[i];
  if (map == nullptr) {
    // Room for the next map: capacities 1, 2, 4, 8, 16 (there are 16 kinds).
    uint32_t capacity = 0;
    while (capacity < m.MapCount) capacity = capacity == 0 ? 1 : 2 * capacity;
    if (!Reserve(c, m.Maps, m.MapCount, capacity)) return nullptr;
    map = &m.Maps[m.MapCount++];
  }
  *map = WholeMap{};
  map->Chunk = role.Chunk;
  map->Kind = role.Kind;
  map->IsMask = role.IsMask;
  // A block without amount or scale chunks reads as full strength and unscaled. The Present bits
  // stay clear, so a default can still be told from a value in the file.
  map->Amount.Fraction = 1.0f;
  map->UScale = 1.0f;
  map->VScale = 1.0f;
  return map;
}

// Without a material, or when StartMap finds no memory, the offer stays empty: the sub-chunks are
// still handed to the walk, but nothing of them is stored in a map.
void VisitMapBlock(Context& c, bool ordinary, const MapRole& role) {
  WholeMaterial* m = c.Materials.Current;
  Targets offer;
  WholeMap* map = m ? StartMap(c, *m, role) : nullptr;
  if (map != nullptr) {
    offer.Map = map;
    // A percentage inside the block is meant for this map's amount, not for a property of the
    // material, hence the separate target.
    offer.Percent = &map->Amount;
  }
  WalkSubChunks(c, ordinary, offer);
  // The amount's default when the block had none.
  if (map != nullptr && !map->Amount.Present) map->Amount.Fraction = 1.0f;
  // The amount arrives through offer.Percent and not through VisitMapChunk, which sets the other
  // Present bits, so its bit can only be derived once the walk is over.
  if (map != nullptr && map->Amount.Present) map->Present |= kMapHasAmount;
}

void ReadTint(Context& c, uint8_t (&tint)[3]) {
  for (uint8_t& channel : tint) channel = ReadU8(c);
}

// Each value sets its own Present bit, so a stored 0 differs from a missing chunk. False means the
// id is no map value, and VisitMaterialChunk then goes on to its other checks.
bool VisitMapChunk(Context& c, uint16_t id, WholeMap& map) {
  switch (id) {
    case 0xA300: map.File = ReadText(c); map.Present |= kMapHasFile; return true;
    case 0xA351: map.Tiling = ReadU16(c); map.Present |= kMapHasTiling; return true;
    case 0xA353: map.Blur = ReadF32(c); map.Present |= kMapHasBlur; return true;
    case 0xA354: map.UScale = ReadF32(c); map.Present |= kMapHasUScale; return true;
    case 0xA356: map.VScale = ReadF32(c); map.Present |= kMapHasVScale; return true;
    case 0xA358: map.UOffset = ReadF32(c); map.Present |= kMapHasUOffset; return true;
    case 0xA35A: map.VOffset = ReadF32(c); map.Present |= kMapHasVOffset; return true;
    case 0xA35C: map.Rotation = ReadF32(c); map.Present |= kMapHasRotation; return true;
    case 0xA360: ReadTint(c, map.Tint1); map.Present |= kMapHasTint1; return true;
    case 0xA362: ReadTint(c, map.Tint2); map.Present |= kMapHasTint2; return true;
    case 0xA364: ReadTint(c, map.TintR); map.Present |= kMapHasTintR; return true;
    case 0xA366: ReadTint(c, map.TintG); map.Present |= kMapHasTintG; return true;
    case 0xA368: ReadTint(c, map.TintB); map.Present |= kMapHasTintB; return true;
    default: return false;
  }
}

// Clearing first makes a repeated chunk replace the earlier one whole. The fields are read in file
// order, 12 bytes in all, and the casts keep the sign: a byte of 0xFF becomes -1.
void ReadAutoCubic(Context& c, WholeAutoCubic& cubic) {
  cubic = WholeAutoCubic{};
  cubic.Present = true;
  cubic.First = int8_t(ReadU8(c));
  cubic.AntiAlias = int8_t(ReadU8(c));
  cubic.Flags = int16_t(ReadU16(c));
  cubic.MapSize = int32_t(ReadU32(c));
  cubic.NthFrame = int32_t(ReadU32(c));
}

// Only the place of the data is recorded, not a copy, so the offset has a meaning only together
// with the file's image. A repeated chunk overwrites its earlier record instead of adding one.
void KeepProcedural(Context& c, WholeMaterial& m, const MapRole& role) {
  const ChunkFrame& chunk = CurrentChunk(c);
  WholeProcedural* found = nullptr;
  for (uint32_t i = 0; i < m.ProceduralCount; ++i)
    if (m.Procedurals[i].Chunk == chunk.Id) found = &m.Procedurals[i];
  if (found == nullptr) {
    uint32_t capacity = 0;
    while (capacity < m.ProceduralCount) capacity = capacity == 0 ? 1 : 2 * capacity;
    if (!Reserve(c, m.Procedurals, m.ProceduralCount, capacity)) return;
    found = &m.Procedurals[m.ProceduralCount++];
  }
  WholeProcedural& data = *found;
  data.Chunk = chunk.Id;
  data.Kind = role.Kind;
  data.IsMask = role.IsMask;
  // The data begins after the chunk's header and runs to its end. With a 6-byte header, a chunk
  // from 1000 to 1050 gives offset 1006 and size 44.
  data.DataOffset = chunk.Start + kHeaderSize;
  data.DataSize = chunk.End - data.DataOffset;
}

// The sub-chunks of a material block that the scene's walk does not read.
bool VisitMaterialProperty(Context& c, uint16_t id, WholeMaterial& m) {
  // The families are tried in turn: colours, percentages, flags, single values, procedural data.
  // Colours and percentages hold their values in sub-chunks, so each is started and then walked
  // with its own field as the target.
  if (WholeColor* color = ColorProperty(m, id)) {
    StartColor(color);
    Targets offer;
    offer.Color = color;
    WalkSubChunks(c, false, offer);
    return true;
  }
  if (WholePercent* percent = PercentProperty(m, id)) {
    StartPercent(percent);
    Targets offer;
    offer.Percent = percent;
    WalkSubChunks(c, false, offer);
    return true;
  }
  // The presence of the chunk is the whole message: no payload is read, and the bits of several
  // flag chunks add up in Flags.
  for (const MaterialFlagChunk& flag : kMaterialFlags) {
    if (flag.Chunk == id) {
      m.Flags |= flag.Bit;
      return true;
    }
  }
  switch (id) {
    case 0xA087: m.HasWireSize = true; m.WireSize = ReadF32(c); return true;
    case 0xA100: m.HasShading = true; m.Shading = ReadU16(c); return true;
    case 0xA310: ReadAutoCubic(c, m.AutoCubic); return true;
    default: break;
  }
  if (const MapRole* role = FindRole(kProceduralRoles, id)) {
    KeepProcedural(c, m, *role);
    return true;
  }
  return false;
}

}  // namespace

// The ordinary path passes its offers on to the scene's walk, while the other path walks the
// sub-chunks itself. False means that no case here took the chunk.
bool VisitMaterialChunk(Context& c, uint16_t id, bool ordinary) {
  if (ordinary) {
    // The chunks of the scene's walk, wherever it meets them, for the material
    // it is filling.
    switch (id) {
      case 0xAFFF:
        // The record is made before the walk, because the sub-chunks find their material through
        // c.Materials.Current.
        MakeRecord(c, c.Materials);
        WalkSubChunks(c, true, Targets{});
        return true;
      case 0xA000:
        if (WholeMaterial* m = c.Materials.Current) m->Name = ReadText(c);
        return true;
      case 0xA010: {
        Targets offer;
        if (WholeMaterial* m = c.Materials.Current) {
          StartColor(&m->Ambient);
          offer.Color = &m->Ambient;
        }
        WalkSubChunks(c, true, offer);
        return true;
      }
      case 0xA200:
        VisitMapBlock(c, true, kMapRoles[0]);
        return true;
      case 0xA300:
        // A file name outside a map block has no map to go to and is passed over, though still
        // reported as handled.
        if (c.Offer.Map != nullptr) VisitMapChunk(c, id, *c.Offer.Map);
        return true;
      default:
        return false;
    }
  }
  // Each walk sets a fresh offer, so a map here belongs to the enclosing block. It is asked first,
  // since its values have a map block as parent and would fail the AFFF check below.
  if (c.Offer.Map != nullptr && VisitMapChunk(c, id, *c.Offer.Map)) return true;
  if (ParentId(c) != 0xAFFF || c.Materials.Current == nullptr) return false;
  if (const MapRole* role = FindRole(kMapRoles, id)) {
    VisitMapBlock(c, false, *role);
    return true;
  }
  return VisitMaterialProperty(c, id, *c.Materials.Current);
}

}  // namespace meshpeek::whole
