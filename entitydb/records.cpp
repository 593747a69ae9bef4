// Entity records and attribute nodes as classes of the object store, the choice of a node kind
// from an attribute key, the word accessors of records and nodes (writers take the barrier),
// row fields, and the storage of the static tables bound at start-up.
#include "entitydb/records.h"

#include <cstring>

#include "runtime/report.h"

namespace {
// Holds this module's whole state in one instance. Before entity_records_init the class ids are
// CLASS_NONE and the rest is zero or null, which the functions below test for to tell that nothing
// is set up yet.
struct RecordsState {
    bool classes_defined = false;  // entity_records_init has run
    class_id attribute_node_class = CLASS_NONE;
    class_id entity_record_class = CLASS_NONE;
    class_id property_entity_class = CLASS_NONE;
    const attribute_name_entry* attribute_name_table = nullptr;
    const attribute_key* attribute_key_pairs = nullptr;
    // Filled together with node_value_keys, at the same index, in one loop of entity_records_init.
    class_id node_classes[NODE_KIND_COUNT] = {};  // by node kind
    attr_key node_value_keys[NODE_KIND_COUNT] = {};
    // Type 1 uses slot 0, so type 0 has no slot and the last valid type is ENTITY_TYPES - 1.
    std::uint32_t type_flags[ENTITY_TYPES - 1] = {};  // by entity type minus 1
    // Two flags for an attribute number, one for each side of the relation;
    // unordered_inverse_index gives the position.
    std::uint8_t unordered_inverse_flags[UNORDERED_INVERSE_FLAGS] = {};
};

// How each node kind holds its value word, as a store attribute of the kind's class.
struct NodeKindDefinition {
    const char* class_name;
    std::int32_t value_type;  // ATTR_*
    std::int32_t dimension;   // ATTR_SCALAR or ATTR_ARRAY
    // ATTR_OWNING on the two row kinds makes the node the owner of its rows; plain references and
    // the other kinds carry no bits.
    std::int32_t property_bits;
};
// The position in this table is the node kind, so the entries must stay in the order of the kind
// numbers. Some kinds store their value alike, such as the managed and managed counted singles,
// and are told apart only by their class.
constexpr NodeKindDefinition node_kind_definitions[NODE_KIND_COUNT] = {
    {"node_single_row", ATTR_OBJECT, ATTR_SCALAR, ATTR_OWNING},
    {"node_row_list", ATTR_OBJECT, ATTR_ARRAY, ATTR_OWNING},
    {"node_single_reference", ATTR_OBJECT, ATTR_SCALAR, 0},
    {"node_reference_array", ATTR_OBJECT, ATTR_ARRAY, 0},
    {"node_managed_single", ATTR_HANDLE, ATTR_SCALAR, 0},
    {"node_managed_counted_single", ATTR_HANDLE, ATTR_SCALAR, 0},
    {"node_managed_array", ATTR_HANDLE, ATTR_ARRAY, 0},
    {"node_managed_counted_array", ATTR_HANDLE, ATTR_ARRAY, 0},
    {"node_text_array", ATTR_TEXT, ATTR_ARRAY, 0},
    {"node_single_int", ATTR_INT, ATTR_SCALAR, 0},
    {"node_int_array", ATTR_INT, ATTR_ARRAY, 0},
    {"node_single_type1", ATTR_INT, ATTR_SCALAR, 0},
    {"node_type1_array", ATTR_INT, ATTR_ARRAY, 0},
    {"node_double_array", ATTR_DOUBLE, ATTR_ARRAY, 0},
    {"node_legacy_managed_single", ATTR_OBJECT, ATTR_SCALAR, 0},
};
}  // namespace
// Being constinit, the state is ready before any dynamic initialiser runs, so code called early in
// start-up reads the defaults above.
static constinit RecordsState records_state;

class_id attribute_node_class() {
    return records_state.attribute_node_class;
}

