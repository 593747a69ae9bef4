// The drawing of the entity classes that the feature services draw for picking
// (feature_pick_draw.cpp): each is called like a class handler of picking, with the entity's tag,
// point out, status out and hit out, and sets all three results.
#pragma once

#include <cstdint>

#include "entitydb/entity_tag.h"

// Classes 82 and 83 (the feature rerun records), 131 (a feature record) and 134 (an entity list).
// Nothing of them is drawn: point (0, 0, 0), status 0, hit 0. Answer 0.
std::int32_t feature_pick_draw_rerun(const entity_tag* tag, double point[3], std::int32_t* status,
                                     std::int32_t* hit);
std::int32_t feature_pick_draw_rerun_b(const entity_tag* tag, double point[3], std::int32_t* status,
                                       std::int32_t* hit);
std::int32_t feature_pick_draw_record(const entity_tag* tag, double point[3], std::int32_t* status,
                                      std::int32_t* hit);
std::int32_t feature_pick_draw_list(const entity_tag* tag, double point[3], std::int32_t* status,
                                    std::int32_t* hit);
