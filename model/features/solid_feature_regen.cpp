// The regeneration of a solid feature: its state taken over or set up, its frame oriented and its
// extent computed by sub-kind, the engine run with the body lists of the last run (so the faces
// keep their codes), the body checked, and the results written back; the state and the lists are
// released on every path, also when an error unwinds.
#include "model/features/solid_feature_regen.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "archive/entries.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "model/features/body_records.h"
#include "model/features/solid_feature_create.h"
#include "model/nodes/entity_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/profile_extents.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/features/engine_bodies.h"
#include "services/features/solid_checks.h"
#include "services/shared/vector_measure.h"

namespace {

// The code of the principal entities in a body record's selection.
constexpr std::int32_t REGEN_PRINCIPAL_CODE = 1;

persistent_object* regen_definition(persistent_object* node) {
    return object_ref(node, NODE_DEFINITION);
}

// A new integer kernel list holding the words.
std::int32_t regen_list_of(const std::vector<std::int32_t>& words) {
    // An empty input still gives a list, because the added and removed lists start empty and are
    // appended to later. The caller owns the result and deletes it with solid_op_tag_delete.
    std::int32_t list = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_INTS, &list, &error);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(words.size());
    if (error == 0 && count > 0) kernel_list_ints_add(&list, &append, &count, words.data(), &error);
    return list;
}

// Copies the handles out of the record's principal block, so the result stays valid after the
// definition's record is replaced. A null record leaves the block null too, so the loop relies on
// value_block_count accepting null.
std::vector<std::int32_t> regen_principal_handles(const persistent_object* record) {
    std::vector<std::int32_t> handles;
    const persistent_object* block =
        record == nullptr ? nullptr : object_ref(record, BODY_RECORD_PRINCIPAL);
    for (std::int32_t k = 0; k < value_block_count(block); ++k)
        handles.push_back(static_cast<std::int32_t>(value_block_elements(block)[k]));
    return handles;
}

// Appends to the list the entities of the first vector that the second lacks, in their original
// order: 7, 8, 9 against 8 appends 7 and 9. Nothing is added when none is missing.
void regen_append_missing(std::int32_t list, const std::vector<std::int32_t>& from,
                          const std::vector<std::int32_t>& against) {
    std::vector<std::int32_t> missing;
    for (const std::int32_t entity : from)
        if (std::find(against.begin(), against.end(), entity) == against.end())
            missing.push_back(entity);
    const std::int32_t append = 0, count = static_cast<std::int32_t>(missing.size());
    std::int32_t error = 0;
    if (count > 0) kernel_list_ints_add(&list, &append, &count, missing.data(), &error);
}

// What one regeneration holds: the four lists and the state, released when it ends however it
// ends (an error unwinds through it as well).
struct Regeneration {
    persistent_object* definition;
    // Stays null until a state is taken over or allocated, which tells the destructor whether
    // there is one to release.
    solid_op_state* state = nullptr;
    bool owned = false;  // the state was set up for this regeneration
    std::int32_t lists[REGEN_LISTS] = {};

    explicit Regeneration(persistent_object* d) : definition(d) {}
    // The contents of the state are released and the definition detached for a taken-over state as
    // well; only the memory of the structure depends on ownership. Detaching comes before the
    // memory is freed, so the definition is not left pointing at a dead state.
    ~Regeneration() {
        solid_body_lists(REGEN_LISTS_DELETE, definition, lists);
        if (state == nullptr) return;
        solid_op_state_release(SOLID_OP_RELEASE_BOTH, 1, nullptr, state);
        solid_op_state_detach(definition);
        // A state taken over from the definition belongs to whoever kept it there.
        if (owned) {
            // The state was built by placement new in memory from mem_alloc, so its destructor is
            // called by hand and the memory returned to the same heap; a plain delete would not
            // match.
            state->~solid_op_state();
            mem_free(state);
        }
    }
    // A copy would release the same lists and state a second time.
    Regeneration(const Regeneration&) = delete;
    Regeneration& operator=(const Regeneration&) = delete;
};

double regen_distance(const double a[3], const double b[3]) {
    double measure = 0.0;
    vec3_measure(a, b, &measure);
    return measure;
}

// The unit vector from a to b, left as it is when it is no longer than the snap tolerance.
void regen_unit_from(const double a[3], const double b[3], double out[3]) {
    for (std::int32_t k = 0; k < 3; ++k) out[k] = b[k] - a[k];
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A vector this short is almost zero and measures about 1 from any unit direction, below the
    // threshold of regen_points_apart. A reference lying at the origin therefore does not turn the
    // feature round.
    if (length <= SOLID_SNAP_TOLERANCE) return;
    for (std::int32_t k = 0; k < 3; ++k) out[k] /= length;
}

