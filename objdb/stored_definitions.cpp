// The definitions of converted nodes and parameter nodes: each queued record names its kind by a
// text of the model part; the kind names are aliases of rows of the definition schema (and of the
// parameter definitions for parameter nodes), and each kind takes its values from fixed words of
// the record, every value's companion flag saying whether it names an expression.
#include <cstring>
#include <string>
#include <string_view>

#include "model/nodes/nodes.h"
#include "objdb/model_records.h"
#include "objdb/stored_records.h"
#include "objdb/stored_records_inner.h"
#include "runtime/report.h"

using namespace stored_inner;

namespace {

// A run of values of a kind: `count` values from record word `first`, the flag of each `flag_gap`
// words further on (0: no flags; the run's deferred kind then holds for every value).
struct StoredDefinitionValues {
    std::int32_t first;
    std::int32_t count;
    std::int32_t flag_gap;
    std::int32_t kind;  // the deferred kind without flags
};

enum class StoredDefinitionAction : std::int32_t { values, empty, clear };

struct StoredDefinitionKind {
    std::string_view name;
    std::int32_t row;  // of the definition schema (node kinds) or the parameter definitions
    StoredDefinitionAction action;
    StoredDefinitionValues runs[11];
};

constexpr std::int32_t STORED_NODE_KINDS = 34;
constexpr std::int32_t STORED_ITEM_KINDS = 5;
// The words of the node records: the text of the kind name, the switch of the referenced node's
// values and the two reference words of that kind.
constexpr std::int32_t STORED_NODE_NAME_WORD = 5;
constexpr std::int32_t STORED_ITEM_NAME_WORD = 0;
constexpr std::int32_t STORED_REFERENCED_SWITCH_WORD = 22;
constexpr std::int32_t STORED_REFERENCED_MATRIX_WORD = 35;
constexpr std::int32_t STORED_REFERENCED_TARGET_WORD = 36;
constexpr std::int32_t STORED_REFERENCED_MATRIX_SLOT = 6;

// The kinds that keep two groups of three values from word 23, their flags 25 words further on.
constexpr StoredDefinitionKind stored_two_groups(std::string_view name, std::int32_t row) {
    return {name, row, StoredDefinitionAction::values, {{23, 3, 25, 4}, {26, 3, 25, 4}}};
}

constexpr StoredDefinitionKind STORED_NODE_DEFINITION_KINDS[STORED_NODE_KINDS] = {
    {"datum",
     1,
     StoredDefinitionAction::values,
     {{23, 3, 18, 4},
      {26, 3, 18, 4},
      {29, 3, 18, 4},
      {32, 3, 18, 4},
      {35, 3, 18, 4},
      {38, 3, 18, 4}}},
    stored_two_groups("protrude", 2),
    stored_two_groups("hole", 3),
    stored_two_groups("round", 4),
    stored_two_groups("fillet", 5),
    {"plane",
     6,
     StoredDefinitionAction::values,
     {{23, 1, 25, 4},
      {24, 1, 25, 4},
      {40, 1, 25, 4},
      {41, 1, 25, 4},
      {25, 3, 25, 4},
      {28, 3, 25, 4},
      {31, 3, 25, 4},
      {34, 3, 25, 4},
      {37, 3, 25, 4},
      {42, 3, 25, 4},
      {45, 3, 25, 4}}},
    stored_two_groups("shell", 7),
    stored_two_groups("axis", 8),
    stored_two_groups("revolve_cut", 9),
    stored_two_groups("sweep_form", 10),
    stored_two_groups("blend_form", 11),
    stored_two_groups("datum_point", 12),
    stored_two_groups("datum_curve_pts", 13),
    stored_two_groups("rib_form", 14),
    stored_two_groups("cut_form", 15),
    stored_two_groups("slot_form", 16),
    stored_two_groups("flange_row", 17),
    stored_two_groups("coord_frame", 18),
    stored_two_groups("offset_plane", 19),
    stored_two_groups("tube_form", 20),
    stored_two_groups("surface_patch", 21),
    stored_two_groups("thread", 22),
    stored_two_groups("spring", 23),
    stored_two_groups("merged_surface", 24),
    stored_two_groups("draft", 25),
    stored_two_groups("section", 26),
    stored_two_groups("tweak", 27),
    stored_two_groups("copy_member", 28),
    stored_two_groups("pattern_table", 29),
    {"ref_node",
     DEFINITION_ROW_REFERENCED_NODE,
     StoredDefinitionAction::values,
     {{23, 3, 6, 4}, {26, 3, 6, 4}}},
    {"void", 31, StoredDefinitionAction::empty, {}},
    {"none", 0, StoredDefinitionAction::clear, {}},
    {"removed_entry", 0, StoredDefinitionAction::clear, {}},
    {"cleared_record", 0, StoredDefinitionAction::clear, {}},
};

constexpr StoredDefinitionKind STORED_ITEM_DEFINITION_KINDS[STORED_ITEM_KINDS] = {
    {"point_pair", 1, StoredDefinitionAction::values, {{12, 3, 0, STORED_EXPRESSION}}},
    {"value_span",
     2,
     StoredDefinitionAction::values,
     {{12, 3, 0, STORED_EXPRESSION}, {15, 3, 0, STORED_EXPRESSION}}},
    {"constant", 3, StoredDefinitionAction::values, {{12, 1, 0, STORED_PLAIN}}},
    {"vector_range",
     2,
     StoredDefinitionAction::values,
     {{12, 3, 0, STORED_EXPRESSION}, {15, 3, 0, STORED_EXPRESSION}}},
    {"scalar_expr", 5, StoredDefinitionAction::values, {{12, 1, 0, STORED_EXPRESSION}}},
};

// The lengths of the names in the order they are tested: records of older releases are told
// apart by them, so they stay as they are.
constexpr std::int32_t STORED_NODE_NAME_LENGTHS[STORED_NODE_KINDS] = {
    5,  8,  4, 5,  6, 5, 5,  4, 11, 10, 10, 11, 15, 8, 8, 9,  10,
    11, 12, 9, 13, 6, 6, 14, 5, 7,  5,  11, 13, 8,  4, 4, 13, 14};
constexpr std::int32_t STORED_ITEM_NAME_LENGTHS[STORED_ITEM_KINDS] = {10, 10, 8, 12, 11};
constexpr bool stored_names_have_lengths() {
    for (std::int32_t k = 0; k < STORED_NODE_KINDS; ++k)
        if (static_cast<std::int32_t>(STORED_NODE_DEFINITION_KINDS[k].name.size()) !=
            STORED_NODE_NAME_LENGTHS[k])
            return false;
    for (std::int32_t k = 0; k < STORED_ITEM_KINDS; ++k)
        if (static_cast<std::int32_t>(STORED_ITEM_DEFINITION_KINDS[k].name.size()) !=
            STORED_ITEM_NAME_LENGTHS[k])
            return false;
    return true;
}
static_assert(stored_names_have_lengths());

const StoredDefinitionKind* stored_definition_kind_find(const StoredDefinitionKind* kinds,
                                                        std::int32_t count,
                                                        const std::string& name) {
    for (std::int32_t k = 0; k < count; ++k)
        if (kinds[k].name == name) return &kinds[k];
    return nullptr;
}

std::int32_t stored_record_word(const StoredDefinition& record, std::int32_t at) {
    if (at < 0 || at >= static_cast<std::int32_t>(record.words.size()))
        misfit("a definition word past its record", at);
    return record.words[static_cast<std::size_t>(at)];
}

// Sets the definition's words from the record's runs: word after word from 0, as far as the
// definition has words.
void stored_definition_values_set(persistent_object* definition, const StoredDefinitionKind& kind,
                                  const StoredDefinition& record) {
    std::int32_t slot = 0;
    const auto words = static_cast<std::int32_t>(definition->word_count);
    for (const StoredDefinitionValues& run : kind.runs) {
        if (run.count == 0) break;
        for (std::int32_t k = 0; k < run.count && slot < words; ++k, ++slot) {
            const std::int32_t value = stored_record_word(record, run.first + k);
            std::int32_t deferred = run.kind;
            if (run.flag_gap != 0)
                deferred = stored_record_word(record, run.first + k + run.flag_gap) == 1
                               ? STORED_EXPRESSION
                               : STORED_OBJECT;
            if (deferred == STORED_PLAIN) {
                object_word_set(definition, slot, static_cast<std::uint32_t>(value));
                continue;
            }
            attribute_set_typed(definition, slot, &value, 0, deferred);
        }
    }
}

void stored_definition_convert(StoredDefinition& record) {
    if (record.flag != STORED_DEFINITION_NODE && record.flag != STORED_DEFINITION_ITEM)
        misfit("a definition flag", record.flag);
    persistent_object* owner = object_at_checked(record.object);
    if (owner == nullptr) return;
    const bool node = record.flag == STORED_DEFINITION_NODE;
    const std::int32_t name_word =
        stored_record_word(record, node ? STORED_NODE_NAME_WORD : STORED_ITEM_NAME_WORD);
    const auto& texts = stored_state().parts[0].texts;
    const auto text = texts.find(name_word);
    if (text == texts.end()) misfit("a definition without its kind name", name_word);
    const StoredDefinitionKind* kind =
        node ? stored_definition_kind_find(STORED_NODE_DEFINITION_KINDS, STORED_NODE_KINDS,
                                           text->second)
             : stored_definition_kind_find(STORED_ITEM_DEFINITION_KINDS, STORED_ITEM_KINDS,
                                           text->second);
    if (kind == nullptr) misfit("a definition kind name", name_word);
    const std::int32_t definition_word = node ? NODE_DEFINITION : PARAMETER_NODE_DEFINITION;
    if (kind->action == StoredDefinitionAction::clear) {
        object_word_set(owner, definition_word, 0);
        return;
    }
    persistent_object* definition =
        object_create(node ? definition_class(kind->row) : parameter_definition_class(kind->row));
    object_word_set(owner, definition_word, object_id(definition));
    if (kind->action == StoredDefinitionAction::empty) return;
    if (node && kind->row == DEFINITION_ROW_REFERENCED_NODE) {
        // A referenced node without its own values: the first group cleared, every value plain.
        if (stored_record_word(record, STORED_REFERENCED_SWITCH_WORD) == 0)
            for (std::int32_t k = 0; k < 6; ++k) {
                record.words[static_cast<std::size_t>(23 + k)] = 0;
                record.words[static_cast<std::size_t>(29 + k)] = 1;
            }
        const std::int32_t matrix = stored_record_word(record, STORED_REFERENCED_MATRIX_WORD);
        stored_defer(definition, STORED_REFERENCED_MATRIX_SLOT, STORED_MATRIX, matrix, -1, 0);
        const std::int32_t target = stored_record_word(record, STORED_REFERENCED_TARGET_WORD);
        stored_defer(definition, REFERENCED_NODE_TARGET, STORED_OBJECT, target, -1, 0);
    }
    stored_definition_values_set(definition, *kind, record);
}

}  // namespace

void stored_definitions_convert() {
    auto& queue = stored_state().definitions;
    for (auto record = queue.rbegin(); record != queue.rend(); ++record)
        stored_definition_convert(*record);
}
