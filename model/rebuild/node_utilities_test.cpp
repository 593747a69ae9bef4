// Node utilities on the real store and kernel: a node's body replaced with its faces' back-links
// (stopping at the first face already linked, none for the kinds that keep their own links, the
// old body deleted also for a new body of 0), the kernel-tag readers with no tag and with a
// block, the last position of a value in an array, and the guarded result of a node.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "objdb/model_records.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "entitydb/attachments.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "services/features/features.h"
#include "kernel_if/kernel_if.h"
#include "model/rebuild/node_utilities.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore_container.h"
#include "testsupport/raised.h"

namespace {

class NodeUtilities : public nodes_test::CurrentModel {
protected:
    persistent_object* node(const char* type_name = "PROTRUSION") {
        persistent_object* made = nullptr;
        node_create_in_model(session_current_model_get(), &made);
        node_type_name_set(made, type_name);
        return made;
    }
    static kernel_tag block() { return rebuild_test::unit_block(); }
    static std::vector<kernel_tag> faces_of(kernel_tag body) {
        return rebuild_test::faces_of(body);
    }
    static bool live(kernel_tag tag) {
        std::int32_t flag = 0;
        return kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
    }
    // The node handle and slot of each face's first link record.
    static std::vector<std::pair<std::int32_t, std::int32_t>> links_of(kernel_tag body) {
        std::vector<std::pair<std::int32_t, std::int32_t>> links;
        for (const kernel_tag face : faces_of(body)) {
            std::int32_t first[3] = {};
            node_link_first_get(face, first);
            links.emplace_back(first[0], first[1]);
        }
        return links;
    }
};

TEST_F(NodeUtilities, ANewBodyReplacesTheOldAndItsFacesLinkBackUpToTheFirstLinkedOne) {
    persistent_object* feature = node();
    persistent_object* other = node();
    const auto handle = static_cast<std::int32_t>(object_to_handle(feature));
    const auto other_handle = static_cast<std::int32_t>(object_to_handle(other));
    const kernel_tag old_body = block(), body = block();
    object_word_set(feature, MODEL_NODE_RESULT, static_cast<std::uint32_t>(old_body));
    const std::vector<kernel_tag> faces = faces_of(body);
    ASSERT_EQ(faces.size(), 6u);
    node_link_attribute_set(faces[3], other, 9, 0);  // the fourth face is linked already
    std::int32_t status = 55;
    node_handle_update(body, feature, &status);
    EXPECT_EQ(status, 55) << "the status is not set";
    EXPECT_FALSE(live(old_body));
    EXPECT_EQ(object_word(feature, MODEL_NODE_RESULT), static_cast<std::uint32_t>(body));
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {handle, 1}, {handle, 2}, {handle, 3}, {other_handle, 9}, {0, 0}, {0, 0}};
    EXPECT_EQ(links_of(body), expected);

    // A new body of 0 deletes the old one and links nothing.
    node_handle_update(0, feature, &status);
    EXPECT_FALSE(live(body));
    EXPECT_EQ(object_word(feature, MODEL_NODE_RESULT), 0u);
}

TEST_F(NodeUtilities, EntityListsAndSubsetNodesTakeTheBodyWithoutLinks) {
    for (const char* type_name : {"ELIST", "SUBSET"}) {
        SCOPED_TRACE(type_name);
        persistent_object* kept = node(type_name);
        const kernel_tag body = block();
        std::int32_t status = 0;
        node_handle_update(body, kept, &status);
        EXPECT_EQ(object_word(kept, MODEL_NODE_RESULT), static_cast<std::uint32_t>(body));
        for (const auto& link : links_of(body)) EXPECT_EQ(link.first, 0);
    }
}

