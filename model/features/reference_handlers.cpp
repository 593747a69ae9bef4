// The relation records' handlers by the kind of their reference, the relation lists of links,
// the set-up of part references and the direction they start from.
#include "model/features/reference_handlers.h"

#include "archive/archive.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "model/features/placements.h"
#include "model/nodes/nodes.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/journal.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "services/shared/entity_associations.h"

namespace {

// Keeps a relation record in step with the object it refers to, from creation through re-placement
// to removal. Quad and septet handlers turn parameter objects into a matrix for the record's
// placement; the part handlers build a frame, a direction and links from session state; the
// located handlers tie an entity to the current node and model. Part and located creation enter
// the record in the relation lists of links, and the matching removal takes it out again, so the
// two sides must be changed together. A direction and flag held in shared state before a part is
// created decide how it is set up.
constexpr std::int32_t REFERENCE_MATRIX_DOUBLES = 16;
constexpr std::int32_t REFERENCE_FRAME_DOUBLES = 12;
constexpr std::int32_t REFERENCE_FRAME_ORIGIN = 9;  // the origin follows the three axes
constexpr std::int32_t DIRECTION_DOUBLES = 3;

// The direction and the flag are settings that pass through the journal before each change, while
// point_key is a cache that can be looked up again and is not journaled. The direction starts as
// the x axis, so a part can be set up before any call to reference_direction_set.
struct ReferenceHandlersState {
    double direction[DIRECTION_DOUBLES] = {1.0, 0.0, 0.0};  // the reference direction
    std::uint8_t stored_flag = 0;                           // copied into a part's set-up byte
    attr_key point_key = ATTR_KEY_NONE;  // reference_point_attribute, found on first use
};
// constinit has the compiler refuse an initial value that needs run-time code, so the defaults are
// in place before any dynamic initialiser runs.
constinit ReferenceHandlersState handlers_state;

persistent_object* reference_of(const persistent_object* record) {
    return object_ref(record, RELATION_RECORD_REFERENCE);
}

// The class must match the row's class exactly, unlike is_link, which goes through class_is_a. A
// null reference answers false before its class is read.
bool reference_of_row(const persistent_object* reference, std::int32_t row) {
    return reference != nullptr && reference->class_id == relation_target_class(row);
}

// The raw stored values of count parameter objects from the first word; false when one is
// missing.
bool parameter_values(const persistent_object* reference, std::int32_t first, std::int32_t count,
                      double* out) {
    for (std::int32_t k = 0; k < count; ++k) {
        const persistent_object* parameter = object_ref(reference, first + k);
        // Values are stored as they are found, so a parameter missing at k = 2 leaves out[0] and
        // out[1] already written. A caller must ignore the whole array after false.
        if (parameter == nullptr) return false;
        out[k] = param_value_get(parameter);
    }
    return true;
}

// Writes the matrix into the record's placement object; a record without one keeps none.
void record_placement_write(persistent_object* record, const double* matrix) {
    persistent_object* placement = object_ref(record, RELATION_RECORD_PLACEMENT);
    if (placement != nullptr) placement_matrix_write(placement, matrix);
}

void quad_place(persistent_object* record, std::int32_t* status) {
    *status = 0;
    const persistent_object* reference = reference_of(record);
    double point[3] = {};
    double scalar = 0.0;
    // All four parameters are read before anything is computed: values 1, 2, 3 and 0.5 give the
    // point (1, 2, 3) and the scalar 0.5. One missing parameter ends with the error and leaves the
    // placement as it was.
    if (!parameter_values(reference, QUAD_REFERENCE_POINT, 3, point) ||
        !parameter_values(reference, QUAD_REFERENCE_SCALAR, 1, &scalar)) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    double matrix[REFERENCE_MATRIX_DOUBLES];
    reference_place_point_scalar(point, scalar, matrix, status);
    // The matrix goes to the record only after success, so a failed computation cannot overwrite
    // the earlier placement.
    if (*status != 0) return;
    record_placement_write(record, matrix);
}

// Works like quad_place on seven parameters: 5, 6, 7, 0, 0, 2, 0 give the first triple (5, 6, 7),
// the second (0, 0, 2) and the scalar 0. If the second triple has no length the computation
// reports an error and the old placement stays.
void septet_place(persistent_object* record, std::int32_t* status) {
    *status = 0;
    const persistent_object* reference = reference_of(record);
    double first[3] = {};
    double second[3] = {};
    double scalar = 0.0;
    if (!parameter_values(reference, SEPTET_REFERENCE_FIRST, 3, first) ||
        !parameter_values(reference, SEPTET_REFERENCE_SECOND, 3, second) ||
        !parameter_values(reference, SEPTET_REFERENCE_SCALAR, 1, &scalar)) {
        *status = GENERIC_ERROR_CODE;
        return;
    }
    double matrix[REFERENCE_MATRIX_DOUBLES];
    reference_place_triples_scalar(first, second, scalar, matrix, status);
    if (*status != 0) return;
    record_placement_write(record, matrix);
}

// Reads a session word as an object and gives null when there is no session, so callers can treat
// "no session" and "empty word" alike.
persistent_object* session_word_object(std::int32_t word) {
    persistent_object* session = session_record_get();
    return session == nullptr ? nullptr : object_ref(session, word);
}

// Guards each use of the LINK_RELATIONS word on objects of uncertain class: on an object that is
// no link, the same word index does not hold a relation list and must not be changed.
bool is_link(const persistent_object* object) {
    return object != nullptr && class_is_a(object->class_id, link_object_class()) != 0;
}

// The located objects of a located reference's array (object ids), and their number.
std::int32_t located_entries(const persistent_object* reference, const std::uint32_t** entries) {
    const persistent_object* array = object_ref(reference, LOCATED_REFERENCE_ARRAY);
    *entries = array == nullptr ? nullptr : value_block_elements(array);
    return value_block_count(array);
}

}  // namespace

