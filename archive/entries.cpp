// Small entry points of the model files: the global unit factors and chord tolerance, the
// kernel-busy guard, instance flags, kernel tags to entities, facet output and the reversal of
// paged records. Each keeps no state beyond the words of EntriesState. The curve data are in
// curve_data.cpp.
#include "archive/entries.h"

#include <algorithm>
#include <vector>

#include "app/app.h"
#include "app/drawing_session.h"
#include "archive/unit_system.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "graphics/display/display.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"

namespace {
// Gives other subsystems short calls over a few shared words and over entity, instance and file
// services. The unit factors, chord tolerance, busy byte and facet output live in one static
// object that the setters change and the getters read. kernel_busy_enter must be matched by
// kernel_busy_leave with the id it answered, unless an error unwinds through the guard and the
// cleanup clears the byte instead. Facet output starts with facet_output_unit_set, which also
// restarts the count that facet_write raises. The remaining functions keep nothing here.
struct EntriesState {
    double unit_factor_first = 1.0;   // stored lengths to model units
    double unit_factor_second = 1.0;  // kernel lengths to model units
    double chord_tolerance = 0.01;    // model units
    std::uint8_t kernel_busy = 0;     // 1 while a kernel call runs under kernel_busy_enter
    std::int32_t facet_unit = -1;     // the file unit facets go to; -1 none
    std::int32_t facet_count = 0;     // facets written to it
};
}  // namespace
// constinit makes the defaults part of the program image, so code running during static
// initialisation already reads factors of 1.0.
static constinit EntriesState entries_state;

std::int32_t unit_factors_get(double* first_out, double* second_out) {
    *first_out = entries_state.unit_factor_first;
    *second_out = entries_state.unit_factor_second;
    return 0;
}

double kernel_length_factor() {
    return entries_state.unit_factor_second;
}

std::uint32_t model_unit_system() {
    // Only unit word 1 means inches; every other value is taken as millimetres.
    return static_cast<std::uint32_t>(drawing_session()->unit_word == 1 ? UNIT_SYSTEM_INCHES
                                                                        : UNIT_SYSTEM_MILLIMETRES);
}

void unit_factors_set(double first, double second) {
    entries_state.unit_factor_first = first;
    entries_state.unit_factor_second = second;
}

double chord_tolerance_get() {
    // The notice goes out on every read, so even a caller that merely looks at the value reports
    // an approximation.
    note_chord_approximation();
    return entries_state.chord_tolerance;
}

void chord_tolerance_set(double tolerance) {
    entries_state.chord_tolerance = tolerance;
}

// The cleanup of the kernel-busy guard: the kernel is told (code 3) to abandon the call that the
// error interrupted; the unwind then goes on.
static void kernel_busy_cleanup(message_code, void*) {
    entries_state.kernel_busy = 0;
    kernel_wrapper_150(/*abandon=*/3);
}

std::int32_t kernel_busy_enter() {
    // The guard is pushed before the byte is set, so the byte is never 1 without a cleanup to
    // clear it.
    const std::int32_t id = guard_push_cleanup(kernel_busy_cleanup, nullptr);
    entries_state.kernel_busy = 1;
    return id;
}

void kernel_busy_leave(std::int32_t guard_id) {
    // The byte is a flag and not a depth: after nested pairs, the inner leave already clears it
    // for the outer one.
    entries_state.kernel_busy = 0;
    guard_pop(guard_id);
}

std::uint8_t kernel_busy_get() {
    return entries_state.kernel_busy;
}

// ---- Annotation entities ------------------------------------------------------------------------

std::uint8_t annotation_list_nonempty(std::uint32_t tag) {
    const attribute_key key = attribute_key_of_slot(ANNOTATION_LIST_SLOT);
    // A key of 0 means the slot has no key to look up, so the list counts as empty.
    if (tag == 0 || key == 0) return 0;
    return attr_value_count(&tag, &key) > 0 ? 1 : 0;
}

std::uint8_t annotation_node_attach(std::uint32_t tag) {
    const persistent_object* entity = tag != 0 ? handle_to_object(tag) : nullptr;
    // The class is tested before the type and subtype are read, since those readers work on entity
    // records.
    if (entity == nullptr || !class_is_a(entity->class_id, entity_record_class())) return 0;
    if (entity_record_type(entity) != CLASS_NOTE.value || entity_record_subtype(entity) != 1)
        return 0;
    if (!annotation_list_nonempty(tag)) return 0;
    entity_node_attach(tag, 0);
    // Told only after the node is attached, and not at all when one of the tests above fails.
    post_change_hook();
    return 1;
}

// ---- Instances and kernel tags ------------------------------------------------------------------

