// What a conversion wrote and what the target format could not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report_items.h"

namespace meshpeek::convert {

struct Report {
  std::string Format;  // "obj", "stl", ...
  uint64_t Objects = 0, Triangles = 0, Vertices = 0, Materials = 0, Textures = 0;
  std::vector<meshpeek::tools::ReportItem> Items;
  // Set by a format whose report is its own (glTF: meshpeek-gltf's); else
  // made from the fields above by ReportText and ReportJson.
  std::string OwnText, OwnJson;
};

void Tell(Report& report, const std::string& kind, const std::string& name, const std::string& text);

// The report as text lines (for standard error) and as one JSON document.
std::string ReportText(const Report& report);
std::string ReportJson(const Report& report);

// `bytes` (a path, Latin-1 or UTF-8) as one JSON string.
std::string JsonText(const std::string& bytes);

}  // namespace meshpeek::convert
