// Action lists on real rule objects of the entity database: the kinds their texts select, the
// items they keep, a refused list that leaves the model as it was, and runs that stop at a
// failed rule or take back an action that failed.
#include "archive/action_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/rule_objects.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_group.h"
#include "services/shared/model_services.h"
#include "services/shared/named_groups.h"
#include "testsupport/raised.h"

namespace {

constexpr std::int32_t LINE = 3;

TEST(ActionKinds, TheLastMarkerFoundGivesTheKind) {
    struct Case {
        const char* text;
        std::int32_t kind;
    } const cases[] = {
        {"no marker here", -1},
        {"", -1},
        {"$RESTORE then $VALUE(7)", ACTION_VALUE},  // kinds 0 and 6: 6 is looked for last
        {"$VALUE(7) then $RESTORE", ACTION_VALUE},  // the order in the text does not count
        {"$GROUP_ADD $GROUP_REMOVE", ACTION_GROUP_REMOVE},
        {"$CALL_B $CALL_A", ACTION_CALL_B},
        {"$PASS", ACTION_NOTHING_B},
    };
    for (const Case& c : cases) EXPECT_EQ(action_kind_of(c.text), c.kind) << c.text;
    EXPECT_EQ(action_kind_of(nullptr), -1);
    for (std::int32_t kind = 0; kind <= 9; ++kind)
        EXPECT_EQ(action_kind_of(action_text_of_kind(kind, 5).c_str()), kind);
    EXPECT_EQ(action_argument(action_text_of_kind(ACTION_VALUE, -12).c_str()), "-12");
    EXPECT_EQ(action_argument("set $VALUE($EMPTY_VALUE) now"), "");
    EXPECT_NE(testsupport::raised([] { (void)action_argument("$VALUE(open"); }), 0);
    EXPECT_NE(testsupport::raised([] { (void)action_text_of_kind(10, 0); }), 0);
}

class ActionLists : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("actions");
        all = named_group_create(model.id, "ALL");
        chosen = named_group_create(model.id, "CHOSEN");
        for (int k = 0; k < 3; ++k) {
            lines.push_back(entitydb_test::make(model, LINE));
            add(all, lines.back());
        }
        add(chosen, lines[1]);
    }
    static void add(std::uint32_t group, std::uint32_t member) {
        std::uint8_t unused = 0;
        named_group_query(group, 1, &member, &unused);
    }
    std::uint32_t create(const std::vector<action_item>& items, const char* name = "sheet") {
        std::uint32_t list = 0;
        EXPECT_EQ(action_list_create(model.id, name, static_cast<std::int32_t>(items.size()),
                                     items.data(), &list),
                  0);
        return list;
    }

    entitydb_test::Model model;
    std::uint32_t all = 0, chosen = 0;
    std::vector<std::uint32_t> lines;
};

TEST_F(ActionLists, ItemsNamesAndLookupsComeBackAsStored) {
    const std::vector<action_item> items = {
        {"CHOSEN", 1, "$VALUE(a)"}, {"WIDE", 0, "$NOTHING"}, {"", 0, "$PASS"}};
    const std::uint32_t list = create(items);
    EXPECT_EQ(entity_type(list), CLASS_ACTION_LIST.value);
    std::vector<action_item> read;
    ASSERT_EQ(action_list_items_get(list, &read), 0);
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t k = 0; k < read.size(); ++k) {
        EXPECT_EQ(read[k].name, items[k].name);
        EXPECT_EQ(read[k].flag, items[k].flag);
        EXPECT_EQ(read[k].action, items[k].action);
    }
    const std::uint32_t unnamed = create({{"x", 0, "$PASS"}}, nullptr);
    std::vector<std::uint32_t> lists;
    ASSERT_EQ(action_lists_of(model.id, &lists), 0);
    EXPECT_EQ(lists.size(), 2u);
    std::uint32_t found = 0;
    EXPECT_EQ(action_list_find(model.id, "sheet", &found), 0);
    EXPECT_EQ(found, list);
    std::string name;
    EXPECT_EQ(action_list_name(unnamed, &name), 1);
    EXPECT_EQ(action_list_rename(unnamed, "second"), 0);
    EXPECT_EQ(action_list_name(unnamed, &name), 0);
    EXPECT_EQ(name, "second");
    // Items set later are stored as given, without classifying them.
    const std::vector<action_item> other = {{"y", 0, "not an action"}};
    EXPECT_EQ(action_list_items_set(unnamed, 1, other.data()), 0);
    ASSERT_EQ(action_list_items_get(unnamed, &read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].action, "not an action");
}

