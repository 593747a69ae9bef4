// The kernel classes as picking draws them (kernel_pick_draw.h): the kernel keeps no drawable
// geometry for them, so nothing shows and every result is set.
#include "services/kernel/kernel_pick_draw.h"

namespace {
// The seven entries pass their results through here, which makes this the one place that decides
// what a caller sees. Each entry leaves its tag parameter unnamed and unread, so the answer is the
// same for every entity, a null tag included. The three result pointers are written without a
// test, so the caller must supply all of them.
std::int32_t nothing_shown(double point[3], std::int32_t* status, std::int32_t* hit) {
    *hit = 0;
    *status = 0;
    // A parameter written point[3] is a plain pointer in C++, so the compiler does not check its
    // length; the caller must own room for three doubles.
    point[0] = point[1] = point[2] = 0.0;
    return 0;
}
}  // namespace

std::int32_t kernel_pick_draw_a(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_b(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_c(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_d(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_e(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_f(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
std::int32_t kernel_pick_draw_g(const std::uint32_t*, double point[3], std::int32_t* status,
                                std::int32_t* hit) {
    return nothing_shown(point, status, hit);
}
