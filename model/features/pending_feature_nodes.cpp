// Feature-node services until they are built: the reordering moves no node and refuses nothing,
// and the end node of a link family is placed at the model's origin (the identity).
#include "model/features/pair_references.h"
#include "model/features/placements.h"
#include "model/features/reorder.h"

void node_reorder(persistent_object*, std::uint32_t*, std::int32_t, std::int32_t,
                  std::int32_t* status) {
    *status = 0;
}

void node_references_for_pair(persistent_object*, std::int32_t, std::int32_t, persistent_object*,
                              double* matrix_out) {
    matrix4_identity(matrix_out);
}
