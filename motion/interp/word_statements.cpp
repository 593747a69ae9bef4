// The statements that are not moves: word statements by the code range of their major word, the
// tool line that turns its values into the current tool, and the end of a source, which returns
// from a statement file or a stored macro body or ends the run. And the profile of the current
// tool, kept in a node pool of its own.
#include <algorithm>
#include <cmath>

#include "entitydb/session.h"
#include "motion/interp/drivers.h"
#include "motion/interp/steering.h"
#include "motion/lists/lists.h"
#include "motion/reader/reader.h"
#include "motion/tool/tool.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "services/objstore/objstore_container.h"

namespace {

// A line beginning with this text is a remark.
constexpr char COMMENT_TEXT[] = "REMARK";
// The closing null character is left out, so the length is 6.
constexpr std::int32_t COMMENT_LENGTH = sizeof(COMMENT_TEXT) - 1;

// The word-code ranges of the statements.
constexpr std::int32_t CODE_OPTION_FIRST = 3000;
constexpr std::int32_t CODE_MACRO_FIRST = 2500;
constexpr std::int32_t CODE_POSITION_FIRST = 2000;
// This code and the two after it lie inside the macro range that starts at 2500, so the dispatch
// must compare them before it tests that range; otherwise a label would run as a macro call.
constexpr std::int32_t CODE_LABEL = 2504;
constexpr std::int32_t CODE_REPEAT = 2505;
constexpr std::int32_t CODE_NAME_LIST = 2506;

// The tool line: a line without main keyword gives its first value (a radius) as a diameter;
// angles are given in degrees and kept in radians; the third factor halves a diameter; the
// fourth constant is a half turn, the quarter turn Q the right angle.
constexpr double TOOL_FIRST_FACTOR = 2.0;
constexpr double TOOL_ANGLE_FACTOR = 0.017453292519943295;
constexpr double TOOL_THIRD_FACTOR = 0.5;
constexpr double TOOL_HALF_TURN = 3.141592653589793;
constexpr double TOOL_QUARTER_TURN = 1.5707963267948966;
constexpr std::int32_t TOOL_LINE_WORD_COUNT = 20;  // options 41 to 60
constexpr std::int32_t OPTION_TOOL_VARIANT = 59;
constexpr std::int32_t OPTION_TOOL_VALUE_COUNT = 60;
constexpr std::int32_t TOOL_PROFILE_POOL_KILOBYTES = 8;

// The tool profiles: their pool and the current, kept and stored profile.
struct ToolProfiles {
    // Holds the profile made by tool_profile_rebuild. Deleting the pool ends that profile, so the
    // pointers are cleared along with it.
    node_pool* pool = nullptr;
    tool_profile* current = nullptr;
    // Built in a pool that the caller passes, so its lifetime follows that pool and not the one
    // above.
    tool_profile* kept = nullptr;
    tool_profile* stored = nullptr;
};
constinit ToolProfiles profiles;

}  // namespace

