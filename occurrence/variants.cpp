// Variant records: creation, lookups from either side, the choice of the best variant for a
// context path, the parts a variant stands for, the placement test, the refresh and dissolution of
// variants, and the per-instance variant sets keyed by primary entity.
#include "occurrence/variants.h"

#include <algorithm>

#include "access/access.h"
#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/engine_inner.h"
#include "runtime/heap.h"
#include "runtime/hooks.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

using namespace occurrence_assembly;

namespace {

// The record refers to its variant entity through this attribute; the entity lists the record on
// the inverse side.
constexpr attribute_key VARIANT_ENTITY = attribute_key_make_reference(880, 2, INVERSE_MODE_FORWARD);
// A mask for status bit 6, the same bit that variant_occurrences_update sets by its number.
// Entities with it count as variants even if no record refers to them.
constexpr std::uint16_t VARIANT_STATUS = 64;
constexpr std::int32_t SET_INITIAL_SIZE = 8;
constexpr std::int32_t DISSOLVE_SKIP_BIT = 14;
// The order is fixed: register_proxy_class_callbacks_2 pairs these names with the four functions
// by index.
constexpr const char* CALLBACK_NAMES[4] = {"variant key compare", "variant compare",
                                           "variant key hash", "variant hash"};

struct VariantState {
    bool callbacks = false;
};
VariantState variant_state;

using occurrence_engine::handle_of;

// For handles that must name a variant record: anything else is reported as an error. Callers use
// the result without a null test and so rely on the report not returning to them.
persistent_object* record_checked(std::uint32_t record) {
    persistent_object* object = occurrence_object(record);
    if (object == nullptr || object->class_id != variant_record_class())
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no variant record",
                          record);
    return object;
}

// The lenient counterpart of record_checked: 0, a dead end or an object of another class gives
// null. It serves lists that may hold other objects and entities that may have no record.
persistent_object* record_object(std::uint32_t record) {
    persistent_object* object = record == 0 ? nullptr : occurrence_object(record);
    return object != nullptr && object->class_id == variant_record_class() ? object : nullptr;
}

// Key lookup, comparison and both hashes rest on this word. It must be set before the record goes
// into an instance's set and stay unchanged while it is there, or the record will be looked for in
// the wrong place.
std::uint32_t primary_key(persistent_object* record) {
    return object_word(record, VARIANT_WORD_PRIMARY);
}
// As in records_differ, 0 means a match and 1 a difference.
std::int32_t key_differs(const void* key, persistent_object* record) {
    return primary_key(record) == *static_cast<const std::uint32_t*>(key) ? 0 : 1;
}
// Compares identity and not the key, so two records with the same primary entity hash alike but
// still count as different members.
std::int32_t records_differ(persistent_object* a, persistent_object* b) {
    return a == b ? 0 : 1;
}
std::uint32_t key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
// Has to give the same hash as key_hash for the same primary entity; otherwise a lookup by key
// would miss the record.
std::uint32_t record_hash(persistent_object* record) {
    return hash_int(primary_key(record));
}

// Null covers two cases: the object has no such attribute, or no set has been stored on it yet.
persistent_object* variant_set_of(const persistent_object* instance) {
    const attr_key key = key_of(instance, INSTANCE_VARIANT_SET);
    return key == ATTR_KEY_NONE ? nullptr : attr_object_get(instance, key);
}

// Passing null clears the attribute, as record_unlink does once the set is empty. The attribute
// key is not tested here, so the object has to be an instance that has the attribute.
void variant_set_store(persistent_object* instance, persistent_object* set) {
    attr_object_set(instance, key_of(instance, INSTANCE_VARIANT_SET), set);
}

std::uint32_t context_handle(const persistent_object* record) {
    return handle_of(object_at(object_word(record, VARIANT_WORD_CONTEXT)));
}

// The path of a record's context; a record without context has an empty path.
persistent_object* context_path_of(const persistent_object* record) {
    // The path is made for the caller, who must release it with path_record_delete.
    return path_of(context_handle(record));
}

