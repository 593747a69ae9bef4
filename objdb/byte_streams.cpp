// Named byte streams of the solid-modelling kernel, kept in memory blocks or scratch files.
#include "objdb/byte_streams.h"
#include "objdb/objdb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/config.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/msgcode.h"
#include "services/kernel/kernel.h"
#include "services/system/counted_string.h"

namespace {

// The table is handed over without a length when it is registered, so the closing row with a null
// text has to stay last.
constexpr message_table byte_stream_messages[] = {
    {OBJECT_STATUS_NONE, "No byte-stream failure is pending."},
    {BYTE_STREAM_NOT_FOUND, "No byte stream has that key."},
    {BYTE_STREAM_BEING_MOVED, "A byte stream is being moved to its scratch file."},
    {BYTE_STREAM_FILE_OPEN, "The scratch file of a byte stream could not be opened."},
    {BYTE_STREAM_FILE_CLOSE, "The scratch file of a byte stream could not be closed."},
    {BYTE_STREAM_FILE_READ, "The scratch file of a byte stream could not be read."},
    {BYTE_STREAM_FILE_WRITE, "A byte stream could not be written to its scratch file."},
    {BYTE_STREAM_NO_SCRATCH_NAME, "No scratch file name could be made for a byte stream."},
    {BYTE_STREAM_READ_NOT_OPEN, "A byte stream was read while not open."},
    {BYTE_STREAM_WRITE_NOT_OPEN, "A byte stream was written while not open."},
    {BYTE_STREAM_LIST_ENDS, "The list of byte streams lost one of its ends."},
    {BYTE_STREAM_SCRATCH_CHECK, "The scratch files of byte streams cannot be made here."},
    {BYTE_STREAM_DELETE_OPEN, "An open byte stream cannot be deleted."},
    {BYTE_STREAM_PAST_END, "A byte stream was read past its end."},
    {BYTE_STREAM_PATH_TOO_LONG, "The scratch path of a byte stream is too long."},
    {BYTE_STREAM_OTHER_KEY, "Another byte stream than the open one was named."},
    {BYTE_STREAM_CLOSE_NOT_OPEN, "No byte stream is open to close."},
    {BYTE_STREAM_INDEX_INSERT, "A byte stream could not be entered in the index."},
    {BYTE_STREAM_INDEX_REMOVE, "A byte stream could not be taken out of the index."},
    {BYTE_STREAM_INDEX_LOOKUP, "The index of byte streams could not be searched."},
    {BYTE_STREAM_NO_INDEX, "The index of byte streams is missing."},
    {0, nullptr},
};

// Tests written as "not in_memory" count being_moved with the files, while tests for in_file leave
// it out. Check both forms before changing how a value is assigned.
enum stream_residency : std::int32_t { in_memory = 0, in_file = 1, being_moved = 2 };
enum stream_access : std::int32_t { access_read = 0, access_write = 1, access_none = 2 };

// A block: the link and 8188 data bytes. The link is a full pointer here, so a block takes a
// little more than 8192 bytes of the heap; the data per block stay as stored streams count them.
struct stream_block {
    stream_block* next;
    unsigned char data[BYTE_STREAM_BLOCK_DATA];
};
constexpr auto STREAM_BLOCK_SIZE = static_cast<std::int32_t>(sizeof(stream_block));

// One stream is a node of the age-ordered list and is also reachable through the index. In memory
// its position is current plus offset, and in a file it is the position of the open unit.
struct byte_stream {
    std::int32_t key = 0;
    std::int32_t residency = in_memory;
    // Counts the bytes written. It is kept when the blocks are freed after a move, and it is the
    // only record of where the data end in the last block.
    std::uint32_t total = 0;
    std::int32_t closed = 1;
    std::int32_t access = access_none;
    stream_block* first = nullptr;
    stream_block* current = nullptr;
    // Runs from 0 to the full block size. The full value means that the next byte belongs to
    // another block, which is fetched or allocated only when it is needed.
    std::int32_t offset = 0;
    std::string file;  // the scratch path while file-resident
    // Stays at -1 unless a scratch file is open, and closing relies on that to tell whether there
    // is anything to close.
    std::int32_t unit = -1;
    byte_stream* previous = nullptr;
    byte_stream* next = nullptr;
};

struct byte_stream_state {
    byte_stream* head = nullptr;  // oldest
    byte_stream* tail = nullptr;  // newest
    // The one stream that reads, writes and closes may name. A different key is refused, not
    // switched to.
    byte_stream* current = nullptr;
    // Made by the first creation and destroyed by byte_stream_free_all, so a null index means that
    // there are no streams.
    std::unordered_map<std::int32_t, byte_stream*>* index = nullptr;
    // Limit in bytes for the data held in scratch files. Streams in memory are not charged against
    // it.
    std::int64_t budget = 0;
    message_code last_error = OBJECT_STATUS_NONE;
    bool started = false;
};
byte_stream_state streams;

// Callers use the pointer they have just tested without another check, so this must never return
// to them.
[[noreturn]] void stream_fail(message_code code, const char* what, std::int32_t key) {
    report_error_code(__FILE__, __LINE__, code, "%s (stream %d)", what, key);
}

byte_stream* stream_find(std::int32_t key) {
    if (streams.index == nullptr) return nullptr;
    const auto found = streams.index->find(key);
    return found != streams.index->end() ? found->second : nullptr;
}

// The link is read before its block is freed. The position is cleared too, so nothing points into
// freed memory, but total is left alone because a moved stream still needs it.
void stream_blocks_free(byte_stream* stream) {
    for (stream_block* block = stream->first; block != nullptr;) {
        stream_block* next = block->next;
        mem_free(block);
        block = next;
    }
    stream->first = stream->current = nullptr;
    stream->offset = 0;
}

// A file that cannot be removed only earns a warning, so deleting a stream still goes on to free
// its memory and unlink it.
void stream_file_remove(const std::string& path, std::int32_t key) {
    counted_string name{};
    counted_set(name, path);
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    if (file_op_1510(&name, &mode, &status) < 0)
        report_warning(__FILE__, __LINE__, "the scratch file of byte stream %d stays: %s", key,
                       path.c_str());
}

void stream_file_close(byte_stream* stream) {
    if (stream->unit < 0) return;
    const std::int32_t keep = 0;
    std::int32_t status = 0;
    const std::int32_t closed = file_unit_close(&stream->unit, &keep, &status);
    // The unit is forgotten before a failure is raised, so a later close or delete does not use it
    // a second time.
    stream->unit = -1;
    if (closed < 0) stream_fail(BYTE_STREAM_FILE_CLOSE, "the scratch file did not close", stream->key);
}

// Unlinks the stream, frees what it holds and removes its scratch file. Outside the clean-up an
// open stream is refused.
void stream_delete(byte_stream* stream, bool cleanup) {
    if (!cleanup && stream->closed == 0)
        stream_fail(BYTE_STREAM_DELETE_OPEN, "an open stream is deleted", stream->key);
    // The unit is closed before the file is removed. A close failure is ignored here because the
    // contents are about to be discarded anyway.
    if (stream->residency != in_memory) {
        if (stream->unit >= 0) {
            const std::int32_t keep = 0;
            std::int32_t status = 0;
            (void)file_unit_close(&stream->unit, &keep, &status);
            stream->unit = -1;
        }
        if (!stream->file.empty()) stream_file_remove(stream->file, stream->key);
    }
    stream_blocks_free(stream);
    // The neighbours, both list ends, the current stream and the index must all let go of the
    // stream before it is freed. Leaving out one of them would leave a dangling pointer.
    if (stream->previous != nullptr) stream->previous->next = stream->next;
    if (stream->next != nullptr) stream->next->previous = stream->previous;
    if (streams.head == stream) streams.head = stream->next;
    if (streams.tail == stream) streams.tail = stream->previous;
    if (streams.current == stream) streams.current = nullptr;
    if (streams.index != nullptr) streams.index->erase(stream->key);
    delete stream;
    // Both ends are null or neither is. Deleting the only stream clears both, and deleting one of
    // several leaves both set.
    if ((streams.head == nullptr) != (streams.tail == nullptr))
        stream_fail(BYTE_STREAM_LIST_ENDS, "the stream list lost an end", 0);
}

void stream_access_open(std::int32_t key, std::int32_t access) {
    byte_stream* stream = stream_find(key);
    if (stream == nullptr) stream_fail(BYTE_STREAM_NOT_FOUND, "no stream to open", key);
    // The stream becomes current before its file is opened. If the open fails, closed is still 1,
    // so the read and write callbacks refuse the stream.
    streams.current = stream;
    if (stream->residency != in_memory) {
        counted_string name{};
        counted_set(name, stream->file);
        // Writing, or a stream being moved, opens with access 3, the value stream_spill also
        // writes with. Plain reading uses 1.
        const std::int32_t file_access = access == access_write || stream->residency == being_moved ? 3 : 1;
        const std::int32_t mode = 0;
        std::int32_t unit = -1;
        file_unit_open(&name, &file_access, &mode, &unit);
        if (unit < 0)
            report_error_code(__FILE__, __LINE__, BYTE_STREAM_FILE_OPEN, "%s: status %d",
                              stream->file.c_str(), unit);
        stream->unit = unit;
    }
    // Goes back to the start of the data. A newly created stream has no blocks, so current becomes
    // null and the first write allocates one.
    if (stream->residency != in_file) stream->current = stream->first;
    stream->closed = 0;
    stream->access = access;
    stream->offset = 0;
}

// The caller supplies the code for the case that nothing is open, so read, write and close each
// report their own failure. A wrong key gives the same code for all three.
byte_stream* stream_current(std::int32_t key, message_code none) {
    if (streams.current == nullptr) stream_fail(none, "no stream is open", key);
    if (streams.current->key != key) stream_fail(BYTE_STREAM_OTHER_KEY, "another stream is open", key);
    return streams.current;
}

// The data and total stay, and only the position is reset, so the stream can be opened again and
// read from its beginning.
void stream_access_close(std::int32_t key) {
    byte_stream* stream = stream_current(key, BYTE_STREAM_CLOSE_NOT_OPEN);
    if (stream->residency == in_file) stream_file_close(stream);
    stream->closed = 1;
    stream->access = access_none;
    stream->current = stream->first;
    stream->unit = -1;
    stream->offset = 0;
    streams.current = nullptr;
}

// Memory streams grow block by block. Writing 10000 bytes to a new stream fills one block with
// 8188 bytes and puts 1812 in a second, leaving offset 1812 and total 10000.
void stream_write(std::int32_t key, std::int32_t length, const void* data) {
    byte_stream* stream = stream_current(key, BYTE_STREAM_WRITE_NOT_OPEN);
    if (length < 0) stream_fail(BYTE_STREAM_WRITE_NOT_OPEN, "a negative length is written", key);
    if (stream->residency != in_memory) {
        std::int32_t status = 0;
        if (file_unit_write_bytes(&stream->unit, &length, data, &status) < 0 || status < 0)
            stream_fail(BYTE_STREAM_FILE_WRITE, "the scratch file was not written", key);
    } else {
        const auto* from = static_cast<const unsigned char*>(data);
        std::int32_t left = length;
        while (left > 0) {
            // A new block is taken only while bytes are still waiting. A write that exactly fills
            // a block adds no empty one after it, and stream_read depends on that to find the end
            // of the data.
            if (stream->first == nullptr || stream->current == nullptr ||
                stream->offset >= BYTE_STREAM_BLOCK_DATA) {
                auto* block = static_cast<stream_block*>(mem_alloc(STREAM_BLOCK_SIZE));
                block->next = nullptr;
                if (stream->current != nullptr)
                    stream->current->next = block;
                else
                    stream->first = block;
                stream->current = block;
                stream->offset = 0;
            }
            const std::int32_t piece = std::min(left, BYTE_STREAM_BLOCK_DATA - stream->offset);
            std::memcpy(stream->current->data + stream->offset, from, static_cast<std::size_t>(piece));
            stream->offset += piece;
            from += piece;
            left -= piece;
        }
    }
    // Counted only after the data are stored, so a failed write does not raise the total.
    stream->total += static_cast<std::uint32_t>(length);
}

// Moves the position on by length and copies the bytes out. With a null buffer it only skips them.
void stream_read(std::int32_t key, std::int32_t length, void* buffer) {
    byte_stream* stream = stream_current(key, BYTE_STREAM_READ_NOT_OPEN);
    if (length < 0) stream_fail(BYTE_STREAM_READ_NOT_OPEN, "a negative length is read", key);
    if (stream->residency == in_file) {
        std::int32_t status = 0;
        std::int32_t result = 0;
        if (buffer != nullptr) {
            result = file_unit_read_bytes(&stream->unit, &length, buffer, &status);
        } else {
            // The unit has to move past the skipped bytes, so they are read into a throwaway
            // buffer.
            std::string skipped(static_cast<std::size_t>(length), '\0');
            result = file_unit_read_bytes(&stream->unit, &length, skipped.data(), &status);
        }
        if (result < 0 || status != 0)
            stream_fail(BYTE_STREAM_FILE_READ, "the scratch file was not read", key);
        return;
    }
    // A memory stream without blocks has no position, so even a read of length 0 fails here.
    if (stream->current == nullptr) stream_fail(BYTE_STREAM_PAST_END, "nothing to read", key);
    auto* to = static_cast<unsigned char*>(buffer);
    // The data end in the last block at total modulo the block's data (a full block when 0).
    std::int32_t left = length;
    while (left > 0) {
        // Stepping to the next block waits until more bytes are wanted, so a read may stop exactly
        // at the end of the last block without failing.
        if (stream->offset >= BYTE_STREAM_BLOCK_DATA) {
            if (stream->current->next == nullptr)
                stream_fail(BYTE_STREAM_PAST_END, "a read past the end", key);
            stream->current = stream->current->next;
            stream->offset = 0;
        }
        std::int32_t room = BYTE_STREAM_BLOCK_DATA - stream->offset;
        if (stream->current->next == nullptr) {
            // Subtracting 1 before dividing makes a full last block count as full. A total of
            // 10000 leaves 10000 - 8188 = 1812 bytes in it, and a total of 8188 leaves 8188, not
            // 0.
            const auto in_last = static_cast<std::int32_t>(
                stream->total - (stream->total == 0 ? 0 : (stream->total - 1) / BYTE_STREAM_BLOCK_DATA *
                                                             BYTE_STREAM_BLOCK_DATA));
            room = in_last - stream->offset;
            // There is no short read. With 10000 bytes stored and 9000 read, 1000 remain, so
            // asking for 2000 fails. Pieces copied from earlier blocks in the same call are
            // already in the buffer by then.
            if (room < left) stream_fail(BYTE_STREAM_PAST_END, "a read past the end", key);
        }
        const std::int32_t piece = std::min(left, room);
        if (to != nullptr) {
            std::memcpy(to, stream->current->data + stream->offset, static_cast<std::size_t>(piece));
            to += piece;
        }
        stream->offset += piece;
        left -= piece;
    }
}

// The length is checked before the name is used, so a path that is too long fails before a file is
// opened under it.
std::string stream_file_name() {
    counted_string made{};
    std::int32_t status = 0;
    if (file_op_1811(&made, &status) < 0)
        report_error_code(__FILE__, __LINE__, BYTE_STREAM_NO_SCRATCH_NAME, "status %d", status);
    const std::string path(counted_view(made));
    if (static_cast<std::int32_t>(path.size()) > BYTE_STREAM_PATH_LIMIT)
        report_error_code(__FILE__, __LINE__, BYTE_STREAM_PATH_TOO_LONG, "%s: %zu of %d characters",
                          path.c_str(), path.size(), BYTE_STREAM_PATH_LIMIT);
    return path;
}

// Summed in 64 bits, because several 32-bit totals together can exceed what one of them can hold.
std::int64_t stream_file_total() {
    std::int64_t sum = 0;
    for (const byte_stream* s = streams.head; s != nullptr; s = s->next)
        if (s->residency != in_memory) sum += s->total;
    return sum;
}

std::int32_t stream_count() {
    std::int32_t n = 0;
    for (const byte_stream* s = streams.head; s != nullptr; s = s->next) ++n;
    return n;
}

// Drops the oldest streams while more than two are kept and (unless forced) the count or the
// file-resident bytes with the given stream's exceed their limits. Answers how many went.
std::int32_t stream_evict(const byte_stream* given, bool forced) {
    // The given stream is counted as if it were already in a file, since a move is what follows.
    // Both callers pass the newest stream, which cannot be the oldest while more than two exist,
    // so it is never the one dropped.
    std::int32_t n = stream_count();
    std::int64_t sum = 0;
    for (const byte_stream* s = streams.head; s != nullptr; s = s->next)
        if (s->residency != in_memory || s == given) sum += s->total;
    std::int32_t dropped = 0;
    while (n > BYTE_STREAM_KEEP_AT_LEAST && streams.head != nullptr) {
        // Without force, dropping stops as soon as both the count and the byte sum are within
        // their limits. With force the limits are ignored, but only one stream goes per call.
        if (!forced && n <= BYTE_STREAM_COUNT_LIMIT && sum <= streams.budget) break;
        byte_stream* oldest = streams.head;
        if (oldest->residency != in_memory || oldest == given) sum -= oldest->total;
        // This is not a clean-up delete, so an oldest stream that is still open raises an error
        // instead of being dropped.
        stream_delete(oldest, false);
        ++dropped;
        --n;
        if (forced) break;
    }
    return dropped;
}

// Copies the stream's memory data to its open scratch unit: 0, or the failing status.
std::int32_t stream_copy_to_file(byte_stream* stream, std::int32_t unit) {
    std::int32_t status = 0;
    std::uint32_t left = stream->total;
    for (stream_block* block = stream->first; block != nullptr && left > 0; block = block->next) {
        std::int32_t piece = static_cast<std::int32_t>(
            std::min<std::uint32_t>(left, static_cast<std::uint32_t>(BYTE_STREAM_BLOCK_DATA)));
        if (file_unit_write_bytes(&unit, &piece, block->data, &status) < 0 || status < 0)
            return status < 0 ? status : -1;
        left -= static_cast<std::uint32_t>(piece);
    }
    return 0;
}

// Moves the stream to a scratch file when it holds more than 16384 bytes and the budget allows;
// 1 when it moved. A move that cannot be completed keeps the stream in memory and raises 1065009.
std::int32_t stream_spill(byte_stream* stream) {
    // The stream is still in memory and so not part of the file total, which is why its own size
    // is added before the comparison with the budget.
    if (stream == nullptr || stream->residency != in_memory ||
        stream->total <= BYTE_STREAM_SPILL_ABOVE ||
        static_cast<std::int64_t>(stream->total) + stream_file_total() > streams.budget)
        return 0;
    const std::string path = stream_file_name();
    // Each failed round removes the partial file, drops the oldest stream to make room and tries
    // the same path again. It ends with success or when no further stream may be dropped.
    for (;;) {
        counted_string name{};
        counted_set(name, path);
        const std::int32_t file_access = 3, mode = 0;
        std::int32_t unit = -1;
        file_unit_open(&name, &file_access, &mode, &unit);
        std::int32_t failed = unit < 0 ? unit : stream_copy_to_file(stream, unit);
        if (unit >= 0) {
            const std::int32_t keep = 0;
            std::int32_t status = 0;
            // A failed close counts as a failed copy, because the blocks are about to be freed and
            // the file would then be the only copy.
            if (file_unit_close(&unit, &keep, &status) < 0 && failed == 0) failed = -1;
        }
        if (failed == 0) break;
        stream_file_remove(path, stream->key);
        if (stream_evict(stream, true) == 0)
            report_error_code(__FILE__, __LINE__, BYTE_STREAM_FILE_WRITE,
                              "byte stream %d stays in memory: its scratch file %s failed (%d)",
                              stream->key, path.c_str(), failed);
    }
    // The stream changes over only after the file is completely written and closed. Until then the
    // blocks remain valid, so a failure loses no data.
    stream->file = path;
    stream->residency = in_file;
    stream_blocks_free(stream);
    return 1;
}

void stream_create(std::int32_t key) {
    (void)stream_evict(streams.tail, false);
    (void)stream_spill(streams.tail);
    // A key that is already present is replaced. The old stream must go before the new one is
    // linked, since it may itself be the tail, and it is refused if it is still open.
    if (stream_find(key) != nullptr) stream_delete(stream_find(key), false);
    auto* stream = new byte_stream;
    stream->key = key;
    // The new stream joins at the tail, which keeps the list in order of age for stream_evict. The
    // stream before it has just had its chance to move to a file, so the newest one starts in
    // memory.
    stream->previous = streams.tail;
    if (streams.tail != nullptr) streams.tail->next = stream;
    streams.tail = stream;
    if (streams.head == nullptr) streams.head = stream;
    if (streams.index == nullptr) {
        streams.index = new std::unordered_map<std::int32_t, byte_stream*>;
        streams.index->reserve(1024);
    }
    (*streams.index)[key] = stream;
}

// Runs a kernel operation: 0, or 5003 with the failure's code kept as the last error.
template <typename Body>
std::int32_t stream_operation(Body&& body) {
    // Failures below end up here instead of travelling on into the kernel. The code is fetched
    // before the error is marked as handled and waits in last_error until it is taken.
    if (guard_jump(body)) return 0;
    streams.last_error = last_error_code();
    error_mark_handled();
    return KERNEL_CALLBACK_FAILED;
}

// Goes through the clean-up path, so streams still open at exit also have their scratch files
// removed.
void byte_stream_at_exit() {
    byte_stream_free_all();
}

}  // namespace

