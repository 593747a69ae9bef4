// The section of a cut view kept by the shared model services (section_boundary.h): the cut
// session, the boundary builder and the table of section entities and cut items.
#include "services/shared/section_boundary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/view_projection.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/paged.h"
#include "services/shared/projected_items.h"

namespace {

// Points a curved edge is drawn through (its ends included).
constexpr std::int32_t CURVED_EDGE_POINTS = 25;
// The scratch unit of a curved edge's points (three doubles a record).
constexpr const char* EDGE_POINTS_UNIT = "SECPTS";

// One body's section in one view, kept under its section entity's tag.
struct SectionEntity {
    entity_tag view = 0;
    entity_tag body = 0;
    std::vector<entity_tag> items;
};

struct BoundaryState {
    std::int32_t session_kind = 0;  // the running cut session, 0 when none
    entity_tag view = 0;            // the view of the open boundary, 0 when closed
    std::int32_t face = 0;          // the face whose edges are traced
    bool placed = false;            // whether the face's points are carried through placement
    // Sixteen doubles column by column, meaningful only while placed is true.
    double placement[16] = {};
    std::vector<entity_tag> items;  // the items of the open boundary
    std::map<entity_tag, SectionEntity> sections;
    std::map<entity_tag, cut_item_record> cut_items;
    std::vector<entity_tag> attached_order;  // annotations in the order they were first attached
    // End n of an annotation sits at index n - 1.
    std::map<entity_tag, std::vector<attachment_end_record>> ends;
    std::set<entity_tag> taken;  // section items of cuts being made again
};
// The single state behind all functions here, made on first use and kept from call to call.
BoundaryState& boundary() {
    static BoundaryState state;
    return state;
}

// A point of the current face as the boundary draws it: through the face's placement, if any.
void face_point(double point[3]) {
    if (!boundary().placed) return;
    const double* m = boundary().placement;
    double out[3];
    // The matrix lies column by column, so row i reads elements i, i+4 and i+8, and the shift sits
    // at 12 to 14. The result goes to a separate array because each row needs the unmoved
    // coordinates.
    for (int i = 0; i < 3; ++i)
        out[i] = m[i] * point[0] + m[i + 4] * point[1] + m[i + 8] * point[2] + m[i + 12];
    std::copy(out, out + 3, point);
}

void edge_point(std::int32_t edge, double t, double out[3]) {
    (void)kernel_curve_evaluate_checked(edge, t, /*derivatives=*/0, out);
}

// The edge as the view shows it: a line between its projected ends when its middle lies on the
// chord, else a polyline through points at equal parameter steps.
entity_tag edge_item_make(entity_tag view, std::int32_t edge) {
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    (void)kernel_curve_query_checked(edge, 0, &curve, &kind, start, &t0, end, &t1, &sense);
    double middle[3];
    edge_point(edge, 0.5 * (t0 + t1), middle);
    double off = 0.0;
    // Sums the coordinate differences between the point at the middle parameter and the chord's
    // midpoint. A half circle from (1,0,0) to (-1,0,0) through (0,1,0) gives 1, so it becomes a
    // polyline. A closed unit circle has equal ends and its middle opposite them, which gives 2.
    for (int k = 0; k < 3; ++k) off += std::fabs(middle[k] - 0.5 * (start[k] + end[k]));
    if (off < KERNEL_LINEAR_RESOLUTION) {
        // The straightness test above uses the unplaced points; the placement is applied only now,
        // and must come before the projection into the view.
        face_point(start);
        face_point(end);
        double ends[6];
        view_point_project(view, start, ends);
        view_point_project(view, end, ends + 3);
        return projected_item_make(view, ends);
    }
    const std::int32_t none = 0, three = 3;
    std::int32_t unit = 0;
    paged_file_open(EDGE_POINTS_UNIT, &none, &three, &unit);
    for (std::int32_t record = 1; record <= CURVED_EDGE_POINTS; ++record) {
        // The 25 points make 24 steps, both ends included. For a range of 0 to 12, record 1 is at
        // 0, record 13 at 6 and record 25 at 12.
        const double t = t0 + (t1 - t0) * (record - 1) / (CURVED_EDGE_POINTS - 1);
        double point[3], seen[3];
        edge_point(edge, t, point);
        face_point(point);
        view_point_project(view, point, seen);
        paged_file_write_record(&unit, &record, nullptr, seen);
    }
    const entity_tag item = projected_item_from_file(view, unit, CURVED_EDGE_POINTS);
    // The item is built from the unit's records, so the unit is dropped only afterwards. The next
    // curved edge opens it again under the same name.
    paged_file_discard(EDGE_POINTS_UNIT);
    return item;
}

void items_delete(const std::vector<entity_tag>& items) {
    for (const entity_tag item : items) projected_item_delete(item);
}

// The check lets callers pass 0 or an entity that has already gone.
void entity_delete_live(entity_tag tag) {
    if (tag != 0 && handle_is_live(tag) != 0) entity_delete(tag);
}

}  // namespace

