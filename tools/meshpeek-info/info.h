// meshpeek-info's summary of one .3DS file: what it holds (counts, maps
// found beside it or missing, the scene's box and size in each axis with a
// hint when it looks written Y-up), its master scale, every load warning with
// its chunk, and how long the load took. As text for people, or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json_out.h"

namespace meshpeek::info {

struct InfoWarning {
  std::string Text;
  uint32_t ChunkOffset = 0;
  std::string ChunkPath;  // "4D4D/3D3D/4000", the top-level chunk first
};

struct FileInfo {
  std::string Path;
  bool Loaded = false;     // false: Error says why (nothing else is known)
  uint32_t ErrorCode = 0;  // the loader's code (6: damaged, loaded as far as it was whole)
  std::string Error;
  uint64_t Objects = 0, Vertices = 0, Faces = 0, Materials = 0, Cameras = 0, Lights = 0, Nodes = 0;
  uint64_t MapsFound = 0, MapsMissing = 0;
  std::vector<std::string> Missing;  // the map names not found
  uint32_t Frames = 0, StartFrame = 0, EndFrame = 0;
  bool HasBox = false;      // some face uses a finite vertex
  double Min[3] = {0, 0, 0}, Max[3] = {0, 0, 0};  // file axes, the vertices faces use, as stored
  std::string UpHint;       // set when Y is the box's largest extent and more than twice Z
  bool HasMasterScale = false;
  double MasterScale = 1.0;
  std::vector<InfoWarning> Warnings;
  double LoadMs = 0.0;
};

// Loads `path` (the whole scene, no debug log; "-": standard input) and
// sums it up; its maps are looked for beside it, then in `textureDirs`.
// Never throws but for want of memory.
FileInfo InspectFile(const std::string& path, const std::vector<std::string>& textureDirs = {});

// The human-readable summary: a heading line with the path, then indented lines.
std::string InfoText(const FileInfo& info);

// The summary as one JSON object (inside the caller's array or document).
void WriteInfoJson(meshpeek::json::JsonOut& out, const FileInfo& info);


}  // namespace meshpeek::info
