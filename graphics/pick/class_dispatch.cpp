// Drawing one entity by its class (class_dispatch.h).
#include "graphics/pick/class_dispatch.h"

#include <array>
#include <cstdint>

#include "access/access.h"
#include "access/ranges.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/placement_guard.h"
#include "kernel_if/facets.h"
#include "services/features/feature_pick_draw.h"
#include "services/kernel/kernel_pick_draw.h"

namespace {

// Whether capture is running now. Suspend clears it, resume may set it again, and the direct
// setter overrides both.
constinit std::int32_t capture_on = 0;
// The lasting request, which suspend leaves alone so that a later resume can tell whether to
// switch capture back on.
constinit std::int32_t capture_wanted = 0;
// Only stored and handed out here; neither the dispatch nor pick_ranges_draw consults it.
constinit std::int32_t range_mode = 0;

// Cases of the dispatch table that the dispatcher handles itself.
struct Row {
    std::int32_t entity_class;
    // Null for the classes the dispatcher serves itself, so those must be branched off before this
    // pointer is called.
    pick_class_handler handler;
};

// The arc, the compound entity and the facet set are handled by the dispatcher itself (their rows
// carry no handler).
constexpr Row ROWS[] = {
    {CLASS_POINT.value, pick_class_point},
    {CLASS_LINE.value, pick_class_line},
    {CLASS_ARC.value, nullptr},
    {CLASS_CONIC.value, pick_class_conic},
    {CLASS_PIECEWISE.value, pick_class_piecewise_curve},
    {CLASS_SPLINE.value, pick_class_bspline},
    {CLASS_PLACED_DEFINITION.value, pick_class_placed_definition},
    {CLASS_GLYPH_TEXT.value, pick_class_13},
    {CLASS_PROPERTY_RECORD.value, pick_class_14},
    {CLASS_GROUP.value, pick_class_no_test},
    {CLASS_INSTANCE.value, pick_class_no_test},
    {CLASS_NOTE.value, pick_display_list_class},
    {CLASS_VALUE_PAIR.value, pick_class_29},
    {CLASS_KERNEL_DRAWN_A.value, kernel_pick_draw_a},
    {CLASS_KERNEL_DRAWN_B.value, kernel_pick_draw_b},
    {CLASS_KERNEL_DRAWN_C.value, kernel_pick_draw_c},
    {CLASS_TABLE_ENTRIES.value, pick_class_35},
    {CLASS_KERNEL_DRAWN_D.value, kernel_pick_draw_d},
    {CLASS_DRAWN_GROUP.value, pick_class_44},
    {CLASS_COORDINATE_SYSTEM.value, pick_class_45},
    {CLASS_SCREEN_BOX.value, pick_class_46},
    {CLASS_MOTION_RUN.value, motion_entity_hit_test},
    {CLASS_VIEW_MARKER.value, pick_class_52},
    {CLASS_COMPOUND.value, nullptr},
    {CLASS_NESTED.value, pick_class_71},
    {CLASS_KERNEL_DRAWN_E.value, kernel_pick_draw_e},
    {CLASS_KERNEL_DRAWN_F.value, kernel_pick_draw_f},
    {CLASS_KERNEL_DRAWN_G.value, kernel_pick_draw_g},
    {CLASS_FEATURE_RERUN.value, feature_pick_draw_rerun},
    {CLASS_FEATURE_RERUN_B.value, feature_pick_draw_rerun_b},
    {CLASS_GROUPED_FIRST.value, pick_class_85},
    {CLASS_SHAPE_SYMBOL.value, pick_subdispatch_a},
    {CLASS_SHAPE_SYMBOL.value + 1, pick_class_87},
    {CLASS_SHAPE_SYMBOL.value + 2, pick_class_88},
    {CLASS_SHAPE_SYMBOL.value + 3, pick_class_89},
    {CLASS_GROUPED_LAST.value, pick_class_90},
    {CLASS_GROUPED_B_FIRST.value, pick_class_97},
    {CLASS_GROUPED_B_FIRST.value + 1, pick_class_98},
    {CLASS_GROUPED_B_LAST.value, pick_class_99},
    {CLASS_FEATURE_RECORD.value, feature_pick_draw_record},
    {CLASS_ENTITY_LIST.value, feature_pick_draw_list},
    {CLASS_FACET_SET.value, nullptr},
    {CLASS_PROFILE.value, pick_class_140},
    {CLASS_REFERENCE_SEGMENTS.value, pick_class_141},
    {CLASS_CONSTRUCTION_MARK.value, pick_class_142},
    {CLASS_ACCESS_RECORD.value, pick_class_191},
    {CLASS_SILHOUETTE_PAIR.value, pick_class_196},
    {CLASS_CORNER_OUTLINE.value, pick_class_197},
    {CLASS_PARAMETRIC_CURVE.value, pick_class_202},
};
// A row's position is its case number, so adding a row moves the numbers of those after it, and
// PICK_CASE_NONE has to grow with the count.
constexpr std::int32_t CASE_COUNT = static_cast<std::int32_t>(sizeof ROWS / sizeof ROWS[0]);
static_assert(CASE_COUNT == PICK_CASE_NONE, "one case per row, then the case without a handler");

// The 201-byte table: the case of each class 2 to 202. The dimension class shares the note's
// case.
constexpr std::array<std::uint8_t, PICK_CLASS_TABLE_SIZE> DISPATCH_TABLE = [] {
    std::array<std::uint8_t, PICK_CLASS_TABLE_SIZE> table{};
    // Classes without a row keep this value, so it has to be filled in before the rows are
    // entered.
    for (std::uint8_t& entry : table) entry = PICK_CASE_NONE;
    // Inverts ROWS: the index is the class less PICK_CLASS_FIRST, so with a first class of 2,
    // class 196 lands at index 194. If two rows named the same class, the later one would win. The
    // table is built at compile time, so a class outside its range stops the build instead of
    // writing out of bounds.
    for (std::int32_t k = 0; k < CASE_COUNT; ++k)
        table[ROWS[k].entity_class - PICK_CLASS_FIRST] = static_cast<std::uint8_t>(k);
    // Has to follow the loop, since it copies the case that the note's row has just been given.
    table[CLASS_DIMENSION.value - PICK_CLASS_FIRST] = table[CLASS_NOTE.value - PICK_CLASS_FIRST];
    return table;
}();

void point_zero(double point[3]) {
    point[0] = point[1] = point[2] = 0.0;
}

// The arc in its orientation: the transposed orientation pushed, the handler, and the pop that
// maps the hit point back when the device applies viewing (also popped when an error unwinds).
std::int32_t arc_in_orientation(const entity_tag* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    double rows[9], placement[9];
    entity_orientation_matrix_get_ref(tag, rows);
    // Swaps rows and columns, so placement[1] takes rows[3]; for a pure rotation the transpose is
    // also the inverse.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows[3 * j + i];
    placement_guard placed(placement);
    pick_class_arc(tag, point, status, hit);
    // Popped explicitly, and only after the handler has written the point, because the pop needs
    // that point to map it back.
    placed.pop(point);
    return 0;
}

// Runs the entity as a render session, which yields a hit but no position. The point is zeroed
// either way, so callers must go by the status and not read the zeros as a location.
std::int32_t compound_session(const entity_tag* tag, double point[3], std::int32_t* status,
                              std::int32_t* hit) {
    const bool ran = render_session_run(tag) != 0;
    *hit = ran ? 1 : 0;
    *status = ran ? PICK_STATUS_NO_POINT : PICK_STATUS_NONE;
    point_zero(point);
    return 0;
}

}  // namespace

