// Six-list records of bodies: the lists made, filled, copied and freed through the kernel's
// integer lists.
#include "model/features/six_lists.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/features/body_records.h"
#include "model/rebuild/node_relations.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/rebuild.h"
#include "runtime/heap.h"
#include "services/objstore/objstore.h"

namespace {

// 0 for no list.
std::int32_t list_length(std::int32_t list) {
    // Starting from 0 also gives length 0 when the kernel call fails without writing a count,
    // since its status is dropped.
    std::int32_t count = 0;
    if (list != 0) (void)kernel_list_length_checked(list, &count);
    return count;
}

// The items from the position (from 1) on.
std::vector<std::int32_t> list_items(std::int32_t list, std::int32_t first = 1) {
    // For a list of 5 items, first = 3 gives 3 items and first = 6 gives none. A start further
    // past the end makes the count negative, which is raised to 0 for the vector's size.
    const std::int32_t count = list_length(list) - first + 1;
    std::vector<std::int32_t> items(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) (void)kernel_list_ints_get_checked(list, first, count, items.data());
    return items;
}

// Items go after those already present. six_list_record_insert depends on this to rebuild a list
// from its head, the new value and its tail.
void list_append(std::int32_t list, const std::vector<std::int32_t>& items) {
    if (items.empty()) return;
    const std::int32_t at_end = 0;
    (void)kernel_list_ints_add_checked(list, at_end, static_cast<std::int32_t>(items.size()),
                                       items.data());
}

// Returns 0, the mark for no list, when the creation fails without writing a tag.
std::int32_t list_new() {
    std::int32_t list = 0;
    (void)kernel_list_create_checked(KERNEL_LIST_INTS, &list);
    return list;
}

// A tag counts as live only if it is non-zero, the validity call returns 0 and the flag is set, so
// a failed query reads as not live and the tag is left alone.
bool kernel_object_live(std::int32_t tag) {
    std::int32_t flag = 0;
    return tag != 0 && kernel_entity_is_valid(tag, &flag) == 0 && flag != 0;
}

}  // namespace

// The slots are overwritten without a look at what they hold, so lists already in the record must
// be freed or handed on first.
void kernel_lists_create6(six_list_record* record) {
    for (std::int32_t& list : record->lists) list = list_new();
}

void six_list_record_clear(six_list_record* record) {
    *record = six_list_record{};
}

void kernel_list_free_deep(std::int32_t* list) {
    // A tag that is no longer live cannot be read for entries, so the caller's variable is just
    // reset to 0.
    if (!kernel_object_live(*list)) {
        *list = 0;
        return;
    }
    // The entries must be handled before the list that names them. The loop runs over a copied
    // vector, and each entry is tested just before its call, which skips entries of 0.
    for (const std::int32_t entry : list_items(*list))
        if (kernel_object_live(entry)) (void)kernel_wrapper_088(entry);
    (void)kernel_wrapper_088(*list);
    *list = 0;
}

void kernel_list_record_free(six_list_record* record) {
    if (record == nullptr) return;
    for (std::int32_t slot = 0; slot < SIX_LISTS; ++slot) {
        std::int32_t& list = record->lists[slot];
        if (list == 0) continue;
        // The flags list holds plain words, not tags. Going deep there could take a flag word for
        // the tag of some live kernel object and delete it, so only the list itself is released.
        if (slot != SIX_LIST_FLAGS)
            kernel_list_free_deep(&list);
        else if (kernel_object_live(list))
            (void)kernel_wrapper_088(list);
    }
    // Resets every slot, including that of the flags list, so a second call finds nothing to free.
    six_list_record_clear(record);
}

// Removing the same position from all six lists keeps entry k of each list about the same body.
// Only the outer entries go; the lists they name are not freed here and remain the caller's
// concern.
void six_list_record_remove(std::int32_t l0, std::int32_t l1, std::int32_t l2, std::int32_t l3,
                            std::int32_t l4, std::int32_t l5, std::int32_t position) {
    for (const std::int32_t list : {l0, l1, l2, l3, l4, l5})
        (void)kernel_list_remove_checked(list, position, 1);
}

