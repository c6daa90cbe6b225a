// The .3DS loader: include this one header to use it.
//
//   l3ds::Scene* scene = nullptr;
//   if (!l3ds::Load3DS(scene, "model.3ds")) {
//     uint32_t code = l3ds::GetError3DS();  // fetch the error before the next call
//     ...                                    // `scene` may still hold what was decoded
//   }
//   ...
//   l3ds::Free3DS(scene);
#pragma once

#include "front/load3ds.h"
#include "scene/scene3ds.h"
