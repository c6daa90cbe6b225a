/*
 * Gathers what a conversion has to tell and renders it as text or JSON. Writers add remarks
 * through Tell and fill in the counts; ReportText and ReportJson later turn the same fields into
 * their two forms. A format that set OwnText or OwnJson gets that string back unchanged, and its
 * counts and Items are then not rendered. The JSON is built in memory, through a JsonOut whose
 * Text points at a local string.
 */
#include "convert_report.h"

#include "gltf_writer.h"
#include "json_out.h"

namespace meshpeek::convert {

void Tell(Report& report, const std::string& kind, const std::string& name, const std::string& text) {
  report.Items.push_back(meshpeek::tools::ReportItem{kind, name, text});
}

std::string ReportText(const Report& r) {
  if (!r.OwnText.empty()) return r.OwnText;
  std::string out = "written (" + r.Format + "): " + std::to_string(r.Objects) + " objects, " +
                    std::to_string(r.Triangles) + " triangles, " + std::to_string(r.Vertices) + " vertices, " +
                    std::to_string(r.Materials) + " materials, " + std::to_string(r.Textures) + " textures\n";
  return out + meshpeek::tools::ReportItemsText(r.Items);
}

std::string ReportJson(const Report& r) {
  using meshpeek::gltf::IntegerField;
  using meshpeek::gltf::TextField;
  // OwnText and OwnJson are tested apart, so a format with a report of its own must set both, as
  // WriteGltfFamily does.
  if (!r.OwnJson.empty()) return r.OwnJson;
  std::string text;
  meshpeek::json::JsonOut j{-1};
  j.Text = &text;
  j.Compact = j.Tight = true;
  BeginObject(j, meshpeek::json::kInline);
  TextField(j, "format", r.Format);
  Key(j, "counts");
  BeginObject(j, meshpeek::json::kInline);
  const std::pair<const char*, uint64_t> counts[] = {{"objects", r.Objects},     {"triangles", r.Triangles},
                                                     {"vertices", r.Vertices},   {"materials", r.Materials},
                                                     {"textures", r.Textures}};
  for (const auto& count : counts) IntegerField(j, count.first, int64_t(count.second));
  EndObject(j);
  meshpeek::tools::ReportItemsField(j, r.Items);
  EndObject(j);
  meshpeek::json::Finish(j);
  return text;
}

std::string JsonText(const std::string& bytes) {
  std::string text;
  meshpeek::json::JsonOut j{-1};
  j.Text = &text;
  j.Compact = j.Tight = true;
  meshpeek::json::String(j, bytes);
  meshpeek::json::Finish(j, false);
  return text;
}

}  // namespace meshpeek::convert