std::int32_t byte_stream_open(std::int32_t key, std::uint8_t create) {
    return stream_operation([&] {
        // Only the value 1 creates, and anything else opens an existing stream for reading.
        // Writing therefore starts on a stream that is new and empty.
        if (create == 1) {
            stream_create(key);
            stream_access_open(key, access_write);
        } else {
            stream_access_open(key, access_read);
        }
    });
}

std::int32_t byte_stream_close_callback(std::int32_t key) {
    return stream_operation([&] { stream_access_close(key); });
}

std::int32_t byte_stream_write_callback(std::int32_t key, std::int32_t length, const void* data) {
    return stream_operation([&] {
        // The lookup is tested for null first because the next test reads through it. Being open
        // is not enough, the stream must also be the current one.
        if (stream_find(key) == nullptr || stream_find(key)->closed != 0 ||
            stream_find(key) != streams.current)
            stream_fail(BYTE_STREAM_WRITE_NOT_OPEN, "the stream is not open", key);
        stream_write(key, length, data);
    });
}

std::int32_t byte_stream_read_callback(std::int32_t key, std::int32_t length, void* buffer) {
    return stream_operation([&] {
        if (streams.current == nullptr || streams.current->key != key ||
            streams.current->closed != 0)
            stream_fail(BYTE_STREAM_READ_NOT_OPEN, "the stream is not open", key);
        stream_read(key, length, buffer);
    });
}

