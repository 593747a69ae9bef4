// Refreshing instances by member groups on the real entity database and object store: a forced
// refresh hides or deletes every proxy of the child and of its nested placements and adds none,
// a missing child is refused only when the parent's children are built, the checked accessors,
// names and the refresh channel of placement records and instances, and the walk of a named
// group's members.
#include <string>
#include <vector>

#include "access/entity_names.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "occurrence/group_refresh.h"
#include "occurrence/placed_tree_test_support.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

namespace {

using occurrence_test::raised;

// A's tree (placed_tree_test_support.h) with proxies: b shows the line by a light proxy and the
// arc by a full proxy, c the line by a light proxy; both children have their proxies
// synchronised.
class GroupRefresh : public occurrence_test::PlacedTree {
protected:
    void SetUp() override {
        occurrence_test::PlacedTree::SetUp();
        b_line = light_proxy_create(line, b_in_a);
        b_arc =
            object_to_handle(proxy_make_full(occurrence_object(light_proxy_create(arc, b_in_a))));
        c_line = light_proxy_create(line, c_in_a);
        for (const std::uint32_t instance : {b_in_a, c_in_a})
            state_add(occurrence_object(instance), 8);
    }
    static void state_add(persistent_object* instance, std::uint32_t bit) {
        object_word_set(instance, INSTANCE_WORD_STATE,
                        object_word(instance, INSTANCE_WORD_STATE) | bit);
    }
    static bool hidden(std::uint32_t proxy) {
        return (entity_record_status(occurrence_object(proxy)) & OCCURRENCE_HIDDEN) != 0;
    }