// A record is attached both to its primary entity and to its base, so the result holds records in
// which the tag plays either role. Callers that care which one must compare the primary word.
std::vector<std::uint32_t> records_at(std::uint32_t tag) {
    std::vector<std::uint32_t> records;
    if (tag == 0) return records;
    for (const std::uint32_t attached : occurrence_engine::attached_handles(tag))
        if (record_object(attached) != nullptr) records.push_back(attached);
    return records;
}

persistent_object* definition_of_entity(std::uint32_t tag) {
    const std::uint32_t container = tag == 0 ? 0 : handle_container(tag);
    return container == 0 ? nullptr : definition_of_container(container);
}

// Undoes the links made by variant_record_create: the chain of the definition, the set of the
// owning instance and the attachments. The record object itself is not deleted here, and its flags
// stay as they are unless dissolved is set.
void record_unlink(persistent_object* record, bool dissolved) {
    const std::uint32_t handle = handle_of(record);
    const std::uint32_t variant = variant_record_entity(handle);
    if (persistent_object* definition = definition_of_entity(variant)) {
        const attr_key head_key = key_of(definition, DEFINITION_VARIANT_HEAD);
        persistent_object* previous = nullptr;
        // The chain is singly linked, so the walk remembers the entry before the record. Taking B
        // out of A, B, C makes A point to C and clears B's own link; taking out A makes B the
        // head.
        for (persistent_object* at = attr_object_get(definition, head_key); at != nullptr;
             at = object_ref(at, VARIANT_WORD_NEXT)) {
            if (at != record) {
                previous = at;
                continue;
            }
            // Read before the record's own link is cleared below, or the rest of the chain would
            // be lost.
            persistent_object* next = object_ref(at, VARIANT_WORD_NEXT);
            if (previous == nullptr)
                attr_object_set(definition, head_key, next);
            else
                object_ref_set(previous, VARIANT_WORD_NEXT, next);
            object_ref_set(record, VARIANT_WORD_NEXT, nullptr);
            break;
        }
    }
    if (persistent_object* owner = object_at(object_word(record, VARIANT_WORD_OWNER))) {
        if (persistent_object* set = variant_set_of(owner)) {
            (void)objset_remove(set, record);
            if (objset_count(set) == 0) {
                // The instance lets go of the set before it is deleted, so it does not keep a
                // reference to a deleted object. The next variant created under the instance makes
                // a new set.
                variant_set_store(owner, nullptr);
                object_delete(set);
            }
        }
    }
    // A record whose base and primary are the same entity was attached once, so it is detached
    // once; the test below mirrors the one in variant_record_create.
    detach_from(handle, object_word(record, VARIANT_WORD_PRIMARY));
    if (object_word(record, VARIANT_WORD_BASE) != object_word(record, VARIANT_WORD_PRIMARY))
        detach_from(handle, object_word(record, VARIANT_WORD_BASE));
    if (dissolved)
        object_word_set(record, VARIANT_WORD_FLAGS,
                        object_word(record, VARIANT_WORD_FLAGS) | VARIANT_DISSOLVED);
    set_member_add(handle);
}

// Goes depth first, each variant before its own variants: if the tag has A and B, and A has C, the
// result is A, C, B. The output also serves as the list of those already seen, which ends the
// recursion should variants refer to each other in a circle.
void variants_collect(std::uint32_t tag, std::vector<std::uint32_t>* out) {
    for (const std::uint32_t variant : entity_variants(tag)) {
        if (std::find(out->begin(), out->end(), variant) != out->end()) continue;
        out->push_back(variant);
        variants_collect(variant, out);
    }
}

// Builds a flat list in which two neighbouring entries form a pair, so its length must stay even;
// dissolve_one halves it to get the number of pairs. For entity E with base B, no related pairs
// and new group members M and N, it is E, B, M, 0, N, 0, which makes three pairs.
void variant_pairs_build(std::uint32_t entity, std::vector<std::uint32_t>* pairs) {
    pairs->push_back(entity);
    pairs->push_back(entity_base(entity));
    for (const std::uint32_t related : variant_related_pairs(entity)) pairs->push_back(related);
    if (entity_type(entity) == CLASS_COMPOUND.value && entity_subtype(entity) == 0)
        for (const std::uint32_t member : class70_group_members(entity))
            if (std::find(pairs->begin(), pairs->end(), member) == pairs->end()) {
                pairs->push_back(member);
                pairs->push_back(0);
            }
}

