// The occurrence model: stored objects (proxies and instances) that stand for other entities,
// and the few settings it keeps for the entity database. The entity database follows an
// occurrence to its target wherever it reads an entity's type, status or properties, and gives a
// shared proxy its own copy before the proxy is changed.
//
// Until the model itself is built, its routines have their least forms (pending_occurrence.cpp):
// the classes stay undefined unless a caller defines them, a proxy's target is its own-tag word,
// there are no occurrence layers, sets or caches, and nothing is derived from entities.
#pragma once

#include <cstdint>

#include "occurrence/coord_frames.h"
#include "services/objstore/objstore.h"

// The six occurrence classes, CLASS_NONE until the model defines them. A light proxy keeps its
// instance, its target and a handle of its own; a full proxy is a complete entity record that
// replaced a light one. The copy classes are the occurrences of a copy tree, which also name the
// proxy or instance they were copied from.
class_id light_proxy_class();
class_id light_copy_proxy_class();
class_id full_proxy_class();
class_id full_copy_proxy_class();
class_id instance_class();
class_id instance_class_b();  // the instance of a copy tree
// The class of the members of the occurrence layer's lists, and the two further classes whose
// objects, like instances, are left unlinked when they are removed from a container.
class_id occurrence_member_class();
class_id occurrence_unlinked_class_a();
class_id occurrence_unlinked_class_b();
// The class of the roots whose owner-id word names a container (owner_id_of).
class_id owner_id_root_class();

// The model's start-up, behind its own done flag; it starts the handle tables itself.
void proxy_module_init();

// Nonzero when the tag's object is of one of the six occurrence classes.
std::uint8_t is_proxy_handle(std::uint32_t tag);
// Nonzero for a proxy of the second pair (full_proxy_class, full_copy_proxy_class).
std::uint8_t is_proxy_b_handle(std::uint32_t tag);
// Nonzero for an occurrence proxy that is not an instance.
std::uint8_t is_non_instance_proxy_handle(std::uint32_t tag);
// Nonzero for an occurrence proxy record.
std::uint8_t is_proxy_object(const persistent_object* record);

// The tag of the entity that an occurrence stands for, read through the handle table; 0 none.
std::uint32_t proxy_target(std::uint32_t tag);
// For an object of instance_class_b, full_copy_proxy_class or light_copy_proxy_class the object it
// stands for; the object itself for other classes. A missing one is logged and raised as an error.
persistent_object* definition_of_instance_object(persistent_object* object);
// For a light_proxy_class or light_copy_proxy_class object: rebuilds the proxy chain so that the
// caller holds a proxy of its own and answers it. Any other object is answered unchanged.
persistent_object* copy_proxy_structure(persistent_object* object);
// The container id of the last object of the proxy's chain.
std::uint32_t proxy_container_id(const persistent_object* proxy);
// Unlinks a full_proxy_class or full_copy_proxy_class object from its occurrence list.
void proxy_unlink(persistent_object* object);
// The owner-id word of the object (the container id of a root of the owner-id class), and the
// container id of the object that the tag names.
std::uint32_t owner_id_of(std::uint32_t tag);
std::uint32_t owner_id_of_owner(std::uint32_t tag);

// Calls the callback for the tag and, for proxy and instance objects, for each object of their
// target structure.
using occurrence_tag_visit_fn = void (*)(std::uint32_t tag, void* user);
void occurrence_visit(std::uint32_t tag, occurrence_tag_visit_fn visit, void* user);
// Type that stands for every type in member_by_kind; refused by occurrence_visit_type.
constexpr std::int32_t OCCURRENCE_ANY_TYPE = 63;
// The first occurrence of the type in the container's occurrence layer, 0 when none.
void member_by_kind(std::uint32_t container_id, std::int32_t type, std::uint32_t* tag_out);
// First and next member of a container's occurrence layer (any type), 0 at the end; the next
// member of the same type.
void occurrence_first(std::uint32_t container_id, std::uint32_t* tag_out);
void occurrence_next(std::uint32_t* tag);
void occurrence_next_of_type(std::uint32_t* tag);
// Visits the occurrences of the flagged types, or of one type, optionally only those under the
// filter entity (0: none); a nonzero callback answer stops the visit and is answered. Type 63
// is an error for occurrence_visit_type.
using occurrence_visit_fn = std::uint8_t (*)(std::uint32_t tag, std::int32_t type,
                                             std::int32_t subtype, void* user);
std::uint8_t occurrence_visit_all(std::uint32_t container_id, occurrence_visit_fn visit, void* user,
                                  std::uint32_t filter);
std::uint8_t occurrence_visit_type(std::uint32_t container_id, occurrence_visit_fn visit,
                                   void* user, std::int32_t type, std::uint32_t filter);

