// Entity data access: the accessor layer through which the other subsystems read and write
// entity data (access/accessors.h), and what the rest of the system calls of the access modules.
//
// Compound entities and the display attributes have their own door, access/compound.h; the range
// lists theirs, access/ranges.h.
//
// The second half of this header is what the entity database calls: the side records of compound
// entities, class-60 references, frame handles, the texts of entity types, container defaults,
// orphan processing, group walks and the start-up of the access modules.
#pragma once

#include <cstdint>
#include <vector>

#include "access/accessors.h"
#include "access/entity_names.h"
#include "access/ranges.h"
#include "entitydb/entity_tag.h"
#include "entitydb/room_links.h"
#include "runtime/message_codes.h"

struct persistent_object;  // services/objstore/objstore_object.h

// The first data word of the entity's record, an occurrence resolved to its target: the kernel
// tag of a compound entity (access/compound.h), 0 for an entity that keeps none.
void entity_first_data_word_v(const entity_tag* entity, std::int32_t* word);
// Writes the kernel tag of a compound entity; an occurrence or an entity that keeps no data word
// is an internal error.
void entity_first_data_word_set(const entity_tag* entity, const std::int32_t* word);

// ---- What the occurrence model asks of annotations
// ------------------------------------------------ Whether a type-26 annotation stands for itself
// in the instances of its model (1) or follows its group (0).
std::uint8_t type26_entity_test(entity_tag tag);

// ---- Routines of the access modules that the accessors call -------------------------------------
// Frames and positions: the nine doubles of an entity's frame (two axes and their cross product),
// the orientation of the frame entity it is placed in, and its position.
void entity_frame_get_ref(const entity_tag* tag, double* frame_out);
void entity_frame_orientation_get(const entity_tag* tag, double* axes_out);
void entity_position_get(const entity_tag* tag, double* point_out);
// The entity's 3x3 orientation matrix (nine doubles, by rows).
void entity_orientation_matrix_get_ref(const entity_tag* tag, double* matrix_out);
// Property 2 (the colour) of an entity: the compound property flag of a class-70 entity.
void entity_property2_flag(const entity_tag* tag, std::int32_t* flag_out);
// Where new entities of the current context go: the current container's record, the store's open
// container when no container is current.
entity_tag entity_creation_context();
// A new entity of the class and subtype in the current context.
void entity_create_in_context(const std::int32_t* class_code, const std::int32_t* subtype,
                              entity_tag* out);
// A new line entity (class 3) from start to end in the current context: its two ends are the
// entity's row of six doubles.
void line_entity_create(const double* start, const double* end, entity_tag* out);
// Applies the session's current display pair of compound entities to a new compound entity
// (given by its word, entity_word_query).
void class70_apply_current_pair(std::int32_t word);
// ---- Class iteration, level walks and visibility tests -----------------------------------------
// A current-container form called while no container (or no second container) is current.
// Advances the cursor (0 starts) to the next complete entity of the class in the container; 0 at
// the end. For a class with display properties an entity whose property bit 6 is set is skipped.
void class_iter_next(const std::uint32_t* container_id, const std::int32_t* class_code,
                     entity_tag* cursor);
void class_iter_next_ref(const std::uint32_t* container_id, const std::int32_t* class_code,
                         entity_tag* cursor);
void class_iter_next_current_model(const std::int32_t* class_code, entity_tag* cursor);
void class_iter_next_second(const std::int32_t* class_code, entity_tag* cursor);
// The next accepted entity of the class whose subtype is the one given.
void class_iter_next_subtype(std::uint32_t container, std::int32_t class_code, std::int32_t subtype,
                             entity_tag* cursor);
// What the walks read of an entity's display properties.
struct walk_properties {
    std::int32_t colour;
    std::int32_t style;
    std::int32_t weight;
    std::int32_t level;   // the display level
    std::uint8_t exempt;  // counted apart and left out of the level test
    std::uint8_t hidden;  // never walked
    std::uint8_t flag_a;
    std::uint8_t flag_b;  // shown only in the views the entity lists
    std::uint8_t flag_c;  // the range property
};
void walk_properties_read(entity_tag tag, walk_properties* out);
// Levels of a level set: bit n of word n / 32 (runtime/counted.h). The counting walk covers
// levels 1 to LEVEL_COUNT_LEVELS; a walk without a level set takes levels 1 to 256.
constexpr std::int32_t LEVEL_COUNT_LEVELS = 270;
// The next complete, not hidden entity over every class with display properties (class by class
// from 1 to 255) whose level is in the set; its walk record to *out.
void class_walk_levels_next(std::uint32_t container, const std::int32_t* levels, entity_tag* cursor,
                            walk_properties* out);
void class_walk_levels_open(std::uint32_t container, const std::int32_t* levels,
                            entity_tag* cursor);
void class_walk_levels_current(const std::int32_t* levels, entity_tag* cursor);
// The same without a level set, answering the level and the three flag bytes as 0 or 1.
void class_walk_levels_props(std::uint32_t container, entity_tag* cursor, std::int32_t* level_out,
                             std::int32_t* a_out, std::int32_t* b_out, std::int32_t* c_out);
void class_walk_levels_props_current(entity_tag* cursor, std::int32_t* level_out,
                                     std::int32_t* a_out, std::int32_t* b_out, std::int32_t* c_out);
// Entities per level (arrays of LEVEL_COUNT_LEVELS, level 1 first): exempt ones into b, the rest
// into a; class 73 and the members of compound entities are not counted.
void class_level_counts(std::uint32_t container, std::int32_t* counts_a, std::int32_t* counts_b);
void class_level_counts_current(std::int32_t* counts_a, std::int32_t* counts_b);
// The next entity over the classes of a class set (up to class 240) whose level is in the level
// set; the class in walk goes on from the caller's class.
struct class_set_walk {
    std::uint32_t container;
    entity_tag* cursor;
    std::int32_t* class_code;
    const std::int32_t* classes;
    const std::int32_t* levels;
};
void class_walk_levels(class_set_walk request);
void class_walk_levels_second(class_set_walk request);
// The visibility walk over the second current container: for every shown entity whose level is in
// the set and that is not exempt, the callback runs with the entity's walk record kept
// (visible_walk_properties); modes 1 and 2 offer compound members of subtypes 2 and 3 to picking.
// The callback finds the entity walked in visible_walk_entity.
using visible_walk_fn = void (*)(void* user);
struct visible_walk_request {
    const std::int32_t* levels;
    entity_tag key;  // the current view
    std::int32_t mode;
    visible_walk_fn callback;
    void* user;
};
void view_visible_walk(visible_walk_request request);
const walk_properties& visible_walk_properties();
entity_tag visible_walk_key();
entity_tag visible_walk_entity();
// The level and visibility test along the owner chain: 0 shows the entity, 1 hides it. Mode 0
// leaves out an exempt entity; the accept-all flag shows an entity that no level hides, but for
// the current coordinate system and class 52.
struct level_visible_request {
    entity_tag entity;
    std::int32_t level;
    std::uint8_t exempt;
    std::uint8_t flag_b;
    entity_tag key;
    std::int32_t accept_all;
    const std::int32_t* levels;
    std::int32_t mode;
};
// Owners followed at most; a longer chain is a cycle and ends the walk.
constexpr std::int32_t LEVEL_TEST_DEPTH = 1024;
std::int32_t entity_level_visible_test(level_visible_request request);
std::int32_t entity_level_visible_test_a(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key);
std::int32_t entity_level_visible_test_d(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key);
std::int32_t entity_level_visible_test_b(entity_tag entity, const std::int32_t* levels,
                                         std::int32_t accept_all, entity_tag key,
                                         const walk_properties& read);
