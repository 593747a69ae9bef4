// The entities of entity-list features read from their section records (given by the rebuild's
// test answers until the definitions keep them), attached to the node and handed back; and the
// entity-replacement callbacks over the nodes related to an entity. On the real store, entity
// database and kernel lists.
#include "model/rebuild/entity_list_entities.h"

#include "model/rebuild/entity_list_definitions.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/identity_callbacks.h"
#include "model/rebuild/node_entities.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/solid_definitions.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "testsupport/rebuild_double.h"

namespace {

using ints = std::vector<std::int32_t>;
using rebuild_test::kernel_list_words;

std::int32_t word(std::uint32_t handle) {
    return static_cast<std::int32_t>(handle);
}

class EntityListEntities : public nodes_test::CurrentContainer {
protected:
    persistent_object* entity_list_feature() {
        persistent_object* made = node(1);
        persistent_object* definition = object_create(entity_list_feature_class());
        object_word_set(made, NODE_DEFINITION, object_id(definition));
        return made;
    }
    // The definition's sections: the records of the first and second section arrays and of the
    // three single slots (null: empty).
    static void sections(persistent_object* definition,
                         const std::vector<persistent_object*>& first,
                         const std::vector<persistent_object*>& second = {},
                         const std::vector<persistent_object*>& singles = {}) {
        const std::pair<std::int32_t, const std::vector<persistent_object*>*> arrays[] = {
            {ENTITY_LIST_FIRST_SECTIONS, &first}, {ENTITY_LIST_SECOND_SECTIONS, &second}};
        for (const auto& [word, records] : arrays) {
            persistent_object* block =
                value_block_create(owned_block_class, static_cast<std::int32_t>(records->size()));
            for (std::size_t k = 0; k < records->size(); ++k)
                value_block_elements(block)[k] = object_id((*records)[k]);
            object_word_set(definition, word, object_id(block));
        }
        for (std::size_t k = 0; k < singles.size(); ++k)
            object_word_set(definition, ENTITY_LIST_SINGLE_SECTIONS + static_cast<std::int32_t>(k),
                            object_id(singles[k]));
    }
    static persistent_object* record(const std::vector<std::uint32_t>& principal,
                                     const std::vector<std::uint32_t>& boundary = {}) {
        persistent_object* made = object_create(body_record_class());
        object_ref_set(made, BODY_RECORD_PRINCIPAL, block_of(principal));
        object_ref_set(made, BODY_RECORD_BOUNDARY, block_of(boundary));
        return made;
    }
    static ints selected(std::int32_t code, persistent_object* node) {
        std::int32_t list = 0;
        node_entities_by_kind(code, node, &list);
        const ints found = kernel_list_words(list);
        (void)kernel_wrapper_088(list);
        return found;
    }
    static std::vector<std::uint32_t> principal(persistent_object* body) {
        const persistent_object* block = object_ref(body, BODY_RECORD_PRINCIPAL);
        const std::uint32_t* words = value_block_elements(block);
        return std::vector<std::uint32_t>(words, words + value_block_count(block));
    }
    entity_tag entity() { return entitydb_test::make(container_, CLASS_LINE.value); }

