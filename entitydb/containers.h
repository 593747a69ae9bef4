// Containers and type buckets: the entity database's record of one loaded model. Every entity
// belongs to exactly one container record and sits either in the ring of its type (256 buckets,
// one per entity type) or in the container's listed chain. This module keeps the record, its
// creation, loading from a model file (whole, by classes, in further parts, to the end), saving,
// merging, unloading and destruction, the ring rebuild after a load, the serial-number counter,
// and the iteration primitives every reader of a model uses: first and next entity of a type,
// the next entity of any type under a mask of type flags, the visible entities of the flagged
// types, and visitors. Where a container's own rings are exhausted, iteration goes on in the
// occurrence layer (reached through entitydb/room_links.h), which keeps the occurrences of the
// same container id.
//
// Entering and removing single entities (the ring links themselves) is entitydb/create.h.
// Errors are raised through report_error_code with the codes below and unwind.
#pragma once

#include <cstdint>

#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/occurrence_identity.h"
#include "runtime/message_codes.h"

// ---- The container record -----------------------------------------------------------------------
// A store object of container_class, created as a root that owns itself. Its words:
//   word 0        a word not read here
//   word 1        own tag (a handle word)
//   word 2        a word not read here
//   words 3-258   bucket heads by entity type 0 to 255 (references); a non-empty bucket is a
//                 circular ring through the entities' ring-next and ring-previous links, the
//                 head first and its previous link the last member; type 0 holds placeholders
//   word 259      head of the listed chain (reference): a chain ended by 0 through the same
//                 links, holding the entities of the types whose flags have TYPE_FLAG_LISTED
//   word 260      the defaults table: an owned array of defaults-entry objects
//                 (defaults_table_key), empty until filled
//   word 261      container id: the object store's container (model file) the record stands for
//   word 262      next serial number (signed; a stored 0 counts as 1)
constexpr std::int32_t CONTAINER_WORD_TAG = 1;
constexpr std::int32_t CONTAINER_WORD_BUCKETS = 3;
constexpr std::int32_t CONTAINER_WORD_LISTED = 259;
constexpr std::int32_t CONTAINER_WORD_DEFAULTS = 260;
constexpr std::int32_t CONTAINER_WORD_ID = 261;
constexpr std::int32_t CONTAINER_WORD_SERIAL = 262;
constexpr std::int32_t CONTAINER_WORDS = 263;

class_id container_class();
attr_key defaults_table_key();  // the defaults table of a container record

// The store root: one object per run, made a root without a name. Its words:
//   word 0   the open container (a container record, or 0): new placeholders and the entities
//            made by the store's shortcuts go there
//   word 1   head of the chain of open reference iterators
//   word 2   head of the chain of free reference iterators
constexpr std::int32_t STORE_ROOT_WORD_OPEN_CONTAINER = 0;
constexpr std::int32_t STORE_ROOT_WORD_OPEN_ITERATORS = 1;
constexpr std::int32_t STORE_ROOT_WORD_FREE_ITERATORS = 2;
constexpr std::int32_t STORE_ROOT_WORDS = 3;
class_id store_root_class();
persistent_object* store_root();  // null until store_root_create

// Classes of the design system that the repair walk after a load compares against: objects of
// owner_bound_class (or derived) owned by another owner than the walk's, and objects of
// walk_excluded_class, end a branch of the walk. CLASS_NONE until their modules define them.
class_id owner_bound_class();
class_id walk_excluded_class();

// Defines container_class with its keys and store_root_class (once; later calls do nothing).
void containers_init();
// Makes store_root (an object of store_root_class made a root without a name) when there is none
// yet, and returns it; the classes of containers and of the records of entity creation
// (entity_create_init) are defined first.
persistent_object* store_root_create();

// Field access of a record; the setters take the barrier. Types outside 0 to 255 are the
// caller's mistake (asserted).
persistent_object* container_bucket_head(const persistent_object* container, std::int32_t type);
void container_bucket_head_set(persistent_object* container, std::int32_t type,
                               persistent_object* head);
persistent_object* container_listed_head(const persistent_object* container);
void container_listed_head_set(persistent_object* container, persistent_object* head);
std::uint32_t container_id_of(const persistent_object* container);
void container_id_set(persistent_object* container, std::uint32_t container_id);
// The record of a container id (through the store's container root), null when none.
persistent_object* container_object_of_id(std::uint32_t container_id);

// ---- Container records --------------------------------------------------------------------------
// Its own tag; a null record raises CONTAINER_MISSING, a record without tag ENTITY_TAG_ZERO.
entity_tag container_tag_checked(persistent_object* container);
persistent_object* container_object_of(entity_tag tag);       // null for tag 0
persistent_object* container_object_checked(entity_tag tag);  // tag 0: ENTITY_TAG_ZERO
// A new record for the container id, named by the name object (null: one made from the text
// name_text_make gives for the id), with its defaults table filled when the flag is set.
// When the store knows the id and its container has no root yet, the record becomes its root.
entity_tag container_create(std::uint32_t container_id, name_object* name,
                            std::uint8_t defaults_flag);
void container_destroy(persistent_object* container);  // frees the defaults table, deletes
void store_open_container_set(entity_tag tag);         // STORE_ROOT_MISSING
entity_tag current_store_container();                  // the default container tag when none
std::int32_t container_next_serial(entity_tag tag);
void container_name_set(entity_tag tag, const char* text);

// Load and save through the object store and the stream callbacks of the model-file layer; each
// prints one timing line on the log.
entity_tag container_load(const char* file_name);
entity_tag container_load_classes(const char* file_name, std::int32_t count,
                                  const class_id* classes);
