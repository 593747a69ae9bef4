// The option statements: what a program switches on and off about its own drawing (drawing
// itself, labels, markers, the pacing, colours and the tool display), with their output records.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "access/access.h"
#include "curves/curves.h"
#include "motion/interp/drivers.h"
#include "motion/interp/output_records.h"
#include "motion/interp/steering.h"
#include "motion/reader/reader.h"
#include "motion/tool/tool.h"
#include "services/shared/marker_models.h"

namespace {

// The option records: one per switch that is set (value + 1), then the marker state.
constexpr std::int32_t OPTION_RECORD_VALUES = 3;
// The pacing speeds.
constexpr std::int32_t PACING_SLOWEST = 1;
// Both ends belong to the range: pacing_option takes 1 and 10 and refuses 0 and 11.
constexpr std::int32_t PACING_FASTEST = 10;
// The tool angle: the cone over the tool's diameter, half the angle, half the diameter.
constexpr double TOOL_CONE_FACTOR = 3.141592653589793 / 360.0;
// Takes half of the first tool value, the radius that the cone height in tool_angle_option is
// worked out from.
constexpr double TOOL_ANGLE_WIDTH_FACTOR = 0.5;
constexpr std::int32_t TOOL_ANGLE_TOLERANCE = 1;
// These two kinds are the first integer of a tool record. The plain kind stands alone, the angle
// kind is followed by the picture interval.
constexpr std::int32_t TOOL_RECORD_PLAIN = 1;
constexpr std::int32_t TOOL_RECORD_ANGLE = 3;
// The tool display kinds the tool display option sets.
constexpr std::int32_t TOOL_HIDDEN = 0;
constexpr std::int32_t TOOL_OUTLINED = 1;
constexpr std::int32_t TOOL_SHOWN = 2;
constexpr std::int32_t TOOL_PICTURES = 3;
constexpr std::int32_t GEOMETRY_DISPLAY_AXIS = 36;  // 36 to 38
// The move-end display kinds.
constexpr std::int32_t MOVE_END_PLAIN = 1;
constexpr std::int32_t MOVE_END_DEFAULT = 2;
constexpr std::int32_t MOVE_END_PICTURES = 3;
constexpr std::int32_t MOVE_END_MARKED = 4;
constexpr std::int32_t MARKERS_ON = 1;
// Off has a value of its own because option_records_write writes a marker record for 1 and 2 only;
// a state of 0 leaves no record.
constexpr std::int32_t MARKERS_OFF = 2;
constexpr std::int32_t GEOMETRY_MARKER_VECTOR = 51;  // 51 to 53
// Counted without blanks, since marker_model_option drops them before it counts.
constexpr std::size_t MARKER_NAME_MAX = 30;

// The marker model held (0: none).
constinit entity_tag option_model_handle = 0;

// A picture interval: a whole number whose absolute value is one too.
bool picture_interval(double value, std::int32_t* out) {
    // The smallest 32-bit integer, -2147483648, has no positive counterpart, so the std::abs that
    // the callers store beside the interval would overflow on it.
    return statement_whole_number(value, out) && *out != std::numeric_limits<std::int32_t>::min();
}

statement_reader* source_reader() {
    return statement_reader_get();
}
// Looks at the token the last read left, the one behind the item, and reads nothing itself. The
// tests for end and list therefore come after the item they belong to.
bool at_end() {
    return source_reader()->token_kind == TOKEN_END;
}
bool at_list() {
    return source_reader()->token_kind == TOKEN_LIST_DELIMITER;
}
// Only records the error. The callers return with it, so the rest of the statement is left unread
// and values stored before that point stay.
void bad_option() {
    reader_error_record(READER_ERROR_BAD_OPTION);
}

// The next item: a number (true with it) or not.
bool number_next(double* value) {
    // The item is consumed whether or not it is a number, and on false the caller's value is left
    // as it was.
    statement_next_item();
    const statement_item* item = statement_item_get();
    if (item->item_kind != ITEM_NUMBER) return false;
    *value = item->item_value;
    return true;
}
// The next item's word code, or -1 when it is no word.
std::int32_t word_next() {
    // Consumes the item even when it is no word, so a caller that wants to read it in another way
    // has to put the reader column back itself.
    statement_next_item();
    const statement_item* item = statement_item_get();
    if (item->item_kind != ITEM_MINOR_WORD && item->item_kind != ITEM_MAJOR_WORD) return -1;
    return item->item_code[0];
}

// The value recorded is the suppression state: 0 for drawing on, 1 for drawing off.
void drawing_record(std::int32_t* units, const std::int32_t* output_flag, std::int32_t value) {
    if (*output_flag != 1) return;
    const std::int32_t one = 1, none = 0;
    motion_record_put(units, &RECORD_DRAWING, &one, &none, &value, nullptr);
}

// The switches that are set, each as its value + 1, and the markers: a loaded marker model with
// its interval and vector, an unloaded one as its state alone.
void option_records_write(std::int32_t* units, const std::int32_t* output_flag,
                          motion_options* options, motion_geometry* geometry) {
    if (*output_flag != 1) return;
    const std::int32_t values[OPTION_RECORD_VALUES] = {options->at(OPTION_LABEL_VALUE),
                                                       options->at(OPTION_LABEL_SEQUENCE),
                                                       options->at(OPTION_DIRECTION_MARKERS)};
    const std::int32_t two = 2, three = 3, none = 0;
    // A switch is named by its place from 1. With only the sequence label on, values is {0, 1, 0}
    // and the single record is {2, 2}: switch 2, value 1 + 1.
    for (std::int32_t k = 0; k < OPTION_RECORD_VALUES; ++k) {
        if (values[k] == 0) continue;
        const std::int32_t ints[2] = {k + 1, values[k] + 1};
        motion_record_put(units, &RECORD_OPTIONS, &two, &none, ints, nullptr);
    }
    // The marker record takes the next number after the switches, 3 + 1 = 4, and gives its state
    // as it is, without the + 1.
    const std::int32_t state = options->at(OPTION_MARKERS);
    if (state == MARKERS_ON) {
        const std::int32_t ints[3] = {OPTION_RECORD_VALUES + 1, state,
                                      options->at(OPTION_MARKER_INTERVAL)};
        motion_record_put(units, &RECORD_OPTIONS, &three, &three, ints,
                          geometry->point(GEOMETRY_MARKER_VECTOR));
    } else if (state == MARKERS_OFF) {
        const std::int32_t ints[2] = {OPTION_RECORD_VALUES + 1, state};
        motion_record_put(units, &RECORD_OPTIONS, &two, &none, ints, nullptr);
    }
}

void tool_state_record(std::int32_t* units, const std::int32_t* output_flag,
                       motion_options* options, motion_geometry* geometry) {
    if (*output_flag != 1) return;
    const std::int32_t none = 0;
    tool_state_record_write(units, &motion_modal_get()->modal_state,
                            &options->at(OPTION_TOOL_DISPLAY), tool_state_last(),
                            &geometry->at(GEOMETRY_DISPLAY_SCALE), &none);
}

// A switch of options element `element` (and its copy), then the option records.
void switch_option(std::int32_t element, std::int32_t* copy, motion_options* options,
                   motion_geometry* geometry, std::int32_t* units,
                   const std::int32_t* output_flag) {
    // option_on_off leaves -1 when the statement is wrong, and then neither the element nor its
    // copy changes. After a good one every switch that is set is written again, not just this one.
    std::int32_t value = 0;
    option_on_off(&value);
    if (value < 0) return;
    options->at(element) = value;
    if (copy) *copy = value;
    option_records_write(units, output_flag, options, geometry);
}

// With nothing behind the option word the default display is chosen. Each other form has to be
// complete up to the end of the statement before anything is stored.
void move_end_option(motion_options* options) {
    if (at_end()) {
        options->at(OPTION_MOVE_END_DISPLAY) = MOVE_END_DEFAULT;
        return;
    }
    if (!at_list()) return bad_option();
    const std::int32_t word = word_next();
    // The end is tested after word_next, so it is the token behind the word that counts: OFF with
    // anything after it falls through to the error.
    if (word == OPTION_WORD_OFF && at_end()) {
        options->at(OPTION_MOVE_END_DISPLAY) = MOVE_END_PLAIN;
    } else if (word == OPTION_WORD_MOVE_ENDS && at_end()) {
        options->at(OPTION_MOVE_END_DISPLAY) = MOVE_END_MARKED;
    } else if (word == OPTION_WORD_PICTURES && at_list()) {
        double value = 0.0;
        std::int32_t interval = 0;
        // The order matters: number_next moves the reader on, at_end then looks behind the number,
        // and picture_interval converts it last. A failure at any step leaves the display and the
        // interval as they were.
        if (!number_next(&value) || !at_end() || !picture_interval(value, &interval))
            return bad_option();
        options->at(OPTION_MOVE_END_DISPLAY) = MOVE_END_PICTURES;
        options->at(OPTION_PICTURE_INTERVAL) = interval;
        // The signed interval and its size are kept side by side: -5 is stored as -5 and 5.
        options->at(OPTION_PICTURE_INTERVAL + 1) = std::abs(interval);
    } else {
        bad_option();
    }
}

// The marker model: "OFF" releases it; else a name, found only in the data directories, loaded,
// and when a model is held its interval and vector; a model that does not load leaves markers
// off.
void marker_model_option(motion_options* options, motion_geometry* geometry, std::int32_t* units,
                         const std::int32_t* output_flag, const std::int32_t* model_output_flag) {
    if (!at_list()) return bad_option();
    statement_reader* r = source_reader();
    // Kept because the test for OFF below reads an item and moves the reader, while a name has to
    // be taken from the line's own characters.
    const std::int32_t name_column = r->reader_column;
    // OFF counts as the release only when the statement ends there. With a comma behind it, it is
    // read as a model name.
    if (word_next() == OPTION_WORD_OFF && at_end()) {
        const std::int32_t release = 1;
        option_model_release(&release);
        options->at(OPTION_MARKERS) = MARKERS_OFF;
        return;
    }
    // Back to the start of the name, which the test for OFF has already read past.
    r->reader_column = name_column;
    std::string name;
    std::int32_t column = name_column;
    // The name runs up to the first comma and its blanks are dropped, so "AB C,5" gives "ABC". The
    // length is tested before a character is added: 30 are accepted, the 31st is an error.
    for (; column < r->line_length && r->reader_line[column] != ','; ++column) {
        if (r->reader_line[column] == ' ') continue;
        if (name.size() == MARKER_NAME_MAX) return bad_option();
        name += r->reader_line[column];
    }
    // Reaching the end of the line means there was no comma. The interval and vector must follow a
    // name, so this is refused before a file is looked for.
    if (name.empty() || column >= r->line_length) return bad_option();
    // Placed on the comma, so that the next token is the delimiter and number_next then starts at
    // the interval.
    r->reader_column = column;
    const std::int32_t width = ITEM_WIDTH;
    reader_next_token(&width);  // the list delimiter behind the name
    options->at(OPTION_MARKER_NAME) = 1;
    std::int32_t status = 0;
    option_model_load(name, &status);
    // Without a model the rest of the statement is not read, so a wrong interval or vector behind
    // the name of a model that did not load records no error.
    if (status != 1) {
        options->at(OPTION_MARKERS) = MARKERS_OFF;
        return;
    }
    options->at(OPTION_MARKERS) = MARKERS_ON;
    double interval = 0.0;
    double vector[3] = {};
    // The interval is held as a real until the vector has been read; whether it is whole is tested
    // together with the end of the statement.
    if (!number_next(&interval) || !at_list()) return bad_option();
    for (double& value : vector) {
        if (!number_next(&value)) return bad_option();
        if (!at_list() && !at_end()) return bad_option();
    }
    std::int32_t whole_interval = 0;
    // The end test also refuses a fourth vector number. The plain whole-number test is enough
    // here, because no absolute value is taken of the marker interval.
    if (!at_end() || !statement_whole_number(interval, &whole_interval)) return bad_option();
    options->at(OPTION_MARKER_INTERVAL) = whole_interval;
    std::copy_n(vector, 3, geometry->point(GEOMETRY_MARKER_VECTOR));
    // Two flags have to be 1 for these records: the model output flag here and the ordinary output
    // flag inside option_records_write.
    if (*model_output_flag == 1) option_records_write(units, output_flag, options, geometry);
}

void feed_style_option(motion_options* options, motion_geometry* geometry, std::int32_t* units,
                       const std::int32_t* output_flag) {
    std::int32_t value = 0;
    option_on_off(&value);
    if (value < 0) return;
    // On gives line style 2 and OFF gives style 1; 0 is not used here, so the style also differs
    // from a cleared element.
    const std::int32_t style = value == 1 ? 2 : 1;
    const bool changed = options->at(OPTION_FEED_LINE_STYLE) != style;
    options->at(OPTION_FEED_LINE_STYLE) = style;
    // The tool display follows the line style only when output is on and the style really changed.
    // Repeating the same option therefore writes no second tool state record.
    if (*output_flag != 1 || !changed) return;
    options->at(OPTION_TOOL_DISPLAY) = value == 1 ? TOOL_OUTLINED : TOOL_HIDDEN;
    tool_state_record(units, output_flag, options, geometry);
}

void pacing_option(motion_options* options) {
    double speed = 0.0;
    // A wrong form and a wrong value are told apart: a missing number is a bad option, a number
    // outside the range or with a fraction is out of range.
    if (!at_list() || !number_next(&speed) || !at_end()) return bad_option();
    // Tested as a real before the conversion, so the cast below gets a whole number from 1 to 10
    // and loses nothing: 10 passes, 2.5 and 11 do not.
    if (speed < PACING_SLOWEST || speed > PACING_FASTEST || speed != std::trunc(speed)) {
        reader_error_record(READER_ERROR_OUT_OF_RANGE);
        return;
    }
    options->at(OPTION_PACING_SPEED) = static_cast<std::int32_t>(speed);
}

// The text from behind the list delimiter up to the end mark: at most LABEL_TEXT_MAX characters
// (a longer one is kept to its last character that fits, with an error).
void label_text_option(motion_options* options) {
    if (!at_list()) return bad_option();
    statement_reader* r = source_reader();
    // Zeroed and one longer than the limit, so the text is terminated at any length, and copying
    // the whole array later wipes what is left of a longer earlier label.
    char text[LABEL_TEXT_MAX + 1] = {};
    std::int32_t length = 0;
    // Characters are taken straight from the line, not through the items, so that blanks and
    // commas stay part of the text.
    std::int32_t column = r->reader_column;
    for (; column < r->line_length && r->reader_line[column] != LABEL_TEXT_END; ++column) {
        // Tested before storing: a text of exactly LABEL_TEXT_MAX characters is no error, and one
        // more character before the end mark is.
        if (length == LABEL_TEXT_MAX) {
            reader_error_record(READER_ERROR_TEXT_TOO_LONG);
            break;
        }
        text[length++] = r->reader_line[column];
    }
    r->reader_column = r->line_length;  // the rest of the line is the text's
    // While output is suppressed the text is still read and its length checked, so the reader ends
    // up in the same place, but the label in force is kept.
    if (motion_switches_get()->output_suppressed != 0) return;
    options->at(OPTION_LABEL_TEXT) = options->at(OPTION_LABEL_TEXT + 1) = 1;
    std::memcpy(motion_interpreter_get()->label_text, text, sizeof text);
}

void colour_option(motion_options* options, std::int32_t* units, const std::int32_t* output_flag) {
    std::int32_t colour = 0;
    option_colour_value(&colour);
    // option_colour_value has recorded the error already, so the old colour simply stays.
    if (colour < 0) return;
    options->at(OPTION_PATH_COLOUR) = colour;
    if (*output_flag == 1) display_mode_record_write(units, &colour, display_mode_last());
}

void tool_display_option(motion_options* options, motion_geometry* geometry, std::int32_t* units,
                         const std::int32_t* output_flag) {
    // Scale and axis are cleared together as four elements in a row. The forms that give no scale
    // store none, so an earlier one must not stay behind.
    std::fill_n(geometry->point(GEOMETRY_DISPLAY_SCALE), 4, 0.0);
    options->at(OPTION_AXIS_FOLLOWS) = 0;
    // Remembered for the end of the method, where a tool state record is written only if the
    // display kind has changed.
    const std::int32_t before = options->at(OPTION_TOOL_DISPLAY);
    if (at_end()) {
        options->at(OPTION_FEED_LINE_STYLE) = 1;
        options->at(OPTION_TOOL_DISPLAY) = TOOL_HIDDEN;
    } else if (!at_list()) {
        return bad_option();
    } else {
        const std::int32_t word = word_next();
        if (word == OPTION_WORD_PICTURES || word == OPTION_WORD_TOOL) {
            double scale = 0.0;
            if (!at_list() || !number_next(&scale)) return bad_option();
            double axis[3] = {};
            // The token behind the scale decides: a comma means three axis numbers must follow, an
            // end means the tool axis is used.
            const bool given = at_list();
            if (given) {
                for (double& value : axis) {
                    if (!number_next(&value)) return bad_option();
                    if (!at_list() && !at_end()) return bad_option();
                }
            }
            // Checked before the first store of this form, and it also refuses a fourth axis
            // number, which would leave a comma as the token.
            if (!at_end()) return bad_option();
            options->at(OPTION_FEED_LINE_STYLE) = 1;
            options->at(OPTION_TOOL_DISPLAY) =
                word == OPTION_WORD_PICTURES ? TOOL_PICTURES : TOOL_SHOWN;
            geometry->at(GEOMETRY_DISPLAY_SCALE) = scale;
            // The axis given, or the tool axis, which the display then follows.
            options->at(OPTION_AXIS_FOLLOWS) = given ? 2 : 1;
            // For the tool axis this is a copy of its value at this moment; the 1 stored above
            // marks that the display axis is to follow it.
            std::copy_n(given ? axis : geometry->point(GEOMETRY_TOOL_AXIS), 3,
                        geometry->point(GEOMETRY_DISPLAY_AXIS));
        } else if (word >= 0 && at_end()) {
            options->at(OPTION_FEED_LINE_STYLE) = 2;
            options->at(OPTION_TOOL_DISPLAY) = TOOL_OUTLINED;
        } else {
            return bad_option();
        }
    }
    // Reached by the accepted forms only, since the wrong ones have returned before.
    if (options->at(OPTION_TOOL_DISPLAY) != before)
        tool_state_record(units, output_flag, options, geometry);
}

void tool_angle_option(motion_options* options, motion_geometry* geometry, std::int32_t* units,
                       const std::int32_t* output_flag) {
    if (!at_list()) return bad_option();
    // Read here and not through word_next or number_next, because the item may be either a word or
    // a number and each of those would consume it.
    statement_next_item();
    const statement_item* item = statement_item_get();
    const std::int32_t one = 1, two = 2;
    if ((item->item_kind == ITEM_MINOR_WORD || item->item_kind == ITEM_MAJOR_WORD) &&
        item->item_code[0] == OPTION_WORD_OFF && at_end()) {
        options->at(OPTION_MOVE_END_DISPLAY) = MOVE_END_PLAIN;
        if (*output_flag == 1) {
            const std::int32_t kind = TOOL_RECORD_PLAIN;
            // The plain record carries one real as the angle record does, filled with the unset
            // value because OFF gives no angle.
            motion_record_put(units, &RECORD_TOOL, &one, &one, &kind, &MOTION_UNSET);
        }
        return;
    }
    if (item->item_kind != ITEM_NUMBER) return bad_option();
    double angle = item->item_value;
    double interval = 0.0;
    bool with_interval = false;
    if (at_list()) {
        if (!number_next(&interval)) return bad_option();
        with_interval = true;
    }
    std::int32_t whole_interval = 0;
    // picture_interval is asked only when an interval was given. Nothing has been stored so far,
    // so a refused statement leaves the tool as it was.
    if (!at_end() || (with_interval && !picture_interval(interval, &whole_interval)))
        return bad_option();
    const double range[2] = {0.0, TOOL_ANGLE_MAX};
    std::int32_t inside = 0;
    // The angle is passed by address and may be adjusted to the range; inside tells whether it was
    // accepted. The steps below use the adjusted angle.
    param_snap_into_range(&angle, range, &TOOL_ANGLE_TOLERANCE, &inside);
    if (inside == 0) {
        reader_error_record(READER_ERROR_BAD_ANGLE);
        return;
    }
    const double zero = 0.0;
    std::int32_t is_zero = 0;
    within_tolerance(&angle, &zero, &TOOL_ANGLE_TOLERANCE, &is_zero);
    // An angle of zero stands for the largest one. It also has to be replaced because the sine of
    // half the angle is a divisor below.
    if (is_zero == 1) angle = TOOL_ANGLE_MAX;
    // Turns degrees into half the angle in radians in one step: 90 gives 90 * pi / 360 = pi / 4.
    const double half = angle * TOOL_CONE_FACTOR;
    // The cone height is half the diameter over the tangent of half the angle. For a diameter of 6
    // and 90 degrees it is 1 * 6 * 0.5 = 3; for 60 degrees it is 1.732 * 6 * 0.5, about 5.196.
    geometry->at(43) = std::cos(half) / std::sin(half) * geometry->at(GEOMETRY_TOOL_VALUES) *
                       TOOL_ANGLE_WIDTH_FACTOR;
    options->at(OPTION_TOOL_SHAPE) = TOOL_SHAPE_DRILL;
    options->at(OPTION_TOOL_ANGLE_GIVEN) = 1;
    geometry->at(42) = geometry->at(44) = 0.0;
    geometry->at(45) = angle;
    // Without an interval the one from an earlier statement stays in force, and the record below
    // gives that one.
    if (with_interval) {
        options->at(OPTION_PICTURE_INTERVAL) = whole_interval;
        options->at(OPTION_PICTURE_INTERVAL + 1) = std::abs(whole_interval);
    }
    if (*output_flag == 1) {
        const std::int32_t ints[2] = {TOOL_RECORD_ANGLE, options->at(OPTION_PICTURE_INTERVAL)};
        motion_record_put(units, &RECORD_TOOL, &two, &one, ints, &angle);
    }
}

}  // namespace

