// Members of entities that a feature lists: when such a member is detached from the views, the
// feature services keep it, attached to the node of the feature that lists it, so that the
// feature's next rebuild still finds it.
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "services/features/features.h"
#include "services/objstore/objstore_object.h"

void feature_member_detach(std::uint32_t member, std::uint32_t /*entity*/) {
    // The first reference of the member's feature link names the feature's entity: the node
    // that owns it, or else the node that stands for it.
    const attribute_key features = attribute_key_of_slot(KEY_SLOT_FEATURE_LINK);
    const std::int32_t first = 1;
    entity_tag feature = 0;
    attr_get_ref(&member, &features, &first, &feature);
    if (feature == 0) return;
    persistent_object* node = node_from_entity_chain(feature);
    if (node == nullptr) node = node_from_entity(feature);
    if (node == nullptr) return;
    entity_attachment_apply(ATTACHMENT_ATTACH, member, object_to_handle(node));
}
