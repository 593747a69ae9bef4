// Chains of curve entities, the runs of curves whose ends meet that entity-list and solid
// features are built from: tolerance tests on points and directions, the ends and tangents of a
// curve, tangent continuity, the best plane of a set of curves and its planarity, where a chain
// starts and ends, the sense in which two curves join, the nearest approach of a chain to other
// curves, the alignment of a chain's order with a reference order, and the split of a set of
// curves into chains with their merging. Curves are read through their curve evaluators
// (curves/) and the curve queries of the shared services (services/shared/curve_queries.h).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// ---- Module data ------------------------------------------------------------------------------
// Lengths and measures below this are taken as none.
constexpr double CHAIN_SMALL_TOLERANCE = 1.0e-9;
// A vector is scaled to unit length only when it is longer than this.
constexpr double CHAIN_NORMALISE_TOLERANCE = 1.0e-14;
// A later normal whose dot product with the first is below this is turned round before it is
// added, so that normals of one plane seen from both sides do not cancel.
constexpr double CHAIN_ORIENTATION_BOUND = 0.0;
// Angle tolerances are in radians: the factor that the angle between two directions is compared
// with them by.
constexpr double CHAIN_ANGLE_FACTOR = 1.0;
// A dot product of two unit vectors beyond this in size (rounding) is taken as exactly 1.
constexpr double CHAIN_DOT_CLAMP = 1.0;
// How far a curve may lie from the best plane of its set and still be in it.
constexpr double CHAIN_PLANE_TOLERANCE = 1.0e-7;
// The best squared distance that the nearest approach starts from.
constexpr double CHAIN_APPROACH_START = 1.0e19;

// ---- Records ------------------------------------------------------------------------------------
// A curve's position and unit first derivative at its start or end parameter.
struct curve_end_record {
    double position[3];
    double tangent[3];
};
// A length tolerance and an angle tolerance (radians).
struct tolerance_pair {
    double length;
    double angle;
};
// The global pair of the entity database: the length tolerance of the tolerance table and its
// base tolerance for angles.
tolerance_pair chain_global_tolerances();

// A chain of curves.
struct chain_record {
    std::int32_t count = 0;          // curves
    entity_tag* curves = nullptr;    // caller-owned, freed with mem_free
    std::int32_t open = 0;           // 1 open, 0 closed or not settled
    double start[3] = {};            // where the chain starts
    double end[3] = {};              // where it ends
    std::int32_t closing_count = 0;  // trailing curves that close the chain
    std::int32_t section_list = 0;   // kernel list (KERNEL_LIST_INTS) of the chain's section
};

// ---- Tolerance tests --------------------------------------------------------------------------
// True when no coordinate differs by more than the tolerance.
bool point2_equal_tol(const double* a, const double* b, double tolerance);
bool point3_equal_tol(const double* a, const double* b, double tolerance);
// True when the unit vectors are parallel within the angle tolerance; opposite directions count.
bool vectors_parallel_tol(const double* a, const double* b, double angle_tolerance);

// ---- Ends and tangents ------------------------------------------------------------------------
// The records at the curve's start and end parameters; false (records zeroed) when the curve has
// no evaluator.
bool curve_ends_with_tangents(entity_tag curve, curve_end_record* start, curve_end_record* end);
// Whether the two ends meet within the length tolerance and, when they do, whether their tangents
// are parallel within the angle tolerance (false when they do not meet).
void curve_ends_meet_tangent(const curve_end_record& a, const curve_end_record& b,
                             const tolerance_pair& tolerances, bool* meet, bool* tangent);
// True when each curve meets the next tangentially at some pair of their ends.
bool chain_tangent_continuous(std::int32_t count, const entity_tag* curves,
                              const tolerance_pair& tolerances);

// ---- Planes -----------------------------------------------------------------------------------
// The best plane of the curves: true with its normal (the mean of the normals found, not scaled
// to unit length) and a point of it (the mean of the curves' shape points); false when no normal
// was found (normal and point then hold what was summed so far, the normal zero).
bool entities_plane_fit(std::int32_t count, const entity_tag* curves, double normal[3],
                        double point[3]);
bool curve_chain_is_planar(std::int32_t count, const entity_tag* curves);
// 0 for no curves; for one curve 1 for an axis entity, else its shape kind (CURVE_SHAPE_*);
// for more, 2 when they are planar and 3 when not.
std::int32_t curve_chain_kind(std::int32_t count, const entity_tag* curves);

// ---- Chain ends -------------------------------------------------------------------------------
// Sets the chain's start, end and open flag from its curves' end points. Answers 1 for a chain of
// no curves (nothing changed), else 0.
std::int32_t chain_ends_compute(double tolerance, chain_record* chain);
struct chain_ends_touch_args {
    entity_tag first;
    entity_tag last;
    double tolerance;
};
// True when any end of the first curve is within the tolerance of any end of the last.
bool chain_ends_touch(const chain_ends_touch_args& args);
// Which end of the curve is within the tolerance of the point: 1 its start, else 2 its end, else 0.
std::int32_t curve_end_connects(double tolerance, entity_tag curve, const double point[3]);
// The joint of a and b: a's end, or a's start when *sense is 1 on entry. True when b's start
// (*sense = 1) or end (*sense = 2) meets it within the tolerance; *sense is left alone otherwise.
bool curve_pair_joint_sense(double tolerance, entity_tag a, entity_tag b, std::int32_t* sense);

