// Resolution through occurrences. One entity of a placed model appears in every instance that
// places its model and again in every copy of those instances made for a definition use; callers
// holding one appearance need another (in another instance, in a use's copy tree, in the source
// tree) or every one of them. Here are those mappings and visits, and the small queries on
// definition uses that they rest on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

namespace {
// Two placements differ when an element differs by more than this.
constexpr double PLACEMENT_TOLERANCE = 1e-9;
// Trees are at most this deep; a deeper one is damaged.
constexpr std::int32_t RESOLUTION_DEPTH_LIMIT = 4096;
}  // namespace

using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::of_class;
using occurrence_engine::root_of;
// Null marks a tree root, whose owner is not an instance. The path walks below use this to know
// where to stop.
static persistent_object* parent_of(const persistent_object* instance) {
    persistent_object* owner = object_owner(instance);
    return is_instance(owner) ? owner : nullptr;
}
// This is the step that an instance adds to its path: same_path and instance_corresponding compare
// positions in two trees by these values.
static std::uint32_t placement_reference(const persistent_object* instance) {
    return object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE);
}
// The source of a copy instance; a copy without one is 650014.
static persistent_object* copy_source(persistent_object* copy) {
    persistent_object* source = object_at(object_word(copy, INSTANCE_WORD_SOURCE));
    if (source == nullptr)
        report_error_code(__FILE__, __LINE__, COPY_WITHOUT_SOURCE, "copy instance %u has no source",
                          object_handle_peek(copy));
    return source;
}
// Reduces a copy to the source it was made from and leaves other instances as they are, so that
// appearances from different uses can be compared by one common instance.
static persistent_object* own_tree_instance(persistent_object* instance) {
    return of_class(instance, instance_class_b()) ? copy_source(instance) : instance;
}

// ---- Definition uses ----------------------------------------------------------------------------

std::uint32_t use_definition_handle(std::uint32_t use) {
    if (use == 0) return 0;
    return handle_of(definition_use_definition(occurrence_object(use)));
}

// Passing null as the use starts the list, and null comes back at its end. A stub is refused
// because the link to the next use has to be read from the loaded object.
persistent_object* definition_use_next_object(persistent_object* definition,
                                              persistent_object* use) {
    if (definition == nullptr) report_error(__FILE__, __LINE__, "no definition to list uses of");
    if (use == nullptr) return object_at(object_word(definition, DEFINITION_WORD_FIRST_USE));
    if (object_is_stub(use) != 0)
        report_error(__FILE__, __LINE__, "use %u of a definition is not loaded",
                     object_handle_peek(use));
    return definition_use_next_link(use);
}

// A handle without an object counts as 0 here, whereas definition_use_next_object reports an error
// when it gets no definition.
std::int32_t definition_use_count(std::uint32_t definition) {
    persistent_object* object = occurrence_object(definition);
    if (object == nullptr) return 0;
    std::int32_t count = 0;
    for (persistent_object* use = definition_use_next_object(object, nullptr); use != nullptr;
         use = definition_use_next_object(object, use))
        ++count;
    return count;
}

// Handle form of the same walk: 0 asks for the first use and 0 is returned after the last.
std::uint32_t definition_use_next(std::uint32_t definition, std::uint32_t use) {
    return handle_of(definition_use_next_object(occurrence_object(definition),
                                                use == 0 ? nullptr : occurrence_object(use)));
}

// A copy proxy is first replaced by its owning instance. The root of that copy tree has the
// definition as its target, and the use sought is the one in the definition's list that holds this
// very root. Occurrences outside a copy tree give null.
persistent_object* occurrence_use_of_object(persistent_object* occurrence) {
    if (of_class(occurrence, light_copy_proxy_class()) ||
        of_class(occurrence, full_copy_proxy_class()))
        occurrence = object_owner(occurrence);
    if (!of_class(occurrence, instance_class_b())) return nullptr;
    persistent_object* root = root_of(occurrence);
    persistent_object* definition = occurrence_object(proxy_target_of_object(root));
    persistent_object* use = definition_use_next_object(definition, nullptr);
    if (use == nullptr)
        report_error(__FILE__, __LINE__, "definition of copy root %u has no use",
                     object_handle_peek(root));
    for (; use != nullptr; use = definition_use_next_object(definition, use))
        if (object_at(definition_use_copy_root(use)) == root) return use;
    report_error(__FILE__, __LINE__, "no use holds the copy root %u", object_handle_peek(root));
}
std::uint32_t occurrence_use(std::uint32_t copy_occurrence) {
    return handle_of(occurrence_use_of_object(occurrence_object(copy_occurrence)));
}

