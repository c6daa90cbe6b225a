// State shared by the editor handlers within one load.
#pragma once

#include <cstdint>

#include "reader.h"
#include "meshpeek/scene3ds.h"
#include "warnings.h"

namespace meshpeek {

// Value registers: the latest colour and value chunks, wherever they stood.
struct ByteColor {
  uint8_t R, G, B, Fourth;  // Fourth is always 0
};
struct FloatColor {
  float R, G, B;
};

struct EditorState {
  // The name read by the latest "Object block"; meshes, lights and cameras take it.
  char CurrentObjectName[kMaxAsciizLength + 1];
  uint32_t CurrentObjectNameLength;
  // The latest record of each kind; nullptr before the first of the load, and
  // after a record that the scene could not take. Sub-chunks fill these.
  MeshObject* CurrentObject;
  Material* CurrentMaterial;
  Camera* CurrentCamera;
  Light* CurrentLight;
  ByteColor LastByteColor;
  FloatColor LastFloatColor;
  uint16_t LastWordValue;
};

// Warning texts shared by the editor handlers.

}  // namespace meshpeek