// Runs one statement line: passes over a remark, reads the first item and hands the line to a
// handler chosen by the code of its word. Each path returns 0; a bad line is reported through
// reader_error_record, so the result does not tell the caller about it.
std::int32_t statement_word_dispatch(statement_source_block* block, motion_options* options,
                                     motion_geometry* geometry, const std::int32_t* output_flag,
                                     std::int32_t* output_units, std::int32_t* move_flag,
                                     const std::int32_t* device_flag) {
    *move_flag = 0;
    statement_reader* r = statement_reader_get();
    const std::int32_t from = 1;
    // The length is tested first so that a line shorter than six characters is not compared. Just
    // the beginning counts: a line starting with REMARKS is a remark too.
    if (r->line_length >= COMMENT_LENGTH &&
        substr_compare(&COMMENT_LENGTH, r->reader_line, &from, COMMENT_TEXT, &from) == 0)
        return 0;
    statement_item* item = statement_item_get();
    // The expectation is set before each read: a major word for the first item, then minor words
    // for what the handlers read next.
    item->expected_word_kind = EXPECT_MAJOR_WORD;
    statement_next_item();
    item->expected_word_kind = EXPECT_MINOR_WORD;
    // A line without an item is no error: it defines a name if an assignment was met, and is
    // otherwise passed over.
    if (item->item_kind == ITEM_NONE) {
        if (r->token_kind == TOKEN_ASSIGNMENT) name_definition();
        return 0;
    }
    if (item->item_kind != ITEM_MAJOR_WORD) {
        reader_error_record(READER_ERROR_NOT_A_MAJOR_WORD);
        return 0;
    }
    switch (r->token_kind) {
        case TOKEN_NONE:
        case TOKEN_WORD:
        case TOKEN_NUMBER:
        case TOKEN_LIST_DELIMITER:
            reader_error_record(READER_ERROR_BAD_SEPARATOR);
            return 0;
        case TOKEN_ASSIGNMENT:
            name_definition();
            return 0;
        default:
            break;
    }
    const std::int32_t code = item->item_code[0];
    // The tests go from the highest range down, with the single codes ahead of the macro range, so
    // each range needs just its lower bound.
    if (code >= CODE_OPTION_FIRST) {
        option_statement(options, geometry, output_units, output_flag, device_flag);
    } else if (code == WORD_CODE_MACRO_HEADER) {
        // Nothing runs here; the shared item is marked so that its next reader sees a macro
        // header.
        item->item_kind = ITEM_MACRO_HEADER;
    } else if (code == WORD_CODE_MACRO_END) {
        // The flag stays local. Where the source is the statements themselves, the call sets it
        // and returns, so the word has no effect there.
        std::int32_t end_flag = 0;
        statement_source_end(block, &end_flag);
    } else if (code == CODE_LABEL) {
        label_statement();
    } else if (code == CODE_REPEAT) {
        repeat_statement();
    } else if (code == CODE_NAME_LIST) {
        name_list_statement();
    } else if (code >= CODE_MACRO_FIRST) {
        macro_call();
    } else if (code >= CODE_POSITION_FIRST) {
        // The handler gets the offset within the range: code 2010 becomes kind 10.
        const std::int32_t kind = code - CODE_POSITION_FIRST;
        position_statement(&kind, options, move_flag);
    } else {
        low_code_statement(&code, options, geometry, output_flag, output_units, move_flag);
    }
    return 0;
}

namespace {

// The tool values converted by the tool kind and variant (geometry elements g(41) and on).
void tool_values_convert(motion_options* options, motion_geometry* geometry) {
    // The lambda returns a reference, so the cases overwrite elements in place and must read an
    // old value before its element is assigned again.
    const auto g = [geometry](std::int32_t k) -> double& { return geometry->at(k); };
    constexpr double A = TOOL_ANGLE_FACTOR, Q = TOOL_QUARTER_TURN;
    const std::int32_t variant = options->at(OPTION_TOOL_VARIANT);
    switch (options->at(OPTION_TOOL_SHAPE)) {
        case 2:
            // Element 45 is saved before the angle from 44 replaces it: values 1,2,3,4,5 leave 44
            // = 0, 45 = 4 degrees in radians and 46 = 5.
            g(46) = g(45);
            g(45) = g(44) * A;
            g(44) = 0.0;
            break;
        case 3:
            if (variant == 0) {
                // The angle in 46 is taken first because 45 moves into 46 below. With 30 and 45
                // degrees in 43 and 44, element 45 ends as 90 - 45 - 30 = 15 degrees, in radians.
                g(50) = g(46) * A;
                g(43) *= A;
                g(44) *= A;
                g(46) = g(45);
                g(45) = Q - g(44) - g(43);
            } else if (variant == 1) {
                g(50) = g(44) * A;
                g(46) = g(43);
                // The arc tangent of 42 / 41, taken safely where 41 is 0.
                const double t = std::atan2(g(42), g(41));
                g(43) = t;
                g(44) = t + Q;
                // As 44 is t plus a quarter turn, this comes to -2t: with 42 = 2 and 41 = 1, t is
                // about 1.107 and the result about -2.214.
                g(45) = Q - g(44) - g(43);
                g(42) *= TOOL_THIRD_FACTOR;
            } else if (variant == 2) {
                g(50) = g(47) * A;
                g(43) *= A;
                g(44) *= A;
                g(47) = g(46);
                g(46) = g(45);
                g(45) = Q - g(43) - g(44);
            }
            break;
        case 4:
            if (variant == 0) {
                g(45) *= A;
            } else if (variant == 1) {
                const double old_43 = g(43), old_44 = g(44);
                g(43) = std::trunc(g(45) * A);
                g(44) = old_43;
                g(45) = old_44 * A;
            }
            // This part runs whatever the variant: 6, 7, 8 in elements 46 to 48 become 50 = 6
            // degrees in radians, 46 = 7 and 47 = 8.
            g(50) = g(46) * A;
            g(46) = g(47);
            g(47) = g(48);
            break;
        case 5:
            if (variant == 0) {
                g(50) = g(47);
                g(47) = g(46);
                g(46) = g(45);
                g(43) *= A;
                g(44) *= A;
                // The third angle of a triangle, so 43 and 44 must already be in radians: 30 and
                // 60 degrees give 90.
                g(45) = TOOL_HALF_TURN - g(44) - g(43);
            } else if (variant == 1 || variant == 2) {
                g(50) = g(48);
                g(43) *= A;
                g(44) *= A;
            }
            break;
        case 6:
            // The second and third values move away before 42 and 43 are reset: 1,2,3 gives 46 = 2
            // and 47 = 3.
            g(46) = g(42);
            g(47) = g(43);
            g(42) = 0.0;
            g(43) = container_unit_factor(current_container());
            g(44) = 0.0;
            g(45) = 3.141592653589793;
            break;
        case 7:
        case 8:
            break;
        default:
            g(44) *= A;
            g(45) *= A;
            break;
    }
}

}  // namespace

