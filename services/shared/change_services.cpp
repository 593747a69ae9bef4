#include "services/shared/change_services.h"

#include "app/nodes.h"
#include "services/shared/model_services.h"

void model_reference_update(const std::uint32_t*, const std::uint32_t* referrer) {
    if (*referrer != 0) (void)entity_node_attach(*referrer, nullptr);
}

void model_pair_update(const std::uint32_t*, const std::uint32_t* referrer,
                       const std::int32_t* pair) {
    if (*referrer != 0) entity_node_attach_pair(referrer, pair);
}

// Reset rows are reset when the referrer is processed: it is attached.
void model_rows_reset_update(const std::uint32_t* referrer, const std::int32_t*) {
    if (*referrer != 0) (void)entity_node_attach(*referrer, nullptr);
}

void model_view_referrer_note(std::uint32_t) {}

void annotation_update(std::uint32_t, std::uint8_t*) {}
void class14_update(std::uint32_t) {}
std::uint8_t class48_replacement_wanted(std::uint32_t) {
    return 0;
}
std::uint32_t class48_replacement_resolve(std::uint32_t, std::uint8_t* confirmed) {
    *confirmed = 0;
    return 0;
}
void class81_update(std::uint32_t) {}
void class134_update(std::uint32_t) {}
void group_update(const std::uint32_t*, const std::int32_t*, const std::int32_t*) {}
void class62_update(std::uint32_t) {}
void class63_update(std::uint32_t, std::int32_t) {}
void class70_facet_update(std::uint32_t) {}
void class139_update(std::uint32_t) {}
void class191_update(std::uint32_t, std::int32_t) {}
std::uint32_t class198_related(std::uint32_t) {
    return 0;
}
std::uint32_t class201_related(std::uint32_t) {
    return 0;
}

void annotation_failure_deliver(std::uint32_t, std::int32_t, void*) {}
void occurrence_failure_deliver(std::uint32_t, std::int32_t, void*) {}

void redisplay_mode1(std::uint32_t entity) {
    update_queue_add(&entity);
}

// The update run's closing services. A batch run shows no second model and keeps no graphics state
// to refresh, so updating the second model and the finishing steps have nothing to do.
void second_model_update(std::uint32_t, std::int32_t, std::int32_t) {}
void update_finish_full() {}
void update_finish_quick() {}
void update_finish_extra() {}
