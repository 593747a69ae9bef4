// Sections of entity-list and solid features: chains, the section store and the checks. The
// section lookup list (curve_chains.h) holds the mapped entities of the section being built, in
// input order, while its chains are built and its curves ordered into its list.
#include "model/rebuild/entity_list_sections.h"

#include <cmath>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "occurrence/occurrence.h"
#include "runtime/report.h"
#include "curves/curves.h"
#include "entitydb/entity_classes.h"
#include "model/features/body_entity_maps.h"
#include "model/rebuild/rebuild.h"
#include "model/rebuild/solid_op.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/shared/vec3.h"
#include "services/shared/section_starts.h"

namespace {

// Makes an empty kernel list of the given kind. The caller owns it until it is passed to
// section_list_delete or entered in the store.
std::int32_t section_list_new(std::int32_t kind) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    return list;
}

// A kernel error reads as length 0, so the helpers and checks below treat a list that can't be
// read as an empty one.
std::int32_t section_list_length(std::int32_t list) {
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    return error == 0 ? count : 0;
}

// Copies the entries out, so a caller can walk the copy while it removes entries from the list
// itself, as one_chain_steps does.
std::vector<std::int32_t> section_list_words(std::int32_t list) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(section_list_length(list)));
    const std::int32_t first = 1;
    std::int32_t count = static_cast<std::int32_t>(words.size()), error = 0;
    // An empty list gives an empty vector without asking the kernel for entries from position 1,
    // which it doesn't have.
    if (count > 0) kernel_list_ints_get(&list, &first, &count, words.data(), &error);
    return words;
}

void section_list_append(std::int32_t list, std::int32_t value) {
    const std::int32_t append = 0, one = 1;
    std::int32_t error = 0;
    kernel_list_ints_add(&list, &append, &one, &value, &error);
}

// List 0 and a tag the kernel no longer knows are passed over, so releasing a list that is already
// gone does nothing.
void section_list_delete(std::int32_t list) {
    std::int32_t valid = 0, error = 0;
    if (list == 0 || kernel_entity_is_valid(list, &valid) != 0 || valid == 0) return;
    kernel_delete_a(&list, &error);
}

// The position (from 1) of the value in the list, 0 when it is not there.
std::int32_t section_list_find(std::int32_t list, std::int32_t value) {
    // When the value occurs more than once, the first position is answered. With entries 7, 9, 9 a
    // search for 9 gives 2.
    const std::vector<std::int32_t> words = section_list_words(list);
    for (std::size_t k = 0; k < words.size(); ++k)
        if (words[k] == value) return static_cast<std::int32_t>(k + 1);
    return 0;
}

// Takes a position counted from 1, as section_list_find answers it, not a vector index.
void section_list_remove_at(std::int32_t list, std::int32_t position) {
    const std::int32_t one = 1;
    std::int32_t error = 0;
    kernel_entry_089(&list, &position, &one, &error);
}

// Clearing the stored tag matters as much as deleting the list: section_add tests it for 0 to
// decide whether it has to make a lookup list of its own.
void section_lookup_release() {
    section_list_delete(chain_section_lookup_get());
    chain_section_lookup_set(0);
}

// The first curve of another class ends the walk. A count of 0 answers true.
bool lines_and_arcs(std::int32_t count, const entity_tag* curves) {
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t class_code = entity_class_code(&curves[k]);
        if (class_code != CLASS_LINE.value && class_code != CLASS_ARC.value) return false;
    }
    return true;
}

// One chain of the split, or its failure code.
std::int32_t next_chain(chain_split_args& split, const tolerance_pair& tolerances,
                        chain_record* chain) {
    // A failed step and an empty chain are treated alike. The curves are freed here because the
    // chain record has not taken them yet, so section_chains_free would not reach them.
    if (chain_split_step(CHAIN_SPLIT_NEXT, &split) != 0 || split.curve_count == 0) {
        mem_free(split.chain_curves);
        return SOLID_OP_NO_PROFILE_ENTITIES;
    }
    // The curve array passes from the split to the chain record here, and section_chains_free
    // later releases it.
    chain->count = split.curve_count;
    chain->curves = split.chain_curves;
    chain->closing_count = split.closing_count;
    (void)chain_ends_compute(tolerances.length, chain);
    // The list starts empty; one_chain_steps fills it with the section entities of the closing
    // curves, if the chain has some.
    chain->section_list = section_list_new(KERNEL_LIST_INTS);
    return 0;
}

