// Attachment carry-over of a recut: pair files and end matching.
#include "app/section_attachments.h"

#include <algorithm>

#include "app/drawing_session.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"

void attachment_pair_insert(const std::int32_t* annotation_unit, const std::int32_t* item_unit,
                            std::int32_t* count, const entity_tag* annotation,
                            const entity_tag* item) {
    std::int32_t place = *count + 1;
    for (std::int32_t k = 1; k < *count; ++k) {
        std::int32_t word = 0;
        paged_file_read_record(annotation_unit, &k, &word, nullptr);
        if (static_cast<entity_tag>(word) != *annotation) continue;
        place = k + 1;
        break;
    }
    // The pairs from the place on move one record down, the last first.
    for (std::int32_t k = *count; k >= place; --k) {
        const std::int32_t to = k + 1;
        for (const std::int32_t* unit : {annotation_unit, item_unit}) {
            std::int32_t word = 0;
            paged_file_read_record(unit, &k, &word, nullptr);
            paged_file_write_record(unit, &to, &word, nullptr);
        }
    }
    const auto annotation_word = static_cast<std::int32_t>(*annotation);
    const auto item_word = static_cast<std::int32_t>(*item);
    paged_file_write_record(annotation_unit, &place, &annotation_word, nullptr);
    paged_file_write_record(item_unit, &place, &item_word, nullptr);
    ++*count;
}

void attachment_end_find(const double point[3], const double ends[6], std::int32_t* end_out) {
    const double tolerance = tolerance_table_get(TOLERANCE_LENGTH_KIND);
    const double limit = tolerance * tolerance;
    *end_out = 0;
    for (std::int32_t end = 1; end <= 2; ++end) {
        const double* at = ends + 3 * (end - 1);
        double squared = 0;
        for (int k = 0; k < 3; ++k) squared += (point[k] - at[k]) * (point[k] - at[k]);
        if (squared < limit) {
            *end_out = end;
            return;
        }
    }
}

void candidate_intersection(const entity_tag* first, const std::int32_t* first_count,
                            const entity_tag* second, const std::int32_t* second_count,
                            entity_tag* out, std::int32_t* out_count) {
    *out_count = 0;
    const entity_tag* second_end = second + std::max(*second_count, 0);
    for (std::int32_t k = 0; k < *first_count; ++k)
        if (std::find(second, second_end, first[k]) != second_end) out[(*out_count)++] = first[k];
}

void attachment_candidates_scan(const std::int32_t* item_unit, const std::int32_t* link_unit,
                                const std::int32_t* count, const std::int32_t* link,
                                entity_tag** array, std::int32_t* capacity, std::int32_t* found) {
    for (std::int32_t k = 1; k <= *count; ++k) {
        std::int32_t word = 0;
        paged_file_read_record(link_unit, &k, &word, nullptr);
        if (word != *link) continue;
        if (*found == *capacity) {
            const std::int64_t bytes =
                (static_cast<std::int64_t>(*capacity) + CANDIDATE_STEP) * sizeof(entity_tag);
            void* grown = bytes <= INT32_MAX ? mem_realloc(*array, static_cast<std::int32_t>(bytes))
                                             : nullptr;
            if (grown == nullptr) {
                const std::int32_t held = *capacity;
                mem_free(*array);
                *array = nullptr;
                *capacity = 0;
                *found = 0;
                report_error(__FILE__, __LINE__,
                             "the candidates of a section item cannot grow beyond %d entries",
                             held);
            }
            *array = static_cast<entity_tag*>(grown);
            *capacity += CANDIDATE_STEP;
        }
        std::int32_t item = 0;
        paged_file_read_record(item_unit, &k, &item, nullptr);
        (*array)[(*found)++] = static_cast<entity_tag>(item);
    }
}
