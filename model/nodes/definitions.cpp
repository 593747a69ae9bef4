// Definition records: the schema of the definition classes with the input words of each, the
// dispatch of a definition's class to the routine of each role, and the flattening of a node's
// inputs into an array and their restoring from one. The routines chosen belong to the feature
// modules (model/features/feature_handlers.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "model/features/curve_creation.h"
#include "model/features/entity_handlers.h"
#include "model/features/parameter_evaluators.h"
#include "model/features/solid_feature_create.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/features/node_collectors.h"
#include "model/nodes/reference_kinds.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {

// How an input range of a definition reads its words.
enum class input_form : std::uint8_t {
    words,     // words first to last, each one input
    nonzero,   // the word first, an input only while it is nonzero
    elements,  // the first `last` elements of the value block in word first (-1: all of them)
};
struct InputRange {
    std::int16_t first;
    std::int16_t last;
    input_form form;
};
constexpr InputRange input_words(std::int16_t first, std::int16_t last) {
    return {first, last, input_form::words};
}
constexpr InputRange input_word(std::int16_t at) {
    return {at, at, input_form::words};
}

struct SchemaRow {
    std::int32_t row;
    std::int32_t words;    // own words of the class
    InputRange inputs[8];  // in order; a range with last < first ends the list
};
constexpr InputRange INPUTS_END{0, -1, input_form::words};
// Rows not listed have one word and no inputs. Row 60 lists the fixed part of an entity list;
// its block's share depends on word 5 (entity_list_block_inputs).
constexpr SchemaRow schema_rows[] = {
    {1, 18, {input_words(0, 17), INPUTS_END}},
    {2, 8, {input_words(0, 7), INPUTS_END}},
    {3, 13, {input_words(0, 12), INPUTS_END}},
    {4, 6, {input_words(0, 5), INPUTS_END}},
    {5, 4, {input_words(0, 3), INPUTS_END}},
    {6, 32, {input_word(31), input_words(3, 26), INPUTS_END}},
    {7, 8, {input_words(0, 7), INPUTS_END}},
    {8, 9, {input_words(0, 8), INPUTS_END}},
    {9, 9, {input_words(0, 8), INPUTS_END}},
    {10, 11, {input_words(0, 10), INPUTS_END}},
    {11, 11, {input_words(0, 10), INPUTS_END}},
    {12, 8, {input_words(0, 7), INPUTS_END}},
    {13, 8, {input_words(0, 7), INPUTS_END}},
    {14, 9, {input_words(0, 8), INPUTS_END}},
    {15, 14, {input_words(0, 13), INPUTS_END}},
    {16, 10, {input_words(0, 9), INPUTS_END}},
    {17, 15, {input_words(0, 14), INPUTS_END}},
    {18, 12, {input_words(0, 11), INPUTS_END}},
    {19, 12, {input_words(0, 11), INPUTS_END}},
    {20, 13, {input_words(0, 12), INPUTS_END}},
    {21, 14, {input_words(0, 13), INPUTS_END}},
    {22, 13, {input_words(0, 12), INPUTS_END}},
    {24, 3, {input_words(0, 2), INPUTS_END}},
    {25, 5, {input_word(4), INPUTS_END}},
    {26, 6, {input_word(5), INPUTS_END}},
    {27, 7, {input_words(0, 6), INPUTS_END}},
    {28, 2, {input_words(0, 1), INPUTS_END}},
    {29, 8, {input_words(0, 7), INPUTS_END}},
    {30,
     10,
     {input_words(0, 5), {8, 8, input_form::nonzero}, {9, 9, input_form::nonzero}, INPUTS_END}},
    {35, 1, {input_word(0), INPUTS_END}},
    {38, 1, {INPUTS_END}},
    {48, 1, {input_word(0), INPUTS_END}},
    {49, 1, {input_word(0), INPUTS_END}},
    {58, 2, {INPUTS_END}},
    {59, 18, {input_words(6, 17), INPUTS_END}},
    {60, 6, {input_words(0, 2), INPUTS_END}},
    {61, 12, {INPUTS_END}},
    {62,
     9,
     {input_word(3),
      {4, 1, input_form::elements},
      {5, 2, input_form::elements},
      input_word(6),
      {7, -1, input_form::elements},
      {8, -1, input_form::elements},
      INPUTS_END}},
    {63,
     50,
     {input_word(40), input_word(41), input_word(43), input_word(42), input_word(44),
      input_word(45), input_word(46), input_word(49)}},
    {64, 8, {input_words(0, 7), INPUTS_END}},
    {65, 9, {input_words(0, 8), INPUTS_END}},
};
// The node layer reads words 1 and 9 to 11 of any definition (named values, referred handles and
// entries, items): every row that is not a base has at least these words, so that they read 0 where
// the row does not use them, and its text words come after them.
constexpr std::int32_t COMMON_WORDS = 12;
// Words of a definition that hold value blocks besides its inputs' blocks.
constexpr std::int32_t ROW_58_BLOCK_WORD = 1;
constexpr std::int32_t ROW_61_BLOCK_WORDS = 9;  // words 9 and 10: the handles it refers to
constexpr std::int32_t ENTITY_LIST_BLOCK_WORD = 4;
constexpr std::int32_t ENTITY_LIST_FORM_WORD = 5;
// Row 63 clears these when its first and second inputs are restored nonzero.
constexpr std::int32_t ROW_63_CLEARED_BY_FIRST = 47;
constexpr std::int32_t ROW_63_CLEARED_BY_SECOND = 39;
constexpr std::int32_t ROW_63_UNWRITTEN = 49;

