// The projection pass of a cut view: the projection tree of the shared services walked children
// first, each display record tied to the model curve it came from and the part of that curve it
// shows, and the pair handed to the projection output. A pass that fails aborts the output.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "services/shared/projection_tree.h"

// Ranges closer than this to 0 or 1 are taken as the curve's start or end.
constexpr double PROJECTION_RANGE_MINIMUM = 1.0e-6;
constexpr double PROJECTION_RANGE_MAXIMUM = 1.0 - 1.0e-6;

// Runs the pass over the tree between the activity hooks: the output opened with the view, the
// flag (1 or not), the count (-1 when not positive), pen (8 when negative) and width (3 when
// negative). An error aborts the output and goes on.
void projection_pass_run(const entity_tag* view, const std::int32_t* flag,
                         const std::int32_t* count, const std::int32_t* pen,
                         const std::int32_t* width);
// The abort flag: the walk stops once it is 1.
void projection_abort_set(std::int32_t value);
std::int32_t projection_abort_get();
// Every node of the sibling list from the node, its children first, then its records.
void projection_tree_walk(const projection_node* node);
// One record of a node: its curve and range recorded by the output (nothing when the record has
// no curve). The position word is the node's (see cut_curve_ranges.h).
void projection_record_convert(const projection_node& node, const projection_record& record,
                               std::int32_t* position);
