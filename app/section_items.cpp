// The section of a cut body: which faces of the cut result the cutting body made, found by the
// member labels the subtraction carries from the cutting body's faces to the faces they make;
// the cut of one body in a cut view, and the section items traced along those faces' edges.
#include "app/section_items.h"

#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_gcontext.h"
#include "app/cut_view.h"
#include "app/member_runs.h"
#include "app/section_attachments.h"
#include "app/section_cut.h"
#include "app/section_frame.h"
#include "app/view_projection.h"
#include "entitydb/handles.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "graphics/display/viewing.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "services/shared/section_boundary.h"

void section_faces_collect(const std::int32_t* result, std::int32_t* face_list_out,
                           std::int32_t* count_out) {
    *face_list_out = 0;
    std::int32_t list = 0, faces = 0, count = 0, error = 0;
    // The list is made before the guard because nothing else is held yet. It is handed back even
    // when it stays empty, so the caller has a list to delete in either case.
    kernel_list_create(&KERNEL_LIST_TAGS, &list, &error);
    cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the section's face list");
    const bool finished = guard_cleanup([&] {
        // A cut that missed the body leaves no result; the empty list and an unchanged count then
        // say that there is no section.
        if (*result == 0) return;
        kernel_entity_list_of_kind(result, &KERNEL_FACE, &faces, &count, &error);
        cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the result's faces");
        if (count == 0) return;
        std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        kernel_list_tags_get(&faces, &first, &count, tags.data(), &error);
        cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the result's faces");
        const std::int32_t label = kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
        // Counted apart and added to *count_out at the end, not stored there, so the caller must
        // start its count at 0. The early returns above leave that count as it was.
        std::int32_t exposed = 0;
        for (const std::int32_t face : tags) {
            std::int32_t member = 0;
            kernel_entity_link_get(face, label, &member);
            // No member label means that the face was not made by the cutting body but was left
            // over from the model body.
            if (member == 0) continue;
            const std::int32_t append = 0, one = 1;
            kernel_list_tags_add(&list, &append, &one, &face, &error);
            cut_kernel_check(error, CUT_BODY_STEP_FAILED, "the section's face list");
            ++exposed;
        }
        *count_out += exposed;
    });
    // The result's own face list is only a working list and goes in both cases; the section's list
    // is deleted only on failure, since otherwise it passes to the caller.
    cut_kernel_delete(&faces);
    if (!finished) {
        cut_kernel_delete(&list);
        error_reraise();
    }
    *face_list_out = list;
}

void member_second_run_test(const entity_tag* annotation, const entity_tag* member,
                            std::int32_t* out) {
    const std::int32_t start = param_field_int(PARAM_MEMBER_START, *annotation);
    // Without a stored start there is nothing to compare the member's limit with, and the member
    // counts as second run.
    if (start == 0) {
        *out = 1;
        return;
    }
    const std::int32_t index = param_field_int(PARAM_MEMBER_INDEX, *annotation);
    // The sum is 2 in two cases: index 1 with a limit below the start (1 + 1), or index 2 with a
    // limit at or above it (2 + 0). Index 1 with a limit at or above the start gives 1, and index
    // 2 with a limit below it gives 3; both answer 0.
    const std::int32_t below = member_run_limit_get(annotation, member) < start ? 1 : 0;
    *out = index + below == 2 ? 1 : 0;
}

