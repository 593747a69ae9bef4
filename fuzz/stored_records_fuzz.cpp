// The stored-record stream of older models: an input's first byte chooses the stream version (its
// low bit: 16-bit or 32-bit integers), the rest is written to a file and read as the model part and
// then the node part into a fresh model. A refused stream answers one of the two codes of stored
// data and leaves the store exactly as it was; a read stream is taken back with the model.
//
// A rollback to the checkpoint made once at set-up takes back what each input made, so that every
// input starts from the same store.
#include <string>

#include "fuzz/fuzz_target.h"
#include "objdb/objdb.h"
#include "objdb/stored_records.h"
#include "objdb/stored_records_testing.h"
#include "runtime/fileunit.h"
#include "services/objstore/objstore_container.h"
#include "startup/startup.h"

namespace {

std::int64_t stored_fuzz_live_objects() {
    std::int64_t created = 0, deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}

// Opens the file for reading; the unit, or a negative status when it cannot be opened.
std::int32_t stored_fuzz_open(const std::string& path) {
    const std::int32_t access = 1, mode = 0;
    std::int32_t status = 0;
    file_unit_open_long(path, &access, &mode, &status);
    return status;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    for (const std::int32_t version : {12, 13}) {
        stored_testing::SampleOptions damaged;
        damaged.node_record_bytes = 300;
        const char selector = static_cast<char>(version & 1);
        seeds.push_back(selector + stored_testing::sample_stream(version));
        seeds.push_back(selector + stored_testing::sample_stream(version, damaged));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::int32_t mark = fuzz::object_services_checkpoint();
    if (size == 0) return 0;
    const std::int32_t version = (data[0] & 1) != 0 ? STORED_SHORT_INTEGERS_LAST_VERSION + 1
                                                    : STORED_SHORT_INTEGERS_LAST_VERSION;
    stored_records_version_set(version);
    const std::string path = fuzz::scratch_write("records.bin", data + 1, size - 1);
    std::int32_t unit = stored_fuzz_open(path);
    FUZZ_CHECK(unit >= 0, "the scratch file opens");
    const std::uint32_t model = model_record_create(9000, nullptr);
    const std::int64_t before = stored_fuzz_live_objects();
    message_code code = 0;
    if (!guard_jump([&] { stored_model_convert(0, unit, model); })) code = last_error_code();
    if (code == 0 && !guard_jump([&] { stored_node_convert(0, unit, model); }))
        code = last_error_code();
    if (code != 0) {
        FUZZ_CHECK(code == OBJECT_DATA_MISFIT || code == OBJECT_READ_FAILED,
                   "a refused stream answers a code of stored data: " + std::to_string(code));
        FUZZ_CHECK(stored_fuzz_live_objects() == before, "a refused stream leaves nothing behind");
    }
    fuzz::note(std::to_string(code));
    const std::int32_t dispose = 0;
    std::int32_t status = 0;
    (void)file_unit_close(&unit, &dispose, &status);
    stored_expression_table_free();
    FUZZ_CHECK(checkpoint_rollback(mark, nullptr) == 0, "the session's checkpoint rolls back");
    store_owned_index_compact();
    return 0;
}
