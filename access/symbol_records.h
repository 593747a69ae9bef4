// The records of the annotation symbols (classes 86 to 99, symbol_records.cpp): their reference
// points, a frame per reference, a scale, the kind or direction words and a representation value.
// Picking reads them to draw a symbol; the model's makers and the tests write them.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// What a symbol keeps: its reference points (the first is the origin of a class-86 symbol; the
// ones after it are its geometry block), a frame of three axis rows per reference, the scale (1.0
// when the entity stores none), its words (a class-86 symbol's kind, a class-98 arrow's direction
// flag), the label flag, the representation kind (1: a value of its own) and that value, and
// whether it carries its optional part.
constexpr std::int32_t SYMBOL_POINTS_MAX = 5;
constexpr std::int32_t SYMBOL_FRAMES_MAX = 2;
struct annotation_symbol {
    std::int32_t point_count;
    double points[3 * SYMBOL_POINTS_MAX];
    std::int32_t frame_count;
    double frames[9 * SYMBOL_FRAMES_MAX];
    double scale;
    std::int32_t word;  // kind (class 86), direction flag (class 98)
    std::int32_t label_flag;
    std::int32_t representation_kind;
    double representation_value;
    std::int32_t extra_part;  // 1: the symbol carries its optional part (a prism or a cap)
};

// The record of the entity; a symbol without one reads no points, scale 1.0, words 0 and its
// frames as the model's axes (a missing second frame as the first). Points and frames past the
// maxima are not read.
void symbol_record_get(const entity_tag* tag, annotation_symbol* record);
// Writes the record (appended: once per entity).
void symbol_record_put(entity_tag tag, const annotation_symbol& record);

// The class-86 symbol: its geometry block (the reference points after the origin, twelve
// doubles), its two frames, its kind, its origin, its label flag and its scale.
void class86_symbol_get(const entity_tag* tag, double geometry_out[12], double frame_out[18],
                        std::int32_t* kind_out, double origin_out[3], std::int32_t* label_flag_out,
                        double* scale_out);