const SchemaRow* schema_row(std::int32_t row) {
    for (const SchemaRow& r : schema_rows)
        if (r.row == row) return &r;
    return nullptr;
}

// Parameter definitions by row: own words, and the first words that are inputs.
struct ParameterRow {
    std::int32_t words;
    std::int32_t inputs;
};
constexpr ParameterRow parameter_rows[PARAMETER_DEFINITION_ROWS] = {{3, 3}, {6, 6}, {1, 0},
                                                                    {1, 0}, {1, 1}, {3, 3}};

// The kinds of reference that relation records keep, by row: the plain kinds of the relation
// definitions' roles 15 to 39 (none for 17 and 33, two for 31), then the seven further plain kinds.
constexpr const char* plain_reference_names[RELATION_TARGET_F - RELATION_TARGET_E_FIRST] = {
    "relation_reference_15", "relation_reference_16",  "relation_reference_18",
    "relation_reference_19", "relation_reference_20",  "relation_reference_21",
    "relation_reference_22", "relation_reference_23",  "relation_reference_24",
    "relation_reference_25", "relation_reference_26",  "relation_reference_27",
    "relation_reference_28", "relation_reference_29",  "relation_reference_30",
    "relation_reference_31", "relation_reference_31b", "relation_reference_32",
    "relation_reference_34", "relation_reference_35",  "relation_reference_36",
    "relation_reference_37", "relation_reference_38",  "relation_reference_39",
    "plain_reference_1",     "plain_reference_2",      "plain_reference_3",
    "plain_reference_4",     "plain_reference_5",      "plain_reference_6",
    "plain_reference_7"};

// Defines the class of a reference kind with its words (reference_kinds.h); the part reference
// also gets its direction attribute.
class_id reference_class_define(std::int32_t row, const char* name) {
    switch (row) {
        case RELATION_TARGET_A: {
            const class_id cls = class_define(name, CLASS_NONE, QUAD_REFERENCE_WORDS);
            class_word_kinds_set(cls, 0, QUAD_REFERENCE_WORDS, WORD_REF);
            return cls;
        }
        case RELATION_TARGET_B: {
            const class_id cls = class_define(name, CLASS_NONE, SEPTET_REFERENCE_WORDS);
            class_word_kinds_set(cls, 0, SEPTET_REFERENCE_WORDS, WORD_REF);
            return cls;
        }
        case RELATION_TARGET_C: {
            const class_id cls = class_define(name, CLASS_NONE, PART_REFERENCE_WORDS);
            class_word_kinds_set(cls, PART_REFERENCE_OWN_LINK,
                                 PART_REFERENCE_PLACING_LINK - PART_REFERENCE_OWN_LINK + 1,
                                 WORD_REF);
            (void)attr_define(cls, "reference_point_attribute", ATTR_DOUBLE, 3, CLASS_NONE, 0);
            return cls;
        }
        default:
            break;
    }
    if (row >= RELATION_TARGET_D_FIRST && row < RELATION_TARGET_E_FIRST) {
        const class_id cls = class_define(name, CLASS_NONE, LOCATED_REFERENCE_WORDS);
        class_word_kinds_set(cls, LOCATED_REFERENCE_ARRAY, 1, WORD_OWNED);
        class_word_kinds_set(cls, LOCATED_REFERENCE_ENTITY, 1, WORD_HANDLE);
        return cls;
    }
    if (row >= RELATION_TARGET_E_FIRST &&
        row < RELATION_TARGET_E_FIRST + RELATION_REFERENCE_KINDS) {
        if (std::strcmp(name, "relation_reference_18") == 0) {
            const class_id cls = class_define(name, CLASS_NONE, RELATION_REFERENCE_18_WORDS);
            class_word_kinds_set(cls, RELATION_REFERENCE_18_LINK, 1, WORD_REF);
            return cls;
        }
        const class_id cls = class_define(name, CLASS_NONE, RELATION_REFERENCE_WORDS);
        class_word_kinds_set(cls, 0, RELATION_REFERENCE_OBJECT_WORDS, WORD_REF);
        return cls;
    }
    if (row == RELATION_TARGET_F) {
        const class_id cls = class_define(name, CLASS_NONE, SINGLE_REFERENCE_WORDS);
        class_word_kinds_set(cls, 0, PLAIN_REFERENCE_WORDS, WORD_REF);
        class_word_kinds_set(cls, SINGLE_REFERENCE_LINKS, 3, WORD_OWNED);
        class_word_kinds_set(cls, SINGLE_REFERENCE_ENTITY, 1, WORD_HANDLE);
        return cls;
    }
    const class_id cls = class_define(name, CLASS_NONE, PLAIN_REFERENCE_WORDS);
    class_word_kinds_set(cls, 0, PLAIN_REFERENCE_WORDS, WORD_REF);
    return cls;
}

