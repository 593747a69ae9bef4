// Entity records and attribute keys: the shared records of the entity database over the object
// store (services/objstore/objstore.h). An entity is a stored object whose class derives from
// entity_record_class; its attributes hang off it as a chain of attribute nodes, one per
// attribute, each named by a 32-bit attribute key word that alone tells how the values are held
// (one value inside the node, a value block, row records, or references to other entities).
//
// This header fixes the bits of the key word, the fourteen node kinds and how a key chooses
// one, the word layout of entity records and nodes, the shapes of the static tables that
// describe attribute numbers and entity kinds, and the write-barrier rule. The routines that
// work on attributes (the engine, value access, references, word records) build on it.
//
// The write barrier: every routine that changes a stored object of the entity database (entity
// record, attribute node, value block, row record, store root, container record) first calls
// object_barrier (objstore_object.h), which takes the barrier through object_mark_modified
// unless bit value 4 of the object's flags byte is already set. The setters below do so.
//
// 32-bit words: a word of a stored record that names another stored object holds the store's
// object id of it (0 for none), never a pointer; object_at and object_id convert.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// ---- Attribute keys -------------------------------------------------------------------------
// The 32-bit word that names an attribute and fixes its storage:
//
//   bit 0       reference: with bit 15 clear, a plain reference (the values are entities)
//   bit 1       list: the values are row records with typed fields
//   bit 2       text: plain attribute: texts; list attribute: the rows hold text fields
//   bits 3-4    text fields per row minus one (list attributes with bit 2)
//   bits 5-14   attribute number 0 to 1023 (0: an unnamed key)
//   bit 15      managed: a store-managed reference, whatever bit 0 says
//   bits 16-25  width: 32-bit values per row (int, type-1), positions per row (lists), 1 (refs)
//   bits 18-25  double width: 64-bit values per row of a float64 attribute
//   bits 26-27  value type of a plain attribute: 0 int32, 1 type-1, 2 refused, 3 float64
//   bits 26-28  reference kind 0 to 7 of a reference key
//   bits 29-30  inverse mode of a reference key: 0 forward, 1 inverse side, 2 counted, 3 refused
//   bit 31      mark: references counted separately by entity_ref_counts
using attribute_key = std::uint32_t;

constexpr std::int32_t ATTRIBUTE_NUMBERS = 1024;
constexpr attribute_key KEY_REFERENCE_BIT = 1u << 0;
constexpr attribute_key KEY_LIST_BIT = 1u << 1;
constexpr attribute_key KEY_TEXT_BIT = 1u << 2;
constexpr attribute_key KEY_MANAGED_BIT = 1u << 15;
constexpr attribute_key KEY_MARK_BIT = 1u << 31;

constexpr std::int32_t VALUE_TYPE_INT32 = 0;
constexpr std::int32_t VALUE_TYPE_TYPE1 = 1;  // two 16-bit halves per value, older records
constexpr std::int32_t VALUE_TYPE_REFUSED = 2;
constexpr std::int32_t VALUE_TYPE_FLOAT64 = 3;

constexpr std::int32_t INVERSE_MODE_FORWARD = 0;  // inverse links kept on the targets
constexpr std::int32_t INVERSE_MODE_INVERSE = 1;  // the inverse side
constexpr std::int32_t INVERSE_MODE_COUNTED = 2;  // counted in the target's counted references
constexpr std::int32_t INVERSE_MODE_REFUSED = 3;

