// View extents (view_extents.h).
#include "graphics/display/view_extents.h"

#include <algorithm>
#include <cstring>

#include "graphics/display/view_window_types.h"
#include "graphics/text_views/text_views.h"

namespace {

// Finds the box or the centre of a view in whichever space the caller asks for. It starts from a
// natural space where the corners are directly at hand: the drawing box for the drawing and eye
// spaces, the device frame for the others. The depth range is added there, and space_convert_point
// carries the corners or the centre over to the asked code. Drawing boxes and sheet offsets are
// kept by slot and must be set before a request that should use them; without a set box the view's
// window serves.
constexpr std::int32_t EYE_ALIAS = 11;  // the eye space seen from the sheet
constexpr std::int32_t FIRST_DEVICE_SPACE = SPACE_SCALED_VIEW;

struct slot_boxes {
    double box[4] = {};
    bool box_set = false;
    double sheet_offset[3] = {};
};
// Indexed by slot number from 1; element 0 is never read or written through the accessors.
constinit slot_boxes boxes[VIEW_SLOT_COUNT + 1] = {};

bool slot_kept(std::int32_t slot) {
    return slot >= 1 && slot <= VIEW_SLOT_COUNT;
}

// The natural box of a code: its space code and its corners (x, y, depth).
struct natural_box {
    space_code code = 0;
    double lower[3] = {};
    double upper[3] = {};
};

// The depth range from the slot's limits; a limit not set spans the box's width and height. For
// the device frame (scaled) the limits are scaled by the view's scale and, without perspective,
// moved by its depth offset.
void depth_range(std::int32_t view, bool scaled, natural_box* b) {
    // Zero words mean that no limit is set, which is also how a view outside the slots ends up
    // with the span on both sides.
    std::int32_t word_a = 0, word_b = 0;
    double near = 0.0, far = 0.0;
    if (slot_kept(view)) view_eye_distance_update(view, &word_a, &near, &word_b, &far);
    double scale = 1.0, offset = 0.0;
    if (scaled && slot_kept(view)) {
        double block[6];
        view_get_block_b(&view, block);
        std::int32_t perspective = 0;
        view_get_full_matrix_flag(&view, &perspective);
        scale = block[0];
        offset = perspective != 0 ? 0.0 : block[5];
    }
    // A box 10 wide and 6 high gives 16 times the factor, used as plus and minus around depth 0.
    const double span =
        VIEW_EXTENT_DEPTH_FACTOR * ((b->upper[0] - b->lower[0]) + (b->upper[1] - b->lower[1]));
    // With near 4, scale 2 and offset 1 the upper depth is 9. Near and far are not put in order
    // here.
    b->upper[2] = word_a != 0 ? near * scale + offset : span;
    b->lower[2] = word_b != 0 ? far * scale + offset : -span;
}

// The box of the view in its natural space for the asked code; false for a code past the aliases.
bool natural_box_get(std::int32_t view, space_code code, natural_box* b) {
    std::int32_t space = code & SPACE_NUMBER_MASK;
    if (space > SPACE_ALIAS_LAST) return false;
    // Must be noted before the alias is resolved, since afterwards the space is plain SPACE_EYE
    // and the sheet offset would be lost.
    const bool sheet = space == EYE_ALIAS;
    if (space >= SPACE_COUNT)
        space = sheet ? SPACE_EYE : space_code_remap(code) & SPACE_NUMBER_MASK;
    double corners[4];
    bool scaled = false;
    // SPACE_EYE is tested by name so that it takes the drawing box wherever its number lies
    // relative to the device spaces.
    if (space < FIRST_DEVICE_SPACE || space == SPACE_EYE) {
        b->code = (space == SPACE_EYE ? SPACE_EYE : SPACE_VIEW) | SPACE_OFFSET;
        // The corners come as x low, x high, y low, y high. With 0, 10, 0, 6 and a sheet offset of
        // 2, 1 the box becomes x -2 to 8 and y -1 to 5.
        view_drawing_box_get(view, corners);
        double offset[3] = {};
        if (sheet) view_sheet_offset_get(view, offset);
        b->lower[0] = corners[0] - offset[0];
        b->upper[0] = corners[1] - offset[0];
        b->lower[1] = corners[2] - offset[1];
        b->upper[1] = corners[3] - offset[1];
    } else {
        double lower[4], upper[4];
        view_device_frame_get(view, 0, lower, upper);
        const bool display = space == SPACE_SCREEN;
        b->code = display ? (SPACE_DEVICE | SPACE_PARTS) : SPACE_SCALED_VIEW;
        // The frame arrays hold the view's window in elements 0 and 1 and the display window in 2
        // and 3.
        const int at = display ? 2 : 0;
        b->lower[0] = lower[at];
        b->lower[1] = lower[at + 1];
        b->upper[0] = upper[at];
        b->upper[1] = upper[at + 1];
        scaled = true;
    }
    depth_range(view, scaled, b);
    return true;
}

}  // namespace

