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
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/pools.h"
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

namespace {

TEST_F(ModelNodes, IdentitiesInTheContextOfAnIdentity) {
    persistent_object* untagged = new_node();
    persistent_object* tagged = new_node();
    node_identity_tag_create(tagged, body(), 7);
    const auto tag = static_cast<std::int32_t>(object_word(tagged, MODEL_NODE_IDENTITY_TAG));
    std::int32_t own = 0;
    ASSERT_EQ(kernel_entity_identity(tag, &own), KERNEL_OK);
    persistent_object* another = new_node();
    node_identity_tag_create(another, body(), 8);
    std::int32_t other = 0;
    ASSERT_EQ(kernel_entity_identity(
                  static_cast<std::int32_t>(object_word(another, MODEL_NODE_IDENTITY_TAG)), &other),
              KERNEL_OK);
    // A null context is the node's own resolved identity; a context that pairs no value with the
    // node gives 0.
    const struct {
        const char* what;
        persistent_object* node;
        std::int32_t context;
        std::int32_t expected;
    } cases[] = {
        {"untagged, own context", untagged, 0, 0},
        {"tagged, own context", tagged, 0, tag},
        {"tagged, its identity", tagged, own, tag},
        {"tagged, another identity", tagged, other, 0},
    };
    for (const auto& c : cases) {
        std::int32_t out = -1;
        node_identity_for_context(c.context, c.node, &out);
        EXPECT_EQ(out, c.expected) << c.what;
    }

    static const class_id resulting =
        class_define("node_probe_array_from_result", definition_root_class(), 1);
    class_prop_set(PROPERTY_IDENTITY_FROM_RESULT, resulting, 1);
    persistent_object* from_result = new_node();
    node_identity_tag_create(from_result, body(), 9);
    object_word_set(from_result, NODE_DEFINITION, object_id(object_create(resulting)));
    // A node of a class that takes its identity from its linked result has none while no link
    // keeps its result, whatever its tag.
    const struct {
        const char* what;
        persistent_object* node;
        std::int32_t count;
    } arrays[] = {
        {"untagged", untagged, 0}, {"tagged", tagged, 1}, {"from its result", from_result, 0}};
    for (const auto& c : arrays) {
        std::int32_t count = -1;
        std::int32_t* array = reinterpret_cast<std::int32_t*>(1);
        node_identity_array(c.node, &count, &array);
        EXPECT_EQ(count, c.count) << c.what;
        if (c.count == 0) {
            EXPECT_EQ(array, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(array[0], own) << c.what;
        mem_free(array);
    }
}

TEST_F(ModelNodes, TheGroupReferencePairOfANode) {
    // One group per case: its head, its first member in feature order and the node asked about.
    const auto group_of = [&](persistent_object* first, persistent_object* node) {
        persistent_object* group = model_item_create(numbered_item_class());
        persistent_object* head = new_node();
        node_type_name_set(head, type_name_t4.text);
        object_related_add(group, head);
        object_word_set(first, NODE_ORDER_KEY, 1);
        object_group_add(group, first);
        if (node != first) {
            object_word_set(node, NODE_ORDER_KEY, 2);
            object_group_add(group, node);
        }
        return head;
    };
    const auto pattern_member = [&](persistent_object* refers_to) {
        persistent_object* member = new_node();
        node_type_name_set(member, type_name_t14.text);
        object_word_set(member, MODEL_NODE_REFERENCE, object_id(refers_to));
        return member;
    };

    // The node heads its group's order: it is the pair's member, with the group's head.
    persistent_object* first = new_node();
    persistent_object* head = group_of(first, first);
    persistent_object* member = nullptr;
    persistent_object* found_head = nullptr;
    node_group_reference_pair_get(first, &member, &found_head);
    EXPECT_EQ(member, first);
    EXPECT_EQ(found_head, head);

    // Another node comes first: it is answered alone.
    persistent_object* other = new_node();
    persistent_object* later = new_node();
    (void)group_of(other, later);
    node_group_reference_pair_get(later, &member, &found_head);
    EXPECT_EQ(member, other);
    EXPECT_EQ(found_head, nullptr);

    // A pattern member that comes first stands for the node it refers to.
    persistent_object* referred = new_node();
    persistent_object* by_pattern = pattern_member(referred);
    head = group_of(by_pattern, referred);
    node_group_reference_pair_get(referred, &member, &found_head);
    EXPECT_EQ(member, referred);
    EXPECT_EQ(found_head, head);

    // ... except for an instance made from another node.
    persistent_object* instance = new_node();
    node_type_name_set(instance, type_name_t8.text);
    persistent_object* definition = object_create(definition_class(1));
    object_word_set(definition, 7, object_id(new_node()));
    object_word_set(instance, NODE_DEFINITION, object_id(definition));
    persistent_object* instance_pattern = pattern_member(instance);
    (void)group_of(instance_pattern, instance);
    node_group_reference_pair_get(instance, &member, &found_head);
    EXPECT_EQ(member, instance_pattern);
    EXPECT_EQ(found_head, nullptr);

    // A nested node and a node without a group have no pair.
    persistent_object* nested = new_node();
    object_list_append(first, &object_words(nested)[MODEL_NODE_PARENTS]);
    for (persistent_object* alone : {nested, new_node()}) {
        node_group_reference_pair_get(alone, &member, &found_head);
        EXPECT_EQ(member, nullptr);
        EXPECT_EQ(found_head, nullptr);
    }
}

TEST_F(ModelNodes, TheRoutinesKeptByNameCheckForwardAndRemap) {
    EXPECT_EQ(containment_check_lookup(containment_check_name.text), node_containment_check);
    EXPECT_EQ(entity_pair_handler_lookup(entity_pair_forward_name.text), node_entity_pair_forward);
    EXPECT_EQ(copy_handler_lookup(copy_remap_name.text), node_copy_remap);

    // The containment check of subset nodes: the object of the node's entity must be in the
    // target set; a status already set, or another kind of node, is left alone.
    persistent_object* entity = new_node();
    persistent_object* holding = objset_create(nullptr);
    (void)objset_insert(holding, entity);
    persistent_object* empty = objset_create(nullptr);
    const struct {
        const char* what;
        const char* type_name;
        persistent_object* target;
        std::int32_t status_in;
        std::int32_t status_out;
    } cases[] = {
        {"held", type_name_t6.text, holding, 0, 0},
        {"missing", type_name_t6.text, empty, 0, 3},
        {"not a subset node", type_name_t4.text, empty, 0, 0},
        {"status already set", type_name_t6.text, empty, 5, 5},
    };
    for (const auto& c : cases) {
        persistent_object* node = new_node();
        node_type_name_set(node, c.type_name);
        object_word_set(node, MODEL_NODE_ENTITY, object_to_handle(entity));
        const std::int64_t objects = live_objects();
        std::int32_t status = c.status_in;
        node_containment_check(node, nullptr, c.target, &status);
        EXPECT_EQ(status, c.status_out) << c.what;
        EXPECT_EQ(live_objects(), objects) << c.what << ": the temporary set is deleted";
    }

    // The copy remapper maps the object words of a copied node through the copy map; a word
    // whose object was not copied is cleared.
    persistent_object* source = new_node();
    persistent_object* copy = new_node();
    persistent_object* copied = new_node();
    persistent_object* image = new_node();
    persistent_object* left_behind = new_node();
    object_word_set(copy, MODEL_NODE_OBJECT_REFERENCE, object_id(copied));
    object_word_set(copy, MODEL_NODE_SECOND_REFERENCE, object_id(left_behind));
    object_word_set(copy, MODEL_NODE_REFERENCE, object_id(left_behind));
    persistent_object* map = objmap_create(nullptr);
    objmap_insert(map, copied, image);
    node_copy_remap(source, copy, map);
    EXPECT_EQ(word_object(copy, MODEL_NODE_OBJECT_REFERENCE), image);
    EXPECT_EQ(word_object(copy, MODEL_NODE_SECOND_REFERENCE), nullptr);
    EXPECT_EQ(word_object(copy, MODEL_NODE_REFERENCE), left_behind) << "not an object word copied";
}

// A kernel error in the middle of an identity walk unwinds through it: what the walk held is
// freed (the heap's blocks in use and the sanitizer's leak check) and nothing is made.
TEST_F(ModelNodes, AKernelErrorInAnIdentityWalkLeavesNothingBehind) {
    const std::int32_t owner = body();
    persistent_object* first = new_node();
    persistent_object* second = new_node();
    node_identity_tag_create(first, owner, 1);
    (void)copied_from(first, second);
    // The second node's tag names the body, which is no identity.
    object_word_set(second, MODEL_NODE_IDENTITY_TAG, static_cast<std::uint32_t>(owner));
    const std::int64_t blocks = testsupport::pool_blocks_in_use(0);
    const std::int64_t objects = live_objects();
    std::int32_t* array = nullptr;
    std::int32_t count = 0;
    EXPECT_NE(raised([&] { node_identity_chain_get(first, &array, &count); }), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(testsupport::pool_blocks_in_use(0), blocks);
    EXPECT_EQ(live_objects(), objects);
}

}  // namespace