constexpr bool attribute_key_is_list(attribute_key key) {
    return (key & KEY_LIST_BIT) != 0;
}
constexpr bool attribute_key_is_text(attribute_key key) {
    return (key & KEY_TEXT_BIT) != 0;
}
constexpr bool attribute_key_is_managed(attribute_key key) {
    return (key & KEY_MANAGED_BIT) != 0;
}
// A plain reference: bit 0 set, bit 15 clear.
constexpr bool attribute_key_is_plain_reference(attribute_key key) {
    return (key & KEY_REFERENCE_BIT) != 0 && !attribute_key_is_managed(key);
}
// A reference of either kind: plain (bit 0 without bit 15) or managed (bit 15).
constexpr bool attribute_key_is_reference(attribute_key key) {
    return (key & (KEY_REFERENCE_BIT | KEY_MANAGED_BIT)) != 0;
}
constexpr std::int32_t attribute_key_text_fields(attribute_key key) {
    return static_cast<std::int32_t>((key >> 3) & 3) + 1;
}
constexpr std::int32_t attribute_key_number(attribute_key key) {
    return static_cast<std::int32_t>((key >> 5) & 1023);
}
constexpr std::int32_t attribute_key_width(attribute_key key) {
    return static_cast<std::int32_t>((key >> 16) & 1023);
}
constexpr std::int32_t attribute_key_double_width(attribute_key key) {
    return static_cast<std::int32_t>((key >> 18) & 255);
}
constexpr std::int32_t attribute_key_value_type(attribute_key key) {
    return static_cast<std::int32_t>((key >> 26) & 3);
}
constexpr std::int32_t attribute_key_reference_kind(attribute_key key) {
    return static_cast<std::int32_t>((key >> 26) & 7);
}
constexpr std::int32_t attribute_key_inverse_mode(attribute_key key) {
    return static_cast<std::int32_t>((key >> 29) & 3);
}
constexpr bool attribute_key_has_mark(attribute_key key) {
    return (key & KEY_MARK_BIT) != 0;
}

// Elements of the value block per row: the double width for float64, the width for int and
// type-1 values, one for references, texts and row lists.
constexpr std::int32_t attribute_key_row_width(attribute_key key) {
    if (attribute_key_is_list(key) || attribute_key_is_reference(key) || attribute_key_is_text(key))
        return 1;
    return attribute_key_value_type(key) == VALUE_TYPE_FLOAT64 ? attribute_key_double_width(key)
                                                               : attribute_key_width(key);
}
// Rows held by a value block of `elements` elements: elements divided by the row width (whole
// rows only; 0 for a width of 0).
constexpr std::int32_t attribute_key_rows(attribute_key key, std::int32_t elements) {
    const std::int32_t width = attribute_key_row_width(key);
    return width > 0 ? elements / width : 0;
}
// The other side of a forward (mode 0) or inverse (mode 1) key: the same key with the other of
// the two modes. Other modes have no other side: the key itself.
constexpr attribute_key attribute_key_inverse(attribute_key key) {
    const std::int32_t mode = attribute_key_inverse_mode(key);
    return mode <= INVERSE_MODE_INVERSE ? key ^ (1u << 29) : key;
}

// Keys built from their fields (the static tables are written with these).
constexpr attribute_key attribute_key_make_plain(std::int32_t number, std::int32_t width,
                                                 std::int32_t value_type) {
    const auto field_width = static_cast<attribute_key>(
        value_type == VALUE_TYPE_FLOAT64 ? (width & 255) << 2 : (width & 1023));
    return (static_cast<attribute_key>(number & 1023) << 5) | (field_width << 16) |
           (static_cast<attribute_key>(value_type & 3) << 26);
}
constexpr attribute_key attribute_key_make_reference(std::int32_t number, std::int32_t kind,
                                                     std::int32_t mode) {
    return KEY_REFERENCE_BIT | (static_cast<attribute_key>(number & 1023) << 5) | (1u << 16) |
           (static_cast<attribute_key>(kind & 7) << 26) |
           (static_cast<attribute_key>(mode & 3) << 29);
}

// Raises ENTITY_BAD_INVERSE_MODE (with the mode plus 1) for a reference key of mode 3.
void attribute_key_mode_check(attribute_key key);

