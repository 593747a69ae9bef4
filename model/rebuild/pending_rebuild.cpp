// The feature rebuild until it is built: a refresh has nothing to bring up to date and no kind
// keeps anything to remove; the solid-feature engine's steps after the sweep do nothing yet.
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"

#include "model/nodes/nodes.h"
#include "objdb/object_lists.h"

void node_refresh(persistent_object**, std::int32_t* error_out) {
    *error_out = 0;
}
void node_kind_removal(persistent_object*) {}

// The steps of the solid-feature engine around the sweep: no sheet grid is made (nothing to sew)
// and no cap is split off.
void cap_faces_split(solid_op_state*, std::int32_t*, std::int32_t*, std::int32_t**,
                     message_code* status) {
    *status = 0;
}
void sheet_grid_faces(const double[4], std::int32_t, const std::int32_t*, std::uint32_t,
                      std::int32_t, const std::int32_t*, std::uint32_t, std::uint8_t,
                      std::int32_t* result_body, std::int32_t* face_list, std::int32_t* cap_count,
                      std::int32_t* cap_face, std::uint8_t*, message_code* status) {
    *result_body = *face_list = *cap_count = *cap_face = 0;
    *status = SOLID_OP_NO_SHEET_TO_SEW;
}
void profile_touching_edges(std::int32_t, const std::int32_t*, double, std::int32_t,
                            std::int32_t* edge_list, std::int32_t* error) {
    *edge_list = 0;
    *error = 0;
}
