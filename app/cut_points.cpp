// Where the points of a cut annotation are: the point entities of members and annotations, the
// annotation's view binding and reference point, a member's anchor and place in its annotation's
// member list, and points carried into a view or through a frame.
#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "app/cut_body.h"
#include "app/cut_keys.h"
#include "app/member_runs.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "graphics/display/view_points.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"

namespace {

// Keeps the point entities and the view binding as references on members and annotations, and
// carries points between model, view, window and entity frames. Reference rows count from 1, and a
// null tag or a row that is not there reads as 0. The conversions to and from a view use the view
// object of the edit state when there is one, and otherwise the display slots that show the
// entities, where slot 0 means not shown. They copy the input point first, so input and output may
// be the same array.
entity_tag ref_row_get(entity_tag tag, attribute_key key, std::int32_t row) {
    if (tag == 0 || row < 1 || attr_value_count(&tag, &key) < row) return 0;
    entity_tag target = 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&tag, &key, &row, &one, &target);
    return target;
}

// Row 1 of a reference made the target: replaced, appended, or (target 0) deleted.
void ref_first_set(entity_tag tag, attribute_key key, attribute_key inverse, entity_tag target) {
    const std::int32_t row = 1, one = 1;
    const bool present = attr_value_count(&tag, &key) >= 1;
    // Clearing a reference that has no row does nothing, so callers need not check first.
    if (target == 0) {
        if (present) attr_delete_ref_row(&tag, &key, &row);
        return;
    }
    // Putting into row 1 keeps repeated sets from piling up: setting A and then B leaves B in row
    // 1 and no row 2.
    if (present) {
        attr_put_refs(&tag, &key, &inverse, &row, &one, &target);
        return;
    }
    std::int32_t first = 0;
    attr_append_refs(&tag, &key, &inverse, &one, &target, &first);
}

}  // namespace

entity_tag member_point_entity_get(entity_tag member, std::int32_t which) {
    return ref_row_get(member, CUT_POINT_ENTITY_KEY, which);
}

// Also used on an annotation, whose row 1 is then the point that section_reference_point reads.
void member_point_set(entity_tag member, entity_tag point_entity) {
    ref_first_set(member, CUT_POINT_ENTITY_KEY, CUT_POINT_ENTITY_INVERSE_KEY, point_entity);
}

entity_tag annotation_view_binding_get(entity_tag annotation) {
    return ref_row_get(annotation, CUT_VIEW_BINDING_KEY, 1);
}

void annotation_view_binding_set(entity_tag annotation, entity_tag binding) {
    ref_first_set(annotation, CUT_VIEW_BINDING_KEY, CUT_VIEW_BINDING_INVERSE_KEY, binding);
}

void point_to_view(const double point[3], double out[3], entity_tag binding) {
    const double in[3] = {point[0], point[1], point[2]};  // out may be the point itself
    // This is the result when there is no binding or no slot shows it: (2, 5, 7) becomes (2, 5,
    // 0).
    double seen[3] = {in[0], in[1], 0.0};
    const entity_tag object = edit_state().view_object;
    std::int32_t slot = 0;
    if (binding != 0 && object != 0) {
        convert_point_scaled(in, &object, &binding, seen);
    } else if (binding != 0) {
        const auto key = static_cast<std::int32_t>(binding);
        view_slot_of_binding(&key, &slot);
        if (slot != 0) view_slot_transform_point(&slot, in, seen);
    }
    out[0] = seen[0];
    out[1] = seen[1];
    out[2] = 0.0;
}

namespace {

// Gives 0 both for a null entity and for one that no slot shows.
std::int32_t slot_showing(entity_tag entity) {
    const auto key = static_cast<std::int32_t>(entity);
    std::int32_t slot = 0;
    if (entity != 0) view_slot_of_binding(&key, &slot);
    return slot;
}

}  // namespace

