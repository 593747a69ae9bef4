// Facets generated from kernel geometry: the kernel renders the source's body through the display
// pipeline with option tokens made from the facet settings, and the three callbacks of the render
// (face start, face end, one primitive at a time) weld the polygon vertices into the vertex
// store, write one face per polygon and record every edge in an edge index. After the render the
// fan links between faces follow from the index, the store's arrays are written from the weld
// chains and the facet block's box is set.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "app/app.h"
#include "entitydb/attachments.h"
#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "kernel_if/facet_inner.h"
#include "kernel_if/facet_testing.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_inner.h"
#include "kernel_if/kernel_wrappers.h"
#include "occurrence/occurrence.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// The default lengths of the options are this part of the largest extent of the body's box.
constexpr double DEFAULT_LENGTH_PART = 0.01;
// A component of a third vector not above this marks a vector the kernel left unset.
constexpr double THIRD_UNSET_LIMIT = -1e20;
// Written in place of each unset component, so the kernel's huge negative number does not reach
// the weld registry or the store.
constexpr double THIRD_UNSET = -10.0;
// The pipeline's output kind for faceting.
constexpr std::int32_t RENDER_MODE = 18;
// A fan walk around a vertex gives up after this many faces.
constexpr std::int32_t FAN_WALK_LIMIT = 100;

// Option tokens handed to the render.
constexpr std::int32_t TOKEN_SECOND = 24;
constexpr std::int32_t TOKEN_KEEP = 25;
constexpr std::int32_t TOKEN_SIDES = 26;
constexpr std::int32_t TOKEN_FIRST = 30;
constexpr std::int32_t TOKEN_FLAGS = 31;
constexpr std::int32_t TOKEN_VIEW = 32;
constexpr std::int32_t TOKEN_NORMALS = 36;
constexpr std::int32_t TOKEN_EXTRA = 45;

// Kernel answers of property 3.

// Edge record words.
constexpr std::int32_t EDGE_LOW = 0, EDGE_HIGH = 1, EDGE_KEY = 2, EDGE_SIDE_1 = 3, EDGE_SIDE_2 = 4;

// State shared by the render callbacks, which get no context of their own from the caller; this
// allows one generation at a time. Faces and uses are numbered from 0 in the order the polygons
// arrive, and both counters move on only after a polygon has been written completely.
struct GenerationState {
    persistent_object* set = nullptr;
    persistent_object* store = nullptr;
    persistent_object* registries[3] = {};
    persistent_object* last[3] = {};  // newest weld entry of each registry
    std::int32_t face_tag = 0;        // the current kernel face
    std::int32_t uses = 0;            // vertex uses written so far
    std::int32_t faces = 0;           // faces written so far
    double low[3] = {};               // the position box
    double high[3] = {};
    std::int32_t primitives = 0, vertices = 0, largest = 0, lines = 0;
    persistent_object* edges = nullptr;       // the facet-edge index
    persistent_object* bad_edges = nullptr;   // edges met by a third face
    persistent_object* face_edges = nullptr;  // the faces of bad edges
    // Counts every clash, so it can be larger than the number of records in bad_edges, which holds
    // each edge once.
    std::int32_t bad_edge_count = 0;
    // Runs parallel to the set's face_groups pairs: entry g belongs to words 2g and 2g + 1, the
    // first and the last face of the group.
    std::vector<std::int32_t> group_tags;  // the kernel face of each group
    // True only around the render call; the callbacks do nothing while it is false, so primitives
    // from other renders are left alone.
    bool active = false;
    facet_render_fn render = nullptr;  // a scripted render in place of the pipeline's
};
constinit GenerationState gen;

// ---- Edge index ---------------------------------------------------------------------------------

struct EdgeKey {
    // For an edge these are the lower position index, the higher one, and the kernel face tag or
    // 0. For a face-edge record they are the face, the lower and the higher position index.
    std::uint32_t words[3];
};

// Gives 1 when the first list is smaller and -1 when it is larger, decided by the first word that
// differs: (2, 5, 0) against (2, 7, 0) gives 1. Words are compared unsigned.
std::int32_t compare_words(const std::uint32_t* a, const std::uint32_t* b, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        if (a[i] < b[i]) return 1;
        if (a[i] > b[i]) return -1;
    }
    return 0;
}
// Only the first three words identify an edge. The two side words after them may change while the
// edge is in the index, because neither the comparison nor the hash reads them.
std::int32_t edge_key_compare(const void* key, persistent_object* member) {
    return compare_words(static_cast<const EdgeKey*>(key)->words, object_words(member), 3);
}
std::int32_t edge_compare(persistent_object* a, persistent_object* b) {
    return compare_words(object_words(a), object_words(b), 3);
}
// The shifted words overlap for larger indexes, so different edges can share a hash; the
// comparison tells them apart. For the words 1, 2, 3 the value hashed is 65536 + 512 + 3 = 66051.
std::uint32_t edge_hash_words(const std::uint32_t* w) {
    return hash_int((w[0] << 16) | ((w[1] & 0xFFFFu) << 8) | w[2]);
}
std::uint32_t edge_key_hash(const void* key) {
    return edge_hash_words(static_cast<const EdgeKey*>(key)->words);
}
std::uint32_t edge_hash(persistent_object* member) {
    return edge_hash_words(object_words(member));
}
// The face-edge records are keyed by all three of their words.
std::int32_t face_edge_key_compare(const void* key, persistent_object* member) {
    return compare_words(static_cast<const EdgeKey*>(key)->words, object_words(member), 3);
}
// The shifts keep the low 20 bits of the lower position and the low 10 bits of the higher one.
// Face 5 with positions 1 and 2 gives 5 + 4096 + 8388608 = 8392709 before hash_int.
std::uint32_t face_edge_hash_words(const std::uint32_t* w) {
    return hash_int(w[0] ^ (w[1] << 12) ^ (w[2] << 22));
}
std::uint32_t face_edge_key_hash(const void* key) {
    return face_edge_hash_words(static_cast<const EdgeKey*>(key)->words);
}
std::uint32_t face_edge_hash(persistent_object* member) {
    return face_edge_hash_words(object_words(member));
}