// Works from the leaves up: variants of the entity are dissolved before the entity itself, while
// their links to it still exist. With refresh off, the display is not told and the record does not
// get the VARIANT_DISSOLVED flag.
void dissolve_one(std::uint32_t entity, bool refresh, persistent_object* visited) {
    for (const std::uint32_t variant : entity_variants(entity))
        if (idset_contains(visited, variant) == 0) {
            (void)idset_insert(visited, variant);
            dissolve_one(variant, refresh, visited);
        }
    if (is_variant_entity(entity)) {
        const std::uint32_t record = variant_record_of(variant_carrier(entity));
        if (refresh) {
            std::vector<std::uint32_t> pairs;
            // The pairs and the base are read through the record, so this must happen before
            // record_unlink below takes the record apart.
            variant_pairs_build(entity, &pairs);
            persistent_object* definition = definition_of_entity(entity_base(entity));
            variant_display_dissolved(handle_of(definition), pairs.data(),
                                      static_cast<std::int32_t>(pairs.size() / 2));
        }
        set_member_add(entity);
        // An entity without a record gives null here and is only added to the member set.
        if (persistent_object* object = record_object(record)) record_unlink(object, refresh);
    }
    (void)idset_insert(visited, entity);
}

}  // namespace

void register_proxy_class_callbacks_2() {
    // Registration happens once; later calls return at once and do not define the names a second
    // time.
    if (variant_state.callbacks) return;
    variant_state.callbacks = true;
    named_callback_register(CALLBACK_NAMES[0], key_differs);
    named_callback_register(CALLBACK_NAMES[1], records_differ);
    named_callback_register(CALLBACK_NAMES[2], key_hash);
    named_callback_register(CALLBACK_NAMES[3], record_hash);
    attribute_name_define(attribute_key_number(VARIANT_ENTITY),
                          {"variant entity", nullptr, nullptr, {}, 0});
}

// Links a new record from several sides: to the owning instance and its set, to the primary and
// base entities, to the variant entity, and into the chain of the variant's definition. An extra
// link added here needs its counterpart in record_unlink.
void variant_record_create(const variant_request& request, std::uint32_t* handle_out) {
    const std::uint32_t primary = request.primary;
    persistent_object* owner = occurrence_object(request.context);
    if (!occurrence_engine::is_instance(owner))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance",
                          request.context);
    // For an ordinary primary entity the base is the primary itself. If V1 is an active variant of
    // D and the new variant is made from V1, the primary is V1 and the base is D.
    const std::uint32_t base = entity_base(primary);
    std::uint32_t context = request.context;
    // A variant of a variant applies under a longer path: the keys of the requested context are
    // appended to the path of the primary's own context, and the instance found for the joined
    // path becomes the record's context. The owner stays the requested instance, so owner and
    // context can differ.
    if (is_variant_entity(primary)) {
        persistent_object* combined = path_of(variant_context_of(primary));
        persistent_object* own = path_of(request.context);
        path_record_append_keys(combined, own);
        context = path_record_find_instance(combined);
        path_record_delete(own);
        path_record_delete(combined);
    }
    persistent_object* record =
        entity_record_make(variant_record_class(), owner, CLASS_VARIANT_RECORD.value);
    const std::uint32_t handle = object_to_handle(record);
    object_ref_set(record, VARIANT_WORD_OWNER, owner);
    // The joined path may have no instance; the record then has no context and its path is empty.
    object_ref_set(record, VARIANT_WORD_CONTEXT,
                   context == 0 ? nullptr : occurrence_object(context));
    object_word_set(record, VARIANT_WORD_BASE, base);
    // Has to be stored before the insertion below, because record_hash reads this word.
    object_word_set(record, VARIANT_WORD_PRIMARY, primary);

    persistent_object* set = variant_set_of(owner);
    // The set is made with the instance's first variant, and record_unlink deletes it with the
    // last.
    if (set == nullptr) {
        set = objset_create_custom(owner, key_differs, records_differ, key_hash, record_hash,
                                   SET_INITIAL_SIZE);
        variant_set_store(owner, set);
    }
    (void)objset_insert(set, record);
    attach_at(handle, primary);
    // Attaching to the base as well lets a search from the base find variants of its variants;
    // with equal tags, one attachment is enough.
    if (base != primary) attach_at(handle, base);
    entity_tag referrer = handle, variant = request.variant;
    const attribute_key key = VARIANT_ENTITY;
    const attribute_key inverse = attribute_key_inverse(VARIANT_ENTITY);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&referrer, &key, &inverse, &one, &variant, &row);
    if (persistent_object* definition = definition_of_entity(request.variant)) {
        const attr_key head = key_of(definition, DEFINITION_VARIANT_HEAD);
        // The new record goes to the head of the chain: it takes over the old head as its next
        // entry before the head is moved, or the older records would drop out of reach.
        object_ref_set(record, VARIANT_WORD_NEXT, attr_object_get(definition, head));
        attr_object_set(definition, head, record);
    }
    std::vector<std::uint32_t> parts;
    (void)variant_parts(request.variant, request.context, &parts);
    // Only the number of parts matters here: one change hook runs for each, between the batch
    // hooks. With no parts the batch opens with a count of 0 and closes again.
    const auto count = static_cast<std::int32_t>(parts.size());
    batch_begin_hook(&count);
    for (std::size_t k = 0; k < parts.size(); ++k) post_change_hook();
    batch_end_hook();
    // The display and the other listeners hear of the record last, when all its links are in place
    // and can be followed.
    variant_display_created(handle);
    variant_created_notify(handle);
    *handle_out = handle;
}

