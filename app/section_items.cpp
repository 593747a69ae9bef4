// The section of a cut body: which faces of the cut result the cutting body made, found by the
// member labels the subtraction carries from the cutting body's faces to the faces they make.
#include "app/section_items.h"

#include <vector>

#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/section_cut.h"
#include "app/view_projection.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

void section_faces_collect(const std::int32_t* result, std::int32_t* face_list_out,
                           std::int32_t* count_out) {
    *face_list_out = 0;
    std::int32_t list = 0, faces = 0, count = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
    cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the section's face list");
    const bool finished = guard_cleanup([&] {
        if (*result == 0) return;
        kernel_entity_list_of_kind(result, &KERNEL_FACE, &faces, &count, &error);
        cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the result's faces");
        if (count == 0) return;
        std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        kernel_list_tags_get(&faces, &first, &count, tags.data(), &error);
        cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the result's faces");
        const std::int32_t label = kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
        std::int32_t exposed = 0;
        for (const std::int32_t face : tags) {
            std::int32_t member = 0;
            kernel_entity_link_get(face, label, &member);
            if (member == 0) continue;
            const std::int32_t append = 0, one = 1;
            kernel_list_tags_add(&list, &append, &one, &face, &error);
            cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the section's face list");
            ++exposed;
        }
        *count_out += exposed;
    });
    cut_kernel_delete(&faces);
    if (!finished) {
        cut_kernel_delete(&list);
        error_reraise();
    }
    *face_list_out = list;
}

void member_second_run_test(const entity_tag* annotation, const entity_tag* member,
                            std::int32_t* out) {
    const std::int32_t start = param_field_int(PARAM_MEMBER_START, *annotation);
    if (start == 0) {
        *out = 1;
        return;
    }
    const std::int32_t index = param_field_int(PARAM_MEMBER_INDEX, *annotation);
    const std::int32_t below = member_run_limit_get(annotation, member) < start ? 1 : 0;
    *out = index + below == 2 ? 1 : 0;
}