// With one chain: the chain check, then the closing curves moved into the chain's section list
// and out of the section (the first entity must stay first).
std::int32_t one_chain_steps(std::int32_t role, std::int32_t kind, std::int32_t entities,
                             const tolerance_pair& tolerances, section_chains* chains) {
    std::int32_t status = 0;
    // A second list section of kind 2 skips the check. Otherwise the loop stops at the first chain
    // that fails and keeps its code.
    if (!(role == SECTION_ROLE_LIST_SECOND && kind == 2))
        for (std::int32_t c = 0; c < chains->count && status == 0; ++c)
            section_chain_check(role, chains->chains[c].count, chains->chains[c].curves, tolerances,
                                &status);
    // Solid features and role 21 keep their closing curves within the chain and the section; the
    // moves below are for the remaining cases.
    if (status != 0 || kind == SECTION_SOLID_FEATURE || role == SECTION_ROLE_SOLID_FIRST)
        return status;
    // The lookup list and the section run in parallel: entry n of the lookup is the mapped body of
    // entry n of the section. A chain curve found at lookup position 3 therefore stands for
    // section[2].
    const std::int32_t lookup = chain_section_lookup_get();
    // This copy is taken before entries are removed. The caller passes at most one chain, so its
    // positions still agree with the lookup list throughout the search below.
    const std::vector<std::int32_t> section = section_list_words(entities);
    for (std::int32_t c = 0; c < chains->count; ++c) {
        chain_record& chain = chains->chains[c];
        if (chain.closing_count == 0) continue;
        // The closing curves are the last ones of the chain. With count 5 and closing_count 2, k
        // runs over 3 and 4.
        for (std::int32_t k = chain.count - chain.closing_count; k < chain.count; ++k) {
            const std::int32_t at =
                section_list_find(lookup, static_cast<std::int32_t>(chain.curves[k]));
            // A closing curve with no matching section entity ends the work; the code tells
            // whether the chain it belongs to is planar.
            if (at == 0 || at > static_cast<std::int32_t>(section.size()))
                return curve_chain_is_planar(chain.count, chain.curves)
                           ? SECTION_CLOSING_MISSING_PLANAR
                           : SECTION_CLOSING_MISSING;
            // The chain's list receives the section's own entity, not the mapped body that the
            // chain's curve array holds.
            section_list_append(chain.section_list, section[static_cast<std::size_t>(at - 1)]);
        }
        const std::int32_t first = section.empty() ? 0 : section.front();
        // Removal starts only after every closing curve has been found, so a missing one leaves
        // the section and the lookup list unshortened.
        for (const std::int32_t entity : section_list_words(chain.section_list)) {
            const std::int32_t at = section_list_find(entities, entity);
            if (at == 0) continue;
            // Both lists lose the entry at the same position, which keeps them parallel for later
            // searches by position.
            section_list_remove_at(entities, at);
            section_list_remove_at(lookup, at);
        }
        // A section emptied by the moves passes. Otherwise its front entity must be the one it had
        // before, so a closing curve may not have been the first entity.
        const std::vector<std::int32_t> left = section_list_words(entities);
        if (!left.empty() && left.front() != first) return SECTION_FIRST_MOVED;
        // Only the count shrinks: from 5 with 2 closing curves it becomes 3. The closing curves
        // stay in the array behind it, and closing_count keeps its value.
        chain.count -= chain.closing_count;
    }
    return 0;
}

}  // namespace

// ---- Chains of a section ----------------------------------------------------------------------

void section_chains_free(section_chains* chains) {
    // Each chain's curves and list go before the array that holds their addresses. The record is
    // then reset, so a second call finds count 0.
    for (std::int32_t c = 0; c < chains->count; ++c) {
        mem_free(chains->chains[c].curves);
        section_list_delete(chains->chains[c].section_list);
    }
    mem_free(chains->chains);
    *chains = section_chains{};
}

