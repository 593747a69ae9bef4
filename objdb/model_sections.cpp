// What a model file keeps of the object-database services: the stored records (the model record
// with its nodes, items and links) and the containers and items (the container record with its
// named parameters), each written as one object stream of the store and read back through the
// store's checked reader; and what happens around those reads and writes: the link ends stored
// as entry words, the node chain relinked, the nodes taken through their after-read step in key
// order, and the merging of one model record into another.
//
// A section is empty when the model keeps nothing of it (no node, no item, no parameter), so that
// a model without them is written as before. A section that holds anything is an object stream
// (services/objstore/serial.cpp gives its layout, checked whole before any object is made); what
// the stream holds is checked again here (the classes, the chains and the sets), and a damaged
// section is refused with its code: the restore rolls back what was made.
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "entitydb/handles.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "runtime/report.h"

using objdb_inner::word_object;
using objdb_inner::word_object_set;

namespace {
// The list cells of a model record: a value list, a handle list, three object lists, a handle
// list, two object lists, in word order (the first node's word lies between the last two), with
// the list kind of each.
enum class RecordListKind { object, handle, value };
struct ListCell {
    std::int32_t word;
    RecordListKind kind;
};
constexpr ListCell MODEL_LIST_CELLS[] = {
    {MODEL_RECORD_REPLACED_TAGS, RecordListKind::value}, {MODEL_RECORD_REPLACEMENTS, RecordListKind::handle},
    {MODEL_RECORD_ONE_ENDED, RecordListKind::object},    {MODEL_RECORD_TWO_ENDED, RecordListKind::object},
    {MODEL_RECORD_OBJECTS_C, RecordListKind::object},    {MODEL_RECORD_HANDLES_D, RecordListKind::handle},
    {MODEL_RECORD_OBJECTS_E, RecordListKind::object},    {MODEL_RECORD_OBJECTS_F, RecordListKind::object}};
// The list cells of a node.
constexpr std::int32_t NODE_LIST_CELLS[] = {MODEL_NODE_CHILDREN,  MODEL_NODE_TWO_ENDED,
                                            MODEL_NODE_INSTANCES, MODEL_NODE_PARENTS,
                                            MODEL_NODE_RELATIONS, MODEL_NODE_REFERRERS};
// A link end slot of none is stored as this index.
constexpr std::int32_t SLOT_INDEX_NONE = -1;

bool is_link(const persistent_object* object, class_id cls) {
    return cls != CLASS_NONE && class_is_a(object->class_id, cls) != 0;
}

// ---- Link ends
// ------------------------------------------------------------------------------------ Slots are
// handles while the model is loaded; a stored slot is the handle's entry word when the end node's
// definition class keeps indexes (class property 1), -1 for none.
void slot_to_index(persistent_object* link, std::int32_t slot_word, std::int32_t node_word) {
    const std::uint32_t handle = object_word(link, slot_word);
    if (handle == 0) {
        object_word_set(link, slot_word, static_cast<std::uint32_t>(SLOT_INDEX_NONE));
        return;
    }
    const persistent_object* node = word_object(link, node_word);
    if (node != nullptr && class_prop_get(1, node) != 0)
        object_word_set(link, slot_word, handle_entry_word(handle));
}

void index_to_slot(persistent_object* link, std::int32_t slot_word) {
    if (static_cast<std::int32_t>(object_word(link, slot_word)) == SLOT_INDEX_NONE)
        object_word_set(link, slot_word, 0);
}

std::int32_t link_slot_words(const persistent_object* link, std::int32_t words[2][2]) {
    if (is_link(link, link_two_ended_class())) {
        words[0][0] = LINK_TWO_SLOT_A;
        words[0][1] = LINK_END_NODE;
        words[1][0] = LINK_TWO_SLOT_B;
        words[1][1] = LINK_END_NODE_B;
        return 2;
    }
    words[0][0] = LINK_ONE_SLOT;
    words[0][1] = LINK_END_NODE;
    return is_link(link, link_one_ended_class()) ? 1 : 0;
}

// ---- Checks of a stream read back
// -------------------------------------------------------------------
[[noreturn]] void damaged(const char* what, const char* model_name, std::uint32_t object) {
    objdb_messages_register();
    report_error_code(__FILE__, __LINE__, OBJDB_SECTION_DAMAGED,
                      "the %s of %s are damaged (object %u)", what,
                      model_name != nullptr ? model_name : "?", object);
}

// Walks a chain through next words: every member valid, of the class, owned by the record, met
// once. Answers the members in chain order.
std::vector<persistent_object*> chain_checked(persistent_object* record, std::int32_t first_word,
                                              std::int32_t next_word, class_id cls,
                                              const char* model_name) {
    std::vector<persistent_object*> members;
    std::unordered_set<const persistent_object*> seen;
    for (persistent_object* at = word_object(record, first_word); at != nullptr;
         at = word_object(at, next_word)) {
        if (object_is_valid(at) == 0 || class_is_a(at->class_id, cls) == 0 ||
            object_owner(at) != record || !seen.insert(at).second)
            damaged("stored records", model_name, object_id(at));
        members.push_back(at);
    }
    return members;
}

void list_cells_check(persistent_object* holder, std::int32_t word, const char* what,
                      const char* model_name) {
    const persistent_object* head = word_object(holder, word);
    if (object_word(holder, word) != 0 && (head == nullptr || object_is_valid(head) == 0 ||
                                           head->class_id != object_list_head_class()))
        damaged(what, model_name, object_id(holder));
}

bool record_is_empty(const persistent_object* model) {
    if (object_word(model, MODEL_RECORD_FIRST_NODE) != 0 ||
        object_word(model, MODEL_RECORD_ITEMS) != 0 ||
        object_word(model, MODEL_RECORD_NUMBERED) != 0)
        return false;
    return std::none_of(std::begin(MODEL_LIST_CELLS), std::end(MODEL_LIST_CELLS),
                        [&](const ListCell& cell) { return object_word(model, cell.word) != 0; });
}

persistent_object* model_record_of(std::uint32_t model) {
    const persistent_object* model_file = model_file_record_of(model);
    if (model_file == nullptr) return nullptr;
    persistent_object* record =
        store_handle_object(object_word(model_file, MODEL_FILE_MODEL_RECORD));
    return record != nullptr && class_is_a(record->class_id, model_record_class()) != 0 ? record
                                                                                        : nullptr;
}

std::vector<persistent_object*> model_nodes_of(persistent_object* model) {
    std::vector<persistent_object*> nodes;
    for (persistent_object* node = word_object(model, MODEL_RECORD_FIRST_NODE); node != nullptr;
         node = word_object(node, MODEL_NODE_NEXT))
        nodes.push_back(node);
    return nodes;
}

persistent_object* chain_last(persistent_object* first) {
    persistent_object* last = first;
    while (last != nullptr && word_object(last, ITEM_NEXT) != nullptr)
        last = word_object(last, ITEM_NEXT);
    return last;
}

// Joins the merged model's chain of items (through item words 5 and 4) after the receiver's.
void item_chains_join(persistent_object* receiver, persistent_object* merged, std::int32_t word) {
    persistent_object* theirs = word_object(merged, word);
    if (theirs == nullptr) return;
    if (persistent_object* last = chain_last(word_object(receiver, word))) {
        word_object_set(last, ITEM_NEXT, theirs);
        word_object_set(theirs, ITEM_PREVIOUS, last);
    } else {
        word_object_set(receiver, word, theirs);
    }
    object_word_set(merged, word, 0);
}

void list_cells_merge(persistent_object* receiver, persistent_object* merged) {
    for (const ListCell& cell : MODEL_LIST_CELLS) {
        persistent_object* ours = word_object(receiver, cell.word);
        persistent_object* theirs = word_object(merged, cell.word);
        if (theirs == nullptr) continue;
        std::uint32_t joined = 0;
        switch (cell.kind) {
            case RecordListKind::object:
                object_list_append_lists(ours, theirs, &joined);
                break;
            case RecordListKind::handle:
                handle_list_append_lists(ours, theirs, &joined);
                break;
            case RecordListKind::value:
                value_list_append_lists(ours, theirs, &joined);
                break;
        }
        std::uint32_t our_cell = object_word(receiver, cell.word);
        std::uint32_t their_cell = object_word(merged, cell.word);
        switch (cell.kind) {
            case RecordListKind::object:
                object_list_delete_all(&our_cell);
                object_list_delete_all(&their_cell);
                break;
            case RecordListKind::handle:
                handle_list_delete_all(&our_cell);
                handle_list_delete_all(&their_cell);
                break;
            case RecordListKind::value:
                value_list_delete_all(&our_cell);
                value_list_delete_all(&their_cell);
                break;
        }
        object_word_set(merged, cell.word, 0);
        object_word_set(receiver, cell.word, joined);
    }
}
}  // namespace

