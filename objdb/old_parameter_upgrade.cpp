// The conversion of old parameter records into items (old_parameter_upgrade.h).
#include "objdb/old_parameter_upgrade.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "archive/format.h"
#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/object_errors.h"
#include "objdb/startup.h"
#include "objdb/old_parameters.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/old_version_step.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {

// The class ids of the old layout, looked up once and kept for the life of the process. CLASS_NONE
// stands for not yet looked up.
constinit struct {
    class_id table = CLASS_NONE;
    class_id entry = CLASS_NONE;
} old_layout;

// Sets entry before table because table is the guard: once it differs from CLASS_NONE, both ids
// are set. Swapping the two assignments would break that if the second lookup did not complete.
void old_layout_classes_ensure() {
    if (old_layout.table != CLASS_NONE) return;
    old_layout.entry = objdb_inner::class_ensure("old_parameter_table_entry", CLASS_NONE,
                                                 OLD_ENTRY_WORDS, OLD_ENTRY_NEXT, 2);
    // The last two arguments cover both words of an entry, which hold objects, but just word 0 of
    // a table, since word 1 is a plain count.
    old_layout.table = objdb_inner::class_ensure("old_parameter_table", CLASS_NONE, OLD_TABLE_WORDS,
                                                 OLD_TABLE_FIRST, 1);
}

// Reads the stored value without evaluating the expression. Any type other than EXPR_REAL is read
// through the integer getter and widened.
double parameter_value_of(const persistent_object* parameter) {
    return expression_value_type_get(parameter) == EXPR_REAL
               ? expression_real_get(parameter)
               : static_cast<double>(expression_integer_get(parameter));
}

// Prints a value in the item value format. The formatter takes the double as two 32-bit words in
// memory order, and memcpy splits it without breaking the aliasing rules.
std::string value_text_of(double value) {
    std::uint32_t words[2] = {};
    std::memcpy(words, &value, sizeof value);
    char text[VALUE_TEXT_SIZE];
    (void)format_two_values(words[0], words[1], text);
    return text;
}

// The old records of the record's chain, in chain order.
std::vector<persistent_object*> old_chain_of(const persistent_object* record) {
    // The chain is copied before anything acts on it, so old_records_delete can delete a record
    // without then reading ITEM_NEXT from it.
    std::vector<persistent_object*> chain;
    for (persistent_object* old = word_object(record, CONTAINER_RECORD_OLD_PARAMETERS);
         old != nullptr; old = word_object(old, ITEM_NEXT))
        chain.push_back(old);
    return chain;
}

// Deletes the old records: each expression lets go of its operands, whatever refers to it lets go
// of it, and it is deleted with its record; then the table with its entries.
void old_records_delete(persistent_object* record) {
    for (persistent_object* old : old_chain_of(record)) {
        persistent_object* expression = word_object(old, OLD_RECORD_EXPRESSION);
        // A record without an expression skips this block and is still deleted below.
        if (expression != nullptr) {
            (void)object_references_detach(expression, expression);
            // An owned item and an unregistered one have different delete calls, so the ownership
            // test has to come before either.
            if (model_item_is_owned(expression))
                model_item_delete(&expression);
            else
                model_item_delete_unregistered(expression);
        }
        old_parameter_record_delete(&old);
    }
    old_layout_classes_ensure();
    persistent_object* table = word_object(record, CONTAINER_RECORD_OLD_TABLE);
    if (table != nullptr) {
        persistent_object* entry = word_object(table, OLD_TABLE_FIRST);
        while (entry != nullptr) {
            // The link must be read before the entry that holds it is deleted.
            persistent_object* next = word_object(entry, OLD_ENTRY_NEXT);
            object_delete(entry);
            entry = next;
        }
        object_delete(table);
    }
    // Cleared last, so the record keeps no pointers to deleted objects and a later walk finds an
    // empty chain and no table.
    object_word_set(record, CONTAINER_RECORD_OLD_PARAMETERS, 0);
    object_word_set(record, CONTAINER_RECORD_OLD_TABLE, 0);
    object_word_set(record, CONTAINER_RECORD_UPGRADE_WORD, 0);
}

}  // namespace

// Registers the classes on first use, so callers need no set-up call of their own.
class_id old_table_class() {
    old_layout_classes_ensure();
    return old_layout.table;
}
class_id old_table_entry_class() {
    old_layout_classes_ensure();
    return old_layout.entry;
}

