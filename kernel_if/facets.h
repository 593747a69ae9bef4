// The faceted representation of kernel bodies: planar polygon faces over welded vertex arrays,
// kept as four linked records of the object store. A facet block (entity type 138) owns a vertex
// store of positions, normals and third vectors; each of its facet-set entities (type 139) has a
// face record (facet set) whose per-use arrays name vertices of the store by index. The module
// record (facet settings) holds the faceting options, the weld and flatness tolerances and a
// one-entry cache of the entity whose faces were asked last with its placement.
//
// Use words (use_positions): bits 0-23 the position index, bits 24/25 the state of the edge from
// the use to the next use of its face, bits 28/29 the state of the corner at the use, bit 31 a
// mark (during generation: the kernel flagged the edge that ends at the use as a body edge). Link
// words (use_links): bits 0-23 the next face around the use's vertex; a negative word means the
// edge from the use has no neighbour. Faces and uses count from 0.
//
// Every routine that takes an entity accepts an occurrence and works on its target; points and
// normals read through the queries come back placed by the occurrence's placement.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "services/objstore/objstore.h"

// Entity types of the two facet entities.

// The face named where there is none (an edge without a neighbour, a use without a link).
constexpr std::int32_t FACET_NO_FACE = 2147483647;
constexpr std::uint32_t FACET_INDEX_MASK = 0x00FFFFFFu;
constexpr std::uint32_t FACET_EDGE_STATE_BITS = 0x03000000u;
constexpr std::uint32_t FACET_EDGE_BIT = 0x01000000u;
constexpr std::uint32_t FACET_CORNER_STATE_BITS = 0x30000000u;
constexpr std::uint32_t FACET_CORNER_BIT = 0x10000000u;
constexpr std::uint32_t FACET_MARK_BIT = 0x80000000u;

// Vertex-store precision of new faceted representations (facet_options.precision_kind).
constexpr std::int32_t FACET_DOUBLE_PRECISION = 1;
constexpr std::int32_t FACET_SINGLE_PRECISION = 2;

// ---- Settings and options -----------------------------------------------------------------------
// The options callers read
// and change, in checking order.
struct facet_options {
    std::int32_t side_limit = 3;  // most sides of a polygon, 3 to 100
    std::uint8_t first_limit_on = 0;
    double first_limit_length = 0;  // with first_limit_on: at least the minimum length
    double first_limit_value = 0;   // with first_limit_on: not negative
    std::uint8_t second_limit_on = 0;
    double second_limit_length = 0;
    double second_limit_value = 0;
    double second_limit_span = 1000.0;
    std::uint8_t keep_flag = 1;
    std::uint8_t third_limit_on = 0;
    double third_limit_value = 0;
    std::uint8_t extra_flag = 0;  // a third vector per vertex
    std::int32_t precision_kind = FACET_SINGLE_PRECISION;
};

// facet_module_init (kernel_if.h) creates the settings record and registers the callbacks.
// 0 or the code of the first failing check.
message_code facet_options_check(const facet_options* options);
// Checks, then copies every option into the settings; on a failure nothing changes.
message_code apply_facet_options(const facet_options* options);
void facet_options_current(facet_options* options_out);
// The options a facet set was built with (the three switches answered as 1); answers the
// precision kind of its vertex store.
std::int32_t facet_set_options_get(entity_tag entity, facet_options* options_out);
// A build (rebuild) under the given options; the options current before the call are back
// afterwards, also when the build ended with an error that passes on.
entity_tag build_facets_with_options(entity_tag source, const char* name,
                                     const facet_options* options, message_code* status_out);
message_code rebuild_facets_with_options(entity_tag facet_set_entity, const facet_options* options);
std::int32_t facet_kept_pair_set(std::int32_t first, std::int32_t second);
void facet_kept_pair_get(std::int32_t* first_out, std::int32_t* second_out);
void facet_draw_mode_set(std::int32_t mode);
std::int32_t facet_draw_mode_get();
// The module's trace lines, reached through tables: one fixed line each.
using facet_trace_fn = std::int32_t (*)();
constexpr std::int32_t FACET_TRACE_LINES = 9;
extern const facet_trace_fn facet_trace_lines[FACET_TRACE_LINES];
// Tolerances the facet routines share.
double facet_min_distance();
double facet_angle_tolerance();

