// The entity, list and value creation handlers on the real store, entity database and kernel:
// entity groups over named groups (members found, each query's failure, the refused buffer
// entry), edge pairs, entity lists, offset frames, value cells and the service bodies.
#include "model/features/entity_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/reference_records.h"
#include "objdb/class_ops.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"
#include "runtime/heap.h"
#include "services/features/entity_services.h"
#include "services/shared/model_services.h"

namespace {

class EntityHandlers : public nodes_test::CurrentContainer {
protected:
    // A block's compound entity (a body of the model) and the block.
    static std::uint32_t block_entity(double x, kernel_tag* body_out = nullptr) {
        const double corner[3] = {x, 0, 0}, size[3] = {1, 2, 3};
        kernel_tag body = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &body), 0);
        entity_tag group = 0;
        class70_group_from_body(body, &group);
        // The group and its members are finished, as a model's bodies are.
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, /*include_group=*/1, &count, &members);
        for (std::int32_t k = 0; k < count; ++k) entity_set_status_bit6(members[k], 0);
        mem_free(members);
        if (body_out != nullptr) *body_out = body;
        return group;
    }
    std::uint32_t named_group(const char* name, const std::vector<std::uint32_t>& members) {
        const std::uint32_t group = named_group_create(container_.id, name);
        for (const std::uint32_t member : members) {
            std::uint8_t flag = 0;
            named_group_query(group, 1, &member, &flag);
        }
        return group;
    }
    static class_id group_definition_class() {
        const class_id known = class_by_name("module_class_18");
        return known != CLASS_NONE ? known
                                   : class_define("module_class_18", definition_root_class(), 13);
    }
    persistent_object* group_source(const std::vector<std::uint32_t>& items,
                                    const std::vector<std::uint32_t>& entries) {
        persistent_object* source = object_create(group_definition_class());
        object_double_set(source, ENTITY_GROUP_LENGTH, 10.0);
        object_ref_set(source, ENTITY_GROUP_ITEMS, block_of(items));
        object_ref_set(source, ENTITY_GROUP_ENTRIES, block_of(entries));
        object_word_set(source, ENTITY_GROUP_MODE, 1);
        return source;
    }
    // The entity group records the model holds.
    std::int32_t group_records_in_model() const {
        std::int32_t count = 0;
        for (const persistent_object* item = object_ref(model, MODEL_RECORD_ITEMS); item != nullptr;
             item = object_ref(item, ITEM_NEXT))
            if (item->class_id == entity_group_record_class()) ++count;
        return count;
    }
    static std::vector<std::uint32_t> records_of(const persistent_object* node) {
        return object_list_payloads(
            object_word(object_ref(node, NODE_DEFINITION), ENTITY_GROUP_RECORDS));
    }
};

// Each case creates a group node from items and entries: the status, the records made (one per
// item and entry, in that order, those made before a failing query kept), the members counted.
TEST_F(EntityHandlers, EntityGroupsMakeOneRecordPerPairAndTellWhatTheQueriesMiss) {
    const std::uint32_t a = block_entity(0), b = block_entity(5), outside = block_entity(10);
    const std::uint32_t both = named_group("both", {a, b});
    const std::uint32_t only_b = named_group("only b", {b});
    const std::uint32_t empty = named_group("empty", {});
    const struct {
        const char* what;
        std::vector<std::uint32_t> items, entries;
        message_code status;
        std::size_t records;
        std::int32_t counted;
    } cases[] = {
        {"found", {a, b}, {both, only_b}, 0, 4, 3},
        {"nothing found after every pair", {outside, outside}, {both, only_b}, 670416, 4, 0},
        {"an empty group stops the pairs", {a}, {both, empty, only_b}, 670409, 1, 1},
        {"an entry that is no group", {a}, {a}, 670411, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* made = node(1, type_name_counted.text);
        std::int32_t pending = 1, status = -1;
        entity_group_handler(2, group_source(c.items, c.entries), &made, &pending, &status);
        persistent_object* const node = made;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pending, c.status == 0 ? 0 : 1);
        EXPECT_EQ(records_of(node).size(), c.records);
        std::int32_t counted = -1;
        node_counted_values_total(node, &counted);
        EXPECT_EQ(counted, c.counted);
        std::uint32_t* values = nullptr;
        node_is_kind_12char_b(node, &counted, &values);
        EXPECT_EQ(counted, c.counted);
        if (c.status == 0) {
            ASSERT_NE(values, nullptr);
            EXPECT_EQ(std::vector<std::uint32_t>(values, values + counted),
                      (std::vector<std::uint32_t>{a, b, b}));
            // Each member records the node among the nodes it belongs to.
            EXPECT_GE(entity_fixed_attr_count(a), 1);
        }
        mem_free(values);
    }
}

