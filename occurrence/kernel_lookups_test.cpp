// Kernel answers through occurrences on real kernel bodies: the entities the kernel relates to a
// compound entity's kernel object, as the entities themselves and as their occurrences in an
// instance, the first child of a compound member, through an occurrence too, and the parts of a
// compound group that the variant walks take; the answers of the occurrence model that its
// callers once had from least forms.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/compound_body_test_support.h"
#include "occurrence/occurrence_test_support.h"
#include "occurrence/variants.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

constexpr std::int32_t COMPOUND = 70;

// The box of 2 x 3 x 4 made a compound group with a member per face and edge, in a model that an
// instance places.
class KernelBodies : public occurrence_test::Model {
protected:
    void SetUp() override {
        entity_type_flag_word_set(COMPOUND, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        Model::SetUp();
        const std::int32_t box = curve_test::stored_bodies()[0];
        const occurrence_test::CompoundBody made = occurrence_test::compound_body_make(box);
        group = made.group;
        faces = made.faces;
        edges = made.edges;
        definition = container_definition_create_handle(model.id);
        container_owner_handle_set(model.id, definition);
        instance = occurrences->instance(model.tag, definition);
    }
    static std::vector<std::uint32_t> related(std::uint32_t tag, std::int32_t kind) {
        std::int32_t list = 0, count = 0, error = 0;
        kernel_related_entities_list(&tag, &kind, &list, &count);
        std::vector<std::int32_t> values(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_list_ints_get(&list, &first, &count, values.data(), &error);
        std::vector<std::uint32_t> found(values.begin(), values.end());
        std::sort(found.begin(), found.end());
        return found;
    }

    entity_tag group = 0;
    std::vector<std::uint32_t> faces, edges;
    std::uint32_t definition = 0, instance = 0;
};

TEST_F(KernelBodies, TheRelatedEntitiesOfABodyAreItsMembers) {
    ASSERT_EQ(faces.size(), 6u);
    ASSERT_EQ(edges.size(), 12u);
    std::vector<std::uint32_t> expected = faces;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(related(group, KERNEL_FACE), expected);
    // An edge of the box lies between two faces, each a face member.
    const std::vector<std::uint32_t> beside = related(edges[0], KERNEL_FACE);
    ASSERT_EQ(beside.size(), 2u);
    for (const std::uint32_t face : beside)
        EXPECT_NE(std::find(faces.begin(), faces.end(), face), faces.end());
    EXPECT_EQ(related(faces[0], KERNEL_EDGE).size(), 4u);
}

TEST_F(KernelBodies, ThroughAnOccurrenceTheAnswersAreOccurrencesInItsInstance) {
    // Two faces have occurrences in the instance; the others are skipped.
    const std::uint32_t of_group = light_proxy_create(group, instance);
    std::vector<std::uint32_t> shown{light_proxy_create(faces[0], instance),
                                     light_proxy_create(faces[3], instance)};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(related(of_group, KERNEL_FACE), shown);
    std::uint32_t* array = nullptr;
    std::int32_t count = 0;
    kernel_related_entities(of_group, KERNEL_FACE, &array, &count);
    std::vector<std::uint32_t> listed(array, array + count);
    mem_free(array);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, shown);
}

TEST_F(KernelBodies, AMembersFirstChildIsItsGroupAlsoThroughAnOccurrence) {
    EXPECT_EQ(entity_child_first(faces[0]), group);
    EXPECT_EQ(first_child_through_occurrence(faces[0]), group);
    EXPECT_EQ(first_child_through_occurrence(group), 0u);  // the group holds no child
    const std::uint32_t of_face = light_proxy_create(faces[0], instance);
    EXPECT_EQ(first_child_through_occurrence(of_face), 0u);  // the group has no occurrence yet
    const std::uint32_t of_group = light_proxy_create(group, instance);
    EXPECT_EQ(first_child_through_occurrence(of_face), of_group);
    // An occurrence whose target is gone has no child.
    const std::uint32_t of_edge = occurrences->proxy(instance, 0);
    EXPECT_EQ(first_child_through_occurrence(of_edge), 0u);
}

// The parts of a compound group for the variant walks are its members, then the group itself, as
// the compound module lists them; a member is no group and lists none, yet it has parts (its
// group is its first child). A group made whole from a body carries status bit value 64, which
// marks a variant entity: such a group has parts but lists none, so the group here is made on
// its own with its face members made one by one.
TEST_F(KernelBodies, AGroupsVariantPartsAreItsMembersAndTheGroup) {
    const double corner[3] = {10, 0, 0}, size[3] = {1, 2, 3};
    std::int32_t block = 0;
    ASSERT_EQ(kernel_block_make(corner, size, &block), 0);
    const std::int32_t style[4] = {0, 2, 0, 0};  // first property, colour, properties 4 and 3
    entity_tag plain = 0;
    class70_group_create_styled(&block, style, &plain);
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    ASSERT_EQ(kernel_entity_items_b(block, &count, &items), 0);
    std::vector<std::uint32_t> made_faces;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t relation = KERNEL_FACE;
        entity_tag face = 0;
        class70_member_create_related(&items[k], &relation, &face);
        made_faces.push_back(face);
    }
    mem_free(items);
    ASSERT_EQ(made_faces.size(), 6u);

