// The sewing of a list of sheets into one body: the free edges marked with their own identity
// before a trial sewing so that the edges a trial matched are known after it, edges shorter than
// the gap taken out first, the closed or open answer of the sewn body, and the ordering of sheets
// into a chain of sheets that join. Every trial runs under a checkpoint mark and is rolled back.
#include <algorithm>
#include <vector>

#include "archive/entries.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/body_lists.h"
#include "model/rebuild/node_utilities.h"
#include "model/rebuild/solid_op.h"
#include "objdb/checkpoints.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// Sews sheet bodies through kernel calls, learning from trial sewings which free edges need
// short-edge treatment before the real one. Free edges are marked with their own tags as
// identities, so results of an undone trial still lead back to live edges.
// sheet_list_unmatched_edges finds the edges to treat, sheet_list_sew treats them and sews for
// good, and sheet_list_order_and_sew uses both kinds of step to chain sheets by their shared
// edges. The functions work on kernel lists and the session's model, so a checkpoint mark must be
// taken before a trial and rolled back before its edge tags are used again.
constexpr std::int32_t SEWING_MARK_TAG = 1;
// The kernel option set while tolerances are reset.
constexpr std::int32_t SEWING_TOLERANCE_OPTION = 7;

// The definition of the edge identity attribute, made on first use.
kernel_tag edge_identity_definition() {
    // Stays 0 when the lookup fails, because its error word is dropped here; callers pass the
    // result on to the kernel unchecked.
    kernel_tag definition = 0;
    (void)kernel_attrib_def_find(EDGE_IDENTITY_ATTRIBUTE, &definition);
    return definition;
}

// The edge's identity, 0 when it carries none; with drop the attribute goes.
std::int32_t edge_identity_take(kernel_tag edge, bool drop) {
    kernel_tag attribute = 0;
    // A failed lookup and a missing attribute both answer 0. No marked edge can be confused with
    // that, since the stored identity is the tag of an existing edge.
    if (kernel_entity_attrib_find(edge, edge_identity_definition(), &attribute) != 0 ||
        attribute == 0)
        return 0;
    std::int32_t value = 0;
    (void)kernel_attrib_int_get(attribute, 0, 0, &value);
    // With drop the mark can be read only once: a second call on the same edge answers 0.
    if (drop) solid_op_tag_delete(&attribute);
    return value;
}

// The free edges of every sheet of the list, sheet by sheet.
std::vector<kernel_tag> sewing_free_edges(std::int32_t sheets, std::int32_t* error) {
    std::vector<kernel_tag> free;
    for (const kernel_tag sheet : kernel_list_entries(sheets)) {
        // A sheet that is no longer live adds nothing and is no error, so the result has no fixed
        // relation to positions in the list.
        if (!solid_op_tag_live(sheet)) continue;
        std::int32_t list = 0, count = 0;
        kernel_list_create(&KERNEL_LIST_TAGS, &list, error);
        if (*error != 0) return {};
        body_free_edges(sheet, list, &count, error);
        // The entries are copied out before the temporary list is deleted, and the deletion comes
        // before the error test so that the list goes on both paths. An error discards the edges
        // of earlier sheets too.
        const std::vector<std::int32_t> edges = kernel_list_entries(list);
        solid_op_tag_delete(&list);
        if (*error != 0) return {};
        free.insert(free.end(), edges.begin(), edges.end());
    }
    return free;
}

// Copies the values into an array from mem_alloc, which the receiver must release with mem_free.
// No values give a null pointer, so callers test for null before freeing.
std::int32_t* sewing_array(const std::vector<std::int32_t>& values) {
    if (values.empty()) return nullptr;
    auto* array = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(values.size() * sizeof(std::int32_t))));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// One trial sewing of the list: the sorted identities of the edges it matched (lists a and b);
