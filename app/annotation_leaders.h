// The leaders of annotation blocks as picking draws and tests them (annotation_leaders.cpp): a
// straight leader row as its segment, an arc leader piece as its arc, each through the display
// pipeline inside the caller's polyline, a piece that shows being a hit.
#pragma once

#include <cstdint>

// Draws leader row *row of a straight leader item (item: the item cursor, unused by the drawing)
// from its first point to its second (points: two points of four values each, x, y, z, w, in the
// block's plane). hit_out is 1 when a part of the segment showed, hit_point_out then its visible
// end in window coordinates (otherwise left as it was).
void annotation_leader_draw_test(const std::int32_t* item, const double points[8],
                                 const std::int32_t* row, double hit_point_out[3],
                                 std::int32_t* hit_out);
// Draws piece *piece of an arc leader item: the arc about the centre (x, y, z, w) of the radius
// from the first angle of the pair to the second, counter-clockwise in the block's plane. A
// radius that is not positive and finite draws nothing. hit_out and hit_point_out as above.
void annotation_kind2_draw_test(const std::int32_t* item, const double centre[4],
                                const double* radius, const double pair[2],
                                const std::int32_t* piece, double hit_point_out[3],
                                std::int32_t* hit_out);
