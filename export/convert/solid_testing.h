// For the tests of the solid converters: the kernel's faceting call can be replaced by a scripted
// render that plays face starts, strips and face ends into the callbacks of the record it is
// given, as the kernel's faceting does through the display pass (null: the kernel's); and the
// kernel's face fit by one that answers as a test scripts it (null: the kernel's).
#pragma once

#include <cstdint>

#include "graphics/display/display_pass.h"

using kernel_render_fn = std::int32_t (*)(const display_callback_record* record, std::int32_t mode,
                                          std::int32_t, std::int32_t count,
                                          const std::int32_t* tokens, const std::int32_t* values,
                                          std::int32_t transform, std::int32_t tags, std::int32_t);
void solid_facet_render_replace(kernel_render_fn render);
// Closes the faceting trace file and sends the next trace to the named file (null: the program's
// own trace file).
void solid_facet_trace_to(const char* name);

using kernel_face_fit_fn = void (*)(const std::int32_t* face, const std::int32_t* degree,
                                    const std::int32_t* option_count, const std::int32_t* codes,
                                    const std::int32_t* values, std::int32_t* result,
                                    std::int32_t* pieces, std::int32_t* edges, std::int32_t* items,
                                    std::int32_t* kinds, std::int32_t* error);
void solid_face_fit_replace(kernel_face_fit_fn fit);
