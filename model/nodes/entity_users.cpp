// The model nodes that use an entity of the entity database: the nodes attached to a curve, or to
// the members of a list entity, that pass the test of a use kind, found at once or collected into
// a kernel integer list of their handles, and the entity nodes of those users.
#include "model/nodes/nodes.h"

#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/entity_nodes.h"
#include "model/nodes/nodes_inner.h"
#include "model/rebuild/rebuild.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"

namespace {

// The kinds each test counts for (bit k for use kind k).
constexpr std::uint32_t kinds_bits(std::initializer_list<std::int32_t> kinds) {
    std::uint32_t bits = 0;
    // Kinds 1, 2 and 4 give 2 | 4 | 16 = 22.
    for (const std::int32_t kind : kinds) bits |= 1u << kind;
    return bits;
}
constexpr std::uint32_t SOLID_FEATURE_KINDS = kinds_bits({1, 2, 4});
constexpr std::uint32_t ENTITY_LIST_KINDS = kinds_bits({1, 3, 4});
constexpr std::uint32_t PATTERN_KINDS = kinds_bits({1, 5});
constexpr std::uint32_t APPLICATION_KINDS = kinds_bits({1, 6});

// The range test guards the shift, which is undefined for a negative count or one of 32 and more.
// With PATTERN_KINDS = 2 | 32 = 34, kind 5 tests bit 32 and counts, while kind 2 tests bit 4 and
// does not.
bool counts_for(std::uint32_t kinds, std::int32_t use_kind) {
    return use_kind >= 0 && use_kind < 32 && (kinds & (1u << use_kind)) != 0;
}

// The first type counts whatever the use kind, even one outside the bit range. Each later test
// runs only if its mask holds the kind: kind 1 tries all of them, kind 4 the solid and list
// features, kind 5 the pattern text alone.
bool node_is_user(const persistent_object* node, std::int32_t use_kind) {
    const char* type = node_type_name_get(node);
    if (fixed_text_is(type, type_name_t2)) return true;
    if (counts_for(SOLID_FEATURE_KINDS, use_kind) && node_is_solid_feature(node) != 0) return true;
    if (counts_for(ENTITY_LIST_KINDS, use_kind) && node_is_entity_list_feature(node) != 0)
        return true;
    if (counts_for(PATTERN_KINDS, use_kind) && fixed_text_within(type, type_text_pattern))
        return true;
    return counts_for(APPLICATION_KINDS, use_kind) &&
           class_prop_get(PROPERTY_APPLICATION, node) != 0;
}

// The model nodes attached to an entity, newest first; local_only keeps those of the current
// model (nodes of other models loaded beside it stay out).
std::vector<persistent_object*> attached_nodes(entity_tag entity, bool local_only = false) {
    const std::int32_t count = attachment_count(entity);
    std::vector<std::uint32_t> handles(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    if (count > 0) attachment_list(entity, count, 0, 0, handles.data(), nullptr, &total);
    std::vector<persistent_object*> nodes;
    for (const std::uint32_t handle : handles) {
        persistent_object* object = handle_lookup_or_null(handle);
        // Link objects keep their handles in the same attachment list, so the class test separates
        // nodes from links. A handle that finds no object is skipped before its class is read.
        if (object == nullptr || class_is_a(object->class_id, model_node_class()) == 0) continue;
        if (!local_only || object_model_get(object) == session_current_model_get())
            nodes.push_back(object);
    }
    return nodes;
}

// The link objects that refer to an entity hold an attachment of their handle on it: one-ended
// links are its links of the first kind, two-ended links those of the second.
std::vector<persistent_object*> attached_links(entity_tag entity, bool two_ended) {
    const std::int32_t count = attachment_count(entity);
    std::vector<std::uint32_t> handles(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    if (count > 0) attachment_list(entity, count, 0, 0, handles.data(), nullptr, &total);
    std::vector<persistent_object*> links;
    for (const std::uint32_t handle : handles) {
        persistent_object* object = handle_lookup_or_null(handle);
        if (object == nullptr || class_is_a(object->class_id, link_object_class()) == 0) continue;
        // A call returns links of one sort only; a caller that wants both has to ask twice.
        if (link_is_two_ended(object) == two_ended) links.push_back(object);
    }
    return links;
}

std::vector<entity_tag> list_members(entity_tag list) {
    return nodes_inner::list_entity_members(list);
}

// The users found so far: with a list, each handle appended once.
struct UserSink {
    bool collect;
    std::int32_t* list;
    // True when the search may stop (a user found, nothing to collect).
    bool take(persistent_object* node) {
        // Without collecting, the list is never touched, so the caller may pass a handle of 0.
        if (!collect) return true;
        const auto handle = static_cast<std::int32_t>(object_to_handle(node));
        std::int32_t position = 0, error = 0;
        const std::int32_t start = 1;
        kernel_entry_234(list, &handle, &start, &position, &error);
        if (error != 0) (void)check_kernel_status(&error);
        // A nonzero position means the handle is already in the list. The search covers the whole
        // kernel list, so handles left by an earlier call also count as duplicates.
        if (position != 0) return false;
        const std::int32_t at_end = 0, one = 1;
        kernel_entry_204(list, &at_end, &one, &handle, &error);
        if (error != 0) (void)check_kernel_status(&error);
        return false;
    }
};

std::int32_t kernel_list_length(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_entry_025(&list, &count, &error);
    if (error != 0) (void)check_kernel_status(&error);
    return count;
}

std::int32_t kernel_ints_list_create() {
    const std::int32_t kind = KERNEL_LIST_INTS;
    std::int32_t list = 0, error = 0;
    kernel_entry_060(&kind, &list, &error);
    if (error != 0) (void)check_kernel_status(&error);
    return list;
}

// The usable members of a list entity; none for another entity.
std::vector<entity_tag> usable_members(entity_tag entity) {
    std::vector<entity_tag> usable;
    if (entity_type(entity) != CLASS_ENTITY_LIST.value) return usable;
    for (const entity_tag member : list_members(entity))
        if (entity_is_curve_member(member) != 0) usable.push_back(member);
    return usable;
}

// The node appended to an object list once, or with its dependents.
void node_into_list(persistent_object* node, bool with_dependents, std::uint32_t* cell) {
    if (with_dependents)
        node_dependents_into_list(node, cell);
    else
        object_list_find_or_append(node, cell);
}

// The users of the use kind appended to an object list, each once (with its dependents when
// asked).
void users_into_list(entity_tag entity, std::int32_t use_kind, bool with_dependents,
                     std::uint32_t* cell) {
    // Starting from 0 makes the collector create a temporary kernel list, which this function owns
    // and deletes.
    std::int32_t users = 0;
    (void)entity_nodes_collect(use_kind, entity, true, &users);
    const std::int32_t count = users == 0 ? 0 : kernel_list_length(users);
    std::vector<persistent_object*> nodes(static_cast<std::size_t>(count));
    if (count > 0) kernel_list_read_objects(users, 1, count, nodes.data());
    for (persistent_object* node : nodes)
        if (node != nullptr) node_into_list(node, with_dependents, cell);
    // The test is on the handle and not on the count, because a list created for an entity without
    // users is empty but still has to be deleted.
    if (users != 0) {
        std::int32_t error = 0;
        kernel_delete_a(&users, &error);
    }
}

}  // namespace

std::vector<persistent_object*> nodes_inner::entity_links(std::uint32_t entity, bool two_ended) {
    return attached_links(entity, two_ended);
}

std::vector<persistent_object*> nodes_inner::entity_attached_nodes(std::uint32_t entity,
                                                                   bool local_only) {
    return attached_nodes(entity, local_only);
}

std::vector<std::uint32_t> nodes_inner::list_entity_members(std::uint32_t list) {
    std::int32_t rows = 0;
    (void)entity_list_count_f(&list, &rows);
    // Rows count from 1 and the vector from 0, so row 3 lands in members[2]. A negative count is
    // taken as 0, since the cast to an unsigned size would otherwise ask for a huge vector.
    std::vector<std::uint32_t> members(static_cast<std::size_t>(rows > 0 ? rows : 0));
    for (std::int32_t row = 1; row <= rows; ++row)
        (void)entity_list_get_b(&list, &row, &members[static_cast<std::size_t>(row - 1)]);
    return members;
}

// A list entity is searched through all its members, a curve member through itself, and anything
// else has no users. When collecting, a handle of 0 in the list is replaced by a new kernel list
// that the caller must delete, and a nonzero one is appended to.
std::uint8_t entity_nodes_collect(std::int32_t use_kind, entity_tag entity, bool collect,
                                  std::int32_t* list) {
    const bool is_list = entity_type(entity) == CLASS_ENTITY_LIST.value;
    std::vector<entity_tag> members;
    if (is_list)
        members = list_members(entity);
    else if (entity_is_curve_member(entity) != 0)
        members.push_back(entity);
    // Leaving before the list is created keeps a handle of 0 at 0, which callers read as nothing
    // to delete.
    if (members.empty()) return 0;
    if (collect && *list == 0) *list = kernel_ints_list_create();
    UserSink sink{collect, list};

    // These are the kinds in PATTERN_KINDS. Pattern nodes on the list entity itself go in ahead of
    // the members' users.
    if (is_list && (use_kind == 1 || use_kind == 5))
        for (persistent_object* node : attached_nodes(entity))
            if (fixed_text_within(node_type_name_get(node), type_text_pattern) && sink.take(node))
                return 1;
    for (const entity_tag member : members)
        for (persistent_object* node : attached_nodes(member))
            if (node_is_user(node, use_kind) && sink.take(node)) return 1;
    // When collecting, the answer tells whether the list holds anything, including handles that
    // were there before this call.
    return collect && kernel_list_length(*list) > 0 ? 1 : 0;
}

void entity_nodes_collect_by_address(const std::int32_t* use_code, const entity_tag* entity,
                                     const std::int32_t* /*flag*/, std::int32_t* list,
                                     std::int32_t* found) {
    // Codes 1 to 4 pass unchanged and all others become 5, so 0, 7 and -1 each search for kind 5.
    const std::int32_t kind = *use_code >= 1 && *use_code <= 4 ? *use_code : 5;
    *found = entity_nodes_collect(kind, *entity, true, list) != 0 ? 1 : 0;
}

// One-ended links are taken from the entity itself, two-ended ones from its usable members. A link
// shared by two members is kept once, and different links with the same end node still add that
// node once.
void entity_linked_nodes(entity_tag entity, std::uint32_t* cell) {
    std::vector<persistent_object*> links = attached_links(entity, false);
    for (const entity_tag member : usable_members(entity))
        for (persistent_object* link : attached_links(member, true))
            if (std::find(links.begin(), links.end(), link) == links.end()) links.push_back(link);
    for (const persistent_object* link : links)
        if (persistent_object* node = object_ref(link, LINK_END_NODE))
            object_list_find_or_append(node, cell);
}

std::uint8_t entity_has_links(entity_tag entity) {
    if (!attached_links(entity, false).empty()) return 1;
    const std::vector<entity_tag> members = usable_members(entity);
    // Only the first usable member is asked. If just the second one has a two-ended link, the
    // answer is 0, although entity_linked_nodes still lists that link's node.
    return !members.empty() && !attached_links(members.front(), true).empty() ? 1 : 0;
}
std::uint8_t entity_is_used(entity_tag entity) {
    return entity_has_links(entity) != 0 || entity_has_users(entity, 4) != 0 ? 1 : 0;
}
// This is not the negation of entity_is_used, which asks for kind 4 where this asks for kind 1. A
// curve without links whose one user passes only the pattern test is neither used nor unused.
std::uint8_t entity_is_unused(entity_tag entity) {
    return entity_has_links(entity) == 0 && entity_has_users(entity, 1) == 0 ? 1 : 0;
}

// The kind here is one below the use kind: 0 searches for use kind 1 and 3 for use kind 4. Kind 0
// also puts the linked nodes first, and a node that is both linked and a user appears once.
void entity_users_into_list(entity_tag entity, std::int32_t kind, std::uint32_t* cell) {
    if (kind == 0) entity_linked_nodes(entity, cell);
    users_into_list(entity, kind + 1, false, cell);
}

void entity_nodes_into_list(bool with_dependents, entity_tag entity, std::uint32_t* cell) {
    users_into_list(entity, 1, with_dependents, cell);
}

// Nodes come member by member, one-ended links before two-ended. A value of which that is neither
// constant takes both sorts, and only mode 1 brings the dependents along. An entity that is not a
// list adds nothing.
void entity_list_links_to_nodes(entity_tag list, std::int32_t mode, std::int32_t which,
                                std::uint32_t* cell) {
    for (const entity_tag member : usable_members(list)) {
        std::vector<persistent_object*> links;
        if (which != LINKS_TWO_ENDED_ONLY) links = attached_links(member, false);
        if (which != LINKS_ONE_ENDED_ONLY)
            for (persistent_object* link : attached_links(member, true)) links.push_back(link);
        for (const persistent_object* link : links)
            if (persistent_object* node = object_ref(link, LINK_END_NODE))
                node_into_list(node, mode == 1, cell);
    }
}

// The search stops at the first user and creates no kernel list, so there is nothing to delete.
std::uint8_t entity_has_users(entity_tag entity, std::int32_t use_kind) {
    std::int32_t none = 0;
    return entity_nodes_collect(use_kind, entity, false, &none);
}

void entity_nodes_attach(entity_tag entity) {
    entity_node_refresh(entity);
    std::int32_t users = 0;
    (void)entity_nodes_collect(4, entity, true, &users);
    if (users == 0) return;
    const std::int32_t count = kernel_list_length(users);
    std::vector<std::int32_t> handles(static_cast<std::size_t>(count));
    std::int32_t error = 0;
    const std::int32_t first = 1;
    // The handles are copied out before any node is attached, so the loop below does not depend on
    // the kernel list. The read is skipped for an empty list, which has no first item.
    if (count > 0) kernel_entry_123(&users, &first, &count, handles.data(), &error);
    for (const std::int32_t handle : handles)
        (void)entity_node_attach(static_cast<std::uint32_t>(handle), nullptr);
    kernel_delete_a(&users, &error);
}
