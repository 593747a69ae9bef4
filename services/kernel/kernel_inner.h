// Shared by the kernel's own sources: the boundary every entry runs behind, the calls out to the
// host, and arrays handed to callers. Open CASCADE headers may be included from here on; nothing
// outside services/kernel includes this file (its tests aside).
#pragma once

#include <Standard_Failure.hxx>

#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace kernel_detail {

// The call in progress: its depth (an entry may call another), whether a host callback raised
// a program error during it, and the routine named in the failure context.
// Owned by host.cpp; every entry reads it, so it is reached directly.
struct CallState {
    std::int32_t depth = 0;
    bool unwound = false;
    const char* routine = "";
};
extern constinit CallState call_state;

// A failure inside the modelling library: kept as the failure context and told to the error
// callback (through host_call, so that a raising callback ends the call with 1065).
void library_failure(const char* routine, const char* text);
// Keeps a failed call as the context of the last failure (entry 180).
void failure_note(const char* routine, std::int32_t code);
// The state of option 7, 16 or 18 as entry 226 last set it (0 for any other option).
std::int32_t option_state(std::int32_t option);

}  // namespace kernel_detail

// Runs a host callback so that nothing it raises crosses the kernel: a program error that
// unwinds out of it stops at this guard (of the cleanup kind, so that every unwinding stops),
// the call in progress is marked and answers 1065 when its entry returns, and the rest of the
// call makes no further host calls. False when the callback did not finish.
template <typename Call>
[[nodiscard]] bool host_call(Call&& call) {
    kernel_detail::CallState& state = kernel_detail::call_state;
    if (state.unwound) return false;
    const bool finished = guard_cleanup(std::forward<Call>(call));
    if (!finished) state.unwound = true;
    return finished;
}

// The boundary of every entry: runs body() (which answers an error word), turns a failure of
// the modelling library or of the C++ library into an error word, and answers 1065 when a host
// callback raised a program error meanwhile. Bodies write their outputs only once they know the
// call succeeds, so a failed call leaves them as they were.
template <typename Body>
[[nodiscard]] std::int32_t kernel_call(const char* routine, Body&& body) {
    kernel_detail::CallState& state = kernel_detail::call_state;
    if (state.depth == 0) {
        state.unwound = false;
        state.routine = routine;
    }
    ++state.depth;
    std::int32_t code = KERNEL_OK;
    try {
        code = std::forward<Body>(body)();
    } catch (const Standard_Failure& failure) {
        kernel_detail::library_failure(routine, failure.GetMessageString());
        code = KERNEL_LIBRARY_FAILURE;
    } catch (const std::bad_alloc&) {
        code = KERNEL_OUT_OF_MEMORY;
    } catch (const std::exception& failure) {
        kernel_detail::library_failure(routine, failure.what());
        code = KERNEL_LIBRARY_FAILURE;
    }
    --state.depth;
    if (state.unwound) code = KERNEL_CALLBACK_UNWOUND;
    if (code != KERNEL_OK) kernel_detail::failure_note(routine, code);
    return code;
}

// A block of the given size from the host's allocator (runtime/heap.h until one is set), for an
// array the caller frees. Null with *code set when the allocator refused or raised.
void* kernel_array_alloc(std::int64_t bytes, std::int32_t* code);
// Gives a block of kernel_array_alloc back through the host's release callback.
void kernel_array_free(void* block);

// The registered output entries of the display pass (null when none).
struct kernel_output_entries {
    kernel_segment_entry open;
    kernel_segment_entry close;
    kernel_segment_entry put;
};
kernel_output_entries kernel_output_entries_get();
