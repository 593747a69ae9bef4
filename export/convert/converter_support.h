// Small routines that the per-class converters call: the members of a group entity, the font of
// a graphics context, the first reference under the model's anchor entity, the entity geometry
// query, the start values of a ten-word record and a session-mode test. Each is a thin layer over
// entity data access (access/accessors.h), the display pipeline's graphics context
// (graphics/display/gcontext.h) and the kernel interface (kernel_if/kernel_if.h).
//
// Arguments are passed by address as the converters pass them, unless the comment says a value.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Stores 1 in *out when the session mode is not 1, else 0; returns out.
std::int32_t* session_mode_not_1(std::int32_t* out);

// The number of members of a group entity; an occurrence counts its target's members. Returns 0.
std::int32_t entity_member_count(const entity_tag* entity, std::int32_t* count_out);
std::int32_t entity_member_count_alias(const entity_tag* entity, std::int32_t* count_out);
// The member at a row counted from 1 (row by value): 1, with *member_out untouched, when the row
// is below 1 or above the member count; else 0 with the member, which is 0 for an occurrence.
std::int32_t entity_member_at(const entity_tag* entity, std::int32_t row, entity_tag* member_out);
std::int32_t entity_member_at_by_address(const entity_tag* entity, const std::int32_t* row,
                                         entity_tag* member_out);

// The font number of the graphics context that begins at the fourth word of the record.
std::int32_t context_font_get(const std::int32_t* record, std::int32_t* font_out);

// The reference that the first member of the current model's anchor entity holds: 1 with it in
// *out, or 0 (out untouched) when the model has no anchor entity or the anchor has no members.
std::int32_t model_anchor_first_ref(entity_tag* out);
// The same for a given anchor entity (0: none).
std::int32_t anchor_first_ref(entity_tag anchor, entity_tag* out);

// Sets *status to 0 and hands the seven geometry arguments on to the kernel interface; returns 0.
std::int32_t entity_geometry_query(void* a, void* b, void* c, void* d, void* e, void* f, void* g,
                                   std::int32_t* status);

// Words 1 to 5 of the record become 0, 0, 1, 1, 0 and words 7 to 10 become 0; word 6 stays.
// Returns 0.
std::int32_t word_record_init(std::int32_t record[10]);

// Places where a converter may hand over to a host; they do nothing.
void hook_none_a();
void hook_none_b();
