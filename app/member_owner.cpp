// The annotation a member belongs to: the member list of an annotation refers to its members
// with an inverse link, so each member reaches its annotation through that link.
#include "access/attr_rows_inner.h"
#include "access/accessor_table.h"
#include "app/cut_body.h"

void member_owner_get(entity_tag member, entity_tag* owner_out) {
    *owner_out = 0;
    if (member == 0) return;
    const std::vector<entity_tag> owners =
        refs_of(member, attribute_key_inverse(access_keys::MEMBERS));
    if (!owners.empty()) *owner_out = owners.front();
}
