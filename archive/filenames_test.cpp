// File names of model files: splitting, translation, expansion, joins and full names, the write
// and restore tests, the names of entities and models, and the open notice.
#include "archive/filenames.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "model/nodes/nodes.h"
#include "runtime/hooks.h"
#include "runtime/machfmt.h"
#include "testsupport/raised.h"

using testsupport::raised;

namespace {

// A text handed back by the code under test, freed when the holder goes.
struct Text {
    // Tests pass the address of this pointer as an output argument or set it from a returned text.
    // A Text must not be copied: two holders would free the same pointer.
    char* text = nullptr;
    ~Text() { mem_free(text); }
    std::optional<std::string> value() const {
        // A null pointer becomes an empty optional, so a missing text and an empty text compare as
        // different values.
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    }
};

// Shared by the whole test program and not cleared between tests. The open-notice test counts its
// entries from zero, so another test that subscribes notice_heard would have to clear it first.
std::vector<std::string> notices;
// The notice arrives as a C string; the vector keeps its own copy, so the record need not outlive
// the call.
void notice_heard(const void* record, void*) {
    notices.emplace_back(static_cast<const char*>(record));
}

// GoogleTest builds a new fixture object for each test, so the temporary directory and the root
// class are made anew each time.
class FileNames : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::model_files_test_start();
        root_class = archive_testing::test_class("names_root", 1);
    }
    // Makes a model count as loaded: a new object of the root class gets a container of that name.
    // The helper writes no file itself, so the write test can tell a name held by a loaded model
    // from a file on the disk.
    std::uint32_t loaded(const std::string& name) {
        return container_create(name.c_str(), object_create(root_class));
    }
    testsupport::TempDir dir{"fn."};
    class_id root_class = CLASS_NONE;
};

// Ignores the name and hands over fixed texts that no split of the input could give, so the test
// sees whose parts were used. They come from mem_strdup because the receiver frees them with
// mem_free.
host_answer split_slot(const char*, char** first_out, char** second_out) {
    *first_out = mem_strdup("host dir");
    *second_out = mem_strdup("host base");
    return HOST_HANDLED;
}
// Puts the code in front of the name, so the expected text shows both what the caller asked for
// and which name it passed: code 5 with "dir/a.mdl" gives "5:dir/a.mdl".
host_answer translate_slot(std::int32_t code, const char* name, char** text_out) {
    *text_out = mem_strdup((std::to_string(code) + ":" + name).c_str());
    return HOST_HANDLED;
}
// Gives the same full name for whatever is asked. A comparison that went through this slot would
// therefore find any two names equal, which the comparison test relies on.
host_answer full_slot(const char*, std::int32_t, char** text_out) {
    *text_out = mem_strdup("/host/full");
    return HOST_HANDLED;
}

TEST_F(FileNames, Splitting) {
    struct Row {
        const char* name;
        std::string directory;
        std::string base;
    };
    // The edge cases are a plain name, whose directory is an empty text and not null; a file in
    // the root, which keeps "/" as its directory; and a trailing slash, which is dropped before
    // the split, so "/a/b/" gives "/a" and "b".
    const Row rows[] = {{"dir/sub/part.mdl", "dir/sub", "part.mdl"},
                        {"part.mdl", "", "part.mdl"},
                        {"/part", "/", "part"},
                        {"/a/b/", "/a", "b"}};
    for (const Row& row : rows) {
        Text directory, base;
        // Starts at -1 so that the expected 0 proves the call wrote the status.
        std::int32_t status = -1;
        file_name_split(row.name, &directory.text, &base.text, &status);
        EXPECT_EQ(status, 0) << row.name;
        EXPECT_EQ(directory.value(), row.directory) << row.name;
        EXPECT_EQ(base.value(), row.base) << row.name;
    }
    // Without outputs the split still runs and reports a failure: a name longer than the file
    // layer holds is refused.
    const std::string refused = "dir/" + std::string(FILE_PATH_MAX, 'c') + "/x";
    std::int32_t status = 0;
    // The failure status is negative, so subtracting it from the base adds its size: 640000 -
    // (-172) is 640172.
    EXPECT_EQ(raised([&] { file_name_split(refused.c_str(), nullptr, nullptr, &status); }),
              FILE_STATUS_BASE - FILE_NAME_TOO_LONG);
    // Translation type 1 of that name: null, without a report.
    Text none;
    // A result of 0 from raised means that nothing was reported.
    EXPECT_EQ(raised([&] { none.text = file_name_translate(1, refused.c_str()); }), 0);
    EXPECT_EQ(none.text, nullptr);
    // The host's parts replace the built-in ones; those not asked for are released.
    host_callback_register(11, split_slot, "name_split");
    Text base;
    file_name_split("a/b", nullptr, &base.text, &status);
    EXPECT_EQ(base.value(), "host base");
}

