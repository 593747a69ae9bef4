// Plane sections of face entities: the kernel face behind the entity cut by a kernel plane.
#include "kernel_if/kernel_if.h"
#include "services/kernel/kernel.h"

std::int32_t face_plane_section(std::int32_t plane, std::uint32_t face, std::int32_t,
                                std::int32_t* count_out, std::int32_t* list_out) {
    *count_out = 0;
    *list_out = 0;
    return kernel_face_plane_section(entity_kernel_tag(face), plane, count_out, list_out);
}
