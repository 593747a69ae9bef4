// Attribute values by row: appending, inserting, reading, overwriting and deleting int32,
// float64 and text rows, and counting attributes and references. The typed fields of list rows
// (positions, text fields, packed rows) are in attr_rows.cpp; the steps both share in
// attr_values_inner.h. The engine (attr_engine.h) makes, grows and shrinks the nodes; the values
// themselves go through the object store's array, handle and text routines on the node's value
// key, so that every write passes the write barrier.
#include "entitydb/attr_values.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "entitydb/attr_values_inner.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "runtime/heap.h"

using namespace attr_values_detail;

namespace attr_values_detail {

// ---- Reports and key tests ------------------------------------------------------------------

void key_refused(attribute_key key, const char* routine) {
    // Callers go straight on after a failed key test without looking at a result, so they rely on
    // the report not coming back. The routine name is passed in because several entry points share
    // the tests that end here.
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                      "%s: attribute %s (key 0x%08x) is not of this kind", routine,
                      attr_key_text(key), key);
}

// Passes single, non-list int32 keys. A list key and a plain reference key are turned away before
// the value type is looked at. With managed_refused set, managed keys are turned away too:
// attr_append_ints sets it, while the insert, read and overwrite routines accept them.
void int_key_test(attribute_key key, bool managed_refused, const char* routine) {
    if (attribute_key_is_list(key) || attribute_key_is_plain_reference(key) ||
        attribute_key_value_type(key) != VALUE_TYPE_INT32 ||
        (managed_refused && attribute_key_is_managed(key)))
        key_refused(key, routine);
}

// The float64 twin of int_key_test, with the same meaning of managed_refused: only
// attr_append_doubles sets it.
void double_key_test(attribute_key key, bool managed_refused, const char* routine) {
    if (attribute_key_is_list(key) || attribute_key_is_plain_reference(key) ||
        attribute_key_value_type(key) != VALUE_TYPE_FLOAT64 ||
        (managed_refused && attribute_key_is_managed(key)))
        key_refused(key, routine);
}

// The text bit alone is not enough: a list key can carry it for the text fields inside its rows,
// as attr_key_decode shows. Such a key has rows rather than plain texts, hence the second test.
void text_key_test(attribute_key key, const char* routine) {
    if (!attribute_key_is_text(key) || attribute_key_is_list(key)) key_refused(key, routine);
}

void list_key_test(attribute_key key, const char* routine) {
    if (!attribute_key_is_list(key)) key_refused(key, routine);
}

// ---- Nodes --------------------------------------------------------------------------------------

attr_key node_value_key(const persistent_object* node) {
    // The value key depends on the node's kind, so one kind stands for one place of storage. The
    // assert is gone in builds with NDEBUG, so callers must hand over real attribute nodes and not
    // rely on it.
    const std::int32_t kind = attribute_node_kind_of(node);
    assert(kind != NODE_KIND_NONE && "the engine answers attribute nodes only");
    return attribute_node_value_key(kind);
}

// Counts single elements, not rows: an int node with 2 rows of width 3 answers 6. Use
// key_node_rows where rows are meant.
std::int32_t node_elements(const persistent_object* node) {
    return attr_array_count(node, node_value_key(node));
}

// Wider than the two int32 tests below: NODE_LEGACY_MANAGED_SINGLE counts as managed here but is
// neither an int32 array nor an int32 single, so int32_node_test refuses it.
bool node_is_managed(std::int32_t kind) {
    return kind == NODE_MANAGED_SINGLE || kind == NODE_MANAGED_COUNTED_SINGLE ||
           kind == NODE_MANAGED_ARRAY || kind == NODE_MANAGED_COUNTED_ARRAY ||
           kind == NODE_LEGACY_MANAGED_SINGLE;
}
bool node_is_int32_array(std::int32_t kind) {
    return kind == NODE_INT_ARRAY || kind == NODE_MANAGED_ARRAY ||
           kind == NODE_MANAGED_COUNTED_ARRAY;
}
// These nodes hold exactly one value and have no element index. Callers have to test for them
// before doing row arithmetic, as the array limits do not apply.
bool node_is_int32_single(std::int32_t kind) {
    return kind == NODE_SINGLE_INT || kind == NODE_MANAGED_SINGLE ||
           kind == NODE_MANAGED_COUNTED_SINGLE;
}

// ---- List rows ----------------------------------------------------------------------------------

