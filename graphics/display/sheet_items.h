// What a sheet's views hold besides their frames: the re-read of the items a cut or section view
// shows, whether some view of a sheet still has an item not drawn since it changed, the values a
// sheet keeps (read with their defaults), and the update callback that draws the view of a display
// settings record.
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"

// ---- Items --------------------------------------------------------------------------------------
// Re-reads the items a view shows (its links: those without target go, the accepted entities
// get one clean link each) for a cut view (kind 6) with a cut annotation and for a section view
// (kind 7); other kinds are left alone. 1 when the view was refreshed.
struct sheet_item_request {
    entity_tag entity;
    std::int32_t kind;
};
std::int32_t sheet_item_refresh(sheet_item_request request);
// 1 when a member of kind 2 to 5 of the sheet has an item not yet marked drawn (a link whose dirty
// byte is set), else 0.
struct sheet_flag_request {
    entity_tag sheet;
};
std::int32_t sheet_any_item_flag(sheet_flag_request request);

// ---- Settings -----------------------------------------------------------------------------------
// The three groups of values a sheet keeps, each read from its attribute or, when that is missing
// or holds a value below the group's minimum, from the group's defaults: the size (height and
// width, at least 0; 0 and 0 for a sheet that keeps none), the frame (nine doubles; zeros when it
// has none) and the member flags (one per member, at least 0; 0 for a member without a flag).
struct sheet_settings {
    double size[2];
    double frame[9];
    std::vector<std::int32_t> flags;
    std::int32_t defaulted;  // how many of the three groups came from the defaults
};
sheet_settings sheet_settings_load(entity_tag sheet);

// ---- The display update callback ----------------------------------------------------------------
// The callback of update kind 1: draws the view of the display settings record (the view slot bound
// to the first view the record lists) through the view-side redraw; 1 when a view was drawn, 0
// when the record names none or graphics output is off (the caller then shows the members itself).
std::int32_t sheet_display_callback(std::int32_t record);
// Installs sheet_display_callback in the display update's slot of kind 1.
void sheet_display_callback_install();

// Up to count doubles of the entity's first row under the attribute key (the values a view entity
// keeps of the view it was stored from); false, out untouched, when it has none.
bool first_row_reals(entity_tag tag, std::uint32_t key, std::int32_t count, double* out);
