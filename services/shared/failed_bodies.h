// The bodies that failed the kernel's check when a restored model was checked, noted for the run:
// each is also told on the message stream once, so that the batch's record names every body whose
// model was refused for it.
#pragma once

#include "entitydb/entity_tag.h"

void failed_body_note(entity_tag body);
// Whether the body was noted in this run.
bool failed_body_noted(entity_tag body);
