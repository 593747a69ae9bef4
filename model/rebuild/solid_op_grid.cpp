// The grid road of a path feature and the cap split of a swept sheet. Faces are recognised across
// a kernel operation by probe points: a point entity made on a face before the operation is looked
// for on the faces after it, so the faces of the sewn or closed body are known by the faces they
// came from.
#include <algorithm>
#include <vector>

#include "archive/entries.h"
#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/body_lists.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/features/kernel_outcomes.h"
#include "services/features/profile_queries.h"
#include "services/features/sheet_grids.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// Builds the body of a path feature by sewing a grid of sheets, and turns a swept sheet into a
// closed body by capping it. Both put point entities on the faces first, run the kernel operation,
// and then look for the faces that hold the points, because the tags from before cannot be relied
// on afterwards. A matched face leaves the pool of candidates, and what stays in the pool tells
// the caps or shows that the match was incomplete. Lists keep a 0 for a missing face, so an
// entry's position still says where the face came from.
constexpr std::int32_t GRID_MARK_TAG = 1;

// A body of 0 and a failed query both give no faces, so callers test only for an empty result.
std::vector<kernel_tag> grid_faces_of(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (body == 0 || kernel_entity_items_b(body, &count, &array) != 0) return {};
    return kernel_tags_taken(count, array);
}

std::int32_t grid_new_list() {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
    return list;
}

void grid_list_append(std::int32_t list, std::int32_t tag) {
    const std::int32_t append = 0, one = 1;
    std::int32_t error = 0;
    kernel_list_tags_add(&list, &append, &one, &tag, &error);
}

// The point of the surface at (u, v), false when the surface cannot be evaluated there.
bool probe_surface_point(kernel_tag surface, double u, double v, double point[3]) {
    // The second output is required by the call but not used here.
    double second[3] = {};
    (void)kernel_ignore_errors(KERNEL_NOT_APPLICABLE, 0);
    return kernel_wrapper_114(surface, u, v, 0, 0, 0, point, second) == 0;
}

// The kernel's error code is the answer here: an error means the point is not taken as lying on
// the face. The parameters and the distance are not looked at.
bool probe_on_face(kernel_tag face, const double point[3]) {
    double uv[2] = {}, distance = 0.0;
    std::int32_t error = 0;
    kernel_entry_108(&face, point, uv, &distance, &error);
    return error == 0;
}

// Takes the first face of the list that holds the probe out of it; 0 when none does.
kernel_tag probe_face_take(std::int32_t probe, std::vector<kernel_tag>* faces) {
    for (auto it = faces->begin(); it != faces->end(); ++it)
        if (face_contains_probe(probe, *it) != 0) {
            const kernel_tag face = *it;
            // Taking the face out keeps it from answering two probes. If an operation has merged
            // two faces into one, the first probe gets it and the second gets 0.
            faces->erase(it);
            return face;
        }
    return 0;
}

void probes_delete(std::vector<std::int32_t>* probes) {
    for (std::int32_t& probe : *probes) solid_op_tag_delete(&probe);
    probes->clear();
}

}  // namespace

