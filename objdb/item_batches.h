// Several item definitions applied as one batch: each runs after the definitions it uses, the
// items that use a redefined item are evaluated again after it, and either every definition is
// applied or, when one fails, the container is rolled back and each failed definition has its code.
#pragma once

#include <cstdint>

#include "runtime/msgcode.h"

struct persistent_object;

// Modes of a batch (bits).
constexpr std::int32_t ITEM_BATCH_NAME_NAMELESS = 1;  // a text without a name gets a generated one
constexpr std::int32_t ITEM_BATCH_UNMARK = 2;         // a redefined item is unmarked after it

// The kinds of the entries of a batch.
constexpr std::int32_t ITEM_BATCH_NEW = 0;       // a new item is defined
constexpr std::int32_t ITEM_BATCH_REDEFINE = 1;  // an existing item is redefined
constexpr std::int32_t ITEM_BATCH_DEPENDANT =
    2;  // an item using a redefined one is evaluated again

// One failed entry of a batch. The object is null when the rollback deleted it.
struct item_batch_error {
    message_code code;
    std::int32_t kind;
    persistent_object* object;
    char* text;          // the entry's definition (mem_free)
    std::int32_t index;  // of the entry: the given texts first, in their order
};

// Runs the batch on the container record: 0 on success, with items_out (one slot per text, may be
// null) receiving the item made by each text (null for a redefinition). Otherwise 1, every change
// rolled back, and errors a new array of error_count records (item_batch_errors_free).
std::int32_t item_batch_run(persistent_object* record, std::int32_t count, const char* const* texts,
                            std::int32_t mode, persistent_object** items_out,
                            std::int32_t* error_count, item_batch_error** errors);
void item_batch_errors_free(item_batch_error* errors, std::int32_t count);

// The batch on the container of the id. failed is 0 on success; otherwise 1 and codes a new array
// (mem_free) of one code per text, 0 where that text did not fail.
void item_batch_define(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                       persistent_object** items_out, std::int32_t mode, std::int32_t* failed,
                       std::int32_t** codes);
// Mode 0 and mode ITEM_BATCH_NAME_NAMELESS.
void items_define_batch(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                        persistent_object** items_out, std::int32_t* failed, std::int32_t** codes);
void items_define_batch_named(std::uint32_t container_id, std::int32_t count,
                              const char* const* texts, persistent_object** items_out,
                              std::int32_t* failed, std::int32_t** codes);

// As item_batch_define, with handles of the items made (0 for a redefinition).
void item_batch_handles(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                        std::int32_t mode, std::uint32_t* handles_out, std::int32_t* failed,
                        std::int32_t** codes);
void items_define_batch_handles(std::uint32_t container_id, std::int32_t count,
                                const char* const* texts, std::uint32_t* handles_out,
                                std::int32_t* failed, std::int32_t** codes);
void items_define_batch_handles_named(std::uint32_t container_id, std::int32_t count,
                                      const char* const* texts, std::uint32_t* handles_out,
                                      std::int32_t* failed, std::int32_t** codes);

// New values for items of the container, as one batch: each item is redefined by its value text.
// 0, or 1 with the error records as item_batch_run gives them.
std::int32_t item_values_batch(std::uint32_t container_id, std::int32_t count,
                               persistent_object* const* items, const char* const* values,
                               std::int32_t mode, std::int32_t* error_count,
                               item_batch_error** errors);
// Mode 0, and mode ITEM_BATCH_UNMARK.
std::int32_t items_set_values(std::uint32_t container_id, std::int32_t count,
                              persistent_object* const* items, const char* const* values,
                              std::int32_t* error_count, item_batch_error** errors);
std::int32_t items_set_values_unmark(std::uint32_t container_id, std::int32_t count,
                                     persistent_object* const* items, const char* const* values,
                                     std::int32_t* error_count, item_batch_error** errors);
