// Slot sets: every instance keeps the occurrences that stand for entities of its placed model in
// one object set per proxy slot, keyed by the target handle, so that the occurrence of a target
// in an instance is one hashed lookup. Here also are the predicates that choose the entity types
// taking part, the walks and iterations over a container's occurrences, and the members and
// proxies of one instance.
#include "access/access.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t SLOT_SET_SIZE = 8;
// The type flag of the types whose slot sets the container walks visit.
constexpr std::uint32_t TYPE_FLAG_WALKED = TYPE_FLAG_PROPERTY_CLASS;
// The walks below try every type number from 0 to 255 and rely on slot_set_of giving null for a
// type without a set. An entity type of 256 or above would never be reached by them.
constexpr std::int32_t SLOT_TYPES = 256;
}  // namespace

static bool flagged(std::int32_t type, std::uint32_t flag) {
    return (entity_type_flag_word(type) & flag) != 0;
}

// Taking part in the slots is read from a type flag, while the index of the slot comes from
// slot_of_type. The two have to agree: a flagged type without an index ends in the error of
// slot_set_create as soon as an occurrence of it is inserted.
bool type_has_slot(std::int32_t type) {
    return flagged(type, TYPE_FLAG_REFRESH_OWNER);
}
bool type_has_slot_ref(const std::int32_t* type) {
    return type_has_slot(*type);
}
bool entity_has_slot_type(std::uint32_t tag) {
    return type_has_slot(entity_type(tag));
}
// Frames and grouped entities are left out although their types may carry the flag, so
// container_occurrence_first_of_type answers 0 for them without looking at a set.
bool type_has_proxy_members(std::int32_t type) {
    return type_has_slot(type) && type != CLASS_FRAME.value && type != CLASS_GROUPED.value;
}
// Wider than type_has_proxy_members: a grouped type with a slot passes here, and so do three types
// that are accepted whether or not they have a slot.
bool type_is_instance_visible(std::int32_t type) {
    return (type_has_slot(type) && type != CLASS_FRAME.value) || type == CLASS_INSTANCE.value ||
           type == CLASS_VISIBLE_RECORD.value || type == CLASS_MOTION_LIST.value;
}
bool entity_is_instance_visible(std::uint32_t tag) {
    const std::int32_t type = entity_type(tag);
    if (type_is_instance_visible(type)) return true;
    // This matters only for a dimension that the type test turned down; then the single entity
    // decides.
    return type == CLASS_DIMENSION.value && type26_entity_test(tag) != 0;
}

// The type gives a first answer, which the later rules replace, so their order counts. A group of
// 0 means that no group is given, and entities whose occurrence depends on a group then need none.
bool entity_needs_proxy(std::uint32_t entity, std::uint32_t group) {
    entity_tag tag = entity;
    std::int32_t type = 0, subtype = 0, first_word = 0;
    entity_type_subtype(&tag, &type, &subtype);
    bool needed = type_has_slot(type) && type != CLASS_FRAME.value && type != CLASS_GROUPED.value &&
                  type != CLASS_DIMENSION.value && type != CLASS_NOTE.value;
    // A compound of subtype 2 whose first data word is -1 is settled here, before any group rule
    // could ask for a proxy.
    if (type == CLASS_COMPOUND.value && subtype == 2) {
        entity_first_data_word_v(&tag, &first_word);
        if (first_word == -1) return false;
    }
    // Such a dimension needs a proxy with or without a group, so it must be taken out before the
    // next branch, which would return false for group 0.
    if (type == CLASS_DIMENSION.value && type26_entity_test(entity) != 0) {
        needed = true;
    } else if (type == CLASS_DIMENSION.value || type == CLASS_NOTE.value || type == CLASS_GROUPED.value) {
        // In this branch the group only has to be given; which one it is plays no part. The answer
        // then depends on the entity having at least one value under the grouped key.
        if (group == 0) return false;
        const attribute_key grouped = attribute_key_table[KEY_SLOT_GROUPED];
        needed = attr_value_count(&tag, &grouped) > 0;
    } else if (type_has_slot(type) && entity_is_group_controlled(entity)) {
        if (group == 0) return false;
        // A controlled entity gets a proxy only for a group that refers to it, so the same entity
        // can give true for one group and false for another.
        needed = owner_reference_contains(group, entity);
    }
    // This comes last so that it also overrules a yes from the group rule above.
    if (type == CLASS_COORDINATE_SYSTEM.value && entprop_kind_get(&tag) == 1) needed = false;
    return needed;
}

