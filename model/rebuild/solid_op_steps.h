// The steps of the solid-feature engine around the sweep, each with the state it works on: the
// checks of a path feature and of a tube, the sheet grid of a path feature, the thickening of a
// thin feature with its cap lists, the split of the caps, the numbering and links of the faces,
// and the cap codes kept in the definition.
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

void sweep_path_check(solid_op_state* state, std::uint8_t* skip_cap_split, message_code* status);
void tube_check(solid_op_state* state, message_code* status);
void sheet_grid_faces(const double tolerances[4], std::int32_t piece_count,
                      const std::int32_t* pieces, std::uint32_t first_flags,
                      std::int32_t second_count, const std::int32_t* second_handles,
                      std::uint32_t second_flags, std::uint8_t caps_wanted,
                      std::int32_t* result_body, std::int32_t* face_list, std::int32_t* cap_count,
                      std::int32_t* cap_face, std::uint8_t* plain_links, message_code* status);
void profile_touching_edges(std::int32_t piece_count, const std::int32_t* pieces, double gap,
                            std::int32_t face_list, std::int32_t* edge_list, std::int32_t* error);
void faces_link_by_path(solid_op_state* state);