namespace {

// The kernel entities of a kind related to a kernel entity (its faces, loops, edges, ...).
std::vector<std::int32_t> related_tags(std::int32_t tag, std::int32_t kind) {
    std::int32_t list = 0, count = 0;
    (void)kernel_entity_list_of_kind_checked(tag, kind, &list, &count);
    std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
    // An empty list is not read at all and yields an empty vector. The kernel list is deleted
    // before an error travels on, so callers never have one to release.
    const bool finished = guard_cleanup([&] {
        if (count > 0) (void)kernel_list_tags_get_checked(list, 1, count, tags.data());
    });
    cut_kernel_delete(&list);
    if (!finished) error_reraise();
    return tags;
}

// The first property value of an entity that has properties; 0 for any other.
std::int32_t first_property_of(entity_tag tag) {
    const persistent_object* object = tag == 0 ? nullptr : handle_to_object(tag);
    if (object == nullptr || class_is_a(object->class_id, property_entity_class()) == 0) return 0;
    // Cleared first because the answer of the read is ignored: if it fills in nothing, the value
    // returned is 0, the same as for an entity without properties.
    entity_properties read{};
    (void)entity_read_properties(tag, 0, &read);
    return read.first_value;
}

// Clearing the numbers matters because the same pair can arrive twice: when section_items_write
// fails it closes its units, and cut_body_apply then closes them again on its own way out, meeting
// 0 and not a stale number.
void units_close(std::int32_t* item_unit, std::int32_t* link_unit) {
    paged_file_close(item_unit);
    paged_file_close(link_unit);
    *item_unit = 0;
    *link_unit = 0;
}

}  // namespace

void section_link_find(section_link_args args) {
    *args.link_out = 0;
    const std::int32_t source = kernel_attribute_definition(&CUT_SOURCE_LABEL_CODE);
    // The edge of a cut face also bounds a neighbouring face, and one left over from the model
    // body carries the source label that subentities_label_with_sources gave the copy. Faces
    // without that label are passed over and the first labelled one wins; if there is none, the
    // link stays 0, which section_items_write handles.
    for (const std::int32_t face : related_tags(args.edge, KERNEL_FACE)) {
        std::int32_t link = 0;
        kernel_entity_link_get(face, source, &link);
        if (link == 0) continue;
        *args.link_out = static_cast<entity_tag>(link);
        return;
    }
}

void section_items_write(const entity_tag* view, const entity_tag* binding, const entity_tag* body,
                         const std::int32_t* face_list, const std::int32_t* face_count,
                         entity_tag annotation, const double view_axes[VIEW_AXES_REALS],
                         const std::int32_t* cut_kind, std::int32_t* item_unit,
                         std::int32_t* link_unit, std::int32_t* count) {
    (void)body;
    *item_unit = cut_unit_new(SECTION_ITEM_UNIT);
    *link_unit = cut_unit_new(SECTION_LINK_UNIT);
    // The boundary opened here stays open across the whole loop over the faces, so the matching
    // close stands after the guard, where it runs on failure as well.
    section_boundary_open(*view);
    const bool finished = guard_cleanup([&] {
        std::vector<std::int32_t> faces(static_cast<std::size_t>(*face_count));
        if (*face_count > 0)
            (void)kernel_list_tags_get_checked(*face_list, 1, *face_count, faces.data());
        const std::int32_t label = kernel_attribute_definition(&CUT_MEMBER_LABEL_CODE);
        // The first face whose member is not a bend settles the frame, the turning point and the
        // run, and the later faces reuse them. They are therefore not worked out again for a
        // member that might lie in the other run.
        bool first = true;
        std::int32_t second_run = 0;
        // The items carry the annotation's first property as their auxiliary property.
        const std::int32_t annotation_property = first_property_of(annotation);
        double frame[CUT_PLANE_FRAME_REALS], pivot[3], axis_point[3];
        for (const std::int32_t face : faces) {
            std::int32_t word = 0;
            kernel_entity_link_get(face, label, &word);
            const auto member = static_cast<entity_tag>(word);
            std::int32_t record[MEMBER_RECORD_WORDS];
            member_record_get(member, record);
            // Bend faces leave before the flag is cleared, so a bend can never be the member that
            // settles the frame and the run.
            if (record[MEMBER_RECORD_KIND] == MEMBER_KIND_BEND) continue;
            if (*cut_kind == CUT_FORM_STEPPED && first) {
                member_second_run_test(&annotation, &member, &second_run);
                cut_plane_frame(&annotation, view_axes, pivot, axis_point, frame);
            }
            first = false;
            // The face, and for a stepped cut its placement, must be set before its edges are
            // traced, since section_boundary_item is given nothing but the edge.
            section_boundary_face(face);
            if (*cut_kind == CUT_FORM_STEPPED) {
                double placement[FACE_MATRIX_REALS];
                member_face_transform({frame, member, second_run, pivot, axis_point, annotation,
                                       *binding, placement});
                section_boundary_face_placement(placement);
            }
            for (const std::int32_t loop : related_tags(face, KERNEL_LOOP)) {
                for (const std::int32_t edge : related_tags(loop, KERNEL_EDGE)) {
                    const entity_tag item = section_boundary_item(edge);
                    // An edge that gives no item is not counted, so the numbering in the two units
                    // has no gaps.
                    if (item == 0) continue;
                    // Raised before the writes, so entries start at 1. The count goes on from the
                    // caller's value, which has to be 0 at the start.
                    ++*count;
                    item_owner_aux_property(item, &annotation_property);
                    entity_tag link = 0;
                    section_link_find({face, edge, item, &link});
                    // Without a source entity to link to, the item's owner is itself entered as
                    // drawn in the view.
                    if (link == 0) range_op_ref(item_owner_get(item), RANGE_SENSE_DRAWN, *view);
                    // Item and link go in under the same number; section_items_attach pairs them
                    // again by that number alone.
                    cut_unit_word_put(*link_unit, *count, static_cast<std::int32_t>(link));
                    cut_unit_word_put(*item_unit, *count, static_cast<std::int32_t>(item));
                }
            }
        }
    });
    section_boundary_close();
    // On success both units stay open and belong to the caller. On failure they are closed here,
    // but the count keeps whatever it had reached, so cut_body_apply resets it.
    if (finished) return;
    units_close(item_unit, link_unit);
    error_reraise();
}

