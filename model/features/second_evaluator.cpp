// The second evaluator of feature nodes: the node's work record is filled under its placement by
// the feature services, and the errors of the model layer, of the expressions and of the part
// references come back as a status instead of unwinding.
#include "model/features/second_evaluator.h"

#include "model/features/placements.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/features/features.h"

namespace {

bool caught_as_status(message_code code) {
    return (code >= MODEL_LAYER_CODE_FIRST && code <= MODEL_LAYER_CODE_LAST) ||
           (code >= EXPRESSION_CODE_FIRST && code <= EXPRESSION_CODE_LAST) ||
           (code >= PART_REFERENCE_CODE_FIRST && code <= PART_REFERENCE_CODE_LAST);
}

}  // namespace

void node_result_build(persistent_object* node, void* work_record, message_code* status) {
    object_assert_class(node, model_node_class());
    const char* type_name = node_type_name_get(node);
    *status = 0;
    double placement[16];
    if (fixed_text_is(type_name, type_name_default_matrix_a) ||
        fixed_text_is(type_name, type_name_default_matrix_b) ||
        fixed_text_is(type_name, type_name_default_matrix_c))
        matrix4_default_get(placement);
    else
        node_placement_matrix_get(node, 1, 0, placement);
    if (guard_section(GUARD_JUMP, [&] { node_result_fill(node, placement, work_record); })) return;
    *status = last_error_code();
    if (!caught_as_status(*status)) error_reraise();
    error_mark_handled();
}

void node_result_build_a(persistent_object* node, std::int32_t, std::int32_t, void* work_record,
                         message_code* status) {
    node_result_build(node, work_record, status);
}
void node_result_build_b(persistent_object* node, std::int32_t, std::int32_t, void* work_record,
                         message_code* status) {
    node_result_build(node, work_record, status);
}
void node_result_build_c(persistent_object* node, std::int32_t, std::int32_t, void* work_record,
                         message_code* status) {
    node_result_build(node, work_record, status);
}