TEST_F(FileNames, TranslationAndExpansion) {
    setenv("MDDXF_TEST_MODELS", "/models", 1);
    setenv("HOME", "/home/user", 1);
    struct Row {
        const char* what;
        std::function<char*()> call;
        std::optional<std::string> text;
        message_code code;
    };
    // The type 2 row fixes the order of the steps: the split comes first and leaves
    // "$MDDXF_TEST_MODELS", which expands to "/models" with its slash. Expanding first would give
    // "dir//models" and the base name "models".
    const std::vector<Row> rows = {
        {"type 0: a copy", [] { return file_name_translate(0, "dir/a.mdl"); }, "dir/a.mdl", 0},
        {"type 1: the base name", [] { return file_name_translate(1, "dir/a.mdl"); }, "a.mdl", 0},
        {"type 2: the expanded base name",
         [] { return file_name_translate(2, "dir/$MDDXF_TEST_MODELS"); }, "/models", 0},
        {"no marker: a copy", [] { return file_name_expand("dir/a.mdl"); }, "dir/a.mdl", 0},
        {"a variable", [] { return file_name_expand("${MDDXF_TEST_MODELS}/a"); }, "/models/a", 0},
        {"the home directory", [] { return file_name_expand("~/a"); }, "/home/user/a", 0},
        {"a brace never closed", [] { return file_name_expand("${MDDXF_TEST_MODELS"); },
         std::nullopt, FILE_STATUS_BASE - FILE_NAME_REFUSED},
        {"an expansion over the system's limit",
         [] {
             // Set inside the row's call, just before the expansion needs it; the value is one
             // character over FILE_PATH_MAX.
             setenv("MDDXF_TEST_LONG", std::string(FILE_PATH_MAX + 1, 'l').c_str(), 1);
             return file_name_expand("$MDDXF_TEST_LONG");
         },
         std::nullopt, FILE_STATUS_BASE - FILE_NAME_TOO_LONG},
        {"the plain expansion without a table", [] { return file_name_expand_plain("a/b"); }, "a/b",
         0},
        {"the base name expanded", [] { return file_name_base_expanded("x/$MDDXF_TEST_MODELS"); },
         "/models", 0},
    };
    for (const Row& row : rows) {
        Text text;
        EXPECT_EQ(raised([&] { text.text = row.call(); }), row.code) << row.what;
        // A call that raised returned no text, so the text is compared only for rows that expect
        // success.
        if (row.code == 0) {
            EXPECT_EQ(text.value(), row.text) << row.what;
        }
    }
    // The host's translation (code 5).
    host_callback_register(20, translate_slot, "name_translate");
    // The built-in type 1 would give "a.mdl". The whole name after the code shows that the host
    // got it before any split and that its answer was taken as it was.
    Text translated(file_name_translate(1, "dir/a.mdl"));
    EXPECT_EQ(translated.value(), "5:dir/a.mdl");
}

