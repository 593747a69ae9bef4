// The item registry on real containers: edges from the names an item's text uses, circular use
// refused from either end with no mark left behind, propagation that stops where a value did not
// change, the consistency check of items, pending updates, and merging a container's items into
// another with the merge suffix.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handle_kinds.h"
#include "entitydb/handles.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_module.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "services/objstore/objstore_service.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised_or_aborted;

class ItemRegistry : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    // A loaded container of a name no other test uses, with its record.
    static persistent_object* container_named(const char* base) {
        const std::string name = std::string(base) + std::to_string(next_number++);
        const std::uint32_t id = container_create(name.c_str(), nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    // The items of the texts, made first and registered after, so that they may use each other.
    static void items_define(persistent_object* record,
                             const std::vector<std::pair<const char*, const char*>>& texts) {
        std::vector<persistent_object*> made;
        for (const auto& [name, text] : texts)
            made.push_back(container_item_add(record, name, 0.0, text));
        for (persistent_object* item : made) {
            item_dependencies_register(object_to_handle(item));
            item_value_set(item, item_text_evaluate(item));
        }
    }
    static double value_of(persistent_object* record, const char* name) {
        return object_double(item_find(record, name), ITEM_VALUE);
    }
    static std::uint32_t handle_of(persistent_object* record, const char* name) {
        return object_to_handle(item_find(record, name));
    }
    // The items of a record by name: each one's text and value.
    static std::map<std::string, std::pair<std::string, double>> snapshot(
        persistent_object* record) {
        std::map<std::string, std::pair<std::string, double>> items;
        std::int32_t count = 0;
        persistent_object** array = nullptr;
        container_items(container_id_of_record(record), &count, &array);
        for (std::int32_t at = 0; at < count; ++at)
            items[item_get_name(array[at])] = {item_get_string2(array[at]),
                                               object_double(array[at], ITEM_VALUE)};
        mem_free(array);
        return items;
    }
    static std::string name_of(persistent_object* record) {
        char* name = container_name(container_id_of_record(record));
        std::string text = name;
        mem_free(name);
        return text;
    }
    static inline int next_number = 0;
    testsupport::TempDir dir{"item_files."};
};

TEST_F(ItemRegistry, UsedItemsKnowTheirUsers) {
    persistent_object* record = container_named("users");
    items_define(record, {{"b", "4"}, {"a", "b + 1"}, {"c", "a * b"}});
    persistent_object** users = nullptr;
    const std::int32_t count = item_users_get(item_find(record, "b"), &users);
    std::vector<std::string> names;
    for (std::int32_t at = 0; at < count; ++at) names.emplace_back(item_get_name(users[at]));
    mem_free(users);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(value_of(record, "c"), 20.0);
    // Released uses leave no edge; a name without an item is refused.
    item_dependencies_release(item_find(record, "c"));
    EXPECT_EQ(attachment_count(handle_of(record, "b")), 1);
    persistent_object* loose = container_item_add(record, "loose", 0.0, "nowhere + 1");
    EXPECT_EQ(raised_or_aborted([&] { item_dependencies_register(object_to_handle(loose)); }),
              RELATION_NO_SUCH_ITEM);
    EXPECT_EQ(raised_or_aborted([&] { (void)item_text_evaluate(loose); }), RELATION_NO_SUCH_ITEM);
    // A mark item goes with its last user and lets go of what it uses in turn.
    persistent_object* mark = container_item_add(record, "m", 0.0, "b * 3");
    item_dependencies_register(object_to_handle(mark));
    object_word_set(mark, ITEM_FLAGS, ITEM_FLAG_MARK);
    persistent_object* last = container_item_add(record, "last", 0.0, "m + 1");
    item_dependencies_register(object_to_handle(last));
    ASSERT_EQ(attachment_count(handle_of(record, "b")), 2);
    item_dependencies_detach(last, item_text_names(last), false, false);
    EXPECT_EQ(item_find(record, "m"), nullptr);
    EXPECT_EQ(attachment_count(handle_of(record, "b")), 1);
}

TEST_F(ItemRegistry, CircularUseIsRefusedFromEitherItemAndLeavesNoMark) {
    persistent_object* record = container_named("circle");
    persistent_object* a = container_item_add(record, "a", 0.0, "b + 1");
    persistent_object* b = container_item_add(record, "b", 0.0, "a + 1");
    persistent_object* c = container_item_add(record, "c", 0.0, "a * 2");
    for (persistent_object* item : {a, b, c}) item_dependencies_register(object_to_handle(item));
    for (persistent_object* start : {a, b, a}) {
        EXPECT_EQ(raised_or_aborted([&] { item_use_cycle_check(object_to_handle(start)); }),
                  RELATION_CIRCULAR_USE)
            << item_get_name(start);
        for (persistent_object* item : {a, b, c})
            EXPECT_EQ(object_word(item, ITEM_FLAGS) & ITEM_FLAG_VISITING, 0u)
                << item_get_name(item);
    }
    // Other flags of the items on the chain stay as they were.
    object_word_set(c, ITEM_FLAGS, ITEM_FLAG_MARK);
    EXPECT_EQ(raised_or_aborted([&] { item_use_cycle_check(object_to_handle(c)); }), 0);
    EXPECT_EQ(object_word(c, ITEM_FLAGS), ITEM_FLAG_MARK);
    // Once b no longer uses a, the same checks are clean.
    item_dependencies_release(b);
    EXPECT_EQ(raised_or_aborted([&] { item_use_cycle_check(object_to_handle(a)); }), 0);
    EXPECT_EQ(raised_or_aborted([&] { item_use_cycle_check(object_to_handle(b)); }), 0);
}

TEST_F(ItemRegistry, ChangedValuesReachTheUsersAndStopWhereNothingChanged) {
    persistent_object* record = container_named("propagation");
    items_define(record, {{"b", "1"}, {"a", "b + 1"}, {"c", "a * 2"}, {"d", "b - c"}});
    ASSERT_EQ(value_of(record, "c"), 4.0);
    // b changes: a is evaluated again, then c from a's new value, and d from both.
    item_value_set(item_find(record, "b"), 5.0);
    item_values_propagate(handle_of(record, "b"));
    EXPECT_EQ(value_of(record, "a"), 6.0);
    EXPECT_EQ(value_of(record, "c"), 12.0);
    EXPECT_EQ(value_of(record, "d"), -7.0);
    // a already holds the value b gives it: the walk stops there and c keeps what it holds.
    item_value_set(item_find(record, "c"), 99.0);
    item_value_set(item_find(record, "a"), 8.0);
    item_value_set(item_find(record, "b"), 7.0);
    item_values_propagate(handle_of(record, "b"));
    EXPECT_EQ(value_of(record, "c"), 99.0);
    EXPECT_EQ(value_of(record, "d"), 7.0 - 99.0);
    // A user that cannot be evaluated any more is reported after the walk.
    persistent_object* ratio = container_item_add(record, "ratio", 0.0, "1 / (b - 7)");
    item_dependencies_register(object_to_handle(ratio));
    EXPECT_NE(raised_or_aborted([&] { item_values_propagate(handle_of(record, "b")); }), 0);
}

// The module's handle kind: items and references answer its tag, a second registration of its
// name answers the same tag, and the walk passes by a user whose handle answers another tag: an
// entity, and an object of an item class that another module's kind claims (evaluated as an item,
// it would have no name and no text).
TEST_F(ItemRegistry, TheModulesHandlesAnswerItsTagAndTheWalkPassesOtherHandlesBy) {
    const std::uint8_t tag = relation_module_tag();
    ASSERT_NE(tag, MODULE_TAG_PLAIN);
    EXPECT_EQ(handle_kind_register("RL", NAMING_KEYED, STORAGE_OBJECT, nullptr, nullptr), tag);
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* source = container_named("tagged");
    persistent_object* user = container_named("tagged_user");
    items_define(source, {{"b", "1"}, {"a", "b + 1"}});
    persistent_object* b = item_find(source, "b");
    persistent_object* reference = reference_item_get_or_create(user, name_of(source).c_str(), b);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(handle_module_tag(handle_of(source, "a")), tag);
    EXPECT_EQ(handle_module_tag(object_to_handle(reference)), tag);

    const entitydb_test::Model model = entitydb_test::model("item_registry_entities");
    const entity_tag entity = entitydb_test::make(model, CLASS_LINE.value);
    EXPECT_EQ(handle_module_tag(entity), MODULE_TAG_PLAIN);
    const std::uint8_t other =
        handle_kind_register("RX", NAMING_KEYED, STORAGE_OBJECT, nullptr, nullptr);
    handle_kind_claim(other, "item_registry_foreign_item");
    class_id foreign_class = class_by_name("item_registry_foreign_item");
    if (foreign_class == CLASS_NONE)
        foreign_class = class_define("item_registry_foreign_item", item_record_class(), 0);
    const std::uint32_t foreign = object_to_handle(object_create(foreign_class));
    EXPECT_EQ(handle_module_tag(foreign), other);

    const std::uint32_t used = object_to_handle(b);
    attachment_add(entity, used);
    attachment_add(foreign, used);
    item_value_set(b, 4.0);
    item_values_propagate(used);
    EXPECT_EQ(value_of(source, "a"), 5.0);
    EXPECT_EQ(object_double(reference, ITEM_VALUE), 4.0);
    EXPECT_EQ(attachment_has(entity, used), 1);
    EXPECT_EQ(attachment_has(foreign, used), 1);
    attachment_remove(entity, used);
    attachment_remove(foreign, used);
}

// A reference of one container to another's item follows the item's new value, its users take
// it in turn, and a deleted container's references let their targets go.
TEST_F(ItemRegistry, AReferenceTakesItsTargetsNewValueToItsUsers) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* source = container_named("source");
    persistent_object* user = container_named("user");
    items_define(source, {{"depth", "7"}});
    persistent_object* depth = item_find(source, "depth");
    const std::string container = name_of(source);
    persistent_object* reference = reference_item_get_or_create(user, container.c_str(), depth);
    ASSERT_NE(reference, nullptr);
    const std::string qualified = container + "::depth";
    persistent_object* area = container_item_add(user, "area", 0.0, (qualified + " * 2").c_str());
    ASSERT_EQ(item_dependencies_attach(area, {{qualified, true, reference}}), 0);
    item_value_set(area, item_text_evaluate(area));
    ASSERT_EQ(object_double(area, ITEM_VALUE), 14.0);

    item_value_set(depth, 9.0);
    item_values_propagate(object_to_handle(depth));
    EXPECT_EQ(object_double(reference, ITEM_VALUE), 9.0);
    EXPECT_EQ(object_double(area, ITEM_VALUE), 18.0);

    // An item named by the other container's item drives it with each new value it takes, and
    // the driven item's users follow in the same walk.
    items_define(user, {{"width", "4"}});
    items_define(source, {{"half", "depth / 2"}});
    ASSERT_NE(reference_drive_create(user, container.c_str(), "depth", 5.0), nullptr);
    persistent_object* drive = container_item_add(user, qualified.c_str(), 5.0, "width + 1");
    item_dependencies_register(object_to_handle(drive));
    item_value_set(item_find(user, "width"), 6.0);
    item_values_propagate(handle_of(user, "width"));
    EXPECT_EQ(object_double(drive, ITEM_VALUE), 7.0);
    EXPECT_EQ(object_double(depth, ITEM_VALUE), 7.0);
    EXPECT_EQ(value_of(source, "half"), 3.5);
    EXPECT_EQ(object_double(area, ITEM_VALUE), 14.0);

    ASSERT_NE(attachment_count(object_to_handle(depth)), 0);
    container_items_delete(user);
    EXPECT_EQ(attachment_count(object_to_handle(depth)), 1);  // half alone
    EXPECT_EQ(object_double(depth, ITEM_VALUE), 7.0);
}

