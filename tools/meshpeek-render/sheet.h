// Contact sheets: one tile per file, rendered in parallel, each with its
// name under it.
#pragma once

#include <string>
#include <vector>

#include "job.h"
#include "text.h"

namespace meshpeek::render {

struct SheetEntry {
  std::string path;   // to open
  std::string label;  // shown under the tile: the name below the folder given, or the file as given
};

// The files of the arguments: a folder is searched recursively for regular
// files whose names end in ".3ds" in any letter case, in name order
// (symbolic links to folders are not followed); any other argument is taken
// as a file, whose tile will say if it cannot be loaded.
void CollectSheetFiles(const std::vector<std::string>& arguments, std::vector<SheetEntry>& entries);

struct SheetOptions {
  RenderOptions tile;  // size of each tile's picture
  ViewRequest request;
  int columns = 0;     // 0: about square
  int threads = 0;     // 0: one per core
};

struct SheetOutcome {
  Image image;
  std::vector<std::string> messages;  // "path: warning: ..." / "path: error: ..." lines, in entry order
  int failures = 0;                   // files that could not be loaded or rendered
};

// Renders every entry into one image. Files that fail show their error
// message on their tile. Without a font (nullptr) tiles carry no text.
SheetOutcome MakeSheet(const std::vector<SheetEntry>& entries, const SheetOptions& options, const Font* font);

}  // namespace meshpeek::render