void section_items_attach(section_attach_args args) {
    cut_item_record* record = cut_item_get(args.cut_item);
    if (record == nullptr) return;
    // Entries are read from 1 in step and appended to both vectors, so an item and its link keep
    // the same index in the record.
    for (std::int32_t k = 1; k <= *args.count; ++k) {
        record->items.push_back(static_cast<entity_tag>(cut_unit_word_get(*args.item_unit, k)));
        record->links.push_back(static_cast<entity_tag>(cut_unit_word_get(*args.link_unit, k)));
    }
}

// The record comes by value, so the tags are cleared only in this copy and the caller's still hold
// the old numbers. It must therefore be called once for what it holds.
void cut_body_release(cut_release_args args) {
    cut_kernel_delete(&args.result);
    cut_kernel_delete(&args.face_list);
    // The saved slot is put back only when it is not 0, that is when a view was current before the
    // cut. The display switch is set to 1 without regard to its earlier value, which is not saved.
    if (args.saved_slot != 0) view_set_current(&args.saved_slot);
    const std::int32_t restored = 1;
    cut_display_switch_set(&restored);
}

void cut_body_apply(const entity_tag* body, const entity_tag* binding, const entity_tag* view,
                    const std::int32_t* cut_kind, const std::int32_t* member_list,
                    const double view_axes[VIEW_AXES_REALS], std::int32_t* item_unit_out,
                    std::int32_t* link_unit_out, std::int32_t* count_out) {
    *item_unit_out = 0;
    *link_unit_out = 0;
    *count_out = 0;
    // Collects what has to be undone at the end: the result body, the face list and the view slot.
    // The result and list start at 0, so the release can run however early a step fails.
    cut_release_args held{*cut_kind, 0, 0, 0, entity_display_attr_get(*view, 0)};
    view_get_current(&held.saved_slot);
    const std::int32_t drawing = 2;
    cut_display_switch_set(&drawing);
    std::int32_t slot = 0, tool = 0;
    const auto key = static_cast<std::int32_t>(*view);
    view_slot_of_binding(&key, &slot);
    // A binding without a slot leaves the current view as it is.
    if (slot != 0) view_set_current(&slot);
    const bool finished = guard_cleanup([&] {
        cut_body_build(cut_kind, member_list, binding, body, view_axes, &tool);
        (void)section_cut_apply(body, body, &tool, &held.result);
        // The tool is done with once the subtraction has run. The second delete after the guard
        // matters only when building or subtracting failed, and otherwise meets 0.
        cut_kernel_delete(&tool);
        std::int32_t faces = 0;
        section_faces_collect(&held.result, &held.face_list, &faces);
        if (held.display_value != 0) {
            // The projection draws what is left of the body; a body the cut misses, whole.
            std::int32_t drawn = held.result;
            if (drawn == 0) section_copy_make(body, &drawn);
            copied_body_add(*body, drawn);
            // The drawn body now belongs to the display side, and 0 keeps cut_body_release from
            // deleting it. The face list still names faces of the result, and section_items_write
            // reads them below, so the body must not go earlier.
            held.result = 0;
        } else if (!range_exists_either_sense(*body, *view)) {
            range_op_ref(*body, RANGE_SENSE_DRAWN, *view);
        }
        // Leaves as a success with no items: the body is drawn, but no section entity or cut item
        // is made, and the units are still 0.
        if (faces == 0) return;
        entity_tag annotation = 0;
        (void)entity_int_attr_get_opt(view, &annotation);
        // For an open cut the items get auxiliary property 0, because first_property_of answers 0
        // for no entity. The cut item further down still gets the real annotation.
        const entity_tag item_annotation = *cut_kind == CUT_FORM_OPEN ? 0 : annotation;
        section_items_write(view, binding, body, &held.face_list, &faces, item_annotation,
                            view_axes, cut_kind, item_unit_out, link_unit_out, count_out);
        if (*count_out == 0) return;
        const entity_tag section = section_entity_make(*view, *body);
        if (section == 0)
            report_error_code(__FILE__, __LINE__, CUT_SECTION_MISSING,
                              "no section entity for body %u in view %u", *body, *view);
        // The section is drawn again with the view, and carries the body's auxiliary property.
        update_queue_add(&section);
        const std::int32_t body_property = first_property_of(*body);
        entity_aux_property_get(section, &body_property);
        // Made only after items were traced, so a cut item never stands for an empty section; the
        // items and links are then copied from the units into its record.
        const entity_tag cut_item = cut_item_make(*body, annotation, *view);
        if (cut_item == 0)
            report_error_code(__FILE__, __LINE__, CUT_ITEM_MISSING,
                              "no cut item for body %u in view %u", *body, *view);
        section_items_attach({cut_item, item_unit_out, link_unit_out, count_out});
    });
    cut_kernel_delete(&tool);
    cut_body_release(held);
    if (finished) {
        // With items, the units stay open and the caller has to close them, as cut_body_recut
        // does. Without items they are closed here, so a count of 0 also means there are no units
        // to read.
        if (*count_out == 0) units_close(item_unit_out, link_unit_out);
        return;
    }
    units_close(item_unit_out, link_unit_out);
    *count_out = 0;
    error_reraise();
}