// The return value is 0 on each path, so the answer is in *flag alone. For a stream in a file it
// depends on whether the scratch file is found, not just on the index entry.
std::int32_t byte_stream_exists_callback(std::int32_t key, std::uint8_t* flag) {
    *flag = 0;
    const byte_stream* stream = stream_find(key);
    if (stream == nullptr) return 0;
    if (stream->residency == in_memory) {
        *flag = 1;
        return 0;
    }
    counted_string name{};
    counted_set(name, stream->file);
    const std::int32_t mode = 0;
    std::int32_t status = 0;
    *flag = file_op_1800(&name, &mode, &status) == 0 ? 1 : 0;
    return 0;
}

std::int32_t byte_stream_delete_callback(std::int32_t key) {
    // An unknown key is answered directly and leaves the last error as it was, unlike a refused
    // delete, which records its code.
    if (stream_find(key) == nullptr) return KERNEL_CALLBACK_FAILED;
    return stream_operation([&] { stream_delete(stream_find(key), false); });
}

// May be called again. The kernel's stream state is reset before the streams are freed, and the
// callbacks are registered after that, so the kernel starts again with an empty set.
void byte_stream_module_init() {
    std::uint8_t open = 0;
    kernel_stream_state_get(&open);
    if (open == 1) kernel_stream_reset();
    byte_stream_free_all();
    byte_stream_io_register();
    // The exit handler and the message range are entered once per process, while the steps around
    // them run on each call.
    if (!streams.started) {
        std::atexit(byte_stream_at_exit);
        message_range_register(BYTE_STREAM_FACILITY, 5000, message_table_lookup,
                               byte_stream_messages);
        streams.started = true;
    }
    double megabytes = BYTE_STREAM_BUDGET_DEFAULT;
    if (const char* setting = env_get(BYTE_STREAM_BUDGET_VARIABLE); setting != nullptr) {
        char* end = nullptr;
        // The setting counts only if it starts with a number from 0 to below 1000000, otherwise
        // the default stays. Text after the number is ignored, so "12abc" gives 12. A value of 0
        // keeps streams from moving to files.
        const double value = std::strtod(setting, &end);
        if (end != setting && value >= 0.0 && value < 1.0e6) megabytes = value;
    }
    streams.budget = static_cast<std::int64_t>(megabytes * BYTE_STREAM_BUDGET_FACTOR);
    streams.last_error = OBJECT_STATUS_NONE;
}

