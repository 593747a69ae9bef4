// The file unit of a model file: opened as a buffered byte unit, its kind and version taken from
// the file label that begins every model file, and its first bytes checked before the binary-file
// layer reads a header. Every file of this system is local, so no local copy is ever needed: the
// copy flag stays 0.
#include <cstring>
#include <string_view>

#include "archive/binfile.h"
#include "objdb/objdb.h"
#include "runtime/fileunit.h"
#include "runtime/machfmt.h"

namespace {

constexpr std::int32_t ACCESS_READ = 1;     // an existing file, read only
constexpr std::int32_t ACCESS_REPLACE = 3;  // read-write, replacing any file of the name
constexpr std::int32_t INFO_ATTRIBUTE = 1;  // file_unit_get_info: the file's kind code
constexpr std::int32_t INFO_WORDS = 9;      // the six information words
constexpr std::int32_t INFO_VERSION = 14;   // the label's version

// The first unit of a file that is refused outright: a header length no model file has.
bool header_length_refused(std::uint16_t first) {
    return first >= 13 && first <= 268;
}

// A failed read of the first bytes: a file that ends before them is no model file (-38); any other
// failure is the read's own, so that a fault of the system is not shown as a file of another kind.
std::int32_t read_failure(std::int32_t status) {
    return status == FILE_END || status == FILE_BEYOND_SIZE ? FILE_NOT_NAME_TABLE : status;
}

// Reads the first unit and the header text that follows it, as stored; the unit is left at 0.
std::int32_t header_check(std::int32_t unit) {
    std::uint16_t first = 0;
    std::int32_t count = 1, status = 0;
    file_unit_read_shorts(&unit, &count, &first, &status);
    if (status < 0) return read_failure(status);
    if (header_length_refused(first)) return FILE_NOT_NAME_TABLE;
    char text[4] = {};
    count = 4;
    file_unit_read_bytes(&unit, &count, text, &status);
    if (status < 0) return read_failure(status);
    if (std::memcmp(text, MODEL_FILE_HEADER_TEXT, 4) != 0) return FILE_NOT_NAME_TABLE;
    return 0;
}

// Opens and checks; answers the unit or a negative status (the unit is then closed).
std::int32_t open_checked(std::string_view name, bool writing, std::int32_t* record_kind,
                          std::int32_t* info_pair) {
    const std::int32_t access = writing ? ACCESS_REPLACE : ACCESS_READ;
    const std::int32_t type = FILE_TYPE_PLAIN;
    std::int32_t unit = -1;
    file_unit_open_long(name, &access, &type, &unit);
    if (unit < 0) return unit;
    std::int32_t status = 0;
    const auto failed = [&](std::int32_t failure) {
        const std::int32_t dispose = writing ? 1 : 0;
        std::int32_t ignored = 0;
        file_unit_close(&unit, &dispose, &ignored);
        return failure;
    };
    file_unit_get_info(&unit, &INFO_ATTRIBUTE, record_kind, &status);
    if (status < 0) return failed(status);
    std::int32_t words[6] = {};
    file_unit_get_info(&unit, &INFO_WORDS, words, &status);
    if (status < 0) return failed(status);
    info_pair[0] = words[0];
    info_pair[1] = words[1];
    if (!writing) {
        if (*record_kind == 2) {
            // Labels of versions below 11 come from the oldest model files: still model files.
            std::int32_t version = 0;
            file_unit_get_info(&unit, &INFO_VERSION, &version, &status);
            if (status < 0 && status != FILE_LABEL_VERSION) return failed(status);
        }
        if ((status = header_check(unit)) < 0) return failed(status);
    }
    file_unit_rewind(&unit, &status);
    if (status < 0) return failed(status);
    return unit;
}

}  // namespace

std::int32_t model_unit_open(const counted_string* name, const std::int32_t* mode,
                             const std::int32_t* kind, file_record* record,
                             std::int32_t* record_kind, std::int32_t* info_pair,
                             std::int32_t* status, std::int32_t* copy_flag) {
    if (name->length < 0 || name->length > COUNTED_STRING_CAPACITY) {
        *copy_flag = 0;
        record->unit = -1;
        *status = FILE_NAME_TOO_LONG;
        return 0;
    }
    return model_unit_open_long(counted_view(*name), *mode, *kind, record, record_kind, info_pair,
                                status, copy_flag);
}

std::int32_t model_unit_open_long(std::string_view name, std::int32_t mode, std::int32_t kind,
                                  file_record* record, std::int32_t* record_kind,
                                  std::int32_t* info_pair, std::int32_t* status,
                                  std::int32_t* copy_flag) {
    machine_format saved_source{}, saved_target{};
    data_format_save(&saved_source, &saved_target);
    *status = 0;
    *copy_flag = 0;
    record->unit = -1;
    std::int32_t effective = kind == MODEL_UNIT_LOCAL_COPY ? 0 : kind;
    if (search_mode_get() == 4) effective = MODEL_FILE_REMOTE;
    if (effective == 1) {
        *status = FILE_NO_LABEL;
    } else {
        const std::int32_t unit =
            open_checked(name, mode == MODEL_UNIT_WRITE, record_kind, info_pair);
        if (unit < 0)
            *status = unit;
        else
            record->unit = unit;
    }
    (void)data_format_select(&saved_source, &saved_target);
    return 0;
}
