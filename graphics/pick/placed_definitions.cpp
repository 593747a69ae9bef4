// The placed definition (class 10): subtype 0 shows a named graphic definition of the library
// under its instance transform (its facets too, when the device renders and depth is kept), or,
// when the library has not loaded it, marks its insertion point; subtype 1 marks a point.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/ranges.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/records.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/device.h"
#include "graphics/display/entity_records.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/definition_box.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/pick_state.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/text_views/graphic_definitions.h"
#include "services/shared/point_capture.h"

namespace {

// The pen of a placement's marks: line style 1 and this width.
constexpr std::int32_t PLACED_STYLE = 1;
constexpr std::int32_t PLACED_WIDTH = 0;
// The marker words of the insertion point (subtype 0) and of the point (subtype 1).
constexpr std::int32_t PLACED_MARKER_A = PICK_POINT_CROSS;
constexpr std::int32_t PLACED_MARKER_B = PICK_POINT_DOT;
// The display bits of a placement (its int attribute): its definition's point list is drawn, its
// insertion point is marked, its box is drawn when it has no definition.
constexpr std::int32_t PLACED_POINTS_BIT = 1;
constexpr std::int32_t PLACED_MARKER_BIT = 2;
constexpr std::int32_t PLACED_BOX_BIT = 4;
// The status word of a placement whose definition the library has not loaded.
constexpr std::int32_t PLACED_NO_DEFINITION = -1;

// The key of the placement's definition: its name (empty for a placement that names none).
definition_key placed_key(const entity_tag* tag) {
    char text[ACCESSOR_NAME_CHARACTERS + 1] = {};
    std::int32_t length = 0;
    const std::int32_t first = 0;
    definition_key key{};
    if (attr_value_count(tag, &access_keys::NAMES) < 1) return key;
    (void)entity_item_name_get(tag, &first, &length, text);
    key.length = std::clamp(length, 0, std::min(ACCESSOR_NAME_CHARACTERS, DEFINITION_NAME_SIZE));
    std::memcpy(key.name, text, static_cast<std::size_t>(key.length));
    return key;
}

void placed_pen(std::int32_t colour) {
    pen_set_all(&colour, &PLACED_STYLE, &PLACED_WIDTH);
}

void placed_report(const entity_tag* tag, const double point[3]) {
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    if (pick_report_active() != 0) pick_report_point(&word, point);
}

// Subtype 0: the definition under its instance transform, or the insertion point.
void placed_definition_draw(const entity_tag* tag, double point[3], std::int32_t* hit) {
    const definition_key key = placed_key(tag);
    double axes[9] = {}, insertion[3] = {};
    (void)class10_frame_get(tag, axes, insertion);
    // Only the classes of the drawn kinds carry display properties; a placement of another class
    // takes the display's default colour.
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    const bool coloured = (entity_type_flag_word(entity_class) & TYPE_FLAG_PROPERTY_CLASS) != 0;
    const std::int32_t colour =
        coloured ? entity_property_get_d(tag) : display_default_colour_get();
    std::int32_t bits = 0;
    (void)entity_int_attr_get(tag, &bits);
    // The models this system reads keep no filter lists on placements: every one passes.
    const std::int32_t filter = 1;
    pick_capture_suspend();
    std::int32_t status_word = PLACED_NO_DEFINITION;
    double transform[13] = {};
    double own_point[3] = {};
    if (graphic_definition_is_loaded(&key) != 0) {
        status_word = 0;
        const double scale = 1.0;
        (void)instance_transform_of_definition(&key, &scale, axes, insertion, transform);
        std::int32_t wireframe = 1;
        if (pick_depth_mode_get() != 0 && device_render_count_get() >= 1) {
            if (graphic_definition_has_facets(&key) == 0) {
                std::int32_t opened = 0;
                (void)open_definition_library(tag, &opened);
                // A definition whose facets could not be read now is loaded with the next ones.
                if (opened != 0) (void)graphic_definition_require(&key);
            }
            if (graphic_definition_has_facets(&key) != 0) {
                std::int32_t drawn = 0;
                pick_definition_facets_b(&key, transform, &drawn);
                if (drawn == 0) wireframe = 0;
            }
        }
        pick_definition_instance(tag, &key, transform, &wireframe, &filter, hit, own_point,
                                 &status_word);
        std::copy(own_point, own_point + 3, point);
    }
    pick_capture_resume();
    if (status_word == 0 && (bits & PLACED_POINTS_BIT) != 0) {
        placed_pen(colour);
        pick_definition_points(tag, &key, transform);
    }
    if (device_is_open() == 0) {
        if (status_word == 0) {
            if (*hit == 0) return;
            std::int32_t shown = 0;
            if ((bits & PLACED_MARKER_BIT) != 0) {
                placed_pen(colour);
                (void)pick_test_point(&PLACED_MARKER_A, insertion, point, &shown);
            } else {
                (void)display_project_point(insertion, point, &shown);
            }
            if (shown == 0) std::copy(own_point, own_point + 3, point);
        } else {
            placed_pen(display_default_colour_get());
            (void)pick_test_point(&PLACED_MARKER_A, insertion, point, hit);
            std::int32_t view = 0;
            pick_view_slot_get(&view);
            if (*hit != 0 && (bits & PLACED_BOX_BIT) != 0) definition_box_draw(tag, &view);
        }
    }
    if (*hit != 0 && pick_capture_on() != 0) placed_report(tag, point);
}

// Subtype 1: the point, in range mode with the pen of its first range (none drawn when that
// range's style is 0).
void placed_point_draw(const entity_tag* tag, double point[3], std::int32_t* hit) {
    double at[3] = {};
    (void)class10_point_get(tag, at);
    if (pick_range_mode() != 0) {
        const pick_state_words& state = pick_state_get();
        const std::int32_t pen[3] = {state.colour, state.line_style, state.width};
        const double whole[2] = {0.0, 1.0};
        std::int32_t count = 0;
        pick_param_ranges_load_under(tag, state.current_list, pen, whole, &count);
        std::int32_t colour = 0, style = 0, width = 0;
        if (count > 0) {
            const std::int32_t first = 1;
            double piece[2];
            (void)pick_param_range_get(&first, piece, &colour, &style, &width);
        }
        pick_param_ranges_free();
        if (count > 0 && style == 0) return;
        if (count > 0) pen_set_all(&colour, &PLACED_STYLE, &width);
    } else {
        pen_set_line_style(&PLACED_STYLE);
    }
    (void)pick_test_point(&PLACED_MARKER_B, at, point, hit);
    if (*hit != 0 && pick_capture_on() != 0) placed_report(tag, point);
}

}  // namespace

std::int32_t pick_class_placed_definition(const entity_tag* tag, double point[3],
                                          std::int32_t* status, std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    std::int32_t entity_class = 0, subtype = 0;
    entity_type_subtype(tag, &entity_class, &subtype);
    if (subtype == 0)
        placed_definition_draw(tag, point, hit);
    else if (subtype == PLACED_DEFINITION_AT_POINT)
        placed_point_draw(tag, point, hit);
    return 0;
}
