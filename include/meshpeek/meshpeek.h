// The .3DS loader: include this one header to use it. Installed, it lies in
// include/loader3ds/ (the CMake target meshpeek::loader3ds and meshpeek.pc put
// that folder on the include path), and is included as <loader3ds.h>.
//
//   meshpeek::Scene* scene = nullptr;
//   bool ok = meshpeek::Load3DS(scene, "model.3ds");
//   uint32_t code = meshpeek::GetError3DS();  // fetch the error before the next call
//   if (scene != nullptr) {               // handed out also when !ok (codes 5, 6)
//     ...                                 // read the scene
//     meshpeek::Free3DS(scene);
//   }
#pragma once

#include "load3ds.h"
#include "load_api.h"
#include "scene3ds.h"
