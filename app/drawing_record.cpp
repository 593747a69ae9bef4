// The drawing record and the common view block: the drawing record maps the drawing onto the
// display (from the layout frame in the secondary display mode 2, else from the model's sheet
// sizes and the module's box), and the common view block gives the device scale and offset per
// axis for the current layout frame. The current view box and the session start read them.
#include <cmath>
#include <cstdint>

#include "app/app.h"
#include "app/drawing_record.h"
#include "graphics/display/display.h"
#include "graphics/text_views/text_views.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/drawing_sizes.h"

namespace {
struct drawing_record_module {
    double box[6];
    double drawing_scale;
    double frame_block[DRAWING_FRAME_BLOCK_LENGTH];
};
constinit drawing_record_module drawing_record_data = {};
}  // namespace

void drawing_box_set(const double box[6]) {
    for (int k = 0; k < 6; ++k) drawing_record_data.box[k] = box[k];
}
void drawing_box_get(double box_out[6]) {
    for (int k = 0; k < 6; ++k) box_out[k] = drawing_record_data.box[k];
}
double current_drawing_scale() {
    return drawing_record_data.drawing_scale;
}
void drawing_frame_block_get(double block_out[DRAWING_FRAME_BLOCK_LENGTH]) {
    for (int k = 0; k < DRAWING_FRAME_BLOCK_LENGTH; ++k)
        block_out[k] = drawing_record_data.frame_block[k];
}

// A divisor that comes from model data: one within tolerance of zero would give an infinite or
// undefined value, so it is reported and 1.0 divides instead.
double drawing_divisor_checked(double divisor, const char* what) {
    if (std::fabs(divisor) > DRAWING_DIVISOR_TOLERANCE) return divisor;
    report_warning(__FILE__, __LINE__, "the %s is zero: 1.0 is used in its place", what);
    return 1.0;
}

void drawing_record_init(std::uint8_t first[32], double second[DRAWING_RECORD_LENGTH]) {
    for (int k = 0; k < 32; ++k) first[k] = 0;
    second[12] = 0.0;
    second[13] = 0.0;
    if (secondary_mode_get() == 2) {
        std::int32_t frame_box[LAYOUT_BOX_WORDS];
        layout_frame_get_ref(&LAYOUT_FRAME_FIRST, frame_box, second);
        layout_frame_block_ref(second, drawing_record_data.frame_block);
        drawing_record_data.drawing_scale = second[7];
        return;
    }
    double sizes[3];
    model_sizes_get(sizes);
    const double* box = drawing_record_data.box;
    const double first_size = drawing_divisor_checked(sizes[0], "first size of the model");
    for (int axis = 0; axis < 3; ++axis) {
        const double lower = box[2 * axis], upper = box[2 * axis + 1];
        second[axis] = sizes[axis] * DRAWING_LENGTH_SCALE;
        second[4 + axis] = (lower + upper) * DRAWING_LENGTH_SCALE;
        second[8 + axis] = (upper - lower) * DRAWING_LENGTH_SCALE;
    }
    second[3] = 1.0;
    second[7] = (box[1] - box[0]) / (first_size * DRAWING_WIDTH_SCALE);
    second[11] = sizes[1] / first_size;
    drawing_record_data.drawing_scale = second[7];
}

// The layout frame's sizes are its first three values (width, height, depth) and its lower corner
// the fifth to seventh.
void init_view_scale_record() {
    std::int32_t frame_box[LAYOUT_BOX_WORDS];
    double frame[DRAWING_RECORD_LENGTH];
    layout_frame_get_ref(&LAYOUT_FRAME_FIRST, frame_box, frame);
    const double width = drawing_divisor_checked(frame[0], "width of the layout frame");
    const double height = drawing_divisor_checked(frame[1], "height of the layout frame");
    const double depth = std::fabs(frame[2]) <= DRAWING_DIVISOR_TOLERANCE ? width : frame[2];
    const double x_scale = DEVICE_SPAN_XY / width;
    const double y_scale = DEVICE_SPAN_XY / height;
    const double z_scale = DEVICE_SPAN_DEPTH / depth;
    const double block[6] = {x_scale, -x_scale * frame[4], y_scale, -y_scale * frame[5],
                             z_scale, -z_scale * frame[6]};
    view_common_block_set(block);
}
