// Output items of the node diagnostics: a live kernel entity handed to the display's output hook,
// and three words filled by the shared services.
#include "model/nodes/entity_listings.h"
#include "runtime/hooks.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"

namespace {

// The items handed with every entity: output kind, depth, first and second option.
constexpr std::int32_t output_item_fixed[4] = {1, 0, 0, 0};

}  // namespace

void entity_output_item(kernel_tag entity, ...) {
    std::int32_t live = 0;
    if (entity == 0 || kernel_entity_is_valid(entity, &live) != 0 || live != 1) return;
    output_item_hook(&entity, &output_item_fixed[0], &output_item_fixed[1], &output_item_fixed[2],
                     &output_item_fixed[3]);
}

void argument_triple_forward(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    argument_triple_fill(a, b, c);
}