// ---- Relation lists of links --------------------------------------------------------------------
void link_relation_add(persistent_object* link, persistent_object* record) {
    // The list is handled through a local copy of the word. Appending to an empty cell creates the
    // list, so the cell has to be written back or the link would not know its new list.
    std::uint32_t cell = object_word(link, LINK_RELATIONS);
    object_list_append(record, &cell);
    object_word_set(link, LINK_RELATIONS, cell);
}
void link_relation_remove(persistent_object* link, persistent_object* record) {
    std::uint32_t cell = object_word(link, LINK_RELATIONS);
    // A link without a list has nothing to remove. Otherwise the cell is written back afterwards,
    // because removal can change it, down to 0 when the last record goes.
    if (cell == 0) return;
    object_list_find_remove(nullptr, record, &cell);
    object_word_set(link, LINK_RELATIONS, cell);
}
bool link_relation_holds(const persistent_object* link, const persistent_object* record) {
    // The index of the first entry is 0, so a found record is tested with >= 0, not with > 0.
    return object_list_index_of(const_cast<persistent_object*>(record),
                                object_ref(link, LINK_RELATIONS)) >= 0;
}

// ---- Part references ----------------------------------------------------------------------------
attr_key reference_point_attribute() {
    ReferenceHandlersState& state = handlers_state;
    // The key is looked up by name on the first call and reused later. A lookup that yields
    // ATTR_KEY_NONE is not remembered as done, so the next call tries again.
    if (state.point_key == ATTR_KEY_NONE)
        state.point_key =
            attr_key_by_name(relation_target_class(RELATION_TARGET_C), "reference_point_attribute");
    return state.point_key;
}

std::uint8_t part_reference_flag(const persistent_object* reference, std::int32_t flag) {
    // Four flags share one 32-bit word, one byte each, so flag must be 0 to 3. For flag 2 the word
    // 0x00010000 is shifted by 16 and gives 1.
    return static_cast<std::uint8_t>(object_word(reference, PART_REFERENCE_FLAGS) >> (8 * flag));
}
void part_reference_flag_set(persistent_object* reference, std::int32_t flag, std::uint8_t value) {
    // Only the chosen byte is cleared and refilled; the other three flags keep their values.
    // Setting flag 1 to 5 in 0x01020304 uses the mask 0x0000FF00 and gives 0x01020504.
    const std::uint32_t mask = 0xFFu << (8 * flag);
    const std::uint32_t word = object_word(reference, PART_REFERENCE_FLAGS) & ~mask;
    object_word_set(reference, PART_REFERENCE_FLAGS,
                    word | (static_cast<std::uint32_t>(value) << (8 * flag)));
}