std::int32_t entity_level_visible_test_current(std::int32_t accept_all);
// The active coordinate-system entity (class 45, subtype 1) of a container, and of the current
// container; 0 when none.
entity_tag class45_active_entity(std::uint32_t container_id);
entity_tag class45_current_entity();

// ---- Geometry of points, lines, arcs, conics and placed definitions ----------------------------
// Every argument by address; each answers 0. A proxy is read through its target and placed.
// The point of a class-2 entity.
std::int32_t entity_point_get_ref(const entity_tag* tag, double* point_out);
// Start and end of a line (six doubles).
std::int32_t line_endpoints_get(const entity_tag* tag, double* ends_out);
// Start and end angle of an arc.
std::int32_t arc_interval_get(const entity_tag* tag, double* interval_out);
// The arc block: start angle, end angle, centre (x, y, z) in the arc's own frame, radius.
std::int32_t entity_geometry_block_get_ref(const entity_tag* tag, double* block_out);
// The frame entity the entity is placed in; 0 when none.
std::int32_t entity_frame_handle_get_ref(const entity_tag* tag, entity_tag* handle_out);
// A point of the frame seen through the proxy (its placement applied).
std::int32_t point_transform_placed(const double* point, const entity_tag* proxy,
                                    const entity_tag* frame, double* out);
// Class and subtype of the entity a compound entity links to (its own when it links nowhere),
// and the third and fourth header words.
std::int32_t link_class_get(const entity_tag* tag, std::int32_t* class_out,
                            std::int32_t* subtype_out, std::int32_t* w2_out, std::int32_t* w3_out);
// The parameter interval of a conic, read from its target.
std::int32_t conic_interval_get(const entity_tag* tag, double* interval_out);
// The forward link of a linked entity: direction 1 gives q the entity p stands for, -1 gives p
// the entity that stands for q (0 when none); any other direction changes nothing.
std::int32_t entity_link_follow(entity_tag* p, entity_tag* q, const std::int32_t* direction);
// The point of a placed definition of subtype 1, and the axes and point of its frame.
std::int32_t class10_point_get(const entity_tag* tag, double* point_out);
std::int32_t class10_frame_get(const entity_tag* tag, double* axes_out, double* point_out);
// The two points of a class-196 entity (six doubles).
std::int32_t class196_points_get(const entity_tag* tag, double* points_out);
// Its first point and the unit vector towards the second.
std::int32_t class196_axis_get(const entity_tag* tag, double* out);
// A point and three vectors (12 doubles), the vectors turned and scaled by a placement.
std::int32_t entity_point_axes_get_placed(const entity_tag* tag, double* out);
// A point, a vector and four points of a class-197 entity (18 doubles).
std::int32_t class197_geometry_get(const entity_tag* tag, double* out);

// ---- Class records read whole (an occurrence is not followed) ---------------------------------
// The items of a planar record entity (class 14): each refers to the curve it shows and keeps a
// flag word (item kind a in bits 0-7, arrow kind b in bits 8-15, one-wing flag e in bit 16) and
// CLASS14_ITEM_REALS doubles: the parameter range (c, d), the arrow point (pair, two doubles),
// the arrow direction (f, two doubles), and the first axis, second axis and origin of the item's
// frame in the plane (two doubles each). The record's frame is 12 doubles: the two axes and the
// origin with z 0, the third axis their cross product.
constexpr std::int32_t CLASS14_ITEM_REALS = 12;
void class14_item_append(const entity_tag* tag, const entity_tag* curve, const std::int32_t* flags,
                         const double* values);
std::int32_t class14_record_get(const entity_tag* tag, const std::int32_t* row, entity_tag* ref_out,
                                std::int32_t* a_out, std::int32_t* b_out, double* c_out,
                                double* d_out, double* pair_out, std::int32_t* e_out, double* f_out,
                                double* frame_out);
// The plane row of a planar record entity: CLASS14_PLANE_INTS words and CLASS14_PLANE_REALS
// doubles (four values a, two values b, the plane's offset along its normal). The plane record is
// the entity's orientation matrix (nine doubles) and the point where the line along its third
// axis through the origin meets the plane (-939.0 three times for a null axis).
constexpr std::int32_t CLASS14_PLANE_INTS = 2;
constexpr std::int32_t CLASS14_PLANE_REALS = 7;
void class14_plane_put(const entity_tag* tag, const std::int32_t* ints, const double* reals);
std::int32_t class14_plane_record_get(const entity_tag* tag, std::int32_t* ints_out,
                                      double* plane_out, double* a_out, double* b_out);
// The span record of a curve entity: found 1 when the entity is marked complete; its first span
// value (and, for _b, its subtype and second span value); SPAN_RECORD_VALUES span values from the
// second (_a: subtype 6) or the third (_b: subtypes 1, 3 and 8) on, else the points of the first
// entity of the member list (_a) or link list (_b), as many as it has; the reference of the first
// row of the row references. The writer replaces the span values.
constexpr std::int32_t SPAN_RECORD_VALUES = 8;
std::int32_t entity_span_record_get_a(const entity_tag* tag, std::int32_t* found_out,
                                      double* first_out, double* doubles_out, entity_tag* refs_out);
std::int32_t entity_span_record_get_b(const entity_tag* tag, std::int32_t* found_out,
                                      std::int32_t* subtype_out, double* first_out,
                                      double* second_out, double* doubles_out,
                                      entity_tag* refs_out);
