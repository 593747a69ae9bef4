// Entity creation, removal and record numbers: entities made in a container and linked into its
// type ring or listed chain, removed onto deleted chains and deleted, their counted references,
// duplicates and copies into a container, and the placeholders with which a file reader refers
// to record numbers it has not read yet.
#include "entitydb/create.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/defaults.h"
#include "entitydb/kinds.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/room_links.h"
#include "entitydb/wordrec.h"
#include "entitydb/record_tests_inner.h"
#include "runtime/heap.h"

using entitydb_inner::is_stub;
using entitydb_inner::of_class;

namespace {
// State shared by the functions below. Switching record-number mode on clears the table and the
// count; placeholder_create and container_create_entity then fill table entries and move the count
// up and down, and placeholders_resolve clears what is left over. The table outlives the mode, so
// numbers can still be looked up after the mode goes off, until the next switch-on wipes them.
struct CreateState {
    bool classes_defined = false;  // entity_create_init has run
    class_id back_reference_class = CLASS_NONE;
    // While this is nonzero, container_enter_entity links listed types into rings as well and
    // sends no event, and container_create_entity accepts record numbers other than 0.
    std::uint8_t record_number_mode = 0;
    // Raised by placeholder_create and lowered when container_create_entity meets the placeholder
    // of the number it was given. If it is not 0 when the mode is switched off,
    // placeholders_resolve runs.
    std::int32_t placeholder_count = 0;  // placeholders not replaced yet
    // Tags by record number (PLACEHOLDER_TABLE_SIZE entries, heap pool 1), null until first used.
    entity_tag* placeholder_table = nullptr;
    // Key under which an entity of type 5 holds another entity. While it is ATTR_KEY_NONE,
    // type5_held_object returns null and copying counts nothing up.
    attr_key type5_held_key = ATTR_KEY_NONE;
    // When it is set and the referrer's class has a word for it, pending_references_drop clears an
    // inline reference through this key instead of writing the raw field.
    attr_key inline_reference_key = ATTR_KEY_NONE;
};
}  // namespace
static constinit CreateState create_state;

class_id back_reference_class() {
    return create_state.back_reference_class;
}

std::uint8_t record_number_mode() {
    return create_state.record_number_mode;
}

std::int32_t placeholder_count() {
    return create_state.placeholder_count;
}

attr_key type5_held_key() {
    return create_state.type5_held_key;
}

attr_key inline_reference_key() {
    return create_state.inline_reference_key;
}

// Reports nothing: a table not yet allocated, a number above the limit and an empty entry each
// give 0. record_number_tag raises an error for the same cases.
entity_tag placeholder_table_entry(std::uint32_t index) {
    if (create_state.placeholder_table == nullptr || index > RECORD_NUMBER_LIMIT) return 0;
    return create_state.placeholder_table[index];
}

void placeholder_count_set_for_testing(std::int32_t count) {
    create_state.placeholder_count = count;
}

constexpr std::int32_t CONTAINER_HELD_CODE = 7;  // property code of the container-held flag

// Calls after the first return at once, which lets placeholder_reference_add call this before each
// back-reference it makes.
void entity_create_init() {
    if (create_state.classes_defined) return;
    containers_init();
    create_state.back_reference_class =
        class_define("back_reference", CLASS_NONE, BACK_REFERENCE_WORDS);
    // The next word owns its object, so deleting the first back-reference takes the rest of the
    // chain along. The referrer is a plain reference and survives the deletion.
    class_word_kinds_set(create_state.back_reference_class, BACK_REFERENCE_WORD_NEXT, 1,
                         WORD_OWNED);
    class_word_kinds_set(create_state.back_reference_class, BACK_REFERENCE_WORD_REFERRER, 1,
                         WORD_REF);
    create_state.classes_defined = true;
}

// ---- Small helpers ------------------------------------------------------------------------------

static bool is_container_object(const persistent_object* object) {
    return of_class(object, container_class());
}
static std::uint32_t type_flags(std::int32_t type) {
    return entity_type_flag_word(type);
}
// Bucket heads are read by type right after this check, so a type outside 0 to 255 must not get
// past the report.
static void type_check(std::int32_t type) {
    if (type < 0 || type >= ENTITY_TYPES)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_TYPE, "entity type %d outside 0 to 255",
                          type);
}
// The ring-previous word, read raw: it may hold deleted_link_marker.
static std::uint32_t previous_word(const persistent_object* entity) {
    return object_words(entity)[ENTITY_WORD_RING_PREVIOUS];
}
// The marker is no object, so this word is written raw instead of through
// entity_record_ring_previous_set. A raw write has to announce itself with object_barrier first.
static void previous_word_set(persistent_object* entity, std::uint32_t word) {
    object_barrier(entity);
    object_words(entity)[ENTITY_WORD_RING_PREVIOUS] = word;
}
static void status_set(persistent_object* entity, std::uint16_t status) {
    entity_record_status_set(entity, status);
}
// Replaces only the bits under ENTITY_STATE_MASK. Flags outside the mask, such as
// ENTITY_STATUS_LISTED, stay as they were.
static void state_set(persistent_object* entity, std::uint16_t state) {
    status_set(entity, static_cast<std::uint16_t>(
                           (entity_record_status(entity) & ~ENTITY_STATE_MASK) | state));
}

// An entity's own tag word holds its handle, given when it first gets an owner.
static entity_tag entity_tag_assign(persistent_object* entity) {
    // The handle is compared first, so a record that already carries its own tag is not written
    // again.
    const entity_tag tag = object_to_handle(entity);
    if (entity_record_tag(entity) != tag) entity_record_tag_set(entity, tag);
    return tag;
}

// Deletes a stored entity (or placeholder) and leaves its handle naming no object, so that the
// tag resolves as a tag without object from now on.
static void entity_object_delete(persistent_object* entity) {
    // The tag has to be read before the deletion, because the record can't be read afterwards. The
    // handle is cleared only if it still leads to this very object, so a handle that has come to
    // name something else keeps its object.
    const entity_tag tag = entity_record_tag(entity);
    object_delete(entity);
    if (tag != 0 && handle_valid(tag) && handle_to_object(tag) == entity)
        handle_object_set(tag, nullptr);
}

// The back-reference chain of a placeholder is no attribute chain: it is dropped as a whole.
static bool holds_back_references(const persistent_object* entity) {
    // A placeholder keeps its back-references in the word where other entities keep their first
    // attribute node. The class of the first object there tells the two apart.
    return of_class(entity_record_first_node(entity), create_state.back_reference_class);
}
static void back_references_drop(persistent_object* placeholder) {
    persistent_object* chain = entity_record_first_node(placeholder);
    // The word is cleared before the chain is deleted, so the placeholder never points at deleted
    // objects and its first-node word is free for real attributes.
    entity_record_first_node_set(placeholder, nullptr);
    object_delete(chain);
}

// ---- Ring and chain links -----------------------------------------------------------------------

