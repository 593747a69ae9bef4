// The motion interpreter's batch path: an input is a motion program, one statement a line, put
// into the program attribute of a motion item and run in memory as the pick of the item runs it.
// Programs call macros and the statement files of a scratch data directory, repeat stretches and
// loop. Whatever the program, the run ends (within the statement budget), its hit is 0 or 1, a
// hit's point is finite, the error list keeps its limit and no source or statement file is left
// open. The tool outlines, the drawn tools and the sections are then drawn from the run's records
// (whatever numbers the program left there) and leave no placement pushed.
#include <cmath>
#include <cstdlib>
#include <string>

#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "fuzz/fuzz_target.h"
#include "motion/interp/drivers.h"
#include "motion/interp/interp.h"
#include "motion/interp/tool_outlines.h"
#include "motion/interp/tool_symbols.h"
#include "motion/tool/tool.h"
#include "graphics/display/viewing.h"
#include "motion/reader/reader.h"
#include "services/shared/statement_sources.h"

std::vector<std::string> fuzz_seeds() {
    return {"GOTO/1,2,3\nGOTO/4,5,6\nGODLTA/1,1,1\nCIRCLE/0,0,0,0,0,1,5,0,0,0,0\nGOTO/5,0,0\n",
            "PACE/5\nREMARK a remark\nGOTO/0,0,0,0,0,1\nMACRO\nGOTO/9,9,9\n",
            "ALPHA = MACRO\nGOTO/1,2,3\nTERMAC\nCALL/ALPHA\nGOTO/ALPHA,2,3\n5,3\n",
            "CUTTER/   T1, MILL 10,2,0\nTLDATA/NAME, LOLIPOP 10,2,3,4,5,6\nGOTO/1,1,1\n"
            "TLDATA/NAME, SLOT RADIAL 1,2,3,4\nMK page MK\nGOTO/2,2,2\n",
            "CIRCLE/0,0,0,0,0,1,1,0,0,0,0\nPACE/5\nGOTO/1,0,0\nCIRCLE/1,2,3\n",
            "SQ=MACRO/X=5,Y=7\nGOTO/X,Y,0\nTERMAC\nCALL/SQ,X=2\nCALL/block,X=3\nCALL/deeper\n"
            "NAMES/A,4,B,5\nGOTO/A,B,0\n",
            "GOTO/0,0,0\nLABEL/1\nGOTO/1,0,0\nREPEAT/1,TRANS,0,1,0,2\nLABEL/2\nGOTO/2,0,0\n"
            "REPEAT/2,ROTATE,30,3\nLABEL/2,NONE\nCALL/../block\n",
            "MODAL/DRILL,RAPTO,2,DEPTH,5\nGOTO/1,1,0\nRAPID\nGOTO/2,2,0\nGOHOME/1,2,3\n"
            "DRAW/HIDE\nGOTO/3,3,0\nDRAW/DRAW\nDRAW/PACE,3\nDRAW/LTEXT,A TEXT!\nFEDRAT/250\n"
            "TRANS/0,0,0,1,0,0,0,1,0\nDRAW/ANGLE,90,2\nDRAW/MARKER,block,1,0,0,1\n"};
}

