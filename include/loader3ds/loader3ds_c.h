/* The C interface's former header name, kept so that programs written for it
   still build: new programs include <meshpeek/meshpeek_c.h>. */
#pragma once

#include "../meshpeek/meshpeek_c.h"
