// Compound entities on the entity database and the kernel: groups made from real kernel bodies
// with their members and statuses, the member lists that follow the first hold, the class tests
// through occurrences, release on deletion, densities, and the group walks of the display
// properties over the kernel's item lists.
#include "access/compound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "access/access.h"
#include "entitydb/create.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

using occurrence_test::raised;
using Tags = std::vector<entity_tag>;

class Compound : public occurrence_test::Model {
protected:
    // The box of 2 x 3 x 4 (six faces, twelve edges), the wire over an offset ellipse (one edge,
    // no face) and a sheet on a cylinder (one face, four edges).
    void SetUp() override {
        Model::SetUp();
        const std::vector<std::int32_t> stored = curve_test::stored_bodies();
        box = stored[0];
        wire = stored[1];
        sheet = curve_test::cylinder_sheet();
    }
    static Tags members_of(entity_tag group, bool include_group = false) {
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, include_group ? 1 : 0, &count, &members);
        Tags tags(members, members + count);
        if (members != nullptr) mem_free(members);
        return tags;
    }
    static entity_tag entity_of(std::int32_t kernel_tag) {
        std::uint32_t entity = 0;
        entity_of_kernel_tag(&kernel_tag, &entity);
        return entity;
    }
    static std::int32_t stored(entity_tag tag) { return class70_status_stored(tag); }
    static std::int32_t property(entity_tag tag, std::int32_t code) {
        property_values values{};
        entity_get_property(&tag, &code, &values);
        return values.second_value;
    }

    std::int32_t box = 0, wire = 0, sheet = 0;
};

// The group's status follows its body type, its members' the kernel class or kind of what they
// stand for; every one is found through the kernel tag index.
TEST_F(Compound, AGroupFromABodyHasAMemberForEveryFaceAndEdge) {
    struct Case {
        const char* what;
        std::int32_t body;
        std::int32_t status;  // body type - 5600
        std::size_t faces, edges;
    };
    const Case cases[] = {
        {"box", box, 1, 6, 12}, {"sheet", sheet, 2, 1, 4}, {"wire", wire, 4, 0, 1}};
    for (const Case& c : cases) {
        entity_tag group = 0;
        class70_group_from_body(c.body, &group);
        EXPECT_EQ(stored(group), c.status) << c.what;
        EXPECT_TRUE(class70_is_group(group)) << c.what;
        EXPECT_EQ(entity_of(c.body), group) << c.what;
        EXPECT_EQ(entity_status_bit6(group), 1) << c.what << ": left open";
        const Tags members = members_of(group);
        ASSERT_EQ(members.size(), c.faces + c.edges) << c.what;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const bool face = k < c.faces;  // the second item list first
            EXPECT_EQ(face, class70_is_class_member(members[k])) << c.what << " " << k;
            EXPECT_EQ(!face, class70_is_kind_member(members[k])) << c.what << " " << k;
            EXPECT_EQ(member_group_get(members[k]), group) << c.what << " " << k;
            std::int32_t kernel_tag = 0;
            entity_first_data_word_v(&members[k], &kernel_tag);
            EXPECT_EQ(entity_of(kernel_tag), members[k]) << c.what << " " << k;
        }
        EXPECT_EQ(members_of(group, true).back(), group) << c.what;
    }
    // The box's faces are planes (kernel class 4001: status 21), its edges lines (kind 3001: 2).
    entity_tag group = entity_of(box);
    const Tags members = members_of(group);
    EXPECT_EQ(stored(members.front()), 21);
    EXPECT_EQ(stored(members.back()), 2);
}

TEST_F(Compound, StatusTwentyEightIsKeptAndOtherStatusesAreRecomputed) {
    entity_tag group = 0;
    class70_group_from_body(box, &group);
    const entity_tag face = members_of(group).front();
    struct Case {
        std::int32_t stored, refreshed;
    };
    for (const Case c : {Case{28, 28}, Case{-3980, 20}, Case{7, 21}}) {
        class70_status_set(&face, &c.stored);
        std::int32_t refreshed = 0;
        class70_status_refresh(&face, &refreshed);
        EXPECT_EQ(refreshed, c.refreshed) << c.stored;
        EXPECT_EQ(stored(face), c.refreshed) << c.stored;
    }
    entity_tag sheet_group = 0;
    class70_group_from_body(sheet, &sheet_group);
    EXPECT_TRUE(class70_is_group_of_kind_2(sheet_group));
    EXPECT_FALSE(class70_is_group_of_kind_2(group));
}

TEST_F(Compound, OnlyTheSubtypesOfTheClassAreMade) {
    for (const std::int32_t subtype : {1, 5, -1})
        EXPECT_EQ(raised([&] { class70_create(subtype, 0, 0, 0, 0, 0); }), GENERIC_ERROR_CODE)
            << subtype;
    const persistent_object* link = class70_create(COMPOUND_LINK, 0, 0, wire, 0, 0);
    const entity_tag tag = entity_record_tag(link);
    EXPECT_EQ(entity_of(wire), tag);
    EXPECT_FALSE(class70_is_group(tag) || class70_is_member_class(tag));
    const std::int32_t word = 5;
    EXPECT_EQ(raised([&] { entity_first_data_word_set(&model.tag, &word); }), GENERIC_ERROR_CODE)
        << "an entity without a kernel tag word";
}

