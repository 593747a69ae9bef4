// Software line styles: a curve drawn in a style the device does not draw is measured, its
// style's pattern stretched so that a whole number of periods covers it, and each chord fed to
// dash_line_to, which walks the pattern along the chord and turns its elements into moves, lines
// and stroke symbols. The walk state (element, remaining length, symbol flag, running point)
// belongs to the curve drawer and runs on from chord to chord, so a dashed curve looks continuous.
// The element lengths come from the style's pattern at the view scale (projection.cpp); what
// each element draws is the element kind table kept here.
#include <cmath>

#include "app/stroke_symbols.h"
#include "curves/curves.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/projection.h"
#include "graphics/display/viewing.h"
#include "occurrence/coord_frames.h"
#include "runtime/report.h"

namespace {
constexpr std::int32_t DASH_SOLID = 1;
constexpr std::int32_t DASH_STYLE_HIGHEST = 7;  // a current style above it is solid
// Half a period rounds the fitted count to the nearest whole number of periods.
constexpr double DASH_ROUNDING = 0.5;
// More periods than this add nothing visible and keep very long curves bounded.
constexpr double DASH_PERIODS_MAX = 16000.0;
// Closed curves with one drawn element get at least three periods, with two at least two, so a
// closed dash pattern never degenerates to one dash around the whole curve.
constexpr double DASH_CLOSED_ONE_ELEMENT = 3.0;
constexpr double DASH_CLOSED_TWO_ELEMENTS = 2.0;
constexpr std::int32_t DASH_CLOSED_FULL = 2;  // the closed flag of a full circle
// Window lengths below this are zero: a chord this short neither draws nor moves the walk.
constexpr double DASH_ZERO_LENGTH = 1.0e-9;
constexpr std::int32_t SYMBOL_MODE_PLAIN = 2;  // symbols drawn without their width parameter

struct DashKinds {
    std::int32_t count = 0;  // 0: not filled, elements alternate dash and gap
    std::int32_t kinds[DASH_ELEMENTS_MAX] = {};
    std::int32_t parameters[DASH_ELEMENTS_MAX] = {};
};
struct DashState {
    DashKinds styles[DASH_STYLES];           // by style 1 to DASH_STYLES at [style - 1]
    std::int32_t style = DASH_SOLID;         // the style of the prepared pattern
    std::int32_t count = 1;                  // elements of the prepared pattern
    double lengths[DASH_ELEMENTS_MAX] = {};  // element k (from 1) at [k - 1], window measure
    double period = 0.0;                     // their sum before the fit
    std::int32_t symbol_mode = 0;            // SYMBOL_MODE_PLAIN: width parameters are ignored
    std::int32_t plain_length = 0;           // 1: segments are measured by their 3D length
};
constinit DashState dashes;

std::int32_t style_in_force() {
    const std::int32_t style = pen_state_get().current_style;
    return style < DASH_SOLID || style > DASH_STYLE_HIGHEST ? DASH_SOLID : style;
}

// The drawing kind of element k (from 1) of the prepared pattern.
std::int32_t element_kind(std::int32_t element) {
    const DashKinds& table = dashes.styles[dashes.style - 1];
    if (element > table.count) return element % 2 == 1 ? DASH_ELEMENT_DASH : DASH_ELEMENT_GAP;
    return table.kinds[element - 1];
}
std::int32_t element_parameter(std::int32_t element) {
    const DashKinds& table = dashes.styles[dashes.style - 1];
    return element > table.count ? 0 : table.parameters[element - 1];
}

// Once no device is open, a view whose scale is its own stretches the pattern by the scale its
// viewport shows it at.
double view_fit_factor() {
    if (device_is_open() != 0) return 1.0;
    std::int32_t slot = 0;
    view_get_current(&slot);
    double own = 0.0;
    view_scale_for_slot(&slot, &own);
    if (own == 0.0) return 1.0;  // exact: the view keeps no scale of its own
    double viewport[4];
    view_viewport_scale_get(&slot, viewport);
    return viewport[0] / own;
}

// The solid pattern: one element of length 0.
void pattern_solid() {
    dashes.style = DASH_SOLID;
    dashes.count = 1;
    dashes.lengths[0] = 0.0;
    dashes.period = 0.0;
}
}  // namespace

