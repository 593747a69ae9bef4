// The graphic definition table, sorted by name, with the reader of a definition's library record,
// the loader of its facet block from a facet file of its own, the accessors that picking, the
// display pipeline and the model files use, and the reference counts that let the definitions of
// a closed model go.
//
// Library record (native byte order, read from the unit's current position):
//   int32 L1, L1 bytes        first wireframe stream (none when L1 <= 0)
//   int32 L2, L2 bytes        second wireframe stream
//   int16 n, n x 24 bytes     points (three doubles), only in files of label version above 10
//   int32                     not kept
//   9 doubles frame, 3 doubles origin, 6 doubles extent, int16 tail word
// Facet file: int16 (not kept), int32 group count (0: no facets), 16 x int16 header words,
// int32 L, L bytes of facet data.
// Every length is checked against the bytes the file still holds before a block is allocated, so
// a damaged file costs at most its own size in memory and nothing past its end is read.
#include "graphics/text_views/graphic_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "access/accessors.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_service.h"
#include "graphics/text_views/text_views.h"

namespace {

// The seventeenth definition finds the table full and takes it from 16 to 32 entries.
constexpr std::int32_t TABLE_STEP = 16;     // entries the table starts with and grows by
constexpr std::int32_t READ_PIECE = 32760;  // bytes per block read
constexpr std::int32_t POINT_BYTES = 24;    // one point: three doubles
constexpr std::int32_t ACCESS_READ = 1;     // file_unit_open: an existing file, read only
constexpr std::int32_t INFO_SIZE = 6;       // file_unit_get_info: the file's size
constexpr std::int32_t INFO_VERSION = 14;   // the label's version
constexpr const char* FACET_EXTENSION = ".fct";

// The module's whole state, in one instance. The entries below count stay sorted by key between
// calls, because lookup is a binary search, and each of them owns its four heap blocks.
struct DefinitionState {
    graphic_definition* entries = nullptr;  // heap array, sorted by key
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    // Cleared at the start of each library record. After that only failures are written to it, so
    // a later success cannot hide one; of several failures the last one stays.
    std::int32_t read_status = 0;      // library_read_status
    std::int32_t notices_enabled = 0;  // from the setting, at table creation
    // Set when a definition is marked and kept until the notice routine answers with a nonzero
    // value.
    std::int32_t marked_since_notice = 0;
    definition_notice_fn notice = nullptr;
    // Together with the words below this is working storage for the latest facet header,
    // overwritten by the next one; the lasting copy is in the entry's facet block.
    std::int32_t facet_count = 0;                       // group count of the last facet header
    std::int32_t facet_words[FACET_HEADER_WORDS] = {};  // its header words
    std::int32_t facets_missing = 0;
    char facet_directory[COUNTED_STRING_CAPACITY + 1] = {};
};
constinit DefinitionState definitions;

// The key with its length held to 0..32.
std::int32_t key_length(const definition_key& key) {
    // Lengths come from callers and files, so they are clamped before they bound a memcmp, a
    // memcpy or a string view over the name array.
    return std::clamp(key.length, 0, DEFINITION_NAME_SIZE);
}
// Unsigned bytes over the stored lengths; a prefix sorts first.
int key_compare(const definition_key& a, const definition_key& b) {
    const std::int32_t la = key_length(a), lb = key_length(b);
    const int c = std::memcmp(a.name, b.name, static_cast<std::size_t>(std::min(la, lb)));
    if (c != 0) return c;
    // Reached when the shared bytes are equal: AB sorts before ABC, and only equal lengths make
    // equal keys.
    return la < lb ? -1 : la > lb ? 1 : 0;
}
bool entry_before(const graphic_definition& a, const graphic_definition& b) {
    return key_compare(a.key, b.key) < 0;
}

// Longer text is cut to 32 bytes, so two names that agree in their first 32 bytes give the same
// key. The unused bytes stay zero.
definition_key key_from_text(std::string_view text) {
    definition_key key{};
    key.length =
        static_cast<std::int32_t>(std::min<std::size_t>(text.size(), DEFINITION_NAME_SIZE));
    std::memcpy(key.name, text.data(), static_cast<std::size_t>(key.length));
    return key;
}

// The name part of a file name: no directory, no extension.
definition_key key_from_file_name(const counted_string& file_name) {
    std::string_view name = counted_view(file_name);
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes: parts/a.b.x gives a.b. A name whose only dot is its first
    // character, such as .x, is kept whole.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return key_from_text(name);
}

// Frees what the entry owns and sets pointers and counts to empty together, so the entry can be
// filled again or freed twice. Key, states and reference count are left alone.
void entry_blocks_free(graphic_definition& entry) {
    mem_free(entry.points);
    mem_free(entry.stream1);
    mem_free(entry.stream2);
    mem_free(entry.facets);
    entry.points = nullptr;
    entry.stream1 = entry.stream2 = entry.facets = nullptr;
    entry.point_count = entry.stream1_length = entry.stream2_length = entry.facet_length = 0;
}

// A file-layer status that failed becomes the module's read status.
std::int32_t noted(std::int32_t status) {
    // Zero and positive values are passed through without touching the stored status.
    if (status < 0) definitions.read_status = status;
    return status;
}

// The bytes the unit's file holds after its position (0 when either cannot be asked).
std::int64_t bytes_left(std::int32_t unit) {
    std::int32_t size = 0, position = 0, status = 0;
    file_unit_get_info(&unit, &INFO_SIZE, &size, &status);
    if (status < 0) return 0;
    file_unit_tell(&unit, &position, &status);
    if (status < 0) return 0;
    // The size is taken as unsigned, so one past 2147483647 that shows as a negative int32 still
    // counts as large. A position beyond the end gives 0, and then every positive length is
    // refused.
    return std::max<std::int64_t>(
        0, static_cast<std::int64_t>(static_cast<std::uint32_t>(size)) - position);
}

// Reads count bytes into the block in pieces; the status of the first failure or 0.
std::int32_t read_pieces(std::int32_t unit, std::uint8_t* block, std::int32_t count) {
    // A block of 70000 bytes is read as 32760, 32760 and 4480. The piece is never larger than what
    // remains, so the block is not overrun.
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t piece = std::min(READ_PIECE, count - done);
        std::int32_t status = 0;
        file_unit_read_bytes(&unit, &piece, block + done, &status);
        if (status < 0) return status;
        done += piece;
    }
    return 0;
}