// Maps the entities, splits the mapped curves into chains, then checks a single chain or tries to
// merge several. Chains completed before a failure stay in the result, so the caller runs
// section_chains_free whatever the status. The lookup list also stays set on return, because
// section_add uses it and releases it at its end.
void section_chains_build(std::int32_t role, std::int32_t kind, std::int32_t entities,
                          persistent_object* node, const tolerance_pair& tolerances,
                          section_closure* closure, section_chains* chains, std::int32_t* status) {
    *chains = section_chains{};
    *status = 0;
    const std::vector<std::int32_t> given = section_list_words(entities);
    if (given.empty()) {
        *status = SOLID_OP_NO_PROFILE_ENTITIES;
        return;
    }
    // A list may remain from an earlier build that no section_add followed, and its positions
    // would not fit this section.
    section_lookup_release();
    chain_section_lookup_set(section_list_new(KERNEL_LIST_INTS));
    std::vector<entity_tag> mapped;
    for (const std::int32_t entity : given) {
        const std::uint32_t body = node_related_body(static_cast<std::uint32_t>(entity), node);
        if (body == 0) {
            *status = ENTITY_OWNER_NOT_FOUND;
            return;
        }
        mapped.push_back(body);
        // Appending in input order, one body per entity, is what lets a lookup position serve as a
        // section position.
        section_list_append(chain_section_lookup_get(), static_cast<std::int32_t>(body));
    }
    chain_split_args split{};
    split.count = static_cast<std::int32_t>(mapped.size());
    // The split reads the vector's own storage, so mapped must not grow or go out of scope before
    // the end step.
    split.curves = mapped.data();
    split.tolerances = tolerances;
    std::int32_t split_status = chain_split_step(CHAIN_SPLIT_START, &split);
    // An open result is no failure here: the curves still form chains, and these are taken as
    // usual.
    if (split_status == SECTION_SPLIT_OPEN) split_status = 0;
    if (split_status != 0) {
        *status = split_status;
        return;
    }
    // The array is zeroed, so records not yet filled hold null pointers and zero counts.
    chains->chains = static_cast<chain_record*>(
        mem_calloc(split.chain_count, static_cast<std::int32_t>(sizeof(chain_record))));
    for (std::int32_t c = 0; c < split.chain_count; ++c) {
        // The split is ended on this path too, since the step that normally ends it comes after
        // the loop.
        if (const std::int32_t code = next_chain(split, tolerances, &chains->chains[c])) {
            (void)chain_split_step(CHAIN_SPLIT_END, &split);
            *status = code;
            return;
        }
        // The count rises only once a chain is complete, so section_chains_free walks filled
        // records only.
        chains->count = c + 1;
    }
    (void)chain_split_step(CHAIN_SPLIT_END, &split);
    if (chains->count <= 1) {
        // A closure request of kind 1 is refused when there is just one chain; a request of
        // another kind is dropped below and the chain is handled as usual.
        if (closure != nullptr && closure->request != 0 && closure->kind == 1) {
            *status = SECTION_CLOSURE_ONE_CHAIN;
            return;
        }
        if (closure != nullptr) closure->request = 0;
        *status = one_chain_steps(role, kind, entities, tolerances, chains);
        return;
    }
    // For role 21 with a closure request, several chains are accepted if they can be merged where
    // they touch. The merge's array and count replace the old ones, the status stays 0 and the
    // request stays set.
    if (role == SECTION_ROLE_SOLID_FIRST && closure != nullptr && closure->request != 0) {
        chains_merge_args merge{role, tolerances.length, chains->count, chains->chains};
        if (chains_merge_if_touching(&merge)) {
            chains->count = merge.chain_count;
            chains->chains = merge.chains;
            return;
        }
    }
    *status = SECTION_CHAINS_SEVERAL;
    // Refused chains clear the request, so a caller finds it still set after several chains only
    // when the merge succeeded.
    if (closure != nullptr) closure->request = 0;
}

// ---- Adding a section -------------------------------------------------------------------------