void entity_span_values_put(const entity_tag* tag, const std::int32_t* count, const double* values);
// The composite record: subtype, every point (with their count), the frames of the member
// entities, the parameter interval, and the two words of the first entity of its code-2
// references (0 and 0 without one).
std::int32_t entity_composite_record_get(const entity_tag* tag, double* points_out,
                                         std::int32_t* count_out, std::int32_t* subtype_out,
                                         double* frames_out, std::int32_t* ints_out,
                                         double* interval_out);
// The curve record of a curve entity: its header, then its geometry by class (curve_record_load),
// as an arc (_b) or as a conic (conic_record_load).
std::int32_t curve_record_load(const entity_tag* tag, std::int32_t* header, double* geometry);
std::int32_t curve_record_load_b(const entity_tag* tag, std::int32_t* header, double* geometry);
std::int32_t conic_record_load(const entity_tag* tag, std::int32_t* header, double* geometry);
// Defines the row classes of the class records (once, at start-up).
void class_records_define();

// Start or end of a line; centre (in the arc's frame) and radius of an arc.
std::int32_t line_start_get(const entity_tag* tag, double* point_out);
std::int32_t line_end_get(const entity_tag* tag, double* point_out);
std::int32_t arc_centre_get(const entity_tag* tag, double* centre_out);
std::int32_t arc_radius_get(const entity_tag* tag, double* radius_out);
// The arc block with its centre in model coordinates (placed and scaled for an occurrence).
std::int32_t arc_block_model_get(entity_tag tag, double* block_out);
// The short integer and the point with three vectors of a block entity (class 71); found 0,
// with the output untouched, when the twelve doubles are all 0.
std::int32_t block_entity_int_get(const entity_tag* tag, std::int32_t* out);
std::int32_t block_entity_reals_get(const entity_tag* tag, double* out, std::int32_t* found);
// The display block: the first 8 ints and 14 doubles of the entity's display rows.
struct display_block_request {
    entity_tag tag;
    std::int32_t* ints_out;
    double* reals_out;
};
void entity_display_block_get(display_block_request request);
// Writers: an occurrence is refused (ACCESS_PROXY_REFUSED) and nothing written.
std::int32_t entity_point_set_ref(const entity_tag* tag, const double* point);
std::int32_t line_points_set(const entity_tag* tag, const double* ends);
std::int32_t line_start_set(const entity_tag* tag, const double* point);
std::int32_t line_end_set(const entity_tag* tag, const double* point);
std::int32_t geometry_block_set_ref(const entity_tag* tag, const double* block);
std::int32_t arc_interval_set(const entity_tag* tag, const double* interval);
std::int32_t arc_centre_set(const entity_tag* tag, const double* centre);
std::int32_t arc_radius_set(const entity_tag* tag, const double* radius);
std::int32_t block_entity_int_set(const entity_tag* tag, const std::int32_t* value);
std::int32_t block_entity_reals_set(const entity_tag* tag, const double* values);
struct display_block_values {
    entity_tag tag;
    const std::int32_t* ints;
    const double* reals;
};
void entity_display_block_set(display_block_values values);
// Points, lines and arcs made in the current context with their geometry (a line's six doubles,
// an arc's block); an arc is attached to its frame (arc_frame_attach) when one is given. The
// _plain forms set no display properties; the others give the new entity the container's display
// defaults (entity_display_defaults_set, access/compound.h). line_create tells the shared model
// services of the new line with the caller's value; the _in forms make the entity in the
// container of the given entity (the current context for 0).
void point_create_plain(const double* point, entity_tag* out);
void point_create(const double* point, entity_tag* out);
void line_create_plain(const double* ends, entity_tag* out);
void line_create(const double* ends, const std::int32_t* value, entity_tag* out);
void line_create_default(const double* ends, entity_tag* out);
void line_create_in(const double* ends, const entity_tag* near, entity_tag* out);
void arc_entity_create_plain(const double* block, entity_tag frame, entity_tag* out);
void arc_entity_create(const double* block, const entity_tag* frame, entity_tag* out);
void arc_entity_create_default(const double* block, const entity_tag* frame, entity_tag* out);
void arc_entity_create_in(const double* block, const entity_tag* frame, const entity_tag* near,
                          entity_tag* out);
// A block entity (class 71) of the subtype with the display defaults of its creation key (2).
void block_entity_create(const std::int32_t* subtype, entity_tag* out);
// An entity of the class and subtype in the current container (STORE_ROOT_MISSING without one);
// a class with display properties gets the container's defaults with the caller's first property
// value; linked to the frame when it is not 0 (entity_frame_handle_set).
void entity_create_in_frame(const std::int32_t* class_code, const std::int32_t* subtype,
                            const std::int32_t* first_property, const entity_tag* frame,
                            const void* unused, entity_tag* out);

// ==== Entity data access as the entity database calls it ======================================