void view_drawing_box_get(std::int32_t slot, double box_out[4]) {
    if (!slot_kept(slot)) {
        std::fill(box_out, box_out + 4, 0.0);
        return;
    }
    // A box that was set wins over the view's window until bounds_reset_all drops it.
    if (boxes[slot].box_set)
        std::memcpy(box_out, boxes[slot].box, sizeof boxes[slot].box);
    else
        view_get_window(&slot, box_out);
}
void view_drawing_box_set(std::int32_t slot, const double box[4]) {
    if (!slot_kept(slot)) return;
    std::memcpy(boxes[slot].box, box, sizeof boxes[slot].box);
    boxes[slot].box_set = true;
}
void bounds_reset_all() {
    // Clearing the flag is enough, as the old numbers are not read without it; the sheet offsets
    // stay.
    for (slot_boxes& slot : boxes) slot.box_set = false;
}
void view_sheet_offset_get(std::int32_t slot, double offset_out[3]) {
    if (slot_kept(slot))
        std::memcpy(offset_out, boxes[slot].sheet_offset, sizeof boxes[slot].sheet_offset);
    else
        std::fill(offset_out, offset_out + 3, 0.0);
}
void view_sheet_offset_set(std::int32_t slot, const double offset[3]) {
    if (slot_kept(slot))
        std::memcpy(boxes[slot].sheet_offset, offset, sizeof boxes[slot].sheet_offset);
}

// Regroups two windows from low and high pairs into corners: a window 0, 10, 0, 6 puts 0, 0 into
// the lower array and 10, 6 into the upper.
void view_device_frame_get(std::int32_t view, std::int32_t flag, double lower_out[4],
                           double upper_out[4]) {
    double window[4], display[4];
    view_window_get(view, flag != 0 ? 2 : 0, window);
    display_window_get(display);
    lower_out[0] = window[0];
    lower_out[1] = window[2];
    lower_out[2] = display[0];
    lower_out[3] = display[2];
    upper_out[0] = window[1];
    upper_out[1] = window[3];
    upper_out[2] = display[1];
    upper_out[3] = display[3];
}

std::int32_t view_extent_in_space(view_extent_request request) {
    natural_box b;
    if (!natural_box_get(request.view, request.code, &b)) return 0;
    double corners[6] = {b.lower[0], b.lower[1], b.lower[2], b.upper[0], b.upper[1], b.upper[2]};
    double out[6];
    // On failure the caller's lower and upper arrays are left unwritten.
    if (space_convert_point(request.view, b.code, corners, 2, request.code, out) == 0) return 0;
    for (int i = 0; i < 3; ++i) {
        // Sorted again because the conversion can reverse an axis: x from 2 to 8 mirrored gives -2
        // and -8, and the lower must be -8.
        request.lower_out[i] = std::min(out[i], out[3 + i]);
        request.upper_out[i] = std::max(out[i], out[3 + i]);
    }
    return 1;
}

std::int32_t view_extent_centre(view_centre_request request) {
    natural_box b;
    if (!natural_box_get(request.view, request.code, &b)) return 0;
    std::int32_t perspective = 0;
    if (slot_kept(request.view)) view_get_full_matrix_flag(&request.view, &perspective);
    double centre[3];
    for (int i = 0; i < 3; ++i) centre[i] = 0.5 * (b.lower[i] + b.upper[i]);
    // Without perspective the centre is put at depth 0 of the natural space, whatever the limits:
    // depths 4 and -2 would otherwise give 1.
    if (perspective == 0) centre[2] = 0.0;
    return space_convert_point(request.view, b.code, centre, 1, request.code, request.point_out);
}
