// The typed fields of list rows: values read and written through their positions, the text
// fields, whole rows through a packed buffer, and attributes that the entity's kind keeps in the
// record's own fields. A row's fields are placed by the field descriptors of its attribute's
// name entry (records.h); the packed form is described in attr_values.h.
#include <algorithm>
#include <cstring>

#include "entitydb/attr_values.h"
#include "entitydb/attr_values_inner.h"
#include "entitydb/kinds.h"
#include "entitydb/resolve.h"

using namespace attr_values_detail;

// ---- Positions ----------------------------------------------------------------------------------

namespace {
// One call of a position routine: n values of one field type (int32 or float64) from a position.
struct PositionCall {
    const char* routine;
    entity_tag tag;
    attribute_key key;
    std::int32_t row;
    // Counts from 1. In a list row it is compared with the first_position of the fields, in a
    // plain array four positions stand for one element.
    std::int32_t position;
    std::int32_t n;
    std::uint16_t field_type;  // FIELD_INT32 or FIELD_FLOAT64
    bool write;
};
}  // namespace

// Moves the values between the buffer and the fields of the row's record: once the position is
// reached each further field of the type contributes from its first value, so that one call can
// span several fields.
static void row_positions_move(const PositionCall& call, persistent_object* row_record,
                               char* buffer) {
    const std::int32_t size = field_type_size(call.field_type);
    // An n of zero or less moves nothing and is not reported, since both the loop and the final
    // test need wanted to be above 0.
    std::int64_t wanted = call.n;
    const row_fields table = fields_of(call.key);
    for (std::int32_t at = 0; at < table.count && wanted > 0; ++at) {
        const field_descriptor& field = table.fields[at];
        // Fields of the other type are passed over without using up any values, so an int32 call
        // can run on from one int32 field to the next across a float64 field between them.
        if (field.field_type != call.field_type) continue;
        const std::int64_t first = field.first_position;
        const std::int64_t count = field.value_count;
        // Only a field at or beyond the position is reported here. An empty field before the
        // position falls to the next test, which passes over it.
        if (first >= call.position && count < 1)
            report_error_code(__FILE__, __LINE__, ENTITY_FIELD_WITHOUT_VALUES,
                              "%s: field %d of attribute %s has no values (%d from position %d "
                              "of row %d)",
                              call.routine, at + 1, attr_key_text(call.key), call.n, call.position,
                              call.row);
        // The field ends before the position: with first 5 and count 3 it covers positions 5 to 7,
        // so a call from position 8 goes on to the next field.
        if (first + count - 1 < call.position) continue;
        // Values of this field that lie before the position. With first 5, count 3 and position 6,
        // skip is 1 and at most 2 values are moved. In later fields first is above the position,
        // so skip is 0 and they are taken from their start.
        const std::int64_t skip = std::max<std::int64_t>(0, call.position - first);
        const std::int64_t moved = std::min(count - skip, wanted);
        char* values =
            reinterpret_cast<char*>(row_field_address(row_record, field, call.key)) + skip * size;
        const auto bytes = static_cast<std::size_t>(moved * size);
        if (call.write) {
            // The barrier comes before the bytes of the record change, and is needed only for
            // writes. packed_row_move keeps the same order.
            object_barrier(row_record);
            // Copied as bytes because row_field_address yields the address of a 32-bit word, which
            // need not be aligned for a float64.
            std::memcpy(values, buffer, bytes);
        } else {
            std::memcpy(buffer, values, bytes);
        }
        buffer += bytes;
        wanted -= moved;
    }
    // The table ran out before n values were found. This is known only after the loop, so the
    // values that did fit have already been moved when the error is raised.
    if (wanted > 0)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                          "%s: entity %u: the row of attribute %s has %lld values fewer than "
                          "asked for",
                          call.routine, call.tag, attr_key_text(call.key),
                          static_cast<long long>(wanted));
}

