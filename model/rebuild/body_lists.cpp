// The free edges of sheet bodies and the tests and helpers around their sewing.
#include "model/rebuild/body_lists.h"

#include <algorithm>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/node_utilities.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"
#include "services/kernel/kernel.h"
#include "services/kernel/kernel_arrays.h"

namespace {

// Turns a kernel query that answers with a count and an array into a vector, so callers own
// nothing of the kernel's. A failed query leaves its code in *error and gives an empty vector.
std::vector<kernel_tag> items_of(std::int32_t (*items)(kernel_tag, std::int32_t*, kernel_tag**),
                                 kernel_tag tag, std::int32_t* error) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    std::vector<kernel_tag> found;
    *error = items(tag, &count, &array);
    if (*error == 0 && array != nullptr) found.assign(array, array + count);
    // Freed whatever the error code, since the array may have been filled in even when the query
    // failed.
    if (array != nullptr) mem_free(array);
    return found;
}

// The free edges of a body, in its edge order.
std::vector<kernel_tag> free_edges_of(kernel_tag body, std::int32_t* error) {
    std::vector<kernel_tag> free;
    // When the body's own query fails the range is empty, so the loop is skipped and *error
    // reaches the caller as it stands.
    for (const kernel_tag edge : items_of(kernel_entity_items_a, body, error)) {
        const std::vector<kernel_tag> faces = items_of(kernel_entity_items_d, edge, error);
        // Checked inside the loop because the next edge's query would overwrite the code. The
        // edges found so far are dropped, so the result is complete or empty.
        if (*error != 0) return {};
        bool is_free = faces.size() == 1;
        // An edge listing the same face twice is not free, nor is one with no faces or more than
        // two.
        if (faces.size() == 2 && faces[0] != faces[1]) {
            kernel_tag first = 0, second = 0;
            (void)kernel_entity_geometry_get(faces[0], &first);
            (void)kernel_entity_geometry_get(faces[1], &second);
            is_free = (first != 0) != (second != 0);
        }
        if (is_free) free.push_back(edge);
    }
    return free;
}

}  // namespace

void body_free_edges(std::int32_t body, std::int32_t list, std::int32_t* count,
                     std::int32_t* error) {
    *count = 0;
    const std::vector<kernel_tag> free = free_edges_of(body, error);
    if (*error != 0 || free.empty()) return;
    *error = kernel_list_tags_add_checked(list, 0, static_cast<std::int32_t>(free.size()),
                                          free.data());
    if (*error == 0) *count = static_cast<std::int32_t>(free.size());
}

void edge_gap_limit(std::int32_t edge, double gap, double* limit) {
    double box[6] = {};
    double diagonal = 0.0;
    // The box is read as two opposite corners, three coordinates each. If it can't be had, the
    // diagonal stays 0 and so the limit can't exceed 0. With a gap of 0.5, a diagonal of 0.1 gives
    // 0.2, while 0.4 gives 0.8, cut to 0.5.
    if (kernel_entity_box_checked(edge, box) == 0) (void)vec3_distance(box, box + 3, &diagonal);
    *limit = std::min(gap, diagonal * BODY_LISTS_EDGE_SIZE_FACTOR);
}

std::uint8_t edge_needs_treatment(std::int32_t edge, double gap, double* limit) {
    // Comes before the early returns, so the caller gets the limit even when the answer is 0.
    edge_gap_limit(edge, gap, limit);
    std::int32_t curve = 0, kind = 0, sense = 0;
    double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
    if (kernel_curve_query_checked(edge, 1, &curve, &kind, start, &t0, end, &t1, &sense) != 0)
        return 0;
    if (kind >= KERNEL_LINE && kind <= KERNEL_ELLIPSE) return 0;
    double own = 0.0;
    if (kernel_wrapper_194(edge, &own) != 0) return 0;
    return *limit > own ? 1 : 0;
}

void sewing_answer(const std::vector<std::vector<std::int32_t>>& free_by_sheet,
                   std::int32_t list_a, std::int32_t list_b, std::int32_t* answer,
                   message_code* code) {
    *answer = KERNEL_SEWN_CLOSED;
    *code = 0;
    const std::vector<std::int32_t> a = kernel_list_entries(list_a), b = kernel_list_entries(list_b);
    const auto matched = [&](kernel_tag edge) {
        return std::find(a.begin(), a.end(), edge) != a.end() ||
               std::find(b.begin(), b.end(), edge) != b.end();
    };
    for (const std::vector<std::int32_t>& free : free_by_sheet) {
        const auto joined = std::count_if(free.begin(), free.end(), matched);
        // A sheet without free edges counts as closed already. On this return *answer keeps what
        // the earlier sheets gave it, so *code has to be looked at first.
        if (!free.empty() && joined == 0) {
            *code = BODY_LISTS_NOT_CONNECTED;
            return;
        }
        // The loop goes on after an open sheet, because a later one may still be unconnected. Free
        // edges {1,2} and {3,4} with 1, 2 and 3 matched give open.
        if (joined != static_cast<std::ptrdiff_t>(free.size())) *answer = KERNEL_SEWN_OPEN;
    }
}

void sheets_closed_test(std::int32_t sheets, std::int32_t list_a, std::int32_t list_b,
                        std::int32_t* answer, message_code* code, std::int32_t* error) {
    *answer = KERNEL_SEWN_CLOSED;
    *code = 0;
    *error = 0;
    std::vector<std::vector<std::int32_t>> free_by_sheet;
    for (const kernel_tag sheet : kernel_list_entries(sheets)) {
        free_by_sheet.push_back(free_edges_of(sheet, error));
        // *answer still reads closed here, so it means nothing unless *error is 0.
        if (*error != 0) return;
    }
    sewing_answer(free_by_sheet, list_a, list_b, answer, code);
}

// Walks both arrays once, which works only if both ascend. For a = {2,2,5,7} and b = {2,5,6}, the
// first 2 and the 5 find partners, 6 is skipped, and {2,7} is left.
void sorted_difference(std::int32_t count_a, const std::int32_t* a, std::int32_t count_b,
                       const std::int32_t* b, std::int32_t* count, std::int32_t** out) {
    std::vector<std::int32_t> missing;
    std::int32_t j = 0;
    for (std::int32_t i = 0; i < count_a; ++i) {
        while (j < count_b && int_compare(b[j], a[i]) < 0) ++j;
        if (j < count_b && b[j] == a[i])
            ++j;  // taken pair by pair
        else
            missing.push_back(a[i]);
    }
    *count = static_cast<std::int32_t>(missing.size());
    *out = nullptr;
    if (missing.empty()) return;
    *out = static_cast<std::int32_t*>(
        mem_alloc(static_cast<std::int32_t>(missing.size() * sizeof(std::int32_t))));
    std::copy(missing.begin(), missing.end(), *out);
}

std::int32_t int_compare(std::int32_t a, std::int32_t b) {
    // Compares instead of subtracting, which could overflow for values far apart.
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::int32_t int_array_contains(const std::int32_t* values, std::int32_t count,
                                std::int32_t key) {
    // A linear search, so the values need no order; a count of 0 gives 0.
    return std::find(values, values + count, key) != values + count ? 1 : 0;
}
