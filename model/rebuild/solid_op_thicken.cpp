// The thickening of a thin solid feature: the swept sheet becomes a wall between the feature's two
// offsets, laid on the side its reference gives, and the faces of the wall are tied to the
// feature's node by face codes, so that later features and regenerations find the same faces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "archive/entries.h"
#include "curves/curves.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "services/features/kernel_outcomes.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"
#include "services/shared/vector_measure.h"

namespace {

// These sub kinds are held to a closed profile in solid_op_step_bound and get the start and end
// cap lists; 106 and 203 belong to them, 104 and 109 do not.
bool thicken_reference_bound(std::int32_t sub_kind) {
    return (sub_kind >= 105 && sub_kind <= 108) || sub_kind == 202 || sub_kind == 203;
}

// As in the two readers below, a failed query gives an empty vector, which callers cannot tell
// from an entity that has no such items.
std::vector<kernel_tag> thicken_body_edges(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_a(body, &count, &array) != 0) return {};
    return kernel_tags_taken(count, array);
}

std::vector<kernel_tag> thicken_body_faces(kernel_tag body) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_b(body, &count, &array) != 0) return {};
    return kernel_tags_taken(count, array);
}

std::vector<kernel_tag> thicken_edge_faces(kernel_tag edge) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_items_d(edge, &count, &array) != 0) return {};
    return kernel_tags_taken(count, array);
}

// The entities related to the tag of a kind below or above it, in walking order.
std::vector<kernel_tag> thicken_related(kernel_tag tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0, error = 0;
    kernel_entity_list_of_kind(&tag, &kind, &list, &count, &error);
    if (error != 0) return {};
    // The words are copied before the list is deleted, so callers get plain tags and have no
    // kernel list to release.
    std::vector<kernel_tag> related = solid_op_list_words(list);
    solid_op_tag_delete(&list);
    return related;
}

// The edge a coedge uses.
kernel_tag thicken_coedge_edge(kernel_tag coedge) {
    const std::int32_t kind = KERNEL_EDGE;
    std::int32_t edge = 0, error = 0;
    kernel_entry_139(&coedge, &kind, &edge, &error);
    // A failed query gives 0, which no live edge matches.
    return error == 0 ? edge : 0;
}

// The edges of the face's loop that uses the edge, in walking order from that edge on; none when
// no loop of the face uses it.
std::vector<kernel_tag> loop_edges_from(kernel_tag face, kernel_tag edge) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    if (kernel_entity_pair_get(face, &count, &array) != 0) return {};
    for (const kernel_tag loop : kernel_tags_taken(count, array)) {
        std::vector<kernel_tag> edges;
        // A coedge without a readable edge still adds a 0, so the places of the others in the loop
        // do not shift.
        for (const kernel_tag coedge : thicken_related(loop, KERNEL_COEDGE))
            edges.push_back(thicken_coedge_edge(coedge));
        const auto at = std::find(edges.begin(), edges.end(), edge);
        if (at == edges.end()) continue;
        // For loop edges {5, 6, 7, 8} and edge 7 the result is {7, 8, 5, 6}. Callers rely on the
        // given edge being at place 0 and on the rest following the loop.
        std::rotate(edges.begin(), at, edges.end());
        return edges;
    }
    return {};
}

// The largest own tolerance of the body's live edges (kernel units), 0 without edges.
double edges_largest_tolerance(kernel_tag body) {
    double largest = 0.0;
    // Dead edges and failed queries are passed over, so the result is a lower bound taken from the
    // edges that could be read.
    for (const kernel_tag edge : thicken_body_edges(body)) {
        if (!solid_op_tag_live(edge)) continue;
        double own = 0.0;
        std::int32_t error = 0;
        kernel_entry_194(&edge, &own, &error);
        if (error == 0) largest = std::max(largest, own);
    }
    return largest;
}

