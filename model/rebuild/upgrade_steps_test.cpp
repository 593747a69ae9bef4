// The rebuild module's upgrade steps on the real store, entity database and kernel: definitions
// supplied by type (and refused for other types), the entity-list nodes' bookkeeping converted
// (zeros dropped, entities turning into their owners, owners kept over entities, an entity handle
// adopted, side code 5), a reversed body turned back through the faces its links name, the
// stored sense compared when no face decides, the tidy of one list, and class operation 11 once
// per node in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "access/compound.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/features/entity_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/upgrade_hooks.h"
#include "model/rebuild/coincident_faces.h"
#include "model/rebuild/rebuild_test_support.h"
#include "model/rebuild/upgrade_steps.h"
#include "objdb/class_ops.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

// The definition of an entity-list node as its creation handler keeps it: the entity and owner
// arrays and the stored sense flag.
class_id list_definition_class() {
    // The static initializer runs once per process, so the class is defined a single time although
    // many nodes in several tests use it.
    static const class_id cls = [] {
        const class_id made =
            class_define("upgrade_steps_test_list_definition", definition_root_class(), 8);
        (void)attr_define(made, ENTITY_LIST_MARK_ATTRIBUTE, ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(made, ENTITY_LIST_NODES_ATTRIBUTE, ATTR_INT, ATTR_ARRAY, CLASS_NONE, 0);
        (void)attr_define(made, ENTITY_LIST_SENSE_ATTRIBUTE, ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
        return made;
    }();
    return cls;
}

class UpgradeSteps : public nodes_test::CurrentContainer {
protected:
    // The side value fills the whole side mode word, so the upper half starts at 0. The default of
    // 0 differs from CONV8_SIDE_CODE, which leaves the stored sense check enabled for such nodes.
    persistent_object* typed(fixed_text type, std::int32_t side = 0) {
        persistent_object* made = new_node();
        node_type_name_set(made, type.text);
        object_word_set(made, MODEL_NODE_SIDE_MODE, static_cast<std::uint32_t>(side));
        return made;
    }
    // An entity-list node whose definition holds the arrays.
    persistent_object* list_node(const std::vector<std::int32_t>& entities,
                                 const std::vector<std::int32_t>& owners) {
        persistent_object* node = typed(type_name_conv8);
        persistent_object* definition = object_create(list_definition_class());
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        write(definition, ENTITY_LIST_MARK_ATTRIBUTE, entities);
        write(definition, ENTITY_LIST_NODES_ATTRIBUTE, owners);
        // A nonzero start value makes the clearing visible: a test that later reads 0 from this
        // word knows the sense fix wrote it.
        object_word_set(definition, CONV8_CLEARED_WORD, 77);
        return node;
    }
    static attr_key key(const persistent_object* definition, const char* name) {
        return attr_key_by_name(definition->class_id, name);
    }
    // The code under test is not used to fill the arrays, so a fault in its own write helper
    // cannot hide itself. The resize runs for an empty list as well, and only the copy is skipped.
    static void write(persistent_object* definition, const char* name,
                      const std::vector<std::int32_t>& values) {
        const auto count = static_cast<std::int32_t>(values.size());
        (void)attr_array_resize(definition, key(definition, name), count);
        if (count > 0) attr_array_set(definition, key(definition, name), 0, count, values.data());
    }
    static std::vector<std::int32_t> read(const persistent_object* node, const char* name) {
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        std::vector<std::int32_t> values(
            static_cast<std::size_t>(attr_array_count(definition, key(definition, name))));
        if (!values.empty())
            attr_array_get(definition, key(definition, name), 0,
                           static_cast<std::int32_t>(values.size()), values.data());
        return values;
    }
    static std::int32_t side_of(const persistent_object* node) {
        return static_cast<std::int32_t>(object_word(node, MODEL_NODE_SIDE_MODE) & 0xFFFFu);
    }
    // The const_cast is there only because the handle lookup takes a non-const pointer.
    static bool tied(const persistent_object* node, std::int32_t entity) {
        return attachment_has(object_to_handle(const_cast<persistent_object*>(node)),
                              static_cast<std::uint32_t>(entity)) != 0;
    }
    static std::int32_t handle_of(persistent_object* object) {
        return static_cast<std::int32_t>(object_to_handle(object));
    }
    // Blocks are all 1 by 2 by 3 and differ only in x, so two made at the same x have coinciding
    // faces, while ones at 20 and 30 lie apart.
    static kernel_tag block(double x) {
        const double corner[3] = {x, 0.0, 0.0}, size[3] = {1.0, 2.0, 3.0};
        kernel_tag made = 0;
        EXPECT_EQ(kernel_block_make(corner, size, &made), 0);
        return made;
    }
    static std::int32_t compound(kernel_tag tag, std::int32_t subtype) {
        entity_tag made = 0;
        class70_create_default(tag, subtype, &made);
        EXPECT_NE(made, 0u);
        return static_cast<std::int32_t>(made);
    }
    // A link of the maker node on slot 'slot' naming the face.
    persistent_object* link_on(persistent_object* maker, kernel_tag face, std::int32_t slot) {
        // The connection is made in both directions: the face's attribute names maker and slot,
        // and the reference set on the link names the face. The owner tests start from the face
        // and the sense test starts from the link, so each needs its half.
        node_link_attribute_set(face, maker, slot, 0);
        persistent_object* link = nullptr;
        (void)link_lookup_or_create(maker, slot, 0, &link);
        node_reference_set(link, face);
        return link;
    }
    // Reads the sense of the first face, the quantity that conv8_body_sense_fix compares with the
    // stored flag when no coincident face decides.
    static std::uint8_t first_face_sense(kernel_tag body) {
        kernel_tag surface = 0;
        std::uint8_t sense = 0;
        EXPECT_EQ(kernel_entity_sense(rebuild_test::faces_of(body).front(), &surface, &sense), 0);
        return sense;
    }
    static std::vector<std::uint32_t> referrers_of(const persistent_object* link) {
        return object_list_payloads(object_word(link, LINK_ONE_REFERRERS));
    }
};

TEST_F(UpgradeSteps, DefinitionsAreSuppliedByTypeAndRefusedForOtherNodes) {
    const struct Case {
        fixed_text type;
        std::int32_t side;
        const char* class_name;  // null: refused
    } cases[] = {
        {type_name_def_a, 0, DEFINITION_CLASS_A},
        {type_name_def_b, 0, MODULE_CLASS_08},
        {type_name_def_c, 0, MODULE_CLASS_15},
        {type_name_def_c, DEFINITION_SIDE_REFUSED, nullptr},
        {type_name_t4, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type.text) + " side " + std::to_string(c.side));
        persistent_object* node = typed(c.type, c.side);
        if (c.class_name == nullptr) {
            EXPECT_EQ(testsupport::raised([&] { definition_record_supply(node); }),
                      GENERIC_ERROR_CODE);
            // The error must come before anything is written, so the node is still without a
            // definition.
            EXPECT_EQ(object_word(node, NODE_DEFINITION), 0u);
            continue;
        }
        definition_record_supply(node);
        const persistent_object* definition = object_ref(node, NODE_DEFINITION);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->class_id, class_by_name(c.class_name));
        // The second call has to return early; comparing pointers shows that the first definition
        // was not replaced by a new one of the same class.
        definition_record_supply(node);
        EXPECT_EQ(object_ref(node, NODE_DEFINITION), definition) << "a definition stays";
    }
}