void dash_style_kinds_set(std::int32_t style, std::int32_t count, const std::int32_t* kinds,
                          const std::int32_t* parameters) {
    if (style < 1 || style > DASH_STYLES || count < 0 || count > DASH_ELEMENTS_MAX)
        report_error(__FILE__, __LINE__, "Line style %d cannot take %d element kinds.", style,
                     count);
    DashKinds& table = dashes.styles[style - 1];
    table.count = count;
    for (std::int32_t k = 0; k < count; ++k) {
        table.kinds[k] = kinds[k];
        table.parameters[k] = parameters != nullptr ? parameters[k] : 0;
    }
}
void dash_symbol_mode_set(std::int32_t mode) {
    dashes.symbol_mode = mode;
}
void segment_plain_length_set(std::int32_t on) {
    dashes.plain_length = on;
}

void segment_displayed_length(const double p[3], const double q[3], double* length) {
    if (dashes.plain_length != 0) {
        const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        *length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return;
    }
    double a[3], b[3];
    display_matrix_transform_point(p, a);
    display_matrix_transform_point(q, b);
    if (device_does_viewing() != 0) {
        std::int32_t slot = 0;
        view_get_current(&slot);
        double sa[3], sb[3];
        view_slot_transform_point(&slot, a, sa);
        view_slot_transform_point(&slot, b, sb);
        *length = std::hypot(sb[0] - sa[0], sb[1] - sa[1]);
        return;
    }
    const double plane = std::hypot(b[0] - a[0], b[1] - a[1]);
    *length = plane / display_pipeline_state().length_factor / viewing_state_get().view_scale *
              display_constants.model_length;
}

void dash_pattern_prepare(const double* length, const std::int32_t* closed) {
    const std::int32_t style = style_in_force();
    if (style == DASH_SOLID) return pattern_solid();
    const double scale = viewing_state_get().view_scale;
    std::int32_t count = 0;
    double period = 0.0;
    dash_pattern_lengths(&style, &scale, &count, &period, dashes.lengths);
    if (count <= 0 || !(period > 0.0)) return pattern_solid();  // a style without a pattern
    dashes.style = style;
    dashes.count = count;
    dashes.period = period;
    std::int32_t drawn_elements = 0;
    bool symbols = false, dashed = false;
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::int32_t kind = element_kind(k);
        if (kind != DASH_ELEMENT_GAP) ++drawn_elements;
        symbols = symbols || kind == DASH_ELEMENT_SYMBOL;
        dashed = dashed || kind == DASH_ELEMENT_DASH;
    }
    // The count is fitted and bounded in double, so a long curve on a fine pattern cannot
    // overflow the integer it ends in.
    double periods = std::trunc(*length / period * view_fit_factor() + DASH_ROUNDING);
    if (!(periods >= 1.0)) periods = 1.0;
    if (*closed == DASH_CLOSED_FULL || (*closed == 1 && (symbols || !dashed))) {
        if (drawn_elements == 1 && periods < DASH_CLOSED_ONE_ELEMENT)
            periods = DASH_CLOSED_ONE_ELEMENT;
        if (drawn_elements == 2 && periods < DASH_CLOSED_TWO_ELEMENTS)
            periods = DASH_CLOSED_TWO_ELEMENTS;
    }
    if (periods > DASH_PERIODS_MAX) periods = DASH_PERIODS_MAX;
    const double stretch = *length / (periods * period);
    for (std::int32_t k = 0; k < count; ++k) dashes.lengths[k] *= stretch;
    note_dash_approximation();
}

std::int32_t dash_pattern_count() {
    return dashes.count;
}
void dash_pattern_element(std::int32_t element, double* length, std::int32_t* kind) {
    const std::int32_t at = element < 1 || element > dashes.count ? dashes.count : element;
    *length = dashes.lengths[at - 1];
    *kind = element_kind(at);
}
void dash_pattern_last_element(double* length, std::int32_t* kind) {
    dash_pattern_element(dashes.count, length, kind);
}

