// Curve loops and nested regions: an unordered set of curve entities (a feature's profile) chained
// end to end into closed loops and open chains, the plane of the loops, the containment of one
// loop in another by the parity of ray crossings, and the regions built from them (each outer
// loop with the loops directly inside it, every open chain a region of its own) as a kernel list
// of regions, each a kernel list of curve-tag lists. The test rays and the crossings of a curve
// with a ray come from the feature services (services/features/region_rays.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Module data ------------------------------------------------------------------------------
// Degenerate curves and vectors, the choice of an axis, and the smallest step of the ray search.
constexpr double region_tolerance = 1.0e-9;
// The ray search halves its step after each failure.
constexpr double region_step_factor = 0.5;
// Two crossings closer than this (squared length) are one: two curves of a loop that meet where
// the ray passes report the same crossing.
constexpr double region_merge_distance2 = 1.0e-12;
// A product of chords whose dot product with the normal summed so far is below this is turned
// round before it is added.
constexpr double region_orient_limit = 0.0;
// The parameter fractions at which the plane of a loop is sampled; the second also sets the step
// at which a curve is walked for its crossings with a ray (32 steps a curve).
constexpr double region_fraction_a = 0.375;
constexpr double region_fraction_b = 0.03125;

// ---- Records ----------------------------------------------------------------------------------
// An element of a chain (tag set) or a chain (tag 0). Allocated from the default pool.
struct curve_chain_record {
    entity_tag tag = 0;                   // the curve; 0 for a chain record
    double start[3] = {};                 // start point (of a chain: of its whole run)
    double end[3] = {};                   // end point
    curve_chain_record* first = nullptr;  // chain: its first element; element: the next element
    curve_chain_record* last = nullptr;   // chain: its last element
    curve_chain_record* next = nullptr;   // the next chain of a chain list
};

// A crossing of a ray with a curve. Allocated from the default pool.
struct crossing_point {
    double point[3];
    crossing_point* next;
};

// A test ray: its start point and unit direction.
struct region_ray {
    double point[3];
    double direction[3];
};

// ---- Chains -----------------------------------------------------------------------------------
// How the ends of a (record or chain) meet the ends of chain b within the tolerance: 1 start on
// start, else 2 start on end; plus 3 end on start, else 4 end on end. 0 no contact, 5 the two
// close a loop, 6 both of a's ends on b's end.
std::int32_t chain_end_match(const curve_chain_record* a, const curve_chain_record* b,
                             double tolerance);
// Merges a (a single element, or a chain whose record is freed) into chain b by the match.
void chain_merge(std::int32_t match, curve_chain_record* a, curve_chain_record* b);
// Reverses the order of a chain of two elements or more.
void chain_reverse(curve_chain_record* chain);
// Frees the chains of a list with their elements.
void chain_list_free(curve_chain_record* chains);
// The number of elements of a chain.
std::int32_t chain_element_count(const curve_chain_record* chain);

// Chains the n curves: closed loops and open chains (new lists, freed with chain_list_free).
// A curve closed by itself is a loop of its own, unless it is a line, an arc of no measure or a
// curve of no parameter span (dropped).
void curve_chains_build(std::int32_t n, const entity_tag* curves, double tolerance,
                        std::int32_t* loop_count, std::int32_t* chain_count,
                        curve_chain_record** loops, curve_chain_record** chains);

// ---- Plane and containment --------------------------------------------------------------------
// The plane of the loops (taken from the loop with the most elements): a point of it and its
// normal (unit, or zero when none was found).
void chain_plane_get(const curve_chain_record* loops, double point[3], double plane[3]);
// 1 when loop a lies inside loop b, else 0 (also when no two test rays were found on a).
std::int32_t loop_inside_test(const double plane[3], const curve_chain_record* a,
                              const curve_chain_record* b);
// The crossings of the element's curve with the ray, split by side: the first list those ahead of
// the ray's start, the second those behind it (new crossing_point lists, freed with
// crossing_list_free). The parity of each count over a whole loop tells whether the start lies
// inside the loop.
void curve_ray_crossings(const curve_chain_record* element, const double point[3],
                         const double direction[3], std::int32_t axis, std::int32_t* count1,
                         crossing_point** list1, std::int32_t* count2, crossing_point** list2);
void crossing_list_free(crossing_point* list);

// ---- Regions ----------------------------------------------------------------------------------
// The regions of the loops and chains (both lists are consumed and freed): a new kernel list
// (KERNEL_LIST_TAGS) of regions, each a kernel list (KERNEL_LIST_TAGS) of curve-tag lists
// (KERNEL_LIST_INTS), outer loop first. A loop inside two loops neither of which lies inside the
// other, or two loops each inside the other, is not a nest: reported with the profile's code
// SOLID_OP_PROFILE_KERNEL_FAILED (solid_op.h), nothing left allocated.
void pair_matrix_build(std::int32_t loop_count, std::int32_t chain_count, curve_chain_record* loops,
                       curve_chain_record* chains, std::int32_t unused, std::int32_t* region_count,
                       std::int32_t* regions);

// Deletes a regions list with its region lists and their tag lists.
void curve_regions_delete(std::int32_t regions);

// The whole road: the curves chained and grouped into regions (a new kernel list as above).
void curve_regions_make(std::int32_t n, const entity_tag* curves, double tolerance,
                        std::int32_t* region_count, std::int32_t* regions);
