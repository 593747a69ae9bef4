// A curve drawn as a chain of chords, as every curve test of picking draws it: the software line
// style entered for the curve and left after it, one polyline, a dash pattern fitted to the
// curve's view length for a styled pen, and each chord through the clipper of the display
// pipeline, where a chord that shows in the window is a hit. Included by the curve, compound and
// circle tests (curve_tests.h, item_tests.h).
#pragma once

#include <cstdint>

#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"

// The software line style of one curve: entered with pen_style_check (a pen whose style needs
// emulation makes that style the software style, any other leaves it solid) and left with
// pen_style_reset when the scope ends, also when an error unwinds through it.
class curve_style_scope {
public:
    curve_style_scope() { pen_style_check(&changed_); }
    ~curve_style_scope() { pen_style_reset(&changed_); }
    curve_style_scope(const curve_style_scope&) = delete;
    curve_style_scope& operator=(const curve_style_scope&) = delete;
    // True while the software style is solid (style 1).
    static bool solid() { return pen_state_get().current_style == 1; }

private:
    std::int32_t changed_ = 0;
};

// Dash closure of a curve: an open curve, or one that closes on itself.
constexpr std::int32_t CHORD_CHAIN_OPEN = 1;
constexpr std::int32_t CHORD_CHAIN_CLOSED = 2;

// One polyline of chords. The caller's hit flag is cleared at the start and set by every chord
// that shows in the window; the caller's point receives the window end of each such chord, so
// that it ends as the end of the last visible piece.
class chord_chain {
public:
    chord_chain(std::int32_t* hit, double point_out[3]) : hit_(hit), point_(point_out) {}
    chord_chain(const chord_chain&) = delete;
    chord_chain& operator=(const chord_chain&) = delete;

    // Notes the chord approximation, clears the hit flag and begins the polyline; a styled pen
    // gets its dash pattern fitted to the view length (asked for only then) with the closure
    // word, the walk starting in the pattern's last element at its closing length.
    template <typename ViewLength>
    void begin(ViewLength view_length, std::int32_t closure) {
        note_chord_approximation();
        *hit_ = 0;
        polyline_begin();
        solid_ = curve_style_scope::solid();
        if (solid_) return;
        double length = view_length();
        dash_pattern_prepare(&length, &closure);
        element_ = dash_pattern_count();
        std::int32_t kind = 0;
        dash_pattern_last_element(&remaining_, &kind);
        if (kind != DASH_ELEMENT_SYMBOL) remaining_ *= CLOSING_FACTOR;
        symbol_ = 0;
    }
    // The first point of the chain (or of a new run inside it): true when it shows in the window.
    bool move(const double point[3]) {
        copy(point, previous_);
        std::int32_t visible = 0;
        display_move_to(point, start_, &visible);
        return visible != 0;
    }
    // One chord from the last point to this one: true when a drawn part showed in the window.
    bool line(const double point[3]) {
        std::int32_t visible = 0, drawn = 0;
        if (solid_) {
            display_line_to(point, start_, &visible, point_, &drawn);
        } else {
            double window[3];
            dash_line_to(previous_, point, window, &visible, &element_, &remaining_, point_,
                         &drawn, &symbol_, running_);
        }
        copy(point, previous_);
        if (drawn == 0) return false;
        *hit_ = 1;
        return true;
    }
    // Ends the polyline.
    void end() { polyline_end(); }
    // The window start of the last chord that showed (solid pens).
    const double* window_start() const { return start_; }
    bool solid() const { return solid_; }

private:
    // The closing element's length is taken in the pattern's own units.
    static constexpr double CLOSING_FACTOR = 1.0;
    static void copy(const double in[3], double out[3]) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
    std::int32_t* hit_;
    double* point_;
    bool solid_ = true;
    double previous_[3] = {};
    double start_[3] = {};
    std::int32_t element_ = 1;
    double remaining_ = 0.0;
    std::int32_t symbol_ = 0;
    double running_[3] = {};
};
