// The numbered mathematical functions that the expression built-ins reach by code. Each answers
// what the C library's function answers; the callers check arguments and results themselves.
#include <cmath>
#include <numbers>

#include "runtime/report.h"
#include "services/shared/model_services.h"

void math_function_by_code(const std::int32_t* code, const double* x, double* result) {
    const double value = *x;
    const double degree = std::numbers::pi / 180.0;
    switch (*code) {
        case 14:
            *result = std::sinh(value);
            return;
        case 17:
            *result = std::tanh(value);
            return;
        case 19:
            *result = std::cosh(value);
            return;
        case 20:
            *result = std::tgamma(value);
            return;
        case 21:
            *result = std::acosh(value);
            return;
        case 22:
            *result = std::asinh(value);
            return;
        case 23:
            *result = std::atanh(value);
            return;
        // The cotangent's inverse runs from 0 to 180 degrees, 90 at 0.
        case 24:
            *result = 90.0 - std::atan(value) / degree;
            return;
        case 25:
            *result = std::erfc(value);
            return;
        case 26:
            *result = std::lgamma(value);
            return;
        case 27:
            *result = std::log2(value);
            return;
        case 28:
            *result = value * degree;
            return;
        case 29:
            *result = value / degree;
            return;
        case 30:
            *result = value - std::trunc(value);
            return;
        default:
            break;
    }
    report_error(__FILE__, __LINE__, "no mathematical function has the code %d", *code);
}
