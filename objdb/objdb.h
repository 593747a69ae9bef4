// The object-database services as the entity database, the model files and the kernel interface
// use them: their start-up and checked object access (startup.h), the session with the records
// of loaded models and their items (model_records.h), checkpoints (checkpoints.h); the search mode
// of model files; the status that the services' kernel callbacks leave behind, and the showing of
// a command's status.
#pragma once

#include <cstdint>
#include <vector>

#include "objdb/checkpoints.h"
#include "objdb/class_ops.h"
#include "objdb/command_marks.h"
#include "objdb/containers.h"
#include "objdb/item_batches.h"
#include "objdb/model_records.h"
#include "objdb/object_errors.h"
#include "objdb/object_lists.h"
#include "objdb/parameter_tables.h"
#include "objdb/startup.h"
#include "objdb/node_first_relation.h"
#include "objdb/text_states.h"
#include "objdb/annotation_blocks.h"
#include "objdb/typed_accessors.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// ---- Containers records ------------------------------------------------------------------------
// The record of the containers and items of a model (section 4 of its file): its handle, made for
// the model and kept in the model file.
class_id containers_record_class();
std::uint32_t containers_record_create(std::uint32_t model, std::int32_t zero);

// ---- Restore classes ---------------------------------------------------------------------------
// Seven classes (0 to 6) that select which stored objects a class-filtered restore brings in: a
// module whose objects belong to such a restore derives their class from one of them.
constexpr std::int32_t RESTORE_CLASSES = 7;
class_id restore_class(std::int32_t which);

// ---- Sections of the object-database services in a model file
// ------------------------------------ The stored records (section 3) and the containers and items
// (section 4) of a model, read through the stream callbacks of the model files from the section the
// file is positioned at (objdb/containers.h writes them). An empty section gives an empty record; a
// section whose stream or contents are damaged is refused with its code, so that no model is taken
// in half.
void objdb_messages_register();
// Reads the stored records into a new model record for the model (its handle).
std::uint32_t stored_records_read(std::uint32_t model, const char* model_name);
void containers_read(std::uint32_t model, const char* model_name);
// The post-restore clean-up of a model's node list (bucket 134 of its container record).
void model_bucket_134_release(std::uint32_t model);

// ==== The object-database services as the accessor layers call them ============================
// The session's kernel entity lists computed again (mode 0 records them), and its derived
// lists rebuilt.
void session_entity_lists_recompute(std::int32_t mode);
// The nodes of the kernel tags of the list regenerated through the model lists; a failure's
// code in *error (0 otherwise).
void entity_tags_regenerate(std::int32_t list, std::int32_t* error);
void session_model_refresh();
// The row count of the entity's fixed reference-list attribute (the nodes it belongs to, store
// handles, the newest in row 1; 0 for a tag that names no live entity), and the entity's subtype.
std::int32_t entity_fixed_attr_count(std::uint32_t tag);
// Deletes the first row of the entity's fixed reference-list attribute (nothing when it has
// none), inside working set 1 as attr_delete_ref_row_guarded does it.
void entity_fixed_attr_collect(std::uint32_t tag);
// Inserts the reference (a store handle) as row 1 of the entity's fixed reference-list attribute.
void entity_fixed_attr_insert(std::uint32_t tag, std::uint32_t reference);
// Drops, from the fixed reference-list attribute of every spline entity of the current
// container, the rows whose reference is 0 or names nothing live any more.
void container_fixed_attr_prune();
std::int32_t entity_subtype_wrap(std::uint32_t tag);
// The processing of the entities of a working set after deferred changes: the models of those
// entities that a feature or a numbered item stands behind are regenerated (an error of the
// regeneration unwinds); the working set stays as it is and selected as before.
void model_set_process(std::int32_t set_number);
[[nodiscard]] std::int32_t object_pending_status_take();
void object_pending_status_store(std::int32_t code);