void section_add(const section_description& d) {
    // The unchanged flag has two meanings by role: for role 21 the section is whole and a reversal
    // is ignored; for the other roles the curves are copied as given.
    const bool whole = d.unchanged && d.role == SECTION_ROLE_SOLID_FIRST;
    const bool given = d.unchanged && d.role != SECTION_ROLE_SOLID_FIRST;
    const bool reverse = d.reverse && !whole;
    const std::int32_t section = section_list_new(KERNEL_LIST_INTS);
    const bool first_role = d.role == SECTION_ROLE_LIST_FIRST || d.role == SECTION_ROLE_SOLID_FIRST;
    // In these cases the curves enter the section in the order given, with no ordering by start or
    // sense.
    if (given || (d.role == SECTION_ROLE_SOLID_FIRST && d.kind == SECTION_SOLID_FEATURE &&
                  d.mode == 1 && d.start == 0)) {
        for (std::int32_t k = 0; k < d.count; ++k)
            section_list_append(section, static_cast<std::int32_t>(d.curves[k]));
    } else {
        // Orientation needs a start curve, and a solid feature's section of a role other than 21
        // is not oriented even when it has one.
        bool oriented = d.start != 0 &&
                        !(d.kind == SECTION_SOLID_FEATURE && d.role != SECTION_ROLE_SOLID_FIRST);
        // An index equal to the count means the start curve was not found among the curves.
        std::int32_t start_index = d.count, sense = d.start_sense;
        for (std::int32_t k = 0; k < d.count && oriented; ++k)
            if (d.curves[k] == d.start) {
                start_index = k;
                break;
            }
        // For role 21 with closing curves, a start at or past closing_count gives way to the first
        // curve, unoriented. With 4 curves and closing_count 2, a start at index 1 is kept, while
        // index 3, or 4 for not found, becomes 0 with sense 1.
        if (oriented && d.role == SECTION_ROLE_SOLID_FIRST && d.closing_count > 0 &&
            start_index >= d.closing_count) {
            start_index = 0;
            sense = 1;
            oriented = false;
        }
        double ends[2][3] = {};
        if (d.start != 0) (void)curve_end_points_get(&d.start, ends[0], ends[1]);
        chain_into_list_args args{};
        args.tolerance = d.tolerances.length;
        args.oriented = oriented;
        args.count = d.count;
        args.curves = d.curves;
        // Sense 1 takes the start curve's first end point as reference, any other sense its
        // second. Without a start curve both are the origin.
        args.reference_point = sense == 1 ? ends[0] : ends[1];
        args.start = start_index;
        args.reversed = reverse;
        args.closing_count = d.role == SECTION_ROLE_SOLID_FIRST ? d.closing_count : 0;
        args.source_list = d.temporary != nullptr ? *d.temporary : 0;
        args.target_list = section;
        if (args.source_list == 0) {
            // Without a list of the caller's the curves stand for themselves.
            args.source_list = section_list_new(KERNEL_LIST_INTS);
            for (std::int32_t k = 0; k < d.count; ++k)
                section_list_append(args.source_list, static_cast<std::int32_t>(d.curves[k]));
            // A list left by section_chains_build is kept, since it maps the section's entities;
            // only when there is none do the curves serve as their own lookup.
            if (chain_section_lookup_get() == 0) {
                chain_section_lookup_set(section_list_new(KERNEL_LIST_INTS));
                for (std::int32_t k = 0; k < d.count; ++k)
                    section_list_append(chain_section_lookup_get(),
                                        static_cast<std::int32_t>(d.curves[k]));
            }
            (void)chain_order_into_list(args);
            // Only the list made here is deleted at this point; the caller's temporary list is
            // still needed and goes further down.
            section_list_delete(args.source_list);
        } else {
            (void)chain_order_into_list(args);
        }
    }
    // Solid features and modes other than 1 record no start, which includes the rebuild, as it
    // passes mode 2.
    if (first_role && d.mode == 1 && d.kind != SECTION_SOLID_FEATURE) {
        const std::int32_t one = 1;
        section_start_record(&d.start, &d.start_sense, &one);
    }
    // The caller's list is used up on every path, even where the curves were merely copied. It
    // must outlive the ordering above, which reads it as the source.
    if (d.temporary != nullptr) {
        section_list_delete(*d.temporary);
        *d.temporary = 0;
    }
    std::uint32_t flags = 0;
    // This bit follows the caller's sense, not the local one, which may have been set back to 1
    // with the start index.
    if (d.start_sense == -1) flags |= SECTION_AGAINST;
    const bool sublist = d.unchanged && section_kind_uses_sublist(d.kind);
    // A section kept with a sub-list does not get the reversed bit, even when a reversal was asked
    // for.
    if (reverse && !sublist) flags |= SECTION_REVERSED;
    if (curve_chain_is_planar(d.count, d.curves)) flags |= SECTION_PLANAR;
    // First-role sections of kinds other than 3 and 4 get the bit without a measurement; for the
    // others the chain's tangents decide.
    if ((first_role && d.kind != 3 && d.kind != 4) ||
        chain_tangent_continuous(d.count, d.curves, d.tolerances))
        flags |= SECTION_TANGENT;
    if (sublist) {
        flags |= SECTION_SUBLIST;
        // Only sections with the bit add a pair, so positions in sublists differ from section
        // indexes. If sections 0 and 2 have the bit, their pairs are the first and second entries.
        const std::int32_t pair = section_list_new(KERNEL_LIST_INTS);
        section_list_append(pair, SECTION_SUBLIST_MARK);
        section_list_append(pair, d.sublist_value);
        const std::int32_t append = 0, one = 1;
        std::int32_t error = 0;
        kernel_list_tags_add(&d.store->sublists, &append, &one, &pair, &error);
    }
    if (first_role) flags |= SECTION_FIRST_ROLE;
    if (lines_and_arcs(d.count, d.curves)) flags |= SECTION_LINES_ARCS;
    if (d.extra) flags |= SECTION_EXTRA;
    if (whole) flags |= SECTION_WHOLE;
    // Shapes 1 and 3 set a bit each; any other answer leaves both clear.
    const std::int32_t shape = curve_chain_kind(d.count, d.curves);
    if (shape == 1) flags |= SECTION_LINEAR;
    if (shape == 3) flags |= SECTION_SPACE;
    const std::int32_t append = 0, one = 1;
    std::int32_t error = 0;
    // The section and its flag word are appended together, so one index names both in the store.
    // The section list now belongs to the store and is not deleted here.
    kernel_list_tags_add(&d.store->sections, &append, &one, &section, &error);
    // For example, a planar loop of lines with role 1, kind 1, sense 1 and no other options has
    // 0x8, 0x10, 0x40 and 0x100, which make 0x158.
    const auto word = static_cast<std::int32_t>(flags);
    kernel_list_ints_add(&d.store->flags, &append, &one, &word, &error);
    // The lookup list describes this section alone; left set, it would be taken for the next
    // section's list.
    section_lookup_release();
}