// A buffer entry of a kind no record holds used to end the record with status 0, linked into no
// list: an orphan item in the model. Found by reading the record's loop against the kinds the
// buffer can hold. It is refused now and the record deleted; entries of kinds 1 to 3 likewise.
TEST_F(EntityHandlers, ARefusedBufferEntryLeavesNoRecord) {
    const std::uint32_t a = block_entity(0);
    const std::uint32_t nested = named_group("nested", {a});
    const struct {
        const char* what;
        std::uint32_t entry;
        message_code status;
    } cases[] = {
        {"a named group", nested, 670415},
        {"a handle of nothing", 0x7ffffff0u, 670412},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = new_node();
        persistent_object* definition = group_source({a}, {});
        const std::int32_t before = group_records_in_model();
        const group_buffer buffer = {a, c.entry};
        persistent_object* record = definition;
        std::int32_t status = -1;
        entity_group_record_create(node, definition, 0, a, 2, &buffer, &record, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(group_records_in_model(), before);
        EXPECT_EQ(object_word(definition, ENTITY_GROUP_RECORDS), 0u);
    }
}

// The owners of the pending edges, each once in the order of first appearance; the node joins
// each owner's node list. An edge no link names is refused.
TEST_F(EntityHandlers, EdgePairsListTheOwnersOfThePendingEdgesOnce) {
    kernel_tag body = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
    persistent_object* linked = new_node();
    ASSERT_EQ(rebuild_test::body_maker_init(linked, body), 0);
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_a(body, &count, &edges), 0);
    ASSERT_GE(count, 2);
    const std::vector<kernel_tag> pending_edges = {edges[0], edges[1], edges[0]};
    mem_free(edges);
    persistent_object* session = session_record_get();
    object_barrier(session);
    std::uint32_t* cell = &object_words(session)[SESSION_PENDING_EDGES];
    for (const kernel_tag edge : pending_edges) value_list_append(edge, cell);

    static const class_id pair_class = class_define("edge_pair_def", definition_root_class(), 6);
    persistent_object* node = new_node();
    std::int32_t pending = 1, status = -1;
    edge_pair_handler(0, object_create(pair_class), &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pending, 0);
    EXPECT_NE(edge_pair_tag_list, 0);
    const std::vector<std::uint32_t> owners =
        object_list_payloads(object_word(object_ref(node, NODE_DEFINITION), EDGE_PAIR_OWNERS));
    ASSERT_EQ(owners.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        persistent_object* expected = nullptr;
        object_first_child(pending_edges[k], &expected);
        EXPECT_EQ(owners[k], object_id(expected));
        const std::vector<std::uint32_t> joined =
            object_list_payloads(object_word(expected, LINK_TWO_DEPENDENTS));
        EXPECT_EQ(std::count(joined.begin(), joined.end(), object_id(node)), 1);
    }

    // An edge of a block no node made has no owner.
    kernel_tag loose = 0;
    (void)nodes_test::block_faces(&loose);
    ASSERT_EQ(kernel_entity_items_a(loose, &count, &edges), 0);
    value_list_append(edges[0], cell);
    mem_free(edges);
    persistent_object* refused = new_node();
    pending = 1;
    edge_pair_handler(0, object_create(pair_class), &refused, &pending, &status);
    EXPECT_EQ(status, 670178);
    EXPECT_EQ(pending, 1);
}

