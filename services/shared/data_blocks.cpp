// The data blocks of annotation rows and text fields: the stroke symbols of the model's symbol
// library. A row or a text names its symbol by reference, a text field by the symbol's name; the
// display stream keeps the symbol's stroke words beside the row or field, so that a played stream
// draws the symbol as the entity did. The symbols themselves are kept by the model-data services
// (model_annotations.h).
#include <algorithm>
#include <vector>

#include "services/model_data/model_annotations.h"
#include "services/shared/model_services.h"

// A symbol's block: at most room stroke words, its scales and its header words; -1 when the
// entity is no symbol.
std::int32_t entity_data_block_get(std::uint32_t entity, std::int32_t room, std::int32_t* words,
                                   data_block_info* info) {
    *info = {};
    std::int32_t count = 0;
    double scales[2] = {};
    if (room < 0 || symbol_words_count(&entity, &count, &scales[0], &scales[1]) != 0) return -1;
    // The symbol's copy leads with its count word, so it takes one word more than it gives.
    std::vector<std::int32_t> counted(static_cast<std::size_t>(room) + 1);
    (void)record_words_copy(&entity, info->pair, counted.data(), room + 1);
    const std::int32_t given = std::min(count, room);
    std::copy_n(counted.begin() + 1, given, words);
    info->sizes[0] = scales[0];
    info->sizes[1] = scales[1];
    return given;
}

std::int32_t named_data_block_get(const char* name, std::int32_t room, std::int32_t* words,
                                  data_block_info* info) {
    *info = {};
    counted_string counted{};
    counted.length = SYMBOL_NAME_LENGTH;
    std::copy_n(name, SYMBOL_NAME_LENGTH, counted.text);
    entity_tag symbol = 0;
    if (symbol_library_find(&counted, &symbol) != 0) return -1;
    return entity_data_block_get(symbol, room, words, info);
}