persistent_object* list_row_record(const persistent_object* node, attribute_key key,
                                   std::int32_t row, entity_tag tag) {
    // The node's kind decides, not the key: only a single row or a row list has row records to
    // give, and a node of another kind is reported as a wrong key.
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind != NODE_SINGLE_ROW && kind != NODE_ROW_LIST) key_refused(key, "list row");
    const std::int32_t rows = node_elements(node);
    // Rows are numbered from 1 by callers and from 0 in the store. With 3 rows, 1 to 3 pass, and
    // row 3 is read as element 2 below.
    if (row < 1 || row > rows)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW,
                          "row %d of attribute %s of entity %u: the attribute has %d rows", row,
                          attr_key_text(key), tag, rows);
    // A single row hangs directly on the node as an object, while a row list stores object ids
    // that object_at has to turn into records. Both ways lead to the same kind of answer.
    if (kind == NODE_SINGLE_ROW) return attr_object_get(node, node_value_key(node));
    return object_at(attr_list_get(node, node_value_key(node), row - 1));
}

// A missing name table and an entry without descriptors both give a null pointer with count 0, so
// a loop over the result runs zero times and callers need no test of their own. The key's number
// is used directly as the index into the table.
row_fields fields_of(attribute_key key) {
    if (attribute_name_table() == nullptr) return {nullptr, 0};
    const attribute_name_entry& entry = attribute_name_table()[attribute_key_number(key)];
    if (entry.fields == nullptr) return {nullptr, 0};
    return {entry.fields, entry.descriptor_count};
}

std::uint32_t* row_field_address(persistent_object* row, const field_descriptor& field,
                                 attribute_key key) {
    // A null row and a field that does not fit its row end in the same report, so callers can use
    // the address without a null test.
    std::uint32_t* address = row == nullptr ? nullptr : attribute_row_field(row, field);
    if (address == nullptr)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                          "attribute %s: a field of type %u at byte %u does not fit its row",
                          attr_key_text(key), field.field_type, field.location);
    return address;
}

// The reference of a list row is recognised by its place: it is the field whose first position is
// 1. Answers null when the key has no descriptors or none of them starts there.
const field_descriptor* reference_field_of(attribute_key key) {
    const row_fields table = fields_of(key);
    for (std::int32_t at = 0; at < table.count; ++at)
        if (table.fields[at].first_position == 1) return &table.fields[at];
    return nullptr;
}

// ---- Texts --------------------------------------------------------------------------------------

terminated_text::terminated_text(const char* text, std::int32_t length) {
    // Makes a zero-terminated copy of a text given by pointer and length. A negative length is
    // taken as 0 and gives an empty string; the text pointer is then not read, so it may be null.
    const auto count = static_cast<std::size_t>(std::max(length, 0));
    char* into = stack_;
    // A text of exactly ATTR_TEXT_STACK_CHARS characters still goes into stack_, and its closing
    // zero lands at that index. The member array therefore needs one byte more than the constant
    // says.
    if (length > ATTR_TEXT_STACK_CHARS) {
        heap_ = static_cast<char*>(mem_alloc(length + 1));
        into = heap_;
    }
    if (count > 0) std::memcpy(into, text, count);
    into[count] = '\0';
}

// heap_ is set only for long texts, so it has to start out null for this test to work. The string
// from c_str ends with the object and must not be kept beyond the call it was made for.
terminated_text::~terminated_text() {
    if (heap_ != nullptr) mem_free(heap_);
}

// The record length is taken to include the closing zero: a length of 6 means 5 characters. The
// lower limit keeps a length of 0 from giving -1, and a null record, as left by an empty append,
// counts as an empty text.
std::int32_t text_chars(const persistent_object* record) {
    if (record == nullptr) return 0;
    return std::max(text_record_length(record) - 1, 0);
}

// Cuts the text to max characters and adds no closing zero, so the caller must go by the length
// returned. A text of 10 characters with max 4 copies 4 and answers 4; a max of 0 or less copies
// nothing.
std::int32_t text_copy_out(const persistent_object* record, std::int32_t max, char* buffer) {
    const std::int32_t length = std::min(text_chars(record), std::max(max, 0));
    if (length > 0)
        std::memcpy(buffer, text_record_chars(record), static_cast<std::size_t>(length));
    return length;
}

// Replaces the text a row field points to. A null text clears the field: no new record is made,
// and the old one is still deleted.
void row_text_replace(persistent_object* row, std::uint32_t* word, const char* text) {
    persistent_object* previous = object_at(*word);
    persistent_object* record = nullptr;
    if (text != nullptr) {
        record = string_intern(text);
        object_owner_set(record, row);
    }
    // The word is written directly and not through an array routine, so the barrier has to be
    // called by hand, and before the row changes.
    object_barrier(row);
    *word = object_id(record);
    // The old record goes last. By now the field no longer names it, and the new text has already
    // been interned, so a source that points into the old record was still readable when it was
    // needed.
    if (previous != nullptr) object_delete(previous);
}

// ---- Attributes in the record's own fields ------------------------------------------------------