std::int32_t pick_class_case(std::int32_t entity_class) {
    const std::int32_t index = entity_class - PICK_CLASS_FIRST;
    // Keeps both ends inside the table: with classes 2 to 202, class 1 gives index -1 and class
    // 203 gives 201, and both answer PICK_CASE_NONE.
    if (index < 0 || index >= PICK_CLASS_TABLE_SIZE) return PICK_CASE_NONE;
    return DISPATCH_TABLE[static_cast<std::size_t>(index)];
}

// Looks up the case, serves three classes here and passes the rest to their row's handler, whose
// return value becomes the result. Handlers receive the address of this call's own copy of the
// tag, so the pointer is good only until they return.
std::int32_t pick_entity_by_class(entity_tag tag, std::int32_t entity_class, double point[3],
                                  std::int32_t* status, std::int32_t* hit) {
    const std::int32_t kind = pick_class_case(entity_class);
    // PICK_CASE_NONE equals the number of rows, one past the last, so it must leave before ROWS is
    // indexed.
    if (kind == PICK_CASE_NONE) {
        point_zero(point);
        *status = PICK_STATUS_NONE;
        *hit = 0;
        return 0;
    }
    // This test and the next two must stay ahead of the table call, because the rows of these
    // classes hold null handlers.
    if (entity_class == CLASS_ARC.value) return arc_in_orientation(&tag, point, status, hit);
    if (entity_class == CLASS_COMPOUND.value) return compound_session(&tag, point, status, hit);
    if (entity_class == CLASS_FACET_SET.value) {
        facet_set_pick(tag, point, status, hit, facet_draw_mode_get());
        return 0;
    }
    return ROWS[kind].handler(&tag, point, status, hit);
}

