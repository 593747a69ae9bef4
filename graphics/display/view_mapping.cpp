// The view mapping of the current view (view_mapping.h).
#include "graphics/display/view_mapping.h"

#include <algorithm>
#include <cmath>

#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"

namespace {
constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The dash unit sqrt(scale / (width * unit factor * DASH_UNIT_DIVISOR)) * DASH_UNIT_FACTOR, and the
// same for a layout view.
constexpr double DASH_UNIT_DIVISOR = 1.0;
constexpr double DASH_UNIT_FACTOR = 1.0;
constexpr double LAYOUT_DASH_UNIT_DIVISOR = 1.0;
constexpr double LAYOUT_DASH_UNIT_FACTOR = 1.0;
// The smallest visible size of a software view: the window height over the device's resolution
// across the viewport (RESOLUTION_FACTOR times the viewport's height times the device's count)
// plus RESOLUTION_FLOOR, halved; a device that reports no resolution is taken as RESOLUTION_FLOOR
// steps high.
constexpr double RESOLUTION_FACTOR = 1.0;
constexpr double RESOLUTION_FLOOR = 1000.0;

// Room for an entity list's fixed references.
constexpr std::int32_t LIST_REFS_ROOM = 32;

// Both set-up functions refill this one shared object, but some words are written on one path
// only, so a word a path leaves alone keeps the value of the set-up before. With a device open,
// for instance, near_plane and far_plane are written only when their planes are on; test near_on
// and far_on before using them.
constinit view_mapping_words mapping = {};
constinit view_mapping_settings settings = {{0.0, 0.0}, 1.0, 1, 0, 0.0};

// The view's scale times its factor when it has one (a factor of 0 is not set); a view whose
// scale was never set (0) has the display's default scale, so that no length is divided by 0.
double effective_scale(std::int32_t slot) {
    double scale = 0.0, factor = 0.0;
    view_get_scale(&slot, &scale);
    view_get_factor(&slot, &factor);
    if (scale == 0.0) scale = display_constants.default_scale;  // exact: never set
    // A factor multiplies the default scale just as it does a stored one: scale 2 with factor 3
    // gives 6, and scale 0 with factor 3 gives three times the default.
    return factor == 0.0 ? scale : scale * factor;              // exact: 0 is "not set"
}

bool near_reference(double value) {
    const double reference = RECENTRE_REFERENCE;
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    std::int32_t within = 0;
    within_tolerance(&value, &reference, &kind, &within);
    return within != 0;
}

// The view's perspective as the perspective set-up leaves it in the viewing state.
void perspective_load(std::int32_t slot) {
    // The set-up has to run first, because the perspective flag and the eye distance are read back
    // from the viewing state it leaves behind.
    view_perspective_setup(slot);
    const viewing_state v = viewing_state_get();
    mapping.perspective_on = v.perspective;
    mapping.eye_distance = v.eye_distance;
    // Cleared first so that a view without perspective does not keep row four of the view mapped
    // before it.
    std::fill(mapping.perspective_row, mapping.perspective_row + 4, 0.0);
    if (v.perspective != 0) view_get_row4(&slot, mapping.perspective_row);
}

// The ordered line widths: the larger one first, a first below the minimum floored, the second
// equal to the first; written back to the display side's pair.
void line_widths_order() {
    // The pointer goes into settings itself, so the ordering lasts beyond this call: 0.2 and 0.5
    // become 0.5 and 0.5, as long as 0.5 is not below the minimum.
    double* widths = settings.line_widths;
    if (widths[1] > widths[0]) widths[0] = widths[1];
    if (widths[0] < LINE_WIDTH_MINIMUM) widths[0] = LINE_WIDTH_FLOOR;
    widths[1] = widths[0];
}

// The copies keep the full unit; view_mapping_setup may afterwards shrink dash_units[1] alone.
void dash_units_set(double unit) {
    mapping.dash_units[0] = mapping.dash_units[1] = unit;
    mapping.dash_unit_copies[0] = mapping.dash_unit_copies[1] = unit;
}

// The viewing transform the primitives draw through: the mapping's transform, window and planes.
void pipeline_load(const double matrix[9], const double translation[3], const double window[4]) {
    display_matrix m = {};
    std::copy(matrix, matrix + 9, m.m);
    std::copy(translation, translation + 3, m.t);
    display_matrix_set(m);
    // The state is read, changed and written back so that its other fields survive. Planes,
    // perspective and scale come from the mapping and not from the arguments, so these must be
    // final before the call.
    viewing_state v = viewing_state_get();
    v.xmin = window[0];
    v.xmax = window[1];
    v.ymin = window[2];
    v.ymax = window[3];
    v.near_clip = mapping.near_on;
    v.near_depth = mapping.near_plane;
    v.far_clip = mapping.far_on;
    v.far_depth = mapping.far_plane;
    v.perspective = mapping.perspective_on;
    v.eye_distance = mapping.eye_distance;
    v.ox = v.oy = v.oz = 0.0;
    v.sx = v.sy = 0.0;
    v.view_scale = mapping.view_scale;
    viewing_state_set(v);
}

// The software view (no device open): the mapping is the identity and the view's own rotation and
// translation carry model points into the view's window; a perspective window is re-centred.
void software_mapping(std::int32_t slot, double window[4]) {
    std::fill(mapping.translation, mapping.translation + 3, 0.0);
    std::copy(IDENTITY, IDENTITY + 9, mapping.rotation);
    std::copy(IDENTITY, IDENTITY + 9, mapping.matrix);
    view_get_scale(&slot, &mapping.view_scale);
    mapping.view_scale_saved = mapping.view_scale;
    // The block holds a scale and an offset by turns, as device_mapping reads it; scales of 1 and
    // offsets of 0 leave view units unchanged.
    constexpr double UNIT_BLOCK[6] = {1, 0, 1, 0, 1, 0};
    std::copy(UNIT_BLOCK, UNIT_BLOCK + 6, mapping.mapping_block);
    const double cx = mapping.window_centre[0], cy = mapping.window_centre[1];
    // One coordinate off the reference is enough to re-centre. A window of 10 to 14 by -2 to 4 has
    // its centre at (12, 1) and becomes -2 to 2 by -3 to 3, and the view's stored translation is
    // lowered by 12 and 1 as well. This changes the view itself, not just the mapping.
    if (mapping.perspective_on != 0 && !(near_reference(cx) && near_reference(cy))) {
        window[0] -= cx;
        window[1] -= cx;
        window[2] -= cy;
        window[3] -= cy;
        view_set_window(&slot, window);
        double translation[3];
        view_get_translation(&slot, translation);
        translation[0] -= cx;
        translation[1] -= cy;
        view_set_translation(&slot, translation);
        std::fill(mapping.window_centre, mapping.window_centre + 3, 0.0);
        // The first load was made with the old window and translation, so the perspective is set
        // up again now that the view has changed.
        perspective_load(slot);
    }
    std::int32_t near_word = 0, far_word = 0;
    view_get_word_a(&slot, &near_word);
    view_get_word_b(&slot, &far_word);
    mapping.near_on = near_word != 0 ? 1 : 0;
    mapping.far_on = far_word != 0 ? 1 : 0;
    view_get_mode_param_a(&slot, &mapping.near_plane);
    view_get_mode_param_b(&slot, &mapping.far_plane);
    std::copy(window, window + 4, mapping.device_window);
    double rotation[9], translation[3];
    view_get_rotation(&slot, rotation);
    // Read from the view again because the re-centring above may just have changed it.
    view_get_translation(&slot, translation);
    pipeline_load(rotation, translation, window);
}

// A view drawn with a device open: the device's mapping block scales the view into window units.
void device_mapping(std::int32_t slot, const double window[4]) {
    view_get_rotation(&slot, mapping.rotation);
    double t[3];
    view_get_translation(&slot, t);
    view_get_scale(&slot, &mapping.view_scale);
    // Must come before the block is read, since the scales and offsets below are the ones held
    // after this call. view_mapping_block_set writes view_scale together with the block, so a
    // device that goes through it replaces the scale read just above.
    device_view_mapping_set(&slot);
    mapping.software_styles = 1;
    const double* block = mapping.mapping_block;
    const double xs = block[0], xo = block[1], ys = block[2], yo = block[3], zo = block[5];
    mapping.window_centre[0] *= xs;
    mapping.window_centre[1] *= ys;
    // All three axes take the x scale, and so does the whole translation below; ys serves only the
    // window's y range and centre.
    for (int k = 0; k < 9; ++k) mapping.matrix[k] = mapping.rotation[k] * xs;
    mapping.translation[0] = t[0] * xs + xo;
    mapping.translation[1] = t[1] * xs + yo;
    mapping.translation[2] = t[2] * xs + zo;
    const double x0 = window[0], x1 = window[1], y0 = window[2], y1 = window[3];
    // Only the window's width counts here, its centre drops out, and the range is laid about the
    // offset. Taking MAPPING_HALF as one half, a window of 10 to 14 with xs 2 and xo 5 gives 1 to
    // 9.
    mapping.device_window[0] = (x0 - x1) * xs * MAPPING_HALF + xo;
    mapping.device_window[1] = (x1 - x0) * xs * MAPPING_HALF + xo;
    mapping.device_window[2] = (y0 - y1) * ys * MAPPING_HALF + yo;
    mapping.device_window[3] = (y1 - y0) * ys * MAPPING_HALF + yo;
    std::int32_t near_word = 0, far_word = 0;
    double near = 0.0, far = 0.0;
    view_get_word_a(&slot, &near_word);
    view_get_mode_param_a(&slot, &near);
    view_get_word_b(&slot, &far_word);
    view_get_mode_param_b(&slot, &far);
    // In perspective, depths are scaled but carry no depth offset, so zo is taken out of the
    // translation again and the near plane is on whatever the view's own word says. With near 3,
    // xs 2 and zo 10 the plane lies at 6 in perspective and at 16 otherwise.
    if (mapping.perspective_on != 0) {
        mapping.eye_distance *= xs;
        mapping.near_plane = near * xs;
        mapping.translation[2] -= zo;
        mapping.near_on = 1;
    } else {
        mapping.near_on = near_word != 0 ? 1 : 0;
        if (mapping.near_on != 0) mapping.near_plane = near * xs + zo;
    }
    // Unlike the near plane, the far plane follows the view's word in perspective too.
    mapping.far_on = far_word != 0 ? 1 : 0;
    if (mapping.far_on != 0)
        mapping.far_plane = far * xs + (mapping.perspective_on != 0 ? 0.0 : zo);
    view_get_block_a(&slot, mapping.block_a);
    pipeline_load(mapping.matrix, mapping.translation, mapping.device_window);
}
}  // namespace

