// The small routines at the edge of the faceted representation that other subsystems call: the box
// of a facet block as the display sees it, the three allocation pools of the facet data, the point
// of a kernel entity for picking, a date and time stamp, the parameter shift by which a periodic
// compound curve keeps its parameter origin when the kernel rebuilds it, and the id table that the
// curve evaluators file themselves in.
#include <cmath>
#include <cstdio>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "graphics/display/display.h"
#include "kernel_if/facets.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "objdb/objdb.h"
#include "occurrence/coord_frames.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "runtime/timers.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t SMALL_BLOCK_LIMIT = 1024;  // bytes; larger blocks come from a large pool
constexpr std::int32_t SMALL_POOL_BLOCK = 1024;
constexpr std::int32_t LARGE_POOL_BLOCK = 131072;
constexpr std::int32_t POOL_UNMADE = -2;
constexpr std::int32_t POOL_STATUS_NO_POOL = 15;
constexpr std::int32_t POOL_STATUS_OTHER = 99;

// Parameters within this of each other (or of 0) are one parameter.
constexpr double PARAM_TOLERANCE = 1e-10;
constexpr std::int32_t KERNEL_NO_POINT_FOUND = 911;
constexpr std::int32_t KERNEL_NO_ANSWER = 1014;

constexpr std::int32_t ID_SLOTS_INITIAL = 512;
constexpr std::int32_t ID_FREED_LIMIT = 1024;

struct PeripheryState {
    std::int32_t small_pool = POOL_UNMADE;  // blocks of up to 1024 bytes
    std::int32_t large_pools[2] = {POOL_UNMADE, POOL_UNMADE};
    std::uint8_t large_pool_choice = 0;  // which of the two large pools serves
};
constinit PeripheryState periphery;

// The unit factor of the entity (kernel to model).
double periphery_unit_factor(entity_tag entity) {
    return unit_factors_of(entity).factor;
}

// The eight corners of the box of the entity's facet block, scaled to the model.
void facet_box_corners(entity_tag entity, double corners[24]) {
    entity_box_get(facet_block_of(entity), corners);
    const double factor = periphery_unit_factor(entity);
    for (int i = 0; i < 24; ++i) corners[i] *= factor;
}
}  // namespace

// ---- Facet boxes --------------------------------------------------------------------------------

void facet_box_visible(entity_tag entity, std::int32_t, std::int32_t* flag_out) {
    double corners[24];
    facet_box_corners(entity, corners);
    std::int32_t code = 0;
    for (int c = 0; c < 8 && code == 0; ++c) code = view_point_visible(corners + 3 * c);
    *flag_out = code == VIEW_POINT_HIDDEN ? 0 : 1;
}

void facet_box_to_range(const entity_tag* entity, double* range, double* range_data) {
    double corners[24];
    facet_box_corners(*entity, corners);
    // The display range is a box of six doubles widened through the view frame of its data.
    for (int c = 0; c < 8; ++c) extent_box_add_point(corners + 3 * c, range_data, range);
}

// ---- Allocation pools ---------------------------------------------------------------------------

std::uint8_t large_pool_choice_set(std::uint8_t choice) {
    const std::uint8_t previous = periphery.large_pool_choice;
    periphery.large_pool_choice = choice != 0 ? 1 : 0;
    return previous;
}

std::uint8_t large_pool_choice_get() {
    return periphery.large_pool_choice;
}

void facet_pool_alloc(const std::int32_t* size, void** block_out, std::int32_t* status_out) {
    const bool large = *size > SMALL_BLOCK_LIMIT;
    std::int32_t& pool =
        large ? periphery.large_pools[periphery.large_pool_choice] : periphery.small_pool;
    void* block = nullptr;
    bool made = true;
    const bool finished = guard_section(GUARD_JUMP, [&] {
        if (pool == POOL_UNMADE) {
            const std::int32_t index =
                mem_pool_new("facet data", large ? LARGE_POOL_BLOCK : SMALL_POOL_BLOCK);
            if (index < 0) {
                made = false;  // the heap reported 903 without unwinding
                return;
            }
            pool = index;
        }
        block = mem_alloc_in_pool(pool, *size);
    });
    if (finished && made) {
        *block_out = block;
        *status_out = 0;
        return;
    }
    *block_out = nullptr;
    const bool no_pool = !made || last_error_code() == MEM_NO_MEMORY;
    *status_out = no_pool ? POOL_STATUS_NO_POOL : POOL_STATUS_OTHER;
}

// ---- Kernel point and stamp ---------------------------------------------------------------------

