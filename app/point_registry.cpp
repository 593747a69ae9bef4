// Point registries: store objects that carry a point, found again for a new point within the
// registry's tolerance, so that the faceting keeps one vertex (or normal) where several facets
// meet. Points are filed by a grid cell of their scaled coordinates in open-addressed blocks of
// REGISTRY_SLOTS slots; a point near a cell's edge is looked for in the neighbouring cells too.
//
// Words of a registry:                      Words of a block:
//   0      not read                          0                     next (older) block, owned
//   1-2    tolerance (double)                1 .. 11027            entries (object ids, owned)
//   3      head (newest) block, owned        11028 .. 22054        counts of entries per hash
//   4      insertion slot (-1: found)        22055 .. 33081        hash filed in a slot, -1 free
//   5      hash of the cell to file under    33082                 entries in the block
#include "app/app.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "runtime/log.h"
#include "runtime/report.h"
#include "services/objstore/objstore.h"

namespace {

constexpr std::int32_t REGISTRY_SLOTS = 11027;    // prime
constexpr std::int32_t REGISTRY_STEP = 1229;      // coprime with the slots: a probe visits each
constexpr std::int32_t BLOCK_ENTRY_LIMIT = 8821;  // a new head block once more are filed (80 %)

// Registry words.
constexpr std::int32_t REGISTRY_TOLERANCE = 1;
constexpr std::int32_t REGISTRY_HEAD = 3;
constexpr std::int32_t REGISTRY_INSERT_SLOT = 4;
constexpr std::int32_t REGISTRY_HASH = 5;
constexpr std::int32_t REGISTRY_WORDS = 6;

// Block words.
constexpr std::int32_t BLOCK_NEXT = 0;
constexpr std::int32_t BLOCK_ENTRIES = 1;
constexpr std::int32_t BLOCK_COUNTS = BLOCK_ENTRIES + REGISTRY_SLOTS;
constexpr std::int32_t BLOCK_HASHES = BLOCK_COUNTS + REGISTRY_SLOTS;
constexpr std::int32_t BLOCK_TOTAL = BLOCK_HASHES + REGISTRY_SLOTS;
constexpr std::int32_t BLOCK_WORDS = BLOCK_TOTAL + 1;

constexpr std::uint32_t FREE_SLOT = 0xFFFFFFFFu;  // -1 as a stored word

// The grid. Coordinates are scaled by GRID_SCALE and truncated to 32 bits; a cell holds
// GRID_MASK + 1 scaled units (0.04096 model units), and a point whose low bits lie below
// GRID_MARGIN_LOW or above GRID_MARGIN_HIGH is looked for in the neighbouring cell as well. Every
// match is found when the scaled tolerance plus one unit of truncation lies inside both margins:
// tolerances up to registry_tolerance_limit. Scaled coordinates reach 2^31 at about 21,474 model
// units; farther points are clamped to the outermost cells, where they are still matched by their
// true coordinates.
constexpr std::int32_t GRID_SCALE = 100000;
constexpr std::int32_t GRID_MASK = 4095;
constexpr std::int32_t GRID_MARGIN_LOW = 1024;
constexpr std::int32_t GRID_MARGIN_HIGH = GRID_MASK - GRID_MARGIN_LOW;
constexpr std::int32_t GRID_STEP = GRID_MASK + 1;
static_assert((GRID_STEP & GRID_MASK) == 0, "the cell step is the cell size");

// The length of the faceting's vertex welding.
constexpr double REGISTRY_DEFAULT_TOLERANCE = 1e-6;

struct RegistryState {
    class_id registry_class = CLASS_NONE;  // "point_registry"
    class_id block_class = CLASS_NONE;     // "registry_block"
    bool trace = false;                    // print every step of a lookup
};
constinit RegistryState registry_state;

void classes_bind() {
    RegistryState& s = registry_state;
    if (s.registry_class != CLASS_NONE && class_is_known(s.registry_class)) return;
    s.registry_class = class_by_name("point_registry");
    if (s.registry_class == CLASS_NONE) {
        s.registry_class = class_define("point_registry", CLASS_NONE, REGISTRY_WORDS);
        class_word_kinds_set(s.registry_class, REGISTRY_HEAD, 1, WORD_OWNED);
    }
    s.block_class = class_by_name("registry_block");
    if (s.block_class == CLASS_NONE) {
        s.block_class = class_define("registry_block", CLASS_NONE, BLOCK_WORDS);
        class_word_kinds_set(s.block_class, BLOCK_NEXT, 1, WORD_OWNED);
        class_word_kinds_set(s.block_class, BLOCK_ENTRIES, REGISTRY_SLOTS, WORD_OWNED);
    }
}

persistent_object* block_new() {
    persistent_object* block = object_create(registry_state.block_class);
    for (std::int32_t slot = 0; slot < REGISTRY_SLOTS; ++slot)
        object_word_set(block, BLOCK_HASHES + slot, FREE_SLOT);
    return block;
}

// Empties a block: its entries are deleted, counts and total 0, every slot free.
void block_empty(persistent_object* block) {
    for (std::int32_t slot = 0; slot < REGISTRY_SLOTS; ++slot) {
        object_delete(object_at(object_word(block, BLOCK_ENTRIES + slot)));
        object_word_set(block, BLOCK_ENTRIES + slot, 0);
        object_word_set(block, BLOCK_COUNTS + slot, 0);
        object_word_set(block, BLOCK_HASHES + slot, FREE_SLOT);
    }
    object_word_set(block, BLOCK_TOTAL, 0);
}

std::int32_t slot_next(std::int32_t slot) {
    return (slot + REGISTRY_STEP) % REGISTRY_SLOTS;
}

// A coordinate scaled and truncated toward zero, clamped to 32 bits (NaN gives 0).
std::int32_t scaled(double coordinate) {
    const double s = std::trunc(coordinate * GRID_SCALE);
    if (!(s == s)) return 0;
    if (s <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (s >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(s);
}

// The neighbour offset of a scaled coordinate: -1, 0 or +1 cell.
std::int32_t margin_side(std::int32_t s) {
    const std::int32_t low_bits = s & GRID_MASK;
    if (low_bits < GRID_MARGIN_LOW) return -1;
    if (low_bits > GRID_MARGIN_HIGH) return 1;
    return 0;
}

// A cell coordinate moved by whole cells; cells past the 32-bit range wrap and find nothing near.
std::uint32_t cell_moved(std::uint32_t cell, std::int32_t cells) {
    return cell + static_cast<std::uint32_t>(cells) * static_cast<std::uint32_t>(GRID_STEP);
}

void point_of(const persistent_object* object, double out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = object_double(object, 1 + 2 * k);
}

}  // namespace

void registry_cell_key(const double point[3], std::uint32_t key[4]) {
    for (int k = 0; k < 3; ++k)
        key[k] =
            static_cast<std::uint32_t>(scaled(point[k])) & ~static_cast<std::uint32_t>(GRID_MASK);
    key[3] = 0;
}

double registry_tolerance_limit() {
    return static_cast<double>(GRID_MARGIN_LOW - 1) / GRID_SCALE;
}

void registry_trace_set(bool on) {
    registry_state.trace = on;
}

std::int32_t registry_cell_hash(const std::uint32_t key[4]) {
    std::uint32_t halves[8];
    for (int i = 0; i < 4; ++i) {
        halves[2 * i] = key[i] & 0xFFFFu;
        halves[2 * i + 1] = key[i] >> 16;
    }
    std::uint32_t r = 1;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t a = halves[i], b = halves[i + 4];
        r = (((r + (a ^ b)) * 13u) ^ (a + b)) % static_cast<std::uint32_t>(REGISTRY_SLOTS);
    }
    return static_cast<std::int32_t>(r);
}

std::uint8_t point_within_tolerance_box(const double point[3], const persistent_object* entry,
                                        double tolerance) {
    double at[3];
    point_of(entry, at);
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(point[k] - at[k]) < tolerance)) return 0;
    return 1;
}

