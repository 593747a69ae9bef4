// The entity, list and value creation handlers (entity_handlers.h). The handlers follow the
// creation protocol: the source becomes the node's definition through node_init_created, and a
// status other than 0 is handed back as it came, with what was stored before it kept.
#include "model/features/entity_handlers.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_definitions.h"
#include "model/nodes/attribute_handles.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/kernel_ops.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/reference_records.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/entity_services.h"

// Each run of edge_pair_handler passes the address of this word to kernel_list_create before it
// creates its node, so the word is shared between runs and belongs to no single node.
std::int32_t edge_pair_tag_list = 0;

namespace {

// The definition is in place once node_init_created has run, so handlers that write cells or lists
// into the definition call this after the creation. Callers that may come earlier test for null.
persistent_object* node_definition(const persistent_object* node) {
    return object_ref(node, NODE_DEFINITION);
}

// The words are copied out, so the result stays good when the block itself is replaced or deleted.
// entity_group_lists_store relies on this when the source and the definition are the same object.
std::vector<std::uint32_t> handler_block_words(const persistent_object* block) {
    std::vector<std::uint32_t> words;
    const std::int32_t count = value_block_count(block);
    for (std::int32_t k = 0; k < count; ++k) words.push_back(value_block_elements(block)[k]);
    return words;
}

// The block holds exactly the given words, and an empty vector gives a block of count 0. With a
// null owner the block is left without one, and the caller has to see to its lifetime.
persistent_object* block_make(const std::vector<std::uint32_t>& words, persistent_object* owner) {
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(words.size()));
    std::copy(words.begin(), words.end(), value_block_elements(block));
    if (owner != nullptr) object_owner_set(block, owner);
    return block;
}

// The mode fills the upper 16 bits of the side and mode word and the lower half is kept:
// 0x00020005 with mode 1 becomes 0x00010005.
void node_mode_set(persistent_object* node, std::uint16_t mode) {
    object_barrier(node);
    const std::uint32_t word = object_word(node, MODEL_NODE_SIDE_MODE);
    object_word_set(node, MODEL_NODE_SIDE_MODE,
                    (word & 0xFFFFu) | (static_cast<std::uint32_t>(mode) << 16));
}

// The mark replaces the low byte only and the other flag bits stay: 0x1234 with mark 1 becomes
// 0x1201.
void node_mark_set(persistent_object* node, std::uint8_t mark) {
    object_barrier(node);
    const std::uint32_t word = object_word(node, MODEL_NODE_FLAGS);
    object_word_set(node, MODEL_NODE_FLAGS, (word & ~0xFFu) | mark);
}

// The rule of the handlers that pass the side code on: the pending flag 0, and side code 0
// created as 1 with the flag 1.
std::int16_t pass_through_side(std::int32_t side, std::int32_t* pending) {
    *pending = 0;
    // A side code other than 0 goes on unchanged except for the narrowing to 16 bits, the width
    // node_init_created is given, so callers must pass codes that fit.
    if (side != 0) return static_cast<std::int16_t>(side);
    *pending = 1;
    return 1;
}

// Gives the address of the word inside the session record, so a caller can write the session
// through it as well as read it. Without a session the result is null, and each caller has to test
// for that.
std::uint32_t* session_word(std::int32_t word) {
    persistent_object* session = session_record_get();
    return session == nullptr ? nullptr : &object_words(session)[word];
}

// The node appended to the node list (word 11) of a two-ended link.
void two_ended_link_join(std::uint32_t payload, persistent_object* node) {
    // The payloads come from lists of object ids whose class the caller has not checked. The
    // assertion has to come before the append, because the dependents word is a list only in a
    // two-ended link.
    persistent_object* link = object_at(payload);
    object_assert_class(link, link_two_ended_class());
    object_barrier(link);
    object_list_append(node, &object_words(link)[LINK_TWO_DEPENDENTS]);
}

