// The projection tree and the projection output of the shared model services, as the projection
// pass of cut views walks them: nodes with an id, children, a sibling, the entity they drew and
// their display records (an integer block and a block of doubles); and the output that records,
// for each record the pass accepts, the curve it came from with the part of it the record shows.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

struct projection_record {
    std::vector<std::int32_t> ints;  // [1] the curve kind, [5] the source kind
    std::vector<double> doubles;
};
struct projection_node {
    std::int32_t id = 0;
    entity_tag entity = 0;       // the entity the node drew (a curve entity, a kernel-backed one)
    std::int32_t kernel = 0;     // the kernel curve or edge linked to it (0: none)
    std::vector<entity_tag> curves;  // the curve entities the node's records may come from
    std::vector<projection_record> records;
    projection_node* child = nullptr;    // the first child
    projection_node* sibling = nullptr;  // the next node of the same parent
};

// The tree's root (null: no tree); the tree belongs to its maker.
void projection_tree_root_set(projection_node* root);
projection_node* projection_tree_root();

// One recorded output: the curve (a kernel tag, or a curve entity) and its range.
struct projection_output_row {
    bool kernel;
    std::int32_t curve;
    double range[2];
};
// The output of a pass: opened with the view and the pen, closed, or aborted (its rows dropped).
void projection_output_open(entity_tag view, std::int32_t flag, std::int32_t count,
                            std::int32_t pen, std::int32_t width, std::int32_t mode);
void projection_output_close();
void projection_output_abort();
// Whether a record of the three words (its fourth, fifth and sixth integers) is taken, and
// whether the output draws a node's polyline records whole itself (then they are not converted).
// A batch run takes every record and draws no node whole.
bool projection_output_accepts(std::int32_t fourth, std::int32_t fifth, std::int32_t sixth);
bool projection_output_node_whole(std::int32_t node_id);
void projection_output_record(bool kernel, std::int32_t curve, const double range[2]);
// What the last pass recorded, and whether it is open.
const std::vector<projection_output_row>& projection_output_rows();
bool projection_output_is_open();
