// Proxies: an entity of a placed model stands in each instance first as a light proxy (instance,
// target and a handle of its own) and becomes a full proxy, an entity record with type, status
// and properties of its own, when somebody needs one. A full proxy takes over the light proxy's
// handle, so handles that callers hold stay valid across the change. Here too are copies into copy
// trees, the hidden bit, removal, and the proxies that follow an entity when it is added to a
// model, re-typed or removed.
#include <algorithm>
#include <string>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attachments.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "occurrence/engine_inner.h"
#include "occurrence/occurrence.h"
#include "occurrence/proxy_links.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// Status bits a full proxy does not take over from its target, and the state it gets.
constexpr std::uint16_t STATUS_NOT_CARRIED = 0x04 | 0x40;
constexpr std::uint16_t PROXY_STATE_COMPLETE = 3;
// The property code that reads or writes every property at once.
constexpr std::int32_t CODE_ALL_PROPERTIES = 21;
// The handle segment of light proxies' handles (see proxy_handle_assign).
constexpr const char* PROXY_SEGMENT_NAME = "OC";
}  // namespace

using occurrence_engine::is_full_proxy;
using occurrence_engine::is_instance;
using occurrence_engine::is_light_proxy;
using occurrence_engine::of_class;

// The handles of light proxies come from pages of their own: every owner of instances (the
// top of an instance's owner chain, a definition or a container record) has a name object in the
// proxy segment, named by the owner's handle, whose user word counts the proxies ever made for
// the owner. Each handle's key word is that running number, so that two proxies of one owner
// never share a key even after one of them has gone.
void proxy_handle_assign(persistent_object* instance, persistent_object* proxy) {
    persistent_object* owner = object_root_owner(instance);
    if (owner == nullptr)
        report_error(__FILE__, __LINE__, "instance %u has no owner for its proxies' handles",
                     object_handle_peek(instance));
    const std::int32_t segment =
        occurrence_engine::object_segment(PROXY_SEGMENT_NAME, NAMING_KEYED);
    const std::string owner_text = std::to_string(object_to_handle(owner));
    name_object* pages = name_object_create(segment, owner_text.c_str());
    const std::int32_t made = std::max(name_object_user_word(pages), 0);
    (void)name_object_user_word_set(pages, made + 1);
    object_handle_give(
        proxy, handle_alloc_object(segment, pages, static_cast<std::uint32_t>(made), 0, proxy));
}

std::uint32_t light_proxy_create(std::uint32_t target, std::uint32_t instance_handle) {
    persistent_object* instance = occurrence_object(instance_handle);
    if (!is_instance(instance))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance",
                          instance_handle);
    persistent_object* proxy = nullptr;
    if (of_class(instance, instance_class_b())) {
        const std::uint32_t source =
            proxy_find(object_to_handle(occurrence_source_object(instance)), target);
        if (source == 0)
            report_error(__FILE__, __LINE__, "the copy of %u in instance %u has no source proxy",
                         target, instance_handle);
        proxy = object_create(light_copy_proxy_class());
        object_word_set(proxy, PROXY_WORD_SOURCE, source);
    } else {
        proxy = object_create(light_proxy_class());
    }
    entity_record_tag_set(proxy, target);
    if (slot_set_insert(instance, entity_type(target), proxy) != nullptr) {
        report_mark_object(proxy);
        object_delete(proxy);
        report_error(__FILE__, __LINE__, "%u has an occurrence in instance %u already", target,
                     instance_handle);
    }
    // The instance becomes the proxy's owner only once the proxy has its handle: the store would
    // give it one of its own with the owner.
    proxy_handle_assign(instance, proxy);
    object_owner_set(proxy, instance);
    if (is_variant_entity(target)) proxy_instance_link(proxy, instance);
    const std::uint32_t handle = object_to_handle(proxy);
    // A compound entity's proxy is told of changes like the compound itself.
    entity_tag target_tag = target;
    std::int32_t type = 0, subtype = 0;
    entity_type_subtype(&target_tag, &type, &subtype);
    if (type == CLASS_COMPOUND.value && subtype == 0) (void)entity_node_attach(handle, nullptr);
    return handle;
}

// Links a full proxy at the head of its instance's list.
static void proxy_list_push(persistent_object* instance, persistent_object* proxy) {
    persistent_object* first = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
    object_ref_set(proxy, PROXY_WORD_PREVIOUS, nullptr);
    object_ref_set(proxy, PROXY_WORD_NEXT, first);
    if (first != nullptr) object_ref_set(first, PROXY_WORD_PREVIOUS, proxy);
    object_ref_set(instance, INSTANCE_WORD_FIRST_PROXY, proxy);
}

