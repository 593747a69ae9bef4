// The status word of the motion list layer, node pools in the pooled heap (runtime/heap.h), the
// zeroed allocations that every record of the layer comes from, and the subsystem's message
// texts. Keyed lists are in keyed_lists.cpp, node lists in node_lists.cpp.
#include "motion/lists/lists.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/heap.h"
#include "runtime/heapcheck.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"

namespace {

// A label that a node pool gets in the pooled heap: the prefix, then the pool's name or the tail
// of its creator's source-file text. The report lists the pools whose label has its prefix.
constexpr const char* NAMED_POOL_PREFIX = "NLP:";
// A label with this prefix fails has_report_prefix, so node_pool_list neither prints nor counts an
// unnamed pool.
constexpr const char* UNNAMED_POOL_PREFIX = "NLS:";
constexpr const char* REPORT_PREFIX = "NLP:";
// The length of each prefix above without its terminating zero. The label size and the prefix
// comparison both rest on it, so a prefix of another length needs this changed with it.
constexpr std::size_t PREFIX_LENGTH = 4;

// The status is overwritten by the next operation that sets or clears it, while the notes add up
// until status_notes_take.
struct ListLayerState {
    std::int32_t status = 0;       // the outcome of the last operation
    std::int32_t notes = 0;        // notes recorded since the last take
    node_pool* current = nullptr;  // where keyed-list cells are allocated
    bool messages = false;         // the texts of the codes are registered
};
constinit ListLayerState layer;

// A code added here also needs its own message_range_register call in motion_message_texts' one
// user, motion_messages_register, which registers each code separately.
constexpr message_table motion_message_texts[] = {
    {MOTION_INTERRUPTED, "The motion program was interrupted"},
    {NODE_MOVE_ACROSS_POOLS, "A list node cannot move into a list of another pool"},
    {0, nullptr},
};

// count x size as a block size; a product beyond the heap's 32-bit sizes is out of memory.
std::int32_t block_bytes(std::int32_t count, std::int32_t size) {
    // Widened before the multiplication, which could overflow in 32 bits: 3,000,000 blocks of 1024
    // bytes make 3,072,000,000, beyond the limit of 2,147,483,647.
    const std::int64_t bytes = static_cast<std::int64_t>(count) * size;
    if (bytes > std::numeric_limits<std::int32_t>::max())
        report_error_code(__FILE__, __LINE__, MEM_NO_MEMORY, "%d blocks of %d bytes", count, size);
    return static_cast<std::int32_t>(bytes);
}

// A null block is handed back untouched, so the result of an allocation can be passed straight in.
void* zeroed(void* block, std::int32_t bytes) {
    if (block != nullptr && bytes > 0) std::memset(block, 0, static_cast<std::size_t>(bytes));
    return block;
}

// Compares just the first four characters: "NLP:profiles" matches, "NLS:pools.cpp" and a null
// label do not.
bool has_report_prefix(const char* label) {
    return label != nullptr && std::strncmp(label, REPORT_PREFIX, PREFIX_LENGTH) == 0;
}

// One line on the standard output and the same on the message stream.
template <typename... Args>
void report_line(const char* format, Args... args) {
    std::printf(format, args...);
    msg_printf(format, args...);
}

void pool_figures_line(std::int32_t pool) {
    mem_stat_group figures{};
    mem_pool_stats(pool, &figures);
    // The label may be null, and printing a null pointer with %s is undefined, hence the empty
    // text in its place.
    const char* label = mem_pool_name(pool);
    report_line("%5d  %-32s %12lld %12lld %10lld %10lld\n", pool, label != nullptr ? label : "",
                static_cast<long long>(figures.requested),
                static_cast<long long>(figures.peak_requested),
                static_cast<long long>(figures.allocations), static_cast<long long>(figures.frees));
}

}  // namespace

