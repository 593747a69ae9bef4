// Starting child programs with an argument vector, in place of the system's process spawn: no
// shell ever sees a path or any other text, so no name can change what runs.
#pragma once

#include <cstdint>

// Starts argv[0] (a path; argv ends with null) as a detached process: it runs in a session of
// its own, reads nothing from the terminal, is not waited for and outlives this one. Its
// standard output and error go to output_fd when that is not negative. 0 when the program was
// started, otherwise the errno of what failed (fork, setsid, the redirection or exec).
std::int32_t plat_process_start_detached(const char* const* argv, int output_fd);

// Runs argv[0] and waits for it: 0 with *exit_status its exit status (128 + the signal number
// when a signal ended it), otherwise the errno of what failed.
std::int32_t plat_process_run_wait(const char* const* argv, std::int32_t* exit_status);