constexpr std::int32_t INSTANCE_SHOWN = 0x20;

std::uint8_t instance_flag_0x20_get(std::uint32_t tag) {
    if (tag == 0 || is_instance_handle(tag) == 0) return 0;
    return (instance_flag_word(tag) & INSTANCE_SHOWN) != 0 ? 1 : 0;
}

std::uint8_t set_entity_flag_0x20(std::uint32_t tag, std::uint8_t on) {
    if (tag == 0 || is_instance_handle(tag) == 0) return 0;
    const std::int32_t word = instance_flag_word(tag);
    // Only bit 0x20 changes: switching off 0x21 stores 0x01 and answers 1, the bit as it was
    // before.
    const std::int32_t changed = on != 0 ? word | INSTANCE_SHOWN : word & ~INSTANCE_SHOWN;
    // An unchanged word is not written back, so repeating a setting does not touch the instance.
    if (changed != word) instance_flag_word_set(tag, changed);
    return (word & INSTANCE_SHOWN) != 0 ? 1 : 0;
}

void kernel_tags_to_entities(kernel_tags_request* request) {
    const std::int32_t count = std::max(request->count, 0);
    // At least one element is allocated, so a count of 0 still gives the caller a block to release
    // with mem_free.
    auto* entities =
        static_cast<std::uint32_t*>(mem_calloc(std::max(count, 1), sizeof(std::uint32_t)));
    for (std::int32_t k = 0; k < count; ++k)
        entity_of_kernel_tag_in_context(&request->tags[k], &request->context, &entities[k]);
    // Released only after the loop has read every tag. The pointer is cleared but the count is
    // not, so the request needs a new tag array before it is used again.
    mem_free(request->tags);
    request->tags = nullptr;
    *request->entities_out = entities;
}

// ---- Facet output -------------------------------------------------------------------------------

void facet_output_unit_set(std::int32_t unit) {
    entries_state.facet_unit = unit;
    // The count restarts even when the same unit is set again.
    entries_state.facet_count = 0;
}

std::int32_t facet_count_get() {
    return entries_state.facet_count;
}

void facet_write(const double points[9], const double normals[9], std::int32_t* status) {
    *status = 0;
    // Without an output unit the facet is dropped quietly: status 0, count unchanged.
    if (entries_state.facet_unit < 0) return;
    for (const double* values : {points, normals}) {
        float record[9];
        // Narrowed to 32 bits because the unit is written in 32-bit words; nine floats make one
        // record of 36 bytes.
        for (int k = 0; k < 9; ++k) record[k] = static_cast<float>(values[k]);
        const std::int32_t words = 9;
        file_unit_write_ints(&entries_state.facet_unit, &words, record, status);
        // Only a negative status is a failure. If the normals fail, the record of points has
        // already been written, but the facet is not counted.
        if (*status < 0) return;
    }
    *status = 0;
    ++entries_state.facet_count;
}

// ---- Paged records ------------------------------------------------------------------------------

void paged_records_reverse_blocks(const std::int32_t* unit, const std::int32_t* count,
                                  const std::int32_t* ints, const std::int32_t* doubles,
                                  const std::int32_t* block) {
    // A block of 0 would never advance the loop below.
    if (*count <= 0 || *block <= 0) return;
    // At least one element each, so that data() points at real storage even for records without
    // ints or doubles.
    std::vector<std::int32_t> ints_a(static_cast<std::size_t>(std::max(*ints, 1)));
    std::vector<std::int32_t> ints_b(ints_a.size());
    std::vector<double> doubles_a(static_cast<std::size_t>(std::max(*doubles, 1)));
    std::vector<double> doubles_b(doubles_a.size());
    // Counted in 64 bits because first plus block can pass the 32-bit limit when the count is near
    // it.
    for (std::int64_t first = 1; first <= *count; first += *block) {
        auto low = static_cast<std::int32_t>(first);
        auto high = static_cast<std::int32_t>(std::min<std::int64_t>(first + *block - 1, *count));
        // Swaps from both ends inwards: 7 records in blocks of 3 exchange 1 with 3 and 4 with 6,
        // while 2, 5 and the lone 7 stay.
        for (; low < high; ++low, --high) {
            // Both records are read before either is written; otherwise the first write would
            // destroy the one still to be moved.
            paged_file_read_record(unit, &low, ints_a.data(), doubles_a.data());
            paged_file_read_record(unit, &high, ints_b.data(), doubles_b.data());
            paged_file_write_record(unit, &low, ints_b.data(), doubles_b.data());
            paged_file_write_record(unit, &high, ints_a.data(), doubles_a.data());
        }
    }
}
