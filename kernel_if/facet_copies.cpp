// Facet data copied and transformed once where it must exist in the coordinates of an occurrence
// or an instance: a per-occurrence copy of a vertex store kept in the store's occurrence-copy
// set, a complete copy of a facet set with a block and store of its own, and the placement of a
// store's vertices in place.
#include "app/nodes.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {

constexpr std::int32_t COPY_STORE = 0;       // the copied store (reference)
constexpr std::int32_t COPY_OCCURRENCE = 1;  // the occurrence it is placed for
constexpr std::int32_t COPY_SET_BUCKETS = 512;

// The sign tells which side is larger: -1 when the member's occurrence is below the wanted one, 1
// when it is above. member_compare follows the same convention with its first argument in the role
// of the key; 7 against a record of 5 gives -1 in both. The two must stay in step, since one set
// uses both.
std::int32_t key_compare(const void* key, persistent_object* member) {
    const std::uint32_t wanted = *static_cast<const std::uint32_t*>(key);
    const std::uint32_t held = object_word(member, COPY_OCCURRENCE);
    if (held == wanted) return 0;
    return held < wanted ? -1 : 1;
}
std::int32_t member_compare(persistent_object* a, persistent_object* b) {
    const std::uint32_t first = object_word(a, COPY_OCCURRENCE);
    const std::uint32_t second = object_word(b, COPY_OCCURRENCE);
    if (first == second) return 0;
    return second < first ? -1 : 1;
}
// Hashes the bare tag with the same function that member_hash applies to a record's occurrence
// word. If the two differed, a search by tag would miss records that are in the set.
std::uint32_t key_hash(const void* key) {
    return hash_int(*static_cast<const std::uint32_t*>(key));
}
std::uint32_t member_hash(persistent_object* member) {
    return hash_int(object_word(member, COPY_OCCURRENCE));
}

// The matrix of an instance transform in the placement convention of the occurrence model.
void matrix_of_transform(const double* transform, double out[16]) {
    placement_matrix placement{};
    instance_transform_to_placement(transform, &placement);
    for (int i = 0; i < 16; ++i) out[i] = placement.element[i];
}

// Sets the references to null without deleting the objects they pointed at, so it fits a copied
// store that must not share weld entries with its source.
void store_registries_clear(persistent_object* store) {
    const facet_store_keys& k = facet_store_fields();
    for (int i = 0; i < 3; ++i) {
        attr_object_set(store, k.registry[i], nullptr);
        attr_object_set(store, k.last[i], nullptr);
    }
}

}  // namespace

// The set is keyed by the occurrence word of its records, so there is one record per occurrence. A
// search key is a pointer to a 32-bit occurrence tag, as facet_occurrence_copy_add passes it.
persistent_object* facet_copy_set_create(persistent_object* store) {
    return objset_create_custom(store, key_compare, member_compare, key_hash, member_hash,
                                COPY_SET_BUCKETS);
}

// Overwrites the vertices with their placed values, so a second call with the same matrix moves
// them a second time; callers have to make sure that a store is placed once. The caller's array
// changes too, because its translation is scaled here, so pass a matrix that is not needed
// afterwards.
void facet_store_place(entity_tag store_tag, double placement[16]) {
    persistent_object* store = store_handle_object(store_tag);
    const facet_store_keys& k = facet_store_fields();
    const entity_tag block = attr_handle_get(store, k.store_block);
    double factor = 1.0, inverse = 1.0;
    entity_unit_scale_get(block, &factor, &inverse);
    // Elements 3, 7 and 11 are the translation in the last column of the row-wise matrix. They are
    // brought to the block's unit by its scale factor: with a factor of 0.001 a shift of 25
    // becomes 0.025. The rotation part has no length unit and stays as it is.
    for (const int e : {3, 7, 11}) placement[e] *= factor;
    facet_view view{};
    view.placed = true;
    for (int i = 0; i < 16; ++i) view.placement[i] = placement[i];
    // The upper left 3 by 3 part of the matrix, row by row, skipping the translation at 3, 7 and
    // 11. Normals are turned with this part alone, as a shift must not change a direction.
    const std::int32_t rotation[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i) view.rotation[i] = placement[rotation[i]];
    object_barrier(store);
    const std::int32_t positions = attr_int_get(store, k.count[FACET_POSITIONS]);
    for (std::int32_t i = 0; i < positions; ++i) {
        double p[3], placed[3];
        facet_vector_get(store, FACET_POSITIONS, i, p);
        facet_point_place(view, p, placed);
        facet_vector_set(store, FACET_POSITIONS, i, placed);
    }
    const std::int32_t normals = attr_int_get(store, k.count[FACET_NORMALS]);
    for (std::int32_t i = 0; i < normals; ++i) {
        double n[3], turned[3];
        facet_vector_get(store, FACET_NORMALS, i, n);
        facet_normal_turn(view, n, turned);
        facet_vector_set(store, FACET_NORMALS, i, turned);
    }
    // Query results gathered before this point may rest on the old coordinates, so the cache is
    // emptied after the last vertex has been written.
    facet_query_cache_clear();
    entity_block_read(block, placement);
}

