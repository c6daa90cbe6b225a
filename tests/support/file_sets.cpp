/*
 * Gathers named byte buffers for tests, one set generated in memory, the other read from two
 * folders on disk.
 */
#include "file_sets.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "hostile_files.h"
#include "load_harness.h"
#include "sample_scenes.h"

namespace test3ds {

namespace {

bool Is3DSName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
  // values, which is undefined.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".3ds";
}

void AddFolder(const std::string& folder, std::vector<NamedFile>& files) {
  std::error_code error;
  std::vector<std::string> names;
  // Passing the error code makes a missing folder an empty loop, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && Is3DSName(entry.path())) names.push_back(entry.path().string());
  }
  // Directory order is unspecified, so sorting keeps the set's order repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string text = ReadFileText(name);
    files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
  }
}

}  // namespace

std::vector<NamedFile> DamagedAndSampleFiles(size_t step) {
  std::vector<NamedFile> files = HostileFiles();
  std::vector<uint8_t> sample = SampleBoxScene();
  // `step` must be above zero, or size never advances. Ten bytes with step 4 give cuts at 0, 4 and
  // 8, never the whole sample, which HostileFiles already adds.
  for (size_t size = 0; size < sample.size(); size += step) {
    files.push_back({"sample cut at " + std::to_string(size), {sample.begin(), sample.begin() + long(size)}});
  }
  return files;
}

std::vector<NamedFile> RealAndShippedFiles() {
  std::vector<NamedFile> files;
  AddFolder("/usr/share/assimp/models/3DS", files);
  AddFolder(std::string(MESHPEEK_SOURCE_DIR) + "/samples", files);
  return files;
}

}  // namespace test3ds
