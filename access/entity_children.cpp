// Children of compound members: a face or edge member of a compound entity holds the compound
// group it belongs to as its child, which is how the occurrence model asks whether a member may
// be shown under a group that does not hold its group.
#include "access/access.h"
#include "access/compound.h"

bool entity_is_child_holder(std::uint32_t tag) {
    return tag != 0 && class70_is_member_class(tag);
}

std::uint32_t entity_child_first(std::uint32_t tag) {
    return entity_is_child_holder(tag) ? member_group_get(tag) : 0;
}
