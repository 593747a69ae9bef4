// What the last body-definition handler handed to its body service, kept for the tests of the
// handlers: the member, the point, the two directions and the values in the order of the service
// table (the sizes run of body_def_6 and body_def_8 counted as three).
#pragma once

#include <cstdint>

struct body_service_call {
    std::int32_t member = 0;
    double point[3] = {};
    double first_direction[3] = {};
    double second_direction[3] = {};
    double values[8] = {};
    std::int32_t value_count = 0;
};
const body_service_call& body_service_last_call();
