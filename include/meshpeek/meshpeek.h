// meshpeek's public headers: this folder, include/meshpeek/, installed as it
// is (the CMake targets meshpeek::loader3ds and meshpeek::loader3ds_shared,
// and meshpeek.pc, put include/ on the include path). This header is the one
// to include, as <meshpeek/meshpeek.h>; everything is in namespace meshpeek.
//
//   meshpeek::Scene* scene = nullptr;
//   bool ok = meshpeek::Load3DS(scene, "model.3ds");
//   uint32_t code = meshpeek::GetError3DS();  // fetch the error before the next call
//   if (scene != nullptr) {                   // handed out also when !ok (codes 5, 6)
//     ...                                     // read the scene
//     meshpeek::Free3DS(scene);
//   }
//
// Beside it: meshpeek_c.h (the C interface), details.h (the details of every
// record), geometry.h (normals, node tree, world matrices, animation);
// save3ds.h (writing a scene as a .3DS file) comes with this header.
#pragma once

#include "load3ds.h"
#include "load_api.h"
#include "save3ds.h"
#include "scene3ds.h"