class_id entity_record_class() {
    return records_state.entity_record_class;
}

class_id property_entity_class() {
    return records_state.property_entity_class;
}

const attribute_name_entry* attribute_name_table() {
    return records_state.attribute_name_table;
}

const attribute_key* attribute_key_pairs() {
    return records_state.attribute_key_pairs;
}

// Keeps only the two pointers, so the tables must outlive their use here. Binding is separate from
// entity_records_init and needs no class to be defined.
void attribute_tables_bind(const attribute_name_entry* names, const attribute_key* pairs) {
    records_state.attribute_name_table = names;
    records_state.attribute_key_pairs = pairs;
}

static void node_kind_check(std::int32_t kind) {
    if (kind < 0 || kind >= NODE_KIND_COUNT)
        report_error(__FILE__, __LINE__, "attribute node kind %d is out of range", kind);
}

// Before entity_records_init the entry is still zero; the check covers the range of the kind, not
// whether the classes exist.
class_id attribute_node_kind_class(std::int32_t kind) {
    node_kind_check(kind);
    return records_state.node_classes[kind];
}

attr_key attribute_node_value_key(std::int32_t kind) {
    node_kind_check(kind);
    return records_state.node_value_keys[kind];
}

// ---- Start-up ---------------------------------------------------------------------------------

void entity_records_init() {
    // A repeated call does nothing; without this test the classes would be defined a second time
    // and the stored ids replaced.
    if (records_state.classes_defined) return;
    // The store has to be set up before the first class_define.
    store_init_once();
    // The base class brings the two words shared by the kinds. The kinds add no words of their own
    // in class_define and get their value through attr_define.
    records_state.attribute_node_class = class_define("attribute_node", CLASS_NONE, 2);
    // The next word owns the node after it. Together with the owned first-node word of a record,
    // this makes the record the owner of its entire chain of nodes.
    class_word_kinds_set(records_state.attribute_node_class, NODE_WORD_NEXT, 1, WORD_OWNED);
    for (std::int32_t kind = 0; kind < NODE_KIND_COUNT; ++kind) {
        const NodeKindDefinition& definition = node_kind_definitions[kind];
        const class_id cls =
            class_define(definition.class_name, records_state.attribute_node_class, 0);
        records_state.node_classes[kind] = cls;
        records_state.node_value_keys[kind] =
            attr_define(cls, "value", definition.value_type, definition.dimension, CLASS_NONE,
                        definition.property_bits);
    }
    records_state.entity_record_class =
        class_define("entity_record", CLASS_NONE, ENTITY_RECORD_WORDS);
    class_word_kinds_set(records_state.entity_record_class, ENTITY_WORD_TAG, 1, WORD_HANDLE);
    // The count of 2 starts at the ring-next word, so the ring-previous word must directly follow
    // it to be marked too. Ring links are plain references: neighbours in a ring do not own each
    // other.
    class_word_kinds_set(records_state.entity_record_class, ENTITY_WORD_RING_NEXT, 2, WORD_REF);
    class_word_kinds_set(records_state.entity_record_class, ENTITY_WORD_FIRST_NODE, 1, WORD_OWNED);
    class_flags_set(records_state.entity_record_class, CLASS_FLAG_HANDLED | CLASS_FLAG_ENTITY);
    // class_define takes the words added to the parent's, hence the difference; the total comes to
    // PROPERTY_ENTITY_WORDS.
    records_state.property_entity_class =
        class_define("property_entity", records_state.entity_record_class,
                     PROPERTY_ENTITY_WORDS - ENTITY_RECORD_WORDS);
    // Set last, after the final definition, so the flag never stands for a half-built set of
    // classes.
    records_state.classes_defined = true;
}

// ---- Keys and node kinds --------------------------------------------------------------------

