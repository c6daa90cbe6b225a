/*
 * Derives the output settings from the output path and passes the scene on to conversion and
 * writing. A path ending in .gltf keeps its images outside the document, named after the output
 * file; other paths embed them. ConvertForOutput fills the document that WriteOutputFiles then
 * writes, and both ask IsGltfPath, so the two steps must be given the same path to agree.
 */
#include <cctype>
#include <cstring>

#include "convert.h"
#include "gltf_writer.h"

namespace meshpeek::gltf {

namespace {

// Only the text is lowered, so the suffix must be given in lower case: "A.GLTF" matches ".gltf".
bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
  return true;
}

std::string StemOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  // A leading dot does not start an extension, so ".gltf" stays whole.
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

bool IsGltfPath(const std::string& outputPath) { return EndsWith(outputPath, ".gltf"); }

void ConvertForOutput(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, ConvertOptions options,
                      const std::string& outputPath, Document& doc, Report& report) {
  options.EmbedImages = !IsGltfPath(outputPath);
  options.ImagePrefix = StemOf(outputPath) + "_";
  ConvertScene(scene, whole, options, doc, report);
  if (whole == nullptr) report.Items.insert(report.Items.begin(), ReportItem{
      "whole-scene", "", "the file's materials, lights and smoothing groups could not be read (out of memory): left out"});
}

bool WriteOutputFiles(const Document& doc, const std::string& outputPath, std::string& error) {
  return IsGltfPath(outputPath) ? WriteGltf(doc, outputPath, error) : WriteGlb(doc, outputPath, error);
}

}  // namespace meshpeek::gltf
