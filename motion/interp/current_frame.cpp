// The current motion item's rows and the interpreter's working frame. The working frame is the
// session's (origin and the axes as matrix rows); callers pass matrices whose columns are the
// axes, so they are transposed on the way in.
#include "motion/interp/current_frame.h"

#include <cmath>
#include <numbers>

#include "access/access.h"
#include "access/accessors.h"
#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "motion/interp/interp.h"
#include "motion/motion.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "motion/interp/motion_rows.h"
#include "motion/interp/placed_items.h"
#include "motion/interp/steering.h"
#include "runtime/helpers.h"
#include "runtime/hooks.h"
#include "services/shared/element_notices.h"
#include "services/shared/model_services.h"
#include "services/shared/motion_services.h"
#include "services/shared/statement_sources.h"

namespace {

constexpr double FRAME_DEGREES_TO_RADIANS = std::numbers::pi / 180.0;
// Passed to vec3_normalize_tol in current_frame_rotate; an axis it cannot normalize leaves the
// frame unturned.
constexpr double FRAME_AXIS_TOLERANCE = 1e-10;
// The property set a new frame entity is made with.
constexpr std::int32_t FRAME_ITEM_PROPERTIES = 260;
// Both constants are 1 but mean different things: this one is a row number, FRAME_ONE_ROW a number
// of rows. They are named objects because the attribute calls take addresses.
constexpr std::int32_t FRAME_ORIGIN_ROW = 1;
constexpr std::int32_t FRAME_ONE_ROW = 1;

// The placed-item reader of an element row of the item itself.
constexpr std::int32_t FRAME_ELEMENT_READER = 4;

// While this is 0, current_frame_store returns at once, so a refresh neither stores the frame nor
// notifies.
constinit std::int32_t frame_store_flag = 0;
constinit current_item_words item_words{};

std::int32_t frame_rows_of(entity_tag tag, attribute_key key) {
    return attr_value_count(&tag, &key);
}

// Reads the origin back from the session, so the session frame must be set before this is called.
// The outcome is dropped: an item without a first point row simply stays as it is.
void origin_to_current_item() {
    const entity_tag current = motion_item_current_get();
    if (current == 0) return;
    double origin[3], matrix[9];
    session_frame_get(origin, matrix);
    std::int32_t out = 0;
    motion_item_point_put(&current, &FRAME_ORIGIN_ROW, origin, &out);
}

// Element `row` of the placed item taken out: its reference (with the inverse link) and the
// values of the same row, so that the item's groups stay row by row in step.
void refs_check_row_delete(entity_tag item, std::int32_t row) {
    attr_delete_ref_row_guarded(&item, &PLACED_ITEM_REFS_KEY, &row);
    // The value attributes may have fewer rows than the references, so each is cut only if it
    // reaches this row.
    for (const attribute_key key : {PLACED_ITEM_INTS_KEY, PLACED_ITEM_REALS_KEY,
                                    PLACED_ITEM_EXTRA_INT_KEY, PLACED_ITEM_EXTRA_REALS_KEY})
        if (row <= frame_rows_of(item, key)) attr_delete_rows(&item, &key, &row, &FRAME_ONE_ROW);
}

// The entity of element `row` of the current placed item, 0 when the row cannot be read.
entity_tag refs_check_element(std::int32_t row) {
    // Starts as failure, so only a reader that reports 0 lets row_ref be used.
    std::int32_t status = 1;
    placed_item_row_read(&FRAME_ELEMENT_READER, &row, &status);
    return status == 0 ? placed_item_current()->row_ref : 0;
}

}  // namespace

current_item_words* current_item_words_get() {
    return &item_words;
}

// Creates an item from all-zero row values when none is current. The session words and item words
// below are reset on every call, even when an item already existed.
void motion_item_ensure() {
    std::int32_t known = 0;
    motion_companion_exists(&known);
    if (motion_item_current_get() == 0) {
        const std::int32_t item[MOTION_ROW_INTS] = {};
        const entity_tag none = 0;
        std::int32_t status = 0;
        motion_row_put(item, &none, &status);
    }
    // Only the exact value SESSION_FLAG_FRAMES is carried over; any other flag word becomes 0.
    const std::int32_t flag = session_flag_word() == SESSION_FLAG_FRAMES ? SESSION_FLAG_FRAMES : 0;
    session_words_set(SESSION_MODE_FRAMES, flag, session_run_word());
    item_words.bits &= ~ITEM_BIT_SHOWN;
    item_words.changed = 0;
    item_words.display_due = 1;
}

// Keeps a value the item already has, because motion_item_int_add writes only when there is no
// row. To replace a value, use current_item_attr_check.
void current_item_attr_put(const std::int32_t* value) {
    motion_item_ensure();
    const entity_tag current = motion_item_current_get();
    motion_item_int_add(&current, value);
}

void current_item_attr_check_refresh(const std::int32_t* value) {
    current_item_attr_check(value);
    current_frame_refresh();
}