TEST_F(NodeUtilities, KernelTagReadersAnswerZeroForNoTagAndReadABlock) {
    const kernel_tag body = block();
    const kernel_tag face = faces_of(body).front();
    // No tag: no kernel call at all (a call with tag 0 would be a kernel error).
    EXPECT_EQ(kernel_value_5006(0), 0);
    EXPECT_EQ(kernel_value_2003(0), 0);
    EXPECT_EQ(kernel_property3_value(0), 0);
    EXPECT_EQ(entity_is_kind22(0), 0);
    EXPECT_EQ(entity_data_word_or_0(0), 0);
    EXPECT_EQ(entity_of_kernel_tag_or_0(0), 0u);

    EXPECT_EQ(kernel_value_5006(face), body);
    const std::int32_t surface = kernel_value_2003(face);
    ASSERT_NE(surface, 0);
    std::int32_t record[3] = {}, count = 0, error = 0;
    const std::int32_t classification = 3;
    kernel_entry_102(&surface, &classification, record, &count, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(kernel_property3_value(surface), record[2]) << "a surface's kind";
    EXPECT_EQ(kernel_property3_value(face), 0) << "topology";
    // The block has no property 10: the kernel's "does not apply" answers 0, unreported.
    EXPECT_EQ(entity_is_kind22(face), 0);
    EXPECT_EQ(entity_of_kernel_tag_or_0(face), 0u) << "no mirror made";
}

TEST_F(NodeUtilities, TheLastPositionOfAValue) {
    const std::int32_t values[] = {3, 1, 3, 2};
    EXPECT_EQ(int_array_find_last(3, 4, values), 2);
    EXPECT_EQ(int_array_find_last(2, 4, values), 3);
    EXPECT_EQ(int_array_find_last(7, 4, values), -1);
    EXPECT_EQ(int_array_find_last(3, 0, values), -1);
    EXPECT_EQ(int_array_find_last_b(3, 4, values), 2);
}

// The guarded result: an object that names no kernel entity (a node, or a link between nodes
// without results) answers "failed" (a defined nonzero value) without unwinding the caller, and
// leaves no guard behind. (A link's answer on a real edge: LinkCaches.)
TEST_F(NodeUtilities, AGuardedResultThatNamesNoKernelEntityAnswersFailed) {
    persistent_object* a = node();
    persistent_object* b = node();
    persistent_object* between = nullptr;
    edge_link_create(a, b, 3, 4, 0, &between);
    const std::int32_t depth = guard_depth();
    EXPECT_EQ(node_result_guarded(between, a), NODE_RESULT_FAILED);
    EXPECT_EQ(node_result_guarded(a, b), NODE_RESULT_FAILED);
    EXPECT_EQ(guard_depth(), depth);
}

// The store check of a node answers 1 when it runs through, findings or not, and 0 when a check
// callback's error unwinds; the error goes no further.
TEST_F(NodeUtilities, AGuardedStoreCheckAnswersWhetherTheCheckRanThrough) {
    const class_id raising = class_define("store_check_raising", model_item_class(), 0);
    class_check_register(
        raising,
        [](persistent_object*, check_report*) -> std::int32_t {
            report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "the check fails");
        },
        0);
    const std::int32_t depth = guard_depth();
    EXPECT_EQ(node_store_check_guarded(node()), 1);
    EXPECT_EQ(node_store_check_guarded(object_create(raising)), 0);
    EXPECT_EQ(guard_depth(), depth);
}

// Attaching twice leaves one attachment; detaching what is not attached is silent; another mode
// is refused and changes nothing.
TEST_F(NodeUtilities, AnEntityIsAttachedToItsOwnerOnce) {
    const auto owner = object_to_handle(node());
    const auto entity = object_to_handle(node());
    entity_attachment_apply(ATTACHMENT_DETACH, entity, owner);
    EXPECT_EQ(attachment_count_tag(entity, owner), 0);
    entity_attachment_apply(ATTACHMENT_ATTACH, entity, owner);
    entity_attachment_apply(ATTACHMENT_ATTACH, entity, owner);
    EXPECT_EQ(attachment_count_tag(entity, owner), 1);
    EXPECT_NE(testsupport::raised([&] { entity_attachment_apply(3, entity, owner); }), 0);
    EXPECT_EQ(attachment_count_tag(entity, owner), 1);
    entity_attachment_apply(ATTACHMENT_DETACH, entity, owner);
    EXPECT_EQ(attachment_count_tag(entity, owner), 0);
}