// Gives an occurrence its own placed copy of the vertex store. A record that ties the copy to the
// occurrence goes into the copy set of the original store, and the copy points back to that store.
// Handles that are not occurrences are ignored, and a second call for the same occurrence changes
// nothing.
void facet_occurrence_copy_add(entity_tag entity) {
    if (!is_proxy_handle(entity)) return;
    const facet_store_keys& k = facet_store_fields();
    persistent_object* store = facet_store_of_set(facet_set_of(entity));
    persistent_object* copies = attr_object_get(store, k.copy_set);
    // The copy set is made on first need here, while facet_set_copy_placed gives its new store an
    // empty one at once; both cases have to be handled when the field is read.
    if (copies == nullptr) {
        copies = facet_copy_set_create(store);
        attr_object_set(store, k.copy_set, copies);
    }
    if (objset_find(copies, &entity) != nullptr) {
        msg_printf("facets: occurrence %u has its copy already\n", entity);
        return;
    }
    msg_printf("facets: a copy of vertex store %u for occurrence %u\n", object_handle_peek(store),
               entity);
    placement_matrix placement{};
    placement_copy(entity, &placement);
    persistent_object* record = object_create(facet_classes().copy_record);
    // The occurrence word has to be in place before the record is inserted, because the set hashes
    // and compares records by it.
    object_word_set(record, COPY_OCCURRENCE, entity);
    persistent_object* copy = object_copy(store);
    store_registries_clear(copy);
    // A copy must not bring along occurrence copies of its own. The field is cleared before the
    // object is deleted, so the copy does not refer to a deleted set.
    persistent_object* copied_set = attr_object_get(copy, k.copy_set);
    attr_object_set(copy, k.copy_set, nullptr);
    if (copied_set != nullptr && object_is_valid(copied_set)) object_delete(copied_set);
    object_owner_set(copy, store);
    object_ref_set(record, COPY_STORE, copy);
    attr_object_set(copy, k.original_store, store);
    object_owner_set(record, store);
    (void)objset_insert(copies, record);
    // Placing comes last and works on the copy, so the original store keeps its coordinates.
    facet_store_place(object_to_handle(copy), placement.element);
}