    std::uint32_t b_line = 0, b_arc = 0, c_line = 0;
};

TEST_F(GroupRefresh, ForceHidesOrDeletesEveryProxyAlsoInNestedPlacements) {
    // Without force and without a group nothing leaves: no entity of B is group controlled.
    refresh_instance_occurrence(occurrence_object(root), occurrence_object(ab), 0, 0, nullptr, 0);
    EXPECT_EQ(proxy_find(b_in_a, line), b_line);
    EXPECT_FALSE(hidden(b_arc));
    EXPECT_STREQ(instance_name_text(occurrence_object(b_in_a)), "Default");
    refresh_instance_occurrence(occurrence_object(root), occurrence_object(ab), 0, 1, nullptr, 0);
    EXPECT_EQ(proxy_find(b_in_a, line), 0u);  // the light proxy is deleted
    EXPECT_EQ(proxy_find(b_in_a, arc), b_arc);
    EXPECT_TRUE(hidden(b_arc));               // the full proxy is hidden
    EXPECT_EQ(proxy_find(c_in_a, line), 0u);  // the nested placement too
}

TEST_F(GroupRefresh, AGroupThatDoesNotHoldATargetTakesItsProxyAway) {
    // A group of B that holds nothing: both proxies of b leave; the nested placement does not
    // map through it, so c is refreshed with force under its placed model's default group.
    const std::uint32_t group = make(64);
    refresh_instance_occurrence(occurrence_object(root), occurrence_object(ab), group, 0, nullptr,
                                0);
    EXPECT_EQ(proxy_find(b_in_a, line), 0u);
    EXPECT_TRUE(hidden(b_arc));
    EXPECT_EQ(proxy_find(c_in_a, line), 0u);
}

TEST_F(GroupRefresh, AMissingChildIsRefusedOnlyWhenTheChildrenAreBuilt) {
    // b's child realises bc, not ab.
    const std::uint32_t children_built = 2;
    persistent_object* b_object = occurrence_object(b_in_a);
    object_word_set(b_object, INSTANCE_WORD_STATE,
                    object_word(b_object, INSTANCE_WORD_STATE) & ~children_built);
    refresh_instance_occurrence(occurrence_object(b_in_a), occurrence_object(ab), 0, 1, nullptr, 0);
    EXPECT_EQ(proxy_find(c_in_a, line), c_line);
    state_add(b_object, children_built);
    EXPECT_EQ(raised([&] {
                  refresh_instance_occurrence(occurrence_object(b_in_a), occurrence_object(ab), 0,
                                              1, nullptr, 0);
              }),
              OCCURRENCE_MISSING_CHILD);
}

TEST_F(GroupRefresh, CheckedAccessorsOfRecordsAndInstances) {
    const std::uint32_t b_handle = b_in_a;
    EXPECT_EQ(group_of_checked(ab), 0u);
    EXPECT_EQ(group_of_checked(b_handle), 0u);
    EXPECT_EQ(group_holder_check(ab), 1);
    for (const std::uint32_t wrong : {line, a})
        EXPECT_EQ(raised([&] { (void)group_of_checked(wrong); }), OCCURRENCE_NO_OWNER);
    EXPECT_EQ(raised([&] { (void)instance_proxy_state(ab); }), OCCURRENCE_NO_OWNER);
    EXPECT_EQ(instance_proxy_state(b_handle), 2);  // it has a full proxy
    EXPECT_EQ(instance_proxy_state(c_in_a), 0);
    // A name of 31 characters is read as its last 30.
    const std::string long_name = "x123456789012345678901234567890";
    instance_name_text_set(occurrence_object(c_in_a), long_name.c_str());
    EXPECT_STREQ(name_of_checked(c_in_a), long_name.c_str() + 1);
    EXPECT_STREQ(name_of_checked(ab), "placed");
    EXPECT_EQ(placement_record_find_by_name(a, "placed"), ab);
    EXPECT_EQ(placement_record_find_by_name(a, "nested"), 0u);
    EXPECT_EQ(instance_find_by_name(root, long_name.c_str()), c_in_a);
    EXPECT_EQ(instance_find_by_name(b_in_a, "none"), 0u);
}

TEST_F(GroupRefresh, ARenameSendsTheOldNameAndAResetRefreshesEveryPlacedInstance) {
    struct Heard {
        static void add(const void* record, void* user) {
            const auto* naming = static_cast<const naming_event_record*>(record);
            static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(naming->handle) +
                                                                    " " + naming->old_name);
        }
    };
    std::vector<std::string> heard;
    rename_channel_subscribe(Heard::add, &heard);
    const std::string old_name(40, 'o');
    placement_name_set(ab, old_name.c_str());
    placement_name_set(ab, "renamed");
    EXPECT_STREQ(name_of_checked(ab), "renamed");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::to_string(ab) + " " + std::string(31, 'o'));
    EXPECT_EQ(raised([&] { placement_name_set(line, "x"); }), OCCURRENCE_NO_OWNER);
    // The reset refreshes b with force and lets ab's group be resolved again.
    object_word_set(occurrence_object(ab), RECORD_WORD_FLAGS, RECORD_GROUP_RESOLVED);
    definition_instances_reset(b);
    EXPECT_EQ(proxy_find(b_in_a, line), 0u);
    EXPECT_TRUE(hidden(b_arc));
    EXPECT_EQ(object_word(occurrence_object(ab), RECORD_WORD_FLAGS) & RECORD_GROUP_RESOLVED, 0u);
}

TEST_F(GroupRefresh, TheCurrentRefreshSendsTheSecondModelsRoot) {
    struct Heard {
        static void add(const void* record, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(
                *static_cast<const std::uint32_t*>(record));
        }
    };
    std::vector<std::uint32_t> heard;
    refresh_channel_subscribe(Heard::add, &heard);
    set_current_second_raw(model.id);
    refresh_current_instances();
    EXPECT_EQ(heard, std::vector<std::uint32_t>{root});
    EXPECT_EQ(refresh_channel_unsubscribe(Heard::add, &heard), 1);
    refresh_current_instances();
    EXPECT_EQ(heard.size(), 1u);
}