// For an object of the class-70 side-record class, clears its side-record pointer.
void class70_side_record_clear(persistent_object* entity);
// ---- Views and their references ---------------------------------------------------------------
// Re-rooting a view whose binding mode forbids it.
constexpr std::int32_t VIEW_BINDING_FIXED = 720047;
// The root entity of a view (class 60), handed to the occurrence visitors as their filter; 0 when
// none (and for an entity that is no view); more than one root is an internal error.
std::uint32_t class60_ref_get(std::uint32_t tag);
std::int32_t view_ref_present(entity_tag view);
void view_ref_delete_row(entity_tag root, entity_tag view);
void view_ref_attach(entity_tag root, entity_tag view);
// The binding mode of a view: 0 free, 1 fixed, any other fixed unless the caller allows it.
void view_binding_set(entity_tag view, std::int32_t mode);
std::int32_t view_binding_get(entity_tag view);
// The two scale values of a view (1.0 each when it has none stored).
void view_scales_get(entity_tag view, double scales_out[2]);
void view_scales_set(entity_tag view, const double scales[2]);
// Gives the view a new root (0: none) under its binding mode (VIEW_BINDING_FIXED); a view that is
// no view is an internal error.
struct view_reroot_request {
    entity_tag view;
    entity_tag root;
    std::int32_t allow;
    std::int32_t mode;
};
std::int32_t entity_class60_ref_check(view_reroot_request request);
std::int32_t entity_class60_ref_check_a(entity_tag root, entity_tag view, std::int32_t allow);
std::int32_t entity_class60_ref_check_b(entity_tag view, std::int32_t allow);
// View b takes view a's root when a has one.
void view_ref_move(entity_tag from, entity_tag to);
// The views of a root: their count, and the callback for each in row order (answers the last
// result, or the count when there is no view).
std::int32_t view_members_count(entity_tag root);
using view_visit_fn = std::int32_t (*)(entity_tag view, void* user);
std::int32_t view_members_for_each(entity_tag root, view_visit_fn callback, void* user);
// 1 for a handle that is no occurrence; for an occurrence, whether its root is the view's root.
std::int32_t class60_ref_matches_proxy(entity_tag view, entity_tag handle);
// The definition an instance places; any other handle unchanged.
entity_tag instance_definition_resolve(entity_tag tag);
// Definition references: the views that hold a definition (an instance stands for its
// definition), newest first. The position of the view (from 1), 0 when absent.
std::int32_t definition_ref_index(entity_tag definition, entity_tag view);
std::int32_t definition_ref_present(entity_tag entity, entity_tag view);
// The test for a named view of nonzero subtype itself, else for the owner of an occurrence.
std::int32_t owner_definition_ref_present(entity_tag entity, entity_tag view);
// An occurrence attached under the view's root by the occurrence layer (mode 0 places it, mode 1
// takes it away); an instance stands for its definition. Answers the entity attached.
entity_tag entity_ref_attach_mode(entity_tag view, entity_tag target, std::int32_t mode);
entity_tag entity_ref_attach(entity_tag view, entity_tag target);
entity_tag entity_ref_attach_b(entity_tag view, entity_tag target);
// Binding a definition to a view also attaches the entity under the view's root and tells the
// entity's items; unbinding takes it away alike.
void definition_ref_add(entity_tag entity, entity_tag view);
void definition_ref_remove(entity_tag entity, entity_tag view);
std::vector<entity_tag> definition_refs_get(entity_tag view);
void definition_refs_copy(entity_tag from, entity_tag to);
// The owner through the owner rows, for an owned annotation through its annotation owner; 0
// when none.
std::uint32_t entity_owner_chain_ref(std::uint32_t tag);
std::int32_t entity_owner_chain_is_proxy(std::uint32_t tag);
// The owner reference of every member of the entity's grouped list (last row first) becomes the
// value; the _where form does it for the members of its member list whose property 8 is 1.
void list_members_ref_set(entity_tag tag, entity_tag value);
void list_members_ref_set_where(entity_tag tag, entity_tag value);
// The view repair pass over the views of the second current model (reset: keep display levels).
void view_repair_pass(std::int32_t reset);
void view_repair_pass_ref(const std::int32_t* flag);
// A view that lost its binding: its flag and display values go, the leading '@' of its name
// becomes '-'.
void view_unlink_cleanup(entity_tag view);
// Detaches an entity from every view, view group and member set of its container that lists it,
// and drops the counted references other entities hold to it. The _and_process form runs it in
// a batch of deferred processing.
void entity_detach_from_views(entity_tag tag);
void entity_detach_and_process(entity_tag tag);
void entity_refs_drop(entity_tag tag);
// The frame handle of an entity: read into the record's handle (an occurrence answers the
// occurrence of its target's frame under it; 0 for a class that is not framed), or written.
void entity_frame_handle_get(entity_frame_request request);
void entity_frame_handle_set(std::uint32_t tag, std::uint32_t handle);
// The text that names an entity type (the last description of the type's chain in the entity
// type table) and the text that names a subtype of a type (the first description of the
// subtype's chain with a text); a fixed text for a type outside 0 to 255 and another for a type
// or subtype without a description.
const char* handler_chain_last(std::int32_t type);
const char* handler_chain_lookup(std::int32_t type, std::int32_t subtype);
// Told when the first hold of an entity changes (entity_set_status_bit2): the tag and the new
// setting.
void class70_status_hook(std::uint32_t tag, std::uint8_t on);

// ---- Container defaults --------------------------------------------------------------------
// The container's three default values for the key from its defaults table; without an entry
// for the key all three come from the general entry (0, -1, 0), and a value that is not set (-1
// or 2147483647) is taken from it; a missing or unset general value falls back on built-in
// defaults. Answers the third value.
std::int32_t keyed_triple_lookup(std::uint32_t container_id, std::int32_t key_a, std::int32_t key_b,
                                 std::int32_t key_c, std::int32_t* first_out,
                                 std::int32_t* second_out, std::int32_t* third_out);

// ---- Deferred processing of changed entities ------------------------------------------------
// Changed entities are marked in working set 1, the pending set. While a batch is open (the set
// is active) marking only collects; otherwise the marking runs the processing at once.
constexpr std::int32_t PENDING_MODE_DISPLAYED = 69;  // graphics output on
constexpr std::int32_t PENDING_MODE_PLAIN = 70;
constexpr std::int32_t PENDING_SUBMODE_EMPTY_TABLE = -69;   // marked while no node was pending
constexpr std::int32_t PENDING_SUBMODE_NODES = -68;         // marked while nodes were pending
constexpr std::int32_t PENDING_SUBMODE_CHECKPOINTED = -67;  // change nodes refused
constexpr std::int32_t PENDING_SUBMODE_REQUESTED = -66;     // asked by occurrences and model files
// Processes the entities of the current working set, frees it and makes working set 0 current;
// a run with members and submode -69 or -66 ends with the model update of the application
// modules. The run's mode follows the graphics switch; the argument is not read. A run inside a
// run, or an error, clears every working set and unwinds.
void pending_entities_process(std::int32_t code, std::int32_t submode);
void pending_process_69();
void pending_process_70();
// Adds the entity (a group with its kernel items) to the current working set.
void entity_mark_members(entity_tag tag);
// Marks one entity; 0 for an entity in state 0.
struct pending_mark_request {
    entity_tag tag;
    std::int32_t mode;
    std::int32_t submode;
};
std::int32_t entity_mark_and_process(pending_mark_request request);
void entity_mark_changed_b(const entity_tag* tag);
void entity_mark_changed_ref(const entity_tag* tag, const std::int32_t* flag);
// The shared array that entity_mark_changed_array marks (kept by the caller).
void pending_shared_array_set(std::int32_t count, const entity_tag* entries);
void entity_mark_changed_array();
// Runs the processing with change nodes refused inside a checkpoint: 1, or 0 when a change node
// was asked for (everything rolled back). Any other error is rolled back and passed on.
std::int32_t entity_mark_checkpointed(std::int32_t mode);
std::int32_t entity_mark_checkpointed_ref(const std::int32_t* flag);
// Marks one entity and, unless a batch is open, runs the checkpointed processing; 1 when no run
// took place.
std::int32_t entity_mark_checkpointed_one(entity_tag tag, std::int32_t mode);
std::int32_t entity_mark_checkpointed_one_ref(const entity_tag* tag, const std::int32_t* flag);
// Finishes an entity after its change and answers its state (0 once deleted).
std::int32_t entity_finish_state_get(entity_tag tag);