const inline_attribute_piece* inline_piece_at(const inline_attribute& attribute,
                                              std::int64_t start) {
    // The piece table has no count: a piece of length 0 ends it. Both the null table and the end
    // entry come back as null, so the caller's loop does not start at all.
    const inline_attribute_piece* piece = attribute.pieces;
    while (piece != nullptr && piece->length != 0 && piece->start > start) ++piece;
    return piece != nullptr && piece->length != 0 ? piece : nullptr;
}

void inline_pieces_write(persistent_object* entity, const inline_attribute& attribute,
                         attribute_key key, std::int64_t start, std::int64_t bytes,
                         const char* source, const char* routine) {
    const std::int64_t wanted = bytes;
    // One barrier call covers all the copies below, since they go to the same entity record by
    // memcpy and not through the store's routines.
    object_barrier(entity);
    char* record = reinterpret_cast<char*>(object_words(entity));
    // word_count is in 32-bit words, while piece locations and lengths are compared in bytes,
    // hence the factor 4: a record of 10 words has 40 bytes.
    const std::int64_t record_bytes = static_cast<std::int64_t>(entity->word_count) * 4;
    for (const inline_attribute_piece* piece = inline_piece_at(attribute, start);
         piece != nullptr && piece->length != 0 && bytes > 0; ++piece) {
        // Each piece takes what fits and the rest goes on to the next. For 12 bytes over pieces of
        // 8 and 8, the first run is 8 and the second 4.
        const std::int64_t run = std::min<std::int64_t>(piece->length, bytes);
        if (static_cast<std::int64_t>(piece->location) + run > record_bytes)
            range_refused(routine, key, piece->location, run, record_bytes);
        std::memcpy(record + piece->location, source, static_cast<std::size_t>(run));
        source += run;
        bytes -= run;
    }
    // Bytes are left only when the pieces ran out. The report names the full amount asked for and,
    // as the limit, the bytes that found a place: 12 wanted with one piece of 8 reports 12 against
    // 8.
    if (bytes > 0) range_refused(routine, key, start, wanted, wanted - bytes);
}

// ---- 32-bit values ---------------------------------------------------------------------------

// Writes count 32-bit values from the zero-based element first of an int or managed node:
// the one value of a single node, or elements of an array.
void int32_write(persistent_object* node, std::int32_t first, std::int32_t count,
                 const std::int32_t* values) {
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = node_value_key(node);
    // For the two single forms first and count are not looked at and values[0] is always read, so
    // the caller must have made sure that exactly one value is meant, at row 1.
    if (kind == NODE_SINGLE_INT) {
        attr_int_set(node, value_key, values[0]);
    } else if (node_is_int32_single(kind)) {
        // A managed single keeps its value as an unsigned handle. The casts here and in int32_read
        // keep the bits, so -1 is stored as 0xFFFFFFFF and comes back as -1.
        attr_handle_set(node, value_key, static_cast<std::uint32_t>(values[0]));
    } else if (count > 0) {
        attr_words_set(node, value_key, first, count,
                       reinterpret_cast<const std::uint32_t*>(values));
    }
}

// The mirror of int32_write, with the same three branches. Keep both in step: a value written
// through one accessor has to be read through its partner. A single node fills values[0] even when
// count is 0, so callers check the count first.
void int32_read(const persistent_object* node, std::int32_t first, std::int32_t count,
                std::int32_t* values) {
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = node_value_key(node);
    if (kind == NODE_SINGLE_INT) {
        values[0] = attr_int_get(node, value_key);
    } else if (node_is_int32_single(kind)) {
        values[0] = static_cast<std::int32_t>(attr_handle_get(node, value_key));
    } else if (count > 0) {
        attr_words_get(node, value_key, first, count, reinterpret_cast<std::uint32_t*>(values));
    }
}

void range_refused(const char* routine, attribute_key key, std::int64_t first, std::int64_t count,
                   std::int64_t present) {
    // Note the order: the message prints the count before the start, while the parameters come the
    // other way round. First 3, count 2, present 4 reads "2 from 3 do not lie within 4". The unit
    // is the caller's: rows, elements or bytes.
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "%s: attribute %s: %lld from %lld do not lie within %lld", routine,
                      attr_key_text(key), static_cast<long long>(count),
                      static_cast<long long>(first), static_cast<long long>(present));
}

entity_tag reference_tag(const persistent_object* target) {
    if (target == nullptr) return 0;
    // A stub is not the entity itself but stands in for it, so the tag comes from the handle it
    // keeps and not from its own record. A null target gives tag 0.
    if (object_is_stub(target)) return attr_handle_get(target, stood_for_handle_key);
    return entity_record_tag(target);
}

}  // namespace attr_values_detail

// ---- Helpers of this file -----------------------------------------------------------------------