// A member that a feature lists stays with the node that stands for the feature's entity when it
// is detached from the views (once, however often); a member whose feature names no node is left
// alone.
TEST_F(NodeUtilities, AFeaturesDetachedMemberStaysAttachedToItsNode) {
    const entitydb_test::Model container = entitydb_test::model("feature_members");
    container_aux_handle_set(container.id, object_to_handle(model));
    const entity_tag feature = entitydb_test::make(container, CLASS_COMPOUND.value);
    persistent_object* feature_node = node();
    object_word_set(feature_node, MODEL_NODE_ENTITY, feature);
    const entity_tag member = entitydb_test::make(container, CLASS_LINE.value);
    const entity_tag stray = entitydb_test::make(container, CLASS_LINE.value);
    const entity_tag plain = entitydb_test::make(container, CLASS_LINE.value);
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_FEATURE_LINK);
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&member, &key, &inverse, &one, &feature, &first);
    attr_append_refs(&stray, &key, &inverse, &one, &plain, &first);
    const std::uint32_t node_handle = object_to_handle(feature_node);
    feature_member_detach(member, 0);
    feature_member_detach(member, 0);
    EXPECT_EQ(attachment_count_tag(member, node_handle), 1);
    feature_member_detach(stray, 0);
    EXPECT_EQ(attachment_count(plain), 0);
    EXPECT_EQ(attachment_count(node_handle), 1);
}

// Entities inside a unit block as the kernel classifies them: a smaller block inside, one that
// reaches out of it, one of the block's own faces (on its boundary), and points: the vertices
// of other blocks inside and outside it.
TEST_F(NodeUtilities, EntitiesInsideABodyAreClassifiedByTheKernel) {
    const kernel_tag body = block();
    const auto list_of = [](const std::vector<kernel_tag>& tags) {
        return rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, tags);
    };
    const auto block_at = [](double corner, double size) {
        const double at[3] = {corner, corner, corner}, sizes[3] = {size, size, size};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(at, sizes, &made), 0);
        return made;
    };
    // The lowest vertex of a block of size 0.1 at the point.
    const auto point_at = [](double x, double y, double z) {
        const double at[3] = {x, y, z}, sizes[3] = {0.1, 0.1, 0.1};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(at, sizes, &made), 0);
        std::int32_t list = 0, count = 0, error = 0;
        kernel_entity_list_of_kind(&made, &KERNEL_VERTEX, &list, &count, &error);
        std::vector<kernel_tag> vertices(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        kernel_list_tags_get(&list, &first, &count, vertices.data(), &error);
        EXPECT_EQ(error, 0);
        for (const kernel_tag vertex : vertices) {
            double box[6] = {};
            kernel_entry_094(&vertex, box, &error);
            if (box[0] == x && box[1] == y && box[2] == z) return vertex;  // exact: a corner
        }
        ADD_FAILURE() << "no vertex at the block's corner";
        return kernel_tag{0};
    };
    const std::int32_t bodies = list_of({body});
    const struct {
        const char* name;
        std::vector<kernel_tag> entities;
        bool inside;
    } cases[] = {
        {"no entities", {}, true},
        {"a smaller block inside", {block_at(0.25, 0.5)}, true},
        {"a block reaching out", {block_at(0.5, 1.0)}, false},
        {"a face of the body: on its boundary", {faces_of(body).front()}, false},
        {"a point inside", {point_at(0.5, 0.5, 0.5)}, true},
        {"a point outside", {point_at(0.5, 0.5, 3.0)}, false},
        {"a point inside, then one outside", {point_at(0.2, 0.2, 0.2), point_at(-1, 0, 0)}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entities_inside_body_check(bodies, list_of(c.entities), nullptr, false), c.inside)
            << c.name;
    const std::int32_t one_point = list_of({point_at(0.5, 0.5, 0.5)});
    EXPECT_FALSE(entities_inside_body_check(bodies, one_point, nullptr, true))
        << "a unit block is not degenerate";
    EXPECT_TRUE(curve_kind_is_none(0));
}

