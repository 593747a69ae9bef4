// The intersection that a class-35 table entry of subtype 10 computes (table_intersections.cpp):
// the meeting point of the two lines kept in its module state.
#pragma once

#include <cstdint>

// Keeps the two lines (a point and a direction each) whose intersection is computed next.
void class35_intersection_lines_set(const double first[6], const double second[6]);
// Computes the intersection of the two kept lines: code 1 and the point of the first line nearest
// the second (where they meet, when they do); code 0 when no lines are kept or they are parallel.
// The results stay in the module.
void class35_intersection_compute();
std::int32_t class35_intersection_code();
const double* class35_intersection_point();