// Builds the definition from the stored value, not from a fresh evaluation. The parameter itself
// is not given the text; the caller defines an item from it and releases it.
char* old_parameter_text_generate(persistent_object* record, persistent_object* parameter) {
    char* name = item_name_generate(record, "old_parameter");
    const std::string text =
        relation_text_join(name, value_text_of(parameter_value_of(parameter)).c_str());
    mem_free(name);
    report_mark_object(parameter);
    report_warning(__FILE__, __LINE__, "the old parameter %u without a text is defined as %s",
                   object_id(parameter), text.c_str());
    return mem_strdup(text.c_str());
}

void container_items_upgrade(persistent_object* record) {
    old_layout_classes_ensure();
    // A record from before items existed has no sets. They must be there before the items are
    // counted and defined.
    if (word_object(record, CONTAINER_RECORD_ITEMS) == nullptr) container_sets_create(record);
    const std::uint32_t container_id = container_id_of_record(record);
    if (const std::int32_t count = container_item_count(container_id); count != 0)
        report_error(__FILE__, __LINE__, "the container to upgrade has %d items already", count);
    // Entries are gathered in table order and handed over together, so nothing is defined until
    // the whole table has been read.
    std::vector<old_parameter_entry> entries;
    const persistent_object* table = word_object(record, CONTAINER_RECORD_OLD_TABLE);
    for (persistent_object* entry = table != nullptr ? word_object(table, OLD_TABLE_FIRST)
                                                     : nullptr;
         entry != nullptr; entry = word_object(entry, OLD_ENTRY_NEXT)) {
        persistent_object* parameter = word_object(entry, OLD_ENTRY_PARAMETER);
        if (parameter == nullptr) continue;
        // The mark travels with the entry to its item. A marked item that nothing uses can then be
        // removed after the last stage.
        const std::uint8_t mark = expression_hash_flag_get(parameter);
        std::int32_t error = 0;
        const char* text = parameter_text_get(parameter, &error);
        if (text != nullptr && error == 0) {
            std::string first = text;
            // Cuts at the first carriage return or line feed: "len = 5\nlen = 99" is read as "len
            // = 5". The full text and the part used both go to the log.
            if (const std::size_t end = first.find_first_of("\r\n"); end != std::string::npos) {
                first.resize(end);
                msg_printf("An old parameter's text of several lines is read from its first:\n");
                msg_printf("%s\n", text);
                msg_printf("%s\n", first.c_str());
            }
            entries.push_back({first, parameter, mark, nullptr});
        } else if (attachment_count(object_to_handle(parameter)) != 0) {
            // Reached when the text is missing or unreadable but something is attached to the
            // parameter. With no users either, the entry is skipped and gets no item.
            char* generated = old_parameter_text_generate(record, parameter);
            entries.push_back({generated, nullptr, mark, nullptr});
            mem_free(generated);
        }
    }
    if (!entries.empty()) old_parameter_batch(container_id, &entries);
    // Runs after the batch because the step works on a container whose items are defined. The
    // comparison is strict: a version equal to ARCHIVE_VERSION_OLD_FORMAT does not take it.
    if (container_version(container_id) < ARCHIVE_VERSION_OLD_FORMAT) model_old_version_step();
}

namespace {

// The container record an old parameter belongs to: its owner when that is a container record,
// else the registry's current record.
persistent_object* old_parameter_record_of(const persistent_object* parameter) {
    persistent_object* owner = object_owner(parameter);
    if (owner != nullptr && class_is_a(owner->class_id, container_record_class()) != 0)
        return owner;
    persistent_object* current = container_registry_current_record();
    if (current == nullptr)
        report_error(__FILE__, __LINE__, "the old parameter %u has no container record",
                     object_id(parameter));
    return current;
}

// The parameter's value evaluated again; its stored value, with a warning, when that fails.
double old_parameter_evaluate(persistent_object* parameter) {
    std::int32_t error = 0;
    const double value = expression_node_evaluate(parameter, &error);
    if (error == 0) return value;
    report_mark_object(parameter);
    report_warning(__FILE__, __LINE__, "the old parameter %u does not evaluate (%d)",
                   object_id(parameter), error);
    return parameter_value_of(parameter);
}

// The value goes in as text, so the item is made from the printed form: 2.5 is passed as "2.5".
persistent_object* old_parameter_value_item(persistent_object* record, double value) {
    persistent_object* item = nullptr;
    if (const message_code code =
            container_reference_create(record, value_text_of(value).c_str(), &item))
        report_error_code(__FILE__, __LINE__, code, "no value item for an old parameter");
    return item;
}

}  // namespace

