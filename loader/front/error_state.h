// The loader's one error code: 0 = none; set by a failure, cleared only by
// GetError3DS.
#pragma once

#include <cstdint>

namespace l3ds {

extern uint32_t ErrorCode;

}  // namespace l3ds