constexpr std::int32_t INDEX_BUCKETS = 512;

persistent_object* edge_set_create(persistent_object* owner) {
    return objset_create_custom(owner, edge_key_compare, edge_compare, edge_key_hash, edge_hash,
                                INDEX_BUCKETS);
}
// Shares edge_compare with the edge index, since both kinds of record carry their key in the first
// three words; only the hash differs.
persistent_object* face_edge_set_create(persistent_object* owner) {
    return objset_create_custom(owner, face_edge_key_compare, edge_compare, face_edge_key_hash,
                                face_edge_hash, INDEX_BUCKETS);
}

// The new record has no face on either side and is not in any set yet; the caller either inserts
// it or deletes it.
persistent_object* edge_new(const EdgeKey& key) {
    persistent_object* edge = object_create(facet_classes().edge);
    for (int i = 0; i < 3; ++i) object_word_set(edge, i, key.words[i]);
    object_word_set(edge, EDGE_SIDE_1, FACET_NO_FACE);
    object_word_set(edge, EDGE_SIDE_2, FACET_NO_FACE);
    return edge;
}

// Sorting the two positions gives both neighbours the same key, whichever way they run: 7 to 3 and
// 3 to 7 both start with 3, 7. The direction is kept apart, as the choice of the side word.
EdgeKey edge_key(std::uint32_t p, std::uint32_t q, std::uint32_t key_value) {
    return {{std::min(p, q), std::max(p, q), key_value}};
}

void face_edge_add(std::int32_t face, const EdgeKey& key) {
    const EdgeKey record = {{static_cast<std::uint32_t>(face), key.words[0], key.words[1]}};
    // A face can take part in several clashes at one edge, so a pair that is recorded already is
    // skipped.
    if (objset_find(gen.face_edges, &record) != nullptr) return;
    persistent_object* entry = object_create(facet_classes().face_edge);
    for (int i = 0; i < 3; ++i) object_word_set(entry, i, record.words[i]);
    (void)objset_insert(gen.face_edges, entry);
}

std::int32_t member_delete(persistent_object* member, void*) {
    object_delete(member);
    return 0;
}
// The members are listed in an array first, so none of them is deleted while the set is being
// walked. The array belongs to this function and is freed here; the caller's pointer is set to
// null along with the set.
void member_set_delete(persistent_object*& set) {
    if (set == nullptr) return;
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    objset_to_array(set, &count, &members);
    for (std::int32_t i = 0; i < count; ++i) (void)member_delete(members[i], nullptr);
    mem_free(members);
    object_delete(set);
    set = nullptr;
}

// ---- Welding during the generation --------------------------------------------------------------

// The entry of the vector in the array's registry: an equal one, or a new entry at the head of the
// chain whose index is one more than the newest entry's (marked indexes count by their value).
persistent_object* weld_entry_of(facet_array which, const double vector[3]) {
    persistent_object* last = gen.last[which];
    // The newest entry can be marked by the polygon in progress and then carries a negative index.
    // With -4 as the newest, the next index has to be 5; without the absolute value it would be
    // -3. An empty chain starts at 0.
    const std::int32_t index = last == nullptr ? 0 : std::abs(facet_weld_entry_index(last)) + 1;
    persistent_object* entry = facet_weld_entry_create(vector, last, index);
    // The registry is searched with an entry and not with a bare vector, so a candidate is built
    // first and deleted again when an equal one is held already. Only entries that are really
    // inserted use up an index.
    if (persistent_object* found = registry_lookup_point(entry, gen.registries[which])) {
        object_delete(entry);
        return found;
    }
    registry_insert(entry, gen.registries[which]);
    gen.last[which] = entry;
    return entry;
}

std::int32_t generation_setting(attr_key key) {
    return attr_int_get(facet_settings_object(), key);
}

// Grows a per-use array of the set to hold count words, by the generation's margin.
void uses_reserve(attr_key key, std::int32_t count) {
    const std::int32_t size = attr_array_count(gen.set, key);
    // For example, 100 words with 103 needed and a margin of 50 grow to 153. The words past the
    // last use are cut off after the render.
    if (size >= count) return;
    (void)attr_array_resize(
        gen.set, key,
        size + (count - size) + generation_setting(facet_settings_fields().generation_limit));
}

// ---- Callbacks ----------------------------------------------------------------------------------

std::int32_t face_start(std::int32_t, std::int32_t, display_pass_state* state) {
    // Opens the group of a kernel face. Every face gets an entity slot and a pair in face_groups,
    // so slots, pairs and group_tags keep the same order.
    if (state->segment_type != FACET_SEGMENT_FACE || !gen.active) return 0;
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t face_tag = state->tags[0];
    std::uint32_t entity = 0;
    (void)entity_of_kernel_tag(&face_tag, &entity);
    const std::int32_t addresses = attr_array_count(gen.set, s.attachment_addresses);
    // When the set had addresses, facet_entity_via_kernel has cut the array to one element, so
    // appending puts the entity of group g at index g + 1. Otherwise it goes to the settings'
    // generation list, at index g. An entity of 0 still takes its slot, but nothing is attached
    // for it.
    if (addresses > 0) {
        facet_int_set(gen.set, s.attachment_addresses, addresses,
                      static_cast<std::int32_t>(entity));
        if (entity != 0) attachment_add(object_handle_peek(gen.set), entity);
    } else {
        persistent_object* settings = facet_settings_object();
        const attr_key list = facet_settings_fields().generation_list;
        facet_int_set(settings, list, attr_array_count(settings, list),
                      static_cast<std::int32_t>(entity));
    }
    const std::int32_t groups = static_cast<std::int32_t>(gen.group_tags.size());
    // The pair starts as the next face number and -1, and face_end fills in the last face. Group 2
    // opening at face 14 writes 14 and -1 to words 4 and 5; after three polygons word 5 becomes
    // 16.
    facet_int_set(gen.set, s.face_groups, 2 * groups, gen.faces);
    facet_int_set(gen.set, s.face_groups, 2 * groups + 1, -1);
    gen.group_tags.push_back(face_tag);
    gen.face_tag = face_tag;
    return 0;
}