// Makes a point entity that marks the face. A probe of 0 can come with an error of 0, for a dead
// face or a surface that cannot be evaluated at the fallback place, so callers must look at the
// probe as well as the error.
void face_probe_point(std::int32_t face, std::int32_t* probe, double point[3],
                      std::int32_t* error) {
    *probe = 0;
    *error = 0;
    if (!solid_op_tag_live(face)) return;
    kernel_tag surface = 0;
    std::int32_t sense = 0;
    (void)kernel_ignore_errors(KERNEL_NO_GEOMETRY, 0);
    *error = kernel_geometry_of_checked(face, &surface, &sense);
    if (*error != 0) return;
    double u[2] = {}, v[2] = {};
    *error = kernel_parameter_box_checked(face, u, v);
    if (*error != 0) return;
    // Points across the face's parameter box, from its middle on, until one lies on the face.
    bool found = false;
    for (std::int32_t k = 0; k < SOLID_OP_PROBE_TRIES && !found; ++k) {
        // The same factor serves u and v, so the tries walk along the diagonal of the box. For u
        // from 0 to 4 and v from 0 to 2 the first try is (2, 1); the next ones use 2, 3 and more
        // steps. The middle alone is not enough, since it may fall in a hole of the face.
        const double factor = k == 0 ? 0.5 : (k + 1) * SOLID_OP_PROBE_STEP;
        found = probe_surface_point(surface, u[0] + (u[1] - u[0]) * factor,
                                    v[0] + (v[1] - v[0]) * factor, point) &&
                probe_on_face(face, point);
    }
    if (!found) {
        // No try fell on the face: the surface's point at the fallback place, projected onto the
        // face.
        double on_surface[3] = {};
        if (!probe_surface_point(surface, u[0] + (u[1] - u[0]) * SOLID_OP_PROBE_FALLBACK,
                                 v[0] + (v[1] - v[0]) * SOLID_OP_PROBE_FALLBACK, on_surface))
            return;
        const double no_direction[3] = {};
        std::int32_t hits = 0, points = 0, parameters = 0;
        double parameter[2] = {};
        (void)kernel_ignore_errors(1014, 0);
        // When the projection fails the surface's own point is used, which may lie off the face; a
        // later search with that probe can then find nothing.
        if (kernel_wrapper_021(on_surface, face, 0, nullptr, nullptr, no_direction, &hits, &points,
                               &parameters, parameter, point) != 0)
            std::copy(on_surface, on_surface + 3, point);
        // All three results are handled as kernel tags and are released whether or not the
        // projection worked.
        for (std::int32_t* list : {&hits, &points, &parameters}) solid_op_tag_delete(list);
    }
    (void)kernel_ignore_errors(911, 0);
    *error = kernel_wrapper_033(point[0], point[1], point[2], probe);
}

std::uint8_t face_contains_probe(std::int32_t probe, std::int32_t face) {
    // After an operation either tag may be dead, and that counts as no match instead of an error.
    if (!solid_op_tag_live(probe) || !solid_op_tag_live(face)) return 0;
    double xyz[3] = {};
    std::int32_t error = 0;
    kernel_entry_195(&probe, nullptr, xyz, &error);
    return error == 0 && probe_on_face(face, xyz) ? 1 : 0;
}

void face_probe_add(std::int32_t face, std::int32_t list, std::int32_t* error) {
    std::int32_t probe = 0;
    double point[3] = {};
    // A dead face gives probe 0 without an error, and that 0 is appended and holds the place. A
    // failure appends nothing, so the list then falls behind the faces.
    face_probe_point(face, &probe, point, error);
    if (*error == 0) grid_list_append(list, probe);
}