// ---- Records and accessors ----------------------------------------------------------------------
std::int32_t facet_face_count(entity_tag entity);
std::int32_t facet_face_count_direct(entity_tag facet_set_entity);
std::int32_t facet_use_total(entity_tag entity);
std::int32_t facet_max_face_size(entity_tag entity);
std::int32_t facet_first_face(entity_tag entity);  // -1 when every face is empty
std::int32_t facet_group_count(entity_tag entity);
std::int32_t facet_group_face_count(entity_tag entity, std::int32_t group);
std::int32_t facet_position_count(entity_tag block);
std::int32_t facet_normal_count(entity_tag block);
std::int32_t facet_third_count(entity_tag block);
const char* facet_set_name(entity_tag entity);
std::int32_t facet_block_set_count(entity_tag block);
entity_tag facet_block_of(entity_tag entity);
entity_tag facet_block_store_of(entity_tag block);
entity_tag facet_store_block_of(entity_tag store);
std::int32_t facet_side_mode(entity_tag entity);
std::uint8_t facet_source_marked(entity_tag entity);
void facet_mark_source(entity_tag facet_set_entity);
void facet_set_attachment_remove(entity_tag facet_set, std::uint32_t address);
void facet_set_dump(entity_tag facet_set_entity);
void dump_facet_set(entity_tag facet_set);
std::int32_t facet_set_size_report(entity_tag facet_set_entity);
std::int32_t facet_block_size_report(entity_tag block);

// ---- Creation, naming and source links ----------------------------------------------------------
// The facets of a kernel-backed source
// (type 70) in a new block with a vertex store of the class (facet_vertex_store_class: 1 double,
// any other single precision) and one facet set of the name. A source whose first facet set's block
// already has a set of the name answers that block. A failure is rolled back; 1165005 ends as
// *status_out with answer 0, any other error passes on after the rollback.
entity_tag build_facets(entity_tag source, std::int32_t precision_kind, const char* name,
                        message_code* status_out);
entity_tag build_facets_single(entity_tag source);
entity_tag build_facets_double(entity_tag source);
std::int32_t rebuild_facets(entity_tag facet_set_entity);
void rebuild_facets_entry(entity_tag facet_set_entity);
// A block, its vertex store and one named facet set without faces.
void facet_block_create(std::int32_t precision_kind, entity_tag source, const char* name,
                        entity_tag* block_out, entity_tag* facet_set_entity_out);
void facet_block_create_single(const char* name, entity_tag source, entity_tag* block_out,
                               entity_tag* facet_set_entity_out);
void facet_block_create_double(const char* name, entity_tag source, entity_tag* block_out,
                               entity_tag* facet_set_entity_out);
message_code facet_set_add(entity_tag block, const char* name, entity_tag* facet_set_entity_out);
message_code facet_set_find(entity_tag block, const char* name, entity_tag* facet_set_entity_out);
entity_tag facet_set_nth(entity_tag block, std::int32_t number);
void facet_source_set(entity_tag facet_set_entity, entity_tag source);
entity_tag facet_source_of(entity_tag facet_set_entity);
entity_tag facet_source_any(entity_tag facet_set_entity);
entity_tag facet_usable_source(entity_tag facet_set_entity);
bool facet_has_no_source(entity_tag facet_set_entity);
// The entity's facet sets (facet-set entities); the array (pool 1) is the caller's to free.
void facet_sets_of(entity_tag entity, std::int32_t* count_out, entity_tag** array_out);
entity_tag facet_block_of_source(entity_tag entity);
void facet_source_detach(entity_tag facet_set_entity);
void facet_welding_end(entity_tag facet_set_entity);
void facet_mark_changed(entity_tag entity);
void facet_set_mark_changed(entity_tag facet_set);
// What a facet-set entity (or an entity with facet sets) is linked to, for callers that follow
// the link through occurrences: the entity asked, the linked tag with a first flag (the tag is
// usable), the target-level entity with a second flag.
struct facet_link_record {
    entity_tag entity;
    entity_tag tag;
    std::uint8_t first_flag;
    entity_tag target;
    std::uint8_t second_flag;
};
// The source of a facet set (through occurrences); false with zeros when it has no usable link.
bool facet_source_and_target(facet_link_record* record);
// The first facet set of an entity (through occurrences); false with zeros when it has none.
bool facet_set_and_target(facet_link_record* record);
// The entity's facet sets with, for an occurrence whose target is live, the target's mapped into
// it; the visible form takes only live facet-set entities whose facet set is live. The array (pool
// 1) is the caller's to free.
void facet_sets_of_with_target(entity_tag entity, std::int32_t* count_out, entity_tag** array_out);
void facet_sets_of_visible(entity_tag entity, std::int32_t* count_out, entity_tag** array_out);
// Every live facet set of the entity's occurrences in the members of the owner of its container,
// with their appearances, into the id set.
void facet_sets_of_occurrences(entity_tag entity, persistent_object* ids);
// Walk callbacks, reached through tables: delete the tag's object; collect the tag into an id set
// made on first use (owned by the tag's object); collect the vertex store of a facet-set entity
// without a source; insert a tag into an id set.
void facet_delete_cb(const entity_tag* tag);
std::int32_t facet_collect_cb(std::uint32_t* ids, const entity_tag* tag);
std::int32_t facet_collect_store_cb(std::uint32_t* ids, const entity_tag* facet_set_entity);
void facet_idset_insert_cb(entity_tag tag, persistent_object* ids);
// The occurrence of a target-level entity inside the occurrence's instance, made a full proxy;
// hidden (status bit 3) when the instance does not show it through its group.
entity_tag occurrence_member(entity_tag occurrence, entity_tag entity);
// The first character of a facet set's name that marks it as reserved for the system.
constexpr char FACET_RESERVED_NAME_MARK = '$';

