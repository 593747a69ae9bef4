// The links of model objects by handle for tests, until the feature modules keep them: the items
// linked to each handle per kind (A to D), given to the least forms of the shared model services
// (services/shared/pending_model_links.cpp) while one Answers lives. One Answers per test.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "services/shared/model_links.h"

namespace model_links_double {

class Answers {
public:
    Answers() { model_links_pending_answers_set(&table); }
    ~Answers() {
        model_links_pending_answers_set(nullptr);
        links().clear();
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // The items of the kind (MODEL_LINKS_SET_A ...) linked to the handle, in row order.
    void link(std::int32_t kind, std::uint32_t handle, std::vector<std::uint32_t> items) {
        links()[{kind, handle}] = std::move(items);
    }

private:
    using key = std::pair<std::int32_t, std::uint32_t>;
    static std::map<key, std::vector<std::uint32_t>>& links() {
        static std::map<key, std::vector<std::uint32_t>> kept;
        return kept;
    }
    static std::int32_t count(std::int32_t kind, std::uint32_t handle) {
        const auto found = links().find({kind, handle});
        return found == links().end() ? 0 : static_cast<std::int32_t>(found->second.size());
    }
    static std::uint32_t item(std::int32_t kind, std::uint32_t handle, std::int32_t row) {
        const auto found = links().find({kind, handle});
        if (found == links().end() || row < 1 ||
            row > static_cast<std::int32_t>(found->second.size()))
            return 0;
        return found->second[static_cast<std::size_t>(row - 1)];
    }
    static constexpr model_links_pending_answers table = {count, item};
};

}  // namespace model_links_double
