// Entity kinds, retyping and entity dumps: the registry of record classes per entity type and
// subtype with their inline attributes, type changes in place or by re-creating the record while
// the entity keeps its tag, and the dumps and listings printed for diagnosis.
#include "entitydb/kinds.h"

#include <cassert>
#include <cstdarg>
#include <cstring>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/room_links.h"
#include "entitydb/stats.h"
#include "runtime/heap.h"
#include "runtime/log.h"

// The reference attribute numbers whose forward keys (attribute_key_pairs) retyping reads: the
// frame reference dropped when a type without a frame handle is taken, and the two attributes
// dropped by types that ask for it.
constexpr std::int32_t FRAME_REFERENCE_NUMBER = 3;
constexpr std::int32_t DROPPED_NUMBER_FIRST = 2;
constexpr std::int32_t DROPPED_NUMBER_SECOND = 1;
constexpr std::size_t DUMP_LINE_BYTES = 1024;

namespace {
struct KindsState {
    // The registered kinds: one list per entity type, newest entry first.
    entity_kind_entry* kind_lists[ENTITY_TYPES] = {};
};
}  // namespace
// constinit guarantees that the empty lists exist before any dynamic initialization runs, so kinds
// can be registered from initializers of other modules in whatever order these run.
static constinit KindsState kinds_state;

// ---- Registry ---------------------------------------------------------------------------------

entity_kind_entry* entity_kind_register(std::int32_t type, std::int32_t subtype,
                                        const class_id* record_class,
                                        const inline_attribute* inline_attributes) {
    assert(type >= 0 && type < ENTITY_TYPES && "kinds are registered for types 0 to 255");
    auto* entry = static_cast<entity_kind_entry*>(mem_alloc_pool1(sizeof(entity_kind_entry)));
    entry->subtype = subtype;
    // The pointers are stored as given, and the class id is read only at lookup. What they point
    // to must therefore outlive the registry's use, while the class id itself may still be filled
    // in after registration.
    entry->record_class = record_class;
    entry->inline_attributes = inline_attributes;
    entry->next = kinds_state.kind_lists[type];
    kinds_state.kind_lists[type] = entry;
    return entry;
}

// The first match wins, not the closest one. If (50, 1) is registered and then (50, -1), subtype 1
// gets the wildcard entry; in the opposite order subtype 1 gets its own entry and the other
// subtypes get the wildcard. A type outside the array yields null before the array is indexed.
static const entity_kind_entry* kind_entry(std::int32_t type, std::int32_t subtype) {
    if (type < 0 || type >= ENTITY_TYPES) return nullptr;
    for (const entity_kind_entry* entry = kinds_state.kind_lists[type]; entry != nullptr;
         entry = entry->next)
        if (entry->subtype == subtype || entry->subtype == -1) return entry;
    return nullptr;
}

class_id entity_kind_class(std::int32_t type, std::int32_t subtype) {
    const entity_kind_entry* entry = kind_entry(type, subtype);
    // An entry may carry a null class, for instance to register inline attributes alone; its type
    // then falls back to the same default as a type without an entry.
    if (entry != nullptr && entry->record_class != nullptr) return *entry->record_class;
    return (entity_type_flag_word(type) & TYPE_FLAG_PROPERTY_CLASS) ? property_entity_class()
                                                                    : entity_record_class();
}

const inline_attribute* inline_attribute_find(std::int32_t type, std::int32_t subtype,
                                              attribute_key key) {
    // The search stays within the one entry that also decides the class. A newer entry without
    // attributes therefore hides those of an older entry for the same subtype.
    const entity_kind_entry* entry = kind_entry(type, subtype);
    if (entry == nullptr) return nullptr;
    for (const inline_attribute* attribute = entry->inline_attributes; attribute != nullptr;
         attribute = attribute->next)
        if (attribute->key == key) return attribute;
    return nullptr;
}