void attribute_key_mode_check(attribute_key key) {
    // The inverse mode is only looked at for reference keys; a key of another sort passes
    // unchecked.
    if (!attribute_key_is_reference(key)) return;
    const std::int32_t mode = attribute_key_inverse_mode(key);
    if (mode == INVERSE_MODE_REFUSED)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_INVERSE_MODE,
                          "attribute %d (key 0x%08x): inverse mode %d is not allowed",
                          attribute_key_number(key), key, mode + 1);
}

// The tests run from lists through plain references, managed references and text to the bare value
// type, and the first match decides. Text and double keys get an array kind even when single is
// true, so a lone double is an array of one. NODE_LEGACY_MANAGED_SINGLE is never chosen here,
// though attribute_node_kind_of still recognises it.
attribute_node_kind attribute_node_kind_for(attribute_key key, bool single) {
    if (attribute_key_is_list(key)) return single ? NODE_SINGLE_ROW : NODE_ROW_LIST;
    if (attribute_key_is_plain_reference(key))
        return single ? NODE_SINGLE_REFERENCE : NODE_REFERENCE_ARRAY;
    if (attribute_key_is_managed(key)) {
        // Only the counted mode leads to the counted kinds; any other inverse mode of a managed
        // key gives the uncounted ones.
        const bool counted = attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED;
        if (single) return counted ? NODE_MANAGED_COUNTED_SINGLE : NODE_MANAGED_SINGLE;
        return counted ? NODE_MANAGED_COUNTED_ARRAY : NODE_MANAGED_ARRAY;
    }
    if (attribute_key_is_text(key)) return NODE_TEXT_ARRAY;
    switch (attribute_key_value_type(key)) {
        case VALUE_TYPE_INT32:
            return single ? NODE_SINGLE_INT : NODE_INT_ARRAY;
        case VALUE_TYPE_TYPE1:
            return single ? NODE_SINGLE_TYPE1 : NODE_TYPE1_ARRAY;
        case VALUE_TYPE_FLOAT64:
            return NODE_DOUBLE_ARRAY;
        default:
            break;
    }
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                      "attribute %d (key 0x%08x): value type 2 is not allowed",
                      attribute_key_number(key), key);
}

// Returns NODE_KIND_NONE for null, for an object that is no node, and for one of the bare
// attribute_node class, since only the kind classes are compared.
std::int32_t attribute_node_kind_of(const persistent_object* object) {
    // Before the classes are defined the kind entries are all zero and must not be compared with
    // an object's class.
    if (object == nullptr || records_state.attribute_node_class == CLASS_NONE)
        return NODE_KIND_NONE;
    // Exact matches are tried first with a plain comparison; the second loop asks the store about
    // ancestry and finds objects of classes derived from a kind.
    for (std::int32_t kind = 0; kind < NODE_KIND_COUNT; ++kind)
        if (object->class_id == records_state.node_classes[kind]) return kind;
    for (std::int32_t kind = 0; kind < NODE_KIND_COUNT; ++kind)
        if (class_is_a(object->class_id, records_state.node_classes[kind])) return kind;
    return NODE_KIND_NONE;
}

// Accepts any number: NODE_KIND_NONE and out-of-range kinds give false instead of an error. A kind
// added with a scalar value needs a case here, or it is taken for an array.
bool attribute_node_kind_is_single(std::int32_t kind) {
    switch (kind) {
        case NODE_SINGLE_ROW:
        case NODE_SINGLE_REFERENCE:
        case NODE_MANAGED_SINGLE:
        case NODE_MANAGED_COUNTED_SINGLE:
        case NODE_SINGLE_INT:
        case NODE_SINGLE_TYPE1:
        case NODE_LEGACY_MANAGED_SINGLE:
            return true;
        default:
            return false;
    }
}

