// The turn of a section view by its angle, the section line a derived view keeps, and the frames
// of the framed notes of a view (section_segment.h).
#include <cmath>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "app/cut_body.h"
#include "app/cut_keys.h"
#include "app/nodes.h"
#include "app/section_segment.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/sheets.h"
#include "graphics/text_views/text_views.h"
#include "occurrence/coord_frames.h"
#include "runtime/report.h"
#include "services/shared/view_records.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 3.14159265358979323846 / 180.0;

// Reads `count` reals from row 1, position 1 of the attribute. With a zero tag or no stored values
// it leaves `out` untouched, so callers preload their defaults there or check for values first.
void first_reals_get(entity_tag tag, attribute_key key, std::int32_t count, double* out) {
    if (tag == 0 || attr_value_count(&tag, &key) == 0) return;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&tag, &key, &row, &position, &count, out);
}

}  // namespace

// Applies only to section views whose cut annotation has the stepped form; others return before
// anything is written. The turn is multiplied onto the stored frame, so calls add up: two calls
// with the angle at 90 turn the frame by 180.
void cut_view_orient(entity_tag view) {
    if (member_kind_get(view) != MEMBER_KIND_SECTION) return;
    const entity_tag annotation = member_cut_record(view);
    if (annotation == 0 || param_field_int(PARAM_CUT_FORM, annotation) != CUT_FORM_STEPPED) return;
    // Identity stands in for a view that stores no frame; the result is then the turn itself.
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    first_reals_get(view, access_keys::FRAME, 9, frame);
    const double angle = view_angle_degrees(view) * DEGREES_TO_RADIANS;
    const double c = std::cos(angle), s = std::sin(angle);
    const double turn[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    double turned[9];
    // Row-major product with the turn on the left. The turn's last row is (0, 0, 1), so the
    // frame's last row passes through unchanged.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            turned[3 * r + k] = turn[3 * r] * frame[k] + turn[3 * r + 1] * frame[3 + k] +
                                turn[3 * r + 2] * frame[6 + k];
    // Must come before convert_point_to_system below, which is handed only the point and the two
    // tags and so has to find the turned frame on the view.
    first_row_reals_write(view, access_keys::FRAME, turned);
    const auto binding = static_cast<std::int32_t>(view);
    std::int32_t slot = 0;
    view_slot_of_binding_first(&binding, &slot);
    // A view that no slot shows gets slot 0; only its stored frame changes then.
    if (slot != 0) view_set_rotation(&slot, turned);
    // The view's place on its sheet follows its origin through the turned frame.
    entity_tag sheet = class62_owner_of(view);
    // Row 0 covers both a view without a sheet and one its sheet does not list. Rows count from 1,
    // so there is no place to update.
    std::int32_t row = 0;
    if (sheet != 0) entity_list_find(&sheet, &binding, &row);
    if (row == 0) return;
    double origin[3] = {0.0, 0.0, 0.0}, placed[3];
    first_reals_get(view, access_keys::VIEW_STORED_TRANSLATION, 3, origin);
    // For example, a view at (50, 20) with origin (2, 3), turned by 90 degrees: the origin becomes
    // (-3, 2) and the new place is (47, 22).
    convert_point_to_system(origin, &sheet, &view, placed);
    entity_reals_put_at_b(&sheet, &row, placed);
}

// The first two parameters are not read. `out` is 1 when the line was stored and 0 for a zero
// view. The segment's `words` are not kept.
void cut_view_line_store(const entity_tag*, const std::int32_t*, const std::int32_t* kind,
                         const section_segment* segment, const entity_tag* view,
                         std::int32_t* out) {
    *out = 0;
    if (*view == 0) return;
    // The kind travels as a real so that one row holds the whole line; a double holds each 32-bit
    // integer exactly, so the cast back loses nothing.
    const double line[5] = {static_cast<double>(*kind), segment->start[0], segment->start[1],
                            segment->end[0], segment->end[1]};
    first_row_reals_write(*view, CUT_VIEW_LINE_KEY, line);
    *out = 1;
}

// On false, `kind` and `segment` keep what the caller had in them. On true, the segment's `words`
// are zero, whatever the stored segment carried.
bool cut_view_line_get(entity_tag view, std::int32_t* kind, section_segment* segment) {
    const attribute_key key = CUT_VIEW_LINE_KEY;
    if (view == 0 || attr_value_count(&view, &key) == 0) return false;
    double line[5];
    // `line` has no initial values and first_reals_get writes nothing for an empty attribute, so
    // the count check above has to come first.
    first_reals_get(view, key, 5, line);
    *kind = static_cast<std::int32_t>(line[0]);
    *segment = section_segment{{line[1], line[2]}, {line[3], line[4]}, {0, 0}};
    return true;
}

// `out` stays 0 for a source that is no framed note, a zero target or an unset handle. A missing
// frame attribute on either entity is an error instead.
void annotation_frame_copy(const entity_tag* source, const entity_tag* target, std::int32_t* out) {
    *out = 0;
    if (!annotation_frame_query(*source) || *target == 0) return;
    if (!entity_frame_attr_present(*target))
        report_error(__FILE__, __LINE__, "entity %u has no frame to take", *target);
    if (!entity_frame_attr_present(*source))
        report_error(__FILE__, __LINE__, "note %u has no frame", *source);
    const std::int32_t handle = entity_frame_handle_get(*source);
    // Handle 0 means unset; returning here keeps the handle the target already has.
    if (handle == 0) return;
    // The copy goes onto the target (a handle written back onto its own note changes nothing).
    entity_frame_step(*target, handle);
    *out = 1;
}

// Goes through the view's rows in order, each copy replacing the one before, so with several
// framed notes the last one with a handle set decides the view's frame.
void view_annotation_frames_copy(entity_tag view, std::int32_t payload) {
    const std::int32_t kind = member_kind_get(view);
    if (kind != MEMBER_KIND_CUT && kind != MEMBER_KIND_SECTION) return;
    const std::int32_t count = entity_list_count_b(&view);
    for (std::int32_t row = 1; row <= count; ++row) {
        entity_tag attached = 0;
        entity_list_ref_at_get_b(&view, &row, &attached);
        std::int32_t copied = 0;
        // Other entities listed with the view get neither a copy nor a change node.
        if (!annotation_frame_query(attached)) continue;
        annotation_frame_copy(&attached, &view, &copied);
        // The note follows the view it gave its frame to: a change node with the payload's pair.
        const std::int32_t pair[2] = {payload, 0};
        entity_node_attach_pair(&attached, pair);
    }
}

void view_annotation_frames_copy_ref(const entity_tag* view, const std::int32_t* payload) {
    view_annotation_frames_copy(*view, *payload);
}
