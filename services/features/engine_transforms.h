// The solid-feature engine's transform of an entity's stored geometry by a matrix.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Moves the entity's geometry by the matrix (16 doubles by rows, the translation in elements 3,
// 7 and 11; model units): a point entity's point, a line's two ends, an arc's centre (its plane
// turns with the entity's frame, not here), a kernel body (class 70, a body) by the kernel's
// transform (a face or edge of a body moves with its body). Other entities keep their geometry.
// Answers 0, or the status of the read or write that failed.
std::int32_t engine_entity_transform(entity_tag entity, const double matrix[16]);
// A point moved by the whole matrix and a direction turned by its rotation part alone.
void matrix_point_apply(const double matrix[16], const double point[3], double out[3]);
void matrix_direction_apply(const double matrix[16], const double direction[3], double out[3]);