// The relation definitions: each gives its node one relation record of a plain reference kind
// (model/rebuild/relation_handlers.h). Their words 0 to 4 hold links, the objects they carry and
// the record; words 5 and 6 values carried into the reference.
constexpr const char* relation_definition_names[RELATION_DEFINITION_CLASSES] = {
    "relation_def_14", "relation_def_15", "relation_def_16", "relation_def_17",  "relation_def_18",
    "relation_def_19", "relation_def_20", "relation_def_21", "relation_def_22",  "relation_def_23",
    "relation_def_24", "relation_def_25", "relation_def_26", "relation_def_27",  "relation_def_28",
    "relation_def_29", "relation_def_30", "relation_def_31", "relation_def_31b", "relation_def_32",
    "relation_def_34", "relation_def_35", "relation_def_36", "relation_def_37",  "relation_def_38",
    "relation_def_39"};
constexpr std::int32_t RELATION_DEFINITION_WORDS = 7;
constexpr std::int32_t RELATION_DEFINITION_OBJECT_WORDS = 5;

struct DefinitionsState {
    class_id classes[DEFINITION_ROW_SOLID_FEATURE + 1] = {};  // by row; 0 unused
    class_id parameters[PARAMETER_DEFINITION_ROWS + 1] = {};  // by row; 0 unused
    class_id targets[RELATION_TARGET_ROWS + 1] = {};          // by row; 0 unused
    class_id relations[RELATION_DEFINITION_CLASSES] = {};     // in the order of their names
};
constinit DefinitionsState definitions_state;

bool range_ends(const InputRange& range) {
    return range.form == input_form::words && range.last < range.first;
}

// The row whose inputs a definition uses: its own, the entity lists' for a class derived from row
// 60, and 0 for any other.
std::int32_t input_row_of(class_id cls) {
    if (const std::int32_t row = definition_row_of(cls)) return row;
    if (class_is_a(cls, definition_class(DEFINITION_ROW_ENTITY_LIST)) != 0)
        return DEFINITION_ROW_ENTITY_LIST;
    return 0;
}

// The elements of an entity list's block that are inputs, by the list's form word.
std::int32_t entity_list_block_inputs(const persistent_object* definition) {
    switch (object_word(definition, ENTITY_LIST_FORM_WORD)) {
        case 1:
            return 8;
        case 3:
            return 6;
        default:
            return 0;
    }
}

persistent_object* block_of(const persistent_object* definition, std::int32_t word) {
    return object_at(object_word(definition, word));
}

// Calls visit(word of the definition or null, element of a block or null) for each input in
// order; an input in a block is an element of it.
template <typename Visit>
void inputs_for_each(const persistent_object* definition, std::int32_t row, Visit&& visit) {
    const SchemaRow* schema = schema_row(row);
    if (schema == nullptr) return;
    for (const InputRange& range : schema->inputs) {
        if (range_ends(range)) break;
        switch (range.form) {
            case input_form::words:
                for (std::int32_t w = range.first; w <= range.last; ++w) visit(w, -1);
                break;
            case input_form::nonzero:
                if (object_word(definition, range.first) != 0) visit(range.first, -1);
                break;
            case input_form::elements: {
                const std::int32_t count = value_block_count(block_of(definition, range.first));
                const std::int32_t wanted =
                    range.last < 0 ? count : std::min<std::int32_t>(range.last, count);
                for (std::int32_t e = 0; e < wanted; ++e) visit(range.first, e);
                break;
            }
        }
    }
    if (row == DEFINITION_ROW_ENTITY_LIST) {
        const std::int32_t count =
            std::min(entity_list_block_inputs(definition),
                     value_block_count(block_of(definition, ENTITY_LIST_BLOCK_WORD)));
        for (std::int32_t e = 0; e < count; ++e) visit(ENTITY_LIST_BLOCK_WORD, e);
    }
}

}  // namespace

