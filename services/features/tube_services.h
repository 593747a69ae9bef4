// What the solid-feature engine asks of the feature services to make a tube: the path of the
// feature's path curves as a kernel body, the tube of two radii along it, and the tube's faces
// kept from the build for the links of its faces.
#pragma once

#include <cstdint>

// Forgets the faces of the last tube build (their list is deleted).
void tube_build_prepare();
// The path of the model curves (lines and arcs, each between its ends, joined where they meet) as
// a new kernel body in *path; mode is 0 and aux comes back 0. *status 0, or the kernel's error
// word (nothing left behind); a curve the kernel cannot hold is KERNEL_NOT_APPLICABLE.
void path_from_handles(std::int32_t mode, std::int32_t* path, const std::int32_t* count,
                       const std::int32_t* handles, std::int32_t* aux, std::int32_t* status);
// The tube of the radii (model units: outer, then inner, 0 for a solid rod) along the path, as a
// new body in *body; the path body is used up (*path and *path_out 0). *status 0, or the kernel's
// error word with no body made. work, gap and aux are not read.
void tube_body_build(std::int32_t* work, std::int32_t* path, const double* gap,
                     const double* radii, std::int32_t* aux, std::int32_t* body,
                     std::int32_t* path_out, std::int32_t* status);
// The faces of the tube the last build made (a kernel tag list the services keep), 0 when none.
std::int32_t tube_faces_list();