std::int32_t face_end(std::int32_t, std::int32_t, display_pass_state* state) {
    if (state->segment_type != FACET_SEGMENT_FACE || !gen.active || gen.group_tags.empty()) return 0;
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t groups = static_cast<std::int32_t>(gen.group_tags.size());
    // A kernel face without any written polygon ends up with its last face one below its first,
    // for example 14 and 13. No face number falls in such a range, so the binary searches over the
    // groups pass over it.
    facet_int_set(gen.set, s.face_groups, 2 * (groups - 1) + 1, gen.faces - 1);
    attr_int_set(gen.set, s.group_count, groups);
    return 0;
}

// Records the face's edges in the edge index (n uses from the offset of the per-use arrays).
void edges_record(std::int32_t face, std::int32_t face_tag, std::int32_t start, std::int32_t n) {
    const attr_key positions = facet_set_fields().use_positions;
    for (std::int32_t j = 0; j < n; ++j) {
        // Edge j runs from use j to the next one, and the last returns to the first: positions 4,
        // 9, 2 give 4-9, 9-2 and 2-4. The mark bit is taken off before indexes are compared.
        const std::uint32_t p = facet_word(gen.set, positions, start + j) & FACET_INDEX_MASK;
        const std::uint32_t w = facet_word(gen.set, positions, start + (j + 1) % n);
        const std::uint32_t q = w & FACET_INDEX_MASK;
        if (p == q) {
            msg_printf("facets: face %d runs from position %u to itself\n", face, p);
            report_error(__FILE__, __LINE__, "an edge of face %d runs from %u to itself", face, p);
        }
        // The mark on the use where the edge ends decides the key. A marked edge gets 0 and can be
        // shared by faces of different kernel faces; an unmarked one carries its kernel face tag
        // and matches only inside that face. fan_links_build must form its keys in the same way.
        const EdgeKey key =
            edge_key(p, q, (w & FACET_MARK_BIT) != 0 ? 0u : static_cast<std::uint32_t>(face_tag));
        persistent_object* edge = edge_new(key);
        // The insertion answers null when the new record went in, and otherwise the equal record
        // already there, in which case the new one is not needed and is deleted below.
        persistent_object* held = objset_insert(gen.edges, edge);
        // Neighbouring faces of the same orientation run along their common edge in opposite
        // directions and so take different sides. Face 10 going 3 to 7 takes side 1, and face 11
        // going 7 to 3 takes side 2.
        const std::int32_t side = p < q ? EDGE_SIDE_1 : EDGE_SIDE_2;
        if (held == nullptr) {
            object_word_set(edge, side, static_cast<std::uint32_t>(face));
            continue;
        }
        object_delete(edge);
        const auto there = static_cast<std::int32_t>(object_word(held, side));
        if (there == FACET_NO_FACE) {
            object_word_set(held, side, static_cast<std::uint32_t>(face));
            continue;
        }
        // The side is taken already, so a further face runs the same way along this edge. Both
        // faces are noted and the edge is listed as bad once; the side word in the index stays as
        // it is until bad_edge_reset clears it.
        face_edge_add(face, key);
        face_edge_add(there, key);
        if (objset_find(gen.bad_edges, &key) == nullptr) {
            persistent_object* bad = edge_new(key);
            object_word_set(bad, side, static_cast<std::uint32_t>(face));
            (void)objset_insert(gen.bad_edges, bad);
        }
        ++gen.bad_edge_count;
        msg_printf("facets: edge %u-%u of kernel face %d\n", key.words[0], key.words[1], face_tag);
        msg_printf("facets: face %d meets face %d already there\n", face, there);
        msg_printf("facets: the edge is left open\n");
    }
}