// A count of rows or values from the caller must not be negative.
static void count_test(std::int32_t n, attribute_key key, const char* routine) {
    // Only the sign is tested here; 0 passes, and each routine decides for itself what a count of
    // 0 means.
    if (n < 0) range_refused(routine, key, 0, n, 0);
}

// Rows present in a node: its elements divided by the key's row width.
static std::int32_t key_node_rows(const persistent_object* node, attribute_key key) {
    // No node means 0 rows, which lets the insert test run before the attribute exists.
    if (node == nullptr) return 0;
    return attribute_key_rows(key, node_elements(node));
}

// Answers 0 from the counting routines: a proxy record (of the first pair) has no attributes of
// its own to count.
static bool counts_nothing(const persistent_object* entity) {
    return entity == nullptr || entity_is_proxy_a_object(entity);
}

// The text record of element `index` of a text array.
static const persistent_object* text_element(const persistent_object* node, std::int32_t index) {
    return object_at(attr_list_get(node, node_value_key(node), index));
}

// The node of an int routine must hold 32-bit values (a key with the text bit, for one, holds
// texts): 630005 otherwise.
static void int32_node_test(const persistent_object* node, attribute_key key, const char* routine) {
    const std::int32_t kind = attribute_node_kind_of(node);
    if (!node_is_int32_array(kind) && !node_is_int32_single(kind)) key_refused(key, routine);
}
static void double_node_test(const persistent_object* node, attribute_key key,
                             const char* routine) {
    if (attribute_node_kind_of(node) != NODE_DOUBLE_ARRAY) key_refused(key, routine);
}

// A row before which rows may be opened: 1 to the rows present plus 1.
static void insert_row_test(const persistent_object* node, attribute_key key, std::int32_t row,
                            std::int32_t n, const char* routine) {
    // With 3 rows, row 4 is allowed and opens space at the end, and row 5 is refused. Without a
    // node only row 1 passes. The count n serves the report alone.
    const std::int32_t rows = key_node_rows(node, key);
    if (row < 1 || row > rows + 1) range_refused(routine, key, row, n, rows);
}

// ---- Appending ----------------------------------------------------------------------------------

void attr_append_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                      const std::int32_t* values, std::int32_t* first_row_out) {
    static const char routine[] = "attr_append_ints";
    int_key_test(*key, true, routine);
    count_test(*n, *key, routine);
    persistent_object* entity = handle_object_unshared(*tag, 0);
    // A count of 0 ends the call before the engine is asked, so no empty attribute is made and
    // first_row_out keeps what the caller had in it.
    if (*n == 0) return;
    const std::int32_t width = attribute_key_width(*key);
    std::int32_t first = 0;
    // The engine makes room for n rows and answers in first the zero-based row where they begin.
    // With 2 rows of width 3 present, first is 2, the values go in from element 6, and the caller
    // is told row 3.
    persistent_object* node = attr_find_or_create(entity, *key, *n, &first);
    // Here too first_row_out stays as it was. A caller who needs to notice this has to set it
    // beforehand.
    if (node == nullptr) return;
    int32_node_test(node, *key, routine);
    const std::int64_t count = static_cast<std::int64_t>(*n) * width;
    // A single node has room for one value only, and int32_write would store just values[0] of a
    // longer run, so anything but one value is refused first.
    if (node_is_int32_single(attribute_node_kind_of(node)) && count != 1)
        range_refused(routine, *key, 0, count, 1);
    int32_write(node, first * width, static_cast<std::int32_t>(count), values);
    *first_row_out = first + 1;
}

void attr_append_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                         const double* values, std::int32_t* first_row_out) {
    static const char routine[] = "attr_append_doubles";
    double_key_test(*key, true, routine);
    count_test(*n, *key, routine);
    persistent_object* entity = handle_object_unshared(*tag, 0);
    if (*n == 0) return;
    // Doubles have their own width function; the int width of the same key is not used for element
    // positions in float64 nodes.
    const std::int32_t width = attribute_key_double_width(*key);
    std::int32_t first = 0;
    persistent_object* node = attr_find_or_create(entity, *key, *n, &first);
    if (node == nullptr) return;
    double_node_test(node, *key, routine);
    attr_doubles_set(node, node_value_key(node), first * width, *n * width, values);
    *first_row_out = first + 1;
}

void attr_append_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* length,
                      const char* text) {
    static const char routine[] = "attr_append_text";
    text_key_test(*key, routine);
    count_test(*length, *key, routine);
    persistent_object* entity = handle_object_unshared(*tag, 0);
    std::int32_t first = 0;
    // The row is added whatever the length, so an empty text still takes up a row number and later
    // texts keep their places.
    persistent_object* node = attr_find_or_create(entity, *key, 1, &first);
    if (node == nullptr || *length == 0) return;  // a text of length 0 leaves the row null
    // The caller's text comes with a length and need not end in a zero, but the store's routine
    // takes a C string, hence the copy.
    const terminated_text stored(text, *length);
    attr_strings_set(node, node_value_key(node), first, stored.c_str());
}

