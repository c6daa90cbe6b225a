// The one adapter between the loader and the renderer: a loaded scene into
// a RenderInput.
#pragma once

#include <string>
#include <vector>

#include <loader3ds.h>

#include "render_input.h"

namespace mprender {

// Builds the renderer's input from `scene`, loaded from a file in `folder`
// (where its texture maps are looked for). Coordinates go back to the
// file's axes (the scene stores Y and Z exchanged); vertices are taken as
// stored, in world space for the modelling pose. Faces whose corners lie
// outside their object's vertex list are left out. Problems that do not stop
// the rendering (a map that is missing or cannot be decoded) are appended to
// `warnings`.
RenderInput InputFromScene(const l3ds::Scene& scene, const std::string& folder, std::vector<std::string>& warnings);

// The file in `folder` named `name`: the exact name if it exists, else the
// first entry whose name matches it ignoring ASCII letter case (entries in
// name order); "" when there is none.
std::string FindBeside(const std::string& folder, const std::string& name);

}  // namespace mprender
