// Model nodes on the real object store, entity database and kernel: the ring of a model's nodes
// as it grows, liveness of nested and other nodes, identities made on the kernel and followed
// through the groups of their copies, a chain of copies that comes back to its start, and the
// group accessors.
#include <gtest/gtest.h>

#include <vector>

#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ModelNodes : public nodes_test::CurrentModel {
protected:
    static std::vector<persistent_object*> ring(const persistent_object* of) {
        std::vector<persistent_object*> nodes;
        for (persistent_object* at = object_at(object_word(of, MODEL_RECORD_FIRST_NODE));
             at != nullptr; at = object_at(object_word(at, MODEL_NODE_NEXT)))
            nodes.push_back(at);
        return nodes;
    }
    static persistent_object* word_object(const persistent_object* object, std::int32_t word) {
        return object_at(object_word(object, word));
    }
    static std::int64_t live_objects() {
        std::int64_t created = 0, deleted = 0;
        store_class_counts(nullptr, &created, &deleted);
        return created - deleted;
    }
    // A kernel body to own identities.
    static std::int32_t body() {
        std::int32_t made = 0, error = 0;
        kernel_entry_061(&made, &error);
        EXPECT_EQ(error, 0);
        return made;
    }
    // The numbered item named by the identity of the node's tag, whose group the head heads.
    static persistent_object* copied_from(persistent_object* tagged, persistent_object* head) {
        std::int32_t identity = 0;
        EXPECT_EQ(
            kernel_entity_identity(
                static_cast<std::int32_t>(object_word(tagged, MODEL_NODE_IDENTITY_TAG)), &identity),
            KERNEL_OK);
        persistent_object* item = model_item_create(numbered_item_class());
        object_set_link13(item, identity);
        node_type_name_set(head, type_name_t4.text);
        object_related_add(item, head);
        return item;
    }
};

TEST_F(ModelNodes, TheRingGrowsAtItsEnd) {
    std::vector<persistent_object*> made;
    for (std::int32_t count = 1; count <= 4; ++count) {
        made.push_back(new_node());
        SCOPED_TRACE(count);
        EXPECT_EQ(ring(model), made);
        // The first node's previous is the last (itself when alone); the last has no next.
        EXPECT_EQ(word_object(made.front(), MODEL_NODE_PREVIOUS), made.back());
        EXPECT_EQ(word_object(made.back(), MODEL_NODE_NEXT), nullptr);
        for (std::size_t k = 1; k < made.size(); ++k)
            EXPECT_EQ(word_object(made[k], MODEL_NODE_PREVIOUS), made[k - 1]);
        persistent_object* newest = made.back();
        EXPECT_EQ(object_owner(newest), model);
        EXPECT_EQ(object_word(newest, MODEL_NODE_ENTITY_CODE), 205u);
        EXPECT_EQ(static_cast<std::int32_t>(object_word(newest, NODE_ORDER_KEY)),
                  NODE_ORDER_KEY_UNSET);
        EXPECT_EQ(object_word(newest, MODEL_NODE_SIDE_MODE), 0u);
        EXPECT_EQ(object_word(newest, NODE_DEFINITION), 0u);
    }
}

