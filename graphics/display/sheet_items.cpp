// The items of a sheet's views, a sheet's stored values and the update callback of the view of a
// display settings record (sheet_items.h).
#include "graphics/display/sheet_items.h"

#include <algorithm>

#include "access/accessor_table.h"
#include "app/view_links.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/display.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/sheets.h"
#include "runtime/heap.h"

namespace {

// The filter of the items a view shows when its parameter attributes are re-read.
constexpr std::int32_t VIEW_LINKS_PARAMETERS = 464;
// Has to equal the length of sheet_settings::frame, which is read and zeroed by this count.
constexpr std::int32_t SHEET_FRAME_REALS = 9;
// The lowest value a sheet's size and its member flags may hold.
constexpr double SHEET_SIZE_MINIMUM = 0.0;
constexpr std::int32_t MEMBER_FLAG_MINIMUM = 0;

bool member_kind_has_items(std::int32_t kind) {
    return kind >= MEMBER_KIND_PRIMARY && kind <= MEMBER_KIND_FURTHER_B;
}

}  // namespace

bool first_row_reals(entity_tag tag, attribute_key key, std::int32_t count, double* out) {
    if (tag == 0 || attr_value_count(&tag, &key) == 0) return false;
    const std::int32_t row = 1, position = 1;
    attr_get_doubles(&tag, &key, &row, &position, &count, out);
    return true;
}

std::int32_t sheet_item_refresh(sheet_item_request request) {
    // The cut record is looked up only for a cut view; a section view is refreshed without one.
    const bool cut_with_annotation =
        request.kind == MEMBER_KIND_CUT && member_cut_record(request.entity) != 0;
    if (!cut_with_annotation && request.kind != MEMBER_KIND_SECTION) return 0;
    view_links_refresh(request.entity, VIEW_LINKS_PARAMETERS);
    return 1;
}

std::int32_t sheet_any_item_flag(sheet_flag_request request) {
    entity_tag* members = nullptr;
    const std::int32_t count = sheet_members_get({request.sheet, &members});
    std::int32_t found = 0;
    // Both loops stop through found instead of a return, so the array from sheet_members_get is
    // freed on each path.
    for (std::int32_t k = 0; k < count && found == 0; ++k) {
        const entity_tag member = members[k];
        if (member == 0 || !member_kind_has_items(member_kind_get(member))) continue;
        const std::int32_t links = view_link_count(member);
        for (std::int32_t position = 1; position <= links && found == 0; ++position)
            if (view_link_dirty(view_link_at(member, position)) != 0) found = 1;
    }
    mem_free(members);
    return found;
}

// Each group falls back on its own and adds at most 1 to defaulted, which therefore ends between 0
// and 3.
sheet_settings sheet_settings_load(entity_tag sheet) {
    sheet_settings settings{};
    double size[2] = {};
    // The size is taken whole or not at all: for stored values 50 and -1 the minimum is -1, so
    // both stay 0 and the group counts as defaulted.
    if (first_row_reals(sheet, access_keys::SHEET_SIZE, 2, size) &&
        std::min(size[0], size[1]) >= SHEET_SIZE_MINIMUM)
        std::copy(size, size + 2, settings.size);
    else
        ++settings.defaulted;
    if (!first_row_reals(sheet, access_keys::SHEET_FRAME, SHEET_FRAME_REALS, settings.frame)) {
        std::fill(settings.frame, settings.frame + SHEET_FRAME_REALS, 0.0);
        ++settings.defaulted;
    }
    entity_tag* members = nullptr;
    const std::int32_t count = sheet_members_get({sheet, &members});
    bool flags_defaulted = false;
    // One flag goes in per row, a 0 member included, so index k of flags matches row k + 1 of the
    // sheet's list. Stored flags 1, -2, -5 become 1, 0, 0 and raise defaulted once, not twice.
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t flag = sheet_member_flag(sheet, members[k]);
        if (flag < MEMBER_FLAG_MINIMUM) {
            flag = 0;
            flags_defaulted = true;
        }
        settings.flags.push_back(flag);
    }
    mem_free(members);
    if (flags_defaulted) ++settings.defaulted;
    return settings;
}

std::int32_t sheet_display_callback(std::int32_t record) {
    const auto settings = static_cast<entity_tag>(record);
    std::int32_t slot = 0;
    // The record is passed both as settings and as list, so its first view is sought in its own
    // list. Slot 0 then means that it lists no view or that its first view is bound to no slot.
    display_settings_slot_find(&settings, &settings, &slot);
    if (slot == 0 || graphics_enabled() == 0) return 0;
    view_refresh(slot);
    return 1;
}

void sheet_display_callback_install() {
    display_update_callback_set(DISPLAY_UPDATE_SHEET_SLOT, sheet_display_callback);
}