std::uint32_t section_flags_get(const section_store& store, std::int32_t index) {
    const std::vector<std::int32_t> flags = section_list_words(store.flags);
    // An index outside the store reads as a word with no bits set, so an empty store fails
    // first_section_flags_check as not planar.
    if (index < 0 || index >= static_cast<std::int32_t>(flags.size())) return 0;
    return static_cast<std::uint32_t>(flags[static_cast<std::size_t>(index)]);
}

// ---- Items of a single entity ----------------------------------------------------------------

void section_items_list(section_items_args* args) {
    // The outputs are cleared before the role is looked at, so a role that takes nothing still
    // gives a count of 0 and a null array.
    args->count = 0;
    args->array = nullptr;
    if (args->role != SECTION_ROLE_SOLID_FIRST && args->role != SECTION_ROLE_SOLID_SECOND) return;
    std::int32_t tag = 0;
    entity_first_data_word(&args->entity, &tag);
    if (args->role == SECTION_ROLE_SOLID_FIRST) {
        // Role 21 gives an array even for its single entity, so the caller frees the result in the
        // same way for both roles.
        args->array =
            static_cast<entity_tag*>(mem_alloc(static_cast<std::int32_t>(sizeof(entity_tag))));
        (void)entity_of_kernel_tag(&tag, &args->array[0]);
        args->count = 1;
        return;
    }
    std::int32_t valid = 0, kernel_class = 0;
    // The tag must be live before its class is asked for, and the class decides which item call
    // applies.
    if (tag == 0 || kernel_entity_is_valid(tag, &valid) != 0 || valid == 0)
        report_error(__FILE__, __LINE__, "entity %u names no live kernel entity (tag %d)",
                     args->entity, tag);
    if (kernel_entity_class(tag, &kernel_class) != 0 ||
        (kernel_class != KERNEL_BODY && kernel_class != KERNEL_FACE))
        report_error(__FILE__, __LINE__,
                     "a section takes the items of a body or face, not of class %d", kernel_class);
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    const std::int32_t error = kernel_class == KERNEL_BODY
                                   ? kernel_entity_items_b(tag, &count, &items)
                                   : kernel_entity_items_c(tag, &count, &items);
    if (error != 0)
        report_error(__FILE__, __LINE__, "the items of kernel entity %d: error %d", tag, error);
    // The array is sized from the kernel's count: a body or face has as many items as it has.
    if (count > 0)
        args->array = static_cast<entity_tag*>(
            mem_calloc(count, static_cast<std::int32_t>(sizeof(entity_tag))));
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t item = items[k];
        (void)entity_of_kernel_tag(&item, &args->array[k]);
    }
    args->count = count;
    // The kernel's own array is freed once its tags are turned into entities; the caller gets only
    // args->array.
    mem_free(items);
}

