// Menu item editors and list pickers, line mode and full screen. Both modes share the picker
// state (picker_make, picker_act, range_text_apply) and the value parsing of params.cpp; the
// line mode prompts and reads whole answers, the full-screen kind edits a field in place.
#include "export/params/item_editors.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"
#include "export/params/menu.h"
#include "export/params/param_names.h"
#include "export/params/xutil.h"

// Prompts and line formats of the line mode.
static constexpr const char* VALUE_PROMPT_FORMAT = "%s [%s]: ";
// List elements are numbered from 1 for the user. The bracketed form shows the text that an empty
// answer keeps; the form after it, without brackets, asks for a new element past the end.
static constexpr const char* ELEMENT_PROMPT_FORMAT = "%s %d [%s]: ";
static constexpr const char* ELEMENT_NEW_PROMPT_FORMAT = "%s %d: ";
static constexpr const char* PICKER_TITLE_FORMAT = "%s\n";
static constexpr const char* PICKER_LINE_FORMAT = "%3d %c %s\n";
static constexpr const char* PICKER_PROMPT = "Line number: ";
// One record row takes five output lines: number with caption and name, the row text, the value,
// and two blank lines. record_list_edit divides the screen height by 5 to get its page, so the two
// must change together.
static constexpr const char* ROW_LINE_FORMAT = "%3d  %s %s\n     %s\n     %s\n\n\n";
static constexpr char CHOSEN_MARK = '*';
static constexpr char LEFT_MARKER[2] = {'[', '<'};   // plain, text hidden on the left
static constexpr char RIGHT_MARKER[2] = {']', '>'};  // plain, text hidden on the right
// A list value is cut into its elements at this control character and not at commas, although
// display_text shows commas to the user.
static constexpr const char* LIST_CUT_SEPARATORS = "\3";

// Results of pickers, sub-menus and actions as an item editor hands them on.
static std::int32_t editor_result(std::int32_t result) {
    if (result == KEY_QUIT) return RESULT_QUIT;
    // Accept and cancel fold into one result here, so a caller that must tell them apart has to
    // look at the key before this step. Other values, such as an action's own result, pass through
    // unchanged.
    if (result == KEY_ACCEPT || result == KEY_CANCEL) return RESULT_LEFT;
    return result;
}

// A null label reads as empty text, so the result can go straight into a %s format or strlen.
static const char* label_of(const param_item* item) {
    return item->label ? item->label : "";
}

// Takes over the heap text that param_value_text returns and frees it, so the callers hold a plain
// string and have no ownership to track.
static std::string value_text(const param_item* item) {
    char* value = param_value_text(item);
    std::string text = value;
    std::free(value);
    return text;
}

// A typed character is appended and echoed, the delete key takes one back; false for any other
// key, which the caller handles.
static bool typing_key_take(std::int32_t code, std::int32_t key_class, std::string* typed) {
    // Key class 1 marks a key that stands for a character; only then may the code be narrowed to
    // char and stored.
    if (key_class == 1) {
        *typed += static_cast<char>(code);
        console_putchar(code);
        return true;
    }
    if (code != KEY_DELETE) return false;
    // With nothing typed the delete key erases nothing on the console, which would eat into the
    // prompt, but it still counts as handled so that it does not end the answer.
    if (!typed->empty()) {
        typed->pop_back();
        console_print("%s", ERASE_TEXT);
    }
    return true;
}

// The keys after which the typed text counts as an answer. Accept is not among them, so a reader
// that also takes accept, such as typed_list_lines, must test for it separately.
static bool key_ends_typing(std::int32_t code) {
    return code == KEY_PAGE_UP || code == KEY_PAGE_DOWN || code == KEY_LIST || code == KEY_SELECT;
}

// ---- Picker state -----------------------------------------------------------------------------

picker_state picker_make(std::int32_t choice_count, std::int32_t maximum,
                         const std::int32_t* selection) {
    picker_state picker;
    picker.choice_count = choice_count;
    // A maximum of 0 means as many as there are choices. The value -1 passes through unchanged and
    // marks a picker for exactly one choice, which picker_act tests first.
    picker.maximum = maximum == 0 ? choice_count : maximum;
    // The all and none lines exist only if everything may be chosen at once. Five choices with
    // maximum 0 give 7 lines; with maximum 3 they give 5.
    picker.all_none = picker.maximum == choice_count;
    picker.line_count = choice_count + (picker.all_none ? 2 : 0);
    // The array ends at -1, and a null pointer counts as an empty selection. Indices outside the
    // choices are dropped, so later code can use each entry as an index without checking; the
    // order of choosing is kept.
    for (const std::int32_t* at = selection; at && *at != -1; ++at)
        if (*at >= 0 && *at < choice_count) picker.selection.push_back(*at);
    return picker;
}

