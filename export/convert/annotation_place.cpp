// Annotations placed into the views that own them, and the growth of those views' extents.
#include "export/convert/annotation_place.h"

#include <algorithm>

#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/drawing_settings.h"
#include "export/convert/xgeo.h"
#include "export/convert/converter_making.h"

using convert::OWNED_MARK;

namespace {

constexpr std::int32_t MODEL_RECORD = 1;
constexpr std::int32_t FRAME = 550;
// The same value marks both the front and the back bound. A bound whose flag holds anything else
// is neither compared nor moved when an extent grows.
constexpr std::int32_t PRESENT = 2;  // an extent box's z flag when that bound is present

// Factors that carry a sheet position into the annotation's units, by unit relation.
constexpr double INCH = 25.4;
// Used for unit relation 2, where a sheet offset of 25.4 becomes 1. Relation 3 multiplies by INCH
// instead, and the other relations take the offset as it stands.
constexpr double PER_INCH = 0.03937007874015748;  // 1 / 25.4
// The margin kept around a placed annotation in a grown view extent, by unit relation: a
// quarter inch in millimetres for drawings of unit code 2, in inches for relation 1, and the
// millimetre figure otherwise.
constexpr double MARGIN_BOTH_2 = 6.35;
constexpr double MARGIN_RELATION_1 = 0.25;
constexpr double MARGIN_OTHER = 6.35;

// The real settings that are lengths, scaled with the annotation's geometry.
constexpr std::int32_t LENGTH_SETTINGS[] = {5,  6,  7,  8,  9,  10, 11, 13, 15, 16,
                                            17, 18, 19, 27, 29, 31, 32, 33, 35, 36,
                                            37, 39, 40, 41, 43, 44, 45, 47, 48, 49};

// Runs fn on every element of the attribute; a missing attribute has no elements. The result
// is the OR of the store's statuses.
template <typename Element, typename Fn>
std::int32_t each_element(const neutral_entity* entity, const attribute_descriptor& descriptor,
                          Fn fn) {
    std::int32_t count = 0;
    std::int32_t status = neutral_attr_count(entity, &descriptor, &count);
    if (status == NEUTRAL_NO_ATTRIBUTE) return 0;
    // Elements are numbered from 1. Status is part of the loop condition, so the walk ends at the
    // first element that cannot be read and fn has then seen only the ones before it. The count is
    // read once beforehand, so fn may change an element but must not add or remove any.
    for (std::int32_t n = 1; status == NEUTRAL_OK && n <= count; ++n) {
        Element* element = nullptr;
        const std::int32_t got = neutral_attr_element(entity, &descriptor, n, &element);
        status |= got;
        if (got == NEUTRAL_OK) fn(*element);
    }
    return status;
}

// Zero stands for an empty attribute, a missing one and a failed count alike, so callers can use
// the result directly as a loop limit or to work out an append position.
std::int32_t count_of(const neutral_entity* entity, const attribute_descriptor& descriptor) {
    std::int32_t count = 0;
    return neutral_attr_count(entity, &descriptor, &count) == NEUTRAL_OK ? count : 0;
}

// The unit byte of the first entity of the class in the list; false when it cannot be read.
bool unit_code_of(std::int32_t list_index, std::int32_t class_number, std::int32_t* code) {
    neutral_entity* entity = nullptr;
    std::uint8_t byte = 0;
    if (neutral_list_first_of_class(list_index, class_number, &entity) != NEUTRAL_OK ||
        neutral_attr_read(entity, nattr_byte, 1, &byte) != NEUTRAL_OK)
        return false;
    *code = byte;
    return true;
}

// The box must already hold a point, because each bound is compared with the value in it;
// annotation_box_get seeds it with the origin. Slots 4 and 5, the z range, are not touched.
void box_take(double* box, double x, double y) {
    box[0] = std::max(box[0], x);
    box[1] = std::min(box[1], x);
    box[2] = std::max(box[2], y);
    box[3] = std::min(box[3], y);
}

// Widens the extent to hold the box (max x, min x, max y, min y, max z, min z).
void extent_grow(neutral_extent_box& extent, const double* box) {
    extent.x2 = std::max(extent.x2, box[0]);
    extent.x1 = std::min(extent.x1, box[1]);
    extent.y2 = std::max(extent.y2, box[2]);
    extent.y1 = std::min(extent.y1, box[3]);
    // The front bound follows the largest z and the back bound the smallest. A bound that is not
    // present stays absent, since the flags are left as they are.
    if (extent.front_present == PRESENT) extent.front_clip = std::max(extent.front_clip, box[4]);
    if (extent.back_present == PRESENT) extent.back_clip = std::min(extent.back_clip, box[5]);
}

// True when the box sticks out of the extent on some side; a box that only touches an edge still
// fits. The presence tests match those of extent_grow, so true means that growing will change
// something. For example, a box reaching x 10.35 does not fit an extent that ends at 10.
bool extent_lacks(const neutral_extent_box& extent, const double* box) {
    return extent.x2 < box[0] || extent.x1 > box[1] || extent.y2 < box[2] || extent.y1 > box[3] ||
           (extent.front_present == PRESENT && extent.front_clip < box[4]) ||
           (extent.back_present == PRESENT && extent.back_clip > box[5]);
}

// Takes the annotation out of its old owner's links and into the view's.
std::int32_t relink(neutral_entity* annotation, neutral_entity* owner, neutral_entity* view) {
    neutral_entity** first = nullptr;
    // Link 1 of the annotation names its owner and is overwritten here, so the caller has to read
    // the old owner beforehand and pass it in.
    std::int32_t status = neutral_attr_element(annotation, &nattr_links, 1, &first);
    if (status == NEUTRAL_OK) *first = view;
    const std::int32_t children = owner != nullptr ? count_of(owner, nattr_links) : 0;
    for (std::int32_t n = 1; n <= children; ++n) {
        neutral_entity** child = nullptr;
        if (neutral_attr_element(owner, &nattr_links, n, &child) != NEUTRAL_OK ||
            *child != annotation)
            continue;
        // The number of children was taken before this removal, so the loop must end here; going
        // on would use outdated element numbers.
        status |= neutral_attr_delete(owner, &nattr_links, n);
        break;
    }
    // Counted after the removal above, so an annotation whose old owner is this same view moves to
    // the end of the links and is not listed twice. The number is one past the old count, the slot
    // that the resize below adds.
    const std::int32_t at = count_of(view, nattr_links) + 1;
    status |= neutral_attr_resize(view, &nattr_links, 1);
    neutral_entity** appended = nullptr;
    const std::int32_t got = neutral_attr_element(view, &nattr_links, at, &appended);
    status |= got;
    if (got == NEUTRAL_OK) *appended = annotation;
    return status;
}

// The annotation's frame entity is given the view's orientation, unless it has none and the
// orientation is the identity.
std::int32_t frame_give(neutral_entity* annotation, const double* matrix) {
    // The transposed copy serves only the identity test; the frame entity itself receives the
    // matrix as passed in.
    double transposed[9];
    xgeo_mat3_transpose(matrix, transposed);
    const std::int32_t related = count_of(annotation, nattr_related);
    // An annotation that already has a related entity goes on even for an identity orientation,
    // and its first related slot is then pointed at the new frame.
    if (related == 0 && xgeo_mat3_identity_snap(transposed) != 0) return 0;
    std::int32_t status = 0;
    if (related == 0) status |= neutral_attr_resize(annotation, &nattr_related, 1);
    neutral_entity** slot = nullptr;
    std::int32_t list_index = 0;
    status |= neutral_attr_element(annotation, &nattr_related, 1, &slot);
    status |= neutral_entity_list_index(annotation, &list_index);
    // Both the slot and the list number are needed by the frame, so a failure leaves before a
    // frame entity is created that nothing would refer to.
    if (status != NEUTRAL_OK) return status;
    return frame_entity_new(matrix, list_index, slot);
}

// Grows the view's last extent box (adding a second one, first a copy of the first, when the
// view has only one) to hold the box.
std::int32_t view_extent_grow(neutral_entity* view, std::int32_t boxes, const double* box) {
    neutral_extent_box* last = nullptr;
    std::int32_t status = neutral_attr_element(view, &nattr_extent_box, boxes, &last);
    // A box that already fits leaves the view with the extent boxes it had, so a view with a
    // single box is not picked up by the later promotion.
    if (status != NEUTRAL_OK || !extent_lacks(*last, box)) return status;
    if (boxes == 1) {
        // The first box is copied by value and the pointer is fetched again after the resize, so
        // nothing relies on the old pointer surviving it. The original box stays unchanged until
        // extent_box_promote runs, while further annotations keep growing the second one.
        const neutral_extent_box first = *last;
        status = neutral_attr_resize(view, &nattr_extent_box, 1);
        if (status == NEUTRAL_OK) status = neutral_attr_element(view, &nattr_extent_box, 2, &last);
        if (status != NEUTRAL_OK) return status;
        *last = first;
    }
    extent_grow(*last, box);
    return 0;
}

}  // namespace

