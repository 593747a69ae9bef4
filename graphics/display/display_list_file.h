// The display-list file: a paged scratch unit of 32-bit words to which the display side writes
// the tags of the entities a view's display list holds, one word at a time, with a count of the
// words written since it was opened.
#pragma once

#include <cstdint>

// The paged unit's name (six characters).
constexpr const char* DISPLAY_LIST_FILE_NAME = "DSPLST";

// Makes the file anew (any earlier one of the name is discarded), opens it at its first word and
// sets the count to 0.
void display_file_open();
// Writes the word at the current position and counts it; the file is opened first when it is
// not open yet, so a writer that comes before any view refresh loses nothing.
void display_file_put_word(const std::int32_t* word);
// Words written since the file was opened.
std::int32_t display_file_word_count();