// ---- Checks -----------------------------------------------------------------------------------

void section_chain_check(std::int32_t role, std::int32_t count, const entity_tag* curves,
                         const tolerance_pair& tolerances, std::int32_t* status) {
    *status = 0;
    // The first roles return before the tangent test, so corners between their curves are no
    // reason to refuse them.
    if (role == SECTION_ROLE_LIST_FIRST || role == SECTION_ROLE_SOLID_FIRST) return;
    if (!chain_tangent_continuous(count, curves, tolerances)) *status = SECTION_NOT_TANGENT;
    if (role == SECTION_ROLE_SOLID_SECOND) *status = 0;
}

message_code first_section_flags_check(const section_store& store) {
    const std::uint32_t flags = section_flags_get(store, 0);
    // Planarity is tested first, so a section that is both not planar and reversed is reported as
    // not planar.
    if ((flags & SECTION_PLANAR) == 0) return SECTION_FIRST_NOT_PLANAR;
    if ((flags & SECTION_REVERSED) != 0) return SECTION_FIRST_REVERSED;
    return 0;
}

message_code section_count_check(const section_store& store) {
    // The flag list has one word per section, so its length is the section count; up to two
    // sections pass.
    return section_list_length(store.flags) > 2 ? SECTION_TOO_MANY : 0;
}

bool sections_end_flags_check(const section_store& store) {
    const std::int32_t count = section_list_length(store.flags);
    if (count == 0) return false;
    // A sub-list stands in for planarity at an end. With a single section both calls test index 0.
    auto ends_well = [&](std::int32_t index) {
        return (section_flags_get(store, index) & (SECTION_PLANAR | SECTION_SUBLIST)) != 0;
    };
    return ends_well(0) && ends_well(count - 1);
}

// For example (2, 0, 0) and (1, 3, 0) answer true, while (1, 2, 2) and (0, 3, 3) answer false.
bool section_count_test(std::int32_t a, std::int32_t b, std::int32_t c) {
    return a > 1 || (a == 1 && (b == 3 || c == 3));
}

// Kind 1 needs both a value within the tolerance and a kind of 1 or 6. A value of 5e-7 gives 1 for
// kind 6 but 2 for kind 3, and 2e-6 gives 2 for either.
std::int32_t section_closure_kind(double value, std::int32_t kind) {
    return value > SECTION_CLOSURE_TOLERANCE || (kind != 1 && kind != 6) ? 2 : 1;
}

bool section_kind_uses_sublist(std::int32_t kind) {
    return kind == 3 || kind == 4;
}

// Kind 5 is both the last entity-list type and the solid feature kind, so the role has to tell the
// two apart.
bool section_role_matches_kind(std::int32_t role, std::int32_t kind) {
    if (role == SECTION_ROLE_LIST_FIRST || role == SECTION_ROLE_LIST_SECOND)
        return kind >= 1 && kind <= 5;
    if (role == SECTION_ROLE_SOLID_FIRST || role == SECTION_ROLE_SOLID_SECOND)
        return kind == SECTION_SOLID_FEATURE;
    return false;
}

