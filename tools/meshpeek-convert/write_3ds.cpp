// The .3DS output: the library's writer over the scene as it was loaded,
// so that the output is the clean file of what was read (the repair path
// for a damaged file). Nothing is posed, turned or scaled.
#include <cstdio>
#include <string>
#include <vector>

#include "formats.h"
#include "meshpeek/save3ds.h"
#include "output_file.h"
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
#include "gltf_input.h"
#endif

namespace meshpeek::convert {

namespace {

// Options that change what a posed format gets and that a .3DS file, which
// keeps the scene as stored, does not take.
void TellOptionsNotApplied(const ConvertOptions& options, Report& report) {
  if (options.Gltf.YUp) Tell(report, "option-not-applied", "", "--up y: a .3DS file keeps the axes as stored");
  if (options.Gltf.Scale != 1.0 || options.Gltf.ApplyMasterScale)
    Tell(report, "option-not-applied", "", "--scale: a .3DS file keeps the file's units (and its master scale)");
}

#ifdef MESHPEEK_CONVERT_GLTF_INPUT
// A texture's file name as the material names it (8.3 from the glTF
// input): written only when it is one plain name, never a path.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 12 || name[0] == '.') return false;
  return SafeName(name, "") == name;
}

// The bytes of an imported texture: held in the model, or its file inside
// the model's folder (the importer checked the path), at most `limit` bytes.
bool TextureBytes(const meshpeek::gltf_input::ImportTexture& texture, std::vector<uint8_t>& bytes) {
  if (!texture.Bytes.empty()) {
    bytes = texture.Bytes;
    return true;
  }
  if (texture.ExternalPath.empty()) return false;
  std::FILE* in = std::fopen(texture.ExternalPath.c_str(), "rb");
  if (in == nullptr) return false;
  constexpr size_t kLimit = size_t(1) << 30;
  uint8_t block[1 << 16];
  size_t n;
  bool fits = true;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0 && (fits = bytes.size() + n <= kLimit))
    bytes.insert(bytes.end(), block, block + n);
  std::fclose(in);
  return fits;
}

// The images of a glTF input beside the .3DS output, under the names its
// materials give them, each once.
void WriteImportedTextures(const Job& job, Report& report) {
  if (job.Input.Textures == nullptr || job.Input.Textures->empty()) return;
  if (job.Output == "-") {
    Tell(report, "textures-not-written", "", "the output is standard output: the model's images are not written");
    return;
  }
  for (const meshpeek::gltf_input::ImportTexture& texture : *job.Input.Textures) {
    std::vector<uint8_t> bytes;
    if (!PlainFileName(texture.FileName) || !TextureBytes(texture, bytes)) {
      Tell(report, "texture-not-written", texture.FileName, "the image \"" + texture.ImageName + "\" is not in the model");
      continue;
    }
    if (ClaimNames(job.Names, texture.FileName, {""}) != texture.FileName) {
      Tell(report, "texture-not-written", texture.FileName, "another output of this run has its name");
      continue;
    }
    std::string error;
    if (meshpeek::tools::WriteWholeFile(DirectoryOf(job.Output) + "/" + texture.FileName, bytes.data(), bytes.size(), error))
      ++report.Textures;
    else
      Tell(report, "texture-not-written", texture.FileName, error);
  }
}
#endif

}  // namespace

bool Write3ds(const Job& job, Report& report, std::string& error) {
  const Model& model = job.Input;
  if (model.Whole == nullptr)
    Tell(report, "records-only", "", "the details could not be read (no memory): only the scene's records are written");
  if (!model.FromGltf) TellOptionsNotApplied(job.Options, report);
  meshpeek::SaveResult saved = meshpeek::SaveMemory(model.Scene, model.Whole);
  if (!saved.Ok()) {
    error = (job.Output == "-" ? std::string("standard output") : job.Output) + ": " + saved.Message;
    return false;
  }
  for (const meshpeek::SaveNote& note : saved.Notes) Tell(report, note.Kind, note.Name, note.Text);
  if (!meshpeek::tools::WriteWholeFile(job.Output, saved.Bytes.data(), saved.Bytes.size(), error)) return false;
  uint64_t triangles = 0, vertices = 0;
  for (size_t i = 0; i < model.Scene.ObjectCount; ++i) {
    triangles += model.Scene.Objects[i]->FaceCount;
    vertices += model.Scene.Objects[i]->VertexCount;
  }
  report.Objects = model.Scene.ObjectCount;
  report.Triangles = triangles;
  report.Vertices = vertices;
  report.Materials = model.Scene.MaterialCount;
#ifdef MESHPEEK_CONVERT_GLTF_INPUT
  WriteImportedTextures(job, report);
#endif
  return true;
}

}  // namespace meshpeek::convert
