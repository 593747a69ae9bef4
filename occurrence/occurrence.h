// The occurrence model: stored objects (proxies and instances) that stand for other entities,
// and the few settings it keeps for the entity database. The entity database follows an
// occurrence to its target wherever it reads an entity's type, status or properties, and gives a
// shared proxy its own copy before the proxy is changed.
//
// The occurrence classes with their records, owners and sources (classes.cpp; their identity,
// class tests and targets lie beside the handles, entitydb/occurrence_identity.h), placement
// transforms (placements.cpp), the kernel tag index (kernel_tag_index.cpp) and kernel answers
// through occurrences (kernel_lookups.cpp); the engine: start-up (module.cpp), slot sets
// (slots.cpp), proxies (proxies.cpp, instance_refresh.cpp), resolution (resolution.cpp),
// definitions (definitions.cpp), placement records (placement_records.cpp), instance trees
// (instances.cpp), removal (removal.cpp) and path records (paths.cpp); instance display states,
// colour and marking (instance_display.h); connection sets (connections.h), placement patterns
// (patterns.h), variant records (variants.h), definition stamps (stamps.h) and the consistency
// checks (checks.cpp); the services its callers name that have no effect of their own here
// (named_services.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/occurrence_identity.h"
#include "occurrence/coord_frames.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// Defines the six occurrence classes and the placement holder class with the records below,
// once; a role a test has bound already keeps its class.
void occurrence_classes_define();

// ---- Occurrence records ------------------------------------------------------------------------
// Every occurrence object is an entity record with the property words (so the entity database
// reads its type, subtype, status and properties like any entity's), followed by the words
// below. The record's tag word holds the target: the handle of the entity a proxy stands for, or
// of the definition an instance places; for the copy classes it is also the target attribute,
// so field and attribute always agree. The object's own handle is the store's handle of it, and
// its store owner is its owner: the instance of a proxy, the parent of a nested instance. Words
// that name other stored objects hold object ids.
constexpr std::int32_t OCCURRENCE_FIRST_WORD = 10;  // after the entity record's property words
// Proxies of the four classes.
constexpr std::int32_t PROXY_WORD_HOLDER = OCCURRENCE_FIRST_WORD;      // placement holder, 0 none
constexpr std::int32_t PROXY_WORD_SOURCE = OCCURRENCE_FIRST_WORD + 1;  // copy classes: handle of
                                                                       // the source proxy
constexpr std::int32_t PROXY_WORDS = 2;
// Instances of the two classes. The placements are 16 doubles each (two words per double).
constexpr std::int32_t INSTANCE_WORD_STATE = OCCURRENCE_FIRST_WORD;
constexpr std::int32_t INSTANCE_WORD_PLACEMENT_REFERENCE = OCCURRENCE_FIRST_WORD + 1;  // handle
constexpr std::int32_t INSTANCE_WORD_PLACEMENT_FLAGS = OCCURRENCE_FIRST_WORD + 2;
constexpr std::int32_t INSTANCE_WORD_SOURCE = OCCURRENCE_FIRST_WORD + 3;       // copy class: source
constexpr std::int32_t INSTANCE_WORD_LOCAL_FLAGS = OCCURRENCE_FIRST_WORD + 4;  // copy class
constexpr std::int32_t INSTANCE_WORD_PLACEMENT = OCCURRENCE_FIRST_WORD + 5;    // absolute placement
constexpr std::int32_t INSTANCE_WORD_LOCAL_PLACEMENT = INSTANCE_WORD_PLACEMENT + 32;
constexpr std::int32_t INSTANCE_WORDS = INSTANCE_WORD_LOCAL_PLACEMENT + 32 - OCCURRENCE_FIRST_WORD;
// Placement flags: the second property value holds an explicit value.
constexpr std::uint32_t INSTANCE_EXPLICIT_PROPERTY = 2;
// A placement holder: five words, then its placement.
constexpr std::int32_t PLACEMENT_HOLDER_WORD_PLACEMENT = 5;
constexpr std::int32_t PLACEMENT_HOLDER_WORDS = PLACEMENT_HOLDER_WORD_PLACEMENT + 32;

// The handle of the occurrence object's owner (a proxy's instance, a nested instance's parent);
// 0 when it has none.
std::uint32_t owner_handle(std::uint32_t tag);
std::uint32_t owner_handle_ref(const std::uint32_t* tag);
// The target of the last handle reached by following owner_handle from the tag.
std::uint32_t outermost_owner_target(std::uint32_t tag);
// True when the tag is an occurrence and outer is the tag itself or one of its owners.
bool occurrence_is_within(std::uint32_t outer, std::uint32_t tag);
// The own-tree object a copy-tree object copies: for an instance of the copy tree the handle of
// its source instance (a missing source is an error), for a copy-tree proxy the handle of its
// source proxy; any other tag (0 included) unchanged.
std::uint32_t occurrence_source(std::uint32_t tag);
std::uint32_t occurrence_source_ref(const std::uint32_t* tag);
persistent_object* occurrence_source_object(persistent_object* object);
// The nearest own-tree instance that holds the tag (through its owners): a copy-tree instance
// answers its source. Only tags inside an instance may be given.
std::uint32_t occurrence_source_instance(std::uint32_t tag);
// The parent instance's handle, 0 for a root.
std::uint32_t instance_parent_handle(std::uint32_t tag);
// The placement reference of an instance (the placement record it realises); 0 for a root.
std::uint32_t path_key_of(std::uint32_t tag);
// True when both tags are nonzero and their objects have the same target.
bool same_instance_target(std::uint32_t a, std::uint32_t b);
// An instance's target; OCCURRENCE_STUB_TARGET when the target object is not loaded yet.
std::uint32_t instance_target_require_loaded(std::uint32_t instance);
bool instance_target_loaded(std::uint32_t instance);
// True when the tag names a live object.
bool is_valid_handle(std::uint32_t tag);
// The instance's second property value when its placement flags mark it explicit, else 0; a tag
// that is no instance is OCCURRENCE_NO_OWNER.
std::int32_t instance_explicit_property(std::uint32_t instance);
std::int32_t instance_explicit_property_ref(const std::uint32_t* instance);

// Every appearance of the tag: an ordinary entity once; an instance (the source of a copy) and
// its copy in each use of its tree's definition; a proxy's appearance in the source of its
// instance and in each copy of that instance.
void occurrence_visit(std::uint32_t tag, occurrence_tag_visit_fn visit, void* user);
// The instance type: the first occurrence of this type is the first instance after the root; the
// walks of one type refuse it.
constexpr std::int32_t OCCURRENCE_ANY_TYPE = 63;
// The next occurrence of a container (any type; after the last slot-set member the instances
// after the root), the next occurrence of the same type; 0 at the end.
void occurrence_next(std::uint32_t* tag);
void occurrence_next_of_type(std::uint32_t* tag);

// Brings each occurrence of the tag under the owner up to date (owner 0: none); answers how many
// there were. Tag 0: refreshes every instance placed through the owner (a container definition).
std::int32_t occurrences_refresh(std::uint32_t owner_handle, std::uint32_t tag);
// For a tag that is no occurrence, rebuilds what the occurrence layer derived from it.
void rebuild_if_not_proxy(std::uint32_t tag);
// Prepares the compound groups (class 70, subtype 0) of one run of deferred processing together,
// before any of them is processed.
void occurrence_groups_prepare(const std::uint32_t* groups, std::int32_t count);
// Frees the model's cached list (after the current container or third tag changed).
void occurrence_cache_clear();
// Sets (flag 1) or restores (0) entity property 31 of the entities of the second current
// container and of their occurrences (container_marks_rewrite with the flag as its instances flag).
void context_occurrences_update(std::uint8_t flag, std::int32_t draw, std::int32_t all);
// The entity that supplies the second property value and bit 2 of a type-70 entity of subtype 2
// or 3 (the entity the kernel relates to it); 0 when none.
std::uint32_t group_property_source(std::uint32_t tag);
// The object that stands in property reads for an entity with status bit 6: the related entity of
// a compound of subtype 2 or 3, else the entity itself.
std::uint32_t held_entity_substitute(std::uint32_t tag);