// A plain int or float64 attribute: positions 1 to 4 of a row address its first element,
// positions 5 to 8 its second, and so on.
static void array_positions_move(const PositionCall& call, persistent_object* node, char* buffer) {
    const bool ints = call.field_type == FIELD_INT32;
    if (ints)
        int_key_test(call.key, true, call.routine);
    else
        double_key_test(call.key, true, call.routine);
    const std::int32_t kind = attribute_node_kind_of(node);
    // An int32 call accepts an array or a single-value node; a float64 call accepts only an array.
    if (ints ? kind != NODE_INT_ARRAY && kind != NODE_SINGLE_INT : kind != NODE_DOUBLE_ARRAY)
        key_refused(call.key, call.routine);
    const std::int32_t width =
        ints ? attribute_key_width(call.key) : attribute_key_double_width(call.key);
    // Element index from 0, worked out in 64 bits so that a large row cannot overflow. With width
    // 3, row 2 and position 5 it is 3 + (4 >> 2) = 4. The unsigned shift turns position 0 into
    // element offset 1073741823 instead of -1, so it does not slip back into the previous row.
    const std::int64_t element = (static_cast<std::int64_t>(call.row) - 1) * width +
                                 (static_cast<std::uint32_t>(call.position - 1) >> 2);
    const attr_key value_key = node_value_key(node);
    if (kind == NODE_SINGLE_INT) {
        // A single-value node has only element 0, so n must be exactly 1. Unlike the array path
        // below, an n of 0 is refused here.
        if (call.n != 1 || element != 0) range_refused(call.routine, call.key, element, call.n, 1);
        std::int32_t* value = reinterpret_cast<std::int32_t*>(buffer);
        if (call.write)
            attr_int_set(node, value_key, *value);
        else
            *value = attr_int_get(node, value_key);
        return;
    }
    const std::int32_t elements = node_elements(node);
    // The element is tested even when n is 0, so an empty call with row 0 is still refused: its
    // element is negative. The sum is 64-bit and cannot wrap.
    if (element < 0 || call.n < 0 || element + call.n > elements)
        range_refused(call.routine, call.key, element, call.n, elements);
    if (call.n == 0) return;
    // The range test has bounded element by the int32 element count, so the narrowing loses
    // nothing.
    const auto first = static_cast<std::int32_t>(element);
    if (ints && call.write)
        attr_words_set(node, value_key, first, call.n, reinterpret_cast<std::uint32_t*>(buffer));
    else if (ints)
        attr_words_get(node, value_key, first, call.n, reinterpret_cast<std::uint32_t*>(buffer));
    else if (call.write)
        attr_doubles_set(node, value_key, first, call.n, reinterpret_cast<double*>(buffer));
    else
        attr_doubles_get(node, value_key, first, call.n, reinterpret_cast<double*>(buffer));
}

// Common path of the four position routines below. It resolves the entity and the attribute's
// node, then a list key goes to the fields of one row record and any other key to the node's
// array.
static void positions_move(const PositionCall& call, char* buffer) {
    // The second argument is 0 for a write and 1 for a read, as at the other handle_object_plain
    // calls here.
    persistent_object* entity = handle_object_plain(call.tag, call.write ? 0 : 1);
    persistent_object* node = attr_node_get(entity, call.key);
    if (!attribute_key_is_list(call.key)) {
        array_positions_move(call, node, buffer);
        return;
    }
    persistent_object* row_record = list_row_record(node, call.key, call.row, call.tag);
    row_positions_move(call, row_record, buffer);
}

// The four routines from here on differ only in the field type and the direction they put into the
// PositionCall. The buffer travels as char* and is turned back according to field_type, so that
// type must match the caller's buffer.
void attr_get_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* position, const std::int32_t* n, std::int32_t* buffer) {
    positions_move({"attr_get_ints", *tag, *key, *row, *position, *n, FIELD_INT32, false},
                   reinterpret_cast<char*>(buffer));
}

void attr_get_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* position, const std::int32_t* n, double* buffer) {
    positions_move({"attr_get_doubles", *tag, *key, *row, *position, *n, FIELD_FLOAT64, false},
                   reinterpret_cast<char*>(buffer));
}

void attr_put_ints(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                   const std::int32_t* position, const std::int32_t* n,
                   const std::int32_t* values) {
    // The const is cast away because reads and writes share one buffer parameter. With write set,
    // the values are the source of the copy.
    positions_move({"attr_put_ints", *tag, *key, *row, *position, *n, FIELD_INT32, true},
                   reinterpret_cast<char*>(const_cast<std::int32_t*>(values)));
}