void motion_messages_register() {
    // Later calls end here, so repeated initialisation registers the texts once.
    if (layer.messages) return;
    layer.messages = true;
    message_range_register(MOTION_INTERRUPTED, 1, message_table_lookup, motion_message_texts);
    message_range_register(NODE_MOVE_ACROSS_POOLS, 1, message_table_lookup, motion_message_texts);
}

// ---- Status word ------------------------------------------------------------------------------
std::int32_t status_set(std::int32_t code, const char*, std::int32_t, const char*) {
    // Just the code is kept; the text, line and source arguments are dropped. Returning the code
    // lets a caller set and return it in one statement.
    layer.status = code;
    return code;
}

std::int32_t status_get() {
    return layer.status;
}

void status_clear() {
    layer.status = 0;
}

void status_note(const char*, std::int32_t, const char*) {
    ++layer.notes;
}

// Reading also resets the count, so a second take without new notes in between gives 0.
std::int32_t status_notes_take() {
    const std::int32_t notes = layer.notes;
    layer.notes = 0;
    return notes;
}

// ---- Node pools -------------------------------------------------------------------------------
node_pool* node_pool_create(std::int32_t kilobytes, const char* name, std::int32_t line,
                            const char* source) {
    if (kilobytes < NODE_POOL_MIN_KILOBYTES) kilobytes = NODE_POOL_MIN_KILOBYTES;
    const char* source_text = source != nullptr ? source : "";
    const char* tail = source_text;
    const std::size_t source_length = std::strlen(source_text);
    // Keeps the end of a long path, where the file name is. With a tail of 26, a text of 40
    // characters is used from offset 14.
    if (source_length > static_cast<std::size_t>(NODE_POOL_SOURCE_TAIL))
        tail = source_text + source_length - NODE_POOL_SOURCE_TAIL;
    const char* prefix = name != nullptr ? NAMED_POOL_PREFIX : UNNAMED_POOL_PREFIX;
    const char* rest = name != nullptr ? name : tail;
    // Prefix, text and terminating zero: "profiles" needs 4 + 8 + 1 = 13 bytes.
    const std::size_t label_size = PREFIX_LENGTH + std::strlen(rest) + 1;
    char* label = static_cast<char*>(
        pool1_calloc(1, static_cast<std::int32_t>(label_size), __LINE__, __FILE__));
    std::snprintf(label, label_size, "%s%s", prefix, rest);

    // The size is passed on in bytes, so the largest request that block_bytes accepts is 2,097,151
    // kilobytes.
    const std::int32_t index = mem_pool_new(label, block_bytes(kilobytes, 1024));
    // Freed ahead of the index check, so that the failure return does not leave the text behind in
    // pool 1.
    mem_free(label);
    if (index < 0) return nullptr;
    // The descriptor and its two strings live in the pool they describe. They go when the pool is
    // freed, so no pointer to them may be used after node_pool_delete.
    auto* pool = static_cast<node_pool*>(
        zeroed(mem_alloc_in_pool(index, static_cast<std::int32_t>(sizeof(node_pool))),
               static_cast<std::int32_t>(sizeof(node_pool))));
    pool->pool_index = index;
    // The bare name without the prefix, and an empty text rather than null for an unnamed pool.
    pool->label = mem_strdup_in_pool(index, name != nullptr ? name : "");
    pool->size = kilobytes;
    pool->line = line;
    pool->source = mem_strdup_in_pool(index, source_text);
    return pool;
}

// Returns 1 when the pool is freed, otherwise 0 with status 1. The line and source arguments are
// not used.
std::int32_t node_pool_delete(node_pool* pool, std::int32_t, const char*) {
    // Done before the pool is freed, so that the layer never keeps a current pool whose descriptor
    // is gone.
    if (pool != nullptr && pool == layer.current) layer.current = nullptr;
    if (pool == nullptr) {
        status_set(1, "no pool", __LINE__, __FILE__);
        return 0;
    }
    if (mem_pool_free(pool->pool_index) != 0) {
        status_set(1, "pool not freed", __LINE__, __FILE__);
        return 0;
    }
    status_clear();
    return 1;
}

