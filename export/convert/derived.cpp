// The derived-entity pass: the table of operations by class and variant, rebuilt from the
// converters' registrations for every input, the walk over list 1 and the making of one derived
// entity. Message 31501 traces every entity that gets an operation (catalogue.h).
#include "export/convert/derived.h"

#include <cstdlib>

#include "export/convert/converters.h"
#include "export/neutral/message_format.h"
#include "export/params/catalogue.h"

namespace {

// Gives each entity of list 1 that is not marked 2 a chance to get its own derived form through an
// operation looked up by class number and variant. A pass creates the scratch group, rebuilds the
// table from the registrations, walks the list and releases the group. Requests go from
// derived_entity_get, which reuses a kept variant-0 result, to derived_entity_make, which looks up
// the operation, runs it and records the links. The table, registrations and scratch group sit in
// one static state, so lookups made after a pass still answer from its table.
struct DerivedEntry {
    derived_op operation;  // null when the class has none for the variant
    std::int32_t first;    // default first argument
};

struct DerivedState {
    // The bound is inclusive: class 4650 is a valid index, so there are 4651 rows of four
    // variants.
    DerivedEntry table[DERIVED_CLASS_MAX + 1][DERIVED_VARIANTS] = {};
    const derived_registration_set* registrations[DERIVED_CLASS_MAX + 1] = {};
    neutral_group* scratch = nullptr;  // the pass's group, null outside a pass
#ifdef MDDXF_TEST_HOOKS
    void (*extra)() = nullptr;  // more registrations after the converters'
#endif
};
constinit DerivedState derived_state;

constexpr double PASS_TRANSFORM[12] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};

// Clears the old operations first, because the static table outlives a pass and a class no longer
// registered would otherwise keep its entry. The extra routine runs after the fill, which clears
// the registration array, and before the copy into the table.
void table_rebuild() {
    for (auto& row : derived_state.table)
        for (DerivedEntry& entry : row) entry = {};
    derived_registrations_fill();
#ifdef MDDXF_TEST_HOOKS
    if (derived_state.extra != nullptr) derived_state.extra();
#endif
    for (std::int32_t class_number = 0; class_number <= DERIVED_CLASS_MAX; ++class_number) {
        const derived_registration_set* set = derived_state.registrations[class_number];
        if (set == nullptr) continue;
        for (std::int32_t variant = 0; variant < DERIVED_VARIANTS; ++variant)
            if (const derived_registration* record = set->variants[variant])
                derived_state.table[class_number][variant] = {record->operation, 0};
    }
}

// Frees the scratch group's members, last first, and unlinks the group; also runs when an
// error unwinds out of the pass, so that no member is lost.
struct ScratchRelease {
    std::int32_t status = 0;
    bool done = false;

    std::int32_t run() {
        // Set before any work, so the destructor does not release a second time after an explicit
        // call.
        done = true;
        neutral_group* group = derived_state.scratch;
        // Cleared before the members are freed, so derived_scratch_group no longer hands out a
        // group that is going away.
        derived_state.scratch = nullptr;
        std::int32_t count = 0;
        status = neutral_group_count(group, &count);
        // Member numbers start at 1; going downwards visits 3, 2, 1 for a count of 3.
        for (std::int32_t n = count; n >= 1; --n) {
            void* member = nullptr;
            if (neutral_group_member(group, n, &member) == NEUTRAL_OK) std::free(member);
        }
        if (status == NEUTRAL_OK) status = neutral_group_unlink(group);
        return status;
    }
    ~ScratchRelease() {
        if (!done) run();
    }
};

}  // namespace

// Hands out the live array, not a copy. A pointer stored here has no effect on lookups until
// table_rebuild copies its operations.
const derived_registration_set** derived_registration_table() {
    return derived_state.registrations;
}
#ifdef MDDXF_TEST_HOOKS
void derived_registrations_extra_set(void (*extra)()) {
    derived_state.extra = extra;
}
#endif
const double* derived_pass_transform() {
    return PASS_TRANSFORM;
}
neutral_group* derived_scratch_group() {
    return derived_state.scratch;
}

