// The shared model services that the motion interpreter calls (motion_services.cpp).
#pragma once

#include <cstdint>

// Told a positive session number of the motion interpreter (its third number, or 1 when it
// publishes its frame). A batch run shows no session values: nothing listens.
void session_value_notify(const std::int32_t* value);

// The motion interpreter's fatal stop: the run of the current entity is to end after the statement
// being read. It returns to its caller; the interpreter takes the stops asked since its last look
// (reader_fatal_stops_take answers their number and starts counting again).
void reader_fatal_stop(const std::int32_t* constant);
std::int32_t reader_fatal_stops_take();