// The first hold moves a member from list A to list B and back (the entity database's hook).
TEST_F(Compound, AHeldMemberSitsInListB) {
    entity_tag group = 0;
    class70_group_from_body(sheet, &group);
    const Tags before = members_of(group);
    ASSERT_EQ(before.size(), 5u);
    const entity_tag face = before.front();
    entity_set_status_bit2(face, 1);
    Tags after = members_of(group);
    EXPECT_EQ(after.back(), face) << "list B follows list A";
    EXPECT_EQ(after.size(), before.size());
    entity_set_status_bit2(face, 0);
    Tags rejoined(before.begin() + 1, before.end());
    rejoined.push_back(face);
    EXPECT_EQ(members_of(group), rejoined) << "back in list A, after the members already there";
}

TEST_F(Compound, ClassTestsFollowAProxyButNotAnInstance) {
    entity_tag group = 0;
    class70_group_from_body(sheet, &group);
    const entity_tag face = members_of(group).front();
    const entity_tag instance = occurrences->instance(model.tag, group);
    const entity_tag proxy = occurrences->proxy(instance, face);
    EXPECT_TRUE(class70_is_class_member(proxy));
    EXPECT_TRUE(class70_is_member_class(proxy));
    EXPECT_EQ(class70_is_class_member_ref(&proxy), 1);
    EXPECT_FALSE(class70_is_group(instance)) << "an instance of the group";
    EXPECT_FALSE(class70_is_member_class(make(5)));
    std::int32_t kernel_tag = 0;
    entity_first_data_word_v(&proxy, &kernel_tag);
    EXPECT_EQ(entity_of(kernel_tag), face) << "the proxy reads its target's word";
    EXPECT_EQ(raised([&] { class70_status_set(&proxy, &kernel_tag); }), GENERIC_ERROR_CODE);
}

// Deleting a member takes it out of its group and its kernel tag out of the index; deleting the
// group empties the index of its body.
TEST_F(Compound, DeletionReleasesTheListsAndTheIndex) {
    entity_tag group = 0;
    class70_group_from_body(sheet, &group);
    const Tags members = members_of(group);
    std::int32_t face_tag = 0;
    entity_first_data_word_v(&members.front(), &face_tag);
    entity_delete(members.front());
    EXPECT_EQ(members_of(group).size(), members.size() - 1);
    EXPECT_EQ(entity_of(face_tag), 0u);
    for (std::size_t k = 1; k < members.size(); ++k) entity_delete(members[k]);
    EXPECT_TRUE(class70_group_is_empty(group));
    entity_delete(group);
    EXPECT_EQ(entity_of(sheet), 0u);
}

TEST_F(Compound, MembersMoveBetweenGroups) {
    entity_tag first = 0, second = 0;
    class70_group_from_body(sheet, &first);
    class70_group_from_body(wire, &second);
    const entity_tag edge = members_of(second).front();
    EXPECT_EQ(class70_member_move(edge, second, 0), 0) << "already there";
    EXPECT_EQ(class70_member_move(edge, first, 0), 1);
    EXPECT_EQ(member_group_get(edge), first);
    EXPECT_TRUE(class70_group_is_empty(second));
    EXPECT_EQ(members_of(first).back(), edge);
    class70_group_members_move(first, second);
    EXPECT_TRUE(class70_group_is_empty(first));
    EXPECT_EQ(members_of(second).size(), 6u);
    std::int32_t kernel_tag = 0;
    entity_first_data_word_v(&edge, &kernel_tag);
    EXPECT_EQ(entity_of(kernel_tag), edge) << "its kernel tag is put back after the move";
}

// Densities are kept in kilograms per cubic metre and given in the unit asked for.
TEST_F(Compound, GroupDensityIsKeptInKilogramsPerCubicMetre) {
    entity_tag group = 0;
    class70_group_from_body(box, &group);
    const double value = 0.25;
    const std::int32_t pounds_per_cubic_inch = 1, grams = 3, kilograms = 4;
    EXPECT_EQ(class70_group_value_set_ref(&group, &pounds_per_cubic_inch, &value), 1);
    double stored_density = 0.0;
    ASSERT_EQ(kernel_attr_8004_get(box, &stored_density), 1);
    EXPECT_DOUBLE_EQ(stored_density, 0.25 * 27679.899962366486);
    struct Case {
        std::int32_t kind;
        double expected;
    };
    for (const Case c :
         {Case{pounds_per_cubic_inch, 0.25}, Case{grams, 0.25 * 27679.899962366486 / 1000.0},
          Case{kilograms, 0.25 * 27679.899962366486}}) {
        double got = -1.0;
        std::int32_t unused = 0, status = -1;
        class70_group_value_get(&group, &c.kind, &unused, &got, &status);
        EXPECT_NEAR(got, c.expected, 1e-9) << c.kind;
        EXPECT_EQ(status, 0);
    }
    const std::int32_t unknown = 5;
    double got = 0.0;
    std::int32_t unused = 0, status = 0;
    EXPECT_EQ(raised([&] { class70_group_value_get(&group, &unknown, &unused, &got, &status); }),
              GENERIC_ERROR_CODE);
    const entity_tag face = members_of(group).front();
    EXPECT_EQ(class70_group_value_set_ref(&face, &kilograms, &value), 0) << "groups only";
}

