// Session context: the four channels told in order inside the changing call, requests that are
// repeated, refused or of the wrong unit kind, the third tag and its fall-back, forgetting a
// container, the context callback against the display refresh, the in-context flag of the second
// container, and every change taken back with the store's marks.
#include "entitydb/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "archive/archive.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "startup/startup.h"

using entitydb_test::Model;
using entitydb_test::raised;

namespace {

// A container of the store whose settings record holds the unit kind.
Model model(const char* name, std::uint32_t unit_kind = 0) {
    Model made = entitydb_test::model(name);
    object_word_set(container_settings_record(made.id), SETTINGS_UNIT_KIND_WORD, unit_kind);
    return made;
}

entity_tag make(const Model& in) {
    return entity_record_tag(container_new_entity(in.record, 4, 0));
}

// One delivery on a channel, with the current container at the moment it was told.
enum Channel { SECOND, CONTAINER, CHANGING, THIRD };
struct Told {
    Channel channel;
    std::uint32_t old_value;  // 0 on the pre-change channel, whose record has no old value
    std::uint32_t new_value;
    std::uint32_t current_then;
    bool operator==(const Told&) const = default;
};
std::vector<Told> told;

void hear(const void* record, void* user) {
    const auto channel = static_cast<Channel>(reinterpret_cast<std::intptr_t>(user));
    if (channel == CHANGING) {
        const auto* changing = static_cast<const context_changing_record*>(record);
        told.push_back({channel, 0, changing->new_container, current_container()});
        return;
    }
    const auto* change = static_cast<const context_change_record*>(record);
    told.push_back({channel, change->old_value, change->new_value, current_container()});
}
void* as_user(Channel channel) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(channel));
}

class Session : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        second_listener_add(hear, as_user(SECOND));
        container_listener_add(hear, as_user(CONTAINER));
        container_changing_listener_add(hear, as_user(CHANGING));
        third_listener_add(hear, as_user(THIRD));
        a = model("session_a");
        b = model("session_b");
        s = model("session_s");
    }
    Model a, b, s;
};

TEST_F(Session, ChannelsAreToldInOrderInsideTheChangingCall) {
    const entity_tag in_b = make(b);
    const std::vector<std::pair<std::function<void()>, std::vector<Told>>> steps = {
        {[&] { request_current_container(a.id); },
         {{CHANGING, 0, a.id, 0}, {THIRD, 0, 0, a.id}, {CONTAINER, 0, a.id, a.id}}},
        {[&] { request_current_second(s.id); }, {{SECOND, 0, s.id, a.id}}},
        {[&] { request_current_third(in_b); },
         {{CHANGING, 0, b.id, a.id}, {CONTAINER, a.id, b.id, b.id}, {THIRD, 0, in_b, b.id}}},
        {[&] { context_forget(s.id); },
         {{CHANGING, 0, 0, b.id}, {CONTAINER, b.id, 0, 0}, {SECOND, s.id, 0, 0}}},
    };
    for (std::size_t at = 0; at < steps.size(); ++at) {
        told.clear();
        steps[at].first();
        EXPECT_EQ(told, steps[at].second) << "step " << at;
    }
    EXPECT_EQ(current_container(), 0u);
    EXPECT_EQ(current_second(), 0u);
    EXPECT_EQ(current_third(), 0u);
}

// The third tag falls back without taking the requested container away again: with no third tag
// the request of a container once ended with the second current container (or none) current.
TEST_F(Session, RequestedContainerStaysCurrentWhenTheThirdTagFallsBack) {
    request_current_second(s.id);
    request_current_container(a.id);
    EXPECT_EQ(current_container(), a.id);
    EXPECT_EQ(requested_container(), a.id);
    EXPECT_EQ(store_current_container(), a.id);
    EXPECT_EQ(current_third(), 0u);
}

