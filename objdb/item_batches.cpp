// Batches of item definitions (item_batches.h). The entries are ordered by a depth-first walk over
// the names each definition uses; a definition in a circle, or one that uses a failed definition,
// is never run, and any failure rolls the whole container back to the batch's checkpoint.
#include "objdb/item_batches.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/entity_nodes_visit.h"
#include "app/nodes.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/checkpoints.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_object.h"

namespace {

// Runs several item definitions as one change that either holds completely or is rolled back. Each
// text becomes an entry, the users of redefined items are appended as further entries, the names
// in the expressions are turned into entry indexes, and the entries then run in dependency order.
// The steps share one Batch, in which an entry is known by its position, and a mark bit on the
// items themselves. Errors of all steps are gathered before the rollback. The functions at the end
// adapt this run to callers that want a code per text, handles, or new values for given items.
struct BatchEntry {
    // Zero while nothing is wrong; a nonzero code keeps the entry from running and blocks the
    // entries that use it.
    message_code code = 0;
    std::int32_t kind = ITEM_BATCH_NEW;
    std::string name;
    std::string text;        // the whole definition
    std::string right_side;  // the expression
    // Null for a new entry until item_define_ex fills it in; redefinitions and dependants have
    // their item from the start.
    persistent_object* object = nullptr;
    persistent_object* target = nullptr;    // of a reference: its target's object
    std::vector<std::size_t> predecessors;  // the entries this one uses
};

// The states of an entry while the batch is ordered.
enum class Visit : std::uint8_t { fresh, failed, on_stack, circle, blocked, done };

// Entries are appended and never reordered or removed, so the indexes in the maps and in the
// predecessor lists hold for the whole run. An existing item added here carries ITEM_STATE_BATCH
// until item_batch_run clears it.
struct Batch {
    persistent_object* record;
    std::uint32_t container_id;
    std::vector<BatchEntry> entries;
    std::map<std::string, std::size_t> by_name;                 // the first new entry of each name
    std::map<const persistent_object*, std::size_t> by_object;  // the entries with an object
    bool failed = false;

