// Collection of dependents: from a list of changed nodes, every node that depends on them,
// appended to the list while it is walked so that dependents of dependents are reached in turn.
// The collection follows groups, links, parameter nodes, the users of links, the parent lists
// of nested nodes, attachments, referrers, and the nodes that stand for other nodes.
#include "model/nodes/regeneration.h"

#include <memory>

#include "model/nodes/handle_nodes.h"
#include "model/nodes/nodes.h"
#include "objdb/node_accessors.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "runtime/heap.h"
#include "services/features/regeneration_services.h"

namespace {
// The objects of the list a collection walks, indexed while it walks: appending an object unseen
// is then a look-up rather than a walk of the whole list, which would make a long collection
// grow with the square of its length. A collection inside another indexes its own list and puts
// the outer one back when it ends, also when an error unwinds through it.
struct WalkIndex {
    const std::uint32_t* cell = nullptr;
    key_set* members = nullptr;
};
constinit WalkIndex walk_index;

class WalkIndexScope {
public:
    explicit WalkIndexScope(std::uint32_t* cell) : saved_(walk_index) {
        walk_index = {cell, key_set_create()};
        node_list_each(cell, [](persistent_object* object) {
            if (object != nullptr) key_set_add(walk_index.members, object_id(object));
        });
    }
    ~WalkIndexScope() {
        key_set_free(walk_index.members);
        walk_index = saved_;
    }
    WalkIndexScope(const WalkIndexScope&) = delete;
    WalkIndexScope& operator=(const WalkIndexScope&) = delete;

private:
    WalkIndex saved_;
};
}  // namespace

void dependents_append_unseen(persistent_object* object, std::uint32_t* cell) {
    if (object == nullptr) return;
    if (cell != walk_index.cell) {
        object_list_find_or_append(object, cell);
        return;
    }
    if (key_set_contains(walk_index.members, object_id(object)) != 0) return;
    key_set_add(walk_index.members, object_id(object));
    object_list_append(object, cell);
}

static std::int32_t dependent_order_key(const persistent_object* object) {
    return static_cast<std::int32_t>(object_word(object, NODE_ORDER_KEY));
}

void collect_dependents_of_group(persistent_object* node, std::uint32_t* cell) {
    persistent_object* owner = object_at(object_word(node, NODE_GROUP_OWNER));
    if (owner == nullptr) return;
    std::int32_t count = 0;
    persistent_object** related = nullptr;
    object_related_list(owner, &count, &related);
    // Appended once each: a node in its own group owner's related set would otherwise be
    // appended again at each of its visits, and the list would grow without end.
    for (std::int32_t k = 0; k < count; ++k)
        if (dependent_order_key(related[k]) >= dependent_order_key(node))
            dependents_append_unseen(related[k], cell);
    mem_free(related);
}

void collect_dependents_listed(persistent_object* node, std::uint32_t* cell) {
    const std::uint32_t listed = object_word(node, MODEL_NODE_PARENTS);
    node_list_each(&listed,
                   [&](persistent_object* object) { dependents_append_unseen(object, cell); });
}

// The group heads whose groups' dependents are being collected.
static std::uint32_t dependents_visiting_list = 0;

static bool object_list_holds(std::uint32_t cell, persistent_object* object) {
    persistent_object* element = nullptr;
    object_list_find(nullptr, object, object_at(cell), &element);
    return element != nullptr;
}

static void collect_dependents_of_t4_source(persistent_object* node, std::uint32_t* cell,
                                            std::int32_t* status) {
    *status = 0;
    std::int32_t is_head = 0;
    node_is_t4_mode2(&node, &is_head);
    if (is_head == 0 || object_list_holds(dependents_visiting_list, node)) return;
    persistent_object* source = nullptr;
    node_definition_group_get(node, &source);
    if (source == nullptr) return;
    std::int32_t count = 0;
    object_group_members(source, &count, nullptr);
    if (count <= 0) return;
    object_list_append(node, &dependents_visiting_list);
    persistent_object** members = nullptr;
    object_group_members(source, &count, &members);
    std::uint32_t collected = 0;
    for (std::int32_t k = 0; k < count; ++k) object_list_append(members[k], &collected);
    collect_dependents_into_set(&collected, status);
    if (*status == 0)
        node_list_each(&collected, [&](persistent_object* found) {
            for (std::int32_t k = 0; k < count; ++k)
                if (members[k] == found) return;
            dependents_append_unseen(found, cell);
        });
    mem_free(members);
    object_list_delete_all(&collected);
    object_list_find_remove(nullptr, node, &dependents_visiting_list);
}

void collect_dependents_guarded(persistent_object* node, std::uint32_t* cell,
                                std::int32_t* status) {
    const bool finished = guard_jump([&] { collect_dependents_of_t4_source(node, cell, status); });
    if (!finished) {
        object_list_delete_all(&dependents_visiting_list);
        error_reraise();
    }
    if (*status != 0) object_list_delete_all(&dependents_visiting_list);
}

