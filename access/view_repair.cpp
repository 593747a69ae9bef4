// Views kept sound and entities taken out of the views that list them: the repair pass over the
// views of a model (frames, scales, display levels, bindings to view groups), the owner reference
// of a list's members, the detachment of an entity from the views, view groups and member sets
// of its container, and the dropping of the counted references others hold to it. The root and
// definition references of views are in view_refs.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "access/access.h"
#include "access/attr_rows_inner.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "access/entity_names.h"
#include "access/ranges.h"
#include "curves/curves.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "services/features/features.h"

namespace {
constexpr std::int32_t VIEW_GROUP_CLASS = CLASS_PLACED_MODEL.value;
// The view group whose view table is stored again once an entity has left the views.
constexpr std::int32_t VIEW_TABLE_SUBTYPE = 21;
// The colour a compound member that lost its only view is given: the neutral colour.
constexpr std::int32_t DETACHED_MEMBER_COLOUR = 0;

// Frame axes that differ from the frame entity's by this much need a frame entity of their own;
// smaller differences are rounding of the stored doubles.
constexpr double FRAME_AXIS_TOLERANCE = 1.0e-9;
constexpr std::int32_t FRAME_MATCH_KIND = 3;
// Scales below this are not usable and become it.
constexpr double SCALE_MINIMUM = 1.0e-6;
// A view named after the entity it refers to: the name cut to this many characters and a suffix.
constexpr std::size_t NAME_STEM_LIMIT = 28;
constexpr char NAME_SUFFIX[] = "_V";
// The first character of the name of a view that lost its binding.
constexpr char UNLINKED_MARK = '@';
constexpr char UNLINKED_NAME_START = '-';
constexpr std::int32_t SHOWN_LEVEL = 1;

// The two scale values of a view.
constexpr attribute_key VIEW_SCALES = attribute_key_make_plain(1013, 2, VALUE_TYPE_FLOAT64);
// Occurrence holders keep this reference to what they place; it is theirs, not the entity's.
constexpr attribute_key PLACED_HOLDER_KEY = 0x04015661u;

attribute_key repair_slot_key(std::int32_t slot) {
    return attribute_key_of_slot(slot);
}
entity_tag ref_at(entity_tag tag, attribute_key key, std::int32_t row) {
    entity_tag out = 0;
    attr_get_ref(&tag, &key, &row, &out);
    return out;
}
void put_first_int(entity_tag tag, attribute_key key, std::int32_t value) {
    const std::int32_t row = 1, one = 1;
    if (rows_of(tag, key) == 0) {
        std::int32_t first = 0;
        attr_append_ints(&tag, &key, &one, &value, &first);
    } else {
        attr_put_int_rows(&tag, &key, &row, &one, &value);
    }
}

// Every entity of the class in the container, whatever its state.
std::vector<entity_tag> entities_of_class(std::uint32_t container, std::int32_t class_code) {
    std::vector<entity_tag> found;
    entity_tag tag = 0;
    if (container_bucket_first_checked(container, class_code, &tag) == 0 && tag == 0) return found;
    for (; tag != 0; (void)entity_next_of_type(&tag)) found.push_back(tag);
    return found;
}

// ---- The repair of one view ---------------------------------------------------------------------

void view_status_repair(entity_tag view) {
    if (entity_status_bit2(view) != 0) entity_set_status_bit2(view, 0);
    if (entity_state(&view) == 2) entity_create_done(&view);
}

// A view that stores no frame has none to repair.
void view_frame_repair(entity_tag view) {
    if (rows_of(view, access_keys::FRAME) == 0) return;
    double frame[9] = {};
    (void)entity_frame_reals_get(&view, frame);
    if (frame_repair_in_place(frame)) entity_frame_reals_put(&view, frame);
    std::uint32_t linked = 0;
    entity_frame_handle_get({view, &linked});
    entity_tag matching = 0;
    if (linked == 0) {
        (void)frame_entity_find_or_create(
            {entity_container_id(view), frame, FRAME_MATCH_KIND, &matching});
        return;
    }
    double axes[9] = {};
    entity_frame_orientation_get(&view, axes);
    bool differs = false;
    for (int k = 0; k < 9; ++k)
        differs = differs || std::fabs(axes[k] - frame[k]) >= FRAME_AXIS_TOLERANCE;
    if (!differs) return;
    (void)frame_entity_find_or_create(
        {entity_container_id(view), frame, FRAME_MATCH_KIND, &matching});
    if (matching != 0) entity_frame_handle_set_b(view, matching);
}

void view_scales_repair(entity_tag view) {
    if (rows_of(view, VIEW_SCALES) == 0) return;
    double scales[2] = {};
    view_scales_get(view, scales);
    if (scales[0] >= SCALE_MINIMUM && scales[1] >= SCALE_MINIMUM) return;
    for (double& scale : scales) scale = std::max(scale, SCALE_MINIMUM);
    view_scales_set(view, scales);
}

void view_level_repair(entity_tag view) {
    if (rows_of(view, repair_slot_key(KEY_SLOT_DISPLAY_VALUES)) == 0) return;
    std::int32_t status = 0, a = 0, b = 0, level = 0;
    display_attrs_get_ref(&view, &status, &a, &b, &level);
    if (level == SHOWN_LEVEL) return;
    const std::int32_t shown = SHOWN_LEVEL;
    display_attrs_set_ref(&view, nullptr, &a, &b, &shown);
}

// The view's row in its group's view list goes, with the parallel words of group and view.
void view_group_unbind(entity_tag group, entity_tag view) {
    const attribute_key views = repair_slot_key(KEY_SLOT_GROUP_VIEWS);
    const attribute_key words = repair_slot_key(KEY_SLOT_GROUP_VIEW_WORDS);
    const std::int32_t rows = rows_of(group, views);
    for (std::int32_t row = rows; row >= 1; --row) {
        if (ref_at(group, views, row) != view) continue;
        attr_delete_ref_row_guarded(&group, &views, &row);
        if (rows_of(group, words) >= row) attr_delete_rows_raw(group, words, row, 1);
        if (rows_of(view, words) >= row) attr_delete_rows_raw(view, words, row, 1);
        return;
    }
}

// A free view that refers to an entity is named after it.
void view_name_from(entity_tag view, entity_tag referenced) {
    char name[ENTITY_NAME_READ_LIMIT + 1] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(referenced, name, &length, &found);
    std::string text(name, static_cast<std::size_t>(found != 0 ? std::max(length, 0) : 0));
    if (text.size() > NAME_STEM_LIMIT) text.resize(NAME_STEM_LIMIT);
    text += NAME_SUFFIX;
    std::int32_t created = 0;
    entity_name_set(view, text.data(), static_cast<std::int32_t>(text.size()), &created);
    put_first_int(view, repair_slot_key(KEY_SLOT_VIEW_FLAG), 1);
}

void view_binding_repair(entity_tag view) {
    const entity_tag group = class62_owner_of(view);
    entity_tag referenced = 0;
    std::int32_t found = 0;
    (void)entity_ref_attr_get_flag(&view, &referenced, &found);
    if (found == 0) referenced = 0;
    const std::int32_t mode = view_binding_get(view);
    if (mode != 0) {
        if ((mode == 1 && referenced == 0) || (mode != 1 && group == 0)) view_unlink_cleanup(view);
        return;
    }
    if (group != 0)
        view_group_unbind(group, view);
    else if (referenced != 0)
        view_name_from(view, referenced);
}

void view_repair(entity_tag view, bool reset) {
    view_status_repair(view);
    view_frame_repair(view);
    view_scales_repair(view);
    if (!reset) view_level_repair(view);
    view_binding_repair(view);
}

// The member's owner reference becomes the value (a member without one gets it).
void owner_ref_set(entity_tag member, entity_tag value) {
    const attribute_key owner = repair_slot_key(KEY_SLOT_OWNER);
    const attribute_key inverse = attribute_key_inverse(owner);
    const std::int32_t row = 1, one = 1;
    if (rows_of(member, owner) > 0) {
        attr_put_refs(&member, &owner, &inverse, &row, &one, &value);
        return;
    }
    std::int32_t first = 0;
    attr_append_refs(&member, &owner, &inverse, &one, &value, &first);
}

// ---- Detaching ----------------------------------------------------------------------------------

// A member of the entity's grouped list that loses what it was shown through: one with a back
// link is processed again, one a feature lists is the feature services', one shown in a single
// view is processed (a group with its kernel items) or, as another compound object, recoloured.
void member_detach(entity_tag member, entity_tag entity) {
    entity_tag back = 0, self = member;
    const std::int32_t backward = -1;
    (void)entity_link_follow(&back, &self, &backward);
    if (back != 0) {
        set_member_add(member);
        return;
    }
    const attribute_key features = repair_slot_key(KEY_SLOT_FEATURE_LINK);
    if (rows_of(member, features) > 0 && ref_at(member, features, 1) != 0) {
        feature_member_detach(member, entity);
        return;
    }
    if (entity_view_count(member) != 1) return;
    if (entity_class_code(&member) != CLASS_COMPOUND.value) {
        set_member_add(member);
    } else if (entity_subtype_code(&member) == COMPOUND_GROUP) {
        set_member_add(member);
        std::int32_t record = 0;
        visit_entity_list(
            &member, [](const std::uint32_t* item) { set_member_add(*item); }, &record);
    } else {
        const std::int32_t colour = DETACHED_MEMBER_COLOUR;
        (void)entity_property_set_a(&member, &colour);
    }
}

// The holders of the container that list the entity: view groups in their view table, member
// sets in their list, views through their root.
void holders_release(std::uint32_t container, entity_tag tag) {
    for (const entity_tag group : entities_of_class(container, VIEW_GROUP_CLASS))
        (void)view_ref_remove(&group, &tag);
    const auto value = static_cast<std::int32_t>(tag);
    for (const entity_tag set : entities_of_class(container, CLASS_MEMBER_GROUP.value))
        (void)entity_list_remove_value(&set, &value);
    const attribute_key root = repair_slot_key(KEY_SLOT_VIEW_ROOT);
    for (const entity_tag view : entities_of_class(container, CLASS_VIEW.value)) {
        if (is_proxy_handle(view) != 0 || rows_of(view, root) <= 0) continue;
        if (ref_at(view, root, 1) != tag) continue;
        const std::int32_t row = 1;
        attr_delete_ref_row_guarded(&view, &root, &row);
    }
}

// The view table of the container's view-table group is stored again with the container current.
void view_table_refresh(std::uint32_t container) {
    const std::uint32_t previous = current_container();
    set_current_container_quiet(container);
    const bool finished = guard_cleanup([&] {
        entity_tag group = 0;
        class_iter_next_subtype(container, VIEW_GROUP_CLASS, VIEW_TABLE_SUBTYPE, &group);
        if (group != 0) (void)view_table_store(&group);
    });
    set_current_container_quiet(previous);
    if (!finished) error_reraise();
}

// Deletes the holder's counted-reference rows that refer to the entity; answers how many.
std::int32_t entity_refs_drop_one(entity_tag holder, entity_tag tag) {
    const bool placing_proxy = is_proxy_handle(holder) != 0 && is_instance_handle(holder) == 0;
    const attribute_key group_views = repair_slot_key(KEY_SLOT_GROUP_VIEWS);
    const attribute_key group_words = repair_slot_key(KEY_SLOT_GROUP_VIEW_WORDS);
    std::vector<attribute_key> keys;
    const std::int32_t nodes = entity_attr_node_count(&holder);
    for (std::int32_t index = 1; index <= nodes; ++index) {
        const attribute_key key = entity_attr_key_at(&holder, &index);
        if (!attribute_key_is_plain_reference(key) ||
            attribute_key_inverse_mode(key) != INVERSE_MODE_COUNTED)
            continue;
        if (key == PLACED_HOLDER_KEY && placing_proxy) continue;
        keys.push_back(key);
    }
    std::int32_t dropped = 0;
    for (const attribute_key key : keys) {
        for (std::int32_t row = rows_of(holder, key); row >= 1; --row) {
            if (ref_at(holder, key, row) != tag) continue;
            attr_delete_ref_row_keep(&holder, &key, &row);
            if (key == group_views && rows_of(holder, group_words) >= row)
                attr_delete_rows_raw(holder, group_words, row, 1);
            ++dropped;
        }
    }
    return dropped;
}

}  // namespace

