// Kernel attributes of entities: small values that entity access and the model layer keep on
// kernel entities (an integer with four reals, one real, three reals) under attribute
// definitions the kernel knows by code; the removal of the attached attributes of a body's items
// before the body is replaced; grid counts and steps over a face's parameter box; and the message
// facility of the module.
#include <cmath>

#include "access/accessors.h"
#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_wrappers.h"
#include "runtime/counted.h"
#include "runtime/heap.h"
#include "runtime/message_codes.h"
#include "runtime/msgcode.h"
#include "services/shared/model_services.h"

namespace {
constexpr std::int32_t DEFINITION_PAIR = 8014;
constexpr std::int32_t DEFINITION_GRID = 8003;
constexpr std::int32_t DEFINITION_INDEX = 8015;
constexpr std::int32_t DEFINITION_TRIPLE = 8001;
constexpr std::int32_t DEFINITION_DENSITY = 8004;
// The value of code 8015 is (n - 1) times this step.
constexpr double INDEX_STEP = 1.0;
// A grid of n lines divides its parameter range into n + 1 steps.
constexpr double GRID_OFFSET = 1.0;
constexpr std::int32_t GRID_STATUS = 22;  // the code face_grid_steps answers
constexpr std::int32_t KERNEL_NO_PARAMETER_BOX = 900;
// The bit of the application modules' flag word that a grid attribute clears (from 0).
constexpr std::int32_t GRID_FLAG_BIT = 2;

constexpr message_table attribute_texts[] = {
    {ATTRIBUTE_NOT_FOUND, "The kernel entity carries no attribute of that definition"},
    {0, nullptr},
};

struct AttributeState {
    // The three definitions whose attributes kernel_body_attributes_clear removes; 0 names none.
    std::int32_t body_definitions[3] = {};
    std::int32_t flag_word = 0;  // the application modules' flag word
    bool messages_registered = false;
};
constinit AttributeState attribute_state;

std::int32_t definition_of(std::int32_t code) {
    return kernel_attribute_definition(&code);
}

void attribute_remove(std::int32_t code, std::int32_t tag) {
    std::int32_t attribute = 0;
    kernel_wrapper_127(tag, definition_of(code), &attribute);
    if (attribute != 0) kernel_wrapper_086(attribute);
}

// A kernel entity keeps one attribute of a definition: writing replaces the one it has.
void attribute_write(std::int32_t tag, std::int32_t code, std::int32_t int_count,
                     const std::int32_t* ints, std::int32_t real_count, const double* reals) {
    attribute_remove(code, tag);
    kernel_wrapper_043(tag, definition_of(code), int_count, ints, real_count, reals, 0, nullptr, 0,
                       nullptr);
}

// The attribute's first integer (when int_out is given) and first real_count reals; false, and
// nothing written, when the entity carries no attribute of the definition.
bool attribute_read(std::int32_t code, std::int32_t tag, std::int32_t* int_out,
                    std::int32_t real_count, double* reals_out) {
    std::int32_t attribute = 0;
    kernel_wrapper_127(tag, definition_of(code), &attribute);
    if (attribute == 0) return false;
    std::int32_t ints = 0, reals = 0, definition = 0, owner = 0, members = 0;
    kernel_wrapper_191(attribute, 0, &ints, &reals, &definition, &owner, &members);
    if (int_out != nullptr) kernel_list_ints_get_checked(ints, 1, 1, int_out);
    kernel_list_reals_get_checked(reals, 1, real_count, reals_out);
    kernel_wrapper_088(ints);
    kernel_wrapper_088(reals);
    if (members != 0) kernel_wrapper_088(members);
    return true;
}

// The two parameter intervals of a face: low and high of the first, then of the second.
struct ParameterBox {
    double first[2] = {};
    double second[2] = {};
};
}  // namespace

// ---- Integer and four reals: 8014 and 8003
// --------------------------------------------------------