// Channel 9 as heard: the record (or placement) and the group it carried.
struct GroupHeard {
    static void add(const void* record, void* user) {
        const auto* event = static_cast<const group_event_record*>(record);
        static_cast<std::vector<std::pair<std::uint32_t, std::uint32_t>>*>(user)->push_back(
            {event->handle, event->group});
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
};

// B's group "lines" holds the line only.
// A group's walk visits its members in the order they were recorded, each once and with the flag
// byte 0 that the group's query answers, and stops at the first visit that answers 0; a walk of
// no group visits nothing.
TEST_F(GroupRefresh, AGroupWalkVisitsItsMembersInOrderUntilAVisitAnswers0) {
    const std::uint32_t group = named_group_create(model.id, "Walked");
    for (const std::uint32_t member : {arc, b_in_a, line, arc}) {
        std::uint8_t flag = 9;
        named_group_query(group, 1, &member, &flag);
        EXPECT_EQ(flag, 0);
    }
    struct Walk {
        std::vector<std::uint32_t> seen;
        std::vector<std::uint8_t> flags;
        std::size_t stop_after = 0;  // 0: never stop
        static std::int32_t visit(std::uint32_t member, std::uint8_t flag, void* argument) {
            auto& walk = *static_cast<Walk*>(argument);
            walk.seen.push_back(member);
            walk.flags.push_back(flag);
            return walk.seen.size() == walk.stop_after ? 0 : 1;
        }
    };
    Walk all;
    group_visit(group, Walk::visit, &all);
    EXPECT_EQ(all.seen, (std::vector<std::uint32_t>{arc, b_in_a, line}));
    EXPECT_EQ(all.flags, std::vector<std::uint8_t>(3, 0));
    Walk stopped;
    stopped.stop_after = 2;
    group_visit(group, Walk::visit, &stopped);
    EXPECT_EQ(stopped.seen, (std::vector<std::uint32_t>{arc, b_in_a}));
    Walk none;
    group_visit(0, Walk::visit, &none);
    EXPECT_TRUE(none.seen.empty());
}

class GroupsOfB : public GroupRefresh {
protected:
    void SetUp() override {
        GroupRefresh::SetUp();
        lines = entitydb_test::make(models[0], 64);
        std::int32_t created = 0;
        entity_name_set(lines, "lines", 5, &created);
        ASSERT_EQ(insert_into_owner({lines, line, nullptr, 0}), 0);
        group_channel_subscribe(GroupHeard::add, &channel.heard);
    }
    void TearDown() override { (void)group_channel_unsubscribe(GroupHeard::add, &channel.heard); }

    entity_tag lines = 0;
    GroupHeard channel;
};

TEST_F(GroupsOfB, SettingAPlacementsGroupThroughItsInstanceRefreshesTheTree) {
    set_current_second_raw(model.id);
    placement_group_set(b_in_a, lines, nullptr);
    EXPECT_EQ(group_of_checked(ab), lines);  // the record the instance realises
    EXPECT_EQ(proxy_find(b_in_a, line), b_line);
    EXPECT_TRUE(hidden(b_arc));
    EXPECT_STREQ(instance_name_text(occurrence_object(b_in_a)), "lines");
    // "lines" does not name bc: C is shown through its default group (none here) with force.
    EXPECT_EQ(proxy_find(c_in_a, line), 0u);
    // Without a group every entity of B is shown again: the arc's proxy comes back.
    placement_group_set(ab, 0, nullptr);
    EXPECT_FALSE(hidden(b_arc));
    EXPECT_EQ(channel.heard,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{ab, 0}, {ab, lines}}));
}

TEST_F(GroupsOfB, AGroupChangeOutsideTheSecondModelRenamesTheGoverningRow) {
    // A model D places A; A is current, not second, and D's instance of A is the current
    // occurrence: its group "in d" of A names ab, so the row changes, not the record.
    models.push_back(entitydb_test::model("placing d"));
    const std::uint32_t d = definition_of(models.back());
    const std::uint32_t in_d = entitydb_test::make(model, 64);
    std::int32_t created = 0;
    entity_name_set(in_d, "in d", 4, &created);
    ASSERT_EQ(insert_placement_into_owner({in_d, ab, "(all)"}), 0);
    const std::uint32_t da = placement_record_create({d, a, &shifted, in_d, "d", 0, 1});
    (void)da;
    std::int32_t count = 0;
    std::uint32_t* instances = placement_record_instances(da, &count);
    ASSERT_EQ(count, 1);
    const std::uint32_t a_in_d = instances[0];
    mem_free(instances);
    set_current_second_raw(models.back().id);
    set_current_container_raw(model.id);
    set_current_third_raw(a_in_d);
    placement_group_set(ab, lines, nullptr);
    EXPECT_EQ(group_of_checked(ab), 0u);  // the record keeps its own group
    std::uint32_t mapped = 0;
    EXPECT_TRUE(member_group_through_placement_handle(in_d, ab, &mapped));
    EXPECT_EQ(mapped, lines);
}