// The tests run in this order so that the status is read only for a live, nonzero tag.
bool is_variant_entity(std::uint32_t tag) {
    return tag != 0 && handle_is_live(tag) != 0 && (entity_status(tag) & VARIANT_STATUS) != 0;
}

// Follows the inverse side of the reference and takes its first row; rows count from 1. The row
// count is checked first, so an entity without a record answers 0 and no missing row is read.
std::uint32_t variant_record_of(std::uint32_t tag) {
    if (tag == 0 || handle_is_live(tag) == 0) return 0;
    entity_tag entity = tag;
    const attribute_key inverse = attribute_key_inverse(VARIANT_ENTITY);
    if (attr_value_count(&entity, &inverse) == 0) return 0;
    const std::int32_t row = 1;
    entity_tag record = 0;
    attr_get_ref(&entity, &inverse, &row, &record);
    return record;
}

// Raises an error for a handle that is no variant record, but answers 0 for a record that refers
// to no entity.
std::uint32_t variant_record_entity(std::uint32_t record) {
    entity_tag referrer = handle_of(record_checked(record));
    const attribute_key key = VARIANT_ENTITY;
    if (attr_value_count(&referrer, &key) == 0) return 0;
    const std::int32_t row = 1;
    entity_tag variant = 0;
    attr_get_ref(&referrer, &key, &row, &variant);
    return variant;
}

std::uint32_t variant_record_owner(std::uint32_t record) {
    return handle_of(object_at(object_word(record_checked(record), VARIANT_WORD_OWNER)));
}
std::uint32_t variant_record_context(std::uint32_t record) {
    return context_handle(record_checked(record));
}
std::uint32_t variant_record_base(std::uint32_t record) {
    return object_word(record_checked(record), VARIANT_WORD_BASE);
}
std::uint32_t variant_record_primary(std::uint32_t record) {
    return object_word(record_checked(record), VARIANT_WORD_PRIMARY);
}
// Answers 0 for an entity without a record, where variant_record_owner would raise an error. It
// looks at the tag itself and does not go through variant_carrier.
std::uint32_t variant_owner_of(std::uint32_t tag) {
    const std::uint32_t record = variant_record_of(tag);
    return record == 0 ? 0 : variant_record_owner(record);
}
std::uint32_t variant_context_of(std::uint32_t tag) {
    const std::uint32_t record = variant_record_of(tag);
    return record == 0 ? 0 : variant_record_context(record);
}

