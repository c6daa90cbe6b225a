// The .3DS files a tool is given: files as named, folders searched.
#pragma once

#include <string>
#include <vector>

namespace meshpeek::tools {

// The files of `inputs`: files (and "-") as given, folders searched
// recursively for names ending in .3ds in any letter case (sorted within
// each folder). A folder that cannot be listed, or holds no such file, goes
// to `errors` as "FOLDER: reason".
std::vector<std::string> CollectModelFiles(const std::vector<std::string>& inputs, std::vector<std::string>& errors);

}  // namespace meshpeek::tools
