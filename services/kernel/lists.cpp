// Kernel lists (integers, reals, tags; positions from 1) and the deletion of any kernel object.
#include <algorithm>

#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// Kinds 10001 and 10003 both hold words: either entry reads and writes both.
bool holds_words(const List& list) {
    // Tested against reals alone, so a further kind would be treated as holding words unless this
    // line changes.
    return list.kind != KERNEL_LIST_REALS;
}

// The list behind a tag when it holds words (or reals); null with *code set otherwise.
List* word_list(kernel_tag tag, std::int32_t* code) {
    // A tag with no list behind it keeps the code set by list_of; KERNEL_WRONG_KIND is for a list
    // that exists but holds reals.
    List* list = list_of(tag, code);
    if (list != nullptr && !holds_words(*list)) {
        *code = KERNEL_WRONG_KIND;
        return nullptr;
    }
    return list;
}
// The mirror of word_list: refuses lists of words and hands back those of reals.
List* real_list(kernel_tag tag, std::int32_t* code) {
    List* list = list_of(tag, code);
    if (list != nullptr && holds_words(*list)) {
        *code = KERNEL_WRONG_KIND;
        return nullptr;
    }
    return list;
}

// Measures the vector that the kind selects, since a list fills only one of its two.
std::size_t length_of(const List& list) {
    return holds_words(list) ? list.words.size() : list.reals.size();
}

// True when positions first .. first + count - 1 (from 1) lie in a list of the given length.
bool range_fits(std::size_t length, std::int32_t first, std::int32_t count) {
    // The sum is made in 64 bits, so a large first and count cannot overflow. With length 3, first
    // 3 and count 2 give 2 + 2 = 4 and are refused; first 4 and count 0 give 3 and fit, an empty
    // range just past the end.
    return count >= 0 && first >= 1 &&
           static_cast<std::int64_t>(first) - 1 + count <= static_cast<std::int64_t>(length);
}

template <typename T>
std::int32_t items_get(const std::vector<T>& items, std::int32_t first, std::int32_t count,
                       T* out) {
    // The whole range is checked before the copy, so a refused call writes no part of the output.
    if (!range_fits(items.size(), first, count)) return KERNEL_BAD_ARGUMENT;
    std::copy_n(items.begin() + (first - 1), count, out);
    return KERNEL_OK;
}

// Position 0 appends; 1 .. length + 1 inserts before that position.
template <typename T>
std::int32_t items_add(std::vector<T>& items, std::int32_t position, std::int32_t count,
                       const T* values) {
    // With 3 items, positions 0 to 4 are accepted and 5 is refused.
    if (count < 0 || position < 0 || static_cast<std::size_t>(position) > items.size() + 1)
        return KERNEL_BAD_ARGUMENT;
    // Turns the position into an index from 0: position 3 becomes index 2, and 0 becomes the size,
    // which is the end.
    const std::size_t at = position == 0 ? items.size() : static_cast<std::size_t>(position - 1);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), values, values + count);
    return KERNEL_OK;
}

// Position 0 reports that nothing was found, and this is still KERNEL_OK. In 10, 20, 30, 20, 40 a
// search for 20 from 3 starts at index 2, passes 30, matches at index 3 and answers 4.
template <typename T>
std::int32_t items_find(const std::vector<T>& items, T value, std::int32_t start,
                        std::int32_t* position) {
    if (start < 1) return KERNEL_BAD_ARGUMENT;
    std::int32_t found = 0;
    // A start beyond the end is no error: the loop does not run and the answer is 0.
    for (std::size_t i = static_cast<std::size_t>(start) - 1; i < items.size(); ++i)
        if (items[i] == value) {  // exact: a real is found only as it was stored
            found = static_cast<std::int32_t>(i) + 1;
            break;
        }
    *position = found;
    return KERNEL_OK;
}

}  // namespace

// Appends the items of the source to the target; a source that is another list stays unchanged.
void kernel_entry_016(const std::int32_t* target, const std::int32_t* source, std::int32_t* error) {
    *error = kernel_call("kernel_entry_016", [&] {
        std::int32_t code = KERNEL_OK;
        List* to = list_of(*target, &code);
        if (to == nullptr) return code;
        const List* from = list_of(*source, &code);
        if (from == nullptr) return code;
        // Compares how the items are stored, not the kinds themselves, so a list of tags can be
        // appended to one of integers, but reals and words never mix.
        if (holds_words(*to) != holds_words(*from)) return KERNEL_WRONG_KIND;
        if (to == from) {
            if (holds_words(*to))
                to->words.insert(to->words.end(), to->words.begin(), to->words.end());
            else
                to->reals.insert(to->reals.end(), to->reals.begin(), to->reals.end());
            return KERNEL_OK;
        }
        // Both vectors are appended without asking for the kind: the one this kind does not use is
        // empty in both lists and adds nothing.
        to->words.insert(to->words.end(), from->words.begin(), from->words.end());
        to->reals.insert(to->reals.end(), from->reals.begin(), from->reals.end());
        return KERNEL_OK;
    });
}

void kernel_entry_025(const std::int32_t* list, std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_025", [&] {
        std::int32_t code = KERNEL_OK;
        const List* held = list_of(*list, &code);
        // On a refusal the count keeps the value the caller gave it.
        if (held == nullptr) return code;
        *count = static_cast<std::int32_t>(length_of(*held));
        return KERNEL_OK;
    });
}

