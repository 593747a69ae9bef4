// Measures of curve entities: the length of a circular arc from its block (start and end angle
// in radians, centre, radius).
#include "access/curve_measures.h"

#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"

std::int32_t curve_record_measure(entity_tag entity, double* value) {
    *value = 0.0;
    if (entity == 0 || entity_class_code(&entity) != CLASS_ARC.value) return 1;
    double block[6] = {};
    (void)arc_block_model_get(entity, block);
    *value = block[5] * std::fabs(block[1] - block[0]);
    return 0;
}