// Same dispatch with the arguments by address; both pointers are read unconditionally and so must
// not be null.
std::int32_t pick_entity_by_class_ref(const entity_tag* tag, const std::int32_t* entity_class,
                                      double point[3], std::int32_t* status, std::int32_t* hit) {
    return pick_entity_by_class(*tag, *entity_class, point, status, hit);
}

void pick_capture_suspend() {
    capture_on = 0;
}
// Switches capture on only when it is wanted and no device is open. Otherwise it leaves the
// current state as it is and does not turn capture off.
void pick_capture_resume() {
    if (device_is_open() == 0 && capture_wanted != 0) capture_on = 1;
}
std::int32_t pick_capture_on() {
    return capture_on;
}
void pick_capture_on_set(std::int32_t on) {
    capture_on = on;
}
// Changes no running capture; the new wish counts at the next resume.
void pick_capture_wanted_set(std::int32_t on) {
    capture_wanted = on;
}

std::int32_t pick_range_mode() {
    return range_mode;
}
void pick_range_mode_set(std::int32_t on) {
    range_mode = on;
}

// Loads the ranges of the entity over the interval, draws each through the callback with that
// range's pen, and frees them. It only ever raises the hit flag, so the caller must clear it
// first. The result counts all loaded ranges, including those skipped for style 0.
std::int32_t pick_ranges_draw(const entity_tag* tag, const double interval[2],
                              std::int32_t (*draw_piece)(const entity_tag* tag,
                                                         const double piece[2], void* context),
                              void* context, std::int32_t* hit) {
    // The ranges under the list being drawn; their gaps take the entity's own pen.
    const pick_state_words& state = pick_state_get();
    const std::int32_t pen[3] = {state.colour, state.line_style, state.width};
    std::int32_t count = 0;
    pick_param_ranges_load_under(tag, state.current_list, pen, interval, &count);
    // Ranges are numbered from 1, so the last one is count itself.
    for (std::int32_t k = 1; k <= count; ++k) {
        double piece[2];
        std::int32_t colour = 0, style = 0, width = 0;
        (void)pick_param_range_get(&k, piece, &colour, &style, &width);
        if (style == 0) continue;  // drawn nowhere, so never hit
        pen_set_all(&colour, &style, &width);
        // A hit does not end the loop, so the remaining ranges are still drawn.
        if (draw_piece(tag, piece, context) != 0) *hit = 1;
    }
    // Comes after the last fetch, since the loop reads the loaded ranges one at a time.
    pick_param_ranges_free();
    return count;
}

// Reports the entity as drawn but never hit and leaves the point untouched, unlike a class without
// a case, which gets PICK_STATUS_NONE and a zeroed point.
std::int32_t pick_class_no_test(const entity_tag*, double[3], std::int32_t* status,
                                std::int32_t* hit) {
    *hit = 0;
    *status = PICK_STATUS_DRAWN;
    return 0;
}
