// A stand-in kernel for the tests of the kernel interface: for every position a fake entry with
// the parameters of the kernel's own entry, which keeps what it was given and answers the error
// word scripted for its position (0 unless scripted), after an optional action of the test.
// fake_kernel::wrapper<P> is the checked wrapper of position P over the fake entry: the wrapper
// of the table, with only the entry replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel_if/kernel_if.h"

namespace fake_kernel {

// One argument as the entry received it: the address, and for a scalar the value it held
// during the call.
struct Argument {
    const void* address = nullptr;
    std::int32_t int_value = 0;
    double double_value = 0.0;
};

struct Call {
    std::int32_t position = 0;
    std::vector<Argument> arguments;  // without the error word
    const std::int32_t* error = nullptr;
};

struct Script {
    std::int32_t error = 0;
    std::function<void()> action;  // runs inside the entry, before it answers
};

inline std::map<std::int32_t, Script>& scripts() {
    static std::map<std::int32_t, Script> kept;
    return kept;
}
inline std::vector<Call>& calls() {
    static std::vector<Call> kept;
    return kept;
}
inline void script(std::int32_t position, std::int32_t error, std::function<void()> action = {}) {
    scripts()[position] = {error, std::move(action)};
}

template <char Letter, typename Parameter>
Argument argument_of(Parameter parameter) {
    Argument argument;
    argument.address = static_cast<const void*>(parameter);
    if constexpr (Letter == 'I') argument.int_value = *parameter;
    if constexpr (Letter == 'D') argument.double_value = *parameter;
    return argument;
}

template <std::int32_t Position,
          typename Entry = std::remove_const_t<decltype(kernel_wrapper_row<Position>::entry)>>
struct entry;
template <std::int32_t Position, typename... Parameters>
struct entry<Position, void (*)(Parameters...)> {
    static void call(Parameters... parameters) {
        constexpr auto shape = kernel_wrapper_row<Position>::shape;
        constexpr std::size_t count = sizeof...(Parameters) - 1;
        const std::tuple<Parameters...> given{parameters...};
        Call made;
        made.position = Position;
        made.error = std::get<count>(given);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (made.arguments.push_back(argument_of<shape.letters[I]>(std::get<I>(given))), ...);
        }
        (std::make_index_sequence<count>{});
        calls().push_back(made);
        const Script kept = scripts()[Position];
        if (kept.action) kept.action();
        *std::get<count>(given) = kept.error;
    }
};

template <std::int32_t Position>
using wrapper = kernel_wrapper_of<Position, &entry<Position>::call>;

}  // namespace fake_kernel

namespace kernel_testing {

// A sheet body of one plane face over [0, width] x [0, height], made through the wrappers: a
// plane, two real lists of ranges, and the bounded copy of the plane (the lists deleted again).
inline std::int32_t sheet_body(double width = 1, double height = 2) {
    const double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t plane = 0, ranges[2] = {}, sheet = 0;
    kernel_wrapper_063(origin, normal, &plane);
    const double u[2] = {0, width}, v[2] = {0, height};
    kernel_list_create_checked(KERNEL_LIST_REALS, &ranges[0]);
    kernel_list_create_checked(KERNEL_LIST_REALS, &ranges[1]);
    kernel_list_reals_add_checked(ranges[0], 0, 2, u);
    kernel_list_reals_add_checked(ranges[1], 0, 2, v);
    kernel_wrapper_032(plane, 0, nullptr, ranges, &sheet);
    kernel_wrapper_086(ranges[0]);
    kernel_wrapper_086(ranges[1]);
    kernel_wrapper_086(plane);
    return sheet;
}

}  // namespace kernel_testing