// ---- Instance names -----------------------------------------------------------------------------
// The text attribute of both instance classes that names an instance in its placing model.
constexpr const char* INSTANCE_NAME_ATTRIBUTE = "instance name";
// The instance's name, null when it has none (or its class has no name attribute); the set
// copies the text (null clears).
const char* instance_name_text(const persistent_object* instance);
void instance_name_text_set(persistent_object* instance, const char* text);
// The name an instance, placement record or group is known by; empty for 0 or none.
const char* entity_name_text(std::uint32_t tag);

// ---- Instance refresh -------------------------------------------------------------------------
// Refreshes an instance (an object of one of the two instance classes, else OCCURRENCE_NO_OWNER)
// and the instances below it.
void instance_refresh_walk(std::uint32_t handle, std::int32_t zero);

// ==== The occurrence model as the accessor layers call it =======================================
// Handles by value unless the name ends in _ref (every argument by address). Until the model is
// built these answer from its least forms: the targets and classes above, no occurrence layer,
// and placements only where a placement source is installed (below).

// ---- Resolution ----------------------------------------------------------------------------
// The occurrence of the tag under the proxy (its context); 0 when there is none.
std::uint32_t proxy_resolve_ptr(std::uint32_t proxy, std::uint32_t tag);
// The counterpart of the entity inside the occurrence: its occurrence under the occurrence's
// instance, made when missing. Every argument by address.
void proxy_counterpart_ref(const std::uint32_t* occurrence, const std::uint32_t* entity,
                           std::uint32_t* counterpart_out);
// The root occurrence of a proxy (the outermost instance of its owner chain), 0 when none.
std::uint32_t proxy_root_get(std::uint32_t proxy);
// The related entity of a compound member as seen through a proxy (0 when none).
void proxy_related_entity_get(const std::uint32_t* tag, std::uint32_t* related_out);
// The owner of an instance's names and labels; the handle itself for other entities.
std::uint32_t instance_definition(std::uint32_t tag);
// The definition an entity is seen in: what an instance places, for any other occurrence what its
// instance places; 0 for an entity seen in its own model.
std::uint32_t find_definition_any(std::uint32_t tag);
// The definition of an instance; any other class is OCCURRENCE_NO_OWNER (650004).
std::uint32_t attribute_target_checked(std::uint32_t tag);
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

// ==== Placement transforms ======================================================================
// A placement: 16 doubles by rows. Counted from 0 here: the rotation R is elements 0-2, 4-6 and
// 8-10, the translation t elements 3, 7 and 11, and element 15 (s) divides; elements 12-14 are
// stored and copied but read by no transform. Every transform of a tag copies its input to the
// output (which may be the input) when the tag has no placement: an ordinary entity, tag 0.
constexpr std::int32_t PLACEMENT_DOUBLES = 16;
struct placement_matrix {
    double element[PLACEMENT_DOUBLES];
};
// The 13 doubles of an instance transform: R column by column (R transposed, by rows), t, s.
constexpr std::int32_t INSTANCE_TRANSFORM_DOUBLES = 13;

// Where a tag's placement lies: an instance's own; a proxy's placement holder's, or its
// instance's when it has no holder; none for any other tag. The placement is copied to out
// (stored doubles are not aligned for reading in place); false and out untouched when none.
bool placement_of(std::uint32_t tag, placement_matrix* out);
// The same, but an instance always answers its own placement.
bool instance_placement_of(std::uint32_t tag, placement_matrix* out);
// The handle of the instance whose placement a proxy takes (its holder when that is an own-tree
// instance, 0 for another holder, else its own instance); a tag that is no proxy is an error.
std::uint32_t proxy_placement_owner(std::uint32_t tag);

// Workers on a given placement. apply: (R p + t) / s; unapply: the inverse placement applied;
// rotate: R v; unrotate: R-transposed v; the _scale forms multiply by s (rotate) or 1/s (unrotate).
void apply_placement(const double* point, double* out, const placement_matrix& placement);
void placement_apply_point(double* out, const placement_matrix& placement, const double* point);
void unapply_placement(const double* point, double* out, const placement_matrix& placement);
void rotate_by_placement(const double* vector, double* out, const placement_matrix& placement);
void unrotate_by_placement(const double* vector, double* out, const placement_matrix& placement);
void rotate_scale_by_placement(const double* vector, double* out,
                               const placement_matrix& placement);
void unrotate_scale_by_placement(const double* vector, double* out,
                                 const placement_matrix& placement);

// Forward transforms by the tag's placement (instance_: instance_placement_of; attribute_: the
// placement of the object's own handle). Points (R p + t) / s; vectors R v, the _b forms (R v) s;
// lengths length / s.
void transform_point_by_placement(const double* point, std::uint32_t tag, double* out);
void transform_point_by_placement_ref(const double* point, const std::uint32_t* tag, double* out);
void transform_point_by_instance_placement(const double* point, std::uint32_t tag, double* out);
void transform_point_by_instance_placement_ref(const double* point, const std::uint32_t* tag,
                                               double* out);
void transform_point_by_attribute_placement(const double* point, const persistent_object* object,
                                            double* out);
// A weighted point: R p + t (w / s).
void transform_point_scaled(const double* point, std::uint32_t tag, double weight, double* out);
// A homogeneous point (x, y, z, w): (x, y, z) / w transformed, times w, then w.
void transform_homogeneous_point_by_placement(const double* point, std::uint32_t tag, double* out);
void transform_homogeneous_point_by_placement_ref(const double* point, const std::uint32_t* tag,
                                                  double* out);
void transform_vector_by_placement(const double* vector, std::uint32_t tag, double* out);
void transform_vector_by_placement_ref(const double* vector, const std::uint32_t* tag, double* out);
void transform_vector_by_instance_placement(const double* vector, std::uint32_t tag, double* out);
void transform_vector_by_attribute_placement(const double* vector, const persistent_object* object,
                                             double* out);
void transform_vector_by_placement_b(const double* vector, std::uint32_t tag, double* out);
void transform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                         double* out);
void transform_vector_by_instance_placement_b(const double* vector, std::uint32_t tag, double* out);
void scale_length_by_placement(double length, std::uint32_t tag, double* out);
void scale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out);
void scale_length_by_instance_placement(double length, std::uint32_t tag, double* out);
void scale_length_by_attribute_placement(double length, const persistent_object* object,
                                         double* out);
// Inverse transforms: points by the inverse placement, vectors R-transposed v, the _b forms
// (R-transposed v) / s, lengths length * s (the inverse of the forward length).
void untransform_point_by_placement(const double* point, std::uint32_t tag, double* out);
void untransform_point_by_placement_ref(const double* point, const std::uint32_t* tag, double* out);
void untransform_point_by_instance_placement(const double* point, std::uint32_t tag, double* out);
void untransform_vector_by_placement(const double* vector, std::uint32_t tag, double* out);
void untransform_vector_by_placement_ref(const double* vector, const std::uint32_t* tag,
                                         double* out);
void untransform_vector_by_instance_placement(const double* vector, std::uint32_t tag, double* out);
void untransform_vector_by_placement_b(const double* vector, std::uint32_t tag, double* out);
void untransform_vector_by_placement_b_ref(const double* vector, const std::uint32_t* tag,
                                           double* out);
void untransform_vector_by_instance_placement_b(const double* vector, std::uint32_t tag,
                                                double* out);
