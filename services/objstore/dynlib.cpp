// Dynamic libraries as the store's callers load them: one entry looked up at a time, the outcome
// kept for dynlib_report.
#include "services/objstore/store_internal.h"

#include <cstdio>

#include "platform/dynlib.h"
#include "runtime/log.h"

namespace {
struct DynlibState {
    char library[256] = {};  // the last library asked for, cut to fit
    char entry[64] = {};     // its entry
    char reason[200] = {};   // why it was not found; empty when it was
    bool asked = false;
    bool found = false;
};
}  // namespace
static constinit DynlibState dynlib_state;

dynlib_entry dynlib_entry_find(const char* library, const char* entry, void** handle_out) {
    dynlib_state.asked = true;
    std::snprintf(dynlib_state.library, sizeof dynlib_state.library, "%s",
                  library != nullptr ? library : "");
    std::snprintf(dynlib_state.entry, sizeof dynlib_state.entry, "%s",
                  entry != nullptr ? entry : "");
    void* handle = nullptr;
    const plat_entry found = plat_library_entry(library, entry, &handle, dynlib_state.reason,
                                                sizeof dynlib_state.reason);
    if (handle_out != nullptr) *handle_out = handle;
    dynlib_state.found = found != nullptr;
    if (dynlib_state.found)
        msg_printf("Library %s loaded, entry %s\n", dynlib_state.library, dynlib_state.entry);
    return found;
}

std::int32_t dynlib_report(dynlib_print_fn print) {
    if (!dynlib_state.asked) {
        if (print != nullptr) print("No library was asked for\n");
        return -1;
    }
    if (print != nullptr) {
        if (dynlib_state.found)
            print("Library %s: entry %s found\n", dynlib_state.library, dynlib_state.entry);
        else
            print("Library %s: entry %s not found (%s)\n", dynlib_state.library, dynlib_state.entry,
                  dynlib_state.reason);
    }
    return dynlib_state.found ? 0 : -1;
}
