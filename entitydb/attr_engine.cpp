// The attribute engine: nodes by key, growth by appending (one-value nodes become arrays on the
// way), gaps, range deletion with the two-step marks of reference rows, node removal, key texts
// and the static tables. Inverse links are kept by entitydb/refs.cpp; attachments of managed
// references by entitydb/attachments.cpp.
//
// Element layout of the value blocks (services/objstore): 32-bit elements for ints, object ids
// of targets, row records and text records, and handles; float64 elements of their own; a type-1
// value takes two 16-bit elements, each held in the low half of one 32-bit element.
#include "entitydb/attr_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_values_inner.h"
#include "entitydb/defaults.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/unload_links.h"
#include "runtime/heap.h"

namespace {
// Both members are shared by the whole program. The mark records must outlive a single call
// because a nested delete looks them up through this list, and the text buffer is overwritten by
// the next key text that has to be built.
struct EngineState {
    pending_marks* marks_head = nullptr;  // the open mark records, newest first
    char key_text[192] = {};              // attr_key_text's shared answer
};

// Elements of one block beyond which a count is refused (the store's own limit).
constexpr std::int64_t ELEMENT_LIMIT = std::int64_t{1} << 28;

// The program's own tables until the attribute descriptions of the models are supplied: no
// attribute is named (key texts are built from numbers) and the pair of attribute n is its plain
// forward and inverse reference key of kind 0.
struct ProgramTables {
    // Indexed directly by attribute number. Entry 0 cannot be filled, since attribute_name_define
    // refuses numbers below 1, and attr_key_text prints number 0 in its numeric form.
    attribute_name_entry names[ATTRIBUTE_NUMBERS];
    // The forward key of attribute n sits at 2 * n and its inverse at 2 * n + 1, so attribute 5
    // owns entries 10 and 11.
    attribute_key pairs[2 * ATTRIBUTE_NUMBERS];
};
// Evaluated while compiling, as constinit below demands. The tables therefore hold their pairs
// before the first dynamic initialiser runs, and a module may define its attributes from one
// without depending on the order of initialisation.
constexpr ProgramTables program_tables_make() {
    ProgramTables tables{};
    for (std::int32_t number = 0; number < ATTRIBUTE_NUMBERS; ++number) {
        tables.pairs[2 * number] = attribute_key_make_reference(number, 0, INVERSE_MODE_FORWARD);
        tables.pairs[2 * number + 1] =
            attribute_key_make_reference(number, 0, INVERSE_MODE_INVERSE);
    }
    return tables;
}
}  // namespace
// Entries are supplied at start-up by the modules that define their attributes.
static constinit ProgramTables program_tables = program_tables_make();
static constinit EngineState engine_state;

// ---- Nodes --------------------------------------------------------------------------------------

static std::int32_t node_kind(const persistent_object* node) {
    // The kind decides how the value word is read, so an object that is no attribute node is
    // reported here instead of having its words taken for a value. The helpers below rely on this
    // and do not check the kind again.
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind == NODE_KIND_NONE)
        report_error(__FILE__, __LINE__, "object %u is no attribute node", object_id(node));
    return kind;
}

// Two sorts of key meet here: an attribute_key names an attribute of an entity, while an attr_key
// names the slot of the node object under which the store keeps the value. The slot depends on the
// node kind, so it is asked from the node and not derived from the attribute key.
static attr_key value_key(const persistent_object* node) {
    return attribute_node_value_key(node_kind(node));
}

// Meaningful for array kinds alone: in a single node the same word holds the value itself, a
// target id or a row record id. Look the block up again after a resize, because the block may have
// moved and an older pointer is then stale.
static persistent_object* node_block(const persistent_object* node) {
    return object_at(attribute_node_value(node));
}

// Counts elements, not rows. The two agree for row lists, reference arrays and texts, but an int
// block of width 3 with 6 elements holds 2 rows; node_rows does that conversion.
static std::int32_t node_block_count(const persistent_object* node) {
    return value_block_count(node_block(node));
}

static bool kind_is_managed_array(std::int32_t kind) {
    return kind == NODE_MANAGED_ARRAY || kind == NODE_MANAGED_COUNTED_ARRAY;
}
static bool kind_is_managed_single(std::int32_t kind) {
    return kind == NODE_MANAGED_SINGLE || kind == NODE_MANAGED_COUNTED_SINGLE;
}

[[noreturn]] static void bad_key(attribute_key key, const char* why) {
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY, "attribute %s: %s", attr_key_text(key),
                      why);
}

[[noreturn]] static void bad_range(attribute_key key, std::int64_t first, std::int64_t count,
                                   std::int64_t present) {
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "attribute %s: %lld rows from %lld, but %lld present", attr_key_text(key),
                      static_cast<long long>(count), static_cast<long long>(first),
                      static_cast<long long>(present));
}

// The numbers reported are whatever the caller counted in: rows for references, lists and managed
// values, elements for ints, where attr_delete_range has already multiplied by the width.
[[noreturn]] static void bad_single_range(const persistent_object* entity, attribute_key key,
                                          std::int64_t first, std::int64_t count) {
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "entity %u, attribute %s holds one value: %lld from %lld asked",
                      entity_record_tag(entity), attr_key_text(key), static_cast<long long>(count),
                      static_cast<long long>(first));
}

static void range_check(attribute_key key, std::int64_t first, std::int64_t count,
                        std::int64_t present) {
    // The arguments are 64-bit, so the sum of two 32-bit numbers cannot wrap past the test. With 5
    // present, 2 from 3 passes (5 > 5 is false) and 3 from 3 is refused; an empty range at the
    // very end passes too.
    if (first < 0 || count < 0 || first + count > present) bad_range(key, first, count, present);
}

// Walks the chain from its head, and attr_node_create links at the head, so of two nodes with the
// same key the newer one is found. That matters while an append is replacing a single node by an
// array. The answer is null when no node has the key.
persistent_object* attr_node_find(persistent_object* entity, attribute_key key) {
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node))
        if (attribute_node_key(node) == key) return node;
    return nullptr;
}

// For callers that need the attribute to exist: a missing one is reported as ENTITY_NO_ATTRIBUTE,
// so the answer needs no null test.
persistent_object* attr_node_get(persistent_object* entity, attribute_key key) {
    persistent_object* node = attr_node_find(entity, key);
    if (node == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_NO_ATTRIBUTE, "entity %u has no attribute %s",
                          entity_record_tag(entity), attr_key_text(key));
    return node;
}