// the kernel's error word in *error (1041, 1042 and 1048 come back as they are).
std::vector<std::int32_t> trial_matched_identities(std::int32_t sheets, std::int32_t* error) {
    std::int32_t a = 0, b = 0, pairs = 0, turn = 0, turns = 0, left = 0, lefts = 0;
    kernel_entry_057(&sheets, &a, &b, &pairs, &turn, &turns, &left, &lefts, error);
    // Stays empty when the sewing fails, so a caller that tolerates an error sees a trial that
    // matched nothing.
    std::vector<std::int32_t> matched;
    if (*error == 0) {
        // The edges are named by the tags they had before; their identity is that tag.
        for (const std::int32_t list : {a, b}) {
            const std::vector<std::int32_t> edges = kernel_list_entries(list);
            matched.insert(matched.end(), edges.begin(), edges.end());
        }
        // The order matters to the callers: sorted_difference takes sorted arrays, and
        // free_edge_identities_common counts equal neighbours as one run.
        std::sort(matched.begin(), matched.end(),
                  [](std::int32_t x, std::int32_t y) { return int_compare(x, y) < 0; });
    }
    for (std::int32_t* list : {&a, &b, &turn, &left}) solid_op_tag_delete(list);
    return matched;
}

// The short-edge treatment of one edge: below the limit, the kernel takes it out (an edge it
// keeps, 1043, is no failure). Answers the error word.
std::int32_t short_edge_treat(kernel_tag edge, double limit) {
    double own = 0.0;
    std::int32_t error = 0;
    kernel_entry_194(&edge, &own, &error);
    // An edge that cannot be measured is left alone and counts as success, as does one exactly at
    // the limit: with a limit of 0.5, an edge of 0.5 stays and one of 0.4 is treated.
    if (error != 0 || !(own < limit)) return 0;
    std::int32_t list = 0, count = 0;
    kernel_entry_229(&edge, &limit, &list, &count, &error);
    if (count > 0) solid_op_tag_delete(&list);
    return error == KERNEL_EDGE_KEPT ? 0 : error;
}

}  // namespace

// Writes on each free edge of the sheets its own tag as the identity attribute and hands back the
// tags, in an array the caller frees. Having no free edge at all is reported as
// KERNEL_SEWING_NOTHING_JOINED. A failure halfway returns no array but leaves the marks already
// written, so the caller should hold a checkpoint mark to undo them.
void free_edges_mark(std::int32_t sheets, std::int32_t* count, std::int32_t** edges,
                     std::int32_t* error) {
    *count = 0;
    *edges = nullptr;
    *error = 0;
    const std::vector<kernel_tag> free = sewing_free_edges(sheets, error);
    if (*error != 0) return;
    if (free.empty()) {
        *error = KERNEL_SEWING_NOTHING_JOINED;
        return;
    }
    // Fetched once before the loop, since the same definition serves every edge.
    const kernel_tag definition = edge_identity_definition();
    for (const kernel_tag edge : free) {
        kernel_tag attribute = 0;
        *error = kernel_attrib_create(edge, definition, &attribute);
        if (*error == 0) *error = kernel_attrib_int_set(attribute, 0, 1, &edge);
        if (*error != 0) return;
    }
    *count = static_cast<std::int32_t>(free.size());
    *edges = sewing_array(free);
}

// Collects the free edges that carry a mark from an earlier free_edges_mark, and removes the marks
// while reading them; calling it twice therefore gives an empty second answer. The array holds the
// edges' present tags, not the stored identities, and belongs to the caller.
void free_edges_marked(std::int32_t sheets, std::int32_t** edges, std::int32_t* count) {
    std::int32_t error = 0;
    std::vector<std::int32_t> marked;
    for (const kernel_tag edge : sewing_free_edges(sheets, &error))
        if (edge_identity_take(edge, true) != 0) marked.push_back(edge);
    *count = static_cast<std::int32_t>(marked.size());
    *edges = sewing_array(marked);
}

// Filters the sorted array in place: a value stays only when exactly as many free edges carry it
// as identity as it has copies in the array. For values 5, 5, 8, 9 and identities 5, 8, 8, 9, the
// 5 goes (two against one), the 8 goes (one against two), and 9 is left with a count of 1. On an
// error the array and count keep what they had.
void free_edge_identities_common(std::int32_t sheets, std::int32_t* count, std::int32_t* values,
                                 std::int32_t* error) {
    *error = 0;
    std::vector<std::int32_t> identities;
    for (const kernel_tag edge : sewing_free_edges(sheets, error))
        if (const std::int32_t identity = edge_identity_take(edge, false); identity != 0)
            identities.push_back(identity);
    if (*error != 0) return;
    std::sort(identities.begin(), identities.end());
    std::int32_t kept = 0;
    // The index moves by whole runs, and kept never passes it, so writing the survivors to the
    // front cannot overwrite values still to be read.
    for (std::int32_t i = 0; i < *count;) {
        std::int32_t run = 1;
        while (i + run < *count && values[i + run] == values[i]) ++run;
        const auto [low, high] = std::equal_range(identities.begin(), identities.end(), values[i]);
        if (high - low == run)
            for (std::int32_t k = 0; k < run; ++k) values[kept++] = values[i];
        i += run;
    }
    *count = kept;
}

