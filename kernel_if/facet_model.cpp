// The records of the faceted representation and their plain accessors: the facet set behind a
// facet-set entity, the vertex store behind a block or a facet set, the vectors of a store in its
// precision, the per-use words and face extents of a facet set, the counts and names, the dumps
// and the size reports.
#include <algorithm>
#include <bit>
#include <cstring>

#include "entitydb/attachments.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/attr_values.h"
#include "entitydb/handles.h"
#include "kernel_if/facet_inner.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {
// The arrays of a vertex store grow by this many vectors when full.
constexpr std::int32_t VECTOR_GROWTH = 50;
}  // namespace

// ---- Records from tags --------------------------------------------------------------------------

persistent_object* facet_target_object(entity_tag tag) {
    // A proxy is swapped for the entity it stands for first, so callers can pass an occurrence's
    // tag wherever the record itself is wanted.
    if (tag != 0 && is_proxy_handle(tag)) tag = proxy_target(tag);
    persistent_object* object = handle_to_object(tag);
    // The condition groups as (object found or tag zero). A non-zero tag that the first lookup
    // does not know gets a second try through the store handles, while tag 0 returns what the
    // first lookup gave.
    return object != nullptr || tag == 0 ? object : store_handle_object(tag);
}

// Goes from the tag a caller holds, proxy or not, to the inner facet set record that carries the
// faces. The entity's class is checked before its field is read, and both reports name the tag as
// it was passed in.
persistent_object* facet_set_of(entity_tag entity) {
    persistent_object* object = facet_target_object(entity);
    if (object == nullptr || object->class_id != facet_classes().set_entity)
        report_error(__FILE__, __LINE__, "entity %u is no facet set", entity);
    persistent_object* set =
        store_handle_object(attr_handle_get(object, facet_entity_fields().entity_facet_set));
    if (set == nullptr)
        report_error(__FILE__, __LINE__, "facet-set entity %u has no faces", entity);
    return set;
}

// The result can be null for a set without a store; facet_block_of tests for that.
persistent_object* facet_store_of_set(persistent_object* set) {
    return attr_object_get(set, facet_set_fields().set_vertex_store);
}

persistent_object* facet_store_of_block(entity_tag block) {
    persistent_object* object = facet_target_object(block);
    if (object == nullptr || object->class_id != facet_classes().block)
        report_error(__FILE__, __LINE__, "entity %u is no facet block", block);
    return store_handle_object(attr_handle_get(object, facet_entity_fields().block_vertex_store));
}

// The class of the store record decides its precision. The vector routines ask here each time, so
// a store of one class is never read with the keys of the other.
bool facet_store_is_single(const persistent_object* store) {
    return store->class_id == facet_classes().store_single;
}

attr_key facet_store_array(const persistent_object* store, facet_array which) {
    const facet_store_keys& k = facet_store_fields();
    return facet_store_is_single(store) ? k.single_arrays[which] : k.double_arrays[which];
}

// ---- Vectors ------------------------------------------------------------------------------------

void facet_vector_get(const persistent_object* store, facet_array which, std::int32_t index,
                      double out[3]) {
    // The index counts vectors, not numbers: vector 4 occupies elements 12 to 14 of the array.
    const attr_key key = facet_store_array(store, which);
    if (facet_store_is_single(store)) {
        // Single stores hold floats as raw 32-bit words. The bits are reinterpreted and then
        // widened, which is exact, so any rounding seen by a caller happened when the vector was
        // stored.
        std::uint32_t words[3];
        attr_words_get(store, key, 3 * index, 3, words);
        for (int k = 0; k < 3; ++k) out[k] = static_cast<double>(std::bit_cast<float>(words[k]));
        return;
    }
    attr_doubles_get(store, key, 3 * index, 3, out);
}

void facet_vectors_resize(persistent_object* store, facet_array which, std::int32_t vectors) {
    (void)attr_array_resize(store, facet_store_array(store, which), 3 * vectors);
}

void facet_vector_set(persistent_object* store, facet_array which, std::int32_t index,
                      const double value[3]) {
    const attr_key key = facet_store_array(store, which);
    // The capacity in whole vectors. A write past it enlarges the array by 50 or up to the index,
    // whichever is more: with room for 100, index 100 gives 150 and index 400 gives 401. The
    // store's count field is not touched here, so the caller has to keep it.
    const std::int32_t capacity = attr_array_count(store, key) / 3;
    if (index >= capacity)
        facet_vectors_resize(store, which, std::max(index + 1, capacity + VECTOR_GROWTH));
    // Rounding to float takes place on this path; double stores take the value unchanged.
    if (facet_store_is_single(store)) {
        std::uint32_t words[3];
        for (int k = 0; k < 3; ++k)
            words[k] = std::bit_cast<std::uint32_t>(static_cast<float>(value[k]));
        attr_words_set(store, key, 3 * index, 3, words);
        return;
    }
    attr_doubles_set(store, key, 3 * index, 3, value);
}