// A node that gives up its entity leaves the model's list its type keeps it in (outline or axis
// nodes), and its entity, referred to by nothing, is deleted.
TEST_F(NodeUtilities, ANodeGivesUpItsEntityAndItsModelList) {
    const entitydb_test::Model container = entitydb_test::model("node_releases");
    (void)set_select(1);
    set_begin();
    const struct {
        const char* type;
        std::int32_t word;
    } cases[] = {{"OUTLINE_FOUR", MODEL_RECORD_OBJECTS_E}, {"DATUM_AXIS", MODEL_RECORD_OBJECTS_F}};
    for (const auto& c : cases) {
        persistent_object* released = node(c.type);
        persistent_object* kept = node(c.type);
        for (persistent_object* listed : {kept, released}) {
            object_barrier(model);
            object_list_append(listed, &object_words(model)[c.word]);
        }
        const entity_tag entity = entitydb_test::make(container, CLASS_LINE.value);
        object_word_set(released, MODEL_NODE_ENTITY, entity);
        node_entity_release(&released, nullptr);
        EXPECT_EQ(object_word(released, MODEL_NODE_ENTITY), 0u) << c.type;
        EXPECT_EQ(handle_is_live(entity), 0) << c.type;
        EXPECT_NE(set_member_find(entity), 0) << c.type << ": in the set for disposal";
        persistent_object* head = object_at(object_words(model)[c.word]);
        EXPECT_EQ(object_list_index_of(released, head), -1) << c.type;
        EXPECT_EQ(object_list_index_of(kept, head), 0) << c.type;
    }
}

// A feature node joins the dependent list of the link that owns its entity once, however often it
// is added, and leaves it through a list of entities; entities that no link owns change nothing.
TEST_F(NodeUtilities, AFeatureDependsOnTheLinkThatOwnsItsEntity) {
    persistent_object* end = node();
    persistent_object* link = nullptr;
    one_ended_link_create(end, 1, 0, &link);
    ASSERT_NE(link, nullptr);
    persistent_object* feature = node();
    const std::uint32_t owned = object_to_handle(link);
    const auto dependents = [&] {
        std::vector<persistent_object*> listed;
        persistent_object* head = object_at(object_word(link, LINK_ONE_SLOT_USERS));
        for (std::int32_t k = 0; object_list_at(head, k) != nullptr; ++k)
            listed.push_back(object_list_at(head, k));
        return listed;
    };
    link_dependent_update(LINK_DEPENDENT_ADD, owned, feature);
    link_dependent_update_entry(LINK_DEPENDENT_ADD, owned, feature);
    EXPECT_EQ(dependents(), std::vector<persistent_object*>{feature});
    // An entity a node owns, no entity and no node: nothing.
    link_dependent_update(LINK_DEPENDENT_ADD, object_to_handle(end), feature);
    link_dependent_update(LINK_DEPENDENT_ADD, 0, feature);
    link_dependent_update(LINK_DEPENDENT_ADD, owned, nullptr);
    EXPECT_EQ(dependents(), std::vector<persistent_object*>{feature});

    const std::int32_t list =
        rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {static_cast<std::int32_t>(owned)});
    link_dependents_update_list(LINK_DEPENDENT_REMOVE, list, feature);
    EXPECT_TRUE(dependents().empty());
    link_dependents_update_list(LINK_DEPENDENT_RELEASE, list, feature);
    EXPECT_TRUE(dependents().empty()) << "removing what is not there is silent";
}

