// Vectors moved by a placement matrix: the rotation part only, as directions move.
#pragma once

// The vector times the matrix's upper 3x3 part (16 doubles by rows; the translation is not
// applied). in and out may be the same array.
void matrix_apply_vector(const double vector[3], const double matrix[16], double out[3]);