void view_scales_get(entity_tag view, double scales_out[2]) {
    const attribute_key key = VIEW_SCALES;
    scales_out[0] = scales_out[1] = 1.0;
    if (rows_of(view, key) == 0) return;
    const std::int32_t row = 1, one = 1;
    attr_get_double_rows(&view, &key, &row, &one, scales_out);
}

void view_scales_set(entity_tag view, const double scales[2]) {
    const attribute_key key = VIEW_SCALES;
    const std::int32_t row = 1, one = 1;
    if (rows_of(view, key) == 0) {
        std::int32_t first = 0;
        attr_append_doubles(&view, &key, &one, scales, &first);
        return;
    }
    attr_put_double_rows(&view, &key, &row, &one, scales);
}

// ---- Members of a list --------------------------------------------------------------------------

void list_members_ref_set(entity_tag tag, entity_tag value) {
    for (std::int32_t member_row = entity_list_count_d(&tag); member_row >= 1; --member_row) {
        const entity_tag member = ref_at(tag, repair_slot_key(KEY_SLOT_GROUPED), member_row);
        if (member != 0) owner_ref_set(member, value);
    }
}

void list_members_ref_set_where(entity_tag tag, entity_tag value) {
    const attribute_key members = access_keys::MEMBERS;
    for (std::int32_t member_row = rows_of(tag, members); member_row >= 1; --member_row) {
        entity_tag member = 0;
        (void)entity_list_get_b(&tag, &member_row, &member);
        if (member != 0 && entity_property_get_c(&member) == 1) owner_ref_set(member, value);
    }
}

