// The pass callbacks of the segment-0 handler: every loaded model is told that a pass over the
// attached entities starts and that it ends.
#include "app/app.h"
#include "app/nodes_inner.h"
#include "entitydb/session.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/container_passes.h"

namespace {

template <typename Step>
void each_container(Step step) {
    std::uint32_t id = 0;
    for (container_next(&id); id != 0; container_next(&id)) step(id);
}

}  // namespace

void segment0_pass_begin(void*) {
    update_extra_finish_set(0);
    // Without a second current model no model is being worked on: no container is told.
    if (current_second() != 0) each_container(container_pass_begin);
}

void segment0_pass_end(void*) {
    each_container(container_pass_end);
    module_nodes_refresh();
}