std::int32_t placement_members_check() {
    bool placed = false;
    for (const std::int32_t class_number : {260, 250}) {
        neutral_entity* annotation = nullptr;
        for (std::int32_t found = neutral_list_first_of_class(1, class_number, &annotation);
             found == NEUTRAL_OK;
             found = neutral_list_next_of_class(1, class_number, &annotation)) {
            // The count has to be tested separately, because owned_members_differ also answers 0
            // for an annotation without any members.
            if (count_of(annotation, nattr_owned_members) == 0 ||
                owned_members_differ(annotation) != 0)
                continue;
            (void)annotation_view_place(annotation);
            // Set whatever the placement returned. Its status is dropped, so one failed annotation
            // does not stop the next, and the value returned at the end covers the promotions
            // only.
            placed = true;
        }
    }
    // With nothing placed, views that already had two extent boxes keep them as they are.
    if (!placed) return 0;
    neutral_entity* view = nullptr;
    std::int32_t status = 0;
    // Promotion waits until all annotations are placed, since several of them may grow the same
    // view's box.
    for (std::int32_t found = neutral_list_first_of_class(1, NEUTRAL_VIEW.value, &view);
         found == NEUTRAL_OK; found = neutral_list_next_of_class(1, NEUTRAL_VIEW.value, &view))
        if (count_of(view, nattr_extent_box) > 1) status |= extent_box_promote(view);
    return status;
}

