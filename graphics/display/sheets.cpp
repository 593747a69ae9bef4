// Drawing sheets (sheets.h). A sheet's members are the rows of its reference list (each row the
// member and its placement: x, y and a spare), its flag list runs parallel to it, and its size and
// frame are attributes of its own. A member's window is kept as the view slot keeps it (x min,
// x max, y min, y max) and handed out here as {x min, y min, x max, y max}. The module's stored
// values are below: the half that centres, the margin of a fit, the fit tolerance, the unset value
// of a content box and the two names of sheet_name_check.
#include "graphics/display/sheets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/view_links.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_session.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/failure_display.h"
#include "graphics/display/projection.h"
#include "graphics/display/sheet_items.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "runtime/report.h"

namespace {

constexpr double SHEET_HALF = 0.5;              // centres are (min + max) times this
constexpr double SHEET_EXTENT_START = 1.0e10;   // extremes of a transformed box start here
constexpr double SHEET_FIT_TOLERANCE = 1.0e-6;  // windows this close are the same window
constexpr double SHEET_MARGIN = 0.0;            // no margin is kept round a fitted content box
constexpr double MEMBER_EXTENT_UNSET = 1.0e20;  // a content box with nothing in it
constexpr std::int32_t SHEET_FIT_MISSING_ROW_LINE = 685;
// The parameter record's valid state and the kind-7 item whose frame is set up anyway.
constexpr std::int32_t RECORD_VALID = 1, RECORD_STATE_FIELD = 6, SECTION_FRAME_FIELD0 = 4;
// Classes whose items add nothing to a member's extent (annotation blocks).
constexpr std::int32_t EXTENT_SKIPPED_A = 25, EXTENT_SKIPPED_B = 26;
// Entity states: open and sheet_entity_complete, and the first hold bit of the status word.
constexpr std::uint16_t STATE_MASK = 3, STATE_OPEN = 2, STATE_COMPLETE = 3, STATUS_HOLD = 4;
// Companion names: the at sign and the digit zero appended to the sheet's name.
constexpr char COMPANION_MARK = '@';
// Starts with COMPANION_MARK; class60_refs_resolve finds the sheet's name again by cutting a
// view's name at that mark, so the two have to change together.
constexpr const char* COMPANION_SUFFIX = "@0";
// Names that sheet_name_check compares.
constexpr const char* SHEET_NAME_FIRST = "!SHEET";
constexpr const char* SHEET_NAME_SECOND = "!FRAME";

// A window as stored (x min, x max, y min, y max) to a box {x min, y min, x max, y max}.
void window_stored_to_box(const double stored[4], double box[4]) {
    // Only the two middle values trade places: {0, 100, 5, 50} becomes {0, 5, 100, 50}.
    box[0] = stored[0];
    box[1] = stored[2];
    box[2] = stored[1];
    box[3] = stored[3];
}
// The same exchange backwards; needed before a window goes to VIEW_STORED_WINDOW or
// view_set_window, which take the stored order.
void window_box_to_stored(const double box[4], double stored[4]) {
    stored[0] = box[0];
    stored[1] = box[2];
    stored[2] = box[1];
    stored[3] = box[3];
}

// Rows of the attribute; 0 for no entity.
std::int32_t attr_rows(entity_tag tag, attribute_key key) {
    return tag != 0 ? attr_value_count(&tag, &key) : 0;
}

bool sheet_reals_get(entity_tag tag, attribute_key key, std::int32_t count, double* out) {
    if (attr_rows(tag, key) == 0) return false;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&tag, &key, &row, &position, &count, out);
    return true;
}

void member_kind_set(entity_tag member, std::int32_t kind) {
    first_row_ints_write(member, access_keys::INTS, &kind);
}

// The member's row in the sheet's list (0 when not listed) and its placement there.
std::int32_t sheet_member_row(entity_tag sheet, entity_tag member) {
    std::int32_t row = 0;
    const auto value = static_cast<std::int32_t>(member);
    entity_list_find(&sheet, &value, &row);
    return row;
}
void sheet_placement_get(entity_tag sheet, std::int32_t row, double placement[3]) {
    placement[0] = placement[1] = placement[2] = 0.0;
    // Row 0, the answer of sheet_member_row for an unlisted member, leaves the zeros, so such a
    // member counts as placed at the sheet's origin.
    if (row > 0) entity_reals_get_at(&sheet, &row, placement);
}

// Members as a vector, freed on every path.
std::vector<entity_tag> sheet_members_list(entity_tag sheet) {
    entity_tag* array = nullptr;
    const std::int32_t count = sheet_members_get({sheet, &array});
    std::vector<entity_tag> members(array, array + std::max(count, 0));
    mem_free(array);
    return members;
}

// The member's frame axes (9 doubles by rows; the identity when it keeps none).
void member_axes_get(entity_tag member, double axes[9]) {
    constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(IDENTITY, IDENTITY + 9, axes);
    sheet_reals_get(member, access_keys::FRAME, 9, axes);
}

