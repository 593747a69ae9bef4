// Copy groups: the leader's pairs map sources to copies and back by entity slot (for faces) or by
// definition, a source of no pair is refused, the slot lists leave out pairs without slots, and
// compound entities stand for their first live link.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/entitydb_test_support.h"
#include "model/features/placements.h"
#include "model/nodes/handle_nodes.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/copy_groups.h"
#include "objdb/link_node_resolve.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class CopyGroups : public nodes_test::CurrentContainer {
protected:
    void SetUp() override {
        CurrentContainer::SetUp();
        face = entitydb_test::make(container_, CLASS_COMPOUND.value, COMPOUND_CLASS_MEMBER);
        body = entitydb_test::make(container_, CLASS_COMPOUND.value, COMPOUND_GROUP);
        face_leader = leader_of(face);
        body_leader = leader_of(body);
    }
    // A group of the entity whose first member in order leads it as a copy group.
    persistent_object* leader_of(std::uint32_t entity) {
        persistent_object* item = numbered_item_create_valued();
        (void)object_set_link12(item, entity);
        persistent_object* first = node(1);
        object_group_add(item, first);
        object_group_add(item, node(2));
        persistent_object* definition = object_create(copy_group_class());
        object_word_set(first, NODE_DEFINITION, object_id(definition));
        return first;
    }
    // A source and its copy in the leader's list, with entity slots and definitions of their own
    // (0: none).
    void pair(persistent_object* leader, std::int32_t list, std::uint32_t source_value,
              std::uint32_t copy_value) {
        persistent_object* source = new_node();
        persistent_object* copy = new_node();
        const std::int32_t word = list == GROUP_PAIRS_BY_SLOT ? MODEL_NODE_ENTITY : NODE_DEFINITION;
        object_word_set(source, word, source_value);
        object_word_set(copy, word, copy_value);
        (void)group_pair_add(object_at(object_word(leader, NODE_DEFINITION)), list, source, copy);
    }
    // The faces of a new block, the block's tag in *block_out.
    static std::vector<kernel_tag> block_faces(kernel_tag* block_out) {
        const double corner[3] = {0, 0, 0}, size[3] = {1, 2, 3};
        EXPECT_EQ(kernel_block_make(corner, size, block_out), 0);
        std::int32_t count = 0;
        kernel_tag* faces = nullptr;
        EXPECT_EQ(kernel_entity_items_b(*block_out, &count, &faces), 0);
        std::vector<kernel_tag> list(faces, faces + count);
        mem_free(faces);
        return list;
    }
    std::uint32_t face = 0;
    std::uint32_t body = 0;
    persistent_object* face_leader = nullptr;
    persistent_object* body_leader = nullptr;
};

