// Relation text files read into the items of a loaded container: an input, written to a file, is
// read in the three modes of the item level (create only, create and update, remove) into a fresh
// container. Each read answers 0, a file status or a code of the relation texts, with messages in
// pairs; a refused read leaves the items it had before it; afterwards no item carries the mark of
// the cycle check, and every item's consistency check answers one of its three answers.
//
// The container is removed after each input, its items first; then a rollback to the checkpoint
// made once at set-up takes back all that the input made and let go (objects, handles, the
// container's slot), so that every input starts from the same store. Without it a removed
// container kept its slot, and the lookups of containers by name, which walk every slot, slowed
// each input down by the inputs before it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts_testing.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_container.h"
#include "startup/startup.h"

namespace {

constexpr const char* CONTAINER_NAME = "fuzz_items";

// The container's items by name: name, text and value, in name order.
std::vector<std::string> items_of(std::uint32_t container) {
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items(container, &count, &items);
    std::vector<std::string> listed;
    for (std::int32_t at = 0; at < count; ++at) {
        persistent_object* item = items[at];
        FUZZ_CHECK((object_word(item, ITEM_FLAGS) & ITEM_FLAG_VISITING) == 0,
                   "no item keeps the mark of the cycle check");
        const std::int32_t answer = item_check(item, false);
        FUZZ_CHECK(answer == 0 || answer == 2 || answer == 3,
                   "an item's check answers 0, 2 or 3: " + std::to_string(answer));
        const char* text = item_get_string2(item);
        listed.push_back(std::string(item_get_name(item)) + " = " + (text != nullptr ? text : "") +
                         " : " + std::to_string(object_double(item, ITEM_VALUE)));
    }
    mem_free(items);
    std::sort(listed.begin(), listed.end());
    return listed;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    return {relation_testing::relation_file,
            "width = 10\nheight = width * 2\narea = width * height\n", "a = b + 1\nb = a + 1\n",
            "// comments only\n\n$ fuzz_items\nx = 3\ny = x ^ 2 + \\\n  x\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::int32_t mark = fuzz::object_services_checkpoint();
    const std::string path = fuzz::scratch_write("items.rel", data, size);
    const std::uint32_t container = container_create(CONTAINER_NAME, nullptr);
    FUZZ_CHECK(container != 0, "the container of an input is made");
    persistent_object* record = store_handle_object(container_record_create(container, nullptr));

    // Nothing changes the items between one read and the next: what a read left is what the next
    // one starts from.
    std::vector<std::string> before = items_of(container);
    for (const std::int32_t mode : {1, 0, 2}) {
        std::uint8_t changed = 0;
        std::vector<std::string> messages;
        const std::int32_t status =
            relation_file_read(container, mode, path.c_str(), &changed, &messages);
        FUZZ_CHECK(status <= 0 || (status > RELATION_FACILITY && status < RELATION_FACILITY + 5000),
                   "the reader answers 0, a file status or a code of the relation texts: " +
                       std::to_string(status));
        FUZZ_CHECK(messages.size() % 2 == 0, "messages come in pairs");
        std::vector<std::string> after = items_of(container);
        if (status != 0)
            FUZZ_CHECK(after == before, "a refused read leaves the items as they were");
        fuzz::note(std::to_string(mode) + ": " + std::to_string(status) + " " +
                   std::to_string(changed) + " " + std::to_string(after.size()));
        before = std::move(after);
    }
    container_items_delete(record);
    container_remove(container);
    FUZZ_CHECK(checkpoint_rollback(mark, nullptr) == 0, "the session's checkpoint rolls back");
    // What the input's objects left in the owners' index goes now rather than at the index's
    // limit, so that a run frees what it allocated.
    store_owned_index_compact();
    return 0;
}
