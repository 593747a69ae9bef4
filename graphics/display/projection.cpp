// Projection and scale services: points and lengths into display terms, the perspective set-up
// of a view slot with the kernel transform record of the render batch, viewport and slot scales,
// dash lengths by unit kind, and the view entity and display list writers.
#include "graphics/display/projection.h"

#include <cassert>
#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/drawing_session.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/report.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_container.h"

namespace {
struct DashStyle {
    std::int32_t count;                     // elements in use
    double lengths[DASH_ELEMENTS_MAX];      // element lengths, from element 0
    std::int32_t kinds[DASH_ELEMENTS_MAX];  // their unit kinds (DASH_UNIT_*)
};
struct ProjectionState {
    render_transform_record transform = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    DashStyle styles[DASH_STYLES] = {};  // style 1 at [0]
    std::int32_t unit_switch = 0;        // kind-4 elements: third candidate times the length
    std::int32_t display_word = 0;       // display_word_set
};
constinit ProjectionState projection;

bool near_zero(double value, double tolerance) {
    return std::fabs(value) <= tolerance;
}

// A scale within the base tolerance of 0 is the display's default.
double scale_or_default(double scale) {
    const double zero = 0.0;
    const std::int32_t kind = TOLERANCE_BASE_KIND;
    std::int32_t is_zero = 0;
    within_tolerance(&scale, &zero, &kind, &is_zero);
    return is_zero != 0 ? display_constants.default_scale : scale;
}

// The length factor of unit kind 3: with the device open display scale over window scale times
// the model length setting and the first line factor (the second above a display scale of 1);
// with it closed the same under the unit switch, else the factor of the current pen width.
double device_length_factor() {
    const double display_scale = viewing_state_get().view_scale;
    const double window_scale = display_pipeline_state().length_factor;
    const double* factors = display_constants.line_factors;
    const double line_factor = display_scale > 1.0 ? factors[1] : factors[0];
    const double scaled =
        display_scale / window_scale * display_constants.model_length * line_factor;
    if (device_is_open() != 0 || projection.unit_switch != 0) return scaled;
    const std::int32_t width = pen_state_get().sent_width;
    if (width < 0 || width >= 8) return display_constants.width_factors[0];
    return display_constants.width_factors[width];
}
}  // namespace

// ---- Projection ---------------------------------------------------------------------------------

std::int32_t display_project_point(const double point[3], double out[3], std::int32_t* inside) {
    if (device_does_viewing() != 0) {
        for (int k = 0; k < 3; ++k) out[k] = point[k];
        *inside = 1;
        return 0;
    }
    const viewing_state v = viewing_state_get();
    display_matrix_transform_point(point, out);
    bool within =
        !(v.near_clip != 0 && out[2] > v.near_depth) && !(v.far_clip != 0 && out[2] < v.far_depth);
    if (v.perspective != 0) {
        const double w = v.perspective_constant - out[2] / v.eye_distance;
        if (near_zero(w, display_constants.divisor_tolerance)) {
            // The point lies in the eye's plane: it has no place in the window.
            out[2] = 0.0;
            *inside = 0;
            return 0;
        }
        out[0] = (out[0] - v.ox) / w - v.sx + v.ox;
        out[1] = (out[1] - v.oy) / w - v.sy + v.oy;
        out[2] = 0.0;
    }
    within = within && out[0] >= v.xmin && out[0] <= v.xmax && out[1] >= v.ymin && out[1] <= v.ymax;
    *inside = within ? 1 : 0;
    return 0;
}

std::int32_t model_to_display_length(const double* length, const double point[3], double* out) {
    const viewing_state v = viewing_state_get();
    double display_length = *length / display_constants.model_length *
                            display_pipeline_state().length_factor * v.view_scale;
    if (v.perspective != 0) {
        double mapped[3];
        display_matrix_transform_point(point, mapped);
        const double divisor = v.eye_distance - mapped[2];
        if (!near_zero(divisor, display_constants.divisor_tolerance))
            display_length *= v.eye_distance / divisor;
    }
    *out = display_length;
    return 0;
}

// ---- Perspective of a view slot ----------------------------------------------------------------

void view_perspective_setup(std::int32_t slot) {
    double m[16];  // by rows: translation in 3, 7, 11; row four 12 to 15
    view_get_matrix(&slot, m);
    std::int32_t full = 0;
    view_get_full_matrix_flag(&slot, &full);
    viewing_state v = viewing_state_get();
    if (full == 0) {
        v.perspective = 0;
        v.eye_distance = display_constants.far_eye_distance;
        m[12] = m[13] = m[14] = 0.0;
        m[15] = 1.0;
    } else {
        double row4[3];
        view_get_row4(&slot, row4);
        const double row_length =
            std::fmax(std::sqrt(row4[0] * row4[0] + row4[1] * row4[1] + row4[2] * row4[2]),
                      display_constants.row4_minimum);
        v.perspective = 1;
        v.eye_distance = 1.0 / row_length;
        double centre[2] = {0.0, 0.0};
        if (device_is_open() == 0) {
            double window[4];
            view_get_window(&slot, window);
            centre[0] = 0.5 * (window[0] + window[1]);
            centre[1] = 0.5 * (window[2] + window[3]);
        }
        const double factor = display_constants.model_length;
        m[3] = (m[3] - centre[0]) * factor;
        m[7] = (m[7] - centre[1]) * factor;
        m[11] *= factor;
        for (int k = 0; k < 3; ++k) m[12 + k] = m[4 * k + 3] / factor / row_length;
    }
    viewing_state_set(v);
    mat4_transpose(m, projection.transform.matrix);
}