// ---- Generation from the kernel -----------------------------------------------------------------
// Fills the facet set with the
// faces the kernel renders for the source's kernel entity.
void facet_entity_via_kernel(entity_tag source, entity_tag store, entity_tag facet_set);
// The entity of the kernel face a face came from (its group), or 0.
entity_tag facet_face_entity(entity_tag facet_set_entity, std::int32_t face);

// ---- Welding and face insertion -----------------------------------------------------------------
std::int32_t facet_position_add(entity_tag block, const double point[3]);
std::int32_t facet_normal_add(entity_tag block, const double normal[3]);
// A face of n uses; a normal index of -1 takes the face's own normal; neighbour[i] (-1: none) is
// the face across the edge from use i to use i + 1. Answers the new face number.
std::int32_t facet_face_add(entity_tag facet_set_entity, std::int32_t n,
                            const std::int32_t* positions, std::int32_t* normals,
                            const std::int32_t* neighbours);
std::int32_t facet_face_add_points(entity_tag facet_set_entity, std::int32_t n,
                                   const double* points, const double* normals);
std::int32_t facet_face_add_indices(entity_tag facet_set_entity, std::int32_t n,
                                    const std::int32_t* positions, const std::int32_t* normals);
void facet_face_empty(entity_tag facet_set_entity, std::int32_t face);
std::int32_t facet_edge_insert(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                               std::uint32_t position_word, std::int32_t normal);
void facet_vertex_replace(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                          std::int32_t position, std::int32_t normal);
void facet_faces_link(entity_tag facet_set_entity, std::int32_t face, std::int32_t use,
                      std::int32_t other_face);
std::int32_t facet_set_check(entity_tag entity);

// ---- Queries under the occurrence placement -----------------------------------------------------
std::int32_t facet_face_size(entity_tag entity, std::int32_t face);
std::int32_t facet_face_points(entity_tag entity, std::int32_t face, double* points_out);
std::int32_t facet_face_position_indices(entity_tag entity, std::int32_t face, std::int32_t* out);
std::int32_t facet_face_normal_words(entity_tag entity, std::int32_t face, std::int32_t* out);
std::int32_t facet_face_normals(entity_tag entity, std::int32_t face, double* normals_out);
void facet_position_get(entity_tag entity, std::int32_t position, double point_out[3]);
void facet_normal_get(entity_tag entity, std::int32_t normal, double normal_out[3]);
bool facet_use_marked(entity_tag entity, std::int32_t face, std::int32_t use);
void facet_use_mark(entity_tag facet_set_entity, std::int32_t face, std::int32_t use);
std::int32_t facet_use_offset(entity_tag entity, std::int32_t face, std::int32_t use);
std::int32_t facet_use_offset_b(entity_tag entity, std::int32_t face, std::int32_t use);
std::int32_t facet_next_face(entity_tag entity, std::int32_t face);  // -1 after the last

// ---- Topology, planes and convexity -------------------------------------------------------------
std::int32_t facet_vertex_ring_size(entity_tag entity, std::int32_t face, std::int32_t use);
std::int32_t facet_face_ring_excess(entity_tag entity, std::int32_t face);
void facet_vertex_ring(entity_tag entity, std::int32_t face, std::int32_t use,
                       std::int32_t* faces_out);
bool facet_edge_neighbour(entity_tag entity, std::int32_t face, std::int32_t use,
                          std::int32_t* face_out);
bool facet_faces_common_vertex(entity_tag entity, std::int32_t a, std::int32_t b,
                               std::int32_t* use_a_out, std::int32_t* use_b_out,
                               double point_out[3]);
// Outputs in order: first use o in A, the use of B matching the second vertex, the vertex at o,
// A's normal at o, B's normal at o's vertex, the second vertex, A's normal and B's normal there.
bool facet_faces_common_edge(entity_tag entity, std::int32_t a, std::int32_t b,
                             std::int32_t outputs[8]);
void facet_face_plane(entity_tag entity, std::int32_t face, double normal_out[3],
                      double* offset_out);
void facet_face_plane_compute(persistent_object* facet_set, std::int32_t face, double normal_out[3],
                              double* offset_out);