void attr_list_append_row(const entity_tag* tag, const attribute_key* key, std::int32_t* row_out) {
    list_key_test(*key, "attr_list_append_row");
    persistent_object* entity = handle_object_unshared(*tag, 0);
    std::int32_t first = 0;
    // Only the row is made here. Its fields are filled afterwards through the row number handed
    // back, which counts from 1.
    if (attr_find_or_create(entity, *key, 1, &first) != nullptr) *row_out = first + 1;
}

void attr_append_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                      std::int32_t* first_row_out) {
    // No key test is made, because no value is written: the rows are left as the engine creates
    // them, and the key decides what they are.
    count_test(*n, *key, "attr_append_rows");
    persistent_object* entity = handle_object_unshared(*tag, 0);
    if (*n == 0) return;
    std::int32_t first = 0;
    if (attr_find_or_create(entity, *key, *n, &first) != nullptr) *first_row_out = first + 1;
}

// ---- Inserting ----------------------------------------------------------------------------------

void attr_insert_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* n, const std::int32_t* values) {
    static const char routine[] = "attr_insert_ints";
    int_key_test(*key, false, routine);
    count_test(*n, *key, routine);
    persistent_object* entity = handle_object_unshared(*tag, 0);
    // The row is tested against the node as it is before any space is opened, so a wrong row is
    // refused while the attribute is still unchanged.
    insert_row_test(attr_node_find(entity, *key), *key, *row, *n, routine);
    if (*n == 0) return;
    persistent_object* node = attr_insert_space(entity, *key, *row - 1, *n);
    if (node == nullptr) return;
    int32_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_width(*key);
    // The product is formed in 64 bits. Row 1,000,000,001 with width 3 gives element
    // 3,000,000,000, which would overflow an int32 and could slip past the limit below.
    const std::int64_t first = static_cast<std::int64_t>(*row - 1) * width;
    const std::int64_t count = static_cast<std::int64_t>(*n) * width;
    if (node_is_int32_single(attribute_node_kind_of(node))) {
        if (count != 1 || *row != 1) range_refused(routine, *key, *row, *n, 1);
    } else if (first + count > node_elements(node)) {
        range_refused(routine, *key, first, count, node_elements(node));
    }
    int32_write(node, static_cast<std::int32_t>(first), static_cast<std::int32_t>(count), values);
}

void attr_insert_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                         const std::int32_t* n, const double* values) {
    static const char routine[] = "attr_insert_doubles";
    double_key_test(*key, false, routine);
    // The tests that need no entity come first; the limit is reported as 0 because the number of
    // rows is not yet known. The upper limit follows in insert_row_test.
    if (*row < 1 || *n < 0) range_refused(routine, *key, *row, *n, 0);
    persistent_object* entity = handle_object_unshared(*tag, 0);
    insert_row_test(attr_node_find(entity, *key), *key, *row, *n, routine);
    if (*n == 0) return;
    persistent_object* node = attr_insert_space(entity, *key, *row - 1, *n);
    if (node == nullptr) return;
    double_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_double_width(*key);
    const std::int64_t first = static_cast<std::int64_t>(*row - 1) * width;
    const std::int64_t count = static_cast<std::int64_t>(*n) * width;
    // By now the node includes the new rows, so the run must lie within the grown element count.
    // Inserting 1 row of width 3 before row 2 of 2 rows gives first 3 and count 3 against 9
    // elements.
    if (first + count > node_elements(node))
        range_refused(routine, *key, first, count, node_elements(node));
    attr_doubles_set(node, node_value_key(node), static_cast<std::int32_t>(first),
                     static_cast<std::int32_t>(count), values);
}

void attr_insert_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* length, const char* text) {
    static const char routine[] = "attr_insert_text";
    persistent_object* entity = handle_object_unshared(*tag, 0);
    persistent_object* node = attr_node_get(entity, *key);
    text_key_test(*key, routine);
    count_test(*length, *key, routine);
    // The row is checked here rather than trusted: a row past the end would have the gap opened
    // outside the block.
    const std::int32_t texts = node_elements(node);
    if (*row < 1 || *row > texts + 1)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW,
                          "%s: row %d of attribute %s of entity %u: rows 1 to %d may be opened",
                          routine, *row, attr_key_text(*key), *tag, texts + 1);
    // The node is taken afresh from the engine, since opening the gap may have made a different
    // node than the one counted above.
    node = attr_insert_space(entity, *key, *row - 1, 1);
    // A length of 0 passes on an empty string here, whereas attr_append_text stores nothing and
    // leaves the row null.
    const terminated_text stored(text, *length);
    attr_strings_set(node, node_value_key(node), *row - 1, stored.c_str());
}