// A drive inside the walk whose driven item leads back to the driving item: the walk of the
// driven item goes on on the same chain, so the circle is met, refused with its code, and the walk
// ends instead of driving round for ever.
TEST_F(ItemRegistry, ACircleThroughADriveStopsTheWalk) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* source = container_named("driven");
    persistent_object* user = container_named("driving");
    const std::string container = name_of(source);
    items_define(source, {{"p", "1"}, {"q", "p + 1"}});
    items_define(user, {{"s", "1"}, {"a", (container + "::q").c_str()}});
    ASSERT_EQ(value_of(user, "a"), 2.0);
    // The drive's item s + a sets p, p sets q, q comes back as a, and a is used by the drive.
    ASSERT_NE(reference_drive_create(user, container.c_str(), "p", 3.0), nullptr);
    persistent_object* drive =
        container_item_add(user, (container + "::p").c_str(), 3.0, "s + a");
    item_dependencies_register(object_to_handle(drive));
    EXPECT_EQ(raised_or_aborted([&] { item_use_cycle_check(object_to_handle(drive)); }),
              RELATION_CIRCULAR_USE);

    item_value_set(item_find(user, "s"), 2.0);
    EXPECT_EQ(raised_or_aborted([&] { item_values_propagate(handle_of(user, "s")); }),
              RELATION_CIRCULAR_USE);
    // The driven item's redefinition was taken back; a walk after the refusal starts afresh and
    // meets the same circle.
    EXPECT_EQ(value_of(source, "p"), 3.0);
    item_value_set(item_find(user, "s"), 5.0);
    EXPECT_EQ(raised_or_aborted([&] { item_values_propagate(handle_of(user, "s")); }),
              RELATION_CIRCULAR_USE);
}