TEST_F(FileNames, JoinsAndFullNames) {
    Text joined;
    // 11 characters of directory, the added slash and 8 characters of name make 20.
    EXPECT_EQ(file_name_join("/models/sub", "part.mdl", &joined.text), 20);
    EXPECT_EQ(joined.value(), "/models/sub/part.mdl");
    // The full name is also simplified: "a/.." cancels out, although the test makes no directory
    // "a".
    Text full(file_name_full_of("a/../b.mdl"));
    counted_string here{};
    directory_get(&here);
    EXPECT_EQ(full.value(), std::string(counted_view(here)) + "/b.mdl");
    // The directory of plain names can be changed; an empty name changes nothing.
    counted_string other{};
    counted_set(other, dir.path());
    directory_set(&other);
    counted_string empty{};
    directory_set(&empty);
    Text moved(file_name_full_of("b.mdl"));
    EXPECT_EQ(moved.value(), dir.path() + "/b.mdl");
    host_callback_register(23, full_slot, "name_full");
    Text hosted(file_name_full_of("b.mdl"));
    EXPECT_EQ(hosted.value(), "/host/full");
}

TEST_F(FileNames, ValidNamesAndComparisons) {
    EXPECT_EQ(file_name_valid(""), FILE_NAME_REFUSED);
    EXPECT_EQ(file_name_valid("a\\"), FILE_NAME_REFUSED);
    EXPECT_EQ(file_name_valid("a\\b"), 0);
    EXPECT_EQ(text_compare("a", "b"), -1);
    EXPECT_EQ(text_compare("b", "a"), 1);
    // As unsigned bytes 0xE9 is 233 and "z" is 122, so the answer is 1; as signed characters 0xE9
    // would be -23 and the answer -1.
    EXPECT_EQ(text_compare("\xe9", "z"), 1) << "unsigned characters";
    EXPECT_EQ(text_compare("same", "same"), 0);
    EXPECT_EQ(file_names_same_file("/x/a/../b.mdl", "/x/b.mdl"), 1);
    // Regression: the full names were compared only over the first one's length, so a name was
    // the same file as any longer name that began with it.
    EXPECT_EQ(file_names_same_file("/x/ab", "/x/abc"), 0);
    EXPECT_EQ(file_names_same_file("/x/abc", "/x/ab"), 0);
    host_callback_register(23, full_slot, "name_full");
    // full_slot would make both full names "/host/full", so the answer 0 proves that the given
    // texts were compared.
    EXPECT_EQ(file_names_same_file("/x/a/../b", "/x/b"), 0) << "plain texts while the host answers";
    EXPECT_EQ(file_names_same_file("/x/b", "/x/b"), 1);
}

TEST_F(FileNames, MayAModelBeWrittenOrRestored) {
    const std::string existing = dir.file("there.mdl");
    testsupport::write_file(existing, "x");
    const std::string fresh = dir.file("fresh.mdl");
    const std::string held = dir.file("held.mdl");
    loaded(held);
    // Nothing is written at this path: only its base name, shared with the loaded model, can make
    // the tests below refuse it.
    const std::string other_dir = dir.path() + "/sub/held.mdl";
    struct Row {
        const char* what;
        std::string name;
        std::int32_t result;
    };
    const Row rows[] = {{"an existing file", existing, -4},
                        {"a new file", fresh, 0},
                        {"the name of a loaded model", held, -4},
                        {"a file of a loaded model's base name", other_dir, -4},
                        {"a name ending in a backslash", dir.file("x\\"), -5}};
    for (const Row& row : rows) {
        Text full;
        EXPECT_EQ(file_name_check_write(row.name.c_str(), &full.text), row.result) << row.what;
        // The names are already full, so the output equals the input, also in the rows that are
        // refused.
        EXPECT_EQ(full.value(), row.name) << row.what;
    }
    EXPECT_EQ(archive_name_usable(fresh.c_str()), 1);
    // The same name was refused for writing above. Restoring differs: the model's own file may be
    // used again, while another file with its base name may not.
    EXPECT_EQ(archive_name_usable(held.c_str()), 1) << "the loaded model itself";
    EXPECT_EQ(archive_name_usable(other_dir.c_str()), 0) << "another file of the same base name";
    EXPECT_EQ(model_name_free(fresh.c_str()), 1);
    EXPECT_EQ(model_name_free(other_dir.c_str()), 0);
    Text by_base(model_name_by_base("held.mdl"));
    EXPECT_EQ(by_base.value(), held);
    EXPECT_EQ(model_name_by_base("nothing.mdl"), nullptr);
}