persistent_object* registry_block_search(const std::uint32_t key[4], const double point[3],
                                         registry_match_fn match, persistent_object* registry) {
    persistent_object* head = object_ref(registry, REGISTRY_HEAD);
    if (head == nullptr || object_word(head, BLOCK_TOTAL) > std::uint32_t{BLOCK_ENTRY_LIMIT}) {
        persistent_object* block = block_new();
        object_ref_set(block, BLOCK_NEXT, head);
        object_ref_set(registry, REGISTRY_HEAD, block);
        head = block;
    }
    const std::int32_t hash = registry_cell_hash(key);
    object_word_set(registry, REGISTRY_HASH, static_cast<std::uint32_t>(hash));
    const double tolerance = object_double(registry, REGISTRY_TOLERANCE);
    if (registry_state.trace)
        msg_printf("registry cell %d %d %d hash %d\n", static_cast<std::int32_t>(key[0]),
                   static_cast<std::int32_t>(key[1]), static_cast<std::int32_t>(key[2]), hash);
    for (persistent_object* block = head; block != nullptr; block = object_ref(block, BLOCK_NEXT)) {
        std::uint32_t left = object_word(block, BLOCK_COUNTS + hash);
        std::int32_t slot = hash;
        while (left > 0) {
            if (object_word(block, BLOCK_HASHES + slot) == static_cast<std::uint32_t>(hash)) {
                persistent_object* entry = object_at(object_word(block, BLOCK_ENTRIES + slot));
                if (entry == nullptr)
                    report_error(__FILE__, __LINE__, "registry slot %d holds no entry", slot);
                if (registry_state.trace) msg_printf("registry compares slot %d\n", slot);
                if (match(point, entry, tolerance) != 0) {
                    object_word_set(registry, REGISTRY_INSERT_SLOT, FREE_SLOT);
                    return entry;
                }
                --left;
            }
            slot = slot_next(slot);
        }
        if (block == head)
            object_word_set(registry, REGISTRY_INSERT_SLOT, static_cast<std::uint32_t>(slot));
    }
    return nullptr;
}