bool fit_windows_agree(const double a[4], const double b[4]) {
    for (int k = 0; k < 4; ++k)
        if (std::fabs(a[k] - b[k]) > SHEET_FIT_TOLERANCE) return false;
    return true;
}

// The entity's name cut to the sheet name capacity.
std::string sheet_name_cut(entity_tag entity) {
    std::int32_t found = 0;
    std::string name = entity_name_text(entity, &found);
    if (found == 0) return {};
    if (name.size() > static_cast<std::size_t>(SHEET_NAME_CAPACITY))
        name.resize(static_cast<std::size_t>(SHEET_NAME_CAPACITY));
    return name;
}

// Mode 1 takes open and complete entities, any other mode only complete ones. The low two bits
// hold the state, so the rest of the status word plays no part.
bool sheet_state_usable(std::int32_t mode, entity_tag entity) {
    const std::uint16_t state = entity_status(entity) & STATE_MASK;
    return state == STATE_COMPLETE || (mode == 1 && state == STATE_OPEN);
}

void sheet_entity_complete(entity_tag entity) {
    const std::uint16_t status = entity_status(entity);
    // Goes on for an open entity or one with the hold bit: status 3 returns here, while 2 (open)
    // and 7 (complete and held) reach the two calls below.
    if ((status & STATE_MASK) != STATE_OPEN && (status & STATUS_HOLD) == 0) return;
    entity_set_status_bit2(entity, 0);
    entity_set_status_bit6(entity, 0);
}

// A view the display list starts with whose sheet is gone: the settings' int value becomes 1.
void display_list_first_clear(entity_tag view) {
    entity_tag list = 0, first = 0;
    display_settings_list_find(&list);
    const std::int32_t row = 1;
    if (list == 0 || entity_list_count_b(&list) < 1) return;
    entity_list_ref_at_get_b(&list, &row, &first);
    const std::int32_t one = 1;
    if (first == view) display_settings_int_set(&one);
}

void companion_link_to(entity_tag view, entity_tag sheet) {
    entity_tag linked = 0;
    entity_ref_attr_get(&view, &linked);
    if (linked == 0) entity_refs_append_same_container(&view, &sheet);
}

}  // namespace

// ---- Members ----------------------------------------------------------------------------------

std::int32_t member_kind_get(entity_tag member) {
    std::int32_t kind = 0;
    entity_int_attr_get(&member, &kind);
    return kind;
}
entity_tag member_cut_record(entity_tag entity) {
    entity_tag record = 0;
    entity_int_attr_get_opt(&entity, &record);
    return record;
}
std::int32_t member_bound_slot(entity_tag entity) {
    const auto binding = static_cast<std::int32_t>(entity);
    std::int32_t slot = 0;
    view_slot_of_binding(&binding, &slot);
    return slot;
}

// ---- Boxes --------------------------------------------------------------------------------------

std::int32_t box_region_code(const double point[2], const double box[4]) {
    // x adds 1 or 2 and y adds 4 or 8, so each side of the box has a bit of its own: for box {0,
    // 0, 10, 10} the point (-1, 12) gives 1 + 8 = 9. A point on an edge counts as inside and gives
    // 0 for that axis.
    std::int32_t code = point[0] < box[0] ? 1 : point[0] > box[2] ? 2 : 0;
    code += point[1] < box[1] ? 4 : point[1] > box[3] ? 8 : 0;
    return code;
}

// All eight corners are turned, because after a rotation any of them can be the extreme. The input
// holds three minima and then three maxima, the result a minimum and maximum pair for each axis.
// Coordinates must stay within SHEET_EXTENT_START in size, or the starting values win.
void box_transform_extent(const double matrix[9], const double box[6], double out[6]) {
    for (int axis = 0; axis < 3; ++axis) {
        out[2 * axis] = SHEET_EXTENT_START;
        out[2 * axis + 1] = -SHEET_EXTENT_START;
    }
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose the maximum of x, y and z: corner 5 (binary 101) is x
        // max, y min, z max.
        const double point[3] = {box[(corner & 1) != 0 ? 3 : 0], box[(corner & 2) != 0 ? 4 : 1],
                                 box[(corner & 4) != 0 ? 5 : 2]};
        double moved[3];
        mat3_mul_vec(point, matrix, moved);
        for (int axis = 0; axis < 3; ++axis) {
            out[2 * axis] = std::min(out[2 * axis], moved[axis]);
            out[2 * axis + 1] = std::max(out[2 * axis + 1], moved[axis]);
        }
    }
}
void box_transform_extent_b(const double* matrix, const double* box, double* out) {
    box_transform_extent(matrix, box, out);
}