// A refused start leaves the running session's kind as it was. Kind 0 means no session, so callers
// must pass another value.
std::int32_t cut_session_begin(std::int32_t kind) {
    if (boundary().session_kind != 0) return 1;
    boundary().session_kind = kind;
    return 0;
}
void cut_session_end() {
    boundary().session_kind = 0;
}

// Clearing the list only forgets the tags; the items themselves stay in the model. The cut session
// and the recorded sections and cut items are untouched.
void section_boundary_open(entity_tag view) {
    boundary().view = view;
    boundary().face = 0;
    boundary().placed = false;
    boundary().items.clear();
}
// Because this drops the placement, a face's placement has to be set after the face and before its
// edges.
void section_boundary_face(std::int32_t face) {
    boundary().face = face;
    boundary().placed = false;
}
void section_boundary_face_placement(const double* matrix) {
    boundary().placed = matrix != nullptr;
    // The matrix is copied, so the caller's array need not outlive the call.
    if (matrix != nullptr) std::copy(matrix, matrix + 16, boundary().placement);
}
entity_tag section_boundary_item(std::int32_t edge) {
    const entity_tag item = edge_item_make(boundary().view, edge);
    // An edge that gave no item is left out of the list, and the caller sees the 0.
    if (item != 0) boundary().items.push_back(item);
    return item;
}
const std::vector<entity_tag>& section_boundary_items() {
    return boundary().items;
}
// The item list survives closing and can be read until the next open clears it.
void section_boundary_close() {
    boundary().view = 0;
    boundary().face = 0;
}

entity_tag section_entity_make(entity_tag view, entity_tag body) {
    const entity_tag section =
        entity_create_in_container(view, CLASS_ENTITY_LIST.value, 0, /*leave_open=*/0);
    if (section == 0) return 0;
    // The section gets its own copy of the item list, so opening another boundary later does not
    // change it.
    boundary().sections[section] = SectionEntity{view, body, boundary().items};
    return section;
}
entity_tag section_entity_find(entity_tag view, entity_tag body) {
    for (const auto& [tag, section] : boundary().sections)
        if (section.view == view && section.body == body) return tag;
    return 0;
}