// ---- Link ends
// ------------------------------------------------------------------------------------

void link_ends_index_store(persistent_object* link) {
    std::int32_t words[2][2] = {};
    const std::int32_t ends = link_slot_words(link, words);
    for (std::int32_t end = 0; end < ends; ++end) slot_to_index(link, words[end][0], words[end][1]);
}

void link_ends_index_restore(persistent_object* link) {
    std::int32_t words[2][2] = {};
    const std::int32_t ends = link_slot_words(link, words);
    for (std::int32_t end = 0; end < ends; ++end) index_to_slot(link, words[end][0]);
}

// A node's definition is made without an owner, and so are the value objects a definition refers
// to: a save writes only what the model owns, and would write the rest as stubs of no model, which
// come back without their data. Before a save, a definition without an owner is given its node,
// and each object without an owner that it reaches the definition, so that they travel with the
// model. What has an owner (the model's own objects, another model's) and the store's roots and
// stubs are left as they are, and the walk does not go past them.
namespace {
struct DefinitionAdoption {
    persistent_object* node;
    persistent_object* definition;
};
}  // namespace
static std::int32_t definition_object_adopt(persistent_object* object, void* record) {
    const auto* adoption = static_cast<const DefinitionAdoption*>(record);
    if (object == adoption->definition) {
        if (object_owner(object) == nullptr) object_owner_set(object, adoption->node);
        return 0;
    }
    if (object_is_stub(object) != 0 || object_is_root(object) != 0 ||
        object_owner(object) != nullptr)
        return 1;
    object_owner_set(object, adoption->definition);
    return 0;
}
static void node_definition_adopt(persistent_object* node) {
    persistent_object* definition = word_object(node, NODE_DEFINITION);
    if (definition == nullptr || object_is_valid(definition) == 0 ||
        object_is_stub(definition) != 0)
        return;
    DefinitionAdoption adoption{node, definition};
    object_graph_walk(definition, definition_object_adopt, &adoption);
}