// ---- Slot sets ----------------------------------------------------------------------------------

static std::int32_t slot_key_differs(const void* key, persistent_object* member) {
    // Like its sibling for two members, this answers 0 for equal and 1 for different. The key
    // points to a target handle, not to an occurrence.
    return proxy_target_of_object(member) == *static_cast<const std::uint32_t*>(key) ? 0 : 1;
}
static std::int32_t slot_members_differ(persistent_object* a, persistent_object* b) {
    return proxy_target_of_object(a) == proxy_target_of_object(b) ? 0 : 1;
}
// This must hash exactly as slot_member_hash does, or a lookup would search in the wrong place.
// For the same reason the target of a member must not change while it is in a set.
static std::uint32_t slot_key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
static std::uint32_t slot_member_hash(persistent_object* member) {
    return hash_int(proxy_target_of_object(member));
}

// Null stands for several cases alike: no instance, a type without a slot, an instance that has no
// slot table yet, or a slot still empty. Callers treat them all as "no occurrences" and need no
// check beforehand.
persistent_object* slot_set_of(persistent_object* instance, std::int32_t type) {
    const std::int32_t slot = slot_of_type(type);
    if (instance == nullptr || slot < 0) return nullptr;
    persistent_object* table = object_at(object_word(instance, INSTANCE_WORD_SLOT_TABLE));
    return table == nullptr ? nullptr : object_at(object_word(table, slot));
}

// Table and set are made on first need, so an instance without occurrences carries neither.
// Calling it again for the same type changes nothing.
void slot_set_create(persistent_object* instance, std::int32_t type) {
    const std::int32_t slot = slot_of_type(type);
    // The code below counts on report_error not returning, since a negative slot would be used as
    // a word index into the table.
    if (slot < 0) report_error(__FILE__, __LINE__, "entity type %d has no occurrence slot", type);
    persistent_object* table = object_at(object_word(instance, INSTANCE_WORD_SLOT_TABLE));
    if (table == nullptr) {
        table = object_create(slot_table_class());
        object_owner_set(table, instance);
        object_ref_set(instance, INSTANCE_WORD_SLOT_TABLE, table);
    }
    // A set already there is kept; replacing it would drop the occurrences it holds from every
    // lookup.
    if (object_word(table, slot) != 0) return;
    persistent_object* set = objset_create_custom(instance, slot_key_differs, slot_members_differ,
                                                  slot_key_hash, slot_member_hash, SLOT_SET_SIZE);
    object_ref_set(table, slot, set);
}

// The type must be the entity type of the occurrence's target. proxy_find takes the type from the
// target, so an occurrence filed under another type would not be found.
persistent_object* slot_set_insert(persistent_object* instance, std::int32_t type,
                                   persistent_object* occurrence) {
    slot_set_create(instance, type);
    return objset_insert(slot_set_of(instance, type), occurrence);
}

static persistent_object* slot_member(persistent_object* instance, std::int32_t type,
                                      std::uint32_t target) {
    persistent_object* set = slot_set_of(instance, type);
    return set == nullptr ? nullptr : objset_find(set, &target);
}

using occurrence_engine::child_after;
using occurrence_engine::is_instance;
using occurrence_engine::placed_container;
using occurrence_engine::root_of;
// Many callers pass null for "none" and hand the result on as the end of an iteration, so
// handle_of has to turn null into 0.
static std::uint32_t slot_own_handle(persistent_object* object) {
    return occurrence_engine::handle_of(object);
}

// The caller supplies the type, which saves reading it from the target. A wrong type searches
// another set and gives a miss, not an error. Nothing is created here.
std::uint32_t proxy_find_typed(proxy_find_request request) {
    if (request.instance == 0 || request.target == 0) return 0;
    return slot_own_handle(
        slot_member(occurrence_object(request.instance), request.type, request.target));
}
std::uint32_t proxy_find(std::uint32_t instance, std::uint32_t target) {
    // Handle 0 is turned away before entity_type is asked about it.
    if (target == 0) return 0;
    return proxy_find_typed({instance, target, entity_type(target)});
}
std::uint32_t proxy_find_ref(const std::uint32_t* instance, const std::uint32_t* target) {
    return proxy_find(*instance, *target);
}

