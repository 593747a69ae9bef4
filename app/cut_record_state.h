// The state a cut annotation records after a rebuild, and the record's bulk read and write.
// States: 0 not valid, 1 valid, 2 members changed, 3 the annotation itself changed, 4 both.
#pragma once

#include <cstdint>

#include "app/cut_annotations.h"
#include "entitydb/entity_tag.h"

constexpr std::int32_t RECORD_STATE_NOT_VALID = 0;
constexpr std::int32_t RECORD_STATE_VALID = 1;
constexpr std::int32_t RECORD_STATE_MEMBERS_CHANGED = 2;
constexpr std::int32_t RECORD_STATE_SELF_CHANGED = 3;
constexpr std::int32_t RECORD_STATE_BOTH_CHANGED = 4;

// The state after a rebuild from the old state and the new one: 0 absorbs, 1 gives way to the
// other, the two changes (2 and 3) together give 4, and 4 stays. A state outside 0 to 4 counts
// as not valid.
std::int32_t record_state_combine(std::int32_t old_state, std::int32_t new_state);
// The annotation's record state combined with the new state.
void annotation_state_merge(entity_tag annotation, std::int32_t new_state);

// The seven integers and thirty-five reals of the annotation's record, and both written back
// (the write of the reals clears the cached ones).
void annotation_record_read(const entity_tag* annotation, std::int32_t ints[PARAM_RECORD_INTS],
                            double reals[PARAM_RECORD_REALS]);
void annotation_record_write(const entity_tag* annotation,
                             const std::int32_t ints[PARAM_RECORD_INTS],
                             const double reals[PARAM_RECORD_REALS]);

// The lines of run 1 of the edit state checked against the view box of the annotation's
// reference entity (scaled by its length factor): a turn member of a plain cut, or a segment of
// an L cut, whose line misses the box sets the code to 730029; others leave it. An annotation
// without a reference entity (its view entity) is not checked.
void member_lines_check(const entity_tag* annotation, message_code* code);

// Ranges of sense 1 on the annotation and the members of the edit state's runs (the partners
// that draw them) under the annotation's reference entity (its view entity), the step hook
// called after each; and those ranges released, the step hook called after each one that was
// there.
void annotation_members_range_set(const entity_tag* annotation);
void annotation_members_range_release(const entity_tag* annotation);

// The member's four words, by address.
void member_record_get_ref(const entity_tag* member, std::int32_t* out);

// The number of runs of the edit state set, kept aside and brought back.
void run_count_set(std::int32_t count);
void run_count_save();
void run_count_restore();