// ---- Per-use words ------------------------------------------------------------------------------

std::int32_t facet_int(const persistent_object* object, attr_key key, std::int32_t index) {
    // Starting from zero keeps the result defined even if the read writes nothing.
    std::int32_t value = 0;
    attr_array_get(object, key, index, 1, &value);
    return value;
}
void facet_int_set(persistent_object* object, attr_key key, std::int32_t index,
                   std::int32_t value) {
    attr_array_set(object, key, index, 1, &value);
}
// The same element as facet_int reads, seen as unsigned, so that masking and comparing with
// addresses do not run into the sign.
std::uint32_t facet_word(const persistent_object* object, attr_key key, std::int32_t index) {
    return static_cast<std::uint32_t>(facet_int(object, key, index));
}
void facet_word_set(persistent_object* object, attr_key key, std::int32_t index,
                    std::uint32_t value) {
    facet_int_set(object, key, index, static_cast<std::int32_t>(value));
}

void facet_ints_reserve(persistent_object* object, attr_key key, std::int32_t count,
                        std::int32_t step) {
    // Capacity grows in whole steps from its present size: at 10, with 25 wanted and a step of 8,
    // it goes to 18 and then 26. A step below 1 counts as 1, without which the loop might never
    // end. An array that is already large enough is left as it is.
    std::int32_t size = attr_array_count(object, key);
    if (size >= count) return;
    while (size < count) size += std::max(step, 1);
    (void)attr_array_resize(object, key, size);
}

// The word may carry more than the index, so the mask is needed before it is used or compared as a
// position.
std::uint32_t facet_use_vertex(const persistent_object* set, std::int32_t use) {
    return facet_word(set, facet_set_fields().use_positions, use) & FACET_INDEX_MASK;
}
// This gives the neighbour's face number alone. Whether the edge is open is told by the sign of
// the whole link word, as dump_facet_set reads it.
std::int32_t facet_use_link_face(const persistent_object* set, std::int32_t use) {
    return static_cast<std::int32_t>(facet_word(set, facet_set_fields().use_links, use) &
                                     FACET_INDEX_MASK);
}
std::int32_t facet_use_of_vertex(const persistent_object* set, std::int32_t face,
                                 std::uint32_t vertex) {
    // The answer is an index into the use arrays of the whole set, not a corner number within the
    // face. The first match wins, and -1 means the face does not use the vertex.
    const facet_extent e = facet_face_extent(set, face);
    for (std::int32_t u = e.start; u < e.start + e.count; ++u)
        if (facet_use_vertex(set, u) == vertex) return u;
    return -1;
}

facet_extent facet_face_extent(const persistent_object* set, std::int32_t face) {
    // Each face stores where its uses end, and its start is the end of the face before. With ends
    // 4, 8, 8, 12, face 2 is empty and face 3 covers uses 8 to 11. An emptied face thus keeps its
    // number by having the same end as its predecessor.
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t start = face == 0 ? 0 : facet_int(set, s.face_ends, face - 1);
    return {start, facet_int(set, s.face_ends, face) - start};
}

// To be called after the faces of a set change. It flags the set, puts the side mode of the owning
// entity, if there is one, back to 1, and clears the query cache when that cache belongs to this
// very set; a cache for another set stays valid.
void facet_set_changed(persistent_object* set) {
    const facet_set_keys& s = facet_set_fields();
    attr_int_set(set, s.set_changed, 1);
    persistent_object* entity = store_handle_object(attr_handle_get(set, s.set_entity));
    if (entity != nullptr) attr_int_set(entity, facet_entity_fields().side_mode, 1);
    persistent_object* settings = facet_settings_object();
    if (attr_object_get(settings, facet_settings_fields().current_facet_set) == set)
        facet_query_cache_clear();
}

// ---- Counts -------------------------------------------------------------------------------------

std::int32_t facet_face_count(entity_tag entity) {
    return attr_int_get(facet_set_of(entity), facet_set_fields().face_count);
}

// A shortcut that skips both the proxy step and the class check of facet_set_of, so the tag must
// be that of a facet-set entity itself.
std::int32_t facet_face_count_direct(entity_tag facet_set_entity) {
    persistent_object* entity = handle_to_object(facet_set_entity);
    persistent_object* set =
        store_handle_object(attr_handle_get(entity, facet_entity_fields().entity_facet_set));
    return attr_int_get(set, facet_set_fields().face_count);
}

