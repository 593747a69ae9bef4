// Instance trees: a model placed by a placement record gets a child instance in every instance of
// the placing model, and below it the instances of the placed model's own records. A definition
// use gets a copy of a definition's whole tree. Here are the creation of instances and copy
// trees, the rebuild of an instance's children after its definition changed, the absolute
// placements and their propagation down a subtree, local placements of copy instances and the
// unit conversion of placements. Every walk over a tree follows its child lists with a worklist;
// a placed model that already stands above an instance (a placement cycle a damaged store may
// hold) is refused rather than followed.
#include <algorithm>
#include <cmath>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "access/access.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/model_services.h"

namespace {
// The second property value of an instance made without one.
constexpr std::int16_t INSTANCE_DEFAULT_VALUE = 1;
// How far the bottom row of a local placement may be from (0, 0, 0, 1).
constexpr double LOCAL_PLACEMENT_TOLERANCE = 1.0e-9;
// Divisors of placement records below or above these are the ratios of two unit kinds.
constexpr double DIVISOR_LOWER = 0.5;
constexpr double DIVISOR_UPPER = 2.0;
// The two factors are reciprocals, so converting a translation one way and back restores it up to
// rounding: 2.0 in kind 1 becomes 50.8 in kind 0, and 50.8 / 25.4 is 2.0 again.
constexpr double FACTOR_KIND_1_TO_0 = 25.4;
constexpr double FACTOR_KIND_0_TO_1 = 1.0 / 25.4;
// The name of a record made to copy an instance.
constexpr const char* COPIED_PLACEMENT_NAME = "Default";
}  // namespace

using occurrence_engine::attached_handles;
using occurrence_engine::child_after;
using occurrence_engine::handle_of;
using occurrence_engine::is_instance;
using occurrence_engine::is_placement_record;
using occurrence_engine::of_class;
using occurrence_engine::placed_container;
using occurrence_engine::placement_at;
using occurrence_engine::placement_records_in_order;
using occurrence_engine::placement_store;

static bool loaded(const persistent_object* object) {
    return occurrence_engine::is_loaded(object);
}
static bool is_copy(const persistent_object* object) {
    return of_class(object, instance_class_b());
}
// The instance holds its record as a handle, not as an object reference, so the handle is resolved
// at each call. The callers test the result before they read a matrix from it.
static persistent_object* record_of(const persistent_object* instance) {
    return occurrence_object(object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE));
}

// The handle an object stands for: its own, or for a stub the handle of the object it stands for.
static std::uint32_t stood_for_handle(const persistent_object* object) {
    return attr_handle_get(object, stood_for_handle_key);
}

// The instances of a subtree, each before its children, in child-list order.
static std::vector<persistent_object*> subtree_of(persistent_object* top) {
    // The list is complete before the caller touches the first instance, so a caller may rewrite
    // the records of the instances while it goes through the list. A null top gives an empty list.
    std::vector<persistent_object*> found;
    for (persistent_object* at = top; at != nullptr; at = instance_chain_next(top, at))
        found.push_back(at);
    return found;
}

// ---- Creation
// ------------------------------------------------------------------------------------

persistent_object* instance_create(persistent_object* parent, std::uint32_t target,
                                   const placement_matrix& matrix, std::int32_t value,
                                   std::uint32_t record) {
    // The parent alone decides the class: below a definition use or another copy the new instance
    // is a copy as well. A tree built from the top down therefore stays in one class.
    const bool copy = of_class(parent, definition_use_class()) || is_copy(parent);
    persistent_object* instance = object_create(copy ? instance_class_b() : instance_class());
    object_owner_set(instance, parent);
    entity_record_status_set(instance, ENTITY_STATE_COMPLETE);
    entity_record_type_set(instance, CLASS_INSTANCE.value);
    entity_record_subtype_set(instance, static_cast<std::int16_t>(copy ? 2 : 1));
    // Both 0 and -1 store the default 1 in the record, but they differ further down: for an
    // instance that is no copy, 0 also writes that 1 as a property, while -1 writes no second
    // value property at all. A value of 5 is stored and written as 5.
    const auto second =
        value == 0 || value == -1 ? INSTANCE_DEFAULT_VALUE : static_cast<std::int16_t>(value);
    entity_record_property_value_set(instance, 1, second);
    // The results start at 0 and are spread over two places: the first goes into the record's
    // property value 0 for both classes, the second and third become properties 4 and 3 of an
    // instance that is no copy.
    std::int32_t looked_up[3] = {0, 0, 0};
    keyed_triple_lookup(object_container(parent), 0, -1, 0, &looked_up[0], &looked_up[1],
                        &looked_up[2]);
    entity_record_property_value_set(instance, 0, static_cast<std::int16_t>(looked_up[0]));
    entity_record_tag_set(instance, target);
    const std::uint32_t handle = object_to_handle(instance);
    // This attachment, and the one to the record below, is how the instance is found again from
    // the other end: placement_instances_create goes through the handles attached to a definition,
    // placement_record_transform and instance_copies_attach through those attached to a record.
    attachment_add(handle, target);
    object_word_set(instance, INSTANCE_WORD_PLACEMENT_REFERENCE, record);
    if (copy) {
        object_word_set(instance, INSTANCE_WORD_LOCAL_FLAGS, 0);
        // The lookup runs once owner, target and record reference are in place. copy_tree_create
        // knows the exact source and writes this word again after the call.
        object_ref_set(instance, INSTANCE_WORD_SOURCE, copy_instance_source_find(instance));
        (void)copy_member_set_create(instance);
    }
    // A target or record that is present only as a stub is noted together with the word that
    // refers to it, one note for each of the two words.
    const persistent_object* target_object = store_handle_object(target);
    if (target_object != nullptr && object_is_stub(target_object) != 0)
        stub_reference_record_at(instance, ENTITY_WORD_TAG);
    if (record != 0) {
        attachment_add(handle, record);
        const persistent_object* record_object = store_handle_object(record);
        if (record_object != nullptr && object_is_stub(record_object) != 0)
            stub_reference_record_at(instance, INSTANCE_WORD_PLACEMENT_REFERENCE);
    }
    placement_store(instance, INSTANCE_WORD_PLACEMENT, matrix);
    // The flags start at 0 before the property writes below. instance_children_rebuild later tests
    // INSTANCE_EXPLICIT_PROPERTY in this word to decide whether new children take over the
    // instance's second value.
    object_word_set(instance, INSTANCE_WORD_PLACEMENT_FLAGS, 0);
    if (!copy) {
        // The looked-up values are crossed over here: property 3 takes the third one and property
        // 4 the second.
        const std::int32_t level = 3, value3 = 4;
        property_values values{};
        values.second_value = looked_up[2];
        entity_set_property(&handle, &level, &values);
        values.second_value = looked_up[1];
        entity_set_property(&handle, &value3, &values);
        if (value != -1) {
            const std::int32_t second_value = 1;
            values.second_value = second;
            entity_set_property(&handle, &second_value, &values);
        }
        return instance;
    }
    // A copy's own record holds its values (property writes through its handle reach the model
    // it stands for): it shows the override when its source does, else its second value stands.
    const persistent_object* source = object_at(object_word(instance, INSTANCE_WORD_SOURCE));
    if (source != nullptr && (entity_record_property_word(source) & PROPERTY_OVERRIDE) != 0)
        entity_record_property_word_set(
            instance,
            static_cast<std::uint16_t>(entity_record_property_word(instance) | PROPERTY_OVERRIDE));
    return instance;
}

