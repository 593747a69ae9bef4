// The conversion's steps around the walk over a model's objects: the kind of the input file for
// the model name record. Model files begin (archive/format.h) with a 16-bit count that is below
// 2048 when read in the order the file was written in, and carry their format at bytes 8 and 9;
// the kind is that field's low-order byte.
#include "export/convert/model_steps.h"

#include "services/model_data/model_files.h"

namespace {

constexpr std::int32_t HEADER_BYTES = 8;
constexpr std::int32_t KIND_FIELD_BYTES = 2;
constexpr std::int32_t FIRST_UNIT_LIMIT = 2048;  // the first unit, read in the file's order
constexpr std::int32_t LAST_KIND = 28;

// The kind names: entry 0 names an unknown kind.
constexpr const char* KIND_NAMES[LAST_KIND + 1] = {
    "unknown file",           "model archive, form 1",  "model archive, form 2",
    "model archive, form 3",  "model archive, form 4",  "model archive, form 5",
    "model archive, form 6",  "model archive, form 7",  "model archive, form 8",
    "model archive, form 9",  "model archive, form 10", "model archive, form 11",
    "model archive, form 12", "model archive, form 13", "model archive, form 14",
    "model archive, form 15", "model archive, form 16", "model archive, form 17",
    "model archive, form 18", "model archive, form 19", "model archive, form 20",
    "model archive, form 21", "model archive, form 22", "model archive, form 23",
    "unknown file",           "unknown file",           "unknown file",
    "model archive, form 27", "model archive, form 28"};

bool kind_known(std::int32_t kind) {
    return kind >= 1 && kind <= LAST_KIND && (kind < 24 || kind > 26);
}

std::int32_t unknown(model_file_kind* record, std::int32_t answer) {
    record->kind = 0;
    record->name = KIND_NAMES[0];
    return answer;
}

}  // namespace

std::int32_t input_file_kind_probe(const char* file_name, model_file_kind* record) {
    std::int32_t handle = 0;
    if (model_file_open(file_name, MODEL_FILE_READ, &handle) != 0)
        return unknown(record, FILE_KIND_NOT_OPENED);
    unsigned char header[HEADER_BYTES] = {};
    unsigned char field[KIND_FIELD_BYTES] = {};
    const bool read = model_file_read(handle, HEADER_BYTES, header) == 0 &&
                      model_file_read(handle, KIND_FIELD_BYTES, field) == 0;
    model_file_close(handle);
    if (!read) return unknown(record, FILE_KIND_NO_HEADER);
    // A file written low byte first reads its first unit below the limit that way round.
    const bool low_first = header[0] + 256 * header[1] < FIRST_UNIT_LIMIT;
    const std::int32_t kind = low_first ? field[0] : field[1];
    if (!kind_known(kind)) return unknown(record, FILE_KIND_UNKNOWN);
    record->kind = kind;
    record->name = KIND_NAMES[kind];
    return FILE_KIND_KNOWN;
}

// The model name record keeps what the probe found; a file the probe cannot read is recorded as
// of unknown kind, and the record is kept.
std::int32_t model_name_record_fill(const char* input_name, model_file_kind* element) {
    (void)input_file_kind_probe(input_name, element);
    return 0;
}
