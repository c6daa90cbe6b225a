// The material blocks (AFFF): name, colours, percentages, flags, values, the
// map and mask blocks and the procedural data.
//
// The scene's ambient colour, texture file and texture amount are what the
// loader's walk takes from the latest 0011, A300 and 0030 it meets in the
// block; the details take the first colour and amount of their containers.
// Where the two would differ, a chunk that only the scene's walk reads is
// added (a byte colour or word value straight inside the block, a trailing
// one inside a container whose first value is already written, a file name
// after the map block).
#include "../chunks/material_flags.h"
#include "save_context.h"

namespace meshpeek::write {

namespace {

bool SameBytes(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// The texture name the scene keeps of an A300 holding `text`.
std::string SceneTextureName(std::string_view text) {
  if (text.empty()) text = "$DUMMY$";
  return std::string(text.substr(0, kTextureNameCapacity));
}

void PutName(SaveContext& c, const Material& m, const WholeMaterial* w) {
  std::string_view scene = NameOf(m.Name);
  if (w == nullptr) {
    if (!scene.empty()) PutTextChunk(c, 0xA000, scene);
    return;
  }
  // An empty A000 gives the scene "$DUMMY$" and the details "".
  std::string_view full = TextOf(w->Name);
  if (!full.empty() || !scene.empty()) PutTextChunk(c, 0xA000, full);
}

// A010 and the scene's ambient colour (the latest byte colour at its end).
void PutAmbient(SaveContext& c, const Material& m, const WholeMaterial* w) {
  uint8_t wanted[3] = {m.AmbientColor[0], m.AmbientColor[1], m.AmbientColor[2]};
  if (w == nullptr) {
    BeginChunk(c.Out, 0xA010);
    PutByteColor(c, wanted);
    EndChunk(c.Out);
    return;
  }
  const WholeColor& ambient = w->Ambient;
  // A colour with neither chunk (made by a caller) is written as a plain float colour.
  const bool hasPlain = ambient.Present && (ambient.Plain.Chunk != 0 || ambient.Linear.Chunk == 0);
  if (!ambient.Present && wanted[0] == 0 && wanted[1] == 0 && wanted[2] == 0) return;  // the scene's 0 without A010
  // Without a plain colour in the container, a byte colour there would become
  // the details' colour: the register is set before it.
  if (!hasPlain && !SameBytes(c.LastByteColor, wanted)) PutByteColor(c, wanted);
  BeginChunk(c.Out, 0xA010);
  if (ambient.Present) {
    PutColorChunks(c, ambient);
    if (ambient.Plain.Chunk == 0x0011) std::memcpy(c.LastByteColor, ambient.Plain.Bytes, 3);
  }
  if (hasPlain && !SameBytes(c.LastByteColor, wanted)) PutByteColor(c, wanted);  // after the first plain one: the details keep that
  EndChunk(c.Out);
}

void PutTint(SaveContext& c, uint16_t id, const uint8_t (&tint)[3]) {
  BeginChunk(c.Out, id);
  for (uint8_t channel : tint) PutU8(c.Out, channel);
  EndChunk(c.Out);
}

void PutMapValues(SaveContext& c, const WholeMap& map) {
  if (map.Present & kMapHasAmount) PutPercentChunk(c, map.Amount);
  if (map.Present & kMapHasFile) PutTextChunk(c, 0xA300, TextOf(map.File));
  if (map.Present & kMapHasTiling) {
    BeginChunk(c.Out, 0xA351);
    PutU16(c.Out, map.Tiling);
    EndChunk(c.Out);
  }
  if (map.Present & kMapHasBlur) PutFloatChunk(c, 0xA353, map.Blur);
  if (map.Present & kMapHasUScale) PutFloatChunk(c, 0xA354, map.UScale);
  if (map.Present & kMapHasVScale) PutFloatChunk(c, 0xA356, map.VScale);
  if (map.Present & kMapHasUOffset) PutFloatChunk(c, 0xA358, map.UOffset);
  if (map.Present & kMapHasVOffset) PutFloatChunk(c, 0xA35A, map.VOffset);
  if (map.Present & kMapHasRotation) PutFloatChunk(c, 0xA35C, map.Rotation);
  if (map.Present & kMapHasTint1) PutTint(c, 0xA360, map.Tint1);
  if (map.Present & kMapHasTint2) PutTint(c, 0xA362, map.Tint2);
  if (map.Present & kMapHasTintR) PutTint(c, 0xA364, map.TintR);
  if (map.Present & kMapHasTintG) PutTint(c, 0xA366, map.TintG);
  if (map.Present & kMapHasTintB) PutTint(c, 0xA368, map.TintB);
}

// The first texture map (A200), which the scene's walk enters: its texture
// amount is the latest word value at the block's end, its file the latest A300.
void PutTextureMap(SaveContext& c, const Material& m, const WholeMap& map, std::string& sceneFile) {
  const bool hasAmount = (map.Present & kMapHasAmount) != 0 && map.Amount.Present;
  if (!hasAmount && c.LastWordValue != m.TextureAmount) PutWordValue(c, m.TextureAmount);
  BeginChunk(c.Out, 0xA200);
  PutMapValues(c, map);
  if (hasAmount && map.Amount.Chunk == 0x0030) c.LastWordValue = map.Amount.Word;
  if (hasAmount && c.LastWordValue != m.TextureAmount) PutWordValue(c, m.TextureAmount);  // the details keep the first
  EndChunk(c.Out);
  if (map.Present & kMapHasFile) sceneFile = SceneTextureName(TextOf(map.File));
}

// The scene's texture map when there are no details: its amount and file.
void PutSceneTextureMap(SaveContext& c, const Material& m) {
  std::string_view file = NameOf(m.TextureFile);
  if (file.empty() && m.TextureAmount == 0) return;
  BeginChunk(c.Out, 0xA200);
  PutWordValue(c, m.TextureAmount);
  if (!file.empty()) PutTextChunk(c, 0xA300, file);
  EndChunk(c.Out);
}

// A procedural data chunk: its payload from the source image when the
// caller gave it, else as many zero bytes.
void PutProcedural(SaveContext& c, const WholeProcedural& data, std::string_view material) {
  BeginChunk(c.Out, data.Chunk);
  const uint64_t end = uint64_t(data.DataOffset) + data.DataSize;
  if (c.Options.SourceImage != nullptr && end <= c.Options.SourceSize) {
    PutRaw(c.Out, static_cast<const uint8_t*>(c.Options.SourceImage) + data.DataOffset, data.DataSize);
  } else {
    if (data.DataSize != 0) {
      AddNote(c, "data-lost", material,
              "procedural data of chunk " + std::to_string(data.Chunk) + " written as zero bytes (no source image given)");
    }
    const uint8_t zeros[256] = {};
    for (uint32_t left = data.DataSize; left != 0 && c.Out.Error == kSaveOk;) {
      const uint32_t part = left < sizeof zeros ? left : uint32_t(sizeof zeros);
      PutRaw(c.Out, zeros, part);
      left -= part;
    }
  }
  EndChunk(c.Out);
}

void PutProperties(SaveContext& c, const WholeMaterial& w) {
  PutColorProperty(c, 0xA020, w.Diffuse);
  PutColorProperty(c, 0xA030, w.Specular);
  PutPercentProperty(c, 0xA040, w.Shininess);
  PutPercentProperty(c, 0xA041, w.ShininessStrength);
  PutPercentProperty(c, 0xA042, w.Shininess3);
  PutPercentProperty(c, 0xA050, w.Transparency);
  PutPercentProperty(c, 0xA052, w.TransparencyFalloff);
  PutPercentProperty(c, 0xA053, w.ReflectionBlur);
  PutPercentProperty(c, 0xA084, w.SelfIllumination);
  for (const MaterialFlagChunk& flag : kMaterialFlags)
    if (w.Flags & flag.Bit) PutFlagChunk(c.Out, flag.Chunk);
  if (w.HasWireSize) PutFloatChunk(c, 0xA087, w.WireSize);
  if (w.HasShading) {
    BeginChunk(c.Out, 0xA100);
    PutU16(c.Out, w.Shading);
    EndChunk(c.Out);
  }
  PutPercentProperty(c, 0xA252, w.BumpAmount);
  if (w.AutoCubic.Present) {
    BeginChunk(c.Out, 0xA310);
    PutU8(c.Out, uint8_t(w.AutoCubic.First));
    PutU8(c.Out, uint8_t(w.AutoCubic.AntiAlias));
    PutU16(c.Out, uint16_t(w.AutoCubic.Flags));
    PutU32(c.Out, uint32_t(w.AutoCubic.MapSize));
    PutU32(c.Out, uint32_t(w.AutoCubic.NthFrame));
    EndChunk(c.Out);
  }
}

void WriteMaterial(SaveContext& c, const Material& m, const WholeMaterial* w) {
  BeginChunk(c.Out, 0xAFFF);
  PutName(c, m, w);
  PutAmbient(c, m, w);
  if (w == nullptr) {
    PutSceneTextureMap(c, m);
    EndChunk(c.Out);
    return;
  }
  PutProperties(c, *w);
  std::string sceneFile;  // the texture file the scene's walk will have taken
  for (uint32_t k = 0; k < w->MapCount; ++k) {
    const WholeMap& map = w->Maps[k];
    if (map.Chunk == 0xA200) {
      PutTextureMap(c, m, map, sceneFile);
      continue;
    }
    BeginChunk(c.Out, map.Chunk);
    PutMapValues(c, map);
    EndChunk(c.Out);
  }
  const std::string_view wantedFile = NameOf(m.TextureFile);
  if (!wantedFile.empty() && wantedFile != sceneFile) PutTextChunk(c, 0xA300, wantedFile);  // the details pass over it here
  for (uint32_t k = 0; k < w->ProceduralCount; ++k) PutProcedural(c, w->Procedurals[k], TextOf(w->Name));
  EndChunk(c.Out);
}

}  // namespace

void WriteMaterials(SaveContext& c) {
  for (uint32_t i = 0; i < c.Records.MaterialCount && c.Out.Error == kSaveOk; ++i) {
    WriteMaterial(c, *c.Records.Materials[i], c.Whole ? &c.Whole->Materials[i] : nullptr);
  }
}

}  // namespace meshpeek::write