// True when an instance at or above the parent already places the definition: following the
// record would place a model inside itself.
static bool placed_above(persistent_object* parent, std::uint32_t definition) {
    // The check begins with the parent itself and ends at the first owner that is no instance,
    // that is at the definition or definition use holding the tree. As a root instance places its
    // own definition, a model placed directly in itself is already found there.
    for (persistent_object* at = parent; is_instance(at); at = object_owner(at))
        if (proxy_target_of_object(at) == definition) return true;
    return false;
}

// Makes one child for the record and, below it, the children of the placed model's own records,
// with a worklist of (parent, record) pairs.
persistent_object* instance_from_placement(persistent_object* parent, persistent_object* record,
                                           std::int32_t value, persistent_object* new_instances) {
    struct Step {
        persistent_object* parent;
        persistent_object* record;
    };
    // The list is used as a stack, and a pair is pushed only after its parent instance exists with
    // its absolute placement stored, which the multiplication below reads. The first pair popped
    // is the caller's, so the instance returned is the child made for the given record.
    std::vector<Step> pending{{parent, record}};
    persistent_object* first = nullptr;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        // The placed model may be a stub. Its handle is then that of the object it stands for, so
        // the instance refers to the same definition whether the model is loaded or not.
        persistent_object* placed = object_at(object_word(step.record, RECORD_WORD_PLACED));
        const bool stub = !loaded(placed);
        const std::uint32_t definition = stood_for_handle(placed);
        // The test comes before the instance is made. Without it a model that contains itself
        // would keep adding pairs and the loop would not end.
        if (placed_above(step.parent, definition))
            report_error_code(__FILE__, __LINE__, OCCURRENCE_SELF_PLACEMENT,
                              "model %u would be placed inside itself", definition);
        placement_matrix m;
        // The product is parent times record, which makes the stored placement absolute. With no
        // rotation and divisors of 1, a parent at (10, 0, 0) and a record that shifts by (0, 5, 0)
        // put the child at (10, 5, 0).
        placement_multiply(&m, placement_at(step.parent, INSTANCE_WORD_PLACEMENT),
                           placement_at(step.record, RECORD_WORD_MATRIX));
        persistent_object* instance =
            instance_create(step.parent, definition, m, value, handle_of(step.record));
        const std::uint32_t handle = handle_of(instance);
        if (new_instances != nullptr) (void)idset_insert(new_instances, handle);
        // The parent's whole property word replaces the one instance_create left, so this has to
        // follow that call.
        entity_record_property_word_set(instance, entity_record_property_word(step.parent));
        if (!stub) (void)entity_node_attach(handle, nullptr);
        instance_child_push(step.parent, instance);
        if (first == nullptr) first = instance;
        // Below a stub there are no records to follow: the child is made and linked, but gets no
        // node, name, group proxies or children.
        if (!stub) {
            std::uint32_t group = 0;
            const bool governed = governing_group(handle, &group);
            const std::vector<persistent_object*> records = placement_records_in_order(placed);
            // Pushed in reverse, the records are popped in their own order, and the subtree of one
            // record is finished before the next record's begins.
            for (auto at = records.rbegin(); at != records.rend(); ++at)
                pending.push_back({instance, *at});
            // A group of 0 selects nothing in particular, so there are no group proxies to make.
            // The name is then asked for handle 0, just as for an instance that no group governs.
            if (governed && group != 0) instance_group_proxies_build_ref(handle, group);
            instance_name_text_set(instance, entity_name_text(governed ? group : 0));
        }
        container_mark_modified(object_container(step.parent));
    }
    return first;
}