// ---- Mappings -----------------------------------------------------------------------------------

std::uint32_t copy_instance_of(std::uint32_t use, std::uint32_t instance) {
    // Going through the own-tree instance first lets the caller pass an instance from any use's
    // copy tree. Use 0 stands for the own tree, so the source itself is the answer. Otherwise the
    // use's copy tree is searched for the copy with that source, and 0 means there is none.
    persistent_object* own = own_tree_instance(occurrence_object(instance));
    if (use == 0) return handle_of(own);
    persistent_object* root = object_at(definition_use_copy_root(occurrence_object(use)));
    for (persistent_object* copy = root; copy != nullptr; copy = instance_chain_next(root, copy))
        if (copy_source(copy) == own) return handle_of(copy);
    return 0;
}

// The instance and target of an occurrence (target 0 for an instance); false for other handles.
static bool instance_and_target(std::uint32_t tag, std::uint32_t* instance, std::uint32_t* target) {
    persistent_object* object = occurrence_object(tag);
    if (is_instance(object)) {
        *instance = tag;
        *target = 0;
        return true;
    }
    if (is_proxy_object(object) == 0) return false;
    *instance = owner_handle(tag);
    *target = proxy_target_of_object(object);
    return true;
}

// Maps in two steps: the instance to its counterpart in the use, then the target to its proxy
// under that counterpart. An instance needs only the first step. A tag that is no occurrence comes
// back unchanged, and 0 means the use has no such appearance.
std::uint32_t occurrence_in_use(std::uint32_t use, std::uint32_t tag) {
    std::uint32_t instance = 0, target = 0;
    if (!instance_and_target(tag, &instance, &target)) return tag;
    const std::uint32_t mapped = copy_instance_of(use, instance);
    if (mapped == 0) return 0;
    return target == 0 ? mapped : proxy_find(mapped, target);
}

std::uint32_t occurrence_in_use_create(std::uint32_t use, std::uint32_t tag) {
    persistent_object* object = occurrence_object(tag);
    if (is_proxy_a_handle(tag) != 0)
        report_error(__FILE__, __LINE__, "light proxy %u has no copy of its own to make", tag);
    std::uint32_t instance = 0, target = 0;
    if (!instance_and_target(tag, &instance, &target)) return tag;
    const std::uint32_t mapped = copy_instance_of(use, instance);
    // Only proxies are ever created here. An instance is returned as mapped, and when the use has
    // no counterpart of the instance there is nowhere to put a proxy, so the result is 0.
    if (mapped == 0 || target == 0) return mapped;
    // A proxy already present for the target is reused, so repeated calls do not pile up copies
    // under one instance.
    if (const std::uint32_t found = proxy_find(mapped, target)) return found;
    if (is_proxy_b_handle(tag) == 0)
        report_error(__FILE__, __LINE__, "occurrence %u is no full proxy to copy", tag);
    return handle_of(proxy_copy_into(object, occurrence_object(mapped)));
}

// Own-tree proxies are their own source. For a copy, the source is the proxy of the same target
// under the source of its owning instance, and 0 when that instance has none.
std::uint32_t occurrence_source_proxy(persistent_object* proxy) {
    if (of_class(proxy, light_proxy_class()) || of_class(proxy, full_proxy_class()))
        return handle_of(proxy);
    persistent_object* instance = object_owner(proxy);
    return proxy_find(handle_of(copy_source(instance)), proxy_target_of_object(proxy));
}

// Climbs both trees in step and compares placement references until a root is reached. Paths 7, 3
// and 7, 3 agree, while 7, 3 and 7 do not, as one root comes sooner. The references of the roots
// themselves are not compared, and the depth limit ends the climb in a damaged tree.
bool same_path(const persistent_object* a, const persistent_object* b) {
    for (std::int32_t depth = 0; depth < RESOLUTION_DEPTH_LIMIT; ++depth) {
        const persistent_object* pa = parent_of(a);
        const persistent_object* pb = parent_of(b);
        if (pa == nullptr) return pb == nullptr;
        if (pb == nullptr || placement_reference(a) != placement_reference(b)) return false;
        a = pa;
        b = pb;
    }
    return false;
}

