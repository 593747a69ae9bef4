// For tests of the section line: a cut annotation whose members are line entities of the model,
// drawn in the view as the list gives them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "access/access.h"
#include "app/cut_annotations.h"
#include "app/member_runs.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"

namespace section_line_testing {

using Line = std::array<double, 4>;  // x0, y0, x1, y1 in the view

// A new annotation of the record kind in the model's container with the member start, a member
// line for each line of the list, the first of them of the member kind.
inline entity_tag annotation_with_lines(entity_tag model, std::int32_t kind, std::int32_t start,
                                        const std::vector<Line>& lines,
                                        std::int32_t first_member_kind) {
    const entity_tag annotation =
        entity_create_in_container(model, CLASS_PARAMETRIC_CURVE.value, 0, 0);
    param_record_create(annotation);
    (void)set_param_field(PARAM_CUT_FORM, annotation, &kind);
    std::vector<entity_tag> members;
    for (const Line& l : lines) {
        const double a[3] = {l[0], l[1], 0}, b[3] = {l[2], l[3], 0};
        entity_tag line = 0;
        line_entity_create(a, b, &line);
        members.push_back(line);
    }
    const std::int32_t words[MEMBER_RECORD_WORDS] = {first_member_kind, 1, 1, 0};
    if (!members.empty()) member_record_put(members[0], words);
    member_positions_store(&annotation, members.data(), static_cast<std::int32_t>(members.size()),
                           1);
    (void)set_param_field(PARAM_MEMBER_START, annotation, &start);
    return annotation;
}

}  // namespace section_line_testing
