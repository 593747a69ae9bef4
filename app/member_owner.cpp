// The annotation a member belongs to: the member list of an annotation refers to its members
// with an inverse link, so each member reaches its annotation through that link. A member is
// drawn by the curve its forward link reaches.
#include "access/access.h"
#include "access/accessor_table.h"
#include "app/cut_body.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"

void member_owner_get(entity_tag member, entity_tag* owner_out) {
    *owner_out = 0;
    if (member == 0) return;
    const attribute_key owners = attribute_key_inverse(access_keys::MEMBERS);
    if (attr_value_count(&member, &owners) == 0) return;
    const std::int32_t first = 1, one = 1;
    attr_get_ref_rows(&member, &owners, &first, &one, owner_out);
}

entity_tag member_curve_get(entity_tag member) {
    entity_tag curve = 0;
    const std::int32_t forward = 1;
    if (member != 0) (void)entity_link_follow(&member, &curve, &forward);
    return curve != 0 ? curve : member;
}
