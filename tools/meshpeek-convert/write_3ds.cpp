// The .3DS output: the library's writer over the scene as it was loaded,
// so that the output is the clean file of what was read (the repair path
// for a damaged file). Nothing is posed, turned or scaled.
#include <string>

#include "formats.h"
#include "meshpeek/save3ds.h"
#include "output_file.h"

namespace meshpeek::convert {

namespace {

// Options that change what a posed format gets and that a .3DS file, which
// keeps the scene as stored, does not take.
void TellOptionsNotApplied(const ConvertOptions& options, Report& report) {
  if (options.Gltf.YUp) Tell(report, "option-not-applied", "", "--up y: a .3DS file keeps the axes as stored");
  if (options.Gltf.Scale != 1.0 || options.Gltf.ApplyMasterScale)
    Tell(report, "option-not-applied", "", "--scale: a .3DS file keeps the file's units (and its master scale)");
}

}  // namespace

bool Write3ds(const Job& job, Report& report, std::string& error) {
  const Model& model = job.Input;
  if (model.Whole == nullptr)
    Tell(report, "records-only", "", "the details could not be read (no memory): only the scene's records are written");
  TellOptionsNotApplied(job.Options, report);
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
  return true;
}

}  // namespace meshpeek::convert
