// Console keys on Linux: one byte at a time from the standard input without line input, echo or
// signal keys, as the exporter's key decoders want them. The terminal's own mode is put back
// after every byte, and also when the process ends or a signal arrives while a byte is awaited.
#pragma once

#include <cstdint>

// The next byte typed (0 .. 255), or -1 at the end of the input or on a read error. On a
// terminal, raw mode holds only while the byte is awaited.
std::int32_t platform_console_read_byte();

// Puts the terminal mode back when a read left it changed (nothing otherwise). Safe to call
// from a signal handler.
void platform_console_restore();

// 1 when the standard input is a terminal.
std::int32_t platform_console_is_terminal();