// Sews the sheets of the grid into one body and lists its faces in cell order. plain_links is read
// as well as written: the caller sets it beforehand, and a nonzero value skips the probes and
// leaves face_list empty. result_body is set only by the sewing.
void sheet_grid_faces(const double tolerances[4], std::int32_t piece_count,
                      const std::int32_t* pieces, std::uint32_t first_flags,
                      std::int32_t second_count, const std::int32_t* second_handles,
                      std::uint32_t second_flags, std::uint8_t caps_wanted,
                      std::int32_t* result_body, std::int32_t* face_list, std::int32_t* cap_count,
                      std::int32_t* cap_face, std::uint8_t* plain_links, message_code* status) {
    *face_list = 0;
    *cap_count = 0;
    *cap_face = 0;
    *status = 0;
    std::int32_t rows = 0, columns = 0, build_status = 0;
    std::int32_t* grid = nullptr;
    std::int32_t* caps = nullptr;
    sheet_grid_build(tolerances, piece_count, pieces, first_flags, second_count, second_handles,
                     second_flags, caps_wanted, &rows, &columns, &grid, &caps, &build_status);
    if (build_status != 0) {
        *status = SOLID_OP_NO_SHEET_TO_SEW;
        return;
    }
    *face_list = grid_new_list();
    std::int32_t collected = grid_new_list();
    const std::int32_t cells = rows * columns;
    // A cell stands for one entry of the face list, so a sheet with several faces cannot be
    // matched cell by cell and the whole result goes over to plain links.
    for (std::int32_t k = 0; k < cells; ++k)
        if (grid[k] != 0 && grid_faces_of(grid[k]).size() > 1) *plain_links = 1;
    std::vector<std::int32_t> probes, cap_probes;
    // Collects one sheet for the sewing and, unless plain links are already chosen, marks its
    // first face with a probe. An error in making the probe becomes the status, which stops both
    // loops below.
    const auto take = [&](std::int32_t sheet, std::vector<std::int32_t>* into) {
        std::int32_t out = 0, count = 0, error = 0;
        const std::int32_t option = 0;
        kernel_entry_232(&sheet, &option, &out, &count, &error);
        if (count > 0) solid_op_tag_delete(&out);
        grid_list_append(collected, sheet);
        if (*plain_links != 0) return;
        std::int32_t probe = 0;
        double point[3] = {};
        if (error == 0) {
            const std::vector<kernel_tag> faces = grid_faces_of(sheet);
            face_probe_point(faces.empty() ? 0 : faces.front(), &probe, point, &error);
        }
        into->push_back(probe);
        *status = kernel_outcome_code(error, KERNEL_OPERATION_OK, KERNEL_CHECK_OK);
    };
    // Cell by cell, each column's rows in turn.
    for (std::int32_t k = 0; k < cells && *status == 0; ++k) {
        if (grid[k] == 0) {
            // An empty cell still takes a place: in a grid of 2 rows and 3 columns with cell 2
            // empty, the face list has 6 entries and its third is 0.
            if (*plain_links == 0) probes.push_back(0);
            continue;
        }
        take(grid[k], &probes);
    }
    for (std::size_t k = 0; k < SHEET_GRID_CAPS && caps_wanted != 0 && *status == 0; ++k) {
        if (caps[k] == 0) continue;
        // Counts the caps that the grid delivered, whether or not their faces are found again
        // after the sewing.
        ++*cap_count;
        take(caps[k], &cap_probes);
    }
    if (*status == 0 && solid_op_list_words(collected).empty()) *status = SOLID_OP_NO_SHEET_TO_SEW;
    if (*status == 0) {
        std::int32_t problems = 0, problem_count = 0, error = 0;
        std::uint8_t closed = 0;
        sheet_list_sew(collected, tolerances[0], 0, 1, result_body, &problems, &problem_count,
                       &closed, &error);
        solid_op_tag_delete(&problems);
        // The status is set before the clean-up below, so a failed sewing also deletes the sheets
        // it was given.
        if (error != 0) {
            // An unsewn sheet is no body of the feature: the grid road ends with the failure.
            msg_printf("the sheets of a path feature were not sewn (kernel error %d)\n", error);
            *status = kernel_outcome_code(error, KERNEL_OPERATION_OK, KERNEL_CHECK_OK);
        }
    }
    solid_op_tag_delete(&collected);
    if (*status != 0) {
        // What was made for the grid goes with the failure.
        for (std::int32_t k = 0; k < cells; ++k) solid_op_tag_delete(&grid[k]);
        for (std::size_t k = 0; k < SHEET_GRID_CAPS; ++k) solid_op_tag_delete(&caps[k]);
    }
    mem_free(grid);
    mem_free(caps);
    if (*plain_links == 0 && *status == 0) {
        std::vector<kernel_tag> remaining = grid_faces_of(*result_body);
        for (const std::int32_t probe : probes) {
            // The list gets 0 both for an empty cell and for a probe that no face holds any more.
            // Cells are matched before caps, so a face that holds probes of both goes to the cell.
            const kernel_tag face = probe == 0 ? 0 : probe_face_take(probe, &remaining);
            grid_list_append(*face_list, face);
        }
        for (const std::int32_t probe : cap_probes) {
            const kernel_tag face = probe_face_take(probe, &remaining);
            // With two caps found, the later one stays in cap_face.
            if (face != 0) *cap_face = face;
        }
        // A face that no probe claimed has no place in the list, so the numbering by cells is
        // given up for the plain links.
        if (!remaining.empty()) *plain_links = 1;
    }
    // The probes must outlive the matching above; they are deleted here on failure too.
    probes_delete(&probes);
    probes_delete(&cap_probes);
}