void attr_put_doubles(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                      const std::int32_t* position, const std::int32_t* n, const double* values) {
    positions_move({"attr_put_doubles", *tag, *key, *row, *position, *n, FIELD_FLOAT64, true},
                   reinterpret_cast<char*>(const_cast<double*>(values)));
}

// ---- Text fields --------------------------------------------------------------------------------

// The descriptor of text field number `wanted` (from 0, counted among the text fields). With
// pass_references a reference field is passed over; any other field that is no text is 630014.
static const field_descriptor& text_field_at(attribute_key key, std::int32_t wanted, entity_tag tag,
                                             bool pass_references) {
    const row_fields table = fields_of(key);
    std::int32_t texts = 0;
    for (std::int32_t at = 0; at < table.count; ++at) {
        const field_descriptor& field = table.fields[at];
        if (field.field_type == FIELD_TEXT) {
            // Texts are counted from 0. For the fields text, reference, text and wanted 1, the
            // first text raises the count to 1, the reference is passed over if pass_references is
            // set, and the third field is returned.
            if (texts == wanted) return field;
            ++texts;
            continue;
        }
        if (pass_references && field.field_type == FIELD_REFERENCE) continue;
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE_B,
                          "text field %d of attribute %s: a field of type %u comes first", wanted,
                          attr_key_text(key), field.field_type);
    }
    // Reached when the table has fewer text fields than asked for. No return follows, so the
    // function relies on report_error_code not coming back.
    report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                      "entity %u: the rows of attribute %s have no text field %d", tag,
                      attr_key_text(key), wanted + 1);
}

// The text field that a position names: positions 1 to 6 the first, 7 to 12 the second...
static std::int32_t text_field_of_position(attribute_key key, std::int32_t position) {
    const std::int32_t fields = attribute_key_text_fields(key);
    // With two text fields, positions 1 to 12 are accepted and 13 is refused. An attribute without
    // text fields refuses every position.
    if (position < 1 || position > ROW_TEXT_FIELD_POSITIONS * fields)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW_RANGE,
                          "attribute %s: position %d of %d text fields", attr_key_text(key),
                          position, fields);
    // The result counts from 0, as text_field_at expects: position 12 gives 11 / 6 = 1, the second
    // field.
    return (position - 1) / ROW_TEXT_FIELD_POSITIONS;
}

void attr_get_bytes(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                    const std::int32_t* position, const std::int32_t* max, char* buffer,
                    std::int32_t* length_out) {
    static const char routine[] = "attr_get_bytes";
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    // Only the row path exists here, while attr_put_bytes and attr_text_length also have a branch
    // for plain text attributes.
    list_key_test(*key, routine);
    if (!attribute_key_is_text(*key)) key_refused(*key, routine);
    const std::int32_t wanted = text_field_of_position(*key, *position);
    persistent_object* row_record = list_row_record(node, *key, *row, *tag);
    // References before the wanted text are allowed here and in attr_put_bytes, but a numeric
    // field before it is an error.
    const field_descriptor& field = text_field_at(*key, wanted, *tag, true);
    // The field's word does not hold the characters. It names a text object, which object_at looks
    // up.
    const persistent_object* text = object_at(*row_field_address(row_record, field, *key));
    *length_out = text_copy_out(text, *max, buffer);
}

