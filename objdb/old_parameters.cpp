// The batch of an upgrade's old parameter definitions (old_parameters.h).
#include "objdb/old_parameters.h"

#include <cstring>

#include "model/nodes/expressions.h"
#include "objdb/containers.h"
#include "objdb/item_batches.h"
#include "objdb/model_records.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

// Turns old parameter definitions into items of a container by submitting the whole list as one
// batch, repairing the texts that failed and submitting again. old_parameter_batch drives the
// rounds and sorts the failures by code; what is not blocked, a taken name or a division goes to
// old_parameter_text_rebuild, which works from the old parameter's node. The number of failures
// has to fall from round to round, which bounds the loop.
bool old_parameter_name_taken(const char* name, std::uint32_t container) {
    persistent_object* record = container_by_id(container);
    return record != nullptr && item_find(record, name) != nullptr;
}

std::string old_parameter_value_text(persistent_object* parameter) {
    const double value = expression_value_get(parameter);
    // format_two_values takes the double as two 32-bit words, so its eight bytes are copied over
    // unchanged; converting to an integer would lose the fraction.
    std::uint32_t words[2] = {};
    std::memcpy(words, &value, sizeof value);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(words[0], words[1], text);
    return text;
}

// The text rebuilt from the old parameter's own relation text; false when the round cannot be
// repaired by it, drop set when the entry goes.
bool old_parameter_text_rebuild(std::uint32_t container_id, message_code code,
                                old_parameter_entry* entry, bool* drop) {
    persistent_object* parameter = entry->parameter;
    // Without a named expression node there is nothing to rebuild from, and false makes the caller
    // treat the entry as beyond repair.
    if (parameter == nullptr || expression_operator_get(parameter) != EXPR_NAMED) return false;
    std::int32_t error = 0;
    const char* own = parameter_text_get(parameter, &error);
    if (own == nullptr || error != 0) return false;
    const std::string old_text = own;
    const std::size_t equals = old_text.find('=');
    // With "#len = 5" the name is "#len" after trimming and the right side " 5". Without an equals
    // sign find gives npos, so substr takes the whole text as the name and the right side is the
    // parameter's current value.
    std::string name = old_text.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string right = equals != std::string::npos ? old_text.substr(equals + 1)
                                                          : old_parameter_value_text(parameter);
    if (old_text.find('#') != std::string::npos) {
        const std::string unique =
            unique_name_make(name.c_str(), container_id, old_parameter_name_taken);
        // A '#' still in the made name gets the entry dropped; true is returned because leaving it
        // out counts as a repair.
        if (unique.find('#') != std::string::npos) {
            msg_printf("The old parameter %s is dropped\n", old_text.c_str());
            *drop = true;
            return true;
        }
        msg_printf("The old parameter %s is named %s\n", old_text.c_str(), unique.c_str());
        entry->text = relation_text_join(unique.c_str(), right.c_str());
        return true;
    }
    entry->text = relation_text_join(old_text.c_str(), old_parameter_value_text(parameter).c_str());
    msg_printf("Code %d: the old parameter %s becomes %s\n", code, old_text.c_str(),
               entry->text.c_str());
    return true;
}

}  // namespace

void old_parameter_batch(std::uint32_t container_id, std::vector<old_parameter_entry>* entries) {
    // One more than the entries, so the first round passes even when every one fails: with 3
    // entries the limit is 4, and after 3 failures the next round may have 2 at most.
    std::size_t previous = entries->size() + 1;
    for (;;) {
        std::vector<const char*> texts;
        // These pointers reach into the entries' own strings, so they are collected anew each
        // round, after repairs have changed the texts or the list.
        for (const old_parameter_entry& entry : *entries) texts.push_back(entry.text.c_str());
        const auto count = static_cast<std::int32_t>(texts.size());
        std::vector<persistent_object*> items(texts.size(), nullptr);
        std::int32_t failed = 0;
        std::int32_t* codes = nullptr;
        items_define_batch(container_id, count, texts.data(), items.data(), &failed, &codes);
        if (failed == 0) {
            for (std::size_t at = 0; at < entries->size(); ++at) {
                old_parameter_entry& entry = (*entries)[at];
                entry.item = items[at];
                if (entry.mark != 0 && entry.item != nullptr)
                    object_word_set(entry.item, ITEM_FLAGS,
                                    object_word(entry.item, ITEM_FLAGS) | ITEM_FLAG_MARK);
            }
            mem_free(codes);
            return;
        }
        std::size_t failures = 0;
        const old_parameter_entry* unfixable = nullptr;  // the first round stopper
        message_code unfixable_code = 0;
        const old_parameter_entry* last_failed = nullptr;
        message_code last_code = 0;
        // Entries are flagged here and removed later, as erasing one now would shift the indexes
        // shared with codes and upset the pointers kept for the report.
        std::vector<bool> dropped(entries->size(), false);
        for (std::size_t at = 0; at < entries->size(); ++at) {
            const message_code code = codes[at];
            if (code == 0) continue;
            ++failures;
            old_parameter_entry& entry = (*entries)[at];
            last_failed = &entry;
            last_code = code;
            // Counted as a failure but left unchanged: if "area = len * ratio" waits for ratio, a
            // later round can define it once ratio is repaired.
            if (code == ITEM_BATCH_BLOCKED) continue;  // it waits for another
            if (code == ITEM_NAME_TAKEN) {
                dropped[at] = true;
                continue;
            }
            if (code == RELATION_DIVISION) {
                std::string name;
                std::string right;
                statement_split(entry.text.c_str(), &name, &right);
                if (name.empty()) {
                    if (unfixable == nullptr) {
                        unfixable = &entry;
                        unfixable_code = code;
                    }
                    continue;
                }
                msg_printf("The old parameter %s takes a fixed value\n", entry.text.c_str());
                entry.text = relation_text_join(name.c_str(), OLD_PARAMETER_FIXED_VALUE);
                continue;
            }
            bool drop = false;
            if (!old_parameter_text_rebuild(container_id, code, &entry, &drop)) {
                if (unfixable == nullptr) {
                    unfixable = &entry;
                    unfixable_code = code;
                }
                continue;
            }
            dropped[at] = drop;
        }
        // Freed ahead of the report, which ends the upgrade.
        mem_free(codes);
        if (unfixable != nullptr || failures >= previous) {
            const old_parameter_entry* shown = unfixable != nullptr ? unfixable : last_failed;
            report_error(__FILE__, __LINE__,
                         "the old parameters cannot be converted: %zu failed, code %d, %s",
                         failures, unfixable != nullptr ? unfixable_code : last_code,
                         shown->text.c_str());
        }
        previous = failures;
        // The order is kept, since the earlier of two definitions of a name is the one that wins.
        std::vector<old_parameter_entry> kept;
        for (std::size_t at = 0; at < entries->size(); ++at)
            if (!dropped[at]) kept.push_back((*entries)[at]);
        entries->swap(kept);
    }
}
