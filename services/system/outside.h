// Shared model services that the exporter's front end and the run time's helpers call outside
// themselves.
#pragma once

#include <cstdint>

// Receives the program's argument count and vector at start.
void process_args_keep(int argc, char** argv);
// The program text that the command file names (argument 0: the program itself); not freed by
// the caller.
const char* process_arg_text(int index);
// Called with an output file name after a first attempt to open it for writing failed, before
// the second attempt.
void output_path_prepare(const char* name);
// The exporter's outside start-up, called with a start-up mode by address (the exporter passes 3
// when its fixed setting does not ask otherwise).
void exporter_outside_start(const std::int32_t* mode);
// Prepares the shared model services before the top-level entities of a model are converted;
// the per-input processing calls it for every model it converts.
void model_services_prepare();
// The quotient and remainder of the integer division a / b (truncating, the remainder with the
// sign of a), every argument by address. The one quotient that does not fit, -2147483648 / -1,
// wraps to -2147483648 with remainder 0; a divisor of 0 gives quotient 0 and remainder a (the
// run time's int_divmod refuses it before it asks).
void int_quotient_remainder(const std::int32_t* a, const std::int32_t* b, std::int32_t* quotient,
                            std::int32_t* remainder);
