// Commands between checkpoints on the real store and kernel: the status display keeps the work of
// a notice and returns the store to the global mark after a failure; the undo walk steps back
// through the undo points and tells the host once that nothing is left; nothing is shown when the
// output is silent; a message longer than its buffer is cut to it; the pending output is shown
// once.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/command_output.h"
#include "objdb/objdb.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/msgcode.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

struct CommandMarksSeen {
    std::vector<std::int32_t> marks;
    std::vector<std::int32_t> rolled_back;
    std::int32_t available = 0;
    std::int32_t unavailable = 0;
    std::int32_t refreshed = 0;
    std::vector<std::string> stops;  // texts that reached the stop routine
};
CommandMarksSeen seen;

// The store's objects and their words, without the flag bytes that taking the write barrier sets.
std::string store_contents() {
    static const std::regex flags(" f[0-9a-f]+ o");
    return std::regex_replace(store_dump(), flags, " o");
}

class CommandMarks : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        seen = {};
        command_ui_hooks hooks;
        hooks.mark = [](std::int32_t mark) { seen.marks.push_back(mark); };
        hooks.rolled_back = [](std::int32_t mark) { seen.rolled_back.push_back(mark); };
        hooks.undo_offered = [] { return 1; };
        hooks.undo_available = [] { ++seen.available; };
        hooks.undo_unavailable = [] { ++seen.unavailable; };
        hooks.display_refresh = [] { ++seen.refreshed; };
        command_ui_hooks_set(hooks);
        stop_hook_set([](counted_string* message) {
            seen.stops.emplace_back(message->text, static_cast<std::size_t>(message->length));
        });
        probe_class = class_define("command_probe", CLASS_NONE, 1);
        probe = object_create(probe_class);
    }
    void TearDown() override { stop_hook_set(nullptr); }
    // One command: the global mark, the probe's word set, the mark closed as an undo point.
    void command(std::uint32_t value) {
        checkpoint_open_global();
        object_word_set(probe, 0, value);
        checkpoint_close_global();
    }
    class_id probe_class = CLASS_NONE;
    persistent_object* probe = nullptr;
};

TEST_F(CommandMarks, NoticesKeepTheWorkAndFailuresReturnToTheGlobalMark) {
    struct status_case {
        message_code code;
        bool kept;
    };
    const status_case cases[] = {
        {EDIT_KEPT_FIRST, true},
        {EDIT_KEPT_LAST, true},
        {EDIT_KEPT_FIRST - 1, false},
        {EDIT_KEPT_LAST + 1, false},
    };
    // With no command open a failure is only shown: nothing is there to undo.
    EXPECT_EQ(testsupport::raised([] { command_status_display(EDIT_KEPT_LAST + 1); }), 0);
    EXPECT_EQ(seen.stops.size(), 1u);
    seen.stops.clear();
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.code);
        object_word_set(probe, 0, 1);
        checkpoint_open_global();
        const std::int32_t mark = checkpoint_global_get();
        ASSERT_NE(mark, 0);
        EXPECT_EQ(seen.marks.back(), mark);
        const std::string before = store_contents();
        object_word_set(probe, 0, 2);
        persistent_object* made = object_create(probe_class);
        seen.rolled_back.clear();
        command_status_display(c.code);
        if (c.kept) {
            EXPECT_EQ(object_word(probe, 0), 2u);
            EXPECT_EQ(object_is_valid(made), 1);
            EXPECT_TRUE(seen.rolled_back.empty());
        } else {
            EXPECT_EQ(store_contents(), before);
            EXPECT_EQ(object_word(probe, 0), 1u);
            EXPECT_EQ(object_is_valid(made), 0);
            EXPECT_EQ(seen.rolled_back, std::vector<std::int32_t>{mark});
        }
        EXPECT_FALSE(seen.stops.empty());  // the code's text was shown
        checkpoint_release_all_checked();
    }
    command_status_display(0);  // no status, nothing shown
    seen.stops.clear();
    command_status_display(0);
    EXPECT_TRUE(seen.stops.empty());

    // Without a usable global mark a failure cannot be undone: an error with the rollback's code.
    checkpoint_release_all_checked();
    std::int32_t status = 0;
    checkpoint_global_rollback(&status);
    EXPECT_EQ(status, CHECKPOINT_ROLLBACK_FAILED);
    EXPECT_EQ(testsupport::raised([] { command_status_display(EDIT_KEPT_LAST + 1); }),
              CHECKPOINT_ROLLBACK_FAILED);
}

