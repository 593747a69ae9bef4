// The geometry of points, lines, arcs and block entities as their entities keep it: a point in the
// first row of its point rows, a line's two ends and an arc's block (start and end angle, centre
// in the arc's frame, radius) in the first row of six doubles, a block entity's point and three
// vectors with its one short integer. Readers follow an occurrence to its target and answer what
// is seen through the occurrence's placement; writers refuse an occurrence. Compound members of
// the kernel-curve subtype take their line ends and circles from the kernel.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {
constexpr std::int32_t BLOCK_MEMBER = 2;         // compound subtype that stands for a block entity
constexpr std::int32_t KERNEL_CURVE_MEMBER = 3;  // compound subtype whose curve the kernel holds
constexpr std::int32_t BLOCK_REALS = 12;
constexpr std::int32_t DISPLAY_INTS = 8;
constexpr std::int32_t DISPLAY_REALS = 14;

// A block entity's point and three vectors, and its short integer.
constexpr attribute_key BLOCK_GEOMETRY = access_keys::POINT_AXES;
constexpr attribute_key BLOCK_WORD = access_keys::plain_ints(882, 1);
// The display block of the entities that have one.
constexpr attribute_key DISPLAY_BLOCK_INTS = access_keys::plain_ints(883, DISPLAY_INTS);
constexpr attribute_key DISPLAY_BLOCK_REALS = access_keys::plain_reals(884, DISPLAY_REALS);

// The entity whose rows hold the geometry: the target of an occurrence, else the entity itself.
entity_tag geometry_holder(const entity_tag* tag) {
    return is_occurrence(*tag) ? proxy_target_ref(tag) : *tag;
}

void raise_wrong_class(entity_tag tag, const char* what) {
    report_error_code(__FILE__, __LINE__, GEOMETRY_WRONG_CLASS, "entity %u is not %s", tag, what);
}

void class_required(entity_tag tag, entity_tag holder, std::int32_t class_code, const char* what) {
    if (entity_class_code(&holder) != class_code) raise_wrong_class(tag, what);
}

bool kernel_curve_member(entity_tag holder) {
    return entity_class_code(&holder) == CLASS_COMPOUND.value &&
           entity_subtype_code(&holder) == KERNEL_CURVE_MEMBER;
}

// Places count points of the target seen through the occurrence (nothing for an entity of its
// own); points of a framed target are kept in its frame.
void points_place(const entity_tag* tag, entity_tag holder, double* points, std::int32_t count) {
    if (holder == *tag) return;
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&holder, &frame);
    for (std::int32_t k = 0; k < count; ++k)
        point_transform_placed(points + 3 * k, tag, &frame, points + 3 * k);
}

bool row_read(entity_tag tag, attribute_key key, double* values) {
    if (attr_value_count(&tag, &key) < 1) return false;
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(&tag, &key, &row, &one, values);
    return true;
}

// Rewrites part of the six doubles of a line or arc, after the occurrence test.
void six_doubles_update(const entity_tag* tag, std::int32_t first, std::int32_t count,
                        const double* values) {
    proxy_handle_reject_ref(tag);
    double six[6] = {};
    row_read(*tag, access_keys::REALS6, six);
    std::copy(values, values + count, six + first);
    first_row_reals_write(*tag, access_keys::REALS6, six);
}

// The block entity a block accessor reads: a compound member that stands for one (subtype 2)
// reads the entity it refers to.
entity_tag block_holder(const entity_tag* tag) {
    entity_tag holder = geometry_holder(tag);
    if (entity_class_code(&holder) == CLASS_COMPOUND.value &&
        entity_subtype_code(&holder) == BLOCK_MEMBER) {
        entity_tag referred = 0;
        entity_ref_attr_get_b(&holder, &referred);
        holder = geometry_holder(&referred);
    }
    return holder;
}
}  // namespace

void first_row_reals_write(entity_tag tag, attribute_key key, const double* values) {
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(&tag, &key) >= 1) {
        attr_put_double_rows(&tag, &key, &row, &one, values);
    } else {
        std::int32_t first = 0;
        attr_append_doubles(&tag, &key, &one, values, &first);
    }
}
void first_row_ints_write(entity_tag tag, attribute_key key, const std::int32_t* values) {
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(&tag, &key) >= 1) {
        attr_put_int_rows(&tag, &key, &row, &one, values);
    } else {
        std::int32_t first = 0;
        attr_append_ints(&tag, &key, &one, values, &first);
    }
}