// The preparation of a model file whose stored records and containers are in tells its owner
// once (flag 0x80000 of its record): that flag shows whether a request prepared the container.
TEST_F(Session, RepeatedRequestDoesNothingButOneAfterARefusalRunsAgain) {
    model_file_record_create(a.id);
    request_current_container(a.id);
    model_file_flags_set(a.id, MODEL_MASK_A);
    told.clear();
    request_current_container(a.id);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(entity_flags_bit19(a.id), 0);  // not even prepared
    // A refused request keeps the current container and records the requested one.
    constexpr std::uint32_t unknown = 4711;
    EXPECT_EQ(raised([] { request_current_container(unknown); }), CONTEXT_CURRENT_REFUSED);
    EXPECT_EQ(current_container(), a.id);
    EXPECT_EQ(requested_container(), unknown);
    EXPECT_TRUE(told.empty());
    request_current_container(a.id);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(entity_flags_bit19(a.id), 1);
}

TEST_F(Session, ContainerOfOtherUnitsThanTheSecondIsRefused) {
    const Model inches = model("session_inches", 1);
    request_current_second(s.id);
    request_current_container(a.id);
    told.clear();
    EXPECT_EQ(raised([&] { request_current_container(inches.id); }), CONTEXT_CURRENT_REFUSED);
    EXPECT_EQ(current_container(), a.id);
    EXPECT_EQ(requested_container(), inches.id);
    EXPECT_TRUE(told.empty());
    // Without a second current container the units are not compared.
    context_forget(s.id);
    request_current_container(inches.id);
    EXPECT_EQ(current_container(), inches.id);
}

TEST_F(Session, ThirdTagAnswersTheDefaultWhileCurrentAndSecondAreOne) {
    const entity_tag in_a = make(a);
    default_container_tag_set(999999);  // names no object
    request_current_second(a.id);
    request_current_container(a.id);
    set_current_third_raw(in_a);
    EXPECT_EQ(current_third(), 999999u);
    request_current_container(b.id);
    EXPECT_EQ(current_third(), 999999u);  // the third tag fell back on the default tag
    set_current_third_raw(in_a);
    EXPECT_EQ(current_third(), in_a);
    EXPECT_EQ(third_in_current_container(in_a), 0);
    EXPECT_EQ(third_in_current_container(make(b)), 1);
    EXPECT_EQ(third_in_current_container(0), 1);
}

TEST_F(Session, ThirdTagInTheSecondContainerMakesItCurrentAndLeavesTheTagAtZero) {
    request_current_second(s.id);
    request_current_container(a.id);
    const entity_tag in_s = make(s);
    request_current_third(in_s);
    EXPECT_EQ(current_container(), s.id);
    EXPECT_EQ(requested_container(), s.id);
    EXPECT_EQ(current_third(), default_container_tag());
    const entity_tag in_a = make(a);
    request_current_third(in_a);
    EXPECT_EQ(current_container(), a.id);
    EXPECT_EQ(current_third(), in_a);
    told.clear();
    request_current_third(in_a);  // the same tag again: nothing
    EXPECT_TRUE(told.empty());
}

TEST_F(Session, InContextFlagOfTheSecondFollowsTheThirdTag) {
    request_current_second(s.id);
    request_current_container(a.id);
    context_flag_set(1);
    EXPECT_EQ(context_flag(), 1);
    request_current_third(make(a));
    EXPECT_EQ(container_context_flag(s.id), 1);
    request_current_third(0);  // back to the second container: no longer in context
    EXPECT_EQ(current_container(), s.id);
    EXPECT_EQ(container_context_flag(s.id), 0);
}

struct CallbackHeard {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> calls;
};
CallbackHeard callback_heard;
void context_heard(std::uint32_t second, std::uint8_t flag) {
    callback_heard.calls.emplace_back(second, flag);
}

