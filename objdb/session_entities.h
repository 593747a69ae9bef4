// The session's kernel entity lists and the refresh of a model after kernel operations. Kernel
// operations of the feature system make, replace and remove kernel entities; the session collects
// them in four kernel lists behind a set-up marker (session words 25 to 29) and, when asked,
// refreshes the current model: it reports the changes, splits them into bodies, faces and edges,
// re-binds the model's links to the items that survive or replace the old ones, detaches the
// links that name nothing and clears the lists. The current model keeps the pairs of replaced
// tags and the handles that replaced them (model record words 8 and 9, parallel lists).
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// Makes the marker and the four lists once; the clear deletes them with the change records.
void session_entity_lists_setup();
void session_entity_lists_clear();
// Deletes the marker and the four lists and writes 0 into their words; the reset form (a session
// reset) leaves the extra entities' list (word 28), which a reset keeps.
void session_entity_lists_release();
void session_entity_lists_reset();

// Registers a kernel body with the session (unless it is a node of the global set) and drops the
// current model's replacement pair whose old tag it is.
void session_entity_register(std::int32_t tag);
// Links a body with the entity handle it stands for: the kernel tag index names the entity for
// the body (moved to it from another carrier), and the body is registered with the session as
// session_entity_register does. A zero body or handle links nothing.
void session_body_pair_add(std::int32_t tag, std::uint32_t entity);
// Adds the tag to the session's entity list unless the list already holds it.
void session_entity_list_add(std::int32_t tag);
// The old tag replaced by the handle: kept in the session's lists and as a pair of the current
// model, where a pair with the handle takes the new old tag.
void session_entity_replaced(std::int32_t old_tag, std::uint32_t handle);
// The same pair for the model, the kernel tag index first pointed at the handle.
void session_entity_replaced_indexed(std::int32_t tag, std::uint32_t handle);
// Takes the old tag's replacement out of the session's lists and reports the pair as undone.
void session_entity_replaced_undo(std::int32_t old_tag, std::uint32_t handle);
// The faces and edges of the entity re-bound (mode other than 2) and recorded as changes of the
// kind code (1 made, 2 changed, 3 gone, 4 moved) in modes 0 and 2.
void session_entity_items_record(std::int32_t entity, bool with_faces, bool with_edges,
                                 std::int32_t kind_code, std::int32_t mode);

// ---- Refresh (session_entity_lists_recompute and session_model_refresh: objdb/objdb.h) --------
// The lighter refresh: the bodies made get their mirrors and the changes are reported, without
// re-binding links.
void session_model_refresh_light();
// New tag lists of the bodies, faces and edges among the tags, by their kinds.
void session_link_lists_split(const kernel_tag* tags, const std::int32_t* kinds, std::int32_t count,
                              std::int32_t* bodies, std::int32_t* faces, std::int32_t* edges);
// Re-binds the face links of the old faces and the edge links of the old edges against the new
// ones; the lists are replaced by those of the items left over, the pairs recorded go to four new
// lists, and the links of the new items left over are detached.
void session_link_lists_rebind(std::int32_t* old_faces, std::int32_t* old_edges,
                               std::int32_t* new_faces, std::int32_t* new_edges,
                               std::int32_t* face_pair_tags, std::int32_t* edge_pair_tags,
                               std::int32_t* face_pair_handles, std::int32_t* edge_pair_handles,
                               std::int32_t trace_level);
// The links of the current model that name one of the new items lose the reference and, unless
// the trace level is 1 or something still depends on them, are detached.
void session_links_detach_unbound(std::int32_t new_faces, std::int32_t new_edges,
                                  std::int32_t trace_level);
// The links of the current model whose item no entity carries any more lose their reference.
void session_links_drop_stale();

// ---- Other routines ---------------------------------------------------------------------------
// The entity alone when it is a topological item, else the tags of the kernel list it is, as a
// new array (mem_free).
void entity_list_expand(std::int32_t entity, std::int32_t** array_out, std::int32_t* count_out);
// *found 1 when a numbered item of the current model without a related head has the number.
void numbered_item_number_exists(const std::int32_t* number, std::int32_t* found);

// The kernel's report of an operation (the eight lists of model_entity_statistics: tags and
// partners of the entities made, changed, gone and moved) taken into the session's entity lists.
void session_kernel_lists_apply(const std::int32_t lists[8]);
// The links of the items the kernel's report (the same eight lists) made, changed and removed
// brought up to date, each item taken by its kind.
void session_kernel_links_follow(const std::int32_t lists[8]);
// Regenerates the models that the changed entities (an id set of entity handles) belong to, one
// container after another: the features of the entities, and the members of the groups whose
// bodies changed, start the regeneration; a body no numbered item holds any more is given up in
// the kernel and the session's lists refreshed. An entity of no feature, and a failed
// regeneration (its code kept for display), are errors 670024. The current model and the
// session's start list are as they were afterwards.
void session_regenerate_changed_entities(persistent_object* handles);
// Releases the attribute values of the entity.
void object_release(const std::int32_t* object);
// The groups of the entity's numbers (the entity alone, or the tags of the kernel list it is)
// replaced and regenerated; *status 0 or the failure. The number array is freed on every path.
void entity_list_apply(std::int32_t entity, std::int32_t* status);
void entity_list_apply_ref(const std::int32_t* entity, std::int32_t* status);