void unscale_length_by_placement(double length, std::uint32_t tag, double* out);
void unscale_length_by_placement_ref(const double* length, const std::uint32_t* tag, double* out);
void unscale_length_by_instance_placement(double length, std::uint32_t tag, double* out);
// The same by the instance placement of the session's current occurrence (current_third).
void untransform_point_by_current_occurrence(const double* point, double* out);
void untransform_vector_by_current_occurrence(const double* vector, double* out);
void unscale_length_by_current_occurrence(double length, double* out);
void untransform_point_by_current_occurrence_ref(const double* point, double* out);
void untransform_vector_by_current_occurrence_ref(const double* vector, double* out);
void unscale_length_by_current_occurrence_ref(const double* length, double* out);

// Matrices. The copies raise the generic error when the tag has no placement.
void placement_copy(std::uint32_t tag, placement_matrix* out);
void placement_copy_ref(const std::uint32_t* tag, placement_matrix* out);
void instance_placement_copy(std::uint32_t tag, placement_matrix* out);
// t := t / s times the unit factor of the tag's model, s := 1: the matrix the kernel and the
// display take.
void placement_matrix_normalise(std::uint32_t tag, placement_matrix* placement);
void placement_matrix_of(std::uint32_t tag, placement_matrix* out);
void placement_matrix_of_ref(const std::uint32_t* tag, placement_matrix* out);
void instance_placement_matrix_of(std::uint32_t tag, placement_matrix* out);
// A placement record's own matrix with t := t / s and s := 1 (no unit factor): the placed model in
// the placing model's frame. A handle that is no placement record raises the generic error.
void child_placement_matrix_of(std::uint32_t record, placement_matrix* out);
void child_placement_matrix_of_ref(const std::uint32_t* record, placement_matrix* out);
// The placement with t := t / s and s := 1 (no unit factor).
void placement_unscaled(placement_matrix* placement);
// out = the inverse of the placement (separate storage).
void placement_inverse(const placement_matrix& placement, placement_matrix* out);
// out = a b (a on the left), tidied; out may be a or b.
void placement_multiply(placement_matrix* out, const placement_matrix& a,
                        const placement_matrix& b);
// out = inverse(P) in P, P the current occurrence's instance placement; in unchanged without one.
void placement_conjugate_by_current_occurrence(const placement_matrix& in, placement_matrix* out);
void placement_to_instance_transform(const placement_matrix& placement, double* transform_out);
void instance_transform_to_placement(const double* transform, placement_matrix* out);
void instance_transform_into_current_occurrence(const double* transform, double* transform_out);

// Boxes of six doubles (minimum corner, maximum corner), in place: the box of the eight corners
// transformed.
void box_transform(double* box, const placement_matrix& placement);
void box_transform_by_placement(std::uint32_t tag, double* box);
void box_transform_by_placement_ref(const std::uint32_t* tag, double* box);
void box_transform_by_placement_unscaled(std::uint32_t tag, double* box);
void box_transform_by_placement_unscaled_b(std::uint32_t tag, double* box);
void box_transform_by_placement_unscaled_c(std::uint32_t tag, double* box);
// t := t (unit factor / s), s := 1 before the box is transformed.
void box_transform_by_placement_matrix(std::uint32_t tag, double* box);

// ---- Placed models as the model files see them ----------------------------------------------
// True when one of the definition's placement records places a model that is still live.
std::uint8_t has_live_placed_definition(std::uint32_t definition);
// When no placement record of the container's definition places a live model, the definition's
// root instance leaves the container's member group if the group names it.
void container_first_member_group_sync(std::uint32_t container_id);

// ---- Placement records and definition roots as the placements read them ---------------------
// The record's stored matrix (false, out untouched, for a handle that is no placement record).
bool placement_record_matrix(std::uint32_t record, placement_matrix* out);
// The definition's first placement record for *cursor 0, else the record after *cursor; the
// cursor is replaced and answered, 0 at the end.
std::uint32_t placement_record_next(std::uint32_t definition, std::uint32_t* cursor);
// The handle of the definition a placement record places.
std::uint32_t placement_record_placed(std::uint32_t record);
// The own handle of the definition's root instance; the default tag of the entity database when
// it has none.
std::uint32_t first_member_handle(std::uint32_t definition);

// The accessor layers' names for transforms above: a homogeneous control point placed by the
// instance, a definition point as the instance places it, a frame axis and a third-tag vector.
void homogeneous_point_transform_placed(const double* point, std::uint32_t instance, double* out);
void definition_to_instance_transform(const double* point, std::uint32_t tag, double* out);
void instance_transform_apply(const double* point, std::uint32_t tag, double* out);
void transform_vector_by_placement_copy(const double* vector, std::uint32_t tag, double* out);
void frame_axes_by_placement(const double* vector, std::uint32_t tag, double* out);
void third_tag_transform(const double* vector, std::uint32_t tag, double* out);
// Makes the nine doubles of a frame orthonormal again; true when it changed them.
bool frame_repair_in_place(double* frame);

// ==== The kernel tag index ======================================================================
// The entity that carries a kernel tag in its first data word, for the whole run: an object set
// of the entity records keyed by that word, made on first use as a root object of no model.
// Tags 0 and -1 mean no kernel object; callers neither insert nor remove them.
void kernel_tag_index_create();
void kernel_tag_index_ensure();
// Writes the tag into the entity's first data word when it differs, then indexes the entity.
void kernel_tag_index_insert(const std::int32_t* kernel_tag, const std::uint32_t* tag);
// The entity carrying the tag (its own handle), 0 when none: no report. Answers the same.
std::uint32_t entity_of_kernel_tag(const std::int32_t* kernel_tag, std::uint32_t* tag_out);
// The same for a tag that must be indexed: a miss raises the generic error.
void entity_of_kernel_tag_or_warn(std::int32_t kernel_tag, std::uint32_t* tag_out);
void entity_of_kernel_tag_or_warn_ref(const std::int32_t* kernel_tag, std::uint32_t* tag_out);
// Takes the entity carrying the tag out of the index; a miss raises the generic error.
void kernel_tag_index_remove(std::int32_t kernel_tag);
// Moves the tag to another entity: the old carrier leaves the index (keeping the word), the new
// one gets the word and joins it. A tag no entity carries raises the generic error.
void kernel_tag_index_rebind(const std::int32_t* kernel_tag, const std::uint32_t* tag);
// A compound member's change of group. The index keys each member on its own first data word,
// which a change of group leaves as it is, so the index is unchanged.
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
// False for what insertion into any group refuses: an entity without a live object, an occurrence
// proxy, an instance without a parent.
bool entity_insertable(std::uint32_t tag);
bool is_complete(std::uint32_t group);
// Inserts every entity of an id set of the store (its object id; 0 or no set: nothing) into the
// group in one insertion, as insert_set_into_owner does.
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

// ---- Member groups ------------------------------------------------------------------------------
// A model is shown in an instance through one of its member groups (entities of class 64): the
// member list names the entities shown, the placement list the nested placements, each row with
// the name of the inner group through which it is shown. The default group stands for the whole
// model; a placement row naming it shows the placed model without restriction.
// Defines the row class of the placement list (once).
void member_group_attributes_define();
// The insertion, removal and refresh bracket: while open, groups found by name and mappings
// through placements are cached. Brackets nest; the outermost end drops the caches.
void group_caches_begin();
void group_caches_end();
std::uint32_t default_group_of_container(std::uint32_t container_id);
const char* default_group_name();
// Makes the default group of the current container, marked complete.
std::uint32_t default_group_create();
void group_complete_set(std::uint32_t group);
void group_complete_set_ref(const std::uint32_t* group);
// The group of the placed model through which a placement shows the model when the placing
// model is shown through the group: found, with the mapped group (0: no restriction). A row whose
// inner group no longer exists is deleted.
bool member_group_through_placement(std::uint32_t group, persistent_object* record,
                                    std::uint32_t* mapped_out);