// A block of `count` bytes read from the unit after the caller checked its size; null on a failed
// read (the status then in *status).
std::uint8_t* block_read(std::int32_t unit, std::int32_t count, std::int32_t prefix,
                         std::int32_t* status) {
    // Room for prefix bytes is left in front of the data for the caller to fill. The sum must fit
    // an int32, which the caller has to make sure of.
    auto* block = static_cast<std::uint8_t*>(mem_alloc_pool1(prefix + count));
    *status = read_pieces(unit, block + prefix, count);
    if (*status < 0) {
        mem_free(block);
        return nullptr;
    }
    return block;
}

// One length-counted block of a record. *length_failed tells that the length word itself could not
// be read. A length longer than the file holds is refused as a read past the end, before anything
// is allocated.
std::int32_t counted_block_read(std::int32_t unit, std::int32_t* length, std::uint8_t** block,
                                bool* length_failed) {
    *length = 0;
    *block = nullptr;
    *length_failed = false;
    std::int32_t status = 0;
    const std::int32_t one = 1;
    file_unit_read_ints(&unit, &one, length, &status);
    if (status < 0) {
        *length_failed = true;
        *length = 0;
        return status;
    }
    // A zero or negative length is a valid empty stream: status 0, no block and nothing more read.
    if (*length <= 0) {
        *length = 0;
        return 0;
    }
    // A damaged length word, say 2000000000 in a file of 5000 bytes, stops here, before the
    // allocation.
    if (*length > bytes_left(unit)) {
        *length = 0;
        return FILE_END;
    }
    *block = block_read(unit, *length, 0, &status);
    // Length and block stay in step: a nonzero length is returned only with a block.
    if (*block == nullptr) *length = 0;
    return status;
}