// The centre of the turned box becomes the placement, and with its z the point. Each window bound
// is that centre plus the gap between box and frame window, divided by the scale: box x 0 to 10,
// frame window x 0 to 8 and scale 2 give centre 5 and window x 5 to 6.
void frame_fit_window(const double matrix[9], const double box[6], const double frame_window[4],
                      double scale, double placement_out[2], double point_out[3],
                      double window_out[4]) {
    double extent[6];
    box_transform_extent(matrix, box, extent);
    for (int axis = 0; axis < 2; ++axis)
        placement_out[axis] = (extent[2 * axis] + extent[2 * axis + 1]) * SHEET_HALF;
    point_out[0] = placement_out[0];
    point_out[1] = placement_out[1];
    point_out[2] = (extent[4] + extent[5]) * SHEET_HALF;
    const double divisor = scale > 0.0 ? scale : 1.0;
    for (int axis = 0; axis < 2; ++axis) {
        window_out[axis] = placement_out[axis] + (extent[2 * axis] - frame_window[axis]) / divisor;
        window_out[axis + 2] =
            placement_out[axis] + (extent[2 * axis + 1] - frame_window[axis + 2]) / divisor;
    }
}
void frame_fit_window_b(const double* matrix, const double* box, const double* frame_window,
                        const double* scale, double* placement_out, double* point_out,
                        double* window_out) {
    frame_fit_window(matrix, box, frame_window, *scale, placement_out, point_out, window_out);
}

// ---- Sheets and members -------------------------------------------------------------------------

std::int32_t sheet_members_get(sheet_members_request request) {
    *request.array_out = nullptr;
    // The array is handed to the caller, who frees it with mem_free; with no sheet or no rows it
    // stays null and the count is 0.
    const std::int32_t count = request.sheet == 0 ? 0 : entity_list_count_b(&request.sheet);
    if (count <= 0) return 0;
    auto* members = static_cast<std::uint32_t*>(mem_alloc(4 * count));
    for (std::int32_t row = 1; row <= count; ++row) {
        members[row - 1] = 0;
        (void)entity_list_ref_at_get_b(&request.sheet, &row, &members[row - 1]);
    }
    *request.array_out = members;
    return count;
}

// The height comes first and the width second, so size_out[1] belongs to x and size_out[0] to y.
void sheet_size_get(entity_tag sheet, double size_out[2]) {
    size_out[0] = size_out[1] = 0.0;
    sheet_reals_get(sheet, access_keys::SHEET_SIZE, 2, size_out);
}

std::int32_t sheet_member_row_drop(entity_tag sheet, entity_tag member) {
    if (sheet == 0 || member == 0 || sheet_member_row(sheet, member) == 0) return 0;
    const auto value = static_cast<std::int32_t>(member);
    entity_list_remove_value(&sheet, &value);
    return 1;
}

std::int32_t sheet_member_flag(entity_tag sheet, entity_tag member) {
    std::int32_t flag = 0;
    if (sheet == 0 || sheet_member_row(sheet, member) == 0) return 0;
    const auto value = static_cast<std::int32_t>(member);
    entity_row_for_value_get(&sheet, &value, &flag);
    return flag;
}

void member_window_get(entity_tag member, double window_out[4]) {
    double stored[4] = {0.0, 0.0, 0.0, 0.0};
    sheet_reals_get(member, access_keys::VIEW_STORED_WINDOW, 4, stored);
    window_stored_to_box(stored, window_out);
}
void member_origin_get(entity_tag member, double origin_out[3]) {
    origin_out[0] = origin_out[1] = origin_out[2] = 0.0;
    sheet_reals_get(member, access_keys::VIEW_STORED_TRIPLE, 3, origin_out);
}
double member_scale_get(entity_tag member) {
    double scale = 1.0;
    sheet_reals_get(member, access_keys::VIEW_STORED_SCALE, 1, &scale);
    // A stored scale of 0 or less is replaced by 1, so callers can count on a positive factor that
    // keeps minimum and maximum in order.
    return scale > 0.0 ? scale : 1.0;
}

// Window to sheet coordinates: the distance from the member's origin is scaled and added to its
// placement. Window x 10 to 30, origin 20, scale 2 and placement 100 give sheet x 80 to 120. An
// unlisted member is mapped as if placed at 0, 0.
void frame_corners_map(const entity_tag* sheet, const entity_tag* entity, double out[4]) {
    double window[4], origin[3], placement[3];
    member_window_get(*entity, window);
    member_origin_get(*entity, origin);
    sheet_placement_get(*sheet, sheet_member_row(*sheet, *entity), placement);
    const double scale = member_scale_get(*entity);
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 2; ++axis)
            out[2 * corner + axis] =
                placement[axis] + (window[2 * corner + axis] - origin[axis]) * scale;
}

std::int32_t frame_corners_test(entity_tag sheet, const double corners[4]) {
    if (attr_rows(sheet, access_keys::SHEET_SIZE) == 0) return 1;  // no size: nothing is off it
    double size[2];
    sheet_size_get(sheet, size);
    // The box runs from 0, 0 to width, height. A common bit of the two codes means that both
    // corners lie beyond the same edge. On a sheet 100 wide, x -20 to -5 gives 1 & 1 = 1, so off;
    // x -5 to 120 gives 1 & 2 = 0, so on. The corners must come as minimum and maximum.
    const double box[4] = {0.0, 0.0, size[1], size[0]};
    return (box_region_code(corners, box) & box_region_code(corners + 2, box)) == 0 ? 1 : 0;
}