bool member_group_through_placement_handle(std::uint32_t group, std::uint32_t record,
                                           std::uint32_t* mapped_out);
// Inserts an entity (or an instance's placement) into a group and shows it in every instance the
// group governs. Answers 1, changing nothing, when the group holds it already or it is of class 15.
struct owner_insertion {
    std::uint32_t group;
    std::uint32_t entity;
    persistent_object* set;  // an identifier set of entities inserted together, or null
    std::int32_t flag;       // refresh governed instances, queue proxies of another model
};
std::uint8_t insert_into_owner(const owner_insertion& request);
void insert_set_into_owner(std::uint32_t group, persistent_object* set, std::int32_t flag);
struct placement_insertion {
    std::uint32_t group;
    std::uint32_t record;
    const char* name;  // the inner group of the placed model
};
std::uint8_t insert_placement_into_owner(const placement_insertion& request);
struct owner_removal {
    std::uint32_t group;
    std::uint32_t entity;
    std::int32_t mode;  // 69: the change hooks run; 70: quiet
};
void remove_from_owner(const owner_removal& request);
void remove_from_owner_in_set(std::uint32_t group, std::uint32_t entity);
// Prepares the deletion of a group: placements shown through it lose it, and the instances it
// governed are refreshed (the first form then runs the post-change hook).
void member_group_detach(std::uint32_t group);
void member_group_detach_quiet(std::uint32_t group);
bool group_governs_instances(std::uint32_t group);
// Sets the text of the group's row for a placement record to the inner group's name (the default
// text for 0). A group of another subtype is OCCURRENCE_GROUP_NOT_PLAIN; the default group, or a
// group that does not list the record, OCCURRENCE_GROUP_NO_ROW.
struct placement_row_rename {
    std::uint32_t group;
    std::uint32_t record;
    std::uint32_t inner;
};
void group_placement_row_rename(const placement_row_rename& request);
// Renames a group; the placement rows that name it under the old name, and the records shown
// through it, take the new name; then every instance is refreshed.
void member_group_rename(const std::uint32_t* group, const char* text, const std::int32_t* length);
// The groups whose placement list names the record, with each row's inner group name: arrays
// (mem_free; each name too), null for none.
struct placement_groups_request {
    std::uint32_t record;
    std::int32_t* count_out;
    std::uint32_t** groups_out;
    char*** names_out;
};
void groups_of_placement(const placement_groups_request& request);
// Visits each member handle of a group (members in state 2 skipped) and, for a plain group, the
// instances of each listed placement.
using group_member_visit_fn = void (*)(std::uint32_t* handle, void* user);
void group_visit_members(std::uint32_t group, group_member_visit_fn visit, void* user);
std::int32_t count_listed_attributes(std::uint32_t tag);

// ---- Instances as the model files read them -------------------------------------------------
// The integer flags word of an instance (bit value 0x20: shown, 0x10: a mark walk stops here), and
// its write; 0 and nothing written for a tag that is no instance.
std::int32_t instance_flag_word(std::uint32_t tag);
void instance_flag_word_set(std::uint32_t tag, std::int32_t word);
// The entity of a kernel tag in a context: the entity that carries it when the context is 0 or no
// occurrence, else that entity's occurrence under the context; 0 when none.
void entity_of_kernel_tag_in_context(const std::int32_t* kernel_tag, const std::int32_t* context,
                                     std::uint32_t* entity_out);

// ---- Status reports of the coordinate systems ---------------------------------------------------
// Reports the pending negative status of the coordinate-system routines, unless the host shows
// messages itself.
void pending_status_report();

// ==== What the model files call of the occurrence layer ==========================================
// The pending list: entities whose occurrences wait for the end of a restore. clear empties it for
// a new restore, drop forgets what it holds once the restore is over.
void pending_list_add(std::uint32_t tag);
std::int32_t pending_list_count();
void clear_pending_list();
void drop_pending_list();
// Refreshes one entity: an occurrence is brought up to date, any other entity has what the layer
// derived from it rebuilt.
void entity_refresh(std::uint32_t tag);
// An ordering (an entity that keeps attachments in order): whether it holds the attachment, and
// the entity at its position.
std::uint8_t ordering_find(std::uint32_t ordering, std::uint32_t attachment,
                           std::uint32_t* position_out);
// Links an entity of a model restored under it to the occurrences that show it again (mode 1:
// its members too).
void entity_relink(std::uint32_t entity, std::int32_t mode);
// The marker word of an attachment parent's object: nonzero asks for its whole model.
std::int32_t occurrence_marker_word(const persistent_object* object);
// The default display list of a model: 0 when it has none; create makes it.
std::uint32_t collect_default(std::uint32_t model);
void default_list_create(std::uint32_t model);
// The owner object of a model's owner list (old-format models).
std::uint32_t owner_list_of(std::uint32_t model);
// The placement of an occurrence read from a file: whether it is still valid for the target, its
// recomputation and storage; occurrence_refresh brings one occurrence up to date.
std::uint8_t occurrence_placement_valid(persistent_object* occurrence, std::uint32_t target);
void occurrence_placement_compute(persistent_object* occurrence, std::uint32_t target,
                                  std::uint32_t value, std::int32_t extra);
void occurrence_placement_store(persistent_object* occurrence);
void occurrence_refresh(persistent_object* occurrence);
// The word of an occurrence that holds its target (-1 for any other object).
std::int32_t occurrence_target_word(const persistent_object* object);

// ==== The occurrence engine: start-up, slots, proxies, resolution, definitions ==================
// Words added to the records above. An instance keeps its slot table (the object sets of its
// occurrences, one per slot type), the head of its list of full proxies and the copy member set
// of a copy instance; a full proxy keeps its links in that list and the word it carries over from
// its light proxy. Words that name stored objects hold object ids.
constexpr std::int32_t INSTANCE_WORD_SLOT_TABLE = INSTANCE_WORD_LOCAL_PLACEMENT + 32;
constexpr std::int32_t INSTANCE_WORD_FIRST_PROXY = INSTANCE_WORD_SLOT_TABLE + 1;
constexpr std::int32_t INSTANCE_WORD_COPY_MEMBERS = INSTANCE_WORD_SLOT_TABLE + 2;
// The children of an instance: the first child here, each child naming the next.
constexpr std::int32_t INSTANCE_WORD_FIRST_CHILD = INSTANCE_WORD_SLOT_TABLE + 3;
constexpr std::int32_t INSTANCE_WORD_NEXT_SIBLING = INSTANCE_WORD_SLOT_TABLE + 4;
constexpr std::int32_t INSTANCE_ENGINE_WORDS = 5;
constexpr std::int32_t PROXY_WORD_PREVIOUS = OCCURRENCE_FIRST_WORD + PROXY_WORDS;
constexpr std::int32_t PROXY_WORD_NEXT = PROXY_WORD_PREVIOUS + 1;
constexpr std::int32_t PROXY_WORD_CARRIED = PROXY_WORD_PREVIOUS + 2;
constexpr std::int32_t PROXY_ENGINE_WORDS = 3;
// State bits of an instance's state word: proxies built for its group (4), proxies synchronised
// (8); 2 is cleared with 4 when a definition's instances are prepared for a replacement.
constexpr std::uint32_t INSTANCE_STATE_2 = 2;
constexpr std::uint32_t INSTANCE_STATE_REFRESHED = 4;
constexpr std::uint32_t INSTANCE_STATE_SYNCED = 8;
// Entity status bit value 8: the occurrence is hidden.
constexpr std::uint16_t OCCURRENCE_HIDDEN = 8;

