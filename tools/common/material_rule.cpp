/*
 * Turns a material index into the colour, opacity, sidedness and texture map a face is shown with.
 * A complete neutral look is built first and later steps overwrite parts of it, so each early
 * return hands back a usable result. The scene's records and the whole scene's materials are read
 * in parallel by one index, which works only while their counts agree.
 */
#include "material_rule.h"

#include <algorithm>
#include <cmath>

namespace meshpeek::tools {

namespace {

float Unit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN to 0

// Components are clamped before the test, so negative and NaN values count as black: (-1, 0, 0) is
// not usable, (0, 0, 0.01) is.
bool Usable(const float rgb[3]) { return Unit(rgb[0]) > 0.0f || Unit(rgb[1]) > 0.0f || Unit(rgb[2]) > 0.0f; }

void Set(FaceLook& look, const float rgb[3]) {
  for (int k = 0; k < 3; ++k) look.Colour[k] = Unit(rgb[k]);
}

const meshpeek::WholeMaterial* WholeOf(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, int index) {
  if (whole == nullptr || whole->Materials == nullptr || whole->MaterialCount != scene.MaterialCount) return nullptr;
  return &whole->Materials[index];
}

int FirstTextureMap(const meshpeek::WholeMaterial& w) {
  for (uint32_t i = 0; w.Maps != nullptr && i < w.MapCount; ++i) {
    const meshpeek::WholeMap& map = w.Maps[i];
    if (map.Kind == meshpeek::kMapTexture1 && !map.IsMask && (map.Present & meshpeek::kMapHasFile) != 0 && map.File[0] != 0)
      return int(i);
  }
  return -1;
}

}  // namespace

FaceLook LookOfMaterial(const meshpeek::Scene& scene, const meshpeek::WholeScene* whole, int index) {
  FaceLook look{{kNoMaterialGrey, kNoMaterialGrey, kNoMaterialGrey}, true, 1.0f, false, false, -1};
  if (index < 0 || scene.Materials == nullptr || uint32_t(index) >= scene.MaterialCount) return look;
  const meshpeek::WholeMaterial* w = WholeOf(scene, whole, index);
  const uint8_t* bytes = scene.Materials[index]->AmbientColor;
  const float recordAmbient[3] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
  if (w != nullptr && w->Diffuse.Present && Usable(w->Diffuse.Rgb)) {
    Set(look, w->Diffuse.Rgb);
    look.FromAmbient = false;
  } else if (w != nullptr && w->Ambient.Present) {
    // A black ambient colour here leaves the grey standing; the scene record's ambient is not
    // tried as well.
    if (Usable(w->Ambient.Rgb)) Set(look, w->Ambient.Rgb);
  } else if (Usable(recordAmbient)) {
    Set(look, recordAmbient);
  }
  if (w == nullptr) return look;
  // A non-finite fraction counts as opaque; 0.25 gives opacity 0.75 and a blended face.
  float transparency = w->Transparency.Present && std::isfinite(w->Transparency.Fraction) ? Unit(w->Transparency.Fraction) : 0.0f;
  look.Opacity = 1.0f - transparency;
  look.Blended = look.Opacity < 1.0f;
  look.TwoSided = (w->Flags & meshpeek::kMaterialTwoSided) != 0;
  look.TextureMap = FirstTextureMap(*w);
  return look;
}

}  // namespace meshpeek::tools
