// The defaults file and parameter-file readers on damaged input: variants of valid files (the
// generated defaults file, a small file with an item of every kind and a catalogue, the
// settings of the generated tree) are read from heap blocks of their exact size. Every read
// returns; a refused defaults file leaves the tree and the catalogue in use as they were.
#include "export/params/defaults_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "testsupport/mutation.h"

using testsupport::Bytes;

namespace {

Bytes file_bytes(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (!file) return bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(file);
    return bytes;
}

Bytes to_bytes(const fixture::Bytes& bytes) {
    return Bytes(bytes.data.begin(), bytes.data.end());
}

std::int32_t read_exact(const Bytes& bytes) {
    const auto copy = testsupport::exact_copy(bytes);
    return defaults_file_read_bytes(copy.get(), bytes.size(), "variant");
}

// Reads variants of the base; every read answers 0 or 1, and a refusal keeps what was in use.
// A tree that was taken is walked for its settings, as a run does with it.
void variants_read(const Bytes& base, std::uint32_t seed, int count) {
    ASSERT_EQ(read_exact(base), 0) << "the base file reads";
    testsupport::Mutator mutator(seed);
    for (int i = 0; i < count; ++i) {
        const param_table* tree = param_root_table();
        const message_catalogue catalogue = message_catalogue_get();
        const Bytes variant = mutator.next(base);
        const std::int32_t result = read_exact(variant);
        ASSERT_TRUE(result == 0 || result == 1) << "variant " << i << ": " << result;
        if (result == 1) {
            ASSERT_EQ(param_root_table(), tree) << "variant " << i;
            ASSERT_EQ(message_catalogue_get(), catalogue) << "variant " << i;
            continue;
        }
        if (!param_root_table()) continue;
        setting_pair_list settings = nullptr;
        settings_from_table(&settings, param_root_table());
        setting_pair_list_free(&settings);
    }
}

TEST(DefaultsFileDamaged, SmallFileOfEveryKind) {
    ui_windows_create();
    variants_read(to_bytes(fixture::every_kind_file()), 20240611u, 4000);
}

TEST(DefaultsFileDamaged, GeneratedFile) {
    ui_windows_create();
    variants_read(file_bytes(fixture::generated_defaults_file()), 7u, 600);
}

// Settings texts: every variant parses into pairs with a name, and applying them to the
// generated tree parses each value against its item's rules.
TEST(ParameterFileDamaged, SettingsParseAndApply) {
    ui_windows_create();
    ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
    const std::string text = fixture::settings_text(param_root_table()) + "title_length = 12\r\n";
    const Bytes base = testsupport::bytes_of(text);
    testsupport::Mutator mutator(99u, {"=", "\n", "\r\n", " ", std::string(1, '\0'), "-1",
                                       "99999999999", "1e400", "nan", "*", ",", "%s%n"});
    output_route_observer_set([](std::int32_t, const char*) {});  // the refusals' lines
    for (int i = 0; i < 3000; ++i) {
        const Bytes variant = mutator.next(base);
        const auto copy = testsupport::exact_copy(variant);
        setting_pair_list settings = nullptr;
        param_text_parse(&settings, reinterpret_cast<const char*>(copy.get()), variant.size());
        for (setting_pair** at = settings; at && *at; ++at) {
            ASSERT_NE((*at)->name[0], '\0') << "variant " << i;
            ASSERT_EQ(std::string((*at)->value).find('\n'), std::string::npos) << "variant " << i;
        }
        if (settings) (void)settings_apply(&settings, param_root_table());
        setting_pair_list_free(&settings);
    }
    output_route_observer_set(nullptr);
}

}  // namespace
