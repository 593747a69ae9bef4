// The known column names of text tables and the slot table (text_tables.h).
#include "export/convert/text_tables.h"

#include <cstring>

namespace {

// Column names in upper case, as the converter compares them.
constexpr const char* KNOWN_NAMES[] = {
    "ITEM",     "PART NUMBER", "DESCRIPTION", "QUANTITY",   "MATERIAL", "FINISH", "WEIGHT",
    "REVISION", "DATE",        "DRAWN BY",    "CHECKED BY", "SCALE",    "SHEET",  "TITLE",
};

struct SlotTable {
    std::int32_t slots[TEXT_SLOTS] = {};
};
constinit SlotTable slot_table;

}  // namespace

std::int32_t* text_slot_table() {
    return slot_table.slots;
}

void text_slot_table_reset() {
    slot_table = {};
}

std::int32_t text_name_number(const char* text, std::int32_t length) {
    if (length < 1 || length > TEXT_NAME_LENGTH) return 0;
    std::int32_t number = 0;
    for (const char* name : KNOWN_NAMES) {
        ++number;
        if (std::strlen(name) == static_cast<std::size_t>(length) &&
            std::memcmp(name, text, static_cast<std::size_t>(length)) == 0)
            return number;
    }
    return 0;
}
