// Stored profiles brought in line with changes of their curves: ranges recorded for a curve that
// was cut into several (the pieces on it cut at the recorded values, and the new curves taking the
// parts beyond them), and a link inserted at a corner where a new curve now runs between a piece's
// curve and its neighbour's.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/nodes.h"
#include "entitydb/attr_values.h"
#include "entitydb/refs.h"
#include "motion/interp/placed_items.h"
#include "motion/lists/profiles.h"
#include "runtime/paged.h"
#include "services/shared/profile_curves.h"

namespace {

constexpr std::int32_t RECORDED_POOL_KILOBYTES = 8;
// Values closer than this to a recorded value are on it.
constexpr double RECORDED_BASE_TOLERANCE = 1e-9;
// The mark of a piece stored as a new link (any value will do; its presence counts).
std::int32_t recorded_new_piece_mark = 1;

// The entity at a row of an entity's inverse references under the key (the entities whose
// forward references name it), 0 when there is none.
entity_tag inverse_row_entity(entity_tag entity, const attribute_key& inverse_key,
                              std::int32_t row) {
    if (row < 1 || row > attr_value_count(&entity, &inverse_key)) return 0;
    entity_tag referrer = 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&entity, &inverse_key, &row, &one, &referrer);
    return referrer;
}

// The stored profile that holds the link of a curve's given inverse row, and that link.
std::pair<entity_tag, entity_tag> stored_profile_of(entity_tag curve, std::int32_t row) {
    const entity_tag link = inverse_row_entity(curve, PLACED_ITEM_REFS_INVERSE_KEY, row);
    if (link == 0) return {0, 0};
    return {inverse_row_entity(link, PLACED_ITEM_LINK_INVERSE_KEY, 1), link};
}

// A link entity's row: its curve, integers and doubles (start and end parameter first).
struct link_row {
    entity_tag curve = 0;
    std::int32_t ints[PLACED_ITEM_INTS] = {};
    double reals[PLACED_ITEM_REALS] = {};
};
bool link_row_read(entity_tag link, link_row* out) {
    if (link == 0 || attr_value_count(&link, &PLACED_ITEM_INTS_KEY) < 1) return false;
    std::int32_t status = 0;
    const std::int32_t first = 1, one = 1;
    item_row_ints_refs_get(&link, &first, out->ints, &out->curve, &status);
    if (status != 0) return false;
    attr_get_double_rows(&link, &PLACED_ITEM_REALS_KEY, &first, &one, out->reals);
    return true;
}

// The part [from, to] of a piece's range (in the piece's own direction) on the entity.
void piece_part_set(profile* p, profile_piece* piece, entity_tag entity, double from, double to) {
    const bool forward = piece->parameters[1] >= piece->parameters[0];
    piece->entity = entity;
    piece->parameters[0] = forward ? from : to;
    piece->parameters[1] = forward ? to : from;
    piece_points_update(p, piece);
}

// The pool of one replay, given back on every way out.
struct recorded_pool {
    recorded_pool()
        : pool(node_pool_create(RECORDED_POOL_KILOBYTES, "recorded ranges", __LINE__, __FILE__)) {}
    ~recorded_pool() {
        if (pool != nullptr) node_pool_delete(pool, __LINE__, __FILE__);
    }
    recorded_pool(const recorded_pool&) = delete;
    recorded_pool& operator=(const recorded_pool&) = delete;
    node_pool* pool;
};

}  // namespace

