// The annotation hand-off of the shared services: the record that gathers what the text layout
// hands over between the opening and the closing sequence.
#include <algorithm>
#include <cstring>

#include "services/shared/model_services.h"

namespace {
// Collects in one static record what the text layout passes over, so that it can be looked at
// afterwards through handoff_last. handoff_open clears the record, and the other calls each fill
// their own fields, a later put replacing an earlier one. The order of the calls is not checked
// here; the step, lookup and closed words only note how far the sequence has come.
constinit annotation_handoff_record handoff = {};
}  // namespace

void handoff_open() {
    // Clearing the whole record keeps values of an earlier hand-off from showing in a new one, so
    // this has to come before the puts.
    handoff = {};
    handoff.format_word = 1;
    handoff.open_steps = 1;
}
void handoff_start() {
    handoff.open_steps = 2;
}
void handoff_tag_put(std::uint32_t tag) {
    handoff.tag = tag;
}
std::int32_t handoff_format_word_get() {
    return handoff.format_word;
}
void handoff_format_word_set(std::int32_t word) {
    handoff.format_word = word;
}
void handoff_second_format_word_set(std::int32_t word) {
    handoff.second_format_word = word;
}
void handoff_record_count_put(std::int32_t count) {
    handoff.record_count = count;
}
void handoff_item_values_put(const std::int32_t words[5], const std::int32_t properties[3]) {
    std::copy(words, words + 5, handoff.item_words);
    std::copy(properties, properties + 3, handoff.properties);
}
void handoff_block_values_put(const double point_a[3], const double point_b[3],
                              const std::int32_t pair[2], const std::int32_t words[2]) {
    std::copy(point_a, point_a + 3, handoff.point_a);
    std::copy(point_b, point_b + 3, handoff.point_b);
    std::copy(pair, pair + 2, handoff.pair);
    std::copy(words, words + 2, handoff.block_words);
}
void handoff_text_put(const char* text, std::int32_t length, std::int32_t words,
                      std::int32_t fill) {
    // A negative length keeps nothing and a long text is cut. The terminator goes in at index
    // kept, so the array needs one byte beyond HANDOFF_TEXT_CAPACITY.
    const std::int32_t kept = std::clamp(length, 0, HANDOFF_TEXT_CAPACITY);
    std::memcpy(handoff.text, text, static_cast<std::size_t>(kept));
    handoff.text[kept] = '\0';
    handoff.text_length = kept;
    handoff.text_words = words;
    handoff.text_fill = fill;
}
void handoff_lookup_begin() {
    handoff.lookup_steps = 1;
}
void handoff_lookup_end() {
    handoff.lookup_steps = 2;
}
void handoff_entity_put(std::uint32_t tag, std::int32_t entry, std::int32_t key) {
    handoff.entity_tag_passed = tag;
    handoff.entity_values[0] = entry;
    handoff.entity_values[1] = key;
}
void handoff_entity_close() {
    handoff.entity_closed = 1;
}
void handoff_close() {
    handoff.closed = 1;
}
void handoff_closing_sequence(std::uint32_t tag) {
    handoff.closing_tag = tag;
}
// Only the 32 integers are kept; the tag and the doubles are ignored.
void handoff_packed_block_store(std::uint32_t, const std::int32_t ints[32], const double*) {
    handoff.block_stored = 1;
    std::copy(ints, ints + 32, handoff.stored_words);
}
// The reference is to the live record: the next handoff_open clears what the caller sees through
// it.
const annotation_handoff_record& handoff_last() {
    return handoff;
}
