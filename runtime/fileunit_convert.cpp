// Converted transfers of kind-1 units: values stored in the exchange machine format (table
// index 4) in the file and used in the native format in memory.
#include "runtime/fileunit.h"
#include "runtime/machfmt.h"

namespace {

// Moves arrays between a file unit and memory while changing their number format, in both
// directions. The public entry points differ only in operation id and element kind and hand over
// to one shared read or write routine. Reads fetch raw bytes first and convert them in the
// caller's array; writes convert that array first and then send it. The conversion works through a
// source and target format pair shared with the rest of the program, so it is saved beforehand and
// put back afterwards.
constexpr std::int32_t EXCHANGE_FORMAT = 4;

// Ints and floats both fall to the default of 4 bytes, so a new element kind of another width
// needs its own case here as well as in file_convert_array.
std::int32_t element_bytes(std::int32_t element_kind) {
    switch (element_kind) {
        case FILE_CONVERT_SHORTS:
            return 2;
        case FILE_CONVERT_DOUBLES:
            return 8;
        default:
            return 4;
    }
}

std::int32_t converted_read(std::int32_t id, std::int32_t element_kind, const std::int32_t* unit,
                            const std::int32_t* count, void* data, std::int32_t* status) {
    // The fault check comes first, so an armed id leaves the unit and the caller's array
    // untouched.
    if (file_fault_check(id, status)) return *status;
    // The product is taken in 64 bits because the buffered routines take a 32-bit byte count:
    // 0x20000000 doubles make 0x100000000 bytes, which would wrap to 0 in 32 bits but is refused
    // here with FILE_BAD_VALUE.
    const std::int64_t bytes = static_cast<std::int64_t>(*count) * element_bytes(element_kind);
    if (*count < 0 || bytes > 0x7fffffff) return *status = FILE_BAD_VALUE;
    *status = file_unit_read_buffered(*unit, static_cast<std::int32_t>(bytes), data);
    // After a failed read the array is left unconverted.
    if (*status >= 0) file_convert_array(element_kind, *count, data, /*to_native=*/true);
    return *status;
}

std::int32_t converted_write(std::int32_t id, std::int32_t element_kind, const std::int32_t* unit,
                             const std::int32_t* count, void* data, std::int32_t* status) {
    if (file_fault_check(id, status)) return *status;
    const std::int64_t bytes = static_cast<std::int64_t>(*count) * element_bytes(element_kind);
    if (*count < 0 || bytes > 0x7fffffff) return *status = FILE_BAD_VALUE;
    // The array is converted in place, so where the two formats differ the caller's data is in
    // exchange format on return, whether or not the write succeeds.
    file_convert_array(element_kind, *count, data, /*to_native=*/false);
    *status = file_unit_write_buffered(*unit, static_cast<std::int32_t>(bytes), data);
    return *status;
}

}  // namespace

void file_convert_array(std::int32_t element_kind, std::int32_t count, void* data, bool to_native) {
    machine_formats_init();
    const machine_format* table = machine_format_table();
    const machine_format& exchange = table[EXCHANGE_FORMAT];
    const machine_format& native = table[machine_format_native_index()];
    // The converters receive only a count and a pointer; the formats reach them through the
    // selected pair, so the caller's selection has to be kept for the restore at the end.
    machine_format saved_source{}, saved_target{};
    data_format_save(&saved_source, &saved_target);
    // Source and target swap with the direction, and the result tells whether any conversion is
    // needed; on a machine whose native format matches, the data passes through unchanged.
    const std::int32_t differ =
        to_native ? data_format_select(&exchange, &native) : data_format_select(&native, &exchange);
    if (differ) {
        switch (element_kind) {
            case FILE_CONVERT_SHORTS:
                swap_bytes16_array(count, data);
                break;
            case FILE_CONVERT_INTS:
                swap_bytes32_array(count, data);
                break;
            case FILE_CONVERT_FLOATS:
                convert_floats(count, data);
                break;
            case FILE_CONVERT_DOUBLES:
                convert_doubles(count, data);
                break;
            default:
                break;
        }
    }
    (void)data_format_select(&saved_source, &saved_target);
}

std::int32_t file_unit_read_words_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                       std::int32_t* s) {
    // Words and ints convert alike as 4-byte integers; the separate id lets each entry point be
    // armed on its own.
    return converted_read(1111, FILE_CONVERT_INTS, u, n, d, s);
}
std::int32_t file_unit_read_doubles_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                         std::int32_t* s) {
    return converted_read(1112, FILE_CONVERT_DOUBLES, u, n, d, s);
}
std::int32_t file_unit_read_ints_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                      std::int32_t* s) {
    return converted_read(1113, FILE_CONVERT_INTS, u, n, d, s);
}
std::int32_t file_unit_read_floats_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                        std::int32_t* s) {
    return converted_read(1114, FILE_CONVERT_FLOATS, u, n, d, s);
}
std::int32_t file_unit_read_shorts_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                        std::int32_t* s) {
    return converted_read(1115, FILE_CONVERT_SHORTS, u, n, d, s);
}
std::int32_t file_unit_write_words_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                        std::int32_t* s) {
    return converted_write(1211, FILE_CONVERT_INTS, u, n, d, s);
}
std::int32_t file_unit_write_doubles_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                          std::int32_t* s) {
    return converted_write(1212, FILE_CONVERT_DOUBLES, u, n, d, s);
}
std::int32_t file_unit_write_ints_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                       std::int32_t* s) {
    return converted_write(1213, FILE_CONVERT_INTS, u, n, d, s);
}
std::int32_t file_unit_write_floats_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                         std::int32_t* s) {
    return converted_write(1214, FILE_CONVERT_FLOATS, u, n, d, s);
}
std::int32_t file_unit_write_shorts_conv(const std::int32_t* u, const std::int32_t* n, void* d,
                                         std::int32_t* s) {
    return converted_write(1215, FILE_CONVERT_SHORTS, u, n, d, s);
}