// Entity lists: the body of the listed entities, or a copy of the session's current body;
// without either the handler answers 670374, its pending flag cleared at the start.
TEST_F(EntityHandlers, EntityListsTakeTheBodyOfTheirEntitiesOrTheCurrentOne) {
    static const class_id list_class = class_define("module_class_16", definition_root_class(), 4);
    kernel_tag listed_body = 0;
    const std::uint32_t listed = block_entity(3, &listed_body);
    kernel_tag current = 0;
    (void)nodes_test::block_faces(&current);
    const struct {
        const char* what;
        bool with_entities;
        bool with_current;
        message_code status;
        double low_x;
    } cases[] = {
        {"listed entities", true, false, 0, 3.0},
        {"the current body", false, true, 0, 0.0},
        {"no body", false, false, 670374, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* session = session_record_get();
        object_barrier(session);
        std::uint32_t* bodies = &object_words(session)[SESSION_BODY_LIST];
        value_list_delete_all(bodies);
        if (c.with_current) value_list_append(current, bodies);
        persistent_object* source = object_create(list_class);
        if (c.with_entities)
            object_ref_set(source, ENTITY_LIST_SOURCE_ENTITIES, block_of({listed}));
        persistent_object* node = new_node();
        std::int32_t pending = 1, status = -1;
        entity_list_handler(2, source, &node, &pending, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pending, 0);
        if (c.status != 0) continue;
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        ASSERT_NE(body, 0);
        EXPECT_NE(body, c.with_entities ? listed_body : current);  // a copy
        EXPECT_NEAR(nodes_test::box_of(body)[0], c.low_x, 1e-9);
    }
}

// Offset frames: mode 1 copies the frame's body, mode 3 marks the node and has no body; a frame
// on a body that keeps none answers 670374 with the pending flag already cleared.
TEST_F(EntityHandlers, OffsetFramesTakeTheirFramesBodyByMode) {
    static const class_id frame_class = class_define("offset_frame_test_frame", CLASS_NONE, 8);
    static const class_id source_class =
        class_define("offset_frame_def", definition_root_class(), 4);
    kernel_tag body = 0;
    (void)nodes_test::block_faces(&body);
    const struct {
        std::int32_t mode;
        kernel_tag frame_body;
        message_code status;
        bool has_body;
        std::uint32_t mark;
    } cases[] = {{1, body, 0, true, 0}, {3, 0, 0, false, 1}, {1, 0, 670374, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        persistent_object* frame = object_create(frame_class);
        object_word_set(frame, OFFSET_FRAME_MODE, static_cast<std::uint32_t>(c.mode));
        object_word_set(frame, OFFSET_FRAME_BODY, static_cast<std::uint32_t>(c.frame_body));
        persistent_object* source = object_create(source_class);
        object_ref_set(source, OFFSET_FRAME_SOURCE_FRAME, frame);
        persistent_object* node = new_node();
        std::int32_t pending = 1, status = -1;
        offset_frame_handler(2, source, &node, &pending, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(pending, 0);
        const auto made = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        EXPECT_EQ(made != 0, c.has_body);
        if (c.has_body) {
            EXPECT_NE(made, body);
        }
        EXPECT_EQ(object_word(node, MODEL_NODE_FLAGS) & 0xFFu, c.mark);
    }
}

// Normal offsets: handler a makes a value cell only while the working value list holds
// something; handler c leaves the saved working list in place; both store the length unit.
TEST_F(EntityHandlers, NormalOffsetsMakeTheirValueCells) {
    static const class_id offset_class =
        class_define("normal_offset_def_a", definition_root_class(), 6);
    persistent_object* session = session_record_get();
    object_barrier(session);
    std::uint32_t* working = &object_words(session)[SESSION_WORKING_VALUES];
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        value_list_delete_all(working);
        if (listed) value_list_append(7, working);
        persistent_object* source = object_create(offset_class);
        persistent_object* node = new_node();
        std::int32_t pending = 1, status = -1;
        normal_offset_handler_a(0, source, &node, &pending, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(object_word(source, NORMAL_OFFSET_CELL_A) != 0, listed);
        EXPECT_EQ(object_double(source, NORMAL_OFFSET_UNIT), length_unit_scale());
    }
    const std::uint32_t saved = *working;
    persistent_object* source = object_create(offset_class);
    persistent_object* node = new_node();
    std::int32_t pending = 1, status = -1;
    normal_offset_handler_c(0, source, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(*working, saved);
    EXPECT_NE(object_word(source, NORMAL_OFFSET_CELL_A), 0u);
    EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) >> 16, 1u);
}

// Service b makes a cylinder: three faces, whose second and third link records are renumbered
// to slots 3 and 2; the side code rule of the pass-through handlers.
TEST_F(EntityHandlers, ServiceBodiesAreMadeAndServiceBRenumbersItsLinks) {
    static const class_id service_class = class_define("service_def_b", definition_root_class(), 9);
    const struct {
        std::int32_t side;
        std::int32_t pending;
        std::uint32_t node_side;
    } cases[] = {{0, 1, 1}, {2, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        persistent_object* source = object_create(service_class);
        const double origin[3] = {1, 2, 3};
        kernel_tag point = 0;
        std::int32_t error = 0;
        kernel_entry_033(&origin[0], &origin[1], &origin[2], &point, &error);
        ASSERT_EQ(error, 0);
        object_word_set(source, SERVICE_SOURCE_POINT, static_cast<std::uint32_t>(point));
        const double axis[3] = {0, 0, 1}, values[2] = {4, 5};
        for (int k = 0; k < 3; ++k) {
            persistent_object* v = object_create(param_value_class());
            object_double_set(v, NUMBERED_VALUE, axis[k]);
            object_ref_set(source, SERVICE_SOURCE_AXIS + k, v);
        }
        for (int k = 0; k < 2; ++k) {
            persistent_object* v = object_create(param_value_class());
            object_double_set(v, NUMBERED_VALUE, values[k]);
            object_ref_set(source, SERVICE_SOURCE_FIRST_VALUE + k, v);
        }
        persistent_object* node = new_node();
        std::int32_t pending = 7, status = -1;
        service_handler_b(c.side, source, &node, &pending, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, c.pending);
        EXPECT_EQ(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu, c.node_side);
        const auto body = static_cast<kernel_tag>(object_word(node, MODEL_NODE_RESULT));
        const auto box = nodes_test::box_of(body);
        EXPECT_NEAR(box[0], -1.0, 1e-6);
        EXPECT_NEAR(box[5], 8.0, 1e-6);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        ASSERT_EQ(kernel_entity_items_b(body, &count, &faces), 0);
        ASSERT_EQ(count, 3);
        const std::int32_t slots[3] = {1, 3, 2};
        for (int k = 0; k < 3; ++k) {
            std::int32_t record[3] = {};
            node_link_first_get(faces[k], record);
            EXPECT_EQ(record[0], static_cast<std::int32_t>(object_to_handle(node))) << k;
            EXPECT_EQ(record[1], slots[k]) << k;
        }
        mem_free(faces);
    }
}

}  // namespace

namespace {

class EntityHandlersKernel : public EntityHandlers {
protected:
    // A block a node made (its faces carry the node's link records), the node and the faces.
    std::vector<kernel_tag> linked_block(persistent_object** node_out, kernel_tag* body_out) {
        kernel_tag body = 0;
        const std::vector<kernel_tag> faces = nodes_test::block_faces(&body);
        persistent_object* maker = new_node();
        EXPECT_EQ(rebuild_test::body_maker_init(maker, body), 0);
        *node_out = maker;
        *body_out = body;
        return faces;
    }
};

// A kernel result node takes the body its reference record's operation makes (a copy of the
// block its face lies on), with side code 0 made 1 and the pending flag left 1; the record's
// entities are attached to it. A record of no known kind answers 670927 and makes nothing.
TEST_F(EntityHandlersKernel, KernelResultsTakeTheBodyOfTheirRecord) {
    persistent_object* maker = nullptr;
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = linked_block(&maker, &block);
    entity_tag face = 0;
    class70_create_default(faces[0], COMPOUND_CLASS_MEMBER, &face);
    reference_record_contents in;
    in.list_a = {static_cast<std::int32_t>(face)};
    persistent_object* record = object_create(reference_record_class());
    reference_record_fill_110(record, &in);
    persistent_object* made = node(1, type_name_reference.text);
    persistent_object*& result = made;
    const node_create_fn handler = creation_member_by_class(record);
    ASSERT_EQ(handler, kernel_result_handler);
    std::int32_t pending = 7, status = -1;
    handler(0, record, &result, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(object_word(result, MODEL_NODE_SIDE_MODE) & 0xFFFFu, 1u);
    const auto body = static_cast<kernel_tag>(object_word(result, MODEL_NODE_RESULT));
    ASSERT_NE(body, 0);
    EXPECT_NE(body, block);
    EXPECT_EQ(nodes_test::box_of(body), nodes_test::box_of(block));
    std::int32_t count = 0;
    persistent_object** found = reference_nodes_find(face, 1, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(found[0], result);
    mem_free(found);

    persistent_object* unknown = object_create(reference_record_class());
    object_word_set(unknown, REFERENCE_RECORD_OP, 120);
    persistent_object* refused = new_node();
    pending = 7;
    kernel_result_handler(2, unknown, &refused, &pending, &status);
    EXPECT_EQ(status, 670927);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(object_word(refused, NODE_DEFINITION), 0u);
}

// Re-binding: where list B names an entity, its link record is replaced by one naming the target
// node with the slot of the owner of A's entity there; a zero in B leaves that position alone.
TEST_F(EntityHandlersKernel, LinksAreReboundToTheTargetWithTheOwnersSlot) {
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    kernel_tag body_a = 0, body_b = 0;
    const std::vector<kernel_tag> a = linked_block(&first, &body_a);
    const std::vector<kernel_tag> b = linked_block(&second, &body_b);
    const auto tag_list = [](const std::vector<kernel_tag>& tags) {
        std::int32_t list = 0, error = 0;
        const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0;
        const auto count = static_cast<std::int32_t>(tags.size());
        kernel_list_create(&kind, &list, &error);
        kernel_list_tags_add(&list, &at_end, &count, tags.data(), &error);
        EXPECT_EQ(error, 0);
        return list;
    };
    persistent_object* target = new_node();
    std::int32_t status = -1;
    entity_links_rebind(target, tag_list({a[2], a[3]}), tag_list({b[4], 0}), &status);
    ASSERT_EQ(status, 0);
    std::int32_t record[3] = {};
    node_link_first_get(b[4], record);
    EXPECT_EQ(record[0], static_cast<std::int32_t>(object_to_handle(target)));
    EXPECT_EQ(record[1], 3);  // the slot of a[2]'s owner: the third face of the first block
    node_link_first_get(b[5], record);
    EXPECT_EQ(record[0], static_cast<std::int32_t>(object_to_handle(second)));
}

// The extreme angle and centre value handlers: a value cell in definition word 7 (the listed
// form leaves the session's working list as it was), and the node joins the node list of each
// two-ended link its source names.
TEST_F(EntityHandlersKernel, ValueCellsAndCentreValuesJoinTheirNodes) {
    static const class_id angle_class =
        class_define("extreme_angle_test", definition_root_class(), 9);
    persistent_object* session = session_record_get();
    object_barrier(session);
    std::uint32_t* working = &object_words(session)[SESSION_WORKING_VALUES];
    value_list_append(5, working);
    const std::uint32_t saved = *working;
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        persistent_object* source = object_create(angle_class);
        persistent_object* node = new_node();
        std::int32_t pending = 1, status = -1;
        (listed ? extreme_angle_handler_b : extreme_angle_handler_a)(32, source, &node, &pending,
                                                                     &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(pending, 0);
        EXPECT_NE(object_word(source, EXTREME_ANGLE_CELL), 0u);
        EXPECT_EQ(*working, saved);
    }

    persistent_object* maker = nullptr;
    kernel_tag block = 0;
    (void)linked_block(&maker, &block);
    std::int32_t count = 0;
    kernel_tag* edges = nullptr;
    ASSERT_EQ(kernel_entity_items_a(block, &count, &edges), 0);
    persistent_object* link = nullptr;
    object_first_child(edges[0], &link);
    mem_free(edges);
    ASSERT_NE(link, nullptr);
    static const class_id centre_class =
        class_define("centre_value_def", definition_root_class(), 4);
    persistent_object* source = object_create(centre_class);
    object_ref_set(source, 2, link);
    persistent_object* node = new_node();
    std::int32_t pending = 1, status = -1;
    centre_value_handler(0, source, &node, &pending, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(pending, 0);
    const std::vector<std::uint32_t> joined =
        object_list_payloads(object_word(link, LINK_TWO_DEPENDENTS));
    EXPECT_EQ(std::count(joined.begin(), joined.end(), object_id(node)), 1);
}

}  // namespace
