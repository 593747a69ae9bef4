// The partners that draw a cut annotation's members in its view: the line and arc entities made
// in the view entity, and the display words they are drawn with.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// A line entity from the first to the second point of the six reals, made in the view entity's
// container.
void view_line_create(entity_tag view_entity, const double line[6], entity_tag* out);
// An arc entity of the arc block (start and end angle, centre, radius), made in the view
// entity's container and attached to the frame entity when one is given.
void view_arc_create(entity_tag view_entity, const double arc[6], entity_tag frame,
                     entity_tag* out);

// The display property and the two display words a member's partner is drawn with: those of the
// annotation being edited, or without one the current annotation settings'; an end member always
// draws with word b 1.
void partner_display_words(const entity_tag* member, std::int32_t* property, std::int32_t* word_b,
                           std::int32_t* word_a);
