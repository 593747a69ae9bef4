// The operation state written back into a solid feature's definition: the frame and sheet point
// of its family, its sub-kind, flags and tolerances, and its two body-entity lists made again
// from the kernel lists that mirrored them while the body was made.
#include <vector>

#include "archive/entries.h"
#include "model/features/body_records.h"
#include "model/rebuild/node_relations.h"
#include "model/rebuild/solid_definitions.h"
#include "model/rebuild/solid_op.h"
#include "model/rebuild/solid_op_steps.h"
#include "objdb/model_records.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// The relation of an entity that runs forwards along its chain.
constexpr std::int32_t WRITE_BACK_FORWARD = 1;

// The first word of a list of the mirror (the list or value it stands for), 0 when none.
std::int32_t write_back_first(const body_list_mirror* mirror, std::int32_t slot) {
    // The word returned may itself be a list handle, so callers wanting its entries open it with a
    // second solid_op_list_words call.
    const std::vector<std::int32_t> words = solid_op_list_words(mirror->lists[slot]);
    return words.empty() ? 0 : words.front();
}

// Makes one 32-bit element per value, with negative values keeping their bit pattern through the
// cast. An empty vector asks for a block of length 0 instead of leaving the field without one.
persistent_object* write_back_block(const std::vector<std::int32_t>& values) {
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
        value_block_elements(block)[k] = static_cast<std::uint32_t>(values[k]);
    return block;
}

// A stored double takes two words, so the coordinates go to word, word + 2 and word + 4. Points
// pass the unit factor; directions pass 1.0, since scaling would change their length.
void write_back_point(persistent_object* definition, std::int32_t word, const double point[3],
                      double factor) {
    for (std::int32_t k = 0; k < 3; ++k)
        object_double_set(definition, word + 2 * k, point[k] * factor);
}

// A body record made again where its mirror yields one; the old record stays otherwise.
void write_back_record(persistent_object* definition, std::int32_t word, std::int32_t kind,
                       persistent_object* node) {
    // Built before the definition is touched, because a null answer means the old record must stay
    // in place.
    persistent_object* made = body_entity_list_from_mirror(kind, node, definition);
    if (made == nullptr) return;
    // The old record is read before the field is overwritten and deleted after, so the definition
    // does not refer to a deleted record in between.
    persistent_object* old = object_ref(definition, word);
    object_ref_set(definition, word, made);
    if (old != nullptr) object_delete(old);
}

}  // namespace

// Builds a detached record from the mirror of the given kind; any kind other than the profile list
// takes the second mirror. Null comes back when there is no operation state, no mirror or an empty
// principal slot, and callers must treat that as nothing to replace.
persistent_object* body_entity_list_from_mirror(std::int32_t kind, persistent_object* node,
                                                persistent_object* definition) {
    const solid_op_state* state = solid_op_state_of(definition);
    if (state == nullptr) return nullptr;
    const body_list_mirror* mirror =
        kind == SOLID_OP_PROFILE_LIST ? state->first_lists : state->second_lists;
    if (mirror == nullptr) return nullptr;
    const std::vector<std::int32_t> principal =
        solid_op_list_words(mirror->lists[SIX_LIST_PRINCIPAL]);
    if (principal.empty()) return nullptr;
    // The principal slot holds a list whose first word is the list of handles, hence the two
    // reads. The inner list may be empty, and a record with empty blocks is still made.
    const std::vector<std::int32_t> handles = solid_op_list_words(principal.front());
    persistent_object* record = object_create_current(body_record_class());
    const std::uint32_t flags =
        mirror->lists[SIX_LIST_FLAGS] != 0
            ? static_cast<std::uint32_t>(write_back_first(mirror, SIX_LIST_FLAGS))
            : 0;
    // Without a flags list the word keeps what object creation gave it, while the local flags
    // count as 0 and so select the related-entity branch below.
    if (mirror->lists[SIX_LIST_FLAGS] != 0) object_word_set(record, BODY_RECORD_FLAGS, flags);
    object_ref_set(record, BODY_RECORD_PRINCIPAL, write_back_block(handles));
    // One flag per handle for a list of related entities: set where the entity does not run
    // forwards along the chain the node's relations give (clear without a node).
    const bool related = (flags & SOLID_LIST_PLAIN_ENTITIES) == 0;
    // For plain entities this stays empty, so the record gets a flags block of length 0, not one
    // zero per handle.
    std::vector<std::int32_t> senses;
    if (related) {
        senses.assign(handles.size(), 0);
        std::int32_t count = 0;
        std::int32_t* relations = nullptr;
        if (node != nullptr && !handles.empty())
            node_relation_build(principal.front(), flags, node, state->tolerances[0], &count,
                                &relations);
        // Bounded by both lengths, so handles beyond the relations keep their 0. Relations 1, 2, 1
        // for four handles give 0, 1, 0, 0.
        for (std::int32_t k = 0; k < count && k < static_cast<std::int32_t>(senses.size()); ++k)
            senses[static_cast<std::size_t>(k)] = relations[k] != WRITE_BACK_FORWARD ? 1 : 0;
        if (relations != nullptr) mem_free(relations);
    }
    object_ref_set(record, BODY_RECORD_PRINCIPAL_FLAGS, write_back_block(senses));
    // The boundary slots are joined in the order 12, 7, 6. With two, no and one entries, the block
    // has three, those of slot 12 first.
    std::vector<std::int32_t> boundary;
    for (const std::int32_t slot :
         {SIX_LIST_BOUNDARY_12, SIX_LIST_BOUNDARY_7, SIX_LIST_BOUNDARY_6}) {
        if (mirror->lists[slot] == 0) continue;
        const std::vector<std::int32_t> entries =
            solid_op_list_words(write_back_first(mirror, slot));
        boundary.insert(boundary.end(), entries.begin(), entries.end());
    }
    object_ref_set(record, BODY_RECORD_BOUNDARY, write_back_block(boundary));
    return record;
}