// Answers the edges that join only after short-edge treatment, found by comparing a first trial
// with a second one run after treating the unmatched edges. With marked edges 10, 11, 12, 13 and a
// first trial matching 10 and 11, edges 12 and 13 are treated; if the second trial matches 10, 11
// and 12, the answer is 12. The sheets end as they began, and the caller frees the array.
void sheet_list_unmatched_edges(std::int32_t sheets, double gap, double local_gap,
                                std::int32_t** edges, std::int32_t* count, message_code* code,
                                std::int32_t* error) {
    *edges = nullptr;
    *count = 0;
    *code = 0;
    *error = 0;
    message_code created = 0;
    // The outer mark covers the identities, the treatment and both trials. Without it nothing
    // could be undone, so a failure here ends the work before any edge is touched.
    const std::int32_t mark = checkpoint_create(SEWING_MARK_TAG, nullptr, &created);
    if (created != 0) {
        *code = created;
        return;
    }
    std::int32_t free_count = 0;
    std::int32_t* free = nullptr;
    free_edges_mark(sheets, &free_count, &free, error);
    // The tags move into a vector so that the array can be freed at once, whether or not the
    // marking succeeded.
    std::vector<std::int32_t> marked(free, free + free_count);
    if (free != nullptr) mem_free(free);
    std::vector<std::int32_t> first;
    if (*error == 0) {
        std::sort(marked.begin(), marked.end());
        // The inner mark undoes the first trial alone; the identities were written before it and
        // survive for the filtering and the second trial.
        const std::int32_t inner = checkpoint_create(SEWING_MARK_TAG, nullptr, &created);
        std::int32_t trial = 0;
        first = trial_matched_identities(sheets, &trial);
        // The three tolerated errors mean that the sheets do not join as they are. The trial then
        // matched nothing, and all marked edges go on to the treatment.
        if (trial != 0 && trial != KERNEL_SEWING_NOTHING_JOINED &&
            trial != KERNEL_SEWING_NOT_MANIFOLD && trial != KERNEL_SEWING_DEGENERATE)
            *error = trial;
        (void)checkpoint_rollback(inner, nullptr);
        (void)checkpoint_release_through(inner, nullptr);
        std::int32_t kept = static_cast<std::int32_t>(first.size());
        if (*error == 0 && kept > 0)
            free_edge_identities_common(sheets, &kept, first.data(), error);
        first.resize(static_cast<std::size_t>(kept));
    }
    if (*error == 0 && first.size() < marked.size()) {
        // Some free edges found no partner: the short ones are taken out and a second trial
        // tells which edges that let join.
        std::int32_t missing_count = 0;
        std::int32_t* missing = nullptr;
        sorted_difference(static_cast<std::int32_t>(marked.size()), marked.data(),
                          static_cast<std::int32_t>(first.size()), first.data(), &missing_count,
                          &missing);
        // The identities can be used directly as edge tags here, because each is the edge's own
        // tag and the first trial has been rolled back.
        for (std::int32_t k = 0; k < missing_count && *error == 0; ++k) {
            double limit = gap;
            edge_gap_limit(missing[k], local_gap, &limit);
            *error = short_edge_treat(missing[k], limit);
        }
        if (missing != nullptr) mem_free(missing);
        std::int32_t trial = 0;
        std::vector<std::int32_t> second;
        if (*error == 0) second = trial_matched_identities(sheets, &trial);
        // Unlike in the first trial, a failure to join is now an answer for the user and goes to
        // code, not error. KERNEL_SEWING_DEGENERATE has no message here and comes back as an
        // error.
        if (trial == KERNEL_SEWING_NOTHING_JOINED)
            *code = BODY_LISTS_SEWING_OPEN;
        else if (trial == KERNEL_SEWING_NOT_MANIFOLD)
            *code = BODY_LISTS_SEWING_TANGLED;
        else if (trial != 0)
            *error = trial;
        if (*error == 0 && *code == 0) {
            std::int32_t gained_count = 0;
            std::int32_t* gained = nullptr;
            sorted_difference(static_cast<std::int32_t>(second.size()), second.data(),
                              static_cast<std::int32_t>(first.size()), first.data(), &gained_count,
                              &gained);
            // The edges are found again by their identities once the trials are undone.
            std::vector<std::int32_t> result(gained, gained + gained_count);
            if (gained != nullptr) mem_free(gained);
            *count = static_cast<std::int32_t>(result.size());
            *edges = sewing_array(result);
        }
    }
    (void)checkpoint_rollback(mark, nullptr);
    (void)checkpoint_release_through(mark, nullptr);
    // The rollback took the identities and the treatment back; the answer names edges that are
    // live again under their tags.
    std::vector<std::int32_t> live;
    for (std::int32_t k = 0; k < *count; ++k)
        if (solid_op_tag_live((*edges)[k])) live.push_back((*edges)[k]);
    if (*edges != nullptr) mem_free(*edges);
    *count = static_cast<std::int32_t>(live.size());
    *edges = sewing_array(live);
}

