// The model builder's description reader: an input is written to a file, read back as the
// builder's command reads its description, and parsed. A refused description names a line of the
// text and a reason; a taken one gives entities whose numbers obey the
// rules the builder's makers rely on.
#include <algorithm>
#include <cmath>

#include "fuzz/fuzz_target.h"
#include "tools/model_builder.h"

std::vector<std::string> fuzz_seeds() {
    return fuzz::files_with_extension(std::string(MDDXF_SOURCE_DIR) + "/samples", ".model");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::file_bytes(fuzz::scratch_write("d.model", data, size));
    FUZZ_CHECK(text.size() == size, "the description reads back whole");
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<described_entity> entities;
    description_error error;
    if (!model_description_parse(text, &entities, &error)) {
        FUZZ_CHECK(error.line >= 1 && error.line <= lines, "a refusal names a line of the text");
        FUZZ_CHECK(!error.message.empty(), "a refusal gives its reason");
        return 0;
    }
    for (const described_entity& entity : entities) {
        for (double number : entity.numbers) FUZZ_CHECK(std::isfinite(number), "finite numbers");
        if (entity.class_code == BUILDER_CLASS_PLACEMENT) {
            // A placement is no drawn entity: no layer or colour, but a base name and a scale.
            FUZZ_CHECK(entity.numbers.size() == 5 && entity.numbers[4] > 0.0, "a positive scale");
            FUZZ_CHECK(entity.texts.size() == 1 && !entity.texts[0].empty() &&
                           entity.texts[0].find('/') == std::string::npos &&
                           entity.texts[0] != "..",
                       "a placed file by its base name");
            continue;
        }
        FUZZ_CHECK(entity.layer >= 1 && entity.layer <= 32767, "a layer from 1 to 32767");
        FUZZ_CHECK(entity.colour >= 1 && entity.colour <= 32767, "a colour from 1 to 32767");
        if (entity.class_code == BUILDER_CLASS_SPLINE)
            FUZZ_CHECK(entity.order >= 2 && entity.order <= 25 && entity.count >= entity.order,
                       "a spline's order and control points");
        if (entity.class_code == BUILDER_CLASS_PIECEWISE)
            FUZZ_CHECK(entity.count >= 2, "a piecewise curve has two vertices");
    }
    return 0;
}