void reference_direction_set(const double* direction) {
    // The block is saved before the loop overwrites it; saved afterwards, the journal would hold
    // the new direction instead of the one to return to.
    journal_save_block(handlers_state.direction, sizeof handlers_state.direction);
    for (std::int32_t k = 0; k < DIRECTION_DOUBLES; ++k) handlers_state.direction[k] = direction[k];
}
void reference_direction_get(double* out) {
    for (std::int32_t k = 0; k < DIRECTION_DOUBLES; ++k) out[k] = handlers_state.direction[k];
}
void reference_flag_access(std::int32_t mode, std::uint8_t* flag) {
    // Every mode other than 1 reads into *flag and leaves the journal alone; mode 1 saves the old
    // byte first and then stores *flag.
    if (mode != 1) {
        *flag = handlers_state.stored_flag;
        return;
    }
    journal_save_block(&handlers_state.stored_flag, sizeof handlers_state.stored_flag);
    handlers_state.stored_flag = *flag;
}

// ---- Located references -------------------------------------------------------------------------
bool reference_is_located(const persistent_object* reference) {
    if (reference == nullptr) return false;
    const std::int32_t row = relation_target_row_of(reference->class_id);
    // The located rows form a half-open range: RELATION_TARGET_D_FIRST belongs to it,
    // RELATION_TARGET_E_FIRST is already the next kind.
    return row >= RELATION_TARGET_D_FIRST && row < RELATION_TARGET_E_FIRST;
}
std::uint32_t located_reference_entity_get(const persistent_object* reference) {
    return reference_is_located(reference) ? object_word(reference, LOCATED_REFERENCE_ENTITY) : 0;
}

// ---- Creation -----------------------------------------------------------------------------------
void reference_create_none(persistent_object*, std::int32_t* status) {
    *status = 0;
}

void quad_reference_place(persistent_object* record, std::int32_t* status) {
    object_barrier(reference_of(record));
    quad_place(record, status);
}
void septet_reference_place(persistent_object* record, std::int32_t* status) {
    septet_place(record, status);
}

void located_reference_create(persistent_object* record, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = reference_of(record);
    persistent_object* current = session_word_object(SESSION_CURRENT_NODE);
    // The record joins the current node's relations before the entity is looked at, so this also
    // happens for a reference that has no entity.
    relation_record_user_add(record, current);
    const std::uint32_t* entries = nullptr;
    const std::int32_t count = located_entries(reference, &entries);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* located = object_at(entries[k]);
        // Array entries may be 0 or name objects that are not links; both are passed over. Entries
        // a, 0, b put the record in the lists of a and b.
        if (is_link(located)) link_relation_add(located, record);
    }
    const std::uint32_t entity = object_word(reference, LOCATED_REFERENCE_ENTITY);
    if (entity == 0) return;
    if (current != nullptr) entity_node_associate(entity, object_handle_or_null(current));
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    // The model's handle list is changed through a local cell and written back, as in
    // link_relation_add. located_reference_remove takes the same entity out again.
    std::uint32_t handles = object_word(model, MODEL_RECORD_HANDLES_D);
    handle_list_append(entity, &handles);
    object_word_set(model, MODEL_RECORD_HANDLES_D, handles);
}

void part_reference_create(persistent_object* record, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = reference_of(record);
    persistent_object* current = session_word_object(SESSION_CURRENT_NODE);
    persistent_object* placing = nullptr;
    // One object is read from the pending list. With no list, placing stays null and null is
    // stored as the placing link.
    if (const std::int32_t pending = pending_part_list(); pending != 0)
        kernel_list_read_objects(pending, /*first=*/1, /*count=*/1, &placing);
    object_ref_set(reference, PART_REFERENCE_PLACING_LINK, placing);
    persistent_object* own_link = nullptr;
    // Only a current node of the linked part type gets an own link, which then carries the node's
    // entity: a node with entity 41 gives a link with 41 in its entity slot.
    if (current != nullptr && node_type_is(current, type_name_linked_part)) {
        relation_lookup_exists_warn(current, nullptr, 0, &own_link);
        node_entity_slot_set(own_link, object_word(current, MODEL_NODE_ENTITY));
    }
    object_ref_set(reference, PART_REFERENCE_OWN_LINK, own_link);
    object_ref_set(reference, PART_REFERENCE_FRAME, placement_object_create(nullptr));
    // The set-up reads the placing link from the reference, so that word must be stored first. A
    // failure status is kept for the caller, but the steps below still run.
    part_reference_setup(record, status);
    std::int32_t mode_two = 0;
    if (current != nullptr) node_is_t4_mode2(&current, &mode_two);
    // With no current node mode_two stays 0, so the stored flag is copied then as well. Only a
    // node reported as mode two keeps its set-up byte untouched.
    if (mode_two == 0) {
        std::uint8_t stored = 0;
        reference_flag_access(/*mode=*/0, &stored);
        part_reference_flag_set(reference, PART_FLAG_SET_UP, stored);
    }
    double placement[REFERENCE_MATRIX_DOUBLES];
    matrix4_default_get(placement);
    object_ref_set(reference, PART_REFERENCE_DEFAULT, placement_object_create(placement));
    relation_record_user_add(record, current);
    if (is_link(placing)) link_relation_add(placing, record);
}

