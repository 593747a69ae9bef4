// The motion statement reader: an input is a statement file, read line by line through the
// statement fetch and classified; word statements are read item by item and definitions made,
// in a small name store. Whatever the text, the reader stays inside its buffers (the sanitizers
// watch), every column and token length stays in its bounds, the error list within its limit,
// and every line is consumed.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_target.h"
#include "motion/reader/reader.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_testing.h"
#include "services/shared/motion_services.h"

std::vector<std::string> fuzz_seeds() {
    using namespace std::string_literals;  // the seeds hold zero bytes
    return {"\x01GOTO/1,2,3\nGODLTA/1,1,1,0,0,1\nCIRCLE/0,0,0,0,0,1,5,0,0,0,0\n"s,
            "\x00ALPHA = MACRO\nGOTO/ALPHA,2,3\nTERMAC\nB = 5\nDRAW/CYAN, $\n PATHS\n"s,
            "\x01$$BCL\nMK page MK\nCUTTER/   T1, MILL FR 10,2,0, END\n"
            "TLDATA/NAME, MILL 1,2,3,4,5,6,7,8,9,10\n"s,
            "\x02PARTNO text\nCOPY/1.2.3, -.5, +, 12345678901234567890\nAB,CD=EF/GH\n"s,
            std::string(1, '\0') + std::string(300, 'A') + "\n" + std::string(270, '$') + "\n"};
}

namespace {

constexpr std::int32_t STORE_WORDS = 40;  // small, so that definitions fill it

void check_reader() {
    const statement_reader* r = statement_reader_get();
    FUZZ_CHECK(r->reader_column >= 0 && r->reader_column <= READER_LINE_SIZE,
               "the column stays in the line: " + std::to_string(r->reader_column));
    FUZZ_CHECK(r->token_length >= 0 && r->token_length <= READER_LINE_SIZE,
               "a token's length stays in its buffer");
    FUZZ_CHECK(r->line_length >= 0 && r->line_length <= READER_LINE_MAX,
               "a line leaves room for its terminator");
    const reader_error_list* errors = reader_errors_get();
    FUZZ_CHECK(errors->error_count <= errors->error_limit, "the error list keeps its limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        fileunit_testing::layer_start();
        // The program's own word vocabulary, loaded by the first lookup and kept: without a file
        // to load, every word looked up would search the data directories again.
        setenv("MDDXF_WORDS0", MDDXF_SOURCE_DIR "/data/mwords0", 1);
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    const std::string path = fuzz::scratch_write("statements.stm", data + 1, size - 1);
    reader_errors_reset(READER_ERROR_LIMIT);
    (void)reader_fatal_stops_take();
    name_store_layout(STORE_WORDS);
    reader_interpreter_mode_set(data[0] & 0x4 ? 1 : 2);
    statement_reader* r = statement_reader_get();
    *r = {};
    r->statement_format_mode = data[0] % 3;
    r->source_kind = SOURCE_FILE;
    counted_string name{};
    counted_set(name, path);
    const std::int32_t read_only = 1, mode = 0;
    std::int32_t unit = -1;
    file_unit_open_mode2(&name, &read_only, &mode, &unit);
    FUZZ_CHECK(unit >= 0, "the scratch file opens");
    r->file_unit = unit;

    std::size_t statements = 0;
    for (;;) {
        FUZZ_CHECK(statements++ <= size + 1, "every fetch consumes a line");
        (void)statement_fetch();
        check_reader();
        std::int32_t again = 0;
        (void)statement_classify(&again);
        check_reader();
        const std::int32_t statement_class = motion_statement_get()->statement_class;
        if (statement_class == STATEMENT_SOURCE_END) break;
        if (again != 0 || statement_class != STATEMENT_WORD) continue;
        statement_item* item = statement_item_get();
        item->expected_word_kind = EXPECT_MAJOR_WORD;
        statement_next_item();
        if (r->token_kind == TOKEN_ASSIGNMENT) name_definition();
        for (std::int32_t items = 0; r->token_kind > TOKEN_END && items < READER_LINE_SIZE;
             ++items) {
            const std::int32_t column = r->reader_column;
            const std::int32_t line[2] = {r->line_position[0], r->line_position[1]};
            item->expected_word_kind = EXPECT_ANY;
            statement_next_item();
            check_reader();
            const bool next_line = r->line_position[0] != line[0] ||  // a continuation line
                                   r->line_position[1] != line[1];
            FUZZ_CHECK(r->token_kind <= TOKEN_END || r->reader_column > column || next_line,
                       "each item moves the column on");
        }
    }
    std::int32_t status = 0;
    const std::int32_t keep = 0;
    (void)file_unit_close(&unit, &keep, &status);
    if (fuzz::notes_wanted())
        fuzz::note(std::to_string(reader_errors_get()->error_count) + " errors");
    return 0;
}