// The context may be an instance or a proxy inside one; a proxy stands for the instance that owns
// it. Anything else, null included, is reported as an error.
std::uint32_t proxy_find_or_create(persistent_object* context, std::uint32_t target) {
    persistent_object* instance = nullptr;
    if (is_instance(context))
        instance = context;
    else if (is_proxy_object(context) != 0)
        instance = object_owner(context);
    if (!is_instance(instance))
        report_error(__FILE__, __LINE__, "object %u is no occurrence to resolve in",
                     context == nullptr ? 0 : object_id(context));
    // Looking first keeps one occurrence per target in an instance: repeated calls give the same
    // handle.
    if (persistent_object* found = slot_member(instance, entity_type(target), target))
        return slot_own_handle(found);
    // An instance of this class is built on a source instance, and the target must have its
    // occurrence there before it gets one here. The call repeats along the chain of sources until
    // it finds the occurrence or reaches an instance of another class. Only the existence of the
    // source's occurrence matters, so the handle is dropped.
    if (instance->class_id == instance_class_b())
        (void)proxy_find_or_create(occurrence_source_object(instance), target);
    return light_proxy_create(target, slot_own_handle(instance));
}

std::uint32_t proxy_resolve_ptr(std::uint32_t context, std::uint32_t target) {
    return proxy_find_or_create(occurrence_object(context), target);
}
void proxy_counterpart_ref(const std::uint32_t* occurrence, const std::uint32_t* entity,
                           std::uint32_t* counterpart_out) {
    *counterpart_out = proxy_resolve_ptr(*occurrence, *entity);
}

// ---- Trees --------------------------------------------------------------------------------------

// Trees are at most this deep; a deeper one is damaged.
static constexpr std::int32_t ROOT_DEPTH_LIMIT = 4096;

// Climbs by owner until the owner is no instance; a root given to it comes straight back. The
// limit turns a loop of owners into an error instead of an endless climb. An instance with 4095
// instances above it still resolves, one with 4096 does not.
persistent_object* occurrence_engine::root_of(persistent_object* instance) {
    for (std::int32_t depth = 0; depth < ROOT_DEPTH_LIMIT; ++depth) {
        persistent_object* parent = object_owner(instance);
        if (!is_instance(parent)) return instance;
        instance = parent;
    }
    report_error(__FILE__, __LINE__, "an instance tree is deeper than %d", ROOT_DEPTH_LIMIT);
}

// One function serves to start and to continue a loop: a null child asks for the first one. The
// parent is checked only for being an instance, and a child is not checked for belonging to it.
persistent_object* occurrence_engine::child_after(persistent_object* parent,
                                                  persistent_object* child) {
    if (!is_instance(parent)) return nullptr;
    return object_at(child == nullptr ? object_word(parent, INSTANCE_WORD_FIRST_CHILD)
                                      : object_word(child, INSTANCE_WORD_NEXT_SIBLING));
}

// The result is a copy of the list, so a caller may unlink or move children while going through
// it, which would derail a loop over child_after.
std::vector<persistent_object*> occurrence_engine::children_of(persistent_object* parent) {
    std::vector<persistent_object*> children;
    for (persistent_object* child = child_after(parent, nullptr); child != nullptr;
         child = child_after(parent, child))
        children.push_back(child);
    return children;
}

// For lists linked both ways, with the word numbers given by the caller so that one routine serves
// several lists. Taking X out of P, X, N makes P and N point at each other.
void occurrence_engine::list_unlink(persistent_object* object, persistent_object* owner,
                                    list_words words) {
    persistent_object* previous = object_at(object_word(object, words.previous));
    persistent_object* next = object_at(object_word(object, words.next));
    // Without a predecessor the object is either the head or in no list. The head is moved only if
    // it really is this object, so unlinking an object that is in no list leaves the owner's list
    // alone.
    if (previous != nullptr)
        object_ref_set(previous, words.next, next);
    else if (owner != nullptr && object_at(object_word(owner, words.head)) == object)
        object_ref_set(owner, words.head, next);
    if (next != nullptr) object_ref_set(next, words.previous, previous);
    object_ref_set(object, words.previous, nullptr);
    object_ref_set(object, words.next, nullptr);
}

