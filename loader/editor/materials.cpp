// Colour and value chunks, and the material block with its sub-chunks.
#include "../chunks/reader.h"
#include "../chunks/load_context.h"
#include "../chunks/walker.h"
#include "../text/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "../chunks/editor_state.h"

namespace meshpeek {

namespace {


// Reads colours, values and material chunks into the scene's current material. Leaf handlers for
// colours and values know nothing of materials: they only fill the Last slots in ctx.Editor. A
// material sub-chunk that needs such a value walks its own sub-chunks first and then copies the
// slot. ParseMaterialBlock must have set CurrentMaterial before that; where it is null, the
// sub-chunks are still read and logged, but nothing is stored.
template <uint32_t N>
void LogNamed(LoadContext& ctx, int32_t level, const char (&label)[N], const char* name, uint32_t length) {
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, level);
  p = PutText(p, label);
  LogEnd(ctx.Log, PutText(p, name, length));
}

// The smaller of the two: with a capacity of 16, a length of 5 stays 5 and a length of 40 becomes
// 16. The capacity must not be negative, as the cast would make it huge.
uint32_t Cut(uint32_t length, int capacity) { return length < uint32_t(capacity) ? length : uint32_t(capacity); }

}  // namespace

// Leaves the colour in LastByteColor, where ParseMaterialAmbient picks it up once its walk
// returns. The slot is filled before the log test, so the scene doesn't depend on logging.
void ParseByteColor(LoadContext& ctx, int32_t Level, uint32_t) {
  ctx.Editor.LastByteColor.R = ReadByte(ctx.Read);
  ctx.Editor.LastByteColor.G = ReadByte(ctx.Read);
  ctx.Editor.LastByteColor.B = ReadByte(ctx.Read);
  ctx.Editor.LastByteColor.Fourth = 0;
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, Level);
  p = PutText(p, " - RGB byte color values: R:");
  p = PutU32(p, ctx.Editor.LastByteColor.R);
  p = PutText(p, " G:");
  p = PutU32(p, ctx.Editor.LastByteColor.G);
  p = PutText(p, " B:");
  LogEnd(ctx.Log, PutU32(p, ctx.Editor.LastByteColor.B));
}

void ParseFloatColor(LoadContext& ctx, int32_t Level, uint32_t) {
  ctx.Editor.LastFloatColor.R = ReadFloat(ctx.Read);
  ctx.Editor.LastFloatColor.G = ReadFloat(ctx.Read);
  ctx.Editor.LastFloatColor.B = ReadFloat(ctx.Read);
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, Level);
  p = PutText(p, " - RGB float color values: R:");
  p = PutReal<5>(p, ctx.Editor.LastFloatColor.R);
  p = PutText(p, " G:");
  p = PutReal<5>(p, ctx.Editor.LastFloatColor.G);
  p = PutText(p, " B:");
  LogEnd(ctx.Log, PutReal<5>(p, ctx.Editor.LastFloatColor.B));
}

// Leaves the word in LastWordValue, which ParseTextureData copies as the texture amount.
void ParseWordValue(LoadContext& ctx, int32_t Level, uint32_t) {
  ctx.Editor.LastWordValue = ReadWord(ctx.Read);
  if (!LogActive(ctx.Log)) return;
  char* p = LogBegin(ctx.Log, Level);
  p = PutText(p, " - Value: ");
  LogEnd(ctx.Log, PutU32(p, ctx.Editor.LastWordValue));
}

void ParseMaterialBlock(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  ctx.Editor.CurrentMaterial = AppendMaterial(ctx.Build, ctx.Editor.CurrentMaterial);
  // No return here: the sub-chunks are still walked, so their lines reach the log, and the
  // handlers that find no material report that for their own chunk.
  if (ctx.Editor.CurrentMaterial == nullptr) ReportDamage(ctx, Level, kTooManyMaterialsWarning);
  ParseChunks(ctx, Level + 2, EndPos);
}

void ParseMaterialName(LoadContext& ctx, int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  // Cut before both logging and storing, so the log shows the same length of name that StoreName
  // is given. Reading comes before the null test because the name is logged even without a
  // material.
  uint32_t length = Cut(ReadAsciiz(ctx.Read, name), kNameCapacity);
  LogNamed(ctx, Level, " - Material name: ", name, length);
  if (ctx.Editor.CurrentMaterial == nullptr) return ReportDamage(ctx, Level, kNoMaterialWarning);
  StoreName(ctx.Editor.CurrentMaterial->Name, kNameCapacity, name, length);
}

void ParseMaterialAmbient(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  // Must run before the copy below, because the colour arrives in a sub-chunk: bytes 255, 128, 0
  // there end up as AmbientColor 255, 128, 0, 0.
  ParseChunks(ctx, Level + 2, EndPos);
  if (ctx.Editor.CurrentMaterial == nullptr) return ReportDamage(ctx, Level, kNoMaterialWarning);
  ctx.Editor.CurrentMaterial->AmbientColor[0] = ctx.Editor.LastByteColor.R;
  ctx.Editor.CurrentMaterial->AmbientColor[1] = ctx.Editor.LastByteColor.G;
  ctx.Editor.CurrentMaterial->AmbientColor[2] = ctx.Editor.LastByteColor.B;
  ctx.Editor.CurrentMaterial->AmbientColor[3] = 0;
}

void ParseTextureData(LoadContext& ctx, int32_t Level, uint32_t EndPos) {
  // The amount is in a sub-chunk too, so LastWordValue is copied only after this walk.
  ParseChunks(ctx, Level + 2, EndPos);
  if (ctx.Editor.CurrentMaterial == nullptr) return ReportDamage(ctx, Level, kNoMaterialWarning);
  ctx.Editor.CurrentMaterial->TextureAmount = ctx.Editor.LastWordValue;
}

void ParseTextureFile(LoadContext& ctx, int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  // Texture file names have their own capacity; the cut here and the StoreName call below must use
  // the same one.
  uint32_t length = Cut(ReadAsciiz(ctx.Read, name), kTextureNameCapacity);
  LogNamed(ctx, Level, " - Filename: ", name, length);
  if (ctx.Editor.CurrentMaterial == nullptr) return ReportDamage(ctx, Level, kNoMaterialWarning);
  StoreName(ctx.Editor.CurrentMaterial->TextureFile, kTextureNameCapacity, name, length);
}

}  // namespace meshpeek
