// The steps that bring the nodes of a model restored from an older layout to the current one:
// the feature words patterns no longer keep cleared, the instances of patterns numbered by their
// place in the pattern, the identities of instances taken from the patterns they belong to, the
// identity values of instances cleared, and the group heads tied to the groups they head.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "model/nodes/regeneration.h"
#include "model/rebuild/node_order.h"
#include "objdb/model_records.h"
#include "objdb/typed_accessors.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// The definition words that rows of patterns and tables of patterns kept for the feature they
// were made by, and which the current layout takes from the pattern's own parameters.
constexpr std::int32_t ROW_FEATURE_WORD_FIRST = 2;
constexpr std::int32_t ROW_FEATURE_WORD_LAST = 7;
constexpr std::int32_t TABLE_FEATURE_WORD_FIRST = 8;
constexpr std::int32_t TABLE_FEATURE_WORD_LAST = 14;
// The definition words of the parameter objects that hold a row pattern's counts (rows, then
// columns) and a table pattern's row count.
constexpr std::int32_t ROW_COUNT_WORD = 1;
constexpr std::int32_t ROW_COLUMN_COUNT_WORD = 2;
constexpr std::int32_t TABLE_COUNT_WORD = 8;

std::vector<persistent_object*> upgrade_model_nodes(persistent_object* model) {
    std::vector<persistent_object*> nodes;
    for (persistent_object* node = object_at(object_word(model, MODEL_RECORD_FIRST_NODE));
         node != nullptr; node = object_at(object_word(node, MODEL_NODE_NEXT)))
        nodes.push_back(node);
    return nodes;
}

persistent_object* upgrade_definition(const persistent_object* node) {
    return object_ref(node, NODE_DEFINITION);
}

void upgrade_words_clear(persistent_object* definition, std::int32_t first, std::int32_t last) {
    if (definition == nullptr) return;
    object_barrier(definition);
    for (std::int32_t word = first; word <= last; ++word) object_word_set(definition, word, 0);
}

// The integer part of the value of the parameter object in the definition word; 0 when none.
std::int32_t upgrade_count_of(const persistent_object* definition, std::int32_t word) {
    const persistent_object* parameter =
        definition == nullptr ? nullptr : object_ref(definition, word);
    if (parameter == nullptr) return 0;
    const double value = param_value_get(parameter);
    return std::isfinite(value) ? static_cast<std::int32_t>(value) : 0;
}

std::vector<persistent_object*> upgrade_instances_of(const persistent_object* node) {
    std::vector<persistent_object*> instances;
    const std::uint32_t cell = object_word(node, MODEL_NODE_INSTANCES);
    node_list_each(&cell, [&](persistent_object* instance) {
        if (instance != nullptr) instances.push_back(instance);
    });
    return instances;
}

// Numbers the instances in row order over the rows and columns; the first place is left out when
// the pattern's reference is itself an instance (that place is the reference's own).
void upgrade_instances_number(persistent_object* node, std::int32_t rows, std::int32_t columns) {
    const std::vector<persistent_object*> instances = upgrade_instances_of(node);
    const bool skip_first = node_type_is_t8(object_ref(node, MODEL_NODE_REFERENCE));
    std::size_t next = 0;
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column) {
            if (row == 0 && column == 0 && skip_first) continue;
            if (next == instances.size()) return;
            node_t8_position_set(instances[next++], row, column);
        }
}

}  // namespace

void upgrade_clear_feature_words(persistent_object* model) {
    for (persistent_object* node : upgrade_model_nodes(model)) {
        if (node_type_is_t11(node))
            upgrade_words_clear(upgrade_definition(node), ROW_FEATURE_WORD_FIRST,
                                ROW_FEATURE_WORD_LAST);
        else if (node_type_is_t13(node))
            upgrade_words_clear(upgrade_definition(node), TABLE_FEATURE_WORD_FIRST,
                                TABLE_FEATURE_WORD_LAST);
    }
}

void upgrade_renumber_items(persistent_object* model) {
    for (persistent_object* node : upgrade_model_nodes(model)) {
        if (node_type_is_t14(node)) {
            std::int32_t position = 0;
            for (persistent_object* instance : upgrade_instances_of(node))
                node_t8_position_set(instance, position++, 0);
        } else if (node_type_is_t11(node)) {
            const persistent_object* definition = upgrade_definition(node);
            upgrade_instances_number(node, upgrade_count_of(definition, ROW_COUNT_WORD),
                                     upgrade_count_of(definition, ROW_COLUMN_COUNT_WORD));
        } else if (node_type_is_t13(node)) {
            upgrade_instances_number(
                node, upgrade_count_of(upgrade_definition(node), TABLE_COUNT_WORD), 1);
        }
    }
}

