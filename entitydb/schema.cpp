// The attribute schema registry: a list of (type, subtype range, chain) registrations searched
// newest first.
#include "entitydb/schema.h"

#include <vector>

namespace {
struct SchemaRegistration {
    std::int32_t type;
    std::int32_t lowest_subtype;
    std::int32_t highest_subtype;
    const schema_record* chain;
};

struct SchemaState {
    // The registrations in the order made; made on first use, so that nothing is constructed
    // before main. It lives for the run.
    std::vector<SchemaRegistration>* registrations = nullptr;
};
}  // namespace
static constinit SchemaState schema_state;

void entity_schema_register(std::int32_t type, std::int32_t lowest_subtype,
                            std::int32_t highest_subtype, const schema_record* chain) {
    if (schema_state.registrations == nullptr)
        schema_state.registrations = new std::vector<SchemaRegistration>;
    schema_state.registrations->push_back({type, lowest_subtype, highest_subtype, chain});
}

const schema_record* entity_schema_lookup(std::int32_t type, std::int32_t subtype) {
    if (schema_state.registrations == nullptr) return nullptr;
    const std::vector<SchemaRegistration>& registrations = *schema_state.registrations;
    for (auto at = registrations.rbegin(); at != registrations.rend(); ++at)
        if (at->type == type && at->lowest_subtype <= subtype && subtype <= at->highest_subtype)
            return at->chain;
    return nullptr;
}
