// Kernel lists read, made and deleted as whole runs of words.
#include "objdb/kernel_words.h"

#include "kernel_if/kernel_if.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

// Moves words between kernel lists and vectors. The vectors are copies, so they stay usable after
// the list is deleted, while a list made here lives until it is deleted. List 0 stands for no list
// when reading and deleting.
std::vector<std::int32_t> kernel_words_read(std::int32_t list) {
    std::vector<std::int32_t> words;
    if (list == 0) return words;
    std::int32_t count = 0, error = 0;
    kernel_list_length(&list, &count, &error);
    (void)check_kernel_status(&error);
    if (count <= 0) return words;
    // Sized before the call below, which writes count words straight into the vector's storage.
    words.resize(static_cast<std::size_t>(count));
    const std::int32_t first = 1;
    kernel_list_tags_get(&list, &first, &count, words.data(), &error);
    (void)check_kernel_status(&error);
    return words;
}

void kernel_words_append(std::int32_t list, const std::int32_t* words, std::int32_t count) {
    if (count <= 0) return;
    const std::int32_t append = 0;
    std::int32_t error = 0;
    kernel_list_tags_add(&list, &append, &count, words, &error);
    (void)check_kernel_status(&error);
}

std::int32_t kernel_words_list(std::int32_t kind, const std::vector<std::int32_t>& words) {
    std::int32_t list = 0, error = 0;
    kernel_list_create(&kind, &list, &error);
    (void)check_kernel_status(&error);
    // For an empty vector the append returns at once, so the result is a new list with no words.
    kernel_words_append(list, words.data(), static_cast<std::int32_t>(words.size()));
    return list;
}

void kernel_words_delete(std::int32_t list) {
    if (list == 0) return;
    std::int32_t valid = 0;
    // A list that is already gone, or whose check fails, is passed over without a report, so
    // deleting twice does no harm.
    if (kernel_entity_is_valid(list, &valid) != 0 || valid == 0) return;
    std::int32_t error = 0;
    kernel_entry_086(&list, &error);
    (void)check_kernel_status(&error);
}

std::vector<std::int32_t> kernel_words_items(std::int32_t entity, std::int32_t kind) {
    std::int32_t count = 0;
    kernel_tag* array = nullptr;
    // Any kind other than KERNEL_FACE takes the edge call.
    const std::int32_t error = kind == KERNEL_FACE ? kernel_entity_items_b(entity, &count, &array)
                                                   : kernel_entity_items_a(entity, &count, &array);
    std::vector<std::int32_t> items;
    // The words are copied out before the array is freed; an error or a null array leaves the
    // result empty.
    if (error == 0 && array != nullptr) items.assign(array, array + count);
    mem_free(array);
    return items;
}
