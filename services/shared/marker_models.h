// The marker models of the motion interpreter: a model archive restored from its file to be
// drawn at the moves of a program (marker_models.cpp).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The model of the archive file (a path the caller has found): its container's entity and status
// 0, the model loaded already included; a file that does not restore gives the tag 0 and status
// -1 (the restore's outcome is not reported further). The current model stays current.
void marker_model_restore(const char* path, entity_tag* model, std::int32_t* status);