// Every occurrence of the entity moves from the old type's occurrence set to the new type's.
// An occurrence without owner is 650004.
constexpr message_code OCCURRENCE_NO_OWNER = 650004;
void occurrences_retype(std::uint32_t tag, std::int32_t old_type, std::int32_t old_subtype,
                        std::int32_t new_type, std::int32_t new_subtype);
// Brings each occurrence of the tag under the owner up to date (owner 0: none); answers how many
// there were.
std::int32_t occurrences_refresh(std::uint32_t owner_handle, std::uint32_t tag);
// For a tag that is no occurrence, rebuilds what the occurrence layer derived from it.
void rebuild_if_not_proxy(std::uint32_t tag);
// Frees the model's cached list (after the current container or third tag changed).
void occurrence_cache_clear();
// Sets (flag 1) or restores (0) entity property 31 of the entities of the second current
// container and of their occurrences.
void context_occurrences_update(std::uint8_t flag, std::int32_t one, std::int32_t zero);
// The entity that supplies the second property value and bit 2 of a type-70 entity of subtype 2
// or 3; 0 when none.
std::uint32_t group_property_source(std::uint32_t tag);
// The object that stands in property reads for an entity with status bit 6.
std::uint32_t held_entity_substitute(std::uint32_t tag);
// Passes a new first value (code 1), second value (2), bit 2 (8) or override flag (31) of an
// instance to its kernel counterpart; any other code is an error; the object must not be null.
void instance_property_notify(persistent_object* instance, std::int32_t code, std::int32_t value);

// ---- Instance refresh
// ----------------------------------------------------------------------------- Walks an instance
// (an object of one of the two instance classes) with its refresh callback.
void instance_refresh_walk(std::uint32_t handle, std::int32_t zero);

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

// The option word list: a count and an array of words from pool 1 of the pooled heap. The list
// belongs to the caller that stored it until it is replaced; get_pending_pair gives back what
// was stored last (0 and null before anything was stored).
void option_words_store(std::int32_t count, char** words);
void get_pending_pair(std::int32_t* count_out, char*** words_out);

// ==== The occurrence model as the accessor layers call it =======================================
// Handles by value unless the name ends in _ref (every argument by address). Until the model is
// built these answer from its least forms: the targets and classes above, no occurrence layer,
// and placements only where a placement source is installed (below).

// ---- Tests and targets ----------------------------------------------------------------------
std::uint8_t is_proxy_handle_ref(const std::uint32_t* tag);
std::uint8_t is_proxy_a_handle(std::uint32_t tag);   // a light proxy of either class
std::uint8_t is_instance_handle(std::uint32_t tag);  // an instance of either class
std::uint32_t proxy_target_ref(const std::uint32_t* tag);
std::uint32_t proxy_target_of_object(const persistent_object* object);
// The occurrence of the tag under the proxy (its context); 0 when there is none.
std::uint32_t proxy_resolve_ptr(std::uint32_t proxy, std::uint32_t tag);
// The root occurrence of a proxy, 0 when none.
std::uint32_t proxy_root_get(std::uint32_t proxy);
// The related entity of a compound member as seen through a proxy (0 when none).
void proxy_related_entity_get(const std::uint32_t* tag, std::uint32_t* related_out);
// The owner of an instance's names and labels; the handle itself for other entities.
std::uint32_t instance_definition(std::uint32_t tag);
// The definition an instance places; 0 for other entities.
std::uint32_t instance_definition_resolve(std::uint32_t tag);
// The definition of an instance; any other class is OCCURRENCE_NO_OWNER (650004).
std::uint32_t attribute_target_checked(std::uint32_t tag);
// The instance an occurrence belongs to; 0 when none.
std::uint32_t owner_handle(std::uint32_t tag);
// The placement reference of an instance; 0 when none.
std::uint32_t path_key_of(std::uint32_t tag);
// The name of a placement record or instance (at most its last 30 characters); another class is
// OCCURRENCE_NO_OWNER.
const char* name_of_checked(std::uint32_t tag);
std::int32_t type_of_handle(std::uint32_t tag);
// The occurrences that stand for an entity in the instances of its model: *count_out and a new
// array (mem_free) in *tags_out; none (0, null) for an occurrence handle.
void entity_occurrences(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** tags_out);
// Places a proxy under a view's root occurrence.
void occurrence_under_root_a(std::uint32_t root, std::uint32_t proxy);
void occurrence_under_root_b(std::uint32_t root, std::uint32_t proxy);
// Told when an entity's references changed, and when an entity was added.
void occurrence_entity_changed(std::uint32_t tag);
void occurrence_entity_added(std::uint32_t tag);
// The class index of the entity plus one.
std::int32_t entity_class_index_get(std::uint32_t tag);