// A qualified name is used through the container's reference to the other container's item: the
// reference is made with the first use and goes with the last; a name the other container does
// not hold leaves no reference behind. The container's sets find names in either spelling.
TEST_F(ItemRegistry, QualifiedNamesAreBoundThroughTheContainersReference) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* source = container_named("bound");
    persistent_object* user = container_named("binding");
    const std::string container = name_of(source);
    items_define(source, {{"depth", "7"}});
    items_define(user, {{"area", (container + "::depth * 2").c_str()}});
    persistent_object* area = item_find(user, "area");
    persistent_object* reference = nullptr;
    ASSERT_EQ(reference_exists(user, container.c_str(), "depth", &reference), 1);
    EXPECT_EQ(attachment_has(object_to_handle(area), object_to_handle(reference)), 1);
    EXPECT_EQ(attachment_has(object_to_handle(area), handle_of(source, "depth")), 0);
    EXPECT_EQ(value_of(user, "area"), 14.0);

    persistent_object* externals = object_at(object_word(user, CONTAINER_RECORD_EXTERNALS));
    const std::string quoted = "\"" + container + "\"";
    persistent_object* external = objset_find(externals, container.c_str());
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(objset_find(externals, quoted.c_str()), external);
    persistent_object* references =
        object_at(object_word(external, EXTERNAL_RECORD_REFERENCES));
    EXPECT_EQ(objset_find(references, "\"depth\""), reference);

    // The last use let go: the reference goes.
    item_dependencies_detach(area, item_text_names(area), false, false);
    EXPECT_EQ(reference_exists(user, container.c_str(), "depth", &reference), 0);
    // A refused name lets go of the reference bound for the name before it.
    persistent_object* both = container_item_add(
        user, "both", 0.0, (container + "::depth + " + container + "::nowhere").c_str());
    EXPECT_EQ(item_dependencies_attach(both, item_text_names(both)), RELATION_NO_SUCH_ITEM);
    EXPECT_EQ(reference_exists(user, container.c_str(), "depth", &reference), 0);
}

