// The occurrence model's start-up, once per run, and its event channels. The start-up brings up
// the services the model stands on, makes the module record (the list of container definitions
// and the set of those pending an update), gives each entity type flagged for occurrences a proxy
// slot, creates the ten channels through which the model tells the rest of the system about
// instances and placements, and registers the routines the object store calls back by name.
#include <array>

#include "app/nodes.h"
#include "entitydb/handles.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "occurrence/occurrence.h"
#include "occurrence/typed_records.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"
#include "runtime/traceback.h"
#include "services/features/features.h"
#include "services/shared/model_services.h"

namespace {
// Entity type numbers run from 0 to 255. Both the range test in slot_of_type and the size of the
// slot index rest on this bound.
constexpr std::int32_t TYPES = 256;
// Property words of a full proxy outside these bounds are cleared when its list is normalised.
constexpr std::int32_t FIRST_PROPERTY_BOUND = 15;
// The bounds are inclusive on both sides: a second property of 271 or -271 is kept, while 272
// becomes 0.
constexpr std::int32_t SECOND_PROPERTY_BOUND = 271;
// The order matters: the name at index k belongs to channel number k + 1, because channel numbers
// start at 1.
constexpr const char* CHANNEL_NAMES[OCCURRENCE_CHANNELS] = {
    "occurrence instance notice",  "occurrence placement added",  "occurrence placement withdrawn",
    "occurrence instance created", "occurrence instance deleted", "occurrence definition unplaced",
    "occurrence placement moved",  "occurrence naming",           "occurrence refresh a",
    "occurrence refresh b",
};

// The state is shared by everything below. Both slot arrays start out zero-filled, and zero is a
// valid slot, so they mean nothing until the start-up has filled them with -1 and the real
// entries. The lookups therefore test done first.
struct ModuleState {
    bool done = false;
    persistent_object* record = nullptr;
    class_id record_class = CLASS_NONE;
    class_id slot_table_class = CLASS_NONE;
    class_id keyed_entry_class = CLASS_NONE;
    std::array<std::int32_t, TYPES> slot_index{};
    std::array<std::int32_t, SLOT_TYPE_LIMIT> slot_types{};
    std::array<event_channel*, OCCURRENCE_CHANNELS> channels{};
};
ModuleState occurrence_module;
}  // namespace

// Gives -1 for a type out of range, a type without a slot, and any type while the start-up is
// still running. If types 3 and 64 were the only flagged ones, 3 would give 0, 64 would give 1 and
// 5 would give -1.
std::int32_t slot_of_type(std::int32_t type) {
    if (type < 0 || type >= TYPES || !occurrence_module.done) return -1;
    return occurrence_module.slot_index[static_cast<std::size_t>(type)];
}
// The inverse of slot_of_type: for a slot in use, slot_of_type(slot_type(slot)) gives the slot
// back. Unused slots hold -1.
std::int32_t slot_type(std::int32_t slot) {
    if (slot < 0 || slot >= SLOT_TYPE_LIMIT || !occurrence_module.done) return -1;
    return occurrence_module.slot_types[static_cast<std::size_t>(slot)];
}
// Unlike the slot lookups, this and the class getters below do not test done. They answer as soon
// as the start-up has made the value, and give null or CLASS_NONE before that.
persistent_object* occurrence_module_record() {
    return occurrence_module.record;
}
class_id occurrence_module_record_class() {
    return occurrence_module.record_class;
}
class_id slot_table_class() {
    return occurrence_module.slot_table_class;
}
class_id keyed_proxy_entry_class() {
    return occurrence_module.keyed_entry_class;
}
// Channel 1 is at index 0. The result is null for a number out of range and also for a valid
// number whose channel has not been created yet.
event_channel* occurrence_channel_of(std::int32_t channel) {
    if (channel < 1 || channel > OCCURRENCE_CHANNELS) return nullptr;
    return occurrence_module.channels[static_cast<std::size_t>(channel - 1)];
}

// ---- Copy member sets ---------------------------------------------------------------------------

static std::uint32_t copy_member_key(const persistent_object* member) {
    // A member too short to hold the key word counts as having key 0, so the word is never read
    // past the member's end.
    return member->word_count > static_cast<std::uint32_t>(COPY_MEMBER_KEY_WORD)
               ? object_words(member)[COPY_MEMBER_KEY_WORD]
               : 0;
}
// Zero means a match, as in a comparison, not as in a truth value. The key is passed as the
// address of a 32-bit word.
std::int32_t copy_member_key_differs(const void* key, persistent_object* member) {
    return copy_member_key(member) == *static_cast<const std::uint32_t*>(key) ? 0 : 1;
}
// Must give the same hash as copy_member_key_hash for the same key word; otherwise a lookup by key
// would search in a different place from where the member was put.
std::uint32_t copy_member_hash(persistent_object* member) {
    return static_cast<std::uint32_t>(pointer_hash(copy_member_key(member)));
}
static std::uint32_t copy_member_key_hash(const void* key) {
    return static_cast<std::uint32_t>(pointer_hash(*static_cast<const std::uint32_t*>(key)));
}
// Members are compared by identity, so two distinct objects with the same key word still count as
// different.
static std::int32_t copy_members_differ(persistent_object* a, persistent_object* b) {
    return a == b ? 0 : 1;
}

