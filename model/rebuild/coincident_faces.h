// The coincident face test of the model upgrade: whether a face of one list lies on the same
// surface as a face of another, and whether the two face against each other.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// 1 when a face of the first list and one of the second lie on one surface: first any pair of
// analytic surfaces of one class (plane, cylinder, cone, sphere, torus) that agree in their
// parameters within the length tolerance, else a point of a first face that lies on a second
// face's surface (classes of their own, such as B-surfaces and swept surfaces, only so). *reverse
// is 1 when the two face against each other, 0 otherwise and when nothing was found. Empty lists
// find nothing and ask the kernel nothing.
std::int32_t coincident_faces_find(std::int32_t count1, const kernel_tag* faces1,
                                   std::int32_t count2, const kernel_tag* faces2,
                                   std::int32_t* reverse);
// The exclusive or of four bits of the two faces: each face's sense against its surface is
// reversed, and each surface's normal does not follow its axis.
std::uint8_t sense_parity(kernel_tag face1, kernel_tag face2);
