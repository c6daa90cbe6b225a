// Handlers of the keyframer section: frame range, track nodes and their
// sub-chunks, key lists. Each is a ChunkHandler(Level, EndPos).
#pragma once

#include <cstdint>

namespace l3ds {

void ParseFramesInfo(int32_t Level, uint32_t EndPos);            // $B008
void ParseObjectTrack(int32_t Level, uint32_t EndPos);           // $B002
void ParseCameraTrack(int32_t Level, uint32_t EndPos);           // $B003
void ParseCameraTargetTrack(int32_t Level, uint32_t EndPos);     // $B004
void ParseSpotlightTrack(int32_t Level, uint32_t EndPos);        // $B005
void ParseSpotlightTargetTrack(int32_t Level, uint32_t EndPos);  // $B006
void ParseOmnilightTrack(int32_t Level, uint32_t EndPos);        // $B007
void ParseTrackName(int32_t Level, uint32_t EndPos);             // $B010
void ParseTrackPivot(int32_t Level, uint32_t EndPos);            // $B013
void ParseTrackNumber(int32_t Level, uint32_t EndPos);           // $B030

void ParsePositionKeys(int32_t Level, uint32_t EndPos);  // $B020
void ParseRotationKeys(int32_t Level, uint32_t EndPos);  // $B021
void ParseScaleKeys(int32_t Level, uint32_t EndPos);     // $B022
void ParseFovKeys(int32_t Level, uint32_t EndPos);       // $B023
void ParseRollKeys(int32_t Level, uint32_t EndPos);      // $B024
void ParseMorphKeys(int32_t Level, uint32_t EndPos);     // $B026

// Clears the current track and track type.
void ResetKeyframerState();

}  // namespace l3ds
