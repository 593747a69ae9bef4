// The relations of bodies to their group's value, kept for the session (body_relations.h).
#include "services/shared/body_relations.h"

#include <algorithm>
#include <vector>

#include "services/kernel/kernel.h"

namespace {

struct BodyRelation {
    std::int32_t body;       // kernel tag of a live body
    std::uint32_t words[2];  // the group's value (a double over two words)
    std::int32_t kind;       // the registration's kind, never 0
};

struct RelationState {
    // One entry per body; a body the kernel deleted is dropped at the next registration.
    std::vector<BodyRelation> relations;
};
constinit RelationState relation_state;

bool body_live(std::int32_t tag) {
    std::int32_t entity_class = 0;
    return tag != 0 && kernel_entity_class(tag, &entity_class) == KERNEL_OK &&
           entity_class == KERNEL_BODY;
}

}  // namespace

void body_relation_register(const std::int32_t* number, const std::int32_t* success,
                            const std::uint32_t words[2], std::int32_t* answer) {
    std::erase_if(relation_state.relations, [&](const BodyRelation& held) {
        return held.body == *number || !body_live(held.body);
    });
    *answer = KERNEL_OK;
    if (*success == 0) return;
    std::int32_t entity_class = 0;
    const std::int32_t error = kernel_entity_class(*number, &entity_class);
    if (error != KERNEL_OK || entity_class != KERNEL_BODY) {
        *answer = error != KERNEL_OK ? error : KERNEL_WRONG_KIND;
        return;
    }
    relation_state.relations.push_back({*number, {words[0], words[1]}, *success});
}

std::int32_t body_relation_get(std::int32_t body, std::uint32_t words[2], std::int32_t* kind) {
    const std::vector<BodyRelation>& relations = relation_state.relations;
    const auto held =
        std::find_if(relations.begin(), relations.end(),
                     [&](const BodyRelation& relation) { return relation.body == body; });
    if (held == relations.end() || !body_live(body)) return 0;
    words[0] = held->words[0];
    words[1] = held->words[1];
    *kind = held->kind;
    return 1;
}
