// The graphics text output of labels: a label text placed at an entity of the entity database or
// at a position (model units), in a style. A batch program draws no labels; a test may install a
// recorder that sees every label sent.
#pragma once

#include <cstdint>

// One label: its text and length, the entity at which it is placed (0 when it is placed at the
// position), the position (null when placed at the entity) and the style.
struct label_output_recorder {
    void (*label)(const char* text, std::int32_t length, std::uint32_t entity,
                  const double* position, std::int32_t style);
};
void label_output_recorder_set(const label_output_recorder* recorder);

// The label styles: at an entity, at a position.
constexpr std::int32_t LABEL_STYLE_AT_ENTITY = 1;
constexpr std::int32_t LABEL_STYLE_AT_POSITION = 2;
void label_text_output(const char* text, std::int32_t length, std::uint32_t entity,
                       const double position[3], std::int32_t style);