void part_reference_setup(persistent_object* record, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = reference_of(record);
    persistent_object* session = session_record_get();
    persistent_object* current = session_word_object(SESSION_CURRENT_NODE);
    // The record leaves the lists of the links it took its direction from before.
    for (const std::int32_t word : {PART_REFERENCE_LINK_A, PART_REFERENCE_LINK_B}) {
        persistent_object* link = object_ref(reference, word);
        if (link == nullptr) continue;
        if (is_link(link)) link_relation_remove(link, record);
        part_reference_flag_set(reference, PART_FLAG_REVERSED, 0);
    }
    persistent_object* link_a = session_word_object(SESSION_PENDING_REFERENCE_A);
    persistent_object* link_b = session_word_object(SESSION_PENDING_REFERENCE_B);
    object_ref_set(reference, PART_REFERENCE_LINK_A, link_a);
    object_ref_set(reference, PART_REFERENCE_LINK_B, link_b);
    // The flag is set on each set-up, even when both pending words are empty and the direction
    // comes from the shared state.
    part_reference_flag_set(reference, PART_FLAG_FROM_LINKS, 1);
    if (is_link(link_a)) link_relation_add(link_a, record);
    if (is_link(link_b)) link_relation_add(link_b, record);
    double direction[DIRECTION_DOUBLES];
    reference_direction_get(direction);
    // The computed direction goes straight into the reference's attribute. The local direction
    // still holds the shared one, which the sign test further down uses in both cases.
    if (link_a != nullptr || link_b != nullptr) {
        std::int32_t ignored = 0;  // a direction not found keeps the one stored before
        part_reference_direction_set(current, reference, 0, &ignored);
    } else {
        attr_doubles_set(reference, reference_point_attribute(), 0, DIRECTION_DOUBLES, direction);
        part_reference_flag_set(reference, PART_FLAG_REVERSED, 0);
    }
    double frame[REFERENCE_FRAME_DOUBLES] = {};
    reference_frame_query(object_ref(reference, PART_REFERENCE_PLACING_LINK), frame, status);
    if (*status != 0) return;
    double from_kernel = 1.0;
    double to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    // Only the origin is a length and needs converting; the nine axis values are left unscaled.
    // With a factor of 2 the origin (1, 2, 3) becomes (2, 4, 6).
    for (std::int32_t k = REFERENCE_FRAME_ORIGIN; k < REFERENCE_FRAME_DOUBLES; ++k)
        frame[k] *= from_kernel;
    // A double takes two 32-bit words, so the three components start at offsets 0, 2 and 4.
    const double stored_vector[3] = {object_double(reference, PART_REFERENCE_VECTOR),
                                     object_double(reference, PART_REFERENCE_VECTOR + 2),
                                     object_double(reference, PART_REFERENCE_VECTOR + 4)};
    part_reference_frame_fit(link_a, link_b, stored_vector, frame, status);
    if (*status != 0) return;
    // The dot product with the frame's first axis tells whether the shared direction points
    // against it. Axis (1, 0, 0) and direction (-1, 0, 0) give -1: the reversed flag becomes 1 and
    // a stored (-1, 0, 0) is turned to (1, 0, 0). A product of 0 counts as not reversed.
    const double along =
        frame[0] * direction[0] + frame[1] * direction[1] + frame[2] * direction[2];
    part_reference_flag_set(reference, PART_FLAG_REVERSED, along < 0.0 ? 1 : 0);
    if (along < 0.0) {
        double held[DIRECTION_DOUBLES];
        attr_doubles_get(reference, reference_point_attribute(), 0, DIRECTION_DOUBLES, held);
        for (double& value : held) value = -value;
        attr_doubles_set(reference, reference_point_attribute(), 0, DIRECTION_DOUBLES, held);
    }
    part_reference_frame_fit(link_a, link_b, stored_vector, frame, status);
    if (*status != 0) return;
    part_reference_frame_set(reference, frame);
    // The pending words are cleared only once the frame is stored, so that the next set-up does
    // not take the same links again. An early return above leaves them set.
    object_word_set(session, SESSION_PENDING_REFERENCE_A, 0);
    object_word_set(session, SESSION_PENDING_REFERENCE_B, 0);
}