// Finds, on the target, the node that holds the other side of a reference. It compares number,
// reference kind and the opposite mode instead of whole keys, so the two sides may differ in the
// other parts of their keys.
persistent_object* attr_inverse_node_get(persistent_object* target, attribute_key forward_key) {
    const std::int32_t mode = attribute_key_inverse_mode(forward_key);
    if (mode != INVERSE_MODE_FORWARD && mode != INVERSE_MODE_INVERSE)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_INVERSE_MODE,
                          "attribute %s: inverse mode %d has no other side",
                          attr_key_text(forward_key), mode + 1);
    const std::int32_t number = attribute_key_number(forward_key);
    const std::int32_t kind = attribute_key_reference_kind(forward_key);
    for (persistent_object* node = entity_record_first_node(target); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        // 1 - mode swaps the two sides, which works because the check above has let through just
        // the forward and inverse modes and these are 0 and 1. A forward key thus looks for the
        // inverse node, and an inverse key for the forward one.
        if (attribute_key_is_plain_reference(key) && attribute_key_number(key) == number &&
            attribute_key_reference_kind(key) == kind &&
            attribute_key_inverse_mode(key) == 1 - mode)
            return node;
    }
    report_error_code(__FILE__, __LINE__, ENTITY_NO_ATTRIBUTE,
                      "entity %u has no inverse attribute of %s", entity_record_tag(target),
                      attr_key_text(forward_key));
}

// Makes an empty node and puts it at the head of the chain without looking for an existing node of
// the key; that search is the caller's part. A nonzero single asks for the one-value kind where
// the key has one. The value word is left for the caller to fill.
persistent_object* attr_node_create(persistent_object* entity, attribute_key key,
                                    std::uint8_t single) {
    // The value type is judged just for keys that are neither list, reference nor text, as those
    // three take their node kind without regard to it. The refusal comes before the object is
    // created, so nothing is left behind.
    const bool plain_values = !attribute_key_is_list(key) && !attribute_key_is_reference(key) &&
                              !attribute_key_is_text(key);
    if (plain_values && attribute_key_value_type(key) == VALUE_TYPE_REFUSED)
        bad_key(key, "value type 2 is not allowed");
    const attribute_node_kind kind = attribute_node_kind_for(key, single != 0);
    persistent_object* node = object_create(attribute_node_kind_class(kind));
    object_owner_set(node, entity);
    attribute_node_key_set(node, key);
    // The new node takes over the old head before it becomes the head itself; in the other order
    // the rest of the chain would be lost.
    attribute_node_next_set(node, entity_record_first_node(entity));
    entity_record_first_node_set(entity, node);
    return node;
}

persistent_object* object_create_thunk(class_id cls) {
    return object_create(cls);
}

// A blank row record of the key's row class, owned by the entity.
static persistent_object* row_create(persistent_object* entity, attribute_key key) {
    // The class comes from the name table, so a list attribute can hold rows only after its entry
    // with a row class has been defined. The test comes before the creation, so a refused key
    // leaves no record behind.
    const class_id cls = attr_row_class(key);
    if (cls == CLASS_NONE) bad_key(key, "no row class is bound");
    persistent_object* row = object_create_thunk(cls);
    object_owner_set(row, entity);
    return row;
}

// Elements [from, to) of a row list get new blank row records.
static void rows_fill(persistent_object* entity, persistent_object* node, attribute_key key,
                      std::int32_t from, std::int32_t to) {
    for (std::int32_t at = from; at < to; ++at) {
        persistent_object* row = row_create(entity, key);
        // The block is looked up after the record has been created, on each round, so no pointer
        // into it is held across a creation. The elements must exist already: the callers resize
        // the node first.
        persistent_object* block = node_block(node);
        object_barrier(block);
        value_block_elements(block)[at] = object_id(row);
    }
}

// Sets the element count of an array node (kept elements stay, new ones are zero) and answers
// the block, which may have moved.
static persistent_object* node_resize(persistent_object* node, attribute_key key,
                                      std::int64_t elements) {
    // Callers add counts in 64 bits and the sum is judged before it is narrowed. A present count
    // of 200,000,000 plus 100,000,000 more exceeds 2^28 (268,435,456) and is refused here, and
    // whatever passes fits a 32-bit count.
    if (elements < 0 || elements > ELEMENT_LIMIT) bad_range(key, 0, elements, ELEMENT_LIMIT);
    return attr_array_resize(node, value_key(node), static_cast<std::int32_t>(elements));
}

// A new array node of the kind the key selects, sized to elements, in front of the chain.
static persistent_object* array_node_make(persistent_object* entity, attribute_key key,
                                          std::int64_t elements) {
    persistent_object* node = attr_node_create(entity, key, 0);
    node_resize(node, key, elements);
    return node;
}

// The rows a node holds: one for the single kinds, the block's elements by the row width else.
static std::int32_t node_rows(const persistent_object* node) {
    const std::int32_t kind = node_kind(node);
    if (attribute_node_kind_is_single(kind)) return 1;
    const attribute_key key = attribute_node_key(node);
    if (kind_is_managed_array(kind)) return attr_array_count(node, value_key(node));
    if (kind == NODE_TYPE1_ARRAY) {
        // A type-1 value fills two elements, so 12 elements at width 3 make 12 / 6 = 2 rows. Width
        // 0 answers 0 rows, which also avoids a division by zero.
        const std::int32_t width = attribute_key_width(key);
        return width > 0 ? node_block_count(node) / (2 * width) : 0;
    }
    return attribute_key_rows(key, node_block_count(node));
}

// ---- Appending ----------------------------------------------------------------------------------

static persistent_object* append_list(persistent_object* entity, persistent_object* node,
                                      attribute_key key, std::int32_t count, std::int32_t* first) {
    *first = 0;
    // A first append of one row gets the compact form, a node whose value word names the row
    // record directly, with no block at all. Any later append turns it into a row list, so a
    // caller must go on with the node answered and not with one it found earlier.
    if (node == nullptr && count == 1) {
        node = attr_node_create(entity, key, 1);
        attribute_node_value_set(node, object_id(row_create(entity, key)));
        return node;
    }
    if (node == nullptr) {
        node = array_node_make(entity, key, count);
        rows_fill(entity, node, key, 0, count);
        return node;
    }
    if (node_kind(node) == NODE_ROW_LIST) {
        const std::int32_t present = node_block_count(node);
        // Grows first and fills afterwards: with 3 rows present and 2 added, the block gets 5
        // elements, rows_fill puts new records in elements 3 and 4, and the first new row reported
        // is 3.
        node_resize(node, key, std::int64_t{present} + count);
        rows_fill(entity, node, key, present, present + count);
        *first = present;
        return node;
    }
    // A single row becomes a row list: its record moves to row 0 and survives the old node.
    persistent_object* list = array_node_make(entity, key, std::int64_t{count} + 1);
    persistent_object* block = node_block(list);
    object_barrier(block);
    value_block_elements(block)[0] = attribute_node_value(node);
    // Must happen before the unlink below. Deleting the old node also deletes the row record its
    // value word names, and that record now belongs to element 0 of the list.
    attribute_node_value_set(node, 0);
    rows_fill(entity, list, key, 1, count + 1);
    // Until this line the entity has two nodes with the same key, the new list in front. The old
    // one is unlinked by its pointer, not by its key, since a search by key would find the list.
    attr_node_unlink(entity, node);
    *first = 1;
    return list;
}