void attr_insert_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row) {
    persistent_object* entity = handle_object_unshared(*tag, 0);
    // Opens one row and stores no value in it. Row rows + 1 is allowed, which makes this an
    // append.
    insert_row_test(attr_node_find(entity, *key), *key, *row, 1, "attr_insert_rows");
    attr_insert_space(entity, *key, *row - 1, 1);
}

// ---- Reading ------------------------------------------------------------------------------------

void attr_get_int_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, std::int32_t* buffer) {
    static const char routine[] = "attr_get_int_rows";
    int_key_test(*key, false, routine);
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    int32_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_width(*key);
    // A single node is handled apart because it has no elements to count: only row 1 with a count
    // of 1 makes sense, so even a count of 0 is refused here, unlike for arrays.
    if (node_is_int32_single(attribute_node_kind_of(node))) {
        if (*row != 1 || *n != 1) range_refused(routine, *key, *row, *n, 1);
        int32_read(node, 0, 1, buffer);
        return;
    }
    const std::int32_t rows = key_node_rows(node, *key);
    // The sum is 64-bit so that a huge count cannot wrap round and pass. With 3 rows, row 2 and
    // count 2 give 1 + 2 = 3 and pass; row 3 and count 2 give 4 and are refused.
    if (*row < 1 || *n < 0 || static_cast<std::int64_t>(*row) - 1 + *n > rows)
        range_refused(routine, *key, *row, *n, rows);
    int32_read(node, (*row - 1) * width, *n * width, buffer);
}

void attr_get_double_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, double* buffer) {
    static const char routine[] = "attr_get_double_rows";
    double_key_test(*key, false, routine);
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    double_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_double_width(*key);
    const std::int32_t rows = key_node_rows(node, *key);
    if (*row < 1 || *n < 0 || static_cast<std::int64_t>(*row) - 1 + *n > rows)
        range_refused(routine, *key, *row, *n, rows);
    // A count of 0 is allowed even just past the end: with 3 rows, row 4 and count 0 pass the
    // range test. The store is then not asked for an element that does not exist.
    if (*n > 0)
        attr_doubles_get(node, node_value_key(node), (*row - 1) * width, *n * width, buffer);
}

void attr_get_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* max, char* buffer, std::int32_t* length_out) {
    static const char routine[] = "attr_get_text";
    text_key_test(*key, routine);
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    const std::int32_t texts = node_elements(node);
    if (*row < 1 || *row > texts)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW, "%s: row %d of %d texts", routine,
                          *row, texts);
    *length_out = text_copy_out(text_element(node, *row - 1), *max, buffer);
}

// Gives the row record itself and not a copy, so writing through it changes the store's data. The
// row may be null where the list holds no record for it.
persistent_object* attr_row_pointer(entity_tag tag, attribute_key key, std::int32_t row,
                                    std::uint8_t read_only) {
    const persistent_object* node = attr_node_get(handle_object(tag, read_only), key);
    const std::int32_t kind = attribute_node_kind_of(node);
    // Tested ahead of list_row_record so that a wrong row of a single-row attribute gets the row
    // range code and its own message instead of the general bad row code.
    if (kind == NODE_SINGLE_ROW && row != 1)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                          "attribute %s of entity %u holds one row", attr_key_text(key), tag);
    return list_row_record(node, key, row, tag);
}

// ---- Overwriting --------------------------------------------------------------------------------

void attr_put_int_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                       const std::int32_t* n, const std::int32_t* values) {
    static const char routine[] = "attr_put_int_rows";
    int_key_test(*key, false, routine);
    persistent_object* node = attr_node_get(handle_object_plain(*tag, 0), *key);
    int32_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_width(*key);
    // The row is widened before 1 is taken off, because it has not been tested yet and the
    // smallest int32 would overflow. Row 0 with width 3 gives first = -3, which the test below
    // catches.
    const std::int64_t first = (static_cast<std::int64_t>(*row) - 1) * width;
    const std::int64_t count = static_cast<std::int64_t>(*n) * width;
    if (node_is_int32_single(attribute_node_kind_of(node))) {
        if (count != 1 || *row != 1) range_refused(routine, *key, first, count, 1);
    } else if (first < 0 || count < 0 || first + count > node_elements(node)) {
        range_refused(routine, *key, first, count, node_elements(node));
    }
    int32_write(node, static_cast<std::int32_t>(first), static_cast<std::int32_t>(count), values);
}