// The light proxy becomes the full proxy in place: the object, and so its handle and its place in
// the slot set, stay; the record gets the target's type, subtype and status and joins the list.
persistent_object* proxy_make_full(persistent_object* occurrence) {
    if (!is_light_proxy(occurrence)) return occurrence;
    const bool copy = of_class(occurrence, light_copy_proxy_class());
    if (copy) (void)proxy_make_full(occurrence_object(object_word(occurrence, PROXY_WORD_SOURCE)));
    const persistent_object* target = occurrence_object(proxy_target_of_object(occurrence));
    persistent_object* instance = object_owner(occurrence);
    if (target == nullptr || !is_instance(instance))
        report_error(__FILE__, __LINE__, "light proxy %u has no target or no instance",
                     object_handle_peek(occurrence));
    // What the light proxy showed of its properties (through its instance and target) becomes
    // the full proxy's own word, for types whose records carry properties.
    const entity_tag handle = object_to_handle(occurrence);
    const bool carries_properties = !copy && (entity_type_flag_word(entity_record_type(target)) &
                                              TYPE_FLAG_PROPERTY_CLASS) != 0;
    property_values shown{};
    if (carries_properties) entity_get_property(&handle, &CODE_ALL_PROPERTIES, &shown);
    object_class_set(occurrence, copy ? full_copy_proxy_class() : full_proxy_class());
    proxy_list_push(instance, occurrence);
    entity_record_first_node_set(occurrence, nullptr);
    entity_record_counted_refs_set(occurrence, 0);
    const std::uint16_t status = entity_record_status(target);
    entity_record_status_set(
        occurrence,
        static_cast<std::uint16_t>(((status & ~STATUS_NOT_CARRIED) & ~3u) | PROXY_STATE_COMPLETE));
    entity_record_type_set(occurrence, entity_record_type(target));
    entity_record_subtype_set(occurrence, entity_record_subtype(target));
    if (carries_properties) {
        shown.second_value = 3;
        shown.first_value = 0;
        entity_set_property(&handle, &CODE_ALL_PROPERTIES, &shown);
    }
    entity_record_property_value_set(occurrence, 0, 0);
    entity_record_property_value_set(occurrence, 1, 0);
    return occurrence;
}

persistent_object* proxy_copy_into(persistent_object* proxy, persistent_object* instance) {
    const bool copy_instance = of_class(instance, instance_class_b());
    persistent_object* made =
        object_create(copy_instance ? full_copy_proxy_class() : full_proxy_class());
    object_owner_set(made, instance);
    proxy_list_push(instance, made);
    const std::uint32_t target = proxy_target_of_object(proxy);
    entity_record_tag_set(made, target);
    entity_record_status_set(made, entity_record_status(proxy));
    entity_record_type_set(made, entity_record_type(proxy));
    entity_record_subtype_set(made, entity_record_subtype(proxy));
    entity_record_property_value_set(made, 0, entity_record_property_value(proxy, 0));
    entity_record_property_value_set(made, 1, entity_record_property_value(proxy, 1));
    if (object_word(proxy, PROXY_WORD_CARRIED) != 0) proxy_instance_link(made, instance);
    const persistent_object* target_object = store_handle_object(target);
    if (target_object != nullptr && object_is_stub(target_object) != 0)
        stub_reference_record_at(made, ENTITY_WORD_TAG);
    if (copy_instance)
        object_word_set(made, PROXY_WORD_SOURCE,
                        of_class(proxy, full_copy_proxy_class())
                            ? object_word(proxy, PROXY_WORD_SOURCE)
                            : object_to_handle(proxy));
    if (slot_set_insert(instance, entity_type(target), made) != nullptr)
        report_error(__FILE__, __LINE__, "%u has an occurrence in instance %u already", target,
                     object_handle_peek(instance));
    return made;
}

void proxy_hidden_set(persistent_object* occurrence, std::uint8_t flag) {
    const std::uint16_t status = entity_record_status(occurrence);
    if (((status & OCCURRENCE_HIDDEN) != 0) == (flag != 0)) return;
    if (entity_record_type(occurrence) == CLASS_COMPOUND.value && entity_record_subtype(occurrence) == 0)
        compound_visibility_update(object_to_handle(occurrence));
    entity_record_status_set(occurrence,
                             static_cast<std::uint16_t>(flag != 0 ? status | OCCURRENCE_HIDDEN
                                                                  : status & ~OCCURRENCE_HIDDEN));
}

