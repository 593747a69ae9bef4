// The users of link objects: the feature nodes listed among a link's referrers, and whether a
// node's links are in use by entity-list features or by anyone besides the node itself.
#include <initializer_list>

#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "objdb/startup.h"

namespace {

// The words of a model item or node that name its use lists.
constexpr std::int32_t USE_WORD_8 = 8;
constexpr std::int32_t USE_WORD_9 = 9;
constexpr std::int32_t USE_WORD_10 = 10;
constexpr std::int32_t USE_WORD_11 = 11;
constexpr std::int32_t USE_WORD_12 = 12;
constexpr std::int32_t USE_WORD_13 = 13;

// The list of the link's users: its referrers.
persistent_object* users_of(const persistent_object* link) {
    if (link == nullptr) return nullptr;
    if (link_is_two_ended(link)) return object_at(object_word(link, LINK_TWO_REFERRERS));
    if (class_is_a(link->class_id, link_one_ended_class()) != 0)
        return object_at(object_word(link, LINK_ONE_REFERRERS));
    return nullptr;
}

// Whether a link of the node's list in the word is used by an entity-list feature.
bool list_used_by_feature(persistent_object* node, std::int32_t word) {
    persistent_object* head = object_at(object_word(node, word));
    for (std::int32_t k = 0; persistent_object* link = object_list_at(head, k); ++k)
        if (link_user_feature_test(LINK_USERS_ENTITY_LIST_FEATURES, link, node)) return true;
    return false;
}

bool word_set(const persistent_object* object, std::int32_t word) {
    return object_word(object, word) != 0;
}

// The object has users besides the node: one of the plain use words is set, or the exception
// word is and the node is not the link's only matching user.
bool other_users(persistent_object* object, persistent_object* node,
                 std::initializer_list<std::int32_t> words, std::int32_t exception) {
    if (object == nullptr || model_object_handle_checked(object) == 0) return false;
    for (const std::int32_t word : words)
        if (word_set(object, word)) return true;
    return word_set(object, exception) &&
           !link_user_feature_test(LINK_USERS_THE_NODE, object, node);
}

}  // namespace

bool link_user_feature_test(std::int32_t mode, persistent_object* link, persistent_object* node) {
    persistent_object* users = users_of(link);
    for (std::int32_t k = 0; persistent_object* user = object_list_at(users, k); ++k) {
        const bool is_node = node != nullptr && user == node;
        if (node_is_entity_list_feature(user) != 0) {
            if (mode == LINK_USERS_ENTITY_LIST_FEATURES || is_node) return true;
        } else if (mode == LINK_USERS_THE_NODE && is_node) {
            return true;
        }
    }
    return false;
}

bool node_links_used_by_entity_list_feature(persistent_object* node, std::int32_t* status) {
    if (node == nullptr) return false;
    if (list_used_by_feature(node, MODEL_NODE_CHILDREN)) {
        *status = LINK_USED_BY_FEATURE;
        return true;
    }
    if (list_used_by_feature(node, MODEL_NODE_TWO_ENDED)) {
        *status = LINK_ENDING_USED_BY_FEATURE;
        return true;
    }
    return false;
}

bool node_has_other_users_a(persistent_object* object, persistent_object* node) {
    return other_users(object, node, {USE_WORD_8, USE_WORD_9, USE_WORD_10, USE_WORD_12},
                       USE_WORD_11);
}

bool node_has_other_users_b(persistent_object* object, persistent_object* node) {
    return other_users(object, node, {USE_WORD_9, USE_WORD_10, USE_WORD_11, USE_WORD_13},
                       USE_WORD_12);
}