std::int32_t annotation_view_place(neutral_entity* annotation) {
    const std::int32_t relation = unit_relation_get(annotation);
    neutral_entity* owner = nullptr;
    neutral_member_offset first_member{};
    // The owner has to be read before relink overwrites this link. If it stays null, relink has no
    // old owner to search.
    std::int32_t status = neutral_attr_read(annotation, nattr_links, 1, &owner);
    const std::int32_t members =
        neutral_attr_read(annotation, nattr_owned_members, 1, &first_member);
    // Nothing has been changed yet at this point, so an annotation without a usable member is left
    // as it was. Only the first member is looked at; placement_members_check has ruled out
    // differing ones.
    if (members != NEUTRAL_OK || first_member.member == nullptr) return status | members;
    neutral_entity* view = first_member.member;
    neutral_matrix orientation{};
    neutral_point origin{}, placement{};
    double scale = 1.0;
    status |= neutral_attr_read(view, nattr_matrix, 1, &orientation);
    status |= neutral_attr_read(view, nattr_points, 1, &origin);
    status |= neutral_attr_read(view, nattr_points, 2, &placement);
    status |= neutral_attr_read(view, nattr_scale, 2, &scale);
    const double* m = orientation.values;
    double offset[3];
    status |= member_offset_get(view, offset);

    status |= relink(annotation, owner, view);

    // The sign is negative because the view's sheet position is subtracted from the annotation. In
    // relation 2 an offset of 25.4 gives a shift of -1, so an origin at x 5 moves to 4.
    const double unit = relation == 2 ? -PER_INCH : relation == 3 ? -INCH : -1.0;
    double shift[3];
    xgeo_vec3_scale(offset, unit, shift);
    status |= annotation_translate(annotation, shift);
    const double scaled_placement[3] = {scale * placement.x, scale * placement.y,
                                        scale * placement.z};
    // The placement point is brought to sheet size and turned before it is added. With scale 2,
    // placement (1, 0, 0) and the orientation rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), the shift is
    // (0, -2, 0).
    xgeo_mat3_apply(scaled_placement, m, shift);
    status |= annotation_translate(annotation, shift);
    // Both shifts are in sheet size, so they must come before this division. Continuing the
    // example, a stroke start at (1, 1) has moved to (1, -1) and becomes (0.5, -0.5). A scale of 0
    // cannot be divided by and leaves the sizes alone.
    if (scale != 1.0 && scale != 0.0) status |= annotation_scale(annotation, 1.0 / scale);

    neutral_point* annotation_origin = nullptr;
    // Only the origin is turned; the drawn items keep their coordinates and the frame entity
    // carries the orientation. In the example an origin of (5, 5) is (2.5, 1.5) after shift and
    // scaling, and becomes (-1.5, 2.5) here.
    if (neutral_attr_element(annotation, &nattr_points, 1, &annotation_origin) == NEUTRAL_OK)
        xgeo_vec3_row_mul_to(m, &annotation_origin->x);
    // Must come before annotation_box_get, which uses the frame's matrix to turn the origin back
    // among the drawn items.
    status |= frame_give(annotation, m);

    const std::int32_t boxes = count_of(view, nattr_extent_box);
    double box[6];
    status |= annotation_box_get(annotation, box);
    double margin = relation == 2   ? MARGIN_BOTH_2
                    : relation == 1 ? MARGIN_RELATION_1
                                    : MARGIN_OTHER;
    // The extent is measured in the view's own size, so the margin shrinks as the scale grows:
    // 6.35 at scale 2 becomes 3.175.
    if (scale != 0.0) margin /= scale;
    double centre[3];
    xgeo_mat3_apply(&origin.x, m, centre);
    for (int axis = 0; axis < 3; ++axis) {
        // Both bounds move by minus the turned view origin and then spread by the margin. An x
        // range of 0 to 4 with margin 6.35 and centre 1 becomes -7.35 to 9.35.
        box[2 * axis] += margin - centre[axis];
        box[2 * axis + 1] -= margin + centre[axis];
    }
    // A view without extent boxes is not given one.
    if (boxes > 0) status |= view_extent_grow(view, boxes, box);
    return status;
}

