// Live identities of link ends and nodes, and the display numbers that entity labels show.
#include "model/nodes/end_identities.h"

#include "access/accessors.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "occurrence/occurrence.h"

namespace {

// Null passes through here, so callers can hand over a null link and need only test the resulting
// node.
persistent_object* first_end_node(persistent_object* link) {
    return link == nullptr ? nullptr : object_at(object_word(link, LINK_END_NODE));
}

}  // namespace

void link_first_end_identities(persistent_object* link, std::int32_t* count, std::int32_t** array) {
    *count = 0;
    *array = nullptr;
    persistent_object* node = first_end_node(link);
    if (node != nullptr) node_identity_array(node, count, array);
}

// Unlike link_first_end_identity_get_live, this does not ask node_is_live, so an end node that is
// not live can still answer a nonzero identity here. The node handle is the first of the three
// words that link_first_end_get fills.
std::int32_t link_first_end_identity_get(persistent_object* link) {
    if (link == nullptr) return 0;
    std::int32_t end[3] = {};
    link_first_end_get(link, end);
    persistent_object* node = object_at(static_cast<std::uint32_t>(end[0]));
    std::int32_t identity = 0;
    if (node != nullptr) node_identity_resolve(node, &identity);
    return identity;
}

void link_first_end_identity_get_live(persistent_object* link, std::int32_t* out) {
    node_identity_get_live(first_end_node(link), nullptr, nullptr, nullptr, nullptr, out);
}

void node_identity_get_live(persistent_object* node, const void*, const void*, const void*,
                            const void*, std::int32_t* out) {
    *out = 0;
    // The zero stored above stays the answer for a null or non-live node, which
    // entity_label_number reads as no identity.
    if (node != nullptr && node_is_live(node) != 0) node_identity_resolve(node, out);
}

std::int32_t entity_label_number(std::uint32_t entity) {
    persistent_object* node = node_from_entity_chain(entity);
    std::int32_t identity = 0;
    if (node != nullptr)
        node_identity_get_live(node, nullptr, nullptr, nullptr, nullptr, &identity);
    if (identity != 0) {
        std::uint32_t named = 0;
        (void)entity_of_kernel_tag(&identity, &named);
        // The lookup's return value is dropped, so named must start at 0: a nonzero value is the
        // only sign of success.
        if (named != 0) {
            const std::int32_t number = entity_property_get_d(&named);
            // Once an entity is named, its number is final: -1 gives 0, even if the entity's own
            // number is 7.
            return number == -1 ? 0 : number;
        }
    }
    // The entity's own number is returned unchanged, without the mapping of -1 to 0.
    return entity_property_get_d(&entity);
}
