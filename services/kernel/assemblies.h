// Assemblies: a kernel object that gathers bodies, each under its own placement, so that their
// common box can be asked at once without moving or copying any of them. An assembly is deleted
// like a list (entry 86); deleting it leaves its members' bodies as they are.
#pragma once

#include <cstdint>

#include "services/kernel/kernel.h"

// A new empty assembly; the kind must be 5051.
void kernel_assembly_new(const std::int32_t* kind, std::int32_t* assembly, std::int32_t* error);
// Adds a body as a member of kind 5071 under a transform (0: where it is). The placement is
// kept by value: the transform may be deleted afterwards. The body must stay live while the
// assembly is asked.
void kernel_assembly_member_add(const std::int32_t* assembly, const std::int32_t* kind,
                                const std::int32_t* body, const std::int32_t* transform,
                                std::int32_t* error);
// The box of all members where their placements put them: lowest x, y, z then highest x, y, z.
// An assembly without members has no box (22).
void kernel_assembly_box(const std::int32_t* assembly, double* box, std::int32_t* error);