// Answers status 1 when the model is now held and 2 in every other case. A failed load leaves the
// handle as it was.
void option_model_load(const std::string& name, std::int32_t* status) {
    std::string path;
    std::int32_t found = 0;
    program_file_resolve(name, &path, &found);
    if (found == PROGRAM_FILE_REFUSED) reader_error_record(READER_ERROR_FILE_REFUSED);
    *status = 2;
    // Zero is the only answer that goes on to the restore. Of the others, just the refused file
    // records an error here; the caller learns of the rest through status 2.
    if (found != 0) return;
    entity_tag model = 0;
    std::int32_t loaded = 0;
    marker_model_restore(path.c_str(), &model, &loaded);
    // Both are needed for success: a result that is not negative and a model that is not 0.
    if (loaded < 0 || model == 0) return;
    option_model_handle = model;
    *status = 1;
}

// Acts on kind 1 only, and does nothing when no model is held, so a second release is harmless.
void option_model_release(const std::int32_t* kind) {
    if (*kind != 1 || option_model_handle == 0) return;
    // The call takes the handle's address and needs the model still in it, so the handle is
    // cleared afterwards.
    entity_mark_changed_b(&option_model_handle);
    option_model_handle = 0;
}

entity_tag option_model_get() {
    return option_model_handle;
}