// ---- The repair pass ----------------------------------------------------------------------------

void view_unlink_cleanup(entity_tag view) {
    for (const std::int32_t slot : {KEY_SLOT_VIEW_FLAG, KEY_SLOT_DISPLAY_VALUES}) {
        const attribute_key key = repair_slot_key(slot);
        if (rows_of(view, key) > 0) (void)attr_remove(&view, &key);
    }
    char name[ENTITY_NAME_READ_LIMIT + 1] = {};
    std::int32_t length = 0, found = 0;
    entity_name_get(view, name, &length, &found);
    if (found == 0 || length <= 0) return;
    char* mark =
        static_cast<char*>(std::memchr(name, UNLINKED_MARK, static_cast<std::size_t>(length)));
    if (mark == nullptr) return;
    *mark = UNLINKED_NAME_START;
    std::int32_t created = 0;
    entity_name_set(view, name, length, &created);
}

void view_repair_pass(std::int32_t reset) {
    const std::uint32_t container = current_second();
    if (container == 0)
        report_error_code(__FILE__, __LINE__, ACCESS_NO_CONTAINER, "no second current container");
    const attribute_key setup = repair_slot_key(KEY_SLOT_VIEW_SETUP);
    for (const entity_tag view : entities_of_class(container, CLASS_VIEW.value)) {
        if (is_proxy_handle(view) != 0) continue;
        if (rows_of(view, setup) > 0)
            view_repair(view, reset != 0);
        else if (entity_attr_node_count(&view) == 0 && set_member_find(view) == 0)
            set_member_add(view);
    }
}

