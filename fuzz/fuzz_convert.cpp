// libFuzzer target: the input bytes are a .3DS file, written as meshpeek-convert
// writes it as OBJ (with its .mtl, textures looked for in the model's own
// folder, which holds nothing but the model), binary STL and binary PLY into
// out/, on one thread.
//
// Rules (a broken one aborts with its reason):
// - every output file stays within 256 x the input's size + 16 MiB (the
//   copies that keyframer nodes make may add one vertex or face per byte of
//   the file beyond the stored meshes);
// - the STL is 84 bytes plus 50 per triangle it declares; the PLY holds
//   exactly the records its header declares, every corner naming one of its
//   vertices; every OBJ face corner names a position, mapping coordinate
//   and normal written before it;
// - no file outside the workspace is opened (tool_fuzz.h), no temporary
//   file is left in out/.
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "convert_options.h"
#include "formats.h"
#include "meshpeek/meshpeek.h"
#include "tool_fuzz.h"

namespace {

void CheckOutFolder(uint64_t budget) {
  const std::string& out = toolfuzz::TheWorkspace().Out;
  DIR* d = ::opendir(out.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name.find(".tmp") != std::string::npos) toolfuzz::Broken("a temporary file was left", name);
    size_t size = toolfuzz::ReadWhole(out + name).size();
    if (size > budget)
      toolfuzz::Broken("an output is beyond its budget", name + ": " + std::to_string(size) + " bytes, budget " +
                                                              std::to_string(budget));
  }
  ::closedir(d);
}

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
  return v;
}

void CheckStl(const std::string& stl) {
  if (stl.size() < 84) toolfuzz::Broken("the STL is shorter than its header");
  if (stl.compare(0, 5, "solid") == 0) toolfuzz::Broken("the STL's header begins with solid");
  if (stl.size() != 84 + 50 * uint64_t(U32(stl, 80)))
    toolfuzz::Broken("the STL's size is not its count's", std::to_string(stl.size()));
}

void CheckPly(const std::string& ply) {
  size_t end = ply.find("end_header\n");
  if (end == std::string::npos) toolfuzz::Broken("the PLY has no end_header");
  end += 11;
  uint64_t vertices = 0, faces = 0;
  std::istringstream header(ply.substr(0, end));
  std::string line;
  while (std::getline(header, line)) {
    if (line.rfind("element vertex ", 0) == 0) vertices = std::strtoull(line.c_str() + 15, nullptr, 10);
    if (line.rfind("element face ", 0) == 0) faces = std::strtoull(line.c_str() + 13, nullptr, 10);
  }
  if (ply.size() != end + 36 * vertices + 13 * faces)
    toolfuzz::Broken("the PLY's size is not its header's", std::to_string(ply.size()));
  for (uint64_t f = 0; f < faces; ++f) {
    size_t at = end + 36 * vertices + 13 * f;
    if (ply[at] != 3) toolfuzz::Broken("a PLY face is not a triangle");
    for (int k = 0; k < 3; ++k)
      if (U32(ply, at + 1 + 4 * size_t(k)) >= vertices) toolfuzz::Broken("a PLY corner beyond the vertices");
  }
}

void CheckObj(const std::string& obj) {
  uint64_t counts[3] = {0, 0, 0};  // v, vt, vn
  std::istringstream text(obj);
  std::string line;
  while (std::getline(text, line)) {
    if (line.rfind("v ", 0) == 0) ++counts[0];
    if (line.rfind("vt ", 0) == 0) ++counts[1];
    if (line.rfind("vn ", 0) == 0) ++counts[2];
    if (line.find('\r') != std::string::npos) toolfuzz::Broken("an OBJ line holds a carriage return");
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream corners(line.substr(2));
    std::string corner;
    int n = 0;
    while (corners >> corner) {
      ++n;
      size_t at = 0;
      for (int part = 0; part < 3; ++part) {
        size_t slash = corner.find('/', at);
        std::string number = corner.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        uint64_t index = number.empty() ? 0 : std::strtoull(number.c_str(), nullptr, 10);
        if ((!number.empty() || part != 1) && (index < 1 || index > counts[part]))
          toolfuzz::Broken("an OBJ corner names what was not written before it", line);
        at = slash == std::string::npos ? corner.size() : slash + 1;
      }
    }
    if (n != 3) toolfuzz::Broken("an OBJ face is not a triangle", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const toolfuzz::Workspace& w = toolfuzz::TheWorkspace();
  toolfuzz::WriteModel(data, size);
  toolfuzz::ClearOut();
  const uint64_t budget = 256 * uint64_t(size) + (uint64_t(16) << 20);
  {
    toolfuzz::GuardOpens guard;
    meshpeek::LoadOptions load{};
    load.WholeScene = true;
    meshpeek::LoadResult result = meshpeek::LoadFile(w.Model.c_str(), load);
    if (result.Scene == nullptr || result.Error == meshpeek::kErrorNot3DS) return 0;
    meshpeek::convert::ConvertOptions options;
    options.Gltf.ModelPath = w.Model;
    options.Gltf.Threads = 1;
    meshpeek::convert::Model model{*result.Scene, result.Whole, w.Model, size};
    meshpeek::convert::NameRegistry names;
    for (const char* out : {"o.obj", "o.stl", "o.ply"}) {
      meshpeek::convert::Job job{model, options, w.Out + out, names, nullptr};
      meshpeek::convert::Report report;
      std::string error;
      if (!meshpeek::convert::FormatOfPath(out)->Write(job, report, error))
        toolfuzz::Broken("an output could not be written", error);
      (void)meshpeek::convert::ReportJson(report);
    }
  }
  CheckOutFolder(budget);
  CheckStl(toolfuzz::ReadWhole(w.Out + "o.stl"));
  CheckPly(toolfuzz::ReadWhole(w.Out + "o.ply"));
  CheckObj(toolfuzz::ReadWhole(w.Out + "o.obj"));
  return 0;
}