// A value cell made in the source word with the session's working value list saved around it:
// the list the listed form leaves is deleted and the saved one put back.
void listed_cell_make(persistent_object* source, std::int32_t word, persistent_object* node,
                      std::int32_t* status) {
    // The address is taken once and used again after the cell is made, because the call below may
    // put another list head into the same session word.
    std::uint32_t* working = session_word(SESSION_WORKING_VALUES);
    const std::uint32_t saved = working == nullptr ? 0 : *working;
    object_barrier(source);
    // The cell word is emptied first, so value_cell_make_listed starts from 0 and not from a value
    // the definition was created or copied with.
    object_word_set(source, word, 0);
    value_cell_make_listed(&object_words(source)[word], node, status);
    if (working == nullptr) return;
    if (*status != 0) {
        // The list is deleted only when its head differs from the saved one, as otherwise the list
        // about to be put back would be destroyed. With 12 saved and 30 found, list 30 is deleted
        // and the word returns to 12; with 12 still there, nothing is deleted.
        if (*working != saved) value_list_delete_all(working);
        *working = saved;
        return;
    }
    // Success restores the session in the same way as failure, so the caller's working list
    // survives the call whatever the status.
    if (*working != saved) value_list_delete_all(working);
    *working = saved;
}

// The common end of normal offset handlers b and c, which have already made the cell in the
// source. The unit scale and the node's mode are written before node_init_created, so both are in
// place when the source becomes the definition. The pending flag is cleared on success and
// otherwise left as the caller had it.
void normal_offset_finish(persistent_object* source, persistent_object* node, std::int32_t* pending,
                          std::int32_t* status) {
    object_barrier(source);
    object_double_set(source, NORMAL_OFFSET_UNIT, length_unit_scale());
    node_mode_set(node, 1);
    node_init_created(0, 0, source, node, status);
    if (*status == 0) *pending = 0;
}

using service_body_fn = void (*)(persistent_object*, kernel_tag*, std::int32_t*);
// The service builds the body first and the node is created around it, so a failing service
// returns before the node or the pending flag is touched.
void service_handler(service_body_fn service, std::int32_t side, persistent_object* source,
                     persistent_object** node, std::int32_t* pending, std::int32_t* status) {
    kernel_tag body = 0;
    service(source, &body, status);
    if (*status != 0) return;
    // The side rule is applied only after the service has succeeded. Side 0 then gives side code 1
    // with pending 1, and side 5 gives 5 with pending 0.
    const std::int16_t created = pass_through_side(side, pending);
    node_init_created(body, created, source, *node, status);
}

// One row of the lookup table in creation_member_by_class: a class name, compared exactly, and the
// handler that creates nodes from definitions of that class.
struct CreationMember {
    const char* name;
    node_create_fn handler;
};

}  // namespace

// ---- Entity groups -----------------------------------------------------------------------------

class_id entity_group_record_class() {
    // The class is defined on the first call and found by name afterwards. Defining it again on
    // each call would break the identity that records already made depend on.
    const class_id known = class_by_name("entity_group_record");
    if (known != CLASS_NONE) return known;
    const class_id item = model_item_class();
    // The count of own words is chosen so that the entry word is the last word of the record. If
    // the model item had 10 words and the entry were word 12, the record would add 3: words 10, 11
    // and 12.
    const std::int32_t own = GROUP_RECORD_ENTRY + 1 - class_word_count(item);
    assert(own >= 3 && "the record's words follow the model item's");
    const class_id cls = class_define("entity_group_record", item, own);
    // The member word is declared as an owned reference, which agrees with
    // entity_group_record_create making the record the owner of its member block.
    class_word_kinds_set(cls, GROUP_RECORD_MEMBERS, 1, WORD_OWNED);
    return cls;
}

// Turns an item handle into what the query searches from, with at most one output set. A one-ended
// link gives the target found for its first end, a model node gives its entity, and other items go
// through unchanged as the value. Item 0 leaves both outputs 0.
void group_item_resolve(std::uint32_t item, std::int32_t* target, std::uint32_t* value,
                        std::int32_t* status) {
    *target = 0;
    *value = 0;
    *status = 0;
    // Item 0 stands for no item and is not looked up. An item whose handle leads to no object is
    // still kept as a plain value at the end.
    persistent_object* object = item == 0 ? nullptr : handle_to_object(item);
    if (object != nullptr && class_is_a(object->class_id, link_one_ended_class()) != 0) {
        link_target_find(object, link_first_end_identity_get(object), target);
        return;
    }
    if (object != nullptr && class_is_a(object->class_id, model_node_class()) != 0) {
        *value = object_word(object, MODEL_NODE_ENTITY);
        return;
    }
    *value = item;
}

