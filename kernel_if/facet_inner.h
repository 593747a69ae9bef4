// Shared by the facet sources of the kernel interface: the store classes of the faceted
// representation with the keys of their fields, and the small readers and writers every facet
// routine uses (vectors of a vertex store, per-use words of a facet set, the face extents).
#pragma once

#include <cstdint>
#include <vector>

#include "entitydb/entity_tag.h"
#include "entitydb/records.h"
#include "kernel_if/facets.h"
#include "services/objstore/objstore.h"

// The classes of the module, CLASS_NONE until facet_classes_define.
struct facet_class_ids {
    class_id settings = CLASS_NONE;
    class_id block = CLASS_NONE;       // entity type 138
    class_id set_entity = CLASS_NONE;  // entity type 139
    class_id store_base = CLASS_NONE;  // what the two vertex stores share
    class_id store_single = CLASS_NONE;
    class_id store_double = CLASS_NONE;
    class_id set = CLASS_NONE;
    class_id weld_entry = CLASS_NONE;
    class_id plane_cache = CLASS_NONE;
    class_id copy_record = CLASS_NONE;
    class_id change_record = CLASS_NONE;
    class_id edge = CLASS_NONE;       // an edge of the generation's edge index
    class_id face_edge = CLASS_NONE;  // a face of a bad edge
};

struct facet_settings_keys {
    attr_key first_limit_length, first_limit_value, second_limit_length, second_limit_value,
        second_limit_span, third_limit_value, tolerance_a, tolerance_b, min_distance,
        position_weld_tolerance, normal_weld_tolerance, third_weld_tolerance, angle_tolerance,
        current_placement, current_rotation, generation_list, current_object, current_facet_set,
        spare_word_1, spare_word_2, kept_pair_first, current_entity, kept_pair_second, draw_mode,
        generation_limit, growth_step, spare_word_3, precision_kind, side_limit, first_limit_on,
        keep_flag, extra_flag, attachment_list_on, third_limit_on, second_limit_on,
        current_is_occurrence;
};

// The three vector arrays of a vertex store, by their role.
enum facet_array : std::int32_t { FACET_POSITIONS = 0, FACET_NORMALS = 1, FACET_THIRDS = 2 };

struct facet_store_keys {
    attr_key weld_tolerance[3];  // positions, normals, thirds
    attr_key registry[3];
    attr_key last[3];  // newest weld entry of each registry
    attr_key original_store, copy_set, first_facet_set, store_block;
    attr_key count[3];
    attr_key single_arrays[3];  // float bits, three words a vector
    attr_key double_arrays[3];  // three doubles a vector
};

struct facet_set_keys {
    attr_key options;  // six doubles: first length, first value, second length, second value,
                       // second span, third value
    attr_key use_thirds, set_vertex_store, attachment_addresses, face_groups, spare_block,
        cleared_words, next_facet_set, set_name, face_ends, use_positions, use_links, use_normals,
        plane_cache, cleared_word, group_count, copied_word, face_count, set_side_limit,
        set_changed, set_entity, set_extra_flag, cleared_byte, set_keep_flag;
};

struct facet_entity_keys {
    attr_key block_vertex_store;  // the block's store (handle)
    attr_key entity_data_words, entity_facet_set, side_mode, entity_flag_a, source_marked,
        entity_flag_b;
};

struct facet_plane_keys {
    attr_key normal_index, unused, normals, offsets;
};

const facet_class_ids& facet_classes();
const facet_settings_keys& facet_settings_fields();
const facet_store_keys& facet_store_fields();
const facet_set_keys& facet_set_fields();
const facet_entity_keys& facet_entity_fields();
const facet_plane_keys& facet_plane_fields();
// Defines the classes once; later calls do nothing.
void facet_classes_define();

// The settings record (made by facet_module_init).
persistent_object* facet_settings_object();

// The references between the facet entities (entity database key slots).
attribute_key facet_owner_key();        // facet-set entity -> its block
attribute_key facet_block_sets_key();   // block <- its facet-set entities
attribute_key facet_source_key();       // facet-set entity -> its source
attribute_key facet_source_sets_key();  // source <- its facet-set entities

// ---- Field access -----------------------------------------------------------------------------
double facet_double(const persistent_object* object, attr_key key);
void facet_double_set(persistent_object* object, attr_key key, double value);

// ---- Records from tags --------------------------------------------------------------------------
// The object of a tag; an occurrence's target when the tag is an occurrence.
persistent_object* facet_target_object(entity_tag tag);
// The facet set of a facet-set entity (an occurrence is replaced by its target).
persistent_object* facet_set_of(entity_tag entity);
persistent_object* facet_store_of_set(persistent_object* set);
persistent_object* facet_store_of_block(entity_tag block);
bool facet_store_is_single(const persistent_object* store);
attr_key facet_store_array(const persistent_object* store, facet_array which);