std::int32_t kernel_point_of(const entity_tag* entity, const std::int32_t* mode,
                             double* point_out) {
    kernel_point_record record{};
    std::int32_t status = 0;
    kernel_point_read(entity_kernel_tag(*entity), &status, &record);
    kernel_point_get(*entity, &status, point_out);
    if (status == 1 || *mode == 1) return 0;
    const double along = current_unit_factor() * record.value;
    for (int k = 0; k < 3; ++k) point_out[k] = record.position[k] + along * record.direction[k];
    return 0;
}

std::int32_t date_time_stamp(char date_out[DATE_STAMP_SIZE], char time_out[TIME_STAMP_SIZE]) {
    static constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    date_record now{};
    local_clock_fields(&now);
    // Formatted in room enough for any field value, then cut to the fixed forms.
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%s-%04d", now.day % 100, MONTHS[now.month % 12],
                  now.year % 10000);
    std::snprintf(date_out, DATE_STAMP_SIZE, "%.11s", text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hour % 100, now.minute % 100,
                  now.second % 100);
    std::snprintf(time_out, TIME_STAMP_SIZE, "%.8s", text);
    return 0;
}

// ---- Parameter shift ----------------------------------------------------------------------------

double param_wrap(double value, double period) {
    // A period of no length would never end the loops below: the value stays as it is.
    if (!(period > PARAM_TOLERANCE) || !std::isfinite(value)) return value;
    if (value < -PARAM_TOLERANCE || value > period - PARAM_TOLERANCE)
        value = std::fmod(value, period);  // at most one more step below
    while (value < -PARAM_TOLERANCE) value += period;
    while (value > period - PARAM_TOLERANCE) value -= period;
    return std::fabs(value) < PARAM_TOLERANCE ? 0.0 : value;
}

namespace {
attribute_key shift_key() {
    return attribute_key_of_slot(KEY_SLOT_SHIFT_FRACTION);
}

// The stored row of the entity (its target for an occurrence): shift origin and shift amount.
bool shift_row_get(entity_tag entity, double row[2]) {
    const entity_tag target = is_proxy_handle(entity) != 0 ? proxy_target(entity) : entity;
    if (target == 0 || handle_is_live(target) == 0) return false;
    const attribute_key key = shift_key();
    if (attr_value_count(&target, &key) < 1) return false;
    const std::int32_t first = 1, one = 1;
    attr_get_double_rows(&target, &key, &first, &one, row);
    return true;
}

double shifted(entity_tag entity, double period, double value, double sign) {
    double row[2];
    if (!shift_row_get(entity, row)) return value;
    return param_wrap(value + sign * row[1] * period, period);
}
}  // namespace

double param_shift_to_current(entity_tag entity, double period, double value) {
    return shifted(entity, period, value, -1.0);
}
double param_shift_to_original(entity_tag entity, double period, double value) {
    return shifted(entity, period, value, 1.0);
}
void param_shift_to_current_a(const entity_tag* entity, const double* period, double* value) {
    *value = param_shift_to_current(*entity, *period, *value);
}
void param_shift_to_original_a(const entity_tag* entity, const double* period, double* value) {
    *value = param_shift_to_original(*entity, *period, *value);
}

// The forms the accessors call: the shift added (get) or taken off (inverse).
double entity_param_shift_get(param_shift_request request) {
    return param_shift_to_original(request.entity, request.period, request.base);
}
double entity_param_shift_inverse_get(param_shift_request request) {
    return param_shift_to_current(request.entity, request.period, request.base);
}

