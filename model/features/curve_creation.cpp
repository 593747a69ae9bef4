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
#include "model/features/picked_inputs.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/rebuild.h"
#include "objdb/class_ops.h"
#include "objdb/objdb.h"
#include "objdb/replacement_records.h"
#include "services/features/curve_build.h"
#include "services/features/curve_profiles.h"
#include "services/features/profile_values.h"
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

bool class_is_profile_sweep_def(class_id cls) {
    const class_id known = class_by_name("profile_sweep_def");
    return known != CLASS_NONE && cls == known;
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

// What the handler made of the picks: the templates it deletes on every path, whether a picked
// list was used, and the values the placements settled for the build (model lengths, or radians
// for a turn) in place of words 19 and 20.
struct CurvePicks {
    std::vector<persistent_object*> templates;
    bool used = false;
    bool placed = false;
    double values[2] = {};
    CurvePicks() = default;
    CurvePicks(const CurvePicks&) = delete;
    CurvePicks& operator=(const CurvePicks&) = delete;
    ~CurvePicks() {
        for (persistent_object* made : templates) object_delete(made);
    }
};

// A template of the parameter definition row holding count words of the source from first on.
persistent_object* curve_pick_template(CurvePicks& picks, std::int32_t row,
                                       const persistent_object* source, std::int32_t first,
                                       std::int32_t count) {
    persistent_object* made = object_create(parameter_definition_class(row));
    picks.templates.push_back(made);
    for (std::int32_t k = 0; k < count; ++k)
        object_word_set(made, k, object_word(source, first + k));
    return made;
}

persistent_object* curve_first_picked(std::int32_t list) {
    persistent_object* first = nullptr;
    if (list != 0) kernel_list_read_objects(list, 1, 1, &first);
    return first;
}

// The word takes the value made (and the next `cleared` words are emptied).
void curve_pick_store(persistent_object* source, std::int32_t word, persistent_object* value,
                      std::int32_t cleared) {
    object_ref_set(source, word, value);
    for (std::int32_t k = 1; k <= cleared; ++k) object_word_set(source, word + k, 0);
}

// The source's words replaced by values made from what the user picked: the length up to the
// single list's entity; the profile's point on list A's entity and the length up to list B's;
// the direction (or axis) along the picked entity. 0, or the status of a value's making.
std::int32_t curve_picks_apply(persistent_object* source, persistent_object* node,
                               std::int32_t kind, CurvePicks& picks) {
    std::int32_t status = 0;
    persistent_object* value = nullptr;
    if (persistent_object* picked = curve_first_picked(pending_profile_list())) {
        persistent_object* length = curve_pick_template(picks, PARAMETER_DEFINITION_SCALAR, source,
                                                        CURVE_DEFINITION_FIRST_VALUE, 1);
        profile_value_make(PROFILE_VALUE_LENGTH, length, node, picked, 0, &value, &status);
        if (status != 0) return status;
        curve_pick_store(source, CURVE_DEFINITION_FIRST_VALUE, value, 0);
        picks.used = true;
    }
    if (pending_profile_list_a() != 0 && pending_profile_list_b() != 0) {
        persistent_object* point = curve_pick_template(picks, PARAMETER_DEFINITION_VECTOR, source,
                                                       CURVE_DEFINITION_PLANE_POINT, 6);
        persistent_object* length = curve_pick_template(picks, PARAMETER_DEFINITION_SCALAR, source,
                                                        CURVE_DEFINITION_FIRST_VALUE, 1);
        profile_value_make(PROFILE_VALUE_POINT, point, node,
                           curve_first_picked(pending_profile_list_a()), 0, &value, &status);
        if (status != 0) return status;
        curve_pick_store(source, CURVE_DEFINITION_PLANE_POINT, value, 2);
        profile_value_make(PROFILE_VALUE_LENGTH, length, node,
                           curve_first_picked(pending_profile_list_b()), 0, &value, &status);
        if (status != 0) return status;
        curve_pick_store(source, CURVE_DEFINITION_FIRST_VALUE, value, 0);
        picks.used = true;
    }
    const bool turned = curve_kind_is_axial(kind);
    if ((turned || curve_kind_is_swept(kind)) && pending_curve_value() != 0) {
        const std::int32_t word =
            turned ? CURVE_DEFINITION_AXIS_DIRECTION : CURVE_DEFINITION_DIRECTION;
        persistent_object* direction =
            curve_pick_template(picks, PARAMETER_DEFINITION_PLAIN, source, word, 3);
        profile_value_make(PROFILE_VALUE_DIRECTION, direction, node, nullptr, pending_curve_value(),
                           &value, &status);
        if (status != 0) return status;
        curve_pick_store(source, word, value, 2);
    }
    return 0;
}

// The values of a creation from picked lists, measured from the profile's point up to the
// picked references (the profile point's pick gives the first, the length's the second): angles
// about the axis for a turn, distances along the direction otherwise. The offset forms start at
// the profile (their offset and values cleared first); the kind is then settled as the build
// takes it. 0, or the status of the profile or of a placement.
std::int32_t curve_picks_place(persistent_object* source, std::int32_t* kind, CurvePicks& picks) {
    double point[3], normal[3];
    std::int32_t status = 0;
    curve_profile_prepare(source, point, normal, &status);
    if (status != 0) return status;
    const bool turned = curve_kind_is_axial(*kind);
    if (!turned && !curve_kind_is_swept(*kind)) return 0;
    double ends[2][3] = {};
    bool reached[2] = {false, false};
    const std::int32_t words[2] = {CURVE_DEFINITION_PLANE_POINT, CURVE_DEFINITION_FIRST_VALUE};
    for (std::int32_t k = 0; k < 2; ++k) {
        persistent_object* reference = curve_picked_reference(source, words[k]);
        if (reference == nullptr) continue;
        double facing[3] = {normal[0], normal[1], normal[2]};
        std::int32_t count = 0;
        upto_reference_geometry(reference, 0, facing, point, &count, ends[k], &status);
        if (status != 0) return status;
        reached[k] = true;
    }
    double first = 0.0, second = 0.0;
    const double offset = 0.0;  // an offset form starts at the profile
    const std::uint32_t* words_of = object_words(source);
    if (turned) {
        double axis_point[3], axis_direction[3];
        for (std::int32_t k = 0; k < 3; ++k)
            axis_point[k] = curve_source_value(source, CURVE_DEFINITION_AXIS_POINT + k);
        param_vector_get(words_of + CURVE_DEFINITION_AXIS_DIRECTION, axis_direction, &status);
        if (status != 0) return status;
        curve_place_group_a(axis_point, axis_direction, point, &first,
                            reached[0] ? ends[0] : nullptr, &second, reached[1] ? ends[1] : nullptr,
                            &status);
    } else {
        double direction[3];
        param_vector_get(words_of + CURVE_DEFINITION_DIRECTION, direction, &status);
        if (status != 0) return status;
        curve_place_group_b(CURVE_PLACE_PICKED, point, direction, &first,
                            reached[0] ? ends[0] : nullptr, &second, reached[1] ? ends[1] : nullptr,
                            &status);
    }
    if (status != 0) return status;
    curve_kind_adjust(kind, offset, &first, &second);
    picks.placed = true;
    picks.values[0] = first;
    picks.values[1] = second;
    return 0;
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

// The work's profile swept along the direction or turned about the axis between the two values
// (those the picks placed, else the source's); the kernel's code.
std::int32_t curve_handler_sweep(persistent_object* source, std::int32_t kind,
                                 const CurvePicks& picks, kernel_tag* body) {
    const bool turned = curve_kind_is_axial(kind);
    double values[2] = {picks.values[0], picks.values[1]};
    if (!picks.placed)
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
    std::int32_t kind =
        static_cast<std::int32_t>(curve_source_value(source, CURVE_DEFINITION_VARIANT));
    CurvePicks picks;
    *status = curve_picks_apply(source, *node_cell, kind, picks);
    if (*status == 0 && picks.used) *status = curve_picks_place(source, &kind, picks);
    if (*status != 0) {
        work_scope_end();
        return;
    }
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
        code = curve_handler_sweep(source, kind, picks, &body);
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
