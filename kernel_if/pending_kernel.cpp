// The kernel interface until its own parts are built: session mode 0, no geometry, no facet
// settings, no cached lists to free or activate, the unit kind kept by the store's settings
// record of the container, no kernel entity related to any other, no kernel call for entry 150
// to abandon, and no stored kernel data for the stream callbacks to carry.
#include "kernel_if/kernel_if.h"

#include "services/objstore/objstore.h"

std::int32_t get_session_mode() {
    return 0;
}
std::int32_t get_entity_geometry(void*, void*, void*, void*, void*, void*, void*) {
    return 0;
}
void facet_module_init() {}
void refresh_entity_cached_list_a(std::uint32_t) {}
void refresh_entity_cached_list_b(std::uint32_t) {}
void container_activate_current(std::uint32_t) {}
void container_activate_second(std::uint32_t) {}
std::int32_t entity_unit_kind(std::uint32_t container_id) {
    const persistent_object* settings = container_settings_record(container_id);
    return settings == nullptr
               ? 0
               : static_cast<std::int32_t>(object_word(settings, SETTINGS_UNIT_KIND_WORD));
}
void kernel_entity_list_of_kind_checked(std::int32_t, std::int32_t, std::int32_t* list_out,
                                        std::int32_t* count_out) {
    *list_out = 0;
    *count_out = 0;
}
void kernel_list_tags_get_checked(std::int32_t, std::int32_t, std::int32_t,
                                  std::int32_t* kernel_tag_out) {
    *kernel_tag_out = 0;
}
void kernel_wrapper_086(std::int32_t) {}
void kernel_wrapper_150(const std::int32_t*) {}

// ---- For the display pipeline ----------------------------------------------------------------
// No entity has kernel items and kernel timing is off.
void get_entity_items_list(std::uint32_t, std::int32_t* count_out, std::int32_t** items_out) {
    *count_out = 0;
    *items_out = nullptr;
}
void get_entity_items_list_b(std::uint32_t, std::int32_t* count_out, std::int32_t** items_out) {
    *count_out = 0;
    *items_out = nullptr;
}
std::int32_t kernel_timing_on() {
    return 0;
}
void kernel_timer_start(const char*) {}
void kernel_timer_stop(const char*) {}

// ---- For the model files -----------------------------------------------------------------------
// The kernel keeps no stored data yet: nothing to hand the stream callbacks to.
void kernel_stream_callbacks_register(store_stream_open_fn, store_stream_read_fn,
                                      store_stream_write_fn, store_stream_close_fn,
                                      store_stream_seek_fn) {}