// Runs on the first add, and again on the first add after the table was freed, since freeing sets
// the array to null. The notice setting is looked up each time; if it is not found, the flag keeps
// its value.
void table_create() {
    definitions.entries = static_cast<graphic_definition*>(
        mem_calloc_pool1(TABLE_STEP, static_cast<std::int32_t>(sizeof(graphic_definition))));
    definitions.capacity = TABLE_STEP;
    definitions.count = 0;
    std::uint8_t enabled = 0;
    if (setting_lookup(DEFINITION_NOTICE_SETTING, SETTING_BYTE, 0, &enabled) != 0)
        definitions.notices_enabled = enabled != 0 ? 1 : 0;
}

void table_grow() {
    const std::int32_t capacity = definitions.capacity + TABLE_STEP;
    graphic_definition* grown = nullptr;
    // An allocation error arrives as a jump. It is caught so that the table can be emptied first
    // and the error then passed on, which means a failed add loses all the definitions.
    const bool done = guard_jump([&] {
        grown = static_cast<graphic_definition*>(mem_realloc_pool1(
            definitions.entries, capacity * static_cast<std::int32_t>(sizeof(graphic_definition))));
    });
    if (!done) {
        graphic_definition_table_free();
        error_reraise();
    }
    // The array may have moved, so entry pointers obtained before the growth must not be used any
    // more.
    definitions.entries = grown;
    definitions.capacity = capacity;
}

// Sorting moves whole entries with their block pointers, so ownership follows, but a pointer to an
// entry may afterwards point at a different definition.
void table_sort() {
    std::sort(definitions.entries, definitions.entries + definitions.count, entry_before);
}

// Adds a null check to the lookup, so the accessors built on it treat a null key like an unknown
// name.
graphic_definition* entry_of(const definition_key* key) {
    return key == nullptr ? nullptr : find_graphic_definition(key);
}

// The definition name of a placed-definition entity (its first name row), as a key.
definition_key entity_definition_key(entity_tag entity) {
    // Buffer and length start empty because the return value is ignored: a call that delivers no
    // name then gives an empty key.
    char text[ACCESSOR_NAME_CHARACTERS + 1] = {};
    std::int32_t length = 0;
    const std::int32_t first = 0;
    (void)entity_item_name_get(&entity, &first, &length, text);
    return key_from_text(std::string_view(
        text, static_cast<std::size_t>(std::clamp(length, 0, ACCESSOR_NAME_CHARACTERS))));
}

// The facet file of a definition: its name with the facet extension, in the facet directory.
// Definition names come from model and library data, so only names of letters, digits, '_', '-'
// and inner '.' are turned into file names: no separator, no "..", nothing absolute.
bool facet_file_name(const definition_key& key, counted_string* out) {
    const std::string_view name(key.name, static_cast<std::size_t>(key_length(key)));
    // An empty name or a leading dot is refused before the characters are looked at.
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain) return false;
    }
    // Single dots passed the loop, so the pair needs its own test: a.b is accepted and a..b is
    // not.
    if (name.find("..") != std::string_view::npos) return false;
    std::string path = definitions.facet_directory;
    // With the directory set to facets, the name BOLT_1 becomes facets/BOLT_1.fct. With no
    // directory set, the bare file name is used.
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(name);
    path += FACET_EXTENSION;
    // A path that is too long is refused rather than cut, since a cut one could name a different
    // file.
    if (path.size() > COUNTED_STRING_CAPACITY) return false;
    counted_set(*out, path);
    return true;
}

