// The application record of a leader entity (class 202): its kind, its two end points, a
// direction at each end and the terminator marks drawn there (application_records.cpp). Picking
// reads it to draw the leader's marks.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The marks of an application leader: their kind (terminator_marks.h), size, fill flag, fill
// spacing and arrowhead opening (radians).
struct application_marks {
    std::int32_t kind;
    double size;
    std::int32_t fill_flag;
    double spacing;
    double opening;
};

// The kind of leader whose mark list names the one entity whose kind says which end has a mark.
constexpr std::int32_t APPLICATION_LISTED_MARK = 4;
// Kinds of a mark entity: a mark at the first end, at the second end.
constexpr std::int32_t APPLICATION_MARK_FIRST_END = 1;
constexpr std::int32_t APPLICATION_MARK_SECOND_END = 3;

// The record of the entity: its kind, its end points (x, y, z each), the direction (radians, in
// the leader's plane) at each end, and its marks. An entity without a record reads kind 0, points
// and directions 0 and marks of kind 0 (a closed arrowhead) of size 0.
void application_record_read(const entity_tag* entity, std::int32_t* kind, double first[3],
                             double second[3], double directions[2], application_marks* marks);
// The kind of a mark entity (the kind word of its own record): APPLICATION_MARK_FIRST_END or
// APPLICATION_MARK_SECOND_END, anything else for a mark at neither end.
std::int32_t application_mark_kind_get(const entity_tag* mark);

// Writes the record (for the model's makers and the tests): the same fields as the reader.
void application_record_put(entity_tag entity, std::int32_t kind, const double first[3],
                            const double second[3], const double directions[2],
                            const application_marks& marks);

// The anchor point and the right-handed frame (three axis rows) of an application entity (class
// 46): its position, and its orientation's first two axes with their cross product as the third.
void application_frame_get(const entity_tag* entity, double frame_out[9], double anchor_out[3]);
