// The distance of a point from a profile curve: the curve made an edge of its own between its two
// ends, and the point projected on that edge.
#include "services/features/profile_queries.h"

#include <cmath>

#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// Measures a point's distance from a curve by making an edge between the curve's ends and
// projecting the point on the resulting body. The kernel steps share one error word, and a step
// runs only while it is 0. Tags start at 0, which the deletion skips, so the closing deletions can
// run however far the query came.
void query_tag_delete(std::int32_t tag) {
    // The deletion has its own error word, so it cannot overwrite the query's.
    std::int32_t live = 0, error = 0;
    if (tag != 0 && kernel_entity_is_valid(tag, &live) == 0 && live != 0)
        kernel_entry_086(&tag, &error);
}

}  // namespace

void point_entity_distance(std::uint32_t entity, const double point[3], double* distance,
                           std::int32_t* error) {
    std::int32_t curve = 0;
    double start[3] = {}, end[3] = {};
    geometry_pair_query(entity, &curve, start, end, error);
    // A query can succeed without giving a curve; the error tells the caller that no distance was
    // set.
    if (*error == 0 && curve == 0) *error = KERNEL_NOT_APPLICABLE;
    if (*error != 0) {
        query_tag_delete(curve);
        return;
    }
    const std::int32_t none = 0;
    std::int32_t edges = 0, edge_list = 0, bodies = 0, body_list = 0;
    kernel_entry_223(&none, &curve, start, end, &edges, &edge_list, &bodies, &body_list, error);
    std::int32_t body = 0;
    if (*error == 0 && bodies > 0) {
        const std::int32_t first = 1, one = 1;
        kernel_entry_125(&body_list, &first, &one, &body, error);
    }
    if (*error == 0) {
        const double along[3] = {0, 0, 0};
        double parameter = 0, foot[3] = {};
        std::int32_t hits = 0, points = 0, parameters = 0;
        kernel_entry_021(point, &body, &none, nullptr, nullptr, along, &hits, &points, &parameters,
                         &parameter, foot, error);
        if (*error == 0)
            *distance = std::sqrt((foot[0] - point[0]) * (foot[0] - point[0]) +
                                  (foot[1] - point[1]) * (foot[1] - point[1]) +
                                  (foot[2] - point[2]) * (foot[2] - point[2]));
        query_tag_delete(hits);
        query_tag_delete(points);
        query_tag_delete(parameters);
    }
    // The validity test in the helper covers a tag that has already gone with an earlier deletion.
    query_tag_delete(edge_list);
    query_tag_delete(body_list);
    query_tag_delete(body);
    query_tag_delete(curve);
}