// ---- The schema
// ----------------------------------------------------------------------------------
void definition_classes_define() {
    DefinitionsState& state = definitions_state;
    if (state.classes[1] != CLASS_NONE) return;
    const class_id root = definition_root_class();
    char name[48];
    for (std::int32_t row = 1; row <= DEFINITION_ROWS; ++row) {
        std::snprintf(name, sizeof name, "definition_%02d", row);
        if ((state.classes[row] = class_by_name(name)) != CLASS_NONE) continue;
        const SchemaRow* schema = schema_row(row);
        // The entity lists' base keeps its own words only: its derived classes' words follow them.
        const std::int32_t own_words = schema == nullptr ? 1 : schema->words;
        const bool base = row == DEFINITION_ROW_ENTITY_LIST;
        const class_id cls =
            class_define(name, root, base ? own_words : std::max(own_words, COMMON_WORDS));
        state.classes[row] = cls;
        if (!base) definition_text_words_define(cls);
        if (schema == nullptr) continue;
        for (const InputRange& range : schema->inputs) {
            if (range_ends(range)) break;
            if (range.form == input_form::elements)
                class_word_kinds_set(cls, range.first, 1, WORD_OWNED);
            else
                class_word_kinds_set(cls, range.first, range.last - range.first + 1, WORD_REF);
        }
    }
    class_word_kinds_set(state.classes[58], ROW_58_BLOCK_WORD, 1, WORD_OWNED);
    class_word_kinds_set(state.classes[61], ROW_61_BLOCK_WORDS, 2, WORD_OWNED);
    // The node that a node of this row stands for is a reference, kept across copies and saves.
    class_word_kinds_set(state.classes[DEFINITION_ROW_REFERENCED_NODE], REFERENCED_NODE_TARGET, 1,
                         WORD_REF);
    class_word_kinds_set(state.classes[DEFINITION_ROW_ENTITY_LIST], ENTITY_LIST_BLOCK_WORD, 1,
                         WORD_OWNED);
    const char* solid = "solid_feature_definition";
    state.classes[DEFINITION_ROW_SOLID_FEATURE] = class_by_name(solid);
    if (state.classes[DEFINITION_ROW_SOLID_FEATURE] == CLASS_NONE) {
        const class_id cls = class_define(solid, root, SOLID_DEFINITION_WORDS);
        state.classes[DEFINITION_ROW_SOLID_FEATURE] = cls;
        // The face codes of the last run and the codes of its caps, kept with the feature.
        for (const char* codes :
             {SOLID_FACE_CODES_ATTRIBUTE, SOLID_START_CODES_ATTRIBUTE, SOLID_END_CODES_ATTRIBUTE})
            (void)attr_define(cls, codes, ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
    }
    for (std::int32_t row = 1; row <= PARAMETER_DEFINITION_ROWS; ++row) {
        std::snprintf(name, sizeof name, "parameter_definition_%d", row);
        if ((state.parameters[row] = class_by_name(name)) != CLASS_NONE) continue;
        const ParameterRow& parameter = parameter_rows[row - 1];
        state.parameters[row] = class_define(name, root, parameter.words);
        if (parameter.inputs > 0)
            class_word_kinds_set(state.parameters[row], 0, parameter.inputs, WORD_REF);
    }
    for (std::int32_t row = 1; row <= RELATION_TARGET_ROWS; ++row) {
        if (row >= RELATION_TARGET_D_FIRST && row < RELATION_TARGET_E_FIRST)
            std::snprintf(name, sizeof name, "located_reference_%d",
                          row - RELATION_TARGET_D_FIRST + 1);
        else if (row >= RELATION_TARGET_E_FIRST && row < RELATION_TARGET_F)
            std::snprintf(name, sizeof name, "%s",
                          plain_reference_names[row - RELATION_TARGET_E_FIRST]);
        else
            std::snprintf(name, sizeof name, "%s",
                          row == RELATION_TARGET_A   ? "quad_reference"
                          : row == RELATION_TARGET_B ? "septet_reference"
                          : row == RELATION_TARGET_C ? "part_reference"
                                                     : "single_reference");
        if ((state.targets[row] = class_by_name(name)) != CLASS_NONE) continue;
        state.targets[row] = reference_class_define(row, name);
    }
}

// Defined after every other class of the schema and its forms (definition_forms_define), so that
// those keep their numbers.
void relation_definitions_define() {
    DefinitionsState& state = definitions_state;
    if (state.relations[0] != CLASS_NONE) return;
    definition_classes_define();
    const class_id root = definition_root_class();
    for (std::int32_t k = 0; k < RELATION_DEFINITION_CLASSES; ++k) {
        const char* relation = relation_definition_names[k];
        if ((state.relations[k] = class_by_name(relation)) != CLASS_NONE) continue;
        state.relations[k] =
            class_define(relation, root, std::max(RELATION_DEFINITION_WORDS, COMMON_WORDS));
        definition_text_words_define(state.relations[k]);
        class_word_kinds_set(state.relations[k], 0, RELATION_DEFINITION_OBJECT_WORDS, WORD_REF);
    }
}

class_id relation_definition_class(const char* name) {
    relation_definitions_define();
    for (std::int32_t k = 0; k < RELATION_DEFINITION_CLASSES; ++k)
        if (std::strcmp(relation_definition_names[k], name) == 0)
            return definitions_state.relations[k];
    return CLASS_NONE;
}
bool class_is_relation_definition(class_id cls) {
    relation_definitions_define();
    return cls != CLASS_NONE &&
           std::find(std::begin(definitions_state.relations), std::end(definitions_state.relations),
                     cls) != std::end(definitions_state.relations);
}

class_id definition_class(std::int32_t row) {
    if (row < 1 || row > DEFINITION_ROW_SOLID_FEATURE)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "definition row %d", row);
    definition_classes_define();
    return definitions_state.classes[row];
}

