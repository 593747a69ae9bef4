// The view scale of annotation blocks (class-26 entities) as the display pipeline and picking use
// it around the drawing of a block: the block's stored geometry scaled to the view it is drawn in,
// and taken back to its stored size afterwards, one block or every block of a view. The scale a
// block carries is kept by the feature services (annotation_scale_access, annotation_blocks.h);
// the geometry it changes is the shared services' (services/shared/annotation_geometry.h).
// Included through objdb/objdb.h.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// The share of the view's window, across its smaller side, that a block of scale 1 fills: the
// block's factor is that share of the window divided by the view's scale.
constexpr double ANNOTATION_WINDOW_SHARE = 0.01;

// Scales the block (a proxy: its target) to the view slot (0: the block's own or scale 1) when it
// is a class-26 block that one of its scaling flags lets follow the view; *done 1 when it was
// scaled. Answers the entity's class; any class but 26 is answered at once. A view whose scale is
// not a positive finite number leaves the block as stored.
std::int32_t annotation_view_scale_apply(const std::int32_t* view, const entity_tag* entity,
                                         std::int32_t* done);
// Takes the scale the block carries out of its text points and size values and clears it; a
// block that carries none (or one within the length tolerance of 0) is left alone, so a second
// undo changes nothing.
void annotation_view_scale_undo(const entity_tag* entity);
// Undoes the scale of every class-26 block of the display's context (the current second
// container, whose entities the view's walks offer) that follows the view: a block whose size is
// not fixed and that is bound to no view, or to this view's binding.
void annotation_view_scale_undo_all(const std::int32_t* view);