TEST_F(UpgradeSteps, TheModelsNodesAllGetTheirDefinitions) {
    persistent_object* first = typed(type_name_def_a);
    persistent_object* second = typed(type_name_def_b);
    // This type would be refused if it had no definition, and the error would end the walk. Its
    // own definition makes the supply return before it looks at the type.
    persistent_object* had = typed(type_name_t4);
    persistent_object* own = object_create(definition_class(1));
    object_word_set(had, NODE_DEFINITION, object_id(own));
    upgrade_definitions_supply();
    EXPECT_NE(object_word(first, NODE_DEFINITION), 0u);
    EXPECT_NE(object_word(second, NODE_DEFINITION), 0u);
    EXPECT_EQ(object_ref(had, NODE_DEFINITION), own);
}

// Entity lists in the older bookkeeping: what each ends with.
TEST_F(UpgradeSteps, EntityListsTurnTheirEntitiesIntoOwners) {
    // Only zeros, no entity handle, no links: an empty list, and the body's sense compared with
    // the stored flag (which agrees).
    persistent_object* zeros = list_node({0, 0}, {});
    const kernel_tag zeros_body = block(20.0);
    object_word_set(zeros, MODEL_NODE_RESULT, static_cast<std::uint32_t>(zeros_body));
    // The identity is required by conv8_link_targets, but the node gets no child links. With no
    // faces to compare, the decision falls to the stored flag.
    node_identity_tag_create(zeros, block(30.0), 1);
    persistent_object* zeros_definition = object_ref(zeros, NODE_DEFINITION);
    const std::uint8_t zeros_sense = first_face_sense(zeros_body);
    // The flag is set to the agreeing value: sense 0 stores 1 and any other sense stores 0, so
    // both sides of the comparison in conv8_body_sense_fix are equal and the body must stay as it
    // is.
    attr_int_set(zeros_definition, key(zeros_definition, ENTITY_LIST_SENSE_ATTRIBUTE),
                 zeros_sense == 0 ? 1 : 0);

    // Entities and owners: the owners stay, the entities go and are untied.
    persistent_object* maker = new_node();
    const kernel_tag owned_body = block(0.0);
    const std::vector<kernel_tag> owned_faces = rebuild_test::faces_of(owned_body);
    // Only faces 0 and 1 of the body get links. The other faces add nothing when the group
    // collects owners, which is why two handles are expected below and not one per face.
    persistent_object* first_link = link_on(maker, owned_faces[0], 1);
    persistent_object* second_link = link_on(maker, owned_faces[1], 2);
    const std::int32_t box =
        static_cast<std::int32_t>(entitydb_test::make(container_, CLASS_SCREEN_BOX.value, 0));
    persistent_object* both = list_node({box, 0}, {handle_of(first_link)});
    // Attached by hand, since list_node fills only the arrays; without this the later check that
    // the box is untied would pass without any work being done.
    attachment_add(object_to_handle(both), static_cast<std::uint32_t>(box));

    const std::int32_t group = compound(owned_body, COMPOUND_GROUP);
    // Members of a body: each gives the link of its face as its owner.
    const std::int32_t member_a = compound(owned_faces[0], 2);
    const std::int32_t member_b = compound(owned_faces[1], 2);
    // The zero in the middle must be dropped before owners are matched to entities, so that two
    // owners come out and not three.
    persistent_object* members = list_node({member_a, 0, member_b}, {});

    // A body's group alone: the links of its faces become the owners, the group is untied.
    persistent_object* grouped = list_node({group}, {});
    attachment_add(object_to_handle(grouped), static_cast<std::uint32_t>(group));

    // No entities, but an entity handle of a screen box: adopted as the list's entity.
    const std::int32_t adopted_box =
        static_cast<std::int32_t>(entitydb_test::make(container_, CLASS_SCREEN_BOX.value, 0));
    persistent_object* adopting = list_node({}, {});
    // Both arrays are empty but the entity handle is set, so the conversion adopts the box and
    // skips the sense fix. This node can therefore do without the identity that the first one
    // needs.
    object_word_set(adopting, MODEL_NODE_ENTITY, static_cast<std::uint32_t>(adopted_box));

    upgrade_conv8_nodes(model);

    const struct Expect {
        const char* what;
        persistent_object* node;
        std::vector<std::int32_t> entities, owners;
    } expected[] = {
        {"only zeros", zeros, {}, {}},
        {"entities and owners", both, {}, {handle_of(first_link)}},
        {"body members", members, {}, {handle_of(first_link), handle_of(second_link)}},
        {"a body's group", grouped, {}, {handle_of(first_link), handle_of(second_link)}},
        {"an adopted box", adopting, {adopted_box}, {}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(read(e.node, ENTITY_LIST_MARK_ATTRIBUTE), e.entities);
        EXPECT_EQ(read(e.node, ENTITY_LIST_NODES_ATTRIBUTE), e.owners);
        EXPECT_EQ(side_of(e.node), CONV8_SIDE_CODE);
        // Searched for rather than compared whole, because the first link ends up as an owner of
        // three of these nodes and its referrer list holds them all.
        for (const std::int32_t owner : e.owners) {
            const std::vector<std::uint32_t> referrers =
                referrers_of(handle_to_object(static_cast<std::uint32_t>(owner)));
            EXPECT_NE(std::find(referrers.begin(), referrers.end(), object_id(e.node)),
                      referrers.end())
                << "the owner lists the node";
        }
    }
    EXPECT_FALSE(tied(both, box));
    EXPECT_FALSE(tied(grouped, group));
    // The test never attached this box, so the tie can only come from the conversion.
    EXPECT_TRUE(tied(adopting, adopted_box));
    EXPECT_EQ(object_word(adopting, MODEL_NODE_ENTITY), 0u);
    EXPECT_EQ(object_word(object_ref(zeros, NODE_DEFINITION), CONV8_CLEARED_WORD), 0u);
    EXPECT_EQ(first_face_sense(zeros_body), zeros_sense)
        << "the stored flag agreed: the body is not reversed";
}

// A body reversed against the faces its node's links name is turned back; one that agrees is
// left; a node without identity cannot be checked.
TEST_F(UpgradeSteps, AReversedBodyIsTurnedBack) {
    // The reference body and each converted body are built at the same place, so every face of one
    // has a coincident partner in the other and only the sense can differ.
    const kernel_tag reference = block(0.0);
    const kernel_tag faces_in = rebuild_test::faces_of(reference).front();
    for (const bool reversed : {true, false}) {
        SCOPED_TRACE(reversed ? "reversed" : "agreeing");
        persistent_object* node = list_node({}, {});
        // With side code 5 the stored flag is consulted only if a kernel option asks for it, so
        // the correction under test has to come from the coincident faces.
        object_word_set(node, MODEL_NODE_SIDE_MODE, CONV8_SIDE_CODE);
        // The identity is taken from the reference body, in whose context the link's targets are
        // looked up.
        node_identity_tag_create(node, reference, 1);
        (void)link_on(node, faces_in, reversed ? 3 : 4);
        const kernel_tag body = block(0.0);
        if (reversed) {
            // The same kernel call that the conversion uses to reverse a body sets up the fault,
            // so one further call restores the original sense.
            ASSERT_EQ(kernel_wrapper_156(body), 0);
        }
        object_word_set(node, MODEL_NODE_RESULT, static_cast<std::uint32_t>(body));
        const std::vector<kernel_tag> body_faces = rebuild_test::faces_of(body);
        // Starting at -1 keeps an unset result from passing for 0 or 1 in the check before the
        // conversion.
        std::int32_t reverse = -1;
        ASSERT_NE(coincident_faces_find(1, &faces_in, static_cast<std::int32_t>(body_faces.size()),
                                        body_faces.data(), &reverse),
                  0);
        // Confirms the starting state, so that the 0 expected afterwards shows a real reversal in
        // one pass and an untouched body in the other.
        ASSERT_EQ(reverse, reversed ? 1 : 0) << "before the conversion";
        conv8_node_convert(node);
        EXPECT_NE(coincident_faces_find(1, &faces_in, static_cast<std::int32_t>(body_faces.size()),
                                        body_faces.data(), &reverse),
                  0);
        EXPECT_EQ(reverse, 0) << "the body runs with the faces its links name";
        // Both passes share this face, so the attribute of the first pass is dropped before the
        // second one sets its own.
        node_link_attribute_drop(faces_in);
    }
    // Both lists and the entity handle are empty, so the conversion goes to the sense fix, and
    // there the missing identity raises the error.
    persistent_object* anonymous = list_node({}, {});
    object_word_set(anonymous, MODEL_NODE_RESULT, static_cast<std::uint32_t>(block(9.0)));
    EXPECT_EQ(testsupport::raised([&] { conv8_node_convert(anonymous); }), GENERIC_ERROR_CODE);
}

TEST_F(UpgradeSteps, TheTidyDropsZerosAndALoneOutline) {
    const std::int32_t outline =
        static_cast<std::int32_t>(entitydb_test::make(container_, CLASS_CORNER_OUTLINE.value, 0));
    const std::int32_t box =
        static_cast<std::int32_t>(entitydb_test::make(container_, CLASS_SCREEN_BOX.value, 0));
    // The 5 is a plain marker, not the handle of a link made here: the tidy never resolves owners,
    // and the value must come through unchanged.
    persistent_object* lone = list_node({0, outline, 0}, {5});
    attachment_add(object_to_handle(lone), static_cast<std::uint32_t>(outline));
    // Once the zero is gone two entities remain, so the outline is not alone and must stay in the
    // list.
    persistent_object* kept = list_node({box, 0, outline}, {});
    conv8_entity_list_tidy(lone);
    conv8_entity_list_tidy(kept);
    EXPECT_TRUE(read(lone, ENTITY_LIST_MARK_ATTRIBUTE).empty());
    EXPECT_EQ(read(lone, ENTITY_LIST_NODES_ATTRIBUTE), std::vector<std::int32_t>{5});
    EXPECT_FALSE(tied(lone, outline));
    EXPECT_EQ(read(kept, ENTITY_LIST_MARK_ATTRIBUTE), (std::vector<std::int32_t>{box, outline}));
}

// Class operation 11 runs once for each node, in the model's order, with the version.
std::vector<std::pair<std::uint32_t, std::int32_t>> converted;
// A plain function cannot capture the test's locals, so the calls are recorded in a variable at
// namespace scope. Returning 0 reports success and keeps upgrade_nodes_by_class from warning.
std::int32_t record_conversion(persistent_object* node, std::int32_t version) {
    converted.emplace_back(object_id(node), version);
    return 0;
}

TEST_F(UpgradeSteps, EveryNodesClassConvertsItselfOnceInListOrder) {
    static const class_id cls = [] {
        const class_id made =
            class_define("upgrade_steps_test_converting", definition_root_class(), 8);
        class_op_set_11(made, record_conversion);
        return made;
    }();
    std::vector<std::uint32_t> order;
    for (std::int32_t k = 0; k < 3; ++k) {
        persistent_object* node = new_node();
        // The operation is set on the class of the definition, so each node is given a definition
        // of that class in order to have its call recorded.
        object_word_set(node, NODE_DEFINITION, object_id(object_create(cls)));
        order.push_back(object_id(node));
    }
    // The record outlives a single run of the test, so entries left by an earlier run are removed
    // first.
    converted.clear();
    upgrade_nodes_by_class(27);
    // Asserted rather than expected, because the loop below indexes three entries and must not run
    // on a shorter record.
    ASSERT_EQ(converted.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(converted[k].first, order[k]);
        EXPECT_EQ(converted[k].second, 27);
    }
}

}  // namespace