std::vector<persistent_object*> model_save_prepare(persistent_object* model) {
    std::vector<persistent_object*> links;
    object_referrers_adopt(model);
    for (persistent_object* node : model_nodes_of(model)) {
        object_referrers_adopt(node);
        node_definition_adopt(node);
    }
    std::int32_t parameter_mode = 0;
    parameter_mode_get(&parameter_mode);
    const class_id table_class = parameter_table_class();
    for (persistent_object* item = word_object(model, MODEL_RECORD_ITEMS); item != nullptr;) {
        persistent_object* next = word_object(item, ITEM_NEXT);
        if (class_is_a(item->class_id, table_class) != 0 &&
            parameter_mode != PARAMETER_MODE_TABLES_SAVED)
            model_item_delete(&item);
        item = next;
    }
    for (persistent_object* item = word_object(model, MODEL_RECORD_ITEMS); item != nullptr;
         item = word_object(item, ITEM_NEXT)) {
        if (!is_link(item, link_one_ended_class()) && !is_link(item, link_two_ended_class()))
            continue;
        link_ends_index_store(item);
        links.push_back(item);
    }
    return links;
}

void model_save_finish(const std::vector<persistent_object*>& links) {
    for (persistent_object* link : links) link_ends_index_restore(link);
}

void object_referrers_adopt(persistent_object* object) {
    // The store of a node is its model's; a model record is its own.
    persistent_object* store = object;
    while (store != nullptr && class_is_a(store->class_id, model_record_class()) == 0)
        store = object_owner(store);
    if (store == nullptr) store = object;
    const class_id head_class = object_list_head_class();
    if (head_class == CLASS_NONE) return;
    const std::int32_t words = class_word_count(object->class_id);
    for (std::int32_t word = 0; word < words; ++word) {
        if (class_word_kind(object->class_id, word) != WORD_REF) continue;
        persistent_object* held = word_object(object, word);
        if (held == nullptr || object_is_valid(held) == 0 || object_owner(held) != nullptr ||
            class_is_a(held->class_id, head_class) == 0)
            continue;
        object_list_adopt(held, store);
    }
}

