// Relation text files at the level of items: writing the items of one container, of the
// containers its items name, or of every loaded container; reading a file back to create and
// update items or to remove the items it names. Also the text-length test of an item's
// definition and the reference test of a node's definition.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_container.h"

namespace {
// The limit is on the item name and its text together; text_too_long counts nothing for a sign or
// blanks between them.
constexpr std::size_t ITEM_DEFINITION_LIMIT = 132;
constexpr const char* QUALIFIED_SEPARATOR = "::";

// The buffer from container_name is copied and then released here, so callers own only the string.
// A container without a name gives an empty string.
std::string name_of_container(std::uint32_t id) {
    char* name = container_name(id);
    std::string text = name != nullptr ? name : "";
    mem_free(name);
    return text;
}

// Only the array is released; the items stay with their container, so the pointers hold only until
// one of them is deleted.
std::vector<persistent_object*> items_in_order(std::uint32_t container_id) {
    std::int32_t count = 0;
    persistent_object** array = nullptr;
    container_items_sorted(container_id, 1, &count, &array);
    std::vector<persistent_object*> items(array, array + count);
    mem_free(array);
    return items;
}

// The loaded containers of the scope, the given one first.
std::vector<std::uint32_t> scope_containers(std::uint32_t container_id, std::int32_t scope) {
    std::vector<std::uint32_t> ids{container_id};
    // Id 0 stands for a name that is not loaded and is dropped, as is an id already listed. The
    // given container therefore keeps its first place and no container is written twice.
    const auto add = [&](std::uint32_t id) {
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    // Scope 1 goes one step only: the items of the containers it finds are not searched in turn. A
    // scope other than 1 or 2 leaves the given container alone in the list.
    if (scope == 1) {
        // The containers the given one's qualified items name.
        for (persistent_object* item : items_in_order(container_id)) {
            const std::string name = item_get_name(item);
            // The part before the first separator is the container: for "A::x" the separator is
            // found at 1 and the name looked up is "A".
            const std::size_t separator = name.find(QUALIFIED_SEPARATOR);
            if (separator != std::string::npos)
                add(container_id_by_name(name.substr(0, separator).c_str()));
        }
    } else if (scope == 2) {
        for (persistent_object* record = container_registry_newest(); record != nullptr;
             record = object_at(object_word(record, CONTAINER_RECORD_NEXT)))
            add(container_id_of_record(record));
    }
    return ids;
}

// Handed to relation_file_groups_read as its test; a group whose container fails it is marked
// skipped and gets a message there.
bool container_loaded(const char* name) {
    return container_id_by_name(name) != 0;
}

std::string code_text(message_code code) {
    const char* text = message_text_for_code(code);
    return text != nullptr ? text : std::to_string(code);
}

// Changes the text alone. The registered uses and the value still belong to the old text until the
// caller brings them up to date.
void item_text_store(persistent_object* item, const char* text) {
    attr_string_set(item, attr_key_by_name(item_record_class(), "item_text"), text);
}

// The item leaves its container's set before it is deleted, so the set never keeps a pointer to a
// deleted object. Registered uses are not touched here; callers detach or release them first.
void item_delete(persistent_object* item) {
    persistent_object* record = object_owner(item);
    if (persistent_object* set = object_at(object_word(record, CONTAINER_RECORD_ITEMS)))
        (void)objset_remove(set, item);
    object_delete(item);
}

std::int32_t users_count(persistent_object* item) {
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(item, &users);
    mem_free(users);
    return count;
}

using Messages = std::vector<std::string>;

// A message always takes two entries, what happened and the text concerned, so the list has to be
// read in pairs.
void message_add(Messages* messages, const std::string& what, const std::string& detail) {
    messages->push_back(what);
    messages->push_back(detail);
}

// The new statements of a group defined together: made, their uses registered, then evaluated
// in the order of their uses. A statement that fails is taken away again with a message.
bool items_define_new(persistent_object* record,
                      const std::vector<std::pair<std::string, std::string>>& statements,
                      Messages* messages) {
    // made, texts, uses and done share one index. A refused item becomes null in made instead of
    // being erased, which keeps the four in step.
    std::vector<persistent_object*> made;
    std::vector<std::string> texts;
    for (const auto& [name, expression] : statements) {
        // A name that an earlier statement of the group defined keeps its first definition.
        if (item_find(record, name.c_str()) != nullptr) {
            message_add(messages, "the item is defined twice", name + " = " + expression);
            continue;
        }
        // All items are made, with the value 0.0 for now, before any uses are read, so a statement
        // may use an item that a later statement of the group defines.
        made.push_back(container_item_add(record, name.c_str(), 0.0, expression.c_str()));
        texts.push_back(name + " = " + expression);
    }
    bool sound = true;
    const auto refuse = [&](std::size_t at, message_code code) {
        message_add(messages, code_text(code), texts[at]);
        item_delete(made[at]);
        made[at] = nullptr;
        sound = false;
    };
    std::vector<std::vector<item_used_name>> uses(made.size());
    for (std::size_t at = 0; at < made.size(); ++at) {
        if (!guard_cleanup([&] { uses[at] = item_text_names(made[at]); })) {
            refuse(at, last_error_code());
            continue;
        }
        const message_code code = item_dependencies_attach(made[at], uses[at]);
        if (code != 0) {
            // Uses that were registered before the failure are taken back first, because refuse
            // deletes the item.
            item_dependencies_detach(made[at], uses[at], true, false);
            refuse(at, code);
        }
    }
    // Each pass evaluates the items whose used items are evaluated; what is left when a pass
    // does nothing uses itself in a circle.
    std::vector<bool> done(made.size(), false);
    // With a = b, b = c and c = 2 in that order, the first pass evaluates only c, the second b,
    // the third a, and a fourth finds nothing to do and ends the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t at = 0; at < made.size(); ++at) {
            if (made[at] == nullptr || done[at]) continue;
            const bool ready = std::all_of(uses[at].begin(), uses[at].end(), [&](const auto& use) {
                // A used item that is not among the new ones existed before and already has its
                // value, so it holds nothing up.
                const auto found = std::find(made.begin(), made.end(), use.item);
                return found == made.end() || done[static_cast<std::size_t>(found - made.begin())];
            });
            if (!ready) continue;
            double value = 0.0;
            // Marked before the evaluation, so that a failing item is not tried again in every
            // pass and is not taken for a circle below.
            done[at] = true;
            progress = true;
            if (!guard_cleanup([&] { value = item_text_evaluate(made[at]); })) {
                message_add(messages, code_text(last_error_code()), texts[at]);
                sound = false;
                continue;
            }
            // Stored at once, since items later in this same pass may already use the value.
            item_value_set(made[at], value);
        }
    }
    // Items that merely depend on a circle end here too: with a = b, b = a and c = a, all three
    // are refused.
    for (std::size_t at = 0; at < made.size(); ++at) {
        if (made[at] == nullptr || done[at]) continue;
        item_dependencies_detach(made[at], uses[at], true, false);
        refuse(at, RELATION_CIRCULAR_USE);
    }
    return sound;
}

