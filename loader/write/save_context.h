// The state of one save: the image being written, the scene and its details,
// the notes, and what the loader's value registers will hold at the point of
// the file being written (the scene's walk keeps the latest byte colour and
// the latest word value wherever they stand, and a material's ambient colour
// and texture amount take them; the writer adds a chunk where the loader
// would otherwise take another value than the scene's).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "emitter.h"
#include "meshpeek/details.h"
#include "meshpeek/save3ds.h"
#include "meshpeek/scene3ds.h"

namespace meshpeek::write {

struct SaveContext {
  ChunkEmitter Out;
  const Scene& Records;
  const WholeScene* Whole;  // nullptr: the scene's records alone
  const SaveOptions& Options;
  std::vector<SaveNote>& Notes;
  uint8_t LastByteColor[3] = {0, 0, 0};  // the latest 0011 the scene's walk will have met
  uint16_t LastWordValue = 0;            // the latest 0030 it will have met
};

// A scene record's name: its bytes up to the terminating zero (at most the
// array's capacity).
template <size_t N>
std::string_view NameOf(const char (&name)[N]) {
  return std::string_view(name, strnlen(name, N));
}
// A details text; nullptr reads as "".
inline std::string_view TextOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

void AddNote(SaveContext& c, const char* kind, std::string_view name, std::string text);

// A chunk `id` holding one float, or one text (its bytes and a zero).
void PutFloatChunk(SaveContext& c, uint16_t id, float value);
void PutTextChunk(SaveContext& c, uint16_t id, std::string_view text);
// A colour container's chunks (its first plain and first linear colour), a
// percentage container's value.
void PutColorChunks(SaveContext& c, const WholeColor& color);
void PutPercentChunk(SaveContext& c, const WholePercent& percent);
// A container chunk `id` holding a colour or a percentage, when present.
void PutColorProperty(SaveContext& c, uint16_t id, const WholeColor& color);
void PutPercentProperty(SaveContext& c, uint16_t id, const WholePercent& percent);
// A byte colour or word value that the scene's walk reads (and the details
// pass over where it stands).
void PutByteColor(SaveContext& c, const uint8_t (&rgb)[3]);
void PutWordValue(SaveContext& c, uint16_t value);

// The sections, each in its own file.
void WriteSettingsHead(SaveContext& c);  // 3D3E (before the materials)
void WriteSettings(SaveContext& c);      // the editor's settings after the materials
void WriteMaterials(SaveContext& c);
void WriteObjectBlocks(SaveContext& c);
void WriteKeyframer(SaveContext& c);

}  // namespace meshpeek::write