// ---- Model records
// --------------------------------------------------------------------------------

void model_node_chain_relink(persistent_object* model) {
    persistent_object* first = word_object(model, MODEL_RECORD_FIRST_NODE);
    if (first == nullptr) return;
    persistent_object* before = first;
    persistent_object* node = word_object(first, MODEL_NODE_NEXT);
    for (; node != nullptr; before = node, node = word_object(node, MODEL_NODE_NEXT))
        word_object_set(node, MODEL_NODE_PREVIOUS, before);
    word_object_set(first, MODEL_NODE_PREVIOUS, before);
}

void model_after_load(persistent_object* model) {
    const std::uint32_t number = object_word(model, MODEL_RECORD_NUMBER);
    const std::int32_t version =
        number != 0 && container_name_peek(number) != nullptr ? container_version(number) : 0;
    std::vector<persistent_object*> nodes = model_nodes_of(model);
    std::stable_sort(nodes.begin(), nodes.end(), [](persistent_object* a, persistent_object* b) {
        return node_order_compare(a, b) < 0;
    });
    for (persistent_object* node : nodes)
        if (object_word(node, NODE_DEFINITION) != 0) (void)class_op_call_12(node, version);
    if (!nodes.empty()) {
        const auto last_key = static_cast<std::int32_t>(object_word(nodes.back(), NODE_ORDER_KEY));
        const auto next_key = static_cast<std::int32_t>(object_word(model, MODEL_RECORD_NEXT_KEY));
        if (last_key >= next_key)
            object_word_set(model, MODEL_RECORD_NEXT_KEY, static_cast<std::uint32_t>(last_key + 1));
    }
    std::int32_t mode = 0;
    parameter_mode_get(&mode);
    if (mode != PARAMETER_MODE_QUALIFIED) (void)parameter_table_load(object_to_handle(model));
}

void model_records_merge(persistent_object* receiver, persistent_object* merged) {
    // The merged nodes' keys come after every key of the receiver.
    const auto shift = static_cast<std::int32_t>(object_word(receiver, MODEL_RECORD_NEXT_KEY));
    std::int32_t highest = -1;
    const std::vector<persistent_object*> theirs = model_nodes_of(merged);
    for (persistent_object* node : theirs) {
        const auto key = static_cast<std::int32_t>(object_word(node, NODE_ORDER_KEY)) + shift;
        object_word_set(node, NODE_ORDER_KEY, static_cast<std::uint32_t>(key));
        highest = std::max(highest, key);
        object_owner_set(node, receiver);
    }
    if (!theirs.empty())
        object_word_set(receiver, MODEL_RECORD_NEXT_KEY, static_cast<std::uint32_t>(highest + 1));
    for (std::int32_t word : {MODEL_RECORD_ITEMS, MODEL_RECORD_NUMBERED}) {
        for (persistent_object* item = word_object(merged, word); item != nullptr;
             item = word_object(item, ITEM_NEXT))
            object_owner_set(item, receiver);
        item_chains_join(receiver, merged, word);
    }
    // The node rings: the merged ring after the receiver's last node.
    persistent_object* first = word_object(receiver, MODEL_RECORD_FIRST_NODE);
    if (!theirs.empty()) {
        if (first == nullptr) {
            word_object_set(receiver, MODEL_RECORD_FIRST_NODE, theirs.front());
        } else {
            persistent_object* last = word_object(first, MODEL_NODE_PREVIOUS);
            word_object_set(last, MODEL_NODE_NEXT, theirs.front());
            word_object_set(theirs.front(), MODEL_NODE_PREVIOUS, last);
            word_object_set(first, MODEL_NODE_PREVIOUS, theirs.back());
        }
        object_word_set(merged, MODEL_RECORD_FIRST_NODE, 0);
    }
    list_cells_merge(receiver, merged);
    persistent_object* current = word_object(receiver, MODEL_RECORD_CURRENT_OBJECT);
    persistent_object* their_current = word_object(merged, MODEL_RECORD_CURRENT_OBJECT);
    if (current == nullptr && their_current != nullptr) {
        model_current_set(receiver, their_current);
    } else {
        persistent_object* last = nullptr;
        model_first_headless_item(receiver, &last);
        model_current_set(receiver, last);
    }
    object_word_set(merged, MODEL_RECORD_CURRENT_OBJECT, 0);
    // Unchained, the record goes with its root.
    model_record_unchain(merged);
    if (object_is_valid(merged) != 0) object_delete(merged);
}

