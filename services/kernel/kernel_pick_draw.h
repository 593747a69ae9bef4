// The drawing of the entity classes that the solid-modelling kernel's services draw for picking
// (kernel_pick_draw.cpp): each is called like a class handler of picking, with the entity's tag
// (its handle), point out, status out and hit out, and sets all three results.
#pragma once

#include <cstdint>

// Classes 31, 32, 33, 36, 77, 79 and 80 (CLASS_KERNEL_DRAWN_A to _G). Nothing of them is drawn:
// point (0, 0, 0), status 0, hit 0. Answer 0.
std::int32_t kernel_pick_draw_a(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_b(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_c(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_d(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_e(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_f(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
std::int32_t kernel_pick_draw_g(const std::uint32_t* tag, double point[3], std::int32_t* status,
                                std::int32_t* hit);
