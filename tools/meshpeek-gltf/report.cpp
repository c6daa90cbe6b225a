/*
 * Turns a finished conversion report into plain text for reading or compact JSON for programs.
 * Both forms draw on the same counts, scale values and report items. The JSON also carries the
 * sampled position and rotation errors, which the text leaves out.
 */
#include <cstdio>

#include "convert.h"
#include "gltf_writer.h"
#include "json_out.h"
#include "report_items.h"

namespace meshpeek::gltf {

namespace {

// Nine significant digits without trailing zeros: 0.0254 stays "0.0254" and one third becomes
// "0.333333333".
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace

std::string ReportText(const Report& r) {
  const ReportCounts& n = r.Counts;
  std::string out;
  out += "written: " + std::to_string(n.Meshes) + " meshes (" + std::to_string(n.Primitives) + " primitives, " +
         std::to_string(n.Triangles) + " triangles, " + std::to_string(n.Vertices) + " vertices), " +
         std::to_string(n.Nodes) + " nodes, " + std::to_string(n.Materials) + " materials, " +
         std::to_string(n.Textures) + " textures, " + std::to_string(n.Images) + " images, " +
         std::to_string(n.Cameras) + " cameras, " + std::to_string(n.Lights) + " lights, " +
         std::to_string(n.Animations) + " animations (" + std::to_string(n.CubicChannels) + " cubic, " +
         std::to_string(n.LinearChannels) + " linear, " + std::to_string(n.StepChannels) + " step channels)\n";
  out += "master scale: " + Number(r.MasterScale) + (r.MasterScaleApplied ? " (applied)" : " (not applied)") +
         "; metres per file unit: " + Number(r.UnitScale) + "\n";
  // Any value other than "y" is described as Z up.
  out += r.UpAxis == "y" ? "up axis: y (--up y: the file was written Y-up; its axes are kept as stored)\n"
                         : "up axis: z (the file's Z up turned into glTF's Y up; --up y keeps a Y-up file's axes)\n";
  // The text mentions left-out faces only when there are some, while the JSON has the field even
  // when it is 0.
  if (n.FacesLeftOut > 0) out += "faces left out: " + std::to_string(n.FacesLeftOut) + "\n";
  out += meshpeek::tools::ReportItemsText(r.Items);
  return out;
}

std::string ReportJson(const Report& r) {
  const ReportCounts& n = r.Counts;
  std::string text;
  meshpeek::json::JsonOut j{-1};
  // The writer appends to this local string through the pointer, so the string must outlive every
  // call that uses j.
  j.Text = &text;
  j.Compact = j.Tight = true;
  BeginObject(j, meshpeek::json::kInline);
  Key(j, "counts");
  BeginObject(j, meshpeek::json::kInline);
  const std::pair<const char*, uint64_t> counts[] = {
      {"meshes", n.Meshes},       {"primitives", n.Primitives}, {"triangles", n.Triangles},
      {"vertices", n.Vertices},   {"nodes", n.Nodes},           {"materials", n.Materials},
      {"textures", n.Textures},   {"images", n.Images},         {"cameras", n.Cameras},
      {"lights", n.Lights},       {"animations", n.Animations}, {"cubicChannels", n.CubicChannels},
      {"linearChannels", n.LinearChannels}, {"stepChannels", n.StepChannels}, {"facesLeftOut", n.FacesLeftOut}};
  // The names in the table are the JSON keys, written in this order. A new count needs a row here
  // and a place in ReportText.
  for (const auto& count : counts) {
    IntegerField(j, count.first, int64_t(count.second));
  }
  EndObject(j);
  NumberField(j, "masterScale", r.MasterScale);
  BoolField(j, "masterScaleApplied", r.MasterScaleApplied);
  NumberField(j, "metresPerUnit", r.UnitScale);
  TextField(j, "upAxis", r.UpAxis);
  NumberField(j, "sampledPositionError", r.SampledPositionError);
  NumberField(j, "sampledRotationErrorDegrees", r.SampledRotationError);
  meshpeek::tools::ReportItemsField(j, r.Items);
  EndObject(j);
  // The writer is finished before the text is returned; by then each object begun above has been
  // ended.
  meshpeek::json::Finish(j);
  return text;
}

}  // namespace meshpeek::gltf