std::int32_t definition_row_of(class_id cls) {
    definition_classes_define();
    for (std::int32_t row = 1; row <= DEFINITION_ROW_SOLID_FEATURE; ++row)
        if (definitions_state.classes[row] == cls) return row;
    return 0;
}

class_id parameter_definition_class(std::int32_t row) {
    if (row < 1 || row > PARAMETER_DEFINITION_ROWS)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "parameter definition row %d",
                          row);
    definition_classes_define();
    return definitions_state.parameters[row];
}
std::int32_t parameter_definition_row_of(class_id cls) {
    definition_classes_define();
    for (std::int32_t row = 1; row <= PARAMETER_DEFINITION_ROWS; ++row)
        if (definitions_state.parameters[row] == cls) return row;
    return 0;
}

class_id relation_target_class(std::int32_t row) {
    if (row < 1 || row > RELATION_TARGET_ROWS)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "relation target row %d", row);
    definition_classes_define();
    return definitions_state.targets[row];
}
std::int32_t relation_target_row_of(class_id cls) {
    definition_classes_define();
    for (std::int32_t row = 1; row <= RELATION_TARGET_ROWS; ++row)
        if (definitions_state.targets[row] == cls) return row;
    if (class_is_a(cls, definitions_state.targets[RELATION_TARGET_F]) != 0)
        return RELATION_TARGET_F;
    return 0;
}

std::uint8_t class_is_solid_feature(class_id cls) {
    return class_is_a(cls, definition_class(DEFINITION_ROW_SOLID_FEATURE));
}

// ---- Dispatch
// ------------------------------------------------------------------------------------
nodes_inner::dispatch_choice nodes_inner::definition_create_choice(
    const persistent_object* definition, char variant) {
    if (definition == nullptr)
        return {variant == '&' ? CHOSE_WITHOUT_DEFINITION : CHOSE_DEFAULT,
                variant == '&' ? '&' : '\0'};
    const class_id cls = definition->class_id;
    const std::int32_t row = definition_row_of(cls);
    // Rows 1 to 6 come before the solid features, so that a row among them keeps its handler.
    if (row >= 1 && row <= 6) return {row == 4 ? CHOSE_DEFAULT : row, 0};
    if (class_is_solid_feature(cls) != 0) return {DEFINITION_ROW_SOLID_FEATURE, 0};
    if (row == 25)
        return (variant == ',' || variant == '-') ? dispatch_choice{25, variant}
                                                  : dispatch_choice{CHOSE_DEFAULT, 0};
    if (row == 27)
        return (variant == ' ' || variant == '!') ? dispatch_choice{27, variant}
                                                  : dispatch_choice{CHOSE_DEFAULT, 0};
    if (row >= 7 && row <= 63) return {row == 7 || row == 30 ? CHOSE_DEFAULT : row, 0};
    if (class_is_relation_definition(cls)) return {CHOSE_RELATION, 0};
    report_mark_object(const_cast<persistent_object*>(definition));
    report_warning(__FILE__, __LINE__, "definition %u of class %s has no creation handler",
                   object_id(definition), class_name(cls));
    return {CHOSE_DEFAULT, 0};
}

nodes_inner::dispatch_choice nodes_inner::definition_evaluator_choice(
    const persistent_object* node) {
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return {CHOSE_DEFAULT, 0};
    const class_id cls = definition->class_id;
    const std::int32_t row = definition_row_of(cls);
    if (row >= 1 && row <= 6) return {row == 4 ? CHOSE_DEFAULT : row, 0};
    if (class_is_solid_feature(cls) != 0) return {DEFINITION_ROW_SOLID_FEATURE, 0};
    if (row >= 7 && row <= 30) return {row == 7 ? CHOSE_DEFAULT : row, 0};
    // Rows 35, 48 and 49 share row 35's evaluator; row 38 has its own only in mode 1.
    if (row == 35 || row == 48 || row == 49) return {35, 0};
    const std::uint32_t mode = object_word(node, MODEL_NODE_SIDE_MODE) >> 16;
    if (row == 38) return {mode == 1 ? 38 : CHOSE_DEFAULT, 0};
    if (row == 62) return {62, 0};
    // Of the relation definitions relation_def_14 shows its input in mode 1 only; the three that
    // show an angle on a frame share one callback.
    if (cls == relation_definition_class("relation_def_14"))
        return {mode == 1 ? CHOSE_RELATION : CHOSE_DEFAULT, 0};
    for (const char* angle : {"relation_def_19", "relation_def_30", "relation_def_31"})
        if (cls == relation_definition_class(angle)) return {CHOSE_RELATION, 0};
    return {CHOSE_DEFAULT, 0};
}

