// Handles of stored objects in integer kernel lists: the objects go in as their handles and come
// back as the objects the handles name. Up to ten handles pass through a buffer on the stack; a
// longer run takes a heap block, freed before the routine returns.
#include <array>

#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"

namespace {

constexpr std::int32_t LOCAL_HANDLES = 10;

// Room for count handles: the local buffer, or a heap block that the holder frees.
class HandleBuffer {
public:
    explicit HandleBuffer(std::int32_t count)
        : heap_(count > LOCAL_HANDLES
                    ? static_cast<std::int32_t*>(
                          mem_alloc(count * static_cast<std::int32_t>(sizeof(std::int32_t))))
                    : nullptr) {}
    ~HandleBuffer() { mem_free(heap_); }
    HandleBuffer(const HandleBuffer&) = delete;
    HandleBuffer& operator=(const HandleBuffer&) = delete;
    std::int32_t* data() { return heap_ != nullptr ? heap_ : local_.data(); }

private:
    std::array<std::int32_t, LOCAL_HANDLES> local_{};
    std::int32_t* heap_;
};

}  // namespace

void kernel_list_write_objects(std::int32_t list, std::int32_t position, std::int32_t count,
                               persistent_object* const* objects) {
    if (count <= 0) return;
    HandleBuffer handles(count);
    for (std::int32_t k = 0; k < count; ++k)
        handles.data()[k] = static_cast<std::int32_t>(object_to_handle(objects[k]));
    (void)kernel_list_ints_add_checked(list, position, count, handles.data());
}

void kernel_list_read_objects(std::int32_t list, std::int32_t first, std::int32_t count,
                              persistent_object** objects_out) {
    if (count <= 0) return;
    HandleBuffer handles(count);
    (void)kernel_list_ints_get_checked(list, first, count, handles.data());
    for (std::int32_t k = 0; k < count; ++k)
        objects_out[k] = handle_lookup_or_null(static_cast<std::uint32_t>(handles.data()[k]));
}

void kernel_list_find_object(std::int32_t list, persistent_object* object, std::int32_t start,
                             std::int32_t* position_out) {
    (void)kernel_list_ints_find_checked(list, static_cast<std::int32_t>(object_to_handle(object)),
                                        start, position_out);
}
