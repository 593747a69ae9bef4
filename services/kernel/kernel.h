// The solid-modelling kernel: bodies, faces, edges, curves, surfaces, lists and transforms named
// by kernel tags, over Open CASCADE (whose headers only the kernel's own sources include).
//
// Three call forms:
// - numbered entries kernel_entry_001 .. kernel_entry_249 and a few named or higher-numbered
//   direct entries: every argument by address, a 32-bit error word last (0 success);
// - kernel-library functions that take tags by value and answer by address;
// - the set-up routines below, through which the host hands the kernel its callbacks.
//
// Error discipline: a failed entry leaves its outputs as they were and answers one of the codes
// below. A host callback that raises a program error during a kernel call never unwinds through
// the kernel: the kernel stops the call, which answers KERNEL_CALLBACK_UNWOUND (1065), and the
// caller re-raises the pending error.
#pragma once

#include <cstdint>

using kernel_tag = std::int32_t;

// ---- Error words -------------------------------------------------------------------------------
constexpr std::int32_t KERNEL_OK = 0;
constexpr std::int32_t KERNEL_BAD_TAG = 10;         // the tag names no live kernel object
constexpr std::int32_t KERNEL_WRONG_KIND = 11;      // a live object of a kind the entry refuses
constexpr std::int32_t KERNEL_BAD_ARGUMENT = 12;    // a position, count, key or value out of range
constexpr std::int32_t KERNEL_OWNED = 13;           // part of a body or curve: not deleted alone
constexpr std::int32_t KERNEL_NOT_APPLICABLE = 22;  // the property or relation does not apply
constexpr std::int32_t KERNEL_NO_GEOMETRY = 96;     // a face or edge that carries no geometry
constexpr std::int32_t KERNEL_CANNOT_BOUND = 553;   // no bounded geometry over those ranges
constexpr std::int32_t KERNEL_LIBRARY_FAILURE = 1060;    // the modelling library failed
constexpr std::int32_t KERNEL_OUT_OF_MEMORY = 1061;      // the memory callback gave no block
constexpr std::int32_t KERNEL_KIND_UNSUPPORTED = 1062;   // a curve or surface kind not held here
constexpr std::int32_t KERNEL_TOLERANCE_NOT_MET = 1063;  // no approximation within the tolerance
constexpr std::int32_t KERNEL_CALLBACK_UNWOUND = 1065;   // a host callback raised a program error
constexpr std::int32_t KERNEL_NOT_AVAILABLE = 1066;      // an operation this kernel does not offer
constexpr std::int32_t KERNEL_CALLBACK_FAILED = 5003;    // a host callback reported a failure

// ---- Set-up: callbacks the host hands to the kernel before the first call --------------------

// What the kernel tells the error callback about a failure. Its layout is fixed (byte offsets in
// the comments); texts are NUL-terminated and cut to fit.
struct kernel_error_record {
    char routine[32];        // 0: name of the kernel routine that failed
    std::int32_t code;       // 32: kernel error word, 0 for none
    char text[32];           // 36: second text of the failure
    std::int32_t severity;   // 68: 0 note, 1 warning, 2 error, 3 fatal
    std::int32_t argument;   // 72: number of the argument in error, 0 for none
    char argument_text[32];  // 76: text of that argument
    std::int32_t value_b;    // 108: a further value of the argument
    std::int32_t value_a;    // 112: a further value of the argument
};
static_assert(sizeof(kernel_error_record) == 116);

// The error callback: told of failures the kernel cannot answer with a plain error word (the
// modelling library failed inside a call). Its result is the record's code; it may raise.
using kernel_error_callback_fn = std::int32_t (*)(kernel_error_record* record);
// The memory callbacks: every array the kernel hands to a caller comes from the allocator and
// is freed by the caller (mem_free); the release callback gives back blocks the kernel drops.
using kernel_alloc_callback_fn = void* (*)(std::int32_t size);
using kernel_free_callback_fn = void (*)(void* block);

void kernel_error_callback_set(kernel_error_callback_fn callback);
void kernel_memory_callbacks_set(kernel_alloc_callback_fn allocate,
                                 kernel_free_callback_fn release);
// 0, or a message code. Reached from the error callback, and from a host guard in the middle of
// an unwinding that started inside a kernel call: the call in progress then ends with 1065.
std::int32_t kernel_error_recover();

// The host output entries of the display pass: a segment opens, receives puts and closes. All
// three take (&segment type, &tag count, tags, &geometry count, geometry, &descriptor count,
// descriptors, &reply); a reply other than 0 asks the kernel to stop its output.
using kernel_segment_entry = void (*)(std::int32_t* segment_type, std::int32_t* tag_count,
                                      std::int32_t* tags, std::int32_t* geometry_count,
                                      double* geometry, std::int32_t* descriptor_count,
                                      std::int32_t* descriptors, std::int32_t* reply);
// Registers the three output entries (null for none); the faceting of bodies writes through them.
void kernel_output_entries_register(kernel_segment_entry open, kernel_segment_entry close,
                                    kernel_segment_entry put);