// Picks the item in one of three ways: by relation text, by a generated definition for a named
// node, or as a value item. The paths then meet at the attachment move, which compares the item's
// value with the value left in the local variable, so each path must leave the right one there.
persistent_object* old_parameter_convert(std::uint32_t handle, persistent_object* parameter,
                                         persistent_object* map) {
    persistent_object* record = old_parameter_record_of(parameter);
    const std::uint32_t container_id = container_id_of_record(record);
    persistent_object* item = nullptr;
    std::int32_t error = 0;
    const char* text = parameter_text_get(parameter, &error);
    double value = parameter_value_of(parameter);
    if (text != nullptr && error == 0) {
        std::string name;
        std::string right;
        statement_split(text, &name, &right);
        // A text without a name cannot be looked up and goes straight to item_define.
        item = name.empty() ? nullptr : item_find(record, name.c_str());
        if (item == nullptr) {
            report_warning(__FILE__, __LINE__, "the old parameter %s has no item yet", text);
            if (const message_code code = item_define(container_id, text, &item))
                report_error_code(__FILE__, __LINE__, code, "the old parameter %s", text);
        }
        double now = 0.0;
        // Evaluates the right-hand side as the container stands now. If a real parameter stores 5
        // and its text now gives 6, 6 is stored and also kept for the comparison below. Other
        // types keep their stored value, as does a text that cannot be evaluated.
        if (expression_value_type_get(parameter) == EXPR_REAL &&
            item_open_reference(container_id, right.c_str(), &now) == 0 &&
            double_nearly_equal(now, value) == 0) {
            expression_real_store(parameter, now);
            value = now;
        }
    } else if (expression_operator_get(parameter) == EXPR_NAMED) {
        char* generated = old_parameter_text_generate(record, parameter);
        const message_code code = item_define(container_id, generated, &item);
        if (code != 0)
            report_error_code(__FILE__, __LINE__, code, "the old parameter %s", generated);
        mem_free(generated);
    } else {
        // An earlier conversion with the same map may have made the item already. Sharing it gives
        // all users of one parameter the same value item; without a map, each conversion makes a
        // new one.
        item = map != nullptr ? objmap_lookup(map, parameter) : nullptr;
        if (item == nullptr) {
            // Checked before anything is evaluated or created, so an object that keeps its
            // parameter leaves no stray item behind. With a map this test is not made.
            if (map == nullptr && handle != 0 &&
                definition_references_value(handle, object_to_handle(parameter)) != 0)
                return nullptr;
            value = old_parameter_evaluate(parameter);
            item = old_parameter_value_item(record, value);
            if (map != nullptr)
                objmap_insert(map, parameter, item);
            else
                report_warning(__FILE__, __LINE__, "the old parameter %u becomes a value",
                               object_id(parameter));
        } else {
            // The item exists, but the value is still evaluated again, so that the comparison
            // below uses the current one.
            value = old_parameter_evaluate(parameter);
        }
    }
    const std::uint32_t parameter_handle = object_to_handle(parameter);
    // Handle 0 means there is no user to move. An object not attached to the parameter is left
    // alone, though the item is still returned.
    if (handle != 0 && item != nullptr && attachment_has(handle, parameter_handle) != 0) {
        attachment_move(handle, parameter_handle, object_to_handle(item));
        // Compares what the item holds with what the parameter gave: 6 against 5 triggers the
        // call, 5 against 5 does not.
        if (double_nearly_equal(object_double(item, ITEM_VALUE), value) == 0)
            (void)entity_node_attach(handle, nullptr);
    }
    return item;
}