std::int32_t extent_box_promote(neutral_entity* view) {
    neutral_extent_box* first = nullptr;
    neutral_extent_box* second = nullptr;
    std::int32_t status = neutral_attr_element(view, &nattr_extent_box, 1, &first);
    status |= neutral_attr_element(view, &nattr_extent_box, 2, &second);
    // Both boxes must be readable before anything is written, so a failure leaves the first box
    // whole.
    if (status != NEUTRAL_OK) return status;
    first->x1 = second->x1;
    first->x2 = second->x2;
    first->y1 = second->y1;
    first->y2 = second->y2;
    // A clip value is taken over only where the second box has that bound, but the flags below are
    // copied in every case. A bound missing from the second box thus becomes absent in the first,
    // with its old number left behind.
    if (second->back_present == PRESENT) first->back_clip = second->back_clip;
    if (second->front_present == PRESENT) first->front_clip = second->front_clip;
    first->front_present = second->front_present;
    first->back_present = second->back_present;
    return 0;
}

std::int32_t annotation_translate(neutral_entity* annotation, const double* t) {
    const double dx = t[0], dy = t[1];
    neutral_point* origin = nullptr;
    if (neutral_attr_element(annotation, &nattr_points, 1, &origin) == NEUTRAL_OK)
        xgeo_vec3_add_to(t, &origin->x);
    std::int32_t status =
        each_element<neutral_item_mark>(annotation, nattr_item_marks, [&](auto& mark) {
            mark.x += dx;
            mark.y += dy;
        });
    status |= each_element<neutral_stroke>(annotation, nattr_strokes, [&](auto& stroke) {
        stroke.x1 += dx;
        stroke.y1 += dy;
        stroke.x2 += dx;
        stroke.y2 += dy;
    });
    // Only the position moves. The radius is a length, so a shift leaves it alone, while
    // annotation_scale multiplies it.
    status |= each_element<neutral_arc_stroke>(annotation, nattr_arc_strokes, [&](auto& arc) {
        arc.x += dx;
        arc.y += dy;
    });
    // The layout values are measured from the line's own point, as annotation_box_get uses them,
    // so they must not be shifted as well.
    status |= each_element<neutral_text_line>(annotation, nattr_text_lines, [&](auto& line) {
        line.x += dx;
        line.y += dy;
    });
    return status;
}

