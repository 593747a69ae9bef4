// The rebuild of a curve feature (curve_features.h): the profile chosen among the candidates the
// profile service finds in the feature's profile curves, the kind, direction or axis and the two
// values settled, the body built and checked against the old one, handed to the node, and the
// settled values written back into the definition. The geometry read without a build is in
// curve_axes.cpp, the linked items in curve_link_items.cpp.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "access/accessors.h"
#include "archive/entries.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/curve_creation.h"
#include "model/features/node_values.h"
#include "model/features/placements.h"
#include "model/nodes/item_values.h"
#include "model/nodes/mode_values.h"
#include "model/nodes/nodes.h"
#include "objdb/object_lists.h"
#include "model/nodes/parameter_defaults.h"
#include "model/rebuild/curve_chains.h"
#include "model/rebuild/curve_features.h"
#include "model/rebuild/node_utilities.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/curve_build.h"
#include "services/features/curve_profiles.h"
#include "services/features/solid_checks.h"
#include "services/kernel/kernel_arrays.h"
#include "services/kernel/kernel_options.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_links.h"
#include "services/shared/profile_solve.h"
#include "services/shared/vector_measure.h"

namespace {

// The tolerance of the kind change, the zero tests of directions and lengths and the checks of
// the two values (model lengths, or radians for a turn).
constexpr double CURVE_REBUILD_TOLERANCE = 1e-9;
// Two unit vectors whose measure (the length of their difference) is above this are more than a
// right angle apart.
constexpr double CURVE_REBUILD_MEASURE = std::numbers::sqrt2;
// The rebuild takes every linked item, whatever its reference rows.
constexpr std::int32_t CURVE_REBUILD_RULE = CURVE_LINK_RULE_ANY;
// The geometry without a build takes the direction reference's items that have no reference rows
// of their own.
constexpr std::int32_t CURVE_GEOMETRY_RULE = CURVE_LINK_RULE_WITHOUT_ROWS;
// Side codes: which way a swept profile goes when its direction comes from its own plane.
constexpr std::int32_t CURVE_SIDE_FORWARD = 0;
constexpr std::int32_t CURVE_SIDE_REVERSED = 1;
// Side codes of a sweep up to a reference: through it (11), and reversed towards it (12).
constexpr std::int32_t CURVE_SIDE_TOWARDS = 11;
constexpr std::int32_t CURVE_SIDE_TOWARDS_REVERSED = 12;

using vec3 = std::array<double, 3>;

// What one rebuild holds while it runs.
struct CurveRebuild {
    persistent_object* node = nullptr;
    persistent_object* definition = nullptr;
    kernel_tag old_body = 0;     // the node's body before the rebuild
    std::int32_t old_type = 0;   // its kernel body type (0 when there is none)
    double tolerance = 0.0;      // the node's tolerance, for the profile's joins and the 9b test
    std::int32_t kind = 0;       // as settled by the offset test
    std::int32_t side = 0;       // the definition's side code
    double offset = 0.0;         // the offset value x
    std::int32_t a_list = 0;     // kernel int list of the profile links' items
    std::int32_t b_list = 0;     // kernel int list of the direction reference's items
    entity_tag a_reference = 0;  // the first profile link's first reference
    std::vector<std::int32_t> a_items, b_items;
    std::vector<std::int32_t> profile;  // the chosen candidate's curves
    std::int32_t profile_order_count = 0;
    bool open = false;                // the profile service found the profile open
    std::int32_t profile_entity = 0;  // the solved profile's face, 0 for a chain
    std::int32_t profile_body = 0;    // the solved profile's body (its curves as edges)
    std::int32_t profile_edges = 0;   // the tag list of its edges
    bool mode_set = false;            // the stored mode value was set to the profile's face
    bool axis_reference = false;      // the direction or axis comes from the direction reference
    vec3 point{}, direction{}, normal{}, axis_point{}, axis_direction{};
    double first = 0.0, second = 0.0;
    std::int32_t sweep_data = 0;  // the path of kinds 4 and 5
    kernel_tag new_body = 0;
};

double from_kernel_factor() {
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    return from_kernel;
}

double vec_length(const vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double vec_dot(const vec3& a, const vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void vec_reverse(vec3& v) {
    for (double& c : v) c = -c;
}

void vec_unit(vec3& v) {
    const double length = vec_length(v);
    if (length <= CURVE_REBUILD_TOLERANCE) return;
    for (double& c : v) c /= length;
}

// The numbers of a kernel int list (empty for none).
std::vector<std::int32_t> list_items(std::int32_t list) {
    std::int32_t count = 0;
    if (list == 0 || kernel_list_length_checked(list, &count) != 0 || count <= 0) return {};
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    (void)kernel_list_ints_get_checked(list, 1, count, items.data());
    return items;
}

double parameter_of(const persistent_object* definition, std::int32_t word) {
    const persistent_object* value = object_ref(definition, word);
    return value == nullptr ? 0.0 : param_value_get(value);
}

vec3 parameters_of(const persistent_object* definition, std::int32_t word) {
    return {parameter_of(definition, word), parameter_of(definition, word + 1),
            parameter_of(definition, word + 2)};
}

// A value written back into a parameter of the definition. The value is formatted as the
// containers' value texts are: a parameter value object of the model takes the number the text
// reads back as (the text reads back exactly); a container item is set from the text. A word
// without an object gets a new parameter value object. 0, or the code that refused the text.
message_code value_store(persistent_object* definition, std::int32_t word, double value) {
    std::uint32_t halves[2];
    static_assert(sizeof halves == sizeof value);
    std::memcpy(halves, &value, sizeof halves);
    char text[VALUE_TEXT_SIZE];
    const std::int32_t length = format_two_values(halves[0], halves[1], text);
    persistent_object* item = object_ref(definition, word);
    if (item == nullptr) {
        item = object_create_current(param_value_class());
        object_ref_set(definition, word, item);
    }
    if (class_is_a(item->class_id, param_value_class()) == 0)
        return item_reference_set_checked(store_current_container(), item, text);
    double read_back = 0.0;
    (void)std::from_chars(text, text + length, read_back);
    object_double_set(item, NUMBERED_VALUE, read_back);
    return 0;
}

message_code vector_store(persistent_object* definition, std::int32_t word, const vec3& v) {
    for (std::int32_t k = 0; k < 3; ++k)
        if (const message_code code = value_store(definition, word + k, v[k])) return code;
    return 0;
}

// Everything the rebuild made is given up; on a failure the new body goes too and the stored
// mode value set to the profile's face is put back.
void curve_rebuild_release(CurveRebuild& r, bool failed) {
    if (failed && r.mode_set) (void)mode_stack_restore();
    r.mode_set = false;
    const kernel_tag objects[] = {r.a_list, r.b_list, r.profile_body, r.profile_edges,
                                  failed ? r.new_body : 0};
    rebuild_release(&r.sweep_data, static_cast<std::int32_t>(std::size(objects)), objects);
    r.a_list = r.b_list = r.profile_body = r.profile_edges = 0;
}

// The linked items and the candidate profiles among the profile curves.
message_code curve_rebuild_candidates(CurveRebuild& r, std::int32_t* candidates) {
    *candidates = 0;
    std::int32_t found = 0;
    entity_tag b_reference = 0;
    feature_link_items_get_a(r.node, CURVE_REBUILD_RULE, &found, &r.a_reference, &r.a_list);
    feature_link_items_get(r.node, CURVE_REBUILD_RULE, &found, &b_reference, &r.b_list);
    r.a_items = list_items(r.a_list);
    r.b_items = list_items(r.b_list);
    if (r.a_items.empty()) return 0;
    std::int32_t second = 0, status = 0;
    std::int32_t* none = nullptr;
    profile_candidates_op(PROFILE_CANDIDATES_START, static_cast<std::int32_t>(r.a_items.size()),
                          r.a_items.data(), r.tolerance, candidates, &second, &none, &status);
    if (status != 0 && status != CURVE_PROFILE_OPEN) return status;
    r.open = status == CURVE_PROFILE_OPEN;
    if (*candidates > 0 && r.open && r.old_type == KERNEL_SOLID) return CURVE_BODY_SOLID_TO_SHEET;
    return 0;
}

// The next candidate's curves into the profile; false when none is left.
bool curve_rebuild_next(CurveRebuild& r) {
    std::int32_t count = 0, second = 0, status = 0;
    std::int32_t* items = nullptr;
    profile_candidates_op(PROFILE_CANDIDATES_NEXT, 0, nullptr, r.tolerance, &count, &second, &items,
                          &status);
    if (items == nullptr) return false;
    r.profile.assign(items, items + count);
    r.profile_order_count = second;
    profile_items_release(count, items);
    mem_free(items);
    return count > 0;
}

// With one candidate it is the profile; with several, the first that holds one of the
// items the profile links name.
message_code curve_rebuild_choose(CurveRebuild& r, std::int32_t candidates) {
    if (candidates == 1) return curve_rebuild_next(r) ? 0 : CURVE_PROFILE_NONE;
    if (candidates < 2) return 0;
    if (r.a_reference == 0) return CURVE_PROFILE_AMBIGUOUS;
    const std::uint32_t handle = object_word(r.node, MODEL_NODE_ENTITY);
    std::int32_t linked = 0;
    link_test_a(&handle, &linked);
    std::vector<std::int32_t> items;
    for (std::int32_t index = 1; index <= linked; ++index) {
        std::uint32_t item = 0;
        link_get_a(&handle, &index, &item);
        items.push_back(static_cast<std::int32_t>(item));
    }
    while (curve_rebuild_next(r))
        for (const std::int32_t item : items)
            if (std::find(r.profile.begin(), r.profile.end(), item) != r.profile.end()) return 0;
    r.profile.clear();
    return CURVE_PROFILE_NOT_LINKED;
}

// The profile ordered as stored and solved into a body.
message_code curve_rebuild_solve(CurveRebuild& r) {
    profile_phase_end();
    if (r.profile.empty()) return 0;
    const auto count = static_cast<std::int32_t>(r.profile.size());
    profile_items_order(count, r.profile.data(), r.profile_order_count, r.open ? 1 : 0,
                        object_ref(r.definition, CURVE_DEFINITION_CHAIN_ORDER));
    std::int32_t status = 0;
    profile_solve_call(r.old_type != KERNEL_SOLID ? 1 : 0, r.open ? 0 : 1, count, r.profile.data(),
                       &r.profile_entity, &r.profile_body, &r.profile_edges, &status);
    if (status != 0) {
        rebuild_status_report(&status);
        profile_items_release(count, r.profile.data());
        curve_kernel_code_map(&status);
        return status;
    }
    if (r.profile_entity != 0) {
        (void)mode_stack_get();
        mode_stack_set(r.profile_entity);
        r.mode_set = true;
    }
    return 0;
}

// A kind whose offset is none is its plain form, a plain kind with an offset its offset
// form; a changed kind is written back.
message_code curve_rebuild_kind(CurveRebuild& r) {
    std::int32_t kind = r.kind;
    const double offset = std::fabs(r.offset);
    if (offset < CURVE_REBUILD_TOLERANCE && kind > CURVE_VARIANT_OFFSET &&
        curve_kind_is_swept(kind))
        kind -= CURVE_VARIANT_OFFSET;
    else if (offset > CURVE_REBUILD_TOLERANCE && kind < CURVE_VARIANT_OFFSET &&
             curve_kind_is_swept(kind))
        kind += CURVE_VARIANT_OFFSET;
    if (kind == r.kind) return 0;
    r.kind = kind;
    return value_store(r.definition, CURVE_DEFINITION_VARIANT, kind);
}

bool kind_is_plain_swept(std::int32_t kind) {
    return kind == CURVE_VARIANT_SWEPT || kind == CURVE_VARIANT_SWEPT + CURVE_VARIANT_OFFSET;
}

// The direction (swept kinds) or the axis (turned kinds).
message_code curve_rebuild_direction(CurveRebuild& r) {
    const bool turned = curve_kind_is_axial(r.kind);
    if (!r.b_items.empty()) {
        vec3 point{}, direction{};
        std::int32_t status = 0;
        extrude_axis_get(r.node, point.data(), direction.data(), &status);
        if (status != 0) return status;
        if (turned) {
            r.axis_point = point;
            r.axis_direction = direction;
        } else {
            r.direction = direction;
        }
        r.axis_reference = true;
        curve_link_apply(r.b_items.front());
        return 0;
    }
    std::int32_t status = 0;
    if (turned) {
        r.axis_point = parameters_of(r.definition, CURVE_DEFINITION_AXIS_POINT);
        param_vector_get(object_words(r.definition) + CURVE_DEFINITION_AXIS_DIRECTION,
                         r.axis_direction.data(), &status);
        return status;
    }
    param_vector_get(object_words(r.definition) + CURVE_DEFINITION_DIRECTION, r.direction.data(),
                     &status);
    if (status != 0) return status;
    if (kind_is_plain_swept(r.kind) && vec_dot(r.direction, r.direction) < CURVE_REBUILD_TOLERANCE)
        return CURVE_DIRECTION_NONE;
    return 0;
}

// The plane stored in the definition: its point (model lengths) and normal.
message_code stored_plane(CurveRebuild& r) {
    const vec3 point = parameters_of(r.definition, CURVE_DEFINITION_PLANE_POINT);
    const double from_kernel = from_kernel_factor();
    for (std::int32_t k = 0; k < 3; ++k) r.point[k] = point[k] * from_kernel;
    std::int32_t status = 0;
    param_vector_get(object_words(r.definition) + CURVE_DEFINITION_PLANE_NORMAL, r.normal.data(),
                     &status);
    return status;
}

// The plane of the profile: its face's, the reference's or the stored one.
message_code curve_rebuild_plane(CurveRebuild& r) {
    if (r.profile_entity != 0) {
        std::int32_t surface = 0;
        double first_size = 0.0, second_size = 0.0;
        vec3 point{}, normal{};
        point_project_to_entity(1, r.profile_entity, &surface, point.data(), normal.data(),
                                &first_size, &second_size);
        if (surface == KERNEL_PLANE) {
            r.point = point;  // the face's box centre on its plane
            r.normal = normal;
        } else if (const message_code code = stored_plane(r)) {
            return code;
        }
        vec_unit(r.normal);
        return 0;
    }
    if (r.a_reference != 0) {
        profile_plane_from_reference(&r.a_reference, r.point.data(), r.normal.data());
        return 0;
    }
    if (r.kind == CURVE_VARIANT_TUBE) return 0;
    const message_code code = stored_plane(r);
    vec_unit(r.normal);
    return code;
}

// A swept profile without a direction reference goes the way of its plane's normal,
// turned by the side code against the reference's first row or the stored direction.
message_code curve_rebuild_orientation(CurveRebuild& r) {
    if (!kind_is_plain_swept(r.kind) || r.axis_reference) return 0;
    if (r.side != CURVE_SIDE_FORWARD && r.side != CURVE_SIDE_REVERSED) return 0;
    if (r.a_reference != 0) {
        std::int32_t rows = 0;
        entity_tag row = 0;
        (void)entity_list_get_flag(&r.a_reference, &rows, &row);
        double measure = 0.0;
        if (rows != 0 && row != 0) {
            vec3 origin{}, direction{};
            reference_row_frame_get(&row, origin.data(), direction.data());
            vec3_measure(r.normal.data(), direction.data(), &measure);
        }
        if ((measure > CURVE_REBUILD_MEASURE && r.side == CURVE_SIDE_FORWARD) ||
            (measure < CURVE_REBUILD_MEASURE && r.side == CURVE_SIDE_REVERSED))
            vec_reverse(r.normal);
        r.direction = r.normal;
        return 0;
    }
    if (r.profile_entity == 0) return 0;
    vec3 stored{};
    std::int32_t status = 0;
    param_vector_get(object_words(r.definition) + CURVE_DEFINITION_DIRECTION, stored.data(),
                     &status);
    if (status != 0) return status;
    const vec3 cross = {stored[1] * r.normal[2] - stored[2] * r.normal[1],
                        stored[2] * r.normal[0] - stored[0] * r.normal[2],
                        stored[0] * r.normal[1] - stored[1] * r.normal[0]};
    if (vec_dot(cross, cross) < r.tolerance)
        r.normal = stored;
    else if (r.side == CURVE_SIDE_REVERSED)
        vec_reverse(r.normal);
    r.direction = r.normal;
    return 0;
}

// The two values, checked by kind. Lengths are model lengths; a turn's values are angles
// and keep their size.
message_code curve_rebuild_values(CurveRebuild& r) {
    const bool turned = curve_kind_is_axial(r.kind);
    if (r.kind != CURVE_VARIANT_TURNED && r.kind != CURVE_VARIANT_TUBE &&
        !curve_kind_is_swept(r.kind))
        return 0;
    std::int32_t status = 0;
    parameter_value_get(object_ref(r.definition, CURVE_DEFINITION_FIRST_VALUE), &r.first, &status);
    if (status == 0)
        parameter_value_get(object_ref(r.definition, CURVE_DEFINITION_SECOND_VALUE), &r.second,
                            &status);
    if (status != 0) return status;
    if (!turned) {
        const double from_kernel = from_kernel_factor();
        r.first *= from_kernel;
        r.second *= from_kernel;
    } else {
        double from_kernel = 1.0, to_kernel = 1.0;
        (void)unit_factors_get(&from_kernel, &to_kernel);
        // parameter_value_get gave a value object's number in kernel lengths: an angle is not one
        r.first /= to_kernel;
        r.second /= to_kernel;
    }
    if (!curve_kind_is_up_to(r.kind) && std::fabs(r.second - r.first) < CURVE_REBUILD_TOLERANCE)
        return curve_kind_is_swept(r.kind) ? CURVE_VALUES_EQUAL_SWEPT
               : turned                    ? CURVE_VALUES_EQUAL_TURNED
                                           : CURVE_VALUES_INCONSISTENT;
    if (r.kind == CURVE_VARIANT_TUBE &&
        (r.first <= CURVE_REBUILD_TOLERANCE || r.second < 0.0 || r.first < r.second))
        return CURVE_VALUES_INCONSISTENT;
    if (kind_is_plain_swept(r.kind) && !r.axis_reference) {
        if (vec_dot(r.normal, r.direction) < CURVE_REBUILD_TOLERANCE) vec_reverse(r.normal);
        if (r.first > r.second) vec_reverse(r.normal);
    }
    return 0;
}

// The up-to reference a parameter node of the definition's word stands for: the payload of the
// first link it sets; null when the word holds no parameter node or it sets no link.
persistent_object* up_to_payload(const persistent_object* definition, std::int32_t word) {
    const persistent_object* parameter = object_ref(definition, word);
    const class_id parameters = parameter_node_class();
    if (parameter == nullptr || parameters == CLASS_NONE || parameter->class_id != parameters)
        return nullptr;
    const persistent_object* head = object_ref(parameter, PARAMETER_NODE_TWO_ENDED_USERS);
    const persistent_object* first = head == nullptr ? nullptr : object_ref(head, LIST_HEAD_FIRST);
    return first == nullptr ? nullptr : object_ref(first, LIST_ELEMENT_PAYLOAD);
}

// The end point of the up-to reference of the word, seen from the profile; the normal is turned
// to face it. 0, or the code of the failure (no reference: CURVE_REFERENCE_NONE).
message_code up_to_end(CurveRebuild& r, std::int32_t word, vec3* end, std::int32_t* count) {
    persistent_object* payload = up_to_payload(r.definition, word);
    if (payload == nullptr) return CURVE_REFERENCE_NONE;
    std::int32_t status = 0;
    upto_reference_geometry(payload, r.profile_entity, r.normal.data(), r.point.data(), count,
                            end->data(), &status);
    return status;
}

// The values of the up-to forms from their references.
message_code curve_rebuild_up_to(CurveRebuild& r) {
    std::int32_t count = 0, status = 0;
    vec3 first_end{}, second_end{};
    const vec3 normal = r.normal;
    const bool between = r.kind == 3 || r.kind == 3 + CURVE_VARIANT_OFFSET || r.kind == 10;
    if (between)
        if (const message_code code =
                up_to_end(r, CURVE_DEFINITION_PLANE_POINT, &first_end, &count))
            return code;
    if (const message_code code = up_to_end(r, CURVE_DEFINITION_FIRST_VALUE, &second_end, &count))
        return code;
    if (curve_kind_is_axial(r.kind)) {
        r.normal = normal;  // a turn keeps its profile's normal as it was
        curve_place_group_a(r.axis_point.data(), r.axis_direction.data(), r.point.data(), &r.first,
                            between ? first_end.data() : nullptr, &r.second, second_end.data(),
                            &status);
        return status;
    }
    if (!between) {
        if (r.side == CURVE_SIDE_TOWARDS_REVERSED) vec_reverse(r.normal);
        const std::int32_t node_side =
            static_cast<std::int32_t>(object_word(r.node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
        std::int32_t side = r.side;
        if (node_side == CURVE_SIDE_REVERSED && side == CURVE_SIDE_TOWARDS && count < 2)
            side = 0;
        else if (node_side == CURVE_SIDE_REVERSED && side == 0 && count >= 2)
            side = CURVE_SIDE_TOWARDS;
        if (side != r.side) {
            r.side = side;
            object_word_set(r.definition, CURVE_DEFINITION_SIDE, static_cast<std::uint32_t>(side));
        }
    } else {
        vec3 across = {second_end[0] - first_end[0], second_end[1] - first_end[1],
                       second_end[2] - first_end[2]};
        vec_unit(across);
        double measure = 0.0;
        vec3_measure(across.data(), r.normal.data(), &measure);
        if (measure > CURVE_REBUILD_MEASURE) vec_reverse(r.normal);
    }
    r.direction = r.normal;
    if (r.kind > CURVE_VARIANT_OFFSET) r.offset = 0.0;
    curve_place_group_b(CURVE_PLACE_ENDS, r.point.data(), r.direction.data(), &r.first,
                        between ? first_end.data() : nullptr, &r.second, second_end.data(),
                        &status);
    return status;
}

// The body of the kind, built while the build mode says so.
message_code curve_rebuild_build(CurveRebuild& r) {
    if (r.kind == CURVE_VARIANT_PATH || r.kind == CURVE_VARIANT_TUBE) {
        std::vector<std::int32_t> leading;
        if (r.kind == CURVE_VARIANT_PATH) {
            leading = r.profile;
        } else if (r.b_items.size() >= 2) {
            const persistent_object* starts =
                object_ref(r.definition, CURVE_DEFINITION_SWEEP_ITEMS);
            if (starts != nullptr && value_block_count(starts) > 0)
                leading.push_back(static_cast<std::int32_t>(value_block_elements(starts)[0]));
        }
        const auto path_count = static_cast<std::int32_t>(r.b_items.size());
        std::int32_t status = 0;
        sweep_items_prepare(static_cast<std::int32_t>(leading.size()), leading.data(), &path_count,
                            r.b_items.data(), &r.sweep_data, &status);
        if (status != 0) return status;
    }
    const std::int32_t saved_mode = curve_build_mode;
    curve_build_mode = CURVE_BUILD_MODE_BUILDING;
    std::int32_t code = 0;
    if (r.kind == CURVE_VARIANT_TUBE) {
        double record[2];
        value_record_copy(r.first, r.second, record);
        code = curve_build_kind5(&r.sweep_data, record, &r.new_body);
    } else {
        std::int32_t kind = r.kind;
        double first = r.first, second = r.second;
        curve_kind_adjust(&kind, r.offset, &first, &second);
        const bool turned = curve_kind_is_axial(kind);
        code = curve_build(
            r.profile_body, turned ? curve_build_motion::turned : curve_build_motion::swept,
            turned ? r.axis_point.data() : r.point.data(),
            turned ? r.axis_direction.data() : r.direction.data(), first, second, &r.new_body);
    }
    curve_build_mode = saved_mode;
    if (code == 0) return 0;
    curve_kernel_code_map(&code);
    return code;
}

// A body of the other kind than the old one is refused.
message_code curve_rebuild_body_kind(const CurveRebuild& r) {
    std::int32_t type = 0;
    if (kernel_body_type_checked(r.new_body, &type) != 0) return CURVE_BUILD_FAILED;
    if (r.old_type == KERNEL_SHEET && type == KERNEL_SOLID) return CURVE_BODY_SHEET_TO_SOLID;
    if (r.old_type == KERNEL_SOLID && type == KERNEL_SHEET) return CURVE_BODY_SOLID_TO_SHEET;
    return 0;
}

// The settled direction or axis and the profile's normal written back.
message_code curve_rebuild_write_back(CurveRebuild& r) {
    const bool swept = curve_kind_is_swept(r.kind);
    if (swept || r.kind == CURVE_VARIANT_PATH)
        if (const message_code code =
                vector_store(r.definition, CURVE_DEFINITION_WRITTEN_DIRECTION, r.normal))
            return code;
    if (swept) return vector_store(r.definition, CURVE_DEFINITION_WRITTEN_POINT, r.direction);
    if (!curve_kind_is_axial(r.kind)) return 0;
    if (const message_code code =
            vector_store(r.definition, CURVE_DEFINITION_WRITTEN_POINT, r.axis_point))
        return code;
    vec3 stored{};
    std::int32_t status = 0;
    param_vector_get(object_words(r.definition) + CURVE_DEFINITION_WRITTEN_DIRECTION, stored.data(),
                     &status);
    if (status == 0) solid_direction_check(r.node, stored.data(), r.axis_direction.data(), &status);
    if (status != 0) return status;
    if (const message_code code =
            vector_store(r.definition, CURVE_DEFINITION_WRITTEN_DIRECTION, r.axis_direction))
        return code;
    return vector_store(r.definition, CURVE_DEFINITION_PLANE_NORMAL, r.normal);
}

// What a rebuild or the geometry reads first: the definition, the old body and its type, the
// node's tolerance, the kind, side code and offset.
void curve_rebuild_start(CurveRebuild& r, persistent_object* node) {
    r.node = node;
    r.definition = object_ref(node, NODE_DEFINITION);
    r.old_body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    if (r.old_body != 0) (void)kernel_body_type_checked(r.old_body, &r.old_type);
    r.tolerance = parameter_value_or_default(node);
    r.kind = static_cast<std::int32_t>(parameter_of(r.definition, CURVE_DEFINITION_VARIANT));
    r.side = static_cast<std::int32_t>(object_word(r.definition, CURVE_DEFINITION_SIDE));
    r.offset = parameter_of(r.definition, CURVE_DEFINITION_OFFSET);
}

// The geometry's steps after the profile: its plane, the direction or axis, the values and the
// path of kinds 4 and 5.
message_code curve_geometry_run(CurveRebuild& r, std::int32_t count, const std::int32_t* items,
                                persistent_object** axis_item) {
    if (const message_code code = curve_rebuild_plane(r)) return code;
    if (curve_kind_is_axial(r.kind) || curve_kind_is_swept(r.kind)) {
        if (!r.b_items.empty())
            *axis_item = up_to_payload(r.definition, curve_kind_is_axial(r.kind)
                                                         ? CURVE_DEFINITION_AXIS_DIRECTION
                                                         : CURVE_DEFINITION_DIRECTION);
        if (const message_code code = curve_rebuild_direction(r)) return code;
    }
    if (const message_code code = curve_rebuild_values(r)) return code;
    if ((r.kind != CURVE_VARIANT_PATH && r.kind != CURVE_VARIANT_TUBE) || r.b_items.empty())
        return 0;
    std::vector<std::int32_t> leading;
    if (r.kind == CURVE_VARIANT_PATH) {
        leading.assign(items, items + count);
    } else {
        const persistent_object* starts = object_ref(r.definition, CURVE_DEFINITION_SWEEP_ITEMS);
        if (value_block_count(starts) > 0)
            leading.push_back(static_cast<std::int32_t>(value_block_elements(starts)[0]));
    }
    const auto path_count = static_cast<std::int32_t>(r.b_items.size());
    std::int32_t status = 0;
    sweep_items_prepare(static_cast<std::int32_t>(leading.size()), leading.data(), &path_count,
                        r.b_items.data(), &r.sweep_data, &status);
    return status;
}

}  // namespace

void curve_feature_geometry(persistent_object* node, entity_tag reference, std::int32_t count,
                            const std::int32_t* items, std::int32_t* profile_out,
                            curve_frame* frame, std::int32_t* sweep_out,
                            persistent_object** axis_item, std::int32_t* status) {
    *profile_out = *sweep_out = 0;
    *axis_item = nullptr;
    *frame = {};
    CurveRebuild r;
    curve_rebuild_start(r, node);
    std::int32_t found = 0;
    entity_tag b_reference = 0;
    feature_link_items_get(node, CURVE_GEOMETRY_RULE, &found, &b_reference, &r.b_list);
    r.b_items = list_items(r.b_list);
    frame->offset = r.offset;
    *status = curve_rebuild_kind(r);
    if (*status == 0) {
        std::int32_t entity = 0, body = 0, edges = 0;
        profile_solve_call(r.old_type != KERNEL_SOLID ? 1 : 0, r.old_type == KERNEL_SOLID ? 1 : 0,
                           count, items, &entity, &body, &edges, status);
        if (*status != 0) {
            const kernel_tag made[] = {r.b_list};
            std::int32_t error = 0;
            kernel_entry_086(&made[0], &error);
            return;
        }
        // Only the face goes out; a chain's body has nothing for the caller.
        for (std::int32_t* made : {&edges, entity == 0 ? &body : nullptr})
            if (made != nullptr && *made != 0) {
                std::int32_t error = 0;
                kernel_entry_086(made, &error);
            }
        *profile_out = r.profile_entity = entity;
        if (entity != 0) {
            (void)mode_stack_get();
            mode_stack_set(entity);
        }
        r.a_reference = reference;
        *status = curve_geometry_run(r, count, items, axis_item);
    }
    if (*status != 0) {
        rebuild_release(&r.sweep_data, 1, &r.b_list);
        *axis_item = nullptr;
        return;
    }
    std::int32_t error = 0;
    kernel_entry_086(&r.b_list, &error);
    *sweep_out = r.sweep_data;
    std::copy(r.point.begin(), r.point.end(), frame->profile_point);
    std::copy(r.normal.begin(), r.normal.end(), frame->profile_normal);
    std::copy(r.axis_point.begin(), r.axis_point.end(), frame->axis_point);
    std::copy(r.axis_direction.begin(), r.axis_direction.end(), frame->axis_direction);
    std::copy(r.direction.begin(), r.direction.end(), frame->direction);
    frame->first = r.first;
    frame->second = r.second;
}

namespace {

// The rebuild up to the write-back, in its order; the code of the first failure.
message_code curve_rebuild_run(CurveRebuild& r) {
    body_face_option_check(r.old_body);
    std::int32_t candidates = 0;
    if (const message_code code = curve_rebuild_candidates(r, &candidates)) return code;
    if (const message_code code = curve_rebuild_choose(r, candidates)) return code;
    if (const message_code code = curve_rebuild_solve(r)) return code;
    if (const message_code code = curve_rebuild_kind(r)) return code;
    const bool needs_profile =
        curve_kind_is_axial(r.kind) || curve_kind_is_swept(r.kind) || r.kind == CURVE_VARIANT_PATH;
    if (needs_profile && r.profile.empty()) return CURVE_PROFILE_NONE;
    if ((r.kind == CURVE_VARIANT_PATH || r.kind == CURVE_VARIANT_TUBE) && r.b_items.empty())
        return CURVE_REFERENCE_NONE;
    if (curve_kind_is_axial(r.kind) || curve_kind_is_swept(r.kind))
        if (const message_code code = curve_rebuild_direction(r)) return code;
    if (const message_code code = curve_rebuild_plane(r)) return code;
    if (const message_code code = curve_rebuild_orientation(r)) return code;
    if (const message_code code = curve_rebuild_values(r)) return code;
    if (curve_kind_is_up_to(r.kind))
        if (const message_code code = curve_rebuild_up_to(r)) return code;
    if (const message_code code = curve_rebuild_build(r)) return code;
    if (const message_code code = curve_rebuild_body_kind(r)) return code;
    kernel_tag handed_old = 0, handed_new = 0;
    std::int32_t status = 0;
    body_hand_over(r.old_body, r.new_body, r.node, &handed_old, &handed_new, &status);
    if (r.mode_set) (void)mode_stack_restore();
    r.mode_set = false;
    if (status != 0) return status;
    return curve_rebuild_write_back(r);
}

}  // namespace

void rebuild_release(std::int32_t* sweep_data, std::int32_t count, const kernel_tag* objects) {
    if (profile_candidates_started()) {
        std::int32_t none = 0, status = 0;
        std::int32_t* items = nullptr;
        profile_candidates_op(PROFILE_CANDIDATES_END, 0, nullptr, 0.0, &none, &none, &items,
                              &status);
    }
    if (sweep_data != nullptr && *sweep_data != 0) sweep_data_release(sweep_data);
    work_scope_close();
    work_scope_end();
    for (std::int32_t k = 0; k < count; ++k)
        if (objects[k] != 0) {
            std::int32_t error = 0;
            kernel_entry_086(&objects[k], &error);
        }
    (void)kernel_option_set_checked(KERNEL_OPTION_GENERAL_SURFACES, 1, 0.0);
}

void body_face_option_check(kernel_tag body) {
    if (body == 0) return;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    if (kernel_entity_items_b(body, &count, &items) != 0) return;
    const std::vector<kernel_tag> faces = kernel_tags_taken(count, items);
    for (const kernel_tag face : faces) {
        std::int32_t surface = 0, sense = 0, error = 0;
        kernel_entry_141(&face, &surface, &sense, &error);
        std::int32_t surface_class = 0;
        if (error != 0 || surface == 0 || kernel_entity_class(surface, &surface_class) != 0)
            continue;
        if (surface_class == KERNEL_EXTRUSION_SURFACE || surface_class == KERNEL_REVOLUTION_SURFACE)
            return;
        if (surface_class == KERNEL_BSURFACE) {
            (void)kernel_option_set_checked(KERNEL_OPTION_GENERAL_SURFACES, 0, 0.0);
            return;
        }
    }
}

void profile_items_order(std::int32_t count, std::int32_t* items, std::int32_t m, std::int32_t open,
                         const persistent_object* array) {
    if (array == nullptr) return;
    const std::int32_t stored = value_block_count(array);
    if (stored <= 0) return;
    std::vector<std::int32_t> order(value_block_elements(array),
                                    value_block_elements(array) + stored);
    std::int32_t changed = 0;
    (void)chain_order_match(count, items, m, open, stored, order.data(), &changed);
}

void profile_solve_call(std::int32_t solid, std::int32_t closed, std::int32_t count,
                        const std::int32_t* items, std::int32_t* profile_entity,
                        std::int32_t* profile_body, std::int32_t* edges, std::int32_t* status) {
    *profile_entity = *profile_body = *edges = 0;
    *status = 0;
    const std::int32_t mode = solid != 0 || closed == 0 ? PROFILE_SOLVE_CHAIN : PROFILE_SOLVE_FACE;
    profile_solve(mode, count, items, profile_entity, profile_body, edges, status);
}

void curve_feature_rebuild(persistent_object* node, std::int32_t* status) {
    CurveRebuild r;
    curve_rebuild_start(r, node);
    *status = curve_rebuild_run(r);
    if (*status != 0) {
        curve_rebuild_release(r, true);
        return;
    }
    std::int32_t ignored = 0;
    node_handle_update(r.new_body, node, &ignored);
    curve_rebuild_release(r, false);
}