// Turns the sheet over when, at the first face whose surface holds the reference point, the
// face's normal points away from the reference direction by more than a right angle.
void sheet_orient(solid_op_state* state, double to_kernel) {
    double point[3] = {}, direction[3] = {};
    // Without a reference the sheet keeps the side it has.
    if (!thicken_reference(state, point, direction)) return;
    // The reference comes in model units, while the surface is queried in kernel units.
    for (double& value : point) value *= to_kernel;
    // The search moves on only when a query fails or gives no surface; the first face that answers
    // them all decides for the whole sheet and ends the loop.
    for (const kernel_tag face : thicken_body_faces(state->result_body)) {
        kernel_tag surface = 0;
        std::uint8_t face_sense = 1;
        if (kernel_entity_sense(face, &surface, &face_sense) != 0 || surface == 0) continue;
        double normal[3] = {}, foot[3] = {}, uv[2] = {}, distance = 0.0;
        std::int32_t defined = 0, error = 0;
        kernel_entry_112(&surface, point, normal, foot, uv, &distance, &defined, &error);
        if (error != 0) continue;
        std::int32_t kind = 0, surface_sense = 1;
        double origin[3] = {}, axis[3] = {}, first = 0.0, second = 0.0;
        kernel_entry_199(&surface, &kind, origin, axis, &first, &second, &surface_sense, &error);
        if (error != 0) continue;
        // The normal belongs to the surface, so it is reversed when face and surface disagree in
        // sense. The two flags have different types and are compared as true or false, not by
        // value.
        if ((face_sense != 0) != (surface_sense != 0))
            for (double& value : normal) value = -value;
        double measure = 0.0;
        vec3_measure(normal, direction, &measure);
        if (measure > SOLID_OP_ORIENTATION_THRESHOLD) (void)kernel_wrapper_156(state->result_body);
        return;
    }
}

// Position (from 0) of the tag in the words, -1 when absent.
std::int32_t thicken_position(const std::vector<std::int32_t>& words, std::int32_t tag) {
    // The first match counts when a tag occurs more than once.
    const auto at = std::find(words.begin(), words.end(), tag);
    return at == words.end() ? -1 : static_cast<std::int32_t>(at - words.begin());
}

// The first edge the two faces share, 0 when none.
kernel_tag faces_shared_edge(kernel_tag a, kernel_tag b) {
    // Faces that share nothing and a failed query both give 0, so callers need only one test.
    std::int32_t list = 0, count = 0;
    (void)kernel_ignore_errors(KERNEL_NOT_APPLICABLE, KERNEL_NOTHING_SHARED, 0);
    const std::int32_t error = kernel_wrapper_130(a, b, KERNEL_SHARED_ITEMS, &list, &count);
    if (error != 0) return 0;
    const std::vector<std::int32_t> shared = solid_op_list_words(list);
    solid_op_tag_delete(&list);
    return shared.empty() ? 0 : shared.front();
}

// Side faces numbered section by section; the codes in side-face order (0 for a face not coded).
struct ThickenNumbering {
    // Holds one entry for each side face at the same index, so a face that is passed over leaves a
    // 0 instead of moving the later codes up.
    std::vector<std::int32_t> codes;
    std::vector<kernel_tag> start_caps, end_caps;
};


}  // namespace

// Gathers what face_code_compute needs: the present profile and path entities and, when
// regenerating, the codes and entities of the build before. The inputs only point into arrays and
// a vector that this object owns, so they are valid no longer than the object itself.
FaceCodeSources::FaceCodeSources(const solid_op_state* state, const std::int32_t* lists) {
    mirror_entities_read(state, &first_list, &inputs.profile_count, &profile, &second_list,
                         &inputs.path_count, &path);
    inputs.profile = profile;
    inputs.path = path;
    inputs.lists = lists;
    if (state->regenerating == 1) {
        stored = solid_codes_get(object_ref(state->node, NODE_DEFINITION), SOLID_CODES_FACES);
        inputs.stored_count = static_cast<std::int32_t>(stored.size());
        // Points into the vector's own storage, so the vector must not change while the inputs are
        // in use.
        inputs.stored = stored.data();
        regeneration_codes_read(lists, &inputs.previous_profile_count, &previous_profile,
                                &inputs.previous_path_count, &previous_path);
        inputs.previous_profile = previous_profile;
        inputs.previous_path = previous_path;
    }
    // Set only for sub kind 300 on a build that is not a regeneration.
    inputs.hundreds = state->sub_kind == 300 && state->regenerating != 1 ? 1 : 0;
}

FaceCodeSources::~FaceCodeSources() {
    // Frees every array that is not null, so one that was never read has to be null here.
    for (std::int32_t* array : {profile, path, previous_profile, previous_path})
        if (array != nullptr) mem_free(array);
}