void six_list_record_insert(six_list_record* record, std::int32_t before, std::int32_t position,
                            std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
                            std::int32_t s4, std::int32_t s5) {
    // The principal list decides how many bodies there are. A position past its end changes
    // nothing in any of the lists.
    if (list_length(record->lists[SIX_LIST_PRINCIPAL]) < position) return;
    const std::int32_t sources[SIX_LISTS] = {s0, s1, s2, s3, s4, s5};
    // With position 2, before = 1 inserts at 2 and any other value inserts at 3.
    const std::int32_t insert_at = before == 1 ? position : position + 1;
    for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
        const std::int32_t list = record->lists[i];
        const std::vector<std::int32_t> first = list_items(sources[i]);
        // Only the first entry of each source is used. An empty source still inserts a 0, because
        // skipping it would shift the later bodies in that list alone. The tag is not copied, so
        // source and record then name the same entry list.
        const std::int32_t value = first.empty() ? 0 : first.front();
        // The insertion is done by taking off the tail and appending it again: for a, b, c with
        // insert_at 2, the tail b, c is removed, the value follows a, and b, c go back behind it.
        const std::vector<std::int32_t> moved = list_items(list, insert_at);
        if (!moved.empty())
            (void)kernel_list_remove_checked(list, insert_at,
                                             static_cast<std::int32_t>(moved.size()));
        list_append(list, {value});
        list_append(list, moved);
    }
}

void six_list_record_copy(std::int32_t first_only, six_list_record* destination,
                          const six_list_record* source) {
    // No principal entries means no bodies, so nothing is copied even if the other lists have
    // items. Entries are appended to the destination, whose lists must already exist.
    if (list_length(source->lists[SIX_LIST_PRINCIPAL]) == 0) return;
    for (std::int32_t i = 0; i < SIX_LISTS; ++i) {
        std::vector<std::int32_t> entries = list_items(source->lists[i]);
        if (first_only != 0 && entries.size() > 1) entries.erase(entries.begin() + 1, entries.end());
        // Flag words are copied as values. The other entries get lists of their own, so freeing
        // one record deeply does not take entries away from the other.
        if (i != SIX_LIST_FLAGS)
            for (std::int32_t& entry : entries) {
                // An entry of 0 stays 0 and keeps its place, which holds the later entries at the
                // same position as in the other lists.
                if (entry == 0) continue;
                const std::int32_t copy = list_new();
                list_append(copy, list_items(entry));
                entry = copy;
            }
        list_append(destination->lists[i], entries);
    }
}

void kernel_list_record_count(const kernel_list_item_table* table, std::int32_t skip_trailing,
                              std::int32_t* count, std::int32_t** array) {
    *count = 0;
    *array = nullptr;
    // With no table or no items the results stay 0 and null, as set above.
    if (table == nullptr || table->count <= 0 || table->items == nullptr) return;
    std::vector<std::int32_t> kept;
    for (std::int32_t k = 0; k < table->count; ++k) {
        const kernel_list_item& item = table->items[k];
        // An item with count 5 and trailing 2 gives 3 elements when trailing ones are skipped and
        // 5 otherwise. A trailing number above the count gives 0, not a negative length.
        const std::int32_t taken =
            std::max(skip_trailing != 0 ? item.count - item.trailing : item.count, 0);
        kept.insert(kept.end(), item.elements, item.elements + taken);
    }
    *count = static_cast<std::int32_t>(kept.size());
    // The array stays null when no element was kept. Otherwise it comes from mem_alloc and passes
    // to the caller, who releases it with mem_free.
    if (kept.empty()) return;
    *array = static_cast<std::int32_t*>(
        mem_alloc(*count * static_cast<std::int32_t>(sizeof(std::int32_t))));
    std::copy(kept.begin(), kept.end(), *array);
}

// Stops at the first item for which node_from_entity_chain finds a node. A list that is 0 or not
// live answers false without being read.
bool entity_list_has_owned(std::int32_t list) {
    if (!kernel_object_live(list)) return false;
    const std::int32_t first = 1;
    for (const std::int32_t item : list_items(list, first))
        if (node_from_entity_chain(static_cast<std::uint32_t>(item)) != nullptr) return true;
    return false;
}