TEST_F(CopyGroups, APairMapsASourceToItsCopyAndBackAndASourceOfNoPairIsRefused) {
    pair(face_leader, GROUP_PAIRS_BY_SLOT, 501, 601);
    pair(face_leader, GROUP_PAIRS_BY_SLOT, 502, 602);
    pair(body_leader, GROUP_PAIRS_BY_DEFINITION, 701, 801);
    EXPECT_EQ(group_leader_of_entity(face), face_leader);
    EXPECT_EQ(node_is_copy_group(face_leader), 1);
    std::uint32_t out = 0;
    // A face is mapped by entity slots, another entity by definitions.
    group_pair_copy_of(face, 502, &out);
    EXPECT_EQ(out, 602u);
    group_pair_source_of(face, 601, &out);
    EXPECT_EQ(out, 501u);
    group_pair_copy_of(body, 701, &out);
    EXPECT_EQ(out, 801u);
    EXPECT_EQ(raised([&] { group_pair_copy_of(face, 701, &out); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { group_pair_copy_of(body, 502, &out); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { group_pair_source_of(face, 501, &out); }), GENERIC_ERROR_CODE);
    // An entity of no group has no pairs.
    const std::uint32_t loose = entitydb_test::make(container_, CLASS_COMPOUND.value, 2);
    EXPECT_EQ(group_leader_of_entity(loose), nullptr);
    EXPECT_EQ(raised([&] { group_pair_copy_of(loose, 501, &out); }), GENERIC_ERROR_CODE);
}

TEST_F(CopyGroups, TheSlotListsLeaveOutPairsWhoseNodesHaveNoSlot) {
    pair(face_leader, GROUP_PAIRS_BY_SLOT, 501, 601);
    pair(face_leader, GROUP_PAIRS_BY_SLOT, 0, 0);
    pair(face_leader, GROUP_PAIRS_BY_SLOT, 0, 603);
    std::int32_t count = 0;
    std::uint32_t* sources = nullptr;
    std::uint32_t* copies = nullptr;
    group_pair_slots(face_leader, &count, &sources, &copies);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<std::uint32_t>(sources, sources + count),
              (std::vector<std::uint32_t>{501, 0}));
    EXPECT_EQ(std::vector<std::uint32_t>(copies, copies + count),
              (std::vector<std::uint32_t>{601, 603}));
    mem_free(sources);
    mem_free(copies);
    // Every node has a handle; the second list is empty.
    group_pair_handles(face_leader, &count, &sources, &copies);
    EXPECT_EQ(count, 3);
    mem_free(sources);
    mem_free(copies);
    group_pair_definitions(face_leader, &count, &sources, &copies);
    EXPECT_EQ(count, 0);
    mem_free(sources);
    mem_free(copies);
}

TEST_F(CopyGroups, ACompoundEntityStandsForItsFirstLiveLinkOrSaysWhyNot) {
    // A face without links: its code, and nothing resolved.
    std::uint32_t out = 1;
    std::uint32_t out2 = 1;
    message_code status = 0;
    compound_entity_node_resolve(face, &out, &out2, &status);
    EXPECT_EQ(status, ENTITY_WITHOUT_LINKS);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(out2, 0u);
    const std::uint32_t edge =
        entitydb_test::make(container_, CLASS_COMPOUND.value, COMPOUND_KIND_MEMBER);
    compound_entity_node_resolve(edge, &out, &out2, &status);
    EXPECT_EQ(status, ENTITY_OWNER_NOT_FOUND);
    // Another entity stands for itself; a body is no member of a face or edge.
    const std::uint32_t plain = entitydb_test::make(container_, 3);
    compound_entity_node_resolve(plain, &out, &out2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(out2, 0u);
    EXPECT_EQ(raised([&] { compound_entity_node_resolve(body, &out, &out2, &status); }),
              GENERIC_ERROR_CODE);
}

// A face made by one node is owned by a link of that node; retargeted, its link attribute names
// the other node with the same slot and index.
TEST_F(CopyGroups, ARetargetedFaceNamesTheOtherNodeWithItsLinksSlot) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = block_faces(&block);
    ASSERT_GE(faces.size(), 2u);
    persistent_object* maker = new_node();
    persistent_object* other = new_node();
    node_link_attribute_set(faces[1], maker, 2, 0);
    persistent_object* owner = nullptr;
    node_owner_get(faces[1], &owner);
    ASSERT_NE(owner, nullptr);

    node_link_retarget(other, faces[1]);
    std::int32_t first[3] = {};
    node_link_first_get(faces[1], first);
    EXPECT_EQ(first[0], static_cast<std::int32_t>(object_to_handle(other)));
    EXPECT_EQ(first[1], 2);
    // A face that no link owns keeps what it has.
    node_link_retarget(other, faces[0]);
    node_link_first_get(faces[0], first);
    EXPECT_EQ(first[0], 0);
}

// A placed copy (class 199) attached to the copy of a pair names the source among its owners when
// it was placed through an occurrence of the leader; one placed through anything else keeps its
// owners, and one that does not list the copy, or lacks its reference row, is refused.
class CopiedPlacements : public CopyGroups {
protected:
    void SetUp() override {
        CopyGroups::SetUp();
        if (light_proxy_class() == CLASS_NONE)
            occurrence_class_bind(occurrence_role::light_proxy,
                                  class_define("placement_proxy", entity_record_class(), 0));
        // The source and the copy as the entity store names them: an owner row reads back the
        // tag of the record it names.
        source = entity();
        copy = entity();
        (void)group_pair_add(object_at(object_word(face_leader, NODE_DEFINITION)),
                             GROUP_PAIRS_BY_SLOT, handle_to_object(source), handle_to_object(copy));
    }
    std::uint32_t entity() { return entitydb_test::make(container_, CLASS_LINE.value); }
    static void ref_append(std::uint32_t tag, std::int32_t slot, std::int32_t inverse_slot,
                           std::uint32_t target) {
        const attribute_key key = attribute_key_of_slot(slot);
        const attribute_key inverse =
            inverse_slot != 0 ? attribute_key_of_slot(inverse_slot) : attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&tag, &key, &inverse, &one, &target, &row);
    }
    // A placed copy attached to the copy, listing the owners given, whose reference row names an
    // occurrence standing for the handle (none without the row).
    std::uint32_t placement(std::uint32_t placed_through, std::vector<std::uint32_t> owners,
                            bool with_row = true) {
        const std::uint32_t placed = entitydb_test::make(container_, CLASS_OWNER_ROWS.value);
        for (const std::uint32_t owner : owners)
            ref_append(placed, KEY_SLOT_OWNER_ROWS, KEY_SLOT_OWNER_ROWS_OF, owner);
        if (with_row) {
            persistent_object* proxy = object_create(light_proxy_class());
            object_owner_set(proxy, container_root(container_.id));
            entity_record_tag_set(proxy, placed_through);
            const std::uint32_t row = entitydb_test::make(container_, CLASS_LINE.value);
            ref_append(row, KEY_SLOT_ROW_RECORD_TARGET, 0, object_to_handle(proxy));
            ref_append(placed, KEY_SLOT_OWNER_ROW_RECORD, 0, row);
        }
        attachment_add(placed, copy);
        return placed;
    }
    static std::vector<std::uint32_t> owners_of(std::uint32_t placed) {
        const attribute_key key = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS);
        std::vector<std::uint32_t> owners(static_cast<std::size_t>(attr_value_count(&placed, &key)));
        const std::int32_t first = 1;
        const auto n = static_cast<std::int32_t>(owners.size());
        if (n > 0) attr_get_refs(&placed, &key, &first, &n, owners.data());
        return owners;
    }
    std::uint32_t source = 0;
    std::uint32_t copy = 0;
};

