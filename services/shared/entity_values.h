// The values an entity keeps as doubles, as the model nodes move them with their entities: a
// point with a direction (six doubles), three frame directions (nine doubles, by axes) and the two
// points of an axis (six doubles). The first two are one row each of the entity's attributes of
// six and of nine doubles, the axis the first two rows of its point rows, as the two-point
// entities keep them. An entity without such rows reads zeros; a write makes the rows it lacks.
#pragma once

#include "entitydb/entity_tag.h"

void value_to_double(entity_tag entity, double* point_direction);
void value_from_double(entity_tag entity, const double* point_direction);
void value_pair_eval(entity_tag entity, double* directions);
void value_pair_store(entity_tag entity, const double* directions);
void value_axis_store(entity_tag entity, const double* points);
// The first four of the entity's point rows (twelve doubles), as the box-value entities keep the
// corners they span; zeros for the rows it lacks.
void value_points4_eval(entity_tag entity, double* points);