// The update runs bring items up to date through the relation module's callbacks: an item takes
// the value of its text, a text that fails leaves the value as it was, a drive's own item drives
// its target, and the refresh at the end of a pass calls the routine set for it with its value.
TEST_F(ItemRegistry, TheUpdateRunsBringItemsUpToDateThroughTheModule) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* record = container_named("module");
    items_define(record, {{"b", "2"}, {"a", "b + 1"}, {"r", "1 / b"}});
    persistent_object* a = item_find(record, "a");
    persistent_object* r = item_find(record, "r");
    item_value_set(item_find(record, "b"), 5.0);
    EXPECT_TRUE(module_node_pre_change(object_to_handle(a), a));
    EXPECT_TRUE(module_node_change(object_to_handle(a), a));
    EXPECT_EQ(value_of(record, "a"), 6.0);
    item_value_set(item_find(record, "b"), 0.0);
    EXPECT_TRUE(module_node_change(object_to_handle(r), r));
    EXPECT_EQ(value_of(record, "r"), 0.5);
    EXPECT_FALSE(module_node_change(object_to_handle(record), record));

    persistent_object* source = container_named("module_target");
    const std::string container = name_of(source);
    items_define(source, {{"depth", "7"}});
    ASSERT_NE(reference_drive_create(record, container.c_str(), "depth", 3.0), nullptr);
    persistent_object* drive =
        container_item_add(record, (container + "::depth").c_str(), 3.0, "a - 3");
    item_dependencies_register(object_to_handle(drive));
    EXPECT_TRUE(module_node_pre_change(object_to_handle(drive), drive));
    EXPECT_TRUE(module_node_change(object_to_handle(drive), drive));
    EXPECT_EQ(object_double(drive, ITEM_VALUE), 3.0);
    item_value_set(a, 10.0);
    EXPECT_TRUE(module_node_change(object_to_handle(drive), drive));
    EXPECT_EQ(object_double(drive, ITEM_VALUE), 7.0);
    EXPECT_EQ(value_of(source, "depth"), 7.0);

    // An update run reaches the module through the item's entity node: a node that is only
    // announced leaves the value, one to be processed brings it up to date.
    static std::int32_t refreshed = 0;
    registry_callback_set([](std::int32_t value) { refreshed = value; }, 7);
    init_module_600000();
    item_value_set(item_find(record, "b"), 8.0);
    (void)entity_node_attach_plain(object_to_handle(a), 0);
    process_pending_nodes();
    EXPECT_EQ(value_of(record, "a"), 10.0);
    (void)entity_node_attach(object_to_handle(a), nullptr);
    process_pending_nodes();
    EXPECT_EQ(value_of(record, "a"), 9.0);

    EXPECT_EQ(refreshed, 7);
    registry_callback_set(nullptr, 0);
}