// Works in two passes: the first notifies elements of two classes, the second, run only in
// followers mode, removes follower elements whose first reference is not the item's first element.
// The row reader takes just a row number and answers through the shared placed-item state, so that
// state is pointed at the item first and is left there afterwards.
void motion_item_refs_check(const entity_tag* item, const std::int32_t* mode) {
    placed_item_state* placed = placed_item_current();
    placed->item = *item;
    std::int32_t type = 0;
    entity_type_subtype(item, &type, &placed->subtype);
    const std::int32_t count = frame_rows_of(*item, PLACED_ITEM_INTS_KEY);
    for (std::int32_t row = 1; row <= count; ++row) {
        const entity_tag element = refs_check_element(row);
        const std::int32_t element_class = element == 0 ? 0 : entity_class_code(&element);
        if (element_class == CLASS_COMPOUND.value || element_class == CLASS_LEVEL_EXEMPT.value)
            placed_item_element_notify(&element);
    }
    if (*mode != ITEM_REFS_CHECK_FOLLOWERS) return;
    const entity_tag first = refs_check_element(1);
    // The row count is read again on each turn because deletions shrink it. With four rows,
    // deleting row 2 moves old row 3 to row 2; stepping back to 1 makes the loop's increment visit
    // row 2 again. Row 1 is the element compared against and is not removed here.
    for (std::int32_t row = 2; row <= frame_rows_of(*item, PLACED_ITEM_INTS_KEY); ++row) {
        const entity_tag element = refs_check_element(row);
        if (element == 0 || entity_class_code(&element) != CLASS_ELEMENT_FOLLOWER.value) continue;
        // A follower that refers to nothing is kept.
        if (frame_rows_of(element, PLACED_ITEM_REFS_KEY) < 1) continue;
        entity_tag followed = 0;
        attr_get_refs(&element, &PLACED_ITEM_REFS_KEY, &FRAME_ORIGIN_ROW, &FRAME_ONE_ROW,
                      &followed);
        if (followed == first) continue;
        refs_check_row_delete(*item, row);
        --row;  // the next element moved into this row
    }
}

// An item that carries references stands for the entity it refers to, and the point and flag
// writers below act on that entity. Without references the item stands for itself.
entity_tag motion_item_resolved(entity_tag item) {
    entity_tag resolved = item;
    if (motion_entity_reference_count(&item) > 0) {
        std::int32_t status = 0;
        motion_entity_reference_get(&item, &resolved, &status);
    }
    return resolved;
}

// Overwrites an existing row and does not append: a row below 1 or past the last leaves out at 1
// and the points untouched.
void motion_item_point_put(const entity_tag* item, const std::int32_t* row, const double point[3],
                           std::int32_t* out) {
    const entity_tag entity = motion_item_resolved(*item);
    const attribute_key key = MOTION_ITEM_POINT_KEY;
    *out = 1;
    if (*row < 1 || *row > frame_rows_of(entity, key)) return;
    attr_put_double_rows(&entity, &key, row, &FRAME_ONE_ROW, point);
    *out = 0;
}

void motion_item_int_add(const entity_tag* item, const std::int32_t* value) {
    const entity_tag entity = motion_item_resolved(*item);
    const attribute_key key = MOTION_FLAG_KEY;
    if (frame_rows_of(entity, key) != 0) return;
    std::int32_t first = 0;
    attr_append_ints(&entity, &key, &FRAME_ONE_ROW, value, &first);
}

// Replaces the flag only when exactly one row exists; with none or several, out stays 1 and
// nothing is written.
void motion_item_int_row_check(const entity_tag* item, const std::int32_t* value,
                               std::int32_t* out) {
    const entity_tag entity = motion_item_resolved(*item);
    const attribute_key key = MOTION_FLAG_KEY;
    *out = 1;
    if (frame_rows_of(entity, key) != 1) return;
    attr_put_int_rows(&entity, &key, &FRAME_ORIGIN_ROW, &FRAME_ONE_ROW, value);
    *out = 0;
}

void motion_item_int_put(const entity_tag* item, const std::int32_t* row,
                         const std::int32_t* values, std::int32_t* out) {
    *out = 1;
    if (*row != 1) return;
    motion_item_int_row_check(item, values, out);
}

// Tries to overwrite first and adds a row if that was declined. The add itself acts only on an
// item with no row, so several existing rows are left alone.
std::int32_t current_item_attr_check(const std::int32_t* value) {
    const entity_tag current = motion_item_current_get();
    std::int32_t out = 1;
    motion_item_int_row_check(&current, value, &out);
    if (out != 0) motion_item_int_add(&current, value);
    return 1;
}

// Returns whether there is a current item, with its flag in out. This read can write: when the
// flag cannot be read, 0 is answered and also offered to the item as its first row.
std::int32_t current_item_ref(std::int32_t* out) {
    const entity_tag current = motion_item_current_get();
    *out = 0;
    if (current == 0) return 0;
    std::int32_t status = 1;
    motion_entity_int_get(&current, out, &status);
    if (status != 0) {
        *out = 0;
        motion_item_int_add(&current, out);
    }
    return 1;
}