void profile_apply_recorded_ranges(const std::int32_t* unit, const std::int32_t* row) {
    const std::int32_t one = 1;
    std::int32_t count = 0, recorded = 0;
    double first_value = 0.0;
    paged_file_read_words(unit, &one, &count);
    paged_file_read_words(unit, &one, &recorded);
    paged_file_read_doubles(unit, &one, &first_value);
    paged_position after_first{};
    paged_file_get_position(unit, &after_first);
    const auto curve = static_cast<entity_tag>(recorded);
    const entity_tag stored = stored_profile_of(curve, *row).first;
    if (stored == 0) return;
    const recorded_pool pool;
    if (pool.pool == nullptr) return;
    profile* p = profile_create(pool.pool, 0, 1, nullptr);
    if (p == nullptr || profile_load(stored, p, nullptr, nullptr, nullptr) == 0) return;
    // The pieces were loaded one per link row in order: a piece that goes takes its row with it.
    std::vector<std::int32_t> rows_gone;
    std::int32_t link_row_number = 0;
    node_list_node* node = p->first;
    while (node != nullptr) {
        node_list_node* next = node->next;
        profile_piece* piece = piece_of(node);
        ++link_row_number;
        if (piece->entity != curve) {
            node = next;
            continue;
        }
        paged_file_set_record(unit, &after_first);
        const double lo = std::min(piece->parameters[0], piece->parameters[1]);
        const double hi = std::max(piece->parameters[0], piece->parameters[1]);
        // A piece wholly beyond the first value leaves the curve; the parts of its range go to
        // the curves that took them, in its place.
        node_list_node* after = node;
        if (lo >= first_value) {
            after = node->prev;
            node_list_unlink(p, node);
            rows_gone.push_back(link_row_number);
        } else {
            piece_part_set(p, piece, curve, lo, std::min(hi, first_value));
        }
        double previous = first_value;
        for (std::int32_t k = 2; k <= count; ++k) {
            std::int32_t entity = 0;
            double value = 0.0;
            paged_file_read_words(unit, &one, &entity);
            paged_file_read_doubles(unit, &one, &value);
            if (lo + RECORDED_BASE_TOLERANCE < value && hi - RECORDED_BASE_TOLERANCE > previous) {
                node_list_node* added = profile_piece_insert_after(p, after);
                profile_piece* part = piece_of(added);
                part->parameters[0] = piece->parameters[0];
                part->parameters[1] = piece->parameters[1];
                part->state = piece->state;
                piece_part_set(p, part, static_cast<entity_tag>(entity), std::max(lo, previous),
                               std::min(hi, value));
                node_list_node_property_set(p, added, &recorded_new_piece_mark, PROFILE_PIECE_NEW_KEY);
                after = added;
            }
            previous = value;
        }
        node = next;
    }
    for (auto gone = rows_gone.rbegin(); gone != rows_gone.rend(); ++gone)
        attr_delete_ref_row(&stored, &PLACED_ITEM_LINK_KEY, &*gone);
    profile_refresh(p);
    profile_store(stored, p);
}

void link_corner_insert(entity_tag entity, entity_tag neighbour_curve, entity_tag curve,
                        std::int32_t direction_flag, std::int32_t side, std::int32_t end_choice,
                        std::int32_t row) {
    const auto [stored, link] = stored_profile_of(entity, row);
    if (stored == 0) return;
    std::int32_t position = 0;
    if (attr_find_ref_row(&stored, &PLACED_ITEM_LINK_KEY, &link, &position) == 0) return;
    link_row own;
    if (!link_row_read(link, &own)) return;
    std::int32_t g = own.reals[1] >= own.reals[0] ? 1 : -1;
    if (direction_flag == 1) g = -g;
    const std::int32_t links = attr_value_count(&stored, &PLACED_ITEM_LINK_KEY);
    std::int32_t neighbour_row = position + g;
    if (neighbour_row < 1 || neighbour_row > links) {
        std::int32_t summary[PLACED_ITEM_INTS] = {}, status = 0;
        entity_tag source = 0;
        const std::int32_t first = 1;
        item_row_ints_refs_get(&stored, &first, summary, &source, &status);
        if (summary[0] == 1) return;  // an open profile ends there
        neighbour_row = neighbour_row < 1 ? links : 1;
    }
    entity_tag neighbour = 0;
    attr_get_ref(&stored, &PLACED_ITEM_LINK_KEY, &neighbour_row, &neighbour);
    link_row other;
    if (!link_row_read(neighbour, &other) || other.curve != neighbour_curve) return;
    std::int32_t other_direction = other.reals[1] >= other.reals[0] ? 1 : -1;
    if (side == 1) other_direction = -other_direction;
    if (other_direction == g) return;
    double start[3], end[3], t0 = 0.0, t1 = 0.0;
    if (curve_ends_get(&curve, start, &t0, end, &t1) != 0) return;
    double reals[PLACED_ITEM_REALS] = {};
    reals[0] = end_choice == 2 ? t1 : t0;
    reals[1] = end_choice == 2 ? t0 : t1;
    const std::int32_t insert_row = g < 0 ? position : position + 1;
    entity_tag inserted = 0;
    item_link_insert(&stored, &insert_row, &curve, own.ints, reals, &inserted);
    const std::int32_t pair[2] = {0, 0};
    entity_node_attach_pair(&stored, pair);
}

void link_corner_insert_a(const entity_tag* entity, const entity_tag* neighbour_curve,
                          const entity_tag* curve, const std::int32_t* direction_flag,
                          const std::int32_t* side, const std::int32_t* end_choice,
                          const std::int32_t* row) {
    link_corner_insert(*entity, *neighbour_curve, *curve, *direction_flag, *side, *end_choice,
                       *row);
}
