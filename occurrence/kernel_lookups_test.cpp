// Kernel answers through occurrences on real kernel bodies: the entities the kernel relates to a
// compound entity's kernel object, as the entities themselves and as their occurrences in an
// instance, and the first child of a compound member, through an occurrence too.
#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/compound_body_test_support.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"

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

}  // namespace