std::int32_t frame_corners_overlap(const entity_tag* sheet, const entity_tag* entity,
                                   double window_out[4], double origin_out[3]) {
    member_window_get(*entity, window_out);
    member_origin_get(*entity, origin_out);
    double corners[4];
    frame_corners_map(sheet, entity, corners);
    return frame_corners_test(*sheet, corners);
}
std::int32_t frame_corners_overlap_b(const entity_tag* sheet, const entity_tag* entity,
                                     double corners_out[4]) {
    frame_corners_map(sheet, entity, corners_out);
    return frame_corners_test(*sheet, corners_out);
}

// The placement moves by the distance from the member's centre to the sheet's: at sheet width 200
// and mapped x 20 to 60 it grows by 100 - 40 = 60. The third value goes back as it was read, and a
// member without a row is left alone.
void sheet_member_centre(const entity_tag* sheet, const entity_tag* member) {
    std::int32_t row = sheet_member_row(*sheet, *member);
    if (row == 0) return;
    double corners[4], size[2], placement[3];
    frame_corners_map(sheet, member, corners);
    sheet_size_get(*sheet, size);
    sheet_placement_get(*sheet, row, placement);
    placement[0] += size[1] * SHEET_HALF - (corners[0] + corners[2]) * SHEET_HALF;
    placement[1] += size[0] * SHEET_HALF - (corners[1] + corners[3]) * SHEET_HALF;
    entity_reals_put_at_b(sheet, &row, placement);
}

bool sheet_point_inside(sheet_point_request request) {
    double size[2];
    sheet_size_get(request.sheet, size);
    const double x = request.point[0], y = request.point[1];
    // Points on the edge are inside. A sheet without a size holds only the point 0, 0, whereas
    // frame_corners_test rejects nothing on such a sheet.
    return x >= 0.0 && x <= size[1] && y >= 0.0 && y <= size[0];
}

// A sheet with a primary member is left as it is. Otherwise the first member of kind
// MEMBER_KIND_FURTHER in list order is made primary, and when there is none the stored frame goes,
// after which sheet_frame_update does nothing for the sheet.
void sheet_kind_check(entity_tag sheet) {
    const std::vector<entity_tag> members = sheet_members_list(sheet);
    for (entity_tag member : members)
        if (member != 0 && member_kind_get(member) == MEMBER_KIND_PRIMARY) return;
    for (entity_tag member : members) {
        if (member == 0 || member_kind_get(member) != MEMBER_KIND_FURTHER) continue;
        member_kind_set(member, MEMBER_KIND_PRIMARY);
        return;
    }
    if (attr_rows(sheet, access_keys::SHEET_FRAME) > 0)
        attr_delete_rows_raw(sheet, access_keys::SHEET_FRAME, 1,
                             attr_rows(sheet, access_keys::SHEET_FRAME));
}

// ---- Visibility ---------------------------------------------------------------------------------

std::uint8_t member_has_view_frame(std::uint32_t entity) {
    return entity != 0 && attr_rows(entity, access_keys::MEMBER_VIEW_FRAME) > 0 ? 1 : 0;
}

std::uint8_t member_view_frame_get(member_view_frame_request request) {
    return sheet_reals_get(request.entity, access_keys::MEMBER_VIEW_FRAME, 6, request.frame_out)
               ? 1
               : 0;
}

// The first four values of the view frame are two corners; they are turned by the member's axes at
// z 0 and moved by its origin. The box is written only when 1 is returned.
std::uint8_t member_view_box_get(member_view_box_request request) {
    double frame[6];
    if (member_view_frame_get({request.entity, frame}) == 0) return 0;
    double axes[9], origin[3];
    member_axes_get(request.entity, axes);
    member_origin_get(request.entity, origin);
    for (int corner = 0; corner < 2; ++corner) {
        const double local[3] = {frame[2 * corner], frame[2 * corner + 1], 0.0};
        double moved[3];
        mat3_mul_vec(local, axes, moved);
        request.box_out[2 * corner] = moved[0] + origin[0];
        request.box_out[2 * corner + 1] = moved[1] + origin[1];
    }
    // Turning can reverse the order: a half turn about z takes corners (1, 2) and (5, 6) to (-1,
    // -2) and (-5, -6). The swap makes minima and maxima again, which member_outside_frame and the
    // clip test rely on.
    for (int axis = 0; axis < 2; ++axis)
        if (request.box_out[axis] > request.box_out[axis + 2])
            std::swap(request.box_out[axis], request.box_out[axis + 2]);
    return 1;
}

bool member_outside_frame(entity_tag entity) {
    double box[4], window[4];
    if (member_view_box_get({entity, box}) == 0) return false;
    member_window_get(entity, window);
    return box[0] < window[0] || box[1] < window[1] || box[2] > window[2] || box[3] > window[3];
}