// The sense of each curve along the chain (a new array of count, freed with mem_free): +1 when
// it runs from the free end of the curves before it, -1 when it runs back to it, 0 when neither
// of its ends meets it (printed on the standard output when report is nonzero). The first curve
// runs forwards unless the chain is reversed; the free end moves to each curve's far end.
void chain_senses_compute(std::int32_t report, std::int32_t count, const entity_tag* curves,
                          bool reversed, double tolerance, std::int32_t** senses);

// ---- Nearest approach -------------------------------------------------------------------------
// The chain curve (index from 0), its end (1 start, 2 end) and the target (index from 0) that
// come nearest: 0, 0 and 1 when nothing is nearer than CHAIN_APPROACH_START. A failing query of
// a target's nearest point ends the search with what was found.
void chain_nearest_approach(double tolerance, std::int32_t count, const entity_tag* curves,
                            std::int32_t target_count, const entity_tag* targets,
                            std::int32_t* curve_index, std::int32_t* target_index,
                            std::int32_t* end);

// ---- Order ------------------------------------------------------------------------------------
// Reverses the first count entries in place.
void int_array_reverse(std::int32_t count, std::int32_t* array);
// True when every entry differs from the one before it by exactly 1 (either way).
bool int_array_consecutive(std::int32_t count, const std::int32_t* array);
// Aligns the order of a chain's curves (count of them, order_count taken into account) with a
// reference order of n: an order that already matches is overwritten with the reference order;
// one that runs against it is reversed, and one that starts elsewhere is turned to start at the
// reference's first curve (mode 1 turns nothing). *changed is 1 when the order was reversed or
// turned. Answers true when the order matched as it stood.
constexpr std::int32_t CHAIN_ORDER_NO_ROTATION = 1;
bool chain_order_match(std::int32_t count, std::int32_t* order, std::int32_t order_count,
                       std::int32_t mode, std::int32_t n, const std::int32_t* reference,
                       std::int32_t* changed);
// The section lookup list of the module: the curves of the section being built, by position.
void chain_section_lookup_set(std::int32_t list);
std::int32_t chain_section_lookup_get();
// Appends to the target list, for each curve of the chain in traversal order, the entry of the
// source list at the curve's position in the section lookup list (curves not in it are passed
// over). Oriented: the closing curves are set apart and come last; a reversed chain whose start
// is its last open curve runs backwards from index 0; an unreversed one whose reference point
// meets an end of the curve after the start runs mirrored about the start. Not oriented: every
// curve from index 0. Answers 0, or the kernel's error.
struct chain_into_list_args {
    double tolerance;
    bool oriented;
    std::int32_t count;
    const entity_tag* curves;
    const double* reference_point;
    std::int32_t start;  // index from 0 of the curve the chain starts with
    bool reversed;
    std::int32_t closing_count;
    std::int32_t source_list;
    std::int32_t target_list;
};
std::int32_t chain_order_into_list(const chain_into_list_args& args);

// ---- Split and merge --------------------------------------------------------------------------
constexpr std::int32_t CHAIN_SPLIT_START = 0;
constexpr std::int32_t CHAIN_SPLIT_NEXT = 1;
constexpr std::int32_t CHAIN_SPLIT_END = 2;
struct chain_split_args {
    std::int32_t count;          // start: the curves to split
    const entity_tag* curves;    // start
    tolerance_pair tolerances;   // start
    std::int32_t chain_count;    // start: out
    std::int32_t curve_count;    // next: out
    entity_tag* chain_curves;    // next: out, freed by the caller with mem_free
    std::int32_t closing_count;  // next: out
};
// Start splits the curves into chains through the engine and resets the cursor; next hands out
// the chain after the cursor (wrapping round); end ends the split. Any other step is reported
// as an error.
std::int32_t chain_split_step(std::int32_t step, chain_split_args* args);
struct chains_merge_args {
    std::int32_t role;
    double tolerance;
    std::int32_t chain_count;  // in and out: 1 after a merge
    chain_record* chains;
};
// The section role whose chains may be merged.
constexpr std::int32_t CHAIN_MERGE_ROLE = 21;
// For that role only: the chains become one (its curves all the chains' in turn, open flag 0,
// closing count 0, a new section list) when the open part of one of them closes into a loop that
// is not planar, or, where none closes, when the curve at a chain's open end touches a curve of
// another chain. The old chains' curve arrays are freed. Answers whether they were merged.
bool chains_merge_if_touching(chains_merge_args* args);
struct curve_touches_args {
    entity_tag curve;
    std::int32_t count;
    const entity_tag* curves;
    double tolerance;
};
// True when the curve comes within the tolerance of one of the curves.
bool curve_touches_any(const curve_touches_args& args);
