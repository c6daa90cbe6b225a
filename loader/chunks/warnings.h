// Every warning a load can give: the text of its log line (what follows
// " - WARNING! ") and of LoadResult::Warnings. Damage is reported with one
// of these fixed sentences only, so that a reader of the log (or a checker)
// tells a warning line from a line that a name with a line break writes.
#pragma once

namespace meshpeek {

// The walk: a chunk's header and length against the file and its parent.
inline constexpr const char* kPastFileWarning = "Chunk runs past the end of the file.";
inline constexpr const char* kPastParentWarning = "Chunk runs past the end of its parent.";
inline constexpr const char* kHeaderCutWarning = "Chunk header cut off by the end of the file.";
inline constexpr const char* kBelowHeaderWarning = "Chunk is shorter than its header; the rest of this level is not read.";
inline constexpr const char* kTooDeepWarning = "Chunks nested too deeply; they are not read.";
inline constexpr const char* kCutShortWarning = "Chunk ends before its data.";
// A chunk without the record it belongs to.
inline constexpr const char* kNoObjectWarning = "No object mesh to hold this chunk.";
inline constexpr const char* kNoMaterialWarning = "No material to hold this chunk.";
inline constexpr const char* kNoTrackWarning = "No track to hold this chunk.";
// Lists shorter than their counts, or naming what is not there.
inline constexpr const char* kShortListWarning = "The list holds fewer entries than its count.";
inline constexpr const char* kShortKeyListWarning = "The list holds fewer whole keys than its count.";
inline constexpr const char* kShortSmoothingWarning = "The smoothing list holds fewer entries than the faces.";
inline constexpr const char* kFaceIndexBeyondWarning = "Face index beyond the face list; it names no face.";
inline constexpr const char* kLongMappingWarning = "Mapping list longer than the vertex list.";
// Records past the scene's 16-bit counts.
inline constexpr const char* kTooManyObjectsWarning = "Too many objects; this one is not kept.";
inline constexpr const char* kTooManyMaterialsWarning = "Too many materials; this one is not kept.";
inline constexpr const char* kTooManyLightsWarning = "Too many lights; this one is not kept.";
inline constexpr const char* kTooManyCamerasWarning = "Too many cameras; this one is not kept.";
inline constexpr const char* kTooManyTracksWarning = "Too many tracks; this one is not kept.";

// All of them, for checkers of logs.
inline constexpr const char* kLoaderWarnings[] = {
    kPastFileWarning,        kPastParentWarning,       kHeaderCutWarning,      kBelowHeaderWarning,
    kTooDeepWarning,         kCutShortWarning,         kNoObjectWarning,       kNoMaterialWarning,
    kNoTrackWarning,         kShortListWarning,        kShortKeyListWarning,   kShortSmoothingWarning,
    kFaceIndexBeyondWarning, kLongMappingWarning,      kTooManyObjectsWarning, kTooManyMaterialsWarning,
    kTooManyLightsWarning,   kTooManyCamerasWarning,   kTooManyTracksWarning};

}  // namespace meshpeek