persistent_object* registry_new(double tolerance) {
    classes_bind();
    persistent_object* registry = object_create(registry_state.registry_class);
    object_double_set(registry, REGISTRY_TOLERANCE, tolerance);
    object_ref_set(registry, REGISTRY_HEAD, block_new());
    object_word_set(registry, REGISTRY_INSERT_SLOT, FREE_SLOT);
    return registry;
}

persistent_object* registry_new_default() {
    return registry_new(REGISTRY_DEFAULT_TOLERANCE);
}

persistent_object* registry_lookup_point(const persistent_object* point,
                                         persistent_object* registry) {
    double p[3];
    point_of(point, p);
    std::uint32_t home_key[4];
    const std::uint32_t* home = home_key;
    registry_cell_key(p, home_key);
    std::int32_t side[3];
    for (int k = 0; k < 3; ++k) side[k] = margin_side(scaled(p[k]));
    if (persistent_object* found =
            registry_block_search(home_key, p, point_within_tolerance_box, registry))
        return found;
    // A new entry is filed under its home cell: filed under a neighbour, it would be missed by a
    // later point within the tolerance whose low bits lie just inside the margins.
    const std::uint32_t insert_slot = object_word(registry, REGISTRY_INSERT_SLOT);
    const std::uint32_t insert_hash = object_word(registry, REGISTRY_HASH);

    // The neighbours in their fixed order: x, y, z, (x, y), (y, z), (z, x), (x, y, z).
    static constexpr std::int32_t axes[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                                {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (const auto& moved : axes) {
        bool wanted = true;
        std::uint32_t key[4] = {home[0], home[1], home[2], 0};
        for (int k = 0; k < 3; ++k) {
            if (moved[k] == 0) continue;
            wanted = wanted && side[k] != 0;
            key[k] = cell_moved(home[k], side[k]);
        }
        if (!wanted) continue;
        if (persistent_object* found =
                registry_block_search(key, p, point_within_tolerance_box, registry))
            return found;
    }
    object_word_set(registry, REGISTRY_INSERT_SLOT, insert_slot);
    object_word_set(registry, REGISTRY_HASH, insert_hash);
    return nullptr;
}

void registry_insert(persistent_object* object, persistent_object* registry) {
    const auto start = static_cast<std::int32_t>(object_word(registry, REGISTRY_INSERT_SLOT));
    if (start < 0) return;
    const std::uint32_t hash = object_word(registry, REGISTRY_HASH);
    persistent_object* head = object_ref(registry, REGISTRY_HEAD);
    std::int32_t slot = start;
    while (object_word(head, BLOCK_HASHES + slot) != FREE_SLOT) {
        slot = slot_next(slot);
        if (slot == static_cast<std::int32_t>(hash))
            report_error(__FILE__, __LINE__, "registry block full at hash %u", hash);
    }
    object_word_set(head, BLOCK_COUNTS + static_cast<std::int32_t>(hash),
                    object_word(head, BLOCK_COUNTS + static_cast<std::int32_t>(hash)) + 1);
    object_word_set(head, BLOCK_HASHES + slot, hash);
    object_ref_set(head, BLOCK_ENTRIES + slot, object);
    object_word_set(head, BLOCK_TOTAL, object_word(head, BLOCK_TOTAL) + 1);
    object_word_set(registry, REGISTRY_INSERT_SLOT, FREE_SLOT);
}

void registry_clear(persistent_object* registry) {
    persistent_object* head = object_ref(registry, REGISTRY_HEAD);
    if (head == nullptr) return;
    persistent_object* newer = nullptr;
    persistent_object* oldest = head;
    while (persistent_object* next = object_ref(oldest, BLOCK_NEXT)) {
        newer = oldest;
        oldest = next;
    }
    if (newer != nullptr) {
        object_word_set(newer, BLOCK_NEXT, 0);
        object_word_set(registry, REGISTRY_HEAD, 0);
        object_delete(head);  // the newer blocks, each with its entries
        object_ref_set(registry, REGISTRY_HEAD, oldest);
    }
    block_empty(oldest);
    object_word_set(registry, REGISTRY_INSERT_SLOT, FREE_SLOT);
}

void registry_free(persistent_object* registry) {
    object_delete(registry);  // the blocks and their entries are owned
}
