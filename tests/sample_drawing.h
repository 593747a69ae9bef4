// The demonstration samples as the drawing end-to-end tests see them: a sample's archive copied
// into a scratch folder, converted there by the built program with the demonstration parameters,
// and the drawing read back through the independent reader.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "tests/dxf_listing.h"
#include "tests/program_run.h"

namespace sample_drawing {

// The sample STEM (samples/STEM.mdl) converted in DIR: the program's run in *run, the reader's
// audit status in *audit (-1 when nothing was read) and the entities it lists (none when the
// conversion failed).
inline std::vector<dxf_listing::Listed> converted(const std::string& stem,
                                                  testsupport::TempDir& dir, program_output* run,
                                                  int* audit) {
    namespace fs = std::filesystem;
    const fs::path model = dir.file(stem + ".mdl");
    fs::copy_file(fs::path(MDDXF_BINARY_DIR) / "samples" / (stem + ".mdl"), model);
    *run = program_run(
        {{"M=convert", "D=" + (fs::path(MDDXF_SOURCE_DIR) / "samples" / "demo.par").string(),
          model.string()},
         dir.file(""),
         {{"MDDXF_HOME", (fs::path(MDDXF_BINARY_DIR) / "home").string()}}});
    *audit = -1;
    if (run->status != 0) return {};
    return dxf_listing::read_back(dir.file(stem + ".dxf"), audit);
}

}  // namespace sample_drawing