namespace {
struct ClipRecord {
    std::int32_t slot;
    std::int32_t kind;  // the kind word of the items visited
    double box[4];      // the member's view box relative to its origin
    bool seen;          // an item was seen in the box
};

// An item is seen when it has no stored box or its box meets the record's.
bool member_clip_callback(entity_tag item, void* user) {
    auto* record = static_cast<ClipRecord*>(user);
    double box[6];
    // Item boxes hold x, y, z minima and then maxima, so 3 and 4 are x max and y max; z is not
    // compared. Boxes that only touch meet: item x 10 to 12 against record x 0 to 10 passes with
    // 10 <= 10 and 12 >= 0.
    if (box_attr_get({item, box}) == 0 || (box[0] <= record->box[2] && box[3] >= record->box[0] &&
                                           box[1] <= record->box[3] && box[4] >= record->box[1])) {
        record->seen = true;
        return true;
    }
    return false;
}

// Without a view frame the box would be the negated origin twice, so member_clip_visit checks for
// a frame before it calls this. The member's slot is made the current view and the former one is
// not put back.
void member_clip_record(entity_tag entity, ClipRecord& record) {
    record = {};
    record.slot = member_bound_slot(entity);
    if (record.slot != 0) view_set_current(&record.slot);
    record.kind = CLASS_COMPOUND.value;  // the compound entities a view projects
    double origin[3];
    member_view_box_get({entity, record.box});
    member_origin_get(entity, origin);
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 2; ++axis) record.box[2 * corner + axis] -= origin[axis];
}
}  // namespace

std::uint8_t member_clip_visit(member_clip_request request) {
    constexpr std::int32_t CLIP_VISIT_FLAGS = 465;
    if (request.flag != 0 && entity_first_ref_get(&request.entity) == 1) return 1;
    if (member_has_view_frame(request.entity) == 0) return 1;
    // Without a bound slot, or while display is deferred, no view is made current; the plain
    // result of the visit decides instead of the boxes.
    if (batch_display_deferred() != 0 || member_bound_slot(request.entity) == 0)
        return visit_with_callback(request.entity, CLIP_VISIT_FLAGS, nullptr, nullptr) ? 1 : 0;
    ClipRecord record;
    member_clip_record(request.entity, record);
    visit_with_callback(request.entity, CLIP_VISIT_FLAGS, member_clip_callback, &record);
    return record.seen ? 1 : 0;
}

// The stored values are tested before the items are visited: the flag must be exactly 1, then the
// mapped window must reach the sheet. A member whose first reference reads 1, or whose view box
// passes its window, is visible without a visit.
std::uint8_t sheet_entity_visible(entity_tag entity) {
    entity_tag sheet = class62_owner_of(entity);
    if (sheet_member_flag(sheet, entity) != 1) return 0;
    double window[4], origin[3];
    if (frame_corners_overlap(&sheet, &entity, window, origin) == 0) return 0;
    if (entity_first_ref_get(&entity) == 1 || member_outside_frame(entity)) return 1;
    return member_clip_visit({entity, 1});
}
std::int32_t sheet_entity_visible_ref(const entity_tag* entity) {
    return sheet_entity_visible(*entity);
}

std::uint8_t sheet_has_content(entity_tag sheet) {
    for (entity_tag member : sheet_members_list(sheet)) {
        if (member == 0) continue;
        if (sheet_entity_visible(member) != 0) return 1;
        // A member that is not visible still counts when its cut record is in another state than
        // RECORD_VALID, so a sheet can have content with no visible member.
        const entity_tag record = member_cut_record(member);
        if (record != 0 && param_field_int(RECORD_STATE_FIELD, record) != RECORD_VALID) return 1;
    }
    return 0;
}
std::int32_t sheet_has_content_ref(const entity_tag* sheet) {
    return sheet_has_content(*sheet);
}

void sheet_redisplay_if_active(entity_tag sheet) {
    if (batch_display_deferred() != 0) return;
    entity_tag active = 0;
    active_view_object_default(&active);
    if (active == 0 || active != sheet) return;
    const auto reference = static_cast<std::int32_t>(sheet);
    view_redisplay_by_ref(&reference);
}

// ---- Frames -------------------------------------------------------------------------------------

void member_extent_ref(const std::int32_t* mode, const entity_tag* entity, double box_out[6]) {
    (void)mode;  // both modes take the members' stored boxes
    // The box starts inside out, so the first item's box replaces every bound; as long as no item
    // has a box, x min keeps the start value, and the test after the loop relies on that.
    for (int axis = 0; axis < 3; ++axis) {
        box_out[axis] = MEMBER_EXTENT_UNSET;
        box_out[axis + 3] = -MEMBER_EXTENT_UNSET;
    }
    const std::int32_t count = entity_list_count_a(entity);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag item = 0;
        entity_list_ref_at_get_a(entity, &row, &item);
        if (item == 0) continue;
        const std::int32_t item_class = entity_type(item);
        if (item_class == EXTENT_SKIPPED_A || item_class == EXTENT_SKIPPED_B) continue;
        double box[6];
        if (box_attr_get({item, box}) == 0) continue;
        for (int axis = 0; axis < 3; ++axis) {
            box_out[axis] = std::min(box_out[axis], box[axis]);
            box_out[axis + 3] = std::max(box_out[axis + 3], box[axis + 3]);
        }
    }
    if (box_out[0] == MEMBER_EXTENT_UNSET) {  // exact: still the value it started with
        double view_box[6];                   // x min, x max, y min, y max, z min, z max
        current_view_box(view_box);
        // The view box comes as a pair for each axis and is put into minima followed by maxima.
        // This fallback returns as it is: the origin is subtracted only from boxes gathered from
        // items.
        for (int axis = 0; axis < 3; ++axis) {
            box_out[axis] = view_box[2 * axis];
            box_out[axis + 3] = view_box[2 * axis + 1];
        }
        return;
    }
    double origin[3];
    member_origin_get(*entity, origin);
    for (int axis = 0; axis < 3; ++axis) {
        box_out[axis] -= origin[axis];
        box_out[axis + 3] -= origin[axis];
    }
}