// Resolves the item and runs the link query when it gave a target, or the entity query when it
// gave a value. When it gave neither, no query runs, and found and status both stay 0.
void entity_group_query(const entity_group_query_inputs* query, double length, std::uint32_t item,
                        group_buffer* buffer, std::int32_t* found, std::int32_t* status) {
    *found = 0;
    // The caller's inputs are const, so the target and the value are filled into a copy that lasts
    // for this one query.
    entity_group_query_inputs inputs = *query;
    group_item_resolve(item, &inputs.target, &inputs.value, status);
    if (*status != 0) return;
    std::int32_t result = 0;
    if (inputs.target != 0)
        entity_group_query_link(&inputs, length, buffer, found, &result);
    else if (inputs.value != 0)
        entity_group_query_entity(&inputs, length, buffer, found, &result);
    // The six results from -6 to -1 index the code table from its start: -6 reads entry 0 and -1
    // reads entry 5. A result outside that range leaves the status 0, so the table must keep six
    // entries in this order.
    if (result >= -6 && result <= -1) *status = ENTITY_GROUP_QUERY_CODES[result + 6];
}

// Builds the record for one entry and item pair from the first count words of the buffer. The
// record joins the definition's list only after every word has been accepted, so that list holds
// complete records. A count of 0 still gives a record, with an empty member block.
void entity_group_record_create(persistent_object* node, persistent_object* definition,
                                std::uint32_t entry, std::uint32_t item, std::int32_t count,
                                const group_buffer* buffer, persistent_object** record,
                                std::int32_t* status) {
    *status = 0;
    persistent_object* made = model_item_create(entity_group_record_class());
    object_word_set(made, GROUP_RECORD_ENTRY, entry);
    object_word_set(made, GROUP_RECORD_ITEM, item);
    // A negative count is raised to 0 for the allocation, since the cast to an unsigned size would
    // otherwise ask for a huge vector. The loop below does not run for it.
    std::vector<std::uint32_t> members(static_cast<std::size_t>(std::max(count, 0)));
    const std::uint32_t handle = object_to_handle(node);
    for (std::int32_t i = 0; i < count; ++i) {
        // A count larger than the buffer does not read past its end: the places beyond it are
        // classified as the word 0.
        const std::uint32_t buffered = static_cast<std::size_t>(i) < buffer->size()
                                           ? (*buffer)[static_cast<std::size_t>(i)]
                                           : 0;
        std::int32_t a = 0, kind = 0;
        std::uint32_t value = 0;
        group_buffer_next(buffered, &a, &value, &kind);
        // For a model item the buffered word itself is the member, while for an entity it is the
        // value that group_buffer_next gave back.
        if (kind == GROUP_ENTRY_MODEL_ITEM) value = buffered;
        if (kind == GROUP_ENTRY_ENTITY || kind == GROUP_ENTRY_MODEL_ITEM) {
            members[static_cast<std::size_t>(i)] = value;
            // Only entity members are given the node's handle as a fixed attribute; model item
            // members are just stored in the record.
            if (kind == GROUP_ENTRY_ENTITY) entity_fixed_attr_insert(value, handle);
            continue;
        }
        // A record that stops here is in no list: it is deleted rather than left in the model.
        *status = kind == GROUP_ENTRY_DEAD         ? ENTITY_GROUP_ENTRY_DEAD
                  : kind == GROUP_ENTRY_NOT_ENTITY ? ENTITY_GROUP_ENTRY_NOT_ENTITY
                  : kind == GROUP_ENTRY_UNFINISHED ? ENTITY_GROUP_ENTRY_UNFINISHED
                                                   : ENTITY_GROUP_ENTRY_REFUSED;
        model_item_delete(&made);
        *record = nullptr;
        return;
    }
    object_ref_set(made, GROUP_RECORD_MEMBERS, block_make(members, made));
    object_barrier(definition);
    object_list_append(made, &object_words(definition)[ENTITY_GROUP_RECORDS]);
    *record = made;
}

// Handles one pair of an entry and an item: the query fills the buffer and a record is made from
// it. The caller must have created the node already, and adds up found over the pairs to learn
// whether the whole group is empty.
void entity_group_make(persistent_object* node, persistent_object* source, std::uint32_t entry,
                       std::uint32_t item, std::int32_t mode, const double point[3], double length,
                       std::int32_t, std::int32_t* found, group_buffer* buffer,
                       std::int32_t* status) {
    entity_group_query_inputs query;
    // Mode 1 searches without a point and every other mode searches near the point. The point is
    // copied only in the second case, so query.point is not set for the first.
    query.mode = mode == 1 ? GROUP_QUERY_ANY : GROUP_QUERY_NEAR_POINT;
    query.group = entry;
    if (query.mode == GROUP_QUERY_NEAR_POINT) std::copy_n(point, 3, query.point);
    entity_group_query(&query, length, item, buffer, found, status);
    if (*status != 0) return;
    persistent_object* definition = node_definition(node);
    // A node without a definition yet has its record listed on the source instead, so the record
    // always has a list to join.
    if (definition == nullptr) definition = source;
    object_barrier(node);
    object_barrier(definition);
    persistent_object* record = nullptr;
    // The buffer is reused from pair to pair, and the record reads its first found words from
    // index 0, so the query has to leave the results of this pair at the front.
    entity_group_record_create(node, definition, entry, item, *found, buffer, &record, status);
}

