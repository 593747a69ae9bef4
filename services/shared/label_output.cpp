// The graphics text output of labels: nothing is drawn in a batch program; a recorder a test
// installs sees the labels.
#include "services/shared/label_output.h"

namespace {
constinit const label_output_recorder* recorder = nullptr;
}  // namespace

void label_output_recorder_set(const label_output_recorder* to) {
    recorder = to;
}

void label_text_output(const char* text, std::int32_t length, std::uint32_t entity,
                       const double position[3], std::int32_t style) {
    if (recorder != nullptr && recorder->label != nullptr && text != nullptr && length >= 0)
        recorder->label(text, length, entity, position, style);
}