// Writes one polygon as a face. Each vertex is welded to a position and a normal index, and to a
// third index if the kind carries one; vertices repeated within the polygon are left out. A
// polygon with fewer than three different vertices is not written as a face.
void polygon_put(const display_pass_state* state) {
    const facet_set_keys& s = facet_set_fields();
    const std::int32_t kind = state->descriptor_count > 1 ? state->descriptors[1] : 0;
    if (state->descriptor_count > 2 && state->descriptors[2] >= 2)
        report_error(__FILE__, __LINE__, "a polygon of %d elements", state->descriptors[2]);
    if (kind == FACET_RECORD_POSITIONS) return;
    if (kind != FACET_RECORD_NORMALS && kind != FACET_RECORD_PARAMETERS)
        report_error(__FILE__, __LINE__, "a polygon of kind %d", kind);
    // The geometry holds all positions, then all normals, then the thirds if there are any, and
    // its count is in vectors. With 12 vectors of the kind with thirds n is 4; the normal of
    // vertex 1 starts at double 15 and its third at double 27.
    const std::int32_t per_vertex = kind == FACET_RECORD_PARAMETERS ? 3 : 2;
    const std::int32_t n = state->geometry_count / per_vertex;
    if (state->tag_count != n + 1)
        msg_printf("facets: a polygon of %d vertices has %d tags\n", n, state->tag_count);
    // Edges are recorded under the polygon's own tag, while the fan links look them up under the
    // tag of the group. The two have to agree for unmarked edges to be found again.
    if (state->tags[0] != gen.face_tag)
        msg_printf("facets: a polygon of kernel face %d inside face %d\n", state->tags[0],
                   gen.face_tag);
    ++gen.primitives;
    const bool thirds = kind == FACET_RECORD_PARAMETERS;
    // Room for the full polygon is made before any vertex is written, as if none were repeated.
    for (const attr_key key : {s.use_positions, s.use_normals}) uses_reserve(key, gen.uses + n);
    if (thirds) uses_reserve(s.use_thirds, gen.uses + n);
    if (attr_array_count(gen.set, s.face_ends) < gen.faces + 1)
        (void)attr_array_resize(gen.set, s.face_ends,
                                attr_array_count(gen.set, s.face_ends) +
                                    generation_setting(facet_settings_fields().generation_limit));

    std::vector<persistent_object*> marked;
    // Used positions are marked by making the index of their weld entry negative. Index 0 has no
    // negative form, so its use is kept in this flag.
    bool zero_used = false;
    std::int32_t repeats = 0;
    auto unmark = [&] {
        for (persistent_object* entry : marked)
            facet_weld_entry_index_set(entry, std::abs(facet_weld_entry_index(entry)));
    };
    for (std::int32_t i = 0; i < n; ++i) {
        const double* position = state->geometry + 3 * i;
        persistent_object* entry = weld_entry_of(FACET_POSITIONS, position);
        const std::int32_t index = facet_weld_entry_index(entry);
        // A negative index means that this polygon has used the position already. Dropping the
        // repeat keeps a face from having an edge between equal positions.
        if (index < 0 || (index == 0 && zero_used)) {
            ++repeats;
            // Too few vertices are left for a face. The marks are taken back, and as gen.uses has
            // not moved, the next polygon writes over the uses stored so far.
            if (n - repeats < 3) {
                unmark();
                return;
            }
            continue;
        }
        // Tag 0 is the kernel face, so the flag of vertex i is at i + 1. It ends up as the mark
        // bit of the use, which edges_record reads for the edge that ends there.
        const bool flagged = state->tag_count > i + 1 && state->tags[i + 1] != 0;
        std::uint32_t word = static_cast<std::uint32_t>(index);
        if (flagged) word |= FACET_MARK_BIT;
        if (n - repeats == 3) word |= FACET_CORNER_STATE_BITS;
        // Subtracting the repeats closes the gaps: with 20 uses before the polygon and one repeat,
        // vertex 3 goes to use 22.
        const std::int32_t at = gen.uses + i - repeats;
        facet_word_set(gen.set, s.use_positions, at, word);
        for (int k = 0; k < 3; ++k) {
            // The box grows by the position as delivered, not by the point of the weld entry it
            // was matched to.
            gen.low[k] = std::min(gen.low[k], position[k]);
            gen.high[k] = std::max(gen.high[k], position[k]);
        }
        if (index == 0) zero_used = true;
        facet_weld_entry_index_set(entry, -index);
        marked.push_back(entry);
        // Normals are welded in a registry of their own and are not marked, so several vertices of
        // a polygon can share one and the index can be stored directly.
        persistent_object* normal = weld_entry_of(FACET_NORMALS, state->geometry + 3 * (n + i));
        facet_int_set(gen.set, s.use_normals, at, facet_weld_entry_index(normal));
        if (thirds) {
            double third[3];
            bool unset = false;
            for (int k = 0; k < 3; ++k) {
                third[k] = state->geometry[3 * (2 * n + i) + k];
                if (third[k] <= THIRD_UNSET_LIMIT) {
                    third[k] = THIRD_UNSET;
                    unset = true;
                }
            }
            if (unset) msg_printf("facets: an unset third vector at use %d\n", at);
            persistent_object* entry3 = weld_entry_of(FACET_THIRDS, third);
            facet_int_set(gen.set, s.use_thirds, at, facet_weld_entry_index(entry3));
        }
    }
    // The marks hold for a single polygon. Left in place, they would make the next polygon that
    // touches these positions take them for repeats.
    unmark();
    const std::int32_t written = n - repeats;
    const std::int32_t face = gen.faces;
    // The stored value is the end of the face's uses, one past the last: a triangle followed by a
    // quad gives 3 and 7. A face therefore starts where the one before it ends.
    facet_int_set(gen.set, s.face_ends, face, gen.uses + written);
    attr_int_set(gen.set, s.face_count, face + 1);
    gen.largest = std::max(gen.largest, written);
    gen.vertices += written;
    // Edges are read back from the uses just written, so the start passed here must be the old
    // value of gen.uses, before it moves on.
    edges_record(face, state->tags[0], gen.uses, written);
    gen.uses += written;
    gen.faces = face + 1;
}

std::int32_t primitive(std::int32_t, std::int32_t, display_pass_state* state) {
    if (!gen.active) return 0;
    // Only polygons produce facet data. A failed face gives a warning and the render goes on,
    // lines are checked for their kind and counted, and any other code is reported as an error.
    switch (state->segment_type) {
        case FACET_SEGMENT_POLYGON:
            polygon_put(state);
            return 0;
        case FACET_SEGMENT_FAILED_FACE:
            report_warning(__FILE__, __LINE__, "the kernel facets face %d only in part (%d)",
                           state->tag_count > 0 ? state->tags[0] : 0, state->segment_type);
            return 0;
        case FACET_SEGMENT_LINES: {
            const std::int32_t kind = state->descriptor_count > 1 ? state->descriptors[1] : 0;
            if (kind != FACET_LINE_OPEN_EDGE && kind != FACET_LINE_CLOSED_EDGE)
                report_error(__FILE__, __LINE__, "lines of kind %d", kind);
            ++gen.lines;
            return 0;
        }
        default:
            report_error(__FILE__, __LINE__, "a kernel primitive of code %d", state->segment_type);
    }
}

// The display side hands the kernel's attribute items to the interrupt hook: a face faceted only
// in part is warned of.
std::int32_t attribute_item(std::int32_t, std::int32_t, display_pass_state* state) {
    if (gen.active && state->segment_type == FACET_SEGMENT_WARNING)
        report_warning(__FILE__, __LINE__, "the kernel facets face %d only in part (%d)",
                       state->tag_count > 0 ? state->tags[0] : 0, state->segment_type);
    return 0;
}

