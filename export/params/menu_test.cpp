// Menus and item editors as a person uses them: scripted keys on the line-mode console (and a
// few on the full-screen kind), with the catalogue generated from data/.
#include "export/params/menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_file.h"
#include "export/params/defaults_fixture.h"
#include "export/params/item_editors.h"
#include "export/params/params.h"
#include "runtime/report.h"
#include "testsupport/leak_roots.h"

namespace {

// A console in line mode with the generated catalogue; stdout and stderr are captured so that
// each test can look at what the user saw.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        ui_windows_create();
        terminal_type_set(5);
        console_kinds_start(5);
        key_decoders_reset();
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        if (!seen_taken) testing::internal::GetCapturedStdout();
        ui_windows_release();
    }
    std::string seen() {
        seen_taken = true;
        return testing::internal::GetCapturedStdout();
    }
    // Edits one field in a full-screen menu window on terminal type 1 with the keys given; what
    // the window draws on the error stream is dropped.
    static std::int32_t edit_on_screen(param_item* item, param_table* table,
                                       const std::string& keys) {
        testing::internal::CaptureStderr();
        terminal_type_set(1);
        console_kinds_start(1);
        ui_window* window = ui_window_new(ui_class_menu());
        ui_window_open(window, 0, 0, 0, 0);
        fixture::keys(keys);
        window_list windows{};
        const std::int32_t key =
            menu_item_edit_screen(window, nullptr, item, 0, 4, table, &windows);
        ui_window_free(window);
        testing::internal::GetCapturedStderr();
        return key;
    }
    std::int32_t run(param_table* table, const std::string& keys) {
        fixture::keys(keys);
        window_list windows{};
        const std::int32_t result = menu_run(table, nullptr, &windows);
        window_list_release(&windows);
        EXPECT_EQ(fixture::script(), "") << "every scripted key is used";
        return result;
    }
    bool seen_taken = false;
};

// Items built in the test; texts and lists owned by the tree are made on the heap.
struct Items {
    param_text_value text{nullptr, 3};
    param_int_value number{1, 0, 50};
    char* choice_texts[4] = {nullptr, nullptr, nullptr, nullptr};
    param_choice_value choice{0, choice_texts};
    param_item text_item{const_cast<char*>("Name"), nullptr, PARAM_KIND_TEXT,
                         const_cast<char*>("name"), &text,   nullptr};
    param_item int_item{const_cast<char*>("Count"), nullptr, PARAM_KIND_INT,
                        const_cast<char*>("count"), &number, nullptr};
    param_item choice_item{const_cast<char*>("Kind"), nullptr, PARAM_KIND_CHOICE,
                           const_cast<char*>("kind"), &choice, nullptr};
    Items() {
        choice_texts[0] = const_cast<char*>("line");
        choice_texts[1] = const_cast<char*>("arc");
        choice_texts[2] = const_cast<char*>("spline");
    }
    ~Items() { std::free(text.text); }
};

param_table table_of(param_item** items, std::int32_t locked = 0) {
    return param_table{const_cast<char*>("Test menu"), nullptr, nullptr, items, locked, nullptr};
}

TEST_F(MenuTest, ChooseAnItemAndTypeANumber) {
    Items items;
    param_item* list[] = {&items.text_item, &items.int_item, nullptr};
    param_table table = table_of(list);
    // Line 2 is the last line: taking its value accepts the menu.
    EXPECT_EQ(run(&table, "2\r42\r"), KEY_ACCEPT);
    EXPECT_EQ(items.number.value, 42);
    const std::string shown = seen();
    EXPECT_NE(shown.find("Test menu"), std::string::npos);
    EXPECT_NE(shown.find("  2  Count: 1"), std::string::npos);
    EXPECT_NE(shown.find("Line (1-2): 2"), std::string::npos);
    EXPECT_NE(shown.find("Count [1]: 42"), std::string::npos);
}

TEST_F(MenuTest, WrongAnswersAreAskedAgain) {
    Items items;
    param_item* list[] = {&items.int_item, &items.text_item, nullptr};
    param_table table = table_of(list);
    // Not a number, a number outside 1..2, then the count: a syntax error and a value out of
    // range before 7 is taken; an empty answer keeps the name (and, on the last line, accepts).
    EXPECT_EQ(run(&table, "x\r9\r1\rabc\r99\r7\r2\r\r"), KEY_ACCEPT);
    EXPECT_EQ(items.number.value, 7);
    EXPECT_EQ(items.text.text, nullptr);
    const std::string shown = seen();
    for (const char* said : {"That is not a number.", "Type a number from 1 to 2.",
                             "That is not a valid value.", "The value is outside its range."})
        EXPECT_NE(shown.find(said), std::string::npos) << said;
}