// The class of the node's definition is the class of the name (0 while no module defined it).
static bool definition_class_is(const persistent_object* node, const char* name) {
    const persistent_object* definition = object_ref(node, NODE_DEFINITION);
    const class_id cls = class_by_name(name);
    return definition != nullptr && cls != CLASS_NONE && definition->class_id == cls;
}

namespace {
// One collection: the list it extends, the nodes it added in the place of others, its status.
struct Collection {
    std::uint32_t* cell;
    key_set* stood_for;
    std::int32_t* status;
    // A node that another stands for joins the list once.
    void add_stood_for(persistent_object* object) const {
        if (object == nullptr || key_set_contains(stood_for, object_id(object)) != 0) return;
        key_set_add(stood_for, object_id(object));
        dependents_append_unseen(object, cell);
    }
};
}  // namespace

// A node placed relative to another: a placed instance brings the dependents of the group its
// reference heads, and the users of its links and its reference's; a placement by values brings
// its source; then what its instances bring.
static void collect_dependents_of_placing(persistent_object* node, const Collection& run) {
    if (definition_class_is(node, "module_class_08")) {
        if (persistent_object* reference = object_ref(node, MODEL_NODE_REFERENCE)) {
            collect_dependents_guarded(reference, run.cell, run.status);
            if (*run.status != 0) return;
        }
        collect_dependents_of_links(node, run.cell);
        collect_dependents_of_reference(node, run.cell);
    }
    if (definition_class_is(node, "placement_values_def_3")) {
        persistent_object* source = nullptr;
        placement_values_source_get(node, &source, run.status);
        if (*run.status != 0) return;
        run.add_stood_for(source);
    }
    const std::uint32_t instances = object_word(node, MODEL_NODE_INSTANCES);
    node_list_each(&instances, [&](persistent_object* object) {
        if (object == nullptr) return;
        collect_dependents_of_group(object, run.cell);
        collect_dependents_of_links(object, run.cell);
        collect_dependents_of_parameters(object, run.cell);
        collect_dependents_of_link_users(object, run.cell);
        collect_dependents_listed(object, run.cell);
        collect_dependents_by_type(object, run.cell);
    });
}

void collect_dependents_into_set(std::uint32_t* cell, std::int32_t* status) {
    *status = 0;
    const WalkIndexScope indexed(cell);
    // The set goes with the collection also when an error unwinds through it.
    const std::unique_ptr<key_set, void (*)(key_set*)> stood_for(key_set_create(), key_set_free);
    const Collection run{cell, stood_for.get(), status};
    persistent_object* head = object_at(*cell);
    persistent_object* element =
        head == nullptr ? nullptr : object_at(object_word(head, LIST_HEAD_FIRST));
    while (element != nullptr) {
        persistent_object* node = object_at(object_word(element, LIST_ELEMENT_PAYLOAD));
        collect_dependents_of_group(node, cell);
        if (node_is_referenced_node_kind(node) != 0) {
            // The node gives its place to the node it stands for.
            run.add_stood_for(
                object_ref(object_ref(node, NODE_DEFINITION), REFERENCED_NODE_TARGET));
            persistent_object* next = object_at(object_word(element, LIST_ELEMENT_NEXT));
            (void)object_list_unlink(element, cell);
            element = next;
            continue;
        }
        if (fixed_text_within(node_type_name_get(node), type_text_n)) {
            collect_dependents_of_placing(node, run);
        } else {
            collect_dependents_guarded(node, cell, status);
            if (*status == 0) {
                collect_dependents_of_links(node, cell);
                collect_dependents_of_parameters(node, cell);
                collect_dependents_of_link_users(node, cell);
                collect_dependents_listed(node, cell);
                collect_dependents_by_attachment(node, cell);
                collect_dependents_by_type(node, cell);
            }
        }
        if (*status != 0) break;
        collect_dependents_of_child_links(node, cell);
        element = object_at(object_word(element, LIST_ELEMENT_NEXT));
    }
}

void collect_dependents_except_identity(persistent_object* node, std::uint32_t* cell) {
    object_list_append(node, cell);
    collect_dependents_of_parameters(node, cell);
    collect_dependents_by_attachment(node, cell);
    object_list_find_remove(nullptr, node, cell);
    std::int32_t identity = 0;
    node_identity_resolve(node, &identity);
    // A node without an identity shares it with no other node: nothing is taken out then.
    if (identity == 0 || *cell == 0) return;
    object_list_remove_if(
        [](void* user, persistent_object* listed) -> std::int32_t {
            std::int32_t other = 0;
            node_identity_resolve(listed, &other);
            return other == *static_cast<std::int32_t*>(user) ? 1 : 0;
        },
        &identity, cell);
}