void view_repair_pass_ref(const std::int32_t* flag) {
    view_repair_pass(*flag == 1 ? 1 : 0);
}

// ---- Detaching an entity ------------------------------------------------------------------------

void entity_detach_from_views(entity_tag tag) {
    set_member_add(tag);
    const std::uint32_t container = entity_container_id(tag);
    holders_release(container, tag);
    const attribute_key grouped = repair_slot_key(KEY_SLOT_GROUPED);
    std::vector<entity_tag> members;
    for (std::int32_t row = 1, rows = entity_list_count_d(&tag); row <= rows; ++row)
        members.push_back(ref_at(tag, grouped, row));
    for (const entity_tag member : members)
        if (member != 0) member_detach(member, tag);
    const std::int32_t every_sense = 0;
    (void)range_view_clear_ref(&tag, &every_sense);
    view_table_refresh(container);
    entity_refs_drop(tag);
}

void entity_detach_and_process(entity_tag tag) {
    set_begin_1();
    entity_detach_from_views(tag);
    pending_entities_process(PENDING_MODE_DISPLAYED, PENDING_SUBMODE_EMPTY_TABLE);
}

void entity_refs_drop(entity_tag tag) {
    std::int32_t left = entity_ref_count(&tag);
    if (left <= 0) return;
    // Every entity of the container in container order, then its occurrences.
    entity_tag holder = 0;
    (void)container_first_entity(entity_container_id(tag), &holder);
    for (; holder != 0 && left > 0; (void)entity_next_any(&holder))
        if (holder != tag) left -= entity_refs_drop_one(holder, tag);
}
