// Whether entities lie inside a feature's body, by the kernel's classification of their vertices
// (or of the centre of the box of an entity without vertices), and whether a curve entity has a
// shape at all.
#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/resolve.h"
#include "model/rebuild/node_utilities.h"
#include "services/kernel/kernel.h"
#include "services/shared/curve_queries.h"

namespace {

// The tags of a kernel list; false when the kernel cannot read it.
bool list_tags(std::int32_t list, std::vector<std::int32_t>* tags) {
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    if (error != 0) return false;
    tags->resize(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    if (count > 0) kernel_list_tags_get(&list, &first, &count, tags->data(), &error);
    return error == 0;
}

// The classification of the point against the body through a temporary point object.
std::int32_t point_class(std::int32_t body, const double point[3]) {
    std::int32_t made = 0, error = 0, answer = KERNEL_POINT_OUTSIDE;
    kernel_entry_033(&point[0], &point[1], &point[2], &made, &error);
    if (error != 0) return KERNEL_POINT_OUTSIDE;
    kernel_entry_096(&body, &made, &answer, &error);
    std::int32_t ignored = 0;
    kernel_entry_086(&made, &ignored);
    return error == 0 ? answer : KERNEL_POINT_OUTSIDE;
}

bool strictly_inside(std::int32_t classification) {
    return classification != KERNEL_POINT_OUTSIDE && classification != KERNEL_POINT_ON_BOUNDARY;
}

// Whether the entity's vertices (or, without vertices, the centre of its box) lie strictly
// inside the body; false when the kernel cannot list its vertices.
bool entity_inside(std::int32_t body, std::int32_t entity) {
    std::int32_t vertices = 0, count = 0, error = 0;
    kernel_entity_list_of_kind(&entity, &KERNEL_VERTEX, &vertices, &count, &error);
    if (error != 0) return false;
    std::vector<std::int32_t> tags;
    const bool listed = list_tags(vertices, &tags);
    std::int32_t ignored = 0;
    kernel_entry_088(&vertices, &ignored);
    if (!listed) return false;
    if (tags.empty()) {
        double box[6] = {};
        kernel_entry_094(&entity, box, &error);
        if (error != 0) return false;
        const double centre[3] = {BOX_CENTRE_WEIGHT * (box[0] + box[3]),
                                  BOX_CENTRE_WEIGHT * (box[1] + box[4]),
                                  BOX_CENTRE_WEIGHT * (box[2] + box[5])};
        return strictly_inside(point_class(body, centre));
    }
    for (std::int32_t vertex : tags) {
        std::int32_t answer = KERNEL_POINT_OUTSIDE;
        kernel_entry_096(&body, &vertex, &answer, &error);
        if (error != 0 || !strictly_inside(answer)) return false;
    }
    return true;
}

}  // namespace

bool entities_inside_body_check(std::int32_t bodies, std::int32_t entities,
                                persistent_object* /*node*/, bool degenerate_test) {
    std::vector<std::int32_t> entity_tags, body_tags;
    if (!list_tags(entities, &entity_tags) || entity_tags.empty()) return true;
    if (!list_tags(bodies, &body_tags) || body_tags.empty()) return false;
    const std::int32_t body = body_tags.front();
    if (degenerate_test) {
        double box[6] = {};
        std::int32_t error = 0;
        kernel_entry_094(&body, box, &error);
        if (error != 0) return false;
        for (int axis = 0; axis < 3; ++axis)
            if (!(box[axis + 3] - box[axis] < BODY_DEGENERATE_EXTENT)) return false;
        return true;
    }
    for (const std::int32_t entity : entity_tags)
        if (!entity_inside(body, entity)) return false;
    return true;
}

bool curve_kind_is_none(std::uint32_t entity) {
    if (entity == 0 || handle_is_live(entity) == 0) return true;
    const std::int32_t type = entity_type(entity);
    if (type != CLASS_LINE.value && type != CLASS_ARC.value && type != CLASS_CONIC.value &&
        type != CLASS_SPLINE.value)
        return true;
    curve_shape shape{};
    return curve_kind_query(entity, &shape) == CURVE_SHAPE_NONE;
}