// A list with an action text that names no action is refused before anything is made. Before,
// the items were stored one by one until the bad one, leaving a half-filled list without a handle.
TEST_F(ActionLists, AnUnclassifiableActionCreatesNothing) {
    const std::string before = store_dump();
    const std::vector<action_item> items = {
        {"CHOSEN", 1, "$VALUE(a)"}, {"CHOSEN", 1, "$NOTHING"}, {"CHOSEN", 1, "take a walk"}};
    std::uint32_t list = 99;
    EXPECT_EQ(testsupport::raised(
                  [&] { (void)action_list_create(model.id, "refused", 3, items.data(), &list); }),
              ACTION_KIND_UNKNOWN);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(store_dump(), before);
    std::vector<std::uint32_t> lists;
    ASSERT_EQ(action_lists_of(model.id, &lists), 0);
    EXPECT_TRUE(lists.empty());
}

// The second item's rule text does not parse: its evaluation fails, so the run stops after it
// with two items counted and only the first action done; no rule made for the run is left.
TEST_F(ActionLists, ARunStopsAtARuleThatFails) {
    const std::uint32_t list = create({{"CHOSEN", 1, "$VALUE(first)"},
                                       {"width > > 1", 0, "$VALUE(second)"},
                                       {"CHOSEN", 1, "$VALUE(third)"}});
    action_run_record record;
    ASSERT_EQ(action_list_run(list, all, &record), 0);
    EXPECT_EQ(record.count, 2);
    EXPECT_EQ(record.continue_flag, 0);
    ASSERT_EQ(record.results.size(), 3u);
    ASSERT_NE(record.results[0], 0u);
    EXPECT_EQ(named_group_members(record.results[0]), std::vector<std::uint32_t>{lines[1]});
    EXPECT_EQ(entity_value_get(record.results[0]), "first");
    EXPECT_EQ(record.results[1], 0u);
    EXPECT_EQ(record.results[2], 0u);
    EXPECT_TRUE(rule_objects_list(model.id).empty());
    EXPECT_EQ(testsupport::raised([&] { (void)action_list_run(0, all, &record); }),
              ACTION_LIST_NONE);
}

// An action that changed the group and then failed: the change is taken back, the rule made for
// the item deleted, and the error raised again.
TEST_F(ActionLists, AnErrorInsideAnActionTakesItsGroupChangeBack) {
    static std::uint32_t seen = 0;
    action_callback_a_set([](std::int32_t, std::uint32_t* result) {
        seen = *result;
        group_change(handle_container(current_third()), *result, GROUP_CHANGE_ADD);
        report_error(__FILE__, __LINE__, "the action failed");
    });
    const std::uint32_t list = create({{"CHOSEN", 1, "$NOTHING"}, {"CHOSEN", 1, "$CALL_A"}});
    action_run_record record;
    EXPECT_NE(testsupport::raised([&] { (void)action_list_run(list, all, &record); }), 0);
    ASSERT_NE(seen, 0u);
    EXPECT_EQ(group_holds(handle_container(current_third()), seen), 0);
    EXPECT_TRUE(rule_objects_list(model.id).empty());
    EXPECT_EQ(record.count, 1);
    action_callback_a_set(nullptr);

    // A run that succeeds keeps its change; a rule of the model found by name is kept too.
    entity_tag rule = 0;
    ASSERT_EQ(create_rule_object(model.id, "ALL_RULE", "in_group(\"ALL\")", &rule), 0);
    const std::uint32_t adding = create({{"ALL_RULE", 0, "$GROUP_ADD"}}, "adding");
    ASSERT_EQ(action_list_run(adding, all, &record), 0);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(named_group_members(record.results[0]), lines);
    EXPECT_EQ(group_holds(handle_container(current_third()), record.results[0]), 1);
    EXPECT_EQ(rule_objects_list(model.id), std::vector<entity_tag>{rule});
}

// A group action whose result the current group holds already is refused, and the refusal takes
// back nothing: the membership the result had before stays. Before, the failed item took back the
// newest change of the result's handle, which was not its own. A rule's result is a new group, so
// the group is given the handle beforehand: the handle tables give out the handles of a page in
// order, so the result takes the handle after that of a probe group made just before the run.
TEST_F(ActionLists, AGroupActionOnAResultTheGroupHoldsIsRefused) {
    entity_tag rule = 0;
    ASSERT_EQ(create_rule_object(model.id, "ALL_RULE", "in_group(\"ALL\")", &rule), 0);
    for (const char* action : {"$GROUP_ADD", "$GROUP_REMOVE"}) {
        const std::uint32_t list = create({{"ALL_RULE", 0, action}}, action);
        const std::uint32_t third = handle_container(current_third());
        const std::uint32_t result = named_group_create(model.id, "probe") + 1;
        group_change(third, result, GROUP_CHANGE_ADD);
        const std::int32_t members = group_member_count(third);
        action_run_record record;
        EXPECT_EQ(testsupport::raised([&] { (void)action_list_run(list, all, &record); }),
                  ACTION_RESULT_IN_GROUP)
            << action;
        ASSERT_EQ(record.results.size(), 1u);
        ASSERT_EQ(record.results[0], result) << "the result took the handle after the probe's";
        EXPECT_EQ(group_holds(third, result), 1) << action;
        EXPECT_EQ(group_member_count(third), members) << action;
        EXPECT_EQ(record.count, 0);
    }
}

}  // namespace