// For unit vectors the measure is the length of the chord between their tips: 0 when they agree,
// the square root of 2 at a right angle, 2 when opposite. A right angle itself does not count as
// apart.
bool regen_points_apart(const double u[3], const double direction[3]) {
    double measure = 0.0;
    vec3_measure(u, direction, &measure);
    return measure > SOLID_MEASURE_THRESHOLD;
}

}  // namespace

// Gives 1 when the regeneration has to leave the node alone. For a node that passes the first
// test, the marks are looked up on the entities it lists and one marked entity is enough; the
// node's own chain is consulted only otherwise.
std::uint8_t solid_regenerate_blocked(persistent_object* node) {
    if (object_has_link19_not_t8(node)) {
        std::int32_t count = 0;
        std::uint32_t* handles = nullptr;
        node_entity_list_kind2(node, &count, &handles);
        bool marked = false;
        for (std::int32_t k = 0; k < count && !marked; ++k)
            marked = node_chain_mark_find(handle_to_object(handles[k])) == 1;
        // The handle array belongs to this function once it is filled, so it is freed before
        // either result is returned.
        if (handles != nullptr) mem_free(handles);
        return marked ? 1 : 0;
    }
    return node_chain_mark_find(node) == 1 ? 1 : 0;
}

void solid_body_lists(std::int32_t mode, persistent_object* definition,
                      std::int32_t lists[REGEN_LISTS]) {
    // Making overwrites the four tags without deleting what they held, so it needs an empty array.
    // Any other mode deletes all four.
    if (mode == REGEN_LISTS_MAKE) {
        lists[REGEN_PROFILE_LIST] =
            regen_list_of(regen_principal_handles(object_ref(definition, SOLID_SECOND_BODY)));
        lists[REGEN_PATH_LIST] =
            regen_list_of(regen_principal_handles(object_ref(definition, SOLID_FIRST_BODY)));
        // These two are filled only by solid_bodies_reuse; with a newly set-up state they stay
        // empty and no identities change.
        lists[REGEN_ADDED_LIST] = regen_list_of({});
        lists[REGEN_REMOVED_LIST] = regen_list_of({});
        return;
    }
    for (std::int32_t k = 0; k < REGEN_LISTS; ++k) solid_op_tag_delete(&lists[k]);
}

// Replaces the definition's body records by those made from the mirror and reports the difference.
// The principal entities are read before and after: going from 1, 2, 3 to 2, 3, 4 puts 1 in the
// removed list and 4 in the added one.
void solid_bodies_reuse(persistent_object* node, std::int32_t added, std::int32_t removed,
                        message_code* status) {
    *status = 0;
    persistent_object* definition = regen_definition(node);
    std::int32_t before = 0;
    body_entities_by_kind_pair(REGEN_PRINCIPAL_CODE, definition, &before);
    const std::vector<std::int32_t> old_entities = solid_op_list_words(before);
    solid_op_tag_delete(&before);
    const struct {
        std::int32_t word;
        std::int32_t kind;
    } records[] = {{SOLID_SECOND_BODY, SOLID_OP_PROFILE_LIST},
                   {SOLID_FIRST_BODY, SOLID_OP_PATH_LIST}};
    for (const auto& record : records) {
        persistent_object* made = body_entity_list_from_mirror(record.kind, node, definition);
        if (made == nullptr) continue;  // the old record stays where the mirror yields none
        // The identities are moved while the definition still refers to the old record; after the
        // next line that record could no longer be reached from here.
        identities_transfer(1, node, object_ref(definition, record.word));
        object_ref_set(definition, record.word, made);
    }
    std::int32_t after = 0;
    body_entities_by_kind_pair(REGEN_PRINCIPAL_CODE, definition, &after);
    const std::vector<std::int32_t> new_entities = solid_op_list_words(after);
    solid_op_tag_delete(&after);
    regen_append_missing(removed, old_entities, new_entities);
    regen_append_missing(added, new_entities, old_entities);
}