TEST_F(CopiedPlacements, APlacementThroughTheLeaderNamesTheSourceInPlaceOfTheCopy) {
    const std::uint32_t other = entity();
    const std::uint32_t through_leader = placement(object_to_handle(face_leader), {other, copy});
    const std::uint32_t through_other = placement(other, {copy});
    group_copies_references_fix(face_leader);
    EXPECT_EQ(owners_of(through_leader), (std::vector<std::uint32_t>{other, source}));
    EXPECT_EQ(owners_of(through_other), (std::vector<std::uint32_t>{copy}));
    // The source knows the placement among the entities it owns now, the copy no longer.
    const std::uint32_t held_by = through_leader;
    const attribute_key owned_of = attribute_key_of_slot(KEY_SLOT_OWNER_ROWS_OF);
    EXPECT_EQ(attr_refers_to(&source, &owned_of, &held_by), 1);
    EXPECT_EQ(attr_refers_to(&copy, &owned_of, &held_by), 0);
}

// A placement through the leader that does not list the copy, or one without its reference row,
// is refused.
TEST_F(CopiedPlacements, APlacementThatDoesNotListTheCopyOrHasNoRowIsRefused) {
    const std::uint32_t other = entity();
    (void)placement(object_to_handle(face_leader), {other});
    EXPECT_EQ(raised([&] { group_copies_references_fix(face_leader); }), GENERIC_ERROR_CODE);
}

TEST_F(CopiedPlacements, APlacementWithoutItsReferenceRowIsRefused) {
    (void)placement(object_to_handle(face_leader), {copy}, false);
    EXPECT_EQ(raised([&] { group_copies_references_fix(face_leader); }), GENERIC_ERROR_CODE);
}