std::int32_t annotation_scale(neutral_entity* annotation, double f) {
    if (f == 1.0) return 0;  // exact: nothing to scale
    std::int32_t status = 0;
    neutral_point* origin = nullptr;
    if (neutral_attr_element(annotation, &nattr_points, 1, &origin) == NEUTRAL_OK)
        xgeo_vec3_scale(&origin->x, f, &origin->x);
    status |= each_element<neutral_item_mark>(annotation, nattr_item_marks, [&](auto& mark) {
        mark.x *= f;
        mark.y *= f;
    });
    status |= each_element<neutral_stroke>(annotation, nattr_strokes, [&](auto& stroke) {
        stroke.x1 *= f;
        stroke.y1 *= f;
        stroke.x2 *= f;
        stroke.y2 *= f;
    });
    status |= each_element<neutral_arc_stroke>(annotation, nattr_arc_strokes, [&](auto& arc) {
        arc.x *= f;
        arc.y *= f;
        arc.radius *= f;
    });
    status |= each_element<neutral_text_line>(annotation, nattr_text_lines, [&](auto& line) {
        line.x *= f;
        line.y *= f;
        for (double& value : line.layout) value *= f;
    });
    for (const std::int32_t number : LENGTH_SETTINGS) {
        double value = 0.0;
        // A setting that cannot be read is skipped, so no zero is stored for it. The scaled value
        // is written to the annotation itself: a setting 5 of 1.25 that applies to its list
        // becomes 0.625 for this annotation at f 0.5, and other entities are unaffected.
        if (setting_real_get(annotation, number, &value) == 0)
            status |= main_setting_real_put(annotation, number, value * f);
    }
    return status;
}

std::int32_t annotation_box_get(neutral_entity* annotation, double* box) {
    neutral_point origin{};
    std::int32_t status = neutral_attr_read(annotation, nattr_points, 1, &origin);
    // Without a readable frame matrix the origin is used as stored.
    double start[3] = {origin.x, origin.y, origin.z};
    neutral_entity* frame = nullptr;
    neutral_matrix matrix{};
    if (count_of(annotation, nattr_related) > 0 &&
        neutral_attr_read(annotation, nattr_related, 1, &frame) == NEUTRAL_OK && frame != nullptr &&
        neutral_attr_read(frame, nattr_matrix, 1, &matrix) == NEUTRAL_OK)
        xgeo_mat3_apply(&origin.x, matrix.values, start);
    // Seeding every bound from the origin gives the later comparisons real values to start from,
    // and an annotation with no drawn items yields a box of a single point. The z range comes from
    // the origin alone, as the drawn items add only x and y.
    box[0] = box[1] = start[0];
    box[2] = box[3] = start[1];
    box[4] = box[5] = start[2];
    status |= each_element<neutral_item_mark>(annotation, nattr_item_marks,
                                              [&](auto& mark) { box_take(box, mark.x, mark.y); });
    status |= each_element<neutral_stroke>(annotation, nattr_strokes, [&](auto& stroke) {
        box_take(box, stroke.x1, stroke.y1);
        box_take(box, stroke.x2, stroke.y2);
    });
    status |= each_element<neutral_arc_stroke>(annotation, nattr_arc_strokes,
                                               [&](auto& arc) { box_take(box, arc.x, arc.y); });
    status |= each_element<neutral_text_line>(annotation, nattr_text_lines, [&](auto& line) {
        box_take(box, line.x, line.y);
        // The opposite corner of the text: layout[1] runs along x and layout[0] along y. A line at
        // (2, 3) with layout[0] 0.5 and layout[1] 4 reaches (6, 3.5).
        box_take(box, line.x + line.layout[1], line.y + line.layout[0]);
    });
    return status;
}