// Finds the source by position alone, without reading the copy's source word, so it also works for
// a copy whose source is not set. The definition's own tree is searched for the instance with the
// same path.
persistent_object* copy_instance_source_find(persistent_object* copy) {
    persistent_object* root = root_of(copy);
    persistent_object* definition = occurrence_object(proxy_target_of_object(root));
    persistent_object* own =
        definition == nullptr ? nullptr : object_at(object_word(definition, DEFINITION_WORD_ROOT));
    for (persistent_object* at = own; at != nullptr; at = instance_chain_next(own, at))
        if (same_path(at, copy)) return at;
    report_error_code(__FILE__, __LINE__, COPY_WITHOUT_SOURCE,
                      "no instance of the placed model stands where copy %u stands",
                      object_handle_peek(copy));
}

// The array is allocated with mem_alloc and handed to the caller. Without children the result is
// null and the count 0, so no empty block is allocated.
std::uint32_t* instance_children(std::uint32_t instance, std::int32_t* count_out) {
    std::vector<std::uint32_t> children;
    for (std::uint32_t child = 0; instance_child_next(instance, &child) != 0;)
        children.push_back(child);
    *count_out = static_cast<std::int32_t>(children.size());
    if (children.empty()) return nullptr;
    auto* array = static_cast<std::uint32_t*>(
        mem_alloc(*count_out * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(children.begin(), children.end(), array);
    return array;
}

// The child is both cursor and result: set it to 0 to start, then pass the same variable again. A
// return of 0 ends the loop and leaves the cursor at 0.
std::uint32_t instance_child_next(std::uint32_t instance, std::uint32_t* child) {
    *child = handle_of(occurrence_engine::child_after(
        occurrence_object(instance), *child == 0 ? nullptr : occurrence_object(*child)));
    return *child;
}

// Finds under one instance the appearance that stands where the tag stands under another. Each
// pass moves both instances down one level along matching path keys. For a proxy under R, A, B
// with from R, the first pass moves to the child matching A, the second to the one matching B, and
// the third finds the owner reached and looks up the proxy.
std::uint32_t occurrence_map(std::uint32_t to, std::uint32_t from, std::uint32_t tag) {
    bool ordinary = false;
    for (std::int32_t depth = 0; depth < RESOLUTION_DEPTH_LIMIT; ++depth) {
        std::uint32_t owner = 0;
        if (is_instance_handle(tag) != 0) {
            if (tag == from) return to;
        } else {
            if (is_proxy_handle(tag) != 0) {
                owner = owner_handle(tag);
            } else {
                // An entity that is no occurrence has no owning instance, so the first member of
                // its container's owner takes that place.
                owner = first_member_handle(container_owner_handle(handle_container(tag)));
                ordinary = true;
            }
            if (owner == from) break;
        }
        if (to == 0) return 0;
        // The ancestor of the handle that lies directly under the instance it came from.
        std::uint32_t ancestor = is_instance_handle(tag) != 0 ? tag : owner;
        while (ancestor != 0 && owner_handle(ancestor) != from) ancestor = owner_handle(ancestor);
        // The climb ran out of owners without meeting the starting instance, so the tag does not
        // lie beneath it.
        if (ancestor == 0) return 0;
        const std::uint32_t reference = path_key_of(ancestor);
        std::uint32_t next = 0;
        for (std::uint32_t child = 0; instance_child_next(to, &child) != 0;)
            if (path_key_of(child) == reference) {
                next = child;
                break;
            }
        // The other tree has no child at this position, so there is no matching appearance.
        if (next == 0) return 0;
        to = next;
        from = ancestor;
    }
    // With no instance, or one without an owner, the appearance is the entity itself and not a
    // proxy: the tag when it was an ordinary entity, else the proxy's target.
    if (to == 0 || owner_handle(to) == 0) return ordinary ? tag : proxy_target(tag);
    if (!ordinary) {
        tag = proxy_target(tag);
        // A target that is present only as a stub gives 0 without a search for its proxy.
        const persistent_object* target = store_handle_object(tag);
        if (target != nullptr && object_is_stub(target) != 0) return 0;
    }
    return proxy_find(to, tag);
}

// Finds the instance at the same path in the tree that the other instance belongs to. A tree root
// has an empty path, so it maps straight to the other instance.
persistent_object* instance_corresponding(persistent_object* instance, persistent_object* other) {
    if (parent_of(instance) == nullptr) return other;
    std::vector<std::uint32_t> path;
    for (persistent_object* at = instance; parent_of(at) != nullptr; at = parent_of(at))
        path.push_back(placement_reference(at));
    persistent_object* want_root = object_root_owner(other);
    persistent_object* target = occurrence_object(proxy_target_of_object(instance));
    persistent_object* found = nullptr;
    std::vector<std::uint32_t> attached;
    struct Collect {
        static void add(std::uint32_t tag, std::int32_t, void* user) {
            static_cast<std::vector<std::uint32_t>*>(user)->push_back(tag);
        }
    };
    // Instances are attached to their targets, so the attachments of the shared target give the
    // candidates without a walk through the whole other tree.
    if (target != nullptr) attachment_each(handle_of(target), Collect::add, &attached);
    for (const std::uint32_t tag : attached) {
        // Copies and instances from other trees are passed over; only the path is left to compare.
        persistent_object* candidate = occurrence_object(tag);
        if (!of_class(candidate, instance_class()) || object_root_owner(candidate) != want_root)
            continue;
        std::size_t level = 0;
        persistent_object* at = candidate;
        for (; parent_of(at) != nullptr && level < path.size(); at = parent_of(at), ++level)
            if (placement_reference(at) != path[level]) break;
        // Both tests are needed. For a path of 9, 4, a candidate with path 9 stops at level 1, and
        // one with 9, 4, 2 matches two levels but still has a parent. Only a candidate that uses
        // up the path exactly at its root is taken.
        if (level == path.size() && parent_of(at) == nullptr) {
            found = candidate;
            break;
        }
    }
    return found;
}

// The result is null when the current container has no definition or its definition has no root,
// that is, no instance tree to look in.
persistent_object* instance_in_current_model(persistent_object* instance) {
    persistent_object* definition = definition_of_container(current_container());
    persistent_object* root =
        definition == nullptr ? nullptr : object_at(object_word(definition, DEFINITION_WORD_ROOT));
    return root == nullptr ? nullptr : instance_corresponding(instance, root);
}

bool placements_differ(std::uint32_t a, std::uint32_t b) {
    placement_matrix pa, pb;
    placement_copy(a, &pa);
    placement_copy(b, &pb);
    // The tolerance is absolute and applies to each element on its own: a gap of 1e-10 counts as
    // equal, while 1e-8 in a single element makes the placements differ.
    for (std::int32_t k = 0; k < PLACEMENT_DOUBLES; ++k)
        if (std::fabs(pa.element[k] - pb.element[k]) > PLACEMENT_TOLERANCE) return true;
    return false;
}

// ---- Visits -------------------------------------------------------------------------------------

void instance_and_copies_visit(persistent_object* instance, occurrence_tag_visit_fn visit,
                               void* user) {
    if (instance == nullptr) report_error(__FILE__, __LINE__, "no instance to visit");
    persistent_object* own = own_tree_instance(instance);
    visit(handle_of(own), user);
    persistent_object* root = root_of(own);
    persistent_object* definition = occurrence_object(proxy_target_of_object(root));
    // Only a target of this class is asked for uses. With another target, or none, the visit ends
    // after the own instance.
    if (definition == nullptr || definition->class_id != owner_id_root_class()) return;
    for (persistent_object* use = definition_use_next_object(definition, nullptr); use != nullptr;
         use = definition_use_next_object(definition, use)) {
        persistent_object* copy_root = object_at(definition_use_copy_root(use));
        // A copy tree holds at most one visited copy of the instance, so the search stops at the
        // first match. With two uses that both have a copy, the callback runs three times, own
        // instance first.
        for (persistent_object* copy = copy_root; copy != nullptr;
             copy = instance_chain_next(copy_root, copy))
            if (copy_source(copy) == own) {
                visit(handle_of(copy), user);
                break;
            }
    }
}

namespace {
struct AppearanceVisit {
    std::uint32_t target;
    std::int32_t type;
    occurrence_tag_visit_fn visit;
    void* user;
};
}  // namespace

// Turns a visited instance into the proxy of the wanted target and type under it. Instances that
// hold no such proxy are skipped without a call.
static void appearance_in(std::uint32_t instance, void* user) {
    const auto* pass = static_cast<const AppearanceVisit*>(user);
    const std::uint32_t found = proxy_find_typed({instance, pass->target, pass->type});
    if (found != 0) pass->visit(found, pass->user);
}

// Visits the counterparts of an occurrence in the own tree and in every use, whichever of them is
// passed in. A tag that is no occurrence is visited once as it stands.
void occurrence_visit(std::uint32_t tag, occurrence_tag_visit_fn visit, void* user) {
    persistent_object* object = occurrence_object(tag);
    if (is_instance(object)) {
        instance_and_copies_visit(object, visit, user);
        return;
    }
    if (is_proxy_object(object) == 0) {
        visit(tag, user);
        return;
    }
    const std::uint32_t target = proxy_target_of_object(object);
    // For a light proxy the type is read from the target, while a full proxy has its own record to
    // read it from.
    const std::int32_t type = is_proxy_a_handle(tag) != 0
                                  ? entity_record_type(occurrence_object(target))
                                  : entity_record_type(object);
    AppearanceVisit pass{target, type, visit, user};
    instance_and_copies_visit(object_owner(object), appearance_in, &pass);
}

// Visits a single tag, moved into the wanted use where needed. An occurrence in another use's copy
// tree is dropped when the flag is 0 and mapped otherwise; use 0 maps it back to its source. An
// own-tree proxy is mapped into a nonzero use whatever the flag. Instances and ordinary entities
// are visited unmapped.
void occurrence_visit_in_use(std::uint32_t use, std::uint32_t tag, occurrence_tag_visit_fn visit,
                             void* user, std::int32_t flag) {
    if (entity_status_bit2(tag) != 0) return;
    persistent_object* object = occurrence_object(tag);
    if (is_proxy_object(object) != 0) {
        // The hidden bit is tested on the proxy as passed in, before any mapping to another tree.
        if ((entity_record_status(object) & OCCURRENCE_HIDDEN) != 0) return;
        if (is_copy_occurrence_handle(tag) != 0) {
            if (occurrence_use(tag) != use) {
                if (flag == 0) return;
                tag = use == 0 ? occurrence_source(tag) : occurrence_in_use(use, tag);
                if (tag == 0) return;
            }
        } else if (use != 0) {
            tag = occurrence_in_use(use, tag);
            if (tag == 0) return;
        }
    }
    visit(tag, user);
}

void entity_occurrences_visit(occurrences_visit_request request) {
    const std::uint32_t second = current_second();
    // An entity of the current model needs no search through the instance tree and is visited
    // directly, or through its counterpart when it is itself a proxy.
    if (!is_variant_entity(request.entity) && handle_container(request.entity) == second) {
        occurrence_visit_in_use(request.use, request.entity, request.visit, request.user,
                                request.flag);
        return;
    }
    persistent_object* definition = definition_of_container(second);
    persistent_object* start =
        definition == nullptr ? nullptr : object_at(object_word(definition, DEFINITION_WORD_ROOT));
    if (start == nullptr || !entity_has_slot_type(request.entity) ||
        entity_status_bit2(request.entity) != 0)
        return;
    // For a use, the search moves from the definition's own tree to that use's copy tree. A use
    // without a copy tree has no appearances to visit.
    if (request.use != 0) {
        start = object_at(definition_use_copy_root(occurrence_object(request.use)));
        if (start == nullptr) return;
    }
    const std::int32_t type = entity_type(request.entity);
    // Slot sets are kept by type, so each instance needs one lookup, by the entity's handle in the
    // set of its current type. An entity whose model is placed three times can so be visited three
    // times, once per instance, leaving out hidden proxies.
    for (persistent_object* at = start; at != nullptr; at = instance_chain_next(start, at)) {
        persistent_object* set = slot_set_of(at, type);
        persistent_object* found = set == nullptr ? nullptr : objset_find(set, &request.entity);
        if (found != nullptr && (entity_record_status(found) & OCCURRENCE_HIDDEN) == 0)
            request.visit(handle_of(found), request.user);
    }
}

namespace {
struct Collected {
    std::vector<std::uint32_t> tags;
};
}  // namespace

static void collect(std::uint32_t tag, void* user) {
    static_cast<Collected*>(user)->tags.push_back(tag);
}

// Gathers the visited tags and copies them into a block from mem_alloc that outlives the local
// vector. When nothing was visited, the count is 0 and the array null.
void entity_occurrences_collect(std::uint32_t use, std::uint32_t entity, std::int32_t* count_out,
                                std::uint32_t** tags_out) {
    Collected collected;
    // The flag is 1 so that an occurrence belonging to another use is mapped into the wanted one
    // instead of being left out.
    entity_occurrences_visit({use, entity, collect, &collected, 1});
    *count_out = static_cast<std::int32_t>(collected.tags.size());
    *tags_out = nullptr;
    if (collected.tags.empty()) return;
    *tags_out = static_cast<std::uint32_t*>(
        mem_alloc(*count_out * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(collected.tags.begin(), collected.tags.end(), *tags_out);
}