// Sews the sheets for good: treats the edges that need it, records the free edges, lets the kernel
// pair them, then finishes the body as closed or open. With trial_first the edges to treat come
// from sheet_list_unmatched_edges; without it they are those still marked by free_edges_mark,
// whose marks are used up. The problem list passes to the caller, who deletes it.
void sheet_list_sew(std::int32_t sheets, double gap, std::uint8_t trial_first, std::uint8_t close,
                    std::int32_t* body, std::int32_t* problem_list, std::int32_t* problem_count,
                    std::uint8_t* closed, std::int32_t* error) {
    *problem_list = 0;
    *problem_count = 0;
    *closed = 0;
    *error = 0;
    const std::vector<std::int32_t> listed = kernel_list_entries(sheets);
    *body = listed.empty() ? 0 : listed.front();
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    gap *= to_kernel;
    std::vector<std::int32_t> treat;
    if (gap != SHEET_SEWING_UNSET_GAP) {
        std::int32_t count = 0;
        std::int32_t* edges = nullptr;
        if (trial_first != 0) {
            message_code code = 0;
            sheet_list_unmatched_edges(sheets, gap, 1.0, &edges, &count, &code, error);
            // This function has no message code to return, so every code of the trial, even a
            // checkpoint failure, becomes the same kernel error.
            if (code != 0) *error = KERNEL_SEWING_NOTHING_JOINED;
        } else {
            free_edges_marked(sheets, &edges, &count);
        }
        treat.assign(edges, edges + count);
        if (edges != nullptr) mem_free(edges);
        if (*error != 0) return;
    }
    // This treatment lies outside any mark taken here: when one edge fails, those treated before
    // it stay treated unless the caller rolls back.
    for (const kernel_tag edge : treat) {
        double limit = gap;
        edge_gap_limit(edge, gap, &limit);
        *error = short_edge_treat(edge, limit);
        if (*error != 0) return;
    }
    // The free edges each sheet has before the sewing: the answer compares them with the pairs
    // it matched.
    std::vector<std::vector<kernel_tag>> free_by_sheet;
    // Must run before the sewing, which uses these edges up. Each listed sheet gets one entry,
    // even an empty one, so entry k belongs to sheet k of the list.
    for (const kernel_tag sheet : listed) {
        std::int32_t list = 0, count = 0;
        kernel_list_create(&KERNEL_LIST_TAGS, &list, error);
        if (*error == 0) body_free_edges(sheet, list, &count, error);
        free_by_sheet.push_back(kernel_list_entries(list));
        solid_op_tag_delete(&list);
        if (*error != 0) return;
    }
    std::int32_t a = 0, b = 0, pairs = 0, turn = 0, turns = 0;
    kernel_entry_057(&sheets, &a, &b, &pairs, &turn, &turns, problem_list, problem_count, error);
    if (*error != 0) return;
    for (const kernel_tag entity : kernel_list_entries(turn)) (void)kernel_wrapper_156(entity);
    std::int32_t answer = KERNEL_SEWN_CLOSED;
    message_code code = 0;
    sewing_answer(free_by_sheet, a, b, &answer, &code);
    message_code created = 0;
    // Taken only around the finishing, so that a second attempt can start from the paired but
    // unfinished body.
    const std::int32_t mark = checkpoint_create(SEWING_MARK_TAG, nullptr, &created);
    const std::int32_t option = 0;
    std::int32_t status = 0, open_list = 0, open_count = 0;
    kernel_entry_151(&answer, body, &a, &b, &option, &status, &open_list, &open_count, error);
    // The second attempt depends on the rollback, so it is made only when the mark exists;
    // otherwise the first result stands.
    if (*error == 0 && answer == KERNEL_SEWN_OPEN && open_count == 0 && created == 0) {
        // Nothing is left open: the body is finished again as the closed body it is.
        (void)checkpoint_rollback(mark, nullptr);
        answer = KERNEL_SEWN_CLOSED;
        // Whatever the first attempt stored here went with the rollback, so the old value must not
        // reach the deletion at the end.
        open_list = 0;
        kernel_entry_151(&answer, body, &a, &b, &option, &status, &open_list, &open_count, error);
    }
    if (*error == 0) {
        *closed = status == KERNEL_SEWN_CLOSED ? 1 : 0;
        if (*closed != 0 && close != 0) {
            // The error of this last step stays local: the body is reported closed whatever it
            // says.
            std::int32_t final_error = 0;
            kernel_entry_155(body, &final_error);
        }
    }
    for (std::int32_t* list : {&a, &b, &turn, &open_list}) solid_op_tag_delete(list);
    if (created == 0) (void)checkpoint_release(mark, nullptr);
}