void current_frame_set(const double matrix[9], const double origin[3]) {
    double rows[9];
    // The session wants one axis per row: elements 0, 3 and 6 of the caller's matrix, its first
    // axis, become elements 0, 1 and 2.
    mat3_transpose(matrix, rows);
    session_frame_set(origin, rows);
    // An item must exist before the origin is copied, since origin_to_current_item does nothing
    // without one.
    motion_item_ensure();
    origin_to_current_item();
    current_frame_refresh();
}

// Moves the origin and keeps the axes. Unlike current_frame_set it creates no item, so without a
// current one only the session frame changes.
void current_frame_place(const double point[3]) {
    double origin[3], matrix[9];
    session_frame_get(origin, matrix);
    session_frame_set(point, matrix);
    current_frame_refresh();
    origin_to_current_item();
}

void current_frame_refresh() {
    current_frame_store(&frame_store_flag);
    if (current_second() == 0) return;
    std::int32_t flag = 0;
    // A missing item and a flag of 0 both lead to the plain status update; a non-zero flag makes
    // sure the frame entity exists and runs the step hook.
    if (current_item_ref(&flag) != 0 && flag != 0) {
        frame_item_find_or_create();
        step_done_hook();
    } else {
        status_display_update();
    }
}

void current_frame_store(const std::int32_t* flag) {
    if (*flag == 0) return;
    double values[ITEM_FRAME_VALUES];
    // The origin fills values 0 to 2 and the axis rows follow from 3.
    session_frame_get(values, values + 3);
    item_frame_set(values);
    const std::int32_t published = 1;
    session_value_notify(&published);
}

void current_frame_store_flag_set(const std::int32_t* flag) {
    frame_store_flag = *flag;
}

void current_frame_rotate(const double* angle, const std::int32_t* axis_kind) {
    double origin[3], rows[9];
    session_frame_get(origin, rows);
    const std::int32_t kind = *axis_kind;
    // Even kinds turn backwards: an angle of 90 gives -pi/2 about the first axis for kind 2 and
    // +pi/2 about the same axis for kind 3.
    const double radians = (kind % 2 == 0 ? -*angle : *angle) * FRAME_DEGREES_TO_RADIANS;
    // The axis turned about: the third for kinds 0 and 1, the first for 2 and 3, the second for
    // 4 and 5.
    const std::int32_t axis_row = kind <= 1 ? 2 : (kind <= 3 ? 0 : 1);
    double unit[3], length = 0.0;
    if (vec3_normalize_tol(rows + 3 * axis_row, FRAME_AXIS_TOLERANCE, &length, unit) == 0) return;
    double rotation[9], turned[9];
    mat3_rotation_axis_angle(unit, &radians, rotation);
    for (std::int32_t axis = 0; axis < 3; ++axis)
        mat3_mul_vec(rows + 3 * axis, rotation, turned + 3 * axis);
    session_frame_set(origin, turned);
    current_frame_refresh();
    origin_to_current_item();
}

// Searches the current model before creating, so repeated calls reuse the first run entity of the
// frame subtype. A cursor of 0 both starts the iteration and marks its end.
entity_tag frame_item_find_or_create() {
    const std::int32_t run_class = CLASS_MOTION_RUN.value;
    entity_tag cursor = 0;
    for (class_iter_next_current_model(&run_class, &cursor); cursor != 0;
         class_iter_next_current_model(&run_class, &cursor))
        if (entity_subtype_code(&cursor) == MOTION_RUN_FRAME) return cursor;
    const std::int32_t subtype = MOTION_RUN_FRAME;
    const entity_tag no_frame = 0;
    entity_tag made = 0;
    entity_create_in_frame(&run_class, &subtype, &FRAME_ITEM_PROPERTIES, &no_frame, nullptr,
                           &made);
    // Made known to the display as a changed entity that is shown.
    const std::int32_t shown = 1;
    entity_mark_changed_ref(&made, &shown);
    return made;
}

void frame_item_find_or_create_a(entity_tag* out) {
    *out = frame_item_find_or_create();
}

// The tag returned is that of the new coordinate system, not of the frame entity ensured first.
// Each call creates another one.
entity_tag current_frame_save_entity() {
    frame_item_find_or_create();
    // The interpreter's frame is kept in model coordinates: its origin and axes are the model's.
    double origin[3], axes[9];
    session_frame_get(origin, axes);
    entity_tag saved = 0;
    coordinate_system_create(origin, axes, &saved);
    return saved;
}

void class108_refresh() {
    if (current_second() == 0) return;
    const std::int32_t status_class = CLASS_MOTION_STATUS.value;
    entity_tag cursor = 0;
    // One step is enough: it only matters whether the model has an entity of this class.
    class_iter_next_current_model(&status_class, &cursor);
    if (cursor != 0) status_display_update();
}
