// The statements below code 2000 (the rapid flag and position, the modal statement, the single
// value and the working frame), the modal words, and the position statements.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"
#include "motion/interp/drivers.h"
#include "motion/interp/output_records.h"
#include "motion/interp/steering.h"
#include "motion/reader/reader.h"

namespace {

// The modal states the modal words give.
struct WordState {
    std::int32_t code;
    // A modal state in modal_words and parameter_states, but a slot number in the two slot tables.
    std::int32_t state;
};
// Looked up for the first word of a modal statement. Code 158 stands here with state 16 and among
// the parameter words with state 13, so its place in the statement decides which it gives.
constexpr WordState modal_words[] = {{72, 1}, {71, 2},   {163, 4},  {168, 8},
                                     {82, 9}, {151, 14}, {190, 15}, {158, 16}};
// Given to a first word that is not in the table. Parameter words cannot change it; the next modal
// statement can.
constexpr std::int32_t MODAL_STATE_UNKNOWN = 3;
constexpr std::int32_t MODAL_STATE_CYCLE = 5;
// The parameter words that change the modal state (not in state 3).
constexpr WordState parameter_states[] = {{256, 5},  {153, 6},  {288, 7}, {278, 10},
                                          {289, 11}, {317, 12}, {158, 13}};
// The parameter words that choose a slot.
constexpr std::int32_t WORD_RETRACT = 295;
// Has a meaning just after WORD_RETRACT; elsewhere it ends as an unknown parameter word.
constexpr std::int32_t WORD_NO_RETRACT = 88;
constexpr WordState parameter_slots[] = {{73, MODAL_SLOT_FEED},      {74, MODAL_SLOT_FEED},
                                         {315, MODAL_SLOT_FEED},     {316, MODAL_SLOT_FEED},
                                         {280, MODAL_SLOT_APPROACH}, {281, MODAL_SLOT_DEPTH}};
// Kept apart from parameter_slots because these are looked up after the test for a preceding
// retract word, which therefore takes precedence over them.
constexpr WordState later_slots[] = {
    {173, MODAL_SLOT_CONE_VALUE}, {293, 7}, {294, MODAL_SLOT_CONE_ANGLE}};
// The slots a modal state above 2 unsets.
constexpr std::int32_t unset_slots[] = {MODAL_SLOT_RETRACT, 5, 6, 7};

// Gives nullptr for a code not in the table, which callers use to try the next table.
const WordState* find(const WordState* first, const WordState* last, std::int32_t code) {
    const WordState* found =
        std::find_if(first, last, [code](const WordState& w) { return w.code == code; });
    return found == last ? nullptr : found;
}

// The token kind tells what came after the item just read, so this and end_follows are asked after
// statement_next_item.
bool list_follows() {
    return statement_reader_get()->token_kind == TOKEN_LIST_DELIMITER;
}
bool end_follows() {
    return statement_reader_get()->token_kind == TOKEN_END;
}

// Numbers separated by list delimiters up to the end of the statement, at most capacity: the
// count read, or -1 when something else came (a word, another delimiter, too many values).
std::int32_t numbers_read(double* values, std::int32_t capacity) {
    statement_item* item = statement_item_get();
    std::int32_t count = 0;
    for (;;) {
        statement_next_item();
        // The capacity is tested before storing, so a seventh number for six places gives -1 and
        // is not written. The values stored up to then stay in the array.
        if (item->item_kind != ITEM_NUMBER || count == capacity) return -1;
        values[count++] = item->item_value;
        if (end_follows()) return count;
        if (!list_follows()) return -1;
    }
}

// The values of a position as the statement's, of class 2 (three) or 4 (six); false for another
// count or faulty values (recorded).
bool position_read() {
    // Read into a local array first, so a refused position leaves the current statement's values
    // and class as they were. Three numbers make a STATEMENT_MOVE, six a STATEMENT_MOVE_AXIS; four
    // or five are recorded as an error.
    double values[STATEMENT_VALUE_COUNT] = {};
    const std::int32_t count = numbers_read(values, 6);
    if (count != 3 && count != 6) {
        reader_error_record(READER_ERROR_BAD_POSITION);
        return false;
    }
    motion_statement* statement = motion_statement_get();
    std::copy_n(values, count, statement->values);
    statement->statement_class = count == 3 ? STATEMENT_MOVE : STATEMENT_MOVE_AXIS;
    return true;
}

// Sets the rapid flag once: while it is on, further calls return without a second record. The flag
// is set even when output is off, and modal_statement clears it.
void rapid_set(const std::int32_t* output_flag, std::int32_t* units) {
    motion_switches* switches = motion_switches_get();
    if (switches->rapid_move != 0) return;
    switches->rapid_move = 1;
    if (*output_flag != 1) return;
    const std::int32_t one = 1, none = 0;
    // The two counts are those of the integers and of the doubles that follow: here one integer,
    // the 1, and no doubles.
    motion_record_put(units, &RECORD_RAPID, &one, &none, &one, nullptr);
}

void modal_statement(motion_options* options, motion_geometry* geometry,
                     const std::int32_t* output_flag, std::int32_t* units) {
    // A modal statement ends the rapid state before its words are read, so a later rapid statement
    // sets the flag and can write its record again.
    motion_switches_get()->rapid_move = 0;
    modal_statement_read();
    // A label that is due is drawn once, after the new modal values are read, and the mark is then
    // cleared.
    if (options->at(OPTION_LABEL_DUE) != 0) {
        move_label_draw(options, geometry);
        options->at(OPTION_LABEL_DUE) = 0;
    }
    const motion_modal* modal = motion_modal_get();
    // States 1 and 2 leave the remembered state alone: after word 163 (state 4), word 72 (state 1)
    // still leaves 4 as the last modal state.
    if (modal->modal_state >= 3) options->at(OPTION_LAST_MODAL_STATE) = modal->modal_state;
    if (*output_flag != 1) return;
    const std::int32_t one = 1;
    motion_record_put(units, &RECORD_MODAL, &one, &MODAL_SLOT_COUNT, &modal->modal_state,
                      modal->slot_values);
}

// Passes over leading items until the first number, as long as a list delimiter follows each. A
// statement that ends or goes on otherwise before a number is recorded as an error, and the label
// value stays.
void single_value(motion_options* options, motion_geometry* geometry,
                  const std::int32_t* output_flag, std::int32_t* units) {
    statement_item* item = statement_item_get();
    for (;;) {
        statement_next_item();
        if (item->item_kind == ITEM_NUMBER) break;
        if (!list_follows()) {
            reader_error_record(READER_ERROR_VALUE_MISSING);
            return;
        }
    }
    geometry->at(GEOMETRY_LABEL_VALUE) = item->item_value;
    options->at(OPTION_LABEL_VALUE) = motion_interpreter_get()->label_value_switch;
    if (*output_flag != 1) return;
    const std::int32_t one = 1;
    value_record_write(units, &one, &one, &item->item_value);
}

void frame_statement(motion_geometry* geometry, const std::int32_t* output_flag,
                     std::int32_t* units) {
    double values[FRAME_VALUE_COUNT] = {};
    // Fewer numbers, more numbers or a word among them refuse the whole statement before the
    // working frame is touched.
    if (numbers_read(values, FRAME_VALUE_COUNT) != FRAME_VALUE_COUNT) {
        reader_error_record(READER_ERROR_BAD_FRAME);
        return;
    }
    std::int32_t ok = 0;
    double third[3] = {};
    vec3_unit_cross(&values[3], &values[6], &ok, third);
    // Without a third axis the working frame stays as it was and no record is written.
    if (ok == 0) return;
    double* frame = geometry->point(GEOMETRY_FRAME_ORIGIN);
    std::copy_n(values, FRAME_VALUE_COUNT, frame);
    // The third axis goes directly behind the values read, which completes the frame. The first
    // two axes are stored as given, while the third is a unit vector: axes (0, 2, 0) and (0, 0, 3)
    // give (1, 0, 0).
    std::copy_n(third, 3, frame + FRAME_VALUE_COUNT);
    if (*output_flag == 1) {
        const std::int32_t none = 0, count = FRAME_VALUE_COUNT + 3;
        motion_record_put(units, &RECORD_FRAME, &none, &count, nullptr, frame);
    }
    // A negative mode leaves the tool frame alone; otherwise it follows the new working frame,
    // with or without output.
    if (motion_interpreter_get()->tool_frame_mode >= 0)
        tool_frame_set(frame, geometry->point(GEOMETRY_FRAME_MATRIX));
}

}  // namespace

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. On false, out is not written.
bool statement_whole_number(double value, std::int32_t* out) {
    const double whole = std::trunc(value);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The range must be checked before the cast, which is undefined for a value that
    // does not fit.
    if (!(whole >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return false;
    *out = static_cast<std::int32_t>(whole);
    return true;
}

// Starts a modal statement's state. Word 72 gives state 1 and keeps the slots and the cycle flag;
// 163 gives state 4, unsets the listed slots and clears the flag. An unknown code gives state 3
// and status 2.
void modal_word_apply(const std::int32_t* code, std::int32_t* status) {
    motion_modal* modal = motion_modal_get();
    *status = 0;
    const WordState* word = find(std::begin(modal_words), std::end(modal_words), *code);
    modal->modal_state = word ? word->state : MODAL_STATE_UNKNOWN;
    if (!word) *status = 2;
    // Slot numbers count from 1, the array from 0, hence the subtraction here and wherever a slot
    // value is stored.
    if (modal->modal_state > 2)
        for (const std::int32_t slot : unset_slots) modal->slot_values[slot - 1] = MOTION_UNSET;
    if (modal->modal_state != 1 && modal->modal_state != 2) modal->cycle_flag = 0;
}

// Tries the tables in a fixed order: state words, slot words, retract, the word after a retract,
// then the later slots. The chosen slot receives the numbers that follow.
void modal_parameter_word_apply(const std::int32_t* code, std::int32_t* status,
                                const std::int32_t* previous_slot) {
    motion_modal* modal = motion_modal_get();
    *status = 0;
    // Cleared first, so a number after a word that changes the state has no slot to go to.
    modal->slot = MODAL_SLOT_NONE;
    if (const WordState* word =
            find(std::begin(parameter_states), std::end(parameter_states), *code)) {
        // In state 3 the word is still recognised, with status 0, but the state stays.
        if (modal->modal_state != MODAL_STATE_UNKNOWN) modal->modal_state = word->state;
    } else if (const WordState* slot =
                   find(std::begin(parameter_slots), std::end(parameter_slots), *code)) {
        *status = 1;
        modal->slot = slot->state;
    } else if (*code == WORD_RETRACT) {
        *status = 2;
        modal->slot = MODAL_SLOT_RETRACT;
    } else if (*previous_slot == MODAL_SLOT_RETRACT) {
        *status = 1;
        // After a retract word, 88 stores MODAL_NO_RETRACT in place of a number. Another word
        // reaching this branch, such as 173, selects no slot.
        if (*code == WORD_NO_RETRACT) {
            *status = 0;
            modal->slot = MODAL_SLOT_RETRACT;
            modal->slot_values[MODAL_SLOT_RETRACT - 1] = MODAL_NO_RETRACT;
        }
    } else if (const WordState* later =
                   find(std::begin(later_slots), std::end(later_slots), *code)) {
        *status = 1;
        modal->slot = later->state;
    } else {
        *status = 2;
        modal->slot = MODAL_SLOT_UNKNOWN;
    }
    // Worked out anew after each parameter word: 256 gives state 5 and sets the flag, and a slot
    // word after it keeps both.
    modal->cycle_flag = modal->modal_state == MODAL_STATE_CYCLE ? 1 : 0;
}

void modal_statement_read() {
    // The reader's format word is changed for this statement alone. Errors below leave the loop
    // but do not return, so that the restoring call at the end is always reached.
    const std::int32_t kept_format = source_format_word_get();
    source_format_word_set(FORMAT_WORD_MODAL);
    statement_item* item = statement_item_get();
    motion_modal* modal = motion_modal_get();
    // In the free mode only minor words are accepted as words; in other modes anything else is
    // treated as an unknown word.
    const bool strict = motion_interpreter_get()->interpreter_mode == INTERPRETER_MODE_FREE;
    // A first item that sets no code then counts as 0, which is in no table and gives state 3.
    item->item_code[0] = 0;
    statement_next_item();
    std::int32_t status = 0;
    if (strict && item->item_kind != ITEM_MINOR_WORD) {
        reader_error_record(READER_ERROR_BAD_MODAL_WORD);
    } else {
        modal_word_apply(&item->item_code[0], &status);
        modal->slot = MODAL_SLOT_NONE;
        if (!end_follows() && !list_follows()) {
            reader_error_record(READER_ERROR_BAD_MODAL_STATEMENT);
        } else {
            while (list_follows()) {
                statement_next_item();
                if (item->item_kind == ITEM_NUMBER) {
                    // A number without a known slot is passed over without an error. The slot
                    // stays selected after a number, so a second number in a row replaces the
                    // first.
                    if (modal->slot != MODAL_SLOT_NONE && modal->slot != MODAL_SLOT_UNKNOWN)
                        modal->slot_values[modal->slot - 1] = item->item_value;
                } else if (item->item_kind == ITEM_MINOR_WORD || !strict) {
                    // A word the vocabulary does not know is an unknown parameter word.
                    std::int32_t code =
                        item->item_kind == ITEM_MINOR_WORD || item->item_kind == ITEM_MAJOR_WORD
                            ? item->item_code[0]
                            : 0;
                    // A copy is needed because modal_parameter_word_apply clears modal->slot
                    // before it looks at the previous slot; passing the field's own address would
                    // lose a preceding retract.
                    const std::int32_t previous = modal->slot;
                    modal_parameter_word_apply(&code, &status, &previous);
                } else {
                    reader_error_record(READER_ERROR_BAD_MODAL_WORD);
                    break;
                }
                // What was applied before the fault stays in the modal values; the rest of the
                // statement is not read.
                if (!end_follows() && !list_follows()) {
                    reader_error_record(READER_ERROR_BAD_MODAL_STATEMENT);
                    break;
                }
            }
        }
    }
    source_format_word_set(kept_format);
}

// Needs the delimiter that follows a word before the numbers; position_statement below does not
// ask for it.
void position_values_read(std::int32_t* handled) {
    *handled = 0;
    if (statement_reader_get()->token_kind != TOKEN_WORD_DELIMITER) {
        reader_error_record(READER_ERROR_BAD_POSITION);
        return;
    }
    if (position_read()) *handled = 1;
}

void position_statement(const std::int32_t* kind, motion_options* options, std::int32_t* handled) {
    *handled = 0;
    if (*kind != 1) return;
    if (!position_read()) return;
    // Cleared only after a good position, so a refused one leaves the option as it was.
    options->at(OPTION_POSITION_KNOWN) = 0;
    *handled = 1;
}

// Sends the statement to its reader by code. handled becomes 1 just for a rapid position with good
// values; the other codes do their work and leave it 0.
void low_code_statement(const std::int32_t* code, motion_options* options,
                        motion_geometry* geometry, const std::int32_t* output_flag,
                        std::int32_t* output_units, std::int32_t* handled) {
    *handled = 0;
    switch (*code) {
        case LOW_CODE_RAPID:
            rapid_set(output_flag, output_units);
            break;
        case LOW_CODE_RAPID_POSITION:
            position_values_read(handled);
            // The rapid flag waits for a good position, so a faulty statement neither turns rapid
            // on nor writes its record.
            if (*handled == 1) rapid_set(output_flag, output_units);
            break;
        case LOW_CODE_MODAL:
            modal_statement(options, geometry, output_flag, output_units);
            break;
        case LOW_CODE_VALUE:
            single_value(options, geometry, output_flag, output_units);
            break;
        case LOW_CODE_FRAME:
            frame_statement(geometry, output_flag, output_units);
            break;
        default:
            break;  // read and passed over
    }
}
