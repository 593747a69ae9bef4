// The sections of a model file that the store writes besides its object streams: the file-name
// section and the owner section (layouts in objstore_modelfile.h). The restore reads them back.
#include <cstring>
#include <vector>

#include "runtime/report.h"
#include "services/objstore/store_internal.h"

using namespace objstore_detail;

// Writes two sections of a model file. The file-name section is put together in memory and written
// under a guard, so a failed write comes back as a status. The owner section finds the record's
// owner by its handle and has no guard of its own: errors there go on to the caller.
static void record_require(const persistent_object* record, const char* file, std::int32_t line) {
    require_live(record, file, line);
    if (record->class_id != model_file_record_class())
        report_error_code(file, line, STORE_WRONG_CLASS, "%s is no model-file record",
                          class_name(record->class_id));
}

// Lowest byte first on any machine: 0x01020304 goes out as 04 03 02 01.
static void section_put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
}

void model_file_name_section_write(const void*, std::int32_t, const char* name,
                                   std::int32_t version_word, std::int32_t* parameter_out,
                                   std::int32_t* status_out) {
    *parameter_out = 0;
    *status_out = 0;
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    std::vector<std::uint8_t> data;
    section_put_u32(data, static_cast<std::uint32_t>(version_word));
    section_put_u32(data, static_cast<std::uint32_t>(length));
    // The name goes without its terminating zero: a.x makes 4 + 4 + 3 = 11 bytes.
    data.insert(data.end(), name, name + length);
    if (!guard_jump([&] { store_stream_write(data); })) {
        error_mark_handled();
        *status_out = STORE_SAVE_FAILED;
    }
}

void owner_section_write(persistent_object* record, const char* base_name) {
    record_require(record, __FILE__, __LINE__);
    persistent_object* owner = store_handle_object(object_words(record)[MODEL_FILE_OWNER]);
    if (owner == nullptr) {
        // An owner that cannot be found still gives a write, one without bytes.
        store_stream_write({});
        return;
    }
    container_add_object(owner, base_name, 1);
}
