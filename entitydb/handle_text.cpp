// Handle texts: composing the text of a handle, reading a text back into its segment, name text,
// key and value, and finding or making the handle it names through the name table and the key
// chains. Layout of a handle text of length L (characters counted from 1):
//   1-2         the segment's name
//   3 to L-16   the text of the handle's name object
//   L-15 to L-8 the key word, 8 digits, most significant first (zeros for naming kind 'A')
//   L-7 to L    the value word, 8 digits
#include "entitydb/handle_text.h"

#include <cstring>
#include <string>

#include "entitydb/handles_inner.h"
#include "entitydb/names.h"
#include "runtime/heap.h"
#include "runtime/strmatch.h"

using namespace handles_detail;

namespace {
// The fields of a text long enough to be a handle text.
struct TextFields {
    std::int32_t segment;  // -1 when the first two characters name no segment
    std::string name;      // characters 3 to L - 16
    std::uint32_t key;
    std::uint32_t value;
};
}  // namespace

static constexpr std::uint8_t NOT_A_DIGIT = 0xFF;  // hex_digit_values() of other characters

// A text's length and the block of a text with room for it must fit the heap's size word.
static constexpr std::size_t HANDLE_TEXT_LONGEST = INT32_MAX - HANDLE_TEXT_SHORTEST;

// The word of 8 digits; a character that is no digit counts as 0.
static std::uint32_t hex8_read(const char* digits) {
    const std::uint8_t* const values = hex_digit_values();
    std::uint32_t word = 0;
    for (std::int32_t k = 0; k < HANDLE_TEXT_DIGITS; ++k) {
        const std::uint8_t digit = values[static_cast<unsigned char>(digits[k])];
        word = word << 4 | (digit == NOT_A_DIGIT ? 0u : digit);
    }
    return word;
}

// The first segment whose name has the two characters, or -1.
static std::int32_t segment_by_chars(char first, char second) {
    for (std::int32_t k = 0; k < handle_tables.segment_count; ++k) {
        const char* const name = handle_tables.segments[k].name;
        if (name[0] == first && name[1] == second) return k;
    }
    return -1;
}

// Splits a text; false for a null text or one shorter than 19 characters.
static bool fields_read(const char* text, TextFields* fields) {
    if (text == nullptr) return false;
    const std::size_t length = std::strlen(text);
    if (length < static_cast<std::size_t>(HANDLE_TEXT_SHORTEST)) return false;
    const std::size_t name_length = length - HANDLE_TEXT_FIXED;
    fields->segment = segment_by_chars(text[0], text[1]);
    fields->name.assign(text + 2, name_length);
    fields->key = hex8_read(text + 2 + name_length);
    fields->value = hex8_read(text + 2 + name_length + HANDLE_TEXT_DIGITS);
    return true;
}

// The fields of a text that must be a handle text of a known segment: 590014 for a text too
// short or too long for one block, 590012 for an unknown segment.
static TextFields fields_required(const char* text) {
    TextFields fields = {};
    if (!fields_read(text, &fields))
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_TEXT,
                          "a handle text needs at least %d characters: \"%s\"",
                          HANDLE_TEXT_SHORTEST, text != nullptr ? text : "(none)");
    if (fields.name.size() > HANDLE_TEXT_LONGEST)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_TEXT,
                          "a handle text of %zu characters is too long", fields.name.size());
    if (fields.segment < 0)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT,
                          "no segment is named \"%.2s\" (handle text \"%s\")", text, text);
    return fields;
}

static bool is_keyed(std::int32_t segment) {
    return handle_tables.segments[segment].naming_kind == NAMING_KEYED;
}

// The handle of a name object of naming kind 'A', when it is in use and still its own; 0
// otherwise (a freed handle may have gone to another name object since).
static entity_tag own_handle(const name_object* name) {
    const entity_tag handle = name->keys_or_handle.handle;
    if (handle == 0 || handle_valid(handle) == 0) return 0;
    return entry_name_object(entry_of_handle(handle)) == name ? handle : 0;
}