    entity_tag* members = nullptr;
    class70_group_members_get(plain, /*include_group=*/1, &count, &members);
    const std::vector<std::uint32_t> listed(members, members + count);
    mem_free(members);
    std::vector<std::uint32_t> expected = made_faces;
    expected.push_back(plain);
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(class70_group_members(plain), expected);
    EXPECT_TRUE(class70_group_members(made_faces[0]).empty());
    std::vector<std::uint32_t> parts{99};
    EXPECT_TRUE(variant_parts(plain, instance, &parts));
    EXPECT_EQ(parts, expected);
    EXPECT_TRUE(variant_parts(made_faces[0], instance, &parts));
    EXPECT_TRUE(parts.empty());
    // The group made whole from the box is a variant entity by its status.
    parts = {99};
    EXPECT_TRUE(is_variant_entity(group));
    EXPECT_TRUE(variant_parts(group, instance, &parts));
    EXPECT_TRUE(parts.empty());
}

// The occurrence model's answers that its callers had from least forms, on a face member of
// the box's group, its occurrences, and an occurrence in a nested instance: each row the value
// the least form gave and the value now.
TEST_F(KernelBodies, AnswersOnceGivenByLeastForms) {
    const std::uint32_t face = faces[0];
    const std::uint32_t of_face = light_proxy_create(face, instance);
    const std::uint32_t nested = occurrences->child_instance(instance, definition);
    const std::uint32_t of_edge_nested = occurrences->proxy(nested, edges[0]);
    const auto related_seen = [](std::uint32_t tag) {
        std::uint32_t related = 99;
        proxy_related_entity_get(&tag, &related);
        return related;
    };
    const std::uint32_t through_face = related_seen(of_face);
    const struct {
        const char* call;
        std::uint32_t answer, least_form, now;
    } cases[] = {
        {"group_property_source of a face", group_property_source(face), 0, group},
        {"held_entity_substitute of a face", held_entity_substitute(face), face, group},
        {"proxy_root_get of a face's occurrence", proxy_root_get(of_face), 0, instance},
        {"proxy_root_get of an occurrence in a nested instance", proxy_root_get(of_edge_nested), 0,
         instance},
        {"proxy_root_get of a nested instance", proxy_root_get(nested), 0, instance},
        {"entity_insertable of a face", entity_insertable(face), 0, 1},
        {"proxy_related_entity_get of a face", related_seen(face), 0, group},
        {"proxy_related_entity_get of a face's occurrence", through_face, 0,
         proxy_find(instance, group)},
        {"entity_insertable of a nested instance", entity_insertable(nested), 0, 1},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.answer, row.now) << row.call << " (least form: " << row.least_form << ")";
    // What stays as it was: no source for the group itself or an entity outside any group, no
    // root for an entity that is no occurrence, and an occurrence or a root instance is never
    // inserted.
    EXPECT_EQ(group_property_source(group), 0u);
    EXPECT_EQ(held_entity_substitute(group), group);
    EXPECT_EQ(proxy_root_get(face), 0u);
    EXPECT_FALSE(entity_insertable(of_face));
    EXPECT_FALSE(entity_insertable(instance));
    // The group's occurrence seen through the face's stands for the group in the same instance.
    EXPECT_NE(through_face, 0u);
    EXPECT_EQ(proxy_target(through_face), group);
    EXPECT_EQ(related_seen(group), 0u);
}

}  // namespace