attribute_key attr_key_of_field(const persistent_object* entity, std::int32_t word) {
    // A negative word would become a huge offset in the unsigned arithmetic below.
    if (word < 0) return 0;
    const entity_kind_entry* entry =
        kind_entry(entity_record_type(entity), entity_record_subtype(entity));
    if (entry == nullptr) return 0;
    const auto byte = static_cast<std::uint32_t>(word) * 4;
    // A word matches when its four bytes overlap a piece, even partly. For a piece at byte 32 of
    // length 4, word 8 (bytes 32 to 35) matches and word 7 (bytes 28 to 31) does not. The pieces
    // of an attribute end at one of length 0.
    for (const inline_attribute* attribute = entry->inline_attributes; attribute != nullptr;
         attribute = attribute->next)
        for (const inline_attribute_piece* piece = attribute->pieces;
             piece != nullptr && piece->length != 0; ++piece)
            if (byte + 4 > piece->location && byte < piece->location + piece->length)
                return attribute->key;
    return 0;
}

const char* type_text_of(std::int32_t type) {
    return entitydb_links_now().type_name_text(type);
}

// ---- Moving an entity into a record of another class ------------------------------------------

void entity_header_copy(persistent_object* from, persistent_object* to) {
    object_barrier(to);
    entity_record_status_set(to, entity_record_status(from));
    // The count is copied while the references still name the old record. entity_reclass then
    // redirects them and clears the old count, so they are not counted anew on the new record.
    entity_record_counted_refs_set(to, entity_record_counted_refs(from));
    // The property values and the property word are carried over only between two property
    // records; a move into or out of that class leaves them behind.
    if (class_is_a(from->class_id, property_entity_class()) &&
        class_is_a(to->class_id, property_entity_class())) {
        entity_record_property_value_set(to, 0, entity_record_property_value(from, 0));
        entity_record_property_value_set(to, 1, entity_record_property_value(from, 1));
        entity_record_property_word_set(to, entity_record_property_word(from));
    }
}

void entity_attr_nodes_move(persistent_object* from, persistent_object* to) {
    const entity_tag from_tag = entity_record_tag(from);
    const entity_tag to_tag = entity_record_tag(to);
    // Each round takes the first node again instead of following the next pointer, because the
    // move unlinks the node from this list.
    for (persistent_object* node = entity_record_first_node(from); node != nullptr;
         node = entity_record_first_node(from)) {
        attr_node_move(from_tag, attribute_node_key(node), to_tag);
        // If the move left the node in place, the loop would take the same node forever, so this
        // is reported as an error.
        if (entity_record_first_node(from) == node)
            report_error(__FILE__, __LINE__, "attribute %s did not leave entity %u",
                         attr_key_text(attribute_node_key(node)), from_tag);
    }
}

namespace {
// A place that holds a reference: the word and the object whose barrier covers it.
struct HeldReference {
    // The node itself for a single reference, the value block for an array, or the row record for
    // a row. A null word means that nothing was found.
    persistent_object* holder;
    std::uint32_t* word;
};
}  // namespace

