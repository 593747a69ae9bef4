// The section cut of one model body: a copy of its kernel body, placed where an occurrence puts
// it, its faces and edges labelled with the entities of the body they come from, and the cutting
// body subtracted from it. Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/report.h"

// A copy of the entity's kernel body, placed where an occurrence puts it, its faces and edges
// labelled with the entities of the body they come from, into *copy_out (the caller's to
// delete). A kernel failure is reported as 730022; nothing is then left behind.
void section_copy_make(const entity_tag* source_entity, std::int32_t* copy_out);
// The cut copy of the second entity's body into *result_out (0 when the cutting body does not
// meet it; the copy is then deleted). The subtraction's failures are reported: a subtraction
// that fails as 730030, a result that is no valid solid as 730031, a body wholly inside the
// cutting body as 730032, any other kernel failure as 730022. Answers 0.
std::int32_t section_cut_apply(const entity_tag* body_entity, const entity_tag* source_entity,
                               const std::int32_t* cutting_body, std::int32_t* result_out);
// Each sub-entity of the kind (faces or edges) of the copy gets the source label naming the
// entity of the source body's sub-entity at the same place (for an occurrence, its instance in
// the occurrence). Answers 0.
std::int32_t subentities_label_with_sources(const entity_tag* body_entity,
                                            const std::int32_t* source_body, std::int32_t copy,
                                            const std::int32_t* kind);
// A kernel status that is not 0 goes through the kernel status check and is reported with the
// code, naming what failed and the kernel's error.
void cut_kernel_check(std::int32_t error, message_code code, const char* what);
// Deletes a kernel object when the tag is not 0 (a failure goes only to the kernel status
// check) and sets the tag to 0.
void cut_kernel_delete(std::int32_t* tag);
