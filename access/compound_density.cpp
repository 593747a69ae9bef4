// The density of a compound group: kept on the group's kernel object (kernel attribute 8004) in
// kilograms per cubic metre, given and read in one of four units.
#include <cstdint>

#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "kernel_if/kernel_if.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/report.h"

namespace {
// Unit kinds 1 to 3 have a factor to kilograms per cubic metre; kind 4 is that unit.
constexpr std::int32_t KILOGRAMS_PER_CUBIC_METRE = 4;

bool is_group_record(entity_tag tag) {
    const persistent_object* record = tag == 0 ? nullptr : handle_to_object(tag);
    return record != nullptr && class_is_a(record->class_id, entity_record_class()) != 0 &&
           entity_record_type(record) == CLASS_COMPOUND.value &&
           entity_record_subtype(record) == COMPOUND_GROUP;
}

// The factor of a unit kind 1 to 3; 0 for another kind.
double kind_unit_factor(std::int32_t unit_kind) {
    if (unit_kind < 1 || unit_kind > 3) return 0.0;
    double factors[3];
    kernel_unit_factors(factors);
    return factors[unit_kind - 1];
}
}  // namespace

std::int32_t class70_group_value_set(entity_tag tag, std::int32_t unit_kind, double value,
                                     std::int32_t skip_current_check) {
    if (!is_group_record(tag)) return 0;
    std::int32_t kernel_tag = 0;
    if (skip_current_check != 0)
        entity_first_data_word(&tag, &kernel_tag);
    else
        entity_first_data_word_current(&tag, &kernel_tag);
    const double factor = kind_unit_factor(unit_kind);
    const double density = factor != 0.0 ? value * factor : value;
    kernel_attr_8004_put(kernel_tag, density);
    // The numbered item of the group's body keeps the density as its value.
    numbered_item_value_set_by_number(&kernel_tag, &density);
    return 1;
}

std::int32_t class70_group_value_set_ref(const entity_tag* tag, const std::int32_t* unit_kind,
                                         const double* value) {
    return class70_group_value_set(*tag, *unit_kind, *value, 0);
}
std::int32_t class70_group_value_set_raw_ref(const entity_tag* tag, const std::int32_t* unit_kind,
                                             const double* value) {
    return class70_group_value_set(*tag, *unit_kind, *value, 1);
}

void class70_group_value_get(const entity_tag* tag, const std::int32_t* unit_kind, std::int32_t*,
                             double* value_out, std::int32_t* status_out) {
    if (*unit_kind < 1 || *unit_kind > KILOGRAMS_PER_CUBIC_METRE)
        report_error(__FILE__, __LINE__, "no density unit of kind %d", *unit_kind);
    std::int32_t kernel_tag = 0;
    entity_first_data_word(tag, &kernel_tag);
    double density = 0.0;
    if (kernel_tag == 0 || kernel_attr_8004_get(kernel_tag, &density) == 0)
        kernel_default_density_value(&density);
    const double factor = kind_unit_factor(*unit_kind);
    *value_out = factor != 0.0 ? density / factor : density;
    *status_out = 0;
}

void class70_unsupported() {
    report_error(__FILE__, __LINE__, "compound entities do not support this operation");
}