// The second evaluation: rows 12 to 14 have the second routine; a node of row 30 stands for the
// node its reference resolves to. A chain of row-30 nodes that comes back to one it passed (a
// damaged model) is the generic error.
nodes_inner::dispatch_choice nodes_inner::definition_evaluator2_choice(
    const persistent_object* node) {
    std::vector<const persistent_object*> passed;
    for (;;) {
        const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
        const std::int32_t row =
            definition == nullptr ? 0 : definition_row_of(definition->class_id);
        if (row >= 12 && row <= 14) return {12, 0};
        if (row != 30) return {CHOSE_DEFAULT, 0};
        passed.push_back(node);
        persistent_object* resolved = nullptr;
        node_resolve_reference(const_cast<persistent_object*>(node), &resolved);
        if (resolved == nullptr || resolved == node) return {CHOSE_DEFAULT, 0};
        if (std::find(passed.begin(), passed.end(), resolved) != passed.end()) {
            report_mark_object(resolved);
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "node %u: its references come back to itself", object_id(resolved));
        }
        node = resolved;
    }
}

nodes_inner::dispatch_choice nodes_inner::definition_children_choice(
    const persistent_object* node) {
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return {CHOSE_DEFAULT, 0};
    switch (const std::int32_t row = definition_row_of(definition->class_id)) {
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
            return {row, 0};
        default:
            return {CHOSE_DEFAULT, 0};
    }
}

// The references collectors: the type-name tests come first, then the classes in their order,
// with the group head's test between rows 31 and 58. Rows that share a collector answer the
// first row of their share.
nodes_inner::dispatch_choice nodes_inner::definition_references_choice(
    const persistent_object* node) {
    const char* type_name = node_type_name_get(node);
    if (fixed_text_is(type_name, type_name_t4b)) return {CHOSE_COPY_NAME, 0};
    if (fixed_text_is(type_name, type_name_t14)) return {CHOSE_SHARED_R1, 0};
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return {CHOSE_DEFAULT, 0};
    if (fixed_text_within(type_name, type_text_entity_list)) return {CHOSE_LIST_NAME, 0};
    const class_id cls = definition->class_id;
    const std::int32_t row = definition_row_of(cls);
    switch (row) {
        case 61:
        case 23:
        case 24:
        case 26:
        case 25:
        case 27:
        case 8:
        case 15:
        case 30:
        case 31:
            return {row, 0};
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            return {1, 0};
        case 9:
        case 10:
        case 11:
            return {9, 0};
        case 12:
        case 13:
        case 14:
            return {12, 0};
        case 16:
        case 17:
            return {16, 0};
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
            return {18, 0};
        default:
            break;
    }
    if (node_type_is_t4(node) != 0) return {CHOSE_GROUP_HEAD, 0};
    if (row == 58 || row == 62 || row == 63 || row == 6) return {row, 0};
    if (class_is_solid_feature(cls) != 0) return {DEFINITION_ROW_SOLID_FEATURE, 0};
    if (row == DEFINITION_ROW_ENTITY_LIST) return {row, 0};
    if (row == 28 || row == 29) return {CHOSE_SHARED_R1, 0};
    if (row == 59) return {row, 0};
    return {CHOSE_DEFAULT, 0};
}

// Parameter definitions of rows 3 and 4 have no routine of either role: asking for one is the
// generic error.
static void parameter_row_refused(std::int32_t row) {
    if (row == 3 || row == 4)
        report_error(__FILE__, __LINE__, "parameter definitions of row %d have no handler", row);
}

nodes_inner::dispatch_choice nodes_inner::parameter_handler_choice(
    const persistent_object* definition) {
    if (definition == nullptr) return {CHOSE_NONE, 0};
    const std::int32_t row = parameter_definition_row_of(definition->class_id);
    parameter_row_refused(row);
    if (row == 1 || row == 2 || row == 5 || row == 6) return {row, 0};
    return {CHOSE_DEFAULT, 0};
}

nodes_inner::dispatch_choice nodes_inner::parameter_evaluator_choice(
    const persistent_object* node) {
    if (parameter_node_class() != CLASS_NONE) object_assert_class(node, parameter_node_class());
    const persistent_object* definition = object_at(object_word(node, PARAMETER_NODE_DEFINITION));
    if (definition == nullptr) return {CHOSE_NONE, 0};
    const std::int32_t row = parameter_definition_row_of(definition->class_id);
    parameter_row_refused(row);
    if (row == 1 || row == 2 || row == 5) return {row, 0};
    return {CHOSE_DEFAULT, 0};
}

// The class of a relation record's target decides its handlers, by the target's row.
static bool relation_target_is_d(std::int32_t row) {
    return row >= RELATION_TARGET_D_FIRST && row < RELATION_TARGET_E_FIRST;
}
static const persistent_object* relation_record_target(const persistent_object* record) {
    if (relation_record_class() != CLASS_NONE) object_assert_class(record, relation_record_class());
    return object_at(object_word(record, RELATION_RECORD_TARGET));
}

nodes_inner::dispatch_choice nodes_inner::reference_handler_a_choice(
    const persistent_object* target) {
    if (target == nullptr) return {CHOSE_DEFAULT, 0};
    const std::int32_t row = relation_target_row_of(target->class_id);
    if (row == RELATION_TARGET_A || row == RELATION_TARGET_B || row == RELATION_TARGET_C)
        return {row, 0};
    if (relation_target_is_d(row)) return {RELATION_TARGET_D_FIRST, 0};
    return {CHOSE_DEFAULT, 0};
}

