// The attribute schema registry: a list of (type, subtype range, chain) registrations searched
// newest first.
#include "services/features/schema.h"

#include <vector>

namespace {
struct SchemaRegistration {
    std::int32_t type;
    std::int32_t lowest_subtype;
    std::int32_t highest_subtype;
    const schema_record* chain;
};
}  // namespace

// The registrations in the order made; a vector made on first use, so nothing is constructed
// before main.
static std::vector<SchemaRegistration>* schema_registrations = nullptr;

void entity_schema_register(std::int32_t type, std::int32_t lowest_subtype,
                            std::int32_t highest_subtype, const schema_record* chain) {
    if (schema_registrations == nullptr) schema_registrations = new std::vector<SchemaRegistration>;
    schema_registrations->push_back({type, lowest_subtype, highest_subtype, chain});
}

const schema_record* entity_schema_lookup(std::int32_t type, std::int32_t subtype) {
    if (schema_registrations == nullptr) return nullptr;
    for (auto at = schema_registrations->rbegin(); at != schema_registrations->rend(); ++at)
        if (at->type == type && at->lowest_subtype <= subtype && subtype <= at->highest_subtype)
            return at->chain;
    return nullptr;
}