// The facet file's contents into the entry; the status of the first failed step.
std::int32_t facet_file_load(std::int32_t unit, const definition_key& key) {
    std::int32_t status = 0;
    const std::int32_t one = 1, header = FACET_HEADER_WORDS;
    std::int16_t lead = 0;
    file_unit_read_shorts(&unit, &one, &lead, &status);
    if (status < 0) return status;
    file_unit_read_ints(&unit, &one, &definitions.facet_count, &status);
    if (status < 0) return status;
    // A file without groups is an ordinary outcome: it sets the missing flag and ends before the
    // header words.
    if (definitions.facet_count == 0) {
        definitions.facets_missing = 1;
        return FACETS_NONE;
    }
    std::int16_t words[FACET_HEADER_WORDS] = {};
    file_unit_read_shorts(&unit, &header, words, &status);
    if (status < 0) return status;
    for (std::int32_t k = 0; k < FACET_HEADER_WORDS; ++k) definitions.facet_words[k] = words[k];

    // The header can be read for a definition that is not in the table, but the data needs an
    // entry to own it.
    graphic_definition* entry = find_graphic_definition(&key);
    if (entry == nullptr) {
        definitions.read_status = DEFINITION_MISSING;
        return DEFINITION_MISSING;
    }
    std::int32_t length = 0;
    file_unit_read_ints(&unit, &one, &length, &status);
    if (status < 0) return status;
    if (length <= 0) return 0;
    // The second test keeps prefix plus length within an int32 for the allocation in block_read.
    if (length > bytes_left(unit) || length > INT32_MAX - FACET_PREFIX_BYTES) return FILE_END;
    std::uint8_t* block = block_read(unit, length, FACET_PREFIX_BYTES, &status);
    if (block == nullptr) return status;
    // The prefix holds the group count in its first 4 bytes and the header words from byte 4 on,
    // which is the layout definition_facet_header copies out again.
    std::memcpy(block, &definitions.facet_count, 4);
    std::memcpy(block + 4, definitions.facet_words, 4 * FACET_HEADER_WORDS);
    // The old block goes only now that its replacement is complete.
    mem_free(entry->facets);
    entry->facets = block;
    // The stored length counts the facet data alone, without the prefix in front of it.
    entry->facet_length = length;
    return 0;
}

}  // namespace

std::int32_t library_read_status_get() {
    return definitions.read_status;
}

// ---- Table
// ---------------------------------------------------------------------------------------

graphic_definition* find_graphic_definition(const definition_key* key) {
    if (definitions.count == 0) return nullptr;
    graphic_definition probe{};
    probe.key = *key;
    probe.key.length = key_length(*key);
    graphic_definition* end = definitions.entries + definitions.count;
    graphic_definition* found = std::lower_bound(definitions.entries, end, probe, entry_before);
    if (found == end || key_compare(found->key, probe.key) != 0) return nullptr;
    return found;
}

// Does not look for an existing entry, so the caller must have checked that the key is absent;
// otherwise two entries with equal keys would arise. The entry is built at the end, sorted into
// place and then looked up again, because sorting moves it.
graphic_definition* add_graphic_definition(const definition_key* key) {
    if (definitions.entries == nullptr) table_create();
    if (definitions.count == definitions.capacity) table_grow();
    graphic_definition& entry = definitions.entries[definitions.count];
    entry = graphic_definition{};
    entry.key.length = key_length(*key);
    std::memcpy(entry.key.name, key->name, static_cast<std::size_t>(entry.key.length));
    // The nonzero start value keeps the definition from counting as loaded until a record was read
    // without failure.
    entry.last_status = 1;
    ++definitions.count;
    table_sort();
    return find_graphic_definition(key);
}

graphic_definition* graphic_definition_require(const definition_key* key) {
    graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) entry = add_graphic_definition(key);
    // State 1 is set on an existing entry too, even one that a record load had put at 2.
    if (entry != nullptr) entry->load_state = 1;
    return entry;
}

void remove_graphic_definition(const definition_key* key) {
    graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) return;
    entry_blocks_free(*entry);
    graphic_definition* last = definitions.entries + definitions.count - 1;
    // The last entry fills the gap and takes its blocks along. The copy left behind the new end is
    // not freed, as it lies outside count, and a later add overwrites it. The sort then repairs
    // the order.
    if (entry != last) *entry = *last;
    --definitions.count;
    table_sort();
}

void graphic_definition_table_free() {
    for (std::int32_t k = 0; k < definitions.count; ++k) entry_blocks_free(definitions.entries[k]);
    mem_free(definitions.entries);
    definitions.entries = nullptr;
    definitions.count = definitions.capacity = 0;
}

// Blocks and last_status are kept, so a definition that was loaded still reports as loaded after
// this.
void graphic_definition_states_reset() {
    for (std::int32_t k = 0; k < definitions.count; ++k) definitions.entries[k].load_state = 0;
}

