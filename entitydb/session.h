// Session context and listeners: which container is current, the second current container (a
// container made current must have the unit kind of the second one), and the third current tag
// (an entity whose container is made current through it). Requests to change them are checked,
// make the containers ready, switch the per-container caches of the kernel interface and are
// told, synchronously inside the changing call, on four event channels of the object store.
//
// The context is one object of the store (session_context_class, services/objstore), made once
// and kept for the run; every change of it passes the store's write barrier. Errors unwind
// through report_error_code with the codes below; a change already made before the error stays.
#pragma once

#include <cstdint>

#include "entitydb/records.h"
#include "runtime/message_codes.h"

// Words of the context object, in the order of its fields.
constexpr std::int32_t CONTEXT_WORD_CURRENT = 0;           // container id, 0 for none
constexpr std::int32_t CONTEXT_WORD_SECOND = 1;            // container id, 0 for none
constexpr std::int32_t CONTEXT_WORD_THIRD = 2;             // entity tag, 0 for none
constexpr std::int32_t CONTEXT_WORD_REQUESTED = 3;         // last requested as current
constexpr std::int32_t CONTEXT_WORD_SECOND_REQUESTED = 4;  // last requested as second
constexpr std::int32_t CONTEXT_WORD_FLAG = 5;              // the caller's flag byte

// The record of the second, container and third channels: the old value, then the new one. The
// record of the pre-change channel holds only the new container.
struct context_change_record {
    std::uint32_t old_value;
    std::uint32_t new_value;
};
struct context_changing_record {
    std::uint32_t new_container;
};

// Names of the four channels, in the order of their creation.
constexpr const char* CONTEXT_SECOND_CHANNEL = "session second changed";
constexpr const char* CONTEXT_CONTAINER_CHANNEL = "session container changed";
constexpr const char* CONTEXT_CHANGING_CHANNEL = "session container changing";
constexpr const char* CONTEXT_THIRD_CHANNEL = "session third changed";

// ---- Creation and listeners ---------------------------------------------------------------
// Makes the context once (a second call answers the existing one): the session class, the object
// made a root without name and told to the store, then the four channels.
persistent_object* session_context_create();
// A listener is called with the channel's record and its user argument. Each remove answers 1.
using context_listener_fn = void (*)(const void* record, void* user);
void second_listener_add(context_listener_fn routine, void* user);
std::int32_t second_listener_remove(context_listener_fn routine, void* user);
void container_listener_add(context_listener_fn routine, void* user);
std::int32_t container_listener_remove(context_listener_fn routine, void* user);
void container_changing_listener_add(context_listener_fn routine, void* user);
std::int32_t container_changing_listener_remove(context_listener_fn routine, void* user);
void third_listener_add(context_listener_fn routine, void* user);
std::int32_t third_listener_remove(context_listener_fn routine, void* user);

// The one routine told of every change of the second current container: (new second container,
// 1 when the display refresh answered 0, else 0). Installing a second one raises 770004;
// answers the routine installed.
using context_callback_fn = void (*)(std::uint32_t second, std::uint8_t flag);
context_callback_fn context_callback_set(context_callback_fn routine);

// ---- Reading (0 before the context exists) --------------------------------------------------
std::uint32_t current_container();
std::uint32_t requested_container();
std::uint32_t current_second();
std::uint32_t current_second_requested();
// default_container_tag (entitydb/shortcuts.h) while current and second are one container.
entity_tag current_third();
std::uint8_t context_flag();
void context_flag_set(std::uint8_t flag);  // stored only when it differs
std::uint8_t second_is_set();
std::uint8_t second_differs();  // current and second both set and different
std::uint32_t second_is_set_word();
std::uint32_t second_differs_word();
// 1 for tag 0 and for a tag whose container is the current container.
std::uint8_t third_in_current_container(entity_tag tag);

// ---- Changing the current container -------------------------------------------------------
void set_current_container_raw(std::uint32_t container);
void set_current_container_quiet(std::uint32_t container);
void set_current_container(std::uint32_t container);
// The checked change with its notifications: 770001 when the store refuses the container or its
// unit kind differs from the second current container's (requested keeps the new value).
void request_current_container(std::uint32_t container);

// ---- Changing the second current container --------------------------------------------------
void set_current_second_raw(std::uint32_t container);
void set_current_second_checked(std::uint32_t container);  // 770003 for the second itself
void set_current_second(std::uint32_t container);
void request_current_second(std::uint32_t container);  // 770002 when the store refuses it

// ---- Changing the third current tag ---------------------------------------------------------
void set_current_third_raw(entity_tag tag);
void set_current_third_quiet(entity_tag tag);
void request_current_third(entity_tag tag);
// Takes a container that goes away out of the context.
void context_forget(std::uint32_t container);

// ---- Steps of the changes -------------------------------------------------------------------
// Makes a container ready before it becomes current or second: through the archive driver when
// it is held in its own file, else marked; with refresh, the containers it refers to are made
// ready too.
void container_prepare(std::uint32_t container, std::uint8_t refresh);
void notify_second_changed(std::uint32_t old_value, std::uint32_t new_value);
void notify_container_changed(std::uint32_t old_value, std::uint32_t new_value);
void notify_container_changing(std::uint32_t old_value, std::uint32_t new_value);
void notify_third_changed(entity_tag old_value, entity_tag new_value);
void context_callback_notify(std::uint32_t new_second);

// ---- Stubs ------------------------------------------------------------------------------------
void context_hook_stub(std::int32_t* a, std::int32_t* b, std::int32_t* c);
void context_hook_stub_2();