// Compares the target found at the outermost owner of the instance with the definition.
// placement_instances_create uses it to leave out the definition's own tree when its caller asks
// for that with skip_own.
bool instance_in_own_tree(persistent_object* definition, persistent_object* instance) {
    return outermost_owner_target(handle_of(instance)) == handle_of(definition);
}

void placement_instances_create(persistent_object* definition, persistent_object* record,
                                std::int32_t value, bool skip_own,
                                persistent_object* new_instances) {
    // Each instance of the placing definition needs its own child for the record. The attached
    // handles also include other objects, such as placement records, so they are sorted by class
    // first.
    std::vector<persistent_object*> own, copies;
    for (const std::uint32_t tag : attached_handles(handle_of(definition))) {
        persistent_object* object = occurrence_object(tag);
        if (of_class(object, instance_class())) own.push_back(object);
        if (is_copy(object)) copies.push_back(object);
    }
    // Plain instances come before copies because instance_create looks for the source of each new
    // copy, and the sources are plain instances. The instances made below copies are not entered
    // in new_instances, hence the null in the second loop.
    for (persistent_object* instance : own)
        if (!skip_own || !instance_in_own_tree(definition, instance))
            (void)instance_from_placement(instance, record, value, new_instances);
    for (persistent_object* instance : copies)
        if (!skip_own || !instance_in_own_tree(definition, instance))
            (void)instance_from_placement(instance, record, value, nullptr);
}

