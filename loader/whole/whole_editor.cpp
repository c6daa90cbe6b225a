// Colour and percentage chunks, the top level's version and the editor's
// settings: scale, ambient light, backgrounds, fog, shadows and the view.
#include "whole_context.h"

namespace meshpeek::whole {

namespace {

// 0010 and 0013 hold three floats, 0011 and 0012 three bytes.
WholeColorValue ReadColorValue(Context& c, uint16_t id) {
  WholeColorValue value = {};
  value.Chunk = id;
  if (id == 0x0010 || id == 0x0013) {
    // Bytes stays zero for the float forms; only the byte forms fill both members.
    for (float& channel : value.Rgb) channel = ReadF32(c);
  } else {
    for (int i = 0; i < 3; ++i) {
      value.Bytes[i] = ReadU8(c);
      // Maps 0 to 0.0 and 255 to 1.0; 51 gives 0.2.
      value.Rgb[i] = float(value.Bytes[i]) / 255.0f;
    }
  }
  return value;
}

bool IsLinear(uint16_t id) { return id == 0x0012 || id == 0x0013; }

// The first plain and the first linear colour of a container are kept; the
// plain one is the colour when there is one.
void AddColor(WholeColor& color, const WholeColorValue& value) {
  WholeColorValue& slot = IsLinear(value.Chunk) ? color.Linear : color.Plain;
  // Chunk doubles as the mark of a filled slot: it is 0 until a colour is stored, and no colour
  // chunk has id 0. A second colour of the same sort is dropped here.
  if (slot.Chunk == 0) slot = value;
  // Chosen anew on each call, so file order does not matter: a linear colour that comes first sets
  // Rgb, and a plain one after it replaces it.
  const WholeColorValue& chosen = color.Plain.Chunk != 0 ? color.Plain : color.Linear;
  for (int i = 0; i < 3; ++i) color.Rgb[i] = chosen.Rgb[i];
  color.Present = true;
}

// A gradient's colours in order: the k-th plain one and the k-th linear one
// make its k-th colour.
void AddGradientColor(WholeColor* colors, const WholeColorValue& value) {
  // Plain and linear colours are counted apart by taking the first free slot of their sort. The
  // sequence plain, linear, plain fills both slots of colour 0 and then the plain slot of colour
  // 1. A fourth colour of one sort finds no slot and is ignored.
  for (int k = 0; k < 3; ++k) {
    WholeColorValue& slot = IsLinear(value.Chunk) ? colors[k].Linear : colors[k].Plain;
    if (slot.Chunk == 0) return AddColor(colors[k], value);
  }
}

void AddPercent(Context& c, WholePercent* percent, uint16_t id) {
  WholePercent value = {};
  value.Present = true;
  value.Chunk = id;
  if (id == 0x0030) {
    value.Word = ReadU16(c);
    // The word holds whole percents: 50 becomes 0.5. The float form is stored as it stands.
    value.Fraction = float(value.Word) / 100.0f;
  } else {
    value.Fraction = ReadF32(c);
  }
  // The value has been read by now even if nobody wants it. The first percentage in a container
  // wins, and later ones are dropped.
  if (percent != nullptr && !percent->Present) *percent = value;
}

// A colour container of the editor (2100, 1200), which the scene's walk
// walks wherever it stands; its colour counts only under 3D3D.
void VisitSceneColor(Context& c, bool ordinary, WholeColor& color) {
  Targets offer;
  // Under another parent the offer stays empty: the sub-chunks are still walked, but their colours
  // go nowhere and the setting keeps its earlier value.
  if (ParentId(c) == 0x3D3D) {
    StartColor(&color);
    offer.Color = &color;
  }
  WalkSubChunks(c, ordinary, offer);
}

void VisitGradient(Context& c, WholeSettings& s) {
  s.HasGradient = true;
  // The midpoint stands before the sub-chunks, and the walk starts at the read position, so it has
  // to be read first.
  s.GradientMidpoint = ReadF32(c);
  // AddGradientColor fills only free slots, so without this reset the colours of a second gradient
  // chunk would be dropped in favour of the first one's.
  for (WholeColor& color : s.GradientColors) color = WholeColor{};
  Targets offer;
  offer.Gradient = s.GradientColors;
  WalkSubChunks(c, false, offer);
}

void VisitFog(Context& c, WholeFog& fog) {
  // Starting from a blank record makes the last fog chunk win as a whole: no colour or background
  // flag of an earlier one survives.
  fog = WholeFog{};
  fog.Present = true;
  fog.NearPlane = ReadF32(c);
  fog.NearDensity = ReadF32(c);
  fog.FarPlane = ReadF32(c);
  fog.FarDensity = ReadF32(c);
  Targets offer;
  offer.Color = &fog.Color;
  // Lets the sub-chunk 2210 set the Background flag of this very fog; colour chunks go through the
  // Color offer instead.
  offer.Fog = &fog;
  WalkSubChunks(c, false, offer);
}

void VisitLayerFog(Context& c, WholeLayerFog& fog) {
  fog = WholeLayerFog{};
  fog.Present = true;
  fog.ZMin = ReadF32(c);
  fog.ZMax = ReadF32(c);
  fog.Density = ReadF32(c);
  // The flags are a 32-bit integer after the three floats, so the order of these four reads must
  // stay as it is.
  fog.Flags = ReadU32(c);
  Targets offer;
  offer.Color = &fog.Color;
  WalkSubChunks(c, false, offer);
}

void VisitDistanceCue(Context& c, WholeDistanceCue& cue) {
  cue = WholeDistanceCue{};
  cue.Present = true;
  cue.NearPlane = ReadF32(c);
  cue.NearDimming = ReadF32(c);
  cue.FarPlane = ReadF32(c);
  cue.FarDimming = ReadF32(c);
  // No colour is offered, so a colour chunk in here would be read and dropped.
  Targets offer;
  offer.DistanceCue = &cue;
  WalkSubChunks(c, false, offer);
}

// Nothing is reset here: VisitViewChunk clears the record when a view arrives, so a 3000 chunk
// without one leaves the earlier view in place.
void VisitView(Context& c, WholeDefaultView& view) {
  Targets offer;
  offer.View = &view;
  WalkSubChunks(c, false, offer);
}

// 3010..3060 orthographic views, 3070 the user view, 3080 a camera's view.
bool VisitViewChunk(Context& c, uint16_t id) {
  WholeDefaultView* view = c.Offer.View;
  // The last test lets through only ids ending in a zero digit: 3020 passes, 3025 does not. A null
  // view means that no enclosing 3000 chunk made the offer.
  if (view == nullptr || id < 0x3010 || id > 0x3080 || (id & 0xF) != 0) return false;
  *view = WholeDefaultView{};
  view->Present = true;
  view->Chunk = id;
  if (id == 0x3080) {
    // A camera view holds just this fixed field of 11 bytes; centre, width and angles keep their
    // reset values.
    view->CameraName = ReadFixedText(c, 11);
    return true;
  }
  view->Center = ReadTriple(c);
  view->Width = ReadF32(c);
  // The three angles follow the width only in a user view; reading them for an orthographic one
  // would run past its own data.
  if (id == 0x3070) {
    view->HorizontalAngle = ReadF32(c);
    view->VerticalAngle = ReadF32(c);
    view->Roll = ReadF32(c);
  }
  return true;
}

// The editor's value chunks: one value each, or a flag.
bool VisitEditorValue(Context& c, uint16_t id, WholeSettings& s) {
  // Cases that only set a Use flag read nothing, since the chunk's presence is the whole message.
  // A repeated value chunk overwrites the earlier value.
  switch (id) {
    case 0x3D3E: s.HasMeshVersion = true; s.MeshVersion = ReadU32(c); return true;
    case 0x0100: s.HasMasterScale = true; s.MasterScale = ReadF32(c); return true;
    case 0x1500: s.HasConstructionOrigin = true; s.ConstructionOrigin = ReadTriple(c); return true;
    case 0x1100: s.BackgroundBitmap = ReadText(c); return true;
    case 0x1101: s.UseBitmap = true; return true;
    case 0x1201: s.UseBackground = true; return true;
    case 0x1301: s.UseGradient = true; return true;
    case 0x2201: s.UseFog = true; return true;
    case 0x2303: s.UseLayerFog = true; return true;
    case 0x2301: s.UseDistanceCue = true; return true;
    case 0x1400: s.HasLowShadowBias = true; s.LowShadowBias = ReadF32(c); return true;
    case 0x1410: s.HasHighShadowBias = true; s.HighShadowBias = ReadF32(c); return true;
    // The word is taken as signed: FFFF becomes -1.
    case 0x1420: s.HasShadowMapSize = true; s.ShadowMapSize = int16_t(ReadU16(c)); return true;
    case 0x1450: s.HasShadowFilter = true; s.ShadowFilter = ReadF32(c); return true;
    case 0x1460: s.HasRayBias = true; s.RayBias = ReadF32(c); return true;
    case 0x1470: s.UseRaytrace = true; return true;
    default: return false;
  }
}

bool VisitEditorContainer(Context& c, uint16_t id, WholeSettings& s) {
  switch (id) {
    case 0x1300: VisitGradient(c, s); return true;
    case 0x2200: VisitFog(c, s.Fog); return true;
    case 0x2302: VisitLayerFog(c, s.LayerFog); return true;
    case 0x2300: VisitDistanceCue(c, s.DistanceCue); return true;
    case 0x3000: VisitView(c, s.DefaultView); return true;
    default: return false;
  }
}

}  // namespace

// A colour or percentage is read and reported as handled even when the parent offers no place for
// it; false means only that the id belongs to another family.
bool VisitValueChunk(Context& c, uint16_t id) {
  if (id >= 0x0010 && id <= 0x0013) {
    WholeColorValue value = ReadColorValue(c, id);
    if (c.Offer.Gradient != nullptr) AddGradientColor(c.Offer.Gradient, value);
    if (c.Offer.Color != nullptr) AddColor(*c.Offer.Color, value);
    return true;
  }
  if (id == 0x0030 || id == 0x0031) {
    AddPercent(c, c.Offer.Percent, id);
    return true;
  }
  return false;
}

bool VisitEditorChunk(Context& c, uint16_t id, bool ordinary) {
  WholeSettings& s = c.Whole->Settings;
  // Tested before the parent, because the scene's walk can meet these two anywhere;
  // VisitSceneColor looks at the parent itself.
  if (id == 0x2100 && ordinary) return VisitSceneColor(c, ordinary, s.AmbientLight), true;
  if (id == 0x1200 && ordinary) return VisitSceneColor(c, ordinary, s.Background), true;
  const uint16_t parent = ParentId(c);
  if (id == 0x0002 && parent == 0x4D4D) {
    s.HasVersion = true;
    s.Version = ReadU32(c);
    return true;
  }
  // The containers are tried only when the value switch does not know the id, so a chunk is never
  // read twice.
  if (parent == 0x3D3D) return VisitEditorValue(c, id, s) || VisitEditorContainer(c, id, s);
  // The offer is tested as well as the parent's id, since a 2200 chunk that did not go through
  // VisitFog leaves the pointer null.
  if (parent == 0x2200 && id == 0x2210 && c.Offer.Fog) return c.Offer.Fog->Background = true, true;
  if (parent == 0x2300 && id == 0x2310 && c.Offer.DistanceCue) return c.Offer.DistanceCue->Background = true, true;
  if (parent == 0x3000) return VisitViewChunk(c, id);
  return false;
}

}  // namespace meshpeek::whole