TEST_F(MenuTest, ASingleItemIsEditedWithoutANumber) {
    Items items;
    param_item* list[] = {&items.int_item, nullptr};
    param_table table = table_of(list);
    EXPECT_EQ(run(&table, "5\r"), KEY_ACCEPT);
    EXPECT_EQ(items.number.value, 5);
    EXPECT_EQ(seen().find("Line ("), std::string::npos);
}

TEST_F(MenuTest, QuitDoesNotLeaveALockedTable) {
    Items items;
    param_item* list[] = {&items.int_item, &items.text_item, nullptr};
    param_table locked = table_of(list, 1);
    EXPECT_EQ(run(&locked, "\x18\x03"), KEY_CANCEL);  // quit is refused, cancel leaves
    const std::string shown = seen();
    std::size_t drawn = 0;
    for (std::size_t at = shown.find("Test menu"); at != std::string::npos;
         at = shown.find("Test menu", at + 1))
        ++drawn;
    EXPECT_EQ(drawn, 2u) << "the menu is drawn again after the refused quit";
    testing::internal::CaptureStdout();
    seen_taken = false;
    param_table open = table_of(list, 0);
    EXPECT_EQ(run(&open, "\x18"), KEY_QUIT);
}

TEST_F(MenuTest, HelpKeysShowTheLinesAndThePromptStays) {
    Items items;
    char** help = nullptr;
    text_list_append(&help, "How many there are.");
    items.int_item.help = help;
    param_item* list[] = {&items.int_item, nullptr};
    param_table table = table_of(list);
    // Ctrl-G shows the item's help until Enter; Ctrl-K finds no menu help; then 6 is typed.
    EXPECT_EQ(run(&table,
                  "\x07\r\x0b"
                  "6\r"),
              KEY_ACCEPT);
    EXPECT_EQ(items.number.value, 6);
    const std::string shown = seen();
    EXPECT_NE(shown.find("  How many there are."), std::string::npos);
    EXPECT_NE(shown.find("This menu has no help."), std::string::npos);
    EXPECT_NE(shown.find("Count [1]: 6"), std::string::npos) << "the prompt comes back";
    text_list_free(&help);
}

TEST_F(MenuTest, TypingPastTheMaximumLengthIsRefused) {
    Items items;
    param_item* list[] = {&items.text_item, nullptr};
    param_table table = table_of(list);
    EXPECT_EQ(run(&table, "abcd\r"), KEY_ACCEPT);
    EXPECT_STREQ(items.text.text, "abc");
    EXPECT_NE(seen().find("The field is full."), std::string::npos);
}

TEST_F(MenuTest, ASingleChoiceIsPickedFromANumberedList) {
    Items items;
    param_item* list[] = {&items.choice_item, nullptr};
    param_table table = table_of(list);
    // The pick leaves the picker (-26 in the menu, which then repeats); quit in the picker
    // leaves the menu.
    EXPECT_EQ(run(&table, "3\r\x18"), RESULT_QUIT);
    EXPECT_EQ(items.choice.index, 2);
    const std::string shown = seen();
    EXPECT_NE(shown.find("  3   spline"), std::string::npos);
}

TEST_F(MenuTest, AKeyLessTerminalFallsBackToLineMode) {
    // Regression: a menu on terminal type 4 (full screen without key input) read no key and
    // never ended; it now switches to line mode and reads the typed lines.
    Items items;
    param_item* list[] = {&items.int_item, nullptr};
    param_table table = table_of(list);
    terminal_type_set(4);
    testing::internal::CaptureStderr();
    console_kinds_start(4);
    EXPECT_EQ(ui_class_menu()->kind, WINDOW_KIND_SCREEN);
    EXPECT_EQ(run(&table, "9\r"), KEY_ACCEPT);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(items.number.value, 9);
    EXPECT_EQ(terminal_type(), 5);
    EXPECT_EQ(ui_class_menu()->kind, WINDOW_KIND_LINES);
    EXPECT_NE(seen().find("line by line"), std::string::npos);
}