void bucket_ring_append(persistent_object* container, persistent_object* entity,
                        std::int32_t type) {
    // The ring is circular and the head's previous link is the last entity, so appending needs no
    // walk. With head A and last B, adding C gives B to C, C to A, and A's previous becomes C; the
    // head stays A, so the ring keeps the order of entry. A single entity links to itself both
    // ways.
    type_check(type);
    persistent_object* head = container_bucket_head(container, type);
    if (head == nullptr) {
        container_bucket_head_set(container, type, entity);
        entity_record_ring_next_set(entity, entity);
        entity_record_ring_previous_set(entity, entity);
        return;
    }
    persistent_object* last = entity_record_ring_previous(head);
    // A head without a previous link is taken as a ring of one, so the new entity goes right after
    // it.
    if (last == nullptr) last = head;
    // Both neighbours are about to have a link rewritten, which is impossible while either is only
    // a stub. The check comes before the first write so that the ring isn't left half linked.
    if (is_stub(head) || is_stub(last))
        report_error_code(__FILE__, __LINE__, ENTITY_RING_STUB,
                          "the ring of type %d ends in an object not loaded", type);
    entity_record_ring_next_set(last, entity);
    entity_record_ring_previous_set(entity, last);
    entity_record_ring_next_set(entity, head);
    entity_record_ring_previous_set(head, entity);
}

void container_list_push(persistent_object* container, persistent_object* entity) {
    // The listed chain is not circular: it grows at the head, the first entity has no previous
    // link and the last has no next. The status flag set at the end records which of the two
    // structures the entity sits in, and the move functions and later unlinking depend on it.
    persistent_object* old_head = container_listed_head(container);
    entity_record_ring_next_set(entity, old_head);
    entity_record_ring_previous_set(entity, nullptr);
    if (old_head != nullptr) entity_record_ring_previous_set(old_head, entity);
    container_listed_head_set(container, entity);
    status_set(entity,
               static_cast<std::uint16_t>(entity_record_status(entity) | ENTITY_STATUS_LISTED));
}

// Takes an entity out of its type ring or the listed chain, whichever holds it. The entity's own
// two links are left as they were, so the caller must overwrite them. The type must still be the
// one under which the entity was linked, since it selects the bucket whose head is compared.
void container_unlink_entity(persistent_object* container, persistent_object* entity) {
    const std::int32_t type = entity_record_type(entity);
    persistent_object* next = entity_record_ring_next(entity);
    // The marker names no object, so a marked entity is treated as having no previous neighbour
    // instead of having the marker followed as a reference.
    persistent_object* previous = previous_word(entity) == deleted_link_marker
                                      ? nullptr
                                      : entity_record_ring_previous(entity);
    const bool heads_bucket =
        type >= 0 && type < ENTITY_TYPES && container_bucket_head(container, type) == entity;
    if (heads_bucket) {
        // The entity was alone in the ring, so the bucket becomes empty.
        if (next == nullptr || next == entity) {
            container_bucket_head_set(container, type, nullptr);
        } else {
            // For ring A, B, C with head A, previous is C and next is B: C now leads to B, B's
            // previous is C, and B becomes the head. With just A and B, both neighbours are B,
            // which ends up linked to itself.
            if (previous != nullptr) entity_record_ring_next_set(previous, next);
            entity_record_ring_previous_set(next, previous);
            container_bucket_head_set(container, type, next);
        }
    } else {
        // This branch serves ring members that are not the head as well as listed entities. Null
        // neighbours occur at the two ends of the listed chain, and the listed head moves on only
        // if it was this entity.
        if (previous != nullptr) entity_record_ring_next_set(previous, next);
        if (next != nullptr) entity_record_ring_previous_set(next, previous);
        if (container_listed_head(container) == entity) container_listed_head_set(container, next);
    }
    if (entity_record_status(entity) & ENTITY_STATUS_LISTED)
        status_set(entity, static_cast<std::uint16_t>(entity_record_status(entity) &
                                                      ~ENTITY_STATUS_LISTED));
}

// ---- Creation and entering ----------------------------------------------------------------------

void container_enter_entity(persistent_object* entity, persistent_object* container,
                            std::int32_t type, std::int32_t subtype, std::uint8_t notify) {
    // The shared last step of creation: it gives the entity an owner and tag if it has none, sets
    // its type, links it, marks it complete and refreshes the container. The type is set before
    // linking so that a later container_unlink_entity looks in the right bucket.
    if (container == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_NO_CONTAINER,
                          "no container for an entity of type %d", type);
    // A tag of 0 means that the entity has never had an owner. A reused placeholder already has
    // its tag, and container_create_entity has settled its owner, so both are left alone here.
    if (entity_record_tag(entity) == 0) {
        object_owner_set(entity, container);
        entity_tag_assign(entity);
    }
    entity_record_type_set(entity, static_cast<std::int16_t>(type));
    entity_record_subtype_set(entity, static_cast<std::int16_t>(subtype));
    // In record-number mode listed types go into the ring too, so a placeholder or a freshly read
    // entity is found through its type's bucket. Type 0 goes into a ring whatever its flags say.
    if (!create_state.record_number_mode && type != 0 && (type_flags(type) & TYPE_FLAG_LISTED))
        container_list_push(container, entity);
    else
        bucket_ring_append(container, entity, type);
    state_set(entity, ENTITY_STATE_COMPLETE);
    if (!create_state.record_number_mode && notify)
        entitydb_links_now().entity_event1_notify(entity_record_tag(entity), 0);
    object_access(entity);
    container_refresh_chain(container, (type_flags(type) & TYPE_FLAG_REFRESH_OWNER) != 0 ? 1 : 0);
}

void container_add_entity(persistent_object* entity, persistent_object* container,
                          std::int32_t type, std::int32_t subtype) {
    container_enter_entity(entity, container, type, subtype, 1);
}

void container_add_entity_notify(persistent_object* entity, persistent_object* container,
                                 std::int32_t type, std::int32_t subtype, std::uint8_t notify) {
    container_enter_entity(entity, container, type, subtype, notify);
}

// The word of the referring record that an inline attribute's first piece names, or null when
// the piece does not lie inside the record.
static std::uint32_t* inline_reference_field(persistent_object* referrer,
                                             const inline_attribute* attribute) {
    // The location is a byte offset and words have 4 bytes: location 12 is word 3 and needs a
    // record of at least 4 words. An offset that isn't a multiple of 4, or that lies past the last
    // word, gives null, and the callers must test for it.
    if (attribute->pieces == nullptr) return nullptr;
    const std::uint32_t location = attribute->pieces[0].location;
    if (location % 4 != 0 || location / 4 >= referrer->word_count) return nullptr;
    return object_words(referrer) + location / 4;
}

// The reference field (first position 1) of a row record of a list key.
static std::uint32_t* row_reference_slot(persistent_object* row, attribute_key key) {
    const field_descriptor* field = attr_field_descriptor(key, 1);
    return field == nullptr || row == nullptr ? nullptr : attribute_row_field(row, *field);
}