// Finds for each listed face one edge that lies closer than gap to a profile piece. A face without
// such an edge adds nothing, so the edge list may be shorter than the face list and its positions
// do not correspond to the faces.
void profile_touching_edges(std::int32_t piece_count, const std::int32_t* pieces, double gap,
                            std::int32_t face_list, std::int32_t* edge_list, std::int32_t* error) {
    *error = 0;
    *edge_list = grid_new_list();
    std::vector<bool> matched(static_cast<std::size_t>(std::max(piece_count, 0)), false);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const std::vector<std::int32_t> faces = solid_op_list_words(face_list);
    // Faces beyond the number of pieces are not looked at, since a piece can be matched only once.
    const std::size_t n =
        std::min(faces.size(), static_cast<std::size_t>(std::max(piece_count, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        if (faces[i] == 0 || kernel_entity_items_c(faces[i], &count, &array) != 0) continue;
        bool found = false;
        for (const kernel_tag edge : kernel_tags_taken(count, array)) {
            if (found) break;
            std::int32_t curve = 0, kind = 0, sense = 0;
            double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
            if (kernel_curve_query_checked(edge, 1, &curve, &kind, start, &t0, end, &t1, &sense) !=
                0)
                continue;
            double middle[3] = {};
            // The ends come from the kernel and are scaled by from_kernel before the distance to
            // the piece is measured. The point is built from the two ends alone, so for a curved
            // edge it need not lie on the curve.
            for (std::int32_t k = 0; k < 3; ++k)
                middle[k] = (start[k] + end[k]) * SOLID_OP_MIDPOINT_FACTOR * from_kernel;
            for (std::int32_t p = 0; p < piece_count; ++p) {
                if (matched[static_cast<std::size_t>(p)]) continue;
                double distance = 0.0;
                std::int32_t failed = 0;
                point_entity_distance(static_cast<std::uint32_t>(pieces[p]), middle, &distance,
                                      &failed);
                // A failed distance ends the search at once; edge_list then holds the edges found
                // so far and still has to be released by the caller.
                if (failed != 0) {
                    *error = failed;
                    return;
                }
                if (distance < gap) {
                    // The piece is used up, so two faces cannot both claim it; the face also stops
                    // here with its first matching edge.
                    matched[static_cast<std::size_t>(p)] = true;
                    grid_list_append(*edge_list, edge);
                    found = true;
                    break;
                }
            }
        }
    }
}

void profile_first_items(std::int32_t profile_list, std::int32_t* face_list) {
    *face_list = grid_new_list();
    for (const kernel_tag entity : solid_op_list_words(profile_list)) {
        std::int32_t count = 0;
        kernel_tag* array = nullptr;
        // An entity without items, or one that cannot be queried, still gets an entry, so the n-th
        // tag of the new list belongs to the n-th profile entity.
        kernel_tag first = SOLID_OP_EMPTY_TAG;
        if (kernel_entity_items_d(entity, &count, &array) == 0 && count > 0) first = array[0];
        if (array != nullptr) mem_free(array);
        grid_list_append(*face_list, first);
    }
}

void cap_faces_split(solid_op_state* state, std::int32_t* face_list, std::int32_t* piece_count,
                     std::int32_t** pieces, message_code* status) {
    *status = 0;
    std::int32_t type = 0;
    if (state->result_body == 0 || kernel_body_type_checked(state->result_body, &type) != 0 ||
        type != KERNEL_SHEET || state->solid_expected == 0)
        return;
    // The caller's array must be null or come from mem_alloc. It is dropped before the sub-kind is
    // tested, so an early return below also leaves no pieces.
    if (*pieces != nullptr) mem_free(*pieces);
    *pieces = nullptr;
    *piece_count = 0;
    const bool families = solid_sub_kind_is_group1(state->sub_kind) ||
                          solid_sub_kind_is_group2(state->sub_kind) || state->sub_kind == 400;
    bool path_goes = false;
    if (state->sub_kind == 300) {
        const bool closed_either = ((state->first_flags | state->second_flags) & 0x8) != 0;
        // Bit 0x4 must be set in exactly one of the two flag words: with 0xC and 0 the path goes
        // on, with 0xC and 0x4 it does not, although bit 0x8 is set in both cases.
        const bool four_once =
            ((state->first_flags & 0x4) != 0) != ((state->second_flags & 0x4) != 0);
        path_goes = closed_either && four_once;
    }
    if (!families && !path_goes) return;
    message_code created = 0;
    // The capping is a trial: the mark allows the model to be put back if the result is not
    // usable. Without a mark nothing is tried and the status stays 0.
    const std::int32_t mark = checkpoint_create(GRID_MARK_TAG, nullptr, &created);
    if (created != 0) return;
    std::vector<std::int32_t> probes;
    for (const kernel_tag face : solid_op_list_words(*face_list)) {
        std::int32_t probe = 0, error = 0;
        double point[3] = {};
        // The probes have to be made before the capping. Its error is not passed on, and a probe
        // of 0 keeps the place of its face.
        face_probe_point(face, &probe, point, &error);
        probes.push_back(probe);
    }
    const std::vector<kernel_tag> body_faces = grid_faces_of(state->result_body);
    std::int32_t listed = grid_new_list();
    for (const kernel_tag face : body_faces) grid_list_append(listed, face);
    const std::int32_t option = 0;
    std::int32_t bodies = 0, count = 0, made_caps = 0, error = 0;
    kernel_entry_071(&listed, &option, &bodies, &count, &made_caps, &error);
    solid_op_tag_delete(&listed);
    solid_op_tag_delete(&made_caps);
    bool done = false;
    if (error == 0 && count == 1) {
        kernel_tag closed = solid_op_list_words(bodies).front();
        solid_op_tag_delete(&bodies);
        const std::int32_t check = 0;
        std::int32_t codes = 0, entities = 0, places = 0, faults = 0;
        kernel_entry_017(&closed, &check, &check, &check, &codes, &entities, &places, &faults,
                         &error);
        for (std::int32_t* list : {&codes, &entities, &places}) solid_op_tag_delete(list);
        std::vector<kernel_tag> remaining = grid_faces_of(closed);
        // Three faces are the least for one side with a cap at either end; fewer, or a fault found
        // by the check, undo the capping.
        if (error == 0 && faults == 0 && remaining.size() >= 3) {
            state->result_body = closed;
            const std::int32_t sides = grid_new_list();
            for (std::int32_t& probe : probes) {
                // Side faces are taken out in the old list's order, with 0 for one not found
                // again, so the new list can replace the old one position by position.
                grid_list_append(sides, probe == 0 ? 0 : probe_face_take(probe, &remaining));
                solid_op_tag_delete(&probe);
            }
            solid_op_tag_delete(face_list);
            *face_list = sides;
            // What is left are the caps: of two, the one nearer the chosen end of the first
            // profile entity is the piece.
            kernel_tag piece = 0;
            if (remaining.size() >= 2 && state->first_count > 0) {
                double start[3] = {}, end[3] = {};
                const entity_tag first = static_cast<entity_tag>(state->first_handles[0]);
                (void)curve_end_points_get(&first, start, end);
                const double* chosen =
                    (state->first_flags & SOLID_PATH_REVERSE_FIRST) != 0 ? end : start;
                double best = 0.0;
                for (std::size_t k = 0; k < 2; ++k) {
                    double box[6] = {};
                    std::int32_t box_error = 0;
                    // The box holds the three low coordinates and then the three high ones, so
                    // (box[i] + box[i + 3]) / 2 is its middle.
                    kernel_entry_094(&remaining[k], box, &box_error);
                    double d = 0.0;
                    for (std::int32_t i = 0; i < 3; ++i) {
                        const double mid = (box[i] + box[i + 3]) / 2 - chosen[i];
                        d += mid * mid;
                    }
                    // The first cap is taken whatever its distance and the second only if strictly
                    // nearer. For squared distances 1 and 101 the first stays, and a tie keeps it
                    // too.
                    if (piece == 0 || d < best) {
                        piece = remaining[k];
                        best = d;
                    }
                }
            } else if (remaining.size() == 1) {
                // A single face left over is the piece without any measuring. Two or more with no
                // first profile entity give no piece at all.
                piece = remaining.front();
            }
            if (piece != 0) {
                *pieces = static_cast<std::int32_t*>(
                    mem_alloc(static_cast<std::int32_t>(sizeof(std::int32_t))));
                (*pieces)[0] = piece;
                *piece_count = 1;
            }
            done = true;
        } else {
            *status = checkpoint_rollback(mark, nullptr);
            probes_delete(&probes);
            (void)checkpoint_release_through(mark, nullptr);
            // This return comes before the SOLID_OP_CAPS_SPLIT flag is set, and face_list still is
            // the list the caller passed in.
            return;
        }
    }
    if (!done) {
        solid_op_tag_delete(&bodies);
        const message_code rolled = checkpoint_rollback(mark, nullptr);
        // A rollback that succeeds leaves the status 0, so to the caller a capping that did not
        // work is not a failure.
        if (rolled != 0) *status = rolled;
    }
    probes_delete(&probes);
    (void)checkpoint_release_through(mark, nullptr);
    state->flags |= SOLID_OP_CAPS_SPLIT;
}
