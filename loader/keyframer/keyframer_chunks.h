// Handlers of the keyframer section: frame range, track nodes and their
// sub-chunks, key lists. Each is a ChunkHandler(Level, EndPos).
#pragma once

#include <cstdint>

namespace meshpeek {

struct LoadContext;

void ParseFramesInfo(LoadContext& ctx, int32_t Level, uint32_t EndPos);            // $B008
void ParseObjectTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);           // $B002
void ParseCameraTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);           // $B003
void ParseCameraTargetTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);     // $B004
void ParseSpotlightTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $B005
void ParseSpotlightTargetTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $B006
void ParseOmnilightTrack(LoadContext& ctx, int32_t Level, uint32_t EndPos);        // $B007
void ParseTrackName(LoadContext& ctx, int32_t Level, uint32_t EndPos);             // $B010
void ParseTrackPivot(LoadContext& ctx, int32_t Level, uint32_t EndPos);            // $B013
void ParseTrackNumber(LoadContext& ctx, int32_t Level, uint32_t EndPos);           // $B030

void ParsePositionKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $B020
void ParseRotationKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);  // $B021
void ParseScaleKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);     // $B022
void ParseFovKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);       // $B023
void ParseRollKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);      // $B024
void ParseMorphKeys(LoadContext& ctx, int32_t Level, uint32_t EndPos);     // $B026


}  // namespace meshpeek