void proxy_list_unlink(persistent_object* proxy) {
    persistent_object* instance = object_owner(proxy);
    occurrence_engine::list_unlink(
        proxy, is_instance(instance) ? instance : nullptr,
        {INSTANCE_WORD_FIRST_PROXY, PROXY_WORD_NEXT, PROXY_WORD_PREVIOUS});
}

// Takes the occurrence out of its instance's slot set for the type; not being there is an error.
static void slot_set_take(persistent_object* occurrence, std::int32_t type) {
    persistent_object* instance = object_owner(occurrence);
    if (!is_instance(instance))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "occurrence %u has no instance",
                          object_handle_peek(occurrence));
    persistent_object* set = slot_set_of(instance, type);
    if (set == nullptr || objset_remove(set, occurrence) == 0)
        report_error(__FILE__, __LINE__, "occurrence %u is missing from its instance's set",
                     object_handle_peek(occurrence));
}

void proxy_remove(std::uint32_t tag) {
    persistent_object* occurrence = occurrence_object(tag);
    const std::uint32_t target = proxy_target_of_object(occurrence);
    if (owner_handle(tag) == 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "occurrence %u has no instance",
                          tag);
    slot_set_take(occurrence, entity_type(target));
    if (is_full_proxy(occurrence)) {
        // What the proxy kept of its own stays readable as negative values once the target goes.
        const persistent_object* target_object = occurrence_object(target);
        for (std::int32_t which = 0; which < 2; ++which) {
            const std::int16_t own = entity_record_property_value(occurrence, which);
            const std::int16_t value =
                own > 0 ? own : entity_record_property_value(target_object, which);
            entity_record_property_value_set(occurrence, which, static_cast<std::int16_t>(-value));
        }
        if (target_object != nullptr)
            entity_record_property_word_set(occurrence, entity_record_property_word(target_object));
        entity_record_tag_set(occurrence, 0);
    }
    occurrence_delete(occurrence, 0);
}

void proxy_remove_object(std::uint32_t tag) {
    persistent_object* proxy = occurrence_object(tag);
    slot_set_take(proxy, entity_record_type(proxy));
    entity_record_tag_set(proxy, 0);
    occurrence_delete(proxy, 0);
}

// ---- The occurrences of an entity ---------------------------------------------------------------

namespace {
struct OccurrenceList {
    std::uint32_t entity;
    std::int32_t type;
    std::vector<std::uint32_t> found;
};
}  // namespace

static void occurrence_of_instance(std::uint32_t instance, std::int32_t, void* user) {
    auto* list = static_cast<OccurrenceList*>(user);
    persistent_object* object = occurrence_object(instance);
    if (!is_instance(object)) return;
    persistent_object* set = slot_set_of(object, list->type);
    persistent_object* found = set == nullptr ? nullptr : objset_find(set, &list->entity);
    if (found == nullptr) return;
    const persistent_object* target = occurrence_object(proxy_target_of_object(found));
    if (target != nullptr && entity_record_type(target) != 0)
        list->found.push_back(object_to_handle(found));
}

static std::vector<std::uint32_t> occurrences_of(std::uint32_t entity) {
    OccurrenceList list{entity, entity_type(entity), {}};
    if (entity == 0 || is_proxy_handle(entity) != 0) return {};
    persistent_object* definition = definition_of_container(handle_container(entity));
    if (definition != nullptr)
        attachment_each(object_to_handle(definition), occurrence_of_instance, &list);
    return list.found;
}

void entity_occurrences(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** tags_out) {
    const std::vector<std::uint32_t> found = occurrences_of(tag);
    *count_out = 0;
    *tags_out = nullptr;
    if (found.empty()) return;
    *count_out = static_cast<std::int32_t>(found.size());
    *tags_out = static_cast<std::uint32_t*>(
        mem_alloc(*count_out * static_cast<std::int32_t>(sizeof(std::uint32_t))));
    std::copy(found.begin(), found.end(), *tags_out);
}

// Copy-tree occurrences first: they name their sources, which must still exist when they go.
static std::vector<std::uint32_t> copies_first(std::vector<std::uint32_t> tags) {
    std::stable_partition(tags.begin(), tags.end(),
                          [](std::uint32_t t) { return is_copy_occurrence_handle(t) != 0; });
    return tags;
}

void entity_occurrences_remove(std::uint32_t tag) {
    for (const std::uint32_t occurrence : copies_first(occurrences_of(tag)))
        proxy_remove(occurrence);
}
void entity_occurrences_remove_ref(const std::uint32_t* tag) {
    entity_occurrences_remove(*tag);
}

