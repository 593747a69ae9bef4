// The projected view build: the bodies a view shows are projected by the kernel along the view
// into projected items of the view, each tied to the entity it came from, and kept per source in
// the build's kernel lists. The display control builds a view with view_project_members; the cut
// view build runs the guarded view_projection_pass over the bodies it copied.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Senses of the ranges an entity gets on a view: new, and drawn there.
constexpr std::int32_t RANGE_SENSE_NEW = 1;
constexpr std::int32_t RANGE_SENSE_DRAWN = 2;

// ---- The build's lists --------------------------------------------------------------------------
// Five kernel lists, made by view_item_lists_build and deleted by item_lists_release: the source
// keys (integers), at the same position the integer list of the new items of that source (tags),
// and the items the view held before the build with their edge entities and their keys
// (integers, key 0 where the edge is incomplete or suppressed).
constexpr std::int32_t ITEM_LIST_KEYS = 0;
constexpr std::int32_t ITEM_LIST_PER_KEY = 1;
constexpr std::int32_t ITEM_LIST_OLD_ITEMS = 2;
constexpr std::int32_t ITEM_LIST_OLD_EDGES = 3;
constexpr std::int32_t ITEM_LIST_OLD_KEYS = 4;
constexpr std::int32_t ITEM_LIST_COUNT = 5;
// The tag of one of the lists; 0 while no build holds them.
std::int32_t view_item_list(std::int32_t which);

// Creates the five lists and fills the lists of old items from the projected items of the
// members that this view holds. On an error every list made so far is deleted.
void view_item_lists_build(entity_tag view, std::int32_t count, const entity_tag* members);
// Deletes every per-key item list, then the five lists (none held is fine).
void item_lists_release();
// Files the item under its source's key: the key is found in the key list or appended to it with
// a new integer list of items.
void edge_item_register(entity_tag item, entity_tag source);

// ---- Small queries ------------------------------------------------------------------------------
// The integer a kernel entity's attribute of the class key holds first; 0 when it has none.
void kernel_entity_link_get(std::int32_t kernel_entity, std::int32_t class_key, std::int32_t* out);
// Status bit 2 of the entity.
bool member_is_suppressed(entity_tag tag);
// The key under which the items of a source entity are filed: the kernel entity the source
// stands for (its first data word); 0 for an entity without one.
void link_of_entity(entity_tag tag, std::int32_t* out);

// ---- The projection -----------------------------------------------------------------------------
// Projects the inputs (kernel bodies with the kernel-tag flag set, else entities whose kernel body
// is their first data word) along the view. Every new item is appended to the integer kernel list
// item_list at position *out_count + 1, *out_count counting them, tied to its source and filed
// under the source's key.
void view_members_project(const std::int32_t* inputs, entity_tag view, std::int32_t* out_count,
                          std::int32_t item_list, std::int32_t kernel_tag_flag, std::int32_t count);
// Builds the view: the members it shows (only the changed ones in incremental mode, unless the
// full flag is set) are projected, the items they held before are handed to the item refresh,
// new members' items get their range on the view, and with a positive incremental count every
// new item's owner is queued for update. On an error the lists and the items made so far are
// removed before the error passes on.
void view_project_members(entity_tag view, std::int32_t incremental_count, std::int32_t full_flag);

// ---- The copied bodies of a cut view build ------------------------------------------------------
// Two kernel tag lists held while a cut view is built: the copies of the bodies and, in the same
// order, the entities they were copied from.
void copied_body_lists_open();
// Deletes every copy, both lists, and forgets them.
void copied_body_lists_close();
void copied_body_add(entity_tag source, std::int32_t copy);
std::int32_t copied_body_count();
std::int32_t copied_bodies_get();   // the list of copies; 0 when not open
std::int32_t copied_sources_get();  // the list of sources; 0 when not open

// The guarded pass over the copied bodies: with the full flag their projected items are made (a
// definition only from a kernel entity that carries a link), the bodies are drawn into the view
// with the pen (colour of 0 or less -1, negative style 8, negative width 3), and the sources'
// kernel items (and with the full flag the new items' owners) get their range of sense 2. On
// an error the lists, the items drawn and every temporary array are removed and the error
// passes on.
void view_projection_pass(entity_tag view, std::int32_t pen_colour, std::int32_t line_style,
                          std::int32_t width, std::int32_t full_flag);

// A model point (kernel units) as the view shows it: along the axes the view is projected with
// (its slot's, else its frame's), in the view's model lengths, in its plane (z 0).
void view_point_project(entity_tag view, const double point[3], double out[3]);

// What the render of the last pass over copied bodies captured (records of the definition list).
std::int32_t view_projection_drawn_records();
// The view's output step: the pen of the view's drawing (a colour of 0 or less has none: -1; a
// negative style is 8, a negative width 3). Flag 0 starts the drawing.
void view_output_step(std::int32_t flag, std::int32_t pen_colour, std::int32_t line_style,
                      std::int32_t width);

// The kernel attribute code under which a sub-entity of a copied body names the entity it was
// copied from (one integer: the entity's tag); the pass over copied bodies makes items only of
// the sub-entities that carry it.
constexpr std::int32_t CUT_SOURCE_LABEL_CODE = 8020;
// Labels a kernel entity of a copy with its source entity.
void copied_entity_label(std::int32_t kernel_entity, entity_tag source);