// Goes back one step, not to the root: with V1 made from D and V2 from V1, the base of V2 is V1.
// The tag itself comes back if it is no variant, has no record, or its record is inactive.
std::uint32_t entity_base(std::uint32_t tag) {
    if (!is_variant_entity(tag)) return tag;
    const persistent_object* record = record_object(variant_record_of(variant_carrier(tag)));
    if (record == nullptr || (object_word(record, VARIANT_WORD_FLAGS) & VARIANT_INACTIVE) != 0)
        return tag;
    return object_word(record, VARIANT_WORD_PRIMARY);
}

// For compounds of subtype 2 or 3 the record hangs on the first child, so lookups that start from
// the compound go through here first. Other entities, and such a compound without a child, carry
// their own record.
std::uint32_t variant_carrier(std::uint32_t tag) {
    if (tag == 0 || handle_is_live(tag) == 0 || entity_type(tag) != CLASS_COMPOUND.value) return tag;
    const std::int32_t subtype = entity_subtype(tag);
    if (subtype != 2 && subtype != 3) return tag;
    const std::uint32_t child = entity_child_first(tag);
    return child == 0 ? tag : child;
}

// Selector 0 gives the path of the owning instance, any other value that of the context. A path
// comes back in every case, empty if there is no record, and the caller has to delete it.
persistent_object* variant_path(std::uint32_t tag, std::int32_t which) {
    if (!is_variant_entity(tag)) return path_of(0);
    const std::uint32_t record = variant_record_of(variant_carrier(tag));
    if (record == 0) return path_of(0);
    return path_of(which == 0 ? variant_record_owner(record) : variant_record_context(record));
}

std::vector<std::uint32_t> entity_variants(std::uint32_t tag) {
    std::vector<std::uint32_t> variants;
    for (const std::uint32_t record : records_at(tag)) {
        // Records attached through their base are skipped. With V1 made from D and V2 from V1, D
        // has both records attached, yet only V1 is a direct variant of it.
        if (variant_record_primary(record) != tag) continue;
        const std::uint32_t variant = variant_record_entity(record);
        if (variant != 0 && std::find(variants.begin(), variants.end(), variant) == variants.end())
            variants.push_back(variant);
    }
    return variants;
}

std::vector<std::uint32_t> entity_variants_all(std::uint32_t tag) {
    std::vector<std::uint32_t> variants;
    variants_collect(tag, &variants);
    return variants;
}

// Wider than a non-empty entity_variants: an entity that is only the base of a record also counts.
bool entity_has_variants(std::uint32_t tag) {
    return !records_at(tag).empty();
}

// Searches variants at every depth. A comparison result of 1 ends the search at once unless
// exclude_exact is set, in which case that variant is passed over. Among those with result 0 the
// longest context path wins: of lengths 1 and 2, the one with 2. If nothing fits, the tag itself
// comes back.
std::uint32_t best_variant(std::uint32_t tag, std::uint32_t context, bool exclude_exact) {
    persistent_object* wanted = path_of(context);
    std::uint32_t best = tag;
    std::int32_t best_length = 0;
    for (const std::uint32_t variant : entity_variants_all(tag)) {
        const persistent_object* record =
            record_object(variant_record_of(variant_carrier(variant)));
        if (record == nullptr) continue;
        persistent_object* path = context_path_of(record);
        const std::int32_t compared = path_record_compare(path, wanted);
        const std::int32_t length = path_record_length(path);
        path_record_delete(path);
        if (compared == 1 && !exclude_exact) {
            best = variant;
            break;
        }
        // The strict comparison keeps the first of two equally long paths, and since the best
        // length starts at 0, an empty path is not chosen.
        if (compared == 0 && length > best_length) {
            best = variant;
            best_length = length;
        }
    }
    path_record_delete(wanted);
    return best;
}

std::uint32_t best_variant_of_base(std::uint32_t tag, std::uint32_t context) {
    return best_variant(entity_base(tag), context, false);
}

// Entities that are neither a plain group nor have children come back unchanged. For the others
// the search runs on the carrier, and the result is turned back into the entity that corresponds
// to the tag.
std::uint32_t entity_in_context(std::uint32_t tag, std::uint32_t context) {
    const bool group = entity_type(tag) == CLASS_COMPOUND.value && entity_subtype(tag) == 0;
    if (!group && entity_child_first(tag) == 0) return tag;
    const std::uint32_t carrier = variant_carrier(tag);
    const std::uint32_t chosen = best_variant(carrier, context, false);
    return chosen == carrier ? tag : group_counterpart(tag, chosen);
}