// Judges by the status of the last record read, not by load_state, which other routines set
// freely.
std::int32_t graphic_definition_is_loaded(const definition_key* key) {
    const graphic_definition* entry = entry_of(key);
    return entry != nullptr && entry->last_status == 0 ? 1 : 0;
}
std::int32_t graphic_definition_has_facets(const definition_key* key) {
    const graphic_definition* entry = entry_of(key);
    return entry != nullptr && entry->facets != nullptr ? 1 : 0;
}
std::int32_t graphic_definition_has_stream2(const definition_key* key) {
    const graphic_definition* entry = entry_of(key);
    return entry != nullptr && entry->stream2 != nullptr ? 1 : 0;
}
void graphic_definition_state_set(const definition_key* key, const std::int32_t* value) {
    if (graphic_definition* entry = entry_of(key)) entry->load_state = *value;
}
std::int32_t graphic_definition_state_get(const definition_key* key) {
    const graphic_definition* entry = entry_of(key);
    return entry != nullptr ? entry->load_state : 0;
}
void graphic_definition_frame_get(const definition_key* key, double frame_out[9],
                                  double origin_out[3]) {
    // For an unknown key both outputs are left as they were, so a caller can set defaults first,
    // as instance_transform_of_definition does.
    const graphic_definition* entry = entry_of(key);
    if (entry == nullptr) return;
    std::copy(entry->frame, entry->frame + 9, frame_out);
    std::copy(entry->origin, entry->origin + 3, origin_out);
}
void graphic_definition_extent_get(const definition_key* key, double extent_out[6]) {
    if (const graphic_definition* entry = entry_of(key))
        std::copy(entry->extent, entry->extent + 6, extent_out);
}
void graphic_definition_tail_word_get(const definition_key* key, std::int32_t* out) {
    if (const graphic_definition* entry = entry_of(key)) *out = entry->tail_word;
}
void graphic_definition_point_count_get(const definition_key* key, std::int32_t* out) {
    // Points of an entry whose last read failed are reported as 0, even if some are still held.
    const graphic_definition* entry = entry_of(key);
    *out = entry != nullptr && entry->last_status == 0 ? entry->point_count : 0;
}
void graphic_definition_point_get(const definition_key* key, const std::int32_t* index,
                                  double out[3]) {
    const graphic_definition* entry = entry_of(key);
    // The index counts from 1: index 2 copies doubles 3 to 5. An index out of range leaves the
    // output unchanged.
    if (entry == nullptr || *index < 1 || *index > entry->point_count) return;
    std::copy(entry->points + 3 * (*index - 1), entry->points + 3 * *index, out);
}
// Positions count from 1 in name order, so they shift when a definition is added or removed; a
// walk by position should not change the table on its way.
void graphic_definition_key_at(const std::int32_t* position, definition_key* out) {
    *out = definition_key{};
    if (*position < 1 || *position > definitions.count) return;
    *out = definitions.entries[*position - 1].key;
}
std::int32_t graphic_definition_count() {
    return definitions.count;
}

// Operation 1 adds a reference, 2 drops one and any other value just reads the count. An unknown
// key also gives 0, so 0 alone does not prove that an entry exists.
std::int32_t graphic_definition_reference(const definition_key* key,
                                          const std::int32_t* operation) {
    graphic_definition* entry = entry_of(key);
    if (entry == nullptr) return 0;
    if (*operation == 1) ++entry->reference_count;
    if (*operation == 2) --entry->reference_count;
    return entry->reference_count;
}

graphic_definition* graphic_definition_mark(const std::int32_t* flag,
                                            const counted_string* file_name) {
    const definition_key key = key_from_file_name(*file_name);
    graphic_definition* entry = find_graphic_definition(&key);
    if (entry == nullptr) return nullptr;
    entry->marked = *flag != 0 ? 1 : 0;
    // Clearing a mark does not withdraw a pending notice; this flag is reset only in
    // graphic_definition_notice.
    if (*flag != 0) definitions.marked_since_notice = 1;
    return entry;
}