// Writes the new entity where one back-reference of its placeholder points.
static void back_reference_apply(persistent_object* back_reference, persistent_object* entity) {
    // A key of 0 marks a back-reference that has already been dealt with; pending_references_drop
    // writes that 0.
    const attribute_key key = object_words(back_reference)[BACK_REFERENCE_WORD_KEY];
    if (key == 0) return;
    persistent_object* referrer = object_ref(back_reference, BACK_REFERENCE_WORD_REFERRER);
    const auto row =
        static_cast<std::int32_t>(object_words(back_reference)[BACK_REFERENCE_WORD_ROW]);
    if (referrer == nullptr)
        report_error(__FILE__, __LINE__, "a pending reference under %s has no referrer",
                     attr_key_text(key));
    // Inline attributes live in a word of the referrer's own record and have no node, so they must
    // be tried first; the node lookup below covers the other keys.
    if (const inline_attribute* attribute = inline_attribute_find(
            entity_record_type(referrer), entity_record_subtype(referrer), key)) {
        std::uint32_t* field = inline_reference_field(referrer, attribute);
        if (field == nullptr)
            report_error(__FILE__, __LINE__, "inline attribute %s lies outside its record",
                         attr_key_text(key));
        object_barrier(referrer);
        *field = object_id(entity);
        return;
    }
    persistent_object* node = attr_node_get(referrer, key);
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = kind >= 0 ? attribute_node_value_key(kind) : ATTR_KEY_NONE;
    std::uint32_t* field = nullptr;
    persistent_object* row_record = nullptr;
    switch (kind) {
        case NODE_SINGLE_REFERENCE:
            // A single reference has just row 0. Rows are stored counting from 0, so any other
            // number means that the back-reference doesn't fit the attribute it names.
            if (row != 0)
                report_error(__FILE__, __LINE__, "row %d of the single reference %s", row,
                             attr_key_text(key));
            attribute_node_value_set(node, object_id(entity));
            return;
        case NODE_REFERENCE_ARRAY:
            // The row was noted when the reference was read. If the array has since become
            // shorter, the write would land outside it, so the range is checked against the
            // present count.
            if (row < 0 || row >= attr_array_count(node, value_key))
                report_error(__FILE__, __LINE__, "row %d outside the %d rows of %s", row,
                             attr_array_count(node, value_key), attr_key_text(key));
            attr_list_set(node, value_key, row, object_id(entity));
            return;
        case NODE_SINGLE_ROW:
            // For the two row kinds the reference is a field inside a separate row record. This
            // switch only finds that record; the write happens once, after the switch.
            row_record = object_at(attribute_node_value(node));
            break;
        case NODE_ROW_LIST:
            if (row < 0 || row >= attr_array_count(node, value_key))
                report_error(__FILE__, __LINE__, "row %d outside the %d rows of %s", row,
                             attr_array_count(node, value_key), attr_key_text(key));
            row_record = object_at(attr_list_get(node, value_key, row));
            break;
        default:
            report_error(__FILE__, __LINE__, "a pending reference under %s in a node of class %s",
                         attr_key_text(key), class_name(node->class_id));
    }
    field = row_reference_slot(row_record, key);
    if (field == nullptr)
        report_error(__FILE__, __LINE__, "the rows of %s have no reference field",
                     attr_key_text(key));
    // The barrier goes on the row record, not on the node or the referrer, because the changed
    // word lives in the row record.
    object_barrier(row_record);
    *field = object_id(entity);
}

// Takes a placeholder out of the ring of type 0 of its container.
static void placeholder_unlink(persistent_object* placeholder) {
    // The ring is reached through the root owner instead of the container passed for the new
    // entity, since the placeholder may have been made in a different one.
    persistent_object* container = object_root_owner(placeholder);
    if (is_container_object(container)) container_unlink_entity(container, placeholder);
}

persistent_object* container_create_entity(persistent_object* container,
                                           std::uint32_t record_number, std::int32_t type,
                                           std::int32_t subtype) {
    // Creates an entity and, when a record number is given, settles the references that were
    // waiting for it. If a placeholder stands for the number, it is either turned into the entity
    // or replaced by it, and its back-references are written out. Number 0 means a plain creation,
    // which needs no record-number mode.
    type_check(type);
    persistent_object* placeholder = nullptr;
    if (record_number != 0) {
        if (!create_state.record_number_mode)
            report_error_code(__FILE__, __LINE__, ENTITY_RECORD_NUMBER_OUTSIDE,
                              "record number %u outside record-number mode", record_number);
        if (record_number > RECORD_NUMBER_LIMIT)
            report_error_code(__FILE__, __LINE__, ENTITY_RECORD_NUMBER_HIGH,
                              "record number %u above %u", record_number, RECORD_NUMBER_LIMIT);
        // An entry of 0 means that nothing has referred to this number yet, so there is no
        // placeholder to replace and the entity is simply created.
        if (create_state.placeholder_table != nullptr &&
            create_state.placeholder_table[record_number] != 0)
            placeholder = handle_to_object(create_state.placeholder_table[record_number]);
    }
    const class_id cls = type == 0 ? entity_record_class() : entity_kind_class(type, subtype);
    persistent_object* entity = nullptr;
    if (placeholder != nullptr) {
        if (previous_word(placeholder) == deleted_link_marker)
            report_error_code(__FILE__, __LINE__, ENTITY_ALREADY_REMOVED,
                              "entity %u of record %u is already removed",
                              entity_record_tag(placeholder), record_number);
        // Placeholders have type 0. Any other type means that the number was already read as a
        // real entity, and a second one under the same number is refused.
        if (entity_record_type(placeholder) != 0)
            report_error_code(__FILE__, __LINE__, ENTITY_RECORD_NUMBER_USED,
                              "record number %u names an entity of type %d", record_number,
                              entity_record_type(placeholder));
        if (--create_state.placeholder_count < 0)
            report_error_code(__FILE__, __LINE__, ENTITY_PLACEHOLDERS_NEGATIVE,
                              "placeholder count %d below 0", create_state.placeholder_count);
        // This has to come before container_enter_entity, which sets the new type and rewrites
        // both ring links; afterwards the ring of type 0 could no longer be closed around the
        // placeholder.
        placeholder_unlink(placeholder);
        // When the classes match, the placeholder becomes the entity and keeps its tag, so tags
        // already handed out for the number stay valid. Otherwise a new object with its own tag is
        // made, because the class of an existing object isn't changed here.
        if (placeholder->class_id == cls) {
            entity = placeholder;
            if (object_owner(entity) != container && container != nullptr)
                object_owner_set(entity, container);
        } else {
            entity = object_create(cls);
            object_owner_set(entity, container);
            entity_tag_assign(entity);
        }
        // The waiting references are written while the chain still exists, and the chain is
        // dropped next because the first-node word must be free for attributes. A replaced
        // placeholder is deleted last, when its back-references have been pointed at the new
        // entity.
        for (persistent_object* back = entity_record_first_node(placeholder); back != nullptr;
             back = object_ref(back, BACK_REFERENCE_WORD_NEXT))
            back_reference_apply(back, entity);
        back_references_drop(placeholder);
        if (entity != placeholder) entity_object_delete(placeholder);
    } else {
        entity = object_create(cls);
    }
    container_enter_entity(entity, container, type, subtype, 1);
    // The entry is written again even if a placeholder was there, since a replacement has a
    // different tag. The table exists at this point: a nonzero number requires the mode to be on,
    // and switching it on allocates the table.
    if (record_number != 0)
        create_state.placeholder_table[record_number] = entity_record_tag(entity);
    return entity;
}

persistent_object* container_new_entity(persistent_object* container, std::int32_t type,
                                        std::int32_t subtype) {
    return container_create_entity(container, 0, type, subtype);
}

// The container record that a tag names for entity creation.
static persistent_object* creation_container(entity_tag tag) {
    // The tag may name a container, something owned below one, or another object of the store. If
    // the root owner isn't a container, the container id is taken from the tag itself for a
    // container entry and from the object otherwise, and the record is looked up by that id.
    persistent_object* object = handle_to_object(tag);
    if (object == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_NO_OBJECT_CREATE,
                          "handle %u names no object to create an entity in", tag);
    persistent_object* root = object_root_owner(object);
    if (is_container_object(root)) return root;
    const std::uint32_t container_id =
        of_class(object, container_entry_class) ? tag : object_container_id(object);
    return handle_to_object(container_record_handle(container_id));
}

entity_tag entity_create_in_container(entity_tag tag, std::int32_t type, std::int32_t subtype,
                                      std::uint8_t leave_open) {
    persistent_object* entity = container_new_entity(creation_container(tag), type, subtype);
    // Entering has already marked the entity complete and sent its event, so the open state is put
    // in place afterwards.
    if (leave_open) state_set(entity, ENTITY_STATE_OPEN);
    return entity_record_tag(entity);
}

