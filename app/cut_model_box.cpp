// The model box of a cut build: every body of the member file gathered in one kernel assembly,
// an occurrence's body under its placement, and the assembly's box kept for the cutting body of
// a stepped cut. The assembly is deleted on every path.
#include <algorithm>

#include "access/compound.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/section_cut.h"
#include "entitydb/occurrence_identity.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/assemblies.h"

namespace {

// The box of the current cut build: lowest x, y, z then highest x, y, z.
double cut_model_box[6] = {};

// Adds the body of one member entity to the assembly, placed when the entity is an occurrence.
void member_body_add(std::int32_t assembly, entity_tag member) {
    entity_tag holder = member;
    const bool occurrence = is_proxy_handle(holder) != 0;
    if (occurrence) holder = proxy_target_ref(&member);
    // Only bodies have a box of their own; the view's other entities (the members' lines, the
    // annotation, faces and edges) are no assembly members.
    if (holder == 0 || !class70_is_group(holder)) return;
    std::int32_t body = 0, transform = 0, error = 0;
    entity_first_data_word(&holder, &body);
    if (occurrence) {
        placement_matrix placement{};
        placement_matrix_of(member, &placement);
        (void)kernel_transform_create_checked(placement.element, &transform);
    }
    const std::int32_t kind = KERNEL_ASSEMBLY_MEMBER;
    kernel_assembly_member_add(&assembly, &kind, &body, &transform, &error);
    cut_kernel_delete(&transform);
    cut_kernel_check(error, CUT_BODY_STEP_FAILED, "a body of the model box");
}

}  // namespace

void cut_model_box_get(double out[6]) {
    std::copy(cut_model_box, cut_model_box + 6, out);
}

void cut_model_box_compute(const std::int32_t* member_unit) {
    std::fill(cut_model_box, cut_model_box + 6, 0.0);
    const std::int32_t first = 1;
    std::int32_t count = 0;
    paged_file_read_record(member_unit, &first, &count, nullptr);
    if (count < 1) return;
    const std::int32_t assembly_kind = KERNEL_ASSEMBLY;
    std::int32_t assembly = 0, error = 0;
    kernel_assembly_new(&assembly_kind, &assembly, &error);
    cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the model box");
    double box[6] = {};
    const bool finished = guard_cleanup([&] {
        for (std::int32_t record = 2; record <= count + 1; ++record) {
            std::int32_t member = 0;
            paged_file_read_record(member_unit, &record, &member, nullptr);
            member_body_add(assembly, static_cast<entity_tag>(member));
        }
        kernel_assembly_box(&assembly, box, &error);
        cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the model box");
    });
    cut_kernel_delete(&assembly);
    if (!finished) error_reraise();
    std::copy(box, box + 6, cut_model_box);
}
