// Projected items of a view: each item is held by its owner, the view geometry entity that draws
// it (a line or an order-2 spline in the view's plane, made in the current model), whose single
// reference is the view. The
// item is an entity grouped under the owner; its three references back to where it came from
// are set by the view build.
#include "services/shared/projected_items.h"

#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "app/cut_annotations.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/handles.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/paged.h"
#include "services/model_data/model_geometry.h"

namespace {

// Doubles of a control point of a spline entity: x w, y w, z w and the weight.
constexpr std::int32_t SPLINE_POLE_DOUBLES = 4;
constexpr std::int32_t POLYLINE_ORDER = 2;  // straight pieces between the points

// Gives the owner its single reference, the view, and makes the item it holds.
entity_tag item_for_owner(entity_tag view, entity_tag owner) {
    const attribute_key single = attribute_key_of_slot(KEY_SLOT_OWNER);
    const attribute_key inverse = attribute_key_inverse(single);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&owner, &single, &inverse, &one, &view, &row);
    const entity_tag item = entity_create_in_container(owner, CLASS_GROUPED.value, 0, 0);
    item_owner_set({item, owner});
    return item;
}

// Deletes an entity with its links: the inverse entries on what it refers to go with it (a range
// or reference of the view, the item lists of edge and member), and nothing it refers to is
// deleted with it.
void entity_delete_with_links(entity_tag tag) {
    persistent_object* chain = nullptr;
    pending_marks_reset();
    entity_remove_from_container(handle_object(tag, 1), /*drop=*/0, /*mode=*/1, &chain);
    deleted_list_free(&chain);
}

}  // namespace

entity_tag projected_item_make(entity_tag view, const double ends[6]) {
    entity_tag owner = 0;
    line_create_plain(ends, &owner);
    return item_for_owner(view, owner);
}

entity_tag projected_item_from_file(entity_tag view, std::int32_t unit, std::int32_t point_count) {
    if (point_count < POLYLINE_ORDER) return 0;
    std::vector<double> poles(static_cast<std::size_t>(point_count * SPLINE_POLE_DOUBLES));
    for (std::int32_t record = 1; record <= point_count; ++record) {
        double* pole = &poles[static_cast<std::size_t>((record - 1) * SPLINE_POLE_DOUBLES)];
        paged_file_read_record(&unit, &record, nullptr, pole);
        pole[3] = 1.0;
    }
    // Clamped knots: the ends doubled, one step per point between.
    std::vector<double> knots;
    knots.push_back(0.0);
    for (std::int32_t k = 0; k < point_count; ++k) knots.push_back(k);
    knots.push_back(point_count - 1);
    const entity_tag owner =
        spline_entity_make(point_count, POLYLINE_ORDER, 0, knots.data(), poles.data());
    return item_for_owner(view, owner);
}

void projected_item_delete(entity_tag item) {
    if (item == 0 || handle_is_live(item) == 0) return;
    const entity_tag owner = item_owner_get(item);
    entity_delete_with_links(item);
    if (owner != 0 && handle_is_live(owner) != 0) entity_delete_with_links(owner);
}

void projected_items_refresh(std::int32_t item_list) {
    if (item_list == 0) return;
    std::int32_t count = 0;
    (void)kernel_list_length_checked(item_list, &count);
    if (count == 0) return;
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    (void)kernel_list_ints_get_checked(item_list, 1, count, items.data());
    for (const std::int32_t item : items) projected_item_delete(static_cast<entity_tag>(item));
}

entity_tag projected_item_view(entity_tag item) {
    entity_tag owner = item_owner_get(item), view = 0;
    if (owner != 0) (void)entity_ref_attr_get(&owner, &view);
    return view;
}
