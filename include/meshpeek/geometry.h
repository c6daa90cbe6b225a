// Geometry for programs, computed from a loaded scene (and, when the load
// read it, the whole scene): normals per face corner, faces by material, the
// node tree, node matrices at any frame, world vertices, cameras, spotlights,
// texture files. Everything works in the FILE's axes (Z up); see
// geometry_math.h for the axes, matrices and the helpers that convert.
//
//   #include <meshpeek/geometry.h>
//
// Header usable from C++11.
#pragma once

#include "animation.h"
#include "geometry_math.h"
#include "mesh_faces.h"
#include "node_tree.h"
#include "scene_geometry.h"
#include "textures.h"
