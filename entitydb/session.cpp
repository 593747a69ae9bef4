// The session context: one object of the store with the current, second and third values and the
// last requests, the four event channels told of its changes, and the context callback. The
// per-container caches it switches belong to the kernel interface, the preparation of containers
// held in their own files to the model files, the display refresh to the display pipeline: each
// is reached through the entity database's room links (entitydb/room_links.h).
#include "entitydb/session.h"

#include "entitydb/occurrence_identity.h"
#include "entitydb/room_links.h"
#include "entitydb/shortcuts.h"
#include "runtime/heap.h"
#include "runtime/log.h"

namespace {
// The channels in the order of their creation.
enum Channel : std::int32_t {
    // These values index both channel_names and the channels array of the session state, so a new
    // channel needs its name at the same position and must come before CHANNEL_COUNT.
    SECOND_CHANNEL = 0,
    CONTAINER_CHANNEL,
    CHANGING_CHANNEL,
    THIRD_CHANNEL,
    CHANNEL_COUNT
};
constexpr const char* channel_names[CHANNEL_COUNT] = {
    CONTEXT_SECOND_CHANNEL, CONTEXT_CONTAINER_CHANNEL, CONTEXT_CHANGING_CHANNEL,
    CONTEXT_THIRD_CHANNEL};

// What the session keeps outside the store. The context pointer can outlast its object when the
// store rolls back, so it is read through context_peek, while the channels and the callback stay
// as they are.
struct SessionState {
    persistent_object* context = nullptr;         // the context object, null until made
    event_channel* channels[CHANNEL_COUNT] = {};  // made with the context
    context_callback_fn callback = nullptr;       // told of every change of the second
};
}  // namespace
static constinit SessionState session_state;

// ---- The object -------------------------------------------------------------------------------

// The context for reading: null before it is made (or when a store rollback took it away).
static const persistent_object* context_peek() {
    // A remembered pointer is not enough: the object must still be valid in the store. An invalid
    // one counts as no context, so readers answer 0 and the next writer makes a new object.
    const persistent_object* context = session_state.context;
    return context != nullptr && object_is_valid(context) ? context : nullptr;
}

persistent_object* session_context_create() {
    // Repeated calls answer the same object while it is valid, which lets each writer and each
    // channel user call this first.
    if (context_peek() != nullptr) return session_state.context;
    session_class_init();
    persistent_object* context = object_create(session_context_class());
    object_make_root(context, nullptr);
    session_created_notify(context);
    session_state.context = context;
    // A channel is made only where none exists yet. When the context is made anew after a
    // rollback, the old channels are kept and with them their subscriptions.
    for (std::int32_t channel = 0; channel < CHANNEL_COUNT; ++channel)
        if (session_state.channels[channel] == nullptr)
            session_state.channels[channel] = event_channel_create(channel_names[channel]);
    return context;
}

// Reads one word of the context. Reading does not create the object: without a context each word
// is 0, the same as no container or no tag.
static std::uint32_t word(std::int32_t number) {
    const persistent_object* context = context_peek();
    return context == nullptr ? 0 : object_word(context, number);
}

// Writers go through the store's write barrier (object_word_set).
static void word_set(std::int32_t number, std::uint32_t value) {
    // The first write creates the context, so setters need no separate start-up call.
    object_word_set(session_context_create(), number, value);
}

// The channels are made together with the context, so it is created here first; a listener can
// therefore subscribe before anything has been made current.
static event_channel* channel(std::int32_t which) {
    session_context_create();
    return session_state.channels[which];
}

// ---- Listeners --------------------------------------------------------------------------------

