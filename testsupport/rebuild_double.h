// The feature rebuild's later answers for tests, until the entity-list definitions keep their
// sections and the model services relate entities to nodes: fixed section records per definition
// and fixed related nodes per entity, given to the least forms (model/rebuild/pending_*.cpp) while
// one Answers lives. One Answers per test.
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

    // The section records the definition answers, in reading order (null: an empty slot).
    void sections(const persistent_object* definition, std::vector<persistent_object*> records) {
        state().sections[definition] = std::move(records);
    }
    // The node handles related to the entity.
    void related(std::uint32_t entity, std::vector<std::int32_t> nodes) {
        state().related[entity] = std::move(nodes);
    }
    // How often the definition's sections were emptied.
    static std::int32_t cleared(const persistent_object* definition) {
        const auto found = state().cleared.find(definition);
        return found == state().cleared.end() ? 0 : found->second;
    }

private:
    struct kept {
        std::map<const persistent_object*, std::vector<persistent_object*>> sections;
        std::map<const persistent_object*, std::int32_t> cleared;
        std::map<std::uint32_t, std::vector<std::int32_t>> related;
    };
    static kept& state() {
        static kept answers;
        return answers;
    }
    static std::vector<persistent_object*> section_records(const persistent_object* definition) {
        const auto found = state().sections.find(definition);
        return found == state().sections.end() ? std::vector<persistent_object*>{} : found->second;
    }
    static void sections_clear(persistent_object* definition) {
        state().sections.erase(definition);
        ++state().cleared[definition];
    }
    static void related_nodes(std::int32_t, std::uint32_t entity, std::int32_t,
                              std::int32_t* list) {
        if (*list == 0) (void)kernel_list_create_checked(KERNEL_LIST_INTS, list);
        const auto found = state().related.find(entity);
        if (found == state().related.end()) return;
        for (const std::int32_t node : found->second)
            (void)kernel_list_ints_add_checked(*list, 0, 1, &node);
    }
    static constexpr rebuild_pending_answers table = {section_records, sections_clear,
                                                      related_nodes};
};

}  // namespace rebuild_double
