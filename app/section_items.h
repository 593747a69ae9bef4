// The section of a cut body: the faces that the cutting body exposed on the result of a cut, and
// the member run that a face of a stepped cut belongs to. Every argument is by address.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cut_body.h"
#include "entitydb/entity_tag.h"

// The exposed faces of a cut result: a new kernel tag list into *face_list_out of every face of
// the result that carries a member label (the cutting body's faces carry them into the result),
// and their number added to *count_out. A result of 0 gives an empty list. A kernel failure is
// reported as 730010; the list is then deleted and *face_list_out is 0.
void section_faces_collect(const std::int32_t* result, std::int32_t* face_list_out,
                           std::int32_t* count_out);

// Whether a face of a stepped cut whose member is given belongs to the second member run: 1
// when the annotation's record has no run start, else 1 exactly when the record's member index
// plus (1 when the member's run limit is below the run start) is 2, 0 otherwise.
void member_second_run_test(const entity_tag* annotation, const entity_tag* member,
                            std::int32_t* out);

// ---- The cut of one body
// ------------------------------------------------------------------------- Cuts the body with the
// annotation's cutting body of the member list, in the view's slot with the display switch at 2.
// With the view's display value 0 set the result (a body the cut misses: a whole copy) is kept as a
// copied body of the build for the projection; otherwise the body is given a drawn range on the
// view unless it has a range there. The faces the cut exposed become section items (their units and
// count out; units 0 and count 0 when none), recorded under a new section entity (730015 when none
// can be made) and a new cut item of the body (730013). The slot and the switch are put back on
// every path.
void cut_body_apply(const entity_tag* body, const entity_tag* binding, const entity_tag* view,
                    const std::int32_t* cut_kind, const std::int32_t* member_list,
                    const double view_axes[VIEW_AXES_REALS], std::int32_t* item_unit_out,
                    std::int32_t* link_unit_out, std::int32_t* count_out);

struct cut_release_args {
    std::int32_t cut_kind;
    std::int32_t result;     // the result body; 0 when none or handed to the copied bodies
    std::int32_t face_list;  // the exposed faces
    std::int32_t saved_slot;
    std::int32_t display_value;  // the view's display value 0
};
// Deletes the result and the face list, makes the saved slot current and sets the display switch
// back to 1.
void cut_body_release(cut_release_args args);

// The section items of the exposed faces: for every loop of every face whose member is no bend,
// one item of each edge, written to the item unit with its link (the model entity it came from,
// or 0) to the link unit at the same record; an item without link gets a drawn range on the view.
// The units are new record units of one-word records, the count of items added to *count. For a
// stepped cut each face is drawn placed in the cut plane (the binding carries the members' lines
// into the model).
void section_items_write(const entity_tag* view, const entity_tag* binding, const entity_tag* body,
                         const std::int32_t* face_list, const std::int32_t* face_count,
                         entity_tag annotation, const double view_axes[VIEW_AXES_REALS],
                         const std::int32_t* cut_kind, std::int32_t* item_unit,
                         std::int32_t* link_unit, std::int32_t* count);

struct section_link_args {
    std::int32_t face;  // the exposed face
    std::int32_t edge;  // its edge the item traces
    entity_tag item;
    entity_tag* link_out;
};
// The model entity an item came from: the source of the first face at the edge that names one
// (0 when none does).
void section_link_find(section_link_args args);

struct section_attach_args {
    entity_tag cut_item;
    const std::int32_t* item_unit;
    const std::int32_t* link_unit;
    const std::int32_t* count;
};
// The items of the item unit become the cut item's section items, each with its link.
void section_items_attach(section_attach_args args);

// Cuts a body that the build cut before with the member run the old cut was made with; the
// attachments of other annotations move from the old section items to the matching new ones,
// then the old cut item and its section items go.
void cut_body_recut(const entity_tag* body, const entity_tag* cut_item, const entity_tag* binding,
                    const entity_tag* view, const std::int32_t* cut_kind,
                    const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS]);

// The cut item of the body by the annotation in the view that is none of those before (0 when
// there is no other): the one a cut just made.
entity_tag cut_item_made_since(const std::vector<entity_tag>& before, entity_tag body,
                               entity_tag annotation, entity_tag view);

// The scratch units of the section items and their links.
constexpr const char* SECTION_ITEM_UNIT = "CUTITM";
constexpr const char* SECTION_LINK_UNIT = "CUTLNK";
// The old section items of a cut made again, while they are marked.
constexpr const char* SECTION_OLD_ITEM_UNIT = "CUTOLD";

// ---- The properties a recut keeps
// ---------------------------------------------------------------- The three drawing properties of
// an item's owner: its colour, line style and width class.
struct item_properties_args {
    entity_tag owner;
    std::int32_t* colour_out;
    std::int32_t* style_out;
    std::int32_t* width_out;
};
void item_properties_read(item_properties_args args);
void item_properties_restore(entity_tag owner, std::int32_t colour, std::int32_t style,
                             std::int32_t width);
// Gives the owner of every item of the item unit (record k: item k of *count) the three values.
void cut_item_properties_apply(const std::int32_t* item_unit, const std::int32_t* count,
                               std::int32_t colour, std::int32_t style, std::int32_t width);