// The link is kept as an object id, not a pointer. As in the other word setters here, the barrier
// is taken before the word changes. Only this one link is written; the rest of the chain is the
// caller's concern.
void attribute_node_next_set(persistent_object* node, persistent_object* next) {
    object_barrier(node);
    object_words(node)[NODE_WORD_NEXT] = object_id(next);
}
// Changes the key word alone. The node keeps its class, so the new key must call for the same node
// kind.
void attribute_node_key_set(persistent_object* node, attribute_key key) {
    object_barrier(node);
    object_words(node)[NODE_WORD_KEY] = key;
}
// The word is stored as given, without the id conversion that the next link gets, so the caller
// must pass it in the form the node's kind holds.
void attribute_node_value_set(persistent_object* node, std::uint32_t value) {
    object_barrier(node);
    object_words(node)[NODE_WORD_VALUE] = value;
}

// ---- Entity records -----------------------------------------------------------------------

static std::uint16_t low_half(std::uint32_t word) {
    return static_cast<std::uint16_t>(word);
}
static std::uint16_t high_half(std::uint32_t word) {
    return static_cast<std::uint16_t>(word >> 16);
}
// Replaces the low 16 bits and keeps the high ones: 0xAAAA1111 with half 0x2222 becomes
// 0xAAAA2222. This matters because two unrelated fields can share a word, such as type and
// subtype.
static void low_half_set(persistent_object* record, std::int32_t word, std::uint16_t half) {
    object_barrier(record);
    // The address is fetched after the barrier, so the read and the write both use the words as
    // the barrier left them.
    std::uint32_t& slot = object_words(record)[word];
    slot = (slot & 0xFFFF0000u) | half;
}
static void high_half_set(persistent_object* record, std::int32_t word, std::uint16_t half) {
    object_barrier(record);
    std::uint32_t& slot = object_words(record)[word];
    // The half is widened to unsigned 32 bits before the shift, which would otherwise be done in
    // signed int. For example, 0xAAAA1111 with half 0x2222 becomes 0x22221111.
    slot = (slot & 0x0000FFFFu) | (static_cast<std::uint32_t>(half) << 16);
}
// Guards the words that only property entities have. Besides the class it checks the record's
// actual word count, so a record too short for these words is refused even when its class fits.
static bool has_property_words(const persistent_object* record) {
    return records_state.property_entity_class != CLASS_NONE &&
           class_is_a(record->class_id, records_state.property_entity_class) &&
           record->word_count >= static_cast<std::uint32_t>(PROPERTY_ENTITY_WORDS);
}

// Like the other readers of common record words, it expects a non-null entity record and checks
// nothing.
entity_tag entity_record_tag(const persistent_object* record) {
    return object_words(record)[ENTITY_WORD_TAG];
}
std::uint16_t entity_record_handle_value(const persistent_object* record) {
    return low_half(object_words(record)[ENTITY_WORD_HANDLE_VALUE]);
}
// The word holds an object id, which object_at turns back into a pointer.
persistent_object* entity_record_ring_next(const persistent_object* record) {
    return object_at(object_words(record)[ENTITY_WORD_RING_NEXT]);
}
persistent_object* entity_record_ring_previous(const persistent_object* record) {
    return object_at(object_words(record)[ENTITY_WORD_RING_PREVIOUS]);
}
persistent_object* entity_record_first_node(const persistent_object* record) {
    return object_at(object_words(record)[ENTITY_WORD_FIRST_NODE]);
}
// Type and subtype share one word, type in the low half, both signed: 0x0002FFFF reads as type -1
// and subtype 2.
std::int16_t entity_record_type(const persistent_object* record) {
    return static_cast<std::int16_t>(low_half(object_words(record)[ENTITY_WORD_TYPE]));
}
std::int16_t entity_record_subtype(const persistent_object* record) {
    return static_cast<std::int16_t>(high_half(object_words(record)[ENTITY_WORD_TYPE]));
}
std::uint16_t entity_record_status(const persistent_object* record) {
    return low_half(object_words(record)[ENTITY_WORD_STATUS]);
}
// Shares its word with the status, which is the low half; setting one leaves the other as it was.
std::int16_t entity_record_counted_refs(const persistent_object* record) {
    return static_cast<std::int16_t>(high_half(object_words(record)[ENTITY_WORD_STATUS]));
}
// Selector 0 reads the low half and any other value the high half. A record without property words
// reads as 0, which looks the same as a stored 0.
std::int16_t entity_record_property_value(const persistent_object* record, std::int32_t which) {
    if (!has_property_words(record)) return 0;
    const std::uint32_t word = object_words(record)[ENTITY_WORD_PROPERTY_VALUES];
    return static_cast<std::int16_t>(which == 0 ? low_half(word) : high_half(word));
}
std::uint16_t entity_record_property_word(const persistent_object* record) {
    if (!has_property_words(record)) return 0;
    return low_half(object_words(record)[ENTITY_WORD_PROPERTY_WORD]);
}