void attr_put_bytes(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                    const std::int32_t* position, const std::int32_t* length, const char* text) {
    if (!attribute_key_is_text(*key))
        report_error_code(__FILE__, __LINE__, ENTITY_NOT_TEXT_KEY,
                          "attr_put_bytes: attribute %s holds no texts", attr_key_text(*key));
    // Tested before the entity is looked up and before length is used to build the terminated
    // copy.
    if (*length < 0) range_refused("attr_put_bytes", *key, 0, *length, 0);
    persistent_object* node = attr_node_get(handle_object_plain(*tag, 0), *key);
    if (!attribute_key_is_list(*key)) {
        // A plain text attribute: an empty text is stored as one.
        if (*position != 1) range_refused("attr_put_bytes", *key, *position, 1, 1);
        // The row, the length and the text are passed on unchanged. There is no position to pass,
        // since a plain row has a single text and only position 1 got this far.
        attr_put_text(tag, key, row, length, text);
        return;
    }
    const std::int32_t wanted = text_field_of_position(*key, *position);
    persistent_object* row_record = list_row_record(node, *key, *row, *tag);
    const field_descriptor& field = text_field_at(*key, wanted, *tag, true);
    std::uint32_t* word = row_field_address(row_record, field, *key);
    // In a list row an empty text is not stored as a text object: the field is given a null text
    // instead, unlike the plain case above.
    if (*length == 0) {
        row_text_replace(row_record, word, nullptr);
        return;
    }
    // The caller's text is given by its length, while row_text_replace is given only a character
    // pointer, so a terminated copy is made. It must stay alive until that call has returned.
    const terminated_text stored(text, *length);
    row_text_replace(row_record, word, stored.c_str());
}

std::int32_t attr_text_length(const entity_tag* tag, const attribute_key* key,
                              const std::int32_t* row, const std::int32_t* text_field) {
    static const char routine[] = "attr_text_length";
    if (!attribute_key_is_text(*key))
        report_error_code(__FILE__, __LINE__, ENTITY_NOT_TEXT_KEY,
                          "%s: attribute %s holds no texts", routine, attr_key_text(*key));
    const persistent_object* node = attr_node_get(handle_object_plain(*tag, 1), *key);
    if (!attribute_key_is_list(*key)) {
        const std::int32_t texts = node_elements(node);
        // Each row of a plain text attribute is one text, so the only field number is 1 and the
        // row alone picks the text.
        if (*text_field != 1) range_refused(routine, *key, *text_field, 1, 1);
        if (*row < 1 || *row > texts)
            report_error_code(__FILE__, __LINE__, ENTITY_BAD_ROW, "%s: row %d of %d texts", routine,
                              *row, texts);
        // Rows count from 1 and list indexes from 0, hence the subtraction. The word at that index
        // names the text object.
        return text_chars(object_at(attr_list_get(node, node_value_key(node), *row - 1)));
    }
    const std::int32_t fields = attribute_key_text_fields(*key);
    // This is a field number and not a position as in attr_get_bytes: field 2 here is the text
    // that positions 7 to 12 name there.
    if (*text_field < 1 || *text_field > fields)
        range_refused(routine, *key, *text_field, 1, fields);
    persistent_object* row_record = list_row_record(node, *key, *row, *tag);
    // Here every field before the wanted one must be a text field.
    const field_descriptor& field = text_field_at(*key, *text_field - 1, *tag, false);
    return text_chars(object_at(*row_field_address(row_record, field, *key)));
}

// ---- Packed rows --------------------------------------------------------------------------------

namespace {
// A packed buffer read or written in order.
struct PackedCursor {
    // Next byte to read or write. The cursor knows no end, so the caller's buffer must hold
    // everything that the requested rows take up.
    char* at;
    // Copies from the buffer into the record or a local, and give goes the other way. Both use
    // memcpy because packed values follow each other without padding: a float64 after one int32
    // starts at byte 4.
    void take(void* into, std::size_t bytes) {
        std::memcpy(into, at, bytes);
        at += bytes;
    }
    void give(const void* from, std::size_t bytes) {
        std::memcpy(at, from, bytes);
        at += bytes;
    }
};
}  // namespace

// Rows row to row + n - 1 of a one-value node (only row 1, n 1) or of an array of `rows` rows.
static void packed_range_test(bool single, std::int32_t rows, attribute_key key, std::int32_t row,
                              std::int32_t n, const char* routine) {
    if (single) {
        if (row != 1 || n != 1) range_refused(routine, key, row, n, 1);
        return;
    }
    // Worked out in 64 bits so that a row near the int32 limit cannot wrap. With 5 rows, row 4 and
    // n 2 give 3 + 2 = 5 and pass, while n 3 gives 6 and is refused.
    if (row < 1 || n < 1 || static_cast<std::int64_t>(row) - 1 + n > rows)
        range_refused(routine, key, row, n, rows);
}