    void add(BatchEntry entry) {
        // The size before push_back is the index the entry will get. emplace keeps an earlier key:
        // with two new entries named a at 0 and 1, the name a means entry 0.
        if (entry.kind == ITEM_BATCH_NEW) by_name.emplace(entry.name, entries.size());
        if (entry.object != nullptr) by_object.emplace(entry.object, entries.size());
        if (entry.object != nullptr)
            object_word_set(entry.object, ITEM_STATE,
                            object_word(entry.object, ITEM_STATE) | ITEM_STATE_BATCH);
        if (entry.code != 0) failed = true;
        entries.push_back(std::move(entry));
    }
};

bool in_batch(const persistent_object* item) {
    return (object_word(item, ITEM_STATE) & ITEM_STATE_BATCH) != 0;
}

// The item of the container's own item set: a qualified name there is a drive's own item, never
// the other container's target.
persistent_object* own_item_find(persistent_object* record, const std::string& name) {
    persistent_object* items = objdb_inner::word_object(record, CONTAINER_RECORD_ITEMS);
    return items != nullptr ? objset_find(items, name.c_str()) : nullptr;
}

// Entry i comes from texts[i]. Results and error codes are matched to the texts by this position,
// so a text without a name still gets an entry, one that carries its error code.
void batch_parse(Batch* batch, std::int32_t count, const char* const* texts, std::int32_t mode) {
    for (std::int32_t at = 0; at < count; ++at) {
        BatchEntry entry;
        statement_split(texts[at], &entry.name, &entry.right_side);
        entry.text = texts[at];
        if (entry.name.empty()) {
            if ((mode & ITEM_BATCH_NAME_NAMELESS) == 0) {
                entry.code = ITEM_NAME_MISSING;
            } else {
                char* generated = item_name_generate(batch->record, nullptr);
                entry.name = generated;
                mem_free(generated);
                // item_define_ex is given the whole text, so the generated name has to be written
                // into it.
                entry.text = relation_text_join(entry.name.c_str(), entry.right_side.c_str());
            }
        } else if (persistent_object* item = own_item_find(batch->record, entry.name)) {
            entry.kind = ITEM_BATCH_REDEFINE;
            entry.object = item;
        }
        batch->add(std::move(entry));
    }
}

// A plain reference of a container whose target the batch holds follows its target's value; a
// drive reference takes its value from its own container, not from its target.
bool reference_follows(const persistent_object* user) {
    return class_is_a(user->class_id, reference_item_class()) != 0 &&
           (object_word(user, ITEM_FLAGS) & ITEM_FLAG_DRIVE) == 0;
}

// The objects that use a redefined item are evaluated again after it, and their own users after
// them: the items of its container and of other containers, and the references that other
// containers keep of it (whose users follow in turn).
void batch_dependants_add(Batch* batch) {
    // The size is read again on each pass, so dependants added here are visited for their own
    // users. If b uses a and c uses b, redefining a gives the entries a, b, c. The walk ends
    // because a marked item is not added twice.
    for (std::size_t at = 0; at < batch->entries.size(); ++at) {
        // New entries have no object yet, hence no users to ask for. The entry is reached by index
        // each time, since add may reallocate the vector and a reference to it would dangle.
        if (batch->entries[at].kind == ITEM_BATCH_NEW || batch->entries[at].code != 0) continue;
        persistent_object** users = nullptr;
        const std::int32_t count = item_users_get(batch->entries[at].object, &users);
        for (std::int32_t user = 0; user < count; ++user) {
            persistent_object* item = users[user];
            if (in_batch(item)) continue;
            persistent_object* owner = object_owner(item);
            // A user that does not belong directly to a container record is not an item that can
            // be evaluated again here.
            if (owner == nullptr || class_is_a(owner->class_id, container_record_class()) == 0)
                continue;
            const char* name = item_get_name(item);
            if (name == nullptr) continue;
            const bool reference = reference_follows(item);
            // Apart from following references, a user counts only when its container finds this
            // very object under its name.
            if (!reference && item_find(owner, name) != item) continue;
            BatchEntry entry;
            entry.kind = ITEM_BATCH_DEPENDANT;
            entry.name = name;
            const char* text = item_get_string2(item);
            entry.right_side = text != nullptr ? text : "";
            // A dependant's text is rebuilt from name and expression so that an error record can
            // show it like a caller's definition.
            entry.text = relation_text_join(name, entry.right_side.c_str());
            entry.object = item;
            if (reference) {
                const std::uint32_t target = object_word(item, ITEM_TARGET);
                entry.target = target != 0 ? store_handle_object(target) : nullptr;
            }
            batch->add(std::move(entry));
        }
        mem_free(users);
    }
}

// The entry of an object the batch holds; a broken table is the generic error.
std::size_t batch_entry_of(const Batch* batch, const persistent_object* object) {
    // Callers ask in_batch first; add sets the mark and the map entry together, so a marked item
    // is expected to be found.
    const auto found = batch->by_object.find(object);
    if (found == batch->by_object.end())
        report_error(__FILE__, __LINE__, "item %s is in a batch without its entry",
                     item_get_name(object));
    return found->second;
}

// The predecessors that one name of an entry's text gives: a new entry of that name (a qualified
// name in either spelling); else the item the name finds, when the batch holds it, and for a
// qualified name also the container's reference of that name. False when the name finds nothing.
bool batch_name_scan(Batch* batch, const persistent_object* record, const char* name,
                     std::vector<std::size_t>* predecessors) {
    const bool qualified = std::strstr(name, QUALIFIED_NAME_SEPARATOR) != nullptr;
    // New entries belong to the batch's own container, so their names are tried just for
    // expressions of that container. They come before existing items because the item does not
    // exist yet and item_find could not give it.
    if (record == batch->record) {
        auto found = batch->by_name.find(name);
        if (found == batch->by_name.end() && qualified)
            found = batch->by_name.find(qualified_name_requote(name));
        if (found != batch->by_name.end()) {
            predecessors->push_back(found->second);
            return true;
        }
    }
    auto* container = const_cast<persistent_object*>(record);
    if (!qualified) {
        // An item outside the batch makes the name known but adds no predecessor, since its value
        // does not change in this run.
        persistent_object* used = item_find(container, name);
        if (used != nullptr && in_batch(used)) predecessors->push_back(batch_entry_of(batch, used));
        return used != nullptr;
    }
    std::string container_name;
    std::string item_name;
    qualified_name_split(name, &container_name, &item_name);
    std::int32_t status = 0;
    persistent_object* used =
        reference_target_find(container, container_name.c_str(), item_name.c_str(), &status);
    if (used != nullptr && in_batch(used)) predecessors->push_back(batch_entry_of(batch, used));
    persistent_object* reference = nullptr;
    // A qualified name can give two predecessors, the target and the container's reference to it,
    // because both may get a new value in this batch. The comparison with used keeps one object
    // from being added twice.
    if (reference_exists(container, container_name.c_str(), item_name.c_str(), &reference) != 0 &&
        reference != used && in_batch(reference))
        predecessors->push_back(batch_entry_of(batch, reference));
    return used != nullptr || reference != nullptr;
}

// Each entry's predecessors: a reference's target, else the entries named by its expression in
// its own container. A name that is neither an entry nor an item fails the entry.
void batch_dependencies(Batch* batch) {
    for (std::size_t at = 0; at < batch->entries.size(); ++at) {
        // No entries are added in this step, so the reference stays valid through the loop body.
        BatchEntry& entry = batch->entries[at];
        if (entry.code != 0) continue;
        // A reference copies its target's value, so the target is its one possible predecessor and
        // its text is not scanned for names.
        if (entry.target != nullptr) {
            if (in_batch(entry.target))
                entry.predecessors.push_back(batch_entry_of(batch, entry.target));
            continue;
        }
        if (entry.right_side.empty()) continue;
        // A new entry has no object whose owner could be asked. A dependant may live in another
        // container, and its names must be looked up there.
        const persistent_object* record =
            entry.kind == ITEM_BATCH_NEW ? batch->record : object_owner(entry.object);
        std::int32_t count = 0;
        char** names = nullptr;
        entry.code = item_text_names_lenient(const_cast<persistent_object*>(record),
                                             entry.right_side.c_str(), &count, &names);
        for (std::int32_t name = 0; name < count; ++name) {
            std::vector<std::size_t> found;
            const bool known = batch_name_scan(batch, record, names[name], &found);
            // An entry that names itself adds no edge, so the ordering does not see a circle in
            // it; the text goes to the define or redefine call as it stands.
            for (const std::size_t predecessor : found)
                if (predecessor != at) entry.predecessors.push_back(predecessor);
            // The first error is kept: neither a code from reading the names nor an earlier
            // unknown name is overwritten. The loop still goes on, to free the remaining names.
            if (!known && entry.code == 0) {
                error_text_keep(names[name], container_id_of_record(record));
                entry.code = RELATION_NO_SUCH_ITEM;
            }
            mem_free(names[name]);
        }
        mem_free(names);
        if (entry.code != 0) batch->failed = true;
    }
}

// The entries in an order where each runs after its predecessors. An entry that closes a circle
// gets RELATION_CIRCULAR_USE; one that uses a circle or a failed entry, ITEM_BATCH_BLOCKED.
std::vector<std::size_t> batch_order(Batch* batch) {
    // A depth-first walk with its own stack instead of recursion, so a long chain of uses does not
    // deepen the call stack. An entry is put into the order after its predecessors: if entry 0
    // uses 1 and 1 uses 2, the order is 2, 1, 0.
    const std::size_t count = batch->entries.size();
    std::vector<Visit> state(count, Visit::fresh);
    // Entries that failed earlier are not walked, but their state still blocks the entries that
    // use them.
    for (std::size_t at = 0; at < count; ++at)
        if (batch->entries[at].code != 0) state[at] = Visit::failed;
    const auto stuck = [](Visit visit) {
        return visit == Visit::failed || visit == Visit::circle || visit == Visit::blocked;
    };
    std::vector<std::size_t> order;
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // entry, next predecessor
    for (std::size_t root = 0; root < count; ++root) {
        if (state[root] != Visit::fresh) continue;
        state[root] = Visit::on_stack;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            // Both names refer into the top of the stack. The emplace_back below may move the
            // stack, so neither is used after it, and the index is copied before the pop.
            auto& [node, next] = stack.back();
            const std::vector<std::size_t>& predecessors = batch->entries[node].predecessors;
            if (next < predecessors.size()) {
                const std::size_t predecessor = predecessors[next++];
                if (state[predecessor] == Visit::fresh) {
                    state[predecessor] = Visit::on_stack;
                    stack.emplace_back(predecessor, 0);
                } else if (state[predecessor] == Visit::on_stack) {
                    // The predecessor is still being walked, so this use closes a circle. If
                    // entries 0 and 1 use each other, the walk goes from 0 to 1, marks 1 as the
                    // circle when it meets 0 again, and 0 ends up blocked.
                    state[node] = Visit::circle;
                } else if (stuck(state[predecessor]) && state[node] == Visit::on_stack) {
                    // The test for on_stack keeps a circle already found from being turned into
                    // the weaker blocked state.
                    state[node] = Visit::blocked;
                }
                continue;
            }
            const std::size_t done = node;
            stack.pop_back();
            // An entry marked circle or blocked during its walk leaves the stack without entering
            // the order, so it is not run.
            if (state[done] == Visit::on_stack) {
                state[done] = Visit::done;
                order.push_back(done);
            }
            // The entry that pushed this one sees how it ended.
            if (!stack.empty() && stuck(state[done]) &&
                state[stack.back().first] == Visit::on_stack)
                state[stack.back().first] = Visit::blocked;
        }
    }
    // Codes are written after the whole walk, when the states are final. Entries that had failed
    // before keep their own code.
    for (std::size_t at = 0; at < count; ++at) {
        if (state[at] == Visit::circle) batch->entries[at].code = RELATION_CIRCULAR_USE;
        if (state[at] == Visit::blocked) batch->entries[at].code = ITEM_BATCH_BLOCKED;
        if (state[at] == Visit::circle || state[at] == Visit::blocked) batch->failed = true;
    }
    return order;
}

