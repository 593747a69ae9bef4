// What the cutting body asks of the section line and the member sets until they are built: an
// annotation has no reference point, points keep their place through an entity's
// frame, a member's anchor point is the origin, and a stepped annotation's run limit is 0.
#include "app/cut_body.h"

#include <algorithm>

void section_reference_point(const entity_tag*, double out[3]) {
    std::fill(out, out + 3, 0.0);
}

void point_to_entity_frame(const double point[3], const entity_tag*, double out[3]) {
    const double in[3] = {point[0], point[1], point[2]};
    std::copy(in, in + 3, out);
}

void link_anchor_point_get(const entity_tag*, double out[3]) {
    std::fill(out, out + 3, 0.0);
}

std::int32_t member_run_limit_get(const entity_tag*, const entity_tag*) {
    return 0;
}
