// Colour and value chunks, and the material block with its sub-chunks.
#include "../chunks/reader.h"
#include "../chunks/walker.h"
#include "../front/log.h"
#include "../scene/build.h"
#include "editor_chunks.h"
#include "editor_state.h"

namespace l3ds {

namespace {

constexpr const char* kNoMaterialWarning = "No material to hold this chunk.";

template <uint32_t N>
void LogNamed(int32_t level, const char (&label)[N], const char* name, uint32_t length) {
  if (!LogActive()) return;
  char* p = LogBegin(level);
  p = PutText(p, label);
  LogEnd(PutText(p, name, length));
}

uint32_t Cut(uint32_t length, int capacity) { return length < uint32_t(capacity) ? length : uint32_t(capacity); }

}  // namespace

void ParseByteColor(int32_t Level, uint32_t) {
  LastByteColor.R = ReadByte();
  LastByteColor.G = ReadByte();
  LastByteColor.B = ReadByte();
  LastByteColor.Fourth = 0;
  if (!LogActive()) return;
  char* p = LogBegin(Level);
  p = PutText(p, " - RGB byte color values: R:");
  p = PutU32(p, LastByteColor.R);
  p = PutText(p, " G:");
  p = PutU32(p, LastByteColor.G);
  p = PutText(p, " B:");
  LogEnd(PutU32(p, LastByteColor.B));
}

void ParseFloatColor(int32_t Level, uint32_t) {
  LastFloatColor.R = ReadFloat();
  LastFloatColor.G = ReadFloat();
  LastFloatColor.B = ReadFloat();
  if (!LogActive()) return;
  char* p = LogBegin(Level);
  p = PutText(p, " - RGB float color values: R:");
  p = PutReal<5>(p, LastFloatColor.R);
  p = PutText(p, " G:");
  p = PutReal<5>(p, LastFloatColor.G);
  p = PutText(p, " B:");
  LogEnd(PutReal<5>(p, LastFloatColor.B));
}

void ParseWordValue(int32_t Level, uint32_t) {
  LastWordValue = ReadWord();
  if (!LogActive()) return;
  char* p = LogBegin(Level);
  p = PutText(p, " - Value: ");
  LogEnd(PutU32(p, LastWordValue));
}

void ParseMaterialBlock(int32_t Level, uint32_t EndPos) {
  CurrentMaterial = AppendMaterial(CurrentMaterial);
  if (CurrentMaterial == nullptr) ReportDamage(Level, "Too many materials; this one is not kept.");
  ParseChunks(Level + 2, EndPos);
}

void ParseMaterialName(int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = Cut(ReadAsciiz(name), kNameCapacity);
  LogNamed(Level, " - Material name: ", name, length);
  if (CurrentMaterial == nullptr) return ReportDamage(Level, kNoMaterialWarning);
  StoreName(CurrentMaterial->Name, kNameCapacity, name, length);
}

void ParseMaterialAmbient(int32_t Level, uint32_t EndPos) {
  ParseChunks(Level + 2, EndPos);
  if (CurrentMaterial == nullptr) return ReportDamage(Level, kNoMaterialWarning);
  CurrentMaterial->AmbientColor[0] = LastByteColor.R;
  CurrentMaterial->AmbientColor[1] = LastByteColor.G;
  CurrentMaterial->AmbientColor[2] = LastByteColor.B;
  CurrentMaterial->AmbientColor[3] = 0;
}

void ParseTextureData(int32_t Level, uint32_t EndPos) {
  ParseChunks(Level + 2, EndPos);
  if (CurrentMaterial == nullptr) return ReportDamage(Level, kNoMaterialWarning);
  CurrentMaterial->TextureAmount = LastWordValue;
}

void ParseTextureFile(int32_t Level, uint32_t) {
  char name[kMaxAsciizLength + 1];
  uint32_t length = Cut(ReadAsciiz(name), kTextureNameCapacity);
  LogNamed(Level, " - Filename: ", name, length);
  if (CurrentMaterial == nullptr) return ReportDamage(Level, kNoMaterialWarning);
  StoreName(CurrentMaterial->TextureFile, kTextureNameCapacity, name, length);
}

}  // namespace l3ds