// The first place in a node of a plain reference key of mode 2 that holds the old record.
static HeldReference counted_reference_find(persistent_object* node,
                                            const persistent_object* old_record) {
    // References are stored as object ids, so the comparison uses the id and not the record's
    // address.
    const std::uint32_t old_id = object_id(old_record);
    const attribute_key key = attribute_node_key(node);
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = kind >= 0 ? attribute_node_value_key(kind) : ATTR_KEY_NONE;
    // Looks at field 1 of a row. A missing row, a key without that field and a different id all
    // give the same empty result, so callers test only the word.
    auto row_field = [&](persistent_object* row) -> HeldReference {
        const field_descriptor* field = row != nullptr ? attr_field_descriptor(key, 1) : nullptr;
        std::uint32_t* word = field != nullptr ? attribute_row_field(row, *field) : nullptr;
        return word != nullptr && *word == old_id ? HeldReference{row, word}
                                                  : HeldReference{nullptr, nullptr};
    };
    switch (kind) {
        case NODE_SINGLE_REFERENCE:
            if (attribute_node_value(node) == old_id)
                return {node, object_words(node) + NODE_WORD_VALUE};
            break;
        // The node's value is the id of a separate block that holds the elements. The write will
        // go to that block, so the block is returned as the holder.
        case NODE_REFERENCE_ARRAY: {
            persistent_object* block = object_at(attribute_node_value(node));
            const std::int32_t count = attr_array_count(node, value_key);
            for (std::int32_t at = 0; at < count; ++at)
                if (value_block_elements(block)[at] == old_id)
                    return {block, value_block_elements(block) + at};
            break;
        }
        case NODE_SINGLE_ROW:
            return row_field(object_at(attribute_node_value(node)));
        case NODE_ROW_LIST: {
            const std::int32_t count = attr_array_count(node, value_key);
            // The search ends at the first row that names the old record.
            for (std::int32_t at = 0; at < count; ++at) {
                const HeldReference found =
                    row_field(object_at(attr_list_get(node, value_key, at)));
                if (found.word != nullptr) return found;
            }
            break;
        }
        default:
            break;
    }
    return {nullptr, nullptr};
}

// Points the counted references that one entity holds to the old record at the new one; lowers
// the count left by each.
static void counted_references_move(persistent_object* entity, persistent_object* old_record,
                                    persistent_object* new_record, std::int32_t* left) {
    // The walk also ends as soon as every counted reference has been found, which spares the
    // remaining nodes.
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr && *left > 0;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        // Keys of other modes are passed over and do not lower the count, which covers counted
        // references alone.
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_COUNTED)
            continue;
        const HeldReference held = counted_reference_find(node, old_record);
        if (held.word == nullptr) continue;
        // The barrier must cover the object that is written, which for arrays and rows is not the
        // node, and it precedes the write.
        object_barrier(held.holder);
        *held.word = object_id(new_record);
        --*left;
    }
}

// The record knows how many counted references it has but not who holds them, so the entities of
// its container are searched until that many are found. With a count of 2, the search stops after
// the second hit.
void counted_refs_retarget(persistent_object* old_record, persistent_object* new_record) {
    std::int32_t left = entity_record_counted_refs(old_record);
    entitydb_links_now().trace_line("counted references follow a re-created entity record");
    if (left <= 0) return;
    // The search starts from the old record's own container, so this must run before
    // entity_reclass takes that record out of it.
    persistent_object* container = object_root_owner(old_record);
    if (container == nullptr || !class_is_a(container->class_id, container_class()))
        report_error(__FILE__, __LINE__, "entity %u lies in no container",
                     entity_record_tag(old_record));
    for (persistent_object* entity = container_entity_after(container, -1, nullptr);
         entity != nullptr && left > 0; entity = container_entity_after(container, -1, entity))
        if (entity != old_record && entity != new_record)
            counted_references_move(entity, old_record, new_record, &left);
    // Entities of the listed chain hold counted references as well.
    for (persistent_object* entity = container_listed_head(container);
         entity != nullptr && left > 0; entity = entity_record_ring_next(entity))
        if (entity != old_record && entity != new_record)
            counted_references_move(entity, old_record, new_record, &left);
    // The stored count and the references found disagree. Carrying on would leave some entity
    // naming a record that is about to be deleted.
    if (left > 0)
        report_error(__FILE__, __LINE__, "%d counted references to entity %u were not found", left,
                     entity_record_tag(old_record));
}