TEST_F(ItemRegistry, TheCheckFindsBrokenTextsAndMissingEdges) {
    persistent_object* record = container_named("check");
    items_define(record, {{"b", "2"}, {"a", "b + 1"}});
    persistent_object* a = item_find(record, "a");
    struct Case {
        const char* name;
        const char* text;
        bool register_uses;
        std::uint8_t flags;
        std::int32_t answer;
    };
    const Case cases[] = {
        {"sound", "a + b", true, 0, 0},
        {"unregistered", "a + b", false, 0, 3},  // b has no edge from it
        {"unknown", "b + missing", false, 0, 3},
        {"unreadable", "b +", false, 0, 3},
        {"value_item", "b + missing", false, ITEM_FLAG_VALUE_ITEM, 0},
    };
    for (const Case& c : cases) {
        persistent_object* item = container_item_add(record, c.name, 0.0, c.text);
        if (c.register_uses) item_dependencies_register(object_to_handle(item));
        object_word_set(item, ITEM_FLAGS, c.flags);
        EXPECT_EQ(item_check(item, false), c.answer) << c.name;
    }
    EXPECT_EQ(item_check(a, false), 0);
}

TEST_F(ItemRegistry, TheStoreCheckRunsTheItemCheckOnEveryItemOfAContainer) {
    // The item class has its check once items are registered: a check of the container's record
    // visits its items and reports the broken one by name, as an error.
    persistent_object* record = container_named("store_check");
    items_define(record, {{"b", "2"}, {"a", "b + 1"}});
    check_report sound;
    EXPECT_EQ(store_check_run(record, &sound), CHECK_NOTHING);
    EXPECT_TRUE(sound.findings.empty());

    (void)container_item_add(record, "broken", 0.0, "b + missing");
    check_report report;
    EXPECT_EQ(store_check_run(record, &report), CHECK_ERROR);
    // Its text does not evaluate, b has no edge from it (it was never registered), and missing
    // names no item.
    const std::vector<std::string> expected = {
        "item broken: its relation does not evaluate:",
        "item broken: has no edge from the item it uses: b",
        "item broken: uses a name that names no item: missing"};
    ASSERT_EQ(report.findings.size(), expected.size()) << testing::PrintToString(report.findings);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(report.findings[k].rfind(expected[k], 0), 0u) << report.findings[k];
}

