// The application modules until they are built: the trace line goes to the log; no hook is
// registered; the module's copy of the general defaults is four words of its own, 0 at
// start. For the accessor and geometry layers: the tolerance table as the set-up leaves it for a
// length unit factor of 1 outside the precision mode; no owner, link, chain or rule table exists
// yet.
#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/log.h"
#include "services/objstore/objstore.h"

namespace {
// The base tolerance, the length unit factor, and the factor of entry 7.
constexpr double BASE_TOLERANCE = 1.0e-4;
constexpr double LENGTH_UNIT_FACTOR = 1.0;
constexpr double ENTRY7_FACTOR = 100.0;
constexpr double tolerance_entry1 = BASE_TOLERANCE * LENGTH_UNIT_FACTOR;
}  // namespace

static constinit struct {
    std::int32_t general_defaults[4] = {0, 0, 0, 0};  // rows 1 to 4
    double tolerances[TOLERANCE_KINDS] = {            // by tolerance kind
        BASE_TOLERANCE,
        tolerance_entry1,
        tolerance_entry1* tolerance_entry1,
        0.0,
        0.0,
        0.0,
        0.0,
        tolerance_entry1* tolerance_entry1* ENTRY7_FACTOR};
} app_pending;

void trace_message_63(const char* text) {
    msg_printf("%s\n", text);
}

void app_init_forward() {
    runtime_module_init();
}

void call_hook_when_current() {}

void app_hook_call_b() {}

std::int32_t* app_general_defaults_copy() {
    return app_pending.general_defaults;
}

// ---- Drawing session settings ------------------------------------------------------------------
// No drawing session is set up yet: the length setting has the value a setting not above 0 gets.
double session_length_setting() {
    return 1.0;
}
std::int32_t session_current_group() {
    return 1;
}

// ---- For the accessor and geometry layers ------------------------------------------------------

const double* tolerance_table_entries() {
    return app_pending.tolerances;
}
std::int32_t tolerance_table_set() {
    double* t = app_pending.tolerances;
    t[0] = BASE_TOLERANCE;
    t[1] = t[0] * LENGTH_UNIT_FACTOR;
    t[2] = t[1] * t[1];
    t[7] = t[2] * ENTRY7_FACTOR;
    return 0;
}

void scale_by_unit_table(const double* value, const std::int32_t*, double* out) {
    *out = *value * LENGTH_UNIT_FACTOR;
}
void number_to_sci_text(const double* value, const std::int32_t* width, char* text_out) {
    const std::int32_t field = std::clamp(*width, 7, 21);
    // A sign, one digit, the point, the exponent "E+nn": seven characters before any decimals.
    std::snprintf(text_out, static_cast<std::size_t>(field) + 1, "%*.*E", field, field - 7, *value);
}

void visit_entity_items(std::uint32_t, std::uint32_t, std::int32_t) {}
void attachments_for_each(std::uint32_t, std::int32_t) {}

std::uint32_t owner_lookup_a(std::uint32_t) {
    return 0;
}
std::uint32_t owner_lookup_b(std::uint32_t) {
    return 0;
}
std::uint32_t owner_lookup_c(std::uint32_t) {
    return 0;
}
void model_link_forward(const std::uint32_t*, std::uint32_t* out) {
    *out = 0;
}
void model_link_backward(const std::uint32_t*, const std::int32_t*, std::uint32_t* out) {
    *out = 0;
}
bool collect_list_members_b(std::uint32_t) {
    return false;
}
void get_entity_chain_list(std::uint32_t, std::uint32_t** tags_out, std::int32_t* count_out) {
    *tags_out = nullptr;
    *count_out = 0;
}
void test_entity_attribute_tag(entity_attribute_tags request) {
    *request.tags_out = nullptr;
    *request.count_out = 0;
}

void class144_module_init() {}
void class203_names_register() {}

rule_table* rule_table_find(std::uint32_t, const char*) {
    return nullptr;
}
rule_table* rule_table_default(std::uint32_t) {
    return nullptr;
}
rule_table* rule_table_from_frame(std::uint32_t, const char*, const double*) {
    return nullptr;
}
void rule_table_release(rule_table*) {}
std::int32_t rule_table_kind(const rule_table*) {
    return 0;
}
double rule_value_convert(double value, std::uint32_t) {
    return value;
}
std::uint8_t rule_table_test_a(double, const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_b(double, const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_c(const rule_table*, std::uint32_t) {
    return 0;
}
std::uint8_t rule_table_test_d(const rule_table*, std::uint32_t) {
    return 0;
}

// No negative status is ever pending.
void report_negative_status(const std::int32_t*) {}
// No symbol library exists yet, so no named symbol has drawing data to draw.
void symbol_place_draw(const std::int32_t*, const double[2], const double*, const double*,
                       const double*) {}
// Text entities with buffers of their own come with the text-entity module: none has one yet.
std::uint32_t text_entity_buffer_handle(std::uint32_t) {
    return 0;
}