void sheet_content_box(const entity_tag* sheet, const entity_tag* entity, const std::int32_t* mode,
                       double box_out[6]) {
    std::int32_t extent_mode = *mode;
    if (extent_mode < 1 || extent_mode > 2) {
        const std::int32_t kind = member_kind_get(*entity);
        extent_mode = kind == MEMBER_KIND_PRIMARY || kind == 0 ? 2 : 1;
    }
    double extent[6];
    member_extent_ref(&extent_mode, entity, extent);
    double placement[3];
    sheet_placement_get(*sheet, sheet_member_row(*sheet, *entity), placement);
    const double scale = member_scale_get(*entity);
    // Extents gathered from items are relative to the member's origin, so scaling and adding the
    // placement gives sheet coordinates: extent x -5 to 5, scale 2 and placement 100 give 90 to
    // 110.
    for (int corner = 0; corner < 2; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            box_out[3 * corner + axis] = placement[axis] + extent[3 * corner + axis] * scale;
    for (int axis = 0; axis < 3; ++axis)
        if (box_out[axis] > box_out[axis + 3]) std::swap(box_out[axis], box_out[axis + 3]);
}

void sheet_frame_store(const entity_tag* sheet, const entity_tag* entity, const double box[6]) {
    (void)entity;
    // Elements 0 to 2 hold the centre, 3 to 8 the box itself: x 90 to 110 gives centre 100 in
    // element 0, 90 in element 3 and 110 in element 6.
    double frame[9];
    for (int axis = 0; axis < 3; ++axis) frame[axis] = (box[axis] + box[axis + 3]) * SHEET_HALF;
    std::copy(box, box + 6, frame + 3);
    first_row_reals_write(*sheet, access_keys::SHEET_FRAME, frame);
}

std::uint8_t sheet_frame_update(entity_tag sheet) {
    if (attr_rows(sheet, access_keys::SHEET_FRAME) == 0) return 0;
    const std::vector<entity_tag> members = sheet_members_list(sheet);
    entity_tag chosen = 0;
    // The kinds stand in order of preference, and within a kind the first member in list order
    // wins. Other kinds are never taken, so a sheet without these three keeps its old frame.
    for (std::int32_t kind : {MEMBER_KIND_PRIMARY, MEMBER_KIND_FURTHER_B, MEMBER_KIND_SECTION}) {
        for (entity_tag member : members)
            if (chosen == 0 && member != 0 && member_kind_get(member) == kind) chosen = member;
        if (chosen != 0) break;
    }
    if (chosen == 0) return 0;
    const std::uint32_t session = current_container();
    // Only an acquire that returns 0 is matched by a release, so a container this call did not
    // take is left as it was.
    const bool held = container_acquire(session) == 0;
    const std::int32_t mode = 0;
    double box[6];
    sheet_content_box(&sheet, &chosen, &mode, box);
    sheet_frame_store(&sheet, &chosen, box);
    if (held) container_release(session);
    return 1;
}

// Has two effects with separate conditions: the sheet's frame is stored for each kind let through
// here, while the member's own window, axes, placement and origin change only when the later tests
// pass. A return of 0 therefore does not mean that nothing was written.
std::int32_t sheet_frame_fit(entity_tag entity) {
    const std::int32_t kind = member_kind_get(entity);
    if (kind == MEMBER_KIND_SPECIAL || kind == MEMBER_KIND_CUT || kind == MEMBER_KIND_SECTION)
        return 0;
    entity_tag sheet = class62_owner_of(entity);
    double axes[9];
    member_axes_get(entity, axes);
    const std::int32_t mode = 0;
    double box[6];
    {
        const std::uint32_t session = current_container();
        const bool held = container_acquire(session) == 0;
        sheet_content_box(&sheet, &entity, &mode, box);
        for (int axis = 0; axis < 3; ++axis) {
            box[axis] -= SHEET_MARGIN;
            box[axis + 3] += SHEET_MARGIN;
        }
        sheet_frame_store(&sheet, &entity, box);
        if (held) container_release(session);
    }
    double extent[6];
    member_extent_ref(&mode, &entity, extent);
    double old_window[4], placement[2], point[3], window[4];
    member_window_get(entity, old_window);
    frame_fit_window(axes, extent, old_window, member_scale_get(entity), placement, point, window);
    // A member with a fixed frame keeps its window, as does one whose fitted window lies off the
    // sheet or agrees with the old one within the tolerance.
    if (attr_rows(entity, access_keys::MEMBER_FIXED_FRAME) > 0) return 0;
    const double corners[4] = {window[0], window[1], window[2], window[3]};
    if (frame_corners_test(sheet, corners) == 0) return 0;
    if (fit_windows_agree(window, old_window)) return 0;
    std::int32_t row = sheet_member_row(sheet, entity);
    if (row == 0)
        report_error(__FILE__, SHEET_FIT_MISSING_ROW_LINE, "View %u has no row on its sheet.",
                     entity);
    double stored[4];
    window_box_to_stored(window, stored);
    // Window, placement and origin are read together by frame_corners_map, so writing only some of
    // them would shift the member on the sheet. The axes are written too, which stores the
    // identity for a member that had none.
    first_row_reals_write(entity, access_keys::VIEW_STORED_WINDOW, stored);
    first_row_reals_write(entity, access_keys::FRAME, axes);
    double row_placement[3];
    sheet_placement_get(sheet, row, row_placement);
    row_placement[0] = placement[0];
    row_placement[1] = placement[1];
    entity_reals_put_at_b(&sheet, &row, row_placement);
    first_row_reals_write(entity, access_keys::VIEW_STORED_TRIPLE, point);
    return 1;
}

// Rebuilds the view frame from the stored window: its two corners are turned by the member's axes,
// without the origin, which member_view_box_get adds on its own.
void member_view_frame_reset(entity_tag entity) {
    double window[4], axes[9], frame[6];
    member_window_get(entity, window);
    member_axes_get(entity, axes);
    for (int corner = 0; corner < 2; ++corner) {
        const double local[3] = {window[2 * corner], window[2 * corner + 1], 0.0};
        double moved[3];
        mat3_mul_vec(local, axes, moved);
        frame[2 * corner] = moved[0];
        frame[2 * corner + 1] = moved[1];
    }
    double depth[2] = {0.0, 0.0};
    double old_frame[6];
    // The last two values do not follow from the window, so they are carried over from the old
    // frame, or are 0 when there was none.
    if (member_view_frame_get({entity, old_frame}) != 0) {
        depth[0] = old_frame[4];
        depth[1] = old_frame[5];
    }
    frame[4] = depth[0];
    frame[5] = depth[1];
    first_row_reals_write(entity, access_keys::MEMBER_VIEW_FRAME, frame);
}

// Special and cut members need it without a further look, a section member unless its record's
// field 0 is SECTION_FRAME_FIELD0. Such a section member and the remaining kinds need it only with
// a fixed frame. The range test depends on the kinds being numbered from primary to section.
std::uint8_t member_frame_needs_setup(entity_tag entity) {
    const std::int32_t kind = member_kind_get(entity);
    if (kind < MEMBER_KIND_PRIMARY || kind > MEMBER_KIND_SECTION) return 0;
    if (kind == MEMBER_KIND_SPECIAL || kind == MEMBER_KIND_CUT) return 1;
    if (kind == MEMBER_KIND_SECTION) {
        const entity_tag record = member_cut_record(entity);
        if (record == 0 || param_field_int(0, record) != SECTION_FRAME_FIELD0) return 1;
    }
    return attr_rows(entity, access_keys::MEMBER_FIXED_FRAME) > 0 ? 1 : 0;
}

void member_view_store(entity_tag entity) {
    std::int32_t slot = member_bound_slot(entity);
    if (slot == 0) return;
    double origin[3], window[4], stored[4];
    member_origin_get(entity, origin);
    member_window_get(entity, window);
    window_box_to_stored(window, stored);
    const double scale = member_scale_get(entity);
    view_set_translation(&slot, origin);
    view_set_window(&slot, stored);
    view_set_scale(&slot, &scale);
}

// ---- Maintenance --------------------------------------------------------------------------------

void sheet_iter_next(std::int32_t mode, std::uint32_t container, std::int32_t class_code,
                     entity_tag* cursor) {
    // Steps first and tests after, so a cursor of 0 starts the walk, the last result continues it,
    // and 0 comes back at the end. Entities in a state the mode refuses are stepped over.
    for (class_iter_next(&container, &class_code, cursor); *cursor != 0;
         class_iter_next(&container, &class_code, cursor))
        if (sheet_state_usable(mode, *cursor)) return;
}

std::int32_t sheet_count(std::int32_t mode, std::uint32_t container, std::int32_t class_code) {
    std::int32_t count = 0;
    entity_tag cursor = 0;
    for (sheet_iter_next(mode, container, class_code, &cursor); cursor != 0;
         sheet_iter_next(mode, container, class_code, &cursor))
        ++count;
    return count;
}

std::int32_t sheet_find_by_name(std::int32_t mode, std::uint32_t container, const char* name,
                                std::int32_t length, std::int32_t class_code, entity_tag* out) {
    *out = 0;
    if (length <= 0) return 0;
    // The name is taken by length and needs no terminator, which lets class60_refs_resolve pass
    // the front part of a longer name. The comparison is of whole names and case matters.
    const std::string wanted(name, static_cast<std::size_t>(length));
    entity_tag cursor = 0;
    for (sheet_iter_next(mode, container, class_code, &cursor); cursor != 0;
         sheet_iter_next(mode, container, class_code, &cursor)) {
        std::int32_t found = 0;
        if (entity_name_text(cursor, &found) != wanted || found == 0) continue;
        *out = cursor;
        return 1;
    }
    return 0;
}

void sheets_companions_update(std::uint32_t container) {
    // The sheets are gathered before anything is created, so that the new views do not enter a
    // walk of the container that is still running.
    std::vector<entity_tag> sheets;
    entity_tag cursor = 0;
    const std::int32_t sheet_class = CLASS_PLACED_MODEL.value;
    for (sheet_iter_next(1, container, sheet_class, &cursor); cursor != 0;
         sheet_iter_next(1, container, sheet_class, &cursor))
        sheets.push_back(cursor);
    for (entity_tag sheet : sheets) (void)sheet_settings_load(sheet);
    for (entity_tag sheet : sheets) {
        sheet_entity_complete(sheet);
        const std::string name = sheet_name_cut(sheet);
        if (name.empty()) continue;
        const std::string companion_name = name + COMPANION_SUFFIX;
        const auto length = static_cast<std::int32_t>(companion_name.size());
        entity_tag companion = 0;
        // Mode 1 also finds a companion that is still open, so no second one of the same name is
        // made. Sheet "A1" looks for view "A1@0".
        if (sheet_find_by_name(1, container, companion_name.c_str(), length, CLASS_VIEW.value,
                               &companion) != 0) {
            sheet_entity_complete(companion);
            companion_link_to(companion, sheet);
            continue;
        }
        companion = entity_create_in_container(container, CLASS_VIEW.value, 0, 0);
        display_defaults_set(&companion);
        entity_name_set_ref(&companion, companion_name.c_str(), &length);
        companion_link_to(companion, sheet);
        entity_tag list = 0;
        display_settings_list_find(&list);
        // A new companion enters the settings list only while that list is empty, so it can become
        // the first view there but never displaces one.
        if (list != 0 && entity_list_count_b(&list) == 0) display_list_add_entity(&companion);
    }
}

void class60_refs_resolve(std::uint32_t container) {
    std::vector<entity_tag> views;
    entity_tag cursor = 0;
    const std::int32_t view_class = CLASS_VIEW.value;
    for (class_iter_next(&container, &view_class, &cursor); cursor != 0;
         class_iter_next(&container, &view_class, &cursor))
        if (member_kind_get(cursor) == MEMBER_KIND_SHEET_NAMED && entity_exists(&cursor) != 0)
            views.push_back(cursor);
    for (entity_tag view : views) {
        const std::string name = sheet_name_cut(view);
        // A sheet's own name may contain the mark, so each mark is tried as its end: "A@B@0" looks
        // for sheets "A" and then "A@B".
        std::size_t at = name.find(COMPANION_MARK);
        while (at != std::string::npos) {
            entity_tag sheet = 0;
            const std::int32_t length = static_cast<std::int32_t>(at);
            at = name.find(COMPANION_MARK, at + 1);
            if (sheet_find_by_name(0, container, name.data(), length, CLASS_PLACED_MODEL.value,
                                   &sheet) != 0) {
                companion_link_to(view, sheet);
                continue;
            }
            display_list_first_clear(view);
            if (entity_attr_node_count(&view) > 0 || set_member_find(view) != 0)
                view_unlink_cleanup(view);
            else
                set_member_add(view);
        }
    }
}

void sheets_maintain(std::int32_t which) {
    const std::uint32_t container = which == 1 ? current_container() : current_second();
    // The companion step runs first: it calls sheet_entity_complete on open sheets, whereas the
    // second step looks sheets up in mode 0, which passes over open ones. An error caught in
    // either is raised again.
    if (!guard_jump([&] { sheets_companions_update(container); })) error_reraise();
    if (!guard_jump([&] { class60_refs_resolve(container); })) error_reraise();
}

std::int32_t sheet_name_check(entity_tag entity) {
    const std::string name = sheet_name_cut(entity);
    // The whole cut name has to match: "!SHEET" gives 1 and "!FRAME" 2, while "!SHEETS" gives 0
    // like a name without the leading mark.
    if (name.empty() || name[0] != '!') return 0;
    if (name == SHEET_NAME_FIRST) return 1;
    if (name == SHEET_NAME_SECOND) return 2;
    return 0;
}

void display_settings_slot_find(const entity_tag* settings, const entity_tag* list,
                                std::int32_t* slot_out) {
    *slot_out = 0;
    const std::int32_t first_row = 1;
    entity_tag first = 0;
    if (entity_list_count_b(settings) < 1) return;
    entity_list_ref_at_get_b(settings, &first_row, &first);
    // The first view must also stand in the given list; a first row that fails is not followed by
    // a look at the second, and the slot stays 0.
    if (first == 0 || sheet_member_row(*list, first) == 0) return;
    *slot_out = member_bound_slot(first);
}
