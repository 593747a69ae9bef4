// The section of a cut body: the faces that the cutting body exposed on the result of a cut, and
// the member run that a face of a stepped cut belongs to. Every argument is by address.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The exposed faces of a cut result: a new kernel tag list into *face_list_out of every face of
// the result that carries a member label (the cutting body's faces carry them into the result),
// and their number added to *count_out. A result of 0 gives an empty list. A kernel failure is
// reported as 730010; the list is then deleted and *face_list_out is 0.
void section_faces_collect(const std::int32_t* result, std::int32_t* face_list_out,
                           std::int32_t* count_out);

// Whether a face of a stepped cut whose member is given belongs to the second member run: 1
// when the annotation's record has no run start, else 1 exactly when the record's member index
// plus (1 when the member's run limit is below the run start) is 2, 0 otherwise.
void member_second_run_test(const entity_tag* annotation, const entity_tag* member,
                            std::int32_t* out);