nodes_inner::dispatch_choice nodes_inner::reference_handler_b_choice(
    const persistent_object* record) {
    const persistent_object* target = relation_record_target(record);
    if (target == nullptr) return {CHOSE_NONE, 0};
    const std::int32_t row = relation_target_row_of(target->class_id);
    if (row == RELATION_TARGET_A || row == RELATION_TARGET_B) return {row, 0};
    return {CHOSE_DEFAULT, 0};
}

nodes_inner::dispatch_choice nodes_inner::relation_kind_choice(const persistent_object* record) {
    const persistent_object* target = relation_record_target(record);
    if (target == nullptr) return {CHOSE_DEFAULT, 0};
    const std::int32_t row = relation_target_row_of(target->class_id);
    if (row == RELATION_TARGET_C) return {row, 0};
    if (relation_target_is_d(row)) return {RELATION_TARGET_D_FIRST, 0};
    if (row >= RELATION_TARGET_E_FIRST && row < RELATION_TARGET_F)
        return {RELATION_TARGET_E_FIRST, 0};
    return {CHOSE_DEFAULT, 0};
}

// A node without definition, the inert classes and every class that no row claims get the
// members that make and declare nothing; a kind's own choice names the least routine of its
// role until the feature modules bind their own; a choice of none answers null.
static bool chose_nothing(nodes_inner::dispatch_choice choice) {
    return choice.row == nodes_inner::CHOSE_DEFAULT ||
           choice.row == nodes_inner::CHOSE_WITHOUT_DEFINITION;
}
node_create_fn definition_create_handler_get(const persistent_object* definition, char variant) {
    // Every class derived from the solid features' definition class makes its body in the engine.
    if (definition != nullptr && class_is_solid_feature(definition->class_id) != 0)
        return solid_feature_create;
    // A curve feature sweeps or turns its profile through the curve services.
    if (definition != nullptr && class_is_profile_sweep_def(definition->class_id))
        return profile_sweep_handler;
    // The classes that their class modules define are found by name.
    if (const node_create_fn member = creation_member_by_class(definition)) return member;
    const nodes_inner::dispatch_choice choice =
        nodes_inner::definition_create_choice(definition, variant);
    if (chose_nothing(choice)) return creation_handler_none;
    // Side codes 44 and 45 choose the normal offset's handler, 32 and 33 the extreme angle's.
    if (choice.row == 25)
        return choice.variant == ',' ? normal_offset_handler_b : normal_offset_handler_c;
    if (choice.row == 27)
        return choice.variant == ' ' ? extreme_angle_handler_a : extreme_angle_handler_b;
    if (choice.row == nodes_inner::CHOSE_RELATION)
        return relation_creation_handler_get(definition->class_id);
    return feature_create_nothing;
}
node_refresh_fn definition_refresh_handler_get() {
    return node_refresh;
}
node_evaluate_fn definition_evaluator_get(const persistent_object* node) {
    const nodes_inner::dispatch_choice choice = nodes_inner::definition_evaluator_choice(node);
    // The classes that their class modules define are found by name.
    if (chose_nothing(choice)) {
        const node_evaluate_fn member = evaluator_member_by_class(node);
        return member != nullptr ? member : evaluator_declare_none;
    }
    // Rows 25 and 27 are the definitions whose creation side codes choose between two handlers:
    // the normal offset (44, 45) and the extreme angle (32, 33).
    if (choice.row == DEFINITION_ROW_REFERENCED_NODE) return referenced_node_declare;
    if (choice.row == DEFINITION_ROW_SOLID_FEATURE) return solid_feature_evaluate;
    if (choice.row == 25) return normal_offset_b_declare;
    if (choice.row == 27) return extreme_angle_declare;
    if (choice.row == nodes_inner::CHOSE_RELATION) {
        const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
        return definition->class_id == relation_definition_class("relation_def_14")
                   ? relation_def_14_declare
                   : frame_angle_declare;
    }
    return feature_evaluate_nothing;
}
// Rows 12 to 14 fill their work record through the first member, every other node through the
// second; both fill it under the node's placement.
node_evaluate2_fn definition_evaluator2_get(const persistent_object* node) {
    if (nodes_inner::definition_evaluator2_choice(node).row == 12) return node_result_build_a;
    return node_result_build_b;
}
// The pruning of back-links: the pair definitions prune the pairs their child links name, the
// first normal offset its child and two-ended links; the set is not filled.
node_collect_fn definition_children_collector_get(const persistent_object* node) {
    (void)nodes_inner::definition_children_choice(node);
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return feature_collect_nothing;
    const char* name = class_name(definition->class_id);
    if (std::strcmp(name, "centre_value_def") == 0 || std::strcmp(name, "edge_pair_def") == 0)
        return [](persistent_object* pruned, persistent_object*) {
            (void)node_backlinks_prune_pairs(pruned);
        };
    if (std::strcmp(name, "normal_offset_def_a") == 0)
        return [](persistent_object* pruned, persistent_object*) {
            node_backlinks_prune_offset(pruned);
        };
    return feature_collect_nothing;
}
// The type-name rows come first: a node that refers only through its relation records, one that
// refers to the node it owns, and (with a definition) one that collects the links carrying
// relations; the rows of the definition classes follow.
node_collect_fn definition_references_collector_get(const persistent_object* node) {
    const char* type_name = node_type_name_get(node);
    if (fixed_text_is(type_name, type_name_relations_only)) return node_refs_relations;
    if (fixed_text_is(type_name, type_name_owned_ref)) return node_refs_owned;
    if (object_word(node, NODE_DEFINITION) != 0 &&
        fixed_text_within(type_name, type_text_link_collector))
        return node_refs_relation_links;
    if (fixed_text_is(type_name, type_name_inert)) return node_refs_none;
    if (const node_collector_fn by_class = node_collector_by_class(node)) return by_class;
    (void)nodes_inner::definition_references_choice(node);
    return feature_collect_nothing;
}
static node_value_fn value_routine(nodes_inner::dispatch_choice choice) {
    return choice.row == nodes_inner::CHOSE_NONE ? nullptr : feature_value_nothing;
}
node_value_fn parameter_handler_get(const persistent_object* definition) {
    return value_routine(nodes_inner::parameter_handler_choice(definition));
}
// The projected (row 1), vector (row 2) and scalar (row 5) definitions have evaluators of their
// own.
node_value_fn parameter_evaluator_get(const persistent_object* node) {
    const nodes_inner::dispatch_choice choice = nodes_inner::parameter_evaluator_choice(node);
    switch (choice.row) {
        case 1:
            return parameter_eval_projected;
        case 2:
            return parameter_eval_vector;
        case 5:
            return parameter_eval_scalar;
        default:
            return value_routine(choice);
    }
}
// The handlers of relation records by the row of their reference's kind: the rows that the
// choices name get their kind's handler, every other the one that does nothing.
node_value_fn reference_handler_a_get(const persistent_object* target) {
    switch (nodes_inner::reference_handler_a_choice(target).row) {
        case RELATION_TARGET_A:
            return quad_reference_place;
        case RELATION_TARGET_B:
            return septet_reference_place;
        case RELATION_TARGET_C:
            return part_reference_create;
        case RELATION_TARGET_D_FIRST:
            return located_reference_create;
        default:
            return reference_create_none;
    }
}
node_value_fn reference_handler_b_get(const persistent_object* record) {
    switch (nodes_inner::reference_handler_b_choice(record).row) {
        case nodes_inner::CHOSE_NONE:
            return nullptr;
        case RELATION_TARGET_A:
            return quad_reference_replace;
        case RELATION_TARGET_B:
            return septet_reference_replace;
        default:
            return reference_update_none;
    }
}
node_value_fn relation_kind_handler_get(const persistent_object* record) {
    switch (nodes_inner::relation_kind_choice(record).row) {
        case RELATION_TARGET_C:
            return part_reference_remove;
        case RELATION_TARGET_D_FIRST:
            return located_reference_remove;
        case RELATION_TARGET_E_FIRST:
            return plain_reference_remove;
        default:
            return relation_remove_none;
    }
}