// ---- Members of a group ---------------------------------------------------------------------
// Calls the callback for every entity reached through the two reference lists of a group.
void ref_tree_walk(ref_tree_walk_request request);
void ref_tree_walk_b(ref_tree_walk_request request);
// The first level alone: the forward link of each live first-level entry that has one.
void ref_tree_walk_top(ref_tree_walk_request request);
// Direction 1: second = the model-level forward link of first; any other: first = the model-level
// backward link of second at the row.
void entity_link_step(entity_tag* first, entity_tag* second, std::int32_t row,
                      std::int32_t direction);
// Writes one word per first-level row of the entity and of each of its occurrences to the paged
// unit (the forward link reached through the row's backward link); answers the words written.
void occurrence_link_words_callback(std::uint32_t tag, void* user);
std::int32_t occurrence_link_words_write(std::uint32_t tag, std::int32_t unit);
// The entities that the entity references through counted references of kind 3, depth first: a
// new array (mem_free) and its count; null and 0 for none. An entity reached twice is listed
// twice; its references are followed once, so a cycle ends.
void ref_closure_collect(std::uint32_t tag, std::int32_t* count_out, std::uint32_t** tags_out);
// The handle whose reference attributes stand for the given one: an instance's definition.
std::uint32_t entity_reference_holder(std::uint32_t tag);
// Marks the entity changed and processes it unless a batch is open (mode 69; submode -69 while
// no node is pending, else -68).
void entity_mark_changed(const entity_tag* tag);

// ---- Children of compound members ---------------------------------------------------------------
// A member of a compound entity (class 70, subtypes 2 and 3) holds a child: the compound group it
// belongs to. entity_child_first answers it (0 when none, and for every other entity).
bool entity_is_child_holder(std::uint32_t tag);
std::uint32_t entity_child_first(std::uint32_t tag);
// The members of a compound group (class 70, subtype 0) as the variant walks take them: list A,
// then list B, then the group itself (class70_group_members_get with the group); none for an
// entity that is no group.
std::vector<std::uint32_t> class70_group_members(std::uint32_t group);
// Brings what the accessors keep of an instance's contents up to date after its placed model
// changed or was stamped.
void instance_contents_update(std::uint32_t instance);

// ---- Frames ------------------------------------------------------------------------------------
// Frame entities (class 55) keep two axes; a frame is read as nine doubles, the third axis their
// cross product. Entities of the framed classes (type flag TYPE_FLAG_FRAME_HANDLE) link to one;
// arcs hold that link as an attachment that counts the frame's users (the frame's counted
// references). Handles by value unless the routine takes pointers.
// Gives the framed classes their type flags; run by the modules' start-up.
void frame_classes_flag();
// 1 for a class that holds its frame as an attachment.
std::int32_t class_flag8_get(const std::int32_t* class_code);
// The frame's nine doubles (world axes for tag 0); an occurrence's are its target's, turned by its
// placement. Each read is kept as the current frame.
void entity_frame_get(entity_tag tag, double* frame_out);
const double* current_frame_get();
// Links the entity to the frame (0 unlinks): an occurrence entity is refused
// (ACCESS_PROXY_REFUSED), an occurrence frame too (FRAME_PROXY_REFUSED, not by the _b forms), a
// frame of another container is FRAME_OTHER_CONTAINER.
void entity_frame_handle_set_ref(const entity_tag* tag, const entity_tag* frame);
void entity_frame_handle_set_b(entity_tag tag, entity_tag frame);
void entity_frame_handle_set_ref_b(const entity_tag* tag, const entity_tag* frame);
// The link itself, with (checked) or without the container test and no occurrence test. Relinking
// to the frame an arc holds changes no count.
void entity_frame_ref_set(entity_tag entity, entity_tag frame, bool check);
void entity_frame_ref_set_checked(entity_tag entity, entity_tag frame);
void entity_frame_ref_set_unchecked(entity_tag entity, entity_tag frame);
// Stores the entity's nine frame doubles and links it to an equal frame of the second current
// container (made when there is none).
void entity_frame_reals_put(const entity_tag* tag, const double* frame);
// An arc's frame chosen in the current container: the frame itself when it lies there (and is no
// occurrence), the target of an occurrence of the second current container whose target lies
// there, or, for a frame of the second current container, an equal frame of the current one of
// its axes carried back by the current occurrence's placement. Any other is
// FRAME_OTHER_CONTAINER.
void arc_frame_attach(entity_tag arc, entity_tag frame);
// Gives up the count the arc holds on its frame (when the arc goes); every arc of a container
// unlinked.
void arc_frame_release(entity_tag arc);
void arc_frames_detach(std::uint32_t container_id);
// A new frame entity (left open) of the two axes, in the container of the id or the open store's.
entity_tag frame_entity_create(std::uint32_t container_id, const double* two_axes);
void frame_entity_create_current(const double* two_axes, entity_tag* out);
// Rewrites the axes (an occurrence is refused).
void frame_entity_set(entity_tag frame, const double* two_axes);
// True when each of the six doubles lies within 1e-6 of the stored axes.
bool frame_entity_equal(entity_tag frame, const double* two_axes);
// The first frame entity of the container equal to the frame (nine doubles) under the comparison
// mode of frames_match (3: the first two axes; 2: the third axis, either sense); answers the mode
// (1 for a reversed third axis), or 3 with a new frame made of the first two axes.
struct frame_find_request {
    std::uint32_t container_id;
    const double* frame;
    std::int32_t mode;
    entity_tag* out;
};
std::int32_t frame_entity_find_or_create(frame_find_request request);
std::int32_t frame_entity_find_or_create_second(const double* frame, entity_tag* out);
std::int32_t frame_entity_find_or_create_current(const double* frame, const std::int32_t* mode,
                                                 entity_tag* out);
std::int32_t frame_entity_find_or_create_near(const entity_tag* entity, const double* frame,
                                              entity_tag* out);