// Links an existing record, such as a fresh copy, into a container by its present type. It starts
// afresh what belongs to the old place: links, listed flag, counted references and, for property
// entities, the held flag. Owner and tag must be set beforehand, because the tag is used for the
// property and the event.
void container_reenter_entity(persistent_object* container, persistent_object* entity) {
    // Links that lead to stubs are reported before they are overwritten, while the word still
    // shows which stub it named. The marker is skipped because it is not an object reference.
    for (std::int32_t word : {ENTITY_WORD_RING_NEXT, ENTITY_WORD_RING_PREVIOUS}) {
        const std::uint32_t held = object_words(entity)[word];
        if (held != deleted_link_marker && is_stub(object_at(held)))
            stub_reference_record(object_at(held), entity, word);
    }
    entity_record_ring_next_set(entity, nullptr);
    previous_word_set(entity, 0);
    const std::int32_t type = entity_record_type(entity);
    if (type_flags(type) & TYPE_FLAG_LISTED) {
        container_list_push(container, entity);
    } else {
        // The record may bring the listed flag from an earlier place. It must go before the ring
        // is used, or entity_move_to_list would take the entity for listed already.
        status_set(entity, static_cast<std::uint16_t>(entity_record_status(entity) &
                                                      ~ENTITY_STATUS_LISTED));
        bucket_ring_append(container, entity, type);
    }
    // A count carried over belongs to references to the source. Nothing refers to the re-entered
    // record yet, and a leftover count would make entity_delete refuse it.
    entity_record_counted_refs_set(entity, 0);
    const entity_tag tag = entity_record_tag(entity);
    if (of_class(entity, property_entity_class())) {
        const std::int32_t code = CONTAINER_HELD_CODE;
        // The value is all zeros, so this switches the container-held flag off.
        const property_values values{};
        entity_set_property(&tag, &code, &values);
    }
    if (entity_record_status(entity) & ENTITY_STATUS_SECOND_HOLD) entity_set_status_bit6(tag, 0);
    entitydb_links_now().entity_event1_notify(tag, 0);
}

// ---- Removal and deletion ---------------------------------------------------------------------

// Objects of the occurrence model and model nodes that never sit in a ring of their container.
static bool never_linked_object(const persistent_object* object) {
    for (class_id cls : {instance_class(), instance_class_b(), occurrence_unlinked_class_a(),
                         occurrence_unlinked_class_b(), entitydb_links_now().model_node_class()})
        if (of_class(object, cls)) return true;
    return false;
}

// Takes an entity out of its container and puts it at the front of the deleted chain without
// deleting it. The ring-next word becomes the chain link and the ring-previous word the removed
// marker. Removing attributes may add further entities to the same chain, which the caller hands
// to deleted_list_free when it is done.
void entity_remove_from_container(persistent_object* entity, std::uint8_t drop, std::int32_t mode,
                                  persistent_object** chain) {
    persistent_object* owner = object_owner(entity);
    persistent_object* container = owner != nullptr ? object_root_owner(owner) : nullptr;
    // An owner without a root above it is tried as the container itself.
    if (container == nullptr) container = owner;
    const entity_tag tag = entity_record_tag(entity);
    // Proxies leave their own list, and the unlinked classes have nothing to leave. Neither goes
    // through the test for an earlier removal, which covers just the entities linked in a
    // container.
    if (of_class(entity, full_proxy_class()) || of_class(entity, full_copy_proxy_class())) {
        entitydb_links_now().proxy_list_unlink(entity);
    } else if (!never_linked_object(entity)) {
        if (previous_word(entity) == deleted_link_marker)
            report_error_code(__FILE__, __LINE__, ENTITY_ALREADY_REMOVED,
                              "entity %u is already removed", tag);
        if (entity_record_type(entity) == 55) entitydb_links_now().rebuild_if_not_proxy(tag);
        if (is_container_object(container)) container_unlink_entity(container, entity);
    }
    // The old links are overwritten only now, after unlinking has used them. Marker and chain are
    // set before the attributes go, so that work started by their removal meets an entity already
    // marked as removed.
    entity_record_ring_next_set(entity, *chain);
    previous_word_set(entity, deleted_link_marker);
    *chain = entity;
    // Back-references are not attribute nodes, so they must be gone before the walk below reads
    // the first-node word.
    if (holds_back_references(entity)) back_references_drop(entity);
    // A node whose rows an outer deletion is marking stays for that deletion to unlink; the
    // walk goes on after it.
    persistent_object* kept = nullptr;
    // Each pass looks up the node again, after the last kept one or at the start, because removing
    // a node may take others with it. If the same node is still there afterwards, it is either
    // kept, so that the walk moves past it, or unlinked outright; each pass therefore makes
    // progress and the loop ends.
    for (;;) {
        persistent_object* node =
            kept != nullptr ? attribute_node_next(kept) : entity_record_first_node(entity);
        if (node == nullptr) break;
        if (drop)
            attr_node_unlink(entity, node);
        else
            attr_node_remove(entity, node, 0, mode, chain);
        const persistent_object* now =
            kept != nullptr ? attribute_node_next(kept) : entity_record_first_node(entity);
        if (now != node) continue;
        if (pending_marks_find(node) != nullptr)
            kept = node;
        else
            attr_node_unlink(entity, node);  // left in place by its kind: no inverse-link work
    }
    if (is_container_object(container))
        container_refresh_chain(
            container,
            (type_flags(entity_record_type(entity)) & TYPE_FLAG_REFRESH_OWNER) != 0 ? 1 : 0);
}

void deleted_list_free(persistent_object** chain) {
    // Takes entities from the front until the chain is empty, so the caller's pointer ends as
    // null. The next link is read before the deletion, since it lives in the record being deleted.
    // An object without the marker would have ring links in that word, and following them would
    // delete live entities, so it is refused.
    while (*chain != nullptr) {
        persistent_object* entity = *chain;
        if (previous_word(entity) != deleted_link_marker)
            report_error(__FILE__, __LINE__, "object %u on a deleted chain is not marked removed",
                         object_id(entity));
        *chain = entity_record_ring_next(entity);
        // Iterators standing on the entity are closed while its record can still be read.
        if (entity_record_status(entity) & ENTITY_STATUS_ITERATOR) ref_iters_close_entity(entity);
        entity_object_delete(entity);
    }
}

void entity_delete(entity_tag tag) {
    persistent_object* entity = handle_object(tag, 1);
    const std::int16_t counted = entity_record_counted_refs(entity);
    // A counted entity is left untouched with a warning and no error, so a caller that needs to
    // know has to check whether the entity still exists.
    if (counted != 0) {
        report_warning(__FILE__, __LINE__, "entity %u is referred to %d times and is not deleted",
                       tag, counted);
        return;
    }
    // The chain starts empty and is freed in the same call, so the entity and whatever its removal
    // put on the chain are deleted before this returns.
    persistent_object* chain = nullptr;
    pending_marks_reset();
    entity_remove_from_container(entity, 1, 1, &chain);
    deleted_list_free(&chain);
}

void entity_move_to_list(entity_tag tag) {
    persistent_object* entity = handle_object_plain(tag, 0);
    // An entity already in the listed chain, or one whose root owner is no container, is left
    // where it is. Otherwise unlinking closes the ring and the push sets both links anew, along
    // with the listed flag.
    if (entity_record_status(entity) & ENTITY_STATUS_LISTED) return;
    persistent_object* container = object_root_owner(entity);
    if (!is_container_object(container)) return;
    container_unlink_entity(container, entity);
    container_list_push(container, entity);
}

