// Tool shapes: the module-wide current shape, the tolerances the tool model reads, and the resized
// copies of a shape (by a factor or by a change of diameter). The profiles built from a shape are
// in tool_profiles.cpp and general_profile.cpp.
#include "motion/tool/tool.h"

#include "runtime/onebased.h"

namespace {

struct ToolShapeState {
    tool_shape current = {};             // filled by the tool statement
    tool_tolerance_set tolerances = {};  // set by the interpreter
};
constinit ToolShapeState tool_shape_state;

// Keeps the code that a worker left in the status word, with this routine as its place.
std::int32_t refuse_again() {
    status_set(status_get(), "tool shape refused", __LINE__, __FILE__);
    return 0;
}

std::int32_t refuse(std::int32_t code, std::int32_t line) {
    status_set(code, "tool shape refused", line, __FILE__);
    return 0;
}

// A corner radius moved by h, or 0 when the sum is not positive.
double clamped(double radius, double h) {
    const double moved = radius + h;
    return moved > 0.0 ? moved : 0.0;
}

// The new diameter (parameter 1) and its ratio to the old one; false when either diameter is not
// above the size floor (an old diameter of 0 would make every scaled length infinite).
bool diameter_resized(const one_based<const double>& p, const one_based<double>& q, double d,
                      double* ratio) {
    q[1] = p[1] + d;
    if (q[1] <= TOOL_SIZE_FLOOR || p[1] <= TOOL_SIZE_FLOOR) return false;
    *ratio = q[1] / p[1];
    return true;
}

}  // namespace

tool_shape* tool_shape_current() {
    return &tool_shape_state.current;
}

void tool_tolerances_set(const tool_tolerance_set& tolerances) {
    tool_shape_state.tolerances = tolerances;
}

tool_tolerance_set tool_tolerances_get() {
    return tool_shape_state.tolerances;
}

std::int32_t tool_shape_scale(const tool_shape* shape, double factor, tool_shape* out) {
    if (factor <= 0.0) return refuse(TOOL_SIZE_NOT_POSITIVE, __LINE__);
    const double d = (factor - 1.0) * shape->parameters[0];
    if (tool_shape_resize(shape, d, out) == 0) return refuse_again();
    status_set(0, "tool shape scaled", __LINE__, __FILE__);
    return 1;
}

std::int32_t tool_shape_resize(const tool_shape* shape, double d, tool_shape* out) {
    *out = *shape;
    std::int32_t resized = 0;
    switch (shape->kind) {
        case TOOL_SHAPE_GENERAL:
            resized = tool_shape_resize_general(shape, d, out);
            break;
        case TOOL_SHAPE_ARC_SIDED:
            resized = tool_shape_resize_arc_sided(shape, d, out);
            break;
        case TOOL_SHAPE_STRAIGHT:
            resized = tool_shape_resize_straight(shape, d, out);
            break;
        default:
            return refuse(TOOL_SHAPE_REFUSED, __LINE__);
    }
    if (resized == 0) return refuse_again();
    status_set(0, "tool shape resized", __LINE__, __FILE__);
    return 1;
}

std::int32_t tool_shape_resize_arc_sided(const tool_shape* shape, double d, tool_shape* out) {
    const one_based<const double> p(shape->parameters, 12);
    const one_based<double> q(out->parameters, 12);
    const double h = d * TOOL_RADIUS_FACTOR;
    double ratio = 0.0;
    if (!diameter_resized(p, q, d, &ratio)) return refuse(TOOL_SIZE_NOT_POSITIVE, __LINE__);
    q[2] = p[2] + h;
    if (q[2] <= TOOL_SIZE_FLOOR) return refuse(TOOL_SIZE_NOT_POSITIVE, __LINE__);
    q[3] = clamped(p[3], h);
    q[4] = clamped(p[4], h);
    for (int k = 5; k <= 8; ++k) q[k] = ratio * p[k];
    q[9] = p[9];
    status_set(0, "arc-sided shape resized", __LINE__, __FILE__);
    return 1;
}

std::int32_t tool_shape_resize_straight(const tool_shape* shape, double d, tool_shape* out) {
    const one_based<const double> p(shape->parameters, 12);
    const one_based<double> q(out->parameters, 12);
    const double h = d * TOOL_RADIUS_FACTOR;
    double ratio = 0.0;
    if (!diameter_resized(p, q, d, &ratio)) return refuse(TOOL_SIZE_NOT_POSITIVE, __LINE__);
    q[2] = TOOL_UNSET;
    q[3] = clamped(p[3], h);
    q[4] = clamped(p[4], h);
    q[5] = ratio * p[5];
    q[6] = ratio * p[6];
    q[7] = TOOL_UNSET;
    q[8] = ratio * p[8];
    q[9] = p[9];
    status_set(0, "straight shape resized", __LINE__, __FILE__);
    return 1;
}

std::int32_t tool_shape_resize_general(const tool_shape* shape, double d, tool_shape* out) {
    const one_based<const double> p(shape->parameters, 12);
    const one_based<double> q(out->parameters, 12);
    const double h = d * TOOL_RADIUS_FACTOR;
    double ratio = 0.0;
    if (!diameter_resized(p, q, d, &ratio)) return refuse(TOOL_SIZE_NOT_POSITIVE, __LINE__);
    q[3] = ratio * p[3];
    q[4] = p[4];  // angles are not scaled
    q[5] = p[5];

    // The second corner with its centre: dropped when it is not given or shrinks away.
    if (p[10] == TOOL_UNSET) {  // exact: the unset marker
        q[10] = q[11] = q[12] = TOOL_UNSET;
    } else {
        q[10] = p[10] + h;
        if (q[10] <= 0.0) {
            q[10] = q[11] = q[12] = TOOL_UNSET;
        } else {
            q[11] = p[11];
            q[12] = p[12];
        }
    }

    // The first corner: a corner that shrinks below zero gives its place to the second corner.
    q[2] = p[2] + h;
    if (q[2] >= 0.0) {
        q[6] = p[6];
        q[7] = p[7];
    } else if (q[10] != TOOL_UNSET) {  // exact: the unset marker
        q[2] = q[10];
        q[6] = q[11];
        q[7] = q[12];
        q[10] = q[11] = q[12] = TOOL_UNSET;
    } else {
        q[2] = 0.0;
        q[6] = q[7] = TOOL_UNSET;
    }
    status_set(0, "general shape resized", __LINE__, __FILE__);
    return 1;
}