void attr_put_double_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, const double* values) {
    static const char routine[] = "attr_put_double_rows";
    double_key_test(*key, false, routine);
    persistent_object* node = attr_node_get(handle_object_plain(*tag, 0), *key);
    double_node_test(node, *key, routine);
    const std::int32_t width = attribute_key_double_width(*key);
    const std::int32_t rows = key_node_rows(node, *key);
    if (*row < 1 || *n < 0 || static_cast<std::int64_t>(*row) - 1 + *n > rows)
        range_refused(routine, *key, *row, *n, rows);
    if (*n > 0)
        attr_doubles_set(node, node_value_key(node), (*row - 1) * width, *n * width, values);
}

void attr_put_text(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* length, const char* text) {
    static const char routine[] = "attr_put_text";
    text_key_test(*key, routine);
    count_test(*length, *key, routine);
    // Overwriting changes existing rows only, so the limit is the number of texts, without the
    // extra row that inserting allows.
    persistent_object* node = attr_node_get(handle_object_plain(*tag, 0), *key);
    const std::int32_t texts = node_elements(node);
    if (*row < 1 || *row > texts)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW,
                          "%s: attribute %s: row %d of %d texts", routine, attr_key_text(*key),
                          *row, texts);
    const terminated_text stored(text, *length);
    attr_strings_set(node, node_value_key(node), *row - 1, stored.c_str());
}

// ---- Deleting -----------------------------------------------------------------------------------

persistent_object* attr_remove(const entity_tag* tag, const attribute_key* key) {
    // A plain reference has another entity at its far end, and this routine deals with values
    // only, so such keys are refused before the entity is looked up.
    if (attribute_key_is_plain_reference(*key)) key_refused(*key, "attr_remove");
    persistent_object* entity = handle_object_plain(*tag, 0);
    persistent_object* node = attr_node_find(entity, *key);
    // The answer tells whether there was something to remove: null when the entity has no such
    // attribute, otherwise the entity. The node is not handed back, since the deletion has taken
    // it away.
    if (node == nullptr) return nullptr;
    delete_operation([&](persistent_object** deleted) {
        attr_node_remove(entity, node, DELETE_LEAVE_TARGETS, CASCADE_NONE, deleted);
    });
    return entity;
}

void attr_delete_rows(const entity_tag* tag, const attribute_key* key,
                      const std::int32_t* first_row, const std::int32_t* n) {
    if (attribute_key_is_plain_reference(*key)) key_refused(*key, "attr_delete_rows");
    // The key test is made here and not in the raw routine, so direct callers of
    // attr_delete_rows_raw must judge plain reference keys themselves.
    attr_delete_rows_raw(*tag, *key, *first_row, *n);
}

void attr_delete_rows_raw(entity_tag tag, attribute_key key, std::int32_t first_row,
                          std::int32_t n) {
    persistent_object* entity = handle_object_plain(tag, 0);
    // An absent attribute has no rows to delete and is not an error; the call returns without
    // starting a delete operation.
    if (attr_node_find(entity, key) == nullptr) return;
    delete_operation([&](persistent_object** deleted) {
        // The engine counts rows from 0, hence the 1 taken off; n stays a count of rows, not of
        // elements.
        attr_delete_range(entity, key, first_row - 1, n, DELETE_LEAVE_TARGETS, CASCADE_NONE,
                          deleted);
    });
}

// ---- Counting and keys ------------------------------------------------------------------------

std::int32_t attr_value_count(const entity_tag* tag, const attribute_key* key) {
    const persistent_object* entity = handle_object(*tag, 1);
    if (counts_nothing(entity)) return 0;
    // attr_node_find takes a non-const entity, so the cast is needed to call it from this reading
    // routine.
    const persistent_object* node = attr_node_find(const_cast<persistent_object*>(entity), *key);
    if (node == nullptr) return 0;
    switch (attribute_node_kind_of(node)) {
        // The single kinds hold one value by definition, so the element count is not asked for.
        case NODE_SINGLE_ROW:
        case NODE_SINGLE_REFERENCE:
        case NODE_SINGLE_INT:
        case NODE_MANAGED_SINGLE:
        case NODE_MANAGED_COUNTED_SINGLE:
        case NODE_LEGACY_MANAGED_SINGLE:
            return 1;
        // In these kinds each element counts as one value, so the key's row width plays no part.
        case NODE_ROW_LIST:
        case NODE_TEXT_ARRAY:
        case NODE_REFERENCE_ARRAY:
        case NODE_MANAGED_ARRAY:
        case NODE_MANAGED_COUNTED_ARRAY:
            return node_elements(node);
        // These arrays store rows as runs of numbers, so elements are turned into rows: 6 ints
        // under a key of width 3 count as 2.
        case NODE_DOUBLE_ARRAY:
        case NODE_INT_ARRAY:
            return key_node_rows(node, *key);
        default:
            break;
    }
    // Type-1 values (and value type 2) are the engine's alone.
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                      "attribute %s: values of type %d are not counted here", attr_key_text(*key),
                      attribute_key_value_type(*key));
}