// The child must already be out of its former list, because only its own links are written here
// and an old predecessor would still point at it. Finding the end walks all siblings, so long
// lists are cheaper to build with instance_child_push.
void instance_child_append(persistent_object* parent, persistent_object* child) {
    object_owner_set(child, parent);
    // A next link left from another list would hang that list's remaining members onto this one.
    object_ref_set(child, INSTANCE_WORD_NEXT_SIBLING, nullptr);
    persistent_object* last = nullptr;
    for (persistent_object* at = child_after(parent, nullptr); at != nullptr;
         at = child_after(parent, at))
        last = at;
    if (last == nullptr)
        object_ref_set(parent, INSTANCE_WORD_FIRST_CHILD, child);
    else
        object_ref_set(last, INSTANCE_WORD_NEXT_SIBLING, child);
}

void instance_child_push(persistent_object* parent, persistent_object* child) {
    object_owner_set(child, parent);
    // The old first child must be read before the head is replaced; in the other order the child
    // would become its own sibling and every walk would loop.
    object_ref_set(child, INSTANCE_WORD_NEXT_SIBLING, child_after(parent, nullptr));
    object_ref_set(parent, INSTANCE_WORD_FIRST_CHILD, child);
}

// Siblings are linked forwards only, so the predecessor has to be searched from the first child.
// The owner of the child is left as it is; append and push set it when the child is placed again.
void instance_child_unlink(persistent_object* parent, persistent_object* child) {
    if (!is_instance(parent)) return;
    persistent_object* next = child_after(parent, child);
    persistent_object* previous = nullptr;
    for (persistent_object* at = child_after(parent, nullptr); at != nullptr && at != child;
         at = child_after(parent, at))
        previous = at;
    if (previous == nullptr) {
        // No predecessor means an empty list or a match at the first child; in the empty case
        // there is nothing to unlink.
        if (child_after(parent, nullptr) != child) return;
        object_ref_set(parent, INSTANCE_WORD_FIRST_CHILD, next);
    } else {
        object_ref_set(previous, INSTANCE_WORD_NEXT_SIBLING, next);
    }
    object_ref_set(child, INSTANCE_WORD_NEXT_SIBLING, nullptr);
}

// Goes depth first, parents before children, and keeps no state besides the current instance. With
// root R, children A and B, and C under A, the order is R, A, C, B, null.
persistent_object* instance_chain_next(persistent_object* root, persistent_object* instance) {
    if (persistent_object* first = child_after(instance, nullptr)) return first;
    // Climbs until an ancestor has a further sibling. The test against root comes before its
    // siblings are read, so a subtree can be walked alone: with A as root the walk ends after C
    // and never reaches B.
    for (persistent_object* at = instance; at != root && at != nullptr;) {
        persistent_object* parent = object_owner(at);
        if (!is_instance(parent)) return nullptr;
        if (persistent_object* sibling = child_after(parent, at)) return sibling;
        at = parent;
    }
    return nullptr;
}

// Null covers an id of 0, a container without an owner handle and an owner of another class, so
// callers have one case to test.
persistent_object* definition_of_container(std::uint32_t container_id) {
    const std::uint32_t handle = container_id == 0 ? 0 : container_owner_handle(container_id);
    persistent_object* definition = handle == 0 ? nullptr : occurrence_object(handle);
    return definition != nullptr && definition->class_id == owner_id_root_class() ? definition
                                                                                  : nullptr;
}

static persistent_object* definition_root(const persistent_object* definition) {
    return definition == nullptr ? nullptr
                                 : object_at(object_word(definition, DEFINITION_WORD_ROOT));
}

std::uint32_t first_member_handle(std::uint32_t definition) {
    persistent_object* root = definition_root(occurrence_object(definition));
    // A definition without a root instance yields the default container's tag, not 0, so the
    // result does not tell whether there is a tree.
    return root == nullptr ? default_container_tag() : slot_own_handle(root);
}
std::uint32_t root_instance_of_container_ref(const std::uint32_t* container_id) {
    return first_member_handle(container_owner_handle(*container_id));
}

// The answer is the container placed by the root of the tree that holds the proxy, not by the
// instance directly above it. It is 0 if the owner is no instance.
std::uint32_t proxy_root_container_id(std::uint32_t light_proxy) {
    persistent_object* instance = object_owner(occurrence_object(light_proxy));
    if (!is_instance(instance)) return 0;
    return placed_container(root_of(instance));
}