// Replaces the record behind a tag. The order matters: attributes and counted references leave the
// old record while it is still in its container, then it is deleted, and only then does the new
// record take over the tag and enter the container.
void entity_reclass(entity_tag tag, std::int32_t, std::int32_t type, std::int32_t subtype) {
    persistent_object* old_record = handle_object_checked(tag, 0);
    if (old_record == nullptr) handle_missing_report(tag);
    // Container and owner are read now, while the old record still has its place and the tag still
    // leads to it.
    persistent_object* container = object_owner(old_record);
    const class_id cls = entity_kind_class(type, subtype);
    name_object* owner = handle_name_object(tag);
    // The new record stands under a handle of its own while the attributes move to it.
    persistent_object* new_record = object_create(cls);
    const entity_tag passing = handle_alloc_object(0, owner, object_id(new_record), 0, new_record);
    // entity_attr_nodes_move reads both tags from the records, so the new record needs its
    // temporary one before any attribute moves.
    entity_record_tag_set(new_record, passing);
    entity_header_copy(old_record, new_record);
    // The copied LISTED bit described where the old record stood; the new record is in no
    // container yet.
    entity_record_status_set(
        new_record,
        static_cast<std::uint16_t>(entity_record_status(new_record) & ~ENTITY_STATUS_LISTED));
    entity_attr_nodes_move(old_record, new_record);
    if (entity_record_counted_refs(old_record) > 0) {
        counted_refs_retarget(old_record, new_record);
        // The references now name the new record, which already has the count from the header
        // copy, so the old record must not go into deletion still claiming them.
        entity_record_counted_refs_set(old_record, 0);
    }
    // The old record leaves its container and is deleted; its handle entry, and the entity's tag
    // with it, then names the new record, which enters the container in its place.
    persistent_object* chain = nullptr;
    pending_marks_reset();
    entity_remove_from_container(old_record, 1, 1, &chain);
    deleted_list_free(&chain);
    // The tag is established on each side: the object's own handle, the object and value of the
    // handle entry, and the tag field of the record. The passing handle is freed after the record
    // has stopped carrying it.
    object_handle_give(new_record, tag);
    object_owner_set(new_record, container);
    handle_object_set(tag, new_record);
    handle_value_set(tag, entity_record_handle_value(new_record));
    entity_record_tag_set(new_record, tag);
    handle_free(passing);
    // Saved because entering the container may change the status. Afterwards the LISTED bit is
    // taken from the entry into the container and all other bits from here, so an entity that was
    // complete stays complete.
    const std::uint16_t status = entity_record_status(new_record);
    container_enter_entity(new_record, container, type, subtype, 1);
    entity_record_status_set(
        new_record,
        static_cast<std::uint16_t>((entity_record_status(new_record) & ENTITY_STATUS_LISTED) |
                                   (status & ~ENTITY_STATUS_LISTED)));
}

// ---- Retyping -----------------------------------------------------------------------------------

// The handle of the object associated with a container id; 0 for an id the store does not know.
static std::uint32_t associated_owner_handle(std::uint32_t container_id) {
    // The owner handle is asked for only once the id is known to have a name.
    return container_id != 0 && container_name_peek(container_id) != nullptr
               ? container_owner_handle(container_id)
               : 0;
}

// The table holds two keys per number with the forward key first, so number 3 is read at index 6.
// A missing table gives 0, which the callers treat as having no such attribute.
static attribute_key forward_key(std::int32_t number) {
    return attribute_key_pairs() != nullptr ? attribute_key_pairs()[number * 2] : 0;
}

