// The references of projected items: an item names the view geometry entity that holds it (its
// owner), the kernel-backed entity it was projected from (its edge) and the compound entity it
// belongs to (its member). The key words are fixed, so every reader and writer of the three
// attributes uses the same constants through the routines here. Edge and member keep the
// inverse lists, kept by the entity database, so that a view finds the items of a source.
#include <algorithm>
#include <cassert>
#include <vector>

#include "access/accessors.h"
#include "access/ranges.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/cut_annotations_inner.h"
#include "app/view_projection.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "entitydb/occurrence_identity.h"
#include "entitydb/worksets.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

namespace {

// The three single references (attributes 678, 561 and 729) and the inverse sides of the last two.
constexpr attribute_key ITEM_OWNER_KEY = 268522689;
constexpr attribute_key ITEM_EDGE_KEY = 134301217;
constexpr attribute_key ITEM_EDGE_INVERSE_KEY = 671172129;
constexpr attribute_key ITEM_MEMBER_KEY = 67197729;
constexpr attribute_key ITEM_MEMBER_INVERSE_KEY = 604068641;
static_assert(attribute_key_inverse(ITEM_EDGE_KEY) == ITEM_EDGE_INVERSE_KEY);
static_assert(attribute_key_inverse(ITEM_MEMBER_KEY) == ITEM_MEMBER_INVERSE_KEY);

// Reference slots of the owner chains.
constexpr std::int32_t CHAIN_SLOT_FIRST = 1461;
constexpr std::int32_t CHAIN_SLOT_LAST = 1462;
constexpr std::int32_t CHAIN_SLOT_MIDDLE = 1475;

// The inverse references an owner has while nothing but its item refers to it (its reference to
// the view is its own).
constexpr std::int32_t OWNER_RELEASE_INVERSE_REFS = 1;

void item_ref_append(entity_tag item, attribute_key key, entity_tag target) {
    const attribute_key inverse = attribute_key_inverse(key);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&item, &key, &inverse, &one, &target, &row);
}

// A new array (mem_free) of the tags; null and a count of 0 when there are none.
void item_array_out(const std::vector<entity_tag>& tags, entity_tag** out, std::int32_t* count) {
    *count = static_cast<std::int32_t>(tags.size());
    *out = nullptr;
    if (tags.empty()) return;
    *out = static_cast<entity_tag*>(mem_alloc(static_cast<std::int32_t>(4 * tags.size())));
    for (std::size_t k = 0; k < tags.size(); ++k) (*out)[k] = tags[k];
}

std::vector<entity_tag> item_owners_of(const std::vector<entity_tag>& items) {
    std::vector<entity_tag> owners;
    owners.reserve(items.size());
    for (const entity_tag item : items) owners.push_back(item_owner_get(item));
    return owners;
}

std::int32_t item_rows_to_kernel_list(const std::vector<entity_tag>& rows, std::int32_t list,
                                      bool tags) {
    if (rows.empty()) return 0;
    const auto count = static_cast<std::int32_t>(rows.size());
    std::vector<std::int32_t> words(rows.begin(), rows.end());
    if (tags)
        (void)kernel_list_tags_add_checked(list, /*position=*/0, count, words.data());
    else
        (void)kernel_list_ints_add_checked(list, /*position=*/0, count, words.data());
    return count;
}

}  // namespace

std::uint32_t item_owner_key() {
    return ITEM_OWNER_KEY;
}
std::uint32_t item_edge_key() {
    return ITEM_EDGE_KEY;
}
std::uint32_t item_edge_inverse_key() {
    return ITEM_EDGE_INVERSE_KEY;
}
std::uint32_t item_member_key() {
    return ITEM_MEMBER_KEY;
}
std::uint32_t item_member_inverse_key() {
    return ITEM_MEMBER_INVERSE_KEY;
}

entity_tag item_owner_get(entity_tag item) {
    return cut_inner::ref_first(item, ITEM_OWNER_KEY);
}
entity_tag item_edge_get(entity_tag item) {
    return cut_inner::ref_first(item, ITEM_EDGE_KEY);
}
entity_tag item_member_get(entity_tag item) {
    return cut_inner::ref_first(item, ITEM_MEMBER_KEY);
}
void item_edge_get_ref(const entity_tag* item, entity_tag* out) {
    *out = item_edge_get(*item);
}
void item_member_get_ref(const entity_tag* item, entity_tag* out) {
    *out = item_member_get(*item);
}

void item_owners_map(const entity_tag* items, std::int32_t count, entity_tag** out) {
    *out = nullptr;
    if (count <= 0) return;
    std::int32_t ignored = 0;
    item_array_out(item_owners_of(std::vector<entity_tag>(items, items + count)), out, &ignored);
}

void item_owner_set(item_ref_args args) {
    item_ref_append(args.item, ITEM_OWNER_KEY, args.target);
}
void item_edge_set(item_ref_args args) {
    item_ref_append(args.item, ITEM_EDGE_KEY, args.target);
}
void item_member_set(item_ref_args args) {
    item_ref_append(args.item, ITEM_MEMBER_KEY, args.target);
}
void item_edge_set_ref(const entity_tag* item, const entity_tag* edge) {
    item_edge_set({*item, *edge});
}
void item_member_set_ref(const entity_tag* item, const entity_tag* member) {
    item_member_set({*item, *member});
}

