// Spline substitution: before a rational B-spline is converted, the model-data services may
// rebuild it into a replacement spline entity, which is then read in its place.
#pragma once

#include "entitydb/entity_tag.h"

// Sets *out to the spline itself, then to its replacement when the rebuild succeeds; a spline of
// order or control-point count below 2 is never rebuilt. A failed rebuild leaves no entity
// behind. The caller deletes a replacement (*out differs from *spline) once it has read it.
void spline_substitute_get(const entity_tag* spline, entity_tag* out);