void register_proxy_class_callbacks_1() {
    named_callback_register("copy member key compare", copy_member_key_differs);
    named_callback_register("copy member compare", copy_members_differ);
    named_callback_register("copy member key hash", copy_member_key_hash);
    named_callback_register("copy member hash", copy_member_hash);
}

// The four routines passed here are the ones registered by name above, so a change to one applies
// to both uses. The new set is written into the instance's word whatever that word held before.
persistent_object* copy_member_set_create(persistent_object* copy_instance) {
    persistent_object* set =
        objset_create_custom(copy_instance, copy_member_key_differs, copy_members_differ,
                             copy_member_key_hash, copy_member_hash, 0);
    object_ref_set(copy_instance, INSTANCE_WORD_COPY_MEMBERS, set);
    return set;
}

// Takes the forward links as right and rebuilds the back links from them. In a list P, Q, R where
// Q points back to R, Q is corrected to point to P; the first proxy must point back to nothing.
// Words that are already right are not written.
void proxy_list_normalise(persistent_object* instance) {
    persistent_object* previous = nullptr;
    for (persistent_object* proxy = object_at(object_word(instance, INSTANCE_WORD_FIRST_PROXY));
         proxy != nullptr; proxy = object_at(object_word(proxy, PROXY_WORD_NEXT))) {
        const std::int32_t first = entity_record_property_value(proxy, 0);
        const std::int32_t second = entity_record_property_value(proxy, 1);
        // The two properties are judged separately: with values 16 and 100, the first is set to 0
        // and the second stays.
        if (first < -FIRST_PROPERTY_BOUND || first > FIRST_PROPERTY_BOUND)
            entity_record_property_value_set(proxy, 0, 0);
        if (second < -SECOND_PROPERTY_BOUND || second > SECOND_PROPERTY_BOUND)
            entity_record_property_value_set(proxy, 1, 0);
        if (object_at(object_word(proxy, PROXY_WORD_PREVIOUS)) != previous)
            object_ref_set(proxy, PROXY_WORD_PREVIOUS, previous);
        previous = proxy;
    }
}

// ---- Start-up -----------------------------------------------------------------------------------

// The entity-node module tells the model of every entity placed into a container.
static void entity_placed(void*, std::uint32_t entity, std::uint8_t, const std::int32_t*) {
    proxy_entity_added(0, entity, 0, 0);
}

// Slots are handed out in ascending order of type, and the flags are read only here. A type
// flagged after the start-up therefore gets no slot.
static void slot_tables_build() {
    occurrence_module.slot_index.fill(-1);
    occurrence_module.slot_types.fill(-1);
    std::int32_t count = 0;
    // Type 0 is skipped and so keeps -1, even if its flag is set.
    for (std::int32_t type = 1; type < TYPES; ++type) {
        if ((entity_type_flag_word(type) & TYPE_FLAG_REFRESH_OWNER) == 0) continue;
        // Tested before the store, so exactly SLOT_TYPE_LIMIT flagged types fit and the next one
        // is fatal instead of writing past the array.
        if (count == SLOT_TYPE_LIMIT)
            report_fatal(__FILE__, __LINE__, "more than %d entity types ask for occurrences",
                         SLOT_TYPE_LIMIT);
        occurrence_module.slot_types[static_cast<std::size_t>(count)] = type;
        occurrence_module.slot_index[static_cast<std::size_t>(type)] = count++;
    }
}

// Calls after the first completed one return at once. Types that need a slot must have been
// flagged before the first call.
void proxy_module_init() {
    if (occurrence_module.done) return;
    diag_init();
    mem_messages_register();
    store_init_once();
    handle_tables_init();
    feature_services_init();
    init_module_600000_once();
    occurrence_services_init();
    occurrence_classes_define();
    typed_records_define();
    // The record class stands for all three: if it is already defined, none of them is defined
    // again.
    if (occurrence_module.record_class == CLASS_NONE) {
        occurrence_module.record_class = class_define("occurrence module record", CLASS_NONE, 2);
        occurrence_module.slot_table_class =
            class_define("occurrence slot table", CLASS_NONE, SLOT_TYPE_LIMIT);
        occurrence_module.keyed_entry_class =
            class_define("occurrence keyed proxies", CLASS_NONE, 1);
        (void)attr_define(occurrence_module.keyed_entry_class, "proxy handles", ATTR_INT,
                          ATTR_ARRAY, CLASS_NONE, 0);
    }
    occurrence_module.record = object_create(occurrence_module.record_class);
    object_make_root(occurrence_module.record, nullptr);
    entity_event_listener_add(nullptr, 0, nullptr, entity_placed, nullptr, nullptr, nullptr);
    named_callback_register("container definition attach", container_definition_attach);
    named_callback_register("occurrence proxy list normalise", proxy_list_normalise);
    named_callback_register("container definition detach", container_definition_detach);
    named_callback_register("definition use attach", definition_use_attach);
    named_callback_register("occurrence shared model callback", occurrence_shared_callback);
    register_proxy_checks();
    register_proxy_messages();
    register_named_definitions();
    register_proxy_class_callbacks_1();
    slot_tables_build();
    for (std::int32_t k = 0; k < OCCURRENCE_CHANNELS; ++k)
        occurrence_module.channels[static_cast<std::size_t>(k)] =
            event_channel_create(CHANNEL_NAMES[k]);
    register_proxy_class_callbacks_2();
    // Set last, so slot lookups made by anything called during the start-up still answer -1,
    // although the tables are already filled.
    occurrence_module.done = true;
}

