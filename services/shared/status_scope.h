// A scope of status lines: the lines sent with status_text_output between its begin and its end
// belong together. The batch program writes them to the message stream as they come, so the
// scope only opens (status 1) and closes.
#pragma once

#include <cstdint>

void status_scope_begin(std::int32_t* status);
void status_scope_end();
