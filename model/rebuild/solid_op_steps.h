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

// ---- Face codes
// The code a face that no face code fits gets.
constexpr std::int32_t SOLID_OP_PLAIN_FACE_CODE = 10000;
// The face code of side face i of the profile in path section j. A fresh face (no regeneration
// lists, or list position 3 holds its profile or path identifier) is coded from its identifiers:
// profile identifier i (i + 1 without profile identifiers), plus path identifier j (100 times it
// when hundreds is set), nothing without path identifiers. A face being made again takes the
// stored code where its identifiers stood among the previous ones (the profile identifier when
// that stored code is 0), SOLID_OP_PLAIN_FACE_CODE when they stood nowhere in the stored codes.
struct face_code_inputs {
    const std::int32_t* lists = nullptr;  // the regeneration lists, null on a first creation
    std::uint8_t hundreds = 0;
    std::int32_t stored_count = 0;
    const std::int32_t* stored = nullptr;
    std::int32_t profile_count = 0;
    const std::int32_t* profile = nullptr;
    std::int32_t path_count = 0;
    const std::int32_t* path = nullptr;
    std::int32_t previous_profile_count = 0;
    const std::int32_t* previous_profile = nullptr;
    std::int32_t previous_path_count = 0;
    const std::int32_t* previous_path = nullptr;
};
std::int32_t face_code_compute(const face_code_inputs& inputs, std::int32_t i, std::int32_t j);
