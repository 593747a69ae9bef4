// The report of a file layer status that its caller cannot act on: what was being done (usually
// with the file's name) and the file layer's own text of the status.
#pragma once

#include <cstdint>

// Prints "<context>: <the status's text>" on the message stream for a negative file status;
// nothing for a status of 0 or more.
void file_status_report(const char* context, std::int32_t status);