// ---- Module start-up and the module record ------------------------------------------------------
// The model's start-up, once per run: services, module record, slot tables, channels, callbacks.
void proxy_module_init();
// At most this many entity types carry a proxy slot (type flag TYPE_FLAG_REFRESH_OWNER); the
// start-up ends the run with a fatal report when more do.
constexpr std::int32_t SLOT_TYPE_LIMIT = 25;
// The slot of an entity type, -1 when it has none (also for types outside 0 to 255), and the type
// of a slot, -1 after the last used one.
std::int32_t slot_of_type(std::int32_t type);
std::int32_t slot_type(std::int32_t slot);
// The module record: the list of container definitions and the pending set. Null before the
// start-up.
persistent_object* occurrence_module_record();
class_id occurrence_module_record_class();
class_id slot_table_class();
class_id keyed_proxy_entry_class();
// The copy member sets of copy instances: keyed by the member's key word (a stored object id).
void register_proxy_class_callbacks_1();
persistent_object* copy_member_set_create(persistent_object* copy_instance);
std::int32_t copy_member_key_differs(const void* key, persistent_object* member);
std::uint32_t copy_member_hash(persistent_object* member);
// The word of a copy member record that is its key.
constexpr std::int32_t COPY_MEMBER_KEY_WORD = 38;
// Named callback: clears property words out of range on the instance's full proxies and makes the
// previous links of its proxy list match the next links again.
void proxy_list_normalise(persistent_object* instance);

// ---- Event channels ----------------------------------------------------------------------------
// Ten channels, created by proxy_module_init; null before. Records start with a handle.
constexpr std::int32_t OCCURRENCE_CHANNELS = 10;
enum occurrence_channel : std::int32_t {
    CHANNEL_INSTANCE_NOTICE = 1,
    CHANNEL_PLACEMENT_ADDED,
    CHANNEL_PLACEMENT_WITHDRAWN,
    CHANNEL_INSTANCE_CREATED,
    CHANNEL_INSTANCE_DELETED,
    CHANNEL_DEFINITION_UNPLACED,
    CHANNEL_PLACEMENT_MOVED,
    CHANNEL_NAMING,
    CHANNEL_REFRESH_A,
    CHANNEL_REFRESH_B,
};
event_channel* occurrence_channel_of(std::int32_t channel);
// Channel 1: instance, kind 1 to 5, and the value (a byte for kinds 1, 2 and 5).
struct instance_notice_record {
    std::uint32_t instance;
    std::int32_t kind;
    std::int32_t value;
};
// Channel 4: the new instance and a user word.
struct instance_created_record {
    std::uint32_t instance;
    std::int32_t user_word;
};
// Channel 7: the placement record and the 16 doubles of the transform applied.
struct placement_moved_record {
    std::uint32_t placement_record;
    const double* transform;
};
void instance_notice_subscribe(event_callback callback, void* user);
std::int32_t instance_notice_unsubscribe(event_callback callback, void* user);
void placement_added_subscribe(event_callback callback, void* user);
std::int32_t placement_added_unsubscribe(event_callback callback, void* user);
void placement_withdrawn_subscribe(event_callback callback, void* user);
std::int32_t placement_withdrawn_unsubscribe(event_callback callback, void* user);
void instance_created_subscribe(event_callback callback, void* user);
std::int32_t instance_created_unsubscribe(event_callback callback, void* user);
void instance_deleted_subscribe(event_callback callback, void* user);
std::int32_t instance_deleted_unsubscribe(event_callback callback, void* user);
void definition_unplaced_subscribe(event_callback callback, void* user);
std::int32_t definition_unplaced_unsubscribe(event_callback callback, void* user);
void placement_moved_subscribe(event_callback callback, void* user);
std::int32_t placement_moved_unsubscribe(event_callback callback, void* user);
// Channel 1 senders. Property 8 sends kind 1, 1 kind 3, 2 kind 4, 31 kind 5; another code is an
// error; nothing is sent for an instance without target.
void instance_notify_property(persistent_object* instance, std::int32_t code, std::int32_t value);
void instance_notify_mark(persistent_object* instance, std::int32_t flag);
void current_root_notify();
// Channel 4 as an id-set visit: (new instance, user word).
std::int32_t instance_created_notify(std::uint32_t instance, void* user_word);

// ---- Context path ------------------------------------------------------------------------------
// The chain of instances from the outermost placed one down to the one worked in, with a current
// position that moves up and down.
std::uint32_t context_path_set(std::uint32_t tag);
void context_path_clear();
std::uint32_t context_path_current();
std::uint32_t context_path_up();
std::uint32_t context_path_down();
bool context_path_at_end();
bool context_path_at_head();
void context_path_option_set(std::int32_t value);
std::int32_t occurrence_setting_set(std::int32_t value);
std::int32_t occurrence_setting_set_ref(const std::int32_t* value);
const std::int32_t* occurrence_setting_get(std::int32_t* value_out);

// ---- Slot sets, lookups and walks --------------------------------------------------------------
bool type_has_slot(std::int32_t type);
bool type_has_slot_ref(const std::int32_t* type);
bool entity_has_slot_type(std::uint32_t tag);
bool type_has_proxy_members(std::int32_t type);
bool type_is_instance_visible(std::int32_t type);
bool entity_is_instance_visible(std::uint32_t tag);
// Whether an entity of a placed model gets a proxy in an instance governed by the group (0: none).
bool entity_needs_proxy(std::uint32_t entity, std::uint32_t group);
// The slot set of the type in the instance, made when missing; insert answers the member that
// already holds the target (null when the occurrence went in).
persistent_object* slot_set_of(persistent_object* instance, std::int32_t type);  // null: none
void slot_set_create(persistent_object* instance, std::int32_t type);
persistent_object* slot_set_insert(persistent_object* instance, std::int32_t type,
                                   persistent_object* occurrence);
// The occurrence of the target in the instance, 0 when none.
std::uint32_t proxy_find(std::uint32_t instance, std::uint32_t target);
std::uint32_t proxy_find_ref(const std::uint32_t* instance, const std::uint32_t* target);
struct proxy_find_request {
    std::uint32_t instance;
    std::uint32_t target;
    std::int32_t type;
};
std::uint32_t proxy_find_typed(proxy_find_request request);
// The occurrence of the target in the context's instance, made as a light proxy when missing;
// a context that is no occurrence is an error.
std::uint32_t proxy_find_or_create(persistent_object* context, std::uint32_t target);
std::uint32_t proxy_root_container_id(std::uint32_t light_proxy);
std::uint32_t root_instance_of_container_ref(const std::uint32_t* container_id);
// Walks of a container's occurrences in depth-first order of its instances (or of a use's copy
// tree); a callback answer with a nonzero low byte stops the walk and is answered.
std::uint8_t container_occurrences_visit(std::uint32_t container_id, occurrence_visit_fn visit,
                                         void* user, std::uint32_t use);
std::uint8_t container_occurrences_of_type_visit(std::uint32_t container_id,
                                                 occurrence_visit_fn visit, void* user,
                                                 std::int32_t type, std::uint32_t use);
// Iteration: slot-set members instance by instance, then the instances after the root.
std::uint32_t container_occurrence_first(std::uint32_t container_id, std::uint32_t* tag_out);
std::uint32_t current_occurrence_first(std::uint32_t* tag_out);
std::uint32_t container_occurrence_first_of_type(std::uint32_t container_id, std::int32_t type,
                                                 std::uint32_t* tag_out);
std::uint32_t current_occurrence_first_of_type(std::int32_t type, std::uint32_t* tag_out);
// Members of one instance: its governed children, then its occurrences.
std::int32_t instance_member_count(std::uint32_t instance);
std::int32_t instance_member_count_ref(const std::uint32_t* instance);
std::uint32_t instance_member_next(std::uint32_t instance, std::uint32_t previous);
std::uint32_t instance_member_next_ref(const std::uint32_t* instance, std::uint32_t* previous);
// The proxies of one instance: modes 2 and 3 first pass the light proxies; then full proxies in
// list order, hidden ones skipped in modes 0 and 2. True when a callback answered nonzero.
using occurrence_pass_fn = std::uint8_t (*)(std::uint32_t tag, void* user);
bool instance_proxies_visit(std::uint32_t instance, std::int32_t mode, occurrence_pass_fn visit,
                            void* user);
