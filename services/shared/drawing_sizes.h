// The model's sheet sizes as the shared model services keep them for the drawing modules: three
// size values (width, height and a third the drawing record carries along). Nothing in a batch run
// stores them with a model, so they are a process-wide record that a session may set.
#pragma once

constexpr double MODEL_SIZE_DEFAULT = 1.0;  // each of the three until a session sets them

void model_sizes_get(double sizes_out[3]);
void model_sizes_set(const double sizes[3]);