// An existing item takes its new text: its uses follow, a circle is refused, the new value
// reaches its users. A failure leaves the item as it was.
bool item_text_change(persistent_object* item, const std::string& text, Messages* messages) {
    // Both the old text and the old uses must be read before the new text is stored, because
    // item_text_names works from the item's current text.
    const std::string old_text = item_get_string2(item);
    const std::vector<item_used_name> old_uses = item_text_names(item);
    item_text_store(item, text.c_str());
    std::vector<item_used_name> new_uses;
    bool attached = false;
    const bool changed = guard_cleanup([&] {
        new_uses = item_text_names(item);
        item_dependencies_update(item, old_uses, new_uses);
        // Tells the undo below whether the new uses were registered; an error before this point
        // leaves only the text to put back.
        attached = true;
        // The circle check needs the new uses in place and comes before the evaluation, so a
        // circular text is never evaluated or passed on to users.
        item_use_cycle_check(object_to_handle(item));
        item_value_set(item, item_text_evaluate(item));
        item_values_propagate(object_to_handle(item));
    });
    if (changed) return true;
    // Taken before the undo steps, while the failure is still the last error.
    const message_code code = last_error_code();
    if (attached) item_dependencies_update(item, new_uses, old_uses);
    item_text_store(item, old_text.c_str());
    const char* kept = nullptr;
    std::uint32_t owner = 0;
    error_text_get(&kept, &owner);
    // The text kept with the error is preferred as the detail; without one, the refused new text
    // is shown.
    message_add(messages, code_text(code), kept != nullptr ? kept : text);
    return false;
}

// Mode 1 only adds items and reports those that exist; mode 0 also changes them. An item whose
// text is already the same is left alone without a message.
bool group_update(persistent_object* record, std::int32_t mode,
                  const std::vector<std::string>& statements, Messages* messages) {
    std::vector<std::pair<std::string, std::string>> fresh;
    std::vector<std::pair<persistent_object*, std::string>> changed;
    for (const std::string& statement : statements) {
        std::string name;
        std::string expression;
        statement_split(statement.c_str(), &name, &expression);
        if (name.empty()) {
            message_add(messages, "the statement defines no item", statement);
            continue;
        }
        if (name.find(QUALIFIED_SEPARATOR) != std::string::npos) {
            message_add(messages, "an item of another model is not defined here", statement);
            continue;
        }
        persistent_object* item = item_find(record, name.c_str());
        if (item == nullptr) {
            fresh.emplace_back(name, expression);
        } else if (mode == 1) {
            message_add(messages, "the item exists already", statement);
        } else if (expression != item_get_string2(item)) {
            changed.emplace_back(item, expression);
        }
    }
    bool result = false;
    // New items come first, so a changed text may use an item defined in the same group.
    if (!fresh.empty() && items_define_new(record, fresh, messages)) result = true;
    for (const auto& [item, text] : changed)
        if (item_text_change(item, text, messages)) result = true;
    return result;
}

