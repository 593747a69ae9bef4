// What the resolution handlers share when they make output entities: the output under way (made
// at once, taken out of its list again when a later step fails), the axes of an entity's frame,
// and the angle conventions of the drawing (degrees, whole turns dropped, a near-full sweep drawn
// as a whole circle). Used by the handlers of curves, composed content and annotations.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/resolve.h"
#include "export/convert/xgeo.h"
#include "export/neutral/neutral.h"
#include "export/neutral/neutral_attrs.h"

namespace resolve_output {

inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;  // 180 / pi
inline constexpr double FULL_TURN = 360.0;
// A sweep this close to a full turn (in degrees) is drawn as a whole circle.
inline constexpr double FULL_TURN_THRESHOLD = FULL_TURN - 1.0e-6;
inline constexpr double WORLD_AXES[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// An angle in degrees that passed a whole turn loses its whole turns.
inline double turns_dropped(double degrees) {
    return degrees > FULL_TURN ? degrees - FULL_TURN * std::trunc(degrees / FULL_TURN) : degrees;
}

// The rows (x axis, y axis, normal) of the matrix of the entity's frame entity (its related
// entity, class 550); the world axes when it has none.
inline std::int32_t frame_axes_of(const neutral_entity* entity, double* axes) {
    xgeo_mat3_copy(WORLD_AXES, axes);
    std::int32_t related = 0;
    if (neutral_attr_count(entity, &nattr_related, &related) != NEUTRAL_OK || related < 1) return 0;
    neutral_entity* frame = nullptr;
    neutral_matrix matrix{};
    std::int32_t status = neutral_attr_read(entity, nattr_related, 1, &frame);
    if (status == NEUTRAL_OK) status = neutral_attr_read(frame, nattr_matrix, 1, &matrix);
    if (status == NEUTRAL_OK) xgeo_mat3_copy(matrix.values, axes);
    return status;
}

// The distinct knot values of the valid range of a B-spline (or of one direction of a B-spline
// surface) of the order and control-point count: knots order to count + 1 (counted from 1) of the
// attribute, a value closer than the knot tolerance to the last one kept counted once. Their
// number less one is the number of knot steps.
std::int32_t knot_breaks(const neutral_entity* entity, const attribute_descriptor& knots,
                         std::int32_t order, std::int32_t count, std::vector<double>* breaks);

inline neutral_point placed(const neutral_point& p, const double* transform) {
    neutral_point q{};
    xgeo_frame_apply(&p.x, transform, &q.x);
    return q;
}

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
    std::int32_t status() const { return status_; }
    void add_status(std::int32_t status) { status_ |= status; }
    neutral_entity* entity() const { return made_; }

    // Appends the values as elements of the attribute.
    template <typename Element>
    void put(const attribute_descriptor& descriptor, std::initializer_list<Element> values) {
        if (failed()) return;
        std::int32_t n = 0;
        if (neutral_attr_count(made_, &descriptor, &n) != NEUTRAL_OK) n = 0;
        status_ |=
            neutral_attr_resize(made_, &descriptor, static_cast<std::int32_t>(values.size()));
        for (const Element& value : values) {
            Element* element = nullptr;
            status_ |= neutral_attr_element(made_, &descriptor, ++n, &element);
            if (element != nullptr) *element = value;
        }
    }

    // Appends n elements of the attribute, element i (from 0) being value(i).
    template <typename Value>
    void put_all(const attribute_descriptor& descriptor, std::int32_t n, Value value) {
        if (failed()) return;
        status_ |= neutral_attr_resize(made_, &descriptor, n);
        for (std::int32_t i = 0; i < n && !failed(); ++i) {
            decltype(value(i))* element = nullptr;
            status_ |= neutral_attr_element(made_, &descriptor, i + 1, &element);
            if (element != nullptr) *element = value(i);
        }
    }

    // Files the output and hands it to the caller; with a source, the source's display word
    // (and its associated entity) is carried over.
    std::int32_t file(neutral_entity* source, std::int32_t target_list) {
        if (failed()) return status_;
        status_ |= neutral_entity_move(target_list, made_);
        if (failed()) return status_;
        *out_ = made_;
        if (source != nullptr) status_ |= resolve_display_copy(source, out_);
        return status_;
    }

private:
    neutral_entity** out_;
    neutral_entity* made_ = nullptr;
    std::int32_t status_ = 0;
};

}  // namespace resolve_output