// ---- Readers -----------------------------------------------------------------------------------

void entity_position_get(const entity_tag* tag, double* point_out) {
    const entity_tag holder = geometry_holder(tag);
    if (holder == 0 || !row_read(holder, access_keys::POINTS, point_out)) {
        std::fill(point_out, point_out + 3, 0.0);
        return;
    }
    if (holder != *tag) transform_point_by_placement_ref(point_out, tag, point_out);
}

std::int32_t entity_point_get_ref(const entity_tag* tag, double* point_out) {
    const entity_tag holder = geometry_holder(tag);
    class_required(*tag, holder, CLASS_POINT.value, "a point");
    entity_reals_get_a(&holder, point_out);
    if (holder != *tag) transform_point_by_placement_ref(point_out, tag, point_out);
    return 0;
}

std::int32_t line_endpoints_get(const entity_tag* tag, double* ends_out) {
    const entity_tag holder = geometry_holder(tag);
    if (kernel_curve_member(holder))
        get_entity_end_points(holder, ends_out, ends_out + 3);
    else
        entity_reals_get_d(&holder, ends_out);
    points_place(tag, holder, ends_out, 2);
    return 0;
}
std::int32_t line_start_get(const entity_tag* tag, double* point_out) {
    double ends[6];
    line_endpoints_get(tag, ends);
    std::copy(ends, ends + 3, point_out);
    return 0;
}
std::int32_t line_end_get(const entity_tag* tag, double* point_out) {
    double ends[6];
    line_endpoints_get(tag, ends);
    std::copy(ends + 3, ends + 6, point_out);
    return 0;
}

std::int32_t entity_geometry_block_get_ref(const entity_tag* tag, double* block_out) {
    const entity_tag holder = geometry_holder(tag);
    if (kernel_curve_member(holder)) {
        if (get_entity_kind_code(holder) != KERNEL_CIRCLE) raise_wrong_class(*tag, "a circle");
        get_entity_parameter_interval(holder, block_out);
        get_entity_geometry_part_a(holder, block_out + 2);
        get_entity_geometry_part_b(holder, block_out + 5);
    } else {
        entity_reals_get_d(&holder, block_out);
    }
    points_place(tag, holder, block_out + 2, 1);
    if (holder != *tag) scale_length_by_placement_ref(&block_out[5], tag, &block_out[5]);
    return 0;
}

std::int32_t arc_interval_get(const entity_tag* tag, double* interval_out) {
    const entity_tag holder = geometry_holder(tag);
    double block[6];
    entity_geometry_block_get_ref(&holder, block);
    interval_out[0] = block[0];
    interval_out[1] = block[1];
    return 0;
}
std::int32_t arc_centre_get(const entity_tag* tag, double* centre_out) {
    double block[6];
    entity_geometry_block_get_ref(tag, block);
    std::copy(block + 2, block + 5, centre_out);
    return 0;
}
std::int32_t arc_radius_get(const entity_tag* tag, double* radius_out) {
    double block[6];
    entity_geometry_block_get_ref(tag, block);
    *radius_out = block[5];
    return 0;
}

std::int32_t arc_block_model_get(entity_tag tag, double* block_out) {
    const entity_tag holder = geometry_holder(&tag);
    entity_geometry_block_get_ref(&holder, block_out);
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&holder, &frame);
    double matrix[9], centre[3];
    frame_matrix_build(frame, matrix);
    mat3_times_vec3(block_out + 2, matrix, centre);
    std::copy(centre, centre + 3, block_out + 2);
    if (holder != tag) {
        transform_point_by_placement(block_out + 2, tag, block_out + 2);
        scale_length_by_placement(block_out[5], tag, &block_out[5]);
    }
    return 0;
}