// The instances of a tree in depth-first order (each before its children): the first after the
// given one, null at the end. Children come in the order of their parent's child list.
persistent_object* instance_chain_next(persistent_object* root, persistent_object* instance);
// The child list of an instance: a child joins at the end or at the front, and leaves it again
// (nothing when it is not there). The parent is also the child's owner.
void instance_child_append(persistent_object* parent, persistent_object* child);
void instance_child_push(persistent_object* parent, persistent_object* child);
void instance_child_unlink(persistent_object* parent, persistent_object* child);

// ---- Proxies
// -------------------------------------------------------------------------------------
std::uint32_t light_proxy_create(std::uint32_t target, std::uint32_t instance);
void proxy_handle_assign(persistent_object* instance, persistent_object* proxy);
persistent_object* proxy_make_full(persistent_object* occurrence);
persistent_object* proxy_copy_into(persistent_object* proxy, persistent_object* instance);
void proxy_hidden_set(persistent_object* occurrence, std::uint8_t flag);
void proxy_list_unlink(persistent_object* proxy);
void proxy_remove(std::uint32_t occurrence);
void proxy_remove_object(std::uint32_t proxy);
void entity_occurrences_remove(std::uint32_t tag);
void entity_occurrences_remove_ref(const std::uint32_t* tag);
void entity_occurrences_retype(std::uint32_t tag, std::int32_t old_type, std::int32_t ignored,
                               std::int32_t new_type, std::int32_t new_subtype);
void entity_occurrences_ensure(std::uint32_t tag);
void proxy_entity_added(std::int32_t ignored, std::uint32_t tag, std::int32_t ignored_b,
                        std::int32_t ignored_c);
std::int32_t entity_instances_proxy_create(std::uint32_t definition, std::uint32_t tag);
// Decides again whether each occurrence of a group-controlled entity stays, is hidden or goes.
void entity_group_change(std::uint32_t tag);
void entity_group_change_ref(const std::uint32_t* tag);
// Once per instance (state bit 8): the hidden bit of every full proxy from the governing group,
// the slot set repaired, every proxy in working set 1.
void instance_proxies_sync(persistent_object* instance);
// The proxies of the entities that the group selects in the instance's placed model; a placed
// model the archive layer cannot give is OCCURRENCE_SAVE_FAILED.
void instance_group_proxies_build(persistent_object* instance, std::uint32_t group);
void instance_group_proxies_build_ref(std::uint32_t instance, std::uint32_t group);
// Synchronises the instance's proxies, builds its group's (once, state bit 4), updates their marks
// and goes on with its children; nothing for a model not yet fully read (flag 0x80000 clear).
void instance_refresh(persistent_object* instance);
void instance_refresh_if_placed(persistent_object* instance);
// instance_refresh on the children of the definition's root and of each use's copy root.
void container_instances_refresh(std::uint32_t definition, std::int32_t ignored);
// Puts an entity made while working inside a placed model into the group that governs there.
void current_entity_group_insert(std::uint32_t tag);

// ---- Resolution through occurrences ------------------------------------------------------------
std::uint32_t use_definition_handle(std::uint32_t use);
std::int32_t definition_use_count(std::uint32_t definition);
std::uint32_t definition_use_next(std::uint32_t definition, std::uint32_t use);
persistent_object* definition_use_next_object(persistent_object* definition,
                                              persistent_object* use);
std::uint32_t occurrence_use(std::uint32_t copy_occurrence);
persistent_object* occurrence_use_of_object(persistent_object* copy_occurrence);
std::uint32_t copy_instance_of(std::uint32_t use, std::uint32_t instance);
std::uint32_t occurrence_in_use(std::uint32_t use, std::uint32_t tag);
std::uint32_t occurrence_in_use_create(std::uint32_t use, std::uint32_t tag);
std::uint32_t occurrence_source_proxy(persistent_object* proxy);
persistent_object* copy_instance_source_find(persistent_object* copy_instance);
bool same_path(const persistent_object* a, const persistent_object* b);
std::uint32_t occurrence_map(std::uint32_t to_instance, std::uint32_t from_instance,
                             std::uint32_t tag);
// A new array (mem_free) of the own handles of the instance's children, in child order.
std::uint32_t* instance_children(std::uint32_t instance, std::int32_t* count_out);
std::uint32_t instance_child_next(std::uint32_t instance, std::uint32_t* child);
// The instance of another tree (of the second instance's root) that stands where the first stands.
persistent_object* instance_corresponding(persistent_object* instance, persistent_object* other);
persistent_object* instance_in_current_model(persistent_object* instance);
bool placements_differ(std::uint32_t a, std::uint32_t b);
void instance_and_copies_visit(persistent_object* instance, occurrence_tag_visit_fn visit,
                               void* user);
struct occurrences_visit_request {
    std::uint32_t use;
    std::uint32_t entity;
    occurrence_tag_visit_fn visit;
    void* user;
    std::int32_t flag;
};
void entity_occurrences_visit(occurrences_visit_request request);
void occurrence_visit_in_use(std::uint32_t use, std::uint32_t tag, occurrence_tag_visit_fn visit,
                             void* user, std::int32_t flag);
void entity_occurrences_collect(std::uint32_t use, std::uint32_t entity, std::int32_t* count_out,
                                std::uint32_t** tags_out);

// ---- Container definitions ---------------------------------------------------------------------
persistent_object* container_definition_create(std::uint32_t container_id);
std::uint32_t container_definition_create_handle(std::uint32_t container_id);
void container_definition_name_refresh(std::uint32_t definition);
void container_definition_attach(persistent_object* definition);
void container_definition_detach(persistent_object* definition);
void container_definition_delete(persistent_object* definition);
void container_definition_delete_handle(std::uint32_t definition);
// The container's definition object (through its owner handle), null when none.
persistent_object* definition_of_container(std::uint32_t container_id);
// Processes every pending definition (unit conversion, child rebuild), then the object database's
// pending objects; clear forgets the pending set.
void pending_definitions_process();
void pending_definitions_clear();
std::int32_t pending_definition_process(std::uint32_t definition, void* user);
bool definition_has_stub_placements(std::uint32_t definition);
// Keyed proxy sets: for each target, the handles of the full proxies that stood for it.
void keyed_proxy_set_create(persistent_object** set_out);
void keyed_proxy_sets_fill(std::uint32_t definition, persistent_object** set);
void keyed_proxy_sets_build(std::uint32_t definition, persistent_object** set);
struct keyed_proxy_request {
    std::uint32_t key;
    persistent_object** set;
    std::uint32_t** handles_out;
};
std::int32_t keyed_proxy_handles_get(keyed_proxy_request request);
bool keyed_proxy_set_contains(std::uint32_t key, persistent_object** set);
void keyed_proxy_sets_delete(persistent_object** set);
std::int32_t instance_state_reset(std::uint32_t instance, void* user);