void entity_group_lists_store(persistent_object* node, persistent_object* source) {
    persistent_object* definition = node_definition(node);
    if (definition == nullptr) return;
    // Both lists are read before either is stored. The source may be the definition itself, and
    // its old blocks are deleted in the loop below.
    const std::vector<std::uint32_t> entries =
        handler_block_words(object_ref(source, ENTITY_GROUP_ENTRIES));
    const std::vector<std::uint32_t> items =
        handler_block_words(object_ref(source, ENTITY_GROUP_ITEMS));
    object_barrier(definition);
    for (const auto& [word, words] :
         {std::pair{ENTITY_GROUP_ENTRIES, &entries}, std::pair{ENTITY_GROUP_ITEMS, &items}}) {
        // The old block is remembered, the new one put in its place, and only then is the old one
        // deleted, so the word does not name a deleted block in between.
        persistent_object* old = object_ref(definition, word);
        object_ref_set(definition, word, block_make(*words, definition));
        if (old != nullptr) object_delete(old);
    }
}

void entity_group_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status) {
    // The node is created first because the records made below are listed on its definition. A
    // failure after this point is handed back with the node already created.
    node_init_created(0, static_cast<std::int16_t>(side), source, *node, status);
    if (*status != 0) return;
    double length = object_double(source, ENTITY_GROUP_LENGTH);
    // The factor is applied to the local length only; the source keeps its length as stored, so
    // running the handler again does not scale it twice.
    if (unit_system_current() == 2) length *= group_length_factor;
    double point[3] = {0, 0, 0};
    const attr_key point_key = attr_key_by_name(source->class_id, ENTITY_GROUP_POINT_ATTRIBUTE);
    // A class without the point attribute searches from the origin, which is what the array was
    // set to above.
    if (point_key != ATTR_KEY_NONE) attr_doubles_get(source, point_key, 0, 3, point);
    const auto mode = static_cast<std::int32_t>(object_word(source, ENTITY_GROUP_MODE));
    std::int32_t entry_count = 0;
    std::uint32_t* entries = nullptr;
    // The entries arrive in an array that this handler has to release with mem_free, on the
    // failure path inside the loop as well as after it.
    record_list_get(object_ref(source, ENTITY_GROUP_ENTRIES), &entry_count, &entries);
    const std::vector<std::uint32_t> items =
        handler_block_words(object_ref(source, ENTITY_GROUP_ITEMS));
    std::int32_t total = 0;
    group_buffer buffer;
    // Items form the outer loop, so the records come out item by item: items p, q with entries 1,
    // 2 give p1, p2, q1, q2. counted_values later lists the members in that order.
    for (const std::uint32_t item : items)
        for (std::int32_t e = 0; e < entry_count; ++e) {
            std::int32_t found = 0;
            entity_group_make(*node, source, entries[e], item, mode, point, length, 0, &found,
                              &buffer, status);
            if (*status != 0) {
                mem_free(entries);
                return;
            }
            total += found;
        }
    mem_free(entries);
    // A single pair may find nothing, and only a total of 0 over all pairs is an error. The node
    // and its empty records stay, while the lists are not stored and the pending flag is not
    // touched.
    if (total == 0) {
        *status = ENTITY_GROUP_NONE_FOUND;
        return;
    }
    entity_group_lists_store(*node, source);
    *pending = 0;
}

// ---- Offset frames, kernel results, entity lists ----------------------------------------------

void offset_frame_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status) {
    *pending = 0;
    *status = 0;
    const std::int32_t mode = offset_frame_mode(source);
    kernel_tag body = 0;
    // Only a frame on a body fetches one. In the other modes the node is created with body 0 and
    // marked 1 below.
    if (mode == OFFSET_FRAME_ON_BODY) {
        offset_frame_body_get(source, &body, status);
        if (*status != 0) return;
    }
    node_init_created(body, static_cast<std::int16_t>(side), source, *node, status);
    if (*status != 0) return;
    if (mode != OFFSET_FRAME_ON_BODY) node_mark_set(*node, 1);
    // The free mode never filled body, so 0 is what it passes on here.
    if (mode == OFFSET_FRAME_FREE) offset_frame_mode3_apply(body, status);
    offset_frame_attach(object_word(source, OFFSET_FRAME_SOURCE_ATTACH), *node);
}

