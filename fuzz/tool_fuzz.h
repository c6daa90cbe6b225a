// What the tools' fuzz targets share (fuzz_gltf, fuzz_render, fuzz_json):
// a workspace of their own, the broken-rule abort, and the guard that no
// file outside the workspace is opened while a tool runs.
//
// The workspace is /tmp/meshpeek-toolfuzz-PID-XXXXXX with two folders:
// model/, which holds only the input (model/in.3ds), so that the texture
// lookup beside the model finds nothing but the model itself, and out/,
// where outputs are written. The targets link with
// -Wl,--wrap=open,--wrap=open64,--wrap=openat,--wrap=fopen,--wrap=fopen64,--wrap=opendir:
// while a GuardOpens object lives, every path that the loader's and the
// tools' own code opens must lie inside the workspace (a texture name such
// as "../../etc/passwd" must never be opened), else the rule breaks. Opens
// inside the C++ library (std::filesystem's directory listing) are not seen
// by the wrap; their results are, since a file is read only through open.
#pragma once

#include <cstdint>
#include <string>

#include "workspace.h"

namespace toolfuzz {

[[noreturn]] void Broken(const char* rule, const std::string& detail = "");

struct Workspace {
  std::string Dir;    // the workspace, absolute
  std::string Model;  // Dir/model/in.3ds
  std::string Out;    // Dir/out/
};

// Created at the first call, removed at exit (and by a later run when the
// process ended without its exit handlers).
const Workspace& TheWorkspace();

// Writes the input as the model file.
void WriteModel(const uint8_t* data, size_t size);

// The whole file at `path` (empty when it cannot be read).
using fuzzspace::ReadWhole;

// Removes every file in out/.
void ClearOut();

// While alive: every open outside the workspace breaks the rule.
struct GuardOpens {
  GuardOpens();
  ~GuardOpens();
  GuardOpens(const GuardOpens&) = delete;
  GuardOpens& operator=(const GuardOpens&) = delete;
};

// An environment variable as a number, else `fallback`.
uint64_t NumberFromEnvironment(const char* name, uint64_t fallback);

}  // namespace toolfuzz