std::int32_t block_entity_int_get(const entity_tag* tag, std::int32_t* out) {
    const entity_tag holder = block_holder(tag);
    class_required(*tag, holder, CLASS_NESTED.value, "a block entity");
    std::int32_t word = 0;
    if (attr_value_count(&holder, &BLOCK_WORD) >= 1) {
        const std::int32_t row = 1, one = 1;
        attr_get_int_rows(&holder, &BLOCK_WORD, &row, &one, &word);
    }
    *out = static_cast<std::int16_t>(word);
    return 0;
}

std::int32_t block_entity_reals_get(const entity_tag* tag, double* out, std::int32_t* found) {
    const entity_tag holder = block_holder(tag);
    class_required(*tag, holder, CLASS_NESTED.value, "a block entity");
    double values[BLOCK_REALS] = {};
    row_read(holder, BLOCK_GEOMETRY, values);
    *found = std::any_of(values, values + BLOCK_REALS, [](double v) { return v != 0.0; }) ? 1 : 0;
    if (*found == 0) return 0;
    if (is_occurrence(*tag)) {
        transform_point_by_placement(values, *tag, values);
        for (int k = 1; k < 4; ++k)
            transform_vector_by_placement(values + 3 * k, *tag, values + 3 * k);
    }
    std::copy(values, values + BLOCK_REALS, out);
    return 0;
}

void entity_display_block_get(display_block_request request) {
    std::fill(request.ints_out, request.ints_out + DISPLAY_INTS, 0);
    std::fill(request.reals_out, request.reals_out + DISPLAY_REALS, 0.0);
    const entity_tag tag = request.tag;
    const std::int32_t row = 1, one = 1;
    if (attr_value_count(&tag, &DISPLAY_BLOCK_INTS) >= 1)
        attr_get_int_rows(&tag, &DISPLAY_BLOCK_INTS, &row, &one, request.ints_out);
    row_read(tag, DISPLAY_BLOCK_REALS, request.reals_out);
}

// ---- Writers -----------------------------------------------------------------------------------

std::int32_t entity_point_set_ref(const entity_tag* tag, const double* point) {
    proxy_handle_reject_ref(tag);
    class_required(*tag, *tag, CLASS_POINT.value, "a point");
    first_row_reals_write(*tag, access_keys::POINTS, point);
    return 0;
}

std::int32_t line_points_set(const entity_tag* tag, const double* ends) {
    six_doubles_update(tag, 0, 6, ends);
    return 0;
}
std::int32_t line_start_set(const entity_tag* tag, const double* point) {
    six_doubles_update(tag, 0, 3, point);
    return 0;
}
std::int32_t line_end_set(const entity_tag* tag, const double* point) {
    six_doubles_update(tag, 3, 3, point);
    return 0;
}

std::int32_t geometry_block_set_ref(const entity_tag* tag, const double* block) {
    six_doubles_update(tag, 0, 6, block);
    return 0;
}
std::int32_t arc_interval_set(const entity_tag* tag, const double* interval) {
    six_doubles_update(tag, 0, 2, interval);
    return 0;
}
std::int32_t arc_centre_set(const entity_tag* tag, const double* centre) {
    six_doubles_update(tag, 2, 3, centre);
    return 0;
}
std::int32_t arc_radius_set(const entity_tag* tag, const double* radius) {
    six_doubles_update(tag, 5, 1, radius);
    return 0;
}

std::int32_t block_entity_int_set(const entity_tag* tag, const std::int32_t* value) {
    proxy_handle_reject_ref(tag);
    class_required(*tag, *tag, CLASS_NESTED.value, "a block entity");
    const std::int32_t word = static_cast<std::int16_t>(*value);
    first_row_ints_write(*tag, BLOCK_WORD, &word);
    return 0;
}
std::int32_t block_entity_reals_set(const entity_tag* tag, const double* values) {
    proxy_handle_reject_ref(tag);
    class_required(*tag, *tag, CLASS_NESTED.value, "a block entity");
    first_row_reals_write(*tag, BLOCK_GEOMETRY, values);
    return 0;
}

void entity_display_block_set(display_block_values values) {
    proxy_handle_reject(values.tag);
    first_row_ints_write(values.tag, DISPLAY_BLOCK_INTS, values.ints);
    first_row_reals_write(values.tag, DISPLAY_BLOCK_REALS, values.reals);
}
