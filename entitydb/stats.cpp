// Container statistics: the histograms by storage kind and the per-type key listing.
#include "entitydb/stats.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/handles.h"
#include "entitydb/kinds.h"
#include "runtime/heap.h"
#include "runtime/report.h"

namespace {
// Counts what one container holds and prints it to the standard output in two listings, without
// changing the store. Both find the container's record and let container_walk hand entity records
// to a callback. For the first, entity_stats_count sorts each attribute node through storage_of
// into a zeroed container_stats, which is printed after the walk. For the second, the walk is
// repeated for each entity type, and key_stats_add builds a chain of key records that is printed
// before the next type starts. Those records are not freed one by one: they belong to a memory tag
// opened before the first walk.
constexpr const char* STORAGE_KIND_NAMES[STORAGE_KINDS] = {
    "list", "text", "reference", "type-1", "int32", "float64", "managed"};
// The two words of a type in the key listing, by its flag that drops attributes 1 and 2 when an
// entity of the type is made again.
constexpr const char* DROPS_PAIR_WORD = "re-created without 1 and 2";
constexpr const char* KEEPS_PAIR_WORD = "re-created whole";

// One key of one type in the key listing.
struct key_record {
    attribute_key key;
    std::int64_t rows;        // rows of every entity that carries the key
    std::int64_t entities;    // entities that carry it
    std::int64_t one_row;     // entities with exactly 1 row
    std::int64_t two_rows;    // with exactly 2
    std::int64_t other_rows;  // with 0, or 3 and more
    key_record* next;
};
// One entity type in the key listing; the records are allocated under a memory tag.
struct type_counts {
    std::int32_t type;
    std::int64_t entities;
    key_record* keys;  // newest first
};
}  // namespace

// The number of steps past which a ring or chain cannot be closed: more than the store holds.
static std::int64_t walk_limit() {
    // With 10 objects created and 3 deleted the limit is 8, one more than the 7 left, so a sound
    // ring is walked in full and a damaged one that never returns to its head still ends.
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted + 1;
}

// Calls visit for every entity record of the container: each type's ring from its head until the
// head comes round again, then the listed chain to its end. A member that is no entity record (a
// stub of an entity not loaded) ends its ring or chain.
template <typename Visit>
static void container_walk(const persistent_object* container, std::int32_t only_type,
                           Visit visit) {
    const class_id entity_class = entity_record_class();
    const std::int64_t limit = walk_limit();
    const auto is_entity = [&](const persistent_object* object) {
        // The null test comes first because class_id is read from the object. It also ends the
        // listed chain.
        return object != nullptr && class_is_a(object->class_id, entity_class) != 0;
    };
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        // A negative only_type takes the rings of all types.
        if (only_type >= 0 && type != only_type) continue;
        const persistent_object* head = container_bucket_head(container, type);
        std::int64_t steps = 0;
        for (const persistent_object* entity = head; is_entity(entity) && steps < limit; ++steps) {
            visit(entity);
            // The next record is read after visit returns, so a callback must not unlink or free
            // the entity it is given.
            entity = entity_record_ring_next(entity);
            // A closed ring has no null end; without this test it would be visited again from the
            // head until the step limit ran out.
            if (entity == head) break;
        }
    }
    // The rings above are chosen by type, but the listed chain is one for the whole container, so
    // the type is tested record by record. Records of other types use up steps as well.
    std::int64_t steps = 0;
    for (const persistent_object* entity = container_listed_head(container);
         is_entity(entity) && steps < limit; entity = entity_record_ring_next(entity), ++steps)
        if (only_type < 0 || entity_record_type(entity) == only_type) visit(entity);
}

// ---- Storage kinds --------------------------------------------------------------------------

namespace {
// What one attribute node adds to the statistics. Elements and rows differ only for type-1, int32
// and float64 values, where a row can take several elements.
struct stored_counts {
    std::int32_t kind;
    std::int64_t elements;  // n
    std::int64_t rows;      // r
};
}  // namespace

// The elements of a node's value block (0 without a block).
static std::int64_t block_elements(const persistent_object* node) {
    const std::int32_t kind = attribute_node_kind_of(node);
    return attr_array_count(node, attribute_node_value_key(kind));
}

// A width of 0 where a width divides: a line, and no rows.
static std::int64_t rows_of(attribute_key key, std::int64_t elements, std::int64_t width) {
    // Only whole rows count: 7 elements at width 2 give 3. The 0 returned for a width of 0 makes
    // entity_stats_count leave the node out of its histogram and totals.
    if (width > 0) return elements / width;
    std::printf("  attribute key %08x: width 0\n", key);
    return 0;
}

