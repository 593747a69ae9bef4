// Relinking a rebuilt result: the new entities of a node's result take the link records of the
// links that named the old entities they replace, matched by the old entities beside them, so
// that the links go on naming the same topology.
#include <algorithm>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/links.h"
#include "model/nodes/node_predicates.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/rebuild_entries.h"
#include "objdb/object_lists.h"
#include "runtime/heap.h"

namespace {

// The byte of the node's flags word after the mark byte.
constexpr std::uint32_t RELINK_UNMATCHED_SHIFT = 8;
constexpr std::uint32_t RELINK_UNMATCHED_MASK = 0xFFu << RELINK_UNMATCHED_SHIFT;

using relink_links = std::vector<persistent_object*>;

void relink_unmatched_set(persistent_object* node, std::uint8_t value) {
    const std::uint32_t flags = object_word(node, MODEL_NODE_FLAGS) & ~RELINK_UNMATCHED_MASK;
    object_word_set(node, MODEL_NODE_FLAGS,
                    flags | (static_cast<std::uint32_t>(value) << RELINK_UNMATCHED_SHIFT));
}

std::vector<kernel_tag> relink_list_words(std::int32_t list) {
    std::vector<kernel_tag> words;
    if (list == 0) return words;
    std::int32_t length = 0;
    (void)kernel_list_length_checked(list, &length);
    words.resize(static_cast<std::size_t>(length));
    if (length > 0) (void)kernel_list_ints_get_checked(list, 1, length, words.data());
    return words;
}

// The links the entity's link records name.
relink_links relink_links_of(kernel_tag entity) {
    persistent_object** array = nullptr;
    std::int32_t count = 0;
    node_links_all(entity, &array, &count);
    relink_links links(array, array + count);
    mem_free(array);
    return links;
}

// The (end node, slot) of a link's first end.
struct RelinkEnd {
    std::int32_t node;
    std::int32_t slot;
};
RelinkEnd relink_first_end(const persistent_object* link) {
    std::int32_t end[3] = {};
    link_first_end_get(link, end);
    return {end[0], end[1]};
}

// The first link of the list whose two ends are the two given ends (in either order); it is
// taken out of the list. Null when none.
persistent_object* relink_take_between(relink_links* from, RelinkEnd first, RelinkEnd second) {
    const std::int32_t key[4] = {first.node, second.node, first.slot, second.slot};
    for (auto it = from->begin(); it != from->end(); ++it)
        if (link_record_matches(*it, key) != 0) {
            persistent_object* found = *it;
            from->erase(it);
            return found;
        }
    return nullptr;
}

// The first link of the list with an end equal to the end; taken out of the list. Null when none.
persistent_object* relink_take_at(relink_links* from, RelinkEnd end) {
    for (auto it = from->begin(); it != from->end(); ++it) {
        const std::int32_t a[2] = {end.node, end.slot};
        const bool first = link_pair_equals(*it, a) != 0;
        const bool second =
            link_is_two_ended(*it) &&
            static_cast<std::int32_t>(object_word(*it, LINK_END_NODE_B)) == end.node &&
            static_cast<std::int32_t>(object_word(*it, LINK_TWO_SLOT_B)) == end.slot;
        if (first || second) {
            persistent_object* found = *it;
            from->erase(it);
            return found;
        }
    }
    return nullptr;
}

// The owner link the owner tag names taken out of the list; null when it names none or the link
// is not in the list.
persistent_object* relink_take_owner(relink_links* from, kernel_tag owner) {
    persistent_object* link = owner == 0 ? nullptr : node_owner_lookup(owner);
    if (link == nullptr) return nullptr;
    for (auto it = from->begin(); it != from->end(); ++it)
        if (*it == link) {
            from->erase(it);
            return link;
        }
    return nullptr;
}

struct RelinkDeferred {
    kernel_tag entity;
    std::vector<kernel_tag> old;  // the old neighbours that are present
    std::size_t index;            // position in the lists, from 0
};

}  // namespace

void entity_link_record_set(persistent_object* link, persistent_object* node, kernel_tag entity) {
    // A new entity may carry the record its source had through the kernel operation; the link
    // it takes here replaces it.
    std::int32_t first[3] = {};
    node_link_first_get(entity, first);
    if (first[0] != 0) node_link_attribute_drop(entity);
    node_link_attribute_set(entity, node, static_cast<std::int32_t>(object_to_handle(link)), 0);
}