std::int32_t entity_move_to_ring(entity_tag tag) {
    persistent_object* entity = handle_object_plain(tag, 0);
    // The counterpart of entity_move_to_list: unlinking clears the listed flag, and the entity
    // goes to the end of its type's ring, not back to its earlier position. The result is 0 on
    // each path and tells nothing about whether a move took place.
    if (!(entity_record_status(entity) & ENTITY_STATUS_LISTED)) return 0;
    persistent_object* container = object_root_owner(entity);
    if (!is_container_object(container)) return 0;
    container_unlink_entity(container, entity);
    bucket_ring_append(container, entity, entity_record_type(entity));
    return 0;
}

// ---- Counted references -------------------------------------------------------------------------

void entity_count_up(entity_tag tag) {
    persistent_object* entity = handle_object(tag, 0);
    entity_record_counted_refs_set(
        entity, static_cast<std::int16_t>(entity_record_counted_refs(entity) + 1));
}

void entity_count_down(entity_tag tag) {
    persistent_object* entity = handle_object(tag, 0);
    // Each call must match an earlier count up. A count of 0 is refused before the inverse link is
    // touched, so it can't go below 0 here.
    if (entity_record_counted_refs(entity) == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_COUNTED_ZERO,
                          "entity %u has no counted references left", tag);
    pending_marks_reset();
    persistent_object* chain = nullptr;
    // There is no particular referrer, hence the null. Giving up a counted reference may put
    // entities on the chain, so the chain is freed before returning.
    inverse_link_remove(nullptr, COUNTED_REFERENCE_KEY, entity, 0, 2, &chain);
    deleted_list_free(&chain);
}

// The object that an entity of type 5 holds and counts, or null.
static persistent_object* type5_held_object(const persistent_object* entity) {
    // The class is asked for the key's word before the value is read, since not every class that
    // serves type 5 needs to have it.
    if (entity_record_type(entity) != 5 || create_state.type5_held_key == ATTR_KEY_NONE ||
        attr_key_word(entity->class_id, create_state.type5_held_key) < 0)
        return nullptr;
    return attr_object_get(entity, create_state.type5_held_key);
}
static void type5_held_count_up(const persistent_object* entity) {
    persistent_object* held = type5_held_object(entity);
    if (held != nullptr && entity_record_tag(held) != 0) entity_count_up(entity_record_tag(held));
}

// ---- Copies -------------------------------------------------------------------------------------

// A deep copy of an entity prepared for re-entering: no tag, no links, no attributes (when
// asked), owned by the owner.
static persistent_object* entity_copy_make(persistent_object* entity, persistent_object* owner,
                                           bool keep_attributes) {
    // The tag and links copied with the record still belong to the source: the tag would resolve
    // to the source, and the links would lead into its ring. They are cleared before the copy gets
    // its own owner and handle.
    persistent_object* copy = object_resolve(entity);
    entity_record_tag_set(copy, 0);
    entity_record_ring_next_set(copy, nullptr);
    previous_word_set(copy, 0);
    if (!keep_attributes) {
        persistent_object* nodes = entity_record_first_node(copy);
        // The nodes are detached before they are deleted, so the copy doesn't keep a reference to
        // deleted objects.
        entity_record_first_node_set(copy, nullptr);
        object_delete(nodes);
    }
    object_owner_set(copy, owner);
    entity_tag_assign(copy);
    return copy;
}

// Makes a copy in the same container, without the attributes. A copy of type 5 holds the same
// object as its source, so that object is counted once more; without this, giving up one of the
// two would leave the other holding an uncounted object.
entity_tag entity_duplicate(entity_tag tag) {
    if (is_proxy_handle(tag))
        report_error(__FILE__, __LINE__, "entity %u is an occurrence and is not duplicated", tag);
    persistent_object* entity = handle_object_plain(tag, 1);
    persistent_object* container = object_root_owner(entity);
    persistent_object* copy = entity_copy_make(entity, container, false);
    if (is_container_object(container)) container_reenter_entity(container, copy);
    type5_held_count_up(copy);
    return entity_record_tag(copy);
}

void entity_drop_empty_attributes(entity_tag tag) {
    persistent_object* entity = handle_object(tag, 0);
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;) {
        // The next node is read first because unlinking takes this one out of the chain. Single
        // kinds and nodes of unknown kind are left alone: they have no row count that could be 0.
        persistent_object* next = attribute_node_next(node);
        const std::int32_t kind = attribute_node_kind_of(node);
        if (kind >= 0 && !attribute_node_kind_is_single(kind) &&
            attr_array_count(node, attribute_node_value_key(kind)) == 0)
            attr_node_unlink(entity, node);
        node = next;
    }
}

namespace {
// The two object maps of a copy: source object -> copy (with the source owner mapped to the
// target's), and source entity -> the existing entity that the caller's handle map names for it.
struct CopyMaps {
    persistent_object* copies;
    persistent_object* existing;
    std::vector<std::pair<persistent_object*, persistent_object*>> existing_pairs;
};

// Reference values of a node: each element (or the single value) as a word of the node, the
// value block or the row record it lives in.
struct ReferenceSlot {
    persistent_object* holder;  // the object whose word holds the reference
    std::uint32_t* word;
};
}  // namespace

static std::int32_t copy_map_seed(std::int32_t source_handle, std::int32_t target_handle,
                                  void* user) {
    // Called once for each entry of the caller's handle map. Entries where either handle has no
    // object, or where the target is not an entity inside a container, are passed over, and their
    // sources are then copied like the others. Accepted sources are found in the copy map later
    // and get no second copy.
    auto* maps = static_cast<CopyMaps*>(user);
    persistent_object* existing = handle_to_object(static_cast<entity_tag>(target_handle));
    persistent_object* source = handle_to_object(static_cast<entity_tag>(source_handle));
    if (existing == nullptr || source == nullptr ||
        !is_container_object(object_root_owner(existing)) ||
        !class_is_a(existing->class_id, entity_record_class()))
        return 0;
    objmap_insert(maps->copies, source, existing);
    objmap_insert(maps->existing, source, existing);
    maps->existing_pairs.emplace_back(source, existing);
    return 0;
}

// The plain reference slots of a node in row order (empty for other kinds).
static std::vector<ReferenceSlot> reference_slots(persistent_object* node) {
    std::vector<ReferenceSlot> slots;
    const attribute_key key = attribute_node_key(node);
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = kind >= 0 ? attribute_node_value_key(kind) : ATTR_KEY_NONE;
    switch (kind) {
        case NODE_SINGLE_REFERENCE:
            slots.push_back({node, object_words(node) + NODE_WORD_VALUE});
            break;
        case NODE_REFERENCE_ARRAY: {
            persistent_object* block = object_at(attribute_node_value(node));
            const std::int32_t count = attr_array_count(node, value_key);
            for (std::int32_t at = 0; at < count; ++at)
                slots.push_back({block, value_block_elements(block) + at});
            break;
        }
        case NODE_SINGLE_ROW:
        case NODE_ROW_LIST: {
            std::vector<persistent_object*> rows;
            if (kind == NODE_SINGLE_ROW) {
                rows.push_back(object_at(attribute_node_value(node)));
            } else {
                const std::int32_t count = attr_array_count(node, value_key);
                for (std::int32_t at = 0; at < count; ++at)
                    rows.push_back(object_at(attr_list_get(node, value_key, at)));
            }
            // Rows can hold things other than references. If the key isn't a plain reference, the
            // slot list stays empty and callers leave the node alone.
            if (!attribute_key_is_plain_reference(key)) break;
            for (persistent_object* row : rows) {
                std::uint32_t* field = row_reference_slot(row, key);
                if (field != nullptr) slots.push_back({row, field});
            }
            break;
        }
        default:
            break;
    }
    return slots;
}