    rebuild_double::Answers answers;
};

// Records are read in the sections' order, an empty slot skipped: code 0 gives the records'
// handles, another code their entities of that code (an entity of two records once); a node of no
// entity list gives an empty list, and so does a definition without sections.
TEST_F(EntityListEntities, SectionRecordsGiveTheirEntitiesInReadingOrder) {
    const entity_tag a = entity(), b = entity(), c = entity(), d = entity();
    persistent_object* feature = entity_list_feature();
    persistent_object* owner = new_node();
    persistent_object* second = record({a, object_to_handle(owner)});
    persistent_object* first = record({b});
    persistent_object* single = record({c, a}, {d});
    sections(object_ref(feature, NODE_DEFINITION), {first}, {second}, {nullptr, single});

    struct row {
        std::int32_t code;
        ints want;
    };
    const row rows[] = {
        {0,
         {word(object_to_handle(second)), word(object_to_handle(first)),
          word(object_to_handle(single))}},
        {BODY_CODE_ALL, {word(a), word(object_to_handle(owner)), word(b), word(c)}},
        {BODY_CODE_UNOWNED, {word(a), word(b), word(c)}},
    };
    for (const row& r : rows) EXPECT_EQ(selected(r.code, feature), r.want) << "code " << r.code;

    EXPECT_TRUE(selected(0, owner).empty());
    EXPECT_TRUE(selected(0, entity_list_feature()).empty());

    // The definition itself, into a list that already holds an entry: appended after it.
    std::int32_t list = rebuild_test::kernel_list_of(KERNEL_LIST_INTS, {7});
    entity_list_definition_entities(0, object_ref(feature, NODE_DEFINITION), &list);
    EXPECT_EQ(kernel_list_words(list).size(), 4U);
    EXPECT_EQ(kernel_list_words(list).front(), 7);
    (void)kernel_wrapper_088(list);
}

// The entities without owner join the owner handle once however often they are attached, and
// leave it again; a node of no entity list attaches nothing.
TEST_F(EntityListEntities, LooseEntitiesJoinAndLeaveTheOwnerHandle) {
    const entity_tag a = entity(), b = entity();
    persistent_object* owner = new_node();
    persistent_object* feature = entity_list_feature();
    sections(object_ref(feature, NODE_DEFINITION),
             {record({a, object_to_handle(owner)}), record({b})});
    const std::uint32_t handle = object_to_handle(feature);

    feature_entities_apply5b(ATTACHMENT_ATTACH, 0, feature, handle);
    feature_entities_apply5b(ATTACHMENT_ATTACH, 0, feature, handle);
    for (const entity_tag loose : {a, b}) EXPECT_EQ(attachment_count_tag(loose, handle), 1);
    EXPECT_EQ(attachment_has(object_to_handle(owner), handle), 0);
    feature_entities_apply5b(ATTACHMENT_DETACH, 0, feature, handle);
    for (const entity_tag loose : {a, b}) EXPECT_EQ(attachment_has(loose, handle), 0);

    const std::uint32_t other = object_to_handle(owner);
    feature_entities_apply5b(ATTACHMENT_ATTACH, 0, owner, other);
    for (const entity_tag loose : {a, b}) EXPECT_EQ(attachment_has(loose, other), 0);
}

// Handing the identities back deletes every section record and empties the sections once; a
// node of no entity list keeps its sections.
TEST_F(EntityListEntities, IdentitiesHandedBackLeaveNoSectionRecord) {
    persistent_object* feature = entity_list_feature();
    persistent_object* definition = object_ref(feature, NODE_DEFINITION);
    std::vector<std::uint32_t> handles;
    std::vector<persistent_object*> records;
    for (const entity_tag e : {entity(), entity()}) {
        records.push_back(record({e}));
        handles.push_back(object_to_handle(records.back()));
    }
    sections(definition, records);
    persistent_object* plain = new_node();
    node_definition_attr_copy(1, plain);
    EXPECT_EQ(entity_list_section_records(definition).size(), 2u + 3u);

    node_definition_attr_copy(1, feature);
    for (const std::uint32_t h : handles) EXPECT_EQ(handle_lookup_or_null(h), nullptr);
    EXPECT_EQ(object_word(definition, ENTITY_LIST_FIRST_SECTIONS), 0u);
    for (const persistent_object* left : entity_list_section_records(definition))
        EXPECT_EQ(left, nullptr);
    EXPECT_TRUE(selected(0, feature).empty());
}

// An entity handed back by an entity-list feature leaves every section record that lists it (the
// others keep theirs); a node that is no entity-list feature unties nothing.
TEST_F(EntityListEntities, AnEntityHandedBackLeavesEverySectionRecordThatListsIt) {
    const entity_tag moved = entity(), kept = entity();
    persistent_object* feature = entity_list_feature();
    persistent_object* first = record({moved, kept});
    persistent_object* second = record({moved});
    sections(object_ref(feature, NODE_DEFINITION), {first}, {}, {nullptr, second});

    entity_list_identities_transfer(new_node(), moved);
    EXPECT_EQ(principal(first), (std::vector<std::uint32_t>{moved, kept}));

    entity_list_identities_transfer(feature, moved);
    EXPECT_EQ(principal(first), (std::vector<std::uint32_t>{kept}));
    EXPECT_TRUE(principal(second).empty());
}

// When an entity takes another's identity, the solid features related to it keep it in the body
// records that list it without owner (touched) or untie it there (and detach it); a record that
// does not list it and a related node that is no solid feature are left as they are.
TEST_F(EntityListEntities, ReplacementCallbacksReachTheRelatedSolidFeatures) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "untied");
        const entity_tag moved = entity(), other = entity();
        persistent_object* solid = rebuild_test::solid_feature_of(node(1, type_name_t7.text), 101);
        persistent_object* definition = object_ref(solid, NODE_DEFINITION);
        persistent_object* first = record({moved, other});
        persistent_object* second = record({other});
        object_ref_set(definition, SOLID_FIRST_BODY, first);
        object_ref_set(definition, SOLID_SECOND_BODY, second);
        const std::uint32_t handle = object_to_handle(solid);
        attachment_add(handle, moved);
        persistent_object* plain = new_node();
        const entity_tag taken = entity();
        answers.related(keep ? taken : moved, {word(object_to_handle(plain)), word(handle)});

        if (keep) {
            entity_identity_to_features_a(&moved, &taken);
            EXPECT_EQ(principal(first), (std::vector<std::uint32_t>{moved, other}));
            EXPECT_TRUE(body_record_touch_take(first));
            EXPECT_NE(attachment_has(handle, moved), 0);
        } else {
            entity_identity_to_features_b(&moved);
            EXPECT_EQ(principal(first), std::vector<std::uint32_t>{other});
            EXPECT_EQ(attachment_has(handle, moved), 0);
        }
        EXPECT_EQ(principal(second), std::vector<std::uint32_t>{other});
        EXPECT_FALSE(body_record_touch_take(second));
    }
}

}  // namespace