std::int32_t derived_op_get(std::int32_t class_number, std::int32_t variant, derived_op* operation,
                            std::int32_t* first) {
    *operation = nullptr;
    // A class or variant out of range leaves the operation null. A valid pair without a
    // registration returns 0 with a null operation, so callers must test both.
    if (class_number < 0 || class_number > DERIVED_CLASS_MAX) return -1;
    if (variant < 0 || variant >= DERIVED_VARIANTS) return -2;
    const DerivedEntry& entry = derived_state.table[class_number][variant];
    *operation = entry.operation;
    if (*first == 0) *first = entry.first;
    return 0;
}

std::int32_t derived_entity_make(neutral_entity* entity, std::int32_t variant, std::int32_t first,
                                 const double* transform, std::int32_t target_list,
                                 neutral_entity** result) {
    *result = nullptr;
    std::int32_t class_number = 0;
    derived_op operation = nullptr;
    void* record = nullptr;
    std::int32_t status = entity_class(entity, &class_number);
    // Passes the address of the local copy, so a default argument reaches the operation without
    // changing the caller's value.
    if (status == 0) status = derived_op_get(class_number, variant, &operation, &first);
    if (status == 0) status = neutral_entity_get_record(entity, &record);
    if (status != 0) {
        exporter_message(MESSAGE_RESOLVING_ENTITY, 0, 0, 0, 0);
        return DERIVED_NO_OPERATION;
    }
    if (operation != nullptr && record != nullptr) {
        const auto* source = static_cast<const neutral_source_record*>(record);
        exporter_message(MESSAGE_RESOLVING_ENTITY, 0, source->model_entity, source->class_code,
                         source->subtype);
    }
    if (operation == nullptr) return DERIVED_NO_OPERATION;
    status = operation(entity, variant, first, transform, target_list, result);
    // Only a successful variant 0 is remembered. After a failure such as 44 the auxiliary word is
    // left as it was, so the next request runs the operation again.
    if (status == 0 && variant == 0)
        status = neutral_entity_set_aux(entity, reinterpret_cast<std::uintptr_t>(*result));
    // The link depends on the result alone: any variant gets it, even when the status is already
    // nonzero.
    if (*result != nullptr)
        status_keep_first(
            status, neutral_entity_set_link(*result, reinterpret_cast<std::uintptr_t>(entity)));
    return status;
}

std::int32_t derived_entity_get(neutral_entity* entity, std::int32_t variant, std::int32_t first,
                                const double* transform, std::int32_t target_list,
                                neutral_entity** result) {
    *result = nullptr;
    if (variant == 0) {
        std::uintptr_t made = 0;
        const std::int32_t status = neutral_entity_get_aux(entity, &made);
        // An auxiliary word of 0 means nothing has been kept yet and leads on to the making below.
        if (status != NEUTRAL_OK || made != 0) {
            *result = reinterpret_cast<neutral_entity*>(made);
            return status;
        }
    }
    return derived_entity_make(entity, variant, first, transform, target_list, result);
}

std::int32_t derived_pass_run(const char* /*name*/) {
    neutral_group* group = nullptr;
    // Nothing has been set up at this point, so a failure can return without a release.
    if (const std::int32_t made = neutral_group_create(&group); made != NEUTRAL_OK) return made;
    derived_state.scratch = group;
    // Must come after the scratch pointer is set, since the release reads the group from there,
    // and before the steps that may throw.
    ScratchRelease release;
    table_rebuild();
    (void)derived_prepass();

    neutral_entity* entity = nullptr;
    for (std::int32_t found = neutral_list_first(1, &entity); found == NEUTRAL_OK;
         found = neutral_list_next(1, &entity)) {
        std::int32_t mark = 0;
        // An unreadable mark ends the walk, but the postpass and the release still run.
        if (neutral_entity_get_mark(entity, &mark) != NEUTRAL_OK) break;
        if (mark == 2) continue;
        neutral_entity* derived = nullptr;
        (void)derived_entity_get(entity, 0, 0, PASS_TRANSFORM, 2, &derived);
    }
    derived_postpass();
    // Returns only the release status; an operation that failed for one entity neither stops the
    // walk nor shows here.
    return release.run();
}
