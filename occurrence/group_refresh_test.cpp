// Refreshing instances by member groups on the real entity database and object store: a forced
// refresh hides or deletes every proxy of the child and of its nested placements and adds none,
// a missing child is refused only when the parent's children are built, and the checked
// accessors, names and the refresh channel of placement records and instances.
#include <string>
#include <vector>

#include "entitydb/records.h"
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

}  // namespace