static persistent_object* append_reference(persistent_object* entity, persistent_object* node,
                                           attribute_key key, std::int32_t count,
                                           std::int32_t* first) {
    *first = 0;
    // New reference elements stay zero, and it is up to the caller to write the targets and make
    // the inverse links. One reference gets a single node, several get an array of exactly that
    // many elements.
    if (node == nullptr)
        return count == 1 ? attr_node_create(entity, key, 1) : array_node_make(entity, key, count);
    if (node_kind(node) == NODE_REFERENCE_ARRAY) {
        const std::int32_t present = node_block_count(node);
        node_resize(node, key, std::int64_t{present} + count);
        *first = present;
        return node;
    }
    // A single reference becomes an array with its target in element 0; the store follows a
    // reference to a stub to its new place.
    persistent_object* array = array_node_make(entity, key, std::int64_t{count} + 1);
    persistent_object* block = node_block(array);
    const std::uint32_t target = attribute_node_value(node);
    // The target id is read from the single node before it is written here, and the stub record is
    // moved while both words still exist. Unlinking the old node earlier would take away the word
    // that the store's record refers to.
    object_barrier(block);
    value_block_elements(block)[0] = target;
    if (entity_is_stub_object(object_at_checked(target)))
        stub_reference_move(node, NODE_WORD_VALUE, block, value_block_word(block, 0));
    attribute_node_value_set(node, 0);
    attr_node_unlink(entity, node);
    *first = 1;
    return array;
}

static persistent_object* append_managed(persistent_object* entity, persistent_object* node,
                                         attribute_key key, std::int32_t count,
                                         std::int32_t* first) {
    *first = 0;
    if (node == nullptr && count == 1) {
        node = attr_node_create(entity, key, 1);
        // Handle 0 stands for an empty managed reference, the same meaning attachment_release
        // gives it, so the new row holds nothing until the caller sets it.
        attr_handle_set(node, value_key(node), 0);
        return node;
    }
    if (node == nullptr) return array_node_make(entity, key, count);
    const std::int32_t kind = node_kind(node);
    if (kind_is_managed_array(kind)) {
        const std::int32_t present = attr_array_count(node, value_key(node));
        node_resize(node, key, std::int64_t{present} + count);
        *first = present;
        return node;
    }
    if (!kind_is_managed_single(kind)) bad_key(key, "a managed key on a node of another kind");
    persistent_object* array = array_node_make(entity, key, std::int64_t{count} + 1);
    // The handle goes over through the store's handle calls and not by copying the word. The
    // entity's attachments are left as they are, because the entity holds the same handle before
    // and after the change.
    attr_list_set(array, value_key(array), 0, attr_handle_get(node, value_key(node)));
    attr_node_unlink(entity, node);
    *first = 1;
    return array;
}

// Ints (width values per row) and type-1 values (two 16-bit elements per value).
static persistent_object* append_values(persistent_object* entity, persistent_object* node,
                                        attribute_key key, std::int32_t count,
                                        std::int32_t* first) {
    const std::int32_t type = attribute_key_value_type(key);
    const std::int32_t width = attribute_key_width(key);
    // Stops here because the row number further down is present / per_row, and a width of 0 would
    // make that a division by zero.
    if (width == 0) bad_key(key, "values of width 0");
    const std::int32_t per_row = type == VALUE_TYPE_TYPE1 ? 2 * width : width;
    const std::int64_t added = std::int64_t{count} * per_row;
    *first = 0;
    if (node == nullptr) {
        // A single node is used just for one int of width 1. A row of two ints needs a block from
        // the start, and so does any type-1 row, which takes at least two elements.
        if (type == VALUE_TYPE_INT32 && added == 1) return attr_node_create(entity, key, 1);
        return array_node_make(entity, key, added);
    }
    if (!attribute_node_kind_is_single(node_kind(node))) {
        // Present and added are both element counts, while the answer is a row number: an int
        // block of width 3 with 6 elements that grows by 2 rows gets 12 elements, and the first
        // new row is 6 / 3 = 2.
        const std::int32_t present = node_block_count(node);
        node_resize(node, key, present + added);
        *first = present / per_row;
        return node;
    }
    // A single value becomes element 0 of the array (for type 1, its first 16-bit element).
    const std::uint32_t value = attribute_node_value(node);
    persistent_object* array = array_node_make(entity, key, added + 1);
    persistent_object* block = node_block(array);
    object_barrier(block);
    value_block_elements(block)[0] = type == VALUE_TYPE_TYPE1 ? (value & 0xFFFFu) : value;
    attr_node_unlink(entity, node);
    *first = 1;
    return array;
}

static persistent_object* append_doubles(persistent_object* entity, persistent_object* node,
                                         attribute_key key, std::int32_t count,
                                         std::int32_t* first) {
    const std::int32_t width = attribute_key_double_width(key);
    if (width == 0) bad_key(key, "values of width 0");
    // Doubles have no single form, so even one value gets an array node. A node just made counts
    // no elements, and the same resize then serves the first append and later ones: with width 3
    // and 2 rows added it goes from 0 to 6 elements.
    if (node == nullptr) node = attr_node_create(entity, key, 0);
    const std::int32_t present = node_block_count(node);
    node_resize(node, key, present + std::int64_t{count} * width);
    *first = present / width;
    return node;
}

// Adds count rows to an attribute and reports in first_out the number of the first new one. The
// append may replace the node, so pointers to the old node must not be used afterwards. New rows
// are blank: zero elements, or blank records for lists.
persistent_object* attr_find_or_create(persistent_object* entity, attribute_key key,
                                       std::int32_t count, std::int32_t* first_out) {
    persistent_object* node = attr_node_find(entity, key);
    if (count < 0) bad_range(key, 0, count, node == nullptr ? 0 : node_rows(node));
    // With nothing to append and no node, no empty node is made: the caller gets a warning and
    // null, and first_out is left unwritten.
    if (node == nullptr && count == 0) {
        report_warning(__FILE__, __LINE__, "no rows to append: entity %u has no attribute %s",
                       object_to_handle(entity), attr_key_text(key));
        return nullptr;
    }
    // An append of nothing changes nothing, yet it still tells where the next row would go: for an
    // attribute with 4 rows, first_out becomes 4.
    if (count == 0) {
        *first_out = node_rows(node);
        return node;
    }
    // The list test comes before the plain reference test because a key can be both. References
    // kept in row records need a new record per row, which append_list supplies and
    // append_reference does not.
    if (attribute_key_is_list(key)) return append_list(entity, node, key, count, first_out);
    if (attribute_key_is_plain_reference(key))
        return append_reference(entity, node, key, count, first_out);
    if (attribute_key_is_managed(key)) return append_managed(entity, node, key, count, first_out);
    if (attribute_key_is_text(key)) {
        // Texts have no single form either. One element per row names a text record, so the
        // element count is also the row number, and the new elements stay zero until texts are
        // stored.
        if (node == nullptr) node = attr_node_create(entity, key, 0);
        const std::int32_t present = node_block_count(node);
        node_resize(node, key, std::int64_t{present} + count);
        *first_out = present;
        return node;
    }
    switch (attribute_key_value_type(key)) {
        case VALUE_TYPE_INT32:
        case VALUE_TYPE_TYPE1:
            return append_values(entity, node, key, count, first_out);
        case VALUE_TYPE_FLOAT64:
            return append_doubles(entity, node, key, count, first_out);
        default:
            bad_key(key, "value type 2 is not allowed");
    }
}