// Answers 1 when nothing follows the option word, 0 for OFF alone, and -1 after recording an error
// for anything else. Callers test for a negative value and do not record again.
void option_on_off(std::int32_t* value) {
    *value = -1;
    if (at_end()) {
        *value = 1;
        return;
    }
    // The tests run from left to right: the comma is checked, then word_next reads the word, and
    // only then does at_end see the token behind it.
    if (at_list() && word_next() == OPTION_WORD_OFF && at_end()) {
        *value = 0;
        return;
    }
    bad_option();
}

// The value is -1 exactly when an error was recorded; otherwise it is the colour number, 0 or
// more.
void option_colour_value(std::int32_t* value) {
    *value = -1;
    if (!at_list()) return bad_option();
    statement_next_item();
    const statement_item* item = statement_item_get();
    std::int32_t colour = -1;
    if (item->item_kind == ITEM_NUMBER) {
        // Set back to -1 on failure, because a negative whole number such as -3 has been written
        // to colour by then. Zero is accepted.
        if (!statement_whole_number(item->item_value, &colour) || colour < 0) colour = -1;
    } else if (item->item_kind == ITEM_MINOR_WORD || item->item_kind == ITEM_MAJOR_WORD) {
        const std::int32_t code = item->item_code[0];
        // Colour words are consecutive and count from colour 4: the first gives 4, the third gives
        // 6. The two shade words lie outside this rule and take theirs from the shade table; any
        // other word leaves -1.
        if (code >= OPTION_WORD_COLOUR_FIRST && code <= OPTION_WORD_COLOUR_LAST)
            colour = code - (OPTION_WORD_COLOUR_FIRST - 4);
        else if (code == OPTION_WORD_SHADE_A)
            colour = colour_shades[1];
        else if (code == OPTION_WORD_SHADE_B)
            colour = colour_shades[2];
    }
    if (colour < 0 || !at_end()) return bad_option();
    *value = colour;
}