// Replaces the caller's list by one in which each sheet after the first joins one before it, and
// puts the sheets that cannot be reached into out_list. When every linked item of the sheets
// belongs to an entity-list node, the ordered sheets are also sewn and published. Fewer than two
// sheets give BODY_LISTS_TOO_FEW, and the caller's list is then left as it was.
void sheet_list_order_and_sew(std::int32_t* sheets, std::uint8_t* all_named, std::int32_t* out_list,
                              std::int32_t* left_out, message_code* code, std::int32_t* error) {
    *all_named = 0;
    *out_list = 0;
    *left_out = 0;
    *code = 0;
    *error = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, out_list, error);
    if (*error != 0) return;
    double from_kernel = 1.0, to_kernel = 1.0;
    (void)unit_factors_get(&from_kernel, &to_kernel);
    const double gap = session_tolerance_get() * to_kernel;
    std::vector<std::int32_t> listed;
    std::int32_t items = 0, named = 0;
    for (const kernel_tag body : kernel_list_entries(*sheets)) {
        std::int32_t type = 0, type_error = 0;
        kernel_body_type(&body, &type, &type_error);
        // Bodies of another type, or whose type cannot be read, are passed over; they are neither
        // counted in left_out nor put in out_list.
        if (type_error != 0 || type != KERNEL_SHEET) continue;
        listed.push_back(body);
        std::int32_t sheet_items = 0, sheet_named = 0;
        sheet_items_named_count(body, &sheet_items, &sheet_named, error);
        if (*error != 0) return;
        items += sheet_items;
        named += sheet_named;
    }
    if (listed.size() < 2) {
        *code = BODY_LISTS_TOO_FEW;
        return;
    }
    *all_named = items > 0 && named == items ? 1 : 0;
    // A working list of the sheets alone, so that the caller's list stays whole until the new
    // order is known.
    std::int32_t list = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &list, error);
    const std::int32_t append = 0, n = static_cast<std::int32_t>(listed.size());
    kernel_list_tags_add(&list, &append, &n, listed.data(), error);
    // Edges that hardly reach their own tolerance go before the sheets are paired.
    for (const kernel_tag edge : sewing_free_edges(list, error)) {
        if (*error != 0) break;
        double own = 0.0, limit = gap;
        std::int32_t own_error = 0;
        kernel_entry_194(&edge, &own, &own_error);
        edge_gap_limit(edge, gap, &limit);
        // Only edges between the two bounds are treated; one below BODY_LISTS_SMALL_EDGE_TOLERANCE
        // is left. This happens before the mark below is taken, so its rollback does not bring
        // these edges back.
        if (own_error == 0 && own >= BODY_LISTS_SMALL_EDGE_TOLERANCE && own < limit)
            *error = short_edge_treat(edge, limit);
    }
    // The edges a first trial leaves unmatched that would join once shortened.
    std::int32_t unmatched_count = 0;
    std::int32_t* unmatched = nullptr;
    if (*error == 0)
        sheet_list_unmatched_edges(list, gap, 1.0, &unmatched, &unmatched_count, code, error);
    const std::vector<std::int32_t> shorten(unmatched, unmatched + unmatched_count);
    if (unmatched != nullptr) mem_free(unmatched);
    if (*error != 0 || *code != 0) {
        solid_op_tag_delete(&list);
        return;
    }
    message_code created = 0;
    const std::int32_t mark = checkpoint_create(SEWING_MARK_TAG, nullptr, &created);
    if (created != 0) {
        *code = created;
        solid_op_tag_delete(&list);
        return;
    }
    for (const kernel_tag edge : shorten) {
        // Checked just before use, because the treatments earlier in this loop change the same
        // sheets.
        if (!solid_op_tag_live(edge)) continue;
        double limit = gap;
        edge_gap_limit(edge, 1.0, &limit);
        *error = short_edge_treat(edge, limit);
        if (*error != 0) break;
    }
    // Which sheet each matched edge belonged to, from a trial sewing.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::int32_t a = 0, b = 0, pair_count = 0, turn = 0, turns = 0, left = 0, lefts = 0;
    if (*error == 0)
        kernel_entry_057(&list, &a, &b, &pair_count, &turn, &turns, &left, &lefts, error);
    if (*error == KERNEL_SEWING_NOTHING_JOINED) {
        *error = 0;
        *code = BODY_LISTS_SEWING_OPEN;
    } else if (*error == KERNEL_SEWING_NOT_MANIFOLD) {
        *error = 0;
        *code = BODY_LISTS_SEWING_TANGLED;
    }
    // The sheets the trial could not take are handed back.
    for (const kernel_tag problem : kernel_list_entries(left)) {
        const std::int32_t one = 1;
        kernel_list_tags_add(out_list, &append, &one, &problem, error);
    }
    // The edge tags must be copied before the lists are deleted and the trial is undone; the two
    // arrays match by position.
    std::vector<std::int32_t> a_edges = kernel_list_entries(a), b_edges = kernel_list_entries(b);
    for (std::int32_t* each : {&a, &b, &turn, &left}) solid_op_tag_delete(each);
    (void)checkpoint_rollback(mark, nullptr);
    if (*error != 0 || *code != 0) {
        (void)checkpoint_release_through(mark, nullptr);
        solid_op_tag_delete(&list);
        return;
    }
    // The rollback gave the edges their sheets back: each pair joins the two sheets of its edges.
    for (std::size_t k = 0; k < a_edges.size() && k < b_edges.size(); ++k) {
        kernel_tag first = 0, second = 0;
        (void)kernel_entity_ref_b(a_edges[k], &first);
        (void)kernel_entity_ref_b(b_edges[k], &second);
        // Two edges of one sheet say nothing about how sheets connect. Dropping tag 0 also leaves
        // 0 free to mark a used pair below.
        if (first != 0 && second != 0 && first != second) pairs.emplace_back(first, second);
    }
    // The chain grows from the first sheet. With sheets 21, 22, 23, 24 and pairs (22, 23) and (21,
    // 22), the first pass skips (22, 23) and adds 22, the next adds 23, and 24 is left out. Sheets
    // joined only to each other are left out as well.
    std::vector<std::int32_t> ordered = {listed.front()};
    const auto in_order = [&](std::int32_t sheet) {
        return std::find(ordered.begin(), ordered.end(), sheet) != ordered.end();
    };
    for (bool added = true; added;) {
        added = false;
        for (auto& pair : pairs) {
            if (pair.first == 0) continue;
            const bool has_first = in_order(pair.first), has_second = in_order(pair.second);
            // Both sheets present means nothing to add; neither present means the pair must wait.
            // Hence the search restarts from the first pair after each addition, and ends with a
            // pass that adds nothing.
            if (has_first == has_second) continue;
            ordered.push_back(has_first ? pair.second : pair.first);
            pair = {0, 0};
            added = true;
            break;
        }
    }
    *left_out = static_cast<std::int32_t>(listed.size() - ordered.size());
    for (const kernel_tag sheet : listed)
        if (!in_order(sheet)) {
            const std::int32_t one = 1;
            kernel_list_tags_add(out_list, &append, &one, &sheet, error);
        }
    solid_op_tag_delete(&list);
    // The caller's old list is deleted and the variable receives a new tag, so copies of the old
    // tag must not be used after this call.
    solid_op_tag_delete(sheets);
    kernel_list_create(&KERNEL_LIST_TAGS, sheets, error);
    const std::int32_t ordered_count = static_cast<std::int32_t>(ordered.size());
    kernel_list_tags_add(sheets, &append, &ordered_count, ordered.data(), error);
    if (ordered.size() < 2) {
        *code = BODY_LISTS_NOT_CONNECTED;
    } else if (*all_named != 0 && *error == 0) {
        // The mark is still held but no longer rolled back, only released, so the sewn body
        // remains. Its tag is not handed to the caller.
        std::int32_t body = 0;
        sheets_sew_and_publish(*sheets, gap, &body, code, error);
    }
    (void)checkpoint_release_through(mark, nullptr);
}