// The end nodes of the links that own a section's entities, each once, as a table of modes; an
// entity that no model object owns is passed over.
TEST_F(NodeUtilities, TheEndNodesOfASectionsLinksAreGatheredOnce) {
    persistent_object* end = node();
    persistent_object *first = nullptr, *second = nullptr;
    one_ended_link_create(end, 1, 0, &first);
    one_ended_link_create(end, 2, 0, &second);
    const entitydb_test::Model container = entitydb_test::model("section_ends");
    const auto handle = [](persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    };
    const auto plain = static_cast<std::int32_t>(entitydb_test::make(container, CLASS_LINE.value));
    const std::int32_t sections = rebuild_test::kernel_list_of(
        KERNEL_LIST_INTS, {rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {plain, handle(first)}),
                           rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {handle(second)})});
    const std::int32_t unowned = rebuild_test::kernel_list_of(
        KERNEL_LIST_INTS, {rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {plain})});
    const struct {
        const char* name;
        std::int32_t mode;
        std::int32_t lists;
        bool answer;
        std::vector<std::int32_t> nodes;
    } cases[] = {
        {"any owned: at the first, gathering nothing", SECTION_ENDS_ANY_OWNED, sections, true, {}},
        {"any node: the end node once", SECTION_ENDS_ANY_NODE, sections, true, {handle(end)}},
        {"first node", SECTION_ENDS_FIRST_NODE, sections, true, {handle(end)}},
        {"no owned entity", SECTION_ENDS_ANY_NODE, unowned, false, {}},
        {"no owned entity, any owned", SECTION_ENDS_ANY_OWNED, unowned, false, {}},
    };
    for (const auto& c : cases) {
        std::int32_t nodes = 0;
        EXPECT_EQ(sections_end_nodes_collect(c.mode, c.lists, &nodes), c.answer) << c.name;
        EXPECT_EQ(rebuild_test::kernel_list_words(nodes), c.nodes) << c.name;
    }
}

// The users of a link are its referrers: an entity-list feature among them makes the links of the
// node that owns the link (or at which it ends) in use; another user counts only as itself.
TEST_F(NodeUtilities, ALinksUsersDecideWhetherItIsInUse) {
    persistent_object* definition = object_create(definition_class(DEFINITION_ROW_ENTITY_LIST));
    persistent_object* feature = node();
    object_word_set(feature, NODE_DEFINITION, object_id(definition));
    persistent_object *plain = node(), *stranger = node();
    persistent_object *owner = node(), *ending = node(), *unused = node();
    persistent_object *used = nullptr, *other = nullptr, *idle = nullptr;
    one_ended_link_create(owner, 1, 0, &used);
    one_ended_link_create(unused, 2, 0, &idle);
    one_ended_link_create(unused, 3, 0, &other);
    object_list_append(feature, &object_words(used)[LINK_ONE_REFERRERS]);
    object_list_append(plain, &object_words(other)[LINK_ONE_REFERRERS]);
    object_list_append(used, &object_words(ending)[MODEL_NODE_TWO_ENDED]);

    const struct {
        const char* name;
        std::int32_t mode;
        persistent_object* link;
        persistent_object* node;
        bool match;
    } users[] = {
        {"a feature user in mode 0", LINK_USERS_ENTITY_LIST_FEATURES, used, stranger, true},
        {"a feature user that is not the node, mode 1", LINK_USERS_THE_NODE, used, stranger, false},
        {"the feature user itself, mode 1", LINK_USERS_THE_NODE, used, feature, true},
        {"a plain user in mode 0", LINK_USERS_ENTITY_LIST_FEATURES, other, plain, false},
        {"the plain user itself, mode 1", LINK_USERS_THE_NODE, other, plain, true},
        {"no users", LINK_USERS_ENTITY_LIST_FEATURES, idle, feature, false},
    };
    for (const auto& c : users)
        EXPECT_EQ(link_user_feature_test(c.mode, c.link, c.node), c.match) << c.name;

    const struct {
        const char* name;
        persistent_object* node;
        bool used;
        std::int32_t status;
    } nodes[] = {
        {"a link it owns", owner, true, LINK_USED_BY_FEATURE},
        {"a link ending at it", ending, true, LINK_ENDING_USED_BY_FEATURE},
        {"links used by no feature", unused, false, -1},
    };
    for (const auto& c : nodes) {
        std::int32_t status = -1;
        EXPECT_EQ(node_links_used_by_entity_list_feature(c.node, &status), c.used) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
    EXPECT_FALSE(node_has_other_users_a(other, plain)) << "its only user is the node";
    EXPECT_TRUE(node_has_other_users_a(other, stranger));
    EXPECT_FALSE(node_has_other_users_a(idle, stranger)) << "no users";
}

// A link's targets in the block its end node's identity names replace the caller's array only
// when there are two or more: one face carrying the link's record leaves the array; two give both.
TEST_F(NodeUtilities, ALinksTargetsReplaceTheArrayOnlyWhenThereAreMany) {
    persistent_object* end = node();
    persistent_object* link = nullptr;
    one_ended_link_create(end, 2, 0, &link);
    const kernel_tag body = block();
    const std::vector<kernel_tag> faces = faces_of(body);
    node_identity_tag_create(end, body, 1);
    const std::int32_t identity = link_first_end_identity_get(link);
    ASSERT_NE(identity, 0);
    const auto kept = [] {
        auto* array = static_cast<kernel_tag*>(mem_alloc(sizeof(kernel_tag)));
        array[0] = 77;
        return array;
    };
    kernel_tag* array = kept();
    std::int32_t count = 1;
    node_link_attribute_set(faces[0], end, 2, 0);
    link_targets_replace_if_many(link, identity, &array, &count);
    ASSERT_EQ(count, 1) << "one target";
    EXPECT_EQ(array[0], 77);
    node_link_attribute_set(faces[3], end, 2, 0);
    link_targets_replace_if_many(link, identity, &array, &count);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(
        std::is_permutation(array, array + 2, std::vector<kernel_tag>{faces[0], faces[3]}.begin()));
    mem_free(array);
}

// A list's words come back as an array, the list deleted when asked; no list gives nothing and a
// list of reals is refused.
TEST_F(NodeUtilities, AFeaturesEntitiesComeBackFromTheirList) {
    const std::int32_t list = rebuild_test::kernel_list_of(KERNEL_LIST_TAGS, {4, 9, 4});
    std::int32_t count = -1, *array = nullptr;
    feature_entities_get(true, list, &count, &array);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(array, array + 3), (std::vector<std::int32_t>{4, 9, 4}));
    mem_free(array);
    std::int32_t valid = 1;
    EXPECT_EQ(kernel_entity_is_valid(list, &valid), 0);
    EXPECT_EQ(valid, 0) << "deleted";
    feature_entities_get(false, 0, &count, &array);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);
    std::int32_t reals = 0, error = 0;
    kernel_list_create(&KERNEL_LIST_REALS, &reals, &error);
    const std::int32_t append = 0, one = 1;
    const double value = 1.5;
    kernel_list_reals_add(&reals, &append, &one, &value, &error);
    EXPECT_NE(testsupport::raised([&] { feature_entities_get(false, reals, &count, &array); }), 0);
}