// ---- Vectors of a vertex store --------------------------------------------------------------
// Reads vector i of an array (floats widened); writes it (narrowed in a single-precision store),
// growing the array by 50 vectors when it is full.
void facet_vector_get(const persistent_object* store, facet_array which, std::int32_t index,
                      double out[3]);
void facet_vector_set(persistent_object* store, facet_array which, std::int32_t index,
                      const double value[3]);
// Sets the capacity of an array to the number of vectors.
void facet_vectors_resize(persistent_object* store, facet_array which, std::int32_t vectors);

// ---- Faces and uses --------------------------------------------------------------------------
struct facet_extent {
    std::int32_t start;  // the face's first use in the per-use arrays
    std::int32_t count;  // its uses
};
facet_extent facet_face_extent(const persistent_object* set, std::int32_t face);
// The vertex of a use (bits 0 to 23 of its position word), the face its link names, and the use of
// a face that holds a vertex (its offset in the per-use arrays, or -1).
std::uint32_t facet_use_vertex(const persistent_object* set, std::int32_t use);
std::int32_t facet_use_link_face(const persistent_object* set, std::int32_t use);
std::int32_t facet_use_of_vertex(const persistent_object* set, std::int32_t face,
                                 std::uint32_t vertex);
// The plane of n points: the normalised sum of the cross products of the fan about the first
// point, and the offset d of normal . x + d = 0 (0 for no points).
void facet_plane_of_points(const double* points, std::int32_t n, double normal_out[3],
                           double* offset_out);
std::int32_t facet_int(const persistent_object* object, attr_key key, std::int32_t index);
void facet_int_set(persistent_object* object, attr_key key, std::int32_t index, std::int32_t value);
std::uint32_t facet_word(const persistent_object* object, attr_key key, std::int32_t index);
void facet_word_set(persistent_object* object, attr_key key, std::int32_t index,
                    std::uint32_t value);
// Grows an int array to at least count elements (by step elements at a time).
void facet_ints_reserve(persistent_object* object, attr_key key, std::int32_t count,
                        std::int32_t step);
// Marks the facet set and its entity changed (set_changed, side_mode 1), and forgets the cached
// entity when it is this set, so no query answers from a state before the change.
void facet_set_changed(persistent_object* set);
// Clears the one-entry query cache of the settings.
void facet_query_cache_clear();

// ---- Weld registries --------------------------------------------------------------------------
// Welds a vector into a store array through its registry (made from the stored vectors when the
// store has none): answers the index of an equal vector within the array's tolerance, or appends
// the vector and answers its new index.
std::int32_t facet_weld(persistent_object* store, facet_array which, const double vector[3]);
// The array's registry, made from the stored vectors in index order when the store has none.
persistent_object* facet_registry_get(persistent_object* store, facet_array which);
// Frees the registry of an array and clears its newest-entry field.
void facet_registry_free(persistent_object* store, facet_array which);
// A weld entry of the chain headed by last: its point, the entry before it and its index.
persistent_object* facet_weld_entry_create(const double point[3], persistent_object* previous,
                                           std::int32_t index);
void facet_weld_entry_point(const persistent_object* entry, double out[3]);
persistent_object* facet_weld_entry_previous(const persistent_object* entry);
std::int32_t facet_weld_entry_index(const persistent_object* entry);
void facet_weld_entry_index_set(persistent_object* entry, std::int32_t index);

// ---- Query cache (placement of the entity asked last) ----------------------------------------
struct facet_view {
    persistent_object* set;
    persistent_object* store;
    bool placed;           // an occurrence: points are placed, normals turned
    double placement[16];  // by rows, the last row dividing
    double rotation[9];    // its upper-left block, by rows
};
// The cached view of the entity (the cache reloaded when the entity differs from the last).
const facet_view& facet_view_of(entity_tag entity);
void facet_point_place(const facet_view& view, const double in[3], double out[3]);
void facet_normal_turn(const facet_view& view, const double in[3], double out[3]);

// ---- Plane cache ---------------------------------------------------------------------------
void facet_plane_cache_delete(persistent_object* set);

// ---- Drawn edges --------------------------------------------------------------------------------
// An edge as two position indices, from the use to the next use of its face.
struct facet_edge_ends {
    std::int32_t first;
    std::int32_t second;
};
// The edges a drawing of the facet set shows, face by face: an edge shared by two faces once (from
// its lower position index), an edge without a neighbour always; with face groups and a nonzero
// mode only the edges whose end carries the mark.
std::vector<facet_edge_ends> facet_drawn_edges(entity_tag entity, std::int32_t mode);