// ---- Attribute nodes ------------------------------------------------------------------------
// One stored object per attribute of an entity, in a chain from the entity record, newest
// first. Words: next node (owned), key, value. The node kinds, each a class of the store:
enum attribute_node_kind : std::int32_t {
    NODE_SINGLE_ROW = 0,          // list key, created with one row: one row record
    NODE_ROW_LIST,                // list key: value block of row records
    NODE_SINGLE_REFERENCE,        // plain reference key, one value: the target record or 0
    NODE_REFERENCE_ARRAY,         // plain reference key: value block of targets (0 allowed)
    NODE_MANAGED_SINGLE,          // managed key, mode other than 2, one value: a handle
    NODE_MANAGED_COUNTED_SINGLE,  // managed key, mode 2, one value: a handle
    NODE_MANAGED_ARRAY,           // managed key, mode other than 2: value block of handles
    NODE_MANAGED_COUNTED_ARRAY,   // managed key, mode 2: value block of handles
    NODE_TEXT_ARRAY,              // text key (not a list): value block of text records
    NODE_SINGLE_INT,              // int key, created with exactly one value: the int
    NODE_INT_ARRAY,               // int key: value block of int32
    NODE_SINGLE_TYPE1,            // type-1 key: the 16-bit value
    NODE_TYPE1_ARRAY,             // type-1 key: value block of 16-bit halves, two per value
    NODE_DOUBLE_ARRAY,            // float64 key: value block of float64
    NODE_LEGACY_MANAGED_SINGLE,   // single managed reference of older models (converted on load)
    NODE_KIND_COUNT
};
constexpr std::int32_t NODE_KIND_NONE = -1;

// Word numbers of an attribute node.
constexpr std::int32_t NODE_WORD_NEXT = 0;
constexpr std::int32_t NODE_WORD_KEY = 1;
constexpr std::int32_t NODE_WORD_VALUE = 2;

// The store classes of the node kinds and the store keys of their value words (through which
// attr_array_resize and the handle and list routines of the store reach the values), and the
// base class they derive from. Set by entity_records_init.
class_id attribute_node_class();
class_id attribute_node_kind_class(std::int32_t kind);  // a kind out of range is an error
attr_key attribute_node_value_key(std::int32_t kind);

// The node kind a key chooses, in this order: list (bit 1); plain reference; managed reference,
// split by inverse mode 2 or not; text; then value type 0, 1 or 3. `single` asks for the
// one-value form where the kind has one; texts and float64 values always use the array form.
// Value type 2 raises ENTITY_BAD_KEY.
attribute_node_kind attribute_node_kind_for(attribute_key key, bool single);
// The kind of a stored object, NODE_KIND_NONE when it is no attribute node.
std::int32_t attribute_node_kind_of(const persistent_object* object);
bool attribute_node_kind_is_single(std::int32_t kind);

inline persistent_object* attribute_node_next(const persistent_object* node) {
    return object_at(object_words(node)[NODE_WORD_NEXT]);
}
inline attribute_key attribute_node_key(const persistent_object* node) {
    return object_words(node)[NODE_WORD_KEY];
}
inline std::uint32_t attribute_node_value(const persistent_object* node) {
    return object_words(node)[NODE_WORD_VALUE];
}
// Writers take the barrier on the node first.
void attribute_node_next_set(persistent_object* node, persistent_object* next);
void attribute_node_key_set(persistent_object* node, attribute_key key);
void attribute_node_value_set(persistent_object* node, std::uint32_t value);

// ---- Entity records -------------------------------------------------------------------------
// The record of one entity, after the store's header (class id, flags, owner):
//   word 0  a word this subsystem does not read
//   word 1  own tag (a proxy record: the tag of the proxy's target)
//   word 2  low half: the word also kept in the handle entry; high half unread
//   word 3  ring next, word 4 ring previous (the container's ring for the type)
//   word 5  first attribute node (owned chain, newest first), 0 when none
//   word 6  low half: type (entity class code 0 to 255), high half: subtype
//   word 7  low half: status bits, high half: counted references (of inverse mode 2)
// Records of property_entity_class and the classes derived from it have two more words:
//   word 8  low half: first property value, high half: second property value
//   word 9  low half: the property word
constexpr std::int32_t ENTITY_WORD_UNREAD = 0;
constexpr std::int32_t ENTITY_WORD_TAG = 1;
constexpr std::int32_t ENTITY_WORD_HANDLE_VALUE = 2;
constexpr std::int32_t ENTITY_WORD_RING_NEXT = 3;
constexpr std::int32_t ENTITY_WORD_RING_PREVIOUS = 4;
constexpr std::int32_t ENTITY_WORD_FIRST_NODE = 5;
constexpr std::int32_t ENTITY_WORD_TYPE = 6;
constexpr std::int32_t ENTITY_WORD_STATUS = 7;
constexpr std::int32_t ENTITY_RECORD_WORDS = 8;
constexpr std::int32_t ENTITY_WORD_PROPERTY_VALUES = 8;
constexpr std::int32_t ENTITY_WORD_PROPERTY_WORD = 9;
constexpr std::int32_t PROPERTY_ENTITY_WORDS = 10;