// ---- Walks over a container's occurrences -------------------------------------------------------

// A member the walks and iterations leave out: a placeholder target, an own handle in state 2, a
// hidden full proxy.
static bool member_skipped(persistent_object* member) {
    const persistent_object* target = occurrence_object(proxy_target_of_object(member));
    if (target == nullptr || entity_record_type(target) == 0) return true;
    if ((entity_record_status(member) & 3) == 2) return true;
    const bool full =
        member->class_id == full_proxy_class() || member->class_id == full_copy_proxy_class();
    // For a light proxy the hidden bit is not looked at, neither its own nor its target's. The
    // iterations can therefore return a light proxy that the visiting walk passes over.
    return full && (entity_record_status(member) & OCCURRENCE_HIDDEN) != 0;
}

// The walk's own skip rule: the hidden bit is read on the full proxy itself and on the target of
// any other member, whose subtype the callback then gets.
static std::uint8_t slot_member_visit(persistent_object* set, std::int32_t type,
                                      occurrence_visit_fn visit, void* user) {
    // The next member is looked up from the current one after the callback has run, so the
    // callback must leave the current member in its set.
    for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
         member = objset_next_after(set, member)) {
        const persistent_object* target = occurrence_object(proxy_target_of_object(member));
        if (target == nullptr || entity_record_type(target) == 0) continue;
        if ((entity_record_status(member) & 3) == 2) continue;
        const bool full =
            member->class_id == full_proxy_class() || member->class_id == full_copy_proxy_class();
        const persistent_object* shown = full ? member : target;
        if ((entity_record_status(shown) & OCCURRENCE_HIDDEN) != 0) continue;
        const std::uint8_t answer =
            visit(slot_own_handle(member), type, entity_record_subtype(shown), user);
        if ((answer & 0xff) != 0) return answer;
    }
    return 0;
}

// The first instance of a walk: the root of the container's tree, or of the use's copy tree.
static persistent_object* walk_root(std::uint32_t container_id, std::uint32_t use) {
    // A use takes precedence: when one is given, the container id is not read at all.
    if (use != 0) {
        persistent_object* use_object = occurrence_object(use);
        return use_object == nullptr ? nullptr : object_at(definition_use_copy_root(use_object));
    }
    return definition_root(definition_of_container(container_id));
}

static std::uint8_t occurrences_walk(std::uint32_t container_id, occurrence_visit_fn visit,
                                     void* user, std::int32_t only_type, std::uint32_t use) {
    persistent_object* root = walk_root(container_id, use);
    // A tree with nothing placed below its root is not walked at all, so even the root and its
    // slot sets stay unvisited.
    if (root == nullptr || instance_chain_next(root, root) == nullptr) return 0;
    // The root is visited as well, unlike in the iterations below, which never return it.
    for (persistent_object* instance = root; instance != nullptr;
         instance = instance_chain_next(root, instance)) {
        const std::uint16_t status = entity_record_status(instance);
        // A skipped instance loses its own slot members too, but not its children: the chain still
        // goes down into them, and each is judged by its own status.
        if ((status & OCCURRENCE_HIDDEN) != 0 || (status & 3) == 2) continue;
        if (only_type < 0) {
            const std::uint8_t answer =
                visit(slot_own_handle(instance), entity_record_type(instance),
                      entity_record_subtype(instance), user);
            if ((answer & 0xff) != 0) return answer;
        }
        for (std::int32_t type = 0; type < SLOT_TYPES; ++type) {
            // Instances are reported above from the chain, not from slot sets.
            if (type == CLASS_INSTANCE.value || (only_type >= 0 && type != only_type)) continue;
            // The type flag limits only the walk over all types. A caller that names a type gets
            // its occurrences without the flag being asked for.
            if (only_type < 0 && !flagged(type, TYPE_FLAG_WALKED)) continue;
            persistent_object* set = slot_set_of(instance, type);
            if (set == nullptr) continue;
            if (const std::uint8_t answer = slot_member_visit(set, type, visit, user))
                return answer;
        }
    }
    return 0;
}