message_code batch_entry_run(Batch* batch, BatchEntry* entry, std::int32_t mode) {
    switch (entry->kind) {
        case ITEM_BATCH_NEW:
            // The new object is stored in the entry, from where item_batch_run hands it to the
            // caller.
            return item_define_ex(batch->container_id, entry->text.c_str(), &entry->object,
                                  ITEM_DEFINE_NEW, 0);
        case ITEM_BATCH_REDEFINE: {
            const message_code code = item_redefine(entry->object, entry->right_side.c_str(), 0);
            // The nodes of the item are visited after a successful redefinition, and just when the
            // mode asks for it.
            if (code == 0 && (mode & ITEM_BATCH_UNMARK) != 0)
                entity_nodes_visit(object_to_handle(entry->object), 0);
            return code;
        }
        default:
            // A reference takes its target's value; an item evaluates its own text again, with
            // the new values of the items it uses.
            if (entry->target != nullptr) {
                // A target in the batch ran earlier in the order, so its value is already the new
                // one.
                item_value_set(entry->object, object_double(entry->target, ITEM_VALUE));
                (void)entity_node_attach(object_to_handle(entry->object), nullptr);
                return 0;
            }
            // A reference without a target object keeps its value and counts as done, as there is
            // nothing to copy from.
            if (class_is_a(entry->object->class_id, reference_item_class()) != 0) return 0;
            return item_redefine(entry->object, entry->right_side.c_str(), 0);
    }
}

