// The motion interpreter's batch path: an input is a motion program, one statement a line, put
// into the program attribute of a motion item and run in memory as the pick of the item runs it.
// Whatever the program, the run ends, its hit is 0 or 1, a hit's point is finite, the error list
// keeps its limit and no source is left open.
#include <cmath>
#include <cstdlib>
#include <string>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "fuzz/fuzz_target.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/reader/reader.h"
#include "services/shared/statement_sources.h"

std::vector<std::string> fuzz_seeds() {
    return {"GOTO/1,2,3\nGOTO/4,5,6\nGODLTA/1,1,1\nCIRCLE/0,0,0,0,0,1,5,0,0,0,0\nGOTO/5,0,0\n",
            "PACE/5\nREMARK a remark\nGOTO/0,0,0,0,0,1\nMACRO\nGOTO/9,9,9\n",
            "ALPHA = MACRO\nGOTO/1,2,3\nTERMAC\nCALL/ALPHA\nGOTO/ALPHA,2,3\n5,3\n",
            "CUTTER/   T1, MILL 10,2,0\nTLDATA/NAME, LOLIPOP 10,2,3,4,5,6\nGOTO/1,1,1\n"
            "TLDATA/NAME, SLOT RADIAL 1,2,3,4\nMK page MK\nGOTO/2,2,2\n",
            "CIRCLE/0,0,0,0,0,1,1,0,0,0,0\nPACE/5\nGOTO/1,0,0\nCIRCLE/1,2,3\n"};
}

namespace {

// The rows of a program are cut at this many (an input's lines beyond are dropped).
constexpr std::size_t PROGRAM_ROWS_MAX = 4000;

entity_tag program_item() {
    static const entity_tag item = [] {
        const entitydb_test::Model model = entitydb_test::model_current("fuzzed programs");
        return entitydb_test::make(model, CLASS_MOTION_RUN.value);
    }();
    return item;
}

void program_set(entity_tag item, const std::uint8_t* data, std::size_t size) {
    const attribute_key key = MOTION_PROGRAM_KEY;
    const std::int32_t rows = attr_value_count(&item, &key);
    if (rows > 0) {
        const std::int32_t first = 1;
        attr_delete_rows(&item, &key, &first, &rows);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0, added = 0;
    while (start <= text.size() && added < PROGRAM_ROWS_MAX) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::int32_t length = static_cast<std::int32_t>(end - start);
        attr_append_text(&item, &key, &length, text.data() + start);
        ++added;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        setenv("MDDXF_WORDS0", MDDXF_SOURCE_DIR "/data/mwords0", 1);
        (void)program_item();
        return true;
    }();
    (void)started;
    const entity_tag item = program_item();
    program_set(item, data, size);
    motion_item_current_set(item);

    motion_options options{};
    motion_geometry geometry{};
    const std::int32_t open_before = statement_sources_open_count();
    std::int32_t hit = -1;
    double first[3] = {};
    const std::int32_t status = motion_program_batch_run(&options, &geometry, &hit, first);
    FUZZ_CHECK(status == STATEMENT_SOURCE_OPEN, "a program of at least one row opens");
    FUZZ_CHECK(statement_sources_open_count() == open_before, "the source is closed");

    FUZZ_CHECK(hit == 0 || hit == 1, "the hit is 0 or 1: " + std::to_string(hit));
    if (hit == 1)
        FUZZ_CHECK(std::isfinite(first[0]) && std::isfinite(first[1]) && std::isfinite(first[2]),
                   "a hit's point is finite");
    const reader_error_list* errors = reader_errors_get();
    FUZZ_CHECK(errors->error_count >= 0 && errors->error_count <= errors->error_limit,
               "the error list keeps its limit");
    FUZZ_CHECK(options.at(OPTION_POSITION_KNOWN) >= 0, "moves are counted up");
    if (fuzz::notes_wanted()) {
        std::string note = "hit " + std::to_string(hit) + ", " +
                           std::to_string(errors->error_count) + " errors";
        if (hit == 1)
            for (const double v : first) note += " " + std::to_string(v);
        fuzz::note(note);
    }
    return 0;
}