// ---- Group walks over the kernel's item lists ---------------------------------------------------

// The numbered item that stands for the group's body keeps the density (in kilograms per cubic
// metre) as its value; a body without such an item keeps it on its kernel object alone.
TEST_F(Compound, TheBodysNumberedItemKeepsTheDensity) {
    startup_object_services();
    session_current_model_set(model_record_of_handle(model_record_create(530, nullptr)));
    persistent_object* item = model_item_create(numbered_item_class());
    object_set_link13(item, box);
    entity_tag group = 0, other = 0;
    class70_group_from_body(box, &group);
    class70_group_from_body(wire, &other);
    const std::int32_t grams = 3;
    const double value = 7.5;
    EXPECT_EQ(class70_group_value_set_ref(&group, &grams, &value), 1);
    std::uint32_t halves[2] = {};
    numbered_item_value_get(item, halves);
    double kept = 0.0;
    std::memcpy(&kept, halves, sizeof kept);
    EXPECT_EQ(kept, 7500.0);  // exact: 7.5 times 1000 as stored
    EXPECT_EQ(class70_group_value_set_ref(&other, &grams, &value), 1) << "no item: nothing more";
    double stored_density = 0.0;
    ASSERT_EQ(kernel_attr_8004_get(wire, &stored_density), 1);
    EXPECT_EQ(stored_density, 7500.0);  // exact
}

TEST_F(Compound, AGroupPassesItsPropertiesToTheMembersItsKernelObjectRelates) {
    entity_tag group = 0;
    class70_group_from_body(box, &group);
    const Tags members = members_of(group);
    ASSERT_EQ(members.size(), 18u);

    entity_colour_set_grouped(group, 9);
    for (const entity_tag tag : members) EXPECT_EQ(property(tag, 2), 9) << tag;
    EXPECT_EQ(property(group, 2), 9);

    const std::int32_t style = 5;
    class70_group_property4_set(group, 3, 0);  // the group alone
    EXPECT_EQ(property(group, 4), 3);
    for (const entity_tag tag : members) EXPECT_NE(property(tag, 4), 3) << tag;
    entity_property4_set_ref(&group, &style);
    for (const entity_tag tag : members) EXPECT_EQ(property(tag, 4), 5) << tag;

    class70_group_property8_set(group, 1, 0);  // property 8 always walks
    for (const entity_tag tag : members) EXPECT_EQ(property(tag, 8), 1) << tag;

    // A member alone: its setter does not walk.
    entity_property3_set_grouped(members.front(), 2);
    EXPECT_EQ(property(members.front(), 3), 2);
    EXPECT_NE(property(members.back(), 3), 2);
}

// A group rebound to another kernel object gets a member for each of that object's faces and
// edges, in the group's colour; members the object already has are not made twice.
TEST_F(Compound, AGroupReboundToAnotherBodyGetsItsMembers) {
    entity_tag group = 0, other = 0;
    class70_group_from_body(wire, &group);
    class70_group_from_body(box, &other);
    const entity_tag box_face = members_of(other).front();
    const std::int32_t colour = 5;
    entity_colour_set(group, colour);
    class70_rebind_kernel_tag(&sheet, &group);
    EXPECT_EQ(entity_of(sheet), group);
    std::int32_t count = 0;
    std::int32_t* items = nullptr;
    std::vector<std::int32_t> related;
    for (auto query : {kernel_entity_items_b, kernel_entity_items_a}) {
        ASSERT_EQ(query(sheet, &count, &items), 0);
        related.insert(related.end(), items, items + count);
        mem_free(items);
    }
    ASSERT_EQ(related.size(), 5u);  // one face, four edges
    for (std::size_t k = 0; k < related.size(); ++k) {
        const entity_tag member = entity_of(related[k]);
        ASSERT_NE(member, 0u) << k;
        EXPECT_EQ(member_group_get(member), group) << k;
        EXPECT_EQ(k == 0, class70_is_class_member(member)) << k;
        if (k == 0) {
            EXPECT_EQ(entity_property_get_d(&member), colour);
        }
    }
    // Rebinding the box's group to its own body again makes nothing new.
    const std::size_t box_members = members_of(other).size();
    class70_rebind_kernel_tag(&box, &other);
    EXPECT_EQ(members_of(other).size(), box_members);
    EXPECT_EQ(members_of(other).front(), box_face);
}

}  // namespace
