// The engine's decisions about the result of a solid feature: whether a solid is wanted and of
// which kind, whether the nodes behind its lists hold a sheet, the nodes behind lists of entity
// handles, and the two forwarders to the model and feature services (the side sense of an
// entity and the transform of a value record).
#include <algorithm>
#include <vector>

#include "model/features/body_entity_maps.h"
#include "model/features/six_lists.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_state.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/value_records.h"
#include "services/kernel/identity_lookup.h"
#include "services/kernel/kernel.h"
#include "services/shared/side_senses.h"

namespace {

// The body type of the body a node's identity lies on, 0 when it has none.
std::int32_t decision_identity_body_type(persistent_object* node) {
    // Walks the node's identities until one leads to a body with a readable type; the first such
    // type is the answer, and later identities are not looked at.
    std::int32_t count = 0;
    std::int32_t* identities = nullptr;
    node_identity_array(node, &count, &identities);
    std::int32_t type = 0;
    for (std::int32_t k = 0; k < count && type == 0; ++k) {
        kernel_tag identity = 0, owner = 0, body = 0;
        // An identity that no longer resolves, or that has no owner, is skipped rather than ending
        // the search.
        if (kernel_identity_by_value(identities[k], &identity) != 0 || identity == 0) continue;
        if (kernel_entity_ref_a(identity, &owner) != 0 || owner == 0) continue;
        // An owner with nothing above it is taken as the body itself.
        if (kernel_entity_ref_b(owner, &body) != 0 || body == 0) body = owner;
        std::int32_t error = 0;
        kernel_body_type(&body, &type, &error);
        // Resetting the type keeps the loop going, since a failed query must not pass for an
        // answer.
        if (error != 0) type = 0;
    }
    if (identities != nullptr) mem_free(identities);
    return type;
}

// Whether an entry of the mirror's principal list maps to the bodies its entities stand for.
bool decision_mirror_relates(const body_list_mirror* mirror) {
    if (mirror == nullptr || mirror->lists[SIX_LIST_PRINCIPAL] == 0) return false;
    // One entry that maps to something is enough, so the search stops there.
    for (const std::int32_t entry : solid_op_list_words(mirror->lists[SIX_LIST_PRINCIPAL])) {
        std::int32_t count = 0;
        message_code status = 0;
        entity_tag* mapped = nullptr;
        body_entities_map(entry, nullptr, &count, &mapped, &status);
        // Freed before the result is tested, so the early return leaves no array behind.
        if (mapped != nullptr) mem_free(mapped);
        if (status == 0 && count > 0) return true;
    }
    return false;
}

}  // namespace

// The mirrors come second before first, but the results first before second; swapping either pair
// would exchange the answers without a compile error. In any mode but the mapped one both results
// are 0 and the mirrors are not read.
void mirrors_relation_check(std::int32_t, std::int32_t mode, body_list_mirror* second,
                            body_list_mirror* first, std::int32_t* first_found,
                            std::int32_t* second_found) {
    const bool mapped = mode == MIRRORS_RELATION_MAPPED;
    *first_found = mapped && decision_mirror_relates(first) ? 1 : 0;
    *second_found = mapped && decision_mirror_relates(second) ? 1 : 0;
}

// Returns 1 only when at least one handle was added without error. The list is created before the
// mode is checked, so the caller may own an empty list after a 0 and has to delete it in either
// case.
std::uint8_t node_handles_of_lists(std::int32_t mode, std::int32_t lists, std::int32_t* list) {
    *list = 0;
    std::int32_t error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, list, &error);
    if (error != 0 || mode != NODE_HANDLES_DISTINCT) return 0;
    std::vector<std::int32_t> handles;
    // The lists are nested two deep: each word of the outer list is itself a list of entities.
    for (const std::int32_t sublist : solid_op_list_words(lists))
        for (const std::int32_t entity : solid_op_list_words(sublist)) {
            persistent_object* node =
                node_from_entity_chain(static_cast<std::uint32_t>(entity));
            if (node == nullptr) continue;
            const auto handle = static_cast<std::int32_t>(object_to_handle(node));
            // Several entities often lead to one node; entities of nodes A, B, A give two handles,
            // in the order first met.
            if (std::find(handles.begin(), handles.end(), handle) == handles.end())
                handles.push_back(handle);
        }
    const std::int32_t append = 0, count = static_cast<std::int32_t>(handles.size());
    if (count > 0) kernel_list_tags_add(list, &append, &count, handles.data(), &error);
    return count > 0 && error == 0 ? 1 : 0;
}