void byte_stream_io_register() {
    std::int32_t extra = 0;
    // The callbacks are told apart by position. Close and delete have the same signature, so
    // swapping them would bring no type error.
    kernel_stream_callbacks_register(byte_stream_open, byte_stream_close_callback,
                                     byte_stream_write_callback, byte_stream_read_callback,
                                     byte_stream_exists_callback, byte_stream_delete_callback,
                                     &extra);
}

// Reading also clears, so a second call in a row gives OBJECT_STATUS_NONE. A caller that needs the
// code again must keep it.
message_code byte_stream_last_error() {
    const message_code code = streams.last_error;
    streams.last_error = OBJECT_STATUS_NONE;
    return code;
}

// The pending status of the services is the byte streams' last error: a callback that fails
// inside a kernel call leaves its code there, and the kernel's error handler takes it.
std::int32_t object_pending_status_take() {
    return byte_stream_last_error();
}
void object_pending_status_store(std::int32_t code) {
    streams.last_error = code;
}

std::int32_t byte_stream_exists(std::int32_t key) {
    std::uint8_t flag = 0;
    (void)byte_stream_exists_callback(key, &flag);
    return flag;
}

void byte_stream_usage(std::int64_t* memory_bytes, std::int64_t* file_bytes) {
    *memory_bytes = *file_bytes = 0;
    for (const byte_stream* s = streams.head; s != nullptr; s = s->next) {
        if (s->residency == being_moved) {
            // The code is stored by hand because this function does not run inside
            // stream_operation, which would otherwise record it. The sums are incomplete when this
            // happens.
            streams.last_error = BYTE_STREAM_BEING_MOVED;
            stream_fail(BYTE_STREAM_BEING_MOVED, "a stream is being moved", s->key);
        }
        (s->residency == in_memory ? *memory_bytes : *file_bytes) += s->total;
    }
}

