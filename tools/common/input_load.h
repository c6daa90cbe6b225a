// A tool's load of one input: a .3DS file, or "-" for the bytes of standard
// input (read whole within the loader's cap), and the tools' words for what
// came of it.
//
//   meshpeek::tools::InputLoad load = meshpeek::tools::LoadInput(input, options);
//   std::string say;
//   if (meshpeek::tools::TellLoad("meshpeek-gltf", input, load, strict, say) == LoadVerdict::kRefused) ...
#pragma once

#include <cstdint>
#include <string>

#include "meshpeek/meshpeek.h"
#include "standard_input.h"

namespace meshpeek::tools {

// Standard input read whole, within the loader's cap (StandardInputCap).
struct StandardInput {
  BoundedInput Bytes;
  int Error = 0;  // errno of standard input that could not be read whole (EFBIG beyond the cap, ENOMEM), else 0
};

// Reads standard input to its end; never throws.
StandardInput ReadStandardInput();

struct InputLoad {
  meshpeek::LoadResult Result;  // code 4 (cannot read) or 5 (no memory), no scene, when standard input failed
  int InputError = 0;           // StandardInput::Error of "-"; 0 for a file
  // errno just after LoadFile: the loader stops at the system call that
  // failed, so after a code 2 to 5 it says why the file could not be opened
  // or read. 0 for standard input.
  int LoadErrno = 0;
};

// Loads `input` ("-": the bytes of `in`, which ReadStandardInput gave, under
// the source name "-"), as `options` say.
InputLoad LoadInput(const std::string& input, const StandardInput& in, meshpeek::LoadOptions options);
// The same, reading standard input first for "-".
InputLoad LoadInput(const std::string& input, const meshpeek::LoadOptions& options);

enum class LoadVerdict : uint8_t {
  kWhole,    // loaded without a warning: go on
  kDamaged,  // loaded as far as the file was whole, its warnings told: go on with what was read
  kRefused,  // not loaded (or damaged and `strict`): stop
};

// What a converting tool says of `load` of `input`, appended to `say` as
// lines "PROGRAM: ...": why it was not loaded, with the system's reason
// where there is one; or, for a damaged file, its message and each warning
// with its chunk and offset, then "not converted (--strict)" or "converting
// what was read". Nothing for a whole load.
LoadVerdict TellLoad(const char* program, const std::string& input, const InputLoad& load, bool strict,
                     std::string& say);

}  // namespace meshpeek::tools