// The first test that matches the key decides the kind, so the value type is looked at only for
// keys that are neither list, text nor reference. Where a single node is accepted, it counts as 1
// without a look at a value block.
static stored_counts storage_of(const persistent_object* node) {
    const attribute_key key = attribute_node_key(node);
    const std::int32_t node_kind = attribute_node_kind_of(node);
    const bool single = attribute_node_kind_is_single(node_kind);
    if (attribute_key_is_list(key)) {
        const std::int64_t n = single ? 1 : block_elements(node);
        return {STORAGE_LIST, n, n};
    }
    if (attribute_key_is_text(key)) {
        const std::int64_t n = block_elements(node);
        return {STORAGE_TEXT, n, n};
    }
    if (attribute_key_is_plain_reference(key)) {
        const std::int64_t n = single ? 1 : block_elements(node);
        return {STORAGE_REFERENCE, n, n};
    }
    // A managed reference counts as one element in one row; nothing is read from the node for it.
    if (attribute_key_is_managed(key)) return {STORAGE_MANAGED, 1, 1};
    switch (attribute_key_value_type(key)) {
        case VALUE_TYPE_TYPE1: {
            if (single) return {STORAGE_TYPE1, 1, 1};
            const std::int64_t n = block_elements(node);
            // A type-1 value is stored as two halves, so a row takes twice the key's width: 4
            // elements at width 1 make 2 rows.
            return {STORAGE_TYPE1, n, rows_of(key, n, 2 * std::int64_t{attribute_key_width(key)})};
        }
        case VALUE_TYPE_INT32: {
            if (single) return {STORAGE_INT32, 1, 1};
            const std::int64_t n = block_elements(node);
            return {STORAGE_INT32, n, rows_of(key, n, attribute_key_width(key))};
        }
        case VALUE_TYPE_FLOAT64: {
            const std::int64_t n = block_elements(node);
            // The row length comes from the key's double width here, and there is no short cut for
            // a single node: the block is always asked.
            return {STORAGE_FLOAT64, n, rows_of(key, n, attribute_key_double_width(key))};
        }
        default:
            // A value type outside the three cases leaves by an error, as none of the storage
            // kinds could describe it.
            report_error_code(__FILE__, __LINE__, ENTITY_BAD_KEY,
                              "attribute key %08x has the refused value type", key);
    }
}

// ---- container_stats_print --------------------------------------------------------------------

void entity_stats_count(container_stats* stats, const persistent_object* entity) {
    // A type outside the table is left out of the per-type counts but still raises entity_total,
    // so the counts by type can add up to less than the total.
    const std::int32_t type = entity_record_type(entity);
    if (type >= 0 && type < ENTITY_TYPES) {
        const std::uint16_t status = entity_record_status(entity);
        ++stats->type_counts[type];
        if ((status & ENTITY_STATE_MASK) == ENTITY_STATE_OPEN) ++stats->type_open_counts[type];
        if ((status & ENTITY_STATUS_LISTED) != 0) ++stats->type_bit16_counts[type];
    }
    ++stats->entity_total;
    const class_id cls = entity->class_id;
    // Leaves out the entity records' own class and the property class itself. An entity class
    // derived from the property class is counted here and again in property_entity_total.
    if (class_is_a(cls, entity_record_class()) != 0 && cls != entity_record_class() &&
        cls != property_entity_class())
        ++stats->derived_entity_total;
    if (class_is_a(cls, property_entity_class()) != 0) ++stats->property_entity_total;

    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node)) {
        const stored_counts counts = storage_of(node);
        // This test must come before the cell is computed, since 0 rows would give the index -1.
        // The node adds nothing to the histogram or the element totals, while its entity is
        // already counted.
        if (counts.rows <= 0) {
            std::printf("  attribute key %08x: no rows (node of class %s)\n",
                        attribute_node_key(node), class_name(node->class_id));
            continue;
        }
        // 1 row gives cell 0, 20 rows give cell 19, and both 21 and 25 rows give cell 20, the last
        // one.
        const std::int64_t cell = counts.rows - 1 < 20 ? counts.rows - 1 : 20;
        ++stats->row_histogram[counts.kind][cell];
        stats->element_totals[counts.kind] += counts.elements;
    }
}

// Gathers all counts in one walk and prints the tables afterwards. Lines about nodes without rows
// or keys of width 0 are written during the walk, so they appear between the title and the first
// table.
void container_stats_print(entity_tag container) {
    std::printf("Statistics of container %u\n", container);
    const persistent_object* record = container_object_of(container);
    if (record == nullptr) {
        std::printf("  Container %u has no record\n", container);
        return;
    }
    // Must start zeroed, because entity_stats_count only adds.
    container_stats stats{};
    container_walk(record, -1,
                   [&](const persistent_object* entity) { entity_stats_count(&stats, entity); });
    std::printf("Attributes by the rows they hold\n  %-10s", "kind");
    // Twenty numbered columns and the one for more rows match the STATS_ROW_CELLS cells printed
    // for each kind below.
    for (std::int32_t rows = 1; rows <= 20; ++rows) std::printf(" %6d", rows);
    std::printf(" %6s\n", "more");
    for (std::int32_t kind = 0; kind < STORAGE_KINDS; ++kind) {
        std::printf("  %-10s", STORAGE_KIND_NAMES[kind]);
        for (const std::int64_t count : stats.row_histogram[kind]) std::printf(" %6" PRId64, count);
        std::printf("\n");
    }
    std::printf("Elements stored\n");
    for (std::int32_t kind = 0; kind < STORAGE_KINDS; ++kind)
        std::printf("  %-10s %12" PRId64 "\n", STORAGE_KIND_NAMES[kind],
                    stats.element_totals[kind]);
    std::printf("Entities by type: type, entities, open, listed\n");
    for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
        // Types without entities get no line, so an empty container shows just the heading here.
        if (stats.type_counts[type] == 0) continue;
        std::printf("  %-24s %4d %10" PRId64 " %10" PRId64 " %10" PRId64 "\n", type_text_of(type),
                    type, stats.type_counts[type], stats.type_open_counts[type],
                    stats.type_bit16_counts[type]);
    }
    std::printf("Entities %" PRId64 ", of property classes %" PRId64 ", of derived classes %" PRId64
                "\n",
                stats.entity_total, stats.property_entity_total, stats.derived_entity_total);
}

