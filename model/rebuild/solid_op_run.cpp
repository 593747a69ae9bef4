// The driver of the solid-feature engine: inside one checkpoint, the profile of a linear or
// rotational feature becomes a sheet, the sheet is swept between the feature's two extents (equal
// extents keep the sheet itself as the body), the side faces are ordered like the profile, and the
// body is brought into its final form. A run that fails leaves no body of its own behind.
#include "model/rebuild/solid_op.h"

#include <cmath>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"

namespace {

constexpr std::int32_t RUN_MARK_TAG = 1;  // the mark of one run, unnamed

bool reference_bound(std::int32_t sub_kind) {
    return (sub_kind >= 105 && sub_kind <= 108) || sub_kind == 202 || sub_kind == 203;
}

// What one run keeps besides the state.
struct Run {
    solid_op_state* state;
    std::int32_t mark = 0;
    std::int32_t error = 0;
    std::int32_t operation_status = KERNEL_OPERATION_OK;
    std::uint8_t thin = 0;
    std::uint8_t plain_links = 0;
    std::int32_t profile_list = 0;
    std::int32_t face_list = 0;
    std::int32_t created_faces = 0;
    std::int32_t source_entities = 0;
    std::int32_t piece_count = 0;
    std::int32_t* pieces = nullptr;
    double sweep_vector[3] = {};

    void pieces_free() {
        if (pieces != nullptr) mem_free(pieces);
        pieces = nullptr;
        piece_count = 0;
    }
    // The end of a run that failed: what it made is deleted and the mark released.
    void fail() {
        solid_op_tag_delete(&profile_list);
        solid_op_tag_delete(&face_list);
        solid_op_tag_delete(&created_faces);
        solid_op_tag_delete(&source_entities);
        solid_op_tag_delete(&state->result_body);
        pieces_free();
        (void)checkpoint_release_through(mark, nullptr);
    }
};

// Families 100 and 200: the profile sheet swept between the extents; the side faces in profile
// order into the run's face list. Answers the status.
message_code sweep_road(Run& run, const std::int32_t* lists) {
    solid_op_state* state = run.state;
    const bool extent_given =
        (solid_op_length_given(state->extent[0]) || solid_op_length_given(state->extent[1])) &&
        solid_op_length_given(state->extent[0] - state->extent[1]);
    message_code status = 0;
    solid_op_prepare(state, lists, extent_given ? 1 : 0, run.thin, &run.profile_list,
                     &run.piece_count, &run.pieces, &run.operation_status, &run.error, &status);
    if (status == 0) status = kernel_outcome_code(run.error, run.operation_status, KERNEL_CHECK_OK);
    if (status == KERNEL_OUTCOME_REFUSED) status = SOLID_OP_PROFILE_KERNEL_FAILED;
    if (status != 0) return status;
    if (run.thin == 0 && reference_bound(state->sub_kind)) {
        std::int32_t type = 0;
        kernel_body_type(&state->result_body, &type, &run.error);
        if (type == KERNEL_OTHER_BODY) return SOLID_OP_BOUND_SHEET;
    }
    if (!extent_given && run.thin == 0 && run.piece_count == 0) return SOLID_OP_NO_EXTENT;
    if (extent_given) {
        if (solid_sub_kind_is_group1(state->sub_kind))
            linear_sweep(state->frame_direction, state->extent, run.thin == 0 ? 1 : 0,
                         state->taper_angle, state->frame_point, state->frame_direction,
                         state->result_body, run.sweep_vector, &run.created_faces,
                         &run.source_entities, &run.operation_status, &run.error);
        else
            rotational_sweep(state->frame_point, state->frame_direction, state->extent,
                             state->result_body, &run.created_faces, &run.source_entities,
                             &run.operation_status, &run.error);
        status = kernel_outcome_code(run.error, run.operation_status, KERNEL_CHECK_OK);
        if (status != 0) return status;
    }
    kernel_list_create(&KERNEL_LIST_TAGS, &run.face_list, &run.error);
    if (!extent_given) {
        // The profile sheet itself is the body: its faces are the feature's faces.
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        if (kernel_entity_items_b(state->result_body, &count, &faces) == 0 && count > 0) {
            const std::int32_t first = 1;
            kernel_list_tags_add(&run.face_list, &first, &count, faces, &run.error);
        }
        if (faces != nullptr) mem_free(faces);
        kernel_list_create(&KERNEL_LIST_TAGS, &run.created_faces, &run.error);
    } else {
        faces_in_profile_order(state->tolerances, state->first_count, run.profile_list, 1, 0,
                               run.created_faces, run.source_entities, run.face_list,
                               &run.error);
        solid_op_tag_delete(&run.created_faces);
        solid_op_tag_delete(&run.source_entities);
    }
    return 0;
}

}  // namespace

void solid_op_run(solid_op_state* state, const std::int32_t* lists, message_code* status) {
    *status = 0;
    Run run{state};
    run.thin = solid_op_has_thickness(state);
    run.plain_links = (state->flags & SOLID_OP_PLAIN_LINKS) != 0 ? 1 : 0;
    std::int32_t created = 0;
    run.mark = checkpoint_create(RUN_MARK_TAG, nullptr, &created);
    if (created != 0) {
        *status = created;
        return;
    }
    if (!solid_sub_kind_is_group1(state->sub_kind) && !solid_sub_kind_is_group2(state->sub_kind)) {
        // The path and tube roads are not built: such a feature makes no body here.
        run.fail();
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "solid features of sub-kind %d are not made by this engine",
                          state->sub_kind);
    }
    *status = sweep_road(run, lists);
    if (*status == 0)
        *status = kernel_outcome_code(run.error, run.operation_status, KERNEL_CHECK_OK);
    if (*status != 0) return run.fail();

    std::int32_t start_caps = 0, end_caps = 0;
    if (run.thin != 0) {
        std::int32_t type = 0;
        kernel_body_type(&state->result_body, &type, &run.error);
        if (type == KERNEL_SHEET) {
            solid_op_step_bound(state, lists, run.face_list, run.profile_list, run.plain_links,
                                run.sweep_vector, &start_caps, &end_caps, status);
            if (*status != 0) return run.fail();
        } else {
            run.thin = 0;
        }
    }
    solid_op_tag_delete(&run.profile_list);
    if ((state->flags & SOLID_OP_GRID_ROAD) == 0) {
        cap_faces_split(state, &run.face_list, &run.piece_count, &run.pieces, status);
        if (*status != 0) return run.fail();
    }
    if (run.thin == 0) {
        if (run.plain_links != 0 || run.piece_count > 1)
            faces_link_plain(state);
        else
            faces_number(state, lists, run.face_list, run.piece_count, run.pieces, status);
    }
    run.pieces_free();
    if (*status != 0) return run.fail();
    (void)kernel_ignore_errors(22, 48, 900, 0);
    (void)kernel_wrapper_155(state->result_body);
    if (run.thin != 0) cap_codes_store(state, start_caps, end_caps);
    faces_link_missing(1, state);
    solid_op_tag_delete(&run.face_list);
    (void)checkpoint_release_through(run.mark, nullptr);
}