// Sets the bit in the state and also in the mirror's own flags list, because
// body_entity_list_from_mirror takes the record's flags from the mirror and not from first_flags.
void solid_op_sheet_ready_mark(solid_op_state* state) {
    state->first_flags |= SOLID_LIST_SHEET_READY;
    if (state->first_lists == nullptr ||
        solid_op_list_words(state->first_lists->lists[SIX_LIST_FLAGS]).empty())
        return;
    std::int32_t list = state->first_lists->lists[SIX_LIST_FLAGS], error = 0;
    const std::int32_t first = 1, one = 1;
    // The present value is read before the list is changed, and the bit is or-ed in so the other
    // flags survive.
    std::int32_t value = write_back_first(state->first_lists, SIX_LIST_FLAGS);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) | SOLID_LIST_SHEET_READY);
    kernel_entry_089(&list, &first, &one, &error);
    kernel_list_ints_add(&list, &first, &one, &value, &error);
}

// Writes geometry first, then sub-kind, records, flags and tolerances. A node without a definition
// or a state is left untouched.
void solid_op_state_store(persistent_object* node) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    solid_op_state* state = definition == nullptr ? nullptr : solid_op_state_of(definition);
    if (state == nullptr) return;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // The sheet point has a value to store only when the sheet is ready; until then the point
    // already in the definition stays.
    const bool ready = state->sheet != nullptr && state->sheet->ready != 0;
    const std::int32_t sub_kind = state->sub_kind;
    if (solid_sub_kind_is_group1(sub_kind) || solid_sub_kind_is_group2(sub_kind)) {
        write_back_point(definition, SOLID_ORIGIN, state->frame_point, to_kernel);
        write_back_point(definition, SOLID_DIRECTION, state->frame_direction, 1.0);
        if (ready)
            write_back_point(definition, SOLID_SECOND_POINT, state->sheet->sheet_point, to_kernel);
        if (solid_sub_kind_is_group2(sub_kind))
            write_back_point(definition, SOLID_GROUP1_BLOCK, state->plane_normal, 1.0);
    } else if (sub_kind == 300) {
        // Sub-kind 300 has no frame written, so its sheet point goes into the origin field.
        if (ready) write_back_point(definition, SOLID_ORIGIN, state->sheet->sheet_point, to_kernel);
    } else if (sub_kind != 400) {
        // Sub-kind 400 passes silently with no point to write; other values outside the groups and
        // 300 arrive here.
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a solid feature of sub-kind %d keeps no operation state", sub_kind);
    }
    solid_definition_sub_kind_set(definition, sub_kind);
    // Must come before the records are made again, or the profile record would be built from flags
    // without the ready bit.
    if (ready) solid_op_sheet_ready_mark(state);
    // The pairing is crossed: the profile list, kept in first_lists, feeds the second body record,
    // and the path list feeds the first.
    write_back_record(definition, SOLID_SECOND_BODY, SOLID_OP_PROFILE_LIST, node);
    write_back_record(definition, SOLID_FIRST_BODY, SOLID_OP_PATH_LIST, node);
    object_word_set(definition, SOLID_FLAGS_A, state->options);
    object_word_set(definition, SOLID_FLAGS_B, state->flags);
    for (std::int32_t k = 0; k < SOLID_TOLERANCE_COUNT; ++k)
        object_double_set(definition, SOLID_TOLERANCES + 2 * k, state->tolerances[k] * to_kernel);
    // Cleared last, after the final read through the state; the record building above also looks
    // the state up from this definition.
    object_word_set(definition, SOLID_OP_STATE_WORD, 0);
}
