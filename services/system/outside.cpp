// Shared model services that the exporter's front end calls outside itself: the program text
// that a command file starts, the preparation of an output path whose first opening failed, the
// outside start-up and the preparation before a model's top-level conversion; and the integer
// division that the run time's date helpers use.
#include "services/system/outside.h"

#include <climits>
#include <cstring>

#include "platform/sysinfo.h"

namespace {
struct OutsideState {
    int argc = 0;                 // as handed to process_args_keep
    char** argv = nullptr;        // the program's own vector, not copied
    char program[PATH_MAX] = {};  // absolute path of the running program, once found
};
}  // namespace
static constinit OutsideState outside_state;

void process_args_keep(int argc, char** argv) {
    outside_state.argc = argc;
    outside_state.argv = argv;
    outside_state.program[0] = '\0';
}

// Index 0 is the program itself, named by its absolute path so that a command file started from
// another directory runs the same program; other indexes are the kept arguments.
const char* process_arg_text(int index) {
    if (index != 0) {
        if (index > 0 && index < outside_state.argc && outside_state.argv)
            return outside_state.argv[index];
        return "";
    }
    if (outside_state.program[0] == '\0') {
        if (plat_module_file_name(outside_state.program, sizeof outside_state.program)) {
            // found through the running image
        } else if (outside_state.argc > 0 && outside_state.argv && outside_state.argv[0] &&
                   std::strlen(outside_state.argv[0]) < sizeof outside_state.program) {
            std::strcpy(outside_state.program, outside_state.argv[0]);
        }
    }
    return outside_state.program;
}

// The second opening of an output file tries another open mode; the path itself is left as the
// user gave it (no directories are made on the user's behalf).
void output_path_prepare(const char*) {}

// The outside start-up asks nothing of this system's own services: they start with the modules
// that use them.
void exporter_outside_start(const std::int32_t*) {}

// A notice: none of the shared model services keeps state per model, so nothing has to be set up
// before a model's top-level entities are converted (what the converters read of the model comes
// from the model-data services, which the model's opening has prepared). A shared service that
// comes to keep such state sets it up here.
void model_services_prepare() {}

void int_quotient_remainder(const std::int32_t* a, const std::int32_t* b, std::int32_t* quotient,
                            std::int32_t* remainder) {
    if (*b == 0) {
        *quotient = 0;
        *remainder = *a;
        return;
    }
    // In 64 bits, so that -2147483648 / -1 does not trap; its quotient wraps.
    const std::int64_t q = static_cast<std::int64_t>(*a) / *b;
    *quotient = static_cast<std::int32_t>(static_cast<std::uint32_t>(q));
    *remainder = static_cast<std::int32_t>(static_cast<std::int64_t>(*a) % *b);
}