TEST_F(GroupsOfB, GroupChangesThatAreRefused) {
    const std::uint32_t of_a = entitydb_test::make(model, 64);
    struct Row {
        const char* what;
        std::uint32_t holder;
        std::uint32_t group;
        message_code code;
    };
    for (const Row& row :
         {Row{"an entity", line, 0, OCCURRENCE_NO_OWNER},
          Row{"a group of the placing model", ab, of_a, OCCURRENCE_GROUP_NOT_PLAIN}})
        EXPECT_EQ(raised([&] { placement_group_set(row.holder, row.group, nullptr); }), row.code)
            << row.what;
    EXPECT_TRUE(channel.heard.empty());
}

TEST_F(GroupsOfB, SelectingAndDeselectingForTheExpansionGroup) {
    // Without an expansion group every instance counts as selected.
    EXPECT_EQ(instance_select(b_in_a, 0), 1u);
    const std::uint32_t expansion = named_group_create(model.id, "Expanded");
    expansion_mode_set(1);
    EXPECT_FALSE(instance_is_enabled(b_in_a));
    // B's default group lists nothing: an instance that is not enabled shows none of B.
    set_current_container_raw(models[0].id);
    (void)default_group_create();
    set_current_container_raw(model.id);
    refresh_instance_occurrence(occurrence_object(root), occurrence_object(ab), 0, 0, nullptr, 0);
    EXPECT_EQ(proxy_find(b_in_a, line), 0u);
    EXPECT_TRUE(hidden(b_arc));
    EXPECT_EQ(instance_select(b_in_a, 1), 1u);
    EXPECT_TRUE(named_group_contains(expansion, b_in_a));
    EXPECT_TRUE(instance_is_enabled(b_in_a));
    EXPECT_NE(proxy_find(b_in_a, line), 0u);  // rebuilt under its governing group (none)
    EXPECT_FALSE(hidden(b_arc));
    instance_deselect(b_in_a, 0);
    EXPECT_FALSE(named_group_contains(expansion, b_in_a));
    EXPECT_TRUE(hidden(b_arc));
    EXPECT_EQ(channel.heard, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                 {ab, 0}, {ab, default_group_of_container(models[0].id)}}));
    expansion_mode_set(0);
}

TEST_F(GroupsOfB, InstancesOfANamedGroupAreShownThroughTheGroupOfTheName) {
    const std::uint32_t chosen = named_group_create(model.id, "chosen");
    set_current_second_raw(model.id);
    // Not in the named group: unchanged.
    instances_show_group_by_name(root, {chosen, "lines"});
    EXPECT_EQ(group_of_checked(ab), 0u);
    std::uint32_t self = b_in_a;
    named_group_query(chosen, 1, &self, nullptr);
    // No group of that name in B, and not the default name: unchanged.
    instances_show_group_by_name(root, {chosen, "no such group"});
    EXPECT_EQ(group_of_checked(ab), 0u);
    instances_show_group_by_name(root, {chosen, "lines"});
    EXPECT_EQ(group_of_checked(ab), lines);
    EXPECT_TRUE(hidden(b_arc));
    // The default name without a default group of B shows B through no group.
    instances_show_group_by_name(root, {chosen, "(all)"});
    EXPECT_EQ(group_of_checked(ab), 0u);
    EXPECT_FALSE(hidden(b_arc));
    EXPECT_EQ(current_container(), model.id);  // the context is given back
}

}  // namespace