// A copied member absorbed into its leader: each of its pairs fills what the leader's pair at the
// same place lacks (a pair the leader has no place for moves over), its definition is merged and
// deleted, and the member keeps its group but no longer its type or definition.
TEST_F(CopyGroups, AnAbsorbedMemberGivesItsPairsToTheLeaderAndKeepsItsGroup) {
    persistent_object* member = new_node();
    node_type_name_set(member, "REFERENCE");
    persistent_object* group = object_at(object_word(face_leader, NODE_GROUP_OWNER));
    persistent_object* definition = object_create(copy_group_class());
    object_word_set(member, NODE_DEFINITION, object_id(definition));
    object_word_set(member, NODE_GROUP_OWNER, object_id(group));
    persistent_object* own = object_at(object_word(face_leader, NODE_DEFINITION));
    persistent_object* a = new_node();
    persistent_object* b = new_node();
    persistent_object* c = new_node();
    (void)group_pair_add(own, GROUP_PAIRS_BY_SLOT, a, nullptr);
    persistent_object* filling = group_pair_add(definition, GROUP_PAIRS_BY_SLOT, nullptr, b);
    persistent_object* moving = group_pair_add(definition, GROUP_PAIRS_BY_SLOT, c, c);
    persistent_object* by_definition =
        group_pair_add(definition, GROUP_PAIRS_BY_DEFINITION, a, b);

    group_member_absorb(face_leader, member, 0);
    std::int32_t count = 0;
    std::uint32_t* sources = nullptr;
    std::uint32_t* copies = nullptr;
    group_pair_handles(face_leader, &count, &sources, &copies);
    const auto handle = [](persistent_object* node) { return object_to_handle(node); };
    EXPECT_EQ(std::vector<std::uint32_t>(sources, sources + count),
              (std::vector<std::uint32_t>{handle(a), handle(c)}));
    EXPECT_EQ(std::vector<std::uint32_t>(copies, copies + count),
              (std::vector<std::uint32_t>{handle(b), handle(c)}));
    mem_free(sources);
    mem_free(copies);
    EXPECT_EQ(object_is_valid(filling), 0) << "merged into the leader's pair and deleted";
    EXPECT_EQ(object_is_valid(moving), 1) << "moved over to the leader";
    EXPECT_EQ(object_owner(moving), own);
    EXPECT_EQ(object_is_valid(by_definition), 1) << "the leader had no second list";
    EXPECT_EQ(object_is_valid(definition), 0);
    EXPECT_EQ(object_word(member, NODE_DEFINITION), 0u);
    EXPECT_STREQ(node_type_name_get(member), "ABSORBED");
    EXPECT_EQ(object_at(object_word(member, NODE_GROUP_OWNER)), group);
    EXPECT_EQ(object_word(face_leader, NODE_DEFINITION), object_id(own));

    // A leader without a definition takes the member's whole.
    persistent_object* bare = new_node();
    persistent_object* second = new_node();
    persistent_object* whole = object_create(copy_group_class());
    object_word_set(second, NODE_DEFINITION, object_id(whole));
    group_member_absorb(bare, second, 0);
    EXPECT_EQ(object_at(object_word(bare, NODE_DEFINITION)), whole);
    EXPECT_EQ(object_word(second, NODE_DEFINITION), 0u);
}

// An absorbed member's relation texts go to the leader's definition where it has none, the
// leader's own stay, and what the member's definition owns and the leader's lacks (its name) is
// the leader's own after the member's definition is deleted. A leader whose definition keeps no
// texts refuses them before either node changes.
TEST_F(CopyGroups, AnAbsorbedMembersTextsGoToTheLeaderWhereItHasNone) {
    const class_id texts_class = class_define("absorb_texts_definition", CLASS_NONE, 2);
    definition_text_words_define(texts_class);
    const auto with_texts = [&](std::vector<const char*> texts, const char* name) {
        persistent_object* node = new_node();
        object_word_set(node, NODE_DEFINITION, object_id(object_create(texts_class)));
        std::int32_t status = -1;
        for (std::size_t at = 0; at < texts.size(); ++at)
            if (texts[at] != nullptr)
                node_definition_text_set(texts[at], static_cast<std::int32_t>(at + 1), node, &status);
        if (name != nullptr) definition_name_set(name, node, &status);
        return node;
    };
    persistent_object* leader = with_texts({"width"}, nullptr);
    persistent_object* member = with_texts({"depth", "height", nullptr}, "bracket");
    node_type_name_set(member, "REFERENCE");
    group_member_absorb(leader, member, 0);
    const char* const expected[] = {"width", "height", nullptr};
    for (std::int32_t at = 1; at <= DEFINITION_TEXT_COUNT; ++at) {
        const char* text = node_definition_text_get(leader, at);
        if (expected[at - 1] == nullptr)
            EXPECT_EQ(text, nullptr) << at;
        else
            EXPECT_STREQ(text, expected[at - 1]) << at;
    }
    EXPECT_STREQ(definition_name_get(leader), "bracket");
    EXPECT_EQ(object_word(member, NODE_DEFINITION), 0u);

    // The leader of a copy group keeps no texts: the member keeps its type and definition.
    persistent_object* refused = with_texts({"depth"}, nullptr);
    node_type_name_set(refused, "REFERENCE");
    const std::uint32_t definition = object_word(refused, NODE_DEFINITION);
    EXPECT_EQ(raised([&] { group_member_absorb(face_leader, refused, 0); }), GENERIC_ERROR_CODE);
    EXPECT_STREQ(node_type_name_get(refused), "REFERENCE");
    EXPECT_EQ(object_word(refused, NODE_DEFINITION), definition);
    EXPECT_STREQ(node_definition_text_get(refused, 1), "depth");
}

