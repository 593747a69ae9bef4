// The file label reader: an input is written to a file, opened as a unit of the file layer and
// its label read part by part. Every read ends in 0 or a failure, leaves the unit where it stood
// and never gives a text longer than its 132-character field; the unit closes afterwards.
#include "fuzz/fuzz_target.h"
#include "runtime/filelabel.h"
#include "runtime/fileunit_testing.h"
#include "runtime/machfmt.h"

using namespace fileunit_testing;

std::vector<std::string> fuzz_seeds() {
    return {label_bytes(sample_label(false)) + pattern(40),
            label_bytes(sample_label(true)) + pattern(40)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::messages_quiet();
        layer_start();
        machine_formats_init();
        return true;
    }();
    (void)started;
    const std::int32_t unit = open_stream(fuzz::scratch_write("labelled", data, size), 1);
    FUZZ_CHECK(unit >= 0, "a file of any contents opens");
    for (std::int32_t parts : {FILE_LABEL_ALL_PARTS, FILE_LABEL_PART_TEXT2}) {
        file_info_record info{};
        info.text1 = name("kept");
        const std::int32_t status = file_label_transfer(unit, parts, 0, &info);
        FUZZ_CHECK(status <= 0, "the reader answers 0 or a failure");
        FUZZ_CHECK(info.text1.length >= 0 && info.text1.length <= 132, "text 1 fits its field");
        FUZZ_CHECK(info.text2.length >= 0 && info.text2.length <= 132, "text 2 fits its field");
        std::int32_t position = -1, told = -1;
        file_unit_tell(&unit, &position, &told);
        FUZZ_CHECK(position == 0, "the unit stays where it stood");
    }
    std::int32_t version[2] = {};
    std::int32_t status = 1;
    file_label_version(&unit, version, &status);
    FUZZ_CHECK(status <= 0, "the version answers 0 or a failure");
    FUZZ_CHECK(close_unit(unit) == 0, "the unit closes");
    return 0;
}
