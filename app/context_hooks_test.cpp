// Context-change hooks as the entity database calls them, the trace switch, and the occurrence
// checks of the model layer.
#include "app/context_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"

namespace {

// Counts of the calls made to the two test hooks. The hooks are plain function pointers and can't
// capture a fixture, so the counts sit at namespace scope and SetUp clears them for each test.
struct HookCalls {
    std::int32_t a = 0;
    std::int32_t b = 0;
};
HookCalls hook_calls;
void hook_a() {
    ++hook_calls.a;
}
void hook_b() {
    ++hook_calls.b;
}

// The length is not checked against the capacity of the text, so callers pass short literals only.
// The terminating zero is not copied; readers go by the length.
counted_string counted(const char* text) {
    counted_string made{};
    made.length = static_cast<std::int32_t>(std::strlen(text));
    std::memcpy(made.text, text, static_cast<std::size_t>(made.length));
    return made;
}

// Trace lines are reported as warnings, so this count shows whether one was written. It is a
// running total, which is why tests compare it with an earlier reading.
std::int32_t warnings_so_far() {
    std::int32_t warnings = 0, errors = 0, generic = 0;
    error_counts(&warnings, &errors, &generic);
    return warnings;
}

class ContextHooks : public testing::Test {
protected:
    void SetUp() override {
        first = entitydb_test::model_current("first");
        second = entitydb_test::model("second");
        // Cleared after both models are made, so that calls caused by making them don't count.
        hook_calls = {};
        context_hooks_set(hook_a, hook_b);
    }
    // The hooks are global state and would stay installed for later tests.
    void TearDown() override { context_hooks_set(nullptr, nullptr); }
    entitydb_test::Model first, second;
};

TEST_F(ContextHooks, HookAIsCalledOnlyWhileTheRequestedContainerIsCurrent) {
    context_hook_fn a = nullptr, b = nullptr;
    context_hooks_get(&a, &b);
    EXPECT_EQ(a, &hook_a);
    EXPECT_EQ(b, &hook_b);
    // The entity database calls hook A itself, and hook B as the third current value changes.
    request_current_container(second.id);
    // The request may call a hook more than once, so later checks build on these readings instead
    // of fixed numbers.
    const std::int32_t after_request = hook_calls.a, b_after_request = hook_calls.b;
    EXPECT_GE(after_request, 1);
    call_hook_when_current();
    EXPECT_EQ(hook_calls.a, after_request + 1);
    set_current_container_raw(first.id);  // current, but not the requested one
    call_hook_when_current();
    call_hook_when_current_ref();
    EXPECT_EQ(hook_calls.a, after_request + 1);
    context_hook_b_call();
    context_hook_b_call_ref();
    // Hook B has no container condition: both calls count although the current container is not
    // the requested one.
    EXPECT_EQ(hook_calls.b, b_after_request + 2);
    // Without hooks nothing is called.
    context_hooks_set(nullptr, nullptr);
    // Current and requested agree again, so only the null hook keeps the count of A unchanged.
    set_current_container_raw(second.id);
    call_hook_when_current();
    context_hook_b_call();
    EXPECT_EQ(hook_calls.a, after_request + 1);
    EXPECT_EQ(hook_calls.b, b_after_request + 2);
}

TEST_F(ContextHooks, TraceLinesOnlyWithTheSwitchOn) {
    const counted_string text = counted("a trace");
    const std::int32_t before = warnings_so_far();
    trace_message_63("off");
    trace_message_85(&text);
    EXPECT_EQ(warnings_so_far(), before);
    model_trace_switch_set(true);
    EXPECT_TRUE(model_trace_switch());
    trace_message_63("on");
    trace_message_85(&text);
    EXPECT_EQ(warnings_so_far(), before + 2);
    // TearDown resets the hooks but not this switch.
    model_trace_switch_set(false);
}

TEST_F(ContextHooks, OccurrencesAreRefusedAndEntitiesOfOtherContainersAnswerZero) {
    occurrence_double::Occurrences occurrences;
    const std::uint32_t definition = container_definition_create_handle(second.id);
    container_owner_handle_set(second.id, definition);
    const entity_tag here = entitydb_test::make(first, 5);
    const entity_tag there = entitydb_test::make(second, 5);
    const entity_tag instance = occurrences.instance(first.tag, definition);
    // Stands for the entity in the first model, reached through the instance of the second model's
    // definition.
    const entity_tag proxy_here = occurrences.proxy(instance, here);
    const counted_string what = counted("a name");

    EXPECT_EQ(testsupport::raised([&] { proxy_handle_refuse(&instance, &what); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(testsupport::raised([&] { proxy_handle_refuse(&here, &what); }), 0);

    struct Case {
        const char* what;
        std::uint32_t tag;
        std::uint32_t answer;
    } const cases[] = {
        {"an entity of the current container", here, here},
        {"an entity of another container", there, 0},
        {"an occurrence of an entity here: its target", proxy_here, here},
        {"no entity", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so an answer of 0 must have been written by the call.
        std::uint32_t out = 99;
        entity_in_current_container(&c.tag, &out);
        EXPECT_EQ(out, c.answer) << c.what;
    }
}

}  // namespace