void kernel_result_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                           std::int32_t* pending, std::int32_t* status) {
    // The side rule runs before the kernel operation, so the pending flag is already set when that
    // operation fails. service_handler does it the other way round.
    const std::int16_t created = pass_through_side(side, pending);
    kernel_tag body = 0;
    kernel_op_by_kind(source, &body, status);
    if (*status != 0) return;
    node_init_created(body, created, source, *node, status);
    if (*status != 0) return;
    // The reference record is attached before its links are joined, and both need the created
    // node. The status of the join is the handler's result.
    reference_record_attach(node);
    reference_record_links_join(node, status);
}

// Gives 0 for an entity without a node. Otherwise the value comes from word 5 of the node's first
// child, or from the node's own child record when the child list is empty or its first id leads to
// no object.
std::uint32_t node_child_first_get(std::uint32_t entity) {
    persistent_object* node = node_from_entity(entity);
    if (node == nullptr) return 0;
    const std::vector<std::uint32_t> children =
        object_list_payloads(object_word(node, MODEL_NODE_CHILDREN));
    const persistent_object* first = children.empty() ? nullptr : object_at(children.front());
    if (first == nullptr) return child_record_value_get(node);
    return object_word(first, 5);
}

// Turns the source's entity list into a block of node values and stores it in the source. Compound
// members give the handle of their owner node and corner outlines their first child value;
// entities of other types add nothing. The block replaces the old one only when something was
// collected.
void entity_list_collect(persistent_object* source) {
    std::vector<std::uint32_t> collected;
    std::int32_t last_type = 0;
    for (const std::uint32_t entity :
         handler_block_words(object_ref(source, ENTITY_LIST_SOURCE_ENTITIES))) {
        // The checks run from cheap to specific, and the handle is turned into an object only
        // after it has proved non-zero, valid and live. Entries that fail are passed over without
        // a status.
        const persistent_object* record =
            entity == 0 || handle_valid(entity) == 0 || handle_is_live(entity) == 0
                ? nullptr
                : handle_to_object(entity);
        if (record == nullptr || class_is_a(record->class_id, entity_record_class()) == 0) continue;
        // The type is noted for every entity record, including those that collect nothing, because
        // the test after the loop looks at the last record seen.
        last_type = entity_record_type(record);
        if (last_type == CLASS_COMPOUND.value &&
            entity_record_subtype(record) == COMPOUND_CLASS_MEMBER) {
            const entity_tag tag = entity;
            std::int32_t word = 0;
            entity_first_data_word_v(&tag, &word);
            persistent_object* owner = nullptr;
            // The entity's first data word is taken as the tag whose owner is looked up. A word of
            // 0 or a tag without an owner adds nothing.
            if (word != 0) node_owner_get(word, &owner);
            if (owner != nullptr) collected.push_back(object_to_handle(owner));
        } else if (last_type == CLASS_CORNER_OUTLINE.value) {
            // The value is added even when it is 0, so the stored block can hold zeros and readers
            // must expect them.
            collected.push_back(node_child_first_get(entity));
        }
    }
    if (collected.empty()) return;
    object_barrier(source);
    persistent_object* old = object_ref(source, ENTITY_LIST_SOURCE_NODES);
    object_ref_set(source, ENTITY_LIST_SOURCE_NODES, block_make(collected, source));
    if (old != nullptr) object_delete(old);
    // The mark array is emptied only when the last record was a compound or a corner outline. A
    // compound member followed by a record of another type stores its node but leaves the marks as
    // they were.
    if (last_type != CLASS_COMPOUND.value && last_type != CLASS_CORNER_OUTLINE.value) return;
    const attr_key mark = attr_key_by_name(source->class_id, ENTITY_LIST_MARK_ATTRIBUTE);
    if (mark != ATTR_KEY_NONE) (void)attr_array_resize(source, mark, 0);
}