// Counts nodes, not values: an attribute with 100 rows adds 1. The chain is walked to its end on
// each call, so the cost grows with the number of attributes.
std::int32_t entity_attr_node_count(const entity_tag* tag) {
    const persistent_object* entity = handle_object(*tag, 1);
    if (counts_nothing(entity)) return 0;
    std::int32_t count = 0;
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node))
        ++count;
    return count;
}

attribute_key entity_attr_key_at(const entity_tag* tag, const std::int32_t* index) {
    const persistent_object* entity = handle_object(*tag, 1);
    std::int32_t at = 1;
    const persistent_object* node =
        counts_nothing(entity) ? nullptr : entity_record_first_node(entity);
    // Attributes are numbered from 1 in chain order. For index 3 the loop takes two steps, at
    // going from 1 to 3, and stops on the third node. The numbers shift when an earlier node is
    // removed, so they should not be kept across deletions.
    for (; node != nullptr && at < *index; node = attribute_node_next(node)) ++at;
    // An index below 1 needs its own test: the loop would not run, and the first node would be
    // taken for the answer. An entity with nothing to count arrives here with a null node and is
    // reported as well.
    if (node == nullptr || *index < 1)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW,
                          "entity %u has no attribute number %d", *tag, *index);
    return attribute_node_key(node);
}

std::int32_t entity_ref_count(const entity_tag* tag) {
    const persistent_object* entity = handle_object(*tag, 1);
    if (counts_nothing(entity)) return 0;
    // Reads the figure kept in the entity record; the nodes are not walked, unlike in
    // entity_ref_counts.
    return entity_record_counted_refs(entity);
}

void entity_ref_counts(const entity_tag* tag, std::int32_t* forward_out, std::int32_t* inverse_out,
                       std::int32_t* marked_out, std::int32_t* text_out) {
    *forward_out = *inverse_out = *marked_out = *text_out = 0;
    // The outputs have been zeroed before the entity is looked up, so the early return leaves four
    // valid counts.
    const persistent_object* entity = handle_object(*tag, 1);
    if (counts_nothing(entity)) return;
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const attribute_key key = attribute_node_key(node);
        if (attribute_key_is_reference(key)) {
            // Every reference mode other than inverse counts as forward, so forward and inverse
            // together give the number of reference nodes.
            if (attribute_key_inverse_mode(key) == INVERSE_MODE_INVERSE)
                ++*inverse_out;
            else
                ++*forward_out;
            // Marked references are counted on top of forward or inverse, not instead, so the four
            // figures must not be added up as a total.
            if (attribute_key_has_mark(key)) ++*marked_out;
        }
        // This test stands outside the reference branch, as one key can be both: a list row with a
        // reference and text fields raises both counts.
        if (attribute_key_is_text(key)) ++*text_out;
    }
}

void attr_key_decode(const attribute_key* key, std::int32_t* list_out, std::int32_t* kind_out,
                     std::int32_t* mode_out, std::int32_t* mark_out, std::int32_t* texts_out,
                     std::int32_t* ints_out) {
    const attribute_key word = *key;
    *list_out = attribute_key_is_list(word) ? 1 : 0;
    // Kinds and modes are shifted by 1. For the kind this leaves 0 free to mean "no reference";
    // managed references get the fixed kind 9. mode_out holds the inverse mode for a reference but
    // the value type otherwise, and mark_out is -1 where a mark has no meaning.
    if (attribute_key_is_reference(word)) {
        *kind_out = attribute_key_is_managed(word) ? 9 : attribute_key_reference_kind(word) + 1;
        *mode_out = attribute_key_inverse_mode(word) + 1;
        *mark_out = attribute_key_has_mark(word) ? 1 : 0;
    } else {
        *kind_out = 0;
        *mode_out = attribute_key_value_type(word) + 1;
        *mark_out = -1;
    }
    *ints_out = attribute_key_width(word);
    *texts_out = 0;
    // Without texts the full width counts as ints and the work is done.
    if (!attribute_key_is_text(word)) return;
    // A plain text attribute is one text per row, so the width set above as the int count is
    // replaced by 0.
    if (!attribute_key_is_list(word)) {
        *texts_out = 1;
        *ints_out = 0;
        return;
    }
    *texts_out = attribute_key_text_fields(word);
    *ints_out -= ROW_TEXT_FIELD_POSITIONS * *texts_out;
    // Each text field was taken off at its fixed number of positions; the reference takes up one
    // more. With width 12, 2 texts and a reference, the ints left are 12 - 2 *
    // ROW_TEXT_FIELD_POSITIONS - 1.
    if (attribute_key_is_plain_reference(word)) *ints_out -= 1;
}
