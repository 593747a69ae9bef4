// Faceting bodies through a display pass of the caller's own hooks.
#include <vector>

#include "graphics/display/display.h"
#include "graphics/display/display_pass.h"
#include "services/kernel/kernel.h"

namespace {
// Told to the kernel with every such render, without values: the output is faceted.
constexpr std::int32_t FACETED_OUTPUT_TOKEN = 7;
}  // namespace

std::int32_t kernel_render_with_callbacks(const display_callback_record* record, std::int32_t mode,
                                          std::int32_t, std::int32_t count,
                                          const std::int32_t* tokens, const std::int32_t* values,
                                          std::int32_t transform, std::int32_t tags, std::int32_t) {
    std::vector<std::int32_t> codes, lists;
    if (count > 0) {
        codes.assign(tokens, tokens + count);
        lists.assign(values, values + count);
    }
    codes.push_back(FACETED_OUTPUT_TOKEN);
    lists.push_back(0);
    const auto all = static_cast<std::int32_t>(codes.size());
    new_display_state(mode, record, 0);
    std::int32_t error = KERNEL_OK;
    kernel_entry_216(&all, codes.data(), lists.data(), &transform, &tags, &error);
    free_display_state();
    return error;
}