// Answers 1 when something does not fit: an open stream without an access, an unexpected
// residency, or a list entry that the index does not lead back to. The listing is finished in
// either case.
std::int32_t byte_stream_dump(std::int32_t to_log) {
    std::string text = "Byte streams\nkey total state residency\n";
    std::int32_t odd = 0;
    std::int64_t memory = 0, file = 0;
    char line[512];
    for (const byte_stream* s = streams.head; s != nullptr; s = s->next) {
        const char* state = s->closed != 0 ? "closed"
                            : s->access == access_read ? "reading"
                            : s->access == access_write ? "writing"
                                                        : "?";
        if (s->closed == 0 && s->access != access_read && s->access != access_write) odd = 1;
        if (s->residency == in_memory) {
            // snprintf cuts the text at 511 characters, so a very long scratch path cannot overrun
            // the line.
            std::snprintf(line, sizeof line, "%d %u %s memory, blocks of %d bytes\n", s->key,
                          s->total, state, BYTE_STREAM_BLOCK_DATA);
            memory += s->total;
        } else if (s->residency == in_file) {
            std::snprintf(line, sizeof line, "%d %u %s file %s, unit %d\n", s->key, s->total,
                          state, s->file.c_str(), s->unit);
            file += s->total;
        } else {
            std::snprintf(line, sizeof line, "%d %u %s residency %d\n", s->key, s->total, state,
                          s->residency);
            odd = 1;
        }
        text += line;
        if (stream_find(s->key) != s) {
            text += "  the index names another stream for this key\n";
            odd = 1;
        }
    }
    std::snprintf(line, sizeof line, "memory %lld, files %lld, together %lld bytes\n",
                  static_cast<long long>(memory), static_cast<long long>(file),
                  static_cast<long long>(memory + file));
    text += line;
    if (to_log != 0)
        msg_printf("%s", text.c_str());
    else
        std::fputs(text.c_str(), stdout);
    return odd;
}