TEST_F(ItemRegistry, AnErrorNoteNamesTheItemTheMessageTheKeptTextAndItsContainer) {
    persistent_object* record = container_named("notes");
    items_define(record, {{"b", "2"}});
    persistent_object* b = item_find(record, "b");
    const std::uint32_t id = container_id_of_record(record);
    const char* message = message_text_for_code(RELATION_DIVISION);
    ASSERT_NE(message, nullptr);
    struct Case {
        const char* what;
        std::uint32_t owner;
        std::int32_t kind;
        bool names_container;
    };
    const Case cases[] = {
        {"a kept text without owner", 0, ITEM_NOTE_ERROR, false},
        {"a kept text of the container", id, ITEM_NOTE_ERROR_IN_CONTAINER, true},
    };
    for (const Case& c : cases) {
        error_text_keep("x = b +* 2", c.owner);
        std::int32_t kind = 0;
        const std::string text = item_error_notice_text(b, RELATION_DIVISION, &kind);
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_NE(text.find("b = 2"), std::string::npos) << text;
        EXPECT_NE(text.find(message), std::string::npos) << text;
        EXPECT_NE(text.find("x = b +* 2"), std::string::npos) << text;
        EXPECT_EQ(text.find(name_of(record)) != std::string::npos, c.names_container) << text;
        item_error_notice(b, RELATION_DIVISION);
    }
}

TEST_F(ItemRegistry, PendingUpdatesAreKeptUntilTheContainerIsLoaded) {
    persistent_object* first = name_object_get_or_create("not_loaded_a.mdl");
    EXPECT_EQ(name_object_get_or_create("not_loaded_a.mdl"), first);
    (void)name_object_get_or_create("not_loaded_b.mdl");
    EXPECT_EQ(pending_update_test("not_loaded_a.mdl"), 1);
    EXPECT_EQ(pending_update_test("never_marked.mdl"), 0);
    std::vector<std::string> names;
    EXPECT_GE(pending_update_names(&names), 2);
    EXPECT_NE(std::find(names.begin(), names.end(), "not_loaded_b.mdl"), names.end());
    pending_update_drop("not_loaded_b.mdl");
    EXPECT_EQ(pending_update_test("not_loaded_b.mdl"), 0);
    // A container loaded since leaves the marks.
    (void)name_object_get_or_create("loaded_later.mdl");
    (void)container_create("loaded_later.mdl", nullptr);
    EXPECT_EQ(pending_update_test("loaded_later.mdl"), 0);
    pending_update_drop("not_loaded_a.mdl");
}