std::vector<std::string>& row_calls() {
    static std::vector<std::string> calls;
    return calls;
}
std::int32_t row_seen(const char* name, char** value) {
    row_calls().push_back(std::string(name) + "=" + (*value ? *value : "(none)"));
    return 0;
}

// A record list of two rows (first.mdl: one, second.mdl: two) whose row table edits the row's
// value; what the editors leave in it is freed at the end.
struct RecordRows {
    param_text_value row_text{nullptr, 0};
    param_item row_item{const_cast<char*>("Title"),     nullptr,   PARAM_KIND_TEXT,
                        const_cast<char*>("row_value"), &row_text, nullptr};
    param_item* row_items[2] = {&row_item, nullptr};
    param_table row_table{nullptr, nullptr, nullptr, row_items, 0, nullptr};
    char** names = nullptr;
    char** values = nullptr;
    RecordRows() {
        for (const char* text : {"first.mdl", "second.mdl"}) text_list_append(&names, text);
        for (const char* text : {"one", "two"}) text_list_append(&values, text);
    }
    ~RecordRows() {
        std::free(row_table.subtitle);
        std::free(row_text.text);
        text_list_free(&names);
        text_list_free(&values);
    }
};

TEST_F(MenuTest, RecordListRowsAreEditedThroughTheRowTable) {
    RecordRows rows;
    fixture::keys("2\rnew\r\x01");
    row_calls().clear();
    EXPECT_EQ(record_list_edit_lines("Outputs", "Model", "Output", rows.names, &rows.values,
                                     &rows.row_table, row_seen),
              KEY_ACCEPT);
    ASSERT_EQ(text_list_count(rows.values), 2);
    EXPECT_STREQ(rows.values[0], "one");
    EXPECT_STREQ(rows.values[1], "new");
    EXPECT_EQ(row_calls(), (std::vector<std::string>{"second.mdl=new"}));
    EXPECT_STREQ(rows.row_table.subtitle, "second.mdl");
    EXPECT_NE(seen().find("Title [two]: new"), std::string::npos) << "the row's value is offered";
}

TEST_F(MenuTest, MultiChoiceRangesAllAndNone) {
    char** choices = nullptr;
    for (const char* text : {"a", "b", "c"}) text_list_append(&choices, text);
    std::int32_t* selection = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t)));
    selection[0] = -1;
    // Ctrl-T asks for a range, 1-2 chooses a and b, line 3 adds c, line 5 (none) empties the
    // selection, line 4 (all) takes every choice, line 2 removes b; Ctrl-A accepts.
    fixture::keys(
        "\x14"
        "1-2\r3\r5\r4\r2\r\x01");
    EXPECT_EQ(choice_list_edit_lines("Letters:", choices, &selection, 0), KEY_ACCEPT);
    EXPECT_EQ(selection[0], 0);
    EXPECT_EQ(selection[1], 2);
    EXPECT_EQ(selection[2], -1);
    const std::string shown = seen();
    EXPECT_NE(shown.find("Letters\n"), std::string::npos) << "the title loses its punctuation";
    EXPECT_NE(shown.find(PICKER_ALL_TEXT), std::string::npos);
    std::free(selection);
    text_list_free(&choices);
}