std::uint8_t container_occurrences_visit(std::uint32_t container_id, occurrence_visit_fn visit,
                                         void* user, std::uint32_t use) {
    return occurrences_walk(container_id, visit, user, -1, use);
}
std::uint8_t container_occurrences_of_type_visit(std::uint32_t container_id,
                                                 occurrence_visit_fn visit, void* user,
                                                 std::int32_t type, std::uint32_t use) {
    // The walk by type leaves instances out, so such a request would quietly visit nothing.
    if (type == CLASS_INSTANCE.value)
        report_error(__FILE__, __LINE__, "occurrences of every type cannot be visited by type");
    return occurrences_walk(container_id, visit, user, type, use);
}

// ---- Iteration ----------------------------------------------------------------------------------

// The first member not skipped in the instance's slot sets from the type on (after the member
// given, within that type's set); null when none.
static persistent_object* member_from(persistent_object* instance, std::int32_t type,
                                      persistent_object* after, bool one_type) {
    for (std::int32_t t = type; t < SLOT_TYPES; ++t) {
        persistent_object* set = slot_set_of(instance, t);
        if (set != nullptr) {
            // The member to continue after belongs to the set of the starting type only; each
            // later set is read from its beginning.
            for (persistent_object* member = objset_next_after(set, t == type ? after : nullptr);
                 member != nullptr; member = objset_next_after(set, member))
                if (!member_skipped(member)) return member;
        }
        if (one_type) break;
    }
    return nullptr;
}

// Members instance by instance from the instance on (after the given member in its own set),
// then, for the walk over every type, the instances after the root.
static std::uint32_t members_from(persistent_object* root, persistent_object* instance,
                                  std::int32_t type, persistent_object* after, bool one_type) {
    // Only the starting instance resumes at the given type and member. If it resumes at type 12,
    // it covers 12 to 255, while each later instance starts again at 0, or at the same single type
    // when one type is wanted.
    for (persistent_object* at = instance; at != nullptr; at = instance_chain_next(root, at)) {
        const bool first = at == instance;
        persistent_object* member =
            member_from(at, first || one_type ? type : 0, first ? after : nullptr, one_type);
        if (member != nullptr) return slot_own_handle(member);
    }
    // When the members of all instances are used up, the walk over every type goes on to the first
    // instance below the root. A walk over one type ends here with 0.
    return one_type ? 0 : slot_own_handle(instance_chain_next(root, root));
}

std::uint32_t container_occurrence_first(std::uint32_t container_id, std::uint32_t* tag_out) {
    persistent_object* root = definition_root(definition_of_container(container_id));
    *tag_out = root == nullptr ? 0 : members_from(root, root, 0, nullptr, false);
    return *tag_out;
}
std::uint32_t current_occurrence_first(std::uint32_t* tag_out) {
    return container_occurrence_first(store_current_container(), tag_out);
}

std::uint32_t container_occurrence_first_of_type(std::uint32_t container_id, std::int32_t type,
                                                 std::uint32_t* tag_out) {
    persistent_object* root = definition_root(definition_of_container(container_id));
    *tag_out = 0;
    if (root == nullptr) return 0;
    // Instances are in no slot set, so their iteration starts in the chain, just below the root.
    if (type == CLASS_INSTANCE.value)
        *tag_out = slot_own_handle(instance_chain_next(root, root));
    else if (type_has_proxy_members(type))
        *tag_out = members_from(root, root, type, nullptr, true);
    return *tag_out;
}
std::uint32_t current_occurrence_first_of_type(std::int32_t type, std::uint32_t* tag_out) {
    return container_occurrence_first_of_type(store_current_container(), type, tag_out);
}

// The step both iterations share: an instance is followed by its successor in the chain, and
// anything that is no member of an instance ends the iteration. False when *tag is settled.
static bool member_step(std::uint32_t* tag, persistent_object** member,
                        persistent_object** instance) {
    *member = occurrence_object(*tag);
    // Once the iteration has reached the instances it stays among them until the chain ends with
    // 0. The root is found anew at each step, since the tag is the only state a caller holds.
    if (is_instance(*member)) {
        *tag = slot_own_handle(instance_chain_next(root_of(*member), *member));
        return false;
    }
    *instance = *member == nullptr ? nullptr : object_owner(*member);
    if (is_instance(*instance)) return true;
    *tag = 0;
    return false;
}