// True does not mean that there are parts: a variant, or an entity with children that is no plain
// group, returns true with an empty list. Only a compound of subtype 0 fills it, with the members
// of its best variant in the context.
bool variant_parts(std::uint32_t tag, std::uint32_t context,
                   std::vector<std::uint32_t>* parts_out) {
    parts_out->clear();
    if (is_variant_entity(tag)) return true;
    if (entity_type(tag) == CLASS_COMPOUND.value && entity_subtype(tag) == 0) {
        *parts_out = class70_group_members(best_variant(tag, context, false));
        return true;
    }
    return entity_child_first(tag) != 0;
}

// A variant with a context counts as living in the container that owns the target of that context,
// not in the one it is stored in.
std::uint32_t entity_home_container(std::uint32_t tag) {
    if (!is_variant_entity(tag)) return handle_container(tag);
    const std::uint32_t context = variant_context_of(tag);
    return context == 0 ? handle_container(tag) : owner_id_of(proxy_target(context));
}

// A counterpart that is no instance is judged by its own container before any variant rule
// applies. A dissolved variant is in no container.
bool entity_in_container(std::uint32_t tag, std::uint32_t container_id) {
    if (is_non_instance_proxy_handle(tag) != 0) return handle_container(tag) == container_id;
    if (variant_is_dissolved(tag)) return false;
    return entity_home_container(tag) == container_id;
}

// Two states count as dissolved: the status bit is set but no record refers to the carrier any
// more, or the record is still there and has the flag.
bool variant_is_dissolved(std::uint32_t tag) {
    if (!is_variant_entity(tag)) return false;
    const std::uint32_t carrier = variant_carrier(tag);
    entity_tag entity = carrier;
    const attribute_key inverse = attribute_key_inverse(VARIANT_ENTITY);
    if (attr_value_count(&entity, &inverse) == 0) return true;
    const persistent_object* record = record_object(variant_record_of(carrier));
    return record != nullptr && (object_word(record, VARIANT_WORD_FLAGS) & VARIANT_DISSOLVED) != 0;
}

// On refusal the reason is 1 for an empty context path, 0 if a direct variant's path compares as
// anything but 3, 2 for differing unit kinds, and 3 if the display refuses; -1 goes with success.
// The tests run in that order, so the first that applies is reported.
bool variant_placement_allowed(std::uint32_t tag, std::uint32_t context, std::int32_t* reason_out) {
    persistent_object* wanted = path_of(context);
    // Each refusal leaves through this helper, which also deletes the wanted path; the successful
    // end has to delete it itself.
    const auto finish = [&](std::int32_t reason) {
        path_record_delete(wanted);
        *reason_out = reason;
        return false;
    };
    if (path_record_length(wanted) == 0) return finish(1);
    for (const std::uint32_t variant : entity_variants(tag)) {
        const persistent_object* record =
            record_object(variant_record_of(variant_carrier(variant)));
        if (record == nullptr) continue;
        persistent_object* path = context_path_of(record);
        const std::int32_t compared = path_record_compare(path, wanted);
        path_record_delete(path);
        if (compared != 3) return finish(0);
    }
    const std::uint32_t context_container = owner_id_of(proxy_target(context));
    if (entity_unit_kind(handle_container(tag)) != entity_unit_kind(context_container))
        return finish(2);
    // The last key of the path, at index 2 for a length of 3. The test for an empty path above
    // keeps this index from going below 0.
    const std::uint32_t top = path_record_key(wanted, path_record_length(wanted) - 1);
    if (variant_placement_display_refused(top)) return finish(3);
    path_record_delete(wanted);
    *reason_out = -1;
    return true;
}

void variant_owner_placement(std::uint32_t tag, placement_matrix* out) {
    instance_placement_copy(variant_owner_of(tag), out);
}

