// Occurrence classes and the owners and sources of occurrence objects. The classes are bound by
// role beside the handles (entitydb/occurrence_identity.h), where the class tests and the targets
// are; placements are in placements.cpp, the kernel tag index in kernel_tag_index.cpp.
#include <initializer_list>

#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/resolve.h"
#include "occurrence/assembly_inner.h"
#include "occurrence/instance_display.h"
#include "occurrence/occurrence.h"
#include "occurrence/occurrence_testing.h"
#include "runtime/log.h"
#include "runtime/report.h"

static_assert(OCCURRENCE_FIRST_WORD == PROPERTY_ENTITY_WORDS,
              "occurrence words follow the property words of an entity record");
static_assert(RECORD_FIRST_WORD == ENTITY_RECORD_WORDS,
              "placement record and use words follow the words of an entity record");

// The words of the occurrence objects that name other objects, so that a save writes them as
// references and a restore gives them the ids and handles of the objects read back: a model's
// definition is saved with its placement records, instances and proxies, and the tree comes back
// whole. Links into other models stay plain words, which the restore clears and the loading of
// the placed model sets again: a definition's links in the module's list of definitions, the
// placed definition of a record and the target of an instance (the definition it places).
// A class bound from elsewhere (a test's class of fewer words) is left as it is, and so are words
// of the kind already, so that defining the classes again changes nothing.
static void word_kinds_set(class_id cls, std::int32_t first, std::int32_t count,
                           std::uint8_t kind) {
    if (cls == CLASS_NONE || class_word_count(cls) < first + count) return;
    for (std::int32_t word = first; word < first + count; ++word)
        if (class_word_kind(cls, word) != kind) {
            class_word_kinds_set(cls, first, count, kind);
            return;
        }
}

static void reference_words_mark() {
    for (const class_id cls : {instance_class(), instance_class_b()}) {
        word_kinds_set(cls, ENTITY_WORD_TAG, 1, WORD_DATA);
        word_kinds_set(cls, INSTANCE_WORD_PLACEMENT_REFERENCE, 1, WORD_HANDLE);
        word_kinds_set(cls, INSTANCE_WORD_SOURCE, 1, WORD_REF);
        // The slot table, the first full proxy, the copy members, the first child, the next
        // sibling.
        word_kinds_set(cls, INSTANCE_WORD_SLOT_TABLE, INSTANCE_ENGINE_WORDS, WORD_REF);
    }
    for (const class_id cls : {light_proxy_class(), light_copy_proxy_class(), full_proxy_class(),
                               full_copy_proxy_class()}) {
        word_kinds_set(cls, PROXY_WORD_HOLDER, 1, WORD_REF);
        word_kinds_set(cls, PROXY_WORD_SOURCE, 1, WORD_HANDLE);
        word_kinds_set(cls, PROXY_WORD_PREVIOUS, 2, WORD_REF);
    }
    const class_id definition = owner_id_root_class();
    word_kinds_set(definition, DEFINITION_WORD_FIRST_PLACEMENT, 1, WORD_REF);
    word_kinds_set(definition, DEFINITION_WORD_ROOT, 2, WORD_REF);  // and the first use
    const class_id record = placement_record_class();
    word_kinds_set(record, RECORD_WORD_NEXT, 3, WORD_REF);  // next, previous, placing
    word_kinds_set(record, RECORD_WORD_GROUP, 1, WORD_HANDLE);
    // A use: its links, its copy root and the definition it places.
    word_kinds_set(definition_use_class(), USE_WORD_NEXT, 4, WORD_REF);
}