// Everything needed to go on is derived from the tag: target type, instance and root. The current
// member must therefore still be in its set when this is called.
void occurrence_next(std::uint32_t* tag) {
    persistent_object *object = nullptr, *instance = nullptr;
    if (!member_step(tag, &object, &instance)) return;
    persistent_object* root = root_of(instance);
    const std::int32_t type = entity_type(proxy_target_of_object(object));
    if (persistent_object* member = member_from(instance, type, object, false)) {
        *tag = slot_own_handle(member);
        return;
    }
    // With no instance left to search for members, the iteration turns to the instances
    // themselves, beginning below the root.
    persistent_object* next = instance_chain_next(root, instance);
    *tag = next == nullptr ? slot_own_handle(instance_chain_next(root, root))
                           : members_from(root, next, 0, nullptr, false);
}

// The type is not passed in but taken from the target of the current occurrence, so a loop started
// for one type stays with it. Started on an instance, it steps through instances.
void occurrence_next_of_type(std::uint32_t* tag) {
    persistent_object *object = nullptr, *instance = nullptr;
    if (!member_step(tag, &object, &instance)) return;
    const std::int32_t type = entity_type(proxy_target_of_object(object));
    *tag = members_from(root_of(instance), instance, type, object, true);
}

// ---- Members and proxies of one instance --------------------------------------------------------

static bool child_governed(persistent_object* child) {
    std::uint32_t group = 0;
    return governing_group(slot_own_handle(child), &group);
}

// Gives the governed child instances first, then the slot members from type 0 upwards, and 0 at
// the end. What kind of object previous is tells which of the two phases the loop is in.
std::uint32_t instance_member_next(std::uint32_t instance, std::uint32_t previous) {
    persistent_object* parent = occurrence_object(instance);
    if (!is_instance(parent)) return 0;
    persistent_object* after = occurrence_object(previous);
    if (previous == 0 || is_instance(after)) {
        // Children without a governing group are passed over, so this is not a full list of
        // children; children_of gives that.
        for (persistent_object* child = child_after(parent, previous == 0 ? nullptr : after);
             child != nullptr; child = child_after(parent, child))
            if (child_governed(child)) return slot_own_handle(child);
        return slot_own_handle(member_from(parent, 0, nullptr, false));
    }
    const std::int32_t type = entity_type(proxy_target_of_object(after));
    return slot_own_handle(member_from(parent, type, after, false));
}
std::uint32_t instance_member_next_ref(const std::uint32_t* instance, std::uint32_t* previous) {
    *previous = instance_member_next(*instance, *previous);
    return *previous;
}
// Counts by running the whole iteration, so it agrees with what instance_member_next returns:
// ungoverned children and skipped members are not included.
std::int32_t instance_member_count(std::uint32_t instance) {
    std::int32_t count = 0;
    for (std::uint32_t member = instance_member_next(instance, 0); member != 0;
         member = instance_member_next(instance, member))
        ++count;
    return count;
}
std::int32_t instance_member_count_ref(const std::uint32_t* instance) {
    return instance_member_count(*instance);
}

// Modes 2 and 3 visit the light proxies of the slot sets before the instance's proxy list; modes 0
// and 1 visit the list alone. True means that the callback stopped the visit; false covers a full
// pass, a handle that is no instance and a mode above 3.
bool instance_proxies_visit(std::uint32_t instance, std::int32_t mode, occurrence_pass_fn visit,
                            void* user) {
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object)) return false;
    if (mode == 2 || mode == 3) {
        for (std::int32_t type = 0; type < SLOT_TYPES; ++type) {
            persistent_object* set = slot_set_of(object, type);
            if (set == nullptr) continue;
            for (persistent_object* member = objset_next_after(set, nullptr); member != nullptr;
                 member = objset_next_after(set, member))
                if ((member->class_id == light_proxy_class() ||
                     member->class_id == light_copy_proxy_class()) &&
                    (visit(slot_own_handle(member), user) & 0xff) != 0)
                    return true;
        }
    }
    if (mode > 3) return false;
    // The link to the next proxy is read after the callback returns, so the callback must not
    // unlink or destroy the proxy it is given.
    for (persistent_object* proxy = object_at(object_word(object, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT))) {
        // Modes 0 and 2 leave hidden proxies out, 1 and 3 include them. This applies to the list
        // only: mode 2 passes on light proxies without reading their hidden bit.
        if ((mode == 0 || mode == 2) && (entity_record_status(proxy) & OCCURRENCE_HIDDEN) != 0)
            continue;
        if ((visit(slot_own_handle(proxy), user) & 0xff) != 0) return true;
    }
    return false;
}
