// The entity references of the display's code tables as the session records store them: three
// words that name an entity across a save and a restore, and the entity they name again.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

void code_table_record_resolve(entity_tag entity, std::int32_t words[3]);
// The entity of the three words; 0 when they name none.
entity_tag code_table_record_object(const std::int32_t words[3]);
