// For tests only: the text item values that the layout reads come from a fixture in place of the
// annotation records (which entity data access does not hold yet). A null source returns to the
// display pipeline's text getters.
#pragma once

#include <cstdint>

struct text_item_source {
    // Line `number` (from 1) of the item: its characters (at most 256) and length.
    void (*line)(const std::int32_t item[3], std::int32_t number, std::int32_t* length,
                 char* characters);
    std::int32_t (*line_count)(const std::int32_t item[3]);
    void (*metrics)(const std::int32_t item[3], double out[10]);
    std::int32_t (*font)(const std::int32_t item[3]);
    std::int32_t (*alignment)(const std::int32_t item[3]);
    std::int32_t (*justification)(const std::int32_t item[3]);
};
void text_item_source_set(const text_item_source* source);
