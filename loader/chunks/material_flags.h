// The material block's flag chunks: each is an empty chunk whose presence
// sets one bit of WholeMaterial::Flags. The details' reader (whole/) and the
// writer (write/) both go by this one table, so a flag read is a flag written.
#pragma once

#include <cstdint>

#include "meshpeek/details.h"

namespace meshpeek {

struct MaterialFlagChunk {
  uint16_t Chunk;
  uint32_t Bit;
};

constexpr MaterialFlagChunk kMaterialFlags[] = {
    {0xA080, kMaterialSelfIllumFlag}, {0xA081, kMaterialTwoSided},     {0xA082, kMaterialDecal},
    {0xA083, kMaterialAdditive},      {0xA085, kMaterialWire},         {0xA086, kMaterialSupersample},
    {0xA088, kMaterialFaceMap},       {0xA08A, kMaterialFalloffIn},    {0xA08C, kMaterialPhongSoft},
    {0xA08E, kMaterialWireAbsolute},  {0xA240, kMaterialUseFalloff},   {0xA250, kMaterialUseReflectBlur},
};

}  // namespace meshpeek