void upgrade_identity_values(persistent_object* model) {
    std::vector<std::pair<std::int32_t, persistent_object*>> patterns;  // identity, node
    for (persistent_object* node : upgrade_model_nodes(model)) {
        if (!object_type_is_t11_t13_t14(node)) continue;
        const auto identity = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
        if (identity == 0)
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                              "pattern node %u has no identity", object_id(node));
        patterns.emplace_back(identity, node);
    }
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t first = 0; first < patterns.size();) {
        std::size_t end = first;
        std::vector<persistent_object*> run;
        while (end < patterns.size() && patterns[end].first == patterns[first].first)
            run.push_back(patterns[end++].second);
        persistent_object** nodes = nullptr;
        std::int32_t* values = nullptr;
        std::int32_t count = 0;
        object_reference_values(patterns[first].first, &nodes, &values, &count);
        for (std::int32_t k = 0; k < count; ++k) {
            persistent_object* instance = nodes[k];
            if (!node_type_is_t8(instance)) continue;
            const persistent_object* definition = upgrade_definition(instance);
            const persistent_object* pattern =
                definition == nullptr ? nullptr : object_ref(definition, T8_DEFINITION_REFERENCE);
            if (std::find(run.begin(), run.end(), pattern) == run.end()) continue;
            object_barrier(instance);
            object_word_set(instance, MODEL_NODE_IDENTITY_TAG,
                            static_cast<std::uint32_t>(values[k]));
        }
        mem_free(nodes);
        mem_free(values);
        first = end;
    }
}

void upgrade_identity_value_reset(persistent_object* model) {
    for (persistent_object* node : upgrade_model_nodes(model)) {
        if (!node_type_is_t8(node)) continue;
        const auto identity = static_cast<std::int32_t>(object_word(node, MODEL_NODE_IDENTITY_TAG));
        if (identity == 0) continue;
        const std::int32_t definition = node_attribute_definition(NODE_ATTRIBUTE_IDENTITY_VALUE);
        std::int32_t status = 0;
        node_attribute_drop(identity, definition, &status);
        if (status != 0) (void)check_kernel_status(&status);
        const std::int32_t none = 0;
        node_attr_set_raw(identity, definition, &none, 1, &status);
        if (status != 0) (void)check_kernel_status(&status);
    }
}

void upgrade_group_heads(persistent_object* model) {
    persistent_object* newest = object_at(object_word(model, MODEL_RECORD_NUMBERED));
    for (persistent_object* item = newest; item != nullptr;
         item = object_at(object_word(item, ITEM_NEXT))) {
        const std::uint32_t members = object_word(item, NUMBERED_MEMBER_SET);
        if (members == 0) continue;
        persistent_object** array = nullptr;
        std::int32_t count = 0;
        objset_to_array(object_at(members), &count, &array);
        for (std::int32_t k = 0; k < count; ++k) {
            object_barrier(array[k]);
            object_word_set(array[k], NODE_GROUP_OWNER, object_id(item));
        }
        mem_free(array);
    }
    upgrade_group_heads_link(model);
    if (newest != nullptr) {
        object_barrier(model);
        object_word_set(model, MODEL_RECORD_CURRENT_OBJECT, object_id(newest));
    }
}

void upgrade_group_heads_link(persistent_object* model) {
    for (persistent_object* node : upgrade_model_nodes(model)) {
        if (node_type_is_t4(node) == 0) continue;
        persistent_object* group = nullptr;
        node_definition_group_get(node, &group);
        if (group == nullptr) {
            // A head without a body has no group to find, and one without a definition record
            // no word to keep it in (a model of the current version restores such heads as they
            // were saved).
            const auto result = static_cast<std::int32_t>(object_word(node, MODEL_NODE_RESULT));
            if (result == 0 || object_word(node, NODE_DEFINITION) == 0) continue;
            model_find_numbered_item(result, &group);
            if (group == nullptr) continue;
            node_definition_group_set(node, group);
        }
        object_related_add(group, node);
    }
}

// The record step of the restore of models stored by versions up to 20: the upgrade hooks above
// run from the rows of the model upgrade, once per restore, so this step only checks that the
// handle names a model record (the generic error for none, OBJECT_WRONG_CLASS for another
// object).
void model_record_upgrade_20(std::uint32_t model_record) {
    persistent_object* model = model_record_of_handle(model_record);
    if (model == nullptr)
        report_error(__FILE__, __LINE__,
                     "the upgrade of versions up to 20 was given no model record");
    (void)model_handle_checked(model);
}
