// The feature services that fill a node's work record under its placement: the default placement
// and the fill itself, which runs the fill routine that the feature modules registered (none fills
// anything until one is registered). Failures are reported through the error reporters.
#pragma once

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Sixteen doubles used as a placement where a node's own is not wanted: the identity.
void matrix4_default_get(double* out);
// Fills the caller's work record for the node under the placement (stored order).
using node_result_fill_fn = void (*)(persistent_object* node, const double* placement,
                                     void* work_record);
void node_result_fill(persistent_object* node, const double* placement, void* work_record);
// Registers the fill routine (null: nothing is filled); answers the one registered before.
node_result_fill_fn node_result_fill_register(node_result_fill_fn fill);
// The three coordinates (kernel lengths) of a point source: a kernel point, or the point of a
// kernel vertex. *status 0, or the kernel's error (out untouched).
void point_value_read(kernel_tag source, double* out, std::int32_t* status);
