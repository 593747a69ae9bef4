// The element layouts of the attributes of composed content: placed and external definitions
// with the list that holds their own entities, name sets, view records, and the placement,
// scale and kind-text records that a placed model resolves into for the drawing's sheet.
#pragma once

#include <cstdint>

#include "export/neutral/neutral_attrs.h"

struct neutral_place_header {       // nattr_place_header of a class-1404 placement record
    std::int32_t members;           // m: elements of nattr_place_members
    std::int32_t links;             // c: entities in the link array
    neutral_entity** link_outputs;  // arena array of c resolved links of the placed model's own
};

struct neutral_kind_text {  // nattr_kind_text of a class-1617 record
    std::int32_t two;
    std::int32_t kind;  // the unit kind code of the sheet
    const char* text;   // its name (a fixed text)
};

struct neutral_name_set {  // nattr_name_set of a class-120 name set
    const char* name;      // in the arena
    std::int32_t count;
    std::int32_t* positions;  // arena array of count layer positions (1 to 256), rising
};

struct neutral_view_flags {  // nattr_view_flags of a class-600 view
    std::int16_t values[4];
};

// The number of the store list that holds a definition's own entities.
inline constexpr attribute_descriptor nattr_list_number{NATTR_LIST_NUMBER, sizeof(std::int16_t)};
// 1 when an external definition is converted as part of the input's main model.
inline constexpr attribute_descriptor nattr_ref_flag{NATTR_REF_FLAG, sizeof(std::int16_t)};
inline constexpr attribute_descriptor nattr_place_header{NATTR_PLACE_HEADER,
                                                         sizeof(neutral_place_header)};
inline constexpr attribute_descriptor nattr_kind_text{NATTR_KIND_TEXT, sizeof(neutral_kind_text)};
inline constexpr attribute_descriptor nattr_name_set{NATTR_NAME_SET, sizeof(neutral_name_set)};
inline constexpr attribute_descriptor nattr_view_word{NATTR_VIEW_WORD, sizeof(std::int16_t)};
inline constexpr attribute_descriptor nattr_view_flags{NATTR_VIEW_FLAGS,
                                                       sizeof(neutral_view_flags)};
