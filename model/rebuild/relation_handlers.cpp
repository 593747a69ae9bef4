// The creation handlers of the relation definitions. Every class of the family table builds a
// temporary reference of its kind from words of the source record, has a relation record made for
// a copy of it, appends the record to the relation lists of the links the table names, stores it
// in the definition's relation word and appends the node to the model's relation-node list. The
// temporary reference never outlives the handler: a cleanup guard deletes it when an error unwinds
// through the handler, so that no save can keep it.
#include <array>
#include <cstring>
#include <utility>

#include "model/features/reference_handlers.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/objdb.h"
#include "services/features/creation_finish.h"

namespace {

struct WordCopy {
    std::int8_t from;  // source word; -1 ends the list
    std::int8_t to;    // reference word
};
struct LinkWord {
    std::int8_t word;  // reference word; -1 ends the list
    bool two_ended;
};
struct FamilyRow {
    const char* definition;
    const char* reference;
    std::int32_t role;
    WordCopy copies[6];
    LinkWord links[3];
    std::int8_t
        cleared;  // the definition words cleared are this one and the next, the relation word
};
constexpr WordCopy END_COPY{-1, -1};
constexpr LinkWord END_LINK{-1, false};
constexpr LinkWord two(std::int8_t word) {
    return {word, true};
}
constexpr LinkWord one(std::int8_t word) {
    return {word, false};
}

// Copies in the order the handlers make them; links in the order the record is appended to them.
constexpr FamilyRow family[] = {
    {"relation_def_39",
     "relation_reference_39",
     39,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_38",
     "relation_reference_38",
     38,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_37",
     "relation_reference_37",
     37,
     {{0, 0}, {4, 2}, {1, 1}, END_COPY},
     {two(0), two(1), END_LINK},
     2},
    {"relation_def_36",
     "relation_reference_36",
     36,
     {{0, 0}, {1, 1}, END_COPY},
     {one(0), two(1), END_LINK},
     2},
    {"relation_def_35",
     "relation_reference_35",
     35,
     {{0, 0}, {1, 1}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_34",
     "relation_reference_34",
     34,
     {{0, 0}, {1, 1}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_31b",
     "relation_reference_31b",
     31,
     {{0, 0}, {4, 2}, {1, 1}, END_COPY},
     {one(0), two(1), END_LINK},
     2},
    {"relation_def_32",
     "relation_reference_32",
     32,
     {{0, 0}, {1, 1}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_31",
     "relation_reference_31",
     31,
     {{0, 0}, {1, 1}, {2, 2}, END_COPY},
     {one(1), one(2), END_LINK},
     3},
    {"relation_def_30",
     "relation_reference_30",
     30,
     {{0, 0}, {1, 1}, {2, 2}, END_COPY},
     {two(1), one(2), END_LINK},
     3},
    {"relation_def_29",
     "relation_reference_29",
     29,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_28",
     "relation_reference_28",
     28,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_27",
     "relation_reference_27",
     27,
     {{0, 0}, {4, 2}, {1, 1}, END_COPY},
     {two(1), two(0), END_LINK},
     2},
    {"relation_def_26",
     "relation_reference_26",
     26,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_25",
     "relation_reference_25",
     25,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), two(1), END_LINK},
     2},
    {"relation_def_24",
     "relation_reference_24",
     24,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), two(1), END_LINK},
     2},
    {"relation_def_23",
     "relation_reference_23",
     23,
     {{0, 0}, {1, 1}, {4, 2}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_22",
     "relation_reference_22",
     22,
     {{0, 0}, {1, 1}, {4, 2}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_21",
     "relation_reference_21",
     21,
     {{0, 0}, {4, 2}, {1, 1}, {5, 3}, END_COPY},
     {one(0), two(1), END_LINK},
     2},
    {"relation_def_20",
     "relation_reference_20",
     20,
     {{6, 3}, {0, 0}, {5, 2}, {1, 1}, {4, 4}, END_COPY},
     {one(0), one(1), END_LINK},
     2},
    {"relation_def_19",
     "relation_reference_19",
     19,
     {{0, 0}, {1, 1}, {2, 2}, END_COPY},
     {two(1), one(2), END_LINK},
     3},
    {"relation_def_18",
     "relation_reference_18",
     18,
     {{0, static_cast<std::int8_t>(RELATION_REFERENCE_18_LINK)}, END_COPY},
     {one(static_cast<std::int8_t>(RELATION_REFERENCE_18_LINK)), END_LINK},
     1},
    {"relation_def_16",
     "relation_reference_16",
     16,
     {{4, 2}, {0, 0}, {1, 1}, END_COPY},
     {two(0), one(1), END_LINK},
     2},
    {"relation_def_15",
     "relation_reference_15",
     15,
     {{0, 0}, {1, 1}, END_COPY},
     {two(0), two(1), END_LINK},
     2},
};
constexpr std::int32_t FAMILY_ROWS = static_cast<std::int32_t>(std::size(family));

// The model's node lists the handlers append to.
constexpr std::int32_t RELATION_NODE_LIST = MODEL_RECORD_OBJECTS_E;
constexpr std::int32_t SECOND_NODE_LIST = MODEL_RECORD_OBJECTS_F;
constexpr std::int32_t RELATION_17_MODES = 4;
constexpr std::int32_t RELATION_14_MODES = 3;

constinit persistent_object* relation_def_17_last_node = nullptr;

// The temporary reference of a handler, deleted by release() or, when an error unwinds through
// the handler, by its cleanup guard.
struct Temporary {
    persistent_object* object = nullptr;
    std::int32_t guard = 0;
};
void temporary_cleanup(message_code, void* argument) {
    auto* temporary = static_cast<Temporary*>(argument);
    temporary->object = object_delete_if_set(temporary->object);
}
void temporary_make(Temporary& temporary, class_id kind) {
    temporary.object = object_create_current(kind);
    temporary.guard = guard_push_cleanup(temporary_cleanup, &temporary);
}
void temporary_release(Temporary& temporary) {
    guard_pop(temporary.guard);
    temporary.object = object_delete_if_set(temporary.object);
}

std::uint16_t node_mode(const persistent_object* node) {
    return static_cast<std::uint16_t>(object_word(node, MODEL_NODE_SIDE_MODE) >> 16);
}

// Appends the record to the relation list of the link in the reference word, asserting its kind;
// an empty word names no link.
void link_append(persistent_object* reference, std::int32_t word, bool two_ended,
                 persistent_object* record) {
    persistent_object* link = object_at(object_word(reference, word));
    if (link == nullptr) return;
    object_assert_class(link, two_ended ? link_two_ended_class() : link_one_ended_class());
    link_relation_add(link, record);
}

void model_list_append(std::int32_t word, persistent_object* node) {
    persistent_object* model = session_current_model_get();
    if (model == nullptr) return;
    std::uint32_t cell = object_word(model, word);
    object_list_append(node, &cell);
    object_word_set(model, word, cell);
}

// The record stored in the holder's relation word and the node added to its users.
void record_store(persistent_object* holder, std::int32_t relation_word, persistent_object* record,
                  persistent_object* node) {
    object_ref_set(holder, relation_word, record);
    object_assert_class(record, relation_record_class());
    relation_record_user_add(record, node);
}

// The last steps every handler shares: the finishing service, the node's entity handle and its
// model list.
void node_finish(persistent_object* node, bool second_form, std::int32_t list_word,
                 std::int32_t* pending, std::int32_t* status) {
    std::int32_t result = 0;
    (second_form ? creation_handler_finish_b : creation_handler_finish)(node, &result, status);
    if (*status != 0) return;
    object_word_set(node, MODEL_NODE_ENTITY, static_cast<std::uint32_t>(result));
    model_list_append(list_word, node);
    *pending = 0;
}

void family_create(const FamilyRow& row, std::int32_t side, persistent_object* source,
                   persistent_object** node_cell, std::int32_t* pending, std::int32_t* status) {
    *status = 0;
    persistent_object* node = *node_cell;
    Temporary temporary;
    temporary_make(temporary, class_by_name(row.reference));
    persistent_object* reference = temporary.object;
    node_init_created(0, static_cast<std::int16_t>(side), source, node, status);
    if (*status != 0) {
        temporary_release(temporary);
        return;
    }
    object_assert_class(node, model_node_class());
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    object_assert_class(definition, definition_root_class());
    const std::int32_t relation_word = row.cleared + 1;
    object_word_set(definition, row.cleared, 0);
    object_word_set(definition, relation_word, 0);
    if (std::strcmp(row.reference, "relation_reference_18") == 0)
        for (const std::int32_t first : {RELATION_REFERENCE_18_RUN_A, RELATION_REFERENCE_18_RUN_B})
            for (std::int32_t k = 0; k < RELATION_REFERENCE_18_RUN_DOUBLES; ++k)
                object_double_set(reference, first + 2 * k, 0.0);
    for (const WordCopy& copy : row.copies) {
        if (copy.from < 0) break;
        object_word_set(reference, copy.to, object_word(source, copy.from));
    }
    persistent_object* record = nullptr;
    relation_record_create(row.role, reference, nullptr, &record, status);
    if (*status != 0) {
        temporary_release(temporary);
        return;
    }
    for (const LinkWord& link : row.links) {
        if (link.word < 0) break;
        link_append(reference, link.word, link.two_ended, record);
    }
    object_assert_class(object_ref(record, RELATION_RECORD_REFERENCE), reference->class_id);
    record_store(definition, relation_word, record, node);
    node_finish(node, false, RELATION_NODE_LIST, pending, status);
    temporary_release(temporary);
}

template <std::size_t Row>
void family_handler(std::int32_t side, persistent_object* source, persistent_object** node_cell,
                    std::int32_t* pending, std::int32_t* status) {
    family_create(family[Row], side, source, node_cell, pending, status);
}
template <std::size_t... Rows>
constexpr std::array<node_create_fn, sizeof...(Rows)> family_handlers_of(
    std::index_sequence<Rows...>) {
    return {family_handler<Rows>...};
}
constexpr auto family_handlers = family_handlers_of(std::make_index_sequence<FAMILY_ROWS>());

// A mode the handler has no way of linking for: nothing is made.
bool mode_refused(const persistent_object* node, std::int32_t modes, std::int32_t* status) {
    const std::uint16_t mode = node_mode(node);
    if (mode >= 1 && mode <= modes) return false;
    *status = RELATION_NODE_MODE_UNKNOWN;
    return true;
}

}  // namespace

node_create_fn relation_creation_handler_get(class_id cls) {
    if (cls == CLASS_NONE) return nullptr;
    if (cls == relation_definition_class("relation_def_17")) return relation_def_17_handler;
    if (cls == relation_definition_class("relation_def_14")) return relation_def_14_handler;
    for (std::int32_t k = 0; k < FAMILY_ROWS; ++k)
        if (cls == relation_definition_class(family[k].definition)) return family_handlers[k];
    return nullptr;
}

void relation_def_17_last_node_get(persistent_object** out) {
    *out = relation_def_17_last_node;
}

// One record of role 17 for the reference in source word 0, on the links its mode names: 1 word
// 0, 2 words 0 and 1 (two-ended); 3 word 0, 4 words 0 and 1 (one-ended).
void relation_def_17_handler(std::int32_t side, persistent_object* source,
                             persistent_object** node_cell, std::int32_t* pending,
                             std::int32_t* status) {
    *status = 0;
    persistent_object* node = *node_cell;
    relation_def_17_last_node = node;
    if (mode_refused(node, RELATION_17_MODES, status)) return;
    node_init_created(0, static_cast<std::int16_t>(side), source, node, status);
    if (*status != 0) return;
    object_assert_class(node, model_node_class());
    persistent_object* definition = object_ref(node, NODE_DEFINITION);
    object_assert_class(definition, definition_root_class());
    persistent_object* reference = object_ref(source, 0);
    object_word_set(definition, 2, 0);
    object_word_set(definition, 1, 0);
    const std::uint16_t mode = node_mode(node);
    persistent_object* record = nullptr;
    relation_record_create(17, reference, nullptr, &record, status);
    if (*status != 0) return;
    const bool two_ended = mode <= 2;
    const std::int32_t links = mode == 2 || mode == 4 ? 2 : 1;
    for (std::int32_t word = 0; word < links; ++word)
        link_append(reference, word, two_ended, record);
    object_word_set(definition, 0, 0);
    record_store(definition, 2, record, node);
    node_finish(node, true, SECOND_NODE_LIST, pending, status);
}

// One record of role 14, made in the source record before the node is set up: mode 1 links
// reference word 1 (one-ended), 2 words 0 to 2 (two-ended), 3 words 0 and 1 (one-ended).
void relation_def_14_handler(std::int32_t side, persistent_object* source,
                             persistent_object** node_cell, std::int32_t* pending,
                             std::int32_t* status) {
    *status = 0;
    persistent_object* node = *node_cell;
    if (mode_refused(node, RELATION_14_MODES, status)) return;
    object_word_set(source, 1, 0);
    const std::uint16_t mode = node_mode(node);
    persistent_object* reference = object_ref(source, 0);
    persistent_object* record = nullptr;
    relation_record_create(14, reference, nullptr, &record, status);
    if (*status != 0) return;
    if (mode == 1) {
        object_word_set(source, 0, 0);
        link_append(reference, 1, false, record);
    } else {
        const std::int32_t links = mode == 2 ? 3 : 2;
        for (std::int32_t word = 0; word < links; ++word)
            link_append(reference, word, mode == 2, record);
    }
    record_store(source, 2, record, node);
    node_init_created(0, static_cast<std::int16_t>(side), source, node, status);
    if (*status != 0) return;
    node_finish(node, false, RELATION_NODE_LIST, pending, status);
}