// The owner group of a model: the models its members refer to (container ids), the refresh of
// the members' names before a save, and the renaming of the members' references to a file whose
// base name changes.
std::vector<std::uint32_t> owner_group_models(std::uint32_t model);
void owner_members_names_refresh(std::uint32_t model);
void references_rename(std::uint32_t model, const char* old_base, const char* new_base);
// ---- Attachments of a model's owner record
// --------------------------------------------------------- The attachments of the model's owner
// record (the outside files its entities bring in), in their order; the name an attachment expects
// of the model it brings in (a new text, or null); its parent, the entity whose model it brings in;
// its members; whether it resolves in a model; the refresh of the owner's attachments after a
// restore. And whether an owner lists a member of its group among its members.
std::vector<std::uint32_t> owner_attachments_sorted(std::uint32_t model);
char* attachment_name(std::uint32_t attachment);
std::uint32_t attachment_parent(std::uint32_t attachment);
std::vector<std::uint32_t> attachment_members(std::uint32_t attachment);
std::uint8_t attachment_resolves(std::uint32_t model, std::uint32_t attachment);
void owner_attachments_refresh(std::uint32_t model);
std::uint8_t owner_lists_member(std::uint32_t owner, std::uint32_t member);

// ==== The object-database services as the occurrence model's connections, patterns and variants
// call them
// ============================================================================================
// References of connections: the node a reference resolves to (0 when none). A node splits back
// into its reference and second handle through compound_entity_node_resolve
// (objdb/link_node_resolve.h).
std::uint32_t reference_resolve(std::uint32_t reference);
// The class of the container layer's cross-container reference items (made on first use, and
// before a container record is read back).
class_id reference_item_class();
// Takes an item out of the services' items by its handle.
void item_remove_by_handle(std::uint32_t handle);
// Converts the attached handles of a restored definition's connection items (once).
void connection_handles_convert(std::uint32_t definition);
// Driving objects of patterns (store handles of feature nodes): the two counts of a grid feature
// (definition words 0 and 1) and the one count of a row feature (word 7), each its parameter
// value truncated; 0 for a driver of another definition class or a count it does not hold, -1
// for a value no count can hold.
void driver_counts_two(std::uint32_t driver, std::int32_t* first_out, std::int32_t* second_out);
std::int32_t driver_count_one(std::uint32_t driver);
// Model objects: those reached from a resolved node (for a kernel body, those of its faces), those
// an object references, whether an object's references include another, and the grid index an
// object gives for a driver ({0, 0} when it names the driver's own link).
std::vector<std::uint32_t> model_objects_of_node(std::uint32_t node);
std::vector<std::uint32_t> model_object_references(std::uint32_t object);
bool model_object_refers_to(std::uint32_t object, std::uint32_t other);
void model_object_grid_index(std::uint32_t object, std::uint32_t driver, std::int32_t* index_out);
// The model object an entity belongs to, as a store handle: the model node its fixed reference
// row names, else the numbered item that stands for it; the entity itself when it belongs to none.
std::uint32_t entity_model_object(std::uint32_t entity);
// Variants: the counterpart of a group's entity in a variant of the group, the notice of a new
// variant record, and the pairs of entities related to a variant (variant, base, ...).
std::uint32_t group_counterpart(std::uint32_t entity, std::uint32_t variant);
void variant_created_notify(std::uint32_t record);
std::vector<std::uint32_t> variant_related_pairs(std::uint32_t entity);

// ==== The object-database services as the kernel interface's parameter shift calls them ========
// The first input record of the defining node of an entity: at most two input nodes (0: none);
// all 0 when the entity has no defining node.
struct node_input_record {
    std::uint32_t inputs[2];
};
void node_input_pair_get(std::uint32_t object, node_input_record* record_out);

// ==== Parameter values and units of containers, as the expressions read them ===================
// The class of parameter value objects, and the value such an object holds.
class_id param_value_class();
double param_value_get(const persistent_object* value);
// The unit kind of a loaded container's model (services/objstore/unit_kinds.h); millimetres for
// an id that names no container.
std::int32_t container_model_unit_kind(std::uint32_t container_id);

// ==== What the node attributes and definition texts call of the object-database services ========
// The reference of row 1 of the entity's fixed reference-list attribute, 0 when it has no row.
void entity_fixed_attr_rows(std::uint32_t tag, std::uint32_t* row_out);
// The item of the container that the text names (null when none): 0, or the code of a text
// that names no item lawfully. Removing an item: 0, or the code that refused it (an item still
// in use).
std::int32_t container_item_by_text(std::uint32_t container, const char* text,
                                    persistent_object** item_out);
std::int32_t item_remove(std::int32_t ignored, persistent_object* item);
// The link that names the kernel entity: its referrer link when it has one, else the first of its
// two-ended links, made when missing (object_first_child) or only an existing one; null when none.
void object_first_child(std::int32_t entity, persistent_object** link_out);
void edge_link_first_of_entity_existing(std::int32_t entity, persistent_object** link_out);
