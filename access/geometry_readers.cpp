// The geometry of points, lines and arcs as their entities keep it: a point in the first row of
// its point rows, a line's two ends and an arc's block (start and end angle, centre in the arc's
// frame, radius) in the first row of six doubles. A proxy is read through its target; its points
// are carried by the placement, its radius scaled by it.
#include <algorithm>

#include "access/access.h"
#include "access/accessors.h"
#include "occurrence/occurrence.h"

namespace {

// The entity whose rows hold the geometry: the target of a proxy, else the entity itself.
entity_tag geometry_holder(const entity_tag* tag) {
    return is_proxy_handle_ref(tag) != 0 ? proxy_target_ref(tag) : *tag;
}

// Places count points of the target seen through the proxy (nothing for an entity of its own).
void points_place(const entity_tag* tag, entity_tag holder, double* points, std::int32_t count) {
    if (holder == *tag) return;
    entity_tag frame = 0;
    entity_frame_handle_get_ref(&holder, &frame);
    for (std::int32_t k = 0; k < count; ++k)
        point_transform_placed(points + 3 * k, tag, &frame, points + 3 * k);
}

}  // namespace

std::int32_t entity_point_get_ref(const entity_tag* tag, double* point_out) {
    const entity_tag holder = geometry_holder(tag);
    entity_reals_get_a(&holder, point_out);
    points_place(tag, holder, point_out, 1);
    return 0;
}

std::int32_t line_endpoints_get(const entity_tag* tag, double* ends_out) {
    const entity_tag holder = geometry_holder(tag);
    entity_reals_get_d(&holder, ends_out);
    points_place(tag, holder, ends_out, 2);
    return 0;
}

std::int32_t entity_geometry_block_get_ref(const entity_tag* tag, double* block_out) {
    const entity_tag holder = geometry_holder(tag);
    entity_reals_get_d(&holder, block_out);
    points_place(tag, holder, block_out + 2, 1);
    if (holder != *tag) scale_length_by_placement_ref(&block_out[5], tag, &block_out[5]);
    return 0;
}

std::int32_t arc_interval_get(const entity_tag* tag, double* interval_out) {
    double block[6];
    entity_geometry_block_get_ref(tag, block);
    interval_out[0] = block[0];
    interval_out[1] = block[1];
    return 0;
}