std::uint8_t mirrors_hold_sheet(const solid_op_state* state) {
    for (const body_list_mirror* mirror : {state->first_lists, state->second_lists}) {
        if (mirror == nullptr || mirror->lists[SIX_LIST_PRINCIPAL] == 0) continue;
        std::int32_t nodes = 0;
        (void)node_handles_of_lists(NODE_HANDLES_DISTINCT, mirror->lists[SIX_LIST_PRINCIPAL],
                                    &nodes);
        // The handles are copied out and the kernel list deleted before the nodes are examined, so
        // returning at the first sheet leaves no list behind.
        const std::vector<std::int32_t> handles = solid_op_list_words(nodes);
        solid_op_tag_delete(&nodes);
        for (const std::int32_t handle : handles)
            if (decision_identity_body_type(
                    handle_lookup_or_null(static_cast<std::uint32_t>(handle))) == KERNEL_SHEET)
                return 1;
    }
    return 0;
}

// Goes from the cheapest test to the dearest and stops at the first that settles the matter. When
// no solid is expected at all, kind is left as the caller had it.
void solid_result_decision(solid_op_state* state, std::uint8_t* solid_wanted,
                           std::int32_t* kind) {
    *solid_wanted = state->solid_expected;
    if (*solid_wanted == 0) return;
    const std::int32_t sub_kind = state->sub_kind;
    // These sub-kinds, 108 included, take their kind from the referenced nodes, and neither
    // thickness nor lists are consulted.
    if ((sub_kind >= 105 && sub_kind <= 108) || sub_kind == 202 || sub_kind == 203) {
        *kind = SOLID_RESULT_REFERENCED;
        return;
    }
    *kind = SOLID_RESULT_OWN;
    // Sub-kind 400 and features with thickness keep the solid whatever their lists relate to.
    if (sub_kind == 400 || solid_op_has_thickness(state) != 0) return;
    const bool sheet_ready = state->sheet != nullptr && state->sheet->ready != 0;
    // This answer concerns the call alone: solid_expected stays set in the state, unlike in the
    // last test below, which clears it too.
    if (solid_sub_kind_is_group1(sub_kind) && !sheet_ready &&
        (state->first_flags & SOLID_LIST_NO_SOLID) != 0) {
        *solid_wanted = 0;
        return;
    }
    // The relations of the two lists decide: a profile related to nothing on either side makes
    // no solid.
    body_list_mirror second{}, first{};
    // A side without lists keeps its newly created record, so the check always gets two valid
    // mirrors, and both are freed before the result is used.
    kernel_lists_create6(&second);
    kernel_lists_create6(&first);
    if (state->second_lists != nullptr) six_list_record_copy(0, &second, state->second_lists);
    if (state->first_lists != nullptr) six_list_record_copy(0, &first, state->first_lists);
    std::int32_t first_found = 0, second_found = 0;
    mirrors_relation_check(0, MIRRORS_RELATION_MAPPED, &second, &first, &first_found,
                           &second_found);
    kernel_list_record_free(&second);
    kernel_list_record_free(&first);
    // One related side is enough to keep the solid.
    if (first_found == 0 && second_found == 0) {
        *solid_wanted = 0;
        state->solid_expected = 0;
    }
}

// The service takes the address of the local pointer, so a pointer it might put there would not
// reach the caller.
void value_record_transform(persistent_object* record, const double transform[16]) {
    message_code status = 0;
    feature_value_record_transform(&record, transform, &status);
}

void side_sense_get(std::int32_t a, std::int32_t kind, std::int32_t c, std::int32_t* sense) {
    // The path list has a fixed sense of -1 and the model is not asked; for other kinds only
    // MODEL_SIDE_OTHER gives -1, and any other answer counts as 1.
    if (kind == SOLID_OP_PATH_LIST) {
        *sense = -1;
        return;
    }
    *sense = model_side_sense(a, kind, c) == MODEL_SIDE_OTHER ? -1 : 1;
}