// ---- Gaps ---------------------------------------------------------------------------------------

// Moves elements [from, present) of a 32-bit block up by shift, top down; a block holding stub
// references tells the store where each moved one went.
static void move_up(persistent_object* block, std::int32_t from, std::int32_t present,
                    std::int32_t shift) {
    object_barrier(block);
    std::uint32_t* elements = value_block_elements(block);
    const bool stubs = (block->store_state & STATE_STUB_HELD) != 0;
    // The source and target ranges can overlap, so the walk starts at the top. From 1 with 4
    // present and a shift of 2, element 3 goes to 5, 2 to 4 and 1 to 3; bottom up, element 1 would
    // overwrite element 3 before that was moved. The block must already have room for the shift,
    // and the vacated places keep their old words until the caller overwrites them.
    for (std::int32_t at = present - 1; at >= from; --at) {
        elements[at + shift] = elements[at];
        if (stubs)
            stub_reference_move(block, value_block_word(block, at), block,
                                value_block_word(block, at + shift));
    }
}

// Makes room for count blank rows at position by appending them at the end and then moving the
// rows from position on up over them. A position equal to the number of rows is a plain append.
// The returned node may differ from the one the entity had before.
persistent_object* attr_insert_space(persistent_object* entity, attribute_key key,
                                     std::int32_t position, std::int32_t count) {
    persistent_object* existing = attr_node_find(entity, key);
    const std::int32_t rows = existing == nullptr ? 0 : node_rows(existing);
    // Checked against the rows before the append, since afterwards the count would include the new
    // ones and a position too far out could pass.
    if (position < 0 || position > rows || count < 0) bad_range(key, position, count, rows);
    std::int32_t first = 0;
    persistent_object* node = attr_find_or_create(entity, key, count, &first);
    if (node == nullptr || count == 0) return node;
    const std::int32_t kind = node_kind(node);
    if (attribute_node_kind_is_single(kind)) return node;  // made for the one value asked
    if (kind == NODE_TYPE1_ARRAY || kind == NODE_SINGLE_TYPE1)
        bad_key(key, "type-1 values are only appended");
    persistent_object* block = node_block(node);
    switch (kind) {
        case NODE_INT_ARRAY:
        case NODE_DOUBLE_ARRAY: {
            const std::int32_t width =
                kind == NODE_INT_ARRAY ? attribute_key_width(key) : attribute_key_double_width(key);
            const std::size_t element_bytes = kind == NODE_INT_ARRAY ? 4 : 8;
            auto* bytes = reinterpret_cast<unsigned char*>(value_block_elements(block));
            // Byte offsets, with first as the old number of rows. For ints of width 2, inserting 2
            // rows at row 1 of 3 gives from = 8, gap = 16 and moved = 24 - 8 = 16: bytes 8 to 23
            // go to 24 to 39, and bytes 8 to 23 are zeroed.
            const std::size_t from = static_cast<std::size_t>(position) * width * element_bytes;
            const std::size_t gap = static_cast<std::size_t>(count) * width * element_bytes;
            const std::size_t moved =
                static_cast<std::size_t>(first) * width * element_bytes - from;
            object_barrier(block);
            // The ranges overlap whenever more rows move than are inserted, so this has to be
            // memmove. It leaves the old bytes in the gap, which is why the gap is cleared
            // afterwards.
            std::memmove(bytes + from + gap, bytes + from, moved);
            std::memset(bytes + from, 0, gap);
            break;
        }
        case NODE_TEXT_ARRAY:
        case NODE_REFERENCE_ARRAY:
            // After the move the gap still holds copies of ids that now live higher up. Zeroing it
            // keeps a text or a target from being named by two elements.
            move_up(block, position, first, count);
            std::fill_n(value_block_elements(block) + position, count, 0u);
            break;
        case NODE_MANAGED_ARRAY:
        case NODE_MANAGED_COUNTED_ARRAY: {
            const attr_key values = value_key(node);
            // Handles move through the store's list calls, again from the top down so that none is
            // overwritten before it has moved. The gap is then set to handle 0, as its old handles
            // are now held further up.
            for (std::int32_t at = first - 1; at >= position; --at)
                attr_list_set(node, values, at + count, attr_list_get(node, values, at));
            for (std::int32_t at = position; at < position + count; ++at)
                attr_list_set(node, values, at, 0);
            break;
        }
        case NODE_ROW_LIST: {
            // The blank records the append made become the rows of the gap: each inserted row
            // has exactly one record and none is left over.
            const std::vector<std::uint32_t> blank(value_block_elements(block) + first,
                                                   value_block_elements(block) + first + count);
            // The blank ids had to be copied out first because this move overwrites them. With 3
            // rows and 2 inserted at row 1, the append put blanks in 3 and 4; rows 1 and 2 move
            // there, and the saved blanks go into 1 and 2.
            move_up(block, position, first, count);
            std::copy(blank.begin(), blank.end(), value_block_elements(block) + position);
            break;
        }
        default:
            bad_key(key, "no rows can be inserted into this attribute");
    }
    return node;
}

// ---- Marks --------------------------------------------------------------------------------------

static bool marked(const pending_marks* marks, std::int32_t index) {
    // One bit per row, 32 to a word: row 37 is bit 5 of word 1.
    return (marks->marks[index / 32] >> (index % 32)) & 1u;
}

void pending_marks_reset() {
    engine_state.marks_head = nullptr;
}

// A record belongs to a node by its address. reference_rows_delete asks here before it opens one,
// which is how a nested delete on the same node joins the outer delete's record, and
// attr_node_unlink asks to learn whether the node is still being walked.
pending_marks* pending_marks_find(const persistent_object* node) {
    for (pending_marks* marks = engine_state.marks_head; marks != nullptr; marks = marks->next)
        if (marks->node == node) return marks;
    return nullptr;
}

pending_marks* pending_marks_open(persistent_object* node) {
    const std::int32_t kind = node_kind(node);
    // These two kinds have one element per row, so a bit index, an element index and a row number
    // are the same thing throughout the marks.
    if (kind != NODE_ROW_LIST && kind != NODE_REFERENCE_ARRAY)
        bad_key(attribute_node_key(node), "rows of this attribute are not marked");
    const std::int32_t elements = node_block_count(node);
    auto* marks = static_cast<pending_marks*>(
        mem_calloc(1, static_cast<std::int32_t>(sizeof(pending_marks))));
    // Rounded up to whole words: 33 rows take (33 + 31) / 32 = 2 words. An empty node gives 0,
    // which is raised to 1 so that there is still an array to allocate and free.
    marks->marks = static_cast<std::uint32_t*>(mem_calloc(std::max(1, (elements + 31) / 32), 4));
    marks->node = node;
    // Starts one past the last row, so the first mark set becomes the lowest whatever its index
    // is.
    marks->lowest = elements;
    marks->marked = 0;
    // The number of rows at the moment of opening. It bounds the bit array, and a detached node is
    // walked up to this count.
    marks->bits = elements;
    marks->detached = 0;
    marks->previous = nullptr;
    marks->next = engine_state.marks_head;
    if (marks->next != nullptr) marks->next->previous = marks;
    engine_state.marks_head = marks;
    return marks;
}