// One row record's fields to or from the buffer. `row_index` counts the rows of the call from 0.
static void packed_row_move(persistent_object* row_record, attribute_key key,
                            std::int32_t row_index, PackedCursor& cursor, bool write) {
    // The descriptor table sets the order of the packed form, so reading and writing walk the same
    // table and each field must move the cursor by the same amount in both directions.
    const row_fields table = fields_of(key);
    for (std::int32_t at = 0; at < table.count; ++at) {
        const field_descriptor& field = table.fields[at];
        switch (field.field_type) {
            case FIELD_INT32:
            case FIELD_FLOAT64: {
                // All values of the field are moved as one block: three float64 values take 24
                // bytes.
                const std::size_t bytes =
                    static_cast<std::size_t>(field.value_count) * field_type_size(field.field_type);
                void* values = row_field_address(row_record, field, key);
                if (write) {
                    object_barrier(row_record);
                    cursor.take(values, bytes);
                } else {
                    cursor.give(values, bytes);
                }
                break;
            }
            case FIELD_REFERENCE: {
                if (attribute_key_is_text(key)) break;  // a text list packs no reference
                std::uint32_t* word = row_field_address(row_record, field, key);
                entity_tag target_tag = 0;
                if (!write) {
                    // The record's word names an object inside the database. The buffer gets that
                    // object's tag instead, which the writing branch can resolve again.
                    target_tag = reference_tag(object_at(*word));
                    cursor.give(&target_tag, 4);
                    break;
                }
                cursor.take(&target_tag, 4);
                // Tag 0 clears the reference. It is caught here so that it is not looked up as an
                // entity.
                persistent_object* target =
                    target_tag == 0 ? nullptr : handle_object(target_tag, 0);
                // object_ref_set takes a word number, so the field's location is divided by the 4
                // bytes of a word: location 12 gives word 3.
                object_ref_set(row_record, static_cast<std::int32_t>(field.location / 4), target);
                break;
            }
            // Texts take no room in the buffer and do not move the cursor. They go through
            // attr_get_bytes and attr_put_bytes instead.
            case FIELD_TEXT:
                break;
            // An unknown type cannot be passed over silently, because the size it would take is
            // not known and every later field would be read from the wrong place.
            default:
                report_error_code(__FILE__, __LINE__, ENTITY_BAD_FIELD_TYPE,
                                  "row %d of the call, field %d of attribute %s: type %u cannot "
                                  "be packed",
                                  row_index, at + 1, attr_key_text(key), field.field_type);
        }
    }
}

static void packed_list_move(persistent_object* node, attribute_key key, entity_tag tag,
                             std::int32_t row, std::int32_t n, PackedCursor& cursor, bool write,
                             const char* routine) {
    const std::int32_t kind = attribute_node_kind_of(node);
    if (kind != NODE_SINGLE_ROW && kind != NODE_ROW_LIST) key_refused(key, routine);
    // The whole range is tested before the first row is moved, so a bad row or n changes nothing.
    // It also keeps row + at within the node's rows.
    packed_range_test(kind == NODE_SINGLE_ROW, node_elements(node), key, row, n, routine);
    for (std::int32_t at = 0; at < n; ++at)
        packed_row_move(list_row_record(node, key, row + at, tag), key, at, cursor, write);
}