void dash_walk_start(std::int32_t* element, double* remaining, std::int32_t* symbol) {
    *element = 1;
    *remaining = dashes.lengths[0];
    *symbol = 0;
}

void dash_arc_length(const std::int32_t* count, const double centre[3], const double* radius,
                     const double* sin_a0, const double* cos_a0, const double* sin_step,
                     const double* cos_step, double* length) {
    double sine = *sin_a0, cosine = *cos_a0;
    double previous[3] = {*radius * cosine + centre[0], *radius * sine + centre[1], centre[2]};
    double sum = 0.0;
    for (std::int32_t k = 1; k <= *count; ++k) {
        const double next_cosine = cosine * *cos_step - sine * *sin_step;
        sine = sine * *cos_step + cosine * *sin_step;
        cosine = next_cosine;
        const double point[3] = {*radius * cosine + centre[0], *radius * sine + centre[1],
                                 centre[2]};
        double chord = 0.0;
        segment_displayed_length(previous, point, &chord);
        sum += chord;
        for (int c = 0; c < 3; ++c) previous[c] = point[c];
    }
    *length = sum;
}

namespace {
// One symbol element of the pattern from r to q: across the line as wide as the element's width
// parameter, or the symbols' own size without one.
bool dash_symbol_draw(const double r[3], const double q[3], std::int32_t element) {
    const std::int32_t parameter = element_parameter(element);
    double size = parameter != 0 && dashes.symbol_mode != SYMBOL_MODE_PLAIN ? parameter : 0.0;
    std::int32_t hit = 0;
    line_style_symbol_plain(r, q, &size, &hit);
    return hit != 0;
}
}  // namespace

std::int32_t dash_line_to(const double start[3], const double end[3], double window_out[3],
                          std::int32_t* visible, std::int32_t* element, double* remaining,
                          double end_out[3], std::int32_t* drawn, std::int32_t* symbol,
                          double running[3]) {
    *drawn = 0;
    if (*symbol == 0)
        for (int k = 0; k < 3; ++k) running[k] = start[k];
    double length = 0.0;
    segment_displayed_length(start, end, &length);
    if (length <= DASH_ZERO_LENGTH) return 0;
    double from[3] = {start[0], start[1], start[2]};
    double start_out[3];
    std::int32_t seen = 0, line_drawn = 0;
    // The solid pattern (a style without a pattern) has one element of length 0, which the walk
    // below would never get past: the chord is one line.
    if (!(dashes.period > 0.0)) {
        display_line_to(end, start_out, &seen, end_out, &line_drawn);
        *visible = seen;
        if (seen != 0) *drawn = 1;
        return 0;
    }
    for (;;) {
        const std::int32_t kind = element_kind(*element);
        if (length < *remaining - DASH_ZERO_LENGTH) {
            // The element goes on past the end of this chord.
            if (kind == DASH_ELEMENT_SYMBOL) {
                *symbol = 1;
            } else if (kind != DASH_ELEMENT_GAP) {
                display_line_to(end, start_out, &seen, end_out, &line_drawn);
                *visible = seen;
                if (seen != 0) *drawn = 1;
            }
            *remaining -= length;
            return 0;
        }
        const double t = *remaining >= length ? 1.0 : *remaining / length;
        double q[3];
        for (int k = 0; k < 3; ++k) q[k] = from[k] + t * (end[k] - from[k]);
        if (kind == DASH_ELEMENT_SYMBOL) {
            if (dash_symbol_draw(running, q, *element)) *drawn = 1;
            *symbol = 0;
            display_move_to(q, window_out, visible);
        } else if (kind == DASH_ELEMENT_GAP) {
            display_move_to(q, window_out, visible);
        } else {
            display_line_to(q, start_out, &seen, end_out, &line_drawn);
            *visible = seen;
            if (seen != 0) *drawn = 1;
        }
        for (int k = 0; k < 3; ++k) running[k] = from[k] = q[k];
        *element = *element % dashes.count + 1;
        length -= *remaining;
        *remaining = dashes.lengths[*element - 1];
        if (length <= DASH_ZERO_LENGTH) return 0;
    }
}