// The first handle of the name object's key chain whose key is the key (naming kind '@'); with
// owned_only, only a handle on a page that the name object owns.
static entity_tag key_chain_first(const name_object* name, std::uint32_t key, bool owned_only) {
    const key_table* const table = name->keys_or_handle.keys;
    for (entity_tag at = table->buckets[key & (table->bucket_count - 1)]; at != 0;
         at = static_cast<entity_tag>(entry_of_handle(at)->link)) {
        if (entry_key(entry_of_handle(at)) != key) continue;
        if (owned_only && handle_tables.pages[at / HANDLE_PAGE_SLOTS].owner != name) continue;
        return at;
    }
    return 0;
}

static char* text_compose(const segment_record* segment, const char* name_text, std::uint32_t key,
                          std::uint32_t value) {
    const std::size_t name_length = name_text != nullptr ? std::strlen(name_text) : 0;
    if (name_length > HANDLE_TEXT_LONGEST)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_TEXT,
                          "a name text of %zu characters makes too long a handle text",
                          name_length);
    auto* const text = static_cast<char*>(
        mem_alloc_pool1(static_cast<std::int32_t>(name_length) + HANDLE_TEXT_SHORTEST));
    if (text == nullptr) report_error(__FILE__, __LINE__, "no memory for a handle text");
    std::memcpy(text, segment->name, 2);
    if (name_length > 0) std::memcpy(text + 2, name_text, name_length);
    char* const digits = text + 2 + name_length;
    hex8_text(segment->naming_kind == NAMING_KEYED ? key : 0u, digits);
    hex8_text(value, digits + HANDLE_TEXT_DIGITS);
    return text;
}

char* handle_text(entity_tag handle) {
    handle_page* const page = page_of_handle(handle);
    const std::uint32_t slot = handle % HANDLE_PAGE_SLOTS;
    // A free entry has no name object or key: its words belong to the free chain.
    if (!(page->flags & PAGE_FULL) && ((page_free_mask(page) >> slot) & 1))
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_HANDLE, "handle %u is not in use", handle);
    segment_record* const segment = &handle_tables.segments[page->segment];
    handle_entry* const entry = &page->entries[slot];
    name_object* const name = entry_owner(segment, page, entry);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_OWNER, "handle %u has no name object",
                          handle);
    if (name->text == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_NO_NAME_TEXT,
                          "the name object of handle %u has no text", handle);
    if (segment->naming_kind == NAMING_KEYED) {
        key_table_insert(name, entry_key(entry), handle);
    } else if (name->keys_or_handle.handle != handle) {
        name_record(name);
        name->keys_or_handle.handle = handle;
    }
    return text_compose(segment, name->text,
                        segment->naming_kind == NAMING_KEYED ? entry_key(entry) : 0u, entry->value);
}

char* handle_text_compose(std::int32_t segment, const char* name_text, std::uint32_t key,
                          std::uint32_t value) {
    return text_compose(segment_at(segment), name_text, key, value);
}

void handle_text_parse(const char* text, std::uint8_t* segment_out, char** name_text_out,
                       std::uint32_t* key_out, std::uint32_t* value_out) {
    const TextFields fields = fields_required(text);
    auto* const name_text =
        static_cast<char*>(mem_alloc_pool1(static_cast<std::int32_t>(fields.name.size()) + 1));
    if (name_text == nullptr) report_error(__FILE__, __LINE__, "no memory for a name text");
    std::memcpy(name_text, fields.name.c_str(), fields.name.size() + 1);
    *segment_out = static_cast<std::uint8_t>(fields.segment);
    *name_text_out = name_text;
    *key_out = fields.key;
    *value_out = fields.value;
}

