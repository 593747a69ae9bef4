// Starting child programs with an argument vector, in place of the system's process spawn: no
// shell ever sees a path or any other text, so no name can change what runs.
#pragma once

#include <cstdint>

// Starts argv[0] (looked up on PATH when it holds no slash; argv ends with null) as a detached
// process: it runs in a session of its own, reads nothing from the terminal, is not waited for
// and outlives this one. Its standard output and error go to output_fd when that is not
// negative. 0 when the program was started, otherwise the errno of what failed (fork, setsid,
// the redirection or exec).
[[nodiscard]] std::int32_t plat_process_start_detached(const char* const* argv, int output_fd);

// Runs argv[0] and waits for it: 0 with *exit_status its exit status (128 + the signal number
// when a signal ended it), otherwise the errno of what failed.
[[nodiscard]] std::int32_t plat_process_run_wait(const char* const* argv,
                                                 std::int32_t* exit_status);

// Starts argv[0] (looked up on PATH when it holds no slash) with the process's environment and
// its standard streams, without waiting: 0 with *process_id set, otherwise the errno of what
// failed.
[[nodiscard]] std::int32_t plat_process_spawn(const char* const* argv, std::int32_t* process_id);
// Waits for a child process started here (block false: only looks). 0 with *ended telling
// whether it has ended and, when it has, *exit_status its exit status (128 + the signal number
// when a signal ended it); otherwise the errno of the wait.
[[nodiscard]] std::int32_t plat_process_wait(std::int32_t process_id, bool block, bool* ended,
                                             std::int32_t* exit_status);
