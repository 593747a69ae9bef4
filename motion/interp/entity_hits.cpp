// The hit test of the motion run entities (class 51) and the readers of a motion entity's own
// attributes (class 100). A motion run has no stored curves: to be picked its program is run
// again, on the open device (which does the picking) or in memory on the batch path, whose first
// drawn move is the hit point. The frame entity of the interpreter is picked at its origin.
#include <algorithm>

#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "graphics/display/device.h"
#include "motion/interp/current_frame.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/motion.h"
#include "motion/reader/reader.h"

namespace {

// The option field of the session's option word that selects the program test, and its value.
constexpr std::int32_t OPTION_FIELD_MASK = 0xFF;
// It is compared with the low byte only, so an option word of 0x103 selects the program test just
// as 3 does.
constexpr std::int32_t OPTION_FIELD_PROGRAM_TEST = 3;
// The hit status of a frame entity.
constexpr std::int32_t HIT_STATUS_FRAME = 2;
// Tells a program hit from a frame hit; a miss reports status 0.
constexpr std::int32_t HIT_STATUS_RUN = 1;
// The readers' fixed rows and counts.
constexpr std::int32_t FIRST_ROW = 1;
// The attribute calls take row numbers and counts by address, so these need to be named objects
// rather than literals.
constexpr std::int32_t ONE_ROW = 1;
constexpr std::int32_t INTS_ADDED_ONCE = 2;

std::int32_t option_field() {
    return *session_option_word() & OPTION_FIELD_MASK;
}

void no_hit(double point[3], std::int32_t* status, std::int32_t* hit) {
    std::fill_n(point, 3, 0.0);
    *status = 0;
    *hit = 0;
}

std::int32_t rows_of(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

}  // namespace

// Returns 0 on a hit and on a miss alike, so callers must read hit_out. The frame subtype is
// decided here; other subtypes go to motion_pick_run if the option field allows it.
std::int32_t motion_entity_hit_test(const std::uint32_t* tag, double point_out[3],
                                    std::int32_t* status_out, std::int32_t* hit_out) {
    *hit_out = 0;
    const entity_tag entity = *tag;
    if (entity_subtype_code(&entity) == MOTION_RUN_FRAME) {
        // Either a non-zero display query result is enough, or both session words must match; one
        // matching word does not open the frame pick.
        if (display_query_callback() != 0 ||
            (session_mode_word() == SESSION_MODE_FRAMES &&
             session_flag_word() == SESSION_FLAG_FRAMES)) {
            // The flag comes from the current motion item, not from the entity being tested. An
            // item without exactly one flag row leaves status at 1 and is not picked.
            const entity_tag current = motion_item_current_get();
            std::int32_t flag = 0, status = 1;
            motion_entity_int_get(&current, &flag, &status);
            if (status == 0 && flag == 1) {
                motion_pick_point(point_out, hit_out);
                if (*hit_out != 0) *status_out = HIT_STATUS_FRAME;
            }
        }
    } else if (option_field() == OPTION_FIELD_PROGRAM_TEST) {
        motion_pick_run(tag, point_out, status_out, hit_out);
    }
    // Clears what a miss may have left behind: motion_pick_run sets status to 1 before it knows
    // whether the program draws anything.
    if (*hit_out == 0) no_hit(point_out, status_out, hit_out);
    return 0;
}

// The tag is unnamed because it plays no part in choosing the program. The option field is tested
// again here, so a direct call obeys the same condition.
std::int32_t motion_pick_run(const std::uint32_t*, double point_out[3], std::int32_t* status_out,
                             std::int32_t* hit_out) {
    if (option_field() != OPTION_FIELD_PROGRAM_TEST ||
        (session_run_word() != MOTION_RUN_WORD_BATCH && device_is_open() == 0)) {
        no_hit(point_out, status_out, hit_out);
        return 0;
    }
    // An open device takes precedence over the batch run word. This branch writes none of the
    // outputs, so they keep the caller's values; motion_entity_hit_test has already set hit to 0
    // and then zeroes the rest.
    if (device_is_open() != 0) {
        motion_device_path();
        return 0;
    }
    *hit_out = 0;
    *status_out = HIT_STATUS_RUN;
    motion_options options{};
    motion_geometry geometry{};
    std::int32_t found = 0;
    // A local buffer keeps point_out untouched unless a move is found. For PACE/5, GOTO/3,4,5,
    // GOTO/6,4,5 the point copied out is 3,4,5.
    double first[3] = {};
    (void)motion_program_batch_run(&options, &geometry, &found, first);
    if (found != 0) *hit_out = 1;
    if (*hit_out == 1) std::copy_n(first, 3, point_out);
    return 0;
}

// Reads the tag as given, without resolving it, since the reference row sits on the referring
// entity itself. Unless there is exactly one row, status stays 1 and referenced is not written.
std::int32_t motion_entity_reference_get(const std::uint32_t* tag, std::uint32_t* referenced,
                                         std::int32_t* status) {
    *status = 1;
    const entity_tag entity = *tag;
    const attribute_key key = MOTION_REFERENCE_KEY;
    if (rows_of(entity, key) != 1) return 0;
    attr_get_refs(&entity, &key, &FIRST_ROW, &ONE_ROW, referenced);
    *status = 0;
    return 0;
}

// Counts the program rows of the entity referred to, not of the tag itself. Another class or an
// unusable reference gives -1, and a motion entity of a non-referring subtype gives 0; a reference
// to an entity with three program rows gives 3.
std::int32_t motion_entity_reference_count(const std::uint32_t* tag) {
    const entity_tag entity = *tag;
    if (entity_class_code(&entity) != CLASS_MOTION_ENTITY.value) return -1;
    if (entity_subtype_code(&entity) != MOTION_ENTITY_REFERRING) return 0;
    entity_tag referenced = 0;
    std::int32_t status = 1;
    motion_entity_reference_get(tag, &referenced, &status);
    if (status != 0 || referenced == 0) return -1;
    return rows_of(referenced, MOTION_PROGRAM_KEY);
}

// The tag is resolved first, so a referring entity yields the flag of the entity it stands for. On
// status 1 the value is left alone.
std::int32_t motion_entity_int_get(const std::uint32_t* tag, std::int32_t* value,
                                   std::int32_t* status) {
    *status = 1;
    const entity_tag entity = motion_item_resolved(*tag);
    const attribute_key key = MOTION_FLAG_KEY;
    if (rows_of(entity, key) != 1) return 0;
    attr_get_int_rows(&entity, &key, &FIRST_ROW, &ONE_ROW, value);
    *status = 0;
    return 0;
}

// Accepts only a request for one row starting at row 1, and does not resolve the tag. The buffer
// must hold a whole row, not one integer: motion_current_header_load passes room for three.
std::int32_t motion_entity_int_rows_get(const std::uint32_t* tag, const std::int32_t* first_row,
                                        const std::int32_t* count, std::int32_t* buffer,
                                        std::int32_t* status) {
    *status = 1;
    const entity_tag entity = *tag;
    const attribute_key key = MOTION_HEADER_KEY;
    if (*first_row != 1 || *count != 1 || rows_of(entity, key) != 1) return 0;
    attr_get_int_rows(&entity, &key, first_row, count, buffer);
    *status = 0;
    return 0;
}

void motion_current_header_load() {
    const entity_tag current = motion_item_current_get();
    std::int32_t values[3] = {}, status = 1;
    motion_entity_int_rows_get(&current, &FIRST_ROW, &ONE_ROW, values, &status);
    // On a failed read the interpreter keeps its previous header words.
    if (status == 0) std::copy_n(values, 3, motion_interpreter_get()->header_words);
}

// The existing row is the guard against a second write. Because the tag is resolved, a referring
// entity and its target share that guard: after adding through one, the other gets status 1 and
// the stored values stay. The caller must supply two integers.
std::int32_t motion_entity_ints_add_once(const std::uint32_t* tag, const std::int32_t* values,
                                         std::int32_t* status) {
    const entity_tag entity = motion_item_resolved(*tag);
    const attribute_key key = MOTION_ONCE_KEY;
    if (rows_of(entity, key) > 0) {
        *status = 1;
        return 0;
    }
    std::int32_t first = 0;
    attr_append_ints(&entity, &key, &INTS_ADDED_ONCE, values, &first);
    *status = 0;
    return 0;
}

// Row 1 is the only one accepted, and it must be the only row stored; otherwise the buffer is not
// written.
std::int32_t motion_entity_int_row_get(const std::uint32_t* tag, const std::int32_t* first_row,
                                       std::int32_t* buffer, std::int32_t* status) {
    *status = 1;
    const entity_tag entity = motion_item_resolved(*tag);
    const attribute_key key = MOTION_INT_ROW_KEY;
    if (*first_row != 1 || rows_of(entity, key) != 1) return 0;
    attr_get_int_rows(&entity, &key, first_row, &ONE_ROW, buffer);
    *status = 0;
    return 0;
}

std::int32_t motion_entity_double_row_get(const std::uint32_t* tag, const std::int32_t* row,
                                          double* buffer, std::int32_t* status) {
    *status = 1;
    const entity_tag entity = motion_item_resolved(*tag);
    const attribute_key key = MOTION_DOUBLE_ROW_KEY;
    // Rows count from 1, and an entity with no rows refuses every number. With 1 to 6 stored as
    // two rows of three, row 2 gives 4,5,6, while rows 0 and 3 leave the buffer unchanged with
    // status 1.
    if (*row < 1 || *row > rows_of(entity, key)) return 0;
    attr_get_double_rows(&entity, &key, row, &ONE_ROW, buffer);
    *status = 0;
    return 0;
}
