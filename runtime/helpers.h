// Small numeric and text helpers of the by-address libraries: 3-vectors and 2-vectors of doubles,
// 3x3 matrices stored by rows (element (i, j), both from 0, at 3i + j), the rotation matrix about
// an axis, comparisons and conversions of text in character buffers addressed by positions
// counted from 1, numbers written into and read from such buffers, and the split of a day number
// and a time of day (runtime/shims.h: day 3 is 1 January 1970, times in tenths of a minute) into
// calendar fields. Every argument is an address (by_address_convention, counted.h); results go
// to the out-arguments and the result value is 0 unless stated. Sums and products are formed in
// extended precision and stored as doubles; nothing checks for a zero axis, an overflow or an
// out-argument that is also an input unless stated.
#pragma once

#include <cstdint>

// ---- Vectors and matrices (out may not be an input unless stated)
// ---------------------------------
std::int32_t vec3_copy(const double* v, double* out);
std::int32_t vec3_add(const double* a, const double* b, double* out);
std::int32_t vec3_sub(const double* a, const double* b, double* out);
std::int32_t vec3_scale(const double* s, const double* v, double* out);  // the scalar first
std::int32_t vec3_dot(const double* a, const double* b, double* out);
std::int32_t vec3_cross(const double* a, const double* b, double* out);
std::int32_t vec3_norm(const double* v, double* out);
// The norm of a - b, each difference rounded to a double first.
std::int32_t vec3_distance(const double* a, const double* b, double* out);
std::int32_t vec2_add(const double* a, const double* b, double* out);
std::int32_t vec2_sub(const double* a, const double* b, double* out);
std::int32_t vec2_scale(const double* s, const double* v, double* out);
std::int32_t vec2_norm(const double* v, double* out);
std::int32_t mat3_mul_vec(const double* v, const double* m, double* out);  // the vector first
std::int32_t mat3_transpose(const double* m, double* out);                 // out must not be m
// The rotation by the angle (radians) about the axis (x, y, z), used as given (not normalised):
// counter-clockwise about an axis that points at the viewer when applied by mat3_mul_vec.
std::int32_t mat3_rotation_axis_angle(const double* axis, const double* angle, double* out);

// ---- Text (positions count from 1) -------------------------------------------------------------
// 1 when the lengths are equal and the texts agree in that many characters, else 0.
std::int32_t counted_string_equal(const char* text1, const std::int32_t* length1, const char* text2,
                                  const std::int32_t* length2);
// Capitalises the letters a to z among n characters from start, in place; count_out: how many.
std::int32_t string_to_capitals_count(const std::int32_t* n, char* text, const std::int32_t* start,
                                      std::int32_t* count_out);
// The difference of the first unequal pair among n characters from the two starts, or 0.
std::int32_t substr_diff(const std::int32_t* n, const char* text1, const std::int32_t* start1,
                         const char* text2, const std::int32_t* start2);
// Reads an integer from n characters from start: blanks, one optional sign, decimal digits,
// blanks. position_out: where reading stopped; status_out 0 when a digit was read, else 1.
std::int32_t substr_to_int(const std::int32_t* n, const char* text, const std::int32_t* start,
                           std::int32_t* value_out, std::int32_t* position_out,
                           std::int32_t* status_out);

// ---- Number texts
// --------------------------------------------------------------------------------
constexpr std::int32_t INT_TEXT_FIELD = 7;  // characters of an int_to_text field

// Fills the 7-character field with blanks and writes the value right-aligned in it ("0" for 0,
// a leading "-" for a negative value); a value whose text does not fit (below -999999 or above
// 9999999) gives "*******".
std::int32_t int_to_text(const std::int32_t* value, char* field);
// The value's decimal text, left-aligned in the field of width characters from start: room for
// its digits (counted up to 5) and a minus sign, at most width, fixes where the last digit goes;
// the digits are written from the right, then the sign. length_out: characters written;
// overflow_out 1 when the field filled before all were written (writing stops at its start).
std::int32_t int_to_decimal_text(const std::int32_t* value, const std::int32_t* width,
                                 const std::int32_t* start, char* text, std::int32_t* length_out,
                                 std::int32_t* overflow_out);
constexpr std::int32_t NUMBER_TEXT_LENGTH = 12;  // characters number_to_text writes
// The double in 12 characters from position 1, right-aligned: rounded to an integer when its
// magnitude lies in [0.5, 1e9) and the precision is 0, else with the precision's digits (1
// outside those limits), in the exponent form for magnitudes above 1e6 or below 0.1.
std::int32_t number_to_text(const double* value, const std::int32_t* precision, char* text);
// A fixed-point text of the value, rounded to the decimals, in the field of width characters
// from start: a minus sign when the rounded value is negative, the integer digits (or "0"), the
// point and the decimals. end_out: the position after the last character; point_out: the
// position of the point; status_out 0, 1 when the field ended before every decimal was
// written, 2 for a width below 1 (nothing written).
std::int32_t real_to_fixed_text(const double* value, const std::int32_t* decimals,
                                const std::int32_t* width, const std::int32_t* start, char* text,
                                std::int32_t* end_out, std::int32_t* point_out,
                                std::int32_t* status_out);

// ---- Dates and times ---------------------------------------------------------------------------
// The calendar fields of a day number and a time of day; the year is counted from 1900.
std::int32_t day_number_split(const std::int32_t* day, const std::int32_t* time,
                              std::int32_t* hour_out, std::int32_t* minute_out,
                              std::int32_t* month_out, std::int32_t* day_of_month_out,
                              std::int32_t* year_out);
// "hh:mm" in positions 1 to 5 of the text (the hour's tens digit blank below 10).
std::int32_t time_text_fields(const std::int32_t* time, char* text);
// "mm/dd/yy" in positions 1 to 8 of the text (the month's tens digit blank below 10).
std::int32_t date_text_fields(const std::int32_t* day, char* text);
