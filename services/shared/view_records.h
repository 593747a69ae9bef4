// Records a view and its annotations keep for the drawing's shared model services: the angle a
// view is turned by on its sheet, and the frame handle that framed notes carry (the query that
// says whether a note is framed, and the step that writes a frame handle onto an entity).
#pragma once

#include <cstdint>

#include "entitydb/entity_classes.h"
#include "entitydb/entity_tag.h"
#include "entitydb/records.h"

// The angle (degrees) a view keeps, one real on the view.
constexpr attribute_key VIEW_ANGLE_KEY = attribute_key_make_plain(769, 1, VALUE_TYPE_FLOAT64);
// The frame handle of an entity: one word, 0 while no frame is set.
constexpr attribute_key ENTITY_FRAME_HANDLE_KEY =
    attribute_key_make_plain(770, 1, VALUE_TYPE_INT32);

// The angle the view keeps in degrees; 0 for a view that keeps none (it is not turned).
double view_angle_degrees(entity_tag view);
void view_angle_degrees_set(entity_tag view, double degrees);

// Whether the entity has a frame attribute (set or not).
bool entity_frame_attr_present(entity_tag entity);
// The entity's frame handle; 0 without a frame attribute or while it is not set.
std::int32_t entity_frame_handle_get(entity_tag entity);
// The frame step: writes the handle onto the entity's frame attribute (made when missing).
void entity_frame_step(entity_tag entity, std::int32_t handle);
// The frame query: a framed note (class 25, subtype NOTE_SUBTYPE_FRAMED) with a frame attribute.
bool annotation_frame_query(entity_tag annotation);