// Turns the classified line into the current tool. The order matters: kind words and values are
// stored, the values converted in place, and then the header, the shared tool shape, its profile
// and the frame are made from the results.
std::int32_t statement_tool_line(motion_options* options, motion_geometry* geometry,
                                 const std::int32_t* output_flag, std::int32_t* output_header,
                                 std::int32_t* output_units) {
    const motion_statement* statement = motion_statement_get();
    const fixed_line_kinds* kinds = fixed_line_kinds_get();
    std::int32_t words[TOOL_LINE_WORD_COUNT] = {};
    words[0] = kinds->definition;
    std::copy_n(kinds->sub, FIXED_LINE_SUB_KINDS, &words[1]);
    // The first sub kind is stored twice, after the shape word and again as the variant in option
    // 59, where the conversion reads it.
    words[OPTION_TOOL_VARIANT - OPTION_TOOL_SHAPE] = kinds->sub[0];
    words[OPTION_TOOL_VALUE_COUNT - OPTION_TOOL_SHAPE] = kinds->value_count;
    const double* v = statement->values;
    if (words[0] == 0) {
        // A radius of 5 is stored as 10. The kind then changes from 0 to the general shape, which
        // the steps below rely on.
        geometry->at(41) = v[0] * TOOL_FIRST_FACTOR;
        words[0] = TOOL_SHAPE_GENERAL;
    } else {
        geometry->at(41) = v[0];
    }
    // Values 2 to 10 go to elements 42 to 50; the eleventh and twelfth go to 54 and 55, and 51 to
    // 53 are not touched.
    for (std::int32_t k = 2; k <= 10; ++k) geometry->at(40 + k) = v[k - 1];
    geometry->at(54) = v[10];
    geometry->at(55) = v[11];
    for (std::int32_t k = 0; k < TOOL_LINE_WORD_COUNT; ++k) options->at(OPTION_TOOL_SHAPE + k) = words[k];
    tool_values_convert(options, geometry);
    if (*output_flag == 1) {
        const std::int32_t count = 1;
        motion_header_write(output_header, output_units, &count, geometry->point(41),
                            &options->at(OPTION_TOOL_SHAPE));
    }
    motion_move_state* moves = motion_move_state_get();
    moves->tool_change_pending = 1;
    moves->tool_line_number = statement->statement_number;
    motion_interpreter* in = motion_interpreter_get();
    for (std::int32_t k = 0; k < 5; ++k) in->tool_display_words[k] = options->at(41 + k);
    tool_shape* shape = tool_shape_current();
    shape->kind = options->at(OPTION_TOOL_SHAPE);
    shape->variant = options->at(OPTION_TOOL_VARIANT);
    shape->second_display_word = options->at(42);
    double* p = shape->parameters;
    if (shape->kind == TOOL_SHAPE_STRAIGHT) {
        const double straight[9] = {geometry->at(41), MOTION_UNSET,     geometry->at(42),
                                    geometry->at(43), geometry->at(44), geometry->at(45),
                                    MOTION_UNSET,     geometry->at(46), geometry->at(47)};
        std::copy_n(straight, 9, p);
    } else {
        for (std::int32_t k = 0; k < 10; ++k) p[k] = geometry->at(41 + k);
        p[10] = geometry->at(54);
        p[11] = geometry->at(55);
    }
    // The profile is built from the shape filled above, so this must come after it. Other kinds
    // leave the profiles as they were.
    if (shape->kind == TOOL_SHAPE_GENERAL || shape->kind == TOOL_SHAPE_ARC_SIDED ||
        shape->kind == TOOL_SHAPE_STRAIGHT)
        tool_profile_rebuild();
    // Stored before tool_frame_set, which reads the mode from the interpreter. A negative mode
    // keeps the old frame.
    in->tool_frame_mode = kinds->frame_mode;
    if (in->tool_frame_mode >= 0)
        tool_frame_set(geometry->point(GEOMETRY_FRAME_ORIGIN), geometry->point(GEOMETRY_FRAME_MATRIX));
    return 0;
}