void occurrence_classes_define() {
    const auto define = [](occurrence_role role, const char* name, class_id parent,
                           std::int32_t words) {
        if (occurrence_role_class(role) == CLASS_NONE)
            occurrence_class_bind(role, class_define(name, parent, words));
    };
    const class_id entity = property_entity_class();
    constexpr std::int32_t proxy_words = PROXY_WORDS + PROXY_ENGINE_WORDS;
    constexpr std::int32_t instance_words = INSTANCE_WORDS + INSTANCE_ENGINE_WORDS;
    define(occurrence_role::light_proxy, "occurrence light proxy", entity, proxy_words);
    define(occurrence_role::light_copy_proxy, "occurrence light copy proxy", entity, proxy_words);
    define(occurrence_role::full_proxy, "occurrence full proxy", entity, proxy_words);
    define(occurrence_role::full_copy_proxy, "occurrence full copy proxy", entity, proxy_words);
    define(occurrence_role::instance, "occurrence instance", entity, instance_words);
    define(occurrence_role::instance_b, "occurrence copy instance", entity, instance_words);
    for (const class_id cls : {instance_class(), instance_class_b()}) {
        if (attr_key_word(cls, attr_key_by_name(cls, INSTANCE_NAME_ATTRIBUTE)) < 0)
            (void)attr_define(cls, INSTANCE_NAME_ATTRIBUTE, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE, 0);
        if (attr_key_word(cls, attr_key_by_name(cls, INSTANCE_FLAGS_ATTRIBUTE)) < 0)
            (void)attr_define(cls, INSTANCE_FLAGS_ATTRIBUTE, ATTR_INT, ATTR_SCALAR, CLASS_NONE, 0);
    }
    define(occurrence_role::owner_id_root, "container definition", CLASS_NONE, DEFINITION_WORDS);
    if (attr_key_word(owner_id_root_class(),
                      attr_key_by_name(owner_id_root_class(), DEFINITION_TEXT_ATTRIBUTE)) < 0)
        (void)attr_define(owner_id_root_class(), DEFINITION_TEXT_ATTRIBUTE, ATTR_TEXT, ATTR_SCALAR,
                          CLASS_NONE, 0);
    define(occurrence_role::placement_holder, "occurrence placement holder", CLASS_NONE,
           PLACEMENT_HOLDER_WORDS);
    if (occurrence_role_class(occurrence_role::placement_record) == CLASS_NONE) {
        define(occurrence_role::placement_record, "placement record", entity_record_class(),
               RECORD_WORDS);
        for (const char* text :
             {RECORD_GROUP_NAME_ATTRIBUTE, RECORD_NAME_ATTRIBUTE, RECORD_FILE_NAME_ATTRIBUTE})
            (void)attr_define(placement_record_class(), text, ATTR_TEXT, ATTR_SCALAR, CLASS_NONE,
                              0);
    }
    define(occurrence_role::definition_use, "definition use", entity_record_class(), USE_WORDS);
    reference_words_mark();
    occurrence_assembly::assembly_classes_define();
}

// ---- Owners and sources -----------------------------------------------------------------------

// The owner of an occurrence object when that owner is an instance, else null.
static persistent_object* owner_instance(const persistent_object* object) {
    if (!is_proxy_object(object)) return nullptr;
    persistent_object* owner = object_owner(object);
    return is_instance_object(owner) ? owner : nullptr;
}

std::uint32_t owner_handle(std::uint32_t tag) {
    persistent_object* owner = owner_instance(occurrence_object(tag));
    return owner == nullptr ? 0 : object_to_handle(owner);
}
std::uint32_t owner_handle_ref(const std::uint32_t* tag) {
    return owner_handle(*tag);
}

// Owner chains are at most this deep; a longer one is a damaged tree and is reported.
static constexpr std::int32_t OWNER_DEPTH_LIMIT = 4096;

// The last handle reached by following owner_handle from the tag (the tag itself when it has no
// owner).
static std::uint32_t outermost_owner(std::uint32_t tag) {
    std::uint32_t last = tag;
    for (std::int32_t depth = 0; depth < OWNER_DEPTH_LIMIT; ++depth) {
        const std::uint32_t owner = owner_handle(last);
        if (owner == 0) return last;
        last = owner;
    }
    report_error(__FILE__, __LINE__, "the owners of occurrence %u form a loop", tag);
}

std::uint32_t outermost_owner_target(std::uint32_t tag) {
    return proxy_target(outermost_owner(tag));
}

std::uint32_t proxy_root_get(std::uint32_t proxy) {
    if (is_proxy_handle(proxy) == 0) return 0;
    const std::uint32_t root = outermost_owner(proxy);
    return is_instance_handle(root) != 0 ? root : 0;
}

// An occurrence carries the type and subtype of the entity it stands for in its own record
// (entity_occurrences_retype keeps them equal), so the type of any handle is the one its record
// holds.
std::int32_t type_of_handle(std::uint32_t tag) {
    return entity_type(tag);
}

bool occurrence_is_within(std::uint32_t outer, std::uint32_t tag) {
    if (!is_proxy_handle(tag)) return false;
    std::uint32_t current = tag;
    for (std::int32_t depth = 0; depth < OWNER_DEPTH_LIMIT && current != 0; ++depth) {
        if (current == outer) return true;
        current = owner_handle(current);
    }
    return false;
}