void view_perspective_setup_ref(const std::int32_t* slot) {
    view_perspective_setup(*slot);
}

const render_transform_record& render_batch_transform() {
    return projection.transform;
}
void render_transform_record_set(const render_transform_record& record) {
    projection.transform = record;
}

// ---- Scales -------------------------------------------------------------------------------------

std::int32_t view_viewport_scale_get(const std::int32_t* slot, double out[4]) {
    // No view module keeps viewport words of its own: the slot's mapping answers.
    double scale = 0.0, mapping[6];
    view_get_scale(slot, &scale);
    view_get_block_a(slot, mapping);
    out[0] = scale_or_default(scale);
    out[1] = mapping[1];
    out[2] = mapping[3];
    out[3] = 0.0;
    return 0;
}

std::int32_t view_scale_for_slot(const std::int32_t* slot, double* out) {
    if (device_does_viewing() != 0) {
        std::int32_t current = 0;
        view_get_current(&current);
        *out = 0.0;
        if (*slot == current) view_get_scale(&current, out);
        return 0;
    }
    view_get_scale(slot, out);
    return 0;
}

// ---- Dash lengths -------------------------------------------------------------------------------

void dash_style_pattern_set(std::int32_t style, std::int32_t count, const double* lengths,
                            const std::int32_t* kinds) {
    if (style < 1 || style > DASH_STYLES || count < 0 || count > DASH_ELEMENTS_MAX)
        report_error(__FILE__, __LINE__, "Line style %d cannot take a pattern of %d elements.",
                     style, count);
    DashStyle& pattern = projection.styles[style - 1];
    pattern.count = count;
    for (std::int32_t k = 0; k < count; ++k) {
        pattern.lengths[k] = lengths[k];
        pattern.kinds[k] = kinds[k];
    }
}

void dash_unit_switch_set(std::int32_t on) {
    projection.unit_switch = on;
}

void dash_pattern_lengths(const std::int32_t* style, const double* scale, std::int32_t* count_out,
                          double* total_out, double* elements_out) {
    *count_out = 0;
    *total_out = 0.0;
    if (*style < 1 || *style > DASH_STYLES) return;  // a style without a pattern draws solid
    const DashStyle& pattern = projection.styles[*style - 1];
    assert(pattern.count <= DASH_ELEMENTS_MAX && "the pattern setter refuses longer patterns");
    const double at = scale_or_default(*scale);
    double candidates[3];
    for (int k = 0; k < 3; ++k) candidates[k] = display_constants.line_factors[k] / at;
    for (std::int32_t k = 0; k < pattern.count; ++k) {
        const double length = pattern.lengths[k];
        double element = 0.0;
        switch (pattern.kinds[k]) {
            case DASH_UNIT_SECOND:
                element = length * candidates[1];
                break;
            case DASH_UNIT_FIRST:
                element = length * candidates[0];
                break;
            case DASH_UNIT_DEVICE:
                element = length * device_length_factor();
                break;
            case DASH_UNIT_THIRD:
                element = projection.unit_switch == 1 ? length * candidates[2] : candidates[2];
                break;
            default:
                report_error(__FILE__, __LINE__, "Line style %d: element %d has unit kind %d.",
                             *style, k + 1, pattern.kinds[k]);
        }
        elements_out[k] = element;
        *total_out += element;
    }
    *count_out = pattern.count;
}

// ---- View entity and display list
// ----------------------------------------------------------------

std::int32_t view_store_into_entity() {
    entity_tag object = 0;
    active_view_object_get(&object);
    if (object == 0) return 0;
    std::int32_t slot = 0;
    active_view_slot_get(&slot);
    double window[4], fitted[4];
    view_get_window(&slot, window);
    view_fit_set(slot, window, fitted);
    std::int32_t binding = 0;
    double translation[3], scale = 0.0;
    view_get_binding(&slot, &binding);
    view_get_translation(&slot, translation);
    view_get_scale(&slot, &scale);
    view_entity_binding_put(&object, &binding);
    view_entity_translation_put(&object, translation);
    view_entity_scale_put(&object, &scale);
    view_entity_window_put(&object, window);
    view_fit_set(slot, window, fitted);
    return 0;
}

namespace {
// The current container made writable for one change and given back its write state after it,
// also when the change fails.
class ContainerWritable {
public:
    ContainerWritable()
        : id_(current_container()), was_read_only_(id_ != 0 && container_is_read_only(id_) != 0) {
        if (was_read_only_) container_read_only_set(id_, 0);
    }
    ~ContainerWritable() {
        if (was_read_only_) container_read_only_set(id_, 1);
    }
    ContainerWritable(const ContainerWritable&) = delete;
    ContainerWritable& operator=(const ContainerWritable&) = delete;

private:
    std::uint32_t id_;
    bool was_read_only_;
};
}  // namespace

// The display list keeps one entity: its rows are cleared and one row refers to the entity (no
// placement of its own).
std::int32_t display_list_add_entity(const entity_tag* entity) {
    const ContainerWritable writable;
    entity_tag list = 0;
    display_settings_list_find(&list);
    if (list == 0) return 0;
    for (std::int32_t row = entity_list_count_b(&list); row > 0; --row)
        attr_delete_ref_row(&list, &access_keys::ROW_REFS, &row);
    constexpr double NO_PLACEMENT[3] = {0.0, 0.0, 0.0};
    entity_row_add_reals(&list, entity, NO_PLACEMENT);
    return 0;
}

void display_word_set(const std::int32_t* value) {
    projection.display_word = *value;
}
std::int32_t display_word_value() {
    return projection.display_word;
}