entity_tag container_load_more(entity_tag tag, std::int32_t a, std::int32_t b);
entity_tag container_load_rest(entity_tag tag);
void container_save(entity_tag tag, const char* file_name);
// Repairs what a load leaves: ring links, property 31 of the flagged types, old reference
// nodes, classes of retyped kinds, the mark walks, the listed chain.
void container_after_load(persistent_object* container, std::int32_t count,
                          const class_id* classes);
// The walk record of the repair walks (load_mark_callback, load_unmark_callback).
struct load_walk_record {
    persistent_object* owner;   // the walk's owner: objects bound to another owner end a branch
    std::int32_t marked;        // objects marked and not yet unmarked
    std::uint8_t convert_refs;  // old reference nodes are converted while marking
};
std::int32_t load_mark_callback(persistent_object* object, void* walk);
std::int32_t load_unmark_callback(persistent_object* object, void* walk);

// Moves every ring of the source after the target's rings; out receives, per type, the tag of
// the source ring's first member (0 for an empty ring). The source record is destroyed.
void container_merge(entity_tag target, entity_tag source, entity_tag out[ENTITY_TYPES]);
void container_unload(entity_tag tag);
void container_drop_external_refs(entity_tag tag, std::uint8_t rebuild);
void container_rebuild_rings(persistent_object* container);
void container_rebuild_list(persistent_object* container);
// Clears the kernel reference word of every entity that corresponds to a kernel entity of kind
// 5006 of the kernel body (0: nothing).
void container_clear_kernel_refs(entity_tag container, std::int32_t kernel_body);
// The key of the kernel reference word of the class of which entities of type 70 with subtype
// 0 or 1 are made (entity_kind_class (70, 0)); ATTR_KEY_NONE until the module of these entities
// defines it, and container_clear_kernel_refs then finds no word to clear.
attr_key compound_kernel_ref_key();

// ---- Iteration ----------------------------------------------------------------------------------
// Results are bytes, 1 when something was found. Statuses are the 16-bit status words.
// Head of the type's ring and its status; an empty ring or a stub head gives 0 and zeros.
// Without a record (tag 0 or no object), type 67 gives 0 silently, any other type raises a
// generic error naming the type.
std::uint8_t container_bucket_first(entity_tag container, std::int32_t type, entity_tag* tag,
                                    std::uint16_t* status);
// The next member of the same ring and its status; at the ring's end or a stub, 0 and zeros.
std::uint8_t bucket_next(entity_tag* tag, std::uint16_t* status);
// 0 and tag 0 for an empty bucket; otherwise the tag the head stands for, with result 1 when
// the head is a stub. Tag 0 raises ENTITY_TAG_ZERO.
std::uint8_t container_bucket_head_ref(entity_tag container, std::int32_t type, entity_tag* tag);
// container_bucket_first on the container id's record, then the occurrence layer's first
// member of the type.
std::uint8_t container_bucket_first_checked(std::uint32_t container_id, std::int32_t type,
                                            entity_tag* tag);
// The next entity of the same type: rings, then occurrences of the same container id.
std::uint8_t entity_next_of_type(entity_tag* tag);
// The entity after *tag (the first for 0) in container order, over the types whose flags meet
// the mask (-1: every type). Tag 0 for the container raises ENTITY_TAG_ZERO.
std::uint8_t container_next_entity(entity_tag container, std::int32_t type_mask, entity_tag* tag);
// The same over every type, continuing in the occurrence layer.
std::uint8_t container_first_entity(std::uint32_t container_id, entity_tag* tag);
std::uint8_t entity_next_any(entity_tag* tag);
// Container order on records: the entity after e (the first for null), null at the end.
persistent_object* container_entity_after(persistent_object* container, std::int32_t type_mask,
                                          persistent_object* entity);
// The entities of the types with TYPE_FLAG_PROPERTY_CLASS that are neither open nor hidden
// (status bit value 8), rings first and then occurrences.
std::uint8_t visible_entity_first(std::uint32_t container_id, std::int32_t* type,
                                  std::int32_t* subtype, entity_tag* tag);
std::uint8_t visible_entity_next(std::int32_t* type, std::int32_t* subtype, entity_tag* tag);
std::int32_t visible_entity_next_int(std::int32_t* type, std::int32_t* subtype, entity_tag* tag);
std::uint8_t visible_entity_next_in(persistent_object* container, std::int32_t* type,
                                    std::int32_t* subtype, entity_tag* tag);

// Visitors: a callback (tag, type, subtype, user data) whose nonzero answer stops the visit;
// the visitor then answers 1. Open and hidden entities are skipped.
using container_visit_fn = occurrence_visit_fn;
std::uint8_t container_visit_rings(std::uint32_t container_id, container_visit_fn visit,
                                   void* user);
std::uint8_t container_visit_visible(std::uint32_t container_id, entity_tag filter,
                                     container_visit_fn visit, void* user);
std::uint8_t container_visit_type(std::uint32_t container_id, container_visit_fn visit, void* user,
                                  std::int32_t type, entity_tag filter);
// Every entity of the container: rings of types 1 to 255, the listed chain, the objects that
// stand for entities under the container's associated owner, then the working-set members of
// the container id; members of the current working set are visited only in that last step.
using container_visit_all_fn = std::int32_t (*)(entity_tag tag, void* user);
std::uint8_t container_visit_all(std::uint32_t container_id, container_visit_all_fn visit,
                                 void* user);
