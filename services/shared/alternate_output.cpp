// The alternate output of the shared model services: moves and draws handed to the installed
// sink, or dropped when none is installed.
#include "services/shared/alternate_output.h"

namespace {
struct AlternateOutputState {
    alternate_output_sink sink = nullptr;  // who takes the strokes; null: nobody
};
constinit AlternateOutputState alternate_output;
}  // namespace

alternate_output_sink alternate_output_sink_set(alternate_output_sink sink) {
    const alternate_output_sink before = alternate_output.sink;
    alternate_output.sink = sink;
    return before;
}

void alternate_output_move(const double point[3]) {
    if (alternate_output.sink != nullptr) alternate_output.sink(1, point);
}

void alternate_output_draw(const double point[3]) {
    if (alternate_output.sink != nullptr) alternate_output.sink(0, point);
}
