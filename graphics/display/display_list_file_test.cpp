// The display-list file: words go out in order and are counted; a write before any open opens the
// file; opening again starts an empty file.
#include "graphics/display/display_list_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/heap.h"
#include "runtime/paged.h"

namespace {

std::vector<std::int32_t> words_in_file(std::int32_t count) {
    const std::int32_t unit = paged_file_find(DISPLAY_LIST_FILE_NAME);
    std::vector<std::int32_t> words(static_cast<std::size_t>(count));
    paged_file_rewind(&unit);
    paged_file_read_words(&unit, &count, words.data());
    return words;
}

TEST(DisplayListFile, WordsAreWrittenInOrderAndCountedFromTheLastOpen) {
    mem_messages_register();
    paged_files_init();
    for (const std::int32_t word : {17, -3, 4096}) display_file_put_word(&word);  // opened here
    EXPECT_EQ(display_file_word_count(), 3);
    EXPECT_EQ(words_in_file(3), (std::vector<std::int32_t>{17, -3, 4096}));

    display_file_open();
    EXPECT_EQ(display_file_word_count(), 0);
    const std::int32_t word = 9;
    display_file_put_word(&word);
    EXPECT_EQ(display_file_word_count(), 1);
    EXPECT_EQ(words_in_file(2), (std::vector<std::int32_t>{9, 0}));  // the old words are gone

    // A file discarded under the writer is made again rather than written through a stale unit.
    paged_files_reset_all();
    display_file_put_word(&word);
    EXPECT_EQ(display_file_word_count(), 1);
    EXPECT_EQ(words_in_file(1), (std::vector<std::int32_t>{9}));
    paged_files_shutdown();
}

}  // namespace