// Visits an instance before its children, in child-list order. The children are read after the
// visit, so changes the visitor makes to them are seen. Siblings already wait in the list as plain
// pointers, so a visitor must not delete them, nor the visited instance when it answers nonzero.
void instance_subtree_visit(std::uint32_t instance, instance_visit_fn visit, void* user) {
    std::vector<persistent_object*> pending{occurrence_object(instance)};
    while (!pending.empty()) {
        persistent_object* at = pending.back();
        pending.pop_back();
        // An answer of 0 keeps the walk out of this instance's children; the rest of the tree is
        // still visited.
        if ((visit(handle_of(at), user) & 0xff) == 0) continue;
        const std::vector<persistent_object*> children = occurrence_engine::children_of(at);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Answers 1 throughout, so the update reaches the whole subtree.
static std::uint8_t display_update_visit(std::uint32_t instance, void*) {
    instance_display_update(instance);
    return 1;
}

static std::int32_t created_notify(std::uint32_t instance, void*) {
    return instance_created_notify(instance, nullptr);
}

// Matches the children of one instance against the records of the definition it places: children
// that still fit are kept, the others deleted, and records left without a child get a new one.
// Placements and proxies are then brought up to date, and the notices for new instances go out
// last. With records R1, R2, R3 and children for R1 and R4, the child of R1 stays, that of R4 is
// deleted, and R2 and R3 each get a subtree.
void instance_children_rebuild(std::uint32_t handle, std::int32_t notify) {
    persistent_object* instance = occurrence_object(handle);
    if (!is_instance(instance))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", handle);
    persistent_object* created = idset_create(nullptr);
    if (of_class(instance, instance_class())) instance_display_update(handle);
    persistent_object* definition = occurrence_object(proxy_target_of_object(instance));
    const std::uint32_t state = object_word(instance, INSTANCE_WORD_STATE);
    // A set INSTANCE_STATE_2 says the children already match, so it must be cleared before a
    // changed definition can take effect here. Even when this block is passed over, the steps
    // after it still run.
    if ((state & INSTANCE_STATE_2) == 0 && loaded(definition)) {
        // Display updates are queued only for instances in the current second container, and only
        // when the caller asks for them.
        const bool notifying = notify != 0 && object_container(instance) == current_second();
        std::vector<persistent_object*> records = placement_records_in_order(definition);
        // All loaded placed models are resolved before the first child is compared, since the
        // comparison below reads the placed model from the record again.
        for (persistent_object* record : records) {
            const persistent_object* placed = object_at(object_word(record, RECORD_WORD_PLACED));
            if (loaded(placed))
                (void)placement_record_resolve(
                    owner_id_of(handle_of(const_cast<persistent_object*>(placed))),
                    handle_of(record));
        }
        bool partial = false;
        // The children are copied into a list of their own, because the loop deletes from the tree
        // it goes through.
        const std::vector<persistent_object*> children = occurrence_engine::children_of(instance);
        for (persistent_object* child : children) {
            persistent_object* record = record_of(child);
            const auto kept = std::find(records.begin(), records.end(), record);
            // A child is kept only if its record is still in the definition and still places the
            // model the child stands for. Its record then leaves the list. When the record now
            // places another model, the child is deleted but the record stays, so the loop further
            // down makes a child for the new model.
            if (kept != records.end()) {
                persistent_object* placed = object_at(object_word(record, RECORD_WORD_PLACED));
                // A record whose placed model is not loaded leaves INSTANCE_STATE_2 clear at the
                // end, so that the next rebuild compares the children again.
                if (!loaded(placed)) partial = true;
                if (stood_for_handle(placed) == proxy_target_of_object(child)) {
                    records.erase(kept);
                    continue;
                }
            }
            instance_tree_delete(child, 0);
        }
        // New children take over the second value only if it was set explicitly on this instance.
        // Otherwise -1 tells instance_create to store the default without writing it as a
        // property.
        const std::int32_t value =
            (object_word(instance, INSTANCE_WORD_PLACEMENT_FLAGS) & INSTANCE_EXPLICIT_PROPERTY) != 0
                ? entity_record_property_value(instance, 1)
                : -1;
        for (persistent_object* record : records) {
            persistent_object* child = instance_from_placement(instance, record, value, created);
            instance_subtree_visit(handle_of(child), display_update_visit, nullptr);
            if (notifying) instance_queue_update(handle_of(child), 1);
        }
        if (!partial)
            object_word_set(instance, INSTANCE_WORD_STATE,
                            object_word(instance, INSTANCE_WORD_STATE) | INSTANCE_STATE_2);
    }
    // A root instance has no parent or record to take a placement from. instance_refresh_if_placed
    // makes the same test itself.
    if (is_instance(object_owner(instance))) instance_placement_propagate(instance, nullptr);
    instance_refresh_if_placed(instance);
    // The notices wait until placements and proxies are settled, so a receiver finds the new
    // instances in their final state. The set is only needed up to here.
    idset_for_each(created, created_notify, nullptr);
    object_delete(created);
}

// ---- Definition uses and copy trees
// -----------------------------------------------------------------

std::uint32_t definition_use_copy_root(persistent_object* use) {
    // The answer is a reference word to be passed to object_at, not a handle. It is 0 for a null
    // use and for a use whose definition had no root instance to copy.
    return use == nullptr ? 0 : object_word(use, USE_WORD_COPY_ROOT);
}
persistent_object* definition_use_definition(persistent_object* use) {
    return use == nullptr ? nullptr : object_at(object_word(use, USE_WORD_DEFINITION));
}
persistent_object* definition_use_next_link(persistent_object* use) {
    return use == nullptr ? nullptr : object_at(object_word(use, USE_WORD_NEXT));
}

void occurrence_engine::definition_use_unlink(persistent_object* use) {
    list_unlink(use, definition_use_definition(use),
                {DEFINITION_WORD_FIRST_USE, USE_WORD_NEXT, USE_WORD_PREVIOUS});
}

// Unlinking has to come first: otherwise the neighbouring uses, or the definition's first-use
// word, would go on referring to the deleted object.
void definition_use_delete(persistent_object* use) {
    occurrence_engine::definition_use_unlink(use);
    object_delete(use);
}

persistent_object* definition_use_create_object(persistent_object* definition) {
    persistent_object* use = object_create(definition_use_class());
    object_owner_set(use, definition);
    // The new use goes in at the head of the definition's list, so the former first use needs its
    // back link set before the definition's word is changed over. With an empty list there is no
    // back link to set.
    persistent_object* first = object_at(object_word(definition, DEFINITION_WORD_FIRST_USE));
    object_ref_set(use, USE_WORD_NEXT, first);
    object_ref_set(use, USE_WORD_PREVIOUS, nullptr);
    if (first != nullptr) object_ref_set(first, USE_WORD_PREVIOUS, use);
    object_ref_set(definition, DEFINITION_WORD_FIRST_USE, use);
    entity_record_type_set(use, CLASS_DEFINITION_USE.value);
    entity_record_subtype_set(use, 0);
    entity_record_status_set(use, ENTITY_STATE_COMPLETE);
    object_ref_set(use, USE_WORD_DEFINITION, definition);
    object_word_set(use, USE_WORD_SPARE, 0);
    // The copy tree comes last because its instances are created under the use, and
    // instance_create already reads the class and the container of that parent.
    object_ref_set(use, USE_WORD_COPY_ROOT, copy_tree_of_definition(use, definition));
    return use;
}

std::uint32_t definition_use_create(std::uint32_t definition) {
    const std::uint32_t use =
        handle_of(definition_use_create_object(occurrence_engine::definition_checked(definition)));
    post_change_hook();
    return use;
}

// Copies a tree of instances with a stack of (source, copied parent) pairs and returns the copy of
// the top one. Placements are taken over from the sources as they stand rather than multiplied out
// again, so the source tree must be up to date when this is called.
persistent_object* copy_tree_create(persistent_object* use, persistent_object* source,
                                    persistent_object* parent_copy) {
    struct Step {
        persistent_object* source;
        persistent_object* parent_copy;
    };
    std::vector<Step> pending{{source, parent_copy}};
    persistent_object* top = nullptr;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const std::uint32_t record = object_word(step.source, INSTANCE_WORD_PLACEMENT_REFERENCE);
        // A source without a record is a root, so its copy belongs to the use itself, as does the
        // top copy when the caller gives no parent. Other copies belong to the copy of their
        // source's parent.
        persistent_object* parent =
            record != 0 && step.parent_copy != nullptr ? step.parent_copy : use;
        persistent_object* copy =
            instance_create(parent, proxy_target_of_object(step.source),
                            placement_at(step.source, INSTANCE_WORD_PLACEMENT), 1, record);
        // Replaces the source that instance_create looked up with the instance actually being
        // copied.
        object_ref_set(copy, INSTANCE_WORD_SOURCE, step.source);
        // Appending, together with the reversed push below, gives the copies the same child order
        // as their sources.
        if (step.parent_copy != nullptr) instance_child_append(step.parent_copy, copy);
        if (top == nullptr) top = copy;
        const std::vector<persistent_object*> children = occurrence_engine::children_of(step.source);
        for (auto at = children.rbegin(); at != children.rend(); ++at)
            pending.push_back({*at, copy});
        (void)entity_node_attach(handle_of(copy), nullptr);
    }
    return top;
}

persistent_object* copy_tree_of_definition(persistent_object* use, persistent_object* definition) {
    // A definition without a root instance gives null, and the use then simply has no copy tree;
    // definition_use_attach and instance_copies_attach test for that.
    persistent_object* root = object_at(object_word(definition, DEFINITION_WORD_ROOT));
    return root == nullptr ? nullptr : copy_tree_create(use, root, nullptr);
}

void instance_chain_rebuild(persistent_object* root) {
    // Clears the override bit across the tree and restores status and type where the type is not
    // that of an instance. Both writes are conditional, so records that are already in order are
    // not written.
    for (persistent_object* at : subtree_of(root)) {
        const std::uint16_t word = entity_record_property_word(at);
        if ((word & PROPERTY_OVERRIDE) != 0)
            entity_record_property_word_set(at,
                                            static_cast<std::uint16_t>(word & ~PROPERTY_OVERRIDE));
        if (entity_record_type(at) != CLASS_INSTANCE.value) {
            entity_record_status_set(at, ENTITY_STATE_COMPLETE);
            entity_record_type_set(at, CLASS_INSTANCE.value);
            entity_record_subtype_set(at, 1);
        }
    }
}

void placement_record_attach(persistent_object* instance) {
    // A root instance has no record, and so nothing to be attached to here.
    const std::uint32_t record = object_word(instance, INSTANCE_WORD_PLACEMENT_REFERENCE);
    if (record != 0) attachment_add(handle_of(instance), record);
}

void definition_use_attach(persistent_object* use) {
    persistent_object* root = object_at(definition_use_copy_root(use));
    if (root == nullptr) return;
    // The back link of the following use is derived again from this use's forward link.
    if (persistent_object* next = definition_use_next_link(use))
        object_ref_set(next, USE_WORD_PREVIOUS, use);
    instance_chain_rebuild(root);
    for (persistent_object* child = child_after(root, nullptr); child != nullptr;
         child = child_after(root, child))
        placement_record_attach(child);
    // The root has no record that would lead to it, so it is attached to its definition instead.
    attachment_add(handle_of(root), proxy_target_of_object(root));
}

// Finds the copies of an instance in one of two ways. An instance with a record shares that record
// with its copies, so they are among the handles attached to it. A root has no record, and its
// copies are the copy roots of the definition's uses.
void instance_copies_attach(std::uint32_t instance) {
    persistent_object* object = occurrence_object(instance);
    const std::uint32_t record = object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE);
    if (record != 0) {
        for (const std::uint32_t tag : attached_handles(record)) {
            persistent_object* copy = occurrence_object(tag);
            // A record has copies in several trees attached to it, so the source word picks out
            // those made from this very instance.
            if (is_copy(copy) && object_at(object_word(copy, INSTANCE_WORD_SOURCE)) == object)
                (void)entity_node_attach(tag, nullptr);
        }
        return;
    }
    // No record but an instance as owner means this is not the root of a definition, so the uses
    // have no copies of it.
    if (is_instance(object_owner(object))) return;
    persistent_object* definition = occurrence_object(proxy_target_of_object(object));
    if (!loaded(definition)) return;
    for (persistent_object* use = definition_use_next_object(definition, nullptr); use != nullptr;
         use = definition_use_next_object(definition, use))
        if (const std::uint32_t root = definition_use_copy_root(use); root != 0)
            (void)entity_node_attach(handle_of(object_at(root)), nullptr);
}