constexpr display_callback_record CALLBACKS = {{face_start, face_end, primitive, attribute_item},
                                               {1, 1, 1, 0}};

// ---- Fan links ----------------------------------------------------------------------------------

std::int32_t bad_edge_reset(persistent_object* bad, void*) {
    const EdgeKey key = {
        {object_word(bad, EDGE_LOW), object_word(bad, EDGE_HIGH), object_word(bad, EDGE_KEY)}};
    persistent_object* edge = objset_find(gen.edges, &key);
    if (edge == nullptr)
        report_error(__FILE__, __LINE__, "bad edge %u-%u is missing from the index", key.words[0],
                     key.words[1]);
    // Both sides are cleared, so every face that meets at this edge finds it open. Otherwise the
    // first faces would link to each other while a further face linked to them without a link
    // back.
    object_word_set(edge, EDGE_SIDE_1, FACET_NO_FACE);
    object_word_set(edge, EDGE_SIDE_2, FACET_NO_FACE);
    return 0;
}

// The kernel face of the group that holds the face.
std::int32_t group_tag_of(std::int32_t face) {
    // Binary search over inclusive ranges, which ascend because faces are numbered as the groups
    // arrive. With the ranges 0 to 3 and 4 to 9, face 5 lies above the first and is found in the
    // second. The answer is 0 when no group holds the face.
    const attr_key groups = facet_set_fields().face_groups;
    std::int32_t low = 0, high = static_cast<std::int32_t>(gen.group_tags.size()) - 1;
    while (low <= high) {
        const std::int32_t mid = (low + high) / 2;
        if (face < facet_int(gen.set, groups, 2 * mid)) {
            high = mid - 1;
        } else if (face > facet_int(gen.set, groups, 2 * mid + 1)) {
            low = mid + 1;
        } else {
            return gen.group_tags[static_cast<std::size_t>(mid)];
        }
    }
    return 0;
}

void fan_links_build() {
    // Works in two passes. The first links each use to the face across the edge that starts there.
    // The second handles uses whose edge is open: it walks the faces around the vertex and stores
    // the last one it reaches. The edge index and group_tags must still exist, so this runs before
    // the generation's state is ended.
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = gen.set;
    const std::int32_t uses = gen.uses;
    // For each use, the face across the edge that arrives there, whereas use_links holds the face
    // across the edge that leaves. The second pass needs the arriving side to step from face to
    // face around a vertex.
    std::vector<std::int32_t> around(static_cast<std::size_t>(uses), FACET_NO_FACE);
    (void)attr_array_resize(set, s.use_links, uses);
    for (std::int32_t u = 0; u < uses; ++u) facet_int_set(set, s.use_links, u, 0);
    // Bad edges have to be opened before the first pass reads the index.
    if (gen.bad_edge_count > 0) objset_for_each(gen.bad_edges, bad_edge_reset, nullptr);
    bool open = false;
    for (std::int32_t f = 0; f < gen.faces; ++f) {
        const facet_extent e = facet_face_extent(set, f);
        const auto tag = static_cast<std::uint32_t>(group_tag_of(f));
        for (std::int32_t i = 0; i < e.count; ++i) {
            const std::int32_t u = e.start + i, v = e.start + (i + 1) % e.count;
            const std::uint32_t p = facet_word(set, s.use_positions, u) & FACET_INDEX_MASK;
            const std::uint32_t w = facet_word(set, s.use_positions, v);
            const std::uint32_t q = w & FACET_INDEX_MASK;
            const EdgeKey key = edge_key(p, q, (w & FACET_MARK_BIT) != 0 ? 0u : tag);
            persistent_object* edge = objset_find(gen.edges, &key);
            if (edge == nullptr)
                report_error(__FILE__, __LINE__, "edge %u-%u of face %d is missing from the index",
                             p, q, f);
            // This face sits on the side given by its direction, as in edges_record, so the
            // neighbour is on the opposite one.
            const auto other =
                static_cast<std::int32_t>(object_word(edge, p < q ? EDGE_SIDE_2 : EDGE_SIDE_1));
            facet_int_set(set, s.use_links, u, other);
            around[static_cast<std::size_t>(v)] = other;
            if (other == FACET_NO_FACE ||
                static_cast<std::int32_t>(object_word(edge, p < q ? EDGE_SIDE_1 : EDGE_SIDE_2)) ==
                    FACET_NO_FACE)
                open = true;
        }
    }
    // Without an open edge every use has a neighbour already, and the second pass would find
    // nothing to do.
    if (!open) return;
    for (std::int32_t f = 0; f < gen.faces; ++f) {
        const facet_extent e = facet_face_extent(set, f);
        for (std::int32_t u = e.start; u < e.start + e.count; ++u) {
            if (facet_int(set, s.use_links, u) != FACET_NO_FACE) continue;
            const std::uint32_t vertex = facet_word(set, s.use_positions, u) & FACET_INDEX_MASK;
            // If the arriving edge is open too, the walk takes no step and the face becomes its
            // own end of the fan.
            std::int32_t last = f;
            std::int32_t next = around[static_cast<std::size_t>(u)];
            std::int32_t steps = 0;
            // Each step crosses the edge arriving at the vertex in the current face, until that
            // edge is open. If face 5 leads to 6, 6 to 8, and 8 is open there, the link is 8 with
            // the mark bit. The limit stops a ring that does not end.
            for (; steps < FAN_WALK_LIMIT && next != FACET_NO_FACE; ++steps) {
                last = next;
                const facet_extent g = facet_face_extent(set, next);
                std::int32_t at = -1;
                // polygon_put drops repeated positions, so a face has at most one use of the
                // vertex and the first match is the right one.
                for (std::int32_t j = g.start; j < g.start + g.count && at < 0; ++j)
                    if ((facet_word(set, s.use_positions, j) & FACET_INDEX_MASK) == vertex) at = j;
                if (at < 0)
                    report_error(__FILE__, __LINE__, "vertex %u is missing from face %d", vertex,
                                 next);
                next = around[static_cast<std::size_t>(at)];
            }
            // The walk stopped at the limit, so no end is known and the link stays at
            // FACET_NO_FACE.
            if (next != FACET_NO_FACE) {
                report_warning(__FILE__, __LINE__, "the faces around vertex %u do not end", vertex);
                continue;
            }
            // The mark bit tells the end of a fan from a direct neighbour across the edge. Readers
            // have to take it off before they use the word as a face number.
            facet_word_set(set, s.use_links, u, static_cast<std::uint32_t>(last) | FACET_MARK_BIT);
        }
    }
}