// Reads the option word, finds its place in the word table and hands over to one handler. Each
// handler starts at the token behind that word, which is why they begin with at_end or at_list.
void option_statement(motion_options* options, motion_geometry* geometry,
                      std::int32_t* output_units, const std::int32_t* output_flag,
                      const std::int32_t* model_output_flag) {
    const std::int32_t code = word_next();
    const std::int32_t* found =
        std::find(std::begin(option_word_table), std::end(option_word_table), code);
    // word_next answers -1 when the item is no word, which gets the same error as a word that is
    // not in the table.
    if (code < 0 || found == std::end(option_word_table)) {
        reader_error_record(READER_ERROR_BAD_OPTION_WORD);
        return;
    }
    motion_switches* switches = motion_switches_get();
    motion_interpreter* in = motion_interpreter_get();
    // The cases are places in option_word_table counted from 1, so the order of the table and the
    // case numbers have to be changed together.
    switch (found - std::begin(option_word_table) + 1) {
        case 1:  // drawing on
            if (!at_end()) return bad_option();
            // Drawing on while it is already on writes no record and leaves the known position
            // alone, so the path is not broken.
            if (switches->output_suppressed == 0) return;
            switches->output_suppressed = 0;
            options->at(OPTION_POSITION_KNOWN) = 0;  // no segment from before
            drawing_record(output_units, output_flag, 0);
            break;
        case 2:  // drawing off
            if (!at_end()) return bad_option();
            // Unlike drawing on, this does not look at the present state: each drawing off writes
            // its record when output is on.
            switches->output_suppressed = 1;
            drawing_record(output_units, output_flag, 1);
            break;
        case 3:
            // The one switch with a second copy, kept in the interpreter; the other two pass null
            // for it.
            switch_option(OPTION_LABEL_VALUE, &in->label_value_switch, options, geometry,
                          output_units, output_flag);
            break;
        case 4:
            move_end_option(options);
            break;
        case 5:
            marker_model_option(options, geometry, output_units, output_flag, model_output_flag);
            break;
        case 6:
            switch_option(OPTION_LABEL_SEQUENCE, nullptr, options, geometry, output_units,
                          output_flag);
            break;
        case 7:
            feed_style_option(options, geometry, output_units, output_flag);
            break;
        case 8:
            pacing_option(options);
            break;
        case 9:
            label_text_option(options);
            break;
        case 10:
            switch_option(OPTION_DIRECTION_MARKERS, nullptr, options, geometry, output_units,
                          output_flag);
            break;
        case 11:
            colour_option(options, output_units, output_flag);
            break;
        case 12:
            tool_display_option(options, geometry, output_units, output_flag);
            break;
        // Takes every place in the table after the twelfth, so a word added at the end would land
        // here until it has a case of its own.
        default:
            tool_angle_option(options, geometry, output_units, output_flag);
            break;
    }
}
