// What the converters of kernel geometry share: the kernel length factor, the report of a kernel
// error word, the reading and deleting of the kernel lists a query hands back, and the undoing
// of an entity the store could not fill.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "archive/entries.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral.h"

namespace convert {

// The factor that takes kernel lengths into model units (the session's second unit factor).
using ::kernel_length_factor;

// Reports the error word (nothing for 0) and answers it.
std::int32_t kernel_failed(std::int32_t error);

// Takes what was made out of its lists and clears the caller's slot; answers the status (43
// when it was 0).
std::int32_t undo(std::int32_t status, neutral_entity** out, neutral_entity* made,
                  neutral_entity* frame = nullptr);

// The values of a kernel list, positions 1 to count (none for a count of 0 or less); a failed
// read leaves its error word in *error and the values zero.
std::vector<double> list_reals(std::int32_t list, std::int32_t count, std::int32_t* error);
std::vector<std::int32_t> list_ints(std::int32_t list, std::int32_t count, std::int32_t* error);

// 1 when the kernel's integer list of count codes holds the code.
std::int32_t codes_hold(std::int32_t list, std::int32_t count, std::int32_t code,
                        std::int32_t* error);

// The knots of one direction of a kernel spline of count control points: one period (count + 1
// knots) of a periodic spline continued into the open knots of the same spline, with *extra the
// number of its first control points to repeat at the end; the order + count knots of any other
// spline normalised to [0, 1] (*extra 0).
std::vector<double> spline_knots_read(std::int32_t knot_list, std::int32_t order,
                                      std::int32_t count, bool periodic, std::int32_t* extra,
                                      std::int32_t* error);

// A kernel control point (x, y, z and, for dimension 4, the weight) as a homogeneous point in
// model units: (w s x, w s y, w s z, w).
struct homogeneous_point {
    double x, y, z, w;
};
homogeneous_point homogeneous_scaled(const double* values, std::int32_t dimension, double s);
// The same written as dimension values at to (the weight only for dimension 4).
void homogeneous_put(const double* values, std::int32_t dimension, double s, double* to);

// Makes an entity of the class for a kernel item: fill(making) appends and fills its attributes
// and answers a status; the entity is filed in the list, or, when the store or fill() failed,
// taken out again with *out cleared. Answers the status.
template <typename Fill>
std::int32_t kernel_entity_make(neutral_class class_number, std::int32_t list_index,
                                neutral_entity** out, Fill fill) {
    converter_making making(0, class_number, out);
    if (making.failed()) return making.status();
    const std::int32_t filled = making.status() == 0 ? fill(making) : 0;
    if (filled != 0 || making.status() != 0)
        return undo(filled | making.status(), out, making.entity());
    const std::int32_t status = making.file(list_index);
    return status != 0 ? undo(status, out, making.entity()) : 0;
}

// A copy of the values in the store's arena (null for none); the arena's status.
std::int32_t arena_copy(const std::vector<double>& values, double** out);

// 1 when a face uses a surface against the surface's own sense: the face's signed geometry tag
// is negative (the face runs against its surface) while the surface's frame is right-handed
// (the kernel's orientation word 1), or positive while the frame is left-handed (word 0).
std::int16_t surface_reversed(std::int32_t orientation, std::int32_t geometry);

// Deletes the kernel lists made for a conversion (0 entries are passed over), reporting each
// failure; the last error word, 0 when all went.
std::int32_t lists_delete(std::initializer_list<std::int32_t> lists);

}  // namespace convert
