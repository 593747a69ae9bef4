// Event channels, named settings and check runs of the object store.
#include "services/objstore/objstore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/heap.h"
#include "services/objstore/store_test_support.h"

using store_test::code_of;

namespace {

struct Heard {
    std::vector<std::string> lines;
    event_channel* channel = nullptr;
};
Heard heard;
void listener_a(const void* record, void* user) {
    heard.lines.push_back("a " + std::to_string(*static_cast<const int*>(record)) + " " +
                          static_cast<const char*>(user));
}
void listener_b(const void*, void* user) {
    heard.lines.push_back(std::string("b ") + static_cast<const char*>(user));
    // Leaves during the delivery, and lets a newcomer in: the newcomer hears the next one.
    event_channel_unsubscribe(heard.channel, listener_b, user);
    event_channel_subscribe(heard.channel, listener_a, const_cast<char*>("late"));
}

TEST(ObjectStoreEvents, SubscribersRunInOrderBeforeSendReturns) {
    store_init_once();
    heard.channel = event_channel_create("changes");
    EXPECT_EQ(event_channel_create("changes"), heard.channel);
    event_channel_subscribe(heard.channel, listener_a, const_cast<char*>("one"));
    event_channel_subscribe(heard.channel, listener_b, const_cast<char*>("two"));
    event_channel_subscribe(heard.channel, listener_a, const_cast<char*>("three"));
    const int first = 1, second = 2;
    event_send(heard.channel, &first);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"a 1 one", "b two", "a 1 three"}));
    heard.lines.clear();
    event_send(heard.channel, &second);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"a 2 one", "a 2 three", "a 2 late"}));
    EXPECT_EQ(event_channel_unsubscribe(heard.channel, listener_b, const_cast<char*>("two")), 0);
    EXPECT_EQ(event_channel_unsubscribe(heard.channel, listener_a, const_cast<char*>("one")), 1);
}

TEST(ObjectStoreSettings, LookupWritesRegisteredValuesAndLeavesOthersAlone) {
    store_init_once();
    const std::int32_t int_default = 4;
    const double real_default = 0.5;
    const std::uint8_t byte_default = 1;
    setting_register("aperture", SETTING_DOUBLE, &real_default);
    setting_register("index size", SETTING_INT, &int_default);
    setting_register("notice", SETTING_BYTE, &byte_default);
    setting_register("second real", SETTING_REAL, nullptr);
    const double inches = 0.02;
    EXPECT_EQ(setting_set("aperture", 2, &inches), 1);  // the value for unit system 2
    const std::int32_t bigger = 64;
    EXPECT_EQ(setting_set("index size", 0, &bigger), 1);
    struct Case {
        const char* name;
        std::int32_t kind;
        std::uint32_t context;
        std::int32_t found;
        double expected;  // the slot read by its kind
    };
    const Case cases[] = {
        {"aperture", SETTING_DOUBLE, 0, 1, 0.5},    {"aperture", SETTING_DOUBLE, 2, 1, 0.02},
        {"aperture", SETTING_DOUBLE, 1, 1, 0.5},    {"index size", SETTING_INT, 0, 1, 64},
        {"index size", SETTING_DOUBLE, 0, 1, 64.0}, {"notice", SETTING_BYTE, 0, 1, 1},
        {"second real", SETTING_REAL, 0, 1, 0.0},   {"unregistered", SETTING_INT, 0, 0, -9},
        {"unregistered", SETTING_DOUBLE, 0, 0, -9}, {"unregistered", SETTING_BYTE, 0, 0, 247},
    };
    for (const Case& c : cases) {
        std::int32_t int_slot = -9;
        double real_slot = -9;
        std::uint8_t byte_slot = 247;
        void* slot = c.kind == SETTING_INT    ? static_cast<void*>(&int_slot)
                     : c.kind == SETTING_BYTE ? static_cast<void*>(&byte_slot)
                                              : static_cast<void*>(&real_slot);
        EXPECT_EQ(setting_lookup(c.name, c.kind, c.context, slot), c.found) << c.name;
        const double read = c.kind == SETTING_INT    ? int_slot
                            : c.kind == SETTING_BYTE ? byte_slot
                                                     : real_slot;
        EXPECT_EQ(read, c.expected) << c.name << " in context " << c.context;
    }
    EXPECT_EQ(setting_set("unregistered", 0, &bigger), 0);
}