void kernel_attr_8014_put(std::int32_t tag, std::int32_t value, const double* reals) {
    attribute_write(tag, DEFINITION_PAIR, 1, &value, 4, reals);
}
std::int32_t kernel_attr_8014_get(std::int32_t tag, std::int32_t* value_out, double* reals_out) {
    return attribute_read(DEFINITION_PAIR, tag, value_out, 4, reals_out) ? 1 : 0;
}
void kernel_attr_8014_remove(std::int32_t tag) {
    attribute_remove(DEFINITION_PAIR, tag);
}

void kernel_attr_8003_put(std::int32_t tag, std::int32_t value, const double* reals) {
    attribute_write(tag, DEFINITION_GRID, 1, &value, 4, reals);
    const std::int32_t bit = GRID_FLAG_BIT;
    bit_clear(&attribute_state.flag_word, &bit);
}
std::int32_t kernel_attr_8003_get(std::int32_t tag, std::int32_t* value_out, double* reals_out) {
    return attribute_read(DEFINITION_GRID, tag, value_out, 4, reals_out) ? 1 : 0;
}
void kernel_attr_8003_remove(std::int32_t tag) {
    attribute_remove(DEFINITION_GRID, tag);
}

// ---- One real: 8015
// -------------------------------------------------------------------------------

void kernel_attr_8015_put(std::int32_t tag, std::int32_t n) {
    const double value = (n - 1) * INDEX_STEP;
    attribute_write(tag, DEFINITION_INDEX, 0, nullptr, 1, &value);
}
std::int32_t kernel_attr_8015_get(std::int32_t tag, double* value_out) {
    return attribute_read(DEFINITION_INDEX, tag, nullptr, 1, value_out) ? 1 : 0;
}

// ---- One real: 8004, a body's density in kilograms per cubic metre -----------------------------

void kernel_attr_8004_put(std::int32_t tag, double density) {
    attribute_write(tag, DEFINITION_DENSITY, 0, nullptr, 1, &density);
}
std::int32_t kernel_attr_8004_get(std::int32_t tag, double* density_out) {
    return attribute_read(DEFINITION_DENSITY, tag, nullptr, 1, density_out) ? 1 : 0;
}

// ---- Three reals: 8001
// ----------------------------------------------------------------------------

void kernel_attr_8001_put(std::int32_t tag, const double* reals) {
    attribute_write(tag, DEFINITION_TRIPLE, 0, nullptr, 3, reals);
}
std::int32_t kernel_attr_8001_get(std::int32_t tag, double* reals_out) {
    return attribute_read(DEFINITION_TRIPLE, tag, nullptr, 3, reals_out) ? 1 : 0;
}

// ---- By address
// -----------------------------------------------------------------------------------

void kernel_attr_8014_put_p(const std::int32_t* tag, const std::int32_t* value,
                            const double* reals) {
    kernel_attr_8014_put(*tag, *value, reals);
}
std::int32_t kernel_attr_8014_get_p(const std::int32_t* tag, std::int32_t* value_out,
                                    double* reals_out) {
    return kernel_attr_8014_get(*tag, value_out, reals_out);
}
void kernel_attr_8014_remove_p(const std::int32_t* tag) {
    kernel_attr_8014_remove(*tag);
}
void kernel_attr_8003_put_p(const std::int32_t* tag, const std::int32_t* value,
                            const double* reals) {
    kernel_attr_8003_put(*tag, *value, reals);
}
std::int32_t kernel_attr_8003_get_p(const std::int32_t* tag, std::int32_t* value_out,
                                    double* reals_out) {
    return kernel_attr_8003_get(*tag, value_out, reals_out);
}
void kernel_attr_8003_remove_p(const std::int32_t* tag) {
    kernel_attr_8003_remove(*tag);
}
void kernel_attr_8015_put_p(const std::int32_t* tag, const std::int32_t* n) {
    kernel_attr_8015_put(*tag, *n);
}
std::int32_t kernel_attr_8015_get_p(const std::int32_t* tag, double* value_out) {
    return kernel_attr_8015_get(*tag, value_out);
}
void kernel_attr_8001_put_p(const std::int32_t* tag, const double* reals) {
    kernel_attr_8001_put(*tag, reals);
}
std::int32_t kernel_attr_8001_get_p(const std::int32_t* tag, double* reals_out) {
    return kernel_attr_8001_get(*tag, reals_out);
}

