// The loader's former header name, kept so that programs written for it
// still build: new programs include <meshpeek/meshpeek.h>. It also keeps the
// former namespace name l3ds as another name of meshpeek.
#pragma once

#include "../meshpeek/meshpeek.h"

namespace l3ds = meshpeek;
