// The item services of a planar compound (planar_items.h).
#include "services/shared/planar_items.h"

#include "access/access.h"

// Rows run from 1 to the count; a count of 0 or less asks for no row and passes.
std::int32_t class14_items_check(const entity_tag* compound, std::int32_t count) {
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag curve = 0;
        std::int32_t kind = 0, arrow = 0, one_wing = 0;
        double start = 0.0, end = 0.0, point[2], direction[2], frame[12];
        (void)class14_record_get(compound, &row, &curve, &kind, &arrow, &start, &end, point,
                                 &one_wing, direction, frame);
        // The curve is reset to 0 for each row, so a read that leaves it unset fails the list here
        // even though its status is dropped.
        if (curve == 0) return 0;
    }
    return 1;
}

entity_tag class14_item_curve_resolve(const entity_tag* /*compound*/, std::int32_t /*item*/,
                                      const entity_tag* /*curve*/) {
    return 0;
}
