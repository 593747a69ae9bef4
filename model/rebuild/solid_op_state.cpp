// The solid-feature engine's working record: its reset form, its set-up from a definition record
// by family, its release, and the table that keeps it beside its definition while a run lasts.
#include "model/rebuild/solid_op_state.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "archive/entries.h"
#include "model/features/body_records.h"
#include "model/nodes/mode_values.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/containers.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_service.h"

namespace {

// The states of the runs under way, by the store id of their definition.
std::unordered_map<std::uint32_t, solid_op_state*>& kept_states() {
    // The table holds bare pointers and owns none of the states. Erasing or replacing an entry
    // frees nothing, so whoever attached a state must still release and free it.
    static std::unordered_map<std::uint32_t, solid_op_state*> states;
    return states;
}

void point_set(double out[3], double x, double y, double z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void text_free(char** text) {
    if (*text != nullptr) mem_free(*text);
    *text = nullptr;
}

// The value of the parameter object in the definition word, and its name in a new buffer (null
// for an empty slot or a parameter without a name).
double parameter_read(const persistent_object* definition, std::int32_t word, char** name) {
    *name = nullptr;
    // An empty slot reads as 0.0 with a null name, so a caller cannot tell it from an unnamed
    // parameter whose value is 0.
    const persistent_object* parameter = object_ref(definition, word);
    if (parameter == nullptr) return 0.0;
    // A parameter kept as a container's item has the item's name; a plain value has none.
    const bool item = class_is_a(parameter->class_id, item_record_class()) != 0;
    if (const char* text = item ? item_get_name(parameter) : nullptr; text != nullptr) {
        *name = static_cast<char*>(mem_calloc(SOLID_OP_NAME_BUFFER, 1));
        // The buffer comes zeroed and at most 255 of its 256 bytes are written, so the text stays
        // terminated. A name of 300 characters keeps its first 255.
        std::strncpy(*name, text, SOLID_OP_NAME_BUFFER - 1);
    }
    return param_value_get(parameter);
}

void parameter_pair_read(const persistent_object* definition, std::int32_t word, double values[2],
               char* names[2]) {
    // A parameter reference takes one word, so the pair sits in word and word + 1. A stored double
    // takes two words, hence the step of 2 in stored_point.
    for (std::int32_t k = 0; k < 2; ++k) values[k] = parameter_read(definition, word + k, &names[k]);
}

// The three stored doubles from the word, times the factor.
void stored_point(const persistent_object* definition, std::int32_t word, double factor,
                  double out[3]) {
    for (std::int32_t k = 0; k < 3; ++k) out[k] = object_double(definition, word + 2 * k) * factor;
}

// One body-entity list of the definition into the state's handle array and mirror; its flags.
struct ListFields {
    std::int32_t* count;
    std::int32_t** handles;
    body_list_mirror** lists;
    std::uint32_t* flags;
};
// Needs state->node to be set already, because each handle is looked up in relation to that node.
// The arrays and mirror it makes belong to the state until solid_op_state_release.
void list_read(solid_op_state* state, persistent_object* record, const ListFields& fields,
               bool reference_rows) {
    const persistent_object* block = object_ref(record, BODY_RECORD_PRINCIPAL);
    *fields.count = value_block_count(block);
    if (*fields.count > 0) {
        *fields.handles = static_cast<std::int32_t*>(
            mem_alloc(*fields.count * static_cast<std::int32_t>(sizeof(std::int32_t))));
        const std::uint32_t* elements = value_block_elements(block);
        for (std::int32_t k = 0; k < *fields.count; ++k) {
            // An element without a related body still gets its slot, holding 0, so handle k keeps
            // matching element k of the block.
            const std::uint32_t related = node_related_body(elements[k], state->node);
            (*fields.handles)[k] = static_cast<std::int32_t>(related);
            // The first nonzero reference wins. A value that survived the reset is not replaced,
            // and when a body answers 0 the next element is tried.
            if (reference_rows && related != 0 && state->reference_rows == 0)
                state->reference_rows = static_cast<std::int32_t>(entity_first_reference(related));
        }
    }
    *fields.flags = object_word(record, BODY_RECORD_FLAGS);
    if (*fields.lists == nullptr) *fields.lists = new body_list_mirror{};
    // The lists are created even when the count is 0, so a record that is present always has a
    // mirror, while its handle array stays null.
    kernel_lists_create6(*fields.lists);
    body_record_to_lists(record, *fields.lists);
}

// The count goes to 0 along with the pointer, so no loop over the count can touch the freed array,
// and a second release does nothing.
void handles_free(std::int32_t* count, std::int32_t** handles) {
    if (*handles != nullptr) mem_free(*handles);
    *handles = nullptr;
    *count = 0;
}

void mirror_free(body_list_mirror** mirror) {
    if (*mirror == nullptr) return;
    // The kernel's lists go first, while the structure naming them still exists; only then is the
    // structure itself deleted.
    kernel_list_record_free(*mirror);
    delete *mirror;
    *mirror = nullptr;
}

// The nodes the definition's reference list names, at most two, each the owner its entity chain
// leads to (a family 100 or 200 feature reads them whatever its sub-kind).
void state_references_read(const persistent_object* definition, persistent_object* nodes[2]) {
    nodes[0] = nodes[1] = nullptr;
    const persistent_object* references = object_ref(definition, SOLID_REFERENCES);
    if (references == nullptr) return;
    std::int32_t count = 0;
    // Only entries that lead to an owner take a place. With entries 0, A, B, C where A has no
    // owner, the result is the owners of B and C. Places not filled stay null.
    for (std::int32_t k = 0; k < value_block_count(references) && count < 2; ++k)
        if (const std::uint32_t entry = value_block_elements(references)[k]; entry != 0)
            if (persistent_object* owner = node_from_entity_chain(entry)) nodes[count++] = owner;
}

}  // namespace

double* doubles_scale_copy(const double* source, double factor, std::int32_t n,
                           double* destination) {
    // Source and destination may be the same array, since each element is read before it is
    // written. With n of 0 or less nothing is written.
    for (std::int32_t i = 0; i < n; ++i) destination[i] = source[i] * factor;
    return destination;
}

void solid_op_state_reset(solid_op_state* state) {
    // Saved across the assignment below, which overwrites every other field. Pointers are dropped
    // there without being freed, so whatever the state owns has to be released before a reset.
    const std::int32_t reference_rows = state->reference_rows;
    *state = solid_op_state{};
    state->reference_rows = reference_rows;
    // The session answers this tolerance squared; the state keeps the plain length.
    state->tolerances[0] = std::sqrt(session_point_tolerance_squared());
    state->tolerances[1] = session_second_tolerance();
    state->tolerances[2] = SOLID_OP_TOLERANCE_2;
    state->tolerances[3] = session_tolerance_get();
    // The sense is inverted: a mode value of 0 means a solid is expected. solid_op_state_setup
    // later replaces this with the definition's own flag.
    std::int32_t solid_wanted = 0;
    mode_value_access(2, &solid_wanted);
    state->solid_expected = solid_wanted == 0 ? 1 : 0;
    // Both directions start as unit vectors rather than zero, so a family that never fills them
    // still has a usable direction.
    point_set(state->plane_normal, 0, 0, 1);
    point_set(state->frame_direction, 1, 0, 0);
}

void solid_op_first_defaults(solid_op_state* state) {
    if (state->sub_kind == 400) state->first_flags |= SOLID_LIST_TUBE_DEFAULTS;
}

std::uint8_t solid_op_has_thickness(const solid_op_state* state) {
    const std::int32_t sub_kind = state->sub_kind;
    if (!solid_sub_kind_is_group1(sub_kind) && !solid_sub_kind_is_group2(sub_kind) &&
        sub_kind != 300)
        return 0;
    // Either wall alone is enough, and the sign does not matter: offsets of -0.5 and 0 count as
    // thin, 0.0000005 and 0 do not.
    return std::fabs(state->thickness[0]) >= SOLID_OP_THICKNESS_TOLERANCE ||
                   std::fabs(state->thickness[1]) >= SOLID_OP_THICKNESS_TOLERANCE
               ? 1
               : 0;
}

// The state must already be attached to the node's definition. The order inside matters: the reset
// clears everything, then node and sub_kind are set because reading the lists and the defaults
// depend on them, and the profile's flags must be known before the sheet record is made.
void solid_op_state_setup(persistent_object* node) {
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    solid_op_state* state = solid_op_state_of(definition);
    if (state == nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "definition %u keeps no operation state", object_id(definition));
    solid_op_state_reset(state);
    state->node = node;
    state->sub_kind = solid_definition_sub_kind(definition);
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // These replace the session values that the reset put in, converted by the from_kernel factor
    // like the other stored lengths.
    for (std::int32_t k = 0; k < SOLID_TOLERANCE_COUNT; ++k)
        state->tolerances[k] = object_double(definition, SOLID_TOLERANCES + 2 * k) * from_kernel;

    // The names cross over here: the definition's second body record fills the state's first list,
    // and its first body record fills the second. Only the profile's list may set reference_rows.
    if (persistent_object* first = object_ref(definition, SOLID_SECOND_BODY); first != nullptr)
        list_read(state, first,
                  {&state->first_count, &state->first_handles, &state->first_lists,
                   &state->first_flags},
                  true);
    else
        solid_op_first_defaults(state);
    if (persistent_object* second = object_ref(definition, SOLID_FIRST_BODY); second != nullptr)
        list_read(state, second,
                  {&state->second_count, &state->second_handles, &state->second_lists,
                   &state->second_flags},
                  false);

    state->flags = object_word(definition, SOLID_FLAGS_B);
    state->solid_expected = (state->flags & SOLID_OP_SOLID_EXPECTED) != 0 ? 1 : 0;
    // This stays 0 to the end of the set-up, even where group 1 fills in a plane below.
    state->plane_known = 0;
    state->flag_bit4 = (state->flags & SOLID_OP_FLAG_BIT4) != 0 ? 1 : 0;
    state->options = object_word(definition, SOLID_FLAGS_A);
    if (state->sheet == nullptr) {
        state->sheet = new profile_sheet_record{};
        // The tube defaults do not contain this bit, so a feature without a profile record starts
        // with ready at 0 and no sheet point is read for it.
        state->sheet->ready = (state->first_flags & SOLID_LIST_SHEET_READY) != 0 ? 1 : 0;
    }

    const std::int32_t sub_kind = state->sub_kind;
    const bool group1 = solid_sub_kind_is_group1(sub_kind);
    const bool group2 = solid_sub_kind_is_group2(sub_kind);
    if (group1 || group2) {
        // Group 1's block holds five parameter references in a row: two extents, two wall offsets,
        // then the taper angle at + 4. Group 2 has no taper, so its angle stays 0.
        if (group1)
            state->taper_angle =
                parameter_read(definition, SOLID_GROUP1_BLOCK + 4, &state->taper_angle_name);
        std::uint32_t frame_entity = 0;
        message_code status = 0;
        (void)feature_frame_get(node, &frame_entity, state->frame_point, state->frame_direction,
                                &status);
        // The set-up goes on after the warning. The frame is written again so that nothing half
        // computed remains in it.
        if (status != 0) {
            report_mark_object(node);
            report_warning(__FILE__, __LINE__,
                           "the frame of solid feature %u cannot be computed (%d)",
                           object_id(node), status);
            point_set(state->frame_point, 0, 0, 0);
            point_set(state->frame_direction, 1, 0, 0);
        }
        // The plane passes through the frame's point, square to its direction. Copying after the
        // fallback above means a failed frame gives the origin and the normal (1, 0, 0), not the
        // reset's (0, 0, 1).
        if (group1) {
            std::memcpy(state->plane_point, state->frame_point, sizeof state->plane_point);
            std::memcpy(state->plane_normal, state->frame_direction, sizeof state->plane_normal);
        }
        const std::int32_t block = group1 ? SOLID_GROUP1_BLOCK : SOLID_GROUP2_BLOCK;
        parameter_pair_read(definition, block, state->extent, state->extent_names);
        parameter_pair_read(definition, block + 2, state->thickness, state->thickness_names);
        state_references_read(definition, state->referenced_nodes);
        if (state->sheet->ready != 0)
            stored_point(definition, SOLID_SECOND_POINT, from_kernel, state->sheet->sheet_point);
        // Group 2 keeps three plain doubles in the words where group 1 keeps parameter references,
        // so the family has to be known before they are read. The factor is 1.0 because a
        // direction has no length unit.
        if (group2) stored_point(definition, SOLID_GROUP1_BLOCK, 1.0, state->plane_normal);
    } else if (sub_kind == 300) {
        // Sub-kind 300 has wall offsets but reads no extents and no frame, so those fields keep
        // their reset values.
        parameter_pair_read(definition, SOLID_DIRECTION, state->thickness, state->thickness_names);
        if (state->sheet->ready != 0)
            stored_point(definition, SOLID_ORIGIN, from_kernel, state->sheet->sheet_point);
    } else if (sub_kind == 400) {
        // The words read as a point for sub-kind 300 are two parameter references here.
        parameter_pair_read(definition, SOLID_ORIGIN, state->extent, state->extent_names);
    } else {
        // The lists and the sheet record are already allocated at this point, so after the unwind
        // they are still the state's to release.
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "solid feature %u has sub-kind %d of no family", object_id(node),
                          sub_kind);
    }
}