TEST_F(Session, ContextCallbackFollowsTheDisplayRefresh) {
    EXPECT_EQ(context_callback_set(context_heard), context_heard);
    EXPECT_EQ(raised([] { context_callback_set(context_heard); }), CONTEXT_CALLBACK_TAKEN);
    struct Case {
        std::int32_t refresh;
        const Model* second;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> heard;
    };
    const Case cases[] = {
        {0, &a, {{a.id, 1}}},
        {1, &b, {}},  // status 1: the callback is skipped
        {2, &s, {{s.id, 0}}},
    };
    for (const Case& c : cases) {
        callback_heard.calls.clear();
        graphics_enabled_set(1);
        display_refresh_status_set(c.refresh);
        request_current_second(c.second->id);
        EXPECT_EQ(callback_heard.calls, c.heard) << c.refresh;
        EXPECT_EQ(graphics_enabled(), 0) << c.refresh;
    }
    // No second container: no refresh, graphics left on, the callback told with 1.
    callback_heard.calls.clear();
    graphics_enabled_set(1);
    display_refresh_status_set(1);
    request_current_second(0);
    EXPECT_EQ(callback_heard.calls, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0, 1}}));
    EXPECT_EQ(graphics_enabled(), 1);
}

TEST_F(Session, SecondContainerRefusalsHaveTheirCodes) {
    EXPECT_EQ(raised([] { request_current_second(4711); }), CONTEXT_SECOND_REFUSED);
    EXPECT_EQ(current_second(), 0u);
    EXPECT_EQ(current_second_requested(), 4711u);
    request_current_second(s.id);
    EXPECT_EQ(raised([&] { set_current_second_checked(s.id); }), CONTEXT_SECOND_AGAIN);
    set_current_second_checked(0);
    EXPECT_EQ(current_second(), 0u);
    EXPECT_EQ(second_is_set(), 0);
}

TEST_F(Session, SecondPredicatesAndTheirWordForms) {
    struct Case {
        std::uint32_t current, second;
        std::uint8_t is_set, differs;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {a.id, 0, 0, 0}, {0, s.id, 1, 0}, {a.id, a.id, 1, 0}, {a.id, s.id, 1, 1}};
    for (const Case& c : cases) {
        set_current_container_raw(c.current);
        set_current_second_raw(c.second);
        EXPECT_EQ(second_is_set(), c.is_set);
        EXPECT_EQ(second_differs(), c.differs);
        EXPECT_EQ(second_is_set_word(), c.is_set);
        EXPECT_EQ(second_differs_word(), c.differs);
    }
}

TEST_F(Session, ListenersThatWereRemovedAreNotTold) {
    EXPECT_EQ(container_listener_remove(hear, as_user(CONTAINER)), 1);
    EXPECT_EQ(container_changing_listener_remove(hear, as_user(CHANGING)), 1);
    EXPECT_EQ(third_listener_remove(hear, as_user(THIRD)), 1);
    EXPECT_EQ(second_listener_remove(hear, as_user(SECOND)), 1);
    told.clear();
    request_current_second(s.id);
    request_current_container(a.id);
    EXPECT_TRUE(told.empty());
}

TEST_F(Session, ChangesOfTheContextAreTakenBackWithTheStoresMarks) {
    request_current_container(a.id);
    const std::uint32_t mark = store_mark_take();
    request_current_second(s.id);
    request_current_container(b.id);
    context_flag_set(1);
    ASSERT_EQ(store_mark_rollback(mark), 0);
    EXPECT_EQ(current_container(), a.id);
    EXPECT_EQ(current_second(), 0u);
    EXPECT_EQ(requested_container(), a.id);
    EXPECT_EQ(context_flag(), 0);
}

TEST(SessionContext, MadeOnceAsARootOfTheStore) {
    mem_messages_register();
    library_init_all();
    persistent_object* context = session_context_create();
    EXPECT_EQ(session_context_create(), context);
    EXPECT_EQ(session_context_object(), context);
    EXPECT_EQ(object_is_root(context), 1);
    EXPECT_NE(event_channel_by_name(CONTEXT_THIRD_CHANNEL), nullptr);
    std::int32_t a = 1, b = 2, c = 3;
    context_hook_stub(&a, &b, &c);
    EXPECT_EQ(a + b + c, 0);
}

}  // namespace