// The frame's three axes as the columns of a 3x3 matrix (stored by columns).
void frame_matrix_build(entity_tag frame, double* matrix);
// A point (or vector) kept relative to the frame, seen through the proxy: into model coordinates,
// placed, and expressed in the frame placed alike (the frame's occurrence under the proxy for the
// vectors). Without a frame the placement alone. The _b form scales the vector too.
void frame_point_through_proxy(const double* point, entity_tag proxy, entity_tag frame,
                               double* out);
void frame_vector_through_proxy(const double* vector, entity_tag proxy, entity_tag frame,
                                double* out);
void frame_vector_through_proxy_b(const double* vector, entity_tag proxy, entity_tag frame,
                                  double* out);
// A geometry record (four words: a point of the frame's plane, two doubles) through the proxy.
std::int32_t record_transform_placed_ref(const double* record, const entity_tag* proxy,
                                         const double* frame_record, const entity_tag* frame,
                                         double* out);

// ---- Coordinate-system entities (class 45) ------------------------------------------------------
// A position in a frame; subtype 1 marks the container's active one. create: in the current
// container with an equal frame found or made there; create_at: in the frame's container (the
// current one for frame 0) with the subtype, the flag marking it for the occurrence layer;
// create_for: a frame of another container is carried over into the current one first (answers
// the frame used); the record holds nine frame doubles and the position.
void coordinate_system_create(const double* position, const double* frame, entity_tag* out);
void coordinate_system_create_at(entity_tag frame, const std::int32_t* subtype,
                                 const double* position, std::int32_t create_flag, entity_tag* out);
entity_tag coordinate_system_create_for(entity_tag frame, const std::int32_t* subtype,
                                        const double* frame_record, std::int32_t flag,
                                        entity_tag* out);
// create_second: as create_at in the second current container.
struct coordinate_system_request {
    std::int32_t subtype;
    const double* position;
    entity_tag frame;
    std::int32_t flag;
    entity_tag* out;
};
void coordinate_system_create_second(coordinate_system_request request);
// The container's active coordinate system, 0 when none; making one active (finished when open)
// makes every other of its container inactive.
entity_tag coordinate_system_active_get(std::uint32_t container_id);
void coordinate_system_activate(entity_tag tag);
// Rewrites the subtype, or class and subtype (an occurrence is refused).
void entity_subtype_set(const entity_tag* tag, const std::int32_t* subtype);
void entity_class_subtype_set_ref(const entity_tag* tag, const std::int32_t* class_code,
                                  const std::int32_t* subtype);
// The entity reference list: the reference at the row (0 when the list has no such row), every
// reference of one entity's list appended to another's, and one appended with the occurrence
// layer told of the change.
entity_tag entity_ref_row_get_b(const entity_tag* tag, const std::int32_t* row);
void entity_ref_rows_copy(const entity_tag* from, const entity_tag* to);
void entity_ref_row_append(const entity_tag* tag, const entity_tag* reference);
// The tag's occurrence under the proxy.
void proxy_resolve_ref(const entity_tag* proxy, const entity_tag* tag, entity_tag* out);
// An internal error when the entity lies outside the current container.
void entity_in_current_container_check(entity_tag tag);
// The entities of a container in its chain order: the first for a cursor of 0 (a container
// without an object is CONTAINER_NO_OBJECT), else the one after the cursor; 0 at the end.
// The list is new (mem_free) and null for none.
void container_chain_next(entity_tag container, entity_tag* cursor);
std::int32_t container_chain_count(entity_tag container);
std::int32_t container_chain_list(entity_tag container, entity_tag** list_out);
// A finding and CHECK_ERROR when the entity (not an occurrence) is placed in a frame of another
// container, naming both containers; else CHECK_NOTHING.
struct check_report;
std::int32_t frame_container_check(entity_tag entity, check_report* report);
// Finishes a new entity; for a class with display properties, a record without a first word
// takes the module's default, one without a second word the container's defaults of the class
// and subtype (and, for a compound entity, the kind of its group's kernel body: 1 solid, 2 sheet),
// and the record notes whether the class binds new entities to the current view
// (then applied to an entity not in any view yet).
void entity_creation_display_finish(const entity_tag* tag);

// ---- Start-up ---------------------------------------------------------------------------------
// A model file name that cannot be split; a class code outside 1 to 255 (0 to 255 for names).
// The entity-access module's start-up, once behind its own done flag: its message codes, the
// class names, the attributes of the accessors and range lists, the compound entities and the
// records of the classes defined, the flag words of the classes loaded, the neighbouring modules
// started, and the event channels of the named user attributes made.
void modules_init_once();
void access_messages_register();
// The event channels of the named user attributes: added, changed, removed.
constexpr std::int32_t ACCESS_CHANNELS = 3;
struct event_channel;
event_channel* access_channel(std::int32_t which);
// Class names, by class (0 to 255) and subtype (-1 for every subtype), newest first. The text of
// the last (first registered) record of the class, and the first text among the records from the
// one that matches the subtype on; fixed texts for a class out of range and for no name.
void class_name_register(std::int32_t class_code, std::int32_t subtype, const char* text,
                         const void* object);