// Builds a facet set, store and block for the target, of the same classes as the source's, links
// them to each other, and then copies the data element by element. Without an instance transform
// the vertices keep the source's coordinates.
void facet_set_copy_placed(entity_tag source, const double* instance_transform, entity_tag target) {
    const facet_set_keys& s = facet_set_fields();
    const facet_store_keys& k = facet_store_fields();
    const facet_entity_keys& e = facet_entity_fields();
    persistent_object* from_entity = handle_to_object(source);
    persistent_object* to_entity = handle_to_object(target);
    persistent_object* from_set = facet_set_of(source);
    persistent_object* from_store = facet_store_of_set(from_set);
    persistent_object* from_block = handle_to_object(attr_handle_get(from_store, k.store_block));

    persistent_object* container = container_object_of_id(handle_container(target));
    persistent_object* set = object_create(from_set->class_id);
    persistent_object* store = object_create(from_store->class_id);
    persistent_object* block = object_create(from_block->class_id);
    // The store becomes a root that owns itself and the facet set, while the block is added as an
    // entity to the target's container.
    object_make_root(store, nullptr);
    object_owner_set(store, store);
    object_owner_set(set, store);
    container_add_entity(block, container, CLASS_FACET_BLOCK.value, 0);

    attr_handle_set(to_entity, e.entity_facet_set, object_to_handle(set));
    attr_handle_set(set, s.set_entity, target);
    attr_handle_set(block, e.block_vertex_store, object_to_handle(store));
    attr_handle_set(store, k.store_block, entity_record_tag(block));
    const attribute_key owner_key = facet_owner_key(), inverse = attribute_key_inverse(owner_key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    const entity_tag block_tag = entity_record_tag(block);
    attr_append_refs(&target, &owner_key, &inverse, &one, &block_tag, &row);
    attr_object_set(store, k.first_facet_set, set);

    for (int i = 0; i < 3; ++i) {
        facet_double_set(store, k.weld_tolerance[i], facet_double(from_store, k.weld_tolerance[i]));
        attr_int_set(store, k.count[i], attr_int_get(from_store, k.count[i]));
        const attr_key array = facet_store_array(from_store, static_cast<facet_array>(i));
        // The size is taken from the array itself and not worked out from the vector count, so
        // whatever the source array holds is carried over in full.
        const std::int32_t elements = attr_array_count(from_store, array);
        (void)attr_array_resize(store, array, elements);
        for (std::int32_t at = 0; at < elements; ++at) {
            std::uint32_t word = 0;
            // A single-precision store is copied as raw words and a double-precision one as
            // doubles, so no value is rounded on the way.
            if (facet_store_is_single(from_store)) {
                attr_words_get(from_store, array, at, 1, &word);
                attr_words_set(store, array, at, 1, &word);
            } else {
                double value = 0;
                attr_doubles_get(from_store, array, at, 1, &value);
                attr_doubles_set(store, array, at, 1, &value);
            }
        }
    }
    // The new store starts with an empty copy set; the source's occurrence copies are placed for
    // other occurrences and do not belong to it.
    attr_object_set(store, k.copy_set, facet_copy_set_create(store));

    attr_int_set(to_entity, e.source_marked, 0);
    // Twelve words are the bits of the six option doubles, in the layout that options_build
    // writes.
    std::int32_t words[12];
    attr_array_get(from_entity, e.entity_data_words, 0, 12, words);
    attr_array_set(to_entity, e.entity_data_words, 0, 12, words);
    attr_int_set(to_entity, e.entity_flag_a, attr_int_get(from_entity, e.entity_flag_a));
    attr_int_set(to_entity, e.entity_flag_b, attr_int_get(from_entity, e.entity_flag_b));

    double options[6];
    attr_doubles_get(from_set, s.options, 0, 6, options);
    attr_doubles_set(set, s.options, 0, 6, options);
    for (const attr_key key : {s.set_keep_flag, s.set_extra_flag, s.group_count, s.face_count,
                               s.set_side_limit, s.set_changed, s.copied_word})
        attr_int_set(set, key, attr_int_get(from_set, key));
    attr_object_set(set, s.set_vertex_store, store);
    for (const attr_key key : {s.use_positions, s.use_normals, s.face_ends, s.use_links,
                               s.use_thirds, s.attachment_addresses, s.face_groups}) {
        const std::int32_t count = attr_array_count(from_set, key);
        (void)attr_array_resize(set, key, count);
        for (std::int32_t i = 0; i < count; ++i)
            facet_int_set(set, key, i, facet_int(from_set, key, i));
    }
    attr_string_set(set, s.set_name, attr_string_get(from_set, s.set_name));
    entity_properties_copy(entity_record_tag(from_block), entity_record_tag(block));
    // Placing needs the block link, the counts and the vertex arrays of the new store, so it has
    // to follow all of the copying.
    if (instance_transform == nullptr) return;
    double matrix[16];
    matrix_of_transform(instance_transform, matrix);
    facet_store_place(object_handle_peek(store), matrix);
}

void facet_set_copy(const entity_tag* source, const entity_tag* target) {
    facet_set_copy_placed(*source, nullptr, *target);
}

// Mode 0 gives the target a placed copy of the source's facets. In any other mode the source's
// store is moved in place and the target is not used; the id set holds the stores still to be
// moved.
void facet_store_replace_cb(const entity_tag* source, std::int32_t, const double* transform,
                            const std::int32_t* mode, const entity_tag* target,
                            persistent_object* const* stores) {
    if (*mode == 0) {
        facet_set_copy_placed(*source, transform, *target);
        return;
    }
    persistent_object* set = facet_set_of(*source);
    persistent_object* store = facet_store_of_set(set);
    const std::uint32_t store_tag = object_to_handle(store);
    // A store is taken out of the set once it has been moved. When several facet sets share one
    // store, the first call moves it and the later ones return here, so the transform is not
    // applied twice.
    if (!idset_contains(*stores, store_tag)) return;
    // Cached planes follow from the vertex positions. They are deleted before the move and built
    // again afterwards, but only when they existed before.
    const bool had_planes = attr_object_get(set, facet_set_fields().plane_cache) != nullptr;
    facet_plane_cache_delete(set);
    double matrix[16];
    matrix_of_transform(transform, matrix);
    facet_store_place(store_tag, matrix);
    if (had_planes) facet_plane_cache_update(*source);
    (void)idset_remove(*stores, store_tag);
    persistent_object* change = object_create(facet_classes().change_record);
    object_word_set(change, 0, 1);
    object_word_set(change, 1, 1);
    (void)entity_node_attach(*source, change);
    (void)entity_node_attach(attr_handle_get(store, facet_store_fields().store_block), nullptr);
}

// Moves a store directly, without touching facet sets or their plane caches. It uses the same id
// set rule as facet_store_replace_cb, so each listed store is moved once.
void facet_store_place_cb(const entity_tag* store, std::int32_t, const double* transform,
                          std::int32_t, std::int32_t, persistent_object* const* stores) {
    if (!idset_contains(*stores, *store)) return;
    double matrix[16];
    matrix_of_transform(transform, matrix);
    facet_store_place(*store, matrix);
    (void)idset_remove(*stores, *store);
}
