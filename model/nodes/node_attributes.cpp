// Node attributes: the eighteen kernel attribute definitions through which the model layer
// records facts about kernel entities, with the number of values each holds, and the reading and
// writing of their values. Values that are stored objects go in and come out as store handles,
// each checked to name an object.
#include "model/nodes/nodes.h"

#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"

namespace {

// How an entry's values are converted between objects and handles.
enum class value_conversion : std::uint8_t {
    // Values pass through unchanged in both directions, so even a converting read or write leaves
    // them as they are.
    none,
    objects,  // every value names a stored object
    link,     // the first value an object; the second one too when the first's class has
              // property 1, else a plain integer
};
// One entry's fixed facts. The public functions find the row from a kernel tag through
// attribute_row_checked, and the row then decides which readers and writers accept the attribute.
struct AttributeRow {
    const char* name;
    std::int32_t values;  // element count of an instance
    bool many;            // several instances per entity: read only through node_attr_get_all
    bool checked_write;   // written through attr_set_checked
    value_conversion conversion;
};
// In table order; entry k is row k - 1.
constexpr AttributeRow attribute_rows[NODE_ATTRIBUTE_COUNT] = {
    {"node_attribute_link", 2, true, false, value_conversion::link},
    {identity_back_link_name.text, 1, false, true, value_conversion::objects},
    {identity_value_name.text, 1, false, true, value_conversion::none},
    {"node_attribute_04", 1, false, true, value_conversion::none},
    {"node_attribute_05", 2, false, true, value_conversion::none},
    {"node_attribute_06", 4, false, true, value_conversion::none},
    {"node_attribute_07", 1, false, false, value_conversion::none},
    {"node_attribute_08", 3, true, false, value_conversion::none},
    {"node_attribute_09", 1, false, false, value_conversion::none},
    {"node_attribute_10", 1, false, false, value_conversion::none},
    {"node_attribute_11", 1, false, false, value_conversion::none},
    {"node_attribute_12", 1, false, false, value_conversion::none},
    {"node_attribute_13", 1, false, false, value_conversion::none},
    {"node_attribute_14", 1, false, false, value_conversion::objects},
    {"node_attribute_15", 1, false, false, value_conversion::none},
    {"node_attribute_16", 1, false, false, value_conversion::objects},
    {"node_attribute_17", 1, false, false, value_conversion::objects},
    {"node_attribute_18", 1, false, false, value_conversion::objects},
};
// Equal to the largest element count in the table, that of entry 6; it also sizes the local buffer
// in node_attr_write.
constexpr std::int32_t WRITE_LIMIT = 4;  // values written by one call

struct NodeAttributesState {
    // Filled in one pass by attr_handles_lookup. The users test only element 0 to decide whether
    // that pass has run, so the elements are to be set together.
    std::int32_t definitions[NODE_ATTRIBUTE_COUNT] = {};  // kernel definition tags, 0 until found
};
constinit NodeAttributesState node_attributes_state;

// A zero status is success and costs no call; any other goes to check_kernel_status, whose own
// answer is dropped.
void kernel_status_check(std::int32_t status) {
    if (status != 0) (void)check_kernel_status(&status);
}

// The row of an attribute definition tag; the generic error for a tag of no entry.
std::int32_t attribute_row_checked(std::int32_t definition) {
    // Only receives the output that attr_handles_lookup requires; its value is not used here.
    std::int32_t last = 0;
    if (node_attributes_state.definitions[0] == 0) attr_handles_lookup(&last);
    for (std::int32_t k = 0; k < NODE_ATTRIBUTE_COUNT; ++k)
        if (node_attributes_state.definitions[k] == definition) return k;
    // Control must not come back from this report, because no row is returned after it.
    report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                      "kernel attribute %d is none of the node attributes", definition);
}

// A value that names a stored object, as the handle of that object (0 when it names none).
std::int32_t object_value_written(std::int32_t handle) {
    // A handle whose object was deleted looks up as null and is stored as 0, so a converting write
    // does not fail on it.
    return static_cast<std::int32_t>(
        object_to_handle(handle_lookup_or_null(static_cast<std::uint32_t>(handle))));
}
// A stored handle read back: 0 stays 0 (no object), any other must name an object.
std::int32_t object_value_read(std::int32_t handle) {
    if (handle == 0) return 0;
    // Stricter than the write side: a nonzero handle can go dead after it was stored, or be stored
    // raw, and is then reported rather than turned into 0.
    persistent_object* object = handle_lookup_or_null(static_cast<std::uint32_t>(handle));
    if (object == nullptr)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "a node attribute names handle %d, which names no object", handle);
    return static_cast<std::int32_t>(object_to_handle(object));
}

