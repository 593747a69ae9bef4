// The entity store's own start-up behind a done flag, and the hook the store calls for restored
// entities. The initialisers called here keep done flags of their own, so a step that an earlier
// one already ran does nothing again.
#include "entitydb/init.h"

#include "entitydb/attachments.h"
#include "entitydb/attr_engine.h"
#include "entitydb/containers.h"
#include "entitydb/defaults.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/properties.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/settings.h"
#include "runtime/journal.h"

namespace {
struct InitState {
    std::uint8_t store_done = 0;  // entity_store_init has run
    const entity_type_description* entity_type_table = nullptr;
};

// The descriptions of the entity types, bound at start-up. The modules that define the kinds
// give the types their names and flags; none is described here.
constexpr entity_type_description entity_type_descriptions[ENTITY_TYPES] = {};

// The name of the name object that owns the store's handles in segment 0.
constexpr const char* STORE_HANDLES_NAME = "entity store";
}  // namespace
static constinit InitState init_state;

const entity_type_description* entity_type_table() {
    return init_state.entity_type_table;
}

// Plain single-width reference keys of attribute numbers 12, 399, 400, 561, 678, 729, 796 and 797:
// both sides of 12, 399, 561, 678, 729 and 797, only the inverse side of 400 and 796.
const attribute_key unordered_inverse_keys[UNORDERED_INVERSE_KEY_COUNT] = {
    671166977u, 671166945u, 134296033u, 671179649u, 671179681u, 134308769u, 134283649u,
    671154561u, 134301217u, 671172129u, 67197729u,  604068641u, 268522689u, 805393601u,
};

std::int32_t entity_store_init() {
    if (init_state.store_done) return init_state.store_done;
    store_init_once();
    store_startup_step1();
    attr_tables_bind();
    store_startup_step2();
    store_root_create();
    // Segment 0 must exist before its live test is set; the handle pages keep their own flag.
    handle_tables_init();
    segment_live_test_set(0, store_handle_is_live);
    // The store's handles come from segment 0 from here on.
    entity_handles_connect(name_object_create(0, STORE_HANDLES_NAME));
    // The stubs of entities that a model loaded in part has not read yet: the resolvers load
    // them when they are reached.
    entity_stub_classes_init();
    defaults_classes_init();
    class_callbacks_register();
    store_messages_register();
    init_state.entity_type_table = entity_type_descriptions;
    for (attribute_key key : unordered_inverse_keys)
        unordered_inverse_flag_set(unordered_inverse_index(key), 1);
    init_state.store_done = 1;
    return 0;
}

void entity_restored_hook(persistent_object* entity) {
    if (entity_record_status(entity) & ENTITY_STATUS_LISTED) {
        persistent_object* container = object_root_owner(entity);
        if (container != nullptr && container_class() != CLASS_NONE &&
            class_is_a(container->class_id, container_class()) &&
            container_listed_head(container) == nullptr)
            container_listed_head_set(container, entity);
    }
    entity_container_release_alt(entity);
}