TEST_F(ItemRegistry, MergedItemsTakeTheSuffixAndTheirTextsFollow) {
    persistent_object* target = container_named("target");
    items_define(target, {{"x", "1"}, {"t", "x * 10"}});
    persistent_object* source = container_named("source");
    items_define(source, {{"x", "2"}, {"y", "x + 1"}});
    const std::int32_t target_items = container_item_counter(target);
    const std::uint32_t source_id = container_id_of_record(source);
    container_merge_items(target, source);

    EXPECT_EQ(object_is_valid(source), 0);
    EXPECT_EQ(container_by_id(source_id), nullptr);
    EXPECT_EQ(container_registry_newest(), target);
    EXPECT_EQ(value_of(target, "x"), 1.0);
    persistent_object* x = item_find(target, "x_m0");
    persistent_object* y = item_find(target, "y_m0");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(object_double(x, ITEM_VALUE), 2.0);
    EXPECT_STREQ(item_get_string2(y), "x_m0 + 1");
    EXPECT_EQ(object_word(x, ITEM_NUMBER), static_cast<std::uint32_t>(target_items));
    EXPECT_EQ(container_item_counter(target), target_items + 2);
    EXPECT_EQ(container_item_count(container_id_of_record(target)), 4);
    // The edges came along: a change of the incoming x reaches y, not the target's t.
    item_value_set(x, 5.0);
    item_values_propagate(object_to_handle(x));
    EXPECT_EQ(object_double(y, ITEM_VALUE), 6.0);
    EXPECT_EQ(value_of(target, "t"), 10.0);
    // A second merge takes the next suffix.
    persistent_object* again = container_named("again");
    items_define(again, {{"x", "3"}});
    container_merge_items(target, again);
    EXPECT_NE(item_find(target, "x_m1"), nullptr);
    // An incoming name that another incoming item's new name needs waits for its rename.
    persistent_object* waiting = container_named("waiting");
    items_define(waiting, {{"x", "4"}, {"x_m2", "x + 1"}});
    container_merge_items(target, waiting);
    ASSERT_NE(item_find(target, "x_m2_m2"), nullptr);
    EXPECT_STREQ(item_get_string2(item_find(target, "x_m2_m2")), "x_m2 + 1");
    EXPECT_EQ(value_of(target, "x_m2"), 4.0);
}

