// Steps of the display start-up (display_startup.h).
#include "graphics/display/display_startup.h"

#include <string>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/repair_rows.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_settings.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/counted.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"

namespace {

// Prepares what a model's display starts from: the current container, the display owner, list B
// and the title. Nested enters save the containers they replace on a small fixed stack, which the
// leaves unwind. display_lists_setup finds the owner and records it; the name check and the list
// sync read that owner later and do nothing while it is 0.
constexpr std::int32_t ENTER_DEPTH = 8;  // nested enters kept
constexpr std::int32_t OWNER_LIST_SHORT = 2;

struct StartupState {
    // Entries 0 to depth - 1 are the containers saved by enters not yet undone; depth is also the
    // next free index.
    std::uint32_t entered[ENTER_DEPTH] = {};
    std::int32_t depth = 0;
};
constinit StartupState startup;

// The title set when the second container has no class-62 entity: none, at scale 1.
constexpr view_title_record STORED_TITLE = {{}, 0, {1.0, 1.0}};

std::int32_t placed_model_found(entity_tag tag, void* user) {
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&tag, &type, &subtype);
    if (type != CLASS_PLACED_MODEL.value) return 0;
    *static_cast<entity_tag*>(user) = tag;
    // A result of 1 ends the walk, so the caller gets the first placed model.
    return 1;
}

}  // namespace

void second_container_enter() {
    if (startup.depth >= ENTER_DEPTH)
        report_error(__FILE__, __LINE__, "The second container is entered too deeply.");
    startup.entered[startup.depth++] = current_container();
    set_current_container_raw(current_second());
}
void second_container_leave() {
    if (startup.depth == 0) return;  // no enter to undo
    // The last one saved comes back first: entering from A and then again saves A and the second
    // container, and two leaves restore the second container, then A.
    set_current_container_raw(startup.entered[--startup.depth]);
}

std::int32_t display_owner_name_check() {
    const entity_tag owner = display_owner();
    if (owner == 0) return 0;
    std::int32_t found = 0;
    const std::string name = entity_name_text(owner, &found);
    // The last character compared, counted from 1: 1 + 5 - 1 = 5, so a name of four characters is
    // turned away here.
    const std::int32_t last = OWNER_NAME_FROM + OWNER_NAME_STRETCH - 1;
    if (found == 0 || static_cast<std::int32_t>(name.size()) < last) return 0;
    for (const char* pattern : OWNER_NAME_PATTERNS) {
        if (substr_compare(&OWNER_NAME_STRETCH, name.c_str(), &OWNER_NAME_FROM, pattern,
                           &OWNER_NAME_FROM) == 0)
            return 1;
    }
    return 0;
}

void display_lists_setup(const std::uint32_t* container) {
    const bool held = container_acquire(*container) == 0;
    entity_tag list_c = 0;
    display_list_c_find(&list_c);
    // Set even when list C is 0, so that no earlier owner stays behind.
    display_owner_set(list_c);
    // With 0 or 1 rows list C itself becomes list B; with 2 or more the other branch runs. Without
    // a list C, list B is left as it is.
    if (list_c == 0 || entity_list_count_b(&list_c) < OWNER_LIST_SHORT) {
        if (list_c != 0) display_settings_ref_b_set(&list_c);
    } else {
        entity_tag named = 0;
        display_named_attr_create(&named);
        display_settings_ref_b_set(&named);
        std::int32_t slot = 0, binding = 0;
        view_get_current(&slot);
        view_get_binding(&slot, &binding);
        // The binding word is an entity tag held as an int; 0 means the view has none, and no row
        // is added.
        const entity_tag bound = static_cast<entity_tag>(binding);
        const double placement[3] = {};
        if (bound != 0) entity_row_add_reals(&named, &bound, placement);
    }
    if (held) container_release(*container);
}

void display_title_refresh() {
    entity_tag placed = 0;
    const std::uint32_t second = current_second();
    if (second != 0) container_entities_walk(second, placed_model_found, &placed);
    if (placed != 0) {
        view_title_refresh(&placed);
        return;
    }
    view_title_set(&STORED_TITLE);
}

void display_empty_hook() {}

void display_owner_list_sync() {
    entity_tag active = 0;
    active_view_object_get(&active);
    const entity_tag owner = display_owner();
    if (active == 0 || owner == 0 || entity_exists(&owner) == 0) return;
    entity_tag list = 0;
    display_settings_list_find(&list);
    if (list == 0) return;
    const std::int32_t first_row = 1;
    entity_tag first = 0;
    entity_list_ref_at_get_b(&list, &first_row, &first);
    if (first != owner) return;
    // Cleared only after the checks above, so an owner that is not first keeps its rows. Going
    // from the last row down leaves the numbers of the remaining rows unchanged.
    for (std::int32_t row = entity_list_count_b(&owner); row > 0; --row)
        attr_delete_ref_row(&owner, &access_keys::ROW_REFS, &row);
    constexpr double NO_PLACEMENT[3] = {0.0, 0.0, 0.0};
    const std::int32_t rows = entity_list_count_b(&list);
    // Row 1 is the owner itself. A list of owner, a, owner, b gives the owner a and b, since row 3
    // is skipped.
    for (std::int32_t row = 2; row <= rows; ++row) {
        entity_tag member = 0;
        entity_list_ref_at_get_b(&list, &row, &member);
        if (member == 0 || member == owner) continue;
        entity_row_add_reals(&owner, &member, NO_PLACEMENT);
    }
}
