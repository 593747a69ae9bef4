// Named user attributes: named values that users and applications attach to any entity —
// integers, reals, pairs of integers, bare names and texts — kept as rows of one list attribute
// per value type, each row holding the name (at most 50 characters, stored in capitals), the value
// and a flag word. A second list of the same shape, the named reals, holds a name and one double.
//
// Values are addressed by a position counted from 1 over the entity's visible values of a type:
// first its own rows, then what it inherits through the occurrence layer. A proxy shows its own
// values, then its target's that it does not shadow (a light proxy has none of its own); an
// instance shows its own, then its definition's, then those of the model's defaults entity (the
// first class-11 entity of the container that owns the instance's target), each time leaving out
// names already seen. An instance keeps cached copies (flag word 3) of what it inherits, written
// by user_attr_instance_refresh: while its target is live they are hidden (and not its own), while
// it is not they stand in for the inherited values.
//
// Changes are told on the module's event channels (access_channel, access/access.h): a set on
// channel 0, a delete by name on channel 2 and a delete of all rows on channel 1, each with a
// user_attr_event whose name is an upper-cased copy made for the event.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

struct counted_string;  // services/system/counted_string.h

constexpr std::int32_t USER_ATTR_NAME_MAX = 50;   // characters of a name
constexpr std::int32_t USER_ATTR_TEXT_MAX = 132;  // characters of a text value
// Value types, and the selectors that stand for several of them. The by-address front ends take
// type codes: the value type or selector plus one.
constexpr std::int32_t USER_ATTR_INT = 0;
constexpr std::int32_t USER_ATTR_REAL = 1;
constexpr std::int32_t USER_ATTR_PAIR = 2;
constexpr std::int32_t USER_ATTR_BARE = 3;  // the name alone
constexpr std::int32_t USER_ATTR_TEXT = 4;
constexpr std::int32_t USER_ATTR_ANY = 5;      // types 0 to 4 in turn
constexpr std::int32_t USER_ATTR_NUMBERS = 6;  // types 0 and 1
// Flag word of a row: 0 written by the user; USER_ATTR_CACHED_ROW for a cached copy.
constexpr std::int32_t USER_ATTR_CACHED_BIT = 2;
constexpr std::int32_t USER_ATTR_CACHED_ROW = 3;

// The value of one named user attribute as it is passed and returned.
struct user_attribute_value {
    std::int32_t type;         // USER_ATTR_INT .. USER_ATTR_TEXT
    std::int32_t integers[2];  // type 0: the first; type 2: both
    double real;               // type 1
    char* text;  // type 4: a text to write, or the caller's buffer (USER_ATTR_TEXT_MAX + 1 bytes)
};

// Where each value type keeps its rows: the list attribute and the positions of its fields
// (a value count of 0: no field).
struct user_attribute_layout {
    std::int32_t type;
    std::uint32_t key;
    std::int32_t name_position;
    std::int32_t value_position;
    std::int32_t value_count;
    std::int32_t flag_position;
    std::int32_t flag_count;
};

struct user_attr_event {
    entity_tag entity;
    const char* name;       // upper-cased; null for the delete of all rows
    std::int32_t selector;  // the value type or selector of the change
};

// Defines the row classes of the six list attributes (once; at start-up).
void user_attributes_define();

// ---- By value -----------------------------------------------------------------------------------
// The layout of a value type; any other type is an internal error.
void user_attr_type_record(std::int32_t type, user_attribute_layout* out);
// Writes the value under the name (cut to USER_ATTR_NAME_MAX) into the entity's own row of that
// name, appending one when there is none, and tells the set event.
void user_attr_set(entity_tag tag, const char* name, const user_attribute_value& value);
// The row of the key whose name equals the first length characters of name (case ignored); 0 for
// none. Mode 1 searches every row; mode 2 only the rows the entity counts as its own (an instance
// with a live target does not count its cached copies).
std::int32_t user_attr_find_row(entity_tag tag, std::uint32_t key, std::int32_t name_position,
                                const char* name, std::int32_t length, std::int32_t mode);
// Writes a row (0: appends one, with the upper-cased name and flag word 0, or 3 with the cached
// flag); writing an existing cached copy makes it the user's. Texts are cut to USER_ATTR_TEXT_MAX.
void user_attr_row_write(entity_tag tag, const user_attribute_layout& layout, std::int32_t row,
                         const char* name, std::int32_t length, const user_attribute_value& value,
                         std::int32_t cached);