std::int32_t facet_use_total(entity_tag entity) {
    persistent_object* set = facet_set_of(entity);
    const std::int32_t faces = attr_int_get(set, facet_set_fields().face_count);
    // The ends are running totals, so the last one is the number of uses. A set without faces has
    // no last end to read and answers 0.
    return faces == 0 ? 0 : facet_int(set, facet_set_fields().face_ends, faces - 1);
}

std::int32_t facet_max_face_size(entity_tag entity) {
    persistent_object* set = facet_set_of(entity);
    const std::int32_t faces = attr_int_get(set, facet_set_fields().face_count);
    std::int32_t most = 0;
    for (std::int32_t f = 0; f < faces; ++f) most = std::max(most, facet_face_extent(set, f).count);
    return most;
}

std::int32_t facet_first_face(entity_tag entity) {
    persistent_object* set = facet_set_of(entity);
    const std::int32_t faces = attr_int_get(set, facet_set_fields().face_count);
    // Emptied faces still count towards the face count and have to be passed over; -1 means that
    // no face has any uses left.
    for (std::int32_t f = 0; f < faces; ++f)
        if (facet_face_extent(set, f).count > 0) return f;
    return -1;
}

std::int32_t facet_group_count(entity_tag entity) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(entity);
    const std::int32_t faces = attr_int_get(set, s.face_count);
    const std::int32_t groups = attr_int_get(set, s.group_count);
    if (groups == 0) return faces;
    // Groups are stored as pairs of first and last face, so this is the last face of the final
    // group. Each face after it counts as a group of its own: two groups ending at face 6 in a set
    // of 10 faces give 2 + (10 - 1 - 6) = 5.
    const std::int32_t last = facet_int(set, s.face_groups, 2 * (groups - 1) + 1);
    return groups + std::max(0, faces - 1 - last);
}

std::int32_t facet_group_face_count(entity_tag entity, std::int32_t group) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(entity);
    // Numbers past the stored groups stand for the single faces that facet_group_count adds, so
    // they hold one face each.
    if (group >= attr_int_get(set, s.group_count)) return 1;
    const std::int32_t first = facet_int(set, s.face_groups, 2 * group);
    const std::int32_t last = facet_int(set, s.face_groups, 2 * group + 1);
    std::int32_t count = 0;
    // The range includes its last face, and emptied faces inside it are not counted.
    for (std::int32_t f = first; f <= last; ++f)
        if (facet_face_extent(set, f).count > 0) ++count;
    return count;
}

// Reads the number of vectors in use from the store's own field. The array length would be too
// large, because the arrays are enlarged ahead of need.
static std::int32_t store_count(entity_tag block, facet_array which) {
    return attr_int_get(facet_store_of_block(block), facet_store_fields().count[which]);
}
std::int32_t facet_position_count(entity_tag block) {
    return store_count(block, FACET_POSITIONS);
}
std::int32_t facet_normal_count(entity_tag block) {
    return store_count(block, FACET_NORMALS);
}
std::int32_t facet_third_count(entity_tag block) {
    return store_count(block, FACET_THIRDS);
}

const char* facet_set_name(entity_tag entity) {
    return attr_string_get(facet_set_of(entity), facet_set_fields().set_name);
}

std::int32_t facet_block_set_count(entity_tag block) {
    // The values counted belong to the block itself, so a proxy has to be resolved before its tag
    // is used as the owner.
    if (is_proxy_handle(block)) block = proxy_target(block);
    const attribute_key key = facet_block_sets_key();
    return attr_value_count(&block, &key);
}

entity_tag facet_block_of(entity_tag entity) {
    persistent_object* store = facet_store_of_set(facet_set_of(entity));
    if (store == nullptr) return 0;
    const entity_tag block = attr_handle_get(store, facet_store_fields().store_block);
    // Asked through an occurrence, the answer stays in that occurrence: the caller gets the
    // block's member there and not the bare block. A set without a store has no block and gives 0.
    if (entity != 0 && is_proxy_handle(entity)) return occurrence_member(entity, block);
    return block;
}

// The tag goes to the lookup as it is, without resolving a proxy as facet_store_of_block does.
entity_tag facet_block_store_of(entity_tag block) {
    return attr_handle_get(handle_to_object(block), facet_entity_fields().block_vertex_store);
}
entity_tag facet_store_block_of(entity_tag store) {
    return attr_handle_get(store_handle_object(store), facet_store_fields().store_block);
}