// The class decides the route: if the new type and subtype give the same class, the record is
// edited in place, otherwise entity_reclass replaces it. The result is 0 except for an in-place
// change of type, which returns the result of entity_move_to_ring.
std::int32_t entity_retype(entity_retype_request request) {
    const entity_tag tag = request.tag;
    const std::int32_t type = request.type;
    const std::int32_t subtype = request.subtype;
    const class_id cls = entity_kind_class(type, subtype);
    persistent_object* record = handle_object(tag, 0);
    const std::int32_t old_type = entity_record_type(record);
    const std::int32_t old_subtype = entity_record_subtype(record);
    // Checked before anything changes, and before the test for equal types, so an occurrence is
    // refused even when asked to take the type it already has.
    if (is_proxy_object(record))
        report_error_code(__FILE__, __LINE__, RETYPE_OCCURRENCE,
                          "entity %u is an occurrence and keeps its type", tag);
    if (record->class_id == cls) {
        if (old_type == type && old_subtype == subtype) return 0;
        // Rings are kept per type, so the entity leaves its ring before the type field changes and
        // joins the new ring afterwards. A change of subtype alone keeps its place.
        if (type != old_type) entity_move_to_list(tag);
        entitydb_links_now().entity_occurrences_retype(tag, old_type, old_subtype, type, subtype);
        entity_record_type_set(record, static_cast<std::int16_t>(type));
        entity_record_subtype_set(record, static_cast<std::int16_t>(subtype));
        return type != old_type ? entity_move_to_ring(tag) : 0;
    }
    entitydb_links_now().rebuild_if_not_proxy(tag);
    const std::uint32_t old_flags = entity_type_flag_word(old_type);
    const std::uint32_t new_flags = entity_type_flag_word(type);
    std::uint32_t frame = 0;
    // The frame has to be read before the record is replaced; it is set again below under the same
    // tag.
    if ((old_flags & TYPE_FLAG_FRAME_HANDLE) && (new_flags & TYPE_FLAG_FRAME_HANDLE))
        entitydb_links_now().entity_frame_handle_get({tag, &frame});
    // After this call the pointer in record names a deleted object, so everything below goes
    // through the tag.
    entity_reclass(tag, old_type, type, subtype);
    // If both types have a frame handle, the saved frame is set on the new record. If only the old
    // type had one, row 1 of the frame reference is deleted, provided the attribute exists and has
    // a value. If only the new type has one, nothing is set here.
    if (old_flags & TYPE_FLAG_FRAME_HANDLE) {
        if (new_flags & TYPE_FLAG_FRAME_HANDLE) {
            entitydb_links_now().entity_frame_handle_set(tag, frame);
        } else if (const attribute_key key = forward_key(FRAME_REFERENCE_NUMBER);
                   key != 0 && attr_node_find(handle_to_object(tag), key) != nullptr &&
                   attr_value_count(&tag, &key) > 0) {
            const std::int32_t row = 1;
            attr_delete_ref_row_guarded(&tag, &key, &row);
        }
    }
    entitydb_links_now().occurrences_refresh(associated_owner_handle(entity_container_id(tag)),
                                             tag);
    if (new_flags & TYPE_FLAG_DROP_PAIR_1_2)
        for (std::int32_t number : {DROPPED_NUMBER_FIRST, DROPPED_NUMBER_SECOND}) {
            const attribute_key key = forward_key(number);
            // The node is looked up first, so attr_remove is called only for an attribute that the
            // entity really has.
            if (key != 0 && attr_node_find(handle_to_object(tag), key) != nullptr)
                attr_remove(&tag, &key);
        }
    return 0;
}

// ---- Dumps --------------------------------------------------------------------------------------

int dump_print_line(void* stream, const char* format, ...) {
    char line[DUMP_LINE_BYTES];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, since the last byte holds the terminator. Unlike
    // fprintf, the function returns 0 on success and not a character count.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return std::fputs(line, static_cast<FILE*>(stream)) < 0 ? -1 : 0;
}

// The store's print of a node's row records: every row of a row list, the one of a single row.
static void node_rows_print(persistent_object* node, void* stream, dump_print_fn print) {
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind == NODE_SINGLE_ROW) {
        persistent_object* row = object_at(attribute_node_value(node));
        if (row != nullptr) object_print(row, stream, print);
        return;
    }
    // Nodes of the remaining kinds hold no row records, so nothing more is printed for them.
    if (kind != NODE_ROW_LIST) return;
    const attr_key value_key = attribute_node_value_key(kind);
    const std::int32_t count = attr_array_count(node, value_key);
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* row = object_at(attr_list_get(node, value_key, at));
        if (row != nullptr) object_print(row, stream, print);
    }
}