// References among the copies name the copies: every plain reference slot whose object the copy
// map holds is pointed at its copy.
static void copy_references_map(persistent_object* copy, persistent_object* copies) {
    // This can run only when the whole batch has been copied. If A refers to B and both are in the
    // batch, the copy of A still names B until the lookup turns it into B's copy. References to
    // objects outside the map stay as they are.
    for (persistent_object* node = entity_record_first_node(copy); node != nullptr;
         node = attribute_node_next(node))
        for (const ReferenceSlot& slot : reference_slots(node)) {
            persistent_object* mapped = objmap_lookup(copies, object_at(*slot.word));
            if (mapped == nullptr) continue;
            object_barrier(slot.holder);
            *slot.word = object_id(mapped);
        }
}

// A source entity and the existing entity the caller named for it: the counted reference must
// agree through the copy map, and the attributes that differ are adopted by the existing entity.
static void copy_links_check(persistent_object* source, persistent_object* existing,
                             persistent_object* copies) {
    for (persistent_object* node = entity_record_first_node(source); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        const entity_tag source_tag = entity_record_tag(source);
        const entity_tag existing_tag = entity_record_tag(existing);
        if (key == COUNTED_REFERENCE_KEY) {
            // The source's counted target is translated through the copy map and compared with
            // what the existing entity holds. If the source counts X and X was copied as Y, the
            // existing entity must hold Y. A target outside the map translates to null, which
            // matches just an existing entity that holds none.
            const std::vector<ReferenceSlot> slots = reference_slots(node);
            persistent_object* other = attr_node_find(existing, key);
            const std::vector<ReferenceSlot> other_slots =
                other != nullptr ? reference_slots(other) : std::vector<ReferenceSlot>{};
            persistent_object* mapped =
                slots.empty() ? nullptr : objmap_lookup(copies, object_at(*slots[0].word));
            persistent_object* held =
                other_slots.empty() ? nullptr : object_at(*other_slots[0].word);
            if (mapped != held)
                report_error(__FILE__, __LINE__,
                             "entity %u and entity %u disagree on their counted reference",
                             source_tag, existing_tag);
            continue;
        }
        const attribute_key key_value = key;
        const std::int32_t source_rows = attr_value_count(&source_tag, &key_value);
        const std::int32_t existing_rows = attr_node_find(existing, key) != nullptr
                                               ? attr_value_count(&existing_tag, &key_value)
                                               : 0;
        // Plain references are adopted in any case, because their targets need mapping. Other
        // attributes are adopted when the numbers of rows differ; rows are counted, not compared,
        // so equal counts leave the existing values in place.
        if (attribute_key_is_plain_reference(key) || source_rows != existing_rows)
            attr_node_adopt_mapped(node, existing, copies);
    }
}

// Deletes the row of a copy's reference that is not to be kept (no inverse-link work).
static void copy_row_drop(persistent_object* copy, attribute_key key, std::int32_t row,
                          persistent_object** chain) {
    attr_delete_range(copy, key, row, 1, 2, 1, chain);
}

// The references of one copy, from the last row to the first: those that leave the handle
// segment or (managed) the container are deleted; counted references count on their target;
// forward references keep their inverse links on the target, and inverse entries that name no
// referrer of the copy are dropped; kept uncounted managed rows are attached as their writers
// attach them.
static void copy_references_prune(persistent_object* copy, std::uint32_t container_id,
                                  persistent_object* copies) {
    pending_marks_reset();
    persistent_object* chain = nullptr;
    // The nodes are gathered before any row is deleted, because deleting rows may change the chain
    // that is being walked.
    std::vector<persistent_object*> nodes;
    for (persistent_object* node = entity_record_first_node(copy); node != nullptr;
         node = attribute_node_next(node))
        nodes.push_back(node);
    const entity_tag copy_tag = entity_record_tag(copy);
    for (persistent_object* node : nodes) {
        const attribute_key key = attribute_node_key(node);
        const std::int32_t kind = attribute_node_kind_of(node);
        const std::int32_t mode = attribute_key_inverse_mode(key);
        if (attribute_key_is_plain_reference(key) &&
            (kind == NODE_SINGLE_REFERENCE || kind == NODE_REFERENCE_ARRAY ||
             kind == NODE_SINGLE_ROW || kind == NODE_ROW_LIST)) {
            const std::vector<ReferenceSlot> slots = reference_slots(node);
            // Going from the last row down keeps the remaining row numbers valid. If rows 0 and 2
            // of three must go, deleting 2 and then 0 hits the right ones; starting at 0 would
            // move the old row 2 to position 1.
            for (auto row = static_cast<std::int32_t>(slots.size()) - 1; row >= 0; --row) {
                persistent_object* target = object_at(*slots[static_cast<std::size_t>(row)].word);
                if (target == nullptr) continue;
                // A target also passes as copied when it has the same root owner as the copy. The
                // new copies are recognised this way, since the map is keyed by their sources.
                const bool copied = objmap_lookup(copies, target) != nullptr ||
                                    object_root_owner(target) == object_root_owner(copy);
                // The branches are tried in order, so a loaded target outside the segment is
                // dropped before its mode matters and is never counted up. Stubs are neither
                // counted nor given inverse links, since nothing can be written to them.
                if (!is_stub(target) && !objects_share_segment(copy, target)) {
                    copy_row_drop(copy, key, row, &chain);
                } else if (mode == INVERSE_MODE_COUNTED) {
                    if (!is_stub(target)) entity_count_up(entity_record_tag(target));
                } else if (mode == INVERSE_MODE_INVERSE && !copied) {
                    // The entry says that some entity refers to the copy, but that entity was not
                    // copied and refers to the source. Keeping it would leave an inverse link with
                    // no reference behind it.
                    copy_row_drop(copy, key, row, &chain);
                } else if (mode == INVERSE_MODE_FORWARD && !copied && !is_stub(target)) {
                    // The target was not copied, so its inverse links know the source alone. An
                    // entry for the copy is added so that both ends agree.
                    inverse_link_add(copy, key, attribute_key_pair_other(key), target);
                }
            }
            continue;
        }
        switch (kind) {
            case NODE_MANAGED_SINGLE:
            case NODE_MANAGED_COUNTED_SINGLE:
            case NODE_MANAGED_ARRAY:
            case NODE_MANAGED_COUNTED_ARRAY: {
                const attr_key value_key = attribute_node_value_key(kind);
                const bool single =
                    kind == NODE_MANAGED_SINGLE || kind == NODE_MANAGED_COUNTED_SINGLE;
                const bool counted =
                    kind == NODE_MANAGED_COUNTED_SINGLE || kind == NODE_MANAGED_COUNTED_ARRAY;
                const std::int32_t count = single ? 1 : attr_array_count(node, value_key);
                for (std::int32_t row = count - 1; row >= 0; --row) {
                    // Managed rows hold handles, not object ids, so the test for a foreign target
                    // compares container ids and needs no loaded object. Empty rows are skipped.
                    const std::uint32_t held = single ? attr_handle_get(node, value_key)
                                                      : attr_list_get(node, value_key, row);
                    if (held == 0) continue;
                    // The store copies a row without its attachment: the copy gets the one that
                    // the reference writers give every uncounted row, and a row naming an object
                    // outside the container is deleted, which takes that attachment off again
                    // (counted rows carry none), so no attachment is left at that object.
                    if (!counted) attachment_add(copy_tag, held);
                    if (handle_container(held) != container_id)
                        copy_row_drop(copy, key, row, &chain);
                }
                break;
            }
            case NODE_SINGLE_ROW:
            case NODE_ROW_LIST:
            case NODE_TEXT_ARRAY:
            case NODE_SINGLE_INT:
            case NODE_INT_ARRAY:
            case NODE_SINGLE_TYPE1:
            case NODE_TYPE1_ARRAY:
            case NODE_DOUBLE_ARRAY:
                break;
            default:
                report_error(__FILE__, __LINE__, "entity %u holds a node of class %s", copy_tag,
                             class_name(node->class_id));
        }
    }
    deleted_list_free(&chain);
}