// ---- Re-placement -------------------------------------------------------------------------------
void reference_update_none(persistent_object*, std::int32_t* status) {
    *status = 0;
}
// The parameters are read afresh, so a value changed since creation moves the placement: a first
// point value set to -4 puts -4 in the matrix's x origin.
void quad_reference_replace(persistent_object* record, std::int32_t* status) {
    quad_place(record, status);
}
void septet_reference_replace(persistent_object* record, std::int32_t* status) {
    septet_place(record, status);
}

// ---- Removal ------------------------------------------------------------------------------------
void relation_remove_none(persistent_object*, std::int32_t* status) {
    *status = 0;
}

void part_reference_remove(persistent_object* record, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = reference_of(record);
    // A missing reference or one of another class is left alone with status 0, since the four link
    // words below have their meaning only on a part reference.
    if (!reference_of_row(reference, RELATION_TARGET_C)) return;
    for (const std::int32_t word : {PART_REFERENCE_PLACING_LINK, PART_REFERENCE_OWN_LINK,
                                    PART_REFERENCE_LINK_A, PART_REFERENCE_LINK_B}) {
        persistent_object* link = object_ref(reference, word);
        // A word may hold null or an object that is not a link; such an object is not touched.
        if (is_link(link)) link_relation_remove(link, record);
    }
}

void located_reference_remove(persistent_object* record, std::int32_t* status) {
    *status = 0;
    persistent_object* reference = reference_of(record);
    const std::uint32_t* entries = nullptr;
    const std::int32_t count = located_entries(reference, &entries);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* located = object_at(entries[k]);
        if (is_link(located)) link_relation_remove(located, record);
    }
    // The accessor gives 0 for a reference that is not located, which ends the removal here; the
    // links above have already dropped the record by then.
    const std::uint32_t entity = located_reference_entity_get(reference);
    if (entity == 0) return;
    if (persistent_object* model = session_current_model_get(); model != nullptr) {
        std::uint32_t handles = object_word(model, MODEL_RECORD_HANDLES_D);
        handle_list_find_remove(nullptr, entity, &handles);
        object_word_set(model, MODEL_RECORD_HANDLES_D, handles);
    }
    // These steps run even without a current model: the status bit and the node association belong
    // to the entity itself, which then joins the working set.
    entity_set_status_bit2(entity, 0);
    entity_node_association_clear(entity);
    set_member_add(entity);
}

void plain_reference_remove(persistent_object* record, std::int32_t* status) {
    *status = 0;
    // The links are reached through the record's first user alone. A record without users returns
    // here, and a link that carries it keeps it.
    persistent_object* user = object_list_at(object_ref(record, RELATION_RECORD_USERS), 0);
    if (user == nullptr) return;
    std::uint32_t two_ended = 0;
    std::uint32_t one_ended = 0;
    node_relation_links(user, &two_ended, &one_ended, status);
    // node_relation_links fills two lists that are handed over to this function. A failed status
    // or an empty list counts as 0 entries, yet object_list_delete_all still runs on both cells so
    // that nothing is left behind.
    for (std::uint32_t* cell : {&two_ended, &one_ended}) {
        persistent_object* head = object_at(*cell);
        const std::int32_t count =
            *status != 0 || head == nullptr
                ? 0
                : static_cast<std::int32_t>(object_word(head, LIST_HEAD_COUNT));
        // The loop walks the collected list while the removal changes each link's own relation
        // list, so the index k stays valid.
        for (std::int32_t k = 0; k < count; ++k)
            link_relation_remove(object_list_at(head, k), record);
        object_list_delete_all(cell);
    }
}
