// The entity references of the display's code tables as the session records store them: three
// words that name an entity across a save and a restore, and the entity they name again.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The three words of an entity: its handle, its class and its subtype.
void code_table_record_resolve(entity_tag entity, std::int32_t words[3]);
// The entity of the three words; 0 when they name none, or when the entity under the handle is no
// longer of the stored class and subtype (the handle was reused for another entity).
entity_tag code_table_record_object(const std::int32_t words[3]);
// The text of a code-table entry after its two-character code; an empty text for an entry shorter
// than the code.
const char* code_table_text_object(const char* entry);