std::int32_t item_owner_property(entity_tag item) {
    const entity_tag owner = item_owner_get(item);
    return owner == 0 ? 0 : entity_property_get_d(&owner);
}

void item_owner_aux_property(entity_tag item, const std::int32_t* out) {
    const entity_tag owner = item_owner_get(item);
    if (owner != 0) entity_aux_property_get(owner, out);
}

void item_owner_release(item_release_args args) {
    const entity_tag owner = args.owner != 0 ? args.owner : item_owner_get(args.item);
    entity_tag group = args.group;
    if (group == 0 && owner != 0) (void)entity_ref_attr_get(&owner, &group);
    if (group != 0) {
        std::int32_t forward = 0, inverse = 0, marked = 0, texts = 0;
        entity_ref_counts(&owner, &forward, &inverse, &marked, &texts);
        const bool detachable = range_sense_exists(owner, RANGE_SENSE_DRAWN, group) &&
                                entity_ref_count(&owner) == 0 && is_proxy_handle(args.item) == 0 &&
                                is_proxy_handle(owner) == 0 &&
                                inverse == OWNER_RELEASE_INVERSE_REFS;
        if (!detachable) return;
        const attribute_key single = attribute_key_of_slot(KEY_SLOT_OWNER);
        const std::int32_t first = 1;
        attr_delete_ref_row(&owner, &single, &first);
    }
    set_member_add(args.item);
}

std::int32_t edge_items_to_kernel_list(item_list_args args) {
    return item_rows_to_kernel_list(cut_inner::ref_rows(args.holder, ITEM_EDGE_INVERSE_KEY),
                                    args.kernel_list, /*tags=*/false);
}
void edge_items_to_kernel_list_ref(const entity_tag* edge, std::int32_t* count,
                                   const std::int32_t* kernel_list) {
    *count = edge_items_to_kernel_list({*edge, *kernel_list});
}
std::int32_t member_items_to_kernel_list(item_list_args args) {
    return item_rows_to_kernel_list(cut_inner::ref_rows(args.holder, ITEM_MEMBER_INVERSE_KEY),
                                    args.kernel_list, /*tags=*/true);
}

entity_tag member_item_at(member_item_at_args args) {
    const attribute_key key = ITEM_MEMBER_INVERSE_KEY;
    if (args.member == 0 || args.position < 1 ||
        args.position > attr_value_count(&args.member, &key))
        return 0;
    entity_tag item = 0;
    const std::int32_t one = 1;
    attr_get_ref_rows(&args.member, &key, &args.position, &one, &item);
    return item;
}
void member_item_at_ref(const entity_tag* member, const std::int32_t* position, entity_tag* out) {
    *out = member_item_at({*member, *position});
}

void member_items_get(item_array_args args) {
    item_array_out(cut_inner::ref_rows(args.holder, ITEM_MEMBER_INVERSE_KEY), args.out, args.count);
}
void member_items_owners_get(entity_tag member, entity_tag** out, std::int32_t* count) {
    item_array_out(item_owners_of(cut_inner::ref_rows(member, ITEM_MEMBER_INVERSE_KEY)), out,
                   count);
}
void edge_items_owners_get(item_array_args args) {
    item_array_out(item_owners_of(cut_inner::ref_rows(args.holder, ITEM_EDGE_INVERSE_KEY)),
                   args.out, args.count);
}

// ---- Owner chains -------------------------------------------------------------------------------

entity_tag chain_ref_two(entity_tag tag) {
    const entity_tag first = cut_inner::ref_first(tag, attribute_key_of_slot(CHAIN_SLOT_FIRST));
    return cut_inner::ref_first(first, attribute_key_of_slot(CHAIN_SLOT_LAST));
}

entity_tag chain_ref_three(entity_tag tag) {
    const entity_tag owner = cut_inner::ref_first(tag, attribute_key_of_slot(KEY_SLOT_OWNER));
    const entity_tag middle = cut_inner::ref_first(owner, attribute_key_of_slot(CHAIN_SLOT_MIDDLE));
    return cut_inner::ref_first(middle, attribute_key_of_slot(CHAIN_SLOT_LAST));
}

entity_tag chain_ref_member(entity_tag tag) {
    return item_member_get(cut_inner::ref_first(tag, attribute_key_of_slot(KEY_SLOT_OWNER)));
}

// ---- Units --------------------------------------------------------------------------------------

// Unit 0 is the model's own unit; unit 1 the session's length unit, whose factor the drawing
// session keeps (1.0 until a model sets it up).
void scale_by_unit_table(const double* value, const std::int32_t* unit, double* out) {
    assert((*unit == 0 || *unit == 1) && "the unit table holds units 0 and 1");
    *out = *unit == 0 ? *value : *value * drawing_session()->unit_factor;
}