void facet_plane_place(const double normal[3], double offset, const double placement[16],
                       double normal_out[3], double* offset_out);
void facet_plane_cache_update(entity_tag entity);
std::int32_t facet_edge_state(entity_tag entity, std::int32_t face, std::int32_t use);
bool facet_edge_is_not_concave(entity_tag entity, std::int32_t face, std::int32_t use);
std::int32_t facet_vertex_state(entity_tag entity, std::int32_t face, std::int32_t use);
bool facet_vertex_is_convex(entity_tag entity, std::int32_t face, std::int32_t use);
bool facet_face_is_convex(entity_tag entity, std::int32_t face);
bool facet_set_is_convex(entity_tag entity);

// ---- Placed copies ------------------------------------------------------------------------------
persistent_object* facet_copy_set_create(persistent_object* store);
void facet_occurrence_copy_add(entity_tag entity);
// Places the store's vertices by the placement (16 doubles by rows, the last row dividing); the
// translation is scaled by the block's unit factor in the caller's matrix.
void facet_store_place(entity_tag store, double placement[16]);
// A copy of the source facet set with a block and store of its own for the target facet-set
// entity, placed by the instance transform when one is given.
void facet_set_copy_placed(entity_tag source, const double* instance_transform, entity_tag target);
void facet_set_copy(const entity_tag* source, const entity_tag* target);
// Walk callbacks, reached through tables. With mode 0 the replace callback copies the source
// facet set placed onto the target; otherwise a source whose store is in the id set has the store
// placed (once: it leaves the set) and its plane cache made again.
void facet_store_replace_cb(const entity_tag* source, std::int32_t, const double* transform,
                            const std::int32_t* mode, const entity_tag* target,
                            persistent_object* const* stores);
void facet_store_place_cb(const entity_tag* store, std::int32_t, const double* transform,
                          std::int32_t, std::int32_t, persistent_object* const* stores);

// ---- Picking, triangulation and mesh extraction -------------------------------------------------
// Only facet sets without a usable source are picked and triangulated here. Picks the facet-set
// entity: by its faces when the pick view shades, else by its drawn edges (mode: the drawing
// mode); the hit flag, a hit point of zeros and status 0. A facet set that is not loaded draws a
// warning and is asked of its model file.
void facet_set_pick(entity_tag entity, double hit_point[3], std::int32_t* status_out,
                    std::int32_t* hit_out, std::int32_t mode);
void facet_set_pick_entry(const entity_tag* entity, double hit_point[3], std::int32_t* status_out,
                          std::int32_t* hit_out);
// The smallest squared screen distance from the screen point to a drawn edge (1,000,000 when none
// is nearer), with the nearest point of that edge; the aperture is not read.
double facet_edge_nearest_on_screen(entity_tag entity, const double screen[2], double aperture,
                                    double nearest_out[2]);
// Hands every face to the triangle output as triangles (in the model's units and placement).
void facet_set_triangulate(const entity_tag* entity);
// Ear clipping of a polygon of n corners named by the index array (into points and normals, three
// doubles each), about the face normal; triangles whose corners repeat an index are not emitted.
void facet_polygon_triangulate(const double* face_normal, std::int32_t n,
                               const std::int32_t* index_array, const double* points,
                               const double* normals, std::int32_t side_mode);
// Whether any other corner of the list lies strictly inside the triangle of the three list
// positions (a corner on its edge counts as outside).
bool ear_contains_vertex(std::int32_t n, const std::int32_t* indices, const double* points,
                         const double* normal, std::int32_t previous, std::int32_t current,
                         std::int32_t next);
// The triangle of three indices to the triangle output; side modes 1, 4 and 8 emit it again
// reversed with negated normals.
void facet_triangle_emit(std::int32_t a, std::int32_t b, std::int32_t c, const double* points,
                         const double* normals, std::int32_t side_mode);
// A corner turning by at most a half turn about the normal (a straight corner included).
bool corner_is_convex(const double* previous, const double* point, const double* next,
                      const double* normal);
// One group of faces (a group number at or past the group count names a face after the last
// group) as a mesh: the size of each face with uses, the local vertex number of each use (numbered
// in order of first use), the vertex count, and per vertex its position (placed, in the model's
// units) and its normal turned by the placement and by the upper-left 3x3 of the transform (16
// doubles by rows), as floats. Answers the number of faces; every array is the caller's (mem_free).
std::int32_t facet_group_mesh_extract(entity_tag entity, std::int32_t group,
                                      const double transform[16], std::int32_t** face_sizes_out,
                                      std::int32_t** vertex_numbers_out,
                                      std::int32_t* vertex_count_out, float** positions_out,
                                      float** normals_out);
