// The entries of the solid-modelling kernel that are called directly, outside the checked
// wrappers of the kernel interface: every argument by address, the error word last (0 success).
#pragma once

#include <cstdint>

// The kernel's own entries (kernel_entry_093, told after every compound entity was converted
// with the codes 1001 and then 6002, among them).
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"

// ---- The kernel interface as the entity database calls it ------------------------------------
// The global session mode, 0 to 5.
std::int32_t get_session_mode();
// The geometry of an entity in seven outputs; forwarded unchanged by the converter support
// wrappers, which do not look at them.
std::int32_t get_entity_geometry(void* out_a, void* out_b, void* out_c, void* out_d, void* out_e,
                                 void* out_f, void* out_g);
// Creates the facet settings record with its defaults and registers its callbacks and entity
// kinds, once.
void facet_module_init();
// Called with the old current (a) or second current (b) container when another one becomes
// current: frees that container's cached list when its stamp is not the current one.
void refresh_entity_cached_list_a(std::uint32_t container_id);
void refresh_entity_cached_list_b(std::uint32_t container_id);
// Called with a nonzero container that has just become current (second current): runs the
// activation step on the cached data of the container's side record.
void container_activate_current(std::uint32_t container_id);
void container_activate_second(std::uint32_t container_id);
// The unit kind of the container's side record.
std::int32_t entity_unit_kind(std::uint32_t container_id);
// The related kernel entities of a kind (5006) as a new kernel list with its count; errors go to
// the kernel's error dispatch.
void kernel_entity_list_of_kind_checked(std::int32_t kernel_entity, std::int32_t kind,
                                        std::int32_t* list_out, std::int32_t* count_out);
// One item of a kernel tag list, at a position counted from 1.
void kernel_list_tags_get_checked(std::int32_t list, std::int32_t position, std::int32_t count,
                                  std::int32_t* kernel_tag_out);
// Deletes a kernel list.
void kernel_wrapper_086(std::int32_t list);
// Calls kernel entry 150 with the value (3: abandon the call that an error interrupted), with
// the kernel's error dispatch.
void kernel_wrapper_150(const std::int32_t* value);

// ---- The kernel interface as the display pipeline calls it --------------------------------------
// The first and second kernel item lists of an entity: a new array (freed by the caller with
// mem_free) and its count; none gives a count of 0 and a null array.
void get_entity_items_list(std::uint32_t entity, std::int32_t* count_out, std::int32_t** items_out);
void get_entity_items_list_b(std::uint32_t entity, std::int32_t* count_out,
                             std::int32_t** items_out);
// The kernel timing switch, and the named timer that timed kernel work runs under.
std::int32_t kernel_timing_on();
void kernel_timer_start(const char* name);
void kernel_timer_stop(const char* name);

// Hands the kernel the five stream callbacks through which it writes and reads its stored data
// inside an archive (the same callbacks the object store is given).
void kernel_stream_callbacks_register(store_stream_open_fn open, store_stream_read_fn read,
                                      store_stream_write_fn write, store_stream_close_fn close,
                                      store_stream_seek_fn seek);
