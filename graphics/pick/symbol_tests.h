// The drawing tests of the annotation symbols (classes 86 to 99): the eight kind tests of the
// class-86 shape symbols with their label (shape_symbol_kinds.cpp), the arrows of classes 88 and
// 98 and the stroke symbol drawn in the plane of the screen (arrow_symbols.cpp). Each test draws
// its parts through the display pipeline and decides the hit on the symbol's reference point with
// pick_test_projected: hit 1 and that point's window position when it projects inside the window;
// otherwise hit 0 and the window end of the last part that showed (left as it was when none did).
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// What a class-86 kind test reads of the symbol: its geometry block (the reference points after
// the origin: for kinds 11 and 12 the second point is the symbol's other end; for kinds 17 to 20
// points 1 and 2 give the first axis line (a point and its direction), points 3 and 4 the second),
// its two frames (three axis rows each), its kind, its origin, its label flag and its scale.
struct shape_symbol_args {
    const double* geometry;  // 12 doubles
    const double* frames;    // 18 doubles
    const std::int32_t* kind;
    const double* origin;
    const std::int32_t* label_flag;
    const double* scale;  // the symbol's size s, the unit factor already applied
};
using shape_kind_test = void (*)(const entity_tag* tag, const shape_symbol_args& symbol,
                                 double point_out[3], std::int32_t* hit_out);
void pick_symbol_ring_stack(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_stroked(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_ring_pair(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_double_end(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_turned_arcs(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_box(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
void pick_symbol_cylinder_lines(const entity_tag*, const shape_symbol_args&, double[3],
                                std::int32_t*);
void pick_symbol_wave(const entity_tag*, const shape_symbol_args&, double[3], std::int32_t*);
// The test of a kind (1 to 24); kinds 1 and 2 have none (null); any other kind is tested as kind 3.
shape_kind_test shape_kind_test_of(std::int32_t kind);
// The symbol's label: the entity's name at the origin moved up and right by a share of the label
// height (the label size in view units), drawn through pick_test_variant_a.
void pick_symbol_label(const entity_tag* tag, const std::int32_t* kind, const double origin[3],
                       const double* scale);
// The label size of the shape symbols, in view units, and the share of it by which the label
// stands off the origin in x and in y.
constexpr double SYMBOL_LABEL_SIZE = 3.0;
constexpr double SYMBOL_LABEL_OFFSET = 0.5;

// Proportions of the shape symbols' parts, of the symbol's size.
constexpr double SYMBOL_RING_RADIUS = 0.5;
constexpr double SYMBOL_RING_HEIGHT = 2.0;
constexpr std::int32_t SYMBOL_RING_STACK_COUNT = 3;
constexpr double SYMBOL_MARK_RADIUS = 0.75;
constexpr double SYMBOL_STROKED_SIZE = 1.0;
constexpr double SYMBOL_INNER_RING = 0.6;  // of the first ring's radius
constexpr std::int32_t SYMBOL_PAIR_RINGS = 2, SYMBOL_PAIR_RINGS_LONG = 5;
constexpr double SYMBOL_END_RADIUS = 0.5;
constexpr double SYMBOL_END_LENGTH = 1.0;
constexpr double SYMBOL_TURNED_RADIUS = 0.5;
constexpr double SYMBOL_BOX_HEIGHT = 1.0;
constexpr double SYMBOL_LINE_OFFSET = 0.2;
constexpr double SYMBOL_WAVE_SIZE = 0.5;

// The stroke symbol of the stroke list (n, then n words as pick_test_stroke_symbol reads them),
// drawn in the plane of the screen: its frame is the view's two screen axes (the rows 1 and 2 of
// the view's rotation) and their normal, both screen axes turned round when the unit normal given
// points against the second one. hit_out and point_out as pick_test_stroke_symbol gives them.
void pick_test_screen_symbol(const std::int32_t* strokes, const double origin[3],
                             const double normal[3], const double* size, double point_out[3],
                             std::int32_t* hit_out);
// The arrows of classes 98 (a) and 88 (b): subtype 6 or 7 of a (any subtype but 5 and 6 of b): a
// stroke symbol along the line from the first to the second point, as long as that line, and,
// with the direction flag 1, a head in the plane of the screen at the second point; subtype 8 of
// a (5 and 6 of b): a stroke symbol at the first point in the first frame, of the scale's size.
// Points: two (six doubles); frames: two (eighteen doubles). hit_out is 1 when a part showed,
// point_out the window point of the last that did.
void pick_symbol_arrow_a(const std::int32_t* subtype, const std::int32_t* direction_flag,
                         const double points[6], const double* scale, const double frames[18],
                         double point_out[3], std::int32_t* hit_out);
void pick_symbol_arrow_b(const std::int32_t* subtype, const std::int32_t* direction_flag,
                         const double points[6], const double* scale, const double frames[18],
                         double point_out[3], std::int32_t* hit_out);
