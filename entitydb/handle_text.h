// Handle texts: a handle of a handle segment written as a text, from which it can be found or
// made again. The text is the segment's two-character name, the text of the handle's name
// object, then 8 hexadecimal digits of the key word (naming kind '@'; eight zeros for kind 'A')
// and 8 of the value word, most significant digit first, in the run-time's lower-case digits
// (runtime/strmatch.h). A handle text is therefore at least 19 characters long. When a text is
// read, a character that is no digit counts as 0.
//
// The texts that handle_text, handle_text_compose and handle_text_parse return come from pool 1
// and are the caller's to free with mem_free. The key chains through which the handles of a name
// object are found by key are kept by the handle pages (entitydb/handles.h).
#pragma once

#include <cstdint>

#include "entitydb/handles.h"

constexpr std::int32_t HANDLE_TEXT_DIGITS = 8;     // per word
constexpr std::int32_t HANDLE_TEXT_FIXED = 18;     // segment name and the two words
constexpr std::int32_t HANDLE_TEXT_SHORTEST = 19;  // with a name text of one character

// The text of a handle: 590010 for a bad handle or one not in use, 590016 when it has no name
// object, 590013 when its name object has no text. Naming kind 'A' makes the handle its name
// object's handle; '@' makes sure the handle stands in its key chain.
char* handle_text(entity_tag handle);
// 590012 for a bad segment index.
char* handle_text_compose(std::int32_t segment, const char* name_text, std::uint32_t key,
                          std::uint32_t value);
// 590014 for a text shorter than 19 characters, 590012 when its first two characters name no
// segment. The name text comes from pool 1.
void handle_text_parse(const char* text, std::uint8_t* segment_out, char** name_text_out,
                       std::uint32_t* key_out, std::uint32_t* value_out);
// 1 when the text is long enough, names a segment and an existing name object of it, and ends
// in 16 digits.
std::uint8_t handle_text_is_wellformed(const char* text);

// The handle named by the text, or 0 (never raises). Naming kind '@': the first handle of the
// key's chain with that key (the value is not compared); 'A': the name object's handle.
entity_tag handle_lookup_text(const char* text);
entity_tag handle_from_text(const char* text);  // 590014 where the lookup gives 0
// Every handle with the text's key (kind '@') or the name object's handle ('A'), in an array
// from pool 1; count 0 and null when there is none.
void handles_lookup_text(const char* text, entity_tag** array_out, std::int32_t* count_out);
void handles_from_text(const char* text, entity_tag** array_out,
                       std::int32_t* count_out);  // 590014 for none
// The first handle of the name object's key chain with the key ('@'), or its handle ('A'); 0
// when none. 590012 for a bad index or a name object of another segment.
entity_tag name_key_handle(std::int32_t segment, name_object* name, std::uint32_t key);

// The handle named by the text, made (with the text's key and value and no target) when there is
// none. 590014 for a text shorter than 19 characters, 590012 for an unknown segment and 590017
// for an unknown name object.
entity_tag handle_from_text_or_create(const char* text);
// A new handle with the text's key and value and no target, also when one exists.
entity_tag handle_create_from_text(const char* text);

// The 8 digits of the word and a zero; buffer holds at least 9 bytes.
char* hex8_text(std::uint32_t word, char* buffer);
// 1 (and the word written) when the text is exactly 8 characters, each a decimal digit or a
// lower-case letter a to f; 0 otherwise.
std::uint8_t hex8_parse(const char* text, std::uint32_t* word_out);

// handle_text of the handle, where a negative argument is first increased by 65,536.
char* handle_text_signed(std::int32_t handle);
entity_tag handle_lookup_text_fwd(const char* text);
entity_tag record_number_tag_fwd(std::uint32_t index);  // entitydb/create.h

// Under an error trap, answering 0 or the code of the error: composes the handle text of the
// segment named by the first two characters of prefixed_name and the name text that follows
// (text_out: pool 1, null after an error).
[[nodiscard]] message_code handle_text_compose_trapped(const char* prefixed_name, std::uint32_t key,
                                                       std::uint32_t value, char** text_out);
// Under the same trap, parses the text; prefixed_name_out is the segment name followed by the
// name text, from mem_alloc (null after an error).
[[nodiscard]] message_code handle_text_split_trapped(const char* text, char** prefixed_name_out,
                                                     std::uint32_t* key_out,
                                                     std::uint32_t* value_out);