// ==== Placement records, instance trees, removal, paths
// =========================================== A placement record (type 68) and a definition use
// (type 69) are entity records; these words follow the entity record's own. Words that name stored
// objects hold object ids.
constexpr std::int32_t RECORD_FIRST_WORD = 8;  // after the entity record's words
// A placement record: its matrix (16 doubles; element 16 divides and carries the ratio of the two
// models' units), the placed definition, the links of the placing definition's list, the placing
// definition, two spare words, the group (a handle), flags and the display state.
constexpr std::int32_t RECORD_WORD_MATRIX = RECORD_FIRST_WORD;
constexpr std::int32_t RECORD_WORD_PLACED = RECORD_WORD_MATRIX + 2 * PLACEMENT_DOUBLES;
constexpr std::int32_t RECORD_WORD_NEXT = RECORD_WORD_PLACED + 1;
constexpr std::int32_t RECORD_WORD_PREVIOUS = RECORD_WORD_PLACED + 2;
constexpr std::int32_t RECORD_WORD_PLACING = RECORD_WORD_PLACED + 3;
constexpr std::int32_t RECORD_WORD_SPARE = RECORD_WORD_PLACED + 4;  // two words
constexpr std::int32_t RECORD_WORD_GROUP = RECORD_WORD_PLACED + 6;
constexpr std::int32_t RECORD_WORD_FLAGS = RECORD_WORD_PLACED + 7;
constexpr std::int32_t RECORD_WORD_DISPLAY_STATE = RECORD_WORD_PLACED + 8;
constexpr std::int32_t RECORD_WORDS = RECORD_WORD_DISPLAY_STATE + 1 - RECORD_FIRST_WORD;
// Record flags: the group was resolved by name at least once.
constexpr std::uint32_t RECORD_GROUP_RESOLVED = 1;
// Text attributes of a record: its group's name, its own name and the placed model's file name.
constexpr const char* RECORD_GROUP_NAME_ATTRIBUTE = "placement group name";
// The text a definition carries for its model (a text attribute of the definition class).
constexpr const char* DEFINITION_TEXT_ATTRIBUTE = "definition text";
// The text of a loaded definition (null for none); OCCURRENCE_STUB_TARGET for a stub.
const char* definition_text_get(std::uint32_t definition);
void definition_text_set(std::uint32_t definition, const char* text);
constexpr const char* RECORD_NAME_ATTRIBUTE = "placement name";
constexpr const char* RECORD_FILE_NAME_ATTRIBUTE = "placed file name";
// A definition use: the links of its definition's list of uses, the root of its copy tree, the
// definition it places and a spare word.
constexpr std::int32_t USE_WORD_NEXT = RECORD_FIRST_WORD;
constexpr std::int32_t USE_WORD_PREVIOUS = RECORD_FIRST_WORD + 1;
constexpr std::int32_t USE_WORD_COPY_ROOT = RECORD_FIRST_WORD + 2;
constexpr std::int32_t USE_WORD_DEFINITION = RECORD_FIRST_WORD + 3;
constexpr std::int32_t USE_WORD_SPARE = RECORD_FIRST_WORD + 4;
constexpr std::int32_t USE_WORDS = 5;

// ---- Placement records: creation, names, lists --------------------------------------------------
struct placement_record_request {
    std::uint32_t placing;  // definition handles
    std::uint32_t placed;
    const placement_matrix* matrix;
    std::uint32_t group;
    const char* name;
    std::int32_t value;          // second property value of the new instances (0, -1: default)
    std::int32_t display_state;  // 1, 2 or 3
};
// A new record of the placing definition (with the placing model's root instance when it is the
// first, and a child instance in every instance of the placing model); a placement cycle is
// OCCURRENCE_SELF_PLACEMENT before anything is made.
std::uint32_t placement_record_create(const placement_record_request& request);
void placement_record_group_set(persistent_object* record, std::uint32_t group);
const char* placement_record_group_name(std::uint32_t record);  // null when none
const char* name_of(std::uint32_t record);                      // the placed model's file name
void name_of_set(std::uint32_t record, const char* text);
// The instance's name, made first when it has none.
const char* instance_name(std::uint32_t instance);
// The list of group names a record's group is searched under (option_words_store keeps it).
void set_pending_pair(std::int32_t count, char** names);
// Resolves the record's group again and applies it; true.
bool placement_record_resolve(std::uint32_t container_id, std::uint32_t record);
std::uint32_t placement_record_group_by_name(std::uint32_t container_id, std::uint32_t record);
std::uint32_t placement_record_group_first(std::uint32_t container_id, std::uint32_t record,
                                           std::int32_t count, char** names);
std::uint32_t placement_record_group_search(std::uint32_t container_id, std::uint32_t record,
                                            std::int32_t count, char** names);
bool placement_record_stub_group_drop(std::uint32_t record);
// Lists: new arrays (mem_free) with their counts, null for none.
std::uint32_t* placement_records_of_definition(std::uint32_t definition, std::int32_t* count_out);
std::uint32_t* placement_records_named(std::uint32_t definition, const char* name,
                                       std::int32_t* count_out);
std::uint32_t placement_record_owner(std::uint32_t record);
std::uint32_t* placement_record_instances(std::uint32_t record, std::int32_t* count_out);
std::uint32_t placement_record_root_child(std::uint32_t record);
std::uint32_t* placed_definitions(std::uint32_t definition, std::int32_t* count_out);
std::uint32_t* placed_definitions_sorted(std::uint32_t definition, std::int32_t* count_out);
void placing_definitions(std::uint32_t definition, std::int32_t* count_out,
                         std::uint32_t** array_out);
void placing_definitions_sorted(std::uint32_t definition, std::int32_t* count_out,
                                std::uint32_t** array_out);
void placement_records_attached(std::uint32_t definition, std::int32_t* count_out,
                                std::uint32_t** array_out);
bool has_placement_records(std::uint32_t definition);
std::int32_t placed_instance_count(std::uint32_t definition);
// True when b is a or is placed by a's records, directly or through loaded placed definitions.
bool definition_reaches(std::uint32_t a, std::uint32_t b);
void members_of(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** array_out);
void attached_instances_ordered(std::uint32_t tag, std::int32_t* count_out,
                                std::uint32_t** array_out);
void attached_instances_in_container(std::uint32_t definition, std::uint32_t tag,
                                     std::int32_t* count_out, std::uint32_t** array_out);
// The containers that hold instances of the instance's target, the target's own first.
void definition_instance_containers(std::uint32_t instance, std::int32_t* count_out,
                                    std::uint32_t** array_out);
// True when the instance's governing group is known and is not the default group.
bool instance_shows_by_group(std::uint32_t instance);
bool instance_shows_by_group_ref(const std::uint32_t* instance);
// The definitions of the owners of the instances attached to the tag that show it through a
// group, sorted without repeats; the flag tells that an attached instance does not.
std::uint32_t* placing_owner_definitions(std::uint32_t tag, std::int32_t* count_out,
                                         std::uint8_t* flag_out);
// The instances of the container's tree that place the model (none searched below a match), in
// the reverse of the order found.
std::int32_t container_instances_of_model(std::uint32_t container_id, std::uint32_t model_id,
                                          std::uint32_t** array_out);
std::int32_t sibling_instances_same_target(std::uint32_t tag, std::uint32_t** array_out);
std::uint32_t first_sibling_same_target(std::uint32_t tag);
bool occurrence_in_current_container_ref(const std::uint32_t* tag);
std::int32_t definition_word_get(std::uint32_t container_id);
void definition_word_set(std::uint32_t container_id, std::int32_t value);

// ---- Instances, copy trees and placement propagation
// ---------------------------------------------
persistent_object* instance_create(persistent_object* parent, std::uint32_t target,
                                   const placement_matrix& matrix, std::int32_t value,
                                   std::uint32_t record);
persistent_object* instance_from_placement(persistent_object* parent, persistent_object* record,
                                           std::int32_t value, persistent_object* new_instances);
void placement_instances_create(persistent_object* definition, persistent_object* record,
                                std::int32_t value, bool skip_own,
                                persistent_object* new_instances);
