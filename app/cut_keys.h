// The attributes the cut-annotation module keeps on its own entities: the point entities that
// give a member (or an annotation) its label point, and the view binding an annotation is drawn
// through, and the four words of a member's record.
#pragma once

#include "entitydb/records.h"

// A member's (or an annotation's) point entities, row 1 the label point's; the point entity lists
// its users under the inverse key.
constexpr attribute_key CUT_POINT_ENTITY_KEY =
    attribute_key_make_reference(780, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key CUT_POINT_ENTITY_INVERSE_KEY =
    attribute_key_make_reference(780, 0, INVERSE_MODE_INVERSE);
// An annotation's view binding: the frame entity of the drawing system it is drawn through.
constexpr attribute_key CUT_VIEW_BINDING_KEY =
    attribute_key_make_reference(781, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key CUT_VIEW_BINDING_INVERSE_KEY =
    attribute_key_make_reference(781, 0, INVERSE_MODE_INVERSE);
// A member's record: one row of four words (kind, run, origin, flag).
constexpr attribute_key CUT_MEMBER_RECORD_KEY =
    attribute_key_make_plain(768, 4, VALUE_TYPE_INT32);
// The section line a derived view was made from: one row of five reals (the record kind, then
// start x, y and end x, y in the parent view).
constexpr attribute_key CUT_VIEW_LINE_KEY = attribute_key_make_plain(771, 5, VALUE_TYPE_FLOAT64);