void point_from_view(const double point[3], entity_tag view_entity, entity_tag binding,
                     double out[3]) {
    const double in[3] = {point[0], point[1], point[2]};
    entity_tag object = edit_state().view_object;
    if (object != 0) {
        point_convert_frames(in, &view_entity, &binding, &object, out);
        return;
    }
    // Either slot may be 0. With a shown binding and a view entity that has no slot, the point
    // goes back into model coordinates.
    const std::int32_t from = slot_showing(binding), to = slot_showing(view_entity);
    point_between_view_slots(in, &from, &to, out);
}

void window_point_to_view(entity_tag binding, const double point[3], double out[3]) {
    const double in[3] = {point[0], point[1], point[2]};
    entity_tag object = edit_state().view_object;
    if (object != 0) {
        double translation[3] = {}, shifted[3], model[3];
        (void)entity_reals_get_a(&binding, translation);
        // The binding's translation comes off before its frame is undone. With a translation of
        // (1, 1, 0), the window point (3, -4, 0) enters the frame conversion as (2, -5, 0).
        for (int k = 0; k < 3; ++k) shifted[k] = in[k] - translation[k];
        point_from_binding_frame(shifted, &binding, model);
        convert_point_scaled(model, &object, &binding, out);
        return;
    }
    // The target is the view entity of the edit state, not the binding, so that must be set before
    // the call.
    const std::int32_t from = slot_showing(binding), to = slot_showing(edit_state().view_entity);
    double seen[3];
    window_point_between_slots(in, &from, &to, seen);
    double scale = 1.0;
    view_scale_value_get(&scale);
    // The current view's scale applies to all three coordinates: at scale 2, (3, -4, 0) within one
    // slot becomes (6, -8, 0).
    for (int k = 0; k < 3; ++k) out[k] = seen[k] * scale;
}

void section_reference_point(const entity_tag* annotation, double out[3]) {
    entity_tag point = member_point_entity_get(*annotation, 1);
    if (point == 0) {
        std::fill(out, out + 3, 0.0);
        return;
    }
    point_entity_position_get(&point, out);
}

void point_to_entity_frame(const double point[3], const entity_tag* entity, double out[3]) {
    const double in[3] = {point[0], point[1], point[2]};
    std::int32_t slot = 0;
    if (*entity != 0) {
        const auto key = static_cast<std::int32_t>(*entity);
        view_slot_of_binding(&key, &slot);
    }
    if (slot == 0) {
        std::copy(in, in + 3, out);
        return;
    }
    double g[9];
    view_get_rotation(&slot, g);
    // Reads g by columns, which applies the transpose and so undoes the rotation. With g = (0, -1,
    // 0, 1, 0, 0, 0, 0, 1), the point (2, 5, 7) turns to (-5, 2, 7) and comes back here as (2, 5,
    // 7).
    for (int row = 0; row < 3; ++row)
        out[row] = g[row] * in[0] + g[3 + row] * in[1] + g[6 + row] * in[2];
}

// The label point is the point entity's base plus its offset: (1, 2, 3) with (0.5, -1, 0) gives
// (1.5, 1, 3). A member without a point entity gives zeros.
void link_anchor_point_get(const entity_tag* member, double out[3]) {
    member_label_point(*member, out);
}

std::int32_t member_run_limit_get(const entity_tag* annotation, const entity_tag* last_member) {
    if (*annotation == 0 || *last_member == 0) return 0;
    std::int32_t count = entity_list_count_a(annotation);
    // Must come before the vector is sized, as a negative count would convert to a huge size.
    if (count < 1) return 0;
    std::vector<entity_tag> members(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    std::int32_t ok = 0;
    entity_list_range_get(annotation, &first, &count, members.data(), &ok);
    const auto found = std::find(members.begin(), members.end(), *last_member);
    // Places count from 1, which leaves 0 free for a member that is not in the list: the third of
    // four gives 3.
    return found == members.end() ? 0 : static_cast<std::int32_t>(found - members.begin()) + 1;
}