// ---- Local placements of copy instances
// -------------------------------------------------------------

static persistent_object* copy_instance_checked(std::uint32_t instance) {
    // The source word, the local flags and the local placement are set up for copy instances only,
    // so any other instance is refused before these words are read or written.
    persistent_object* object = occurrence_object(instance);
    if (!is_copy(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no copy instance",
                          instance);
    return object;
}

bool instance_local_placement_get(std::uint32_t instance, std::uint8_t* use_source_out,
                                  placement_matrix* out) {
    const persistent_object* object = copy_instance_checked(instance);
    // The two bits exclude each other, as the three functions below keep them: the source's
    // placement is used, a local one is present, or neither. Without a local placement the caller
    // gets the identity matrix and false, even if an earlier matrix is still stored.
    const std::uint32_t flags = object_word(object, INSTANCE_WORD_LOCAL_FLAGS);
    *use_source_out = (flags & LOCAL_PLACEMENT_USE_SOURCE) != 0 ? 1 : 0;
    const bool present = (flags & LOCAL_PLACEMENT_PRESENT) != 0;
    *out = present ? placement_at(object, INSTANCE_WORD_LOCAL_PLACEMENT)
                   : occurrence_engine::placement_identity();
    return present;
}

void instance_local_placement_set(std::uint32_t instance, const placement_matrix& local) {
    persistent_object* object = copy_instance_checked(instance);
    const double* m = local.element;
    // Small deviations are accepted and then removed: a last element of 1.0000000005 passes and is
    // stored as exactly 1.0, while 1.00001 is refused. The exact row keeps rounding errors out of
    // the later products.
    if (std::fabs(m[15] - 1.0) > LOCAL_PLACEMENT_TOLERANCE ||
        std::fabs(m[12]) > LOCAL_PLACEMENT_TOLERANCE ||
        std::fabs(m[13]) > LOCAL_PLACEMENT_TOLERANCE ||
        std::fabs(m[14]) > LOCAL_PLACEMENT_TOLERANCE)
        report_error_code(__FILE__, __LINE__, PLACEMENT_REFUSED,
                          "the local placement of instance %u has no bottom row (0, 0, 0, 1)",
                          instance);
    placement_matrix stored = local;
    stored.element[12] = stored.element[13] = stored.element[14] = 0.0;
    stored.element[15] = 1.0;
    placement_store(object, INSTANCE_WORD_LOCAL_PLACEMENT, stored);
    std::uint32_t flags = object_word(object, INSTANCE_WORD_LOCAL_FLAGS);
    // Setting a local placement ends the use of the source's. The old unit bit goes as well, since
    // it described the matrix that has just been replaced.
    flags = (flags & ~(LOCAL_PLACEMENT_USE_SOURCE | LOCAL_UNITS_KIND_0 | LOCAL_UNITS_KIND_1)) |
            LOCAL_PLACEMENT_PRESENT;
    // Notes the unit kind of the placed model at this moment, so that copy_instance_units_convert
    // can later tell whether the stored translation has to be scaled.
    flags |=
        entity_unit_kind(placed_container(object)) != 0 ? LOCAL_UNITS_KIND_1 : LOCAL_UNITS_KIND_0;
    object_word_set(object, INSTANCE_WORD_LOCAL_FLAGS, flags);
    // The flags must be stored before this call, because placement_due reads them to choose the
    // placement. While the record is not loaded nothing is recomputed and the local placement
    // merely waits.
    instance_placement_refresh(instance);
}

void instance_local_placement_use_source(std::uint32_t instance) {
    persistent_object* object = copy_instance_checked(instance);
    const std::uint32_t flags = object_word(object, INSTANCE_WORD_LOCAL_FLAGS);
    // Only the choice changes; the stored matrix and its unit bit stay where they are. The new
    // placement then spreads to the instances below.
    object_word_set(object, INSTANCE_WORD_LOCAL_FLAGS,
                    (flags & ~LOCAL_PLACEMENT_PRESENT) | LOCAL_PLACEMENT_USE_SOURCE);
    instance_placement_propagate(object, nullptr);
}

void instance_local_placement_clear(std::uint32_t instance) {
    persistent_object* object = copy_instance_checked(instance);
    const std::uint32_t flags = object_word(object, INSTANCE_WORD_LOCAL_FLAGS);
    // With both bits clear, a copy below another instance goes back to its parent's placement
    // times its record's.
    object_word_set(object, INSTANCE_WORD_LOCAL_FLAGS,
                    flags & ~(LOCAL_PLACEMENT_PRESENT | LOCAL_PLACEMENT_USE_SOURCE));
    instance_placement_propagate(object, nullptr);
}

// ---- Absolute placements
// ----------------------------------------------------------------------------

void instance_placement_refresh(std::uint32_t instance) {
    persistent_object* object = occurrence_object(instance);
    // A record that is referenced but not loaded cannot supply its matrix, so the stored placement
    // stays. An instance without a record does go on, since there is nothing to wait for.
    if (!loaded(record_of(object)) && object_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE) != 0)
        return;
    instance_placement_propagate(object, nullptr);
}