// Sets the frame of the attached state, and for 105 and 106 the raw extent up to the references.
// It must run before solid_extent_prepare, which extends that raw extent. A definition without a
// state is left untouched with status 0.
void solid_frame_orient(persistent_object* node, std::int32_t, std::int32_t lists[REGEN_LISTS],
                        message_code* status) {
    *status = 0;
    persistent_object* definition = regen_definition(node);
    solid_op_state* state = solid_op_state_of(definition);
    if (state == nullptr) return;
    const std::int32_t sub_kind = state->sub_kind;
    // The stored frame in model units.
    double origin[3], direction[3];
    solid_stored_frame_get(definition, origin, direction);
    bool decision = false;
    if (sub_kind == 101) {
        // The feature keeps no orientation of its own: the stored frame is turned round when the
        // working direction points away from it.
        const double dot = direction[0] * state->frame_direction[0] +
                           direction[1] * state->frame_direction[1] +
                           direction[2] * state->frame_direction[2];
        // With a stored direction of (0, 0, 1) and a working one of (0, 0, -1) the dot product is
        // -1, so the stored direction is copied and then negated. Perpendicular directions give 0
        // and are not turned.
        const bool flip = dot < SOLID_ORIENTATION_THRESHOLD;
        std::copy(origin, origin + 3, state->frame_point);
        std::copy(direction, direction + 3, state->frame_direction);
        if (flip)
            for (double& value : state->frame_direction) value = -value;
    }
    std::uint32_t edge = 0;
    double frame_point[3], frame_direction[3];
    message_code frame_status = 0;
    // A frame the node itself supplies replaces the one set so far, including the turned one of
    // 101. For 105 and 106 it is replaced in turn by the stored frame below.
    if (feature_frame_get(node, &edge, frame_point, frame_direction, &frame_status) == 1 &&
        frame_status == 0) {
        std::copy(frame_point, frame_point + 3, state->frame_point);
        std::copy(frame_direction, frame_direction + 3, state->frame_direction);
        decision = false;
    }
    if (sub_kind == 102 || sub_kind == 103 || sub_kind == 107 || sub_kind == 108) {
        // The direction turns round only for a path list that exists but is empty, with an end
        // below the start, as in 0 to -10. An entity in the path list prevents it.
        const std::vector<std::int32_t> path = solid_op_list_words(lists[REGEN_PATH_LIST]);
        if (lists[REGEN_PATH_LIST] != 0 && path.empty() && state->extent[1] < state->extent[0])
            decision = true;
    }
    if (sub_kind == 105) {
        // Frame and plane both go back to the stored frame before the state is handed to
        // solid_reference_point, so values from an earlier run do not reach it.
        std::copy(origin, origin + 3, state->frame_point);
        std::copy(direction, direction + 3, state->frame_direction);
        std::copy(origin, origin + 3, state->plane_point);
        std::copy(direction, direction + 3, state->plane_normal);
        kernel_tag target = 0;
        std::int32_t count = 0;
        double point[3] = {};
        std::uint8_t reversed = 0;
        solid_reference_point(0, state->referenced_nodes[0], state, &target, &count, point,
                              &reversed, status);
        if (*status != 0) return;
        const std::int16_t side =
            static_cast<std::int16_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
        if (side == 1) {
            if (count > 1)
                state->options |= SOLID_OPTION_OTHER_BODY;
            else
                state->options &= ~SOLID_OPTION_OTHER_BODY;
        }
        state->extent[0] = 0.0;
        // The distance carries no sign, so the side on which the reference lies must go into the
        // direction. A face 20 along the direction gives 0 to 20; a box diagonal of 13 later makes
        // that 33.
        state->extent[1] = regen_distance(origin, point);
        double u[3];
        regen_unit_from(origin, point, u);
        // A reference at z = -20, seen from the origin with direction (0, 0, 1), gives the unit
        // vector (0, 0, -1) and a measure of 2, so the direction is turned. The inversion below
        // needs both the option and a reversed reference.
        decision = regen_points_apart(u, state->frame_direction);
        if ((state->options & SOLID_OPTION_INVERT_105) != 0 && reversed != 0) decision = !decision;
    }
    if (sub_kind == 106) {
        std::copy(origin, origin + 3, state->frame_point);
        std::copy(direction, direction + 3, state->frame_direction);
        std::copy(origin, origin + 3, state->plane_point);
        std::copy(direction, direction + 3, state->plane_normal);
        double p1[3] = {}, p2[3] = {};
        kernel_tag target = 0;
        std::int32_t count = 0;
        std::uint8_t reversed = 0;
        solid_reference_point(1, state->referenced_nodes[0], state, &target, &count, p1, &reversed,
                              status);
        if (*status != 0) return;
        // The first call received the state and may have changed the normal, so the second starts
        // again from the stored one.
        std::copy(direction, direction + 3, state->plane_normal);
        solid_reference_point(1, state->referenced_nodes[1], state, &target, &count, p2, &reversed,
                              status);
        if (*status != 0) return;
        const double d1 = regen_distance(origin, p1), d2 = regen_distance(origin, p2);
        if (std::fabs(d2) < d1) {
            // The references change places together with their distances, so the first one stays
            // the bound at the start, which solid_extent_from_boxes extends backwards. Distances
            // of 30 and 12 become an extent from 12 to 30.
            std::swap(state->referenced_nodes[0], state->referenced_nodes[1]);
            state->extent[0] = d2;
            state->extent[1] = d1;
        } else {
            state->extent[0] = d1;
            state->extent[1] = d2;
        }
        double u[3];
        regen_unit_from(p1, p2, u);
        decision = regen_points_apart(u, state->frame_direction);
    }
    if (sub_kind == 202 && state->referenced_nodes[0] != nullptr) {
        std::uint32_t end = 0;
        if (node_end_link_get(state->referenced_nodes[0], &end) != 0 && end != 0)
            state->options |= SOLID_OPTION_OTHER_BODY;
    }
    // The one place where the decision is applied. A 101 cannot arrive here with it set, so its
    // own turn above is not undone.
    if (decision)
        for (double& value : state->frame_direction) value = -value;
}