bool instance_in_own_tree(persistent_object* definition, persistent_object* instance);
using instance_visit_fn = std::uint8_t (*)(std::uint32_t instance, void* user);
void instance_subtree_visit(std::uint32_t instance, instance_visit_fn visit, void* user);
std::uint32_t definition_use_create(std::uint32_t definition);
persistent_object* definition_use_create_object(persistent_object* definition);
persistent_object* copy_tree_create(persistent_object* use, persistent_object* source,
                                    persistent_object* parent_copy);
persistent_object* copy_tree_of_definition(persistent_object* use, persistent_object* definition);
void instance_copies_attach(std::uint32_t instance);
bool instance_local_placement_get(std::uint32_t instance, std::uint8_t* use_source_out,
                                  placement_matrix* out);
void instance_local_placement_set(std::uint32_t instance, const placement_matrix& local);
void instance_local_placement_use_source(std::uint32_t instance);
void instance_local_placement_clear(std::uint32_t instance);
void instance_placement_refresh(std::uint32_t instance);
void instance_placement_propagate(persistent_object* instance, const placement_matrix* transform);
void placement_record_transform(std::uint32_t record, const placement_matrix& transform);
void placement_translation_check(const placement_matrix& matrix);
void instance_placement_transform(const std::uint32_t* instance, const double* transform);
void frame_to_placement(placement_matrix* out, const double* frame);
void instances_transform(const std::uint32_t* instances, const std::int32_t* count,
                         const double* frame);
void instances_copy_placed(const std::uint32_t* instances, const std::int32_t* count,
                           const double* frame);
void instances_placement_remove(const std::uint32_t* instances, const std::int32_t* count);
double unit_factor(std::int32_t flag);
void placement_record_unit_convert(std::uint32_t record, std::int32_t placed_kind,
                                   std::int32_t placing_kind);
// Local placement flags of a copy instance.
constexpr std::uint32_t LOCAL_PLACEMENT_PRESENT = 1;
constexpr std::uint32_t LOCAL_PLACEMENT_USE_SOURCE = 2;
constexpr std::uint32_t LOCAL_UNITS_KIND_0 = 0x10;
constexpr std::uint32_t LOCAL_UNITS_KIND_1 = 0x20;

// ---- Removal
// --------------------------------------------------------------------------------------
void instance_tree_delete_handle(std::uint32_t instance);
message_code placement_record_remove(std::uint32_t record);
void definition_use_remove(std::uint32_t use);

// ---- Path records -------------------------------------------------------------------------------
class_id path_record_class();
using path_stop_fn = bool (*)(std::uint32_t tag, void* user);
using path_value_fn = std::int32_t (*)(std::uint32_t tag, void* user);
persistent_object* path_record_build(std::uint32_t tag, path_stop_fn stop, void* stop_user,
                                     path_value_fn value, void* value_user);
persistent_object* path_of(std::uint32_t tag);
void path_record_delete(persistent_object* record);
void path_record_release(persistent_object* record);
void path_record_append_keys(persistent_object* record, const persistent_object* other);
// 1 same keys; 0 the first a proper prefix of the second; 2 the reverse; 3 they differ.
std::int32_t path_record_compare(const persistent_object* a, const persistent_object* b);
std::int32_t path_record_length(const persistent_object* record);
std::uint32_t path_record_key(const persistent_object* record, std::int32_t index);
std::int32_t path_record_value(const persistent_object* record, std::int32_t index);
std::int32_t path_record_match(const persistent_object* record, std::uint32_t** list_out);
std::uint32_t path_record_find_instance(const persistent_object* record);
std::uint32_t ancestor_at_depth(const persistent_object* record, std::uint32_t tag);
std::uint32_t common_ancestor(std::uint32_t a, std::uint32_t b, bool keep,
                              persistent_object** path_a_out, persistent_object** path_b_out);
std::uint32_t path_record_descend(std::uint32_t tag, const persistent_object* record);

// ---- Kernel tags through occurrences
// ---------------------------------------------------------------
std::int32_t entity_kernel_body_tag(std::uint32_t tag);
void occurrence_kernel_entity(const std::uint32_t* occurrence, std::uint32_t* entity_out);
void entity_kernel_entity(const std::uint32_t* tag, std::uint32_t* entity_out);
struct kernel_entity_request {
    std::uint32_t tag;
    std::uint32_t* entity_out;
};
void kernel_entity_of_any(kernel_entity_request request);
bool is_occurrence_of_direct_body_entity(const std::uint32_t* tag);
// For an occurrence, the occurrence in its instance of its target's first child (0 when the
// target is 0 or not live, or the child has no occurrence there); for any other handle its
// first child.
std::uint32_t first_child_through_occurrence(std::uint32_t tag);
void kernel_related_entities_list(const std::uint32_t* tag, const std::int32_t* kind,
                                  std::int32_t* list_out, std::int32_t* count_out);
void kernel_value_of_entity(const std::uint32_t* tag, const std::int32_t* key, std::int32_t* out);

// ---- Groups and what these call of the occurrence engine's later parts -------------------------
// The group that governs an instance's proxies: true with the group (0: no restriction) when known.
bool governing_group(std::uint32_t instance, std::uint32_t* group_out);
// The member group of a container under a name, 0 when none.
std::uint32_t member_group_find(std::uint32_t container_id, const char* name);
// Refreshes the instances of a placement record after its group changed.
void refresh_instances_of_parent(std::uint32_t record);
// Queues an instance's shown occurrences and the instance (and, with the flag, its subtree) for a
// display update; a handle that is no instance is OCCURRENCE_NO_OWNER.
void instance_queue_update(std::uint32_t instance, std::int32_t recurse);
// Lets the display-state rule decide an instance that is not shown, against its tree's root.
void instance_display_update(std::uint32_t instance);
// Placement patterns: whether a record is the base of a dimension pattern of its model, and the
// patterns that hold it as a cell.
bool pattern_is_base(std::uint32_t record);
void patterns_of_placement_clear(std::uint32_t record);
bool entity_is_group_controlled(std::uint32_t tag);
bool owner_reference_contains(std::uint32_t group, std::uint32_t tag);
bool is_variant_entity(std::uint32_t tag);
bool is_default_group(std::uint32_t group);
void occurrence_delete(persistent_object* occurrence, std::int32_t flag);
// The marked state of the annotations that refer to an occurrence (and to a compound's members)
// from whether it is hidden; with the flag a compound's members are queued again, with flush the
// interrupt check runs.
void occurrence_mark_update(std::uint32_t tag, std::int32_t flag, std::int32_t flush);
// The same for every full proxy of an instance: marked when the tree's root is, else from the
// hidden state (flag 1) or cleared (flag 0); flush queues them when the instance is in the current
// second container.
void instance_proxies_mark_update(persistent_object* instance, std::int32_t flag,
                                  std::int32_t flush);
void instance_tree_delete(persistent_object* root, std::int32_t release);
void placement_record_unlink(persistent_object* record, std::int32_t release);
void definition_use_attach(persistent_object* use);
void register_proxy_checks();
void register_proxy_messages();
void register_named_definitions();
void register_proxy_class_callbacks_2();
// Definition uses: the copy root (an object id), the definition placed and the next use.
std::uint32_t definition_use_copy_root(persistent_object* use);
persistent_object* definition_use_definition(persistent_object* use);
persistent_object* definition_use_next_link(persistent_object* use);
void definition_use_delete(persistent_object* use);
// Trees and placement records of a definition.
void instance_chain_rebuild(persistent_object* root);
void placement_record_attach(persistent_object* instance);
void instance_children_rebuild(std::uint32_t instance, std::int32_t flag);
void copy_instance_units_convert(persistent_object* copy_instance, bool root);
// Converts the placement records that place the definition and those of the definition to the
// units of the containers on either side.
void placement_records_units_convert(std::uint32_t definition, std::int32_t unit_kind);
// The clean-ups of patterns, connection sets and definition stamps when a definition goes.
void definition_clean_ups(persistent_object* definition);
