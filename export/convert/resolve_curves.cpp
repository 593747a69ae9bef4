// The resolution handlers of points, lines and circular arcs: each makes an output entity of its
// own class in the target list with its geometry placed under the transform, then carries the
// source's display word over.
#include <cmath>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/convert/resolve.h"
#include "export/convert/xgeo.h"

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;  // 180 / pi
constexpr double FULL_TURN = 360.0;
// A sweep this close to a full turn (in degrees) is drawn as a whole circle.
constexpr double FULL_TURN_THRESHOLD = FULL_TURN - 1.0e-6;
constexpr double WORLD_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The output entity a handler is making: created at once, taken out of its list again (and the
// caller's slot cleared) when a later step fails.
class Output {
public:
    Output(std::int32_t class_number, neutral_entity** out) : out_(out) {
        *out_ = nullptr;
        status_ = neutral_entity_create(class_number, &made_);
    }
    ~Output() {
        if (made_ != nullptr && status_ != 0) {
            (void)neutral_entity_unlink(made_);
            *out_ = nullptr;
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool failed() const { return status_ != 0; }
    void add_status(std::int32_t status) { status_ |= status; }

    // Appends n elements of the attribute and stores the values.
    template <typename Element>
    void put(const attribute_descriptor& descriptor, std::initializer_list<Element> values) {
        if (failed()) return;
        status_ |=
            neutral_attr_resize(made_, &descriptor, static_cast<std::int32_t>(values.size()));
        std::int32_t n = 0;
        for (const Element& value : values) {
            Element* element = nullptr;
            status_ |= neutral_attr_element(made_, &descriptor, ++n, &element);
            if (element != nullptr) *element = value;
        }
    }

    // Files the output, hands it to the caller and carries the source's display word over.
    std::int32_t file(neutral_entity* source, std::int32_t target_list) {
        if (failed()) return status_;
        status_ |= neutral_entity_move(target_list, made_);
        if (failed()) return status_;
        *out_ = made_;
        status_ |= resolve_display_copy(source, out_);
        return status_;
    }

private:
    neutral_entity** out_;
    neutral_entity* made_ = nullptr;
    std::int32_t status_ = 0;
};

neutral_point placed(const neutral_point& p, const double* transform) {
    neutral_point q{};
    xgeo_frame_apply(&p.x, transform, &q.x);
    return q;
}

// The rows (x axis, y axis, normal) of the arc's frame entity; the world axes when it has none.
std::int32_t arc_axes(const neutral_entity* arc, double* axes) {
    xgeo_mat3_copy(WORLD_AXES, axes);
    std::int32_t related = 0;
    if (neutral_attr_count(arc, &nattr_related, &related) != NEUTRAL_OK || related < 1) return 0;
    neutral_entity* frame = nullptr;
    neutral_matrix matrix{};
    std::int32_t status = neutral_attr_read(arc, nattr_related, 1, &frame);
    if (status == NEUTRAL_OK) status = neutral_attr_read(frame, nattr_matrix, 1, &matrix);
    if (status == NEUTRAL_OK) xgeo_mat3_copy(matrix.values, axes);
    return status;
}

// An angle in degrees that passed a whole turn loses its whole turns.
double turns_dropped(double degrees) {
    return degrees > FULL_TURN ? degrees - FULL_TURN * std::trunc(degrees / FULL_TURN) : degrees;
}

}  // namespace

std::int32_t resolve_point(neutral_entity* entity, std::int32_t, std::int32_t,
                           const double* transform, std::int32_t target_list,
                           neutral_entity** out) {
    Output output(20, out);
    neutral_point p{};
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &p));
    output.put<neutral_point>(nattr_points, {placed(p, transform)});
    return output.file(entity, target_list);
}

std::int32_t resolve_line(neutral_entity* entity, std::int32_t, std::int32_t,
                          const double* transform, std::int32_t target_list, neutral_entity** out) {
    Output output(30, out);
    neutral_point start{}, end{};
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &start));
    output.add_status(neutral_attr_read(entity, nattr_points, 2, &end));
    output.put<neutral_point>(nattr_points, {placed(start, transform), placed(end, transform)});
    return output.file(entity, target_list);
}

std::int32_t resolve_arc(neutral_entity* entity, std::int32_t, std::int32_t,
                         const double* transform, std::int32_t target_list, neutral_entity** out) {
    Output output(50, out);
    neutral_point centre{};
    double start = 0.0, end = 0.0, radius = 0.0, axes[9];
    output.add_status(neutral_attr_read(entity, nattr_points, 1, &centre));
    output.add_status(neutral_attr_read(entity, nattr_params, 1, &start));
    output.add_status(neutral_attr_read(entity, nattr_params, 2, &end));
    output.add_status(neutral_attr_read(entity, nattr_radius, 1, &radius));
    output.add_status(arc_axes(entity, axes));
    const double* normal = axes + 6;

    // The stored centre is in the arc's frame; the drawing wants it in the normal's own frame,
    // whose x axis is turned by theta against the arc's.
    double world[3], own[9], theta = 0.0;
    xgeo_vec3_row_mul(&centre.x, axes, world);
    frame_from_direction(normal, own);
    vector_angle_signed(axes, own, own + 6, &theta);
    neutral_point in_own{};
    xgeo_mat3_apply(world, own, &in_own.x);
    const double rho = angle_from_sine_cosine(transform[3], transform[0]);

    double first = (start + rho + theta) * DEGREES_PER_RADIAN;
    double last = (end + rho + theta) * DEGREES_PER_RADIAN;
    if (std::fabs(last - first) > FULL_TURN_THRESHOLD) {
        first = 0.0;
        last = FULL_TURN;
    }
    output.put<neutral_point>(nattr_points,
                              {placed(in_own, transform), {normal[0], normal[1], normal[2]}});
    output.put<double>(nattr_params, {turns_dropped(first), turns_dropped(last)});
    output.put<double>(nattr_radius, {radius});
    return output.file(entity, target_list);
}