// Writes the tag word only; the handle value is a separate word with its own setter.
void entity_record_tag_set(persistent_object* record, entity_tag tag) {
    object_barrier(record);
    object_words(record)[ENTITY_WORD_TAG] = tag;
}
void entity_record_handle_value_set(persistent_object* record, std::uint16_t value) {
    low_half_set(record, ENTITY_WORD_HANDLE_VALUE, value);
}
// Sets one direction only. To keep the ring consistent the caller must also set the previous link
// of the new neighbour.
void entity_record_ring_next_set(persistent_object* record, persistent_object* next) {
    object_barrier(record);
    object_words(record)[ENTITY_WORD_RING_NEXT] = object_id(next);
}
void entity_record_ring_previous_set(persistent_object* record, persistent_object* previous) {
    object_barrier(record);
    object_words(record)[ENTITY_WORD_RING_PREVIOUS] = object_id(previous);
}
// This word owns its node, and the nodes behind it hang on their next links, so replacing it
// changes which chain the record owns.
void entity_record_first_node_set(persistent_object* record, persistent_object* node) {
    object_barrier(record);
    object_words(record)[ENTITY_WORD_FIRST_NODE] = object_id(node);
}
// The cast keeps the bit pattern, so a negative type reads back unchanged: -1 is stored as 0xFFFF
// and the subtype half is not touched.
void entity_record_type_set(persistent_object* record, std::int16_t type) {
    low_half_set(record, ENTITY_WORD_TYPE, static_cast<std::uint16_t>(type));
}
void entity_record_subtype_set(persistent_object* record, std::int16_t subtype) {
    high_half_set(record, ENTITY_WORD_TYPE, static_cast<std::uint16_t>(subtype));
}
void entity_record_status_set(persistent_object* record, std::uint16_t status) {
    low_half_set(record, ENTITY_WORD_STATUS, status);
}
// Stores the count as given; adding or taking away a reference is a read, a change and a write by
// the caller.
void entity_record_counted_refs_set(persistent_object* record, std::int16_t count) {
    high_half_set(record, ENTITY_WORD_STATUS, static_cast<std::uint16_t>(count));
}
void entity_record_property_value_set(persistent_object* record, std::int32_t which,
                                      std::int16_t value) {
    // Reading a missing property value gives 0, but writing one is reported, since the value would
    // have no word to go to.
    if (!has_property_words(record))
        report_error(__FILE__, __LINE__, "a record of class %s has no property values",
                     class_name(record->class_id));
    if (which == 0)
        low_half_set(record, ENTITY_WORD_PROPERTY_VALUES, static_cast<std::uint16_t>(value));
    else
        high_half_set(record, ENTITY_WORD_PROPERTY_VALUES, static_cast<std::uint16_t>(value));
}
// Only the low half of the word is written; the high half keeps its content.
void entity_record_property_word_set(persistent_object* record, std::uint16_t word) {
    if (!has_property_words(record))
        report_error(__FILE__, __LINE__, "a record of class %s has no property word",
                     class_name(record->class_id));
    low_half_set(record, ENTITY_WORD_PROPERTY_WORD, word);
}

