// The feature rebuild's later answers for tests, until the model services relate entities to
// nodes: fixed related nodes per entity, given to the least form (model/rebuild/pending_*.cpp)
// while one Answers lives. One Answers per test.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kernel_if/kernel_wrappers.h"
#include "model/rebuild/entity_list_entities.h"
#include "services/kernel/kernel.h"

namespace rebuild_double {

class Answers {
public:
    Answers() { rebuild_pending_answers_set(&table); }
    ~Answers() {
        rebuild_pending_answers_set(nullptr);
        state() = {};
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // The node handles related to the entity.
    void related(std::uint32_t entity, std::vector<std::int32_t> nodes) {
        state().related[entity] = std::move(nodes);
    }

private:
    struct kept {
        std::map<std::uint32_t, std::vector<std::int32_t>> related;
    };
    static kept& state() {
        static kept answers;
        return answers;
    }
    static void related_nodes(std::int32_t, std::uint32_t entity, std::int32_t,
                              std::int32_t* list) {
        if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
        const auto found = state().related.find(entity);
        if (found == state().related.end()) return;
        for (const std::int32_t node : found->second)
            (void)kernel_list_ints_add_checked(*list, 0, 1, &node);
    }
    static constexpr rebuild_pending_answers table = {related_nodes};
};

}  // namespace rebuild_double
