// The graphic definition library reader: an input is written as a library file and read into the
// definition table. A refusal answers a negative status; whatever was read keeps every block
// within the file's own size, and the table is emptied again after each input.
#include <string>

#include "entitydb/init.h"
#include "fuzz/fuzz_target.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/graphic_definitions.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "startup/startup.h"

// Runs the library reader over one input, then walks the process-wide definition table it filled,
// looking each entry up again by its key. The seeds give the reader well-formed libraries to start
// from, with definitions that do and do not carry streams and points. Start-up happens once, while
// the table is filled and emptied within each input.
std::vector<std::string> fuzz_seeds() {
    using definition_testing::Record;
    Record valve;
    valve.name = "valve";
    valve.stream1 = definition_testing::Bytes().u8(2).pen(1, 1, 0).f32(1).f32(2).f32(3).str();
    valve.stream2 = definition_testing::Bytes().u8(3).pen(1, 1, 0).zeros(24).str();
    valve.points = {1, 2, 3};
    Record bare;
    bare.name = "bare";
    return {definition_testing::library_bytes(16, {valve, bare}),
            definition_testing::library_bytes(10, {valve}),
            definition_testing::library_bytes(13, {bare, valve})};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        mem_messages_register();
        library_init_all();
        return true;
    }();
    (void)started;
    const std::string path = fuzz::scratch_write("lib.glb", data, size);
    const counted_string name = file_name_counted(path.c_str());
    // A negative status does not end the run: the entries left in the table must pass the same
    // checks as after a full read.
    const std::int32_t status = definition_library_read(&name);
    FUZZ_CHECK(status <= 0, "the library read answers 0 or a negative status");
    const auto bound = static_cast<std::int64_t>(size);
    for (std::int32_t position = 1; position <= graphic_definition_count(); ++position) {
        definition_key key{};
        graphic_definition_key_at(&position, &key);
        FUZZ_CHECK(key.length >= 1 && key.length <= DEFINITION_NAME_SIZE, "a stored name");
        const graphic_definition* entry = find_graphic_definition(&key);
        FUZZ_CHECK(entry != nullptr, "every listed key is found");
        FUZZ_CHECK((entry->stream1 == nullptr) == (entry->stream1_length == 0) &&
                       (entry->stream2 == nullptr) == (entry->stream2_length == 0),
                   "a stream has its length");
        // The count is widened before the multiplication, since 178956971 * 24 would wrap to 8 in
        // 32 bits and pass. For a 100-byte file, 4 points (96) pass and 5 (120) fail.
        FUZZ_CHECK(entry->stream1_length <= bound && entry->stream2_length <= bound &&
                       static_cast<std::int64_t>(entry->point_count) * 24 <= bound,
                   "no block is larger than the file");
        if (entry->last_status != 0) {
            // Starts at -1 so that a call that leaves the count unwritten fails the check too.
            std::int32_t count = -1;
            graphic_definition_point_count_get(&key, &count);
            FUZZ_CHECK(count == 0, "a failed load lists no points");
        }
    }
    // Entries left here would be measured against the next input's size.
    graphic_definition_table_free();
    return 0;
}
