// Class display defaults: the triple (colour index, line style, width class) that entity creation
// falls back on for a class. Most classes keep theirs in the defaults table of the current
// container (entitydb/defaults.h); the annotation blocks of classes 25 and 26 keep theirs here,
// one triple per item kind, the width class stored plus one. Creation with these defaults is in
// display_attrs.cpp.
#include <cstdint>

#include "access/compound.h"
#include "entitydb/defaults.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"

namespace {
constexpr std::int32_t UNSET = DEFAULTS_UNSET;
constexpr std::int32_t NO_STYLE = -1;  // a colour-and-width triple reads this line style

// Positions of a triple.
enum : std::int32_t { COLOUR = 0, STYLE = 1, WIDTH = 2 };

struct Triple {
    std::int32_t values[3];  // colour, line style, width class + 1
    bool colour_and_width;   // the line style can be neither read nor set
};

// The module triples of class 25 by item kind, the class-26 triple and the six triples of the
// annotation display that follow it.
enum : std::int32_t {
    KINDS_1_2,
    KIND_3,
    KIND_4,
    KINDS_5_13_20,
    KINDS_6_11_12,
    KIND_8,
    KIND_9,
    KIND_10,
    CLASS_26,
    ITEM_FIRST,
    TRIPLES = ITEM_FIRST + ANNOTATION_ITEM_TRIPLES
};

constexpr Triple INITIAL_TRIPLE = {{7, 1, 1}, false};
constexpr Triple INITIAL_SHARED = {{7, NO_STYLE, 1}, true};

struct ClassDefaultsState {
    Triple triples[TRIPLES] = {INITIAL_SHARED, INITIAL_TRIPLE, INITIAL_TRIPLE, INITIAL_SHARED,
                               INITIAL_SHARED, INITIAL_TRIPLE, INITIAL_TRIPLE, INITIAL_TRIPLE,
                               INITIAL_TRIPLE, INITIAL_TRIPLE, INITIAL_TRIPLE, INITIAL_TRIPLE,
                               INITIAL_TRIPLE, INITIAL_TRIPLE, INITIAL_TRIPLE};
    std::int32_t current_width = 1;  // width class + 1 of the last width default of class 0
};
constinit ClassDefaultsState defaults_state;

// The module triple of a class-25 item kind or of class 26; -1 when the key has none.
std::int32_t module_triple(std::int32_t class_code, std::int32_t kind, std::int32_t subkey) {
    if (subkey != 0) return -1;
    if (class_code == CLASS_DIMENSION.value) return kind == -1 ? CLASS_26 : -1;
    switch (kind) {
        case 1:
        case 2:
            return KINDS_1_2;
        case 3:
            return KIND_3;
        case 4:
            return KIND_4;
        case 5:
            return KINDS_5_13_20;
        case 6:
        case 11:
        case 12:
            return KINDS_6_11_12;
        case 7:
            return CLASS_26;
        case 8:
            return KIND_8;
        case 9:
            return KIND_9;
        case 10:
            return KIND_10;
        default:
            return kind >= 13 && kind <= 20 ? KINDS_5_13_20 : -1;
    }
}

bool in_module(std::int32_t class_code) {
    return class_code == CLASS_NOTE.value || class_code == CLASS_DIMENSION.value;
}

// The range of the value at a position; unset is accepted outside classes 0, 25 and 26.
bool value_accepted(std::int32_t class_code, std::int32_t position, std::int32_t value) {
    if (value == UNSET) return class_code != 0 && !in_module(class_code);
    switch (position) {
        case COLOUR:
            return value >= 1 && value <= 15;
        case STYLE:
            return value >= 1 && value <= 7;
        default:
            return value >= 0 && value <= 2;
    }
}

// Writes one value of a module triple; the class-26 triple writes through to the six triples of
// the annotation display.
std::int32_t module_value_set(std::int32_t index, std::int32_t position, std::int32_t value) {
    Triple& triple = defaults_state.triples[index];
    if (position == STYLE && triple.colour_and_width) return DEFAULTS_NO_ENTRY;
    const std::int32_t stored = position == WIDTH ? value + 1 : value;
    triple.values[position] = stored;
    if (index == CLASS_26)
        for (std::int32_t item = ITEM_FIRST; item < TRIPLES; ++item)
            defaults_state.triples[item].values[position] = stored;
    return 0;
}

std::int32_t default_set(std::int32_t class_code, std::int32_t kind, std::int32_t subkey,
                         std::int32_t position, std::int32_t value) {
    if (current_container() == 0) return SHORTCUT_NO_CURRENT;
    if (class_code < 0 || class_code > CLASS_LAST.value) return ACCESS_CLASS_OUT_OF_RANGE;
    if (!value_accepted(class_code, position, value)) return ACCESS_BAD_VALUE;
    std::int32_t status = 0;
    if (in_module(class_code)) {
        const std::int32_t index = module_triple(class_code, kind, subkey);
        status = index < 0 ? DEFAULTS_NO_ENTRY : module_value_set(index, position, value);
    } else {
        std::int32_t values[3] = {-1, -1, -1};  // -1 leaves a slot as it is
        values[position] = value;
        status = defaults_set(current_container(), class_code, kind, subkey, values[COLOUR],
                              values[STYLE], values[WIDTH]);
        if (status == DEFAULTS_SLOT_UNSETTABLE) status = DEFAULTS_NO_ENTRY;
    }
    if (status == 0 && class_code == 0 && position == WIDTH)
        defaults_state.current_width = value + 1;
    return status;
}
}  // namespace

