/*
 * Expands a mixed list of files and folders into one flat list, keeping the order of the inputs
 * and reporting unusable folders without stopping.
 */
#include "model_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace meshpeek::tools {

std::vector<std::string> CollectModelFiles(const std::vector<std::string>& inputs, std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code ec;
    // With an error code is_directory returns false for a missing path, so such a path is passed
    // on as a file and not reported here.
    if (input == "-" || !fs::is_directory(input, ec)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
      errors.push_back(input + ": " + ec.message());
      continue;
    }
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      std::string name = it->path().filename().string();
      if (name.size() < 4) continue;
      std::string tail = name.substr(name.size() - 4);
      // tolower is undefined for most negative values, hence the unsigned char.
      std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      if (tail == ".3ds" && it->is_regular_file(ec)) found.push_back(it->path().string());
    }
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    if (found.empty()) errors.push_back(input + ": no .3ds files in this folder");
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace meshpeek::tools