// The first link wins: a face that already has one keeps it. The cursor moves on only when a link
// is really set, so dead or linked faces leave no gap. With the cursor at 300, a linked face
// followed by a free one gives the free one 300 and leaves the cursor at 301.
void face_link_next(std::uint8_t advance, std::int32_t face, face_link_cursor* cursor) {
    if (!solid_op_tag_live(face)) return;
    std::int32_t record[3] = {};
    node_link_first_get(face, record);
    if (record[1] != 0) return;
    node_link_attribute_set(face, cursor->node, cursor->code, cursor->third);
    if (advance != 0) ++cursor->code;
}

void faces_link_caps(solid_op_state* state, std::int32_t start_list, std::int32_t end_list) {
    const struct {
        std::int32_t list;
        std::int32_t code;
    } caps[] = {{start_list, 1}, {end_list, 2}};
    // The cursor does not advance here, so all start faces share code 1 and all end faces code 2.
    // The caps go first because a face keeps the first link it gets.
    for (const auto& cap : caps) {
        face_link_cursor cursor{state->node, cap.code, 0};
        for (const kernel_tag face : solid_op_list_words(cap.list)) {
            std::int32_t entity_class = 0;
            if (kernel_entity_class(face, &entity_class) == 0 && entity_class == KERNEL_FACE)
                face_link_next(0, face, &cursor);
        }
    }
    faces_link_plain(state);
}

void regeneration_codes_read(const std::int32_t* lists, std::int32_t* first_count,
                             std::int32_t** first_values, std::int32_t* second_count,
                             std::int32_t** second_values) {
    std::int32_t* counts[2] = {first_count, second_count};
    std::int32_t** values[2] = {first_values, second_values};
    // Null lists or an empty one give count 0 and a null array. Otherwise the array is allocated
    // here and belongs to the caller, who releases it with mem_free, as the destructor of
    // FaceCodeSources does.
    for (std::size_t k = 0; k < 2; ++k) {
        *counts[k] = 0;
        *values[k] = nullptr;
        if (lists == nullptr) continue;
        const std::vector<std::int32_t> words = solid_op_list_words(lists[k]);
        if (words.empty()) continue;
        *counts[k] = static_cast<std::int32_t>(words.size());
        *values[k] = static_cast<std::int32_t*>(
            mem_alloc(*counts[k] * static_cast<std::int32_t>(sizeof(std::int32_t))));
        std::copy(words.begin(), words.end(), *values[k]);
    }
}

void mirror_entities_read(const solid_op_state* state, std::int32_t* first_list,
                          std::int32_t* first_count, std::int32_t** first_entities,
                          std::int32_t* second_list, std::int32_t* second_count,
                          std::int32_t** second_entities) {
    // Reads through two levels: the first word of the principal list is itself the tag of a list,
    // and the words of that one are the entities. The inner list's tag is returned even when it
    // holds nothing, while the array is allocated only for a list with words.
    const auto read = [](const body_list_mirror* mirror, std::int32_t* list, std::int32_t* count,
                         std::int32_t** entities) {
        *list = 0;
        *count = 0;
        *entities = nullptr;
        if (mirror == nullptr) return;
        const std::vector<std::int32_t> principal =
            solid_op_list_words(mirror->lists[SIX_LIST_PRINCIPAL]);
        if (principal.empty()) return;
        *list = principal.front();
        const std::vector<std::int32_t> words = solid_op_list_words(*list);
        if (words.empty()) return;
        *count = static_cast<std::int32_t>(words.size());
        *entities = static_cast<std::int32_t*>(
            mem_alloc(*count * static_cast<std::int32_t>(sizeof(std::int32_t))));
        std::copy(words.begin(), words.end(), *entities);
    };
    read(state->first_lists, first_list, first_count, first_entities);
    // Only these two sub kinds have a second set read; for the others a null mirror clears the
    // three outputs.
    if (state->sub_kind == 300 || state->sub_kind == 400)
        read(state->second_lists, second_list, second_count, second_entities);
    else
        read(nullptr, second_list, second_count, second_entities);
}