void byte_stream_noop() {}

// Uses the clean-up delete, so open streams go as well. The index is destroyed last because each
// delete still erases its key from it. Calling this again with nothing left does no harm.
void byte_stream_free_all() {
    while (streams.head != nullptr) stream_delete(streams.head, true);
    streams.head = streams.tail = streams.current = nullptr;
    delete streams.index;
    streams.index = nullptr;
}

std::int64_t byte_stream_budget() {
    return streams.budget;
}

// Nothing moves at once. The new limit is applied when the next stream is created.
void byte_stream_budget_set(std::int64_t bytes) {
    streams.budget = bytes;
}

// The pointer belongs to the stream and is good only until that stream is deleted, which creating
// another stream can cause. Unknown keys and streams in memory give an empty string.
const char* byte_stream_file_path(std::int32_t key) {
    const byte_stream* stream = stream_find(key);
    return stream != nullptr && stream->residency == in_file ? stream->file.c_str() : "";
}

// Gives 0 for an unknown key, for a stream without data and for one moved to a file. A memory
// stream of 10000 bytes gives 2.
std::int32_t byte_stream_block_count(std::int32_t key) {
    const byte_stream* stream = stream_find(key);
    std::int32_t n = 0;
    if (stream != nullptr)
        for (const stream_block* b = stream->first; b != nullptr; b = b->next) ++n;
    return n;
}
