// The driver of the solid-feature engine: inside one checkpoint, the profile of a linear or
// rotational feature becomes a sheet, the sheet is swept between the feature's two extents (equal
// extents keep the sheet itself as the body), the side faces are ordered like the profile, and the
// body is brought into its final form. A path feature's profile is swept along its path segment by
// segment (or made by the sheet grid), a tube is swept along its path. A run that fails leaves no
// body of its own behind.
#include "model/rebuild/solid_op.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/tube_services.h"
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
    bool pieces_borrowed = false;  // the pieces are the state's profile handles
    double sweep_vector[3] = {};
    std::uint8_t skip_cap_split = 0;

    void pieces_free() {
        if (pieces != nullptr && !pieces_borrowed) mem_free(pieces);
        pieces = nullptr;
        piece_count = 0;
        pieces_borrowed = false;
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
        if (type == KERNEL_OTHER_BODY) {
            session_failed_body = state->result_body;
            return SOLID_OP_BOUND_SHEET;
        }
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

// The profile prepared as the sheet to sweep along a path (an extent is always given).
message_code path_profile_prepare(Run& run, const std::int32_t* lists) {
    message_code status = 0;
    run.pieces_free();
    solid_op_prepare(run.state, lists, 1, run.thin, &run.profile_list, &run.piece_count,
                     &run.pieces, &run.operation_status, &run.error, &status);
    if (status == 0) status = kernel_outcome_code(run.error, run.operation_status, KERNEL_CHECK_OK);
    return status;
}

// Sub-kind 400: the tube of the two radii along the path, built with the kernel's status mode for
// tubes (put back on every path).
message_code tube_road(Run& run) {
    solid_op_state* state = run.state;
    tube_build_prepare();
    std::int32_t path = 0, aux = 0, work = 0, status = 0;
    path_from_handles(0, &path, &state->second_count, state->second_handles, &aux, &status);
    if (status != 0) return SOLID_OP_NO_SHEET_TO_SEW;
    const std::int32_t saved_mode = kernel_status_mode;
    kernel_status_mode = KERNEL_STATUS_MODE_TUBE;
    tube_body_build(&work, &path, &state->tolerances[3], state->extent, &aux, &state->result_body,
                    &path, &status);
    kernel_status_mode = saved_mode;
    solid_op_tag_delete(&path);
    return status != 0 ? SOLID_OP_NO_SHEET_TO_SEW : 0;
}

// The grid road of sub-kind 300: the profile's entities (or those of the remembered sheet) made
// into a grid of sheets sewn into the body, after a rollback of what a failed build made.
message_code grid_road(Run& run) {
    solid_op_state* state = run.state;
    run.pieces_free();
    run.pieces = state->first_handles;
    run.piece_count = state->first_count;
    run.pieces_borrowed = true;
    if (run.error != 0) {
        const message_code rolled = checkpoint_rollback(run.mark, nullptr);
        if (rolled != 0) return rolled;
        // The rollback took back what the build made.
        state->result_body = run.profile_list = run.face_list = 0;
    }
    run.error = 0;
    std::vector<std::int32_t> remembered;
    if (state->sheet != nullptr && state->sheet->ready != 0) {
        // The remembered sheet's profile edges made model entities again, each within its own
        // tolerance when that is the larger.
        double from_kernel = 1.0, to_kernel = 1.0;
        (void)unit_factors_get(&from_kernel, &to_kernel);
        std::int32_t count = 0, error = 0;
        kernel_list_length(&state->sheet->profile_list, &count, &error);
        std::vector<std::int32_t> edges(static_cast<std::size_t>(error == 0 ? count : 0));
        const std::int32_t first = 1;
        if (!edges.empty()) kernel_list_tags_get(&state->sheet->profile_list, &first, &count,
                                                 edges.data(), &error);
        for (const std::int32_t edge : edges) {
            double gap = state->tolerances[3], own = 0, interval[2] = {};
            std::int32_t own_error = 0, sense = 0;
            kernel_entry_194(&edge, &own, &own_error);
            if (own_error == 0 && own * from_kernel > gap) gap = own * from_kernel;
            entity_tag entity = 0;
            kernel_edge_to_entity(edge, &gap, &entity, interval, &sense, &error);
            if (error != 0)
                return error == 14 || error == 15 || error == 1064 ? SOLID_OP_PROFILE_LOST
                                                                   : SOLID_OP_SHEET_NOT_REUSABLE;
            remembered.push_back(static_cast<std::int32_t>(entity));
        }
        run.pieces = remembered.data();
        run.piece_count = static_cast<std::int32_t>(remembered.size());
    }
    const double grid_tolerances[4] = {state->tolerances[3], state->tolerances[1],
                                       state->tolerances[2], state->tolerances[0]};
    std::int32_t cap_count = 0, cap_face = 0;
    message_code status = 0;
    sheet_grid_faces(grid_tolerances, run.piece_count, run.pieces, state->first_flags,
                     state->second_count, state->second_handles, state->second_flags,
                     state->solid_expected != 0 && run.thin == 0 ? 1 : 0, &state->result_body,
                     &run.face_list, &cap_count, &cap_face, &run.plain_links, &status);
    if (status == 0) {
        if (run.thin != 0 && run.plain_links == 0) {
            solid_op_tag_delete(&run.profile_list);
            profile_touching_edges(run.piece_count, run.pieces, state->tolerances[3],
                                   run.face_list, &run.profile_list, &run.error);
            std::int32_t touching = 0, error = 0;
            if (run.profile_list != 0) kernel_list_length(&run.profile_list, &touching, &error);
            if (touching == 0) run.plain_links = 1;
        } else {
            run.error = 0;
        }
        state->flags |= SOLID_OP_GRID_ROAD;
    }
    // The pieces named the remembered entities only for the grid.
    run.pieces = nullptr;
    run.piece_count = 0;
    run.pieces_borrowed = false;
    if (status != 0) return status;
    if (cap_count > 0 && run.error == 0) {
        if (cap_count == 1) {
            std::int32_t type = 0;
            if (!solid_op_tag_live(state->result_body)) return SOLID_OP_NO_SHEET_TO_SEW;
            kernel_body_type(&state->result_body, &type, &run.error);
            if (type == KERNEL_SOLID) {
                session_failed_body = state->result_body;
                return SOLID_OP_NO_SHEET_TO_SEW;
            }
        }
        run.pieces = static_cast<std::int32_t*>(
            mem_alloc(static_cast<std::int32_t>(sizeof(std::int32_t))));
        run.pieces[0] = cap_face;
        run.piece_count = 1;
    }
    return 0;
}

// Families 300 and 400: the checks, then the tube, or the build along the path with the grid road
// when the grid is wanted or the build left an error. Answers the status.
message_code path_road(Run& run, const std::int32_t* lists) {
    solid_op_state* state = run.state;
    message_code status = 0;
    if (state->sub_kind == 300) {
        sweep_path_check(state, &run.skip_cap_split, &status);
    } else {
        tube_check(state, &status);
    }
    if (status != 0) return status;
    std::uint8_t grid = (state->flags & SOLID_OP_GRID_ROAD) != 0 ? 1 : 0;
    if (grid == 0) {
        const bool path_ready = (state->second_flags & SOLID_PATH_READY) == SOLID_PATH_READY;
        if (!path_ready || (state->first_flags & SOLID_PROFILE_ON_PATH) == 0) grid = 1;
        persistent_object* link = nullptr;
        kernel_tag paired = 0;
        if (grid != 0 && path_ready && state->first_lists != nullptr &&
            (body_entity_pair_find(state->first_lists, true, &link, &paired) ||
             body_entity_find(state->first_lists, true, &link)))
            grid = 0;
    }
    if (state->sub_kind == 400) return tube_road(run);

    const bool expand = (state->flags & SOLID_OP_PATH_EXPAND) != 0;
    if (expand) path_handles_expand(state);
    if (expand || grid == 0) {
        status = path_profile_prepare(run, lists);
        if (status != 0) return status;
        if (run.error == 0) {
            std::int32_t unused_count = 0;
            std::int32_t* unused = nullptr;
            solid_op_step_build(state, (state->second_flags & SOLID_PATH_REVERSE_FIRST) != 0,
                                (state->second_flags & SOLID_PATH_KEEP_BODIES) != 0,
                                &run.profile_list, &run.face_list, &unused_count, &unused,
                                &run.operation_status, &run.error);
        }
    }
    if (grid == 0 && run.error == 0) return 0;
    return grid_road(run);
}

}  // namespace