// Does nothing for a source that is neither a variant nor has any. Otherwise the old occurrences
// of the entity are removed before new ones are made, and these go to the instances of the
// source's home container, not of the entity's.
void variant_occurrences_update(const variant_occurrences_request& request) {
    const bool source_is_variant = is_variant_entity(request.source);
    if (!source_is_variant && !entity_has_variants(request.source)) return;
    entity_occurrences_remove(request.entity);
    if (source_is_variant) {
        // Makes the entity count as a variant too, since is_variant_entity tests this same bit.
        entity_set_status_bit6(request.entity, 1);
        post_change_hook();
    }
    if (persistent_object* home = definition_of_container(entity_home_container(request.source)))
        (void)entity_instances_proxy_create(handle_of(home), request.entity);
}

// Walks each instance of the placement along its chain and attaches a node for every variant
// recorded on the way. Both arrays are handed over to this function, which frees them.
void placement_variants_touch(std::uint32_t placement) {
    std::int32_t count = 0;
    std::uint32_t* instances = placement_record_instances(placement, &count);
    for (std::int32_t k = 0; k < count; ++k) {
        persistent_object* top = occurrence_object(instances[k]);
        for (persistent_object* at = top; at != nullptr; at = instance_chain_next(top, at)) {
            persistent_object* set = variant_set_of(at);
            if (set == nullptr) continue;
            std::int32_t members = 0;
            persistent_object** records = nullptr;
            objset_to_array(set, &members, &records);
            for (std::int32_t m = 0; m < members; ++m)
                (void)entity_node_attach(
                    entity_model_object(variant_record_entity(handle_of(records[m]))), nullptr);
            mem_free(records);
        }
    }
    mem_free(instances);
}

static std::int32_t dissolve_member(std::uint32_t entity, void* user) {
    auto* visited = static_cast<persistent_object*>(user);
    if (set_member_flag_test(entity, DISSOLVE_SKIP_BIT) != 0) return 0;
    const std::uint32_t base = entity_base(entity);
    // For an entity that is no variant the base is the entity itself. The refresh depends on
    // whether the base is in the member set, not on the entity.
    const bool refresh = set_member_find(base) == 0;
    dissolve_one(entity, refresh, visited);
    return 0;
}

void variants_dissolve_set(persistent_object* entities) {
    // One visited set serves the whole walk, so the recursion does not descend again into a
    // variant already reached from another member.
    persistent_object* visited = idset_create(nullptr);
    idset_for_each(entities, dissolve_member, visited);
    object_delete(visited);
}

// Only sets a flag: the record stays in the chain, the set and the attachments. The effect shows
// in entity_base, which then answers the variant itself and not its primary entity.
void variant_record_deactivate(std::uint32_t record, std::int32_t, std::int32_t) {
    persistent_object* object = record_checked(record);
    object_word_set(object, VARIANT_WORD_FLAGS,
                    object_word(object, VARIANT_WORD_FLAGS) | VARIANT_INACTIVE);
    set_member_add(variant_record_entity(record));
}

// Asks which entity the variant would be made from if it were chosen now. Its own context is the
// exact match, so exact matches are left out. If a variant V1 with a shorter matching path has
// since appeared, a record whose primary is still D returns true with V1 as the choice.
bool variant_record_recheck(std::uint32_t record, std::uint32_t* choice_out) {
    const persistent_object* object = record_checked(record);
    const std::uint32_t choice =
        best_variant(object_word(object, VARIANT_WORD_BASE), context_handle(object), true);
    if (choice == object_word(object, VARIANT_WORD_PRIMARY)) {
        *choice_out = 0;
        return false;
    }
    *choice_out = choice;
    return true;
}

proxy_source proxy_source_info(std::uint32_t tag) {
    // Starts out as a failure with empty fields, so each early return below reports one. The
    // failure mark is cleared only after the instance has been found in the current model.
    proxy_source source{0, 0, 1};
    if (tag == 0 || is_proxy_handle(tag) == 0) return source;
    persistent_object* instance = display_instance_of(tag);
    persistent_object* mapped = instance == nullptr ? nullptr : instance_in_current_model(instance);
    if (mapped == nullptr) return source;
    source.target = proxy_target(tag);
    source.record = handle_of(mapped);
    source.failure = 0;
    return source;
}

persistent_object* object_of_handle(std::uint32_t tag) {
    return tag == 0 ? nullptr : occurrence_object(tag);
}
