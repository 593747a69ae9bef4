// The display-list file: the paged unit and its word count. The paged units themselves are in
// runtime/paged.cpp.
#include "graphics/display/display_list_file.h"

#include "runtime/paged.h"

namespace {
struct DisplayListFile {
    std::int32_t unit = 0;   // the open paged unit; 0 until the file is opened
    std::int32_t words = 0;  // words written since it was opened
};
constinit DisplayListFile display_list_file;
}  // namespace

void display_file_open() {
    const std::int32_t plain = 0;  // a stream of words, not records
    paged_file_open(DISPLAY_LIST_FILE_NAME, &plain, &plain, &display_list_file.unit);
    paged_file_rewind(&display_list_file.unit);
    display_list_file.words = 0;
}

void display_file_put_word(const std::int32_t* word) {
    if (display_list_file.unit == 0 ||
        paged_file_find(DISPLAY_LIST_FILE_NAME) != display_list_file.unit)
        display_file_open();
    const std::int32_t one = 1;
    paged_file_write_words(&display_list_file.unit, &one, word);
    ++display_list_file.words;
}

std::int32_t display_file_word_count() {
    return display_list_file.words;
}