void entities_copy_into_container(std::int32_t count, const entity_tag* tags, entity_tag container,
                                  persistent_object** old_to_new, persistent_object** handle_map) {
    // Works in passes over the whole batch: make the copies and fill the map, point references at
    // copies and link them in, check the existing entities, then count and prune. Each pass needs
    // the one before it to be finished for the entire batch, because the entities may refer to
    // each other in any order.
    if (count <= 0) return;
    persistent_object* target = container_object_checked(container);
    if (!is_container_object(target))
        report_error_code(__FILE__, __LINE__, ENTITY_NO_CONTAINER, "no container record %u",
                          container);
    const std::uint32_t container_id = container_id_of(target);
    persistent_object* first = handle_object_plain(tags[0], 1);
    // The owner of the first entity stands for the source owner of the batch, so references to it
    // become references to the target's owner.
    persistent_object* source_owner = object_owner(first);
    persistent_object* target_owner =
        object_owner(target) != nullptr ? object_owner(target) : target;
    CopyMaps maps{objmap_create(nullptr), objmap_create(nullptr), {}};
    objmap_insert(maps.copies, source_owner, target_owner);
    // Seeding comes before a missing handle map is created below, so only pairs that the caller
    // supplied count as existing entities.
    if (handle_map != nullptr && *handle_map != nullptr)
        intmap_for_each(*handle_map, copy_map_seed, &maps);
    if (old_to_new != nullptr) {
        if (*old_to_new == nullptr) *old_to_new = intmap_create(nullptr);
        // The handle map is also the source from which old_to_new is filled at the end, so an
        // empty one is made when the caller passes a place for it.
        if (handle_map != nullptr && *handle_map == nullptr) *handle_map = intmap_create(nullptr);
    }
    std::vector<std::pair<persistent_object*, persistent_object*>> made;
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* source = handle_object_plain(tags[at], 1);
        // Catches repeated tags as well as sources with an existing counterpart. For tags 10, 10,
        // 11 with an empty handle map, two copies are made and the second 10 reuses the first
        // copy.
        if (objmap_lookup(maps.copies, source) != nullptr) continue;
        persistent_object* copy = entity_copy_make(source, target_owner, true);
        objmap_insert(maps.copies, source, copy);
        made.emplace_back(source, copy);
        if (handle_map != nullptr && *handle_map != nullptr)
            intmap_insert(*handle_map, static_cast<std::int32_t>(tags[at]),
                          static_cast<std::int32_t>(entity_record_tag(copy)));
    }
    for (const auto& [source, copy] : made) {
        // References are mapped before the copy is entered, so when its event goes out it already
        // names the copies instead of the sources.
        copy_references_map(copy, maps.copies);
        container_reenter_entity(target, copy);
    }
    for (const auto& [source, existing] : maps.existing_pairs)
        copy_links_check(source, existing, maps.copies);
    for (const auto& [source, copy] : made) {
        // These writes reach other entities through counts, inverse links and attachments, so they
        // wait until each copy is linked into the target container.
        type5_held_count_up(copy);
        copy_references_prune(copy, container_id, maps.copies);
    }
    // Filled per requested tag, so repeated tags and tags with an existing counterpart get their
    // result too. It needs a handle map; without one, old_to_new receives no entries.
    if (old_to_new != nullptr && handle_map != nullptr)
        for (std::int32_t at = 0; at < count; ++at)
            intmap_insert(*old_to_new, static_cast<std::int32_t>(tags[at]),
                          intmap_lookup(*handle_map, static_cast<std::int32_t>(tags[at])));
    object_delete(maps.copies);
    object_delete(maps.existing);
}

// ---- Record numbers -----------------------------------------------------------------------------

void record_number_mode_set(std::uint8_t on) {
    // The switch does not nest: asking for the mode that is already set is an error, so on and off
    // calls have to alternate. record_number_mode_reset is the way to leave the mode without this
    // check.
    if (on == create_state.record_number_mode)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_MODE_SAME,
                          "record-number mode is already %d", on);
    // Placeholders left over at the end of a read are taken out here, while the table still holds
    // their tags.
    if (!on && create_state.placeholder_count != 0) placeholders_resolve();
    if (on) {
        // The table is allocated once and reused, but cleared at each switch-on so that numbers of
        // an earlier read don't resolve to its entities.
        if (create_state.placeholder_table == nullptr)
            create_state.placeholder_table = static_cast<entity_tag*>(mem_alloc_pool1(
                PLACEHOLDER_TABLE_SIZE * static_cast<std::int32_t>(sizeof(entity_tag))));
        std::memset(create_state.placeholder_table, 0, PLACEHOLDER_TABLE_SIZE * sizeof(entity_tag));
        create_state.placeholder_count = 0;
    }
    create_state.record_number_mode = on;
}

// Leaves the mode without settling anything: placeholders that are still waiting are not removed,
// and the table keeps its entries until the next switch-on clears them.
void record_number_mode_reset() {
    create_state.record_number_mode = 0;
    create_state.placeholder_count = 0;
}

static void table_check() {
    if (create_state.placeholder_table == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_MODE_OFF, "no record-number table");
}
static void number_check(std::uint32_t index) {
    if (index > RECORD_NUMBER_LIMIT)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_NUMBER_HIGH,
                          "record number %u above %u", index, RECORD_NUMBER_LIMIT);
}

void record_number_set(std::uint32_t index, entity_tag tag) {
    table_check();
    // Number 0 stands for no record, so setting it is ignored and entry 0 stays empty.
    if (index == 0) return;
    number_check(index);
    create_state.placeholder_table[index] = tag;
}

// For numbers that must already be known: an empty entry is an error here, while
// record_number_object answers it with a placeholder. Number 0 gives tag 0. The mode isn't asked
// for, so lookups go on working after it has been switched off.
entity_tag record_number_tag_by_address(const std::uint32_t* index) {
    table_check();
    if (*index == 0) return 0;
    number_check(*index);
    const entity_tag tag = create_state.placeholder_table[*index];
    if (tag == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_EMPTY, "record number %u is empty",
                          *index);
    return tag;
}

entity_tag record_number_tag(std::uint32_t index) {
    // A 16-bit record number read as a signed value arrives with its upper half all ones.
    if ((index >> 16) == 0xFFFFu) index &= 0xFFFFu;
    return record_number_tag_by_address(&index);
}