TEST_F(ItemRegistry, WrittenItemsOfTwoContainersReadBackAsTheSameItems) {
    persistent_object* first = container_named("first");
    items_define(first, {{"width", "10"}, {"height", "width * 2"}, {"area", "width * height"}});
    persistent_object* second = container_named("second");
    items_define(second, {{"x", "3"}, {"y", "x ^ 2"}});
    const auto first_items = snapshot(first);
    const auto second_items = snapshot(second);
    const std::string path = dir.file("items.rel");
    ASSERT_EQ(relation_file_write(container_id_of_record(first), 2, path.c_str()), 0);
    const std::string written = testsupport::read_file(path);
    EXPECT_NE(written.find("$ " + name_of(second)), std::string::npos) << written;
    EXPECT_NE(written.find("height = width * 2"), std::string::npos) << written;

    // Changed texts and a removed item come back as the file holds them.
    ASSERT_EQ(raised_or_aborted([&] {
                  persistent_object* height = item_find(first, "height");
                  std::vector<std::string> messages;
                  std::uint8_t result = 0;
                  const std::string change = dir.file("change.rel");
                  testsupport::write_file(change, "height = width * 5\n");
                  ASSERT_EQ(relation_file_read(container_id_of_record(first), 0, change.c_str(),
                                               &result, &messages),
                            0);
                  EXPECT_EQ(result, 1);
                  EXPECT_EQ(object_double(height, ITEM_VALUE), 50.0);
                  EXPECT_EQ(value_of(first, "area"), 500.0);
                  const std::string remove = dir.file("remove.rel");
                  testsupport::write_file(remove, "y\n");
                  ASSERT_EQ(relation_file_read(container_id_of_record(second), 2, remove.c_str(),
                                               &result, &messages),
                            0);
                  EXPECT_EQ(item_find(second, "y"), nullptr);
              }),
              0);
    std::vector<std::string> messages;
    std::uint8_t result = 0;
    ASSERT_EQ(
        relation_file_read(container_id_of_record(first), 0, path.c_str(), &result, &messages), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(snapshot(first), first_items);
    EXPECT_EQ(snapshot(second), second_items);
}

TEST_F(ItemRegistry, AFileThatDefinesANewItemTwiceKeepsTheFirstDefinition) {
    // "b = a\nb = a + 1" with a already there: the second b made a second item of a name the
    // container holds, an internal error that ended the run (found by the item-file fuzz target).
    for (const std::int32_t mode : {0, 1}) {
        persistent_object* record = container_named("twice");
        items_define(record, {{"a", "1"}});
        const std::string path = dir.file("twice.rel");
        testsupport::write_file(path, "b = a\nb = a + 1\n");
        std::vector<std::string> messages;
        std::uint8_t result = 0;
        ASSERT_EQ(relation_file_read(container_id_of_record(record), mode, path.c_str(), &result,
                                     &messages),
                  0)
            << mode;
        EXPECT_EQ(result, 1) << mode;
        EXPECT_EQ(value_of(record, "b"), 1.0) << mode;
        EXPECT_STREQ(item_get_string2(item_find(record, "b")), "a") << mode;
        EXPECT_EQ(snapshot(record).size(), 2u) << mode;
        EXPECT_EQ(messages.size(), 4u) << testing::PrintToString(messages);
    }
}

TEST_F(ItemRegistry, FileStatementsThatCannotBeTakenLeaveTheItemsAsTheyWere) {
    persistent_object* record = container_named("refusals");
    items_define(record, {{"a", "1"}, {"b", "a + 1"}, {"c", "b * 2"}});
    const auto before = snapshot(record);
    struct Case {
        std::int32_t mode;
        const char* file;
        bool changed;
    };
    const Case cases[] = {
        {1, "a = 7\n", false},                 // creating only: a exists
        {0, "p = q + 1\nq = p + 1\n", false},  // new items in a circle
        {0, "a = c + 1\n", false},             // a change that would close a circle
        {0, "a = nowhere\n", false},           // a name of no item
        {0, "= 4\n", false},                   // no name
        {2, "b\n", false},                     // still used by c
        {2, "missing\n", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("refused.rel");
        testsupport::write_file(path, c.file);
        std::vector<std::string> messages;
        std::uint8_t result = 9;
        ASSERT_EQ(relation_file_read(container_id_of_record(record), c.mode, path.c_str(), &result,
                                     &messages),
                  0)
            << c.file;
        EXPECT_EQ(result != 0, c.changed) << c.file;
        EXPECT_FALSE(messages.empty()) << c.file;
        EXPECT_EQ(messages.size() % 2, 0u) << c.file;
        EXPECT_EQ(snapshot(record), before) << c.file;
    }
    // Removing a user and what it uses together works in passes, users first.
    const std::string path = dir.file("remove.rel");
    testsupport::write_file(path, "a\nb\nc\n");
    std::vector<std::string> messages;
    std::uint8_t result = 0;
    ASSERT_EQ(
        relation_file_read(container_id_of_record(record), 2, path.c_str(), &result, &messages), 0);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(snapshot(record).empty());
    // Text limits of item definitions.
    persistent_object* item = container_item_add(record, "n", 0.0, "1");
    EXPECT_EQ(text_too_long(item, std::string(131, 'x').c_str()), 0);
    EXPECT_EQ(text_too_long(item, std::string(132, 'x').c_str()), 1);
}

}  // namespace