void kernel_entry_060(const std::int32_t* kind, std::int32_t* list, std::int32_t* error) {
    *error = kernel_call("kernel_entry_060", [&] {
        // Checked before list_register, so a refused kind makes no list and leaves the output tag
        // alone.
        if (*kind != KERNEL_LIST_INTS && *kind != KERNEL_LIST_REALS && *kind != KERNEL_LIST_TAGS)
            return KERNEL_BAD_ARGUMENT;
        *list = list_register(*kind);
        return KERNEL_OK;
    });
}

void kernel_entry_089(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* error) {
    *error = kernel_call("kernel_entry_089", [&] {
        std::int32_t code = KERNEL_OK;
        List* held = list_of(*list, &code);
        if (held == nullptr) return code;
        // Must come before the erase, whose iterators are valid only for a range inside the list.
        // A count of 0 passes and removes nothing.
        if (!range_fits(length_of(*held), *first, *count)) return KERNEL_BAD_ARGUMENT;
        // The erased range is half open and counted from 0: first 2 and count 2 remove indexes 1
        // and 2, so 10, 20, 30, 20, 40 becomes 10, 20, 40.
        if (holds_words(*held))
            held->words.erase(held->words.begin() + (*first - 1),
                              held->words.begin() + (*first - 1 + *count));
        else
            held->reals.erase(held->reals.begin() + (*first - 1),
                              held->reals.begin() + (*first - 1 + *count));
        return KERNEL_OK;
    });
}

void kernel_entry_123(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* values, std::int32_t* error) {
    *error = kernel_call("kernel_entry_123", [&] {
        std::int32_t code = KERNEL_OK;
        // Accepts lists of integers and of tags alike; one of reals is refused before its range is
        // looked at.
        const List* held = word_list(*list, &code);
        if (held == nullptr) return code;
        return items_get(held->words, *first, *count, values);
    });
}

void kernel_entry_124(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, double* values, std::int32_t* error) {
    *error = kernel_call("kernel_entry_124", [&] {
        std::int32_t code = KERNEL_OK;
        // Accepts only a list of reals, so the values copied out match the caller's array of
        // doubles.
        const List* held = real_list(*list, &code);
        if (held == nullptr) return code;
        return items_get(held->reals, *first, *count, values);
    });
}

void kernel_entry_125(const std::int32_t* list, const std::int32_t* first,
                      const std::int32_t* count, std::int32_t* tags, std::int32_t* error) {
    // Tags are stored as words, so reading them is the same work, with the same checks and codes.
    kernel_entry_123(list, first, count, tags, error);
}

void kernel_entry_204(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const std::int32_t* values, std::int32_t* error) {
    *error = kernel_call("kernel_entry_204", [&] {
        std::int32_t code = KERNEL_OK;
        // The kind is settled first, so values of the wrong type never reach the vector that this
        // list leaves empty.
        List* held = word_list(*list, &code);
        if (held == nullptr) return code;
        return items_add(held->words, *position, *count, values);
    });
}

void kernel_entry_205(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const double* values, std::int32_t* error) {
    *error = kernel_call("kernel_entry_205", [&] {
        std::int32_t code = KERNEL_OK;
        List* held = real_list(*list, &code);
        if (held == nullptr) return code;
        return items_add(held->reals, *position, *count, values);
    });
}

void kernel_entry_206(const std::int32_t* list, const std::int32_t* position,
                      const std::int32_t* count, const std::int32_t* tags, std::int32_t* error) {
    // Adds through the word entry and does not check that the values are tags of live objects.
    kernel_entry_204(list, position, count, tags, error);
}

void kernel_entry_234(const std::int32_t* list, const std::int32_t* value,
                      const std::int32_t* start, std::int32_t* position, std::int32_t* error) {
    *error = kernel_call("kernel_entry_234", [&] {
        std::int32_t code = KERNEL_OK;
        const List* held = word_list(*list, &code);
        // The position is not written when the list is refused, so 0 there cannot be mistaken for
        // an absent value.
        if (held == nullptr) return code;
        return items_find(held->words, *value, *start, position);
    });
}

void kernel_entry_235(const std::int32_t* list, const double* value, const std::int32_t* start,
                      std::int32_t* position, std::int32_t* error) {
    *error = kernel_call("kernel_entry_235", [&] {
        std::int32_t code = KERNEL_OK;
        const List* held = real_list(*list, &code);
        if (held == nullptr) return code;
        return items_find(held->reals, *value, *start, position);
    });
}

void kernel_entry_236(const std::int32_t* list, const std::int32_t* tag, const std::int32_t* start,
                      std::int32_t* position, std::int32_t* error) {
    // Tags are compared as plain words, with the same start and answer as for integers.
    kernel_entry_234(list, tag, start, position, error);
}

// ---- Deletion -----------------------------------------------------------------------------------

void kernel_entry_086(const std::int32_t* tag, std::int32_t* error) {
    *error = kernel_call("kernel_entry_086", [&] { return object_delete(*tag); });
}

// Shares kernel_entry_086, so it deletes whatever object the tag names and not lists alone.
void kernel_entry_088(const std::int32_t* tag, std::int32_t* error) {
    kernel_entry_086(tag, error);
}

void kernel_delete_a(const std::int32_t* tag, std::int32_t* error) {
    kernel_entry_086(tag, error);
}

// Goes on after a failure, so one bad tag does not keep the later objects alive. A tag given twice
// is deleted at its first place and fails at its second. A count of 0 or less deletes nothing and
// answers KERNEL_OK.
std::int32_t kernel_entities_delete(std::int32_t count, const kernel_tag* tags) {
    std::int32_t first_failure = KERNEL_OK;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t error = KERNEL_OK;
        kernel_entry_086(&tags[i], &error);
        // Only the earliest failure is kept; later codes, good or bad, do not replace it.
        if (first_failure == KERNEL_OK) first_failure = error;
    }
    return first_failure;
}