std::uint8_t handle_text_is_wellformed(const char* text) {
    TextFields fields = {};
    if (!fields_read(text, &fields) || fields.segment < 0) return 0;
    if (name_object_lookup(fields.segment, fields.name.c_str()) == nullptr) return 0;
    const std::uint8_t* const values = hex_digit_values();
    const char* const digits = text + 2 + fields.name.size();
    for (std::int32_t k = 0; k < 2 * HANDLE_TEXT_DIGITS; ++k)
        if (values[static_cast<unsigned char>(digits[k])] == NOT_A_DIGIT) return 0;
    return 1;
}

// The name object that the fields name, or null.
static name_object* fields_name(const TextFields& fields) {
    if (fields.segment < 0) return nullptr;
    return name_object_lookup(fields.segment, fields.name.c_str());
}

entity_tag handle_lookup_text(const char* text) {
    TextFields fields = {};
    if (!fields_read(text, &fields)) return 0;
    const name_object* const name = fields_name(fields);
    if (name == nullptr) return 0;
    return is_keyed(fields.segment) ? key_chain_first(name, fields.key, /*owned_only=*/false)
                                    : own_handle(name);
}

entity_tag handle_from_text(const char* text) {
    const entity_tag handle = handle_lookup_text(text);
    if (handle == 0)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_TEXT, "no handle has the text \"%s\"",
                          text != nullptr ? text : "(none)");
    return handle;
}

void handles_lookup_text(const char* text, entity_tag** array_out, std::int32_t* count_out) {
    *array_out = nullptr;
    *count_out = 0;
    TextFields fields = {};
    if (!fields_read(text, &fields)) return;
    const name_object* const name = fields_name(fields);
    if (name == nullptr) return;
    std::int32_t count = 0;
    entity_tag own = 0;
    const key_table* const table = is_keyed(fields.segment) ? name->keys_or_handle.keys : nullptr;
    entity_tag* const bucket =
        table != nullptr ? &table->buckets[fields.key & (table->bucket_count - 1)] : nullptr;
    auto chain_next = [](entity_tag at) {
        return static_cast<entity_tag>(entry_of_handle(at)->link);
    };
    if (table != nullptr) {
        for (entity_tag at = *bucket; at != 0; at = chain_next(at))
            if (entry_key(entry_of_handle(at)) == fields.key) ++count;
    } else {
        own = own_handle(name);
        count = own != 0 ? 1 : 0;
    }
    if (count == 0) return;
    auto* const handles = static_cast<entity_tag*>(
        mem_alloc_pool1(count * static_cast<std::int32_t>(sizeof(entity_tag))));
    if (handles == nullptr) report_error(__FILE__, __LINE__, "no memory for %d handles", count);
    if (table == nullptr) {
        handles[0] = own;
    } else {
        std::int32_t n = 0;
        for (entity_tag at = *bucket; at != 0 && n < count; at = chain_next(at))
            if (entry_key(entry_of_handle(at)) == fields.key) handles[n++] = at;
    }
    *array_out = handles;
    *count_out = count;
}

void handles_from_text(const char* text, entity_tag** array_out, std::int32_t* count_out) {
    handles_lookup_text(text, array_out, count_out);
    if (*count_out == 0)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_TEXT, "no handle has the text \"%s\"",
                          text != nullptr ? text : "(none)");
}

entity_tag name_key_handle(std::int32_t segment, name_object* name, std::uint32_t key) {
    const segment_record* const record = segment_at(segment);
    if (name == nullptr) return 0;
    if (name->segment != record)
        report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT,
                          "the name object is not one of segment %s", record->name);
    return is_keyed(segment) ? key_chain_first(name, key, /*owned_only=*/false) : own_handle(name);
}

// The name object that a text names: 590014, 590012 as fields_required, 590017 for none.
static name_object* name_required(const char* text, const TextFields& fields) {
    name_object* const name = fields_name(fields);
    if (name == nullptr)
        report_error_code(__FILE__, __LINE__, HANDLE_UNKNOWN_NAME,
                          "the handle text \"%s\" names no name object", text);
    return name;
}

