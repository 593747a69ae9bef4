// Message codes of the display pipeline.
#pragma once

#include "runtime/message_codes.h"
#include "runtime/report.h"

