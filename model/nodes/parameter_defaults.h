// A parameter's length, or the model's default length when the parameter gives none.
#pragma once

#include "services/objstore/objstore.h"

// The model's default length (one length unit), the fallback of parameter_value_or_default.
extern double default_length_value;
// The magnitude below which a defaulted parameter's value counts as none.
constexpr double PARAMETER_DEFAULT_TOLERANCE = 1.0e-9;
// The definition's value of a parameter of the defaulted type whose magnitude is at least
// PARAMETER_DEFAULT_TOLERANCE; default_length_value otherwise (also for null).
double parameter_value_or_default(const persistent_object* parameter);
