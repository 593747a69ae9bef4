// The steps of the solid-feature engine after the sweep, each with the state it works on: the
// thickening of a thin feature with its cap lists, the split of the caps, the numbering and links
// of the faces, and the cap codes kept in the definition.
#pragma once

#include <cstdint>

#include "model/rebuild/solid_op_state.h"
#include "runtime/report.h"

void solid_op_step_bound(solid_op_state* state, const std::int32_t* lists,
                         std::int32_t face_list, std::int32_t profile_list,
                         std::uint8_t plain_links, double taper_vector[3],
                         std::int32_t* start_caps, std::int32_t* end_caps, message_code* status);
void cap_faces_split(solid_op_state* state, std::int32_t* face_list, std::int32_t* piece_count,
                     std::int32_t** pieces, message_code* status);
void faces_number(solid_op_state* state, const std::int32_t* lists, std::int32_t face_list,
                  std::int32_t piece_count, const std::int32_t* pieces, message_code* status);
void cap_codes_store(solid_op_state* state, std::int32_t start_list, std::int32_t end_list);
void faces_link_plain(solid_op_state* state);
void faces_link_missing(std::int32_t flag, solid_op_state* state);