namespace {
// A unit direction, or false for one of no length.
bool unit_direction(const double* v, double* out) {
    double norm = 0.0;
    return vec3_normalize_tol(v, tolerance_length_get(), &norm, out) == 1;
}

// The direction from the second of the defining node's two inputs to the first, as their
// triples or their points give it.
bool axis_from_node_triples(entity_tag object, double* direction_out) {
    node_input_record inputs{};
    node_input_pair_get(object, &inputs);
    for (const std::uint32_t input : inputs.inputs) {
        double triples[6];
        std::int32_t count = 0;
        if (input != 0 && class_op_call_08(handle_to_object(input), triples, &count) == 0 &&
            count > 0)
            return unit_direction(triples, direction_out);
    }
    return false;
}
bool axis_from_node_points(entity_tag object, double* direction_out) {
    node_input_record inputs{};
    node_input_pair_get(object, &inputs);
    double first[3], second[3];
    if (inputs.inputs[0] == 0 || inputs.inputs[1] == 0) return false;
    if (class_op_call_07(handle_to_object(inputs.inputs[0]), first) != 0) return false;
    if (class_op_call_07(handle_to_object(inputs.inputs[1]), second) != 0) return false;
    double from_second[3];
    for (int k = 0; k < 3; ++k) from_second[k] = first[k] - second[k];
    return unit_direction(from_second, direction_out);
}

// The axis of the first two faces of the kernel object that have one (planes give their
// normal, cylinders, cones and tori their axis); else the line through the two centres of
// spheres (or other points the faces give).
bool axis_from_kernel_items(std::int32_t kernel_object, double* direction_out) {
    kernel_object_holder list;
    std::int32_t count = 0;
    kernel_entity_list_of_kind_checked(kernel_object, KERNEL_FACE, &list.tag, &count);
    std::int32_t points_found = 0;
    double points[2][3];
    for (std::int32_t position = 1; position <= count && position <= 2; ++position) {
        std::int32_t face = 0, geometry = 0, sense = 0;
        kernel_list_tags_get_checked(list.tag, position, 1, &face);
        kernel_geometry_of_checked(face, &geometry, &sense);
        if (geometry == 0) continue;
        std::int32_t kind = 0, orientation = 0;
        double origin[3], axis[3], first = 0.0, second = 0.0;
        kernel_wrapper_199(geometry, &kind, origin, axis, &first, &second, &orientation);
        if ((kind >= KERNEL_PLANE && kind <= KERNEL_CONE) || kind == KERNEL_TORUS)
            return unit_direction(axis, direction_out);
        if (kind == KERNEL_SPHERE) {
            for (int k = 0; k < 3; ++k) points[points_found][k] = origin[k];
            ++points_found;
        }
    }
    if (points_found < 2) return false;
    double from_second[3];
    for (int k = 0; k < 3; ++k) from_second[k] = points[0][k] - points[1][k];
    return unit_direction(from_second, direction_out);
}
}  // namespace

bool curve_axis_direction(entity_tag object, double* direction_out) {
    if (axis_from_node_triples(object, direction_out)) return true;
    if (axis_from_node_points(object, direction_out)) return true;
    return axis_from_kernel_items(entity_kernel_tag(object), direction_out);
}

std::int32_t param_at_extreme(std::int32_t kernel_object, const double* direction,
                              double* parameter_out, std::int32_t* status_out) {
    double frame[9];
    direction_frame_make(direction, frame);
    double extreme[3];
    std::int32_t on = 0;
    // Furthest along the direction (the frame's third row), ties broken along the other two.
    kernel_entity_extreme_checked(kernel_object, frame + 6, frame, frame + 3, extreme, &on);
    kernel_ignore_errors(KERNEL_NO_POINT_FOUND, KERNEL_NO_ANSWER);
    kernel_object_holder hits, points, parameters;
    double parameter = 0.0, position[3];
    const double no_direction[3] = {0.0, 0.0, 0.0};
    const std::int32_t status =
        kernel_wrapper_021(extreme, kernel_object, 0, nullptr, nullptr, no_direction, &hits.tag,
                           &points.tag, &parameters.tag, &parameter, position);
    *status_out = status;
    if (status != 0) {
        hits.tag = points.tag = parameters.tag = 0;  // nothing was made
        return status;
    }
    *parameter_out = parameter;
    return 0;
}

bool param_reference(param_reference_request request) {
    const entity_tag entity =
        is_proxy_handle(request.entity) != 0 ? proxy_target(request.entity) : request.entity;
    if (entity == 0 || handle_is_live(entity) == 0) return false;
    const std::int32_t tag = entity_kernel_tag(entity);
    if (tag == 0 || tag == -1) return false;
    std::int32_t curve = 0, curve_class = 0;
    if (kernel_entity_curve_get(tag, &curve) != 0 || curve == 0) return false;
    if (kernel_entity_class(curve, &curve_class) != 0) return false;
    std::int32_t kind = 0, sense = 0, edge_curve = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    kernel_curve_query_checked(tag, 0, &edge_curve, &kind, start, &t0, end, &t1, &sense);
    if (kind == KERNEL_LINE) return false;
    double c0 = 0.0, c1 = 0.0;
    kernel_object_holder codes;
    std::int32_t code_count = 0;
    kernel_wrapper_097(curve, &c0, &c1, &codes.tag, &code_count);
    std::int32_t closure[2] = {0, 0};
    for (std::int32_t k = 0; k < code_count && k < 2; ++k)
        kernel_list_ints_get_checked(codes.tag, k + 1, 1, &closure[k]);
    request.range_out[0] = c0;
    request.range_out[1] = c1;
    *request.parameter_out = c0;
    const auto closed = [](std::int32_t code) {
        return code == KERNEL_PERIODIC || code == KERNEL_CLOSED;
    };
    const bool both_closed = code_count >= 2 ? closed(closure[0]) && closed(closure[1])
                                             : code_count == 1 && closed(closure[0]);
    if (!both_closed || std::fabs(std::fabs(t1 - t0) - (c1 - c0)) > PARAM_TOLERANCE) return false;
    double axis[3];
    if (!curve_axis_direction(entity, axis)) return false;
    double t = 0.0;
    std::int32_t status = 0;
    if (param_at_extreme(tag, axis, &t, &status) != 0) return false;
    *request.parameter_out = t;
    return true;
}

