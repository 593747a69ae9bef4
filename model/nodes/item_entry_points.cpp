// The by-address entry points of the parameter front end over container items: a value set or an
// item found through a value text, a rename, the name, text or definition of an item as text (cut
// to the front end's limits), the value of a text that names an item or is a number, and whether
// an item's value came from a reference text.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entitydb/session.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_values.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/objdb.h"
#include "objdb/old_parameter_upgrade.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"

namespace {

// The text cut to the limit, written with its end into out.
void text_put(const std::string& text, std::size_t limit, char* out) {
    // The count is in bytes and leaves out the end mark, so out needs room for limit + 1
    // characters.
    const std::size_t length = std::min(text.size(), limit);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// The item's defining text; when it names no other item, the item's value written as the texts
// write values.
std::string item_text_of(persistent_object* item) {
    const char* stored = item_get_string2(item);
    const std::string text = stored != nullptr ? stored : "";
    std::int32_t count = 0;
    char** names = nullptr;
    // Only the count of names is wanted here; the list and each name in it belong to this function
    // and are freed whether or not the text could be read.
    const message_code code =
        item_text_names(item_container_id(item), text.c_str(), &count, &names);
    for (std::int32_t k = 0; k < count; ++k) mem_free(names[k]);
    mem_free(names);
    // A text that cannot be read or that names nothing falls through to the value: an item with no
    // text and the value 2.5 is written "2.5".
    if (code == 0 && count > 0) return text;
    return relation_value_text(object_double(item, ITEM_VALUE));
}

// No end mark is written: the length alone says where the text stops, and characters of a longer
// earlier text may remain behind it.
void counted_put(const std::string& text, counted_string* out) {
    const std::size_t length = std::min(text.size(), ITEM_ADDRESS_TEXT_LIMIT);
    std::memcpy(out->text, text.data(), length);
    out->length = static_cast<std::int32_t>(length);
}

}  // namespace

// The pair is turned into text and the current container reads it. A find writes handle and leaves
// value_out alone; any other operation reads handle and writes value_out.
void item_value_by_text(const std::int32_t* mode, const void*, const std::uint32_t pair[2],
                        const std::int32_t* operation, std::uint32_t* handle, double* value_out,
                        message_code* status) {
    if (*mode != ITEM_BY_TEXT_MODE)
        report_error(__FILE__, __LINE__, "the value text of mode %d is not served", *mode);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(pair[0], pair[1], text);
    const std::uint32_t container = current_container();
    if (*operation == ITEM_BY_TEXT_FIND) {
        // A failed find still writes the handle, as 0, so no earlier handle stays in the caller's
        // variable.
        persistent_object* item = nullptr;
        *status = item_find_for_update(container, text, &item);
        *handle = *status == 0 && item != nullptr ? object_to_handle(item) : 0;
        return;
    }
    persistent_object* item = store_handle_object(*handle);
    // After this check the value is read back from the item whatever the status, so value_out
    // holds the item's value even when the set was refused.
    if (item == nullptr) report_error(__FILE__, __LINE__, "handle %u names no item", *handle);
    *status = item_set_reference(container, item, text);
    *value_out = object_double(item, ITEM_VALUE);
}

void item_rename_by_address(const std::uint32_t* handle, const counted_string* name,
                            message_code* status) {
    persistent_object* item = store_handle_object(*handle);
    if (item == nullptr) report_error(__FILE__, __LINE__, "handle %u names no item", *handle);
    // A negative length counts as empty and one above the capacity is cut to it, so the copy below
    // stays within the array.
    const std::int32_t length =
        name->length < 0 ? 0 : std::min(name->length, COUNTED_STRING_CAPACITY);
    const std::string new_name(name->text, static_cast<std::size_t>(length));
    *status = item_rename(item, new_name.c_str());
}

// A definition may take 2 * ITEM_TEXT_HALF_LIMIT + 3 characters and its end mark, so out must hold
// that as well as ITEM_TEXT_LIMIT + 1.
void item_value_text(persistent_object* item, char* out, std::int32_t kind) {
    if (kind != ITEM_TEXT_NAME && kind != ITEM_TEXT_TEXT && kind != ITEM_TEXT_DEFINITION)
        report_error(__FILE__, __LINE__, "no value text of kind %d", kind);
    // Asking for any text changes a value item: it becomes an ordinary named item first, so this
    // must come before the name is read.
    if ((object_word(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM) != 0) value_item_localize(item);
    const char* stored_name = item_get_name(item);
    const std::string name = stored_name != nullptr ? stored_name : "";
    if (kind == ITEM_TEXT_NAME) return text_put(name, ITEM_TEXT_LIMIT, out);
    const std::string text = item_text_of(item);
    if (kind == ITEM_TEXT_TEXT) return text_put(text, ITEM_TEXT_LIMIT, out);
    // Each side is cut on its own, so a long name cannot push the text out of the definition.
    const std::string definition =
        name.substr(0, ITEM_TEXT_HALF_LIMIT) + " = " + text.substr(0, ITEM_TEXT_HALF_LIMIT);
    text_put(definition, definition.size(), out);
}

void item_value_text_by_address(const std::int32_t* mode, const std::uint32_t* handle,
                                counted_string* out, message_code* status) {
    *status = 0;
    // Set before anything can fail, so a status other than 0 comes with an empty text.
    out->length = 0;
    persistent_object* object = store_handle_object(*handle);
    if (object == nullptr) report_error(__FILE__, __LINE__, "handle %u names no item", *handle);
    if (class_is_a(object->class_id, parameter_node_class()) != 0) {
        char buffer[PARAMETER_TEXT_LIMIT + 1] = {};
        parameter_value_text(*handle, buffer, status);
        if (*status != 0) return;
        std::string text = buffer;
        // A parameter gives its whole statement in every other mode; here only the part split off
        // as the right side is kept.
        if (*mode == ITEM_ADDRESS_RIGHT_SIDE) {
            std::string name, right;
            statement_split(buffer, &name, &right);
            text = right;
        }
        return counted_put(text, out);
    }
    char buffer[ITEM_TEXT_BUFFER] = {};
    // Any mode but ITEM_ADDRESS_DEFINITION gives an item's name, the right side mode of parameters
    // included.
    item_value_text(object, buffer,
                    *mode == ITEM_ADDRESS_DEFINITION ? ITEM_TEXT_DEFINITION : ITEM_TEXT_NAME);
    counted_put(buffer, out);
}

const char* item_value_parse(const char* text, double* value, message_code* status) {
    *status = 0;
    if (const std::uint32_t container = current_container(); container != 0) {
        *status = item_open_reference(container, text, value);
        // The container takes the text as a whole, so the end is returned even when the status is
        // an error.
        return text + std::strlen(text);
    }
    char* end = nullptr;
    *value = std::strtod(text, &end);
    const bool read = end != text || *value != 0.0;
    // The number must fill the text and be finite: "12abc" stops at 2 and "1e999" overflows to
    // infinity, yet both leave what was read in value.
    if (!read || *end != '\0' || !std::isfinite(*value)) *status = RELATION_SYNTAX_ERROR;
    return end;
}

std::uint8_t item_is_external(const persistent_object* item) {
    return (object_word(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM) != 0 ? 1 : 0;
}