// Stores the results of a successful run in the node and its definition. It reads the state
// through the definition, so it has to come before the state is detached.
void solid_state_write_back(persistent_object* node, message_code* status) {
    *status = 0;
    persistent_object* definition = regen_definition(node);
    solid_op_state* state = solid_op_state_of(definition);
    if (state == nullptr) return;
    // The value counts from zero: 0 is group 1 and 1 is group 2. Sub-kinds 300 and 400 give 2 and
    // 3 and skip both the reference and the direction steps.
    const std::int32_t group = solid_sub_kind_group(state->sub_kind);
    // The references count as changed when their number differs.
    std::int32_t stored = 0;
    persistent_object* stored_pair[2] = {};
    solid_feature_reference_nodes(node, &stored, stored_pair);
    const std::int32_t held = (state->referenced_nodes[0] != nullptr ? 1 : 0) +
                              (state->referenced_nodes[1] != nullptr ? 1 : 0);
    if (stored != held && (group == 0 || group == 1)) {
        std::vector<std::int32_t> entities;
        for (std::int32_t k = 0; k < stored; ++k)
            entities.push_back(static_cast<std::int32_t>(object_to_handle(stored_pair[k])));
        // The old links are handed over by handle while they are still the stored references; only
        // then are the state's references set in their place.
        std::int32_t list = regen_list_of(entities);
        link_dependents_update_list(2, list, node);
        solid_op_tag_delete(&list);
        solid_feature_references_set(node, 2, state->referenced_nodes);
    }
    if (group == 1) {
        double stored_direction[3];
        // A double takes two words of the object, so the three components lie two words apart.
        for (std::int32_t k = 0; k < 3; ++k)
            stored_direction[k] = object_double(definition, SOLID_DIRECTION + 2 * k);
        solid_direction_check(node, stored_direction, state->frame_direction, status);
        // A direction that fails the check returns before the flags and the state are stored.
        if (*status != 0) return;
    }
    object_word_set(
        definition, SOLID_FLAGS_A,
        object_word(definition, SOLID_FLAGS_A) | (state->options & SOLID_OPTION_OTHER_BODY));
    solid_op_state_store(node);
}

// Clearing the reuse bit along with the link makes the next regeneration set up a new state. The
// detached state is not freed here.
void solid_state_detach(persistent_object* node) {
    persistent_object* definition = regen_definition(node);
    if (definition == nullptr) return;
    object_word_set(definition, SOLID_FLAGS_B,
                    object_word(definition, SOLID_FLAGS_B) & ~SOLID_OP_REUSE_STATE);
    solid_op_state_detach(definition);
}

