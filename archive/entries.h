// Small entry points of the model files that other subsystems call: the two global unit factors
// and the chord tolerance, the kernel-busy guard around calls into the modelling kernel, header
// readers over the checked binary files, instance flags, facet output, curve data prepared for
// the kernel interface and the reversal of paged records.
// Included through archive/archive.h.
#pragma once

#include <cstdint>

// ---- Unit factors and the chord tolerance ------------------------------------------------------
// The first factor scales stored lengths into the model's units (25.4 for a model in inches, 1.0
// in millimetres); the second scales the kernel's lengths. Both are 1.0 until a model sets them.
std::int32_t unit_factors_get(double* first_out, double* second_out);  // answers 0
void unit_factors_set(double first, double second);
// The chord tolerance of curve approximation; reading it tells the display pass that a curve is
// being approximated by chords.
double chord_tolerance_get();
void chord_tolerance_set(double tolerance);

// ---- Kernel-busy guard -------------------------------------------------------------------------
// Brackets a call into the kernel: enter pushes a cleanup guard and sets the busy byte, answering
// the guard's id; leave clears the byte and pops the guard. An error that unwinds through the
// guard clears the byte and tells the kernel to drop the work it had begun.
std::int32_t kernel_busy_enter();
void kernel_busy_leave(std::int32_t guard_id);
std::uint8_t kernel_busy_get();
