// Store settings: the process-wide mode settings of the entity database that the occurrence
// model, the model files and the application modules read through getters and that the
// application's start-up sets from its configuration. Range-checked setters raise a code of
// their own (720011 to 720073, raised without a text table) and keep the old value.
//
// Beside them: the option word list (kept by the occurrence model, occurrence/occurrence.h),
// which always holds three default words, takes an alias word for a shorter target word and
// drops enclosing double quotes; and the four texts and the word of the session's settings
// record kept by the object store.
#pragma once

#include <cstdint>

#include "runtime/message_codes.h"
#include "runtime/report.h"

// ---- Settings -------------------------------------------------------------------------------
// The three positive settings store 1 for a value above 0, else 0, and return their argument.
std::int32_t setting_positive_a_set(std::int32_t value);
std::int32_t setting_positive_a_get();
std::int32_t setting_positive_b_set(std::int32_t value);
std::int32_t setting_positive_b_get();
std::int32_t setting_positive_c_set(std::int32_t value);
std::int32_t setting_positive_c_get();
std::int32_t setting_positive_c_get_ba(std::int32_t* value_out);
// The range-checked settings return 0 when the value is taken. Their numbers are the codes they
// raise for a value out of range, and the names by which the rest of the system knows them:
// setting_720032 is the store's tolerance switch (it tolerates codes 640001 and 641016 while on;
// guarded refreshes switch it off and restore it), setting_720032_level its level and
// setting_720032_b a second switch that reports through the same code; setting_720011 is the
// store's mode, setting_720012 and setting_720012_b two switches of code 720012, and
// setting_720017 a switch of code 720017.
std::int32_t setting_720032_set(std::int32_t value);  // 0 or 1
std::int32_t setting_720032_get();
std::int32_t setting_720032_level_set(std::int32_t value);  // 2 to 5
std::int32_t setting_720032_level_get();
std::int32_t setting_720032_b_set(std::int32_t value);  // 0 or 1
std::int32_t setting_720032_b_get();
std::int32_t setting_720011_set(std::int32_t value);  // 0, 1 or 2
std::int32_t setting_720011_get();
std::int32_t setting_720012_set(std::int32_t value);  // 0 or 1
std::int32_t setting_720012_get();
std::int32_t setting_720012_b_set(std::int32_t value);  // 0 or 1
std::int32_t setting_720012_b_get();
void setting_720017_set(std::int32_t value);  // 0 or 1
std::int32_t setting_720017_get();
// Any value; the byte settings keep the low byte. Each returns its argument.
std::int32_t setting_word_set(std::int32_t value);
std::int32_t setting_word_get();
std::int32_t setting_byte_set(std::int32_t value);
std::uint8_t setting_byte_get();
std::int32_t setting_flag_set(std::int32_t value);
std::uint8_t setting_flag_get();

// ---- Option words ---------------------------------------------------------------------------
// The three words every list holds, the alias word and the word it stands for.
constexpr const char* SETTINGS_WORD_FOUR = "base";
constexpr const char* SETTINGS_WORD_FIVE = "local";
constexpr const char* SETTINGS_WORD_EIGHT = "standard";
constexpr const char* SETTINGS_ALIAS_WORD = "lightweight";  // given back for its target
constexpr const char* SETTINGS_ALIAS_TARGET = "lite";       // stored for the alias

// Once per process: the default list.
void settings_init();
// Stores a new list of the three default words: the eight-, four- and five-character word.
void settings_words_default();
// Frees the stored list and stores the default list.
void settings_words_reset();
// Replaces the list by the given words: enclosing double quotes dropped, the alias stored as its
// target, then every default word not given appended (four-, five-, eight-character word). A
// word that still holds a double quote raises 720073 and leaves the stored list as it was.
void settings_words_set(std::int32_t count, const char* const* words);
// A copy of the stored list (pool 1), the alias target given as the alias word; the caller
// frees it with settings_words_free. Answers the count.
std::int32_t settings_words_get(char*** array_out);
void settings_words_free(std::int32_t count, char** array);
// 1 when the first stored word is the eight-character default word.
std::uint8_t settings_first_word_is_default();

// ---- The session's settings record --------------------------------------------------------
// Each text is made zero-terminated and returned. A text that fills its whole field of 132
// characters has no room for the zero there: it is returned as a copy held by this module
// until the next call for the same text.
char* session_text_a();
char* session_text_b();
char* session_text_c();
char* session_text_d();
std::int32_t session_word();

// The option word list: a count and an array of words from pool 1 of the pooled heap. The list
// belongs to the caller that stored it until it is replaced; get_pending_pair gives back what
// was stored last (0 and null before anything was stored).
void option_words_store(std::int32_t count, char** words);
void get_pending_pair(std::int32_t* count_out, char*** words_out);
