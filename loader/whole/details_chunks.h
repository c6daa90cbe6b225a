// The details handlers of the catalogue (catalogue/catalogue.cpp), one per
// family of chunks; see whole_context.h. Each is a DetailsHandler.
#pragma once

#include <cstdint>

namespace meshpeek {

namespace whole {
struct Context;
}

bool VisitValueDetails(whole::Context& c, uint16_t id, bool ordinary);      // whole_editor.cpp: colours, percentages
bool VisitEditorDetails(whole::Context& c, uint16_t id, bool ordinary);     // whole_editor.cpp: settings
bool VisitMaterialDetails(whole::Context& c, uint16_t id, bool ordinary);   // whole_materials.cpp
bool VisitObjectDetails(whole::Context& c, uint16_t id, bool ordinary);     // whole_objects.cpp
bool VisitLightDetails(whole::Context& c, uint16_t id, bool ordinary);      // whole_lights.cpp
bool VisitKeyframerDetails(whole::Context& c, uint16_t id, bool ordinary);  // whole_keyframer.cpp
bool VisitContainerDetails(whole::Context& c, uint16_t id, bool ordinary);  // whole_walk.cpp: 4D4D, 3D3D, B000

}  // namespace meshpeek