// Converts values in place through the row's conversion.
void values_convert(const AttributeRow& row, std::int32_t* values, std::int32_t count,
                    std::int32_t (*convert)(std::int32_t)) {
    // The same switch serves both directions; the caller passes object_value_written or
    // object_value_read as convert.
    switch (row.conversion) {
        case value_conversion::none:
            return;
        case value_conversion::objects:
            for (std::int32_t k = 0; k < count; ++k) values[k] = convert(values[k]);
            return;
        case value_conversion::link: {
            // A write of no values is allowed, so there may be no first value to look at.
            if (count < 1) return;
            values[0] = convert(values[0]);
            // Looked up after its own conversion, since its class decides how the second value is
            // treated. A pair of a plain node's handle and 77 keeps 77 as an integer, because that
            // class has no property 1.
            const persistent_object* first =
                handle_lookup_or_null(static_cast<std::uint32_t>(values[0]));
            // With no first object there is no class to ask, and the second value stays as it is.
            if (count > 1 && first != nullptr &&
                class_prop_of_class(PROPERTY_HANDLE_SLOTS, first->class_id) != 0)
                values[1] = convert(values[1]);
            return;
        }
    }
}

// Reads as many values as the row states, so the caller's array needs that much room: four
// elements for entry 6, for example.
void instance_read(const AttributeRow& row, std::int32_t instance, std::int32_t* values,
                   bool convert) {
    for (std::int32_t j = 0; j < row.values; ++j)
        kernel_status_check(kernel_attrib_int_get(instance, j, 0, &values[j]));
    // Conversion waits until all elements are read, because a link's second value depends on its
    // first.
    if (convert) values_convert(row, values, row.values, object_value_read);
}

}  // namespace

// Looks up every definition again on each call, in table order, and hands back the tag of the last
// entry.
void attr_handles_lookup(std::int32_t* out) {
    for (std::int32_t k = 0; k < NODE_ATTRIBUTE_COUNT; ++k)
        kernel_status_check(
            kernel_attrib_def_find(attribute_rows[k].name, &node_attributes_state.definitions[k]));
    *out = node_attributes_state.definitions[NODE_ATTRIBUTE_COUNT - 1];
}

std::int32_t node_attribute_definition(std::int32_t entry) {
    // Entries count from 1, so 0 is refused too; the check comes before the tag array is indexed
    // with entry - 1.
    if (entry < 1 || entry > NODE_ATTRIBUTE_COUNT)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "node attribute %d", entry);
    std::int32_t last = 0;
    if (node_attributes_state.definitions[0] == 0) attr_handles_lookup(&last);
    return node_attributes_state.definitions[entry - 1];
}

// Creates an instance for the entity and fills it. The count is checked against WRITE_LIMIT and
// not against the row's element count, so the caller matches it to the entry. Failures are
// reported through the error calls; *error is only set to 0.
void node_attr_write(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                     std::int32_t count, std::int32_t* error, bool convert) {
    *error = 0;
    const AttributeRow& row = attribute_rows[attribute_row_checked(attribute)];
    if (count < 0 || count > WRITE_LIMIT)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "%d values for node attribute %s",
                          count, row.name);
    std::int32_t written[WRITE_LIMIT] = {};
    // The conversion works in place, so it is given a copy and the caller's values stay untouched.
    for (std::int32_t k = 0; k < count; ++k) written[k] = values[k];
    if (convert) values_convert(row, written, count, object_value_written);
    std::int32_t instance = 0;
    // The instance is created only after the count check and the conversion, so a refused count
    // leaves no empty attribute on the entity.
    kernel_status_check(kernel_attrib_create(entity, attribute, &instance));
    for (std::int32_t k = 0; k < count; ++k)
        kernel_status_check(kernel_attrib_int_set(instance, k, 1, &written[k]));
}

// Applies the write conversion to the caller's own array without touching the kernel, giving the
// values a converting write would store: a dead handle becomes 0, for instance.
void node_attr_values_written(std::int32_t attribute, std::int32_t* values, std::int32_t count) {
    values_convert(attribute_rows[attribute_row_checked(attribute)], values, count,
                   object_value_written);
}

void attr_set_checked(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                      std::int32_t count, std::int32_t* error) {
    const AttributeRow& row = attribute_rows[attribute_row_checked(attribute)];
    // Entries 2 to 6 pass; entry 1 and entries 7 to 18 are refused before anything is created.
    if (!row.checked_write)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "node attribute %s is not written through the checked writer", row.name);
    node_attr_write(entity, attribute, values, count, error, true);
}

// Stores handles exactly as given, even dead ones. A later converting read reports such a handle,
// while the raw read returns it.
void node_attr_set_raw(std::int32_t entity, std::int32_t attribute, const std::int32_t* values,
                       std::int32_t count, std::int32_t* error) {
    node_attr_write(entity, attribute, values, count, error, false);
}

