// The routines of the f2c run-time library (libf2c) that the numeric code calls, declared here
// rather than through the library's own header, whose min, max and abs macros break C++ headers.
// Every argument by address, as the library takes them; its integer is 32 bits.
#pragma once

#include <cstdint>

extern "C" {
std::int32_t i_dnnt(const double* value);  // nearest integer, halves away from 0
double pow_di(const double* base, const std::int32_t* exponent);  // base to an integer power
double pow_dd(const double* base, const double* exponent);
double d_mod(const double* value, const double* divisor);  // remainder with the value's sign
double d_int(const double* value);                         // truncated toward zero
}
