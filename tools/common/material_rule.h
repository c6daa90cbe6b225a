// The material rule every tool shows a face by: what colour it has, when a
// texture applies, what a black diffuse colour means, how transparency
// shows. meshpeek-gltf writes it as glTF materials, meshpeek-render draws it.
//
// - Colour: the diffuse colour (A020); a material without one, or with a
//   black one (what some exporters write beside a texture or an ambient
//   colour), takes its ambient colour (A010, else the scene record's); when
//   that is missing or black too, and for faces without a material, neutral
//   grey 0.7. Colours are sRGB, 0..1.
// - Texture: texture map 1 (A200, not a mask) that names a file applies
//   only to an object with mapping coordinates (4140); without them the
//   face shows the colour (not the map's corner texel). Where it applies
//   the map shows at its amount over the colour (glTF: at 100 %).
// - Transparency (A050): opacity 1 − transparency; below 1 the face is
//   drawn blended (glTF: alphaMode BLEND; render: over the opaque faces).
// - Sides: two-sided (A081) faces show both sides alike.
#pragma once

#include "meshpeek/meshpeek.h"
#include "meshpeek/details.h"

namespace meshpeek::tools {

constexpr float kNoMaterialGrey = 0.7f;

struct FaceLook {
  float Colour[3];      // sRGB 0..1
  bool FromAmbient;     // the diffuse colour was missing or black
  float Opacity;        // 0..1
  bool Blended;         // Opacity < 1
  bool TwoSided;
  int TextureMap;       // index into WholeMaterial::Maps of the map shown on mapped objects, -1 for none
};

// The look of scene material `index` (-1, or out of range: no material).
// `whole` may be nullptr (then the scene record's ambient colour and no
// maps, transparency or sides).
FaceLook LookOfMaterial(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, int index);

// Whether the look's texture applies to an object with (`mapped`) or
// without mapping coordinates.
inline bool TextureApplies(const FaceLook& look, bool mapped) { return mapped && look.TextureMap >= 0; }

}  // namespace meshpeek::tools
