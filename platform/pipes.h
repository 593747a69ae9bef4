// Pipes to and from child programs. A child is started from an argument vector and never through a
// shell, so that no text of a caller (a file name, a user's value) can change what is run.
#pragma once

#include <cstdint>
#include <cstdio>

// Starts argv[0] (looked up on PATH when it holds no slash) with the arguments argv[1]... up to a
// null entry. Mode "r" reads the child's standard output, "w" writes its standard input; a "b" or
// "t" after the letter is accepted and changes nothing. Null (errno set) when the child cannot be
// started.
FILE* plat_pipe_open(const char* const* argv, const char* mode);
// Closes the stream and waits for its child: the child's exit status, or -1 when the stream is not
// an open pipe of plat_pipe_open or the child did not end by exiting.
[[nodiscard]] std::int32_t plat_pipe_close(FILE* pipe);
