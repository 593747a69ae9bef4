// The counts of the feature nodes that drive placement patterns: a grid feature keeps its two
// counts in words 0 and 1 of its definition, a row feature its one count in word 7, each as a
// parameter value object. A count is the value truncated to a whole number; a value that no
// 32-bit count can hold reads as -1, which the pattern refuses as it refuses any negative count.
#include <cmath>
#include <cstdint>

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"

namespace {

// The definition words of the counts.
constexpr std::int32_t GRID_FIRST_COUNT_WORD = 0;
constexpr std::int32_t GRID_SECOND_COUNT_WORD = 1;
constexpr std::int32_t ROW_COUNT_WORD = 7;
constexpr std::int32_t COUNT_UNREADABLE = -1;

// The driver's definition when it is of the definition class of the row; null otherwise.
const persistent_object* driver_definition(std::uint32_t driver, std::int32_t row) {
    const persistent_object* node = handle_lookup_or_null(driver);
    if (node == nullptr) return nullptr;
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr || class_is_a(definition->class_id, definition_class(row)) == 0)
        return nullptr;
    return definition;
}

std::int32_t count_of_word(const persistent_object* definition, std::int32_t word) {
    const persistent_object* value = object_at(object_word(definition, word));
    if (value == nullptr) return 0;
    const double count = std::trunc(param_value_get(value));
    if (!std::isfinite(count) || count < -2147483648.0 || count > 2147483647.0)
        return COUNT_UNREADABLE;
    return static_cast<std::int32_t>(count);
}

}  // namespace

void driver_counts_two(std::uint32_t driver, std::int32_t* first_out, std::int32_t* second_out) {
    *first_out = *second_out = 0;
    const persistent_object* definition = driver_definition(driver, DEFINITION_ROW_CHAIN_ITEM_A);
    if (definition == nullptr) return;
    *first_out = count_of_word(definition, GRID_FIRST_COUNT_WORD);
    *second_out = count_of_word(definition, GRID_SECOND_COUNT_WORD);
}

std::int32_t driver_count_one(std::uint32_t driver) {
    const persistent_object* definition = driver_definition(driver, DEFINITION_ROW_CHAIN_ITEM_B);
    return definition == nullptr ? 0 : count_of_word(definition, ROW_COUNT_WORD);
}