std::int32_t check_counting(persistent_object* object, check_report* report) {
    if (object_words(object)[0] == 0) return CHECK_NOTHING;
    report_mark_object(object);
    check_report_finding(report, "word 0 is %u", object_words(object)[0]);
    check_object_note(object);
    return object_words(object)[0] > 5 ? CHECK_ERROR : CHECK_MINOR;
}

TEST(ObjectStoreChecks, RunCollectsFindingsAndTheWorstSeverity) {
    store_init_once();
    const class_id cls = class_define("checked", CLASS_NONE, 1);
    const class_id derived = class_define("checked_derived", cls, 0);
    class_check_register(cls, check_counting, 0);
    persistent_object* root = object_create(cls);
    object_owner_set(root, root);
    persistent_object* minor = object_create(derived);
    object_owner_set(minor, root);
    object_words(minor)[0] = 2;
    persistent_object* elsewhere = object_create(cls);
    object_words(elsewhere)[0] = 9;

    check_report model;
    EXPECT_EQ(store_check_model(root, &model), 0);
    EXPECT_EQ(model.worst, CHECK_MINOR);
    EXPECT_EQ(model.objects_checked, 2);
    ASSERT_EQ(model.findings.size(), 1u);
    EXPECT_NE(model.findings[0].find("word 0 is 2"), std::string::npos);
    EXPECT_NE(model.findings[0].find("checked_derived"), std::string::npos);
    EXPECT_EQ(model.noted, (std::vector<std::uint32_t>{object_id(minor)}));

    check_report session;
    EXPECT_EQ(store_check_session(&session), STORE_SESSION_CHECK_FOUND);
    EXPECT_EQ(session.worst, CHECK_ERROR);
    EXPECT_EQ(check_result_combine(CHECK_MINOR, CHECK_NOTHING), CHECK_MINOR);
    EXPECT_EQ(check_result_combine(CHECK_MINOR, CHECK_ERROR), CHECK_ERROR);
}

TEST(ObjectStoreContainers, TableNamesFlagsAndRecords) {
    store_init_once();
    const class_id cls = class_define("model_record", CLASS_NONE, 1);
    persistent_object* root = object_create(cls);
    object_owner_set(root, root);
    const std::uint32_t id = container_create("part.prt", root);
    persistent_object* entity = object_create(cls);
    object_owner_set(entity, root);
    EXPECT_EQ(handle_container(object_to_handle(entity)), id);
    EXPECT_EQ(container_by_name("part.prt"), id);
    EXPECT_EQ(container_exists_by_name("other.prt"), 0);
    EXPECT_EQ(code_of([&] { container_create("part.prt", nullptr); }), STORE_CONTAINER_EXISTS);
    char* name = container_name(id);
    EXPECT_STREQ(name, "part.prt");
    mem_free(name);
    EXPECT_EQ(container_acquire(id), 0);
    EXPECT_EQ(container_acquire(id), 1);  // already held: no release follows this one
    container_release(id);
    EXPECT_EQ(container_is_acquired(id), 0);
    std::uint32_t walk = 0, seen = 0;
    for (container_next(&walk); walk != 0; container_next(&walk)) ++seen;
    EXPECT_EQ(seen, 1u);
    double factor = 0, inverse = 0;
    entity_unit_scale_get(object_to_handle(entity), &factor, &inverse);
    EXPECT_EQ(factor, 1.0);
    object_word_set(container_settings_record(id), SETTINGS_UNIT_KIND_WORD, 1);
    entity_unit_scale_get(object_to_handle(entity), &factor, &inverse);
    EXPECT_EQ(factor, 25.4);
    EXPECT_EQ(container_current_refused(id), 0);
    EXPECT_EQ(container_current_refused(id + 1), 770001);
    EXPECT_EQ(container_second_refused(id + 1), 770002);
    container_made_current(id);
    EXPECT_EQ(store_current_container(), id);
    container_remove(id);
    EXPECT_EQ(store_current_container(), 0u);
    EXPECT_EQ(container_by_name("part.prt"), 0u);
}

}  // namespace