// The new record starts with run 1 and empty items and links; the caller fills these in through
// cut_item_get.
entity_tag cut_item_make(entity_tag body, entity_tag annotation, entity_tag view) {
    const entity_tag item =
        entity_create_in_container(view, CLASS_MEMBER_GROUP.value, 0, /*leave_open=*/0);
    if (item == 0) return 0;
    cut_item_record record;
    record.body = body;
    record.annotation = annotation;
    record.view = view;
    boundary().cut_items[item] = record;
    return item;
}
std::vector<entity_tag> cut_items_find(entity_tag body, entity_tag annotation, entity_tag view) {
    std::vector<entity_tag> out;
    for (const auto& [tag, record] : boundary().cut_items)
        if (record.body == body && record.annotation == annotation && record.view == view)
            out.push_back(tag);
    return out;
}
// When several cut items match, the one with the lowest tag is answered, since the map is walked
// in tag order.
entity_tag cut_item_find(entity_tag body, entity_tag annotation, entity_tag view) {
    for (const auto& [tag, record] : boundary().cut_items)
        if (record.body == body && record.annotation == annotation && record.view == view)
            return tag;
    return 0;
}
// The pointer leads into the map itself, so writes through it are kept. Adding other cut items
// does not move the record, but deleting this one ends the pointer's use.
cut_item_record* cut_item_get(entity_tag cut_item) {
    const auto found = boundary().cut_items.find(cut_item);
    return found == boundary().cut_items.end() ? nullptr : &found->second;
}
void cut_item_delete(entity_tag cut_item) {
    const auto found = boundary().cut_items.find(cut_item);
    if (found == boundary().cut_items.end()) return;
    // The record is copied before the erase destroys it, because its view, body and items are
    // still needed below.
    const cut_item_record record = found->second;
    boundary().cut_items.erase(found);
    // The section is looked up by view and body alone, so the annotation plays no part in which
    // section goes.
    const entity_tag section = section_entity_find(record.view, record.body);
    if (section != 0) {
        boundary().sections.erase(section);
        entity_delete_live(section);
    }
    for (const entity_tag item : record.items) boundary().taken.erase(item);
    items_delete(record.items);
    entity_delete_live(cut_item);
}

// Zero words are skipped, and marking an item twice has no further effect because the marks form a
// set.
void section_items_mark(const std::int32_t* item_unit, const std::int32_t* count) {
    for (std::int32_t record = 1; record <= *count; ++record) {
        std::int32_t word = 0;
        paged_file_read_record(item_unit, &record, &word, nullptr);
        if (word != 0) boundary().taken.insert(static_cast<entity_tag>(word));
    }
}
bool section_item_taken(entity_tag item) {
    return boundary().taken.count(item) != 0;
}

void attachment_end_set(entity_tag annotation, std::int32_t end, entity_tag target,
                        const double point[3]) {
    if (end < 1) return;
    auto& ends = boundary().ends[annotation];
    // The list is empty only at the annotation's first attachment, as the resize below leaves at
    // least one end. Testing before that resize puts each annotation in the order once.
    if (ends.empty()) boundary().attached_order.push_back(annotation);
    // Setting end 3 first makes three ends, with 1 and 2 left at target 0. Setting a lower end
    // later never shortens the list.
    if (static_cast<std::size_t>(end) > ends.size()) ends.resize(static_cast<std::size_t>(end));
    attachment_end_record& record = ends[static_cast<std::size_t>(end - 1)];
    record.target = target;
    std::copy(point, point + 3, record.point);
}
// This is the highest end number set so far, so it also counts ends with no target.
std::int32_t attachment_end_count(entity_tag annotation) {
    const auto found = boundary().ends.find(annotation);
    return found == boundary().ends.end() ? 0 : static_cast<std::int32_t>(found->second.size());
}
attachment_end_record attachment_end_get(entity_tag annotation, std::int32_t end) {
    // An end out of range gives an empty record. The test also keeps the lookup below from adding
    // an entry for an unknown annotation.
    if (end < 1 || end > attachment_end_count(annotation)) return {};
    return boundary().ends[annotation][static_cast<std::size_t>(end - 1)];
}
// The order is that of each annotation's first attachment to anything, so moving an end to this
// item later does not change its place. Item 0 gives an empty list, although unattached ends carry
// target 0.
std::vector<entity_tag> attachments_of_item(entity_tag item) {
    std::vector<entity_tag> out;
    for (const entity_tag annotation : boundary().attached_order)
        for (const attachment_end_record& end : boundary().ends[annotation])
            if (item != 0 && end.target == item) {
                out.push_back(annotation);
                break;
            }
    return out;
}