TEST_F(NodeUtilities, AValueBlockBecomesAnIntegerList) {
    persistent_object* block = value_block_create(int_block_class, 3);
    const std::uint32_t values[] = {5, 6, 7};
    std::copy(values, values + 3, value_block_elements(block));
    const struct {
        const persistent_object* block;
        std::vector<std::int32_t> items;
    } cases[] = {{nullptr, {}}, {block, {5, 6, 7}}};
    for (const auto& c : cases) {
        std::int32_t count = -1, length = 0, error = 0;
        const std::int32_t list = value_block_to_kernel_list(c.block, &count);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.items.size()));
        kernel_entry_025(&list, &length, &error);
        std::vector<std::int32_t> items(static_cast<std::size_t>(length));
        const std::int32_t first = 1;
        if (length > 0) kernel_entry_123(&list, &first, &length, items.data(), &error);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(NodeUtilities, TheSessionChecksAnswerTheUnitAndTheNodeTable) {
    const std::uint32_t previous = current_container();
    const entitydb_test::Model container = entitydb_test::model("session_checks_units");
    set_current_container_raw(container.id);
    const struct {
        std::int32_t unit_kind;
        std::int32_t is_default;
    } cases[] = {{1, 0}, {0, 1}};
    for (const auto& c : cases) {
        container_unit_kind_set(container.id, c.unit_kind);
        EXPECT_EQ(length_unit_is_default(), c.is_default) << "unit kind " << c.unit_kind;
    }
    set_current_container_raw(previous);

    std::uint8_t has_members = 9;
    const std::int32_t count = node_table_has_members(&has_members);
    EXPECT_GE(count, 0);
    EXPECT_EQ(has_members, count > 0 ? 1 : 0);
    feature_notice_unless_off();  // heard by no one: it returns
}

}  // namespace
