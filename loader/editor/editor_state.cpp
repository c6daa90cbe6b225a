/*
 * Defines namespace-wide variables for the current object name, the current records and the last
 * colour and word values, and a reset that puts them back to empty, null or zero.
 */
#include "editor_state.h"

#include "editor_chunks.h"

namespace l3ds {

char CurrentObjectName[kMaxAsciizLength + 1];
uint32_t CurrentObjectNameLength = 0;
MeshObject* CurrentObject = nullptr;
Material* CurrentMaterial = nullptr;
Camera* CurrentCamera = nullptr;
Light* CurrentLight = nullptr;
ByteColor LastByteColor;
FloatColor LastFloatColor;
uint16_t LastWordValue = 0;

void ResetEditorState() {
  CurrentObjectName[0] = '\0';
  CurrentObjectNameLength = 0;
  CurrentObject = nullptr;
  CurrentMaterial = nullptr;
  CurrentCamera = nullptr;
  CurrentLight = nullptr;
  LastByteColor = {};
  LastFloatColor = {};
  LastWordValue = 0;
}

}  // namespace l3ds