// The side mode lives on the facet-set entity and not on the inner set record, which is why
// facet_target_object is enough here.
std::int32_t facet_side_mode(entity_tag entity) {
    return attr_int_get(facet_target_object(entity), facet_entity_fields().side_mode);
}
std::uint8_t facet_source_marked(entity_tag entity) {
    return static_cast<std::uint8_t>(
        attr_int_get(facet_target_object(entity), facet_entity_fields().source_marked));
}

void facet_mark_source(entity_tag facet_set_entity) {
    const attribute_key key = facet_source_key();
    const std::int32_t sources = attr_value_count(&facet_set_entity, &key);
    msg_printf("facet set %u: %d source references\n", facet_set_entity, sources);
    // The mark is set when source references exist, but finding none does not clear an earlier
    // mark.
    if (sources > 0)
        attr_int_set(handle_to_object(facet_set_entity), facet_entity_fields().source_marked, 1);
}

// Takes the handle of the inner set record, not of the facet-set entity. The first slot holding
// the address is set to 0 instead of closing the gap, so the other slots keep their indices. An
// address that is not listed changes nothing.
void facet_set_attachment_remove(entity_tag facet_set, std::uint32_t address) {
    persistent_object* set = store_handle_object(facet_set);
    const attr_key key = facet_set_fields().attachment_addresses;
    const std::int32_t count = attr_array_count(set, key);
    for (std::int32_t i = 0; i < count; ++i) {
        if (facet_word(set, key, i) != address) continue;
        attachment_remove(facet_set, address);
        facet_word_set(set, key, i, 0);
        return;
    }
}

// ---- Dumps and size reports ---------------------------------------------------------------------

void dump_facet_set(entity_tag facet_set) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = store_handle_object(facet_set);
    const std::int32_t faces = attr_int_get(set, s.face_count);
    msg_printf("facet set %u: %d faces\n", facet_set, faces);
    for (std::int32_t f = 0; f < faces; ++f) {
        const facet_extent e = facet_face_extent(set, f);
        if (e.count == 0) msg_printf("  face %d: empty\n", f);
        for (std::int32_t u = e.start; u < e.start + e.count; ++u) {
            const std::uint32_t position = facet_word(set, s.use_positions, u);
            // Kept signed so that the test for a negative value below can show an open edge; the
            // face number is masked out separately.
            const std::int32_t link = facet_int(set, s.use_links, u);
            msg_printf("  face %d: position %u normal %d next face %u%s\n", f,
                       position & FACET_INDEX_MASK, facet_int(set, s.use_normals, u),
                       static_cast<std::uint32_t>(link) & FACET_INDEX_MASK,
                       link < 0 ? " open" : "");
        }
    }
}

void facet_set_dump(entity_tag facet_set_entity) {
    // dump_facet_set works on the handle of the inner record, so the entity is first followed to
    // its set.
    dump_facet_set(object_handle_peek(facet_set_of(facet_set_entity)));
}

static std::int32_t block_size(const persistent_object* object, attr_key key) {
    // A negative word number means that the class has no such field. That case and an array that
    // was never made both count as 0 bytes, so callers can add up keys without testing them.
    const std::int32_t word = attr_key_word(object->class_id, key);
    persistent_object* block = word < 0 ? nullptr : object_at(object_word(object, word));
    return block == nullptr ? 0 : object_size(block);
}

static std::int32_t set_size(const persistent_object* set) {
    const facet_set_keys& s = facet_set_fields();
    // The record itself comes first, then the six listed arrays, each of which is an object with a
    // size of its own.
    std::int32_t total = object_size(set);
    for (const attr_key key : {s.face_ends, s.use_positions, s.use_links, s.use_normals,
                               s.use_thirds, s.attachment_addresses})
        total += block_size(set, key);
    return total;
}

std::int32_t facet_set_size_report(entity_tag facet_set_entity) {
    const std::int32_t total = set_size(facet_set_of(facet_set_entity));
    msg_printf("facet set %u: %d bytes\n", facet_set_entity, total);
    return total;
}

std::int32_t facet_block_size_report(entity_tag block) {
    persistent_object* store = facet_store_of_block(block);
    std::int32_t total = object_size(store);
    for (int i = 0; i < 3; ++i)
        total += block_size(store, facet_store_array(store, static_cast<facet_array>(i)));
    // The facet sets that use this store form a chain, entered at the store and followed through
    // each set until a null link. Their sizes are added to those of the store and its three vector
    // arrays.
    for (persistent_object* set = attr_object_get(store, facet_store_fields().first_facet_set);
         set != nullptr; set = attr_object_get(set, facet_set_fields().next_facet_set))
        total += set_size(set);
    msg_printf("facet block %u: %d bytes\n", block, total);
    return total;
}