// Sews two sheets through a temporary list and answers with a new list, owned by the caller, that
// holds a. The order counts: a goes in first and is the sheet sheet_list_sew starts its body from.
// On a sewing error changed stays 0 and no list is made.
void body_pair_sew(std::int32_t a, std::int32_t b, double gap, std::uint8_t trial_first,
                   std::int32_t* out_list, std::uint8_t* changed, std::int32_t* error) {
    *out_list = 0;
    *changed = 0;
    std::int32_t pair = 0;
    kernel_list_create(&KERNEL_LIST_TAGS, &pair, error);
    if (*error != 0) return;
    const std::int32_t two[2] = {a, b}, append = 0, count = 2;
    kernel_list_tags_add(&pair, &append, &count, two, error);
    std::int32_t body = 0, problems = 0, problem_count = 0;
    std::uint8_t closed = 0;
    if (*error == 0)
        sheet_list_sew(pair, gap, trial_first, 1, &body, &problems, &problem_count, &closed, error);
    solid_op_tag_delete(&pair);
    if (*error != 0) return;
    solid_op_tag_delete(&problems);
    kernel_list_create(&KERNEL_LIST_TAGS, out_list, error);
    const std::int32_t one = 1;
    if (*error == 0) kernel_list_tags_add(out_list, &append, &one, &a, error);
    *changed = 1;
}

