// Values set into items through a value text, as the parameter front end does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/report.h"
#include "services/objstore/objstore.h"

// Sets what the item stands for from the text in the container; on success the entity nodes of
// the item are visited. 0, or the code that refused the text.
[[nodiscard]] message_code item_reference_set_checked(std::uint32_t container_id,
                                                      persistent_object* item, const char* text);

// ---- By-address entry points of the parameter front end
struct counted_string;
// The longest texts the entry points write: a name or a text alone, each half of "name = text",
// and what the by-address value text hands back.
constexpr std::size_t ITEM_TEXT_LIMIT = 133;
constexpr std::size_t ITEM_TEXT_HALF_LIMIT = 66;
constexpr std::size_t ITEM_ADDRESS_TEXT_LIMIT = 80;
// The room item_value_text needs: the longest "name = text" and its end.
constexpr std::size_t ITEM_TEXT_BUFFER = 2 * ITEM_TEXT_HALF_LIMIT + 4;
static_assert(ITEM_TEXT_BUFFER > ITEM_TEXT_LIMIT);
// The mode item_value_by_text serves, and its operation that finds (or makes) the item.
constexpr std::int32_t ITEM_BY_TEXT_MODE = 2;
constexpr std::int32_t ITEM_BY_TEXT_FIND = 1;
// The kinds of item_value_text: the name, the text, "name = text".
constexpr std::int32_t ITEM_TEXT_NAME = 0;
constexpr std::int32_t ITEM_TEXT_TEXT = 1;
constexpr std::int32_t ITEM_TEXT_DEFINITION = 2;
// The by-address value text's mode that wants the right-hand side of a parameter's definition
// only, and the one that wants an item's whole definition.
constexpr std::int32_t ITEM_ADDRESS_RIGHT_SIDE = 4;
constexpr std::int32_t ITEM_ADDRESS_DEFINITION = 1;

// The value pair (two words of a double) as a value text in the current container: operation 1
// finds the item for update and answers its handle (0 on a code); any other sets the reference
// of the item of *handle from the text and answers its value. A mode other than 2 is the generic
// error. *status the code.
void item_value_by_text(const std::int32_t* mode, const void* unused, const std::uint32_t pair[2],
                        const std::int32_t* operation, std::uint32_t* handle, double* value_out,
                        message_code* status);
// Renames the item of the handle to the counted name; *status the code of item_rename.
void item_rename_by_address(const std::uint32_t* handle, const counted_string* name,
                            message_code* status);
// The item's name (kind 0), its text (kind 1) or "name = text" (kind 2) into out
// (ITEM_TEXT_BUFFER bytes), each cut to its limit. A value item becomes an ordinary item first;
// a text that names no other item is written again from the item's value. Another kind is the
// generic error.
void item_value_text(persistent_object* item, char* out, std::int32_t kind);
// The value text of the item of the handle into the counted string (at most 80 characters): a
// parameter node's value text (in mode 4 the right-hand side of its definition), another item's
// definition in mode 1 and its name otherwise.
void item_value_text_by_address(const std::int32_t* mode, const std::uint32_t* handle,
                                counted_string* out, message_code* status);
// The value of a text: with a current container the item of that name (status the code of
// opening it); without one a decimal number that fills the whole text, else
// RELATION_SYNTAX_ERROR (so is a number too large for a double). Answers where reading stopped.
const char* item_value_parse(const char* text, double* value, message_code* status);
// 1 when the item's value came from a reference text (a value item), else 0.
std::uint8_t item_is_external(const persistent_object* item);
