// Interactive picking as the display pipeline calls it: the conic hit test, the pick state's
// segment recording and range key.
//
// Until picking is built these routines have their least forms (pending_pick.cpp): nothing is
// ever hit, no pick mode records segments and no range key is current.
#pragma once

#include <cstdint>

// The class-6 hit test of a conic between t0 and t1 of its geometry record: the hit point in
// point_out and the hit flag in *hit_out; answers the test's result.
std::int32_t pick_test_conic(const std::int32_t* header, const double* geometry,
                             double point_out[3], std::int32_t* hit_out);
// 1 while a pick mode records the segments that arcs are drawn with.
std::int32_t pick_segment_recording();
// The entity whose parameter ranges decide what is shown; 0 when none.
std::uint32_t pick_range_key_get();