// ---- Options ------------------------------------------------------------------------------------

struct TokenList {
    // The three vectors run in parallel, one element per token. The values are kept next to the
    // kernel lists so that trace_tokens can print them after a failed render.
    std::vector<std::int32_t> tokens;
    std::vector<std::int32_t> lists;  // 0: no values
    std::vector<std::vector<double>> values;
};

void token_add(TokenList& t, std::int32_t token, std::vector<double> values = {}) {
    t.tokens.push_back(token);
    t.values.push_back(values);
    std::int32_t list = 0;
    // A token without values gets list 0 and no kernel list is created. A created list is not
    // released here; the caller takes its tag over into a holder.
    if (!values.empty()) {
        kernel_list_create_checked(KERNEL_LIST_REALS, &list);
        kernel_list_reals_add_checked(list, 0, static_cast<std::int32_t>(values.size()),
                                      values.data());
    }
    t.lists.push_back(list);
}

// Relies on the number of values that options_build gives each token: three for the second limit,
// two for the first, and at least one for the sides. Tokens without a case of their own are
// printed by number alone.
void trace_tokens(const TokenList& t) {
    for (std::size_t i = 0; i < t.tokens.size(); ++i) {
        const std::vector<double>& v = t.values[i];
        switch (t.tokens[i]) {
            case TOKEN_SECOND:
                msg_printf("facets: second limit %g span %g value %g\n", v[0], v[1], v[2]);
                break;
            case TOKEN_FIRST:
                msg_printf("facets: first limit %g value %g\n", v[0], v[1]);
                break;
            case TOKEN_KEEP:
                msg_printf("facets: keep\n");
                break;
            case TOKEN_FLAGS:
                msg_printf("facets: edge flags\n");
                break;
            case TOKEN_SIDES:
                msg_printf("facets: side limit %g\n", v[0]);
                break;
            default:
                msg_printf("facets: token %d\n", t.tokens[i]);
        }
    }
}

// The source's kind word: 2 a solid, 8 a sheet, 4 a face; any other answer stops with 999.
std::int32_t source_kind(std::int32_t kernel_tag) {
    std::int32_t record[3] = {}, count = 0;
    kernel_entity_property_checked(kernel_tag, 3, record, &count);
    if (record[0] != KERNEL_TOPOLOGY)
        report_error_code(__FILE__, __LINE__, FACET_KERNEL_ANSWER,
                          "kernel entity %d answers %d for its class", kernel_tag, record[0]);
    // A face is answered before the body type is asked for, since that question applies to bodies
    // only.
    if (record[1] == KERNEL_FACE) return 4;
    if (record[1] != KERNEL_BODY)
        report_error_code(__FILE__, __LINE__, FACET_KERNEL_ANSWER,
                          "kernel entity %d is of class %d", kernel_tag, record[1]);
    std::int32_t type = 0;
    kernel_body_type_checked(kernel_tag, &type);
    if (type == KERNEL_SOLID) return 2;
    if (type == KERNEL_SHEET) return 8;
    report_error_code(__FILE__, __LINE__, FACET_KERNEL_ANSWER, "kernel body %d is of type %d",
                      kernel_tag, type);
}

// Builds the option tokens from the settings and writes the values used into the facet set and
// its entity.
void options_build(TokenList& t, double default_length, persistent_object* entity) {
    const facet_settings_keys& k = facet_settings_fields();
    const facet_set_keys& s = facet_set_fields();
    persistent_object* settings = facet_settings_object();
    const bool first_on = attr_int_get(settings, k.first_limit_on) != 0;
    const bool second_on = attr_int_get(settings, k.second_limit_on) != 0;
    const bool third_on = attr_int_get(settings, k.third_limit_on) != 0;
    const bool keep = attr_int_get(settings, k.keep_flag) != 0;
    const bool extra = attr_int_get(settings, k.extra_flag) != 0;
    // A limit that is switched off is still sent, with the default length and neutral values, so
    // the render gets both length tokens either way.
    const double first[2] = {
        first_on ? facet_double(settings, k.first_limit_length) : default_length,
        first_on ? facet_double(settings, k.first_limit_value) : 0.0};
    const double second[3] = {
        second_on ? facet_double(settings, k.second_limit_length) : default_length,
        second_on ? facet_double(settings, k.second_limit_span) : 1000.0,
        second_on ? facet_double(settings, k.second_limit_value) : 0.0};
    const std::int32_t side_limit = attr_int_get(settings, k.side_limit);
    const double third = third_on ? facet_double(settings, k.third_limit_value) : 0.0;
    token_add(t, TOKEN_FLAGS);
    if (keep) token_add(t, TOKEN_KEEP);
    token_add(t, TOKEN_FIRST, {first[0], first[1]});
    token_add(t, TOKEN_SECOND, {second[0], second[1], second[2]});
    token_add(t, TOKEN_SIDES, {static_cast<double>(side_limit), third});
    token_add(t, TOKEN_NORMALS);
    token_add(t, TOKEN_VIEW);
    if (extra) token_add(t, TOKEN_EXTRA);

    // The stored order differs from the token's: the second limit's value comes before its span
    // here, while the token carries length, span, value. Code that reads the options back has to
    // follow this order.
    const double used[6] = {first[0], first[1], second[0], second[2], second[1], third};
    attr_doubles_set(gen.set, s.options, 0, 6, used);
    attr_int_set(gen.set, s.set_side_limit, side_limit);
    attr_int_set(gen.set, s.set_keep_flag, keep ? 1 : 0);
    attr_int_set(gen.set, s.set_extra_flag, extra ? 1 : 0);
    if (entity == nullptr) return;
    const facet_entity_keys& e = facet_entity_fields();
    std::int32_t words[12];
    // Six doubles of 8 bytes fill exactly twelve 32-bit words. The entity keeps their bits, not
    // converted numbers, and facet_set_copy_placed copies the words unchanged.
    std::memcpy(words, used, sizeof words);
    for (std::int32_t i = 0; i < 12; ++i) {
        const std::int32_t word = words[i];
        attr_array_set(entity, e.entity_data_words, i, 1, &word);
    }
    attr_int_set(entity, e.entity_flag_a, extra ? 1 : 0);
    attr_int_set(entity, e.entity_flag_b, keep ? 1 : 0);
}

