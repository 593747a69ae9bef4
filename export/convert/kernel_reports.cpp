// Kernel status reports, the body-kind note of compound entities and curve parameter ranges.
#include "export/convert/kernel_reports.h"

#include <cstdio>

#include "access/access.h"
#include "access/accessors.h"
#include "export/convert/conversion.h"
#include "export/front/catalogue.h"
#include "services/kernel/kernel.h"

namespace {

constexpr std::int32_t KERNEL_FAILURE_MESSAGE = 37108;
constexpr std::int32_t BODY_KIND_A = 5601;
constexpr std::int32_t BODY_KIND_B = 5602;
constexpr std::int32_t CLASS_ARC = 5;
constexpr std::int32_t CLASS_CONIC = 6;

// The fixed texts of the report: the status lines and, for a negative status, the two lines
// that stand for the kernel's name and text.
constexpr const char* POSITIVE_STATUS = "status %d";
constexpr const char* NAME_LINE = "%s";
constexpr const char* TEXT_LINE = "%s";
constexpr const char* NEGATIVE_STATUS = "status %d of the kernel interface";
constexpr const char* NEGATIVE_NAME = "no kernel name for the status";
constexpr const char* NEGATIVE_TEXT = "the kernel call was refused before it ran";

struct BodyKinds {
    std::int32_t a = 0;  // the last classified body was of kind 5601
    std::int32_t b = 0;  // of kind 5602
};
constinit BodyKinds body_kinds;

}  // namespace

std::int32_t api_status_text(std::int32_t status) {
    if (status == 0) return 0;
    char first[80], second[320], third[320];
    if (status > 0) {
        std::snprintf(first, sizeof first, POSITIVE_STATUS, status);
        char text[300];
        std::int32_t length = 0;
        kernel_message_text_get(KERNEL_MESSAGE_NAME, &length, text, &status);
        std::snprintf(second, sizeof second, NAME_LINE, length > 0 ? text : "");
        kernel_message_text_get(KERNEL_MESSAGE_TEXT, &length, text, &status);
        std::snprintf(third, sizeof third, TEXT_LINE, length > 0 ? text : "");
    } else {
        std::snprintf(first, sizeof first, NEGATIVE_STATUS, status);
        std::snprintf(second, sizeof second, "%s", NEGATIVE_NAME);
        std::snprintf(third, sizeof third, "%s", NEGATIVE_TEXT);
    }
    exporter_message(KERNEL_FAILURE_MESSAGE, 0, first, second, third);
    return 1;
}

void body_kind_classify(entity_tag entity) {
    std::int32_t body = 0, kind = 0, error = 0;
    entity_first_data_word_v(&entity, &body);
    kernel_body_type(&body, &kind, &error);
    if (error != 0) return;
    if (kind == BODY_KIND_A) body_kinds = {1, 0};
    if (kind == BODY_KIND_B) body_kinds = {0, 1};
}
std::int32_t body_kind_is_a() {
    return body_kinds.a;
}
std::int32_t body_kind_is_b() {
    return body_kinds.b;
}

std::int32_t curve_param_range_get(entity_tag entity, double* start, double* end) {
    if (entity == 0) return 0;
    double range[2] = {0.0, 1.0};
    switch (entity_class_code(&entity)) {
        case CLASS_CONIC:
            conic_interval_get(&entity, range);
            break;
        case CLASS_ARC:
            arc_interval_get(&entity, range);
            if (range[1] < range[0]) range[1] += FULL_TURN;
            break;
        default:
            break;
    }
    *start = range[0];
    *end = range[1];
    return 1;
}