void batch_run(Batch* batch, const std::vector<std::size_t>& order, std::int32_t mode) {
    for (const std::size_t at : order) {
        BatchEntry& entry = batch->entries[at];
        // batch_order knew just the failures found before anything ran. A predecessor that failed
        // while running blocks its users here, and they block theirs in turn because the order
        // puts them later.
        for (const std::size_t predecessor : entry.predecessors)
            if (batch->entries[predecessor].code != 0) entry.code = ITEM_BATCH_BLOCKED;
        // A failure does not end the loop: entries that do not depend on it still run, so one call
        // reports as many independent errors as it can. The rollback undoes their work.
        if (entry.code == 0) entry.code = batch_entry_run(batch, &entry, mode);
        if (entry.code != 0) batch->failed = true;
    }
}

// The copy includes the closing zero and comes from mem_alloc, because item_batch_errors_free
// gives it back with mem_free.
char* text_copy(const std::string& text) {
    auto* copy = static_cast<char*>(mem_alloc(static_cast<std::int32_t>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

std::int32_t item_batch_run(persistent_object* record, std::int32_t count, const char* const* texts,
                            std::int32_t mode, persistent_object** items_out,
                            std::int32_t* error_count, item_batch_error** errors) {
    *error_count = 0;
    *errors = nullptr;
    std::int32_t status = 0;
    // The checkpoint is made before any item is touched, so a rollback reaches back to the state
    // before the batch.
    const std::int32_t mark = checkpoint_create(1, nullptr, &status);
    if (status != 0) report_error(__FILE__, __LINE__, "no checkpoint for a batch: %d", status);
    Batch batch{record, container_id_of_record(record), {}, {}, {}};
    batch_parse(&batch, count, texts, mode);
    // The order of the steps matters: the dependants must be entries before the dependencies are
    // looked up, or an item could run before another that it uses.
    batch_dependants_add(&batch);
    batch_dependencies(&batch);
    const std::vector<std::size_t> order = batch_order(&batch);
    batch_run(&batch, order, mode);
    // The marks are cleared on success and on failure alike, or a later batch would take these
    // items for its own. Running the definitions may have deleted an object, so each is checked
    // before it is written.
    for (const BatchEntry& entry : batch.entries)
        if (entry.object != nullptr && object_is_valid(entry.object) != 0)
            object_word_set(entry.object, ITEM_STATE,
                            object_word(entry.object, ITEM_STATE) & ~ITEM_STATE_BATCH);
    if (!batch.failed) {
        if (items_out != nullptr)
            for (std::int32_t at = 0; at < count; ++at) {
                // The first count entries are the caller's texts, and dependants come after them.
                // A text that redefined an item gives null here, not the item.
                const BatchEntry& entry = batch.entries[static_cast<std::size_t>(at)];
                items_out[at] = entry.kind == ITEM_BATCH_NEW ? entry.object : nullptr;
            }
        if (const message_code code = checkpoint_release(mark, nullptr))
            report_error_code(__FILE__, __LINE__, code, "the checkpoint of a batch is lost");
        return 0;
    }
    // Whenever batch.failed is set some entry has a nonzero code, so this list has at least one
    // record. It is filled before the rollback and owns copies of the texts.
    std::vector<item_batch_error> failed;
    for (std::size_t at = 0; at < batch.entries.size(); ++at) {
        const BatchEntry& entry = batch.entries[at];
        if (entry.code == 0) continue;
        // The index is the place among all entries, so a failed dependant has an index of count or
        // more.
        failed.push_back({entry.code, entry.kind, entry.object, text_copy(entry.text),
                          static_cast<std::int32_t>(at)});
    }
    if (const message_code code = checkpoint_rollback(mark, nullptr))
        report_error_code(__FILE__, __LINE__, code, "a failed batch is not undone");
    // The rollback deleted the items the batch made; no record may name them.
    for (item_batch_error& error : failed)
        if (error.kind == ITEM_BATCH_NEW ||
            (error.object != nullptr && object_is_valid(error.object) == 0))
            error.object = nullptr;
    // The records are copied bytewise, and the text pointers in them pass to the caller, who frees
    // them with item_batch_errors_free and the returned count.
    auto* array = static_cast<item_batch_error*>(
        mem_alloc(static_cast<std::int32_t>(failed.size() * sizeof(item_batch_error))));
    std::memcpy(array, failed.data(), failed.size() * sizeof(item_batch_error));
    *error_count = static_cast<std::int32_t>(failed.size());
    *errors = array;
    return 1;
}

void item_batch_errors_free(item_batch_error* errors, std::int32_t count) {
    for (std::int32_t at = 0; at < count; ++at) mem_free(errors[at].text);
    mem_free(errors);
}

// Turns the error records of a run into one code per text. On success *codes stays null; on
// failure the caller receives an allocated array.
void item_batch_define(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                       persistent_object** items_out, std::int32_t mode, std::int32_t* failed,
                       std::int32_t** codes) {
    *failed = 0;
    *codes = nullptr;
    persistent_object* record = container_by_id(container_id);
    std::int32_t error_count = 0;
    item_batch_error* errors = nullptr;
    // A container that is not loaded skips the run, and then every text gets CONTAINER_NOT_LOADED
    // below.
    if (record != nullptr &&
        item_batch_run(record, count, texts, mode, items_out, &error_count, &errors) == 0)
        return;
    *failed = 1;
    // At least one element is allocated, so a failed call with a count of 0 still asks for a
    // nonzero size.
    auto* array = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(std::max(count, 1) * sizeof(std::int32_t))));
    for (std::int32_t at = 0; at < count; ++at)
        array[at] = record == nullptr ? CONTAINER_NOT_LOADED : 0;
    // Errors of dependants have no text to belong to and are dropped. With one text that redefines
    // a, a failure in its user b has index 1: *failed is 1 while the only code is 0.
    for (std::int32_t at = 0; at < error_count; ++at)
        if (errors[at].index < count) array[errors[at].index] = errors[at].code;
    item_batch_errors_free(errors, error_count);
    *codes = array;
}

void items_define_batch(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                        persistent_object** items_out, std::int32_t* failed, std::int32_t** codes) {
    // With mode 0 a text without a name fails with ITEM_NAME_MISSING.
    item_batch_define(container_id, count, texts, items_out, 0, failed, codes);
}

void items_define_batch_named(std::uint32_t container_id, std::int32_t count,
                              const char* const* texts, persistent_object** items_out,
                              std::int32_t* failed, std::int32_t** codes) {
    // Here a text without a name gets a generated one instead of failing.
    item_batch_define(container_id, count, texts, items_out, ITEM_BATCH_NAME_NAMELESS, failed,
                      codes);
}

void item_batch_handles(std::uint32_t container_id, std::int32_t count, const char* const* texts,
                        std::int32_t mode, std::uint32_t* handles_out, std::int32_t* failed,
                        std::int32_t** codes) {
    // A negative count is raised to 0, since converted to an unsigned size it would ask for a huge
    // vector.
    std::vector<persistent_object*> made(static_cast<std::size_t>(std::max(count, 0)), nullptr);
    item_batch_define(container_id, count, texts, made.data(), mode, failed, codes);
    // On failure handles_out is left as the caller passed it.
    if (*failed != 0 || handles_out == nullptr) return;
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* item = made[static_cast<std::size_t>(at)];
        // A redefined item gives handle 0: if the first of two texts makes an item and the second
        // redefines one, the result is a handle and then 0.
        handles_out[at] = item != nullptr ? object_to_handle(item) : 0;
    }
}