// ---- Event channels -----------------------------------------------------------------------------

#define OCCURRENCE_CHANNEL_WRAPPERS(name, channel)                                       \
    void name##_subscribe(event_callback callback, void* user) {                         \
        event_channel_subscribe(occurrence_channel_of(channel), callback, user);         \
    }                                                                                    \
    std::int32_t name##_unsubscribe(event_callback callback, void* user) {               \
        (void)event_channel_unsubscribe(occurrence_channel_of(channel), callback, user); \
        return 1;                                                                        \
    }
// Each line makes a subscribe and an unsubscribe function for one channel. Unsubscribing returns 1
// whether or not the callback was found. The naming channel and the two refresh channels get no
// such pair here.
OCCURRENCE_CHANNEL_WRAPPERS(instance_notice, CHANNEL_INSTANCE_NOTICE)
OCCURRENCE_CHANNEL_WRAPPERS(placement_added, CHANNEL_PLACEMENT_ADDED)
OCCURRENCE_CHANNEL_WRAPPERS(placement_withdrawn, CHANNEL_PLACEMENT_WITHDRAWN)
OCCURRENCE_CHANNEL_WRAPPERS(instance_created, CHANNEL_INSTANCE_CREATED)
OCCURRENCE_CHANNEL_WRAPPERS(instance_deleted, CHANNEL_INSTANCE_DELETED)
OCCURRENCE_CHANNEL_WRAPPERS(definition_unplaced, CHANNEL_DEFINITION_UNPLACED)
OCCURRENCE_CHANNEL_WRAPPERS(placement_moved, CHANNEL_PLACEMENT_MOVED)
#undef OCCURRENCE_CHANNEL_WRAPPERS

static void instance_notice_send(persistent_object* instance, std::int32_t kind,
                                 std::int32_t value) {
    // The record is a local variable, so its address must not be kept beyond this call; a listener
    // that needs the contents later has to copy them.
    const instance_notice_record record{object_to_handle(instance), kind, value};
    event_send(occurrence_channel_of(CHANNEL_INSTANCE_NOTICE), &record);
}

// Translates property codes into notice kinds: 8 becomes 1, 1 becomes 3, 2 becomes 4 and 31
// becomes 5. Kind 2 is left to instance_notify_mark.
void instance_notify_property(persistent_object* instance, std::int32_t code, std::int32_t value) {
    if (instance == nullptr) report_error(__FILE__, __LINE__, "no instance to notify");
    // An instance without a target is passed over in silence. This comes before the switch, so
    // even an unknown code raises no report for it.
    if (proxy_target_of_object(instance) == 0) return;
    switch (code) {
        case 8:
            // Only the low byte is sent: 256 arrives as 0 and -1 as 255. Codes 1 and 2 send the
            // whole value.
            instance_notice_send(instance, 1, value & 0xff);
            return;
        case 1:
            instance_notice_send(instance, 3, value);
            return;
        case 2:
            instance_notice_send(instance, 4, value);
            return;
        case 31:
            instance_notice_send(instance, 5, value & 0xff);
            return;
        default:
            report_error(__FILE__, __LINE__, "instance %u: no notice for property %d",
                         object_handle_peek(instance), code);
    }
}

// Sends without the target test that instance_notify_property makes, and keeps only the low byte
// of the flag.
void instance_notify_mark(persistent_object* instance, std::int32_t flag) {
    instance_notice_send(instance, 2, flag & 0xff);
}

// Goes from the current second container to its definition and on to that definition's root. If
// any step finds nothing, no notice is sent.
void current_root_notify() {
    const std::uint32_t second = current_second();
    if (second == 0) return;
    const std::uint32_t definition = container_owner_handle(second);
    persistent_object* object = definition == 0 ? nullptr : occurrence_object(definition);
    persistent_object* root =
        object == nullptr ? nullptr : object_at(object_word(object, DEFINITION_WORD_ROOT));
    // Kind 3 is what property code 1 produces, here with value 1. It is sent directly, so the
    // root's target is not tested.
    if (root != nullptr) instance_notice_send(root, 3, 1);
}

std::int32_t instance_created_notify(std::uint32_t instance, void* user_word) {
    // The user word carries an integer in the pointer itself. It is never followed as an address,
    // and only its low 32 bits reach the listeners.
    const instance_created_record record{
        instance, static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(user_word))};
    event_send(occurrence_channel_of(CHANNEL_INSTANCE_CREATED), &record);
    return 0;
}