bool group_remove(persistent_object* record, const std::vector<std::string>& statements,
                  Messages* messages) {
    std::vector<persistent_object*> named;
    for (const std::string& statement : statements) {
        std::string name;
        std::string expression;
        statement_split(statement.c_str(), &name, &expression);
        // When the split gives no name, the expression text serves as the name of the item to
        // remove.
        const std::string& key = name.empty() ? expression : name;
        persistent_object* item = item_find(record, key.c_str());
        // An item found but owned by another container is reported as unknown, so a group removes
        // only its own container's items.
        if (item == nullptr || object_owner(item) != record) {
            message_add(messages, code_text(RELATION_NO_SUCH_ITEM), statement);
            continue;
        }
        // An item named twice is listed once; otherwise the second entry would point to a deleted
        // item.
        if (std::find(named.begin(), named.end(), item) == named.end()) named.push_back(item);
    }
    // An item still used is removed in a later pass, after its users.
    bool removed_any = false;
    for (bool progress = true; progress;) {
        progress = false;
        // If b uses a and both are named in the order a, b, the first pass skips a and removes b,
        // and the second removes a. Releasing b's uses is what brings a's user count to zero.
        for (persistent_object*& item : named) {
            if (item == nullptr || users_count(item) != 0) continue;
            item_dependencies_release(item);
            item_delete(item);
            item = nullptr;
            progress = removed_any = true;
        }
    }
    // What is left is used by items that were not named or that could not be removed themselves.
    for (persistent_object* item : named)
        if (item != nullptr)
            message_add(messages, "the item is used by another item", item_get_name(item));
    return removed_any;
}
}  // namespace

std::int32_t relation_file_write(std::uint32_t container_id, std::int32_t scope,
                                 const char* file_name) {
    std::vector<std::string> names;
    std::vector<std::vector<relation_file_item>> lines;
    for (const std::uint32_t id : scope_containers(container_id, scope)) {
        names.push_back(name_of_container(id));
        std::vector<relation_file_item>& group = lines.emplace_back();
        for (persistent_object* item : items_in_order(id)) group.push_back({item_full_name(item)});
    }
    // Scope 0 writes no container headers, so its statements go to whichever container the caller
    // gives when the file is read back.
    return relation_file_lines_write(file_name, scope != 0, false, names, lines);
}

// Mode 0 creates and updates, 1 only creates, 2 removes. A return of 0 means the file was read;
// refused statements show only in the messages.
std::int32_t relation_file_read(std::uint32_t container_id, std::int32_t mode,
                                const char* file_name, std::uint8_t* result_out,
                                std::vector<std::string>* messages_out) {
    *result_out = 0;
    if (mode < 0 || mode > 2)
        report_error(__FILE__, __LINE__, "relation file %s read in mode %d", file_name, mode);
    std::vector<relation_file_group> groups;
    const std::int32_t status =
        relation_file_groups_read(file_name, container_loaded, &groups, messages_out);
    // The whole file is read before any group is applied, so a read that fails part way changes no
    // item.
    if (status != 0) return status;
    for (const relation_file_group& group : groups) {
        if (group.skipped) continue;
        const std::uint32_t id =
            group.container.empty() ? container_id : container_id_by_name(group.container.c_str());
        persistent_object* record = container_by_id(id);
        if (record == nullptr) record = store_handle_object(container_record_create(id, nullptr));
        Messages messages;
        const bool result = mode == 2 ? group_remove(record, group.statements, &messages)
                                      : group_update(record, mode, group.statements, &messages);
        if (result) *result_out = 1;
        if (messages.empty()) continue;
        // The heading pair goes ahead of the group's own messages, and only when there are some,
        // so each can be traced to its container.
        message_add(messages_out, "in the relations of", name_of_container(id));
        messages_out->insert(messages_out->end(), messages.begin(), messages.end());
    }
    return 0;
}

std::uint8_t text_too_long(const persistent_object* item, const char* text) {
    // A name of 32 characters with a text of 100 makes 132 and still fits; a text of 101 is too
    // long.
    return std::strlen(item_get_name(item)) + std::strlen(text) > ITEM_DEFINITION_LIMIT ? 1 : 0;
}

std::uint8_t definition_references_value(std::uint32_t node_handle, std::uint32_t value) {
    const persistent_object* node = store_handle_object(node_handle);
    if (node == nullptr) return 0;
    const persistent_object* definition = object_at(object_word(node, NODE_DEFINITION));
    if (definition == nullptr) return 0;
    const std::int32_t words = class_word_count(definition->class_id);
    for (std::int32_t word = 0; word < words; ++word) {
        // Only reference and owned words count; a word of another kind that happens to hold the
        // same number is no reference.
        const std::uint8_t kind = class_word_kind(definition->class_id, word);
        if ((kind == WORD_REF || kind == WORD_OWNED) && object_word(definition, word) == value)
            return 1;
    }
    return 0;
}
