// Kernel failures of curve builds (curve_creation.h).
#include "model/features/curve_creation.h"

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/entries.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "model/features/node_values.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "services/features/curve_build.h"
#include "services/features/curve_profiles.h"
#include "services/shared/curve_work.h"
#include "services/shared/model_links.h"
#include "services/shared/profile_solve.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"

void curve_kernel_code_map(std::int32_t* code) {
    switch (*code) {
        case KERNEL_SWEEP_NO_BODY:
        case KERNEL_ANSWER_FAILED:
            *code = CURVE_BUILD_NOT_CONSTRUCTED;
            return;
        case KERNEL_BOOLEAN_NOT_SOLID:
            *code = KERNEL_OUTCOME_REFUSED;
            return;
        case KERNEL_SWEEP_NOT_CLOSED:
            *code = CURVE_BUILD_NOT_CLOSED;
            return;
        case KERNEL_NO_FOOT:
            *code = CURVE_BUILD_SELF_CROSSING;
            return;
        default:
            *code = CURVE_BUILD_FAILED;
            return;
    }
}

std::int32_t curve_build_mode = 0;

// A class of the store outlives the store's restarts, so a class already known by its name is
// taken as it is.
class_id profile_sweep_def_class() {
    const class_id known = class_by_name("profile_sweep_def");
    if (known != CLASS_NONE) return known;
    return class_define("profile_sweep_def", definition_root_class(), PROFILE_SWEEP_DEF_WORDS);
}

std::int32_t curve_default_body = 0;

