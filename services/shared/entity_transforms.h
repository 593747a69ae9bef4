// Matrices and entities moved by a placement: the clean-up that keeps a
// composed placement rigid, the transform of an entity by a placement, and the model number an
// entity moved for a part is stamped with. Matrices are sixteen doubles of the stored order
// (element 4r+c is row r, column c; the translation in elements 3, 7 and 11, in model lengths).
#pragma once

#include <cstdint>

#include "services/objstore/objstore.h"
#include "services/shared/vector_transforms.h"

// The model number stamped on an entity (an integer attribute of one row).
constexpr std::int32_t ENTITY_MODEL_STAMP_ATTRIBUTE = 704;

// Makes the rotation of a composed matrix a rotation again: the first axis (column) unit, the
// second made square to it and unit, the third their cross product; entries within a rounding
// of 0 or of 1 become exactly that; the last row becomes 0, 0, 0, 1. A matrix whose first two
// axes do not span a plane is left as it is.
void matrix4_cleanup(double* matrix);
// Moves the entity by the matrix: a body of the kernel (class 70, a body) by the kernel's
// transform, with the translation in kernel lengths; a point, line or arc by its stored geometry.
// A face or edge of a body moves with its body, and other entities keep their geometry.
void entity_transform_by_matrix(std::uint32_t entity, const double* matrix);
// Marks the entity with the model number (replacing an earlier mark); a dead entity is left.
void entity_model_stamp(std::uint32_t entity, std::int32_t model_number);
// The model number the entity was stamped with, 0 when it has none.
std::int32_t entity_model_stamp_get(std::uint32_t entity);

// The record evaluation: the transform source (a placement object, a relation record by its
// placement, or a model node by its own placement record; the identity for a node without one)
// made into a new kernel transform whose translation is in kernel lengths. A source of another
// class gives no transform and the generic error as its kernel status; the kernel's own status
// otherwise. The caller deletes the transform.
void record_transform_eval(persistent_object* source, std::int32_t* transform,
                           std::int32_t* kernel_status);
