// The projection tree and output (projection_tree.h). A batch run draws no trimmed curves: the
// output keeps its rows for whoever reads them after the pass.
#include "services/shared/projection_tree.h"

namespace {

struct ProjectionOutput {
    projection_node* root = nullptr;        // the tree of the pass
    bool open = false;                      // between open and close or abort
    std::vector<projection_output_row> rows;  // what the pass recorded
};
ProjectionOutput output;

}  // namespace

void projection_tree_root_set(projection_node* root) {
    output.root = root;
}
projection_node* projection_tree_root() {
    return output.root;
}

void projection_output_open(entity_tag, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int32_t) {
    output.open = true;
    output.rows.clear();
}
void projection_output_close() {
    output.open = false;
}
void projection_output_abort() {
    output.open = false;
    output.rows.clear();
}

bool projection_output_accepts(std::int32_t, std::int32_t, std::int32_t) {
    return true;
}
bool projection_output_node_whole(std::int32_t) {
    return false;
}

void projection_output_record(bool kernel, std::int32_t curve, const double range[2]) {
    output.rows.push_back({kernel, curve, {range[0], range[1]}});
}

const std::vector<projection_output_row>& projection_output_rows() {
    return output.rows;
}
bool projection_output_is_open() {
    return output.open;
}