// ---- Body records as six-list entries ------------------------------------------------------
namespace {

// The item at the position (from 1), 0 when the list is none or shorter.
std::int32_t list_item(std::int32_t list, std::int32_t position) {
    // The range test comes first, so that callers can ask for any k and treat a missing entry like
    // an entry of 0.
    if (position < 1 || list_length(list) < position) return 0;
    std::int32_t item = 0;
    (void)kernel_list_ints_get_checked(list, position, 1, &item);
    return item;
}

std::vector<std::int32_t> block_words(persistent_object* record, std::int32_t word) {
    const persistent_object* block = object_ref(record, word);
    const std::int32_t count = value_block_count(block);
    if (count <= 0) return {};
    const std::uint32_t* elements = value_block_elements(block);
    return std::vector<std::int32_t>(elements, elements + count);
}

void block_set(persistent_object* record, std::int32_t word,
               const std::vector<std::int32_t>& items) {
    // A new block is made even for no items, so the word then refers to a block of length zero.
    persistent_object* block =
        value_block_create(int_block_class, static_cast<std::int32_t>(items.size()));
    std::copy(items.begin(), items.end(),
              reinterpret_cast<std::int32_t*>(value_block_elements(block)));
    object_ref_set(record, word, block);
}

// The pairs entry of l1 that applies to body k, 0 for none.
std::int32_t pairs_entry(std::int32_t l1, std::uint32_t flags, std::int32_t rule, std::int32_t mode,
                         std::int32_t k) {
    constexpr std::int32_t SECTION_ROLE_SECOND = 2;
    constexpr std::int32_t RULE_OWN_PAIRS = 6;
    const std::int32_t role =
        (flags & BODY_FLAGS_RELATIONS_KEPT) != 0 ? SECTION_ROLE_FIRST : SECTION_ROLE_SECOND;
    // Where the kind and role do not use a sub-list, each body has its own entry, so k applies
    // directly and the rule is not looked at.
    if (!section_kind_uses_sublist(mode, role)) return list_item(l1, k);
    if ((flags & BODY_FLAGS_SUBLIST_PAIRS) == 0)
        return rule == RULE_OWN_PAIRS ? list_item(l1, k) : 0;
    // Several bodies of the second kind share the last entry's pairs.
    const std::int32_t entries = list_length(l1);
    // With 3 entries in this mode, body 1 takes entry 1 and bodies 2 and above take entry 3. Other
    // kinds that use a sub-list take entry 1 for every body.
    const bool last = mode == SECTION_KIND_SUBLIST_IN_FIRST_ROLE && entries > 1 && k > 1;
    return list_item(l1, last ? entries : 1);
}

}  // namespace

// Adds exactly one entry to each of the six lists, even for empty parts, so that body k can be
// found again at position k everywhere. The lists must have been created before; a null body adds
// no entry.
void body_record_to_lists(persistent_object* body_record, six_list_record* record) {
    if (body_record == nullptr || record == nullptr) return;
    std::int32_t count = 0;
    const std::int32_t principal =
        value_block_to_kernel_list(object_ref(body_record, BODY_RECORD_PRINCIPAL), &count);
    list_append(record->lists[SIX_LIST_PRINCIPAL], {principal});

    const std::vector<std::int32_t> positions =
        block_words(body_record, BODY_RECORD_PAIR_POSITIONS);
    const persistent_object* values_block = object_ref(body_record, BODY_RECORD_PAIR_VALUES);
    const double* values = values_block != nullptr ? value_block_doubles(values_block) : nullptr;
    const std::int32_t value_count = value_block_count(values_block);
    std::vector<std::int32_t> pair_items;
    for (std::size_t j = 0; j < positions.size(); ++j) {
        // Positions are kept as 16-bit values; a missing value counts as zero.
        pair_items.push_back(static_cast<std::int16_t>(positions[j]));
        // The index is checked against the value count before the value is read, so a record may
        // have fewer values than positions or no value block at all.
        const bool set = static_cast<std::int32_t>(j) < value_count && values[j] != 0.0;
        pair_items.push_back(set ? 1 : 0);
    }
    const std::int32_t pairs = list_new();
    list_append(pairs, pair_items);
    list_append(record->lists[SIX_LIST_PAIRS], {pairs});

    list_append(record->lists[SIX_LIST_FLAGS],
                {static_cast<std::int32_t>(object_word(body_record, BODY_RECORD_FLAGS))});

    constexpr std::int32_t CODE_NO_OWNER = 7;
    constexpr std::int32_t CODE_OTHER_OWNER = 6;
    // The two arrays are matched by index: each code selects the boundary entities for the slot
    // beside it. Changing one order without the other would file entities under the wrong owner
    // kind.
    const std::int32_t slots[] = {SIX_LIST_BOUNDARY_12, SIX_LIST_BOUNDARY_7, SIX_LIST_BOUNDARY_6};
    const std::int32_t codes[] = {BODY_CODE_LINK_OWNED, CODE_NO_OWNER, CODE_OTHER_OWNER};
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        std::int32_t selected = 0;
        body_entities_by_kind(codes[i], body_record, &selected);
        // Appended even when nothing was selected and the tag is still 0, to keep the boundary
        // lists in step with the principal list.
        list_append(record->lists[slots[i]], {selected});
    }
}