[[noreturn]] static void marks_missing(const char* where) {
    report_error_code(__FILE__, __LINE__, ENTITY_MARKS_MISSING, "no marks for %s", where);
}

void pending_mark_set(pending_marks* marks, std::int32_t index) {
    if (marks == nullptr) marks_missing("a row to mark");
    if (index < 0 || index >= marks->bits)
        report_error(__FILE__, __LINE__, "row %d to mark lies outside the %d rows marked", index,
                     marks->bits);
    // A mark already set stays counted once, so that compaction never drops a kept row.
    if (marked(marks, index)) return;
    marks->marks[index / 32] |= 1u << (index % 32);
    ++marks->marked;
    marks->lowest = std::min(marks->lowest, index);
}

// Takes the record out of the list and frees it; the node itself is left alone. Anything still
// needed from the record, such as its count or its detached flag, has to be read before this call.
// Null is accepted and ignored.
void pending_marks_close(pending_marks* marks) {
    if (marks == nullptr) return;
    if (marks->previous != nullptr) marks->previous->next = marks->next;
    if (marks->next != nullptr) marks->next->previous = marks->previous;
    if (engine_state.marks_head == marks) engine_state.marks_head = marks->next;
    mem_free(marks->marks);
    mem_free(marks);
}

// An open record means that a delete has marked rows without closing the gaps yet, so the row
// counts of that node still include deleted rows. The newest such attribute is the one named in
// the report.
void pending_marks_check_empty() {
    if (engine_state.marks_head != nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_MARKS_OPEN,
                          "rows of attribute %s are still marked for deletion",
                          attr_key_text(attribute_node_key(engine_state.marks_head->node)));
}

void pending_marks_compact(persistent_object* node, std::int32_t marked_count,
                           std::int32_t elements, pending_marks* marks) {
    if (marks == nullptr) marks_missing("the rows to close up");
    persistent_object* block = node_block(node);
    // The block must still have the size the caller counted, and the bits must cover it. Otherwise
    // a mark could belong to a different row than the one now at its index.
    if (elements != value_block_count(block) || elements > marks->bits || marked_count > elements)
        report_error(__FILE__, __LINE__, "%d marked of %d rows do not fit the %d rows present",
                     marked_count, elements, value_block_count(block));
    const bool rows = node_kind(node) == NODE_ROW_LIST;
    const bool stubs = (block->store_state & STATE_STUB_HELD) != 0;
    object_barrier(block);
    std::uint32_t* slots = value_block_elements(block);
    // Rows below the lowest mark stay where they are. With 6 rows and marks on 1 and 3: row 2
    // moves to 1, the loop ends at 4 with keep_at 2, rows 4 and 5 move to 2 and 3, the tail 4 and
    // 5 is zeroed and 4 rows remain.
    std::int32_t keep_at = marks->lowest;
    std::int32_t at = marks->lowest;
    std::int32_t passed = 0;
    // Up to the last marked element, one element at a time.
    for (; at < elements && passed < marked_count; ++at) {
        if (marked(marks, at)) {
            ++passed;
            // A marked row record goes away here. In a reference array the element names the
            // target entity itself, so there the word is just cleared and the target is not
            // deleted.
            if (rows) object_delete(object_at_checked(slots[at]));
            slots[at] = 0;
            continue;
        }
        if (keep_at != at) {
            slots[keep_at] = slots[at];
            slots[at] = 0;
            // The store keeps track of the word from which a stub is referenced, so the record has
            // to follow the id to its new place.
            if (stubs)
                stub_reference_move(block, value_block_word(block, at), block,
                                    value_block_word(block, keep_at));
        }
        ++keep_at;
    }
    // The rest in one move, or element by element for a block whose stub records must follow.
    if (keep_at != at) {
        if (stubs) {
            for (; at < elements; ++at, ++keep_at) {
                slots[keep_at] = slots[at];
                stub_reference_move(block, value_block_word(block, at), block,
                                    value_block_word(block, keep_at));
            }
        } else {
            // The kept rows may overlap the place they move to, hence memmove. This path is for
            // blocks without stub references, where no record depends on the position of a word.
            std::memmove(slots + keep_at, slots + at,
                         static_cast<std::size_t>(elements - at) * sizeof(std::uint32_t));
        }
        // The vacated tail holds nothing, so that shrinking deletes no moved row.
        std::fill(slots + (elements - marked_count), slots + elements, 0u);
    }
    // Comes last, because shrinking cuts off the tail: the kept ids must have been moved down and
    // the tail cleared by then.
    attr_array_resize(node, value_key(node), elements - marked_count);
}

// ---- Deleting -----------------------------------------------------------------------------------

// The reference field of a row record of the key (the field whose first position is 1).
static std::uint32_t* row_reference_field(attribute_key key, persistent_object* row) {
    // attr_field_descriptor reports a missing position itself, so the descriptor is not tested for
    // null. A field of another type and a field that gives no word end in the same error.
    const field_descriptor* field = attr_field_descriptor(key, 1);
    std::uint32_t* word =
        field->field_type == FIELD_REFERENCE ? attribute_row_field(row, *field) : nullptr;
    if (word == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                          "attribute %s: the field at position 1 is no reference of the row",
                          attr_key_text(key));
    return word;
}

// Null when the row id leads to no object or the row's reference field leads to none, so callers
// have to expect null even for a row that exists.
static persistent_object* row_target(attribute_key key, std::uint32_t row_id) {
    persistent_object* row = object_at_checked(row_id);
    return row == nullptr ? nullptr : object_at_checked(*row_reference_field(key, row));
}

// The inverse link of a deleted reference row comes off its target, unless targets are left
// alone (inverse mode 2).
static void target_release(persistent_object* entity, attribute_key key, persistent_object* target,
                           std::int32_t inverse_mode, std::int32_t cascade,
                           persistent_object** deleted) {
    if (target == nullptr || entity_is_stub_object(target) || inverse_mode == INVERSE_MODE_COUNTED)
        return;
    // Called before the target's inverse side is changed; attr_node_rekey does the same with an
    // entity before it sets a new key.
    object_access(target);
    inverse_link_remove(entity, key, target, inverse_mode, cascade, deleted);
}