const view_mapping_words& view_mapping_get() {
    return mapping;
}
view_mapping_words& view_mapping_edit() {
    return mapping;
}
// Passes the stored mapping on to the drawing state; edits made through view_mapping_edit or
// view_mapping_block_set do not reach that state by themselves.
void view_mapping_load() {
    pipeline_load(mapping.matrix, mapping.translation, mapping.device_window);
}
void view_mapping_block_set(const double block[6], double view_scale) {
    std::copy(block, block + 6, mapping.mapping_block);
    mapping.view_scale = view_scale;
}
view_mapping_settings& view_mapping_settings_get() {
    return settings;
}

// Perspective is loaded before the branch because both mappings depend on it, and the scales, dash
// units and smallest sizes come after it because they use the view_scale the branch leaves. The
// answer is 0 on every path.
std::int32_t view_mapping_setup(const std::int32_t* slot) {
    const std::int32_t view = *slot;
    mapping.software_styles = settings.style_word == 0 ? 1 : 0;
    mapping.perspective_on = mapping.near_on = mapping.far_on = 0;
    double window[4];
    view_get_window(&view, window);
    mapping.window_centre[0] = (window[0] + window[1]) * MAPPING_HALF;
    mapping.window_centre[1] = (window[2] + window[3]) * MAPPING_HALF;
    mapping.window_centre[2] = 0.0;
    perspective_load(view);
    const bool open = device_is_open() != 0;
    // software_mapping may shift this local window while re-centring, but its height, used further
    // down, stays the same.
    if (open)
        device_mapping(view, window);
    else
        software_mapping(view, window);
    view_get_attr_block_flagged(&view, mapping.filter_set);
    mapping.length_mode = settings.length_mode_default;
    if (!open) {
        view_get_mode(&view, &mapping.view_mode);
        std::int32_t answer = 0;
        // Length mode 1 needs both the view's mode and the device's answer to equal
        // LENGTH_MODE_VIEW; otherwise the default from the settings stands.
        device_query_h(&answer);
        if (mapping.view_mode == LENGTH_MODE_VIEW && answer == LENGTH_MODE_VIEW)
            mapping.length_mode = 1;
    } else {
        mapping.view_mode = VIEW_MODE_LAYOUT;
    }
    const double s = effective_scale(view);
    // Must run before the widths are used: it raises a width below the minimum, and line_widths[0]
    // is a divisor in the dash unit when no device is open.
    line_widths_order();
    const double unit = settings.unit_factor;
    const double u = open ? settings.reader_width : settings.line_widths[0];
    // With scale 4, width 0.25 and unit factor 1 the quotient is 16 and the dash unit 4.
    dash_units_set(std::sqrt(s / (u * unit * DASH_UNIT_DIVISOR)) * DASH_UNIT_FACTOR);
    if (open) {
        mapping.smallest_visible[0] = mapping.smallest_visible[1] = u / mapping.view_scale * unit;
    } else {
        double viewport[4];
        view_get_viewport(&view, viewport);
        std::int32_t across = 0, resolution = 0;
        device_query_g(&across, &resolution);
        // The floor in the divisor keeps it above zero when the resolution is 0. Taking
        // MAPPING_HALF as one half, a window 10 high over a viewport 1 high gives 0.0025 at 1000
        // steps and 0.005 at none.
        const double p =
            (window[3] - window[2]) /
            ((viewport[3] - viewport[2]) * resolution * RESOLUTION_FACTOR + RESOLUTION_FLOOR) *
            MAPPING_HALF;
        mapping.smallest_visible[0] = std::max(settings.line_widths[0] / s * unit, p);
        const double second = settings.line_widths[1] / s * unit;
        mapping.smallest_visible[1] = second;
        // A second width too thin to show is raised to p and its dash unit shrinks by the root of
        // the ratio: 0.01 against a p of 0.04 halves it.
        if (second < p) {
            mapping.smallest_visible[1] = p;
            mapping.dash_units[1] *= std::sqrt(second / p);
        }
    }
    std::copy(settings.line_widths, settings.line_widths + 2, mapping.line_widths);
    return 0;
}