// ---- Module words
// ---------------------------------------------------------------------------------

void kernel_body_attribute_definitions_set(const std::int32_t* definitions) {
    for (std::int32_t k = 0; k < 3; ++k) attribute_state.body_definitions[k] = definitions[k];
}
std::int32_t* kernel_attr_flag_word() {
    return &attribute_state.flag_word;
}

// ---- Body attributes
// ------------------------------------------------------------------------------

// Deletes the item's attributes of the definition.
static void attributes_delete(kernel_tag item, std::int32_t definition) {
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    if (kernel_entity_attribs_by_def_a(item, definition, &count, &attributes) != 0) return;
    if (count > 0) (void)kernel_entities_delete(count, attributes);
    if (attributes != nullptr) mem_free(attributes);
}

void kernel_body_attributes_clear(std::int32_t tag) {
    if (tag == 0) return;
    const std::int32_t* definitions = attribute_state.body_definitions;
    std::int32_t count = 0;
    kernel_tag* items = nullptr;
    if (kernel_entity_items_b(tag, &count, &items) == 0) {
        for (std::int32_t k = 0; k < count; ++k)
            for (std::int32_t d = 0; d < 3; ++d)
                if (definitions[d] != 0) attributes_delete(items[k], definitions[d]);
        if (items != nullptr) mem_free(items);
    }
    items = nullptr;
    count = 0;
    if (kernel_entity_items_a(tag, &count, &items) == 0) {
        for (std::int32_t k = 0; k < count; ++k)
            if (definitions[2] != 0) attributes_delete(items[k], definitions[2]);
        if (items != nullptr) mem_free(items);
    }
}

// ---- Parameter grids
// ------------------------------------------------------------------------------

std::int32_t face_grid_steps(std::int32_t tag, const std::int32_t* counts, std::int32_t* code_out,
                             double* steps_out) {
    kernel_ignore_errors(KERNEL_NO_PARAMETER_BOX);
    ParameterBox box;
    const std::int32_t error = kernel_parameter_box_checked(tag, box.first, box.second);
    *code_out = GRID_STATUS;
    for (std::int32_t k = 0; k < 4; ++k) steps_out[k] = 0.0;
    if (error != 0) return 0;
    const double* ranges[2] = {box.first, box.second};
    for (std::int32_t d = 0; d < 2; ++d)
        if (counts[d] != 0)
            steps_out[d] = (ranges[d][1] - ranges[d][0]) / (counts[d] + GRID_OFFSET);
    return 0;
}

std::int32_t face_grid_counts(std::int32_t tag, std::int32_t status, const double* steps,
                              std::int32_t* counts_out) {
    counts_out[0] = counts_out[1] = 0;
    if (status != GRID_STATUS) return status;
    ParameterBox box;
    kernel_parameter_box_checked(tag, box.first, box.second);
    const double* ranges[2] = {box.first, box.second};
    const double tolerance = tolerance_base_get();
    for (std::int32_t d = 0; d < 2; ++d)
        if (std::fabs(steps[d]) >= tolerance)
            counts_out[d] =
                static_cast<std::int32_t>((ranges[d][1] - ranges[d][0]) / steps[d] - GRID_OFFSET);
    return 0;
}

// ---- Messages
// -------------------------------------------------------------------------------------

void kernel_attr_messages_register() {
    if (attribute_state.messages_registered) return;
    attribute_state.messages_registered = true;
    message_range_register(ATTRIBUTE_FACILITY, 5000, message_table_lookup, attribute_texts);
}