// ---- Placements -----------------------------------------------------------------------------
// A placement: 16 doubles by rows; the rotation R is elements 0-2, 4-6 and 8-10, the translation
// t elements 3, 7 and 11, and element 15 (s) divides; elements 12-14 are carried along unread.
constexpr std::int32_t PLACEMENT_DOUBLES = 16;
struct placement_matrix {
    double element[PLACEMENT_DOUBLES];
};
// The placement of an occurrence, null when the tag has none.
const placement_matrix* placement_of(std::uint32_t tag);
// Where placement_of finds placements until the model keeps them: a test installs a source and
// gets back the one it replaces (null: none, so no occurrence is placed).
using placement_source_fn = const placement_matrix* (*)(std::uint32_t tag);
placement_source_fn placement_source_install(placement_source_fn source);

// Each copies its input to the output (which may be the input) when the tag has no placement.
void transform_point_by_placement(const double* point, std::uint32_t tag, double* out);  // (Rp+t)/s
void transform_point_by_placement_ref(const double* point, const std::uint32_t* tag, double* out);
// The placement of the handle in the object's own-tag word.
void transform_point_by_attribute_placement(const double* point, const persistent_object* object,
                                            double* out);
void transform_vector_by_placement(const double* vector, std::uint32_t tag, double* out);  // R v
void transform_vector_by_placement_b(const double* vector, std::uint32_t tag,
                                     double* out);  // (R v) s
void transform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                         double* out);
void transform_vector_by_placement_copy(const double* vector, std::uint32_t tag, double* out);
void scale_length_by_placement(double length, std::uint32_t tag, double* out);  // length / s
void scale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out);
void scale_length_by_attribute_placement(double length, const persistent_object* object,
                                         double* out);
// A homogeneous control point (x, y, z, w) placed by the instance: the point (x, y, z) / w
// transformed, times w, then w.
void homogeneous_point_transform_placed(const double* point, std::uint32_t instance, double* out);
// A point of the definition as the instance places it.
void definition_to_instance_transform(const double* point, std::uint32_t tag, double* out);
void instance_transform_apply(const double* point, std::uint32_t tag, double* out);
// The axis of a frame, and a vector of the entity's third tag, turned by the placement.
void frame_axes_by_placement(const double* vector, std::uint32_t tag, double* out);
void third_tag_transform(const double* vector, std::uint32_t tag, double* out);
// The instance's placement with its translation divided by s and s set to 1; an error when the
// tag has none.
void instance_placement_matrix_of(std::uint32_t tag, placement_matrix* out);
// Makes the nine doubles of a frame orthonormal again; true when it changed them.
bool frame_repair_in_place(double* frame);

// ---- The kernel tag index -------------------------------------------------------------------
// The entity that carries a kernel tag, 0 when none.
void entity_of_kernel_tag(const std::int32_t* kernel_tag, std::uint32_t* tag_out);
// The same for a tag that must be indexed: a miss is an error.
void entity_of_kernel_tag_or_warn(std::int32_t kernel_tag, std::uint32_t* tag_out);
void kernel_tag_index_insert(const std::int32_t* kernel_tag, const std::uint32_t* tag);
void kernel_tag_index_remove(std::int32_t kernel_tag);
// A member's change of group.
struct kernel_tag_move {
    std::uint32_t member;
    std::uint32_t old_group;
    std::uint32_t new_group;
};
void kernel_tag_index_move(kernel_tag_move move);

// ---- Insertion and class-64 membership ------------------------------------------------------
// True when nothing derived from the tag needs rebuilding.
bool typed_handle_test(std::uint32_t tag);
// Inserts the entity, and the entities it refers to, into a group inside an error guard.
void insert_with_recovery(std::uint32_t group, std::uint32_t tag, std::int32_t flag);
// Inserts an attachment into an ordering; answers 1 when inserted.
std::uint8_t insert_by_kind(std::uint32_t ordering, std::uint32_t tag);
bool entity_insertable(std::uint32_t tag);
bool is_complete(std::uint32_t group);
void class64_member_remove(std::uint32_t container, std::uint32_t tag);
void class64_group_insert(std::uint32_t container, std::uint32_t set, std::int32_t flag);
void class64_register(const std::uint32_t* tag);
bool class64_member_allowed(std::int32_t class_code);
// Every reference the entity holds in the model's named reference lists, in one new array
// (mem_free) with its count.
struct named_attributes_request {
    std::uint32_t tag;
    std::int32_t* count_out;
    std::uint32_t** tags_out;
};
void collect_named_attributes(named_attributes_request request);
// The entities related to the entity's kernel object under a kind key: a new array (mem_free).
void kernel_related_entities(std::uint32_t tag, std::int32_t kind, std::uint32_t** tags_out,
                             std::int32_t* count_out);

// ---- Instances as the model files read them -------------------------------------------------
// The integer flags word of an instance (bit value 0x20: shown), and its write.
std::int32_t instance_flag_word(std::uint32_t tag);
void instance_flag_word_set(std::uint32_t tag, std::int32_t word);
// The entity of a kernel tag in a context (a placement of the occurrence tree); 0 when none.
void entity_of_kernel_tag_in_context(const std::int32_t* kernel_tag, const std::int32_t* context,
                                     std::uint32_t* entity_out);