void items_define_batch_handles(std::uint32_t container_id, std::int32_t count,
                                const char* const* texts, std::uint32_t* handles_out,
                                std::int32_t* failed, std::int32_t** codes) {
    item_batch_handles(container_id, count, texts, 0, handles_out, failed, codes);
}

void items_define_batch_handles_named(std::uint32_t container_id, std::int32_t count,
                                      const char* const* texts, std::uint32_t* handles_out,
                                      std::int32_t* failed, std::int32_t** codes) {
    item_batch_handles(container_id, count, texts, ITEM_BATCH_NAME_NAMELESS, handles_out, failed,
                       codes);
}

// Writes each item's name and new value as a definition and runs them as a batch. The items are
// found again by name in the container's own set; a name that is not there would be taken for a
// new item.
std::int32_t item_values_batch(std::uint32_t container_id, std::int32_t count,
                               persistent_object* const* items, const char* const* values,
                               std::int32_t mode, std::int32_t* error_count,
                               item_batch_error** errors) {
    *error_count = 0;
    *errors = nullptr;
    persistent_object* record = container_by_id(container_id);
    // This failure comes without error records, so a result of 1 can go with an *error_count of 0.
    if (record == nullptr) return 1;
    std::vector<std::string> definitions;
    std::vector<const char*> texts;
    for (std::int32_t at = 0; at < count; ++at)
        definitions.push_back(relation_text_join(item_get_name(items[at]), values[at]));
    // The pointers are taken once all definitions are in place, because a growing vector moves its
    // strings and could leave earlier pointers dangling.
    for (const std::string& definition : definitions) texts.push_back(definition.c_str());
    return item_batch_run(record, count, texts.data(), mode, nullptr, error_count, errors);
}

std::int32_t items_set_values(std::uint32_t container_id, std::int32_t count,
                              persistent_object* const* items, const char* const* values,
                              std::int32_t* error_count, item_batch_error** errors) {
    return item_values_batch(container_id, count, items, values, 0, error_count, errors);
}

std::int32_t items_set_values_unmark(std::uint32_t container_id, std::int32_t count,
                                     persistent_object* const* items, const char* const* values,
                                     std::int32_t* error_count, item_batch_error** errors) {
    // Differs from items_set_values in that the nodes of each redefined item are visited after its
    // new value is accepted.
    return item_values_batch(container_id, count, items, values, ITEM_BATCH_UNMARK, error_count,
                             errors);
}
