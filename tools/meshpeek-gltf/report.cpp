/*
 * Turns one Report into either of two outputs: lines of text for a person, or a JSON document for
 * a program. Both walk the same counts and then the items in their stored order, so a new count
 * has to be added to each by hand. They differ in content: the sampled errors appear in the JSON
 * alone, and the text mentions left-out faces just when there are some.
 */
#include <cstdio>

#include "convert.h"
#include "json_text.h"

namespace gltf {

namespace {

// Nine significant digits are enough to tell any two 32-bit floats apart, and %g drops trailing
// zeros. A float 0.0254 widened to double prints as 0.0253999997.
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
  if (n.FacesLeftOut > 0) out += "faces left out: " + std::to_string(n.FacesLeftOut) + "\n";
  for (const ReportItem& item : r.Items) {
    out += item.Kind + ": ";
    // A nameless item becomes `kind: text`; a named one `kind: "name": text`.
    if (!item.Name.empty()) out += "\"" + item.Name + "\": ";
    out += item.Text + "\n";
  }
  return out;
}

std::string ReportJson(const Report& r) {
  const ReportCounts& n = r.Counts;
  JsonText j;
  j.BeginObject();
  j.Key("counts");
  j.BeginObject();
  // The order here is the order of the keys in the document.
  const std::pair<const char*, uint64_t> counts[] = {
      {"meshes", n.Meshes},       {"primitives", n.Primitives}, {"triangles", n.Triangles},
      {"vertices", n.Vertices},   {"nodes", n.Nodes},           {"materials", n.Materials},
      {"textures", n.Textures},   {"images", n.Images},         {"cameras", n.Cameras},
      {"lights", n.Lights},       {"animations", n.Animations}, {"cubicChannels", n.CubicChannels},
      {"linearChannels", n.LinearChannels}, {"stepChannels", n.StepChannels}, {"facesLeftOut", n.FacesLeftOut}};
  for (const auto& count : counts) {
    j.Key(count.first);
    j.Integer(int64_t(count.second));
  }
  j.EndObject();
  j.Key("masterScale");
  j.Number(r.MasterScale);
  j.Key("masterScaleApplied");
  j.Bool(r.MasterScaleApplied);
  j.Key("metresPerUnit");
  j.Number(r.UnitScale);
  // The unit, degrees, is told by the rotation key and not by the field's name.
  j.Key("sampledPositionError");
  j.Number(r.SampledPositionError);
  j.Key("sampledRotationErrorDegrees");
  j.Number(r.SampledRotationError);
  j.Key("items");
  j.BeginArray();
  for (const ReportItem& item : r.Items) {
    j.BeginObject();
    j.Key("kind");
    j.String(item.Kind);
    j.Key("name");
    j.String(item.Name);
    j.Key("text");
    j.String(item.Text);
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
  j.Text += '\n';
  // j.Text is a member, not a local variable, so a plain return would copy it; j ends here, so its
  // text can be moved out.
  return std::move(j.Text);
}

}  // namespace gltf