// Each check protects the reads after it: the tag must lead to an object, the object must be a
// stored one, and its class must derive from the entity record before type, subtype and nodes are
// read. A failed check prints one line and ends the dump.
void entity_dump_with(void* stream, dump_print_fn print, entity_tag tag, std::uint8_t deep) {
    persistent_object* object = tag != 0 ? handle_to_object(tag) : nullptr;
    if (object == nullptr) {
        print(stream, "entity %u: no object\n", tag);
        return;
    }
    object = handle_object_checked(tag, 1);
    if (!object_is_valid(object)) {
        print(stream, "entity %u: %p is no stored object\n", tag, static_cast<void*>(object));
        return;
    }
    if (!class_is_a(object->class_id, entity_record_class())) {
        print(stream, "entity %u: an object of class %s\n", tag, class_name(object->class_id));
        return;
    }
    const std::int32_t type = entity_record_type(object);
    const char* type_text = entitydb_links_now().type_name_text(type);
    const char* subtype_text =
        entitydb_links_now().subtype_name_text(type, entity_record_subtype(object));
    // When the subtype's text equals the type's text, it is printed once instead of twice.
    if (std::strcmp(type_text, subtype_text) != 0)
        print(stream, "%s, %s: entity %u\n", type_text, subtype_text, tag);
    else
        print(stream, "%s: entity %u\n", type_text, tag);
    // The deep flag affects the entity record alone; nodes and rows are printed with object_print
    // in both cases.
    if (deep)
        object_print_deep(object, stream, print);
    else
        object_print(object, stream, print);
    for (persistent_object* node = entity_record_first_node(object); node != nullptr;
         node = attribute_node_next(node)) {
        print(stream, "attribute %s\n", attr_key_text(attribute_node_key(node)));
        object_print(node, stream, print);
        node_rows_print(node, stream, print);
    }
}

void entity_dump(entity_tag tag) {
    entity_dump_with(stdout, dump_print_line, tag, 0);
}
void entity_dump_deep(entity_tag tag) {
    entity_dump_with(stdout, dump_print_line, tag, 1);
}
void entity_dump_by_address(const entity_tag* tag) {
    entity_dump(*tag);
}
void entity_dump_to(void* stream, dump_print_fn print, entity_tag tag) {
    entity_dump_with(stream, print, tag, 0);
}
void entity_dump_deep_to(void* stream, dump_print_fn print, entity_tag tag) {
    entity_dump_with(stream, print, tag, 1);
}

// ---- Listings -----------------------------------------------------------------------------------

void current_container_stats_print() {
    container_stats_print(current_store_container());
}

void current_container_key_stats_print() {
    container_key_stats_print(current_store_container());
}

// The whole status word must be equal, so an entity with an additional bit set is left out even if
// its state matches.
void container_list_by_status(std::uint16_t status) {
    persistent_object* open = store_root() != nullptr
                                  ? object_ref(store_root(), STORE_ROOT_WORD_OPEN_CONTAINER)
                                  : nullptr;
    if (open == nullptr) {
        std::printf("no open container\n");
        return;
    }
    const entity_tag container = container_tag_checked(open);
    std::int32_t number = 0;
    // The tag serves as the cursor: 0 starts before the first entity, and each call advances it.
    for (entity_tag tag = 0; container_next_entity(container, -1, &tag);) {
        // Counted before the status test, so the printed number is the entity's position in the
        // container. If the first and fourth of four entities match, they are listed as 1 and 4.
        ++number;
        const persistent_object* record = handle_to_object(tag);
        if (entity_record_status(record) != status) continue;
        std::printf("%6d  entity %u  record %u  type %d  subtype %d\n", number, tag,
                    object_id(record), entity_record_type(record), entity_record_subtype(record));
    }
}

void container_list_complete() {
    container_list_by_status(ENTITY_STATE_COMPLETE);
}
void container_list_open() {
    container_list_by_status(ENTITY_STATE_OPEN);
}