// ---- container_key_stats_print ------------------------------------------------------------------

static void key_stats_add(const persistent_object* entity, const persistent_object* node,
                          type_counts* type) {
    const attribute_key key = attribute_node_key(node);
    const entity_tag tag = entity_record_tag(entity);
    if (key == 0) {
        std::printf("  entity %u has an attribute node without key\n", tag);
        return;
    }
    // The rows are asked for by the entity's tag and the key, not taken from the node. Unlike in
    // the histogram, 0 rows is a valid answer: the entity still counts, under other_rows.
    const std::int64_t rows = attr_value_count(&tag, &key);
    key_record* record = type->keys;
    while (record != nullptr && record->key != key) record = record->next;
    if (record == nullptr) {
        // The cleared memory starts the counters at 0. The record goes in at the front of the
        // chain and is released with the memory tag of container_key_stats_print, so it must not
        // be used after that.
        record = static_cast<key_record*>(mem_calloc(1, sizeof(key_record)));
        record->key = key;
        record->next = type->keys;
        type->keys = record;
    }
    record->rows += rows;
    // Raised once per node, so it equals the number of entities as long as an entity has one node
    // for a key.
    ++record->entities;
    if (rows == 1)
        ++record->one_row;
    else if (rows == 2)
        ++record->two_rows;
    else
        ++record->other_rows;
}

// The entity is counted before its nodes are visited, so a type whose entities carry no attributes
// is still listed.
static void entity_key_stats_add(const persistent_object* entity, type_counts* type) {
    ++type->entities;
    for (const persistent_object* node = entity_record_first_node(entity); node != nullptr;
         node = attribute_node_next(node))
        key_stats_add(entity, node, type);
}

static void type_keys_print(const type_counts& type) {
    const bool drops_pair = (entity_type_flag_word(type.type) & TYPE_FLAG_DROP_PAIR_1_2) != 0;
    std::printf("Type %d %s: %" PRId64 " entit%s, %s\n", type.type, type_text_of(type.type),
                type.entities, type.entities == 1 ? "y" : "ies",
                drops_pair ? DROPS_PAIR_WORD : KEEPS_PAIR_WORD);
    if (type.keys == nullptr) {
        std::printf("  no attribute keys\n");
        return;
    }
    for (const key_record* record = type.keys; record != nullptr; record = record->next) {
        const char* text = attr_key_text(record->key);
        char key_word[16];
        // A text that begins with an asterisk is replaced by the key in eight hexadecimal digits,
        // which fit key_word with their terminator. The buffer is declared outside this block
        // because text still points to it in the print below.
        if (text[0] == '*') {
            std::snprintf(key_word, sizeof key_word, "%08x", record->key);
            text = key_word;
        }
        std::printf("  %-32s rows %8" PRId64 " in %" PRId64 " entit%s: 1 row %" PRId64
                    ", 2 rows %" PRId64 ", other %" PRId64 "\n",
                    text, record->rows, record->entities, record->entities > 1 ? "ies" : "y",
                    record->one_row, record->two_rows, record->other_rows);
    }
}

void container_key_stats_print(entity_tag container) {
    std::printf("Attribute keys of container %u by entity type\n", container);
    // Container 0 is treated as having no record without asking container_object_of.
    const persistent_object* record = container != 0 ? container_object_of(container) : nullptr;
    if (record == nullptr) {
        std::printf("  Container %u has no record\n", container);
        return;
    }
    // Opened before the guarded section, so that the records allocated inside belong to the tag
    // and can be released in one call on either way out.
    const std::int32_t memory = mem_tag_new();
    const bool finished = guard_section(GUARD_CLEANUP, [&] {
        // Each type gets a walk of its own, so the listed chain is run through once per type and
        // the filter in container_walk picks the members.
        for (std::int32_t type = 0; type < ENTITY_TYPES; ++type) {
            auto* counts = static_cast<type_counts*>(mem_calloc(1, sizeof(type_counts)));
            counts->type = type;
            container_walk(record, type, [&](const persistent_object* entity) {
                entity_key_stats_add(entity, counts);
            });
            if (counts->entities > 0) type_keys_print(*counts);
        }
    });
    // The records of every type go with the tag, also when an error left the listing.
    if (memory > 0) (void)mem_tag_release(memory);
    // The error is raised again only after the tag is released; in the other order the records
    // would stay allocated.
    if (!finished) error_reraise();
}
