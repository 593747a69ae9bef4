// The message-code registry: blocks of codes registered by modules at their initialisation,
// each with the routine that turns a code of the block into its text. Codes 1 to 66 are built in.
#pragma once

#include <cstdint>

#include "runtime/report.h"

// One pair of a static text table; a table ends with a pair whose code is 0.
struct message_table {
    message_code code;
    const char* text;
};

using message_text_fn = const char* (*)(message_code code, const void* table);

const void* message_range_register(message_code first, std::int32_t count, message_text_fn text_fn,
                                   const void* table);
const char* message_text_for_code(message_code code);
const char* message_table_lookup(message_code code, const void* table);
message_code message_range_first(message_code code);

// Room of error_code_text's and negative_status_text's buffers: 132 characters and a zero.
constexpr std::int32_t CODE_TEXT_SIZE = 133;
// The text of a message code into text (CODE_TEXT_SIZE bytes): 0 with the registered text (or
// the file layer's text of a negative status), 1 with a generic line showing the number.
std::int32_t error_code_text(std::int32_t code, char* text);
// The file layer's text for a negative status: the text of code 1020000 minus the status, or a
// line showing the status when it has none.
void negative_status_text(std::int32_t status, char* text);