// The file part names the model that holds what the node's definition refers to; a node whose
// definition refers to nothing, or that has none, gets the fixed text.
TEST_F(CopyGroups, TheFilePartOfANodeNamesTheModelOfWhatItsDefinitionRefersTo) {
    const class_id referring = class_define("file_part_definition", CLASS_NONE, 2);
    class_word_kinds_set(referring, 1, 1, WORD_REF);
    persistent_object* held = handle_to_object(entitydb_test::make(container_, CLASS_LINE.value));
    container_rename(container_.id, "parts/bracket.mdl");
    persistent_object* definition = object_create(referring);
    object_word_set(definition, 1, object_id(held));
    persistent_object* node_with = new_node();
    object_word_set(node_with, NODE_DEFINITION, object_id(definition));
    persistent_object* empty_definition = object_create(referring);
    persistent_object* node_empty = new_node();
    object_word_set(node_empty, NODE_DEFINITION, object_id(empty_definition));
    const struct {
        const char* what;
        persistent_object* node;
        const char* part;
    } cases[] = {{"a reference", node_with, "bracket.mdl"},
                 {"an empty reference word", node_empty, "none"},
                 {"no definition", new_node(), "none"}};
    for (const auto& c : cases) {
        char* text = nullptr;
        EXPECT_EQ(node_file_part(c.node, &text), static_cast<std::int32_t>(std::strlen(c.part)))
            << c.what;
        EXPECT_STREQ(text, c.part) << c.what;
        mem_free(text);
    }
}

// Every face of a body made by one node names, after the reset, the node the other node's chain
// of references ends at, with the slot of the link that owns it.
TEST_F(CopyGroups, ResetLinksOfABodyNameTheResolvedNode) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = block_faces(&block);
    const auto count = static_cast<std::int32_t>(faces.size());
    persistent_object* maker = new_node();
    // The other node is a reference whose definition's own node refers to the node it ends at.
    persistent_object* other = new_node();
    node_type_name_set(other, type_name_t9.text);
    persistent_object* own = new_node();
    persistent_object* target = new_node();
    object_ref_set(own, MODEL_NODE_REFERENCE, target);
    persistent_object* definition =
        object_create(class_define("links_reset_reference", CLASS_NONE, DEFINITION_OWN_NODE + 1));
    object_ref_set(definition, DEFINITION_OWN_NODE, own);
    object_ref_set(other, NODE_DEFINITION, definition);
    // Each face is owned by a link of the node that made it.
    for (std::int32_t at = 0; at < count; ++at) {
        node_link_attribute_set(faces[at], maker, at + 1, 0);
        persistent_object* owner = nullptr;
        node_owner_get(faces[at], &owner);
        ASSERT_NE(owner, nullptr) << at;
    }
    node_group_links_reset(other, block);
    for (std::int32_t at = 0; at < count; ++at) {
        std::int32_t first[3] = {};
        node_link_first_get(faces[at], first);
        EXPECT_EQ(first[0], static_cast<std::int32_t>(object_to_handle(target))) << at;
        EXPECT_EQ(first[1], at + 1) << at;
    }
}

}  // namespace
