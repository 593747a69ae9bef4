// The identity of occurrence objects, as handle resolution and the entity database need it:
// which objects are proxies and instances (the classes the occurrence model defines and binds
// here by role), what an occurrence stands for (its target, the definition an instance places,
// the container at the end of a proxy chain), the instance that owns a proxy with its inherit
// mask, and the walks over what an instance owns. It lies beside the handles, below the
// occurrence model (occurrence/occurrence.h), which defines the classes and keeps the rest.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "entitydb/room_links.h"
#include "services/objstore/objstore.h"

// The roles of the occurrence classes, each bound to a class of the store by the occurrence model
// (occurrence_classes_define) or by a test before it.
enum class occurrence_role {
    light_proxy,       // light_proxy_class
    light_copy_proxy,  // light_copy_proxy_class
    full_proxy,        // full_proxy_class
    full_copy_proxy,   // full_copy_proxy_class
    instance,          // instance_class
    instance_b,        // instance_class_b
    member,            // occurrence_member_class
    unlinked_a,        // occurrence_unlinked_class_a
    unlinked_b,        // occurrence_unlinked_class_b
    owner_id_root,     // owner_id_root_class
    placement_holder,  // placement_holder_class
    placement_record,  // placement_record_class
    definition_use,    // definition_use_class
    count
};
void occurrence_class_bind(occurrence_role role, class_id cls);
class_id occurrence_role_class(occurrence_role role);  // CLASS_NONE until bound
inline constexpr std::uint32_t occurrence_role_bit(occurrence_role role) {
    return 1u << static_cast<int>(role);
}
// The roles (occurrence_role_bit) whose class the object's class is or derives from; 0 for none
// or no object. Kept by class until the next binding: the accessors ask it for every entity.
std::uint32_t occurrence_roles_of(const persistent_object* object);

// ---- Occurrence classes, class tests and targets ---------------------------------------------
// The six occurrence classes, CLASS_NONE until occurrence_classes_define (or a test's binding)
// gives them ids. They form three pairs: an instance and the two proxies (light and full) of a
// model's own occurrence tree, and the same three in a copy tree made for a use of a model, whose
// objects also name the instance or proxy they copy (their source). A light proxy keeps its
// instance, its target and a handle of its own; a full proxy is a complete entity record that
// replaced a light one.
class_id light_proxy_class();       // proxy_class_a
class_id light_copy_proxy_class();  // proxy_class_a2
class_id full_proxy_class();        // proxy_class_b
class_id full_copy_proxy_class();   // proxy_class_b2
class_id instance_class();
class_id instance_class_b();  // the instance of a copy tree
// The class of the members of the occurrence layer's lists, and the two further classes whose
// objects, like instances, are left unlinked when they are removed from a container.
class_id occurrence_member_class();
class_id occurrence_unlinked_class_a();
class_id occurrence_unlinked_class_b();
// The class of the roots whose owner-id word names a container (owner_id_of): the definition
// record of a model placed elsewhere.
class_id owner_id_root_class();
// The class of the objects that carry a proxy's own placement (placement_of).
class_id placement_holder_class();
// The classes of a placement record and of a definition use.
class_id placement_record_class();
class_id definition_use_class();

// The object of a handle, read from the handle table; a handle the store gave out while the
// entity database's handle tables were not connected is looked up in the store. Null for 0.
persistent_object* occurrence_object(std::uint32_t tag);