void second_listener_add(context_listener_fn routine, void* user) {
    // Listeners of the second, container and third channels are sent a context_change_record with
    // the old and the new value.
    event_channel_subscribe(channel(SECOND_CHANNEL), routine, user);
}
// The answer is 1 whatever the unsubscription found, so it does not tell whether the listener was
// registered. The other remove routines answer likewise.
std::int32_t second_listener_remove(context_listener_fn routine, void* user) {
    event_channel_unsubscribe(channel(SECOND_CHANNEL), routine, user);
    return 1;
}
void container_listener_add(context_listener_fn routine, void* user) {
    event_channel_subscribe(channel(CONTAINER_CHANNEL), routine, user);
}
std::int32_t container_listener_remove(context_listener_fn routine, void* user) {
    event_channel_unsubscribe(channel(CONTAINER_CHANNEL), routine, user);
    return 1;
}
void container_changing_listener_add(context_listener_fn routine, void* user) {
    // This channel sends a different record from the other three: a context_changing_record, which
    // holds the new container only.
    event_channel_subscribe(channel(CHANGING_CHANNEL), routine, user);
}
std::int32_t container_changing_listener_remove(context_listener_fn routine, void* user) {
    event_channel_unsubscribe(channel(CHANGING_CHANNEL), routine, user);
    return 1;
}
void third_listener_add(context_listener_fn routine, void* user) {
    event_channel_subscribe(channel(THIRD_CHANNEL), routine, user);
}
std::int32_t third_listener_remove(context_listener_fn routine, void* user) {
    event_channel_unsubscribe(channel(THIRD_CHANNEL), routine, user);
    return 1;
}

// Holds one callback at a time. A call while one is installed reports CONTEXT_CALLBACK_TAKEN, even
// when the routine given is null.
context_callback_fn context_callback_set(context_callback_fn routine) {
    if (session_state.callback != nullptr)
        report_error_code(__FILE__, __LINE__, CONTEXT_CALLBACK_TAKEN,
                          "a context callback is already installed");
    session_state.callback = routine;
    return routine;
}

// ---- Reading ----------------------------------------------------------------------------------

std::uint32_t current_container() {
    return word(CONTEXT_WORD_CURRENT);
}
std::uint32_t requested_container() {
    return word(CONTEXT_WORD_REQUESTED);
}
std::uint32_t current_second() {
    return word(CONTEXT_WORD_SECOND);
}
std::uint32_t current_second_requested() {
    return word(CONTEXT_WORD_SECOND_REQUESTED);
}

// While the current and the second container are the same, the stored third word is passed over
// and the default tag answers; this includes the state in which both are 0. Code that needs the
// stored value reads CONTEXT_WORD_THIRD directly, as the request routines do.
entity_tag current_third() {
    return current_container() == current_second() ? default_container_tag()
                                                   : word(CONTEXT_WORD_THIRD);
}

std::uint8_t context_flag() {
    return static_cast<std::uint8_t>(word(CONTEXT_WORD_FLAG));
}
void context_flag_set(std::uint8_t flag) {
    // Skipping an equal value avoids a needless store write, and clearing the flag before a
    // context exists does not create one.
    if (flag != context_flag()) word_set(CONTEXT_WORD_FLAG, flag);
}

std::uint8_t second_is_set() {
    return current_second() != 0 ? 1 : 0;
}
// Needs both containers set as well as different: current 3 with second 5 gives 1, while 0 with 5,
// or 5 with 5, gives 0.
std::uint8_t second_differs() {
    const std::uint32_t current = current_container(), second = current_second();
    return current != 0 && second != 0 && current != second ? 1 : 0;
}
std::uint32_t second_is_set_word() {
    return second_is_set();
}
std::uint32_t second_differs_word() {
    return second_differs();
}

// Tag 0 counts as lying in the current container, so a caller for whom no tag is a separate case
// tests for it first, as request_current_container does.
std::uint8_t third_in_current_container(entity_tag tag) {
    return tag == 0 || owner_id_of_owner(tag) == current_container() ? 1 : 0;
}

// ---- Notifications ----------------------------------------------------------------------------

static void tell(std::int32_t which, std::uint32_t old_value, std::uint32_t new_value) {
    // The record lives on the stack of this call, so a listener that needs the values later has to
    // copy them.
    const context_change_record record = {old_value, new_value};
    event_send(channel(which), &record);
}

