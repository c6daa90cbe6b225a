// Handlers of the editor section: colours, values, materials, objects,
// meshes, lights and cameras. Each is a ChunkHandler(Level, EndPos).
#pragma once

#include <cstdint>

namespace l3ds {

void ParseFloatColor(int32_t Level, uint32_t EndPos);       // $0010
void ParseByteColor(int32_t Level, uint32_t EndPos);        // $0011
void ParseWordValue(int32_t Level, uint32_t EndPos);        // $0030
void ParseMaterialBlock(int32_t Level, uint32_t EndPos);    // $AFFF
void ParseMaterialName(int32_t Level, uint32_t EndPos);     // $A000
void ParseMaterialAmbient(int32_t Level, uint32_t EndPos);  // $A010
void ParseTextureData(int32_t Level, uint32_t EndPos);      // $A200
void ParseTextureFile(int32_t Level, uint32_t EndPos);      // $A300

void ParseObjectBlock(int32_t Level, uint32_t EndPos);       // $4000
void ParseObjectMesh(int32_t Level, uint32_t EndPos);        // $4100
void ParseVertexList(int32_t Level, uint32_t EndPos);        // $4110
void ParseFaceList(int32_t Level, uint32_t EndPos);          // $4120
void ParseFaceMaterials(int32_t Level, uint32_t EndPos);     // $4130
void ParseMappingList(int32_t Level, uint32_t EndPos);       // $4140
void ParseObjectMatrix(int32_t Level, uint32_t EndPos);      // $4160
void ParseObjectVisibility(int32_t Level, uint32_t EndPos);  // $4165

void ParseLight(int32_t Level, uint32_t EndPos);   // $4600
void ParseCamera(int32_t Level, uint32_t EndPos);  // $4700

// Clears the current records, the current object name and the value registers.
void ResetEditorState();

}  // namespace l3ds