// The placement an instance should hold now: its parent's times its record's, for a copy with
// its local placement or its source's.
static placement_matrix placement_due(persistent_object* instance) {
    persistent_object* parent = object_owner(instance);
    const persistent_object* record = record_of(instance);
    placement_matrix m = occurrence_engine::placement_identity();
    // A root, or an instance whose record is not found, has nothing to be computed from and starts
    // from the placement it already holds.
    if (is_instance(parent) && record != nullptr)
        placement_multiply(&m, placement_at(parent, INSTANCE_WORD_PLACEMENT),
                           placement_at(record, RECORD_WORD_MATRIX));
    else
        m = placement_at(instance, INSTANCE_WORD_PLACEMENT);
    if (!is_copy(instance)) return m;
    const std::uint32_t flags = object_word(instance, INSTANCE_WORD_LOCAL_FLAGS);
    // The source's placement replaces the product altogether. If the source is missing, the
    // product of parent and record stands.
    if ((flags & LOCAL_PLACEMENT_USE_SOURCE) != 0) {
        if (const persistent_object* source =
                object_at(object_word(instance, INSTANCE_WORD_SOURCE)))
            m = placement_at(source, INSTANCE_WORD_PLACEMENT);
    } else if ((flags & LOCAL_PLACEMENT_PRESENT) != 0) {
        // The local placement is the right-hand factor, so it acts in the instance's own frame
        // before record and parent do. With no rotation, a product at (10, 0, 0) and a local shift
        // of (0, 0, 2) give (10, 0, 2).
        placement_multiply(&m, m, placement_at(instance, INSTANCE_WORD_LOCAL_PLACEMENT));
    }
    return m;
}

static void full_proxy_attach(std::uint32_t tag, void*) {
    // instance_proxies_visit hands over proxies of four classes, and those this test rejects get
    // no node.
    if (is_proxy_b_handle(tag) != 0) (void)entity_node_attach(tag, nullptr);
}