std::uint8_t node_unmatched_flag_get(const persistent_object* node) {
    return static_cast<std::uint8_t>(
        (object_word(node, MODEL_NODE_FLAGS) & RELINK_UNMATCHED_MASK) >> RELINK_UNMATCHED_SHIFT);
}

void result_entities_relink(persistent_object* node, persistent_object* links, std::int32_t a,
                            std::int32_t b, std::int32_t c, std::int32_t d) {
    relink_unmatched_set(node, 0);
    const kernel_tag identity = static_cast<kernel_tag>(object_word(node, MODEL_NODE_IDENTITY_TAG));
    relink_links waiting;  // W: the node's links not yet given
    for (std::int32_t k = 0; object_list_at(links, k) != nullptr; ++k)
        waiting.push_back(object_list_at(links, k));
    const std::vector<kernel_tag> entities = relink_list_words(a);
    if (d == 1) {
        if (entities.empty() || waiting.empty()) return;
        message_format_emit("single new entity %d takes the first link", entities[0]);
        kernel_ignore_errors(KERNEL_CANNOT_ATTACH);
        (void)kernel_wrapper_203(identity, entities[0]);
        entity_link_record_set(waiting.front(), node, entities[0]);
        return;
    }
    const std::vector<kernel_tag> neighbours = relink_list_words(b);
    const std::vector<kernel_tag> owners = relink_list_words(c);
    const std::size_t count = std::min({static_cast<std::size_t>(d < 0 ? 0 : d), entities.size(),
                                        neighbours.size()});
    relink_links given;  // M: the links given in this pass
    std::vector<RelinkDeferred> deferred;
    for (std::size_t i = 0; i < count; ++i) {
        const kernel_tag entity = entities[i];
        kernel_ignore_errors(KERNEL_CANNOT_ATTACH);
        if (kernel_wrapper_203(identity, entity) == KERNEL_CANNOT_ATTACH) continue;
        const std::vector<kernel_tag> pair = relink_list_words(neighbours[i]);
        const kernel_tag p = pair.size() > 0 ? pair[0] : 0, q = pair.size() > 1 ? pair[1] : 0;
        RelinkDeferred later{entity, {}, i};
        if (p != 0) later.old.push_back(p);
        if (q != 0) later.old.push_back(q);
        persistent_object* found = nullptr;
        if (p != 0 && q != 0) {
            for (persistent_object* from_p : relink_links_of(p)) {
                for (persistent_object* from_q : relink_links_of(q)) {
                    const RelinkEnd first = relink_first_end(from_p), second = relink_first_end(from_q);
                    found = relink_take_between(&waiting, first, second);
                    if (found == nullptr) found = relink_take_between(&given, first, second);
                    if (found != nullptr) break;
                }
                if (found != nullptr) break;
            }
        } else if (p != 0 || q != 0) {
            message_format_emit("new entity %d matched on one side only, beside %d", entity, q);
            relink_unmatched_set(node, 1);
            deferred.push_back(later);
            continue;
        } else if (i < owners.size()) {
            found = relink_take_owner(&waiting, owners[i]);
        }
        if (found == nullptr) {
            deferred.push_back(later);
            continue;
        }
        entity_link_record_set(found, node, entity);
        given.push_back(found);
    }
    waiting.insert(waiting.end(), given.begin(), given.end());

    // Second pass: a link with an end at one of the old neighbours, first among those not yet
    // given here, then among those given in this pass; else the owner's.
    relink_links again;  // R
    for (const RelinkDeferred& later : deferred) {
        persistent_object* found = nullptr;
        for (const kernel_tag old : later.old) {
            for (persistent_object* link : relink_links_of(old)) {
                const RelinkEnd end = relink_first_end(link);
                found = relink_take_at(&waiting, end);
                if (found != nullptr) {
                    again.push_back(found);
                    break;
                }
                for (persistent_object* held : again) {
                    relink_links one = {held};
                    if (relink_take_at(&one, end) != nullptr) {
                        found = held;
                        break;
                    }
                }
                if (found != nullptr) break;
            }
            if (found != nullptr) break;
        }
        if (found == nullptr && later.index < owners.size())
            found = node_owner_lookup(owners[later.index]);
        if (found != nullptr) entity_link_record_set(found, node, later.entity);
    }
}