void entity_list_handler(std::int32_t side, persistent_object* source, persistent_object** node,
                         std::int32_t* pending, std::int32_t* status) {
    *pending = 0;
    *status = 0;
    const std::uint32_t* list = session_word(SESSION_BODY_LIST);
    const std::vector<std::uint32_t> bodies = object_list_payloads(list == nullptr ? 0 : *list);
    // The first body of the session's list is the starting body for both branches; without a
    // session or with an empty list it is 0.
    kernel_tag body = bodies.empty() ? 0 : static_cast<kernel_tag>(bodies.front());
    if (object_word(source, ENTITY_LIST_SOURCE_ENTITIES) != 0) {
        entity_list_collect(source);
        // The body is asked for before the node is created, but the creation is given 0. The body
        // is then written straight into the node's result word.
        entity_list_body_get(*node, source, &body, status);
        if (*status != 0) return;
        node_init_created(0, static_cast<std::int16_t>(side), source, *node, status);
        if (*status != 0) return;
        object_barrier(*node);
        object_word_set(*node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
    } else {
        kernel_tag copy = 0;
        // The node receives a copy, so the session's own body stays as it is. The attributes are
        // released from the copy only after a successful copy, before the node is created around
        // it.
        if (body != 0 && kernel_entity_copy_checked(body, &copy) == 0 && copy != 0)
            node_table_attributes_release(copy);
        body = copy;
        node_init_created(body, static_cast<std::int16_t>(side), source, *node, status);
        if (*status != 0) return;
    }
    // The test comes after the creation in both branches, so a missing body is reported with the
    // node already made. entity_list_finish runs only for a node with a body.
    if (body == 0) {
        *status = FEATURE_NO_BODY;
        return;
    }
    entity_list_finish(*node);
}

// ---- Value cells ------------------------------------------------------------------------------

void extreme_angle_handler_a(std::int32_t, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status) {
    // The cell lives in the definition, so the node has to be created before the cell can be made.
    // If making the cell fails, the node stays and the pending flag is unchanged.
    node_init_created(0, 0, source, *node, status);
    if (*status != 0) return;
    persistent_object* definition = node_definition(*node);
    object_barrier(definition);
    object_word_set(definition, EXTREME_ANGLE_CELL, 0);
    value_cell_make(&object_words(definition)[EXTREME_ANGLE_CELL], *node, status);
    if (*status == 0) *pending = 0;
}

void extreme_angle_handler_b(std::int32_t, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status) {
    node_init_created(0, 0, source, *node, status);
    if (*status != 0) return;
    const std::uint32_t* start = session_word(SESSION_START_LIST);
    // An empty start list is allowed; one that is present must be a list head, which is asserted
    // before the cell is made.
    if (start != nullptr && *start != 0)
        object_assert_class(object_at(*start), object_list_head_class());
    listed_cell_make(node_definition(*node), EXTREME_ANGLE_CELL, *node, status);
    if (*status == 0) *pending = 0;
}

void normal_offset_handler_a(std::int32_t, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status) {
    *status = 0;
    object_barrier(source);
    // Both cells are emptied before the source becomes the definition. With an empty working list
    // no cell is made, and the creation goes on with 0 in both.
    object_word_set(source, NORMAL_OFFSET_CELL_A, 0);
    object_word_set(source, NORMAL_OFFSET_CELL_B, 0);
    object_double_set(source, NORMAL_OFFSET_UNIT, length_unit_scale());
    const std::uint32_t* working = session_word(SESSION_WORKING_VALUES);
    if (working != nullptr && !object_list_payloads(*working).empty()) {
        value_cell_make(&object_words(source)[NORMAL_OFFSET_CELL_A], *node, status);
        if (*status != 0) return;
    }
    node_init_created(0, 0, source, *node, status);
    if (*status == 0) *pending = 0;
}

void normal_offset_handler_b(std::int32_t, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status) {
    object_barrier(source);
    object_word_set(source, NORMAL_OFFSET_CELL_A, 0);
    // The cell is made in the source before the node is created, so a failure here returns without
    // a created node.
    value_cell_make(&object_words(source)[NORMAL_OFFSET_CELL_A], *node, status);
    if (*status != 0) return;
    normal_offset_finish(source, *node, pending, status);
}

void normal_offset_handler_c(std::int32_t, persistent_object* source, persistent_object** node,
                             std::int32_t* pending, std::int32_t* status) {
    // Unlike handler b, the cell takes the listed form, and the session's working value list is as
    // before once the call returns.
    listed_cell_make(source, NORMAL_OFFSET_CELL_A, *node, status);
    if (*status != 0) return;
    normal_offset_finish(source, *node, pending, status);
}

// ---- Edge pairs and centre values -------------------------------------------------------------

void edge_pair_handler(std::int32_t, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status) {
    *status = 0;
    std::int32_t error = 0;
    const std::int32_t tags = KERNEL_LIST_TAGS;
    kernel_list_create(&tags, &edge_pair_tag_list, &error);
    // An error in creating the tag list goes through check_kernel_status and does not end the
    // handler; node creation goes ahead.
    if (error != 0) (void)check_kernel_status(&error);
    node_init_created(0, 0, source, *node, status);
    if (*status != 0) return;
    persistent_object* definition = node_definition(*node);
    object_barrier(definition);
    object_word_set(definition, EDGE_PAIR_OWNERS, 0);
    const std::uint32_t* pending_edges = session_word(SESSION_PENDING_EDGES);
    std::uint32_t owners = 0;
    // The owners are gathered in a local list first. One edge without an owner drops that list and
    // ends the handler before any link has been joined to the node.
    for (const std::uint32_t edge :
         object_list_payloads(pending_edges == nullptr ? 0 : *pending_edges)) {
        persistent_object* owner = nullptr;
        object_first_child(static_cast<std::int32_t>(edge), &owner);
        if (owner == nullptr) {
            object_list_delete_all(&owners);
            *status = ENTITY_OWNER_NOT_FOUND;
            return;
        }
        // An owner shared by several edges is listed once, so two edges of the same link append
        // the node to that link's dependents a single time.
        object_list_find_or_append(owner, &owners);
    }
    for (const std::uint32_t owner : object_list_payloads(owners))
        two_ended_link_join(owner, *node);
    object_word_set(definition, EDGE_PAIR_OWNERS, owners);
    *pending = 0;
}

void centre_value_handler(std::int32_t, persistent_object* source, persistent_object** node,
                          std::int32_t* pending, std::int32_t* status) {
    *status = 0;
    object_barrier(source);
    centre_value_prepare(source, status);
    if (*status != 0) return;
    // The resolved links are a temporary list that this handler deletes after the joins. The joins
    // come before the creation, so they remain when node_init_created fails.
    std::uint32_t links = 0;
    node_ref_resolve(source, &links);
    for (const std::uint32_t link : object_list_payloads(links)) two_ended_link_join(link, *node);
    object_list_delete_all(&links);
    node_init_created(0, 0, source, *node, status);
    if (*status == 0) *pending = 0;
}

// ---- The service definitions ------------------------------------------------------------------

void service_handler_a(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status) {
    service_handler(service_body_a, side, source, node, pending, status);
}

void service_handler_b(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status) {
    service_handler(service_body_b, side, source, node, pending, status);
    // The renumbering reads the body from the node's result word, so it runs only after the
    // creation has succeeded.
    if (*status == 0) service_b_links_renumber(*node);
}

void service_handler_c(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status) {
    service_handler(service_body_c, side, source, node, pending, status);
}

void service_handler_d(std::int32_t side, persistent_object* source, persistent_object** node,
                       std::int32_t* pending, std::int32_t* status) {
    service_handler(service_body_d, side, source, node, pending, status);
}

// Works only on a body with exactly three items. Item 0 is left alone, the link on item 1 moves to
// slot 3 and the link on item 2 to slot 2.
void service_b_links_renumber(persistent_object* node) {
    const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    if (body == 0 || kernel_entity_items_b(body, &count, &items) != 0) return;
    if (count == 3) {
        const std::int32_t new_slots[2] = {3, 2};
        for (std::int32_t k = 1; k <= 2; ++k) {
            std::int32_t record[3] = {};
            // The record is read before the attribute is dropped, since its first word names the
            // linked object and its third word is carried over to the new attribute. An item whose
            // first word leads to no object keeps what it has.
            node_link_first_get(items[k], record);
            persistent_object* named = store_handle_object(static_cast<std::uint32_t>(record[0]));
            if (named == nullptr) continue;
            node_link_attribute_drop(items[k]);
            node_link_attribute_set(items[k], named, new_slots[k - 1], record[2]);
        }
    }
    mem_free(items);
}

// ---- Counted values and link re-binding -------------------------------------------------------

namespace {

// Joins the members of all the definition's records, in list order. Duplicates stay, so an entity
// found by two records counts twice. A node of another type, or one without a definition, gives an
// empty result.
std::vector<std::uint32_t> counted_values(const persistent_object* node) {
    std::vector<std::uint32_t> values;
    if (!node_type_is(node, type_name_counted)) return values;
    const persistent_object* definition = node_definition(node);
    if (definition == nullptr) return values;
    for (const std::uint32_t id :
         object_list_payloads(object_word(definition, ENTITY_GROUP_RECORDS))) {
        const persistent_object* record = object_at(id);
        if (record == nullptr) continue;
        const std::vector<std::uint32_t> members =
            handler_block_words(object_ref(record, GROUP_RECORD_MEMBERS));
        values.insert(values.end(), members.begin(), members.end());
    }
    return values;
}

// Reads count tags from the front of a kernel list, whose positions start at 1. For a count of 0
// the kernel is not called and the status stays as it was.
std::vector<kernel_tag> list_tags(std::int32_t list, std::int32_t count, std::int32_t* status) {
    std::vector<kernel_tag> tags(static_cast<std::size_t>(count));
    if (count == 0) return tags;
    const std::int32_t first = 1;
    kernel_list_tags_get(&list, &first, &count, tags.data(), status);
    return tags;
}

}  // namespace

void node_counted_values_total(const persistent_object* node, std::int32_t* count) {
    *count = static_cast<std::int32_t>(counted_values(node).size());
}

// The caller receives an array of its own from mem_alloc and has to release it. With no values the
// count is 0 and the array null.
void node_is_kind_12char_b(const persistent_object* node, std::int32_t* count,
                           std::uint32_t** array) {
    const std::vector<std::uint32_t> values = counted_values(node);
    *count = static_cast<std::int32_t>(values.size());
    *array = nullptr;
    if (values.empty()) return;
    *array = static_cast<std::uint32_t*>(
        mem_alloc(static_cast<std::int32_t>(values.size() * sizeof(std::uint32_t))));
    std::copy(values.begin(), values.end(), *array);
}

// Pairs the lists by position: the owner of a[i] supplies the slot, and b[i] is then linked to the
// target in that slot. The length is taken from list_a alone, so list_b must hold at least as many
// tags.
void entity_links_rebind(persistent_object* target, std::int32_t list_a, std::int32_t list_b,
                         std::int32_t* status) {
    *status = 0;
    std::int32_t count = 0;
    kernel_list_length(&list_a, &count, status);
    if (*status != 0) return;
    const std::vector<kernel_tag> a = list_tags(list_a, count, status);
    if (*status != 0) return;
    const std::vector<kernel_tag> b = list_tags(list_b, count, status);
    if (*status != 0) return;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // A 0 in list_b means that the entity at this place has no counterpart, and the pair is
        // skipped, as is one whose first entity has no owner.
        if (b[i] == 0) continue;
        persistent_object* owner = nullptr;
        node_owner_get(a[i], &owner);
        if (owner == nullptr) continue;
        // The slot sits in a different word in each kind of link. An owner that is not a one-ended
        // link is read as a two-ended one, through its first slot.
        const std::int32_t slot =
            class_is_a(owner->class_id, link_one_ended_class()) != 0
                ? static_cast<std::int32_t>(object_word(owner, LINK_ONE_SLOT))
                : static_cast<std::int32_t>(object_word(owner, LINK_TWO_SLOT_A));
        // The old link is read before it is dropped, because its third word goes into the new
        // attribute while the object and the slot are replaced.
        std::int32_t replaced[3] = {};
        node_link_first_get(b[i], replaced);
        node_link_attribute_drop(b[i]);
        node_link_attribute_set(b[i], target, slot, replaced[2]);
    }
}

// ---- The creation members by class name -------------------------------------------------------

node_create_fn creation_member_by_class(const persistent_object* definition) {
    static constexpr CreationMember members[] = {
        {"offset_frame_def", offset_frame_handler},
        {"module_class_18", entity_group_handler},
        {"module_class_09", kernel_result_handler},
        {"reference_record", kernel_result_handler},
        {"module_class_16", entity_list_handler},
        {"normal_offset_def_a", normal_offset_handler_a},
        {"edge_pair_def", edge_pair_handler},
        {"centre_value_def", centre_value_handler},
        {"service_def_a", service_handler_a},
        {"service_def_b", service_handler_b},
        {"service_def_c", service_handler_c},
        {"service_def_d", service_handler_d},
    };
    if (definition == nullptr) return nullptr;
    // Only the definition's own class name is compared, so a class derived from a listed one does
    // not match its base's row.
    const char* name = class_name(definition->class_id);
    for (const CreationMember& member : members)
        if (std::strcmp(member.name, name) == 0) return member.handler;
    // Names outside the table are left to the body definitions, whose answer is returned as it is.
    return body_definition_handler_by_class(name);
}