// The status decides what the callback hears: 0 calls it with a second argument of 1, status 1
// suppresses the call, and another value calls it with 0. When the second container is cleared the
// display is not asked, so the status stays 0 and the callback gets (0, 1).
void context_callback_notify(std::uint32_t new_second) {
    std::int32_t status = 0;
    if (new_second != 0) {
        entitydb_links_now().graphics_enabled_set(0);
        entitydb_links_now().display_refresh_status(&status);
    }
    if (session_state.callback != nullptr && status != 1)
        session_state.callback(new_second, status == 0 ? 1 : 0);
}

// The installed callback runs before the listeners of the channel. Both run after the change when
// called from request_current_second, so they can read the new value from the context.
void notify_second_changed(std::uint32_t old_value, std::uint32_t new_value) {
    context_callback_notify(new_value);
    tell(SECOND_CHANNEL, old_value, new_value);
}

// The application's hook runs ahead of the listeners here, and only while the display switch is
// on.
void notify_container_changed(std::uint32_t old_value, std::uint32_t new_value) {
    if (entitydb_links_now().display_switch_get() != 0)
        entitydb_links_now().call_hook_when_current();
    tell(CONTAINER_CHANNEL, old_value, new_value);
}

// Sent before the switch, so a listener that asks for the current container still gets the old
// one. The old value is therefore left out of the record.
void notify_container_changing(std::uint32_t, std::uint32_t new_value) {
    const context_changing_record record = {new_value};
    event_send(channel(CHANGING_CHANNEL), &record);
}

// Besides telling the listeners, this keeps the drawn occurrences in step with the third tag. It
// reads the current and the second container from the context, so the containers must be switched
// before the call.
void notify_third_changed(entity_tag old_value, entity_tag new_value) {
    const std::uint32_t second = current_second();
    if (context_flag() != 0 && second != 0) {
        // The occurrences are shown in context when there is a new tag and the second container is
        // not the current one. They are updated when this differs from the flag kept on the second
        // container, or when it stays 1 but the tag changed. With second 5, current 3 and flag 1,
        // going from tag 40 to 41 draws again; going to tag 0 gives 0, hides them and clears the
        // flag.
        const std::int32_t in_context = new_value != 0 && second != current_container() ? 1 : 0;
        if (in_context != container_context_flag(second) ||
            (in_context == 1 && new_value != old_value)) {
            entitydb_links_now().context_occurrences_update(static_cast<std::uint8_t>(in_context),
                                                            1, 0);
            container_context_flag_set(second, in_context);
        }
    }
    tell(THIRD_CHANNEL, old_value, new_value);
}

// ---- Preparing a container --------------------------------------------------------------------

void container_prepare(std::uint32_t container, std::uint8_t refresh) {
    // The container itself is made ready before the containers its occurrences refer to. Requests
    // for the current container or the third tag ask for both steps, a request for the second
    // container for the first alone.
    entitydb_links_now().container_file_prepare(container);
    if (refresh) entitydb_links_now().container_references_ready(container);
}

// ---- The current container ----------------------------------------------------------------------

void set_current_container_raw(std::uint32_t container) {
    // Changes the word without saving or restoring kernel state and without telling listeners; the
    // other setters build on it. An unchanged container ends here, so container_made_current runs
    // for real switches only, and after the word holds the new value.
    if (container == current_container()) return;
    word_set(CONTEXT_WORD_CURRENT, container);
    container_made_current(container);
}

// Saves the kernel state of the container being left but does not restore that of the new one, and
// tells no listener. set_current_container is the form that also restores.
void set_current_container_quiet(std::uint32_t container) {
    const std::uint32_t old = current_container();
    if (container != 0 && container == old) return;
    if (old != 0) entitydb_links_now().container_state_save_current(old);
    set_current_container_raw(container);
}

void set_current_container(std::uint32_t container) {
    const std::uint32_t old = current_container();
    if (container == old) return;
    // The old container's state is saved while it is still current, and the new one's is restored
    // only after the switch. Container 0 stands for none and has no state to save or restore.
    if (old != 0) entitydb_links_now().container_state_save_current(old);
    set_current_container_raw(container);
    if (container != 0) entitydb_links_now().container_state_restore_current(container);
}

