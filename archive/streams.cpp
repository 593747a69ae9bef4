// Stream callbacks: the object store and the kernel read and write the sections they own through
// these, inside the archive opened last (the kernel through adapters to its keyed streams). A
// stream is stored as a 32-bit byte count, little-endian on every machine (the first descriptor of
// the machine-format table), then the bytes; positions the callers see count from the first data
// byte.
#include <cerrno>
#include <cstdint>

#include "archive/binfile.h"
#include "runtime/fileunit.h"
#include "runtime/log.h"
#include "runtime/machfmt.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/system/osfile_map.h"

namespace {

struct StreamState {
    std::int32_t unit = -1;     // the file unit of the stream
    std::int32_t base = 0;      // file position of the stream's count
    std::int32_t position = 0;  // current file position inside the stream
    std::int32_t end = 0;       // file position just after the last data byte
    std::uint8_t writing = 0;
    std::int32_t error = 0;        // error number of the last failure; 28 makes writes do nothing
    std::int32_t file_status = 0;  // the file layer's status of the last failure, 0 for none
};
constinit StreamState stream_state;

constexpr std::int32_t ERROR_NO_SPACE = 28;
constexpr std::int32_t ERROR_BAD_UNIT = 9;
constexpr std::int32_t ERROR_ACCESS = 13;
constexpr std::int32_t ERROR_IO = 5;
constexpr std::int32_t ERROR_INVALID = 22;

// The error number of a file-layer status. The file layer reports a refusal of the system as
// -59 and keeps its errno: a full disk reaches the stream that way.
std::int32_t error_of(std::int32_t status) {
    switch (status) {
        case -120:
            return ERROR_NO_SPACE;
        case FILE_BAD_UNIT:
            return ERROR_BAD_UNIT;
        case -11:
        case -10:
        case -9:
            return ERROR_ACCESS;
        case FILE_OS_ERROR: {
            std::int32_t kept = 0;
            file_status_os_error(&status, &kept);
            return kept == ENOSPC ? ERROR_NO_SPACE : ERROR_IO;
        }
        default:
            return ERROR_IO;
    }
}

// The failure path of every callback: one line on what failed, the stream's state, the error
// number in errno and in the error word.
std::int32_t failed(const char* what, std::int32_t status, std::int32_t error) {
    msg_printf("Archive stream: %s failed (status %d)\n", what, status);
    msg_printf("  base %d\n  position %d\n  end %d\n  writing %d\n  unit %d\n  error %d\n",
               stream_state.base, stream_state.position, stream_state.end, stream_state.writing,
               stream_state.unit, error);
    stream_state.error = error;
    errno = error;
    return -1;
}

// A failure of the file layer: its status is kept, so that the failure can be told by the
// system's own reason rather than by the object stream's.
std::int32_t failed(const char* what, std::int32_t status) {
    stream_state.file_status = status;
    return failed(what, status, error_of(status));
}

// The count as stored, converted between the running order and that of the first descriptor;
// the archive's own selection comes back afterwards.
std::int32_t count_converted(std::int32_t count, bool to_file) {
    machine_format saved_source{}, saved_target{};
    data_format_save(&saved_source, &saved_target);
    const machine_format* table = machine_format_table();
    const machine_format& running = table[machine_format_native_index()];
    if (to_file)
        (void)data_format_select(&running, &table[0]);
    else
        (void)data_format_select(&table[0], &running);
    swap_bytes32(&count);
    (void)data_format_select(&saved_source, &saved_target);
    return count;
}

std::int32_t position_to(std::int32_t position) {
    std::int32_t status = 0;
    file_unit_seek(&stream_state.unit, &position, &status);
    return status;
}

}  // namespace