void item_properties_read(item_properties_args args) {
    *args.colour_out = *args.style_out = *args.width_out = 0;
    // Without an owner the three values stay 0, as preset above.
    if (args.owner == 0) return;
    (void)entity_property_triplet_get(&args.owner, args.colour_out, args.style_out, args.width_out);
}

// The counterpart of item_properties_read, setting one property at a time: the style goes through
// property 4 and the width through property 3, so the two setters must not be swapped. An owner of
// 0 is skipped, so an item without one does no harm to the rest.
void item_properties_restore(entity_tag owner, std::int32_t colour, std::int32_t style,
                             std::int32_t width) {
    if (owner == 0) return;
    (void)entity_colour_set_grouped(owner, colour);
    (void)entity_property4_set_grouped(owner, style);
    (void)entity_property3_set_grouped(owner, width);
}

void cut_item_properties_apply(const std::int32_t* item_unit, const std::int32_t* count,
                               std::int32_t colour, std::int32_t style, std::int32_t width) {
    // Works on the owners of the items, not on the items, and counts from 1 as the unit was
    // written.
    for (std::int32_t k = 1; k <= *count; ++k) {
        const auto item = static_cast<entity_tag>(cut_unit_word_get(*item_unit, k));
        item_properties_restore(item_owner_get(item), colour, style, width);
    }
}

entity_tag cut_item_made_since(const std::vector<entity_tag>& before, entity_tag body,
                               entity_tag annotation, entity_tag view) {
    // Found by difference, since cut_body_apply does not hand back the cut item it makes. The
    // first one absent from the earlier list is taken; 0 means that no new cut was made.
    for (const entity_tag item : cut_items_find(body, annotation, view))
        if (std::find(before.begin(), before.end(), item) == before.end()) return item;
    return 0;
}