std::int32_t class_attr_kind_range(std::int32_t class_code, std::int32_t kind, std::int32_t subkey,
                                   std::int32_t* colour_out, std::int32_t* line_style_out,
                                   std::int32_t* width_out) {
    if (current_container() == 0) return SHORTCUT_NO_CURRENT;
    if (class_code < 0 || class_code > CLASS_LAST.value) return ACCESS_CLASS_OUT_OF_RANGE;
    if (!in_module(class_code))
        return defaults_get(current_container(), class_code, kind, subkey, colour_out,
                            line_style_out, width_out);
    const std::int32_t index = module_triple(class_code, kind, subkey);
    if (index < 0) return DEFAULTS_NO_ENTRY;
    const Triple& triple = defaults_state.triples[index];
    *colour_out = triple.values[COLOUR];
    *line_style_out = triple.values[STYLE];
    *width_out = triple.values[WIDTH] - 1;
    return 0;
}

std::int32_t class_colour_default_set(std::int32_t class_code, std::int32_t kind,
                                      std::int32_t subkey, std::int32_t colour) {
    return default_set(class_code, kind, subkey, COLOUR, colour);
}
std::int32_t class_line_style_default_set(std::int32_t class_code, std::int32_t kind,
                                          std::int32_t subkey, std::int32_t line_style) {
    return default_set(class_code, kind, subkey, STYLE, line_style);
}
std::int32_t class_width_default_set(std::int32_t class_code, std::int32_t kind,
                                     std::int32_t subkey, std::int32_t width) {
    return default_set(class_code, kind, subkey, WIDTH, width);
}

std::int32_t class_current_width_get() {
    return defaults_state.current_width;
}

void annotation_item_defaults_get(std::int32_t item, std::int32_t* colour_out,
                                  std::int32_t* line_style_out, std::int32_t* width_out) {
    const std::int32_t index =
        item >= 1 && item <= ANNOTATION_ITEM_TRIPLES ? ITEM_FIRST + item - 1 : CLASS_26;
    const Triple& triple = defaults_state.triples[index];
    *colour_out = triple.values[COLOUR];
    *line_style_out = triple.values[STYLE];
    *width_out = triple.values[WIDTH] - 1;
}
