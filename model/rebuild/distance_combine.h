// The combination of a tool carried through a distance: the tool swept along a direction by the
// distance before the part's body is cut by it. The result-body rebuild asks first whether a node
// combines so (combine_precheck) and falls back to the plain combination when it does not.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Nonzero when the node's tool U is to be carried through a distance before it is combined with
// the body `number`; p1 and p2 (three reals each) then give the direction, from p1 towards p2.
std::int32_t combine_precheck(persistent_object* node, std::int32_t number, kernel_tag U,
                              double p1[3], double p2[3]);
// The tool U swept from where it stands along p1 -> p2 by the distance (negative: the other way)
// and the target cut by the swept body (kernel_combine's subtraction; the swept body is deleted,
// U is left as it was): *result, *count and *answer as kernel_combine gives them. Answers 0, with
// nothing changed and no result, when there is no direction or distance or no solid comes of the
// sweep; else 1 (the answer may still tell of a failed combination).
std::int32_t combine_by_distance(kernel_tag target, kernel_tag U, double distance,
                                 const double p1[3], const double p2[3], std::int32_t* result,
                                 std::int32_t* count, std::int32_t* answer);
// The distance of a node's kind of distance: kind 1 is a solid feature's own distance (model
// units); any other kind, and a node that is no solid feature, 0.
double feature_distance_default(std::int32_t kind, const persistent_object* node);
