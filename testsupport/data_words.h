// The tests' first data words of entities, until compound entity records keep them: an access
// source that answers and records the first data word of each entity (0 for one never written).
// One DataWords per test; it puts the source it replaced back when it goes.
#pragma once

#include <cstdint>
#include <map>

#include "access/access.h"

namespace testsupport {

class DataWords : public entity_access_source {
public:
    DataWords() { previous_ = entity_access_source_install(this); }
    ~DataWords() override { entity_access_source_install(previous_); }
    DataWords(const DataWords&) = delete;
    DataWords& operator=(const DataWords&) = delete;

    std::int32_t first_data_word(entity_tag entity) override {
        const auto found = words.find(entity);
        return found == words.end() ? 0 : found->second;
    }
    void first_data_word_set(entity_tag entity, std::int32_t word) override {
        words[entity] = word;
    }
    std::map<entity_tag, std::int32_t> words;

private:
    entity_access_source* previous_ = nullptr;
};

}  // namespace testsupport