// Recomputes absolute placements from the given instance downwards and stops where nothing
// changes. The walk must therefore start at the instance whose own record or local placement
// changed: started at an unchanged ancestor, it would end there and leave the change below unseen.
void instance_placement_propagate(persistent_object* instance, const placement_matrix* transform) {
    std::vector<persistent_object*> pending{instance};
    while (!pending.empty()) {
        persistent_object* at = pending.back();
        pending.pop_back();
        const persistent_object* record = record_of(at);
        // A stub has no matrix to compute with, so the instance and its subtree keep their
        // placements.
        if (record != nullptr && object_is_stub(record) != 0) continue;
        const placement_matrix m = placement_due(at);
        const placement_matrix stored = placement_at(at, INSTANCE_WORD_PLACEMENT);
        // The comparison is exact, without a tolerance, so even a change in the last digit is
        // passed on. Equality ends this branch, since the children would be computed from the same
        // parent placement as before.
        if (std::equal(std::begin(m.element), std::end(m.element), std::begin(stored.element)))
            continue;
        if (loaded(store_handle_object(proxy_target_of_object(at))))
            instance_proxies_visit(at, full_proxy_attach, nullptr);
        container_mark_modified(object_container(at));
        (void)entity_node_attach(handle_of(at), nullptr);
        // The new placement has to be stored before the children are taken from the list, because
        // placement_due reads it from their parent.
        placement_store(at, INSTANCE_WORD_PLACEMENT, m);
        (void)transform;
        const std::vector<persistent_object*> children = occurrence_engine::children_of(at);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Moves a placement, and with it the instances made for the record, plain ones and copies alike.
// The transform is the left-hand factor, so it acts in the placing model's frame after the
// record's own matrix: a record at (1, 0, 0) shifted by (5, 0, 0) ends at (6, 0, 0).
void placement_record_transform(std::uint32_t record, const placement_matrix& transform) {
    persistent_object* object = occurrence_engine::placement_record_checked(record);
    placement_matrix m;
    placement_multiply(&m, transform, placement_at(object, RECORD_WORD_MATRIX));
    // The check sees the finished product before it is stored in the record.
    placement_translation_check(m);
    // The record comes first, because propagation computes each instance from the record's matrix
    // rather than from the transform.
    placement_store(object, RECORD_WORD_MATRIX, m);
    for (const std::uint32_t tag : attached_handles(record))
        if (is_instance_handle(tag) != 0)
            instance_placement_propagate(occurrence_object(tag), &transform);
    container_mark_modified(object_container(object));
    // The notice refers to the caller's matrix and holds no copy of it, so a receiver that needs
    // the transform later must copy it.
    const placement_moved_record moved{record, transform.element};
    event_send(occurrence_channel_of(CHANNEL_PLACEMENT_MOVED), &moved);
    (void)entity_node_attach(record, nullptr);
}

void instance_placement_transform(const std::uint32_t* instance, const double* transform) {
    placement_matrix m;
    instance_transform_to_placement(transform, &m);
    // The instance serves only to find its record: the record is what moves, and so do the other
    // instances made for it.
    placement_record_transform(path_key_of(*instance), m);
}

// The frame holds twelve numbers, nine for the rotation row by row and then three for the
// translation. They become a row-major 4 by 4 matrix with the translation in elements 3, 7 and 11.
// For row 1, frame[3] to frame[5] go to elements 4 to 6 and frame[10] goes to element 7.
void frame_to_placement(placement_matrix* out, const double* frame) {
    for (std::int32_t row = 0; row < 3; ++row) {
        for (std::int32_t column = 0; column < 3; ++column)
            out->element[4 * row + column] = frame[3 * row + column];
        out->element[4 * row + 3] = frame[9 + row];
    }
    out->element[12] = out->element[13] = out->element[14] = 0.0;
    out->element[15] = 1.0;
}

void instances_transform(const std::uint32_t* instances, const std::int32_t* count,
                         const double* frame) {
    placement_matrix m;
    frame_to_placement(&m, frame);
    // The work is done per record. Two listed instances of the same record move it twice, so a
    // shift by 5 adds up to 10; for a single move the list may name only one instance of each
    // record.
    for (std::int32_t k = 0; k < *count; ++k)
        placement_record_transform(path_key_of(instances[k]), m);
}

void instances_copy_placed(const std::uint32_t* instances, const std::int32_t* count,
                           const double* frame) {
    placement_matrix m;
    frame_to_placement(&m, frame);
    // The new records belong to the current container's model, whichever model the listed
    // instances are placed in. Each one places the same definition as its instance, and the frame
    // is its whole placement: the instance's own placement does not enter into it.
    const std::uint32_t placing = container_owner_handle(current_container());
    for (std::int32_t k = 0; k < *count; ++k)
        (void)placement_record_create(
            {placing, proxy_target(instances[k]), &m, 0, COPIED_PLACEMENT_NAME, 0, 3});
}

void instances_placement_remove(const std::uint32_t* instances, const std::int32_t* count) {
    // A refused removal gives a warning and the loop goes on, so one protected placement does not
    // hold up the rest of the list.
    for (std::int32_t k = 0; k < *count; ++k)
        if (placement_record_remove(path_key_of(instances[k])) == OCCURRENCE_REMOVAL_REFUSED)
            report_warning(__FILE__, __LINE__, "the placement of instance %u may not be removed",
                           instances[k]);
}

// ---- Units
// ------------------------------------------------------------------------------------------

static void translation_scale(persistent_object* object, std::int32_t word, double factor) {
    // Only the translation elements have a length unit; the rotation stays as it is. A double
    // takes two words, so element 7 lies 14 words after the start of the matrix.
    for (const std::int32_t k : {3, 7, 11})
        object_double_set(object, word + 2 * k, object_double(object, word + 2 * k) * factor);
}

void placement_record_unit_convert(std::uint32_t record, std::int32_t placed_kind,
                                   std::int32_t placing_kind) {
    persistent_object* object = occurrence_engine::placement_record_checked(record);
    constexpr std::int32_t divisor_word = RECORD_WORD_MATRIX + 2 * 15;
    // The last matrix element records which conversion the placement has had, and this keeps a
    // repeated call from scaling twice. Placed kind 1, placing kind 0 and divisor 1 turn a
    // translation of 2 into 50.8 and the divisor into 25.4. The same call again finds 25.4 above
    // the upper bound with placing kind 0 and returns. If the placing kind becomes 1 later, 50.8
    // goes back to 2 and the divisor to 1.
    const double d = object_double(object, divisor_word);
    double factor = 0.0, divisor = 0.0;
    if (d < DIVISOR_LOWER) {
        if (placing_kind == 1) return;
        factor = FACTOR_KIND_1_TO_0;
        divisor = 1.0;
    } else if (d > DIVISOR_UPPER) {
        if (placing_kind == 0) return;
        factor = FACTOR_KIND_0_TO_1;
        divisor = 1.0;
    } else {
        if (placed_kind == placing_kind) return;
        factor = placed_kind == 1 ? FACTOR_KIND_1_TO_0 : FACTOR_KIND_0_TO_1;
        divisor = placed_kind == 1 ? 25.4 : 1.0 / 25.4;
    }
    msg_printf("The placement %u is converted to the units of its model\n", record);
    translation_scale(object, RECORD_WORD_MATRIX, factor);
    object_double_set(object, divisor_word, divisor);
}

// Brings the local placements in a copy tree to the unit kind of the models they place. It changes
// only the local translation and the unit bits; the absolute placements are not recomputed here.
void copy_instance_units_convert(persistent_object* copy_instance, bool) {
    for (persistent_object* at : subtree_of(copy_instance)) {
        const std::uint32_t target = proxy_target_of_object(at);
        // The unit kind is read from the placed model, so an instance whose model is not loaded
        // keeps its units, and its unit bit still tells a later call what to do.
        if (!is_copy(at) || !loaded(store_handle_object(target))) continue;
        const std::int32_t kind = entity_unit_kind(owner_id_of(target));
        const std::uint32_t flags = object_word(at, INSTANCE_WORD_LOCAL_FLAGS);
        const std::uint32_t units = flags & (LOCAL_UNITS_KIND_0 | LOCAL_UNITS_KIND_1);
        std::uint32_t now = units;
        // The unit bit changes along with the translation, so a second call finds them in
        // agreement and does nothing: 1.5 in kind 1 becomes 38.1 and is marked as kind 0.
        if (units == LOCAL_UNITS_KIND_1 && kind == 0) {
            translation_scale(at, INSTANCE_WORD_LOCAL_PLACEMENT, FACTOR_KIND_1_TO_0);
            now = LOCAL_UNITS_KIND_0;
        } else if (units == LOCAL_UNITS_KIND_0 && kind == 1) {
            translation_scale(at, INSTANCE_WORD_LOCAL_PLACEMENT, FACTOR_KIND_0_TO_1);
            now = LOCAL_UNITS_KIND_1;
        } else if (units == 0) {
            // With no unit noted yet there is nothing to convert from, so the present kind is
            // noted and the numbers stay.
            now = kind == 0 ? LOCAL_UNITS_KIND_0 : LOCAL_UNITS_KIND_1;
        }
        if (now != units)
            object_word_set(at, INSTANCE_WORD_LOCAL_FLAGS,
                            (flags & ~(LOCAL_UNITS_KIND_0 | LOCAL_UNITS_KIND_1)) | now);
    }
}

void placement_records_units_convert(std::uint32_t definition, std::int32_t unit_kind) {
    // Two groups of records depend on a model's units: those that place it, handled here with the
    // given kind on the placed side, and its own records, handled below with that kind on the
    // placing side. The attached handles include instances too, hence the class test.
    for (const std::uint32_t tag : attached_handles(definition)) {
        const persistent_object* record = occurrence_object(tag);
        if (!is_placement_record(record)) continue;
        const persistent_object* placing = object_at(object_word(record, RECORD_WORD_PLACING));
        placement_record_unit_convert(
            tag, unit_kind,
            entity_unit_kind(owner_id_of(handle_of(const_cast<persistent_object*>(placing)))));
    }
    const persistent_object* object = occurrence_object(definition);
    // An object that is no definition has no records of its own, so only the first group applies
    // to it.
    if (!occurrence_engine::is_definition(object)) return;
    for (persistent_object* record : placement_records_in_order(object)) {
        persistent_object* placed = object_at(object_word(record, RECORD_WORD_PLACED));
        // The unit kind of a placed model that is not loaded cannot be read, so its record is left
        // as it is.
        if (!loaded(placed)) continue;
        placement_record_unit_convert(handle_of(record),
                                      entity_unit_kind(owner_id_of(handle_of(placed))), unit_kind);
    }
}
