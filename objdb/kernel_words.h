// Kernel lists as the session's services use them: read whole into words, made from words, and
// deleted when still alive. A failing kernel call goes to check_kernel_status.
#pragma once

#include <cstdint>
#include <vector>

// The words of the list in order (none for list 0).
std::vector<std::int32_t> kernel_words_read(std::int32_t list);
// A new list of the kind (tags or integers) holding the words.
std::int32_t kernel_words_list(std::int32_t kind, const std::vector<std::int32_t>& words);
// Appends the words to the list.
void kernel_words_append(std::int32_t list, const std::int32_t* words, std::int32_t count);
// Deletes the list unless it is 0 or no longer alive.
void kernel_words_delete(std::int32_t list);
// The faces (KERNEL_FACE) or the edges (KERNEL_EDGE) of a kernel entity; none when it has none.
std::vector<std::int32_t> kernel_words_items(std::int32_t entity, std::int32_t kind);
