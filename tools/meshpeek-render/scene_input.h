// The one adapter between the loader and the renderer: a loaded scene (and
// its whole scene) into a RenderInput.
#pragma once

#include <string>
#include <vector>

#include <meshpeek/meshpeek.h>
#include <meshpeek/details.h>

#include "image_policy.h"
#include "render_input.h"

namespace meshpeek::render {

// Which pose the meshes and cameras take.
struct Pose {
  bool modelling = false;  // the vertices and cameras as stored, whatever the keyframer says
  double frame = 0;        // else: the keyframer's pose at this frame
};

// What InputFromScene builds.
struct InputRequest {
  Pose pose;
  std::string camera;  // the one camera to build: its name, "first", or "" for none
  // Vertices and triangles that instances may place, each, in all (at
  // least the number the meshes store); copies beyond are left out, so
  // that a small file naming one mesh from many nodes costs no more.
  size_t copyLimit = size_t(1) << 24;
  // Texture maps: looked for beside the file, symbolic links followed only
  // into that folder unless `followLinks`; each read under `imageLimits`
  // (image_policy.h), decoding within `allowance` (shared by the files
  // rendered at once; nullptr: none); the maps of one picture hold at most
  // kTexelsPerPicture times imageLimits.MaxPixels texels together.
  bool followLinks = false;
  std::vector<std::string> textureDirs;  // also looked in, after the file's folder (--textures)
  meshpeek::images::ImageLimits imageLimits;
  meshpeek::images::DecodeAllowance* allowance = nullptr;
};

constexpr uint64_t kTexelsPerPicture = 4;

// Builds the renderer's input from `scene` and `whole` (its whole scene, or
// nullptr), loaded from `modelPath`, in the file's axes (Z up):
// - every mesh placed by each keyframer node that places it (instances once
//   per node, within `request.copyLimit`) at `request.pose.frame`, nodes hidden at that frame left out; meshes
//   no node places, every mesh of a file without a keyframer, and every mesh
//   for the modelling pose, as stored. Meshes of an object block flagged
//   hidden are left out in every pose.
// - faces in their material's diffuse colour (else its ambient colour; a
//   black one and a face without material neutral grey), two-sided when the
//   material says so, with its first texture map (found beside the file by
//   the geometry's lookup, read as `request` says) on meshes with mapping
//   coordinates;
// - normals per face corner from the smoothing groups (mask 0: faceted);
// - the camera `request.camera` names (the first of that name, or the first
//   of all for "first") at the frame, as stored for the modelling pose.
// Faces whose corners lie outside their object's vertex list are left out.
// Problems that do not stop the rendering (a map that is missing or was
// rejected) are appended to `warnings`.
RenderInput InputFromScene(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, const std::string& modelPath,
                           const InputRequest& request, std::vector<std::string>& warnings);

}  // namespace meshpeek::render
