// Classes of the object store: the class tree with its tests and names, the kind of each word of
// a class (data, reference, owned object, handle), class operations dispatched to the nearest
// class that has a body, class properties inherited down the tree, routines kept by name, hooks
// bound to classes by name, and the registration of consistency checks.
// Included through services/objstore/objstore.h.
#pragma once

#include <cstdint>

#include "services/objstore/objstore_object.h"

// Class ids are handed out by class_define from 1 on, the built-in classes first.
constexpr class_id CLASS_NONE = 0;
constexpr std::int32_t CLASS_LIMIT = 32767;  // class ids are positive 16-bit values

// What a word of a class holds. The kinds decide what deletion, copying, walks and saving do
// with the word: an owned object is deleted, copied and saved with its holder; a reference is
// kept as it is (saved as a reference, or as a stub when its object belongs to another
// container); a handle is saved as a reference to the object behind it and given that object's
// handle again when read back.
constexpr std::uint8_t WORD_DATA = 0;    // plain 32-bit data (ints, bits, halves, double halves)
constexpr std::uint8_t WORD_REF = 1;     // object id of an object the holder does not own
constexpr std::uint8_t WORD_OWNED = 2;   // object id of an object the holder owns
constexpr std::uint8_t WORD_HANDLE = 3;  // handle of an object

// Class flags.
constexpr std::uint8_t CLASS_FLAG_HANDLED = 1;  // objects get a handle when given an owner
constexpr std::uint8_t CLASS_FLAG_ENTITY = 2;   // restored objects are told to the restored hook

// The root of the class tree, on which the class operations and properties of the
// object-database services are defined, and the built-in classes of the store. The store
// defines them first, in this order, every time it starts, so their ids never change.
constexpr class_id root_definition_class = 1;  // every class derives from it
constexpr class_id stub_class = 2;          // stubs (derive a class from it for stubs of one's own)
constexpr class_id text_record_class = 3;   // string_intern
constexpr class_id value_block_class = 4;   // base of the value blocks
constexpr class_id int_block_class = 5;     // 32-bit integer elements
constexpr class_id word_block_class = 6;    // 32-bit words
constexpr class_id double_block_class = 7;  // doubles, 8-byte aligned
constexpr class_id object_block_class = 8;  // object references
constexpr class_id owned_block_class = 9;   // owned objects
constexpr class_id handle_block_class = 10;     // handles
constexpr class_id text_block_class = 11;       // text records (owned)
constexpr class_id collection_class = 12;       // base of the sets and maps
constexpr class_id objset_class = 13;           // plain object set
constexpr class_id custom_objset_class = 14;    // object set with key callbacks
constexpr class_id ordered_set_class = 15;      // object set in comparator order
constexpr class_id idset_class = 16;            // set of 32-bit ids
constexpr class_id intmap_class = 17;           // int to int
constexpr class_id objmap_class = 18;           // object to object
constexpr class_id container_entry_class = 19;  // the store's record of one container (model file)
constexpr class_id settings_record_class = 20;  // per-container settings (unit kind)
constexpr class_id side_record_class = 21;      // per-container saved records and stamps

// Defines a class under a parent (CLASS_NONE: under root_definition_class) with own_words
// words of its own after the parent's, all WORD_DATA until class_word_kinds_set says otherwise.
// Names are unique. A class is frozen once it has objects or derived classes: its words and
// attributes cannot change after that (STORE_BAD_DEFINITION).
class_id class_define(const char* name, class_id parent, std::int32_t own_words);
void class_word_kinds_set(class_id cls, std::int32_t first_word, std::int32_t count,
                          std::uint8_t kind);
void class_flags_set(class_id cls, std::uint8_t flags);
std::uint8_t class_flags(class_id cls);
class_id class_by_name(const char* name);              // CLASS_NONE when not defined
std::uint8_t class_is_a(class_id cls, class_id base);  // 1 for the class itself or a derived one
std::uint8_t class_is_known(class_id cls);
const char* class_name(class_id cls);  // "?" for an unknown class
class_id class_parent(class_id cls);
std::int32_t class_word_count(class_id cls);
std::uint8_t class_word_kind(class_id cls, std::int32_t word);
std::int32_t class_count_limit();  // one more than the highest class id given so far

