// The .3DS loader: include this one header to use it. Installed, it lies in
// include/loader3ds/ (the CMake target meshpeek::loader3ds and meshpeek.pc put
// that folder on the include path), and is included as <loader3ds.h>.
//
//   l3ds::Scene* scene = nullptr;
//   bool ok = l3ds::Load3DS(scene, "model.3ds");
//   uint32_t code = l3ds::GetError3DS();  // fetch the error before the next call
//   if (scene != nullptr) {               // handed out also when !ok (codes 5, 6)
//     ...                                 // read the scene
//     l3ds::Free3DS(scene);
//   }
#pragma once

#include "front/load3ds.h"
#include "front/load_api.h"
#include "scene/scene3ds.h"