TEST_F(CommandMarks, UndoStepsWalkBackThroughTheUndoPointsAndTellOnceWhenNoneIsLeft) {
    command(1);
    command(2);
    EXPECT_EQ(seen.available, 2);
    std::int32_t count = 0;
    EXPECT_EQ(undo_steps_count(&count), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(undo_position_get(), -1);

    command_undo_step();  // to the newest point: before the second command
    EXPECT_EQ(object_word(probe, 0), 1u);
    EXPECT_EQ(undo_position_get(), checkpoint_global_get());
    command_undo_step();  // to the point before it: before the first command
    EXPECT_EQ(object_word(probe, 0), 0u);
    EXPECT_EQ(seen.unavailable, 0);
    EXPECT_EQ(seen.refreshed, 2);
    command_undo_step();
    EXPECT_EQ(object_word(probe, 0), 0u);
    EXPECT_EQ(seen.unavailable, 1);

    // A new command starts the walk from the newest point again.
    command(5);
    EXPECT_EQ(undo_position_get(), -1);
    command_undo_step();
    EXPECT_EQ(object_word(probe, 0), 0u);
}

TEST_F(CommandMarks, WithoutUndoTheCommandsMarkIsGivenUpAndTheStoreStopsJournalling) {
    command_ui_hooks_set({});
    command(3);
    EXPECT_EQ(checkpoint_global_get(), 0);
    std::int32_t count = -1;
    EXPECT_EQ(undo_steps_count(&count), 0);
    EXPECT_EQ(store_mark_count(), 0);
    EXPECT_EQ(object_word(probe, 0), 3u);
}

TEST_F(CommandMarks, ToggleSetsAMarkAndReturnsToItLater) {
    std::int32_t cell = 0;
    object_word_set(probe, 0, 7);
    checkpoint_toggle(&cell);
    ASSERT_NE(cell, 0);
    object_word_set(probe, 0, 8);
    checkpoint_toggle(&cell);
    EXPECT_EQ(object_word(probe, 0), 7u);
    EXPECT_EQ(seen.marks, (std::vector<std::int32_t>{cell, 0}));
    EXPECT_EQ(seen.rolled_back, std::vector<std::int32_t>{cell});
    checkpoint_toggle_value(0);  // a mark on a copy: the caller keeps nothing
    EXPECT_EQ(seen.marks.size(), 3u);
    const std::int32_t gone = 999;
    EXPECT_EQ(testsupport::raised([&] { checkpoint_toggle_value_ref(&gone); }),
              CHECKPOINT_ROLLBACK_FAILED);
}

TEST_F(CommandMarks, SilentOutputShowsNothingAndAnswersTwo) {
    secondary_mode_word_set(2);
    EXPECT_EQ(command_output_mode(), OUTPUT_MODE_SILENT);
    EXPECT_EQ(entity_tags_process_live(nullptr, nullptr, nullptr), OUTPUT_MODE_SILENT);
    message_show(nullptr, EDIT_KEPT_FIRST);
    command_display_refresh();
    EXPECT_TRUE(seen.stops.empty());
    EXPECT_EQ(seen.refreshed, 0);
    secondary_mode_word_set(0);
    EXPECT_EQ(command_output_mode(), 0);
    command_display_refresh();
    EXPECT_EQ(seen.refreshed, 1);
}

TEST_F(CommandMarks, MessagesAreCutToTheirBufferAndStoredCodesShownLater) {
    // A text of 500 characters under a code of the test's own.
    constexpr message_code long_code = 9990001;
    static const std::string long_text(500, 'x');
    static const message_table table[] = {{long_code, long_text.c_str()}, {0, nullptr}};
    (void)message_range_register(long_code, 1, message_table_lookup, table);
    std::int32_t length = -1;
    stop_hook_set(
        [](counted_string* message) { seen.stops.emplace_back(std::to_string(message->length)); });
    message_code_store(long_code);
    EXPECT_EQ(message_code_stored(), long_code);
    message_code_show();
    ASSERT_EQ(seen.stops.size(), 1u);
    length = std::stoi(seen.stops[0]);
    EXPECT_GT(length, 0);
    EXPECT_LT(length, MESSAGE_BUFFER_SIZE);
    message_show(nullptr, 0);
    message_show(nullptr, -3);
    EXPECT_EQ(seen.stops.size(), 1u);

    // Confirmation answers 0 where nobody is asked, -1 for a cancelling answer.
    std::int32_t code = EDIT_KEPT_LAST;
    message_confirm(&code);
    EXPECT_EQ(code, 0);
    command_ui_hooks hooks;
    hooks.question = [](const char*) { return 6; };
    command_ui_hooks_set(hooks);
    code = EDIT_KEPT_LAST;
    message_confirm(&code);
    EXPECT_EQ(code, -1);
}

TEST_F(CommandMarks, PendingOutputIsShownOnceAndItsArrayFreed) {
    std::int32_t error = 0, body = 0, dead = 0;
    kernel_entry_061(&body, &error);
    kernel_entry_061(&dead, &error);
    kernel_entry_086(&dead, &error);
    ASSERT_EQ(error, 0);
    auto* tags = static_cast<std::int32_t*>(mem_alloc(2 * sizeof(std::int32_t)));
    tags[0] = body;
    tags[1] = dead;
    checkpoint_open_global();
    command_output_pending_tags_set(tags, 2);
    command_output_flush(0, 1);  // the array is freed here (the sanitizer checks it)
    command_output_flush(0, 1);  // nothing is left
    const std::int32_t count = 2;
    const std::int32_t both[] = {body, dead};
    EXPECT_EQ(entity_tags_process_live(both, &count, nullptr), 0);
    // Opening a new global mark drops what a command left unshown.
    auto* left = static_cast<std::int32_t*>(mem_alloc(sizeof(std::int32_t)));
    left[0] = body;
    command_output_pending_tags_set(left, 1);
    checkpoint_open_global();
    command_output_flush(0, 0);
    checkpoint_release_all_checked();
}

}  // namespace
