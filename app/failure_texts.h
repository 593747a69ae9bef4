// The failures of cut annotations as the user sees them: the failure record of an annotation
// whose update failed, the response chosen for it, the lines that explain it, and the message
// lines of a code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entitydb/entity_tag.h"
#include "runtime/message_codes.h"
#include "runtime/report.h"

// Responses to a failed annotation: leave it, or erase what it drew and delete it.
constexpr std::int32_t FAILURE_RESPONSE_LEAVE = 1;
constexpr std::int32_t FAILURE_RESPONSE_ERASE = 4;

// Records the entity's failure with the code's text; 730024 and 730011 allow only erasing, every
// other code leaving too. The entity's nodes go.
void failure_note_add(entity_tag entity, message_code code);
// Response 1 leaves the entity; response 4 deletes the entries of its list c, last first; any
// other response is refused.
void failure_response_apply(entity_tag entity, std::int32_t response);

// The lines that explain a failure of the code (the code's text, what the user may do) and, when
// the flag is set, their output to the status lines. Answers the flag.
struct failure_explain_record {
    entity_tag entity;
    message_code code;
    std::int32_t word;
    std::uint8_t flag;
};
std::uint8_t failure_explain(const failure_explain_record& record);
std::vector<std::string> failure_explain_lines(message_code code);

// The message lines of a code (at most three, 256 characters each, NUL-ended within them): the
// code's text, then by code a fixed text, a second one or the module's file name. Answers the
// count.
constexpr std::int32_t MESSAGE_LINES_MOST = 3;
constexpr std::int32_t MESSAGE_LINE_LENGTH = 256;
std::int32_t message_lines_build(message_code code,
                                 char lines[MESSAGE_LINES_MOST][MESSAGE_LINE_LENGTH]);
// The lines offered to the user's choice; answers the choice.
std::int32_t message_lines_show(const message_code* code);