std::int32_t archive_stream_open(void*, std::int32_t write_flag) {
    stream_state.error = 0;
    stream_state.file_status = 0;
    stream_state.unit = stream_unit_get();
    std::int32_t status = 0;
    file_unit_tell(&stream_state.unit, &stream_state.base, &status);
    if (status != 0) return failed("the stream's start", status);
    if (write_flag != 0) {
        const std::int32_t zero = 0;
        std::int32_t count = 4;
        file_unit_write_bytes(&stream_state.unit, &count, &zero, &status);
        if (status != 0) return failed("the stream's count", status);
        stream_state.writing = 1;
        stream_state.position = stream_state.end = stream_state.base + 4;
        return 0;
    }
    std::int32_t stored = 0;
    std::int32_t count = 4;
    file_unit_read_bytes(&stream_state.unit, &count, &stored, &status);
    if (status != 0) return failed("the stream's count", status);
    const std::int32_t bytes = count_converted(stored, false);
    stream_state.writing = 0;
    stream_state.position = stream_state.base + 4;
    // A count from the file is checked against the file before the stream uses it.
    std::int32_t size = 0;
    const std::int32_t size_code = 6;
    file_unit_get_info(&stream_state.unit, &size_code, &size, &status);
    if (status != 0) return failed("the file's size", status);
    if (bytes < 0 || bytes > size - stream_state.position)
        return failed("a count beyond the file", bytes, ERROR_IO);
    stream_state.end = stream_state.position + bytes;
    return 0;
}

std::int32_t archive_stream_file_failure() {
    return stream_state.file_status;
}

std::int32_t archive_stream_read(void*, void* buffer, std::int32_t count) {
    if (count < 0) return failed("a read of a negative count", count, ERROR_INVALID);
    if (stream_state.position >= stream_state.end) return 0;
    std::int32_t wanted = std::min(count, stream_state.end - stream_state.position);
    std::int32_t status = 0;
    file_unit_read_bytes(&stream_state.unit, &wanted, buffer, &status);
    if (status == FILE_END) return 0;
    if (status != 0) return failed("a read", status);
    stream_state.position += wanted;
    return wanted;
}

namespace {
// Streams from this size on are mapped rather than read: below it a read costs less than setting
// up and taking down a mapping.
constexpr std::int32_t STREAM_MAPPED_FROM = 1 << 20;
}  // namespace

// The rest of a large stream mapped from the file: a model's object stream is neither copied by
// the system into a block of the store nor faulted in page by page. Only a byte-stream unit
// opened for reading whose buffer holds nothing unwritten qualifies, so that the file is the
// stream and stays so while the mapping lives; any other stream answers -1 and is read. The
// stream then stands at its end.
std::int32_t archive_stream_view(void*, store_stream_view* view) {
    if (stream_state.writing != 0 || stream_state.end - stream_state.position < STREAM_MAPPED_FROM)
        return -1;
    const file_unit* record = file_unit_record(stream_state.unit, 1u << FILE_KIND_STREAM);
    if (record == nullptr || (record->flags & (FILE_UNIT_DIRTY | FILE_UNIT_WRITABLE)) != 0)
        return -1;
    const auto size = static_cast<std::size_t>(stream_state.end - stream_state.position);
    os_file_mapping mapping;
    if (!os_file_map(record->handle, static_cast<std::uint32_t>(stream_state.position), size,
                     &mapping))
        return -1;
    view->data = mapping.data;
    view->size = size;
    view->base = mapping.base;
    view->extent = mapping.extent;
    view->release = os_file_unmap;
    stream_state.position = stream_state.end;
    return 0;
}

std::int32_t archive_stream_write(void*, const void* buffer, std::int32_t count) {
    if (stream_state.error == ERROR_NO_SPACE) {
        errno = ERROR_NO_SPACE;
        return -1;
    }
    if (count < 0) return failed("a write of a negative count", count, ERROR_INVALID);
    std::int32_t status = 0;
    file_unit_write_bytes(&stream_state.unit, &count, buffer, &status);
    if (status == FILE_END) {
        msg_printf("Archive stream: the file ended during a write\n");
        return 0;
    }
    if (status != 0) return failed("a write", status);
    stream_state.position += count;
    stream_state.end = std::max(stream_state.end, stream_state.position);
    return count;
}

