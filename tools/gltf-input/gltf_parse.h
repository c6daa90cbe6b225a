// Reading a glTF document with tinygltf, fenced for untrusted input: the
// container and the JSON's nesting are checked before tinygltf sees them,
// external files come only from inside the model's folder, images are kept
// encoded (never decoded), and nothing tinygltf throws gets out.
#pragma once

#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gltf_input.h"

namespace meshpeek::gltf_input {

// The deepest nesting of arrays and objects the JSON may have: tinygltf
// turns "extras" into values by recursion, so a deeper document is refused
// before it is parsed.
constexpr int kMostJsonNesting = 128;

// Parses `bytes` into `model`. kNone on success; else the error with
// `message`. `warnings` gets tinygltf's warnings.
ImportError ParseGltf(const uint8_t* bytes, size_t size, const ImportOptions& options, tinygltf::Model& model,
                      std::string& message, std::string& warnings);

// The deepest nesting of [ and { in `text` outside strings (stops counting
// past `limit`).
int JsonNesting(const char* text, size_t size, int limit);

// Whether `relative` (a URI's path, already decoded) names a file inside
// `folder` that is a regular file reached without leaving the folder.
// `resolved` gets its real path.
bool InsideFolder(const std::string& folder, const std::string& relative, std::string& resolved);

}  // namespace meshpeek::gltf_input
