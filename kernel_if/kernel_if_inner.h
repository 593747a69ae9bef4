// Shared by the kernel interface's own sources (and their tests): the printing of the kernel's
// context of a failure, which the error reports and the status checks both do, the line breaking
// of status texts, and the holder of a kernel object that a routine makes for its own use.
#pragma once

#include <cstddef>
#include <cstdint>

// One answer of the kernel's context of the last failure under a key: its number (-1 for none),
// and its text into text (size bytes with the NUL, cut to fit).
std::int32_t kernel_context_answer(std::int32_t key, char* text, std::size_t size);

// Prints the kernel's context of the last failure: the routine and the code's name with the
// code, the code's description, and, when the kernel names an argument at fault, that argument
// with its further numbers. The context comes from kernel_context_word_query.
void kernel_context_print(std::int32_t code);

// Breaks a status text of length characters into lines of at most 40: from the start of a line,
// 40 characters on, back to the nearest space, which becomes '*', and the next line starts after
// it, for as long as more than 40 characters remain. A stretch of 40 without a space is cut hard
// after its 40th character (the next line starts there; nothing is replaced).
void kernel_status_text_break(char* text, std::int32_t length);

// A kernel object or list that a routine makes for its own use, deleted when the holder goes:
// also when a kernel failure unwinds past it (the unwinding runs the destructors of the frames it
// leaves). Setting tag to 0 hands the object on.
struct kernel_object_holder {
    std::int32_t tag = 0;
    kernel_object_holder() = default;
    kernel_object_holder(const kernel_object_holder&) = delete;
    kernel_object_holder& operator=(const kernel_object_holder&) = delete;
    ~kernel_object_holder();
};

// The geometry a kernel entity carries; 0 when it has none or the kernel cannot tell (the kernel
// writes its answer only on success).
std::int32_t kernel_geometry_of(std::int32_t tag);

// The unit factor of an entity (kernel lengths to model lengths) and its inverse.
struct kernel_unit_factors_of {
    double factor = 1.0;
    double inverse = 1.0;
};
kernel_unit_factors_of unit_factors_of(std::uint32_t entity);
