// The alternate output of the shared model services: strokes that a caller sends past the display
// (symbols drawn for a second output), as moves and draws of model points in order. Whoever takes
// them installs a sink; a batch run installs none, and the strokes are dropped.
#pragma once

#include <cstdint>

// Receives one stroke point: `pen_up` 1 for a move to the point, 0 for a draw to it.
using alternate_output_sink = void (*)(std::int32_t pen_up, const double point[3]);
// Installs the sink (null: none); answers the one it replaces.
alternate_output_sink alternate_output_sink_set(alternate_output_sink sink);
void alternate_output_move(const double point[3]);
void alternate_output_draw(const double point[3]);