// The origin is stored in any mode; in a mode other than 0 or 1 the earlier matrix stays.
void tool_frame_set(const double origin[3], const double matrix[9]) {
    motion_interpreter* in = motion_interpreter_get();
    std::copy_n(origin, 3, in->tool_frame);
    double* m = &in->tool_frame[3];
    if (in->tool_frame_mode == 0) {
        std::copy_n(matrix, 9, m);
    } else if (in->tool_frame_mode == 1) {
        for (std::int32_t row = 0; row < 3; ++row) {
            // The row is read whole before it is written. Row (1, 0, 0) becomes (0, -1, 0) and row
            // (0, 1, 0) becomes (1, 0, 0).
            const double a = matrix[3 * row], b = matrix[3 * row + 1], c = matrix[3 * row + 2];
            m[3 * row] = b;
            m[3 * row + 1] = -a;
            m[3 * row + 2] = c;
        }
    }
}

// Leaves the current source. The end flag is 1 where the statements themselves have ended and the
// run is over, and 0 where reading goes on after the return.
std::int32_t statement_source_end(statement_source_block* block, std::int32_t* end_flag) {
    *end_flag = 1;
    statement_reader* r = statement_reader_get();
    if (r->source_kind == SOURCE_STATEMENTS) return 0;
    motion_interpreter* in = motion_interpreter_get();
    if (r->source_kind == SOURCE_FILE) {
        const std::int32_t dispose = 0;
        std::int32_t status = 0;
        file_unit_close(&r->file_unit, &dispose, &status);
        if (in->file_count > 0) --in->file_count;
        if (in->file_count > 0) {
            // With two files open the count has dropped to 1, and reading resumes from entry 0,
            // the file below the closed one.
            r->file_unit = in->file_units[in->file_count - 1];
        } else {
            const std::int32_t constant = MOTION_SOURCE_CONSTANT;
            std::int32_t out = 0;
            include_return_notify(&in->reader_parameters[0], &in->reader_parameters[1], block,
                                  &constant, &out);
        }
    }
    macro_return();
    *end_flag = 0;
    return 0;
}

tool_profile* tool_profile_rebuild() {
    if (profiles.pool != nullptr) {
        // The kept profile is forgotten too, although it lives in a caller's pool; it must be
        // built again before tool_profile_use_kept can return it.
        profiles.current = profiles.kept = profiles.stored = nullptr;
        node_pool_delete(profiles.pool, __LINE__, __FILE__);
        profiles.pool = nullptr;
    }
    profiles.pool = node_pool_create(TOOL_PROFILE_POOL_KILOBYTES, "tool profile", __LINE__, __FILE__);
    tool_profile* built = tool_profile_build(tool_shape_current(), profiles.pool);
    profiles.current = profiles.stored = built;
    return built;
}

// Leaves the current profile alone until tool_profile_use_kept switches to it. The caller's pool
// must outlive the use of the result.
tool_profile* tool_profile_build_kept(tool_shape* shape, const node_pool* pool) {
    profiles.kept = tool_profile_build(shape, pool);
    return profiles.kept;
}

tool_profile* tool_profile_use_kept() {
    profiles.current = profiles.kept;
    return profiles.current;
}

tool_profile* tool_profile_use_stored() {
    profiles.current = profiles.stored;
    return profiles.current;
}

tool_profile* tool_profile_current() {
    return profiles.current;
}

// Drops the pointers without deleting the pool, so it fits where the pool is already gone;
// tool_profile_release deletes the pool first.
void tool_profile_state_clear() {
    profiles = ToolProfiles{};
}

void tool_profile_release() {
    if (profiles.pool != nullptr) node_pool_delete(profiles.pool, __LINE__, __FILE__);
    tool_profile_state_clear();
}