std::int32_t graphic_definition_is_marked(const counted_string* name) {
    const definition_key key = key_from_file_name(*name);
    const graphic_definition* entry = find_graphic_definition(&key);
    return entry != nullptr && entry->marked != 0 ? 1 : 0;
}

void current_model_definition_key(definition_key* out) {
    *out = definition_key{};
    const std::uint32_t container = current_container();
    const char* name = container != 0 ? container_name_peek(container) : nullptr;
    // Without a current container or a name for it, the key stays empty.
    if (name == nullptr) return;
    counted_string file_name{};
    counted_set(file_name, name);
    *out = key_from_file_name(file_name);
}

void graphic_definition_notice() {
    if (definitions.marked_since_notice == 0 || definitions.notices_enabled == 0 ||
        definitions.notice == nullptr)
        return;
    std::int32_t answer = 0;
    definitions.notice(&answer);
    // An answer of 0 leaves the flag up, so the next call asks again.
    if (answer != 0) definitions.marked_since_notice = 0;
}

void definition_notice_run() {
    graphic_definition_notice();
}

void graphic_definition_notice_hook_set(definition_notice_fn routine) {
    definitions.notice = routine;
}

// Drops one reference for each placed definition of the current container, so the container must
// still be current and its entities readable. A definition placed twice here and once in another
// model goes from 3 to 1 and stays.
void release_model_definitions() {
    const std::uint32_t container = current_container();
    if (container == 0) return;
    entity_tag entity = 0;
    for (bool more =
             container_bucket_first_checked(container, CLASS_PLACED_DEFINITION.value, &entity) != 0 ||
             entity != 0;
         more && entity != 0; more = entity_next_of_type(&entity) != 0 || entity != 0) {
        // Only entities of subtype 0 give a reference back; the others are passed over.
        if (entity_subtype(entity) != 0) continue;
        const definition_key key = entity_definition_key(entity);
        const std::int32_t lower = 2;
        // A name that is not in the table also answers 0, and removing it then does nothing.
        if (graphic_definition_reference(&key, &lower) == 0) remove_graphic_definition(&key);
    }
}

// ---- Library records
// -----------------------------------------------------------------------------

std::int32_t load_graphic_definition(const std::int32_t* unit, const definition_key* key,
                                     std::int32_t* more) {
    *more = 1;
    definitions.read_status = 0;
    graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) {
        entry = add_graphic_definition(key);
        if (entry == nullptr) return DEFINITION_NO_ENTRY;
        entry->load_state = 2;
    }
    const definition_key own = entry->key;  // the entry moves when the table is sorted

    std::int32_t length1 = 0, length2 = 0;
    std::uint8_t *block1 = nullptr, *block2 = nullptr;
    bool length_failed = false;
    std::int32_t status = noted(counted_block_read(*unit, &length1, &block1, &length_failed));
    if (status < 0) {
        entry->load_state = 1;
        entry->last_status = status;
        // Without a length word the reader cannot go on, so more becomes 0. If only the bytes of
        // the stream failed, the reading continues, and the noted status still makes the record
        // end as failed.
        if (length_failed) {
            *more = 0;
            return status;
        }
    }
    status = noted(counted_block_read(*unit, &length2, &block2, &length_failed));
    if (status < 0) {
        // The first block does not belong to the entry yet, so it has to be freed here.
        mem_free(block1);
        entry->load_state = 1;
        entry->last_status = status;
        return status;
    }
    entry = find_graphic_definition(&own);
    // Everything from an earlier load goes, points and facets included, so the facets have to be
    // loaded anew after a record is read again.
    entry_blocks_free(*entry);
    entry->stream1 = block1;
    entry->stream1_length = length1;
    entry->stream2 = block2;
    entry->stream2_length = length2;

    std::int32_t version = 0;
    file_unit_get_info(unit, &INFO_VERSION, &version, &status);
    // An unknown version counts as 0, which skips the point list as for an old file.
    entry->format_version = noted(status) < 0 ? 0 : version;
    const std::int32_t one = 1;
    if (entry->format_version > 10) {
        std::int16_t count = 0;
        file_unit_read_shorts(unit, &one, &count, &status);
        if (noted(status) >= 0 && count > 0) {
            // Compares in whole points: with 100 bytes left, 4 points of 24 bytes fit and a count
            // of 5 is refused.
            if (count > bytes_left(*unit) / POINT_BYTES) {
                noted(FILE_END);
            } else {
                auto* points =
                    reinterpret_cast<double*>(block_read(*unit, count * POINT_BYTES, 0, &status));
                // On a failed read the pointer is null, and the entry keeps the empty point list
                // it got from entry_blocks_free.
                if (noted(status) >= 0) {
                    entry->points = points;
                    entry->point_count = count;
                }
            }
        } else if (count < 0) {
            noted(FILE_END);  // a count past 32767 that wrapped: the list cannot be told apart
        }
    }

    std::int32_t unkept = 0;
    // The value is not used, but it must be read to bring the unit to the frame.
    file_unit_read_ints(unit, &one, &unkept, &status);
    noted(status);
    const std::int32_t nine = 9, three = 3, six = 6;
    file_unit_read_doubles(unit, &nine, entry->frame, &status);
    noted(status);
    file_unit_read_doubles(unit, &three, entry->origin, &status);
    noted(status);
    file_unit_read_doubles(unit, &six, entry->extent, &status);
    noted(status);
    std::int16_t tail = 0;
    file_unit_read_shorts(unit, &one, &tail, &status);
    if (noted(status) >= 0) entry->tail_word = tail;

    // Any failure noted since the start of the record leaves state 1; only a record read without
    // one reaches 2.
    entry->load_state = definitions.read_status == 0 ? 2 : 1;
    entry->last_status = definitions.read_status;
    return definitions.read_status;
}