TEST_F(FileNames, NamesOfEntities) {
    handle_tables_init();
    name_object* name = name_object_create(0, "first second");
    entity_handles_connect(name);
    persistent_object* object = object_create(root_class);
    const std::uint32_t tag = object_to_handle(object);
    // Tag 0 stands for no entity, as the last check of this test uses it, so the name checks need
    // another value.
    ASSERT_NE(tag, 0u);
    Text first(entity_file_name(tag));
    EXPECT_EQ(first.value(), "first");
    // Until now the result was the name object's text cut at the blank. With a model loaded under
    // "first" that text names a model, and the answer must stay the same.
    loaded("first");
    Text model(entity_file_name(tag));
    EXPECT_EQ(model.value(), "first");
    Text translated(entity_file_name_translated(1, tag));
    EXPECT_EQ(translated.value(), "first");
    EXPECT_EQ(raised([] { entity_file_name(0); }), GENERIC_ERROR_CODE);
}

// The model of a model node is its own container; any other entity is refused.
TEST_F(FileNames, ModelNamesOfModelNodes) {
    handle_tables_init();
    entity_handles_connect(name_object_create(0, "handles"));
    persistent_object* root = object_create(root_class);
    container_create("models/sub/part.mdl", root);
    persistent_object* node = object_create(model_node_class());
    object_owner_set(node, root);
    // Has the same owner as the model node, so the refusal below depends on what the entity is and
    // not on the container it lies in.
    persistent_object* plain = object_create(root_class);
    object_owner_set(plain, root);
    Text directory, base;
    EXPECT_EQ(entity_model_names(object_to_handle(node), &directory.text, &base.text), 1);
    EXPECT_EQ(directory.value(), "models/sub");
    EXPECT_EQ(base.value(), "part.mdl");
    Text only_base(entity_model_base_name(object_to_handle(node)));
    EXPECT_EQ(only_base.value(), "part.mdl");
    EXPECT_EQ(raised([&] { entity_model_names(object_to_handle(plain), nullptr, nullptr); }),
              ARCHIVE_ENTITY_NOT_MODEL);
}

TEST_F(FileNames, OpenNotice) {
    event_channel* channel = event_channel_by_name(MODEL_FILE_NOTICE_CHANNEL);
    // The channel may exist already; it is created only when the lookup finds none.
    if (channel == nullptr) channel = event_channel_create(MODEL_FILE_NOTICE_CHANNEL);
    event_channel_subscribe(channel, notice_heard, nullptr);
    const std::string path = dir.file("n.mda");
    testsupport::write_file(path, archive_testing::TestArchive{}.bytes());
    file_record* file = open_binary_file(path.c_str(), 0);
    archive_open_notify(&file);
    // An assertion that stops the test, since the next line indexes the vector.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Opened n.mda in " + dir.path());
    host_callback_register(20, translate_slot, "name_translate");
    archive_open_notify(&file);
    ASSERT_EQ(notices.size(), 2u);
    // The host translates the full path with code 2, and its answer stands in place of the base
    // name, the word "in" and the directory.
    EXPECT_EQ(notices[1], "Opened 2:" + path);
    secondary_mode_word_set(2);
    archive_open_notify(&file);
    EXPECT_EQ(notices.size(), 2u) << "nothing in secondary mode 2";
    close_binary_file_normal(file);
}

}  // namespace