// Status bits (their transitions belong to the handle resolution and entity status routines).
constexpr std::uint16_t ENTITY_STATE_MASK = 3;
constexpr std::uint16_t ENTITY_STATE_OPEN = 2;  // lives while something refers to it
constexpr std::uint16_t ENTITY_STATE_COMPLETE = 3;
constexpr std::uint16_t ENTITY_STATUS_HELD = 4;  // with state 2: blocks completion
constexpr std::uint16_t ENTITY_STATUS_HIDDEN = 8;
constexpr std::uint16_t ENTITY_STATUS_LISTED = 16;   // member of its container's listed chain
constexpr std::uint16_t ENTITY_STATUS_NOTIFY = 32;   // tell removal of nodes and destruction
constexpr std::uint16_t ENTITY_STATUS_REFUSED = 64;  // entity_create_done refuses the entity

class_id entity_record_class();    // base of every entity record (handled, entity flag)
class_id property_entity_class();  // records with the property values and word

entity_tag entity_record_tag(const persistent_object* record);
std::uint16_t entity_record_handle_value(const persistent_object* record);
persistent_object* entity_record_ring_next(const persistent_object* record);
persistent_object* entity_record_ring_previous(const persistent_object* record);
persistent_object* entity_record_first_node(const persistent_object* record);
std::int16_t entity_record_type(const persistent_object* record);
std::int16_t entity_record_subtype(const persistent_object* record);
std::uint16_t entity_record_status(const persistent_object* record);
std::int16_t entity_record_counted_refs(const persistent_object* record);
// The property fields: only records of property_entity_class (or derived) have them; others
// answer 0.
std::int16_t entity_record_property_value(const persistent_object* record, std::int32_t which);
std::uint16_t entity_record_property_word(const persistent_object* record);

// Writers take the barrier on the record first.
void entity_record_tag_set(persistent_object* record, entity_tag tag);
void entity_record_handle_value_set(persistent_object* record, std::uint16_t value);
void entity_record_ring_next_set(persistent_object* record, persistent_object* next);
void entity_record_ring_previous_set(persistent_object* record, persistent_object* previous);
void entity_record_first_node_set(persistent_object* record, persistent_object* node);
void entity_record_type_set(persistent_object* record, std::int16_t type);
void entity_record_subtype_set(persistent_object* record, std::int16_t subtype);
void entity_record_status_set(persistent_object* record, std::uint16_t status);
void entity_record_counted_refs_set(persistent_object* record, std::int16_t count);
void entity_record_property_value_set(persistent_object* record, std::int32_t which,
                                      std::int16_t value);
void entity_record_property_word_set(persistent_object* record, std::uint16_t word);

// ---- Value blocks and rows ------------------------------------------------------------------
// A value block is the store's: word 0 the element count, word 1 one further word, then the
// elements; 32-bit elements (int32, object ids of records, text records, pairs of 16-bit
// halves) follow directly, float64 elements start at the first 8-byte boundary after word 1.
// The element count counts elements, not rows (attribute_key_rows). A block is resized only
// through attr_array_resize on its node, which may move it; new elements are zero.
//
// A row record is a stored object of the row class that the attribute's name entry names; its
// fields lie at the byte offsets (from word 0) of the entry's field descriptors.

// Field types of a field descriptor.
constexpr std::uint16_t FIELD_WORDS16 = 2;  // 16-bit words (word-record conversion only)
constexpr std::uint16_t FIELD_INT32 = 3;
constexpr std::uint16_t FIELD_REFERENCE = 4;  // one target record (object id) or 0
constexpr std::uint16_t FIELD_FLOAT64 = 6;
constexpr std::uint16_t FIELD_TEXT = 13;  // one text record (object id) or 0
// Positions per text field of a row: position p names text field (p - 1) / 6 among the text
// fields alone.
constexpr std::int32_t ROW_TEXT_FIELD_POSITIONS = 6;