// Walks the library one definition at a time: name length, name, then the record, which
// load_graphic_definition reads from the same unit. The first record that fails ends the walk, and
// the definitions read before it stay in the table.
std::int32_t definition_library_read(const counted_string* file_name) {
    std::int32_t unit = -1, status = 0;
    file_unit_open(file_name, &ACCESS_READ, &FILE_TYPE_PLAIN, &unit);
    if (unit < 0) return unit;
    const std::int32_t label_bytes = 304;
    // The first 304 bytes are the file's label; the definitions follow it.
    file_unit_seek(&unit, &label_bytes, &status);
    std::int32_t result = status < 0 ? status : 0;
    for (std::int32_t more = 1; result == 0 && more != 0;) {
        std::int32_t length = 0;
        const std::int32_t one = 1;
        file_unit_read_ints(&unit, &one, &length, &status);
        if (status < 0) break;  // the end of the library
        // This bound also protects the read below, which goes straight into the fixed name array
        // of the key.
        if (length < 1 || length > DEFINITION_NAME_SIZE) {
            result = FILE_NO_LABEL;
            break;
        }
        definition_key key{};
        key.length = length;
        file_unit_read_bytes(&unit, &length, key.name, &status);
        if (status < 0) {
            result = status;
            break;
        }
        result = load_graphic_definition(&unit, &key, &more);
    }
    const std::int32_t dispose = 0;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    return result;
}

void definition_facet_directory_set(const char* directory) {
    std::strncpy(definitions.facet_directory, directory, COUNTED_STRING_CAPACITY);
    // strncpy writes no terminator when the directory fills the buffer, so it is set by hand;
    // longer text is cut.
    definitions.facet_directory[COUNTED_STRING_CAPACITY] = '\0';
}

// ---- Facets
// --------------------------------------------------------------------------------------

