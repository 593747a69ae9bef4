// The feature services the frame and placed-value evaluators ask: whether an offset frame's
// stored values give its frame, the frame two value entities give, and whether a pattern
// instance's member keeps a placed value of its own.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Status 0 when the node's definition keeps a usable frame in its stored values (the value
// object in definition word 7 names six values and the last three give a direction longer than
// the frame tolerance); CURVE_DIRECTION_NONE otherwise, so the frame is taken from the kernel.
void offset_frame_check(persistent_object* node, std::int32_t* status);

// The frame of two entities named by their handles: the origin is the first entity's point, the
// first axis its direction (feature_axis_get), the second axis the second entity's direction made
// square to the first, the third their cross product; axes[0..2], [3..5], [6..8], unit length.
// FEATURE_AXIS_NONE when either entity gives no axis; EVALUATOR_VALUE_KEPT when the two
// directions are parallel. The outputs are left as they were on a failure.
void value_frame_get(std::uint32_t first, std::uint32_t second, double origin[3], double axes[9],
                     std::int32_t* status);

// The code of a pattern instance node: PLACED_REFERENCE_OWN_VALUES when the member its
// definition names (definition word 7) keeps a placement record of its own, else 0. Status
// GENERIC_ERROR_CODE, the code 0, for a node without definition.
void placed_reference_code_get(persistent_object* node, std::int32_t* code, std::int32_t* status);

// Whether a point record (the three words of a definition that name its point: a kernel point or
// vertex first) can be evaluated: its words into words_out, its point (kernel lengths) into
// point_out, and the kernel's status, nonzero when it cannot.
void point_record_check(const std::uint32_t* record, std::uint32_t words_out[3],
                        double point_out[3], std::int32_t* status);

// The message to show about a definition's values: from word first on, every word that holds a
// value object is read, and with check_positive set a value of 0 or below answers
// DEFINITION_VALUE_NOT_POSITIVE; *code is 0 when there is nothing to show.
void definition_values_check(std::int32_t first, std::int32_t check_positive,
                             const persistent_object* definition, message_code* code);