// ---- Section 3: stored records ------------------------------------------------------------------

void stored_records_write(std::uint32_t model, const char* base_name, std::int32_t, std::int32_t) {
    persistent_object* record = model_record_of(model);
    if (record == nullptr || record_is_empty(record)) {
        store_stream_write({});
        return;
    }
    const std::vector<persistent_object*> links = model_save_prepare(record);
    std::vector<std::uint8_t> bytes;
    const message_code code = objects_serialise(record, bytes);
    model_save_finish(links);
    if (code != 0)
        report_error_code(__FILE__, __LINE__, code, "the stored records of %s were not written",
                          base_name != nullptr ? base_name : "?");
    store_stream_write(bytes);
}

std::uint32_t model_record_read(std::uint32_t model, const char* file_name) {
    objdb_messages_register();
    const std::vector<std::uint8_t> bytes = store_stream_read();
    if (bytes.empty()) return 0;
    // The stream names the classes of what it holds; they are defined here before it is read.
    (void)model_record_class();
    (void)model_node_class();
    (void)link_object_class();
    object_list_classes_define();
    persistent_object* record = nullptr;
    if (const message_code code = objects_deserialise(bytes.data(), bytes.size(), 0, &record))
        report_error_code(__FILE__, __LINE__, code, "the stored records of %s (%zu bytes)",
                          file_name != nullptr ? file_name : "?", bytes.size());
    if (record == nullptr || class_is_a(record->class_id, model_record_class()) == 0)
        damaged("stored records", file_name, object_id(record));
    const std::vector<persistent_object*> nodes = chain_checked(
        record, MODEL_RECORD_FIRST_NODE, MODEL_NODE_NEXT, model_node_class(), file_name);
    const std::vector<persistent_object*> items =
        chain_checked(record, MODEL_RECORD_ITEMS, ITEM_NEXT, model_item_class(), file_name);
    (void)chain_checked(record, MODEL_RECORD_NUMBERED, ITEM_NEXT, numbered_item_class(), file_name);
    list_cells_check(record, MODEL_RECORD_NAMED_EXPRESSIONS_CELL, "stored records", file_name);
    for (const ListCell& cell : MODEL_LIST_CELLS)
        list_cells_check(record, cell.word, "stored records", file_name);
    for (persistent_object* node : nodes)
        for (const std::int32_t word : NODE_LIST_CELLS)
            list_cells_check(node, word, "stored records", file_name);
    if (object_is_root(record) != 0) object_root_release(record);
    model_record_enter(record, model, nullptr);
    // What the after-read hooks of the record and its links do, once the stream is known sound.
    model_node_chain_relink(record);
    for (persistent_object* item : items) link_ends_index_restore(item);
    return object_to_handle(record);
}

std::uint32_t stored_records_read(std::uint32_t model, const char* model_name) {
    const std::uint32_t handle = model_record_read(model, model_name);
    if (handle == 0) return model_record_create(model, nullptr);
    model_after_load(store_handle_object(handle));
    return handle;
}

// ---- Section 4: containers and items
// ----------------------------------------------------------------

void containers_write(std::uint32_t model, const char* base_name) {
    persistent_object* record = container_by_id(model);
    if (record == nullptr || container_item_count(model) == 0) {
        store_stream_write({});
        return;
    }
    container_record_save(object_to_handle(record), base_name);
}

void containers_read(std::uint32_t model, const char* model_name) {
    objdb_messages_register();
    persistent_object* model_file = model_file_record_of(model);
    if (model_file == nullptr)
        report_error_code(__FILE__, __LINE__, STORE_UNKNOWN_CONTAINER, "model %u has no model file",
                          model);
    if (object_words(model_file)[MODEL_FILE_CONTAINERS_RECORD] == 0)
        (void)containers_record_create(model, 0);
    (void)container_record_read(model, model_name);
    // The references and external records just read find their targets among the models loaded
    // so far; those of models not loaded keep their copied values.
    (void)reference_refresh_run();
}