bool line_frame_read(std::int32_t handle, std::uint8_t second, double point[3],
                     double direction[3]) {
    // Takes the chord between the curve's ends as the line. From (0,0,0) to (3,4,0) the length is
    // 5 and the direction (0.6, 0.8, 0). The second flag chooses which end becomes the point but
    // does not turn the direction round.
    double start[3] = {}, end[3] = {};
    const entity_tag tag = static_cast<entity_tag>(handle);
    if (handle == 0 || curve_end_points_get(&tag, start, end) != 0) return false;
    double length = 0.0;
    for (std::int32_t k = 0; k < 3; ++k) {
        direction[k] = end[k] - start[k];
        length += direction[k] * direction[k];
    }
    length = std::sqrt(length);
    // Written as a negated comparison so that a length that is not a number fails too. A curve
    // whose ends meet is rejected here, before the division.
    if (!(length > SOLID_OP_LENGTH_TOLERANCE)) return false;
    for (std::int32_t k = 0; k < 3; ++k) {
        direction[k] /= length;
        point[k] = second != 0 ? end[k] : start[k];
    }
    return true;
}

// Gives the point and direction that decide the wall's side, in model units. With no extent,
// except for sub kind 300, they are the stored frame or plane; otherwise they come from the first
// profile entity. On false there is no reference and the outputs must not be used.
bool thicken_reference(const solid_op_state* state, double point[3], double direction[3]) {
    const bool group1 = solid_sub_kind_is_group1(state->sub_kind);
    const bool no_extent = std::fabs(state->extent[0]) < SOLID_OP_THICKNESS_TOLERANCE &&
                           std::fabs(state->extent[1]) < SOLID_OP_THICKNESS_TOLERANCE;
    if (no_extent && state->sub_kind != 300) {
        const double* from_point = group1 ? state->frame_point : state->plane_point;
        const double* from_direction = group1 ? state->frame_direction : state->plane_normal;
        std::copy(from_point, from_point + 3, point);
        std::copy(from_direction, from_direction + 3, direction);
        return true;
    }
    if (state->first_count <= 0 || state->first_handles == nullptr) return false;
    double along[3] = {};
    // The reverse flag means that the profile starts at the far end of its first line, so the
    // point is taken there.
    const std::uint8_t second = (state->first_flags & SOLID_PATH_REVERSE_FIRST) != 0 ? 1 : 0;
    if (!line_frame_read(state->first_handles[0], second, point, along)) return false;
    const double* about = group1 ? state->frame_direction : state->plane_normal;
    // The cross product of the line and the axis or normal, so the direction is square to both: a
    // line along (1,0,0) and a normal of (0,0,1) give (0,-1,0).
    direction[0] = along[1] * about[2] - along[2] * about[1];
    direction[1] = along[2] * about[0] - along[0] * about[2];
    direction[2] = along[0] * about[1] - along[1] * about[0];
    return true;
}

