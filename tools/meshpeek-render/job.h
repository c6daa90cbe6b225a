// One file to one image: load it, build the renderer's input, choose the
// view, render.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image_policy.h"
#include "render.h"

namespace meshpeek::render {

// What the user asked for, for every file alike.
struct ViewRequest {
  std::optional<std::string> camera;  // a camera's name, or "first"
  std::optional<FixedView> fixed;     // --view
  bool missingCameraIsError = true;   // else: the automatic view, with a warning
  std::optional<double> frame;        // --frame; default: each file's start frame
  bool modellingPose = false;         // --pose mesh: the meshes and cameras as stored
  bool yUp = false;                   // --up y: the file was written Y-up (views and cameras take +Y as up)
  bool followLinks = false;           // --follow-links: texture links may lead anywhere
  std::vector<std::string> textureDirs;  // --textures: folders looked in after the file's own
  meshpeek::images::ImageLimits imageLimits;  // --max-image-bytes, --max-image-pixels
  meshpeek::images::DecodeAllowance* allowance = nullptr;  // shared by the files rendered at once
};

struct FileResult {
  bool loaded = false;     // false: `error` says why (nothing to render)
  bool failed = false;     // the request cannot be met (no such camera); `error` says why
  bool empty = false;      // nothing was drawn: the picture is the background only (a warning says so)
  std::string error;
  std::vector<std::string> warnings;  // each to be shown with the file's name
  Image image;
};

// Loads `path` ("-": standard input, whose textures are looked for in the
// current folder) with the loader's load API (the whole scene too, no debug
// log; safe on any number of threads at once) and renders it as `request`
// and `options` say: at the requested frame (else the file's start frame),
// or in the modelling pose. A damaged file is rendered from what was
// decoded, with a warning, and the load's warnings are summed up in one
// more.
FileResult RenderFile(const std::string& path, const ViewRequest& request, const RenderOptions& options);

// The view for `input` as `request` asks (a camera of the file, a fixed
// view, else the automatic one). False, with `error`, when the named camera
// does not exist and that is an error; `warning` is set when a fallback
// was taken.
bool ChooseView(const RenderInput& input, const ViewRequest& request, int width, int height, View& view,
                std::string& error, std::string& warning);

}  // namespace meshpeek::render