// Toggles one line, counted from 0. The answer is 0 when the line was handled or lies outside the
// list, 1 when the maximum stops another choice, and 2 when a pick-one list has its choice.
std::int32_t picker_act(picker_state* picker, std::int32_t line) {
    if (line < 0 || line >= picker->line_count) return 0;
    // In a pick-one list the new line replaces the old one; choosing the same line again does not
    // take it out.
    if (picker->maximum == -1) {
        picker->selection.assign(1, line);
        return 2;
    }
    if (line >= picker->choice_count) {  // the all line, then the none line
        picker->selection.clear();
        if (line == picker->choice_count)
            for (std::int32_t i = 0; i < picker->choice_count; ++i) picker->selection.push_back(i);
        return 0;
    }
    // A line already chosen is taken out before the maximum is looked at, so a full selection can
    // still be reduced. The entries behind it move up and keep their order.
    for (std::size_t i = 0; i < picker->selection.size(); ++i)
        if (picker->selection[i] == line) {
            picker->selection.erase(picker->selection.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
    if (static_cast<std::int32_t>(picker->selection.size()) >= picker->maximum) return 1;
    picker->selection.push_back(line);
    return 0;
}

std::int32_t range_text_apply(picker_state* picker, const char* text) {
    std::int32_t number = 0, start = 0;
    bool have_number = false, have_start = false;
    for (const char* at = text;; ++at) {
        const char c = *at;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Digits are ignored once the number has reached 1000000, so it stays below 10000000
            // and a long run of digits cannot overflow 32 bits.
            if (number < 1000000) number = number * 10 + (c - '0');
            have_number = true;
        } else if (c == '-' && have_number) {
            // A minus counts only after a number, so "-3" reads as 3. With two of them the later
            // start wins: "2-4-6" covers 4 to 6.
            start = number;
            have_start = true;
            number = 0;
            have_number = false;
        } else if (c == ',' || c == '\0') {
            // A part without a closing number applies nothing, so an empty part and an open range
            // such as "2-" have no effect.
            if (have_number) {
                // A single number is a range from itself to itself. A reversed range such as "5-3"
                // runs the loop zero times.
                const std::int32_t first = have_start ? start : number;
                for (std::int32_t line = first; line <= number; ++line) {
                    // Numbers outside the list are skipped without a message. The all and none
                    // lines count too: with 5 choices they are numbers 6 and 7.
                    if (line < 1 || line > picker->line_count) continue;
                    if (picker_act(picker, line - 1) == 1) {
                        exporter_output_line(DISPLAY_STATUS, PICKER_TOO_MANY);
                        return 1;
                    }
                }
            }
            // Both numbers and both flags start afresh for the part after the comma; a start left
            // over would turn the next single number into a range.
            number = start = 0;
            have_number = have_start = false;
            if (c == '\0') break;
        }
    }
    return 0;
}

// Returns the selection as a new heap array in order of choosing, closed by -1, which the caller
// frees. An empty selection gives an array that holds just the -1.
std::int32_t* picker_selection_array(const picker_state* picker) {
    auto* array = static_cast<std::int32_t*>(
        heap_alloc(sizeof(std::int32_t) * (picker->selection.size() + 1)));
    for (std::size_t i = 0; i < picker->selection.size(); ++i) array[i] = picker->selection[i];
    array[picker->selection.size()] = -1;
    return array;
}

// One flag for each line: -1 if it is not chosen, else its place in the order of choosing. With 5
// choices, both extra lines and the selection {4, 1} there are 7 flags, where flag 4 is 0, flag 1
// is 1 and the rest are -1.
static std::vector<std::int32_t> line_flags_of(const picker_state& picker) {
    std::vector<std::int32_t> flags(static_cast<std::size_t>(picker.line_count), -1);
    for (std::size_t i = 0; i < picker.selection.size(); ++i)
        flags[static_cast<std::size_t>(picker.selection[i])] = static_cast<std::int32_t>(i);
    return flags;
}

// Looks a line up in the selection. The all and none lines are commands and never enter the
// selection, so they are drawn without a mark.
static bool line_chosen(const picker_state& picker, std::int32_t line) {
    for (std::int32_t chosen : picker.selection)
        if (chosen == line) return true;
    return false;
}

// The title without trailing blanks and punctuation.
static std::string picker_title(const char* title) {
    std::string text = title ? title : "";
    // Blanks and punctuation go in any mixture, so "Files: " becomes "Files", and a title made
    // only of them ends up empty. The cast keeps characters above 127 from reaching ispunct as
    // negative values.
    while (!text.empty() &&
           (text.back() == ' ' || std::ispunct(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    return text;
}

// ---- Small line-mode readers ------------------------------------------------------------------

std::int32_t number_check(const char* text, std::int32_t* number, std::int32_t low,
                          std::int32_t high) {
    // Returns 0 and stores the number if the whole text is one number from low to high. Otherwise
    // it shows a message, returns 1 and leaves *number as it was.
    const char* at = text;
    while (*at == ' ') ++at;
    char* stop = nullptr;
    // The wide type keeps a number too large for 32 bits intact until the range check, and strtoll
    // answers with its own limit beyond that, so a very long number is reported as out of range
    // and not as malformed.
    const long long value = std::strtoll(at, &stop, 10);
    while (stop && *stop == ' ') ++stop;
    // The text must begin with a digit after its blanks and may end only in blanks: " 12 " passes,
    // while an empty text, "12a", "+5" and "-5" are refused.
    if (stop == at || !stop || *stop != '\0' || !std::isdigit(static_cast<unsigned char>(*at))) {
        exporter_message(MESSAGE_NOT_A_NUMBER, 0);
        return 1;
    }
    if (value < low || value > high) {
        exporter_message(MESSAGE_NUMBER_OUT_OF_RANGE, 0, low, high);
        return 1;
    }
    *number = static_cast<std::int32_t>(value);
    return 0;
}

// Reads one line of text until select, accept, quit or cancel and returns that key. *text gets a
// text that the caller must free, also after quit or cancel, when it is empty.
std::int32_t text_prompt_read(ui_window*, std::int32_t* code, std::int32_t* key_class,
                              char** text) {
    exporter_message(MESSAGE_CHOICE_RANGE_PROMPT, 0);
    std::string typed;
    for (;;) {
        key_read_lines(code, key_class);
        if (typing_key_take(*code, *key_class, &typed)) continue;
        if (*code == KEY_QUIT || *code == KEY_CANCEL) {
            // An empty text makes range_text_apply toggle nothing, so callers need not look at the
            // key to honour a cancel.
            typed.clear();
            break;
        }
        // Keys that neither type nor end the line are ignored, and the text typed so far stays.
        if (*code == KEY_SELECT || *code == KEY_ACCEPT) break;
    }
    console_print("\n");
    *text = text_copy(typed.c_str());
    return *code;
}

// Asks until the answer is a valid line number or needs none, and returns the key that ended it.
// *line is written only for a valid number, counted from 0, so callers set it to -1 beforehand and
// can tell the cases apart.
std::int32_t list_choose_lines(ui_window*, std::int32_t* code, std::int32_t* key_class,
                               std::int32_t line_count, std::int32_t* line) {
    for (;;) {
        console_print("%s", PICKER_PROMPT);
        std::string typed;
        for (;;) {
            key_read_lines(code, key_class);
            if (!typing_key_take(*code, *key_class, &typed)) break;
        }
        console_print("\n");
        // Only select with some text is read as a number. After another key the typed digits are
        // dropped and the key alone is the answer.
        if (*code != KEY_SELECT || typed.empty()) return *code;
        std::int32_t number = 0;
        // A refused number has already had its message, so the outer loop prompts again with an
        // empty answer.
        if (number_check(typed.c_str(), &number, 1, line_count) == 0) {
            *line = number - 1;
            return *code;
        }
    }
}

// ---- Pickers ----------------------------------------------------------------------------------

namespace {

// What a picker shows and how it reads keys: the line mode or the full-screen kind.
struct PickerView {
    bool screen;
    ui_window* window;  // full screen: the list window
    std::int32_t page;  // lines per page
};

}  // namespace

// Turns a line into its text. The lines past the choices have no entry in the array, so their
// texts come from constants; the line must lie below line_count.
static std::string picker_line_text(char** choices, const picker_state& picker, std::int32_t line) {
    if (line < picker.choice_count) return choices[line];
    return line == picker.choice_count ? PICKER_ALL_TEXT : PICKER_NONE_TEXT;
}

// Draws the page that begins at top. The screen kind puts the title on window row 0 and the
// entries from row 2 on, and highlights the current line; the line mode prints the same entries
// without a highlight.
static void picker_draw(const PickerView& view, const std::string& title, char** choices,
                        const picker_state& picker, std::int32_t top, std::int32_t current) {
    if (view.screen) {
        ui_window_clear(view.window);
        window_put_at(view.window, 0, 1, title.c_str());
        for (std::int32_t row = 0; row < view.page && top + row < picker.line_count; ++row) {
            const std::int32_t line = top + row;
            std::string text = picker_line_text(choices, picker, line);
            char lead[16];
            // Only the first 14 rows get a number, because the line keys reach no further. The
            // number is the place on the page, so it stays the same for a row while the list
            // scrolls.
            if (row < 14)
                std::snprintf(lead, sizeof lead, "%2d %c ", row + 1,
                              line_chosen(picker, line) ? CHOSEN_MARK : ' ');
            else
                std::snprintf(lead, sizeof lead, "   %c ",
                              line_chosen(picker, line) ? CHOSEN_MARK : ' ');
            if (line == current) window_highlight_on(view.window, 0);
            window_put_at(view.window, row + 2, 1, (lead + text).c_str());
            if (line == current) window_highlight_off(view.window, 0);
        }
        window_refresh(view.window);
        return;
    }
    console_print(PICKER_TITLE_FORMAT, title.c_str());
    for (std::int32_t row = 0; row < view.page && top + row < picker.line_count; ++row) {
        const std::int32_t line = top + row;
        std::string text = picker_line_text(choices, picker, line);
        for (char& c : text)
            if (c == PARAM_LIST_SEPARATOR) c = ',';
        // Here the number counts from the start of the list and not of the page, since
        // list_choose_lines accepts a number for any line of the list.
        console_print(PICKER_LINE_FORMAT, line + 1, line_chosen(picker, line) ? CHOSEN_MARK : ' ',
                      text.c_str());
    }
}

// Reads a range text and applies it to the picker.
static void picker_range(const PickerView& view, char** choices, picker_state* picker) {
    if (view.screen) {
        // The range reader works on a heap array, so the selection is copied out and the picker
        // rebuilt from the result. The reader may free the array and put a new one in its place;
        // the holder frees whichever is there at the end.
        heap_owned<std::int32_t> selection(picker_selection_array(picker));
        // The buffer needs an entry for each line, the all and none lines included, because
        // range_select writes that many flags back.
        std::vector<std::int32_t> flags = line_flags_of(*picker);
        range_select_screen(choices, &selection.block, picker->maximum, flags.data());
        *picker = picker_make(picker->choice_count, picker->maximum, selection.block);
        return;
    }
    std::int32_t code = 0, key_class = 0;
    char* text = nullptr;
    text_prompt_read(nullptr, &code, &key_class, &text);
    range_text_apply(picker, text);
    std::free(text);
}

// Draws, reads a key, turns it into a line or a movement, and repeats until the user leaves. It
// returns only quit, cancel or accept, and a pick-one choice ends it as accept. Changes go into
// the picker alone; the caller decides whether to keep them.
static std::int32_t picker_run(const PickerView& view, const char* title_text, char** choices,
                               picker_state* picker) {
    const std::string title = picker_title(title_text);
    const std::int32_t page = view.page > 0 ? view.page : 1;
    std::int32_t current = picker->selection.empty() ? 0 : picker->selection.front();
    std::int32_t top = current - page / 2;
    for (;;) {
        // The lower end is checked before the upper one, so a list shorter than the page starts at
        // 0: 3 lines on a page of 10 give -7 first and then 0.
        if (top > picker->line_count - page) top = picker->line_count - page;
        if (top < 0) top = 0;
        picker_draw(view, title, choices, *picker, top, current);
        std::int32_t code = 0, key_class = 0, line = -1;
        if (view.screen)
            key_read_screen(view.window, nullptr, nullptr, &code, &key_class);
        else
            list_choose_lines(nullptr, &code, &key_class, picker->line_count, &line);
        if (code <= KEY_LINE_1 && code >= KEY_LINE_14) {
            // Line keys count downwards from -101, so code -103 is the third row of the page,
            // which is line top + 2.
            line = top + (-code - 101);
            // The row must lie both inside the list and on the visible page; otherwise a key could
            // choose a line that the user does not see.
            if (line >= picker->line_count || -code - 101 >= page) {
                exporter_output_line(DISPLAY_STATUS, PICKER_OUT_OF_RANGE);
                continue;
            }
            code = KEY_SELECT;
        } else if (code == KEY_SELECT && line < 0) {
            // On the screen, select without a line key means the highlighted line. In line mode it
            // means an empty answer, so the line stays -1 and the list is merely shown again.
            line = view.screen ? current : -1;
        }
        switch (code) {
            case KEY_PAGE_UP:
                // The current line moves along with the page, so the highlight keeps its row
                // unless the checks after the switch have to correct it.
                top -= page;
                current -= page;
                break;
            case KEY_PAGE_DOWN:
                top += page;
                current += page;
                break;
            case KEY_FIRST:
                top = current = 0;
                break;
            case KEY_LAST:
                current = picker->line_count - 1;
                top = current - page + 1;
                break;
            case KEY_DOWN:
            case KEY_NEXT:
                ++current;
                break;
            case KEY_UP:
            case KEY_PREVIOUS:
                --current;
                break;
            case KEY_LIST:
                picker_range(view, choices, picker);
                break;
            case KEY_QUIT:
            case KEY_CANCEL:
            case KEY_ACCEPT:
                return code;
            case KEY_SELECT:
                if (line < 0) break;
                current = line;
                {
                    const std::int32_t acted = picker_act(picker, line);
                    // A pick-one list is finished with its first choice, so the caller gets accept
                    // without the user pressing it.
                    if (acted == 2) return KEY_ACCEPT;
                    if (acted == 1) exporter_output_line(DISPLAY_STATUS, PICKER_TOO_MANY);
                }
                break;
            default:
                break;
        }
        // First the current line is brought into the list, then the page is moved just far enough
        // to show it. In the other order the page could follow a line that does not exist.
        if (current >= picker->line_count) current = picker->line_count - 1;
        if (current < 0) current = 0;
        if (current < top) top = current;
        if (current >= top + page) top = current - page + 1;
    }
}

// Runs a picker on a private copy of the selection. *selection must be a heap array closed by -1,
// because it is freed and replaced when the result is kept.
static std::int32_t choice_list_edit(bool screen, const char* title, char** choices,
                                     std::int32_t** selection, std::int32_t maximum) {
    const std::int32_t count = text_list_count(choices);
    // An empty list shows a message and counts as cancelled, so the caller's selection stays as it
    // is.
    if (count == 0) {
        exporter_message(MESSAGE_NOTHING_TO_CHOOSE, 0);
        return KEY_CANCEL;
    }
    picker_state picker = picker_make(count, maximum, selection ? *selection : nullptr);
    const ui_window_holder list_window(screen ? ui_window_new(ui_class_list()) : nullptr);
    // Rows are kept back for the title and the lines around the list: 24 screen rows give a page
    // of 18 entries on the full screen and 19 in line mode.
    const PickerView view{screen, list_window.window, screen_rows() - (screen ? 6 : 5)};
    if (screen) ui_window_open(view.window, 0, 0, 0, 0);
    const std::int32_t result = picker_run(view, title, choices, &picker);
    // Quit keeps the selection just as accept does; only cancel leaves the caller's array
    // untouched.
    if (result != KEY_CANCEL) {  // accepted or left: the selection stands
        std::free(*selection);
        *selection = picker_selection_array(&picker);
    }
    return result;
}

std::int32_t choice_list_edit_lines(const char* title, char** choices, std::int32_t** selection,
                                    std::int32_t maximum) {
    return choice_list_edit(false, title, choices, selection, maximum);
}

std::int32_t choice_list_edit_screen(const char* title, char** choices, std::int32_t** selection,
                                     std::int32_t maximum) {
    return choice_list_edit(true, title, choices, selection, maximum);
}

// Picks one choice by wrapping the index in a selection array of one entry plus the end mark and
// running the list picker with maximum -1.
static std::int32_t choice_pick(bool screen, const char* title, char** choices,
                                std::int32_t* index) {
    heap_owned<std::int32_t> selection(
        static_cast<std::int32_t*>(heap_alloc(sizeof(std::int32_t) * 2)));
    selection.block[0] = *index;
    selection.block[1] = -1;
    const std::int32_t result = choice_list_edit(screen, title, choices, &selection.block, -1);
    // An empty selection leaves the index alone. That happens if the old index was outside the
    // choices and the user left without choosing.
    if (selection.block[0] != -1) *index = selection.block[0];
    return result;
}

std::int32_t choice_pick_lines(const char* title, char** choices, std::int32_t* index) {
    return choice_pick(false, title, choices, index);
}

std::int32_t choice_pick_screen(const char* title, char** choices, std::int32_t* index) {
    return choice_pick(true, title, choices, index);
}

// Reads a range and toggles its lines; the flags follow the new selection.
static void range_select(bool screen, char** choices, std::int32_t** selection,
                         std::int32_t maximum, std::int32_t* line_flags) {
    // Works on a picker built from the caller's array, so nothing the caller holds changes until
    // the text has been read and applied.
    picker_state picker = picker_make(text_list_count(choices), maximum, *selection);
    std::string text;
    if (screen) {
        // A one-item menu titled by message 32659 whose item, labelled by message 32643, holds
        // the text.
        std::int32_t bits = 0;
        // The table and its item only point to these two texts, so the holders have to outlive the
        // menu run below.
        const heap_owned<char> title(exporter_message_text(MESSAGE_CHOOSE_BY_RANGE, &bits));
        const heap_owned<char> label(exporter_message_text(MESSAGE_CHOICE_RANGE_PROMPT, &bits));
        struct TypedText {  // the item's value, freed also when an error unwinds
            param_text_value value{nullptr, 0};
            ~TypedText() { std::free(value.text); }
        } typed;
        param_item item{label.block, nullptr, PARAM_KIND_TEXT, nullptr, &typed.value, nullptr};
        // The menu code takes a list of items closed by null, hence the second entry.
        param_item* items[2] = {&item, nullptr};
        param_table table{title.block, nullptr, nullptr, items, 0, nullptr};
        // Applied without the root rule: a table that lives here must never become the root.
        (void)param_table_apply_callbacks(&table, nullptr);  // its one item has no callback
        const std::int32_t result = exporter_params_apply(PARAM_CODE_MENU_RUN, &table, nullptr);
        // Cancelling returns before anything is written, so both the selection and the flags stay
        // as they were.
        if (result == KEY_CANCEL) return;
        // The text is still null if the user entered nothing; the range is then empty and toggles
        // no line.
        if (typed.value.text) text = typed.value.text;
    } else {
        std::int32_t code = 0, key_class = 0;
        char* typed = nullptr;
        text_prompt_read(nullptr, &code, &key_class, &typed);
        text = typed;
        std::free(typed);
    }
    // The answer can be ignored: if the maximum was reached, the message has been shown and the
    // lines toggled before it are kept.
    range_text_apply(&picker, text.c_str());
    std::free(*selection);
    *selection = picker_selection_array(&picker);
    const std::vector<std::int32_t> flags = line_flags_of(picker);
    // A null flag pointer means that the caller wants no flags. Otherwise its buffer must hold an
    // entry for each choice, and two more if the picker has the all and none lines.
    for (std::size_t i = 0; line_flags && i < flags.size(); ++i) line_flags[i] = flags[i];
}

void range_select_lines(char** choices, std::int32_t** selection, std::int32_t maximum,
                        std::int32_t* line_flags) {
    range_select(false, choices, selection, maximum, line_flags);
}

void range_select_screen(char** choices, std::int32_t** selection, std::int32_t maximum,
                         std::int32_t* line_flags) {
    range_select(true, choices, selection, maximum, line_flags);
}

// ---- Record lists -----------------------------------------------------------------------------

// One chosen row: its name becomes the row table's subtitle, its value is offered in the row
// table's value item (line mode), the row table's menu runs, and unless it was cancelled the
// row gets the value the menu left (the table callback's, else the value item's) and the row
// operation sees it.
static void record_row_edit(bool screen, const char* row_name, char** value, param_table* row_table,
                            param_row_fn row_operation) {
    // The table owns its subtitle, so the text of the row edited before is freed and a copy of
    // this row's name takes its place.
    std::free(row_table->subtitle);
    row_table->subtitle = text_copy(row_name);
    // The value item is found by its name and may be absent; the row then depends on what the menu
    // itself leaves in edited.
    param_item* value_item = param_item_find(row_table, PARAM_ROW_VALUE);
    if (!screen && value_item) {
        std::int32_t position = 0;
        // A value that does not parse leaves the item as it was, and the editor shows that.
        (void)param_value_parse(*value ? *value : "", value_item, &position);
    }
    heap_owned<char> edited;
    // Cancel returns before the row's value is touched, and the holder frees whatever the menu had
    // left.
    if (exporter_params_apply(PARAM_CODE_MENU_RUN, row_table, &edited.block) == KEY_CANCEL) return;
    // A text left by the menu goes before the value item. If there is neither, the row ends up
    // with no value at all.
    if (!edited.block && value_item) edited.block = param_value_text(value_item);
    std::free(*value);
    *value = edited.release();
    // The operation runs after the new value is in place and gets the address of the value, so it
    // can also replace it.
    if (row_operation) row_operation(row_name, value);
}

// Shows rows of names and values and edits a chosen row through the row table's menu. Values are
// edited as copies and written back at the end whichever key leaves the list, cancel included; a
// cancel inside a row's own menu protects just that row.
static std::int32_t record_list_edit(bool screen, const char* title, const char* row_caption,
                                     const char* row_text, char** row_names, char*** row_values,
                                     param_table* row_table, param_row_fn row_operation) {
    const std::int32_t rows = text_list_count(row_names);
    if (rows == 0) {
        exporter_message(MESSAGE_NOTHING_TO_CHOOSE, 0);
        return KEY_CANCEL;
    }
    // Row values as they are edited; a row without a value has none (null).
    std::vector<heap_owned<char>> values(static_cast<std::size_t>(rows));
    // The stored list may be shorter than the list of names; the rows past its end begin without a
    // value.
    const std::int32_t stored = text_list_count(*row_values);
    for (std::int32_t i = 0; i < rows && i < stored; ++i)
        values[i].block = text_copy((*row_values)[i]);
    // Each row takes five lines, so 24 screen rows hold 3 rows on the full screen, (24 - 5) / 5,
    // and 4 in line mode, (24 - 4) / 5.
    const std::int32_t page = screen ? (screen_rows() - 5) / 5 : (screen_rows() - 4) / 5;
    std::int32_t top = 0, current = 0;
    std::int32_t result = 0;
    const ui_window_holder list_window(screen ? ui_window_new(ui_class_list()) : nullptr);
    ui_window* window = list_window.window;
    if (screen) ui_window_open(window, 0, 0, 0, 0);
    for (;;) {
        if (screen)
            ui_window_clear(window);
        else
            console_print(PICKER_TITLE_FORMAT, picker_title(title).c_str());
        for (std::int32_t r = top; r < top + page && r < rows; ++r) {
            // The placeholder stands only for a missing value; a value that is an empty text is
            // shown as empty.
            const char* value = values[r].block ? values[r].block : ROW_NO_VALUE;
            if (screen) {
                // The first row of the page has its name on window row 2 and its value on row 3,
                // the second has them on rows 7 and 8, and so on.
                window_put_at(window, (r - top) * 5 + 2, 1, row_names[r]);
                window_put_at(window, (r - top) * 5 + 3, 1, value);
            } else {
                console_print(ROW_LINE_FORMAT, r + 1, row_caption ? row_caption : "", row_names[r],
                              row_text ? row_text : "", value);
            }
        }
        std::int32_t code = 0, key_class = 0, line = -1;
        if (screen)
            key_read_screen(window, nullptr, nullptr, &code, &key_class);
        else
            list_choose_lines(nullptr, &code, &key_class, rows, &line);
        if (code <= KEY_LINE_1 && code >= KEY_LINE_14) {
            line = top + (-code - 101);
            // A line key past the last row becomes 0 and not select, so the message appears and no
            // row is opened.
            code = line < rows ? KEY_SELECT : 0;
            if (code == 0) exporter_output_line(DISPLAY_STATUS, PICKER_OUT_OF_RANGE);
        } else if (code == KEY_SELECT && line < 0 && screen) {
            // Only the full screen has a highlighted row to fall back on. In line mode select
            // without a number leaves the line at -1, and no row is opened.
            line = current;
        }
        if (code == KEY_QUIT || code == KEY_CANCEL || code == KEY_ACCEPT) {
            result = code;
            break;
        }
        if (code == KEY_PAGE_UP) top -= page;
        if (code == KEY_PAGE_DOWN) top += page;
        if (code == KEY_FIRST) top = current = 0;
        if (code == KEY_LAST) top = rows - page;
        if (code == KEY_DOWN || code == KEY_NEXT) ++current;
        if (code == KEY_UP || code == KEY_PREVIOUS) --current;
        if (code == KEY_SELECT && line >= 0 && line < rows) {
            current = line;
            // Without a row table there is nothing to edit, and choosing a row only makes it the
            // current one.
            if (row_table)
                record_row_edit(screen, row_names[line], &values[line].block, row_table,
                                row_operation);
        }
        if (current >= rows) current = rows - 1;
        if (current < 0) current = 0;
        if (current < top) top = current;
        if (current >= top + page) top = current - page + 1;
        if (top > rows - page) top = rows - page;
        if (top < 0) top = 0;
    }
    // Store the values back: a row without a value keeps an empty text.
    bool any = false;
    // If no row has a value, the stored list is left exactly as it was, so that looking through
    // the rows does not create a list of empty texts.
    for (const heap_owned<char>& value : values) any = any || value.block;
    if (any) {
        text_list_free(row_values);
        *row_values = nullptr;
        // One text is appended for each row, empty where there is no value, because values and
        // names belong together by position: without the empty text, the value of row 3 would
        // slide to row 2.
        for (const heap_owned<char>& value : values)
            text_list_append(row_values, value.block ? value.block : "");
    }
    return result;
}

std::int32_t record_list_edit_lines(const char* title, const char* row_caption,
                                    const char* row_text, char** row_names, char*** row_values,
                                    param_table* row_table, param_row_fn row_operation) {
    return record_list_edit(false, title, row_caption, row_text, row_names, row_values, row_table,
                            row_operation);
}

std::int32_t record_list_edit_screen(const char* title, const char* row_caption,
                                     const char* row_text, char** row_names, char*** row_values,
                                     param_table* row_table, param_row_fn row_operation) {
    return record_list_edit(true, title, row_caption, row_text, row_names, row_values, row_table,
                            row_operation);
}

// ---- Line-mode item editing -------------------------------------------------------------------

// Shows the item's help, or the menu's, or says there is none.
static void help_for(std::int32_t code, const param_item* item, char** menu_help) {
    // Just one of the help keys asks for the item's help; any other code that reaches this point
    // shows the help of the menu.
    if (code == KEY_HELP_ITEM) {
        if (!item->help)
            exporter_message(MESSAGE_LINE_WITHOUT_HELP, 0);
        else
            help_show(item->help);
    } else {
        if (!menu_help)
            exporter_message(MESSAGE_MENU_WITHOUT_HELP, 0);
        else
            help_show(menu_help);
    }
}

// Typing one answer: printable keys are appended and echoed, the delete key takes one back, the
// help keys show help and prompt again. Returns the key that ended the answer.
static std::int32_t answer_read(const std::string& prompt, const param_item* item, char** menu_help,
                                std::int32_t max_length, std::string* typed) {
    console_print("%s", prompt.c_str());
    for (;;) {
        std::int32_t code = 0, key_class = 0;
        key_read_lines(&code, &key_class);
        // The limit is checked before the key is taken, and a maximum of 0 means no limit. The
        // delete key is not in class 1, so it still works when the field is full.
        if (key_class == 1 && max_length > 0 &&
            static_cast<std::int32_t>(typed->size()) >= max_length) {
            exporter_message(MESSAGE_FIELD_FULL, 0);
            // The message has broken up the input line, so the prompt and the text typed so far
            // are printed again; the key itself is dropped.
            console_print("%s%s", prompt.c_str(), typed->c_str());
            continue;
        }
        if (typing_key_take(code, key_class, typed)) continue;
        // Class 6 holds the help keys. Showing help does not end the answer, and the typed text is
        // kept.
        if (key_class == 6) {
            console_print("\n");
            help_for(code, item, menu_help);
            console_print("%s%s", prompt.c_str(), typed->c_str());
            continue;
        }
        console_print("\n");
        // Cancel and quit come back this way too, with the typed text still filled in, so the
        // caller has to check the key before it uses the text.
        return code;
    }
}

// Each separator becomes exactly one comma, so the shown text is as long as the stored one and a
// cursor position holds for both. field_draw depends on that.
static std::string display_text(std::string text) {
    for (char& c : text)
        if (c == PARAM_LIST_SEPARATOR) c = ',';
    return text;
}

// The message that says why the parser refused a typed value (its answer, 1 to 4).
static std::int32_t refusal_message(std::int32_t parsed) {
    switch (parsed) {
        case PARAM_PARSE_RANGE:
            return MESSAGE_VALUE_OUT_OF_RANGE;
        case PARAM_PARSE_AMBIGUOUS:
            return MESSAGE_VALUE_AMBIGUOUS;
        case PARAM_PARSE_TOO_MANY:
            return MESSAGE_VALUE_TOO_MANY;
        // Whatever refusal has no message of its own is reported as a value that is not valid.
        default:
            return MESSAGE_VALUE_NOT_VALID;
    }
}

// A typed value for kinds 1, 3, 4 and 9.
static std::int32_t typed_value_lines(param_item* item, char** menu_help) {
    // Only texts have a length limit while typing. For the other kinds 0 switches it off and the
    // parser judges the value.
    const std::int32_t max_length = item->kind == PARAM_KIND_TEXT && item->value
                                        ? static_cast<param_text_value*>(item->value)->max_length
                                        : 0;
    for (;;) {
        // snprintf cuts a long value to fit the buffer. That shortens only the prompt, not the
        // stored value.
        char prompt[512];
        std::snprintf(prompt, sizeof prompt, VALUE_PROMPT_FORMAT, label_of(item),
                      display_text(value_text(item)).c_str());
        std::string typed;
        const std::int32_t code = answer_read(prompt, item, menu_help, max_length, &typed);
        if (!key_ends_typing(code)) return code;  // leaves without storing what was typed
        // An empty answer keeps the value shown in brackets, so select alone steps past an item
        // without changing it.
        if (typed.empty()) return code;
        std::int32_t position = 0;
        const std::int32_t parsed = param_value_parse(typed.c_str(), item, &position);
        if (parsed == 0) return code;
        // After a refusal the loop prompts again with the value the item now holds; the refused
        // text has to be typed anew.
        exporter_message(refusal_message(parsed), 0);
    }
}

// A list (kind 2), element by element.
static std::int32_t typed_list_lines(param_item* item, char** menu_help) {
    auto* list = static_cast<param_list_value*>(item->value);
    char* value = param_value_text(item);
    char** cut = text_split(LIST_CUT_SEPARATORS, value);
    std::free(value);
    std::vector<std::string> elements;
    // The elements are copied into a private list, so that leaving the editor early drops the
    // changes and the item keeps its old list.
    for (std::int32_t i = 0; cut && cut[i]; ++i) elements.emplace_back(cut[i]);
    text_list_free(&cut);
    std::size_t index = 0;
    // Offers the elements in turn and then an empty one. For "a" and "b" the prompts are 1 [a], 2
    // [b] and 3; typing "c" at 3 adds it and leads to prompt 4, while an empty answer at 3 ends
    // the list and stores it.
    for (;;) {
        char prompt[512];
        if (index < elements.size())
            std::snprintf(prompt, sizeof prompt, ELEMENT_PROMPT_FORMAT, label_of(item),
                          static_cast<int>(index + 1), elements[index].c_str());
        else
            std::snprintf(prompt, sizeof prompt, ELEMENT_NEW_PROMPT_FORMAT, label_of(item),
                          static_cast<int>(index + 1));
        std::string typed;
        const std::int32_t code =
            answer_read(prompt, item, menu_help, list ? list->max_element_length : 0, &typed);
        if (!key_ends_typing(code) && code != KEY_ACCEPT) return code;  // the list is dropped
        // A typed text replaces the current element or extends the list; an empty answer leaves
        // the current element as it is.
        if (!typed.empty()) {
            if (index < elements.size())
                elements[index] = typed;
            else
                elements.push_back(typed);
        }
        // Accept stores the list; so does an empty answer after the last element, which
        // otherwise would only offer the next empty element again.
        if (code == KEY_ACCEPT || (typed.empty() && index >= elements.size())) {
            // An item without a value cell has nowhere to store the elements, so the answers are
            // read but not kept.
            if (list) {
                text_list_free(&list->elements);
                for (const std::string& element : elements)
                    text_list_append(&list->elements, element.c_str());
            }
            return code;
        }
        ++index;
    }
}

std::int32_t menu_item_edit_lines(ui_window*, char** menu_help, param_item* item,
                                  window_list* windows) {
    std::int32_t result = 0;
    // The pickers, sub-menus, actions and record lists translate their keys with editor_result,
    // while the typed kinds return the key that ended the answer. The editors change the item's
    // value cell themselves; only the result comes back here.
    switch (item->kind) {
        case PARAM_KIND_CHOICE: {
            exporter_message(MESSAGE_CHOOSING_ONE, 0);
            auto* choice = static_cast<param_choice_value*>(item->value);
            result =
                editor_result(choice_pick_lines(label_of(item), choice->choices, &choice->index));
            break;
        }
        case PARAM_KIND_MULTI: {
            exporter_message(MESSAGE_CHOOSING_SEVERAL, 0);
            auto* multi = static_cast<param_multi_value*>(item->value);
            result = editor_result(choice_list_edit_lines(label_of(item), multi->choices,
                                                          &multi->chosen, multi->max_chosen));
            break;
        }
        case PARAM_KIND_SUBTABLE: {
            auto* sub = static_cast<param_subtable_value*>(item->value);
            result = editor_result(menu_run(sub->table, &sub->text, windows));
            break;
        }
        case PARAM_KIND_ACTION: {
            auto* action = static_cast<param_action_value*>(item->value);
            // An item without a cell or without a function does nothing and gives 0. In line mode
            // the function itself also gets 0 as its key.
            result = editor_result(action && action->action ? action->action(0, &action->text) : 0);
            break;
        }
        case PARAM_KIND_RECORDS: {
            auto* records = static_cast<param_records_value*>(item->value);
            result = editor_result(record_list_edit_lines(
                label_of(item), records->first_text, records->second_text, records->row_names,
                &records->row_values, records->row_table, records->row_operation));
            break;
        }
        case PARAM_KIND_TEXT_LIST:
            exporter_message(MESSAGE_CHOOSING_ONE, 0);
            result = typed_list_lines(item, menu_help);
            break;
        default:
            result = typed_value_lines(item, menu_help);
            break;
    }
    // The callback runs after each edit, also when the user left without a change, and its answer
    // replaces the result that the menu sees.
    if (item->callback) result = item->callback(result);
    return result;
}

std::int32_t menu_choose_lines(ui_window* window, char** menu_help, param_item** items,
                               std::int32_t n, std::int32_t* current, param_table*,
                               window_list* windows) {
    // Each round of the outer loop prompts with an empty answer. The function returns either the
    // key that leaves the menu or the result of the item's editor, and *current changes only if an
    // item was chosen.
    for (;;) {
        exporter_message(MESSAGE_LINE_PROMPT, 0);
        exporter_message(MESSAGE_RANGE_PROMPT, 0, 1, n);
        std::string typed;
        for (;;) {
            std::int32_t code = 0, key_class = 0;
            key_read_lines(&code, &key_class);
            if (typing_key_take(code, key_class, &typed)) continue;
            // A line key opens its item at once and ignores digits already typed. It reaches only
            // the first 14 items; a typed number reaches any item from 1 to n.
            if (code <= KEY_LINE_1 && code >= KEY_LINE_14) {
                const std::int32_t line = -code - 101;
                console_print("\n");
                if (line >= n) {
                    exporter_message(MESSAGE_NO_SUCH_LINE, 0);
                    break;
                }
                *current = line;
                return menu_item_edit_lines(window, menu_help, items[line], windows);
            }
            if (key_ends_typing(code)) {
                console_print("\n");
                std::int32_t number = 0;
                // An empty answer is refused here as well, since it is not a number, and the outer
                // loop then prompts again.
                if (number_check(typed.c_str(), &number, 1, n) != 0) break;
                *current = number - 1;
                return menu_item_edit_lines(window, menu_help, items[number - 1], windows);
            }
            // These keys mean something to the menu and not to an item, so they go back to the
            // caller unchanged. Keys that match none of the tests in this loop are ignored, and
            // the typed digits stay.
            if (code == KEY_REDRAW || code == KEY_QUIT || code == KEY_CANCEL ||
                code == KEY_ACCEPT) {
                console_print("\n");
                return code;
            }
            if (key_class == 6) {
                console_print("\n");
                // No item has been chosen yet, so just the menu's own help can be shown. Leaving
                // the inner loop brings the prompt back and drops what was typed.
                if (!menu_help)
                    exporter_message(MESSAGE_MENU_WITHOUT_HELP, 0);
                else
                    help_show(menu_help);
                break;
            }
        }
    }
}

// ---- Full-screen item editing -----------------------------------------------------------------

void field_draw(ui_window* window, std::int32_t row, std::int32_t column, std::int32_t width,
                const char* text, std::int32_t cursor, std::int32_t* offset, std::int32_t force) {
    // The cursor is a position in the text from 0 to its length, and *offset is the first
    // character in view. The caller keeps the offset between calls, so the text scrolls only when
    // the cursor demands it.
    std::string shown = display_text(text ? text : "");
    const std::int32_t length = static_cast<std::int32_t>(shown.size());
    // Leaves room for the right marker: with 80 columns and a field at column 10 the width is at
    // most 69, which puts the marker at 79, the last column counted from 0.
    if (window && window->screen && width > window->screen->columns - column - 1)
        width = window->screen->columns - column - 1;
    if (width < 1) width = 1;
    // The smallest offset that shows the cursor and, unless it is on or past the last character,
    // one character after it. With width 10, length 30 and cursor 15 it is 15 + 1 - 10 + 1 = 7, so
    // characters 7 to 16 are in view.
    const std::int32_t low_a = cursor + (cursor < length - 1 ? 1 : 0) - width + 1;
    const std::int32_t low = low_a > 0 ? low_a : 0;
    // The largest offset that still shows a character to the left of the cursor and leaves no
    // unused space at the right. With the same numbers it is the smaller of 14 and 20, so any
    // offset from 7 to 14 may stay.
    const std::int32_t high_b = (cursor - 1 < length - width) ? cursor - 1 : length - width;
    const std::int32_t high = high_b > 0 ? high_b : 0;
    std::int32_t new_offset = *offset;
    if (new_offset < low) new_offset = low;
    if (new_offset > high) new_offset = high;
    // The lower bound is applied again because it must win. With the cursor behind the last
    // character, at 30 in a width of 10, low is 21 and high is 20, and offset 20 would put the
    // cursor outside the field.
    if (new_offset < low) new_offset = low;
    // If the view has not moved and no redraw is forced, placing the cursor is enough. A caller
    // that changed the text must therefore pass force, or the old text stays on the screen.
    if (new_offset != *offset || force) {
        *offset = new_offset;
        std::string visible = new_offset < length
                                  ? shown.substr(static_cast<std::size_t>(new_offset),
                                                 static_cast<std::size_t>(width))
                                  : "";
        // Padding to the full width wipes out what is left of a longer text drawn before.
        visible.resize(static_cast<std::size_t>(width), ' ');
        const bool hidden_left = new_offset > 0;
        const bool hidden_right = new_offset + width < length;
        const char left[2] = {LEFT_MARKER[hidden_left ? 1 : 0], '\0'};
        const char right[2] = {RIGHT_MARKER[hidden_right ? 1 : 0], '\0'};
        if (hidden_left) window_highlight_on(window, 0);
        // The markers stand just outside the field, at column - 1 and at column + width, so the
        // caller must leave a free column before it.
        window_put_at(window, row, column - 1, left);
        if (hidden_left) window_highlight_off(window, 0);
        window_put_at(window, row, column, visible.c_str());
        if (hidden_right) window_highlight_on(window, 0);
        window_put_at(window, row, column + width, right);
        if (hidden_right) window_highlight_off(window, 0);
    }
    // The cursor is placed relative to the first visible character: position 15 with offset 7
    // lands 8 columns into the field.
    window_move(window, row, column + cursor - *offset);
}

namespace {

// The editing state of one item on the full screen.
struct FieldEdit {
    // A working copy: typing changes only this text, and the item keeps its value until
    // field_store runs.
    std::string text;
    std::int32_t cursor = 0;
    // First visible character; field_draw updates it and needs the previous value on the next
    // call.
    std::int32_t offset = 0;
    // Longest text that may be typed; 0 means no limit.
    std::int32_t max_length = 0;
    std::vector<std::string> elements;  // lists
    // Index of the element shown. It may equal the number of elements and then stands for a new,
    // still empty one.
    std::int32_t element = 0;
    std::int32_t max_elements = 0;
    // Runs ahead of the item's own index while the arrow keys step through the choices.
    std::int32_t choice = 0;  // kind 5
    // The field takes typed characters. A choice is neither editable nor enterable; it changes by
    // the arrow keys or through the list key.
    bool editable = false;
    bool enterable = false;
    // Asks for a redraw on the next pass; it starts as true so that the field is drawn at least
    // once.
    bool changed = true;
    // There is something to store when the user leaves the field; if it is false, the edit ends
    // without storing and without the callback.
    bool modified = false;
};

}  // namespace

static void field_take_value(FieldEdit& edit, const param_item* item) {
    if (item->kind == PARAM_KIND_TEXT_LIST) {
        // A list shows one element of the working copy and not the joined text of the item. An
        // index at the end of the list gives the empty text of a new element.
        edit.text = edit.element < static_cast<std::int32_t>(edit.elements.size())
                        ? edit.elements[edit.element]
                        : "";
    } else {
        // For the other kinds the text comes fresh from the item, which drops unsaved typing.
        edit.text = value_text(item);
    }
    edit.cursor = 0;
    edit.changed = true;
    edit.modified = false;
}

// Opens what lies behind an item: a sub-menu, an action, a record list or a list of choices. The
// result passed in goes to an action as its key and is the answer for items that open nothing.
static std::int32_t enter_item(param_item* item, std::int32_t result, window_list* windows) {
    switch (item->kind) {
        case PARAM_KIND_SUBTABLE: {
            auto* sub = static_cast<param_subtable_value*>(item->value);
            return editor_result(menu_run(sub->table, &sub->text, windows));
        }
        case PARAM_KIND_ACTION: {
            auto* action = static_cast<param_action_value*>(item->value);
            return editor_result(action && action->action ? action->action(result, &action->text)
                                                          : result);
        }
        case PARAM_KIND_RECORDS: {
            auto* records = static_cast<param_records_value*>(item->value);
            return editor_result(record_list_edit_screen(
                label_of(item), records->first_text, records->second_text, records->row_names,
                &records->row_values, records->row_table, records->row_operation));
        }
        case PARAM_KIND_MULTI: {
            auto* multi = static_cast<param_multi_value*>(item->value);
            return editor_result(choice_list_edit_screen(label_of(item), multi->choices,
                                                         &multi->chosen, multi->max_chosen));
        }
        default:
            return result;
    }
}

// Set-up by kind: limits, the list's elements, the choice, and the hint on the status line.
static void field_setup(FieldEdit& edit, const param_item* item) {
    const std::int32_t kind = item->kind;
    edit.editable = kind == PARAM_KIND_TEXT || kind == PARAM_KIND_TEXT_LIST ||
                    kind == PARAM_KIND_INT || kind == PARAM_KIND_REAL || kind == PARAM_KIND_LINE;
    edit.enterable = kind == PARAM_KIND_MULTI || kind == PARAM_KIND_SUBTABLE ||
                     kind == PARAM_KIND_ACTION || kind == PARAM_KIND_RECORDS;
    if (kind == PARAM_KIND_TEXT && item->value) {
        edit.max_length = static_cast<param_text_value*>(item->value)->max_length;
        exporter_message(MESSAGE_FIELD_EDIT_HELP, 0);
    } else if (kind == PARAM_KIND_TEXT_LIST && item->value) {
        auto* list = static_cast<param_list_value*>(item->value);
        edit.max_length = list->max_element_length;
        edit.max_elements = list->max_count;
        for (std::int32_t i = 0; list->elements && list->elements[i]; ++i)
            edit.elements.emplace_back(list->elements[i]);
        exporter_message(MESSAGE_FIELD_EDIT_HELP, 0);
    } else if (kind == PARAM_KIND_CHOICE && item->value) {
        edit.choice = static_cast<param_choice_value*>(item->value)->index;
        exporter_message(MESSAGE_CHOOSING_ONE, 0);
        exporter_message(MESSAGE_ARROWS_STEP_CHOICES, 0);
    } else if (kind == PARAM_KIND_MULTI) {
        exporter_message(MESSAGE_CHOOSING_SEVERAL, 0);
        exporter_message(MESSAGE_ENTER_OPENS_LIST, 0);
    } else if (kind == PARAM_KIND_SUBTABLE || kind == PARAM_KIND_RECORDS) {
        exporter_message(MESSAGE_ENTER_OPENS_MENU, 0);
    } else if (kind == PARAM_KIND_ACTION) {
        exporter_message(MESSAGE_ENTER_RUNS_ACTION, 0);
    }
    // This comes last because a list takes its text from the elements copied above; run earlier,
    // it would show an empty field.
    field_take_value(edit, item);
}

// The signed length can be compared directly with the cursor and the limits, which are signed as
// well.
static std::int32_t text_length(const FieldEdit& edit) {
    return static_cast<std::int32_t>(edit.text.size());
}

// Keeps the edited text in the current element and shows the element that a line key asks for.
static void field_element_step(FieldEdit& edit, std::int32_t code) {
    // Saves the shown text before it moves, so a step never loses typing. A code that is neither
    // up nor down only saves, which is how field_store uses it.
    const std::int32_t count = static_cast<std::int32_t>(edit.elements.size());
    // An element that exists is overwritten even by an empty text, while a new one is added only
    // if something was typed. Passing over the empty place at the end therefore adds nothing.
    if (edit.element < count)
        edit.elements[static_cast<std::size_t>(edit.element)] = edit.text;
    else if (!edit.text.empty())
        edit.elements.push_back(edit.text);
    const std::int32_t kept = static_cast<std::int32_t>(edit.elements.size());
    if (code == KEY_DOWN && (edit.max_elements <= 0 || edit.element < edit.max_elements))
        edit.element = std::min(edit.element + 1, kept);
    if (code == KEY_UP && edit.element > 0) --edit.element;
    // The count is taken after the save, so an element just added is already reachable. The place
    // one past the end shows an empty text.
    edit.text = edit.element < kept ? edit.elements[static_cast<std::size_t>(edit.element)] : "";
    edit.cursor = 0;
    edit.modified = edit.changed = true;
}

// The next (+1) or previous (-1) choice of a kind-5 field.
static void field_choice_step(FieldEdit& edit, const param_item* item, std::int32_t step) {
    auto* choice = static_cast<param_choice_value*>(item->value);
    const std::int32_t count = text_list_count(choice->choices);
    // Without choices there is nothing to step to, and the remainder below would divide by zero.
    if (count == 0) return;
    // Wraps around at both ends. Adding the count keeps a step back from going negative: with 3
    // choices, from 0 it gives (0 - 1 + 3) % 3 = 2, and a step forward from 2 gives 0.
    edit.choice = (edit.choice + step + count) % count;
    // Only the field changes here. The item's index follows when field_store hands this text to
    // the parser.
    edit.text = choice->choices[edit.choice];
    edit.modified = edit.changed = true;
}

// A typed character: put at the cursor, in insert mode or at the end of the text making room.
static void field_type(FieldEdit& edit, std::int32_t code) {
    if (!edit.editable) {
        exporter_message(MESSAGE_FIELD_NOT_TYPED, 0);
        return;
    }
    // At the end of the text there is no character to overwrite, so a key is inserted there in
    // either mode.
    if (insert_mode() || edit.cursor >= text_length(edit)) {
        // The limit matters only where the text grows; overwriting keeps the length, so a full
        // field can still be corrected in place.
        if (edit.max_length > 0 && text_length(edit) >= edit.max_length) {
            exporter_message(MESSAGE_FIELD_FULL, 0);
            return;
        }
        edit.text.insert(static_cast<std::size_t>(edit.cursor), 1, static_cast<char>(code));
    } else {
        edit.text[static_cast<std::size_t>(edit.cursor)] = static_cast<char>(code);
    }
    if (edit.cursor < text_length(edit))
        ++edit.cursor;
    else
        exporter_message(MESSAGE_CURSOR_AT_END, 0);
    edit.modified = edit.changed = true;
}

// The keys that edit the field or move in it. False when the key is not one of them.
static bool field_key(FieldEdit& edit, const param_item* item, std::int32_t code,
                      std::int32_t key_class) {
    const bool choice = item->kind == PARAM_KIND_CHOICE;
    // A key that belongs to the field answers true even if it had no effect, such as clear on a
    // field that is not typed. Otherwise the caller might take it for a key that leaves the item.
    switch (code) {
        case KEY_FIRST:
        case KEY_MOVE:
            edit.cursor = 0;
            return true;
        case KEY_LAST:
        case KEY_END:
            edit.cursor = text_length(edit);
            return true;
        case KEY_RIGHT:
            // A choice has no text to move in, so left and right step through its choices instead
            // of moving the cursor.
            if (choice)
                field_choice_step(edit, item, 1);
            else if (edit.cursor < text_length(edit))
                ++edit.cursor;
            else
                exporter_message(MESSAGE_CURSOR_AT_END, 0);
            return true;
        case KEY_LEFT:
            if (choice)
                field_choice_step(edit, item, -1);
            else if (edit.cursor > 0)
                --edit.cursor;
            else
                exporter_message(MESSAGE_CURSOR_AT_START, 0);
            return true;
        case KEY_RESTORE:
            // For a list this brings back the current element as the working copy holds it, not as
            // the item does.
            if (edit.editable) field_take_value(edit, item);
            return true;
        case KEY_CLEAR:
            if (edit.editable) {
                edit.text.clear();
                edit.cursor = 0;
                edit.modified = edit.changed = true;
            }
            return true;
        case KEY_DELETE:
            if (!edit.editable) {
                exporter_message(MESSAGE_FIELD_NOT_TYPED, 0);
            } else if (edit.cursor > 0) {
                edit.text.erase(static_cast<std::size_t>(edit.cursor - 1), 1);
                --edit.cursor;
                edit.modified = edit.changed = true;
            }
            return true;
        default:
            // Keys that are not characters go back to the caller, which decides whether they end
            // the edit.
            if (key_class != 1) return false;
            field_type(edit, code);
            return true;
    }
}

// Stores a modified field: a list into its cell, any other text through the parser. False when
// the text does not parse (the cursor then stands at the error).
static bool field_store(FieldEdit& edit, param_item* item) {
    if (item->kind == PARAM_KIND_TEXT_LIST) {
        // Code 0 takes the text still in the field into the working list without moving; without
        // it the element being edited would be missing from what is stored.
        field_element_step(edit, 0);
        auto* list = static_cast<param_list_value*>(item->value);
        // The item's list is replaced as a whole, so elements changed, added or emptied in the
        // working copy arrive together.
        text_list_free(&list->elements);
        for (const std::string& element : edit.elements)
            text_list_append(&list->elements, element.c_str());
        return true;
    }
    std::int32_t position = 0;
    const std::int32_t parsed = param_value_parse(edit.text.c_str(), item, &position);
    if (parsed == 0) {
        // Reading the value back shows it the way the item now gives it, which may differ from
        // what was typed, and clears the modified mark.
        field_take_value(edit, item);
        return true;
    }
    exporter_message(refusal_message(parsed), 0);
    edit.cursor = position;
    edit.changed = true;
    return false;
}

std::int32_t menu_item_edit_screen(ui_window* menu_window, char** menu_help, param_item* item,
                                   std::int32_t chosen_directly, std::int32_t row,
                                   param_table* table, window_list* windows) {
    FieldEdit edit;
    field_setup(edit, item);
    const std::int32_t label_length = static_cast<std::int32_t>(std::strlen(label_of(item)));
    const std::int32_t columns =
        menu_window && menu_window->screen ? menu_window->screen->columns : screen_columns();
    // With 80 columns and a label of 10 characters the field begins at column 16 and asks for a
    // width of 67, which field_draw cuts to 63 so that the right marker still fits.
    const std::int32_t column = label_length + 6;
    const std::int32_t width = columns - label_length - 3;
    bool first = true;
    for (;;) {
        field_draw(menu_window, row, column, width, edit.text.c_str(), edit.cursor, &edit.offset,
                   edit.changed ? 1 : 0);
        edit.changed = false;
        // The key starts as select. On the first pass of an item that was chosen directly and can
        // be opened, no key is read, so the item opens at once.
        std::int32_t code = KEY_SELECT, key_class = 0;
        if (!(first && chosen_directly && edit.enterable))
            key_read_screen(menu_window, menu_help, item, &code, &key_class);
        first = false;
        if (code == KEY_LIST) {
            std::int32_t picked = KEY_LIST;
            if (item->kind == PARAM_KIND_CHOICE) {
                auto* choice = static_cast<param_choice_value*>(item->value);
                // The picker writes the item's index itself, so the copies in the field are
                // refreshed afterwards and nothing is left to store.
                picked = choice_pick_screen(label_of(item), choice->choices, &choice->index);
                edit.choice = choice->index;
                field_take_value(edit, item);
            }
            // The callback hears of the list key for any kind of item, but its answer is not used
            // here, because the edit goes on.
            if (item->callback) item->callback(picked);
            menu_redraw(menu_window, table);
            continue;
        }
        if (code == KEY_SELECT && edit.enterable) {
            std::int32_t result = enter_item(item, 0, windows);
            // The field shows a summary of what was just edited, so it is read again before the
            // callback runs and the menu is redrawn.
            field_take_value(edit, item);
            if (item->callback) result = item->callback(result);
            menu_redraw(menu_window, table);
            return result;
        }
        const bool line_key = code == KEY_DOWN || code == KEY_UP;
        // In a list, up and down step through the elements and the edit goes on. For the other
        // kinds they skip field_key and end the edit like any leaving key.
        if (line_key && item->kind == PARAM_KIND_TEXT_LIST) {
            field_element_step(edit, code);
            continue;
        }
        if (!line_key && field_key(edit, item, code, key_class)) continue;
        // Keys of classes 0, 4 and 5 may end the edit; keys of other classes that the field did
        // not take are ignored.
        if (!line_key && key_class != 0 && key_class != 4 && key_class != 5) continue;
        // The key loop ends: a list is stored only on accept; any other modified text is parsed.
        if (!edit.modified) return code;
        // Leaving a list by another key returns without storing, so the item still has its old
        // elements.
        if (item->kind == PARAM_KIND_TEXT_LIST && code != KEY_ACCEPT) return code;
        // A text that does not parse keeps the user in the field, with the cursor where the parser
        // stopped.
        if (!field_store(edit, item)) continue;
        std::int32_t result = code;
        // The value is stored before the callback runs, so the callback finds the new value in the
        // item. Its answer replaces the key that the menu sees.
        if (item->callback) result = item->callback(result);
        menu_redraw(menu_window, table);
        return result;
    }
}