// The third tag falls back on the default tag after the current container changed: the steps of
// request_current_third except the switch of the current container, which would take the
// container just requested away again.
static void third_fall_back(entity_tag tag) {
    const entity_tag previous = word(CONTEXT_WORD_THIRD);
    // Only a nonzero repeat ends early. Tag 0 goes on, so the listeners and the occurrence cache
    // are still brought up to date.
    if (tag != 0 && tag == previous) return;
    // A tag held in the second container is stored as 0, the same rule that request_current_third
    // keeps. The word is written before the notification, so listeners read the new value.
    if (tag != 0 && owner_id_of_owner(tag) == current_second()) tag = 0;
    word_set(CONTEXT_WORD_THIRD, tag);
    notify_third_changed(previous, tag);
    entitydb_links_now().app_hook_call_b();
    entitydb_links_now().occurrence_cache_clear();
}

void request_current_container(std::uint32_t container) {
    const std::uint32_t old = current_container();
    const std::uint32_t old_requested = requested_container();
    // The request is noted before the checks below, so the requested container can differ from the
    // current one.
    word_set(CONTEXT_WORD_REQUESTED, container);
    // Both words must already match for the request to be dropped. With current 3 and an earlier
    // request for 5, asking for 3 runs through all the steps again although the container does not
    // change.
    if (container == old && container == old_requested) return;
    if (container_current_refused(container) != 0)
        report_error_code(__FILE__, __LINE__, CONTEXT_CURRENT_REFUSED,
                          "container %u cannot become current", container);
    container_prepare(container, 1);
    const std::uint32_t second = current_second();
    // Units are compared only when both containers are set. The comparison follows the preparation
    // but precedes the first notification, so a mismatch is reported before listeners hear of a
    // change.
    if (second != 0 && container != 0 &&
        entitydb_links_now().entity_unit_kind(second) !=
            entitydb_links_now().entity_unit_kind(container))
        report_error_code(__FILE__, __LINE__, CONTEXT_CURRENT_REFUSED,
                          "container %u has other units than the second current container %u",
                          container, second);
    // The order matters to listeners: they are warned while the old container is current, then the
    // container and the third tag are switched, and the final notification finds both in place.
    notify_container_changing(old, container);
    set_current_container(container);
    const entity_tag third = word(CONTEXT_WORD_THIRD);
    // The stored third tag survives only if it is nonzero, lies in the new container, and that
    // container is not the second one. Otherwise the default tag is tried. The test must follow
    // the switch, since third_in_current_container compares with the container now current.
    if (container == second || third == 0 || !third_in_current_container(third))
        third_fall_back(default_container_tag());
    notify_container_changed(old, container);
    // This call does not depend on the display switch, unlike the one inside
    // notify_container_changed.
    entitydb_links_now().call_hook_when_current();
    entitydb_links_now().occurrence_cache_clear();
}

// ---- The second current container ---------------------------------------------------------------

void set_current_second_raw(std::uint32_t container) {
    // Writes the word alone; state saving, restoring and notification are left to the callers.
    if (container != current_second()) word_set(CONTEXT_WORD_SECOND, container);
}

// Treats naming the same nonzero container again as an error, where set_current_second returns
// quietly. It saves the state of the old container but does not restore that of the new one.
void set_current_second_checked(std::uint32_t container) {
    const std::uint32_t old = current_second();
    if (container != 0 && container == old)
        report_error_code(__FILE__, __LINE__, CONTEXT_SECOND_AGAIN,
                          "container %u is already the second current container", container);
    if (old != 0) entitydb_links_now().container_state_save_second(old);
    set_current_second_raw(container);
}

void set_current_second(std::uint32_t container) {
    const std::uint32_t old = current_second();
    if (container == old) return;
    // Save, switch, restore, as for the current container, but through the calls that keep the
    // state of the second one.
    if (old != 0) entitydb_links_now().container_state_save_second(old);
    set_current_second_raw(container);
    if (container != 0) entitydb_links_now().container_state_restore_second(container);
}