// Maps a visible position to the entity holding it and its row there; 0 when the position lies
// beyond the visible values of an occurrence. An entity that is no occurrence and has fewer rows
// than the position is an internal error.
std::int32_t user_attr_position_resolve(entity_tag* tag, std::int32_t* position, std::uint32_t key,
                                        const user_attribute_layout& layout);
void user_attr_value_read(entity_tag holder, std::int32_t row, const user_attribute_layout& layout,
                          user_attribute_value* out);
// The value at a visible position (the type is set; a text goes to out->text); 0 when none.
std::int32_t user_attr_value_at(entity_tag tag, std::int32_t type, std::int32_t position,
                                user_attribute_value* out);
// The name at a visible position into buffer (USER_ATTR_NAME_MAX characters, not terminated);
// *length 0 when there is none.
void user_attr_name_at(entity_tag tag, std::int32_t position, const user_attribute_layout& layout,
                       char* buffer, std::int32_t* length);
// The visible position of the name, 0 when it is not visible.
std::int32_t user_attr_find_position(entity_tag tag, std::uint32_t key, std::int32_t name_position,
                                     const char* name, std::int32_t length);
// Tries each type of the selector in turn; on success the selector becomes the type found.
std::int32_t user_attr_find_by_name(entity_tag tag, std::int32_t* selector, const char* name);
// Finds and reads; for USER_ATTR_ANY a text result gets a new buffer of USER_ATTR_TEXT_MAX + 1
// bytes (mem_free) in out->text. 0 when not found.
std::int32_t user_attr_lookup(entity_tag tag, std::int32_t selector, const char* name,
                              user_attribute_value* out);
std::int32_t user_attr_count(entity_tag tag, std::int32_t selector);
// Deletes the entity's own row of the name (never a cached copy) of each selected type.
void user_attr_delete_by_name(entity_tag tag, std::int32_t selector, const char* name);
void user_attr_delete_all(entity_tag tag, std::int32_t selector);
// Passes the entity, the value and each type's attribute key to the shared model services.
void user_attr_forward_all(entity_tag tag, std::int32_t value);
// Deletes every cached copy of the entity, last row first.
void user_attr_cached_clear(entity_tag instance);
// Rebuilds the instance's cached copies from its defaults entity and its definition, after
// giving it the defaults entity's frame.
void user_attr_instance_refresh(entity_tag instance);

// ---- Named reals ------------------------------------------------------------------------------
void named_real_set(entity_tag tag, const char* name, std::int32_t length, double value);
std::int32_t named_real_at(entity_tag tag, std::int32_t position, double* out);  // 0: none
std::int32_t named_real_find(entity_tag tag, const char* name, std::int32_t length);
std::int32_t named_real_count(entity_tag tag);
void named_real_name_at(entity_tag tag, std::int32_t position, char* buffer, std::int32_t* length);

// ---- By address (type codes are the value type or selector plus one) --------------------------
void user_attr_set_ref(const entity_tag* tag, const std::int32_t* type_code,
                       const counted_string* name, const counted_string* text,
                       const std::int32_t* integers, const double* real);
void user_attr_forward_all_ref(const entity_tag* tag, const std::int32_t* value);
void user_attr_delete_by_name_ref(const entity_tag* tag, const std::int32_t* type_code,
                                  const counted_string* name);
void user_attr_delete_all_ref(const entity_tag* tag, const std::int32_t* type_code);
void user_attr_name_at_ref(const entity_tag* tag, const std::int32_t* type_code,
                           const std::int32_t* position, counted_string* name_out);
void user_attr_value_at_ref(const entity_tag* tag, const std::int32_t* type_code,
                            const std::int32_t* position, counted_string* text_out,
                            std::int32_t* integers_out, double* real_out);
// The code becomes 0 when the name is not found, else the found type plus one.
void user_attr_lookup_ref(const entity_tag* tag, std::int32_t* type_code,
                          const counted_string* name, counted_string* text_out,
                          std::int32_t* integers_out, double* real_out);
std::int32_t user_attr_count_ref(const entity_tag* tag, const std::int32_t* type_code);
std::int32_t user_attr_find_by_name_ref(const entity_tag* tag, std::int32_t* type_code,
                                        const counted_string* name);