// The end of the console input inside a list or pick editor unwinds through it: whatever the
// editor held is freed on the way (LeakSanitizer ran over `printf '3\n' | mddxf`, '3\n1\n1\n'
// and '6\n4\n' and found the row values, a row's edited value and a pick's selection).
TEST_F(MenuTest, EndOfInputInAnEditorLeavesNothingHeld) {
    RecordRows rows;
    char** const names = rows.names;
    char*** const values = &rows.values;
    param_table* const row_table = &rows.row_table;
    char** choices = nullptr;
    for (const char* text : {"a", "b", "c"}) text_list_append(&choices, text);
    std::int32_t* selection = static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t)));
    selection[0] = -1;
    std::int32_t index = 0;
    window_list windows{};
    struct Case {
        const char* what;
        std::int32_t terminal_type;  // 5 line mode, 1 full screen
        const char* keys;            // the input ends after them
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"the rows of a record list", 5, "",
         [&] { record_list_edit_lines("Outputs", "", "", names, values, row_table, nullptr); }},
        {"a row's menu", 5, "2\r",
         [&] { record_list_edit_lines("Outputs", "", "", names, values, row_table, nullptr); }},
        {"a row's value being typed", 5, "2\rne",
         [&] { record_list_edit_lines("Outputs", "", "", names, values, row_table, nullptr); }},
        {"a pick from a list", 5, "", [&] { choice_pick_lines("Kind", choices, &index); }},
        {"a choice of several", 5, "1\r",
         [&] { choice_list_edit_lines("Letters", choices, &selection, 0); }},
        {"a range being typed", 5,
         "\x14"
         "1-",
         [&] { choice_list_edit_lines("Letters", choices, &selection, 0); }},
        {"the generated menus: conversion, solid output", 5, "6\r4\r",
         [&] { menu_run(param_root_table(), nullptr, &windows); }},
        {"a full-screen record list", 1, "",
         [&] { record_list_edit_screen("Outputs", "", "", names, values, row_table, nullptr); }},
        {"a full-screen pick", 1, "", [&] { choice_pick_screen("Kind", choices, &index); }},
        {"a full-screen range menu", 1, "\x14",
         [&] { choice_list_edit_screen("Letters", choices, &selection, 0); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();  // the full-screen notices and the error's report
        terminal_type_set(c.terminal_type);
        console_kinds_start(c.terminal_type);
        key_decoders_reset();
        fixture::keys(c.keys);
        const bool finished = guard_jump(c.edit);
        window_list_release(&windows);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(finished) << c.what << ": the input's end unwinds";
        EXPECT_EQ(testsupport::leak_check_now(), 0) << c.what;  // the report precedes
    }
    std::free(selection);
    text_list_free(&choices);
}

TEST(Picker, RangesToggleLinesAndStopWhenFull) {
    picker_state picker = picker_make(6, 0, nullptr);
    EXPECT_TRUE(picker.all_none);
    EXPECT_EQ(picker.line_count, 8);
    EXPECT_EQ(range_text_apply(&picker, "3-5, 2"), 0);
    EXPECT_EQ(picker.selection, (std::vector<std::int32_t>{2, 3, 4, 1}));
    EXPECT_EQ(range_text_apply(&picker, "3-5, 2"), 0);
    EXPECT_TRUE(picker.selection.empty()) << "the same range again removes them";

    picker_state limited = picker_make(6, 2, nullptr);
    EXPECT_FALSE(limited.all_none) << "a maximum below the count shows no all and none lines";
    EXPECT_EQ(range_text_apply(&limited, "1-4"), 1);
    EXPECT_EQ(limited.selection, (std::vector<std::int32_t>{0, 1}));

    picker_state single = picker_make(3, -1, nullptr);
    EXPECT_EQ(picker_act(&single, 1), 2) << "a single choice ends the picker";
    EXPECT_EQ(single.selection, (std::vector<std::int32_t>{1}));
}

TEST(Picker, NumbersAreChecked) {
    fixture::routed().clear();
    output_route_observer_set(fixture::route_keep);
    std::int32_t number = 0;
    EXPECT_EQ(number_check(" 12 ", &number, 1, 20), 0);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(number_check("12a", &number, 1, 20), 1);
    EXPECT_EQ(number_check("", &number, 1, 20), 1);
    EXPECT_EQ(number_check("-3", &number, 1, 20), 1);
    EXPECT_EQ(number_check("21", &number, 1, 20), 1);
    EXPECT_EQ(fixture::routed().size(), 4u);
    output_route_observer_set(nullptr);
}

TEST_F(MenuTest, FullScreenFieldRefusesTypingPastItsLength) {
    Items items;
    param_item* list[] = {&items.text_item, nullptr};
    param_table table = table_of(list);
    edit_on_screen(&items.text_item, &table, "abcd\r");
    EXPECT_STREQ(items.text.text, "abc");
}

}  // namespace

namespace {

TEST_F(MenuTest, FullScreenParseErrorPutsTheCursorThere) {
    Items items;
    items.number.maximum = 500;
    param_item* list[] = {&items.int_item, nullptr};
    param_table table = table_of(list);
    // The field shows "1" with the cursor at its start: 1 overwrites it, 2 and x are added;
    // "12x" fails at offset 2 and the cursor stands on the x, so that 3 replaces it.
    EXPECT_EQ(edit_on_screen(&items.int_item, &table, "12x\r3\r"), KEY_SELECT);
    EXPECT_EQ(items.number.value, 123);
    EXPECT_EQ(fixture::script(), "");
}

}  // namespace