void request_current_second(std::uint32_t container) {
    const std::uint32_t old = current_second();
    const std::uint32_t old_requested = current_second_requested();
    word_set(CONTEXT_WORD_SECOND_REQUESTED, container);
    // As with the current container, the current and the requested value must both match. With
    // second 5 and an earlier request for 7, asking for 5 leaves the word alone in
    // set_current_second, yet the callback and the listeners are told, with 5 as old and new
    // value.
    if (container == old && container == old_requested) return;
    if (container_second_refused(container) != 0)
        report_error_code(__FILE__, __LINE__, CONTEXT_SECOND_REFUSED,
                          "container %u cannot become the second current container", container);
    container_prepare(container, 0);
    set_current_second(container);
    notify_second_changed(old, container);
}

// ---- The third current tag ----------------------------------------------------------------------

void set_current_third_raw(entity_tag tag) {
    word_set(CONTEXT_WORD_THIRD, tag);
}

// Makes the owner of the tag current without saving kernel state or telling listeners. With second
// 5, a tag owned by 3 makes 3 current and is stored; a tag owned by 5 makes 5 current and is
// stored as 0. Tag 0 also goes back to the second container.
void set_current_third_quiet(entity_tag tag) {
    if (tag != 0 && tag == word(CONTEXT_WORD_THIRD)) return;
    const std::uint32_t second = current_second();
    const std::uint32_t container = tag != 0 ? owner_id_of_owner(tag) : second;
    set_current_container_raw(container);
    word_set(CONTEXT_WORD_THIRD, container == second ? 0 : tag);
}

void request_current_third(entity_tag tag) {
    const entity_tag previous = word(CONTEXT_WORD_THIRD);
    const std::uint32_t old = current_container();
    // Tag 0 is not dropped as a repeat, because it still has to bring the current container back
    // to the second one, which may have changed since.
    if (tag != 0 && tag == previous) return;
    const std::uint32_t second = current_second();
    const std::uint32_t container = tag != 0 ? owner_id_of_owner(tag) : second;
    container_prepare(container, 1);
    notify_container_changing(old, container);
    set_current_container(container);
    // The request follows what became current, so a later request_current_container for the same
    // container finds both words equal and returns at once.
    word_set(CONTEXT_WORD_REQUESTED, current_container());
    // Container listeners run before the third word is written and so still find the previous tag
    // there; code that depends on the new tag belongs on the third channel.
    notify_container_changed(old, container);
    // The tag is reduced to 0 before it is stored and announced, so listeners hear the value that
    // the context holds. For second 5, a request for a tag owned by 5 is announced as 0.
    if (tag != 0 && container == second) tag = 0;
    word_set(CONTEXT_WORD_THIRD, tag);
    notify_third_changed(previous, tag);
    entitydb_links_now().app_hook_call_b();
    entitydb_links_now().occurrence_cache_clear();
}

// Removes a container from each context word that names it. The requests are cleared first and
// separately, since a container can be requested without being current.
void context_forget(std::uint32_t container) {
    const std::uint32_t current = current_container(), second = current_second();
    if (container == current_second_requested()) word_set(CONTEXT_WORD_SECOND_REQUESTED, 0);
    if (container == requested_container()) word_set(CONTEXT_WORD_REQUESTED, 0);
    if (container != current && container != second) return;
    const std::uint32_t fallback = default_container_tag();
    // Forgetting either container moves the current one as well: with current 3 and second 5,
    // forgetting 5 leaves the fallback in the current, second and third words. The raw setters are
    // used, so no kernel state is saved for the container being forgotten.
    notify_container_changing(current, fallback);
    set_current_container_raw(fallback);
    set_current_third_raw(fallback);
    notify_container_changed(current, fallback);
    // Compares with the value read at the start and passes it on as the old one, since the word
    // itself is overwritten on the next line.
    if (container == second) {
        set_current_second_raw(fallback);
        notify_second_changed(second, fallback);
    }
}

// ---- Stubs ------------------------------------------------------------------------------------

void context_hook_stub(std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    // Prints its line and sets all three results to 0; the pointers are written without a test, so
    // each must point to a value.
    msg_printf("The session context has no hook here.\n");
    *a = *b = *c = 0;
}

void context_hook_stub_2() {
    // Prints its line and leaves the context untouched.
    msg_printf("The session context has no second hook here.\n");
}