std::int32_t archive_stream_close() {
    if (stream_state.error == ERROR_NO_SPACE) return 0;
    std::int32_t status = 0;
    if (stream_state.writing != 0) {
        if ((status = position_to(stream_state.base)) != 0)
            return failed("the return to the count", status);
        const std::int32_t stored = count_converted(stream_state.end - stream_state.base - 4, true);
        std::int32_t count = 4;
        file_unit_write_bytes(&stream_state.unit, &count, &stored, &status);
        if (status != 0) return failed("the count's write", status);
    }
    status = position_to(stream_state.end);
    if (status != 0 && status != FILE_BEYOND_SIZE && status != FILE_END)
        return failed("the move to the stream's end", status);
    return 0;
}

std::int32_t archive_stream_seek(void*, std::int32_t offset, std::int32_t whence) {
    const std::int32_t first_byte = stream_state.base + 4;
    std::int32_t target = 0;
    if (whence == 0) {
        if (offset < 0) return failed("a seek before the stream", offset, ERROR_INVALID);
        target = first_byte + offset;
    } else if (whence == 1) {
        if (offset == 0) return stream_state.position - first_byte;
        target = stream_state.position + offset;
        if (target < first_byte) return failed("a seek before the stream", offset, ERROR_INVALID);
    } else if (whence == 2) {
        report_error_code(__FILE__, __LINE__, ARCHIVE_STREAM_BAD_SEEK,
                          "a stream of an archive is not positioned from its end");
    } else {
        report_error_code(__FILE__, __LINE__, ARCHIVE_STREAM_BAD_SEEK, "stream position mode %d",
                          whence);
    }
    if (const std::int32_t status = position_to(target); status != 0)
        return failed("a seek", status);
    stream_state.position = target;
    if (stream_state.writing != 0) stream_state.end = std::max(stream_state.end, target);
    return target - first_byte;
}

// ---- The kernel's streams ----------------------------------------------------------------------
// The kernel names a stream by a key (the kernel-data section's directory parameter) and reads and
// writes it whole, in order; the section is the stream the archive opened last holds at its
// current position, so the key chooses nothing here. Each answers 0, or 1 when it failed.
namespace {
std::int32_t kernel_open(std::int32_t, std::uint8_t create) {
    return archive_stream_open(nullptr, create) == 0 ? 0 : 1;
}
std::int32_t kernel_close(std::int32_t) {
    return archive_stream_close() == 0 ? 0 : 1;
}
std::int32_t kernel_write(std::int32_t, std::int32_t length, const void* data) {
    return archive_stream_write(nullptr, data, length) == length ? 0 : 1;
}
std::int32_t kernel_read(std::int32_t, std::int32_t length, void* buffer) {
    return archive_stream_read(nullptr, buffer, length) == length ? 0 : 1;
}
std::int32_t kernel_exists(std::int32_t, std::uint8_t* flag) {
    *flag = stream_unit_get() >= 0 ? 1 : 0;
    return 0;
}
std::int32_t kernel_remove(std::int32_t) {
    return 0;
}
}  // namespace

void register_archive_store_stream_callbacks() {
    store_stream_callbacks_set(archive_stream_open, archive_stream_read, archive_stream_write,
                               archive_stream_close, archive_stream_seek);
    store_stream_view_set(archive_stream_view);
}

void register_archive_stream_callbacks() {
    register_archive_store_stream_callbacks();
    std::int32_t extra = 0;
    kernel_stream_callbacks_register(kernel_open, kernel_close, kernel_write, kernel_read,
                                     kernel_exists, kernel_remove, &extra);
}

archive_kernel_streams::archive_kernel_streams() : saved_(kernel_stream_callbacks_get()) {
    std::int32_t extra = 0;
    kernel_stream_callbacks_register(kernel_open, kernel_close, kernel_write, kernel_read,
                                     kernel_exists, kernel_remove, &extra);
}

archive_kernel_streams::~archive_kernel_streams() {
    std::int32_t extra = 0;
    kernel_stream_callbacks_register(saved_.open, saved_.close, saved_.write, saved_.read,
                                     saved_.exists, saved_.remove, &extra);
}

// The entity database's loads and saves: the object store's streams only. The kernel's host
// streams belong to the named byte streams and pass through the archive only inside a
// kernel-data section (archive_kernel_streams).
void register_stream_callbacks() {
    register_archive_store_stream_callbacks();
}