// Plain and managed references: one tag or handle per row.
static void packed_references_move(persistent_object* node, attribute_key key, std::int32_t row,
                                   std::int32_t n, PackedCursor& cursor, bool write,
                                   const char* routine) {
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = node_value_key(node);
    // Two questions decide how a word is stored: plain reference or managed handle, and single
    // value or array. The branches below cover the combinations.
    const bool plain = kind == NODE_SINGLE_REFERENCE || kind == NODE_REFERENCE_ARRAY;
    if (!plain && !node_is_managed(kind)) key_refused(key, routine);
    const bool single = attribute_node_kind_is_single(kind);
    packed_range_test(single, node_elements(node), key, row, n, routine);
    for (std::int32_t at = 0; at < n; ++at) {
        // Rows count from 1 and the node's list from 0: row 3 starts at index 2.
        const std::int32_t index = row - 1 + at;
        std::uint32_t word = 0;
        if (!write) {
            // A managed word is handed out just as it is stored. A plain one names a record, so it
            // is turned into that record's tag first.
            if (!plain)
                word = single ? attr_handle_get(node, value_key)
                              : attr_list_get(node, value_key, index);
            else if (single)
                word = reference_tag(object_at(attribute_node_value(node)));
            else
                word = reference_tag(object_at(attr_list_get(node, value_key, index)));
            cursor.give(&word, 4);
            continue;
        }
        cursor.take(&word, 4);
        if (!plain) {
            if (single)
                attr_handle_set(node, value_key, word);
            else
                attr_list_set(node, value_key, index, word);
            continue;
        }
        // Stored as the record alone: the caller keeps the inverse links in step.
        persistent_object* target = handle_object_checked(word, 0);
        // A single node keeps its target in its own value word, set as an object reference. In an
        // array the target is stored by its object id, which the reading branch gives back to
        // object_at.
        if (single)
            object_ref_set(node, NODE_WORD_VALUE, target);
        else
            attr_list_set(node, value_key, index, object_id(target));
    }
}

// Plain int32 and float64 values: width or double-width values per row.
static void packed_values_move(persistent_object* node, attribute_key key, std::int32_t row,
                               std::int32_t n, PackedCursor& cursor, bool write,
                               const char* routine) {
    const std::int32_t type = attribute_key_value_type(key);
    const std::int32_t kind = attribute_node_kind_of(node);
    const attr_key value_key = node_value_key(node);
    if (type == VALUE_TYPE_FLOAT64) {
        if (kind != NODE_DOUBLE_ARRAY) key_refused(key, routine);
        const std::int32_t width = attribute_key_double_width(key);
        // The node counts elements while the range test needs rows, so attribute_key_rows converts
        // the count first.
        packed_range_test(false, attribute_key_rows(key, node_elements(node)), key, row, n,
                          routine);
        auto* values = reinterpret_cast<double*>(cursor.at);
        // Rows become elements: with width 3, row 3 and n 2 start at element 6 and move 6 values,
        // which is 48 bytes of the buffer.
        if (write)
            attr_doubles_set(node, value_key, (row - 1) * width, n * width, values);
        else
            attr_doubles_get(node, value_key, (row - 1) * width, n * width, values);
        cursor.at += static_cast<std::size_t>(n) * width * 8;
        return;
    }
    // For int32 the node's kind must agree with the key's value type as well, since the kind
    // decides below between one value and whole rows.
    if (type != VALUE_TYPE_INT32 || (!node_is_int32_array(kind) && !node_is_int32_single(kind)))
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                          "%s: attribute %s: values of type %d cannot be packed", routine,
                          attr_key_text(key), type);
    const std::int32_t width = attribute_key_width(key);
    const bool single = node_is_int32_single(kind);
    packed_range_test(single, attribute_key_rows(key, node_elements(node)), key, row, n, routine);
    auto* values = reinterpret_cast<std::int32_t*>(cursor.at);
    // A single node has one value whatever the key's width says. The range test let only row 1
    // through, so the start index below is then 0.
    const std::int32_t count = single ? 1 : n * width;
    if (write)
        int32_write(node, (row - 1) * width, count, values);
    else
        int32_read(node, (row - 1) * width, count, values);
    cursor.at += static_cast<std::size_t>(count) * 4;
}

static void packed_move(persistent_object* entity, attribute_key key, entity_tag tag,
                        std::int32_t row, std::int32_t n, char* buffer, bool write,
                        const char* routine) {
    persistent_object* node = attr_node_get(entity, key);
    // Passed on by reference, so that each row starts in the buffer where the one before it ended.
    PackedCursor cursor{buffer};
    // Lists are sorted out before texts are refused. A text list can therefore be packed, with its
    // texts left out, while a plain text attribute is an error.
    if (attribute_key_is_list(key)) {
        packed_list_move(node, key, tag, row, n, cursor, write, routine);
        return;
    }
    if (attribute_key_is_text(key)) key_refused(key, routine);
    // The reader hands out managed handles as references; the writer takes a managed key by its
    // value type, as a plain attribute.
    if (attribute_key_is_plain_reference(key) || (attribute_key_is_managed(key) && !write)) {
        packed_references_move(node, key, row, n, cursor, write, routine);
        return;
    }
    packed_values_move(node, key, row, n, cursor, write, routine);
}

