// One file to one image: load it, build the renderer's input, choose the
// view, render.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "render.h"

namespace mprender {

// What the user asked for, for every file alike.
struct ViewRequest {
  std::optional<std::string> camera;  // a camera's name, or "first"
  std::optional<FixedView> fixed;     // --view
  bool missingCameraIsError = true;   // else: the automatic view, with a warning
};

struct FileResult {
  bool loaded = false;     // false: `error` says why (nothing to render)
  bool failed = false;     // the request cannot be met (no such camera); `error` says why
  std::string error;
  std::vector<std::string> warnings;  // each to be shown with the file's name
  Image image;
};

// Loads `path` with the loader (no debug log), holding `loaderLock` for
// every call into it, and renders the modelling pose as `request` and
// `options` say. A damaged file is rendered from what was decoded, with a
// warning.
FileResult RenderFile(const std::string& path, const ViewRequest& request, const RenderOptions& options,
                      std::mutex& loaderLock);

// The view for `input` as `request` asks (a camera of the file, a fixed
// view, else the automatic one). False, with `error`, when the named camera
// does not exist and that is an error; `warning` is set when a fallback
// was taken.
bool ChooseView(const RenderInput& input, const ViewRequest& request, int width, int height, View& view,
                std::string& error, std::string& warning);

}  // namespace mprender