// Collects stage bits in any order and does the clean-up once, on the call that completes them.
void container_upgrade_stage(persistent_object* record, std::int32_t bits, std::int32_t remove) {
    const std::int32_t stage = container_upgrade_stage(record);
    // A finished record returns here, so repeating a stage cannot delete anything twice.
    if (stage == CONTAINER_UPGRADE_DONE) return;
    // Bits add up and those outside the mask are dropped: 2 then 4 gives 6, which is stored but
    // not complete; adding 8 gives 14, which is.
    const std::int32_t now = (stage | bits) & CONTAINER_UPGRADE_DONE;
    container_upgrade_stage_set(record, now);
    if (now != CONTAINER_UPGRADE_DONE) return;
    const std::uint32_t container_id = container_id_of_record(record);
    // Must be tested before the deletion, which empties both. A container that never had old
    // parameters finishes without the message.
    if (!old_chain_of(record).empty() ||
        word_object(record, CONTAINER_RECORD_OLD_TABLE) != nullptr) {
        char* name = container_name_of(container_id);
        msg_printf("The old parameters of %s are converted\n", name != nullptr ? name : "?");
        mem_free(name);
    }
    old_records_delete(record);
    // Without item sets there is nothing to list, and with remove at 0 the items stay as they are.
    if (remove == 0 || word_object(record, CONTAINER_RECORD_ITEMS) == nullptr) return;
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items(container_id, &count, &items);
    const std::int32_t code = items_remove(items, count, 0);
    mem_free(items);
    // A failure here is just a warning. The stage is already stored as done, so a later call does
    // not try the removal again.
    if (code != 0)
        report_warning(__FILE__, __LINE__, "the marked items of the upgrade stay (%d)", code);
}

// Passes all the bits at once, so stages not yet run count as done and the old records go now.
void container_upgrade_finish(persistent_object* record, std::int32_t remove) {
    container_upgrade_stage(record, CONTAINER_UPGRADE_DONE, remove);
}

// Strips the assignment, sets a five-character bracketed suffix aside, then decides between number
// and expression. A number is printed again without its suffix; an expression keeps its spacing
// and gets the suffix back.
void parameter_value_text(std::uint32_t node, char* buffer, std::int32_t* status) {
    *status = 0;
    const char* text = parameter_text_get(store_handle_object(node), status);
    if (text == nullptr || *status != 0) {
        // A missing text without an error code still has to be told apart from success, as the
        // buffer stays unwritten.
        if (*status == 0) *status = EXPRESSION_INVALID;
        return;
    }
    std::string value = text;
    // The assignment's "=", not one of a comparison.
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '=') continue;
        const char before = at > 0 ? value[at - 1] : '\0';
        const char after = at + 1 < value.size() ? value[at + 1] : '\0';
        // In "b = a == 3" the first "=" stands alone, so " a == 3" remains. In "a >= 3" the sign
        // follows ">", so no cut is made and the whole text stays.
        if (before == '!' || before == '<' || before == '>' || before == '=' || after == '=')
            continue;
        value.erase(0, at + 1);
        break;
    }
    std::string suffix;
    constexpr std::size_t SUFFIX_SIZE = 5;
    // Matches exactly three characters in brackets at the end, such as "[deg]". The size test
    // comes first, since a shorter text would make the index wrap round.
    if (value.size() >= SUFFIX_SIZE && value.back() == ']' &&
        value[value.size() - SUFFIX_SIZE] == '[') {
        suffix = value.substr(value.size() - SUFFIX_SIZE);
        value.resize(value.size() - SUFFIX_SIZE);
    }
    // Trimmed for the number test alone; value keeps its spaces, so " w * 2[deg]" comes out with
    // its leading one. A blank text gives an empty number and is not converted.
    std::size_t first = value.find_first_not_of(' ');
    std::size_t last = value.find_last_not_of(' ');
    const std::string number =
        first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    char* end = nullptr;
    const double read = number.empty() ? 0.0 : std::strtod(number.c_str(), &end);
    // The whole text must be read for it to count as a number. "2.50" is, and becomes "2.5"; "5 +
    // 1" stops after the 5 and stays an expression.
    if (!number.empty() && end != nullptr && *end == '\0') {
        std::int32_t global = 0;
        (void)relation_global_get(&global);
        value = value_text_of(read);
    } else {
        value += suffix;
    }
    // Cut to the limit so that the text and its terminator, copied by the size plus one below, fit
    // a buffer of PARAMETER_TEXT_LIMIT + 1 bytes.
    value.resize(std::min(value.size(), PARAMETER_TEXT_LIMIT));
    std::memcpy(buffer, value.c_str(), value.size() + 1);
}