persistent_object* record_number_object(std::uint32_t index, std::uint8_t read_only) {
    // Gives the object of a record number and makes a placeholder if the number has none yet, so a
    // reader can refer to records that come later in the file. This needs the mode to be on, since
    // creation under a record number is refused otherwise.
    if (!create_state.record_number_mode || create_state.placeholder_table == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_RECORD_MODE_OFF,
                          "record number %u outside record-number mode", index);
    if (index == 0) return nullptr;
    number_check(index);
    const entity_tag tag = create_state.placeholder_table[index];
    persistent_object* object = tag != 0 ? handle_to_object(tag) : nullptr;
    if (object == nullptr) return placeholder_create(index);
    // A caller that may change the object has its container marked as modified and the object
    // touched now. A new placeholder is returned earlier and skips this.
    if (!read_only) {
        const std::uint32_t container_id = handle_container(tag);
        if (container_id != 0) container_mark_modified(container_id);
        store_object_touch(object);
    }
    return object;
}

persistent_object* placeholder_create(std::uint32_t index) {
    if (index == 0)
        report_error_code(__FILE__, __LINE__, ENTITY_TAG_ZERO, "a placeholder for record number 0");
    // Placeholders go into the container that the store root names as open. If there is none,
    // container_enter_entity reports the missing container.
    persistent_object* open = store_root() != nullptr
                                  ? object_ref(store_root(), STORE_ROOT_WORD_OPEN_CONTAINER)
                                  : nullptr;
    // Type 0 is what marks the object as a placeholder later, and creation stores its tag in the
    // table entry. The count goes up only afterwards, so a creation that ends in an error isn't
    // counted.
    persistent_object* placeholder = container_create_entity(open, index, 0, 0);
    ++create_state.placeholder_count;
    return placeholder;
}

// Notes that the referrer's attribute is to receive the real entity at this row, counted from 0.
// The note goes to the front of the placeholder's chain, so container_create_entity applies the
// newest first. The row is returned unchanged.
std::int32_t placeholder_reference_add(persistent_object* referrer, attribute_key key,
                                       std::int32_t row, persistent_object* placeholder) {
    entity_create_init();
    persistent_object* back = object_create(create_state.back_reference_class);
    object_owner_set(back, placeholder);
    object_word_set(back, BACK_REFERENCE_WORD_KEY, attr_key_remap(key));
    object_ref_set(back, BACK_REFERENCE_WORD_REFERRER, referrer);
    object_word_set(back, BACK_REFERENCE_WORD_ROW, static_cast<std::uint32_t>(row));
    // The old head moves into the next word before the placeholder's first-node word is replaced,
    // or the earlier back-references would be lost.
    object_word_set(back, BACK_REFERENCE_WORD_NEXT,
                    object_words(placeholder)[ENTITY_WORD_FIRST_NODE]);
    entity_record_first_node_set(placeholder, back);
    return row;
}

// The back-reference of a placeholder under the key at the row, or null.
static persistent_object* back_reference_find(persistent_object* placeholder, attribute_key key,
                                              std::int32_t row) {
    // Without this test, the walk would read ordinary attribute nodes as back-references.
    if (!holds_back_references(placeholder)) return nullptr;
    for (persistent_object* back = entity_record_first_node(placeholder); back != nullptr;
         back = object_ref(back, BACK_REFERENCE_WORD_NEXT))
        if (object_words(back)[BACK_REFERENCE_WORD_KEY] == key &&
            static_cast<std::int32_t>(object_words(back)[BACK_REFERENCE_WORD_ROW]) == row)
            return back;
    return nullptr;
}

static bool is_placeholder(const persistent_object* object) {
    // The stub test comes before the record is read for its type. Entering a real entity with
    // another type ends its time as a placeholder.
    return object != nullptr && !is_stub(object) &&
           class_is_a(object->class_id, entity_record_class()) && entity_record_type(object) == 0;
}

// The references that still wait on a placeholder: inline fields are cleared; rows that name a
// placeholder are deleted, each with the matching back-reference handled.
static void pending_references_drop(persistent_object* placeholder, persistent_object** chain) {
    // The chain is only marked during this walk, never unlinked: a key of 0 says that a
    // back-reference is done. One referrer may have rows that name several placeholders, and they
    // are all handled together, so the later placeholders find their notes already marked.
    for (persistent_object* back = entity_record_first_node(placeholder); back != nullptr;
         back = object_ref(back, BACK_REFERENCE_WORD_NEXT)) {
        const attribute_key key = object_words(back)[BACK_REFERENCE_WORD_KEY];
        persistent_object* referrer = object_ref(back, BACK_REFERENCE_WORD_REFERRER);
        if (key == 0 || referrer == nullptr) continue;
        if (const inline_attribute* attribute = inline_attribute_find(
                entity_record_type(referrer), entity_record_subtype(referrer), key)) {
            if (create_state.inline_reference_key != ATTR_KEY_NONE &&
                attr_key_word(referrer->class_id, create_state.inline_reference_key) >= 0) {
                attr_object_set(referrer, create_state.inline_reference_key, nullptr);
            } else if (std::uint32_t* field = inline_reference_field(referrer, attribute);
                       field != nullptr && *field == object_id(placeholder)) {
                object_barrier(referrer);
                *field = 0;
            }
            object_word_set(back, BACK_REFERENCE_WORD_KEY, 0);
            continue;
        }
        const entity_tag referrer_tag = entity_record_tag(referrer);
        const std::int32_t rows =
            attr_node_find(referrer, key) != nullptr ? attr_value_count(&referrer_tag, &key) : 0;
        std::vector<entity_tag> targets(static_cast<std::size_t>(rows));
        if (rows > 0) {
            // Rows are counted from 1 in this call but from 0 in the back-references and in the
            // loop below.
            const std::int32_t first_row = 1;
            attr_get_ref_rows(&referrer_tag, &key, &first_row, &rows, targets.data());
        }
        // Back-references hold the row numbers from before any deletion, so the rows go from last
        // to first. With placeholders P and Q at rows 1 and 2, deleting row 1 first would move Q
        // to row 1 while its back-reference still says 2, and the search would fail.
        for (std::int32_t row = rows - 1; row >= 0; --row) {
            persistent_object* target = handle_to_object(targets[static_cast<std::size_t>(row)]);
            if (!is_placeholder(target)) continue;
            attr_delete_range(referrer, key, row, 1, 2, 1, chain);
            persistent_object* matching = back_reference_find(target, key, row);
            if (matching == nullptr)
                report_error(__FILE__, __LINE__,
                             "no pending reference of entity %u under %s at row %d on entity %u",
                             referrer_tag, attr_key_text(key), row + 1, entity_record_tag(target));
            object_word_set(matching, BACK_REFERENCE_WORD_KEY, 0);
        }
    }
}

void placeholders_resolve() {
    report_warning(__FILE__, __LINE__, "%d record numbers were referred to and never read",
                   create_state.placeholder_count);
    // The marks are reset once for the whole pass, and one chain collects the placeholders
    // together with whatever their removal brings along.
    pending_marks_reset();
    persistent_object* chain = nullptr;
    if (create_state.placeholder_table != nullptr)
        for (std::uint32_t index = 1; index <= RECORD_NUMBER_LIMIT; ++index) {
            const entity_tag tag = create_state.placeholder_table[index];
            persistent_object* placeholder = tag != 0 ? handle_to_object(tag) : nullptr;
            if (!is_placeholder(placeholder)) continue;
            // References are taken out before the placeholder itself is removed, because removal
            // drops the back-reference chain that leads to the referrers.
            pending_references_drop(placeholder, &chain);
            entity_remove_from_container(placeholder, 1, 1, &chain);
            create_state.placeholder_table[index] = 0;
        }
    // Deletion waits until the table has been walked, since rows handled for one placeholder may
    // concern others whose back-references must still be readable.
    deleted_list_free(&chain);
    create_state.placeholder_count = 0;
}