// Writes the weld chain of an array into the store: its length is the array's count.
void chain_write(facet_array which) {
    // The first walk finds the highest index and the second writes each point at its own index, so
    // the chain can be read from the newest entry backwards. Indexes 2, 1, 0 give a count of 3,
    // and an empty chain gives 0.
    std::int32_t count = 0;
    for (persistent_object* at = gen.last[which]; at != nullptr; at = facet_weld_entry_previous(at))
        count = std::max(count, std::abs(facet_weld_entry_index(at)) + 1);
    facet_vectors_resize(gen.store, which, count);
    for (persistent_object* at = gen.last[which]; at != nullptr;
         at = facet_weld_entry_previous(at)) {
        double point[3];
        facet_weld_entry_point(at, point);
        facet_vector_set(gen.store, which, std::abs(facet_weld_entry_index(at)), point);
    }
    attr_int_set(gen.store, facet_store_fields().count[which], count);
}

// Ends a generation's state: the registries, the index sets and the module's lists go, also when
// an error passes through the generation.
class GenerationEnd {
public:
    GenerationEnd() = default;
    // The registries go before the index sets, and each object is checked first because it may
    // already have been deleted when an error ends the generation. Emptying the generation list
    // means that facet_face_entity afterwards relies on the set's addresses. The render function
    // in gen is kept.
    ~GenerationEnd() {
        gen.active = false;
        for (int i = 0; i < 3; ++i)
            if (gen.store != nullptr && object_is_valid(gen.store))
                facet_registry_free(gen.store, static_cast<facet_array>(i));
        for (persistent_object** set : {&gen.face_edges, &gen.bad_edges, &gen.edges})
            if (*set != nullptr && object_is_valid(*set)) member_set_delete(*set);
        gen.group_tags.clear();
        persistent_object* settings = facet_settings_object();
        (void)attr_array_resize(settings, facet_settings_fields().generation_list, 0);
    }
    GenerationEnd(const GenerationEnd&) = delete;
    GenerationEnd& operator=(const GenerationEnd&) = delete;
};

}  // namespace

// ---- The generation -----------------------------------------------------------------------------