// Marks rows [first, end) of a row list or reference array and takes their inverse links off.
// The first delete to reach the node owns the record and closes the gaps afterwards; a row that
// a nested delete (through the cascade) marked already is not handled again.
static void rows_release(persistent_object* entity, persistent_object* node, attribute_key key,
                         pending_marks* marks, std::int32_t first, std::int32_t end,
                         std::int32_t inverse_mode, std::int32_t cascade,
                         persistent_object** deleted) {
    const bool rows = node_kind(node) == NODE_ROW_LIST;
    for (std::int32_t at = first; at < end; ++at) {
        if (marked(marks, at)) continue;
        // Looked up afresh for each row, because releasing a target can run a cascade that changes
        // this entity before the loop comes round again.
        persistent_object* block = node_block(node);
        const std::uint32_t element = value_block_elements(block)[at];
        persistent_object* target = rows ? row_target(key, element) : object_at_checked(element);
        // The mark goes on before the target is released. If the cascade comes back to this node,
        // it finds the row marked and passes over it; with the two steps swapped, the same link
        // would be handled twice.
        pending_mark_set(marks, at);
        if (entity_is_stub_object(target)) {
            if (!rows) stub_reference_record(target, block, value_block_word(block, at));
            continue;
        }
        target_release(entity, key, target, inverse_mode, cascade, deleted);
    }
}

// Deletes rows in two steps: mark and release, then close the gaps. No element moves in the first
// step, so row numbers stay valid through a cascade. For 5 rows with 1 and 2 to delete, a nested
// delete of row 4 adds its mark to the same record, and the outer call then compacts 3 rows at
// once.
static void reference_rows_delete(persistent_object* entity, persistent_object* node,
                                  attribute_key key, std::int32_t first, std::int32_t end,
                                  std::int32_t inverse_mode, std::int32_t cascade,
                                  persistent_object** deleted) {
    pending_marks* marks = pending_marks_find(node);
    if (marks != nullptr) {
        rows_release(entity, node, key, marks, first, end, inverse_mode, cascade, deleted);
        return;
    }
    marks = pending_marks_open(node);
    // A failure in here must not leave the record open, since it would be found by later deletes
    // of the node and by pending_marks_check_empty. So the record is closed first and the error is
    // raised again afterwards; the gaps are not closed in that case.
    const bool work = guard_cleanup([&] {
        rows_release(entity, node, key, marks, first, end, inverse_mode, cascade, deleted);
        // A node that left the entity while its rows were marked goes as a whole: its other
        // rows let go of their targets too.
        if (marks->detached)
            rows_release(entity, node, key, marks, 0, marks->bits, inverse_mode, cascade, deleted);
    });
    if (!work) {
        pending_marks_close(marks);
        error_reraise();
    }
    const std::int32_t elements = node_block_count(node);
    // attr_node_unlink has already taken the node out of the chain but left it alive for the walk
    // above. Deleting it falls to this call, the one that opened the record.
    if (marks->detached) {
        pending_marks_close(marks);
        object_delete(node);
    } else if (marks->marked == elements) {
        // The record must be closed before the unlink: with the record still open,
        // attr_node_unlink would only set detached and return, and nobody would delete the node.
        // An empty node also ends up here, as 0 marked equals 0 elements.
        pending_marks_close(marks);
        attr_node_unlink(entity, node);
    } else {
        // Compaction reads the bits and the lowest mark, so here the record is closed afterwards.
        pending_marks_compact(node, marks->marked, elements, marks);
        pending_marks_close(marks);
    }
}

// The held handle of a managed node leaves the entity's attachments, unless the key counts its
// references instead (the writers never attach the values of a mode-2 key). It is the key's mode
// that decides, not the mode a delete was asked with: a row deleted with the targets left alone
// still takes its attachment with it.
static void attachment_release(const persistent_object* entity, attribute_key key,
                               std::uint32_t handle) {
    if (handle == 0 || attribute_key_inverse_mode(key) == INVERSE_MODE_COUNTED) return;
    attachment_remove(entity_record_tag(entity), handle);
}

// The one value of a single node: its first row must be 0 and its count 1.
static void single_check(const persistent_object* entity, attribute_key key, std::int64_t first,
                         std::int64_t count) {
    if (first != 0 || count != 1) bad_single_range(entity, key, first, count);
}

// Deletes elements [first, first + count) of a plain array node (the counts in elements); all of
// them removes the node.
static void elements_delete(persistent_object* entity, persistent_object* node, attribute_key key,
                            std::int64_t first, std::int64_t count) {
    const std::int32_t present = node_block_count(node);
    range_check(key, first, count, present);
    // After the range check a count equal to present means that first is 0, so the whole node can
    // go and no empty array stays behind.
    if (count == present) {
        attr_node_unlink(entity, node);
        return;
    }
    attr_array_remove(node, value_key(node), static_cast<std::int32_t>(first),
                      static_cast<std::int32_t>(count));
}

// Deletes count rows from first on of an attribute that must exist. The counts are in rows; for
// ints, doubles and type-1 values they are turned into elements near the end. The inverse mode,
// the cascade and the list of deleted entities have an effect on plain references alone.
void attr_delete_range(persistent_object* entity, attribute_key key, std::int32_t first,
                       std::int32_t count, std::int32_t inverse_mode, std::int32_t cascade,
                       persistent_object** deleted) {
    persistent_object* node = attr_node_get(entity, key);
    const std::int32_t kind = node_kind(node);
    const std::int64_t end = std::int64_t{first} + count;
    // Tested before the list case because a plain reference can be kept in row records. Treated as
    // an ordinary list, its rows would vanish while their targets kept the inverse links.
    if (attribute_key_is_plain_reference(key)) {
        if (kind == NODE_ROW_LIST || kind == NODE_REFERENCE_ARRAY) {
            // Checked in 64 bits, so that end is known to fit when it is narrowed in the call
            // below.
            range_check(key, first, count, node_block_count(node));
            reference_rows_delete(entity, node, key, first, static_cast<std::int32_t>(end),
                                  inverse_mode, cascade, deleted);
            return;
        }
        // A single node goes before its target lets go, so that a cascade coming back to this
        // entity does not find the reference a second time.
        single_check(entity, key, first, count);
        // Value and target are read while the node still exists, as the unlink deletes the node
        // and, for a single row, the record that holds the reference.
        const std::uint32_t value = attribute_node_value(node);
        persistent_object* target =
            kind == NODE_SINGLE_ROW ? row_target(key, value) : object_at_checked(value);
        attr_node_unlink(entity, node);
        target_release(entity, key, target, inverse_mode, cascade, deleted);
        return;
    }
    if (attribute_key_is_list(key)) {
        if (kind == NODE_SINGLE_ROW) {
            single_check(entity, key, first, count);
            attr_node_unlink(entity, node);
            return;
        }
        elements_delete(entity, node, key, first, count);
        return;
    }
    if (attribute_key_is_managed(key)) {
        const attr_key values = value_key(node);
        if (kind_is_managed_single(kind)) {
            single_check(entity, key, first, count);
            attachment_release(entity, key, attr_handle_get(node, values));
            attr_node_unlink(entity, node);
            return;
        }
        if (!kind_is_managed_array(kind)) bad_key(key, "a managed key on a node of another kind");
        range_check(key, first, count, attr_array_count(node, values));
        // The attachments go while the array still holds the handles, and after the range check,
        // so a refused range leaves the attachments untouched.
        for (std::int64_t at = first; at < end; ++at)
            attachment_release(entity, key,
                               attr_list_get(node, values, static_cast<std::int32_t>(at)));
        elements_delete(entity, node, key, first, count);
        return;
    }
    if (attribute_key_is_text(key)) {
        elements_delete(entity, node, key, first, count);
        return;
    }
    const std::int32_t type = attribute_key_value_type(key);
    if (type == VALUE_TYPE_REFUSED) bad_key(key, "value type 2 is not allowed");
    // Elements per row. For type-1 values of width 3, deleting 2 rows from row 1 gives from = 1 *
    // 6 = 6 and span = 2 * 6 = 12 elements.
    const std::int64_t width = type == VALUE_TYPE_FLOAT64 ? attribute_key_double_width(key)
                               : type == VALUE_TYPE_TYPE1 ? 2 * attribute_key_width(key)
                                                          : attribute_key_width(key);
    const std::int64_t from = std::int64_t{first} * width;
    const std::int64_t span = std::int64_t{count} * width;
    if (kind == NODE_SINGLE_TYPE1) bad_single_range(entity, key, from, span);
    if (kind == NODE_SINGLE_INT) {
        single_check(entity, key, from, span);
        attr_node_unlink(entity, node);
        return;
    }
    elements_delete(entity, node, key, from, span);
}

