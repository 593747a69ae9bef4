// Member groups on the real entity database and object store: the group that governs an
// instance through nested placements, the mapping of a group through a placement (stale rows
// deleted on first use), insertion into groups with its refusals and its proxies in the governed
// instances, removal, detaching a group, and the lists and walks over a group's members.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence_test_support.h"
#include "runtime/heap.h"

namespace {

using occurrence_test::raised;

constexpr std::int32_t LINE = 3, GROUP = 64, UNRECORDED = 15, UNSHOWN = 7;

// A places B (record outer, shown through B's group "frame") and B places C (record inner, shown
// through C's group "bolts"). Each model has its default group.
class MemberGroups : public occurrence_test::ThreeModels {
protected:
    void SetUp() override {
        entity_type_flag_word_set(LINE, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        ThreeModels::SetUp();
        for (const entitydb_test::Model* m : {&model, &models[0], &models[1]}) {
            set_current_container_raw(m->id);
            defaults.push_back(default_group_create());
        }
        set_current_container_raw(model.id);
        frame = group(models[0], "frame");
        bolts = group(models[1], "bolts");
        outer = placement_record_create({a, b, &identity, frame, "outer", 0, 3});
        inner = placement_record_create({b, c, &identity, bolts, "inner", 0, 3});
        root = object_at(object_word(occurrence_object(a), DEFINITION_WORD_ROOT));
        in_b = first_child(object_to_handle(root));
        in_c = first_child(in_b);
    }
    static entity_tag group(const entitydb_test::Model& m, const char* name,
                            std::int32_t subtype = 0) {
        const entity_tag made = entitydb_test::make(m, GROUP, subtype);
        std::int32_t created = 0;
        entity_name_set(made, name, static_cast<std::int32_t>(std::strlen(name)), &created);
        return made;
    }
    static std::uint32_t first_child(std::uint32_t instance) {
        std::int32_t count = 0;
        std::uint32_t* children = instance_children(instance, &count);
        const std::uint32_t child = count > 0 ? children[0] : 0;
        mem_free(children);
        return child;
    }
    static std::int32_t placement_rows(entity_tag of) {
        const attribute_key key = occurrence_engine::MEMBER_GROUP_PLACEMENTS;
        return attr_value_count(&of, &key);
    }
    static std::pair<bool, std::uint32_t> governing(std::uint32_t instance) {
        std::uint32_t found = 77;
        const bool known = governing_group(instance, &found);
        return {known, found};
    }

    std::vector<entity_tag> defaults;
    std::uint32_t outer = 0, inner = 0, in_b = 0, in_c = 0;
    entity_tag frame = 0, bolts = 0;
    persistent_object* root = nullptr;
    const placement_matrix identity = occurrence_double::placement(0, {0.0, 0.0, 0.0}, 1.0);
};

TEST_F(MemberGroups, GroupsAreFoundByNameAndTheDefaultGroupIsKnown) {
    EXPECT_EQ(member_group_find(models[0].id, "frame"), frame);
    EXPECT_EQ(member_group_find(models[0].id, "Frame"), 0u);  // names compare exactly
    EXPECT_EQ(member_group_find(models[1].id, "frame"), 0u);
    (void)group(models[0], "other kind", 1);
    EXPECT_EQ(member_group_find(models[0].id, "other kind"), 0u);  // only plain groups
    EXPECT_EQ(default_group_of_container(models[0].id), defaults[1]);
    EXPECT_TRUE(is_default_group(defaults[1]));
    EXPECT_FALSE(is_default_group(frame));
    EXPECT_TRUE(is_complete(defaults[1]));
    // Inside a bracket a name found once is answered from the cache, even after a rename.
    group_caches_begin();
    EXPECT_EQ(member_group_find(models[0].id, "frame"), frame);
    std::int32_t created = 0;
    entity_name_set(frame, "renamed", 7, &created);
    EXPECT_EQ(member_group_find(models[0].id, "frame"), frame);
    group_caches_end();
    EXPECT_EQ(member_group_find(models[0].id, "frame"), 0u);
    EXPECT_EQ(member_group_find(models[0].id, "renamed"), frame);
}

TEST_F(MemberGroups, TheGoverningGroupFollowsThePlacementsDown) {
    EXPECT_EQ(governing(object_to_handle(root)), std::make_pair(true, 0u));  // a root
    EXPECT_EQ(governing(in_b), std::make_pair(true, frame));
    // Frame lists no row for the inner placement: C cannot be shown through it.
    EXPECT_EQ(governing(in_c), std::make_pair(false, 0u));
    // A row naming C's default group shows C without restriction.
    EXPECT_EQ(insert_placement_into_owner({frame, inner, "(all)"}), 0);
    EXPECT_EQ(governing(in_c), std::make_pair(true, 0u));
    EXPECT_EQ(insert_placement_into_owner({frame, inner, "bolts"}), 1);  // listed already
    // The default group one level below the root governs nothing.
    placement_record_group_set(occurrence_object(outer), defaults[1]);
    EXPECT_EQ(governing(in_b), std::make_pair(false, defaults[1]));
}

TEST_F(MemberGroups, AMappedRowNamesTheInnerGroupAndAStaleRowGoesOnFirstUse) {
    EXPECT_EQ(insert_placement_into_owner({frame, inner, "bolts"}), 0);
    EXPECT_EQ(governing(in_c), std::make_pair(true, bolts));
    std::uint32_t mapped = 0;
    EXPECT_TRUE(member_group_through_placement_handle(frame, inner, &mapped));
    EXPECT_EQ(mapped, bolts);
    // A name that the placed model does not hold becomes the default row.
    const std::uint32_t second = placement_record_create({b, c, &identity, bolts, "2nd", 0, 3});
    EXPECT_EQ(insert_placement_into_owner({frame, second, "no such group"}), 0);
    EXPECT_TRUE(member_group_through_placement_handle(frame, second, &mapped));
    EXPECT_EQ(mapped, 0u);
    // The inner group renamed: the row naming it is deleted the first time it is mapped.
    std::int32_t created = 0;
    entity_name_set(bolts, "screws", 6, &created);
    EXPECT_EQ(placement_rows(frame), 2);
    EXPECT_FALSE(member_group_through_placement_handle(frame, inner, &mapped));
    EXPECT_EQ(placement_rows(frame), 1);
    EXPECT_FALSE(member_group_through_placement_handle(frame, inner, &mapped));
    EXPECT_EQ(governing(in_c), std::make_pair(false, 0u));
}

TEST_F(MemberGroups, APlacementRowTakesTheNameOfItsNewInnerGroup) {
    const entity_tag nuts = group(models[1], "nuts");
    const entity_tag kinded = group(models[0], "kinded", 1);
    struct Row {
        const char* what;
        entity_tag group;
        message_code code;
    };
    for (const Row& row : {Row{"a group of another subtype", kinded, OCCURRENCE_GROUP_NOT_PLAIN},
                           Row{"the default group", defaults[1], OCCURRENCE_GROUP_NO_ROW},
                           Row{"a group without the row", frame, OCCURRENCE_GROUP_NO_ROW}})
        EXPECT_EQ(raised([&] {
                      group_placement_row_rename({row.group, inner, nuts});
                  }),
                  row.code)
            << row.what;
    ASSERT_EQ(insert_placement_into_owner({frame, inner, "bolts"}), 0);
    group_placement_row_rename({frame, inner, nuts});
    EXPECT_EQ(governing(in_c), std::make_pair(true, nuts));
    // No inner group: the row shows C without restriction.
    group_placement_row_rename({frame, inner, 0});
    EXPECT_EQ(governing(in_c), std::make_pair(true, 0u));
    EXPECT_EQ(placement_rows(frame), 1);
}

TEST_F(MemberGroups, ARenamedGroupKeepsTheRowsAndRecordsThatNamedIt) {
    ASSERT_EQ(insert_placement_into_owner({frame, inner, "bolts"}), 0);
    const std::int32_t length = 6;
    member_group_rename(&bolts, "screws", &length);
    EXPECT_EQ(member_group_find(models[1].id, "screws"), bolts);
    // Unlike a bare change of the name, the row follows it and is not taken as stale.
    EXPECT_EQ(governing(in_c), std::make_pair(true, bolts));
    EXPECT_EQ(placement_rows(frame), 1);
    // The record shown through the group mirrors the new name.
    EXPECT_STREQ(placement_record_group_name(inner), "screws");
}

TEST_F(MemberGroups, InsertingShowsTheEntityInTheGovernedInstancesOnce) {
    const entity_tag line = entitydb_test::make(models[0], LINE);
    EXPECT_EQ(proxy_find(in_b, line), 0u);
    container_modified_clear(models[0].id);
    EXPECT_EQ(insert_into_owner({frame, line, nullptr, 1}), 0);
    EXPECT_TRUE(owner_reference_contains(frame, line));
    EXPECT_TRUE(owner_reference_contains(0, line));
    EXPECT_FALSE(owner_reference_contains(bolts, line));
    EXPECT_NE(container_is_modified(models[0].id), 0);
    const std::uint32_t proxy = proxy_find(in_b, line);
    EXPECT_NE(proxy, 0u);
    // Held already: nonzero, and nothing changes.
    container_modified_clear(models[0].id);
    EXPECT_EQ(insert_into_owner({frame, line, nullptr, 1}), 1);
    EXPECT_EQ(container_is_modified(models[0].id), 0);
    EXPECT_EQ(proxy_find(in_b, line), proxy);
    // Class 15 is never recorded.
    const entity_tag unrecorded = entitydb_test::make(models[0], UNRECORDED);
    entity_type_flag_word_set(UNRECORDED, TYPE_FLAG_REFRESH_OWNER);
    EXPECT_EQ(insert_into_owner({frame, unrecorded, nullptr, 0}), 1);
    EXPECT_FALSE(owner_reference_contains(frame, unrecorded));
    // Guarded insertion of the same entity changes nothing either.
    insert_with_recovery(frame, line, 1);
    EXPECT_EQ(proxy_find(in_b, line), proxy);
}

TEST_F(MemberGroups, InsertionsThatAreRefused) {
    const entity_tag line = entitydb_test::make(models[0], LINE);
    const entity_tag unshown = entitydb_test::make(models[0], UNSHOWN);
    const entity_tag kind_group = group(models[0], "kind", 2);
    const std::uint32_t proxy = light_proxy_create(line, in_b);
    const entity_tag a_group = group(model, "in a");
    const struct {
        const char* what;
        owner_insertion request;
        message_code code;
    } cases[] = {
        {"into the default group", {defaults[1], line, nullptr, 0}, OCCURRENCE_DEFAULT_GROUP},
        {"an occurrence", {frame, proxy, nullptr, 0}, OCCURRENCE_NOT_INSERTABLE},
        {"a class never shown", {frame, unshown, nullptr, 0}, OCCURRENCE_NOT_INSERTABLE},
        {"an instance of another model", {a_group, in_c, nullptr, 0}, OCCURRENCE_NOT_INSERTABLE},
        {"a root instance", {frame, object_to_handle(root), nullptr, 0}, OCCURRENCE_NOT_INSERTABLE},
        {"an instance into a kind group",
         {kind_group, in_c, nullptr, 0},
         OCCURRENCE_GROUP_NOT_PLAIN},
    };
    for (const auto& row : cases)
        EXPECT_EQ(raised([&] { (void)insert_into_owner(row.request); }), row.code) << row.what;
    // A kind group takes a class that instances never show.
    EXPECT_EQ(insert_into_owner({kind_group, unshown, nullptr, 0}), 0);
    EXPECT_EQ(raised([&] { member_group_detach(defaults[1]); }), OCCURRENCE_DEFAULT_GROUP);
    // A refused guarded insertion closes its bracket: the next one runs.
    EXPECT_EQ(raised([&] { insert_with_recovery(defaults[1], line, 0); }),
              OCCURRENCE_DEFAULT_GROUP);
    insert_with_recovery(frame, line, 0);
    EXPECT_TRUE(owner_reference_contains(frame, line));
}

TEST_F(MemberGroups, AnInstanceGoesInAsItsPlacementAndOutAgain) {
    EXPECT_EQ(insert_into_owner({frame, in_c, nullptr, 0}), 0);
    EXPECT_EQ(placement_rows(frame), 1);
    EXPECT_EQ(governing(in_c), std::make_pair(true, bolts));  // the row names inner's group
    EXPECT_EQ(insert_into_owner({frame, in_c, nullptr, 0}), 1);
    std::int32_t count = 0;
    std::uint32_t* groups = nullptr;
    char** names = nullptr;
    groups_of_placement({inner, &count, &groups, &names});
    ASSERT_EQ(count, 1);
    EXPECT_EQ(groups[0], frame);
    EXPECT_STREQ(names[0], "bolts");
    mem_free(names[0]);
    mem_free(names);
    mem_free(groups);
    std::vector<std::uint32_t> visited;
    group_visit_members(
        frame,
        [](std::uint32_t* handle, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(*handle);
        },
        &visited);
    EXPECT_NE(std::find(visited.begin(), visited.end(), in_c), visited.end());
    remove_from_owner({frame, in_c, 70});
    EXPECT_EQ(placement_rows(frame), 0);
    remove_from_owner({frame, in_c, 70});  // not listed: nothing but the refresh
    EXPECT_EQ(governing(in_c), std::make_pair(false, 0u));
}

TEST_F(MemberGroups, RemovingTakesTheEntityOutOfTheGroupAndItsInstances) {
    const entity_tag line = entitydb_test::make(models[0], LINE);
    ASSERT_EQ(insert_into_owner({frame, line, nullptr, 1}), 0);
    ASSERT_NE(proxy_find(in_b, line), 0u);
    remove_from_owner({frame, line, 70});
    EXPECT_FALSE(owner_reference_contains(frame, line));
    EXPECT_EQ(proxy_find(in_b, line), 0u);
    // A full proxy stays, hidden.
    ASSERT_EQ(insert_into_owner({frame, line, nullptr, 1}), 0);
    persistent_object* full = proxy_make_full(occurrence_object(proxy_find(in_b, line)));
    remove_from_owner_in_set(frame, line);
    EXPECT_EQ(proxy_find(in_b, line), object_to_handle(full));
    EXPECT_NE(entity_record_status(full) & OCCURRENCE_HIDDEN, 0);
    ASSERT_EQ(insert_into_owner({frame, line, nullptr, 1}), 0);
    EXPECT_EQ(entity_record_status(full) & OCCURRENCE_HIDDEN, 0);  // shown again
}

TEST_F(MemberGroups, DetachingAGroupTakesItFromThePlacementsShownThroughIt) {
    EXPECT_TRUE(group_governs_instances(frame));
    // Bolts governs B's own instance of C (A's instance of C needs a row of frame for it).
    EXPECT_TRUE(group_governs_instances(bolts));
    member_group_detach(frame);
    EXPECT_EQ(object_word(occurrence_object(outer), RECORD_WORD_GROUP), 0u);
    EXPECT_FALSE(group_governs_instances(frame));
    EXPECT_EQ(governing(in_b), std::make_pair(true, 0u));
}

}  // namespace