void facet_entity_via_kernel(entity_tag source, entity_tag store_tag, entity_tag set_tag) {
    // Facets the source into an existing set and store. The old faces and attachments are cleared,
    // the render fills the uses and the edge index through the callbacks, and afterwards the
    // arrays are cut to size, the weld chains are written and the links are built. A failed render
    // is logged with its options and the error is raised again.
    const facet_set_keys& s = facet_set_fields();
    const facet_store_keys& k = facet_store_fields();
    persistent_object* set = store_handle_object(set_tag);
    persistent_object* store = store_handle_object(store_tag);
    persistent_object* entity = store_handle_object(attr_handle_get(set, s.set_entity));

    std::int32_t kernel_tag = 0;
    entity_first_data_word(&source, &kernel_tag);
    // The kind first: geometry without a body (an unbounded surface) has no box to ask for.
    const std::int32_t kind = source_kind(kernel_tag);
    double box[6] = {};
    kernel_entity_box_checked(kernel_tag, box);
    attr_int_set(set, s.set_changed, kind);
    if (entity != nullptr) attr_int_set(entity, facet_entity_fields().side_mode, kind);
    // A box of 200 by 50 by 30 gives a default length of 2. The kernel's box lists the three low
    // values first and then the three high ones.
    const double default_length =
        std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}) * DEFAULT_LENGTH_PART;

    // The replacement is read before gen is reset and put back afterwards, so it stays in force
    // for later generations.
    const facet_render_fn render =
        gen.render != nullptr ? gen.render : kernel_render_with_callbacks;
    gen = {};
    gen.render = render == kernel_render_with_callbacks ? nullptr : render;
    gen.set = set;
    gen.store = store;
    // Constructed once the set and the store are in gen, because its destructor needs the store to
    // free the registries. From here on every way out of the function ends the generation's state.
    const GenerationEnd end;
    TokenList tokens;
    // One holder per token, so there must not be more than 16; options_build adds at most eight.
    std::vector<kernel_object_holder> holders(16);
    options_build(tokens, default_length, entity);
    for (std::size_t i = 0; i < tokens.lists.size(); ++i) holders[i].tag = tokens.lists[i];
    kernel_object_holder tag_list;
    kernel_list_create_checked(KERNEL_LIST_TAGS, &tag_list.tag);
    kernel_list_tags_add_checked(tag_list.tag, 0, 1, &kernel_tag);

    constexpr double far = std::numeric_limits<double>::infinity();
    // The box starts inside out, so the first vertex sets both the low and the high values.
    for (int i = 0; i < 3; ++i) {
        gen.low[i] = far;
        gen.high[i] = -far;
    }
    double weld_length = 0, unused = 0;
    const double none = 0;
    kernel_wrapper_181(1, &none, &weld_length);
    kernel_wrapper_181(2, &none, &unused);
    facet_double_set(facet_settings_object(), facet_settings_fields().position_weld_tolerance,
                     weld_length);
    facet_double_set(store, k.weld_tolerance[FACET_POSITIONS], weld_length);
    for (int i = 0; i < 3; ++i) {
        const auto which = static_cast<facet_array>(i);
        // Any earlier registry is dropped and a new one is made. The newest entry is read from the
        // store only after that; if there is one, new vertices continue its numbering instead of
        // starting at 0.
        facet_registry_free(store, which);
        gen.registries[i] = facet_registry_get(store, which);
        gen.last[i] = attr_object_get(store, k.last[i]);
    }

    const std::uint32_t set_handle = object_handle_peek(set);
    const std::int32_t addresses = attr_array_count(set, s.attachment_addresses);
    // Attachments of the previous faces are removed while their addresses can still be read; an
    // address of 0 had none.
    for (std::int32_t i = 0; i < addresses; ++i) {
        const std::uint32_t address = facet_word(set, s.attachment_addresses, i);
        if (address != 0) attachment_remove(set_handle, address);
    }
    // The first element is kept, and its presence tells face_start to record entities in this
    // array. An array that was empty stays empty, and the generation list is used instead.
    if (addresses > 0) (void)attr_array_resize(set, s.attachment_addresses, 1);
    attr_int_set(set, s.face_count, 0);
    attr_int_set(set, s.group_count, 0);
    (void)attr_array_resize(set, s.face_groups, 0);
    (void)attr_array_resize(facet_settings_object(), facet_settings_fields().generation_list, 0);
    gen.edges = edge_set_create(set);
    gen.bad_edges = edge_set_create(set);
    gen.face_edges = face_edge_set_create(set);

    kernel_object_holder transform;
    // An occurrence is rendered with its placement; for any other source the holder's tag is
    // passed on as it was constructed.
    if (is_proxy_handle(source)) kernel_transform_of_placement(source, 0, &transform.tag);

    gen.active = true;
    // The guard turns an error raised during the render into false, so the flag can be cleared and
    // the options logged before the error is passed on.
    const bool rendered = guard_jump([&] {
        const std::int32_t code =
            render(&CALLBACKS, RENDER_MODE, 0, static_cast<std::int32_t>(tokens.tokens.size()),
                   tokens.tokens.data(), tokens.lists.data(), transform.tag, tag_list.tag, 0);
        (void)kernel_ignore_errors(KERNEL_OUTPUT_STOPPED);
        kernel_error_dispatch(code);
    });
    gen.active = false;
    if (!rendered) {
        msg_printf("facets: the kernel could not facet entity %u (kernel entity %d)\n", source,
                   kernel_tag);
        trace_tokens(tokens);
        error_reraise();
    }

    const entity_tag block = attr_handle_get(store, k.store_block);
    // The block's box is ordered low, high for each axis in turn, unlike the kernel's box above.
    const double block_box[6] = {gen.low[0],  gen.high[0], gen.low[1],
                                 gen.high[1], gen.low[2],  gen.high[2]};
    entity_box_set(block_box, block);
    (void)attr_array_resize(set, s.face_ends, gen.faces);
    (void)attr_array_resize(set, s.use_positions, gen.uses);
    (void)attr_array_resize(set, s.use_normals, gen.uses);
    // The thirds are cut to the number of uses only when the extra option asked for them;
    // options_build has stored that flag in the set.
    if (attr_int_get(set, s.set_extra_flag) != 0)
        (void)attr_array_resize(set, s.use_thirds, gen.uses);
    // The weld chains have to be written now, because the registries are freed when the function
    // is left.
    for (int i = 0; i < 3; ++i) chain_write(static_cast<facet_array>(i));
    fan_links_build();
    if (entity != nullptr) attr_int_set(entity, facet_entity_fields().source_marked, 0);
    facet_query_cache_clear();
}

// Finds the group whose range holds the face and returns the entity recorded for it. The answer is
// 0 when no entities are recorded, when no group holds the face, or when the kernel face had no
// entity.
entity_tag facet_face_entity(entity_tag facet_set_entity, std::int32_t face) {
    const facet_set_keys& s = facet_set_fields();
    persistent_object* set = facet_set_of(facet_set_entity);
    persistent_object* settings = facet_settings_object();
    const attr_key list = facet_settings_fields().generation_list;
    const bool in_list = attr_array_count(settings, list) > 0;
    const bool in_addresses = attr_array_count(set, s.attachment_addresses) > 0;
    if (!in_list && !in_addresses) return 0;
    // The count comes from the set and not from the generation's state, so the search also works
    // later. During a render face_end updates it, so a group that is still open is not found.
    const std::int32_t groups = attr_int_get(set, s.group_count);
    std::int32_t low = 0, high = groups - 1;
    while (low <= high) {
        const std::int32_t mid = (low + high) / 2;
        if (face < facet_int(set, s.face_groups, 2 * mid)) {
            high = mid - 1;
        } else if (face > facet_int(set, s.face_groups, 2 * mid + 1)) {
            low = mid + 1;
        } else {
            // Both places are indexed by group, but the addresses are shifted by one because their
            // first element belongs to no group: group 1 is at 1 in the list and at 2 in the
            // addresses.
            entity_tag entity =
                in_list ? static_cast<entity_tag>(facet_int(settings, list, mid))
                        : static_cast<entity_tag>(facet_int(set, s.attachment_addresses, mid + 1));
            // An occurrence is replaced by the entity it stands for, so callers get the underlying
            // one.
            if (entity != 0 && is_proxy_handle(entity)) entity = proxy_target(entity);
            return entity;
        }
    }
    return 0;
}

// Passing null brings back the kernel's own render. A replacement gets the same callbacks and
// tokens and stays set until the next call.
void facet_render_replace(facet_render_fn render) {
    gen.render = render;
}