// Removes an attribute as a whole, taking the node by pointer, so the caller need not know its row
// count or kind. A caller walking the chain must fetch the next node before this call, as
// entity_managed_refs_remove does.
void attr_node_remove(persistent_object* entity, persistent_object* node, std::int32_t inverse_mode,
                      std::int32_t cascade, persistent_object** deleted) {
    const attribute_key key = attribute_node_key(node);
    const std::int32_t kind = node_kind(node);
    if (inverse_mode == INVERSE_MODE_COUNTED || !attribute_key_is_reference(key)) {
        attr_node_unlink(entity, node);
        return;
    }
    if (attribute_key_is_plain_reference(key)) {
        if (kind == NODE_ROW_LIST || kind == NODE_REFERENCE_ARRAY) {
            // Goes through the marks although the whole node is to go, because a cascade may come
            // back to this entity. When the walk is done, all rows are marked and the node is
            // unlinked there.
            reference_rows_delete(entity, node, key, 0, node_block_count(node), inverse_mode,
                                  cascade, deleted);
            return;
        }
        const std::uint32_t value = attribute_node_value(node);
        persistent_object* target =
            kind == NODE_SINGLE_ROW ? row_target(key, value) : object_at_checked(value);
        attr_node_unlink(entity, node);
        target_release(entity, key, target, inverse_mode, cascade, deleted);
        return;
    }
    const attr_key values = value_key(node);
    if (kind_is_managed_single(kind)) {
        // Read before the unlink, which deletes the node that holds the handle.
        const std::uint32_t handle = attr_handle_get(node, values);
        attr_node_unlink(entity, node);
        attachment_release(entity, key, handle);
        return;
    }
    if (!kind_is_managed_array(kind)) return;  // a managed key on another kind is left alone
    const std::int32_t present = attr_array_count(node, values);
    for (std::int32_t at = 0; at < present; ++at)
        attachment_release(entity, key, attr_list_get(node, values, at));
    attr_node_unlink(entity, node);
}

// Whether the target's inverse side of the forward key names the referrer (a row written raw,
// without its inverse link, leaves none).
static bool names_back(persistent_object* target, attribute_key key, persistent_object* referrer) {
    const std::int32_t number = attribute_key_number(key);
    const std::int32_t kind = attribute_key_reference_kind(key);
    for (persistent_object* node = entity_record_first_node(target); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key side = attribute_node_key(node);
        if (!attribute_key_is_plain_reference(side) || attribute_key_number(side) != number ||
            attribute_key_reference_kind(side) != kind ||
            attribute_key_inverse_mode(side) != INVERSE_MODE_INVERSE)
            continue;
        // The first matching inverse side settles the answer, whether the referrer is among its
        // rows or not; the rest of the chain is not searched.
        for (std::int32_t at = 0; at < attr_values_detail::reference_rows(node); ++at)
            if (attr_values_detail::reference_at(node, at) == referrer) return true;
        return false;
    }
    return false;
}

// Takes the entity's inverse links off targets that lie outside the container. The entity's own
// reference nodes stay as they are, so it still names those targets. Attributes other than forward
// plain references are passed over.
void attr_outside_links_remove(persistent_object* entity, const persistent_object* container) {
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_FORWARD)
            continue;
        const std::int32_t kind = node_kind(node);
        // The targets are gathered before the first link is removed, so the walk over the node's
        // elements is finished when inverse_link_remove starts to change things.
        std::vector<persistent_object*> targets;
        if (kind == NODE_ROW_LIST || kind == NODE_REFERENCE_ARRAY) {
            const std::int32_t count = node_block_count(node);
            for (std::int32_t at = 0; at < count; ++at) {
                const std::uint32_t element = value_block_elements(node_block(node))[at];
                targets.push_back(kind == NODE_ROW_LIST ? row_target(key, element)
                                                        : object_at_checked(element));
            }
        } else {
            const std::uint32_t value = attribute_node_value(node);
            targets.push_back(kind == NODE_SINGLE_ROW ? row_target(key, value)
                                                      : object_at_checked(value));
        }
        for (persistent_object* target : targets) {
            if (target == nullptr || entity_is_stub_object(target)) continue;
            persistent_object* owner = object_owner(target);
            persistent_object* root = owner != nullptr ? object_root_owner(owner) : nullptr;
            // A target belongs to the root of its owner, or to the owner itself when there is no
            // root above it: with owner A under root C the comparison is with C. A target without
            // an owner gives null and thus does not match a container. names_back is asked anew
            // for each target, so a target listed twice is judged again after its first removal.
            if ((root != nullptr ? root : owner) == container || !names_back(target, key, entity))
                continue;
            inverse_link_remove(entity, key, target, DELETE_AND_DROP, CASCADE_NONE, nullptr);
        }
    }
}

// Takes the node out of the entity's chain and deletes it together with what it holds. The one
// exception is a node with open marks, which is merely flagged and left to the delete that opened
// them. Callers treat the pointer as dead afterwards.
void attr_node_unlink(persistent_object* entity, persistent_object* node) {
    persistent_object* previous = nullptr;
    persistent_object* at = entity_record_first_node(entity);
    while (at != nullptr && at != node) {
        previous = at;
        at = attribute_node_next(at);
    }
    if (at == nullptr)
        report_error(__FILE__, __LINE__, "attribute node %u is not in the chain of entity %u",
                     object_id(node), entity_record_tag(entity));
    // Iterators are told before the chain changes and are given the predecessor, null for the
    // head, from which they can go on once the node is gone.
    if (entity_record_status(entity) & ENTITY_STATUS_ITERATOR)
        ref_iter_node_replaced(node, previous);
    persistent_object* next = attribute_node_next(node);
    if (previous == nullptr)
        entity_record_first_node_set(entity, next);
    else
        attribute_node_next_set(previous, next);
    // The next word owns the rest of the chain: clear it, so that only this node and what it
    // holds (blocks, texts, row records) are deleted.
    attribute_node_next_set(node, nullptr);
    if (pending_marks* marks = pending_marks_find(node)) {
        marks->detached = 1;  // the delete marking its rows still walks them
        return;
    }
    object_delete(node);
}