// Checks the request, turns the sheet, thickens it, then codes the faces of the wall and stores
// the codes. Problems end it early with the kernel lists deleted. Cap lists are made only for
// reference-bound sub kinds that reach the end; on the other ways out both stay 0.
void solid_op_step_bound(solid_op_state* state, const std::int32_t* lists, std::int32_t face_list,
                         std::int32_t profile_list, std::uint8_t plain_links,
                         double taper_vector[3], std::int32_t* start_caps, std::int32_t* end_caps,
                         message_code* status) {
    const bool bound = thicken_reference_bound(state->sub_kind);
    *status = 0;
    *start_caps = *end_caps = 0;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double t1 = state->thickness[0] * to_kernel;
    // The second offset is negated, so the sum of the two is the distance between the wall's
    // faces. With a unit factor of 1, thickness {2, -1} gives 2 + 1 = 3, while {2, 2} gives 0 and
    // is reported as cancelled without asking the kernel.
    const double t2 = -state->thickness[1] * to_kernel;
    if (std::fabs(t1 + t2) < SOLID_OP_LENGTH_TOLERANCE) {
        *status = kernel_outcome_code(KERNEL_THICKEN_CANCELLED, SOLID_OP_THICKEN_OPERATION,
                                      KERNEL_CHECK_OK);
        return;
    }
    if ((state->first_flags & SOLID_LIST_WALL_TAPER) != 0 &&
        std::fabs(state->taper_angle) >= SOLID_OP_LENGTH_TOLERANCE)
        for (std::int32_t k = 0; k < 3; ++k) taper_vector[k] = t1 - state->frame_direction[k] * t2;
    // The larger of the feature's tolerance and the loosest edge of the body: 0.01 with an edge at
    // 0.03 gives 0.03.
    const double gap =
        std::max(state->tolerances[3] * to_kernel, edges_largest_tolerance(state->result_body));
    // A reference-bound wall needs a closed profile. The body is recorded as the failed one and is
    // not thickened.
    if (bound && (state->first_flags & SOLID_LIST_CLOSED) == 0) {
        *status = SOLID_OP_THIN_PROFILE_OPEN;
        session_failed_body = state->result_body;
        return;
    }
    // Has to come before the thickening, since the side on which each signed offset lands depends
    // on how the sheet is turned.
    sheet_orient(state, to_kernel);

    (void)kernel_ignore_errors(KERNEL_THICKEN_FAILED, KERNEL_EDGE_KEPT, 947,
                               KERNEL_THICKEN_CANCELLED, 900, 939, 0);
    std::int32_t sources = 0, offsets = 0, problems = 0, kernel_status = 0;
    std::int32_t error = kernel_wrapper_243(state->result_body, t1, t2, SOLID_OP_THICKEN_OPTION,
                                            gap, SOLID_OP_THICKEN_SECOND_OPTION, &sources, &offsets,
                                            &problems, &kernel_status);
    // Status 17014 counts as a failure even without an error code, and error 947 is reported as a
    // failed thickening. The kernel status goes into the outcome only when there is no error.
    if (error != 0 || kernel_status == 17014) {
        if (error == 947) error = KERNEL_THICKEN_FAILED;
        *status = kernel_outcome_code(error, SOLID_OP_THICKEN_OPERATION,
                                      error != 0 ? KERNEL_CHECK_OK : kernel_status);
        solid_op_tag_delete(&sources);
        solid_op_tag_delete(&offsets);
        solid_op_tag_delete(&problems);
        return;
    }
    // The caller's status stays 0 on this way out.
    if (kernel_status != KERNEL_THICKEN_DONE) {
        // The wall stands, but not as asked: the problem entities are kept for the failure
        // display, and the faces get the cap codes and plain links only.
        const std::vector<std::int32_t> problem = solid_op_list_words(problems);
        if (!problem.empty()) session_failed_entities_set(problem);
        faces_link_caps(state, sources, offsets);
        solid_op_tag_delete(&sources);
        solid_op_tag_delete(&offsets);
        solid_op_tag_delete(&problems);
        return;
    }
    solid_op_tag_delete(&problems);
    // Without both lists a source face cannot be paired with its offset, so only the cap codes and
    // plain links are possible.
    if (!solid_op_tag_live(sources) || !solid_op_tag_live(offsets)) {
        faces_link_caps(state, sources, offsets);
        solid_op_tag_delete(&sources);
        solid_op_tag_delete(&offsets);
        return;
    }
    const std::vector<std::int32_t> side = solid_op_list_words(face_list);
    const std::vector<std::int32_t> profile = solid_op_list_words(profile_list);
    if (profile.empty() || plain_links != 0) {
        faces_link_caps(state, sources, offsets);
        solid_op_tag_delete(&sources);
        solid_op_tag_delete(&offsets);
        return;
    }

    // The two lists run in parallel: the offset at place k belongs to the source face at place k,
    // which the numbering and the caps below depend on.
    const std::vector<std::int32_t> source_faces = solid_op_list_words(sources);
    const std::vector<std::int32_t> offset_faces = solid_op_list_words(offsets);
    const auto side_count = static_cast<std::int32_t>(side.size());
    const std::int32_t sections = std::max(state->second_count, 1);
    // Without a profile count the side faces are divided evenly: 12 faces in 3 sections give 4
    // each. A remainder is dropped, so those faces keep code 0.
    const std::int32_t per_section =
        state->first_count != 0 ? state->first_count : side_count / sections;
    const FaceCodeSources codes_from(state, lists);
    ThickenNumbering numbering;
    numbering.codes.assign(side.size(), 0);
    std::vector<std::int32_t> handled;
    for (std::int32_t s = 0; s < sections; ++s) {
        for (std::int32_t i = 0; i < per_section; ++i) {
            // Section by section: with 4 faces to a section, face 1 of section 2 is at place 9.
            const std::int32_t at = s * per_section + i;
            if (at >= side_count) break;
            const kernel_tag face = side[static_cast<std::size_t>(at)];
            // A face that stands at several places is coded at the first one only; the later
            // places keep 0.
            if (!solid_op_tag_live(face) ||
                std::find(handled.begin(), handled.end(), face) != handled.end())
                continue;
            const std::int32_t k = thicken_position(source_faces, face);
            if (k < 0) continue;
            handled.push_back(face);
            const std::int32_t code = face_code_compute(codes_from.inputs, i, s);
            numbering.codes[static_cast<std::size_t>(at)] = code;
            // Each code opens a block of a hundred link numbers. For code 7 a free side face gets
            // 700, its offset 701, and the faces round it follow from 702.
            face_link_cursor cursor{state->node, code * 100, 0};
            face_link_next(1, face, &cursor);
            kernel_tag edge = 0;
            // The walk round the face needs a starting edge that can be found again: the profile's
            // own edge in the first section, and in later ones the edge shared with the same
            // profile entity's face one section back, so place 9 looks at place 5.
            if (s == 0) {
                if (i < static_cast<std::int32_t>(profile.size()))
                    edge = profile[static_cast<std::size_t>(i)];
            } else {
                edge = faces_shared_edge(face, side[static_cast<std::size_t>(at - per_section)]);
            }
            // Without that edge the side face keeps its own link and code, but the offset and the
            // faces round it get none from here.
            if (edge == 0 || !solid_op_tag_live(edge)) continue;
            if (k < static_cast<std::int32_t>(offset_faces.size()))
                face_link_next(1, offset_faces[static_cast<std::size_t>(k)], &cursor);
            // The numbers follow the loop from the starting edge, so beginning elsewhere would
            // give the same faces other codes. Side faces are left out because they have blocks of
            // their own, and a face met twice keeps its first number.
            for (const kernel_tag loop_edge : loop_edges_from(face, edge))
                for (const kernel_tag other : thicken_edge_faces(loop_edge))
                    if (std::find(side.begin(), side.end(), other) == side.end())
                        face_link_next(1, other, &cursor);
        }
    }
    if (bound) {
        // The caps of a reference-bound wall: the offset of each source face along the profile
        // starts it; the face two edges further round that face's loop ends it.
        for (const kernel_tag edge : profile) {
            for (const kernel_tag face : thicken_edge_faces(edge)) {
                const std::int32_t k = thicken_position(source_faces, face);
                if (k < 0 || k >= static_cast<std::int32_t>(offset_faces.size())) continue;
                numbering.start_caps.push_back(offset_faces[static_cast<std::size_t>(k)]);
                const std::vector<kernel_tag> round = loop_edges_from(face, edge);
                // Place 0 is the profile edge itself, so in a loop of four place 2 is the edge
                // opposite. Shorter loops of one or two edges have no such place and add no end
                // cap.
                if (round.size() > 2)
                    for (const kernel_tag across : thicken_edge_faces(round[2]))
                        if (across != face) {
                            numbering.end_caps.push_back(across);
                            break;
                        }
                // One source face for each profile edge is enough; faces that are not sources, or
                // have no offset, were passed over before this.
                break;
            }
        }
        // The list is created even when there are no tags, so the caller receives an empty list
        // instead of 0. Both lists are new and are not deleted here.
        const auto list_of = [](const std::vector<kernel_tag>& tags) {
            std::int32_t list = 0, error = 0;
            kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
            const std::int32_t append = 0, count = static_cast<std::int32_t>(tags.size());
            if (error == 0 && count > 0)
                kernel_list_tags_add(&list, &append, &count, tags.data(), &error);
            return list;
        };
        *start_caps = list_of(numbering.start_caps);
        *end_caps = list_of(numbering.end_caps);
    }
    solid_op_tag_delete(&sources);
    solid_op_tag_delete(&offsets);
    persistent_object* definition = object_ref(state->node, NODE_DEFINITION);
    // Stored in side-face order with the zeros kept. On the next regeneration FaceCodeSources
    // reads these same codes back as the stored ones.
    solid_codes_set(definition, SOLID_CODES_FACES, numbering.codes);
    // Done while codes_from still exists, because the profile array belongs to it.
    if (state->regenerating == 1 && state->sheet != nullptr && state->sheet->ready != 0)
        profile_handles_store(definition, codes_from.inputs.profile_count,
                              codes_from.inputs.profile);
}