TEST_F(ModelNodes, AnyNodeStopsAtTheFirstThatAnswers) {
    std::int32_t calls = 0;
    const auto count_and_answer = [](persistent_object*, void* user) {
        return ++*static_cast<std::int32_t*>(user) == 2 ? 1 : 0;
    };
    EXPECT_EQ(model_nodes_any(model, count_and_answer, &calls), 0);
    EXPECT_EQ(calls, 0);
    (void)new_node();
    (void)new_node();
    (void)new_node();
    EXPECT_EQ(model_nodes_any(model, count_and_answer, &calls), 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(ModelNodes, LivenessOfNestedAndOtherNodes) {
    static const class_id resulting =
        class_define("node_probe_identity_from_result", definition_root_class(), 1);
    class_prop_set(PROPERTY_IDENTITY_FROM_RESULT, resulting, 1);
    persistent_object* parent = new_node();
    // An instance of a pattern keeps its parent list yet is not nested: it has no parent to step
    // to.
    struct Case {
        const char* what;
        bool in_parent_list;
        const char* type_name;
        bool identity_from_result;
        std::uint8_t live;
        bool nested;
    };
    const Case cases[] = {
        {"plain", false, nullptr, false, 1, false},
        {"plain, a head", false, type_name_t4.text, false, 1, false},
        {"nested", true, nullptr, false, 0, true},
        {"nested instance", true, type_name_t8.text, false, 1, false},
        {"nested, a longer name starting as an instance", true, "INSTANCES", false, 0, true},
        {"identity from its result", false, nullptr, true, 0, false},
        {"nested instance, identity from its result", true, type_name_t8.text, true, 0, false},
    };
    for (const Case& c : cases) {
        persistent_object* made = new_node();
        if (c.in_parent_list) object_list_append(parent, &object_words(made)[MODEL_NODE_PARENTS]);
        if (c.type_name != nullptr) node_type_name_set(made, c.type_name);
        if (c.identity_from_result)
            object_word_set(made, NODE_DEFINITION, object_id(object_create(resulting)));
        EXPECT_EQ(node_is_live(made), c.live) << c.what;
        EXPECT_EQ(node_parent_get(made), c.nested ? parent : nullptr) << c.what;
    }
}

TEST_F(ModelNodes, IdentityChainsFollowTheGroupsOfCopies) {
    const std::int32_t owner = body();
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    persistent_object* third = new_node();
    std::int32_t none = -1;
    node_identity_resolve(first, &none);
    EXPECT_EQ(none, 0);
    std::int32_t* array = nullptr;
    std::int32_t count = -1;
    node_identity_chain_get(first, &array, &count);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);

    node_identity_tag_create(first, owner, 11);
    node_identity_tag_create(second, owner, 12);
    node_identity_tag_create(third, owner, 13);
    (void)copied_from(first, second);
    (void)copied_from(second, third);
    std::vector<std::int32_t> identities;
    for (persistent_object* tagged : {first, second, third}) {
        const auto tag = static_cast<std::int32_t>(object_word(tagged, MODEL_NODE_IDENTITY_TAG));
        std::int32_t identity = 0;
        ASSERT_EQ(kernel_entity_identity(tag, &identity), KERNEL_OK);
        identities.push_back(identity);
    }
    // Three identities, one more than the room doubled from one twice would hold without growing.
    node_identity_chain_get(first, &array, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(array, array + count), identities);
    mem_free(array);
    std::int32_t root = 0;
    node_identity_resolve(first, &root);
    EXPECT_EQ(root, identities.back());
    node_identity_resolve(third, &root);
    EXPECT_EQ(root, identities.back());

    // The identity carries the node's handle and the value it was made with.
    const auto tag = static_cast<std::int32_t>(object_word(second, MODEL_NODE_IDENTITY_TAG));
    std::int32_t all = 0;
    kernel_tag* attributes = nullptr;
    ASSERT_EQ(kernel_entity_attribs_all(tag, &all, &attributes), KERNEL_OK);
    ASSERT_EQ(all, 2);
    std::int32_t handle = 0, value = 0;
    EXPECT_EQ(kernel_attrib_int_get(attributes[0], 0, 0, &handle), KERNEL_OK);
    EXPECT_EQ(kernel_attrib_int_get(attributes[1], 0, 0, &value), KERNEL_OK);
    mem_free(attributes);
    EXPECT_EQ(static_cast<std::uint32_t>(handle), object_to_handle(second));
    EXPECT_EQ(value, 12);
}

// A damaged model whose last copy names the group the first node heads: the walk comes back to
// its start. It stopped with the generic error instead of spinning, and nothing was made.
TEST_F(ModelNodes, AChainOfCopiesThatLoopsIsRefused) {
    const std::int32_t owner = body();
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    node_identity_tag_create(first, owner, 1);
    node_identity_tag_create(second, owner, 2);
    (void)copied_from(first, second);
    (void)copied_from(second, first);
    const std::int64_t objects = live_objects();
    std::int32_t* array = nullptr;
    std::int32_t count = 0;
    EXPECT_EQ(raised([&] { node_identity_chain_get(first, &array, &count); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(array, nullptr);
    std::int32_t root = 0;
    EXPECT_EQ(raised([&] { node_identity_resolve(second, &root); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(live_objects(), objects);
}

TEST_F(ModelNodes, GroupsAndTheirHeads) {
    persistent_object* head = new_node();
    persistent_object* member = new_node();
    persistent_object* outside = new_node();
    persistent_object* group = model_item_create(numbered_item_class());
    object_set_link13(group, 42);
    node_type_name_set(head, type_name_t4.text);
    object_related_add(group, head);
    object_word_set(member, NODE_ORDER_KEY, 5);
    object_word_set(head, NODE_ORDER_KEY, 9);
    object_group_add(group, head);
    object_group_add(group, member);

    std::int32_t number = 0;
    node_group_number_get(member, &number);
    EXPECT_EQ(number, 42);
    node_group_number_get(outside, &number);
    EXPECT_EQ(number, 0);
    persistent_object* found = nullptr;
    node_group_first_member_get(head, &found);
    EXPECT_EQ(found, member);
    node_group_head_get(member, &found);
    EXPECT_EQ(found, head);
    node_group_head_get(outside, &found);
    EXPECT_EQ(found, nullptr);

    persistent_object** items = nullptr;
    std::int32_t count = 0;
    node_typed_list(head, &items, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0], group);
    mem_free(items);
    node_typed_list(member, &items, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(node_type_is_t4(head), 1);
    EXPECT_EQ(node_type_is_t4(member), 0);
}

TEST_F(ModelNodes, TypeNamesCompareAsWholeTexts) {
    persistent_object* made = new_node();
    const struct {
        const char* stored;
        std::uint8_t is_t6;
    } cases[] = {{nullptr, 0}, {"SUBSET", 1}, {"SUBSE", 0}, {"SUBSETS", 0}, {"", 0}};
    for (const auto& c : cases) {
        node_type_name_set(made, c.stored);
        EXPECT_EQ(node_type_is_t6(made), c.is_t6) << (c.stored == nullptr ? "(none)" : c.stored);
    }
    node_chain_flag_set(made, 1);
    EXPECT_EQ(node_chain_flag_is_clear(made), 0);
    node_chain_flag_set(made, 0);
    EXPECT_EQ(node_chain_flag_is_clear(made), 1);
    object_word_set(made, MODEL_NODE_RESULT, 77);
    std::int32_t result = 0;
    node_kernel_body_get(made, &result);
    EXPECT_EQ(result, 77);
}

}  // namespace

namespace {

// A definition class whose related objects are two nodes, each with a label the caller frees.
std::int32_t two_related(persistent_object* node, persistent_object*** objects, char*** labels,
                         std::int32_t* count) {
    persistent_object* model = object_owner(node);
    *count = 2;
    *objects = static_cast<persistent_object**>(mem_alloc(2 * sizeof(persistent_object*)));
    *labels = static_cast<char**>(mem_alloc(2 * sizeof(char*)));
    for (std::int32_t k = 0; k < 2; ++k) {
        node_create_in_model(model, &(*objects)[k]);
        (*labels)[k] = mem_strdup("related");
    }
    return 0;
}
std::int32_t detach_refused(persistent_object*) {
    return 3;
}

TEST_F(ModelNodes, RelatedObjectsAndDetachGoThroughTheClassOperations) {
    static const class_id related = [] {
        const class_id cls = class_define("node_probe_related", definition_root_class(), 1);
        class_op_set_06(cls, two_related);
        class_op_set_01(cls, detach_refused);
        return cls;
    }();
    persistent_object* node = new_node();
    object_word_set(node, NODE_DEFINITION, object_id(object_create(related)));
    persistent_object** objects = nullptr;
    std::int32_t count = 0;
    EXPECT_EQ(node_related_list(node, &objects, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(object_owner(objects[1]), model);
    mem_free(objects);
    std::int32_t status = 0;
    node_detach(node, &status);
    EXPECT_EQ(status, 3);
}

}  // namespace
