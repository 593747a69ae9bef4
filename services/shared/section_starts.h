// The start of the first section of a feature being built: the entity the section starts from,
// its sense and whether it was given, recorded as the section is added so that the feature's
// later steps (and its display) start where the section does.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct section_start {
    entity_tag entity;   // 0: none recorded
    std::int32_t sense;  // 1 from the entity's start, -1 from its end
    std::int32_t given;  // 1 when the caller named it
};
void section_start_record(const entity_tag* entity, const std::int32_t* sense,
                          const std::int32_t* given);
section_start section_start_get();
