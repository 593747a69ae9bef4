// Member links of the display's view objects, built on the view references and the member list.
#include "access/member_links.h"

#include "access/access.h"
#include "access/accessors.h"

namespace {
// Links between members and the entity that lists them, read and changed through tags held by the
// caller. A member is looked up by its tag as an integer value, and row 0 stands for not listed,
// so valid rows start at 1.
constexpr std::int32_t ALLOW_FREE_BINDING = 1;  // a view of a binding mode other than fixed moves
}

void member_link_states_get(const entity_tag* entity, const entity_tag* member, std::int32_t* a_out,
                            std::int32_t* b_out) {
    const auto value = static_cast<std::int32_t>(*member);
    std::int32_t row = 0;
    entity_list_find(entity, &value, &row);
    *a_out = row > 0 ? 1 : 0;
    *b_out = class60_ref_get(*member) != 0 ? 1 : 0;
}

void member_attach(const entity_tag* member, const entity_tag* owner) {
    // Skipped when the member is already rooted at this owner, so a repeated attach changes
    // nothing.
    if (class60_ref_get(*member) == *owner) return;
    (void)entity_class60_ref_check_a(*owner, *member, ALLOW_FREE_BINDING);
}

std::int32_t member_list_update(const entity_tag* entity, const entity_tag* member) {
    const auto value = static_cast<std::int32_t>(*member);
    std::int32_t row = 0;
    entity_list_find(entity, &value, &row);
    if (row == 0) {
        const double origin[3] = {};
        entity_row_add_reals(entity, member, origin);
        // The add gives back no row, so a second search finds where the member landed.
        entity_list_find(entity, &value, &row);
    }
    std::int32_t flag = 0;
    entity_row_for_value_get(entity, &value, &flag);
    return row;
}

void context_item_next(const entity_tag* item, const std::int32_t* kind, entity_tag* next_out) {
    entity_tag cursor = *item;
    // The walk advances a copy, which leaves the caller's item unchanged.
    class_iter_next_current_model(kind, &cursor);
    *next_out = cursor;
}