// Resets the tolerances of all the listed bodies or of none: an error on one body rolls back those
// done before it. A checkpoint that cannot be made is reported through error before anything is
// changed.
void bodies_reset(std::int32_t list, std::int32_t* error) {
    *error = 0;
    message_code created = 0;
    const std::int32_t mark = checkpoint_create(SEWING_MARK_TAG, nullptr, &created);
    if (created != 0) {
        *error = created;
        return;
    }
    // The option is global to the kernel, so its state is saved and put back afterwards; its value
    // is passed through unchanged.
    std::int32_t saved_state = 0;
    double saved_value = 0.0;
    (void)kernel_option_get_checked(SEWING_TOLERANCE_OPTION, &saved_state, &saved_value);
    (void)kernel_option_set_checked(SEWING_TOLERANCE_OPTION, 1, saved_value);
    for (const kernel_tag body : kernel_list_entries(list)) {
        const std::int32_t limit = 0;
        // Set anew for each body, because the kernel receives these variables by address.
        std::int32_t kind = KERNEL_RESET_TOLERANCES, count = 0, reset_list = 0;
        double largest = 0.0;
        kernel_entry_087(&body, &limit, &kind, &count, &largest, &reset_list, error);
        solid_op_tag_delete(&reset_list);
        if (*error != 0) {
            (void)checkpoint_rollback(mark, nullptr);
            // Leaves the loop, not the function, so that the option is still restored and the mark
            // released.
            break;
        }
    }
    (void)kernel_option_set_checked(SEWING_TOLERANCE_OPTION, saved_state, saved_value);
    (void)checkpoint_release_through(mark, nullptr);
}