void solid_body_identities_update(persistent_object* node, std::int32_t added,
                                  std::int32_t removed) {
    if (node == nullptr) return;
    const std::uint32_t handle = model_object_handle_checked(node);
    const auto tie = [&](std::int32_t list, bool tied) {
        for (const std::int32_t word : solid_op_list_words(list)) {
            const auto entity = static_cast<std::uint32_t>(word);
            // An entity may have been deleted since its handle was listed, so dead handles are
            // passed over like the list value 0.
            if (entity == 0 || handle_to_object(entity) == nullptr) continue;
            persistent_object* owner = node_from_entity_chain(entity);
            // An entity without an owning node is tied by an attachment to this node's handle.
            // Asking first keeps a repeated update from adding it twice or removing what is not
            // there.
            if (owner == nullptr) {
                const bool attached = attachment_has(handle, entity) != 0;
                if (tied && !attached) attachment_add(handle, entity);
                if (!tied && attached) attachment_remove(handle, entity);
                continue;
            }
            const bool one_ended = class_is_a(owner->class_id, link_one_ended_class()) != 0;
            const bool two_ended = class_is_a(owner->class_id, link_two_ended_class()) != 0;
            if (!one_ended && !two_ended) continue;
            // The address of the list word inside the owner is taken, because the list functions
            // may have to change the word itself.
            std::uint32_t* referrers =
                &object_words(owner)[one_ended ? LINK_ONE_REFERRERS : LINK_TWO_REFERRERS];
            object_barrier(owner);
            if (tied)
                object_list_find_or_append(node, referrers);
            else
                object_list_find_remove(link_entry_matches_node, node, referrers);
        }
    };
    // Removal goes first, so a link that loses one entity and gains another in the same run still
    // ends up listing the node.
    tie(removed, false);
    tie(added, true);
}

// Runs the steps in a fixed order: state, frame, extent, engine, body check, then the node. Each
// step returns on a failing status and the local Regeneration cleans up. The node receives its new
// body only after the check, so a failed run leaves the old one in place.
void solid_feature_regenerate(persistent_object* node, message_code* status) {
    *status = 0;
    if (solid_regenerate_blocked(node) != 0) return;
    persistent_object* definition = regen_definition(node);
    if (definition == nullptr || class_is_solid_feature(definition->class_id) == 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "node %u is regenerated as a solid feature but is none", object_id(node));
    node_length_check(node);
    // Constructed before the lists are made, so an error raised at any later step still releases
    // what exists by then.
    Regeneration run(definition);
    solid_body_lists(REGEN_LISTS_MAKE, definition, run.lists);
    std::int32_t reuse = 0;
    solid_op_state* kept = solid_op_state_of(definition);
    if ((object_word(definition, SOLID_FLAGS_B) & SOLID_OP_REUSE_STATE) != 0 && kept != nullptr) {
        // Recorded before solid_bodies_reuse can fail, so the state is released on that path too;
        // it stays unowned and its memory is not freed.
        run.state = kept;
        solid_bodies_reuse(node, run.lists[REGEN_ADDED_LIST], run.lists[REGEN_REMOVED_LIST],
                           status);
        // The bit is cleared before the status is looked at, since the state is released and
        // detached either way and cannot be reused again.
        object_word_set(definition, SOLID_FLAGS_B,
                        object_word(definition, SOLID_FLAGS_B) & ~SOLID_OP_REUSE_STATE);
        reuse = 1;
        if (*status != 0) return;
    } else {
        void* memory = mem_alloc(static_cast<std::int32_t>(sizeof(solid_op_state)));
        run.state = new (memory) solid_op_state{};
        // Ownership is noted before the setup, so an error inside it still frees the memory. The
        // state is attached first because solid_op_state_setup receives only the node and has to
        // find the state through it.
        run.owned = true;
        solid_op_state_attach(definition, run.state);
        solid_op_state_setup(node);
    }
    solid_op_state* state = run.state;
    state->regenerating = 1;
    if (state->sheet != nullptr) state->sheet->regenerating = 1;

    if (state->sub_kind != 400) solid_frame_orient(node, reuse, run.lists, status);
    if (*status != 0) return;
    double set_aside = 0.0;
    solid_extent_prepare(state, &set_aside, status);
    if (*status != 0) return;
    solid_op_run(state, run.lists, status);
    if (*status != 0) return;
    // For group 1, solid_extent_prepare may have moved this distance out of the state, so the
    // engine ran without it. It is put back here for the write-back; a distance below the zero
    // tolerance counts as none.
    if (std::fabs(set_aside) >= SOLID_ZERO_TOLERANCE) state->set_aside = set_aside;
    const std::int32_t expect_solid = (state->flags & SOLID_OP_SOLID_EXPECTED) != 0 ? 1 : 0;
    kernel_body_type_check(state->result_body, expect_solid, status);
    if (*status == SOLID_OP_BODY_NOT_SOLID && (state->flags & SOLID_OP_CAPS_SPLIT) != 0)
        *status = SOLID_OP_CAPS_NOT_SOLID;
    if (*status != 0) return;
    std::int32_t ignored = 0;
    // From here on the node has the new body, and its identities and stored state are brought into
    // line with it.
    node_handle_update(state->result_body, node, &ignored);
    solid_body_identities_update(node, run.lists[REGEN_ADDED_LIST], run.lists[REGEN_REMOVED_LIST]);
    solid_state_write_back(node, status);
}