namespace {

// The position and unit tangent of the curve at its start (end false) or end.
void curve_end_frame(entity_tag curve, bool end, vec3_math::Vec* position,
                     vec3_math::Vec* tangent) {
    curve_end_record start_record{}, end_record{};
    (void)curve_ends_with_tangents(curve, &start_record, &end_record);
    const curve_end_record& at = end ? end_record : start_record;
    *position = vec3_math::vec_of(at.position);
    *tangent = vec3_math::vec_of(at.tangent);
}

// One end section against the path's curve at that end.
bool section_meets_path(std::int32_t section, std::uint32_t flags, persistent_object* node,
                        entity_tag path_curve, double limit) {
    if ((flags & SECTION_PLANAR) == 0) return false;
    std::int32_t count = 0, status = 0;
    entity_tag* mapped = nullptr;
    body_entities_map(section, node, &count, &mapped, &status);
    double normal[3] = {}, point[3] = {};
    const bool fitted =
        status == 0 && count > 0 && entities_plane_fit(count, mapped, normal, point);
    // The mapped array is freed before the test of the fit, so each path out of the function has
    // released it.
    mem_free(mapped);
    if (!fitted) return false;
    vec3_math::Vec n = vec3_math::vec_of(normal);
    const double size = vec3_math::length(n);
    if (size == 0.0) return false;  // exact: no normal was found
    // With a unit normal, the dot product below is a true distance from the plane and the cross
    // product measures an angle.
    n = (1.0 / size) * n;
    const vec3_math::Vec origin = vec3_math::vec_of(point);
    vec3_math::Vec positions[2], tangents[2];
    for (int e = 0; e < 2; ++e) curve_end_frame(path_curve, e == 1, &positions[e], &tangents[e]);
    auto distance = [&](int e) { return std::fabs(vec3_math::dot(positions[e] - origin, n)); };
    // At equal distances the start of the curve is used.
    const int nearer = distance(1) < distance(0) ? 1 : 0;
    // For unit vectors this squared length is the squared sine of the angle between path and
    // normal: 0 when the path runs straight through the plane, 1 when it lies in it. A limit of
    // 0.01 allows about 5.7 degrees. Squaring makes the path's direction irrelevant.
    const vec3_math::Vec across = vec3_math::cross(tangents[nearer], n);
    return vec3_math::dot(across, across) <= limit;
}

}  // namespace

bool sections_path_alignment_check(const section_store& store, persistent_object* node,
                                   std::int32_t path, double limit) {
    const std::vector<std::int32_t> path_curves =
        path == 0 ? std::vector<std::int32_t>{} : section_list_words(path);
    if (path_curves.empty()) return true;
    const std::vector<std::int32_t> sections = section_list_words(store.sections);
    const std::int32_t count = static_cast<std::int32_t>(sections.size());
    // With one section both passes take index 0 and so compare it with the path's first curve; the
    // last curve is used only when there are at least two sections.
    for (const std::int32_t index : {0, count - 1}) {
        if (index < 0) break;
        const std::uint32_t flags = section_flags_get(store, index);
        if ((flags & SECTION_SUBLIST) != 0) continue;
        const entity_tag curve =
            static_cast<entity_tag>(index == 0 ? path_curves.front() : path_curves.back());
        if (!section_meets_path(sections[static_cast<std::size_t>(index)], flags, node, curve,
                                limit))
            return false;
    }
    return true;
}

std::int32_t section_step_codes(std::int32_t a, std::int32_t b, const section_store& store,
                                std::int32_t codes[6]) {
    // The caller's array needs room for six codes. Three sections of four curves with a and b both
    // 2 give 1 to 6; with a equal to 1 they give 1, 2, 6 and the answer 3. A single section stops
    // at 1, 2.
    std::int32_t written = 0;
    codes[written++] = 1;
    codes[written++] = 2;
    const std::vector<std::int32_t> sections = section_list_words(store.sections);
    if (sections.size() <= 1) return written;
    if (a != 1 && b != 1)
        for (const std::int32_t code : {3, 4, 5}) codes[written++] = code;
    bool single_entry = false;
    // One section with exactly one entry is enough to leave out code 6, whatever the others hold.
    for (const std::int32_t section : sections) single_entry |= section_list_length(section) == 1;
    if (!single_entry) codes[written++] = 6;
    return written;
}