// Class tests: 1 when the tag's object is of one of the classes named, else 0. They read the
// handle table directly: the tag must be a live, nonzero handle (except where said). The _ref
// forms take the tag by address.
std::uint8_t is_proxy_handle(std::uint32_t tag);  // any of the six classes
std::int32_t is_proxy_handle_ref(const std::uint32_t* tag);
std::uint8_t is_proxy_object(const persistent_object* object);  // any of the six; false for null
std::uint8_t is_non_instance_proxy_handle(std::uint32_t tag);   // one of the four proxies
std::int32_t is_non_instance_proxy_handle_ref(const std::uint32_t* tag);
std::uint8_t is_proxy_a_handle(std::uint32_t tag);   // a light proxy of either tree
std::uint8_t is_proxy_b_handle(std::uint32_t tag);   // a full proxy of either tree
std::uint8_t is_instance_handle(std::uint32_t tag);  // an instance of either tree
std::int32_t is_instance_handle_ref(const std::uint32_t* tag);
// These three accept any handle (0, dead or foreign answer 0).
std::uint8_t is_copy_instance_handle(std::uint32_t tag);
std::uint8_t is_copy_occurrence_handle(std::uint32_t tag);  // a copy-tree object of any kind
std::uint8_t is_container_definition_handle(std::uint32_t tag);
// Whether the object (null matches nothing) is of exactly one of the classes; an unbound role's
// CLASS_NONE matches nothing. An instance of either tree.
bool occurrence_class_among(const persistent_object* object,
                            std::initializer_list<class_id> classes);
bool is_instance_object(const persistent_object* object);
// A word of the occurrence part of a record; 0 when the record has no such word (a class bound
// by a test without the occurrence words).
std::uint32_t occurrence_word(const persistent_object* object, std::int32_t word);

// The handle of the entity an occurrence stands for (of the definition an instance places); for
// an object of any other class its target attribute, which ordinary entities do not have (0).
std::uint32_t proxy_target(std::uint32_t tag);
std::uint32_t proxy_target_ref(const std::uint32_t* tag);
std::uint32_t proxy_target_of_object(const persistent_object* object);

// For an object of instance_class_b, full_copy_proxy_class or light_copy_proxy_class the object it
// stands for; the object itself for other classes. A missing one is logged and raised as an error.
persistent_object* definition_of_instance_object(persistent_object* object);
// For a light_proxy_class or light_copy_proxy_class object: rebuilds the proxy chain so that the
// caller holds a proxy of its own and answers it. Any other object is answered unchanged.
persistent_object* copy_proxy_structure(persistent_object* object);
// The container id of the last object of the proxy's chain.
std::uint32_t proxy_container_id(const persistent_object* proxy);
// The owner-id word of the object (the container id of a root of the owner-id class).
std::uint32_t owner_id_of(std::uint32_t tag);
// The container of the model the tag stands for: of an instance, the model it places (the owner
// id of its definition); of a definition, the model it holds; of any other entity, the container
// it lies in. 0 for a tag without an object.
std::uint32_t owner_id_of_owner(std::uint32_t tag);

// A definition record (owner_id_root_class): words after the store header.
constexpr std::int32_t DEFINITION_WORD_FIRST_PLACEMENT = 0;
constexpr std::int32_t DEFINITION_WORD_NEXT = 1;
constexpr std::int32_t DEFINITION_WORD_PREVIOUS = 2;
constexpr std::int32_t DEFINITION_WORD_ROOT = 3;
constexpr std::int32_t DEFINITION_WORD_FIRST_USE = 4;
constexpr std::int32_t DEFINITION_WORD_WORD = 5;
constexpr std::int32_t DEFINITION_WORD_CONTAINER = 6;
constexpr std::int32_t DEFINITION_WORDS = 7;

// ---- Instances and their proxies as property reads and writes see them --------------------
// The instance record a proxy belongs to (of either pair), null when none.
persistent_object* proxy_instance_object(const persistent_object* proxy);
// An instance's inherit mask: bit 0 first value, bit 1 second value, bit 2 value3 (property bits
// 10-12), bit 3 level (bits 8-9). A set bit means the instance's own value applies to its
// proxies. Bits are only ever added (write barrier first).
std::uint16_t instance_inherit_mask(const persistent_object* instance);
void instance_inherit_mask_add(persistent_object* instance, std::uint16_t bits);
// Calls the visit for the tag of every proxy of the instance, and for every part of the
// instance (its child chain).
void instance_proxies_visit(persistent_object* instance, occurrence_tag_visit_fn visit, void* user);
void instance_parts_visit(persistent_object* instance, occurrence_tag_visit_fn visit, void* user);
