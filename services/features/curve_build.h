// Feature services of curve features: the body built from a profile, swept along a direction or
// turned about an axis.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// How a curve feature's profile makes its body.
enum class curve_build_motion : std::int32_t {
    swept = 0,   // along the direction, the values being distances
    turned = 1,  // about the axis through the point, the values being angles in radians
};

// The body of a curve feature: a copy of the profile body (a face bound to its plane makes a
// solid, an open chain a sheet) placed at the first value and carried to the second, along the
// unit of the direction or about the axis through the point. The profile itself is left as it
// was. Answers the kernel's code, 0 when built; *body_out is the new body, 0 on failure (the copy
// is deleted then). A direction of no length, or two values that are the same, are refused by the
// kernel's sweep.
std::int32_t curve_build(kernel_tag profile, curve_build_motion motion, const double point[3],
                         const double direction[3], double first, double second,
                         kernel_tag* body_out);

// ---- Sweeps along a path (kinds 4 and 5)
// The path of a sweep made from the model curves of the direction reference (count of them): the
// leading items (count of them: the profile's curves, which take no part in the path, or the
// curve the path starts with) go first; the curves are joined end to end within the gap into a
// new kernel body in *sweep_data, run so that a leading curve of the path starts it. *status 0,
// or CURVE_BUILD_FAILED when the curves make no single path or the kernel cannot hold one of
// them (nothing left made).
void sweep_items_prepare(std::int32_t count, const std::int32_t* items,
                         const std::int32_t* path_count, const std::int32_t* path_items,
                         std::int32_t* sweep_data, std::int32_t* status);
// Deletes the path a sweep did not use up; *sweep_data becomes 0.
void sweep_data_release(std::int32_t* sweep_data);
// The two radii of a tube, outer then inner, copied into the build's record.
void value_record_copy(double outer, double inner, double record[2]);
// The tube of the record's radii (model units; an inner radius of 0 gives a rod) along the path
// in *sweep_data, which it uses up (*sweep_data 0). Answers the kernel's code, 0 when built;
// *body_out is the new body, 0 on failure.
std::int32_t curve_build_kind5(std::int32_t* sweep_data, const double record[2],
                               kernel_tag* body_out);
// The build's kind and values for a kind with an offset (101 to 103): the profile starts the
// offset x along the direction, so both values move by it and the kind is built as its plain
// form (kind - 100). Other kinds are left as they are.
void curve_kind_adjust(std::int32_t* kind, double x, double* first, double* second);