std::int32_t open_definition_library(const entity_tag* entity, std::int32_t* status) {
    *status = 0;
    definitions.facets_missing = 0;
    const definition_key key = entity_definition_key(*entity);
    // Facets already in memory are answered from the entry and no file is touched.
    if (graphic_definition_has_facets(&key) != 0) {
        *status = definition_facet_header(&key, &definitions.facet_count, definitions.facet_words);
        return 0;
    }
    counted_string name{};
    if (!facet_file_name(key, &name)) {
        // The precision is needed because the name in a key is counted and need not end in a zero
        // byte.
        report_warning(__FILE__, __LINE__, "a definition name that is no facet file name: %.*s",
                       key_length(key), key.name);
        definitions.facets_missing = 1;
        *status = FACET_FILE_MISSING;
        return 0;
    }
    const std::int32_t mode = 0;
    std::int32_t exists = 0;
    const std::int32_t found = file_op_1500(&name, &mode, &exists);
    // A 1 in either result is taken as an absent file, which is reported through the missing flag;
    // negative values are real failures and go to the caller as status.
    if (found == 1 || exists == 1) {
        definitions.facets_missing = 1;
        *status = FACET_FILE_MISSING;
        return 0;
    }
    if (found < 0 || exists < 0) {
        *status = std::min(found, exists);
        return 0;
    }
    std::int32_t unit = -1;
    file_unit_open(&name, &ACCESS_READ, &FILE_TYPE_PLAIN, &unit);
    if (unit < 0) {
        *status = unit;
        return 0;
    }
    const std::int32_t loaded = facet_file_load(unit, key);
    const std::int32_t dispose = 0;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    // The first failure is what the caller sees; the close counts only when all else succeeded.
    *status = loaded != 0 ? loaded : std::min(closed, 0);
    return 0;
}

std::int32_t definition_facets_missing() {
    return definitions.facets_missing;
}

// Gives the header back from the prefix of the facet block. Both outputs are written only when 0
// is returned.
std::int32_t definition_facet_header(const definition_key* key, std::int32_t* count_out,
                                     std::int32_t words_out[FACET_HEADER_WORDS]) {
    const graphic_definition* entry = find_graphic_definition(key);
    if (entry == nullptr) return FACETS_NOT_IN_TABLE;
    if (entry->facets == nullptr) return FACETS_NONE;
    std::memcpy(count_out, entry->facets, 4);
    std::memcpy(words_out, entry->facets + 4, 4 * FACET_HEADER_WORDS);
    return 0;
}

std::int32_t instance_transform_of_definition(const definition_key* key, const double* scale,
                                              const double orientation[9], const double position[3],
                                              double transform_out[13]) {
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, origin[3] = {};
    // For an unknown definition the identity frame and zero origin set above remain, so the
    // instance gets just scale, orientation and position.
    graphic_definition_frame_get(key, frame, origin);
    // rotation = scale x orientation x frame-transposed, by rows
    double rotation[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += orientation[3 * r + k] * frame[3 * c + k];
            rotation[3 * r + c] = *scale * sum;
        }
    // Stored column by column (the rotation transposed, by rows), as every instance transform.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) transform_out[3 * c + r] = rotation[3 * r + c];
    // Chosen so that the definition's origin lands exactly on position: rotation times origin plus
    // this offset gives position back.
    for (int r = 0; r < 3; ++r)
        transform_out[9 + r] =
            position[r] - (rotation[3 * r] * origin[0] + rotation[3 * r + 1] * origin[1] +
                           rotation[3 * r + 2] * origin[2]);
    // The determinant of the scaled rotation; its sign tells whether the instance is mirrored.
    const double triple = rotation[0] * (rotation[4] * rotation[8] - rotation[5] * rotation[7]) -
                          rotation[1] * (rotation[3] * rotation[8] - rotation[5] * rotation[6]) +
                          rotation[2] * (rotation[3] * rotation[7] - rotation[4] * rotation[6]);
    // For a positive scale the last element carries the mirroring in its sign: scale 2 with a
    // mirrored orientation and a plain frame has determinant -8 and is stored as -2.
    transform_out[12] = triple < 0 ? -*scale : *scale;
    return 0;
}

// ---- Forwarders to the kernel-entity routines
// ----------------------------------------------------

void graphic_definition_placements_mark(const definition_key* key, const std::uint32_t* reference) {
    definition_placements_mark(key, reference);
}
std::int32_t graphic_definition_entity_has_key(const entity_tag* entity,
                                               const definition_key* key) {
    // Any nonzero answer is brought to 1, so callers can compare with 1.
    return entity_has_definition_key(entity, key) != 0 ? 1 : 0;
}
void graphic_definition_message_text(const std::int32_t* code, counted_string* text_out) {
    message_code_text(code, text_out);
}
std::int32_t graphic_definition_code_is_missing_file(const std::int32_t* code) {
    return code_equals_641061(code);
}