// ---- Inputs
// --------------------------------------------------------------------------------------
std::int32_t definition_flatten(const persistent_object* node, std::uint32_t** array_out) {
    *array_out = nullptr;
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return 0;
    const std::int32_t row = input_row_of(definition->class_id);
    std::int32_t count = 0;
    inputs_for_each(definition, row, [&](std::int32_t, std::int32_t) { ++count; });
    if (count == 0) return 0;
    auto* array = static_cast<std::uint32_t*>(
        mem_alloc(count * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::int32_t at = 0;
    inputs_for_each(definition, row, [&](std::int32_t w, std::int32_t element) {
        array[at++] = element < 0 ? object_word(definition, w)
                                  : value_block_elements(block_of(definition, w))[element];
    });
    *array_out = array;
    return count;
}

void definition_restore(persistent_object* node, const std::uint32_t* values) {
    persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return;
    const std::int32_t row = input_row_of(definition->class_id);
    if (row == 63) {
        if (values[0] != 0) object_word_set(definition, ROW_63_CLEARED_BY_FIRST, 0);
        if (values[1] != 0) object_word_set(definition, ROW_63_CLEARED_BY_SECOND, 0);
    }
    std::int32_t at = 0;
    inputs_for_each(definition, row, [&](std::int32_t w, std::int32_t element) {
        const std::uint32_t value = values[at++];
        if (element >= 0) {
            persistent_object* block = block_of(definition, w);
            object_barrier(block);
            value_block_elements(block)[element] = value;
        } else if (!(row == 63 && w == ROW_63_UNWRITTEN)) {
            object_word_set(definition, w, value);
        }
    });
}
