// The partners that draw a cut annotation's members in its view, made from the members' label
// points: a line stroke across (or along) the annotation for segment and end members, a short arc
// about the anchor for the bends of a stepped annotation; and the members themselves added to the
// edit state's runs with their partners. Points are view coordinates (z 0); every routine works
// on the edit state.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The member stroke factor k: a line partner is 2 k s long (s the view length), an arc partner's
// half angle starts from k s over its radius.
constexpr double CUT_STROKE_FACTOR = 2.5;
// An arc partner's half angle above this is cut down to it (pi / 8).
constexpr double CUT_HALF_ANGLE_LIMIT = 0.39269908169872414;
// Members may hold at most this many characters of limit message.
constexpr const char* CUT_MEMBER_LIMIT_TEXT = "The cut annotation has its members.";

// The view length s: 1, or in the drawing session modes without a view object the length unit
// factor of the annotation's view entity over the active view's scale.
double member_view_length();

// The line of a member through its point entity's position B (in the view): along the frame's x
// axis, or for a stepped annotation along the direction from the anchor to B; end members (and
// for other kinds every member that is no segment) turn it a quarter turn. The member's partner
// gets the line, or a new partner is made.
void line_member_geometry(const entity_tag* member, const entity_tag* point_entity,
                          entity_tag* partner_out);
// The arc of a bend member of a stepped annotation: centred on the anchor A through B, across the
// direction from A to B by a half angle of k s over the radius (at most CUT_HALF_ANGLE_LIMIT).
// A point entity on the anchor is reported as 730019.
void arc_member_geometry(const entity_tag* member, const entity_tag* point_entity,
                         entity_tag* partner_out);
// A new line (six reals) or arc (start and end angle, centre, radius) partner of the member, made
// in the edit state's view entity with its properties and recorded as the member's partner.
entity_tag line_partner_create(entity_tag member, const double line[6]);
entity_tag arc_partner_create(entity_tag member, const double arc[6]);
// The member's partner as the member's forward link.
void partner_link_set(entity_tag member, entity_tag partner);

// A member of the record made in the annotation's container with its point entity and partner,
// inserted into the last run at the index (-1: at its end). With 99 members, or a segment to add
// once 49 members hold more than 48 segments, the limit message stops it and nothing is added.
void member_add(const std::int32_t record[4], const entity_tag* point_entity,
                const std::int32_t* index, entity_tag* member_out);

// 1 with the annotation's reference entity (its view entity) when that is the entity the active
// view's object references, else 0 (the reference entity is given either way).
std::int32_t view_entity_is_active(entity_tag annotation, entity_tag* view_entity_out);

// A point entity (an attachment record of class 25, subtype 37) at the model point, in the
// container of the tag.
entity_tag point_entity_create(const double point[3], entity_tag near);

// A point entity drawn in the view of slot a moved to the view of slot b: the base point of its
// attachment record carried between the slots, the rest of the record kept. Nothing changes when
// the slots are the same.
void point_entity_rebase(const entity_tag* point_entity, const std::int32_t* slot_a,
                         const std::int32_t* slot_b);