std::int32_t node_pool_current_set(node_pool* pool) {
    // Null is a valid choice and means no current pool; choosing the current pool again needs no
    // search.
    if (pool == nullptr || pool == layer.current) {
        layer.current = pool;
        status_clear();
        return 1;
    }
    // The value -2 both starts the walk over the active pools and marks its end. A pool whose
    // index does not turn up is refused, and the current pool stays as it was.
    std::int32_t index = mem_pool_next(-2);
    while (index != -2 && index != pool->pool_index) index = mem_pool_next(index);
    if (index == -2) {
        status_set(1, "not an active pool", __LINE__, __FILE__);
        return 0;
    }
    layer.current = pool;
    status_clear();
    return 1;
}

node_pool* node_pool_current_get() {
    return layer.current;
}

// Leaves the status word alone, whereas node_pool_current_set(nullptr) also clears it.
void node_pool_current_clear() {
    layer.current = nullptr;
}

void node_pool_report() {
    report_line("Node pools of the pooled heap\n");
    report_line("%5s  %-32s %12s %12s %10s %10s\n", "pool", "label", "in use", "peak", "allocs",
                "frees");
    // Pools up to index 1 are shown whatever their label; the others need the report prefix.
    for (std::int32_t index = mem_pool_next(-2); index != -2; index = mem_pool_next(index))
        if (index <= 1 || has_report_prefix(mem_pool_name(index))) pool_figures_line(index);
    node_pool_list();
}

void node_pool_list() {
    report_line("Active node pools:\n");
    std::int32_t pools = 0;
    for (std::int32_t index = mem_pool_next(-2); index != -2; index = mem_pool_next(index)) {
        const char* label = mem_pool_name(index);
        if (!has_report_prefix(label)) continue;
        report_line("%5d  %s\n", index, label);
        ++pools;
    }
    report_line("%d node pools\n", pools);
}

// ---- Allocation -------------------------------------------------------------------------------
void* pool_calloc(const node_pool* pool, std::int32_t count, std::int32_t size, std::int32_t line,
                  const char* source) {
    if (pool == nullptr) return pool1_calloc(count, size, line, source);
    const std::int32_t bytes = block_bytes(count, size);
    return zeroed(mem_alloc_in_pool(pool->pool_index, bytes), bytes);
}

void* pool1_calloc(std::int32_t count, std::int32_t size, std::int32_t, const char*) {
    const std::int32_t bytes = block_bytes(count, size);
    return zeroed(mem_alloc_pool1(bytes), bytes);
}

// The block serves just to find the pool and is neither read nor changed here. Without one, the
// memory comes from pool 1.
void* pool_calloc_same(const void* block, std::int32_t count, std::int32_t size, std::int32_t line,
                       const char* source) {
    if (block == nullptr) return pool1_calloc(count, size, line, source);
    const std::int32_t bytes = block_bytes(count, size);
    return zeroed(mem_alloc_in_pool(mem_block_pool(block), bytes), bytes);
}

// Unlike the calloc functions, this does not pass through zeroed, so a caller that grows a block
// must set the added bytes itself.
void* pool1_realloc(void* block, std::int32_t count, std::int32_t size) {
    return mem_realloc_pool1(block, block_bytes(count, size));
}

void* pool_realloc_same(void* block, std::int32_t count, std::int32_t size) {
    const std::int32_t bytes = block_bytes(count, size);
    // A null block has no pool to look up, so a first allocation made through this function lands
    // in pool 1.
    if (block == nullptr) return mem_realloc_pool1(block, bytes);
    return mem_realloc_in_pool(mem_block_pool(block), block, bytes);
}

void pool_free(void* block, std::int32_t, const char*) {
    mem_free(block);
}