std::int32_t frame_entity_new(const double* matrix, std::int32_t list_index,
                              neutral_entity** slot) {
    neutral_entity* frame = nullptr;
    std::int32_t status = neutral_entity_create(FRAME, &frame);
    if (frame == nullptr) return status;
    status |= neutral_entity_set_record(frame, nullptr);
    *slot = frame;
    // The caller's slot is filled by now, so the annotation refers to the frame even if a later
    // step fails; the returned status is what tells of it.
    status |= neutral_attr_resize(frame, &nattr_matrix, 1);
    neutral_matrix* element = nullptr;
    const std::int32_t got = neutral_attr_element(frame, &nattr_matrix, 1, &element);
    status |= got;
    // The values are copied because annotation_view_place passes a matrix that lives only in its
    // own local variable.
    if (got == NEUTRAL_OK) xgeo_mat3_copy(matrix, element->values);
    status |= neutral_entity_move(list_index, frame);
    return status | neutral_entity_set_mark(frame, OWNED_MARK);
}

std::int32_t member_offset_get(neutral_entity* member, double* out) {
    // Cleared first, so an early return or a member that no placed model holds gives a zero offset
    // the caller can use unchecked.
    out[0] = out[1] = out[2] = 0.0;
    std::int32_t list_index = 0;
    std::int32_t status = neutral_entity_list_index(member, &list_index);
    if (status != NEUTRAL_OK) return status;
    neutral_entity* placed = nullptr;
    for (std::int32_t found =
             neutral_list_first_of_class(list_index, NEUTRAL_PLACED_MODEL.value, &placed);
         found == NEUTRAL_OK;
         found = neutral_list_next_of_class(list_index, NEUTRAL_PLACED_MODEL.value, &placed)) {
        bool holds = false;
        status |= each_element<neutral_member_offset>(placed, nattr_owned_members, [&](auto& e) {
            // The walk over the elements cannot be cut short from inside, so the flag makes the
            // first match win and later duplicates are ignored. The z value stays 0.
            if (holds || e.member != member) return;
            holds = true;
            out[0] = e.x;
            out[1] = e.y;
        });
        if (holds) break;
    }
    return status;
}

std::int32_t unit_relation_get(neutral_entity* annotation) {
    std::int32_t list_index = 0, drawing = 0, model = 0;
    // The drawing's code comes from the annotation's own list, the model's from list 1, whichever
    // list the annotation is in.
    if (neutral_entity_list_index(annotation, &list_index) != NEUTRAL_OK ||
        !unit_code_of(list_index, NEUTRAL_PLACED_MODEL.value, &drawing) ||
        !unit_code_of(1, MODEL_RECORD, &model))
        return 0;
    if (drawing == 2 && model == 2) return 2;
    if (drawing == 1 && model == 1) return 3;
    if (drawing == 2 && model == 1) return 1;
    // A drawing of 1 over a model of 2 ends here as well. For the caller, 0 means an unconverted
    // sheet offset and a margin of 6.35.
    return 0;
}

std::int32_t main_setting_real_put(neutral_entity* entity, std::int32_t number, double value) {
    bool found = false;
    std::int32_t status =
        each_element<neutral_setting_real>(entity, nattr_main_setting_reals, [&](auto& setting) {
            // The walk goes on after a match, so duplicate elements with the same number all end
            // up with the same value.
            if (setting.number != number) return;
            setting.value = value;
            found = true;
        });
    if (found) return status;
    const std::int32_t at = count_of(entity, nattr_main_setting_reals) + 1;
    status |= neutral_attr_resize(entity, &nattr_main_setting_reals, 1);
    neutral_setting_real* appended = nullptr;
    const std::int32_t got = neutral_attr_element(entity, &nattr_main_setting_reals, at, &appended);
    // The number is stored in 16 bits, so it has to fit; otherwise the comparison above would not
    // find this element on a later call and would append another.
    if (got == NEUTRAL_OK) *appended = {value, static_cast<std::int16_t>(number)};
    return status | got;
}

std::int32_t owned_members_differ(neutral_entity* annotation) {
    neutral_entity* first = nullptr;
    bool differ = false, started = false;
    const std::int32_t status =
        each_element<neutral_member_offset>(annotation, nattr_owned_members, [&](auto& e) {
            // A separate flag marks the first element, because its member may itself be null and
            // so cannot show whether one has been seen.
            if (!started) {
                first = e.member;
                started = true;
            } else if (e.member != first) {
                differ = true;
            }
        });
    return status == NEUTRAL_OK && differ ? 1 : 0;
}