void attr_get_packed_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, void* buffer) {
    // An n of 0 returns before the tag is resolved, so neither the tag nor the key is checked. A
    // negative n goes on and is refused by the range test.
    if (*n == 0) return;
    persistent_object* entity = handle_object_plain(*tag, 1);
    packed_move(entity, *key, *tag, *row, *n, static_cast<char*>(buffer), false,
                "attr_get_packed_rows");
}

// ---- Attributes kept in the record's own fields ------------------------------------------------

// Writes n rows from row into the pieces of an inline attribute.
static void inline_write(persistent_object* entity, const inline_attribute& attribute,
                         attribute_key key, std::int32_t row, std::int32_t n, const char* buffer) {
    static const char routine[] = "attr_put_packed_rows";
    const std::int32_t type = attribute_key_value_type(key);
    if (type != VALUE_TYPE_INT32 && type != VALUE_TYPE_FLOAT64)
        report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                          "%s: attribute %s: values of type %d cannot be kept in the record",
                          routine, attr_key_text(key), type);
    const std::int64_t size = type == VALUE_TYPE_FLOAT64 ? 8 : 4;
    const std::int64_t width =
        type == VALUE_TYPE_FLOAT64 ? attribute_key_double_width(key) : attribute_key_width(key);
    // Element and value counts are worked out in 64 bits and compared with value_count, which
    // counts values and not bytes. Row 2 of a float64 attribute of width 3 has element 3 and
    // values 3, so value_count must be at least 6.
    const std::int64_t element = (static_cast<std::int64_t>(row) - 1) * width;
    const std::int64_t values = static_cast<std::int64_t>(n) * width;
    if (element < 0 || values < 1 || element + values > attribute.value_count)
        range_refused(routine, key, row, n, attribute.value_count);
    // The pieces are addressed in bytes: in the same example the offset is 24 and the length 24.
    inline_pieces_write(entity, attribute, key, element * size, values * size, buffer, routine);
}

// The record's type and subtype decide, along with the key, whether an attribute is kept inline. A
// null result sends the callers to the attribute's node instead.
static const inline_attribute* inline_attribute_of(const persistent_object* entity,
                                                   attribute_key key) {
    return inline_attribute_find(entity_record_type(entity), entity_record_subtype(entity), key);
}

void attr_put_packed_rows(const entity_tag* tag, const attribute_key* key, const std::int32_t* row,
                          const std::int32_t* n, const void* buffer) {
    if (*n == 0) return;
    persistent_object* entity = handle_object_plain(*tag, 0);
    auto* bytes = static_cast<char*>(const_cast<void*>(buffer));
    // Tested before packed_move, which would look for a node of this attribute. An inline
    // attribute is written straight into the entity's record.
    if (const inline_attribute* attribute = inline_attribute_of(entity, *key)) {
        inline_write(entity, *attribute, *key, *row, *n, bytes);
        return;
    }
    packed_move(entity, *key, *tag, *row, *n, bytes, true, "attr_put_packed_rows");
}

// Adds n rows and fills them from the packed buffer in two steps: attr_append_rows creates them
// and reports the first, then attr_put_packed_rows writes from that row on.
void attr_append_packed(const entity_tag* tag, const attribute_key* key, const std::int32_t* n,
                        const void* buffer, std::int32_t* first_row_out) {
    const persistent_object* entity = handle_object_unshared(*tag, 0);
    std::int32_t row = 1;
    // An inline attribute has a fixed number of values, so no rows are added: the write starts at
    // row 1 and replaces what is there. *first_row_out is set only when rows were really appended.
    if (inline_attribute_of(entity, *key) == nullptr) {
        if (*n == 0) return;
        attr_append_rows(tag, key, n, &row);
        *first_row_out = row;
    }
    // The new rows must exist by now, because the range test of the write goes by the node's
    // current row count.
    attr_put_packed_rows(tag, key, &row, n, buffer);
}