namespace {
bool shift_candidate(entity_tag entity) {
    if (is_proxy_handle(entity) != 0) return false;
    const entity_tag tag = entity;
    return entity_class_code(&tag) == CLASS_COMPOUND.value && entity_subtype(entity) == COMPOUND_KIND_MEMBER;
}

// The fraction of the range at which the reference parameter lies; false when it has none.
bool reference_fraction(entity_tag entity, double* fraction_out) {
    double t = 0.0, range[2] = {0.0, 0.0};
    if (!param_reference({entity, &t, range})) return false;
    if (range[1] - range[0] <= PARAM_TOLERANCE) return false;
    *fraction_out = (t - range[0]) / (range[1] - range[0]);
    return true;
}
}  // namespace

std::int32_t param_shift_make(entity_tag entity) {
    double row[2];
    if (!shift_candidate(entity) || shift_row_get(entity, row)) return 0;
    double fraction = 0.0;
    if (!reference_fraction(entity, &fraction)) return 0;
    row[0] = fraction;
    row[1] = 0.0;
    const attribute_key key = shift_key();
    const std::int32_t one = 1;
    std::int32_t first_row = 0;
    attr_append_doubles(&entity, &key, &one, row, &first_row);
    return 0;
}

std::int32_t param_shift_update(entity_tag entity) {
    double row[2];
    if (!shift_row_get(entity, row)) return param_shift_make(entity);
    const attribute_key key = shift_key();
    double fraction = 0.0;
    if (reference_fraction(entity, &fraction)) {
        double amount = fraction - row[0];
        if (amount < 0.0) amount += 1.0;
        row[1] = amount;
        const std::int32_t first = 1, one = 1;
        attr_put_double_rows(&entity, &key, &first, &one, row);
        return 0;
    }
    if (std::fabs(row[1]) < PARAM_TOLERANCE) attr_remove(&entity, &key);
    return 0;
}

void param_shift_make_all() {
    const std::uint32_t container = current_container();
    const std::int32_t class_code = CLASS_COMPOUND.value;
    entity_tag cursor = 0;
    for (class_iter_next(&container, &class_code, &cursor); cursor != 0;
         class_iter_next(&container, &class_code, &cursor))
        param_shift_make(cursor);
}

void param_shift_make_all_entry() {
    param_shift_make_all();
}

// ---- Id table -----------------------------------------------------------------------------------

void id_slot_table_init(id_slot_table* table) {
    *table = {};
    table->id_first = 1;
    table->id_last = 2147483647;
    table->id_next = table->id_first;
    table->freed.step = ID_FREED_LIMIT;
    table->slot_items.step = ID_SLOTS_INITIAL;
}

std::int32_t id_slot_table_add(id_slot_table* table, void* item) {
    if (item == nullptr) return 0;
    std::int32_t id = 0;
    if (table->freed.count > 0) {
        id = static_cast<std::int32_t*>(table->freed.items)[--table->freed.count];
    } else if (table->id_next > table->id_last) {
        id = table->id_first - 1;  // the range is used up
    } else {
        id = table->id_next++;
    }
    if (id >= table->slot_items.count) {
        const std::int32_t width = static_cast<std::int32_t>(sizeof(void*));
        const std::int32_t previous = table->slot_items.count;
        if (int_stack_resize(-1, &table->slot_items, id + 1, width) != 0) return 0;
        for (std::int32_t k = previous; k < id; ++k)
            static_cast<void**>(table->slot_items.items)[k] = nullptr;
    }
    static_cast<void**>(table->slot_items.items)[id] = item;
    return id;
}

void* id_slot_table_item(const id_slot_table* table, std::int32_t id) {
    if (id < table->id_first || id >= table->slot_items.count) return nullptr;
    return static_cast<void**>(table->slot_items.items)[id];
}

void id_slot_table_release(id_slot_table* table, std::int32_t id) {
    if (id_slot_table_item(table, id) == nullptr) return;
    static_cast<void**>(table->slot_items.items)[id] = nullptr;
    const std::int32_t range = table->id_last - table->id_first + 1;
    const std::int32_t limit = range < ID_FREED_LIMIT ? range : ID_FREED_LIMIT;
    if (table->freed.count >= limit) return;  // the id is not handed out again
    const std::int32_t at = table->freed.count;
    if (int_stack_resize(-1, &table->freed, at + 1, sizeof(std::int32_t)) != 0) return;
    static_cast<std::int32_t*>(table->freed.items)[at] = id;
}