// For a caller that already holds the instance tag. The row comes from the attribute argument
// alone, so the two must belong together or the wrong number of elements is read.
void attr_get_int_by_instance(std::int32_t attribute, std::int32_t instance, std::int32_t* values,
                              std::int32_t* count, std::int32_t* error, bool convert) {
    *error = 0;
    const AttributeRow& row = attribute_rows[attribute_row_checked(attribute)];
    *count = row.values;
    instance_read(row, instance, values, convert);
}

static void node_attr_get_single(std::int32_t entity, std::int32_t attribute, std::int32_t* values,
                                 std::int32_t* count, std::int32_t* error, bool convert) {
    const AttributeRow& row = attribute_rows[attribute_row_checked(attribute)];
    // One answer could not stand for several instances, so these entries are refused even when the
    // entity carries just one.
    if (row.many)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "node attribute %s has several instances", row.name);
    std::int32_t instance = 0;
    kernel_status_check(kernel_entity_attrib_find(entity, attribute, &instance));
    // A missing instance is an ordinary answer, not a reported error: the caller sees
    // NODE_ATTRIBUTE_MISSING and a count of 0, and values is left unwritten.
    if (instance == 0) {
        *count = 0;
        *error = NODE_ATTRIBUTE_MISSING;
        return;
    }
    attr_get_int_by_instance(attribute, instance, values, count, error, convert);
}
void node_attr_get_int(std::int32_t entity, std::int32_t attribute, std::int32_t* values,
                       std::int32_t* count, std::int32_t* error) {
    node_attr_get_single(entity, attribute, values, count, error, true);
}
void node_attr_get_int_raw(std::int32_t entity, std::int32_t attribute, std::int32_t* values,
                           std::int32_t* count, std::int32_t* error) {
    node_attr_get_single(entity, attribute, values, count, error, false);
}

// Gathers all instances into one flat array that the caller releases with mem_free. With no
// instances the array is null and the instance count 0, but the values per instance are still
// given.
static void node_attr_get_many(std::int32_t entity, std::int32_t attribute,
                               std::int32_t** array_out, std::int32_t* instances_out,
                               std::int32_t* per_instance_out, std::int32_t* error, bool convert) {
    *array_out = nullptr;
    *instances_out = 0;
    *error = 0;
    const AttributeRow& row = attribute_rows[attribute_row_checked(attribute)];
    *per_instance_out = row.values;
    if (!row.many)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE,
                          "node attribute %s has one instance", row.name);
    std::int32_t count = 0;
    kernel_tag* instances = nullptr;
    kernel_status_check(kernel_entity_attribs_by_def_a(entity, attribute, &count, &instances));
    if (count == 0) {
        // The instance list is released on this path as well as after the copy below.
        mem_free(instances);
        return;
    }
    auto* array = static_cast<std::int32_t*>(
        mem_alloc_pool1(count * row.values * static_cast<std::int32_t>(sizeof(std::int32_t))));
    // Instances lie one after another: two link instances of two values fill four elements, and
    // the second starts at index 2.
    for (std::int32_t k = 0; k < count; ++k)
        instance_read(row, instances[k], array + k * row.values, convert);
    mem_free(instances);
    *array_out = array;
    *instances_out = count;
}
void node_attr_get_all(std::int32_t entity, std::int32_t attribute, std::int32_t** array_out,
                       std::int32_t* instances_out, std::int32_t* per_instance_out,
                       std::int32_t* error) {
    node_attr_get_many(entity, attribute, array_out, instances_out, per_instance_out, error, true);
}
void node_attr_get_all_raw(std::int32_t entity, std::int32_t attribute, std::int32_t** array_out,
                           std::int32_t* instances_out, std::int32_t* per_instance_out,
                           std::int32_t* error) {
    node_attr_get_many(entity, attribute, array_out, instances_out, per_instance_out, error, false);
}

// Names no definition in its query, so the deletion is not limited to the eighteen entries, unlike
// node_table_attributes_release.
void node_attr_clear(std::int32_t entity) {
    std::int32_t count = 0;
    kernel_tag* attributes = nullptr;
    kernel_status_check(kernel_entity_attribs_all(entity, &count, &attributes));
    if (count > 0) kernel_status_check(kernel_entities_delete(count, attributes));
    mem_free(attributes);
}

// Goes through the table entry by entry and deletes the instances found for each, leaving
// attributes of other definitions on the entity.
void node_table_attributes_release(std::int32_t entity) {
    for (std::int32_t entry = 1; entry <= NODE_ATTRIBUTE_COUNT; ++entry) {
        std::int32_t count = 0;
        kernel_tag* attributes = nullptr;
        kernel_status_check(kernel_entity_attribs_by_def_b(entity, node_attribute_definition(entry),
                                                           &count, &attributes));
        // An entry without instances is skipped, so the kernel is not asked to delete an empty
        // list.
        if (count > 0) kernel_status_check(kernel_entities_delete(count, attributes));
        mem_free(attributes);
    }
}