const char* class_name_text_last(std::int32_t class_code);
const char* class_name_text_find(std::int32_t class_code, std::int32_t subtype);
void attr_names_register_a();
void attr_names_register_b();
void class70_names_register();
// Fills the flag word of every type that the entity type table (entitydb/init.h) describes.
void entity_type_flags_load();
// Bit value 64 of the class's flag word (a view-bound class), and bit values 128 (code 1), 256
// (3), 512 (4) and 1024 (5); ACCESS_CLASS_OUT_OF_RANGE for a class outside 1 to 255.
std::int32_t class_flag_bit6_get(const std::int32_t* class_code);
std::int32_t class_flag_query(const std::int32_t* class_code, const std::int32_t* code);
// The consistency checks of the module, registered with the object store at start-up: the
// collection check (class-64 entities, whose records get a class of their own here).
void integrity_check_register();
struct check_report;  // services/objstore/objstore_service.h
// The collection check. Skips a collection in a container handle and one that is not complete;
// finds a member listed twice, an occurrence member, in subtype 0 a member of a class that is no
// member class (class64_member_allowed), a facet set without its block and unequal counts of
// facet blocks and facet sets; then every entity a member refers to (ref_closure_collect) must be
// a member of a class flagged 2048, and every such member but those of classes 107 and 111 must
// be referred to. Each finding is severity 3.
std::int32_t integrity_check_refs(persistent_object* object, check_report* report);
// The kernel relation check of a compound entity (not open, not hidden, with a kernel tag). Mode 0
// (a group): the entities of the edges and faces of its body; mode 3 (an edge) and mode 2 (a face):
// the entity of its body; any other mode answers 0 at once. A related kernel object without an
// entity, or whose entity is open, is severity 3; a related entity whose first or second property
// or views differ, severity 2.
struct kernel_ref_check_request {
    entity_tag entity;
    std::int32_t mode;
    check_report* report;
};
std::int32_t kernel_ref_check_pair(const kernel_ref_check_request& request);
// The texts of the relation codes 5001 to 5010 and of the kernel kinds 1001 to 1003 in findings;
// a default text for any other.
const char* check_code_text(std::int32_t code);
const char* kernel_kind_text(std::int32_t kind);
// The checks of compound entities (class 70), registered once for their store classes by whoever
// wants them in store checks (start-up does not: models whose compound entities stand for no
// kernel object yet would all be findings). A closed
// compound entity must name a live kernel object of the kind it stands for (a group its body, a
// class member a face, a kind member an edge), and the kernel tag index must give it back for
// that object; an open one names none (0), and -1 (none made yet) is a finding but for a class
// member in a container handle. Groups and members must agree on the member lists (list B holds
// the open members); a closed group's body must pass the kernel's check and its faces and edges,
// and a closed member's body, must have entities that agree with it (kernel_ref_check_pair).
// Every finding is severity 3 but those of kernel_ref_check_pair.
void class70_integrity_register();
std::int32_t class70_check_kernel_tag(persistent_object* object, check_report* report);
std::int32_t class70_check_group(persistent_object* object, check_report* report);
std::int32_t class70_check_subtype2(persistent_object* object, check_report* report);
std::int32_t class70_check_subtype3(persistent_object* object, check_report* report);
std::int32_t class70_check_links(persistent_object* object, check_report* report);
std::int32_t class70_check_member(persistent_object* object, check_report* report,
                                  std::int32_t code);
std::int32_t class70_check_member_of_subtype(persistent_object* object, check_report* report,
                                             std::int32_t subtype, std::int32_t code);
std::int32_t class70_check_member_list(persistent_object* group, persistent_object* member,
                                       bool in_list_b, check_report* report);
// True when an item of the kernel body is topology; otherwise says so on the message stream.
bool kernel_body_has_kind_1002(std::int32_t kernel_tag);
// The model name record (class 11) of a container names the model by the second part of its file
// name; one is made, with a warning, when the container has none. For the second current
// container the module keeps the whole name and its second part.
constexpr std::int32_t MODEL_SOURCE_NAME_CAPACITY = 255;
void model_source_name_set(std::uint32_t container, const char* file_name);
void model_source_name_set_ref(const std::uint32_t* container, const std::int32_t* length,
                               const char* text);
void model_source_entity_name_set(std::uint32_t container, const char* file_name);
const char* model_source_name();
const char* model_source_base();
// The model name record of the current container (ACCESS_NO_CONTAINER without one).
void model_source_entity_get(entity_tag* out);
// Refreshes the shared settings for the container: it is made current and second current (and
// held) for the refresh, and the previous current containers are restored, also on an error.
void container_settings_refresh(std::uint32_t container);
// Selects the current coordinate system (class 45) of the current container: the one selected
// before while it lives, else the first of subtype 1, made when there is none.
void class45_current_select();
entity_tag class45_selected();
// The rule-text module's start-up, once behind its own done flag.
void rule_module_init();

// ==== Annotation records as the display pipeline reads them ===================================
// The text rows, items, pen blocks and parameter records of annotation and text entities that
// the graphics context reads (graphics/display/gcontext.h). Entities are passed by address; a
// proxy is read through its target. The item lists and the text items are kept in the block
// (access/annotation_text.cpp); until the pen blocks and parameter records are built their
// readers answer no pen blocks and values of 0.

// Items of kind 2, 3 or 4 (any other kind: kind 1).
void annotation_item_count(const entity_tag* entity, const std::int32_t* kind, std::int32_t* count);
// Font word, line alignment mode, justification code and line count of a text row (0 for a row
// the block does not have).
void annotation_font_read(const entity_tag* entity, const std::int32_t* row, std::int32_t* font);
void annotation_alignment_read(const entity_tag* entity, const std::int32_t* row,
                               std::int32_t* mode);
// The same two words by the names the converters use.
void text_font_ints_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* font);
void text_alignment_ints_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* mode);
void text_justification_ints_get(const entity_tag* entity, const std::int32_t* row,
                                 std::int32_t* code);
void annotation_item_line_count(const entity_tag* entity, const std::int32_t* row,
                                std::int32_t* count);
// Line `index` (from 1) of the row's text: its length and characters (at most
// TEXT_ITEM_CAPACITY of graphics/display/gcontext.h, terminated when shorter); a line the text
// does not have is empty.
void annotation_item_text_get(const entity_tag* entity, const std::int32_t* row, std::int32_t index,
                              std::int32_t* length, char* characters);
// Replaces line `index` of the row's text with the characters (an occurrence, or a line the row
// does not have, is left alone).
void annotation_item_text_put(const entity_tag* entity, const std::int32_t* row, std::int32_t index,
                              std::int32_t length, const char* characters);
// The ten text metrics of a text row (TEXT_METRICS_COUNT, gcontext.h), placed for a proxy; all 0
// for a row the block does not have.
void annotation_text_metrics_read(const entity_tag* entity, const std::int32_t* row,
                                  double out[10]);
// The text metrics record of a row as stored: through an occurrence its lengths (0, 4 to 6, 8
// and 9) are scaled, its plain values (1 and 7) copied and its position (2 and 3, in the
// target's frame) placed. The display's reader above keeps 8 and 9 as stored and turns the
// baseline angle (1).
void text_metrics_record_get(const entity_tag* entity, const std::int32_t* row, double out[10]);
// A text item appended to a block (an occurrence is refused): its words, its metrics and its
// lines, each terminated or TEXT_ITEM_CAPACITY characters long.
struct annotation_text_item {
    std::int32_t justification;
    std::int32_t font;
    std::int32_t alignment;
    double metrics[10];
};
void annotation_text_item_append(const entity_tag* block, const annotation_text_item* item,
                                 std::int32_t line_count, const char* const* lines);
// The block's text attribute record: words (frame mode, corner mode, frame colour, style and
// width class, three block words, the flag word) and doubles (line pitch factor, arc tolerance,
// three block values, symbol values 1 to 5, two further values). The reader answers 1, or 0 with
// every value 0 when the block has no record; the writer makes or replaces it.
constexpr std::int32_t ANNOTATION_TEXT_ATTR_INTS = 9;
constexpr std::int32_t ANNOTATION_TEXT_ATTR_REALS = 12;
std::int32_t annotation_text_attrs_read(const entity_tag* entity,
                                        std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                                        double reals[ANNOTATION_TEXT_ATTR_REALS]);