std::int32_t layout_view_mapping_set(const entity_tag* list) {
    std::int32_t box[LAYOUT_BOX_WORDS];
    double frame[LAYOUT_FRAME_LENGTH];
    layout_frame_get_ref(&LAYOUT_FRAME_FIRST, box, frame);
    const double f = frame[LAYOUT_FRAME_VALUE], g = frame[LAYOUT_FRAME_SCALE];
    // The current pair has to be saved before the layout's box replaces it; this function does not
    // restore it.
    display_frame_pair_save();
    display_frame_pair_set(box);
    // The array has a fixed size, so the list's fixed references must fit into LIST_REFS_ROOM; the
    // first one names the sheet whose window is read below.
    entity_tag refs[LIST_REFS_ROOM] = {};
    (void)entity_refs_get(list, refs);
    std::fill(mapping.translation, mapping.translation + 3, 0.0);
    std::fill(mapping.perspective_row, mapping.perspective_row + 4, 0.0);
    double sheet[4];
    sheet_window_get(&refs[0], sheet);
    mapping.near_plane = mapping.far_plane = 0.0;
    mapping.near_on = mapping.far_on = 0;
    const double unit = settings.unit_factor;
    // The unit factor is already part of this scale, so it cancels in the two lengths below: the
    // smallest visible size comes to u / g, and the dash unit is taken from g / u.
    mapping.view_scale = g * unit;
    const bool open = device_is_open() != 0;
    const double u = open ? settings.reader_width : settings.line_widths[0];
    mapping.smallest_visible[0] = mapping.smallest_visible[1] = u / mapping.view_scale * unit;
    dash_units_set(std::sqrt(mapping.view_scale / (u * unit * LAYOUT_DASH_UNIT_DIVISOR)) *
                   LAYOUT_DASH_UNIT_FACTOR);
    std::fill(mapping.block_a, mapping.block_a + 6, 0.0);
    // Both axes share the scale f * g and have no offset, so with f 2 and g 3 a sheet range of 0
    // to 10 becomes 0 to 60 in the device window.
    const double block[6] = {f * g, 0.0, f * g, 0.0, 0.0, 0.0};
    std::copy(block, block + 6, mapping.mapping_block);
    std::copy(IDENTITY, IDENTITY + 9, mapping.rotation);
    for (int k = 0; k < 9; ++k) mapping.matrix[k] = IDENTITY[k] * f * g;
    // Zeroed first so that no filter words of an earlier view remain where the list supplies none.
    std::fill(mapping.filter_set, mapping.filter_set + VIEW_ATTR_BLOCK_WORDS, 0);
    std::int32_t present = 0;
    (void)entity_refs_or_default(list, mapping.filter_set, &present);
    mapping.device_window[0] = sheet[0] * block[0] + block[1];
    mapping.device_window[1] = sheet[1] * block[0] + block[1];
    mapping.device_window[2] = sheet[2] * block[2] + block[3];
    mapping.device_window[3] = sheet[3] * block[2] + block[3];
    mapping.perspective_on = 0;
    mapping.length_mode = settings.length_mode_default;
    mapping.software_styles = 1;
    mapping.view_mode = VIEW_MODE_LAYOUT;
    pipeline_load(mapping.matrix, mapping.translation, mapping.device_window);
    return 0;
}

// A current slot within 1 to VIEW_SLOT_COUNT divides by that view's effective scale, which
// replaces a scale of 0 by the default; any other slot uses mapping.view_scale as it stands, which
// must then not be 0. Length 6 at scale 3 with unit factor 2 gives 4. After a layout set-up the
// unit factor cancels and the result is length / g.
std::int32_t length_div_view_scale(const double* length, double* out) {
    std::int32_t slot = 0;
    view_get_current(&slot);
    const double s =
        slot >= 1 && slot <= VIEW_SLOT_COUNT ? effective_scale(slot) : mapping.view_scale;
    *out = *length / s * settings.unit_factor;
    return 0;
}