persistent_object* occurrence_source_object(persistent_object* object) {
    if (occurrence_class_among(object, {instance_class_b()})) {
        persistent_object* source = object_at(occurrence_word(object, INSTANCE_WORD_SOURCE));
        if (source == nullptr) {
            msg_printf("copy instance %u has lost the instance it copies\n",
                       object_handle_peek(object));
            report_error(__FILE__, __LINE__, "copy instance %u has no source",
                         object_handle_peek(object));
        }
        return source;
    }
    if (occurrence_class_among(object, {light_copy_proxy_class(), full_copy_proxy_class()})) {
        const std::uint32_t source = occurrence_word(object, PROXY_WORD_SOURCE);
        if (source == 0)
            report_error(__FILE__, __LINE__, "copy proxy %u has no source proxy",
                         object_handle_peek(object));
        return occurrence_object(source);
    }
    return object;
}

std::uint32_t occurrence_source(std::uint32_t tag) {
    if (tag == 0) return 0;
    persistent_object* object = occurrence_object(tag);
    if (occurrence_class_among(object, {instance_class_b()})) {
        persistent_object* source = object_at(occurrence_word(object, INSTANCE_WORD_SOURCE));
        if (source == nullptr)
            report_error(__FILE__, __LINE__, "copy instance %u has no source", tag);
        return object_to_handle(source);
    }
    if (occurrence_class_among(object, {light_copy_proxy_class(), full_copy_proxy_class()}))
        return occurrence_word(object, PROXY_WORD_SOURCE);
    return tag;
}
std::uint32_t occurrence_source_ref(const std::uint32_t* tag) {
    return occurrence_source(*tag);
}

std::uint32_t occurrence_source_instance(std::uint32_t tag) {
    std::uint32_t current = tag;
    for (std::int32_t depth = 0; depth < OWNER_DEPTH_LIMIT; ++depth) {
        persistent_object* object = occurrence_object(current);
        if (occurrence_class_among(object, {instance_class_b()}))
            return object_to_handle(occurrence_source_object(object));
        if (occurrence_class_among(object, {instance_class()})) return current;
        current = owner_handle(current);
        if (current == 0) break;
    }
    report_error(__FILE__, __LINE__, "%u lies inside no instance", tag);
}

std::uint32_t instance_parent_handle(std::uint32_t tag) {
    return owner_handle(tag);
}

std::uint32_t path_key_of(std::uint32_t tag) {
    const persistent_object* object = occurrence_object(tag);
    return is_instance_object(object) ? occurrence_word(object, INSTANCE_WORD_PLACEMENT_REFERENCE)
                                      : 0;
}

bool same_instance_target(std::uint32_t a, std::uint32_t b) {
    if (a == 0 || b == 0) return false;
    return proxy_target(a) == proxy_target(b);
}

bool instance_target_loaded(std::uint32_t instance) {
    const persistent_object* target = store_handle_object(proxy_target(instance));
    return target != nullptr && object_is_stub(target) == 0;
}

std::uint32_t instance_target_require_loaded(std::uint32_t instance) {
    const std::uint32_t target = proxy_target(instance);
    const persistent_object* object = store_handle_object(target);
    if (object != nullptr && object_is_stub(object) != 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_STUB_TARGET,
                          "instance %u: its placed model is not loaded", instance);
    return target;
}

bool is_valid_handle(std::uint32_t tag) {
    return handle_is_live(tag) != 0;
}

std::int32_t instance_explicit_property(std::uint32_t instance) {
    const persistent_object* object = occurrence_object(instance);
    if (!is_instance_object(object))
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", instance);
    if ((occurrence_word(object, INSTANCE_WORD_PLACEMENT_FLAGS) & INSTANCE_EXPLICIT_PROPERTY) == 0)
        return 0;
    return entity_record_property_value(object, /*which=*/1);
}
std::int32_t instance_explicit_property_ref(const std::uint32_t* instance) {
    return instance_explicit_property(*instance);
}

// An instance's names and labels are those of the definition it places.
std::uint32_t instance_definition(std::uint32_t tag) {
    return is_instance_handle(tag) != 0 ? proxy_target(tag) : tag;
}
std::uint32_t find_definition_any(std::uint32_t tag) {
    if (tag == 0 || is_proxy_handle(tag) == 0) return 0;
    if (is_instance_handle(tag) != 0) return proxy_target(tag);
    const std::uint32_t instance = owner_handle(tag);
    return instance != 0 ? instance_definition(instance) : 0;
}
std::uint32_t attribute_target_checked(std::uint32_t tag) {
    if (is_instance_handle(tag) == 0)
        report_error_code(__FILE__, __LINE__, OCCURRENCE_NO_OWNER, "%u is no instance", tag);
    return instance_definition(tag);
}