namespace {

// The rows of a program are cut at this many (an input's lines beyond are dropped).
constexpr std::size_t PROGRAM_ROWS_MAX = 4000;
// A run reads at most this many statements (a program may loop for ever).
constexpr std::int64_t STATEMENT_BUDGET = 20000;

// The statement files the programs may call, in the scratch data directory.
void statement_files_write() {
    const std::string block =
        "MACRO/X=1\nGOTO/X,0,0\nLABEL/1\nGOTO/X,1,0\n"
        "REPEAT/1,TRANS,1,0,0,2\nTERMAC\n";
    const std::string deeper = "MACRO\nGOTO/1,0,0\nCALL/deeper\nTERMAC\n";
    fuzz::scratch_write("block", reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    fuzz::scratch_write("deeper", reinterpret_cast<const std::uint8_t*>(deeper.data()),
                        deeper.size());
    setenv("MDDXF_DATA_DIR1", fuzz::scratch_dir().c_str(), 1);
}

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

// The flat outlines, the flat tools, a silhouette and a section drawn from the records.
void tool_displays(motion_options& options, motion_geometry& geometry) {
    tool_shape shape{};
    for (std::int32_t k = 0; k < 10; ++k) shape.parameters[k] = geometry.at(GEOMETRY_TOOL_VALUES + k);
    shape.variant = options.at(45);
    const std::int32_t codes[5] = {options.at(41), options.at(42), options.at(43), options.at(44),
                                   options.at(45)};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double* points = geometry.point(GEOMETRY_POSITION);
    const double* centre = geometry.point(GEOMETRY_CIRCLE_CENTRE);
    const double* axis = geometry.point(GEOMETRY_CIRCLE_AXIS);
    const std::int32_t counter = 1;
    for (const std::int32_t variant : {0, 1}) {
        shape.variant = variant;
        linear_move_outline_trapezoid(identity, points, &counter, codes, &shape);
        linear_move_outline_filleted(identity, points, &counter, codes, &shape);
        circular_move_outline_trapezoid(identity, points, centre, axis, codes, &shape);
        circular_move_outline_filleted(identity, points, centre, axis, codes, &shape);
    }
    const double* values = &geometry.at(GEOMETRY_TOOL_VALUES);
    for (std::int32_t kind = 2; kind <= 5; ++kind)
        for (std::int32_t variant = 0; variant <= 2; ++variant) {
            const std::int32_t words[5] = {kind, codes[1], codes[2], codes[3], codes[4]};
            flat_tool_draw(words, values, points, identity, &variant);
        }
    const std::int32_t slot = 1;
    for (const std::int32_t kind : {2, 3, 7}) {
        double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        tool_silhouette_draw(points, geometry.point(GEOMETRY_TOOL_AXIS), values, frame, &slot,
                             &kind);
    }
    *section_state_get() = section_state{values[0], values[1], values[2], {0, 0, 0}};
    std::int32_t previous = 0, first = 1;
    double angle = 0.0;
    const double arc[5] = {values[3], values[4], values[5], values[6], values[7]};
    tool_arc_piece_section(arc, &first, &previous, &angle);
    tool_element_section(values, &previous, &first, &angle);
    segment_buffer_flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        setenv("MDDXF_WORDS0", MDDXF_SOURCE_DIR "/data/mwords0", 1);
        statement_files_write();
        motion_batch_budget_set(STATEMENT_BUDGET);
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
    FUZZ_CHECK(motion_interpreter_get()->file_count == 0 &&
                   statement_reader_get()->source_kind == SOURCE_STATEMENTS,
               "no statement file is left open");

    FUZZ_CHECK(hit == 0 || hit == 1, "the hit is 0 or 1: " + std::to_string(hit));
    if (hit == 1)
        FUZZ_CHECK(std::isfinite(first[0]) && std::isfinite(first[1]) && std::isfinite(first[2]),
                   "a hit's point is finite");
    const reader_error_list* errors = reader_errors_get();
    FUZZ_CHECK(errors->error_count >= 0 && errors->error_count <= errors->error_limit,
               "the error list keeps its limit");
    FUZZ_CHECK(options.at(OPTION_POSITION_KNOWN) >= 0, "moves are counted up");
    tool_displays(options, geometry);
    FUZZ_CHECK(display_matrix_depth() == 0, "the tool displays leave no placement pushed");
    FUZZ_CHECK(segment_buffer_get()->count >= 0 &&
                   segment_buffer_get()->count <= SEGMENT_BUFFER_VALUES,
               "the section buffer keeps its size");
    if (fuzz::notes_wanted()) {
        std::string note = "hit " + std::to_string(hit) + ", " +
                           std::to_string(errors->error_count) + " errors";
        if (hit == 1)
            for (const double v : first) note += " " + std::to_string(v);
        fuzz::note(note);
    }
    return 0;
}