void annotation_text_attrs_put(const entity_tag* block,
                               const std::int32_t ints[ANNOTATION_TEXT_ATTR_INTS],
                               const double reals[ANNOTATION_TEXT_ATTR_REALS]);
// The six-pen and three-pen blocks (pen triples colour, style, width 1..3) and their row counts
// (0 or 1); a proxy is read through its target, and a block without one reads all 0. The writer
// makes or replaces either block (null: left as it is); an occurrence is refused.
constexpr std::int32_t ANNOTATION_PENS6_WORDS = 18;
constexpr std::int32_t ANNOTATION_PENS3_WORDS = 9;
void annotation_pen_block_read(const entity_tag* entity, std::int32_t out[ANNOTATION_PENS6_WORDS]);
void annotation_pen3_block_read(const entity_tag* entity, std::int32_t out[ANNOTATION_PENS3_WORDS]);
std::int32_t annotation_pen_block_rows(const entity_tag* entity);
std::int32_t annotation_pen3_block_rows(const entity_tag* entity);
void annotation_pen_blocks_put(const entity_tag* block,
                               const std::int32_t pens6[ANNOTATION_PENS6_WORDS],
                               const std::int32_t pens3[ANNOTATION_PENS3_WORDS]);
// The first word of a row of the item attribute of kinds 1 (a), 2 (b) and 4 (c) as two 16-bit
// fields: a the item code (the low half), b the half above it; the item code of a kind-3 row.
// Both 0 for a row the entity does not have.
void entity_row_bitfields_get_a(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_bitfields_get_b(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_bitfields_get_c(const entity_tag* entity, const std::int32_t* row, std::int32_t* a,
                                std::int32_t* b);
void entity_row_ints_get_d(const entity_tag* entity, const std::int32_t* row, std::int32_t* code);
// The annotation's packed frame block, read in the layout of the annotation parameter records
// (graphics/display/gcontext.h): its stored words with word 32 kept in word 34 and replaced by the
// frame-kind field of word 31 (which then reads 0), and its doubles, the first 14 but the 12th
// scaled as lengths through an occurrence. The caller's arrays hold PACKED_BLOCK_INTS words and
// PACKED_BLOCK_REALS doubles. The writer stores the first PACKED_BLOCK_STORED_INTS words.
constexpr std::int32_t PACKED_BLOCK_STORED_INTS = 33;
constexpr std::int32_t PACKED_BLOCK_INTS = 35;
constexpr std::int32_t PACKED_BLOCK_REALS = 16;
void entity_packed_block_get_placed(const entity_tag* entity, std::int32_t* ints, double* reals);
void entity_packed_block_put(const entity_tag* entity, const std::int32_t* ints,
                             const double* reals);
// The annotation's placed values: a point kept in its frame, seen through an occurrence (the
// target's frame placed by the occurrence); zeros when the annotation has none. The writer
// refuses an occurrence.
void entity_reals_get_placed(const entity_tag* entity, double out[3]);
void annotation_reals_put(const entity_tag* entity, const double* values);
// The annotation's two plane points (x, y each) in its frame, copied, or placed through an
// occurrence; the writer takes four doubles.
void entity_point2_pair_get_placed(const entity_tag* entity, double* a_out, double* b_out);
void annotation_plane_points_put(const entity_tag* entity, const double* points);
// Annotation rows of four words and four doubles: one appended, one read (zeros for a row the
// annotation does not have).
void annotation_row_append_a(const entity_tag* entity, const std::int32_t* ints,
                             const double* reals);
void annotation_row_get(const entity_tag* entity, const std::int32_t* row, std::int32_t* ints,
                        double* reals);
// A text parameter row referring to the target: five words a to e, then seven doubles taken from
// values 2, 1, 0, 4, 7, 8 and 9 in that order. Read back by entity_text_params_get.
void annotation_ref_row_append(const entity_tag* entity, const std::int32_t* a,
                               const std::int32_t* b, const std::int32_t* c, const std::int32_t* d,
                               const std::int32_t* e, const double* values,
                               const entity_tag* target);
// A row of the entity's text rows (access_keys::ROW_TEXT): its two words and its text.
void annotation_text_row_append(const entity_tag* entity, const std::int32_t* ints,
                                const std::int32_t* length, const char* text);
// The name of the definition a placed definition shows (an occurrence resolved): at most
// DEFINITION_NAME_CAPACITY characters, not terminated; length 0 when it has none. The writer
// refuses an occurrence.
constexpr std::int32_t DEFINITION_NAME_CAPACITY = 132;
void entity_bytes_get_resolved(const entity_tag* entity, std::int32_t* length, char* text);
// The placed definition's name texts are its definition keys: the first is the name it shows,
// later ones are copies of other names (an occurrence resolved). The key at the position (from 1)
// goes out like the name above; 0 with length 0 when the position holds none, else 1.
std::int32_t definition_key_at(const entity_tag* entity, const std::int32_t* position,
                               std::int32_t* length, char* text);
void entity_bytes_put(const entity_tag* entity, const std::int32_t* length, const char* text);
// Defines the row classes of the annotation records (once, at start-up).
void annotation_records_define();
// The subtype readers of the annotation parameter records, one per subtype group: a to i fill
// the subtype parameters, the frame readers the frame parameters (frame_low: subtypes up to 2).
// clang-format off
enum class annotation_reader : std::int32_t {
    a, b, c, d, e, f, g, h, i,
    frame_6_7, frame_13_14, frame_16, frame_17, frame_18, frame_low
};
// clang-format on
void annotation_subtype_read(annotation_reader reader, const entity_tag* entity, std::int32_t* ints,
                             double* reals);
// The text parameters of a row: the row's reference and its first four words (TEXT_PARAM_INTS
// in all), and its first two doubles; zeros for a row the entity does not have. While a display
// stream is played back they are those of the current recorded item.
constexpr std::int32_t TEXT_PARAM_INTS = 5;
constexpr std::int32_t TEXT_PARAM_REALS = 2;
void entity_text_params_get(const entity_tag* entity, const std::int32_t* row,
                            std::int32_t* references, double* parameters);
// 1 when the entity's handle gives an object.
std::int32_t entity_content_test(const entity_tag* entity);