void solid_op_state_release(std::int32_t mode, std::int32_t free_texts,
                            persistent_object* definition, solid_op_state* state) {
    // A given definition overrides the state argument, which counts only when the definition is
    // null.
    if (definition != nullptr) state = solid_op_state_of(definition);
    if (state == nullptr) return;
    const bool first = mode == SOLID_OP_RELEASE_BOTH || mode == SOLID_OP_RELEASE_FIRST;
    const bool second = mode == SOLID_OP_RELEASE_BOTH || mode == SOLID_OP_RELEASE_SECOND;
    if (first) {
        handles_free(&state->first_count, &state->first_handles);
        if (state->first_points != nullptr) mem_free(state->first_points);
        state->first_points = nullptr;
        // Without free_texts the mirror outlives its handle array, and a later call with
        // free_texts can still free it.
        if (free_texts != 0) mirror_free(&state->first_lists);
    }
    if (second) {
        handles_free(&state->second_count, &state->second_handles);
        if (free_texts != 0) mirror_free(&state->second_lists);
    }
    if (free_texts != 0 && mode == SOLID_OP_RELEASE_BOTH) {
        for (char*& name : state->extent_names) text_free(&name);
        for (char*& name : state->thickness_names) text_free(&name);
        text_free(&state->taper_angle_name);
        // This frees the record only; the sheet body it identifies is not touched.
        delete state->sheet;
        state->sheet = nullptr;
    }
    // This happens in every mode, even when just one list was released. To release part of a state
    // and still find it by its definition, pass a null definition and the state itself.
    if (definition != nullptr) solid_op_state_detach(definition);
}

void solid_op_state_attach(persistent_object* definition, solid_op_state* state) {
    // A state already kept under this id is replaced but not freed, so its owner needs another
    // pointer to it.
    kept_states()[object_id(definition)] = state;
}

solid_op_state* solid_op_state_of(const persistent_object* definition) {
    if (definition == nullptr) return nullptr;
    const auto found = kept_states().find(object_id(definition));
    return found != kept_states().end() ? found->second : nullptr;
}

void solid_op_state_detach(const persistent_object* definition) {
    if (definition != nullptr) kept_states().erase(object_id(definition));
}

std::int32_t solid_op_states_kept() {
    return static_cast<std::int32_t>(kept_states().size());
}
