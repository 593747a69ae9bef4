// Readers of the geometry that particular entity classes keep, placed through an occurrence:
// the point and frame of placed definitions (class 10), a point with three axes, the two points
// and the axis of two-point entities (class 196), the point, vector and four points of class 197,
// the interval of a conic, and the forward link by which a linked compound entity names the
// entity it stands for.
#include <algorithm>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/attr_rows_inner.h"
#include "app/app.h"
#include "curves/curves.h"
#include "entitydb/entitydb.h"
#include "occurrence/occurrence.h"
#include "runtime/helpers.h"

namespace {
constexpr std::int32_t LINK_HEADER_WORDS = 4;

// Rows first .. first + count - 1 of a double attribute; zeros for rows the entity lacks.
void rows_read(entity_tag tag, attribute_key key, std::int32_t count, double* out) {
    const std::int32_t width = attribute_key_double_width(key);
    std::fill(out, out + count * width, 0.0);
    const std::int32_t present = std::min(count, attr_value_count(&tag, &key));
    if (present < 1) return;
    const std::int32_t row = 1;
    attr_get_double_rows(&tag, &key, &row, &present, out);
}

// Points placed as points, in place.
void points_placed(const entity_tag* tag, double* points, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k)
        transform_point_by_placement_ref(points + 3 * k, tag, points + 3 * k);
}

entity_tag single_ref(entity_tag tag, attribute_key key) {
    if (tag == 0 || attr_value_count(&tag, &key) < 1) return 0;
    const std::int32_t row = 1, one = 1;
    entity_tag out = 0;
    attr_get_ref_rows(&tag, &key, &row, &one, &out);
    return out;
}
}  // namespace

std::int32_t class10_point_get(const entity_tag* tag, double* point_out) {
    rows_read(holder_of(tag), access_keys::POINTS, 1, point_out);
    points_placed(tag, point_out, 1);
    return 0;
}

std::int32_t class10_frame_get(const entity_tag* tag, double* axes_out, double* point_out) {
    const entity_tag holder = holder_of(tag);
    rows_read(holder, access_keys::FRAME, 1, axes_out);
    rows_read(holder, access_keys::POINTS, 1, point_out);
    for (int k = 0; k < 3; ++k)
        transform_vector_by_placement_ref(axes_out + 3 * k, tag, axes_out + 3 * k);
    points_placed(tag, point_out, 1);
    return 0;
}

std::int32_t entity_point_axes_get_placed(const entity_tag* tag, double* out) {
    rows_read(holder_of(tag), access_keys::POINT_AXES, 1, out);
    points_placed(tag, out, 1);
    for (int k = 1; k < 4; ++k) transform_vector_by_placement_b_ref(out + 3 * k, tag, out + 3 * k);
    return 0;
}

std::int32_t class196_points_get(const entity_tag* tag, double* points_out) {
    rows_read(holder_of(tag), access_keys::POINTS, 2, points_out);
    points_placed(tag, points_out, 2);
    return 0;
}

std::int32_t class196_axis_get(const entity_tag* tag, double* out) {
    double points[6], direction[3];
    class196_points_get(tag, points);
    vec3_sub(points + 3, points, direction);
    std::int32_t ok = 0;
    std::copy(points, points + 3, out);
    vec3_unit(direction, &ok, out + 3);
    return 0;
}

std::int32_t class197_geometry_get(const entity_tag* tag, double* out) {
    rows_read(holder_of(tag), access_keys::CLASS197_GEOMETRY, 1, out);
    points_placed(tag, out, 1);
    transform_vector_by_placement_b_ref(out + 3, tag, out + 3);
    points_placed(tag, out + 6, 4);
    return 0;
}

std::int32_t conic_interval_get(const entity_tag* tag, double* interval_out) {
    // The conic's parameters as the curve layer reads them from the target: a hyperbola's ends
    // already as tan(t) times its second length, and the ends of a parabola or hyperbola seen
    // through an occurrence scaled as lengths.
    double params[CONIC_PARAMS];
    conic_params_get(tag, params);
    interval_out[0] = params[0];
    interval_out[1] = params[1];
    return 0;
}

std::int32_t entity_link_follow(entity_tag* p, entity_tag* q, const std::int32_t* direction) {
    if (*direction == 1)
        *q = single_ref(*p, access_keys::FORWARD_LINK);
    else if (*direction == -1)
        *p = single_ref(*q, attribute_key_inverse(access_keys::FORWARD_LINK));
    return 0;
}

std::int32_t link_class_get(const entity_tag* tag, std::int32_t* class_out,
                            std::int32_t* subtype_out, std::int32_t* w2_out, std::int32_t* w3_out) {
    const entity_tag holder = holder_of(tag);
    std::int32_t words[LINK_HEADER_WORDS] = {};
    const attribute_key key = access_keys::WORDS;
    const std::int32_t present = std::min(LINK_HEADER_WORDS, attr_value_count(&holder, &key));
    if (present > 0) {
        const std::int32_t row = 1;
        attr_get_int_rows(&holder, &key, &row, &present, words);
    }
    entity_tag source = holder, linked = 0;
    const std::int32_t forward = 1;
    entity_link_follow(&source, &linked, &forward);
    if (linked != 0) {
        *class_out = entity_class_code(&linked);
        *subtype_out = entity_subtype_code(&linked);
    } else {
        *class_out = words[0];
        *subtype_out = words[1];
    }
    *w2_out = words[2];
    *w3_out = words[3];
    return 0;
}
