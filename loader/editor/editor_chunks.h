// Handlers of the editor section: colours, values, materials, objects,
// meshes, lights and cameras. Each is a ChunkHandler(Level, EndPos).
#pragma once

#include <cstdint>

namespace meshpeek {

// Declares the handlers that turn editor chunks into scene records. None returns a value: each
// leaves its result in ctx.Editor or in the current record it points to, so the order of chunks
// matters. A value chunk fills a slot that the enclosing material chunk copies, and an object
// block leaves its name for the mesh, light or camera inside it.
struct LoadContext;

void ParseFloatColor(LoadContext& ctx, int32_t Level, uint32_t EndPos);       // $0010
void ParseByteColor(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $0011
void ParseWordValue(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $0030
void ParseMaterialBlock(LoadContext& ctx, int32_t Level, uint32_t EndPos);    // $AFFF
void ParseMaterialName(LoadContext& ctx, int32_t Level, uint32_t EndPos);     // $A000
void ParseMaterialAmbient(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $A010
void ParseTextureData(LoadContext& ctx, int32_t Level, uint32_t EndPos);      // $A200
void ParseTextureFile(LoadContext& ctx, int32_t Level, uint32_t EndPos);      // $A300

void ParseObjectBlock(LoadContext& ctx, int32_t Level, uint32_t EndPos);       // $4000
void ParseObjectMesh(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $4100
// Replaces the vertex array and zeroes each U and V, so a $4140 chunk has to come later for its
// mappings to stay.
void ParseVertexList(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $4110
void ParseFaceList(LoadContext& ctx, int32_t Level, uint32_t EndPos);          // $4120
void ParseFaceMaterials(LoadContext& ctx, int32_t Level, uint32_t EndPos);     // $4130
void ParseMappingList(LoadContext& ctx, int32_t Level, uint32_t EndPos);       // $4140
void ParseObjectMatrix(LoadContext& ctx, int32_t Level, uint32_t EndPos);      // $4160
void ParseObjectVisibility(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $4165

void ParseLight(LoadContext& ctx, int32_t Level, uint32_t EndPos);   // $4600
void ParseCamera(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $4700


}  // namespace meshpeek