void entity_managed_refs_remove(persistent_object* entity) {
    persistent_object* deleted = nullptr;
    persistent_object* node = entity_record_first_node(entity);
    while (node != nullptr) {
        // Fetched before the removal, which deletes the node and clears its next word.
        persistent_object* next = attribute_node_next(node);
        if (attribute_key_is_managed(attribute_node_key(node)))
            attr_node_remove(entity, node, INVERSE_MODE_FORWARD, 2, &deleted);
        node = next;
    }
    // attr_node_remove does not hand this list on when it removes managed references, since they
    // release attachments and not inverse links. An entry here would mean that a node was treated
    // as a plain reference.
    if (deleted != nullptr)
        report_error(__FILE__, __LINE__,
                     "removing the managed references of entity %u deleted entities",
                     entity_record_tag(entity));
}

void entity_legacy_refs_convert(persistent_object* entity) {
    // Collected first, because the second loop unlinks nodes and puts new ones at the head of the
    // chain, which would disturb a walk in progress.
    std::vector<persistent_object*> legacy;
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node))
        if (attribute_node_kind_of(node) == NODE_LEGACY_MANAGED_SINGLE) legacy.push_back(node);
    for (persistent_object* node : legacy) {
        const attribute_key key = attribute_node_key(node);
        // The old node holds an object id, the new one takes a handle. The conversion comes before
        // the unlink, which deletes the node with its value word.
        const std::uint32_t handle =
            object_to_handle(object_at_checked(attribute_node_value(node)));
        attr_node_unlink(entity, node);
        persistent_object* managed = attr_node_create(entity, key, 1);
        switch (node_kind(managed)) {
            case NODE_MANAGED_COUNTED_SINGLE:
                // A counted key keeps no attachments, the rule attachment_release follows too, so
                // the one for this handle is removed. For a plain managed single the attachment
                // stays.
                attachment_remove(entity_record_tag(entity), handle);
                break;
            case NODE_MANAGED_SINGLE:
                break;
            default:
                report_error(__FILE__, __LINE__, "a legacy reference cannot become a %s",
                             class_name(managed->class_id));
        }
        attr_handle_set(managed, value_key(managed), handle);
    }
}

// ---- Keys ---------------------------------------------------------------------------------------

attribute_key attr_node_rekey(entity_tag tag, attribute_key old_key, attribute_key new_key) {
    // Only the key of the node changes; its kind and its values stay. The new key therefore has to
    // suit the same kind and width, or later row counts would be worked out wrongly. The answer is
    // 0 if the tag gives no entity or the entity has no attribute of the old key.
    persistent_object* entity = handle_object_plain_checked(tag, 1);
    if (entity == nullptr) return 0;
    persistent_object* node = attr_node_find(entity, old_key);
    if (node == nullptr) return 0;
    object_access(entity);
    attribute_node_key_set(node, new_key);
    return new_key;
}

attribute_key attr_key_of_value(entity_tag tag, const persistent_object* value) {
    persistent_object* entity = handle_object(tag, 1);
    for (persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        // The value may be the node itself, a row record or the value block of an array node; the
        // tests below take these in turn.
        if (node == value) return key;
        const std::int32_t kind = node_kind(node);
        // A row record is recognised by its class and not by looking for it among the rows, so the
        // first row attribute in the chain bound to that class gives the answer.
        if ((kind == NODE_SINGLE_ROW || kind == NODE_ROW_LIST) && value != nullptr &&
            value->class_id == attr_row_class(key))
            return key;
        // Single and legacy nodes are left out because their value word is not the id of a block.
        // The legacy kind is named separately, as attribute_node_kind_is_single does not cover it.
        if (!attribute_node_kind_is_single(kind) && kind != NODE_LEGACY_MANAGED_SINGLE &&
            value != nullptr && node_block(node) == value)
            return key;
    }
    report_error(__FILE__, __LINE__, "object %u is no attribute value of entity %u",
                 object_id(value), tag);
}

static const attribute_name_entry* name_entry(attribute_key key) {
    // Null as long as no name table is bound. The callers treat that like an entry without
    // content, so key texts work even for errors reported that early.
    if (attribute_name_table() == nullptr) return nullptr;
    return &attribute_name_table()[attribute_key_number(key)];
}

// Names an attribute for messages. The answer is either the entry's own name or the shared buffer;
// a built text lasts until the next one is built, so two of them cannot be used in one message
// without copying the first.
const char* attr_key_text(attribute_key key) {
    char* buffer = engine_state.key_text;
    const attribute_name_entry* entry = name_entry(key);
    const std::int32_t number = attribute_key_number(key);
    if (number == 0 || entry == nullptr || entry->name == nullptr) {
        std::snprintf(buffer, sizeof engine_state.key_text, "%d (key 0x%08x)", number, key);
        return buffer;
    }
    if (!attribute_key_is_reference(key) || attribute_key_inverse_mode(key) != INVERSE_MODE_INVERSE)
        return entry->name;
    // The inverse side of a reference is named by its attribute's name spelled backwards.
    const std::size_t length = std::min(std::strlen(entry->name), sizeof engine_state.key_text - 1);
    // "owner" becomes "renwo". At most 191 characters fit before the terminator; of a longer name
    // the first 191 are reversed and the rest is dropped.
    for (std::size_t at = 0; at < length; ++at) buffer[at] = entry->name[length - 1 - at];
    buffer[length] = '\0';
    return buffer;
}

class_id attr_row_class(attribute_key key) {
    const attribute_name_entry* entry = name_entry(key);
    if (entry == nullptr || entry->row_class == nullptr) return CLASS_NONE;
    // The entry holds a pointer to the class id, read on each call, so an id assigned after the
    // entry was defined is still seen.
    return *entry->row_class;
}

// Looks a field up by the position it starts at, not by its index in the table. A position that no
// descriptor starts at is reported, so the answer is not null.
const field_descriptor* attr_field_descriptor(attribute_key key, std::int32_t position) {
    const attribute_name_entry* entry = name_entry(key);
    if (entry != nullptr && entry->fields != nullptr)
        for (std::uint16_t at = 0; at < entry->descriptor_count; ++at)
            if (entry->fields[at].first_position == position) return &entry->fields[at];
    report_error(__FILE__, __LINE__, "attribute %s has no field at position %d", attr_key_text(key),
                 position);
}

// Needed before names, row classes and fields can be found: as long as no table is bound, key
// texts are numeric and attr_row_class answers CLASS_NONE, so row_create refuses its key.
void attr_tables_bind() {
    attribute_tables_bind(program_tables.names, program_tables.pairs);
}

void attribute_name_define(std::int32_t number, const attribute_name_entry& entry) {
    if (number < 1 || number >= ATTRIBUTE_NUMBERS)
        report_error(__FILE__, __LINE__, "attribute number %d cannot be named", number);
    // Copies the entry, but not what its pointers lead to: the name, the field descriptors and the
    // class id must live as long as the table is used. Defining the same number again replaces the
    // earlier entry.
    program_tables.names[number] = entry;
}