// ---- Routines kept by name ----------------------------------------------------------------
// The store keeps routines of every signature as store_routine; callers cast back to the
// routine's own type. A set that is saved keeps the names of its callbacks, so that reading it
// back binds them again: register a set's callbacks by name before saving or reading one.
using store_routine = void (*)();
void named_callback_register(const char* name, store_routine routine);
template <typename Routine>
void named_callback_register(const char* name, Routine* routine) {
    named_callback_register(name, reinterpret_cast<store_routine>(routine));
}
store_routine named_callback_lookup(const char* name);   // null when not registered
const char* named_callback_name(store_routine routine);  // null when registered under no name

// The name under which the store calls the entity database when it has restored an entity
// (an object of a class with CLASS_FLAG_ENTITY): routine (persistent_object* entity).
constexpr const char* ENTITY_RESTORED_HOOK_NAME = "entity_restored_hook";

// Hooks bound to a class by the routine's registered name; the nearest class with a binding
// answers. The store runs the first four itself, each as (persistent_object* object).
constexpr std::int32_t CLASS_HOOK_DELETE = 1;          // before an object of the class is deleted
constexpr std::int32_t CLASS_HOOK_BEFORE_SAVE = 2;     // before the object is written
constexpr std::int32_t CLASS_HOOK_AFTER_READ = 3;      // after the object was read back
constexpr std::int32_t CLASS_HOOK_MEMBER_REMOVED = 4;  // owner_update_after_removal on an owner
using object_hook_fn = void (*)(persistent_object* object);
void class_bind_named_callback(class_id cls, std::int32_t hook_key, const char* name);
store_routine class_named_callback(class_id cls, std::int32_t hook_key);  // null when none

// ---- Class operations ---------------------------------------------------------------------
// An operation is defined once (on the root definition class, as a rule); each class keeps at
// most one body per operation. Dispatch finds the body of the object's class or of its nearest
// ancestor and calls the operation's adapter with (context, body, frame); the store passes a null
// context. Without a body anywhere nothing is called and the frame stays as the caller filled it.
using class_op_adapter = void (*)(void* context, store_routine body, void* frame);
std::int32_t class_op_define(class_id cls, const char* name, class_op_adapter adapter,
                             std::int32_t flag);
void class_op_set_body(class_id cls, std::int32_t op, store_routine body, std::int32_t unused);
template <typename Routine>
void class_op_set_body(class_id cls, std::int32_t op, Routine* body, std::int32_t unused) {
    class_op_set_body(cls, op, reinterpret_cast<store_routine>(body), unused);
}
// Each answers 1 when a body ran, 0 when no class on the way had one.
std::int32_t class_op_dispatch(persistent_object* object, std::int32_t op, void* frame);
std::int32_t class_op_invoke_as(persistent_object* object, class_id cls, std::int32_t op,
                                void* frame);
const char* class_op_name(std::int32_t op);

// ---- Class properties ---------------------------------------------------------------------
// A property holds size bytes (1 to 8) per class. A class that never set it reads the value of
// its nearest ancestor that did, and zero when none did.
std::int32_t class_property_define(class_id cls, const char* name, std::int32_t size,
                                   std::int32_t unused);
void class_property_set(class_id cls, std::int32_t property, const void* value);
const void* class_property_get(class_id cls, std::int32_t property);

// ---- Consistency checks -------------------------------------------------------------------
struct check_report;  // objstore_service.h
// The callback of the nearest class with one is run on each object a store check visits; it
// records findings with check_report_finding and answers 0 (nothing), 2 (minor) or 3 (error).
using class_check_fn = std::int32_t (*)(persistent_object* object, check_report* report);
void class_check_register(class_id cls, class_check_fn check, std::int32_t unused);
class_check_fn class_check_of(class_id cls);
