// Message codes of the display pipeline.
#pragma once

#include "runtime/report.h"

// A display was stopped from outside (a layout's member display, an entity's guarded display):
// the display ends quietly.
constexpr message_code DISPLAY_INTERRUPTED = 1010001;