struct field_descriptor {
    std::uint16_t unread_word;
    std::int32_t first_position;  // position number of the field's first value in the row
    std::uint32_t location;       // byte offset of the field from the row record's word 0
    std::uint32_t value_count;    // values the field holds
    std::uint16_t unread_half;
    std::uint16_t field_type;  // FIELD_*
};

// Bytes a field of the type takes per value; 0 for an unknown type.
std::int32_t field_type_size(std::uint16_t field_type);
// The address of a row record's field, or null when the descriptor's type is unknown or the
// field does not lie inside the record's words.
std::uint32_t* attribute_row_field(persistent_object* row, const field_descriptor& field);

// ---- Static tables ----------------------------------------------------------------------------
// They are data of the program, bound at start-up; the tables here are where they are bound.

// One entry per attribute number 0 to 1023.
struct attribute_name_entry {
    const char* name;                // the attribute's name text
    const class_id* row_class;       // the global holding the row class of a list attribute
    const field_descriptor* fields;  // the row's fields
    std::uint32_t unread[3];
    std::uint16_t descriptor_count;  // fields in `fields`
};
const attribute_name_entry* attribute_name_table();  // 1024 entries; null until bound

// Two keys per attribute number: the forward key (mode 0), then the inverse key (mode 1).
const attribute_key* attribute_key_pairs();  // 2048 words; null until bound
// Binds both tables (null: unbound); attr_tables_bind binds the program's own.
void attribute_tables_bind(const attribute_name_entry* names, const attribute_key* pairs);
// The key of the other side: from a key of mode 0 the pair's second word, from a key of any
// other mode its first. 0 when the table is not bound.
attribute_key attribute_key_pair_other(attribute_key key);

// An attribute whose values live in the entity record's own fields.
struct inline_attribute_piece {
    std::uint32_t start;     // position of the piece's first byte in the attribute's values
    std::uint32_t location;  // byte offset of the piece from the record's word 0
    std::uint32_t length;    // bytes; a piece of length 2 is a 16-bit field
};
struct inline_attribute {
    attribute_key key;
    std::uint32_t value_count;  // values the record holds
    std::uint32_t unread;
    const inline_attribute_piece* pieces;
    const inline_attribute* next;
};
// The registration of an entity kind: one list per entity type 0 to 255, newest entry first.
struct entity_kind_entry {
    std::int32_t subtype;  // -1 matches every subtype
    const class_id* record_class;
    const inline_attribute* inline_attributes;  // null when none
    entity_kind_entry* next;
};
constexpr std::int32_t ENTITY_TYPES = 256;

// One flag word per entity type, indexed by type minus 1.
constexpr std::uint32_t TYPE_FLAG_PROPERTY_CLASS = 2;  // records of property_entity_class
constexpr std::uint32_t TYPE_FLAG_FRAME_HANDLE = 4;    // keeps a frame handle across retyping
constexpr std::uint32_t TYPE_FLAG_DROP_PAIR_1_2 = 8;   // re-creation drops attributes 1 and 2
constexpr std::uint32_t TYPE_FLAG_REFRESH_OWNER = 16;  // container's object refreshed; occurrences
constexpr std::uint32_t TYPE_FLAG_LISTED = 32;         // listed chain instead of a type ring
constexpr std::uint32_t TYPE_FLAG_VIEW_BOUND = 64;     // entities list the views they belong to
std::uint32_t entity_type_flag_word(std::int32_t type);                  // 0 outside 1 to 255
void entity_type_flag_word_set(std::int32_t type, std::uint32_t flags);  // 1 to 255

// 2048 flag bytes, index = attribute number * 2 + 1 for the inverse side: removing an inverse
// entry moves the array's last element into the hole instead of closing the gap in order.
constexpr std::int32_t UNORDERED_INVERSE_FLAGS = 2 * ATTRIBUTE_NUMBERS;
std::int32_t unordered_inverse_index(attribute_key key);
std::uint8_t unordered_inverse_flag(std::int32_t index);
void unordered_inverse_flag_set(std::int32_t index, std::uint8_t flag);

// ---- Start-up ---------------------------------------------------------------------------------
// Defines the store classes of entity records and attribute nodes (once; later calls do
// nothing).
void entity_records_init();
