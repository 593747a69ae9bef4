// The section line of a cut annotation in its parent view, as the view placement reads it.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"

// Start and end point (x, y in view units) and two words that are cleared.
struct section_segment {
    double start[2];
    double end[2];
    std::int32_t words[2];
};

// The section line by the annotation's record kind: its outermost member end points; for a
// stepped cut of two runs the end is the second run's outer end turned into the first run's
// line, as the cut view shows the second run's section. Divided by the parent view's length
// factor.
void section_segment_get(const entity_tag* annotation, section_segment* out);