// ---- Rows and tables ----------------------------------------------------------------------

std::int32_t field_type_size(std::uint16_t field_type) {
    switch (field_type) {
        case FIELD_WORDS16:
            return 2;
        case FIELD_INT32:
        case FIELD_REFERENCE:
        case FIELD_TEXT:
            return 4;
        case FIELD_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

// Returns null instead of reporting when the field's type is unknown, its location is misaligned
// or it would run past the row. The pointer type is the same for every field type, so the caller
// must go by field_type to read the value.
std::uint32_t* attribute_row_field(persistent_object* row, const field_descriptor& field) {
    const std::int32_t size = field_type_size(field.field_type);
    if (size == 0 || field.location % 2 != 0) return nullptr;
    // Values of 4 and 8 bytes both need a multiple of 4. Location 6 is therefore accepted for
    // FIELD_WORDS16 but refused for FIELD_INT32 and FIELD_FLOAT64.
    if (size >= 4 && field.location % 4 != 0) return nullptr;
    // The end is computed in 64 bits so that a large count cannot wrap round and pass the test.
    // Three doubles at location 8 end at 8 + 8 * 3 = 32, so the row needs at least 8 words. A
    // count of 0 is taken as one value.
    const std::uint64_t end =
        static_cast<std::uint64_t>(field.location) +
        static_cast<std::uint64_t>(size) * (field.value_count > 0 ? field.value_count : 1);
    if (end > static_cast<std::uint64_t>(row->word_count) * 4) return nullptr;
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(object_words(row)) +
                                            field.location);
}

// Finds the key of the opposite side of a relation, or 0 while no table is bound. The bound table
// must hold two entries for the key's attribute number.
attribute_key attribute_key_pair_other(attribute_key key) {
    if (records_state.attribute_key_pairs == nullptr) return 0;
    const std::int32_t number = attribute_key_number(key);
    // A forward key picks the second entry of its pair, any other key the first: for attribute 5,
    // entry 11 or entry 10.
    const std::int32_t side = attribute_key_inverse_mode(key) == INVERSE_MODE_FORWARD ? 1 : 0;
    return records_state.attribute_key_pairs[number * 2 + side];
}

// An entity type outside 1 to ENTITY_TYPES - 1 reads as no flags, whereas the setter reports it as
// an error.
std::uint32_t entity_type_flag_word(std::int32_t type) {
    if (type < 1 || type >= ENTITY_TYPES) return 0;
    return records_state.type_flags[type - 1];
}

void entity_type_flag_word_set(std::int32_t type, std::uint32_t flags) {
    if (type < 1 || type >= ENTITY_TYPES)
        report_error(__FILE__, __LINE__, "entity type %d has no flag word", type);
    records_state.type_flags[type - 1] = flags;
}

// The slot is for the key's own side, not the opposite one as in attribute_key_pair_other:
// attribute 5 gives 11 for an inverse key and 10 otherwise. The result is not checked here but
// when the flag is read or set.
std::int32_t unordered_inverse_index(attribute_key key) {
    const bool inverse_side = attribute_key_inverse_mode(key) == INVERSE_MODE_INVERSE;
    return attribute_key_number(key) * 2 + (inverse_side ? 1 : 0);
}

// Shared by the reader and the setter, so an index computed from a key with too high a number is
// reported in both.
static void flag_index_check(std::int32_t index) {
    if (index < 0 || index >= UNORDERED_INVERSE_FLAGS)
        report_error(__FILE__, __LINE__, "unordered inverse flag %d is out of range", index);
}

std::uint8_t unordered_inverse_flag(std::int32_t index) {
    flag_index_check(index);
    return records_state.unordered_inverse_flags[index];
}

void unordered_inverse_flag_set(std::int32_t index, std::uint8_t flag) {
    flag_index_check(index);
    records_state.unordered_inverse_flags[index] = flag;
}
