// The application modules until they are built: no hook is registered; the module's copy of the
// general defaults is four words of its own, 0 at start. For the accessor and geometry layers: no
// owner, link, chain or rule table exists yet.
#include "app/app.h"
#include "app/entity_links.h"
#include "app/nodes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "archive/archive.h"
#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "services/objstore/objstore.h"
#include "services/shared/model_services.h"

static constinit struct {
    std::int32_t general_defaults[4] = {0, 0, 0, 0};  // rows 1 to 4
} app_pending;

void app_init_forward() {
    runtime_module_init();
}

std::int32_t* app_general_defaults_copy() {
    return app_pending.general_defaults;
}

// ---- Drawing session settings ------------------------------------------------------------------
// The length setting is the session's first length; the display group is not kept yet.
double session_length_setting() {
    return drawing_session()->lengths[0];
}
std::int32_t session_current_group() {
    return 1;
}

// ---- For the accessor and geometry layers ------------------------------------------------------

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

// ---- The drawing session's later modules ------------------------------------------------------
// No view slot keeps a frame handle yet.
std::uint32_t current_view_frame_handle() {
    return 0;
}

// No application module keeps state per model yet.
void app_model_start_a() {}
void app_model_start_f(const std::int32_t*) {}

// No module tracks instances or shows change notices yet.
void tracked_handle_remove(std::uint32_t) {}
void change_listener_add(std::uint32_t, std::int32_t, std::int32_t, const char*) {}

// Every bound entity has the plain display style.
std::int32_t slot_style_code_get(std::int32_t) {
    return 1;
}
// No entity collects entities of its own yet; the display values are not stored.
void collect_param_entities(std::uint32_t, std::int32_t, std::int32_t* count_out,
                            std::uint32_t** list_out) {
    *count_out = 0;
    *list_out = nullptr;
}
void display_attrs_store(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

// ---- For the model files: no settings file sets up a rule-file path, and the application
// routines keep no state per model, so a model's start and its units set nothing.
void rule_path_setting_get(counted_string* path_out) {
    path_out->length = 0;
}
void app_model_mode_set(const std::int32_t*, std::int32_t, const std::int32_t*) {}
void app_model_start_d() {}
void app_model_start_e() {}
void app_units_reset(void*) {}
void app_units_defaults(std::int32_t* out) {
    *out = 0;
}
void app_units_tables_clear() {}

// No host asks the user yet: the first allowed action answers, after the question is printed.
std::int32_t failure_action_ask(std::uint32_t node_handle, std::int32_t allowed, char*,
                                const char* const* texts, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) msg_printf("%s\n", texts[k]);
    for (const std::int32_t action : {1, 2, 4})
        if ((allowed & action) != 0) return action;
    report_error(__FILE__, __LINE__, "no failure action allowed for node %u", node_handle);
}

// No entity node is registered for change notification yet: there is nothing to clear.
void entity_node_registry_clear() {}