persistent_object* body_record_from_lists(std::int32_t l0, std::int32_t l1, std::int32_t l2,
                                          std::int32_t l3, std::int32_t l4, std::int32_t l5,
                                          std::int32_t rule, std::int32_t mode,
                                          persistent_object* node, double tolerance,
                                          std::int32_t k) {
    if (l0 == 0) {
        // Only boundary entities: the first entity of the first entry stands for the body.
        const std::int32_t entity = list_item(list_item(l3, 1), 1);
        if (entity == 0) return nullptr;
        persistent_object* record = object_create(body_record_class());
        block_set(record, BODY_RECORD_BOUNDARY, {entity});
        object_word_set(record, BODY_RECORD_FLAGS, BODY_FLAGS_BOUNDARY_ONLY);
        return record;
    }
    // A list without entries means there is no body. A k past the end of a non-empty list is
    // different: it still gives a record, with empty principal words.
    if (list_length(l0) == 0) return nullptr;
    persistent_object* record = object_create(body_record_class());
    const std::uint32_t flags = l2 != 0 ? static_cast<std::uint32_t>(list_item(l2, k)) : 0;
    object_word_set(record, BODY_RECORD_FLAGS, flags);

    const std::int32_t principal_list = list_item(l0, k);
    const std::vector<std::int32_t> principal = list_items(principal_list);
    block_set(record, BODY_RECORD_PRINCIPAL, principal);
    std::vector<std::int32_t> bytes;
    // The bytes stay empty unless relations are kept, so readers must not expect one byte per
    // principal entity in every record.
    if ((flags & BODY_FLAGS_RELATIONS_KEPT) != 0 && !principal.empty()) {
        std::int32_t count = 0;
        std::int32_t* relations = nullptr;
        node_relation_build(principal_list, flags, node, tolerance, &count, &relations);
        // An entity the relations do not reach keeps the byte of any other relation.
        for (std::size_t i = 0; i < principal.size(); ++i)
            bytes.push_back(static_cast<std::int32_t>(i) < count && relations[i] == 1 ? 0 : 1);
        // The relations array belongs to this function once node_relation_build returns it, and it
        // is no longer needed after the bytes are taken.
        if (relations != nullptr) mem_free(relations);
    }
    block_set(record, BODY_RECORD_PRINCIPAL_FLAGS, bytes);

    // Without any pairs entries both pair words stay unset. If entries exist but none applies to
    // this body, the words get blocks of length zero.
    if (list_length(l1) > 0) {
        const std::vector<std::int32_t> pair_items =
            list_items(pairs_entry(l1, flags, rule, mode, k));
        // Two items make one pair, so 4 items give 2 pairs; a leftover odd item would be dropped.
        const std::size_t half = pair_items.size() / 2;
        std::vector<std::int32_t> positions(half);
        persistent_object* values =
            value_block_create(double_block_class, static_cast<std::int32_t>(half));
        for (std::size_t j = 0; j < half; ++j) {
            positions[j] = static_cast<std::int16_t>(pair_items[2 * j]);
            value_block_doubles(values)[j] = pair_items[2 * j + 1] != 0 ? BODY_PAIR_SET : 0.0;
        }
        block_set(record, BODY_RECORD_PAIR_POSITIONS, positions);
        object_ref_set(record, BODY_RECORD_PAIR_VALUES, values);
    }

    std::vector<std::int32_t> boundary;
    // The order l3, l4, l5 fixes the order of the boundary block: link-owned entities, then those
    // without an owner, then the others. The original mixed order is not kept in the lists.
    for (const std::int32_t list : {l3, l4, l5}) {
        const std::vector<std::int32_t> items = list_items(list_item(list, k));
        boundary.insert(boundary.end(), items.begin(), items.end());
    }
    block_set(record, BODY_RECORD_BOUNDARY, boundary);
    return record;
}
