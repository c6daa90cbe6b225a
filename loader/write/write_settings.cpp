// The colour and percentage chunks, and the editor's settings: versions,
// scale, shadows, backgrounds, fog, distance cue and the saved view.
#include "save_context.h"

namespace meshpeek::write {

namespace {

// Floats serve 0010 and 0013, bytes 0011 and 0012. Any other chunk id writes nothing, and this is
// how an id of 0 marks a colour form that isn't there, so callers pass both Plain and Linear
// without testing them.
void PutColorValue(SaveContext& c, const WholeColorValue& value) {
  if (value.Chunk == 0x0010 || value.Chunk == 0x0013) {
    BeginChunk(c.Out, value.Chunk);
    for (float channel : value.Rgb) PutF32(c.Out, channel);
    EndChunk(c.Out);
  } else if (value.Chunk == 0x0011 || value.Chunk == 0x0012) {
    BeginChunk(c.Out, value.Chunk);
    for (uint8_t channel : value.Bytes) PutU8(c.Out, channel);
    EndChunk(c.Out);
  }
}

void PutFlagIf(SaveContext& c, bool set, uint16_t id) {
  if (set) PutFlagChunk(c.Out, id);
}

// A colour container of the editor, which the scene's walk enters: its byte
// colours move the register.
void PutSceneColor(SaveContext& c, uint16_t id, const WholeColor& color) {
  if (!color.Present) return;
  PutColorProperty(c, id, color);
  // PutColorProperty doesn't touch the register, so it is brought up to date here. PutAmbient
  // compares the register with the colour a material wants, and a stale one would make it leave
  // out or add a byte colour wrongly. Only 0011 counts, not the linear 0012.
  if (color.Plain.Chunk == 0x0011) std::memcpy(c.LastByteColor, color.Plain.Bytes, 3);
}

void WriteGradient(SaveContext& c, const WholeSettings& s) {
  if (!s.HasGradient) return;
  BeginChunk(c.Out, 0x1300);
  PutF32(c.Out, s.GradientMidpoint);
  // The k-th plain colour fills the k-th colour, and so does the k-th linear one.
  for (const WholeColor& color : s.GradientColors) PutColorValue(c, color.Plain);
  // A second pass rather than pairs: position counts within each kind, so both lists must keep the
  // order of GradientColors.
  for (const WholeColor& color : s.GradientColors) PutColorValue(c, color.Linear);
  EndChunk(c.Out);
}

void WriteFogs(SaveContext& c, const WholeSettings& s) {
  if (s.Fog.Present) {
    BeginChunk(c.Out, 0x2200);
    for (float value : {s.Fog.NearPlane, s.Fog.NearDensity, s.Fog.FarPlane, s.Fog.FarDensity}) PutF32(c.Out, value);
    PutColorChunks(c, s.Fog.Color);
    PutFlagIf(c, s.Fog.Background, 0x2210);
    EndChunk(c.Out);
  }
  // The use flag stands beside its container, not in it, and is written even when the fog values
  // are absent. The same holds for 2303 and 2301.
  PutFlagIf(c, s.UseFog, 0x2201);
  if (s.LayerFog.Present) {
    BeginChunk(c.Out, 0x2302);
    for (float value : {s.LayerFog.ZMin, s.LayerFog.ZMax, s.LayerFog.Density}) PutF32(c.Out, value);
    PutU32(c.Out, s.LayerFog.Flags);
    PutColorChunks(c, s.LayerFog.Color);
    EndChunk(c.Out);
  }
  PutFlagIf(c, s.UseLayerFog, 0x2303);
  if (s.DistanceCue.Present) {
    const WholeDistanceCue& cue = s.DistanceCue;
    BeginChunk(c.Out, 0x2300);
    for (float value : {cue.NearPlane, cue.NearDimming, cue.FarPlane, cue.FarDimming}) PutF32(c.Out, value);
    PutFlagIf(c, cue.Background, 0x2310);
    EndChunk(c.Out);
  }
  PutFlagIf(c, s.UseDistanceCue, 0x2301);
}

// 3000 with its one view chunk; a camera's name has 11 bytes of room.
void WriteDefaultView(SaveContext& c, const WholeDefaultView& view) {
  // Passes only 3010, 3020 and so on up to 3080; 3015, for example, fails on its last digit. A
  // view that fails leaves out 3000 as well, so no empty container is written.
  if (!view.Present || view.Chunk < 0x3010 || view.Chunk > 0x3080 || (view.Chunk & 0xF) != 0) return;
  BeginChunk(c.Out, 0x3000);
  BeginChunk(c.Out, view.Chunk);
  if (view.Chunk == 0x3080) {
    std::string_view name = TextOf(view.CameraName);
    if (name.size() > 11) {
      // Noted before the cut, so the note carries the full name.
      AddNote(c, "name-cut", name, "the view's camera name is cut to the 11 bytes its chunk holds");
      name = name.substr(0, 11);
    }
    // The field is always written at its full 11 bytes: "Cam" is followed by eight zeros, while a
    // name of 11 bytes has no terminator.
    char field[11] = {};
    std::memcpy(field, name.data(), name.size());
    PutRaw(c.Out, field, sizeof field);
  } else {
    PutTriple(c.Out, view.Center);
    PutF32(c.Out, view.Width);
    if (view.Chunk == 0x3070) {
      for (float value : {view.HorizontalAngle, view.VerticalAngle, view.Roll}) PutF32(c.Out, value);
    }
  }
  EndChunk(c.Out);
  EndChunk(c.Out);
}

}  // namespace

// Running out of memory becomes the save's error state instead of an exception, and the loops that
// test Out.Error then stop.
void AddNote(SaveContext& c, const char* kind, std::string_view name, std::string text) {
  try {
    c.Notes.push_back(SaveNote{kind, std::string(name), std::move(text)});
  } catch (const std::bad_alloc&) {
    c.Out.Error = kSaveNoMemory;
  }
}

void PutFloatChunk(SaveContext& c, uint16_t id, float value) {
  BeginChunk(c.Out, id);
  PutF32(c.Out, value);
  EndChunk(c.Out);
}

void PutTextChunk(SaveContext& c, uint16_t id, std::string_view text) {
  BeginChunk(c.Out, id);
  PutText(c.Out, text);
  EndChunk(c.Out);
}

// Writes the bare colour chunks into whatever chunk is open, plain before linear. LastByteColor
// stays as it was, so a caller writing where the scene's walk goes must update it, as PutAmbient
// and PutSceneColor do.
void PutColorChunks(SaveContext& c, const WholeColor& color) {
  if (color.Present && color.Plain.Chunk == 0 && color.Linear.Chunk == 0) {
    // A colour made by a caller with only its Rgb: a float colour.
    BeginChunk(c.Out, 0x0010);
    for (float channel : color.Rgb) PutF32(c.Out, channel);
    EndChunk(c.Out);
    return;
  }
  PutColorValue(c, color.Plain);
  PutColorValue(c, color.Linear);
}

// A word value goes out as the word itself, with no conversion through the fraction; every other
// chunk id, 0 included, gives the float form. LastWordValue isn't changed here; PutTextureMap sets
// it itself.
void PutPercentChunk(SaveContext& c, const WholePercent& percent) {
  if (!percent.Present) return;
  if (percent.Chunk == 0x0030) {
    BeginChunk(c.Out, 0x0030);
    PutU16(c.Out, percent.Word);
    EndChunk(c.Out);
  } else {
    PutFloatChunk(c, 0x0031, percent.Fraction);
  }
}

void PutColorProperty(SaveContext& c, uint16_t id, const WholeColor& color) {
  if (!color.Present) return;
  BeginChunk(c.Out, id);
  PutColorChunks(c, color);
  EndChunk(c.Out);
}

void PutPercentProperty(SaveContext& c, uint16_t id, const WholePercent& percent) {
  if (!percent.Present) return;
  BeginChunk(c.Out, id);
  PutPercentChunk(c, percent);
  EndChunk(c.Out);
}

// Chunk and register change together, which lets PutAmbient skip a colour already in force.
void PutByteColor(SaveContext& c, const uint8_t (&rgb)[3]) {
  BeginChunk(c.Out, 0x0011);
  for (uint8_t channel : rgb) PutU8(c.Out, channel);
  EndChunk(c.Out);
  std::memcpy(c.LastByteColor, rgb, 3);
}

// The counterpart for LastWordValue. With 50 in the register and a map without an amount that
// wants 80, PutTextureMap calls this once; the next such map wanting 80 finds it there and adds
// nothing.
void PutWordValue(SaveContext& c, uint16_t value) {
  BeginChunk(c.Out, 0x0030);
  PutU16(c.Out, value);
  EndChunk(c.Out);
  c.LastWordValue = value;
}

void WriteSettingsHead(SaveContext& c) {
  if (c.Whole == nullptr) {
    BeginChunk(c.Out, 0x3D3E);  // a file of the scene alone says what every writer says
    PutU32(c.Out, 3);
    EndChunk(c.Out);
    return;
  }
  const WholeSettings& s = c.Whole->Settings;
  // With details at hand, a missing version stays missing; the default of 3 isn't put in.
  if (s.HasMeshVersion) {
    BeginChunk(c.Out, 0x3D3E);
    PutU32(c.Out, s.MeshVersion);
    EndChunk(c.Out);
  }
}

// Presence comes from the Has fields, not the values, so a stored 0 is still written.
void WriteSettings(SaveContext& c) {
  if (c.Whole == nullptr) return;
  const WholeSettings& s = c.Whole->Settings;
  if (s.HasMasterScale) PutFloatChunk(c, 0x0100, s.MasterScale);
  if (s.HasLowShadowBias) PutFloatChunk(c, 0x1400, s.LowShadowBias);
  if (s.HasHighShadowBias) PutFloatChunk(c, 0x1410, s.HighShadowBias);
  if (s.HasShadowMapSize) {
    BeginChunk(c.Out, 0x1420);
    PutU16(c.Out, uint16_t(s.ShadowMapSize));
    EndChunk(c.Out);
  }
  if (s.HasShadowFilter) PutFloatChunk(c, 0x1450, s.ShadowFilter);
  if (s.HasRayBias) PutFloatChunk(c, 0x1460, s.RayBias);
  PutFlagIf(c, s.UseRaytrace, 0x1470);
  if (s.HasConstructionOrigin) {
    BeginChunk(c.Out, 0x1500);
    PutTriple(c.Out, s.ConstructionOrigin);
    EndChunk(c.Out);
  }
  PutSceneColor(c, 0x2100, s.AmbientLight);
  if (!TextOf(s.BackgroundBitmap).empty()) {
    BeginChunk(c.Out, 0x1100);
    PutText(c.Out, TextOf(s.BackgroundBitmap));
    EndChunk(c.Out);
  }
  PutFlagIf(c, s.UseBitmap, 0x1101);
  // Must follow the ambient light as the register does: if both hold 0011 colours, the
  // background's bytes are the ones left in it.
  PutSceneColor(c, 0x1200, s.Background);
  PutFlagIf(c, s.UseBackground, 0x1201);
  WriteGradient(c, s);
  PutFlagIf(c, s.UseGradient, 0x1301);
  WriteFogs(c, s);
  WriteDefaultView(c, s.DefaultView);
}

}  // namespace meshpeek::write
