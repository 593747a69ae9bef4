// Cutting a model body with the cutting body: the copy, its placement, the source labels of its
// faces and edges (in batches, as the kernel lists give them) and the subtraction.
#include "app/section_cut.h"

#include <algorithm>

#include "access/compound.h"
#include "app/cut_annotations.h"
#include "app/view_projection.h"
#include "entitydb/occurrence_identity.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// Sub-entities labelled per kernel list read.
constexpr std::int32_t LABEL_BATCH = 50;

// Read the cases by kernel error, not by message name: a body of which nothing is left reports
// CUT_SUBTRACTION_TOLERANCE. section_cut_apply evaluates this on success too; error 0 then takes
// the default case and cut_kernel_check drops the code unused.
message_code subtraction_code(std::int32_t error) {
    switch (error) {
        case KERNEL_BOOLEAN_FAILED:
            return CUT_SUBTRACTION_EMPTY;
        case KERNEL_BOOLEAN_NOT_SOLID:
            return CUT_SUBTRACTION_DISJOINT;
        case KERNEL_BOOLEAN_NOTHING_LEFT:
            return CUT_SUBTRACTION_TOLERANCE;
        default:
            return CUT_SUBTRACTION_OTHER;
    }
}

}  // namespace

void cut_kernel_check(std::int32_t error, message_code code, const char* what) {
    if (error == 0) return;
    // The status check takes an address, so it gets a copy and the report below still names the
    // error the kernel gave.
    std::int32_t status = error;
    (void)check_kernel_status(&status);
    report_error_code(__FILE__, __LINE__, code, "cut: %s (kernel error %d)", what, error);
}

void cut_kernel_delete(std::int32_t* tag) {
    // A tag of 0 means nothing is held, so cleanup paths can pass tags that were never filled or
    // were deleted earlier. The tag is cleared even when the kernel refuses, so a later call does
    // not try again.
    if (*tag == 0) return;
    std::int32_t error = 0;
    kernel_delete_a(tag, &error);
    if (error != 0) (void)check_kernel_status(&error);
    *tag = 0;
}

std::int32_t subentities_label_with_sources(const entity_tag* body_entity,
                                            const std::int32_t* source_body, std::int32_t copy,
                                            const std::int32_t* kind) {
    // Stays 0 for a plain body, which switches off the mapping into the occurrence in the loop
    // below.
    const entity_tag occurrence =
        is_proxy_handle(*body_entity) != 0 ? owner_handle(*body_entity) : 0;
    std::int32_t sources = 0, copies = 0, source_count = 0, count = 0, error = 0;
    const bool finished = guard_cleanup([&] {
        kernel_entity_list_of_kind(source_body, kind, &sources, &source_count, &error);
        cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the source body's entities");
        kernel_entity_list_of_kind(&copy, kind, &copies, &count, &error);
        cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the copy's entities");
        // Sources and copies are paired purely by list position, so the labels are right only
        // while both lists keep the same order. Should the counts differ, only the shared leading
        // part is labelled.
        count = std::min(count, source_count);
        std::int32_t source_tags[LABEL_BATCH], copy_tags[LABEL_BATCH];
        // List positions start at 1. With 120 faces the reads start at 1, 51 and 101 and take 50,
        // 50 and 120 - 101 + 1 = 20 tags.
        for (std::int32_t first = 1; first <= count; first += LABEL_BATCH) {
            const std::int32_t batch = std::min(LABEL_BATCH, count - first + 1);
            kernel_list_tags_get(&sources, &first, &batch, source_tags, &error);
            cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the source body's entities");
            kernel_list_tags_get(&copies, &first, &batch, copy_tags, &error);
            cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the copy's entities");
            for (std::int32_t k = 0; k < batch; ++k) {
                // The lookup's answer is ignored: the preset 0 stands for no entity, skips the
                // occurrence mapping and is still handed on to the label.
                entity_tag source = 0;
                (void)entity_of_kernel_tag(&source_tags[k], &source);
                if (occurrence != 0 && source != 0) source = proxy_resolve_ptr(occurrence, source);
                copied_entity_label(copy_tags[k], source);
            }
        }
    });
    cut_kernel_delete(&sources);
    cut_kernel_delete(&copies);
    if (!finished) error_reraise();
    return 0;
}

void section_copy_make(const entity_tag* source_entity, std::int32_t* copy_out) {
    *copy_out = 0;
    // For an occurrence the kernel body is read from its target, while source_entity goes on
    // naming the occurrence, which the placement and the labels need.
    entity_tag holder = *source_entity;
    const bool occurrence = is_proxy_handle(holder) != 0;
    if (occurrence) holder = proxy_target_ref(source_entity);
    std::int32_t source_body = 0, copy = 0, transform = 0, error = 0;
    entity_first_data_word(&holder, &source_body);
    kernel_entity_copy(&source_body, &copy, &error);
    cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the body cannot be copied");
    // From here on a copy exists, so a failure in placing or labelling has to delete it; *copy_out
    // stays 0 until both have succeeded.
    const bool finished = guard_cleanup([&] {
        if (occurrence) {
            placement_matrix placement{};
            placement_matrix_of(*source_entity, &placement);
            (void)kernel_transform_create_checked(placement.element, &transform);
            kernel_entry_003(&copy, &transform, &error);
            cut_kernel_check(error, CUT_SUBTRACTION_OTHER, "the copy cannot be placed");
        }
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE})
            (void)subentities_label_with_sources(source_entity, &source_body, copy, &kind);
    });
    cut_kernel_delete(&transform);
    if (!finished) {
        cut_kernel_delete(&copy);
        error_reraise();
    }
    *copy_out = copy;
}

std::int32_t section_cut_apply(const entity_tag* body_entity, const entity_tag* source_entity,
                               const std::int32_t* cutting_body, std::int32_t* result_out) {
    std::int32_t copy = 0, result = 0, done = 0, error = 0;
    section_copy_make(source_entity, &copy);
    const bool finished = guard_cleanup([&] {
        kernel_entry_239(&copy, cutting_body, &result, &done, &error);
        cut_kernel_check(error, subtraction_code(error), "the subtraction");
    });
    (void)body_entity;  // the entity the subtraction is for: the copy is its body's
    // With done set the copy is left alone. On failure *result_out is not written, so a caller
    // must preset it, as cut_body_apply does.
    if (!finished || done == 0) cut_kernel_delete(&copy);
    if (!finished) error_reraise();
    *result_out = done != 0 ? result : 0;
    return 0;
}
