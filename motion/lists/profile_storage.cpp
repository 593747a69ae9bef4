// Profiles kept in the entity database: built from planar record entities.
#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/accessors.h"
#include "motion/lists/profiles.h"

std::int32_t profile_load_class14(entity_tag entity, profile* p) {
    if (p == nullptr || entity == 0) {
        status_set(1, "planar record of no profile", __LINE__, __FILE__);
        return 0;
    }
    std::int32_t count = 0;
    class14_item_count(&entity, &count);
    if (count <= 0) {
        entity_mark_changed_b(&entity);
        status_set(1, "planar record without items", __LINE__, __FILE__);
        return 0;
    }
    std::int32_t ints[CLASS14_PLANE_INTS];
    double plane[12], a[4], units[2];
    class14_plane_record_get(&entity, ints, plane, a, units);
    profile_unit_values_set(p, units);
    double* placement = profile_placement(p);
    std::copy_n(plane + 9, 3, placement);
    std::copy_n(plane, 9, placement + 3);
    profile_source_entity_set(p, 0);
    profile_plane_flag_set(p, 0);
    profile_open_flag_set(p, ints[0] == 0 ? 0 : 1);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag curve = 0;
        std::int32_t kind = 0, arrow = 0, wing = 0;
        double c = 0.0, d = 0.0, pair[2], direction[2], frame[6];
        class14_record_get(&entity, &row, &curve, &kind, &arrow, &c, &d, pair, &wing, direction,
                           frame);
        const double parameters[2] = {c, d};
        node_list_node* node = profile_piece_append(p, curve, parameters);
        if (node == nullptr) break;
        piece_state_set(piece_of(node), kind);
        piece_points_update(p, piece_of(node));
    }
    status_clear();
    return 1;
}