static entity_tag handle_make(const TextFields& fields, name_object* name) {
    if (handle_tables.segments[fields.segment].storage_kind == STORAGE_OBJECT)
        return handle_alloc_object(fields.segment, name, fields.key, fields.value, nullptr);
    return handle_alloc_pointer(fields.segment, name, fields.key, fields.value, nullptr);
}

entity_tag handle_from_text_or_create(const char* text) {
    const TextFields fields = fields_required(text);
    name_object* const name = name_required(text, fields);
    const entity_tag found = is_keyed(fields.segment)
                                 ? key_chain_first(name, fields.key, /*owned_only=*/true)
                                 : own_handle(name);
    return found != 0 ? found : handle_make(fields, name);
}

entity_tag handle_create_from_text(const char* text) {
    const TextFields fields = fields_required(text);
    return handle_make(fields, name_required(text, fields));
}

char* hex8_text(std::uint32_t word, char* buffer) {
    const char* const digits = hex_digit_chars();
    for (std::int32_t k = HANDLE_TEXT_DIGITS - 1; k >= 0; --k) {
        buffer[k] = digits[word & 0xF];
        word >>= 4;
    }
    buffer[HANDLE_TEXT_DIGITS] = '\0';
    return buffer;
}

std::uint8_t hex8_parse(const char* text, std::uint32_t* word_out) {
    if (text == nullptr) return 0;
    std::uint32_t word = 0;
    for (std::int32_t k = 0; k < HANDLE_TEXT_DIGITS; ++k) {
        const char c = text[k];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return 0;  // the zero that ends a shorter text lands here too
        word = word << 4 | digit;
    }
    if (text[HANDLE_TEXT_DIGITS] != '\0') return 0;
    *word_out = word;
    return 1;
}

char* handle_text_signed(std::int32_t handle) {
    const std::int64_t unsigned_handle = handle < 0 ? std::int64_t{handle} + 65536 : handle;
    return handle_text(static_cast<entity_tag>(unsigned_handle));
}

entity_tag handle_lookup_text_fwd(const char* text) {
    return handle_lookup_text(text);
}

message_code handle_text_compose_trapped(const char* prefixed_name, std::uint32_t key,
                                         std::uint32_t value, char** text_out) {
    *text_out = nullptr;
    char* text = nullptr;
    const bool done = guard_jump([&] {
        // The two characters of the segment name must be there before the segment is sought.
        if (prefixed_name == nullptr || prefixed_name[0] == '\0' || prefixed_name[1] == '\0')
            report_error_code(__FILE__, __LINE__, HANDLE_BAD_SEGMENT_NAME,
                              "\"%s\" starts with no segment name",
                              prefixed_name != nullptr ? prefixed_name : "(none)");
        const char segment_name[3] = {prefixed_name[0], prefixed_name[1], '\0'};
        text = handle_text_compose(segment_find(segment_name), prefixed_name + 2, key, value);
    });
    if (!done) return last_error_code();
    *text_out = text;
    return 0;
}

message_code handle_text_split_trapped(const char* text, char** prefixed_name_out,
                                       std::uint32_t* key_out, std::uint32_t* value_out) {
    *prefixed_name_out = nullptr;
    char* name_text = nullptr;
    char* prefixed = nullptr;
    const bool done = guard_jump([&] {
        std::uint8_t segment = 0;
        handle_text_parse(text, &segment, &name_text, key_out, value_out);
        const std::size_t name_length = std::strlen(name_text);
        prefixed = static_cast<char*>(mem_alloc(static_cast<std::int32_t>(name_length) + 3));
        if (prefixed == nullptr) report_error(__FILE__, __LINE__, "no memory for a name text");
        segment_name_get(segment, prefixed);
        std::memcpy(prefixed + 2, name_text, name_length + 1);
    });
    mem_free(name_text);
    if (!done) return last_error_code();
    *prefixed_name_out = prefixed;
    return 0;
}