// One occurrence of the entity tag moves from the slot set of the old type to that of the new one;
// a full proxy takes the new type and subtype into its record.
static void occurrence_retype(persistent_object* object, std::uint32_t tag, std::int32_t old_type,
                              std::int32_t new_type, std::int32_t new_subtype) {
    slot_set_take(object, old_type);
    if (slot_set_insert(object_owner(object), new_type, object) != nullptr)
        report_error(__FILE__, __LINE__, "%u has an occurrence of type %d already", tag, new_type);
    if (is_full_proxy(object)) {
        entity_record_type_set(object, static_cast<std::int16_t>(new_type));
        entity_record_subtype_set(object, static_cast<std::int16_t>(new_subtype));
    }
}

void entity_occurrences_retype(std::uint32_t tag, std::int32_t old_type, std::int32_t,
                               std::int32_t new_type, std::int32_t new_subtype) {
    if (old_type == new_type) return;
    OccurrenceList list{tag, old_type, {}};
    persistent_object* definition = definition_of_container(handle_container(tag));
    if (definition != nullptr)
        attachment_each(object_to_handle(definition), occurrence_of_instance, &list);
    for (const std::uint32_t occurrence : list.found)
        occurrence_retype(occurrence_object(occurrence), tag, old_type, new_type, new_subtype);
}

// A full proxy placed under its instance again (read back with its model) keeps the type and
// subtype of its target as the target stands now: the target may have been re-typed while the
// proxy's model was stored. A target that is not there (or only a stub) leaves the proxy as read.
void proxy_link_update(std::uint32_t proxy, std::uint32_t) {
    persistent_object* object = occurrence_object(proxy);
    if (!is_full_proxy(object)) return;
    const persistent_object* target = store_handle_object(proxy_target_of_object(object));
    if (target == nullptr || object_is_stub(target) != 0) return;
    const std::int32_t type = entity_record_type(target);
    const std::int32_t old_type = entity_record_type(object);
    if (type != old_type) {
        occurrence_retype(object, proxy, old_type, type, entity_record_subtype(target));
        return;
    }
    entity_record_subtype_set(object, entity_record_subtype(target));
}

void entity_group_change(std::uint32_t tag) {
    if (!entity_is_group_controlled(tag)) return;
    for (const std::uint32_t occurrence : copies_first(occurrences_of(tag))) {
        std::uint32_t group = 0;
        const bool known = governing_group(owner_handle(occurrence), &group);
        if (known && entity_needs_proxy(tag, group)) continue;
        persistent_object* object = occurrence_object(occurrence);
        if (!is_full_proxy(object)) {
            proxy_remove(occurrence);
            continue;
        }
        proxy_hidden_set(object, 1);
        occurrence_mark_update(occurrence, 1, 0);
    }
}

void entity_occurrences_ensure(std::uint32_t tag) {
    if (occurrences_of(tag).empty()) proxy_entity_added(0, tag, 0, 0);
}

// A new entity of a placed model (a coordinate system made for a placement, say) gets its
// occurrences in the instances that show it, as any entity added to the model does.
void occurrence_entity_added(std::uint32_t tag) {
    entity_occurrences_ensure(tag);
}

std::int32_t entity_instances_proxy_create(std::uint32_t definition, std::uint32_t tag) {
    std::int32_t count = 0;
    std::uint32_t* instances = nullptr;
    entity_instances_list(tag, &count, &instances);
    if (definition != 0) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::uint32_t instance = instances[k];
            if (proxy_find(instance, tag) != 0) continue;
            std::uint32_t group = 0;
            const bool root = path_key_of(instance) == 0;
            const bool known = governing_group(instance, &group);
            const bool shows =
                root || (known && (group == 0 ? !entity_is_group_controlled(tag)
                                              : owner_reference_contains(group, tag)));
            if (shows) (void)light_proxy_create(tag, instance);
        }
    }
    mem_free(instances);
    return count;
}

void proxy_entity_added(std::int32_t, std::uint32_t tag, std::int32_t, std::int32_t) {
    if (!entity_has_slot_type(tag)) return;
    persistent_object* definition = definition_of_container(handle_container(tag));
    const std::uint32_t third = current_third();
    std::uint32_t group = 0;
    if (third != 0 && is_instance_handle(third) != 0 && governing_group(third, &group)) {
        if (is_default_group(group) || !entity_needs_proxy(tag, group)) return;
        if (group != 0 && handle_container(group) == handle_container(tag)) {
            insert_with_recovery(group, tag, 0);
            return;
        }
    } else if (!entity_needs_proxy(tag, 0)) {
        return;
    }
    (void)entity_instances_proxy_create(definition == nullptr ? 0 : object_to_handle(definition),
                                        tag);
}

std::uint32_t holder_entity_for_owner(persistent_object*, std::uint32_t) {
    return 0;
}