void cut_body_recut(const entity_tag* body, const entity_tag* cut_item, const entity_tag* binding,
                    const entity_tag* view, const std::int32_t* cut_kind,
                    const entity_tag* annotation, const double view_axes[VIEW_AXES_REALS]) {
    const cut_item_record* old = cut_item_get(*cut_item);
    // A cut item without a record is recut as run 1.
    const std::int32_t run = old != nullptr ? old->run : 1;
    std::int32_t members = 0, item_unit = 0, link_unit = 0, count = 0;
    std::int32_t pair_annotations = 0, pair_items = 0, pairs = 0;
    // What the old section items were drawn with: the new ones are drawn the same.
    std::int32_t colour = 0, style = 0, width = 0;
    const bool had_items = old != nullptr && !old->items.empty();
    gcontext_saved context{};
    if (had_items) {
        // Only the first old item is asked: its owner's graphics context and properties stand for
        // the whole section and are put on the new items alike.
        const entity_tag owner = item_owner_get(old->items[0]);
        gcontext_state_save(&owner, &context);
        item_properties_read({owner, &colour, &style, &width});
    }
    annotation_member_list_get(annotation, &run, &members);
    std::int32_t old_unit = 0;
    const bool finished = guard_cleanup([&] {
        // The old items are taken: they go with the old cut once the new one is made.
        if (had_items) {
            old_unit = cut_unit_new(SECTION_OLD_ITEM_UNIT);
            const auto old_count = static_cast<std::int32_t>(old->items.size());
            for (std::int32_t k = 0; k < old_count; ++k)
                cut_unit_word_put(
                    old_unit, k + 1,
                    static_cast<std::int32_t>(old->items[static_cast<std::size_t>(k)]));
            section_items_mark(&old_unit, &old_count);
            paged_file_discard(SECTION_OLD_ITEM_UNIT);
            // Marks the unit as already discarded, so the cleanup after the guard discards it only
            // when a failure came in between.
            old_unit = 0;
        }
        // The attachment pairs are gathered while the old cut still has its view, because the next
        // step takes that view away.
        attachment_pairs_collect(cut_item, &pair_annotations, &pair_items, &pairs);
        // The old cut is no longer the body's cut in the view while the new one is made.
        if (cut_item_record* held = cut_item_get(*cut_item)) held->view = 0;
        // The list is taken after the old cut lost its view and before the new one is made, so
        // that comparing it with a later search singles out the new cut.
        const std::vector<entity_tag> before = cut_items_find(*body, *annotation, *view);
        cut_body_apply(body, binding, view, cut_kind, &members, view_axes, &item_unit, &link_unit,
                       &count);
        cut_item_record* made =
            cut_item_get(cut_item_made_since(before, *body, *annotation, *view));
        // A missed body gives no new cut item, so there may be no record to carry the run over to.
        if (made != nullptr) made->run = run;
        if (count > 0 && had_items)
            cut_item_properties_apply(&item_unit, &count, colour, style, width);
        if (count > 0)
            attachments_transfer(&pair_annotations, &pair_items, &pairs, cut_item, &item_unit,
                                 &link_unit, &count, view);
    });
    if (old_unit != 0) paged_file_discard(SECTION_OLD_ITEM_UNIT);
    // Looked up afresh, as records may have been added since old was read. The view goes back
    // before the deletion so that the old cut is deleted as a cut of this view. This also happens
    // when the new cut failed, so the old one does not survive an error.
    if (cut_item_record* held = cut_item_get(*cut_item)) held->view = *view;
    cut_item_delete(*cut_item);
    // The new items' units were left open by cut_body_apply when it traced items; when it did not,
    // the numbers are 0. The raise comes last, after the units, the member list and the graphics
    // context have been dealt with.
    units_close(&item_unit, &link_unit);
    units_close(&pair_annotations, &pair_items);
    cut_kernel_delete(&members);
    if (had_items) gcontext_state_restore(&context);
    if (!finished) error_reraise();
}