std::int32_t session_failed_body = 0;
std::int32_t session_failed_count = 0;
std::int32_t* session_failed_entities = nullptr;

void session_failed_entities_set(const std::vector<std::int32_t>& entities) {
    if (session_failed_entities != nullptr) mem_free(session_failed_entities);
    session_failed_entities = nullptr;
    session_failed_count = static_cast<std::int32_t>(entities.size());
    if (entities.empty()) return;
    session_failed_entities = static_cast<std::int32_t*>(
        mem_alloc(session_failed_count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::copy(entities.begin(), entities.end(), session_failed_entities);
}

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
    if (solid_sub_kind_is_group1(state->sub_kind) || solid_sub_kind_is_group2(state->sub_kind)) {
        *status = sweep_road(run, lists);
    } else if (state->sub_kind == 300 || state->sub_kind == 400) {
        *status = path_road(run, lists);
    } else {
        run.fail();
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "solid features of sub-kind %d are not made by this engine",
                          state->sub_kind);
    }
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
    if ((state->flags & SOLID_OP_GRID_ROAD) == 0 && run.skip_cap_split == 0) {
        cap_faces_split(state, &run.face_list, &run.piece_count, &run.pieces, status);
        if (*status != 0) return run.fail();
    }
    if (run.thin == 0) {
        if (run.plain_links != 0 || run.piece_count > 1)
            faces_link_plain(state);
        else if (state->sub_kind == 400)
            faces_link_by_path(state);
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