namespace {

double curve_source_value(const persistent_object* source, std::int32_t word) {
    const persistent_object* value = object_ref(source, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

// The values of words 19 and 20: lengths for a sweep or a tube, angles for a turn.
std::int32_t curve_source_values(persistent_object* source, bool turned, double values[2]) {
    std::int32_t status = 0;
    for (std::int32_t k = 0; k < 2 && status == 0; ++k)
        parameter_value_get(object_ref(source, CURVE_DEFINITION_FIRST_VALUE + k), &values[k],
                            &status);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    for (std::int32_t k = 0; k < 2; ++k)
        values[k] = turned ? values[k] / to_kernel : values[k] * from_kernel;
    return status;
}

std::vector<std::int32_t> curve_work_list(void (*count_of)(std::int32_t*),
                                          void (*item_of)(const std::int32_t*, std::int32_t*)) {
    std::int32_t count = 0;
    count_of(&count);
    std::vector<std::int32_t> items;
    for (std::int32_t index = 1; index <= count; ++index) {
        std::int32_t item = 0;
        item_of(&index, &item);
        items.push_back(item);
    }
    return items;
}

// A tube along the work's reference path; the kernel's code.
std::int32_t curve_handler_tube(persistent_object* source, kernel_tag* body) {
    double values[2] = {};
    if (const std::int32_t status = curve_source_values(source, false, values)) return status;
    double record[2];
    value_record_copy(values[0], values[1], record);
    const std::vector<std::int32_t> path =
        curve_work_list(work_reference_count, work_reference_get);
    const auto path_count = static_cast<std::int32_t>(path.size());
    std::int32_t sweep = 0, status = 0;
    sweep_items_prepare(0, nullptr, &path_count, path.data(), &sweep, &status);
    if (status != 0) return KERNEL_BAD_ARGUMENT;
    return curve_build_kind5(&sweep, record, body);
}

// The work's profile swept along the direction or turned about the axis; the kernel's code.
std::int32_t curve_handler_sweep(persistent_object* source, std::int32_t kind, kernel_tag* body) {
    const bool turned = curve_kind_is_axial(kind);
    double values[2] = {};
    if (const std::int32_t status = curve_source_values(source, turned, values)) return status;
    double point[3] = {}, direction[3] = {};
    std::int32_t status = 0;
    const std::uint32_t* words = object_words(source);
    if (turned) {
        for (std::int32_t k = 0; k < 3; ++k)
            point[k] = curve_source_value(source, CURVE_DEFINITION_AXIS_POINT + k);
        param_vector_get(words + CURVE_DEFINITION_AXIS_DIRECTION, direction, &status);
    } else {
        param_vector_get(words + CURVE_DEFINITION_DIRECTION, direction, &status);
    }
    if (status != 0) return status;
    const std::vector<std::int32_t> profile = curve_work_list(work_item_count, work_item_get);
    std::int32_t entity = 0, profile_body = 0, edges = 0;
    profile_solve(PROFILE_SOLVE_FACE, static_cast<std::int32_t>(profile.size()), profile.data(),
                  &entity, &profile_body, &edges, &status);
    if (status != 0) return status;
    curve_kind_adjust(&kind, curve_source_value(source, CURVE_DEFINITION_OFFSET), &values[0],
                      &values[1]);
    status =
        curve_build(profile_body, turned ? curve_build_motion::turned : curve_build_motion::swept,
                    point, direction, values[0], values[1], body);
    std::int32_t error = 0;
    kernel_entry_086(&edges, &error);
    kernel_entry_086(&profile_body, &error);
    return status;
}

// The merged result entity registered and linked to the work, and made the node's handle.
void curve_handler_register(persistent_object* node, kernel_tag body, std::int32_t kind,
                            std::int32_t* status) {
    std::uint32_t merged = 0;
    entity_merge_replace(&body, &merged);
    entity_work_register(merged);
    std::int32_t count = 0;
    work_item_count(&count);
    std::vector<entity_tag> rows(ACCESSOR_LIST_ROWS);
    std::int32_t row_count = 0;
    if (count >= 1) {
        const std::int32_t first_index = 1;
        std::int32_t first = 0;
        work_item_get(&first_index, &first);
        const entity_tag first_tag = first;
        (void)entity_ref_list_get(&first_tag, &row_count, rows.data());
    }
    for (std::int32_t index = 1; index <= count; ++index) {
        std::int32_t item = 0;
        work_item_get(&index, &item);
        entity_work_link(item, merged);
        if (row_count == 0) attachment_add(static_cast<std::uint32_t>(item), merged);
    }
    if (row_count > 0) {
        std::int32_t held = 0;
        param_count_get(merged, &held);
        std::vector<std::int32_t> values(static_cast<std::size_t>(held));
        param_values_get(merged, held, values.data());
        if (std::find(values.begin(), values.end(), rows[0]) == values.end())
            param_value_append(merged, rows[0]);
    }
    curve_result_mark(merged, CURVE_RESULT_MARK, 0);
    if (curve_kind_is_axial(kind) || curve_kind_is_swept(kind)) {
        std::int32_t linked = 0;
        link_test_b(&merged, &linked);
        std::uint32_t item = 0;
        const std::int32_t first = 1;
        if (linked > 0) link_get_b(&merged, &first, &item);
        if (item != 0) curve_link_apply(item);
    }
    object_word_set(node, MODEL_NODE_ENTITY, merged);
    curve_finish(node, status);
    if (*status != 0) return;
    const entity_tag merged_tag = merged;
    entity_subtype_set(&merged_tag, &COMPOUND_LINK);
}

}  // namespace

void profile_sweep_handler(std::int32_t side, persistent_object* source,
                           persistent_object** node_cell, std::int32_t* pending,
                           std::int32_t* status) {
    *status = 0;
    const std::int32_t kind =
        static_cast<std::int32_t>(curve_source_value(source, CURVE_DEFINITION_VARIANT));
    const std::int32_t saved_mode = curve_build_mode;
    kernel_tag body = 0;
    std::int32_t code = 0;
    if (kind == CURVE_VARIANT_TUBE) {
        curve_work_begin();
        curve_build_mode = CURVE_BUILD_MODE_BUILDING;
        code = curve_handler_tube(source, &body);
    } else {
        body = curve_default_body;
        if (kind == CURVE_VARIANT_PATH) curve_work_begin();
        curve_build_mode = CURVE_BUILD_MODE_BUILDING;
        code = curve_handler_sweep(source, kind, &body);
    }
    curve_build_mode = saved_mode;
    if (code != 0) {
        curve_kernel_code_map(&code);
        *status = code;
        work_scope_end();
        return;
    }
    *pending = 0;
    if (side == 0) {
        side = 1;
        *pending = 1;
    }
    node_init_created(body, static_cast<std::int16_t>(side), source, *node_cell, status);
    if (*status == 0) curve_handler_register(*node_cell, body, kind, status);
    work_scope_end();
}
