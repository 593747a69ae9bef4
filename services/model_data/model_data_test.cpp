// The program's model-data service over model archives made by the model builder: a model opens
// whole, its walk and readers answer what the entity database holds, a close leaves nothing of it,
// and an archive damaged in any of its sections is refused with the restore's code while the
// session stays as it was.
#include "services/model_data/model_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "kernel_if/kernel_if.h"
#include "runtime/msgcode.h"
#include "services/model_data/model_data_test_support.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_modelfile.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "tools/model_builder.h"

namespace {

// Two lines, an arc (with its frame) and a point, each on a layer of its own; the first line and
// the point are named.
constexpr const char* BRACKET =
    "line  1 1  0 0 0  10 0 0  name=base\n"
    "line  2 1  10 0 0  10 5 0\n"
    "arc   3 4  5 5 0  5  0 180\n"
    "point 5 6  5 5 0  name=centre-point\n";

// The entities of the model by class, as the accessor layer walks them.
std::vector<entity_tag> entities_of(std::uint32_t model) {
    std::vector<entity_tag> tags;
    for (std::int32_t class_code : {2, 3, 5, 55})
        for (const entity_tag tag : model_data_test::entities_of_class(model, class_code))
            tags.push_back(tag);
    std::sort(tags.begin(), tags.end());
    return tags;
}

std::vector<entity_tag> walk(std::int32_t iteration) {
    std::vector<entity_tag> objects;
    for (entity_tag object = model_object_next(iteration, nullptr); object != 0;
         object = model_object_next(iteration, &object))
        objects.push_back(object);
    return objects;
}

class ArchiveModels : public testing::Test {
protected:
    void SetUp() override { model_data_start(); }
    void TearDown() override { input_model_close(); }

    // The archive of a description, written by the builder; the built model is unloaded again.
    std::string build(const char* name, const char* description) {
        std::vector<described_entity> entities;
        description_error error;
        EXPECT_TRUE(model_description_parse(description, &entities, &error)) << error.message;
        const std::string path = dir.file(name);
        std::uint32_t built = 0;
        EXPECT_EQ(model_build(entities, path, &built), 0);
        model_unload(built);
        return path;
    }

    testsupport::TempDir dir{"md."};
};

TEST_F(ArchiveModels, AModelOpensWholeAndItsWalkGivesEveryEntityOnce) {
    const std::string path = build("bracket.mdl", BRACKET);
    const std::int32_t files = model_file_count();
    EXPECT_EQ(input_model_probe(path.c_str()), MODEL_PROBE_REFERENCED);  // not restored yet

    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.codes[0], ARCHIVE_PARTLY_LOADED);
    model_status_list_release(&list);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(model_current(), handle);
    EXPECT_EQ(model_handle_by_name(path.c_str()), handle);
    char name[MODEL_NAME_LENGTH + 1];
    model_name(handle, name);
    EXPECT_EQ(std::string(name), path);
    const std::int32_t usable = input_model_probe(path.c_str());
    EXPECT_NE(usable, MODEL_PROBE_UNUSABLE);
    EXPECT_NE(usable, MODEL_PROBE_REFERENCED);

    // Every entity once, each one to convert, its class and subclass those of the accessors; a
    // second walk repeats the order.
    const std::vector<entity_tag> objects = walk(model_current());
    std::vector<entity_tag> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted, entities_of(static_cast<std::uint32_t>(handle)));
    EXPECT_EQ(objects.size(), 5u);
    EXPECT_EQ(walk(model_current()), objects);
    std::vector<std::pair<std::int32_t, std::int32_t>> layers;
    std::vector<std::pair<std::int32_t, std::string>> names;
    for (entity_tag object : objects) {
        EXPECT_EQ(model_entity_kind_code(&object), MODEL_KIND_ENTITY);
        EXPECT_EQ(model_entity_class(&object), entity_class_code(&object));
        EXPECT_EQ(model_entity_subclass(&object), entity_subtype_code(&object));
        layers.emplace_back(model_entity_class(&object), model_entity_layer(&object));
        char text[MODEL_NAME_LENGTH];
        std::int32_t length = -1;
        model_entity_name_get(&object, text, &length);
        if (length > 0)
            names.emplace_back(model_entity_class(&object),
                               std::string(text, static_cast<std::size_t>(length)));
    }
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {2, 5}, {3, 1}, {3, 2}, {5, 3}, {55, 0}}));
    // The names the model was built with reach the walk through the restore.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::pair<std::int32_t, std::string>>{{2, "centre-point"},
                                                                        {3, "base"}}));
    // The open options are kept as they were set.
    const model_open_options options = {1, 2, 3, 4, 5};
    ASSERT_EQ(model_open_options_set(&options), 0);
    model_open_options kept;
    ASSERT_EQ(model_open_options_get(&kept), 0);
    EXPECT_EQ(std::vector<std::int32_t>(
                  {kept.search_mode, kept.option_a, kept.option_b, kept.option_c, kept.option_d}),
              std::vector<std::int32_t>({1, 2, 3, 4, 5}));
    EXPECT_EQ(model_property_kind(3), 1);
    EXPECT_EQ(model_property_kind(55), 0);
    entity_tag group = 0;
    model_entity_next(&group, MODEL_KIND_GROUP);
    EXPECT_EQ(group, 0u);

    std::vector<std::int32_t> first_classes;
    for (entity_tag object : objects) first_classes.push_back(entity_class_code(&object));

    // The close leaves no model: nothing current, the file's container gone, and the file opens
    // again into a model of the same entities in the same order of classes.
    input_model_close();
    EXPECT_EQ(model_current(), 0);
    EXPECT_FALSE(container_exists_by_name(path.c_str()));
    EXPECT_EQ(model_file_count(), files);
    EXPECT_EQ(walk(handle), std::vector<entity_tag>{});
    ASSERT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    std::vector<std::int32_t> classes;
    for (entity_tag object : walk(model_current())) classes.push_back(entity_class_code(&object));
    EXPECT_EQ(classes, first_classes);
}

TEST_F(ArchiveModels, ADamagedArchiveIsRefusedWithItsCodeAndLeavesTheSessionAsItWas) {
    const std::string good = build("good.mdl", BRACKET);
    const std::string path = dir.file("body.mdl");
    model_data_test::save_with_kernel_body(good, path);
    const std::string bytes = testsupport::read_file(path);
    // Where each section's data begins (behind its marker).
    std::vector<std::uint32_t> at(8, 0);
    for (const archive_testing::Entry& entry : archive_testing::directory_of(path))
        if (entry.kind < at.size()) at[entry.kind] = entry.position;
    ASSERT_NE(at[SECTION_ENTITIES], 0u);
    ASSERT_NE(at[SECTION_KERNEL], 0u);
    const std::uint32_t directory = ARCHIVE_HEADER_BYTES + 4;

    // The file layer's refusals come as FILE_STATUS_BASE minus the layer's status.
    struct Damage {
        const char* what;
        std::string bytes;
        std::int32_t code;
    };
    const Damage damages[] = {
        {"an empty file", "", FILE_STATUS_BASE + 38},
        {"the header cut short", bytes.substr(0, 100), FILE_STATUS_BASE + 23},
        {"the header's tag", model_data_test::damaged(bytes, ARCHIVE_AT_TAG, 6, 'X'),
         FILE_STATUS_BASE + 38},
        {"the directory",
         model_data_test::damaged(bytes, directory, at[SECTION_ENTITIES] - directory - 4, '\xFF'),
         ARCHIVE_DAMAGED},
        {"the entity section",
         model_data_test::damaged(bytes, at[SECTION_ENTITIES] + 8, 64, '\xA5'),
         STORE_STREAM_VERSION},
        {"the kernel section", model_data_test::damaged(bytes, at[SECTION_KERNEL] + 12, 32, '\x5A'),
         KERNEL_ERROR_FACILITY + 1067},
        {"the file cut in its entity section", bytes.substr(0, at[SECTION_ENTITIES] + 100),
         ARCHIVE_DAMAGED},
        {"the stored records' section",
         model_data_test::damaged(bytes, at[SECTION_RECORDS], 12, '\x7F'), STORE_STREAM_IO},
    };
    const std::int32_t files = model_file_count();
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const std::string broken = dir.file("broken.mdl");
        testsupport::write_file(broken, damage.bytes);
        std::int32_t handle = -1;
        model_status_list list;
        const std::int32_t status = input_model_open(broken.c_str(), &handle, &list);
        EXPECT_EQ(status, damage.code);
        // The report says what is wrong, not only the code's number.
        char text[CODE_TEXT_SIZE];
        EXPECT_EQ(error_code_text(status, text), 0) << text;
        EXPECT_EQ(handle, 0);
        ASSERT_GE(list.count, 1);
        EXPECT_EQ(list.codes[0], status);
        EXPECT_NE(list.codes[0], ARCHIVE_PARTLY_LOADED);
        EXPECT_NE(std::string(list.texts[0]).find("broken.mdl"), std::string::npos)
            << list.texts[0];
        model_status_list_release(&list);
        EXPECT_EQ(model_current(), 0);
        EXPECT_FALSE(container_exists_by_name(broken.c_str()));
        EXPECT_EQ(model_file_count(), files);
        input_model_close();
    }

    // A missing file, and then the good archive still opens.
    std::int32_t handle = -1;
    model_status_list list;
    EXPECT_NE(input_model_open(dir.file("missing.mdl").c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    EXPECT_EQ(input_model_probe(dir.file("missing.mdl").c_str()), MODEL_PROBE_UNUSABLE);
    ASSERT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    EXPECT_EQ(walk(model_current()).size(), 9u);
}

}  // namespace

// A group's members come from its grouped-entities references, in row order; a row that names
// nothing is passed over, and the walk ends with 0.
TEST_F(ArchiveModels, AGroupGivesTheEntitiesItsReferencesName) {
    const std::string path = build("grouped.mdl", BRACKET);
    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
    model_status_list_release(&list);
    const std::vector<entity_tag> lines =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 3);
    const std::vector<entity_tag> points =
        model_data_test::entities_of_class(static_cast<std::uint32_t>(handle), 2);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(points.size(), 1u);
    persistent_object* container = container_object_of_id(static_cast<std::uint32_t>(handle));
    const entity_tag group =
        entity_record_tag(container_new_entity(container, MODEL_KIND_GROUP, 0));
    const std::int32_t name_length = 7;
    entity_name_set_ref(&group, "bracket", &name_length);
    const attribute_key key = attribute_key_table[KEY_SLOT_GROUPED];
    const attribute_key inverse = attribute_key_inverse(key);
    const entity_tag rows[4] = {lines[1], 0, points[0], lines[0]};
    const std::int32_t n = 4;
    std::int32_t first = 0;
    attr_append_refs(&group, &key, &inverse, &n, rows, &first);

    entity_tag walked = 0;
    model_entity_next(&walked, MODEL_KIND_GROUP);
    ASSERT_EQ(walked, group);
    char name[MODEL_NAME_LENGTH];
    std::int32_t length = 0;
    model_entity_name_get(&walked, name, &length);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)), "bracket");
    std::vector<entity_tag> members;
    group_member_state state{walked, 0};
    entity_tag member = 0;
    for (group_member_next(&state, 0, &member); member != 0; group_member_next(&state, 0, &member))
        members.push_back(member);
    EXPECT_EQ(members, (std::vector<entity_tag>{lines[1], points[0], lines[0]}));
    group_member_next(&state, 0, &member);  // past the end it stays at the end
    EXPECT_EQ(member, 0u);
}

// Closing a model releases its kernel bodies: after the close neither the model's kernel data nor
// its body names a kernel object, and the model opened again has kernel data of its own.
TEST_F(ArchiveModels, ClosingAModelReleasesItsKernelBodies) {
    const std::string good = build("plain.mdl", BRACKET);
    const std::string path = dir.file("body.mdl");
    model_data_test::save_with_kernel_body(good, path);

    struct Held {
        kernel_tag data = 0;
        kernel_tag body = 0;
    };
    const auto open_held = [&] {
        std::int32_t handle = 0;
        model_status_list list;
        EXPECT_EQ(input_model_open(path.c_str(), &handle, &list), 0);
        model_status_list_release(&list);
        Held held;
        std::int32_t cursor = -1, count = 0, error = -1;
        held.data = kernel_data_for_save(static_cast<std::uint32_t>(handle), &cursor);
        kernel_entry_025(&held.data, &count, &error);
        EXPECT_EQ(error, KERNEL_OK);
        EXPECT_EQ(count, 1);
        const std::int32_t one = 1;
        kernel_entry_125(&held.data, &one, &one, &held.body, &error);
        EXPECT_EQ(error, KERNEL_OK);
        return held;
    };
    const auto gone = [](kernel_tag tag) {
        std::int32_t count = 0, error = KERNEL_OK;
        kernel_entry_025(&tag, &count, &error);
        return error == KERNEL_BAD_TAG;
    };
    const Held first = open_held();
    input_model_close();
    EXPECT_TRUE(gone(first.data));
    std::int32_t error = KERNEL_OK;
    kernel_delete_a(&first.body, &error);
    EXPECT_EQ(error, KERNEL_BAD_TAG);

    const Held second = open_held();
    EXPECT_NE(second.body, first.body);
    input_model_close();
    EXPECT_TRUE(gone(second.data));
}

// The store's live objects by class, each named, with the classes of none left out.
static std::map<std::string, std::int32_t> live_by_class() {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()), 0);
    store_class_counts(counts.data(), nullptr, nullptr);
    std::map<std::string, std::int32_t> named;
    for (std::size_t cls = 1; cls < counts.size(); ++cls)
        if (counts[cls] != 0) named[class_name(static_cast<class_id>(cls))] = counts[cls];
    return named;
}

// A batch opens and closes one model after another: closing a model releases every object its
// opening, walk and readers made, so that a long batch holds as much at its end as after its
// first input. The first round may leave what the session keeps for good (classes, the first
// interned texts); every later round leaves the store as the one before it did. Found by a
// 5,000-input batch whose store kept about a dozen objects of every input.
TEST_F(ArchiveModels, ClosingAModelLeavesTheStoreAsItFoundIt) {
    const std::string plain = build("plain.mdl", BRACKET);
    const std::string body = dir.file("body.mdl");
    model_data_test::save_with_kernel_body(plain, body);
    for (const std::string& path : {plain, body}) {
        std::map<std::string, std::int32_t> after_first;
        for (int round = 0; round < 4; ++round) {
            std::int32_t handle = 0;
            model_status_list list;
            ASSERT_EQ(input_model_open(path.c_str(), &handle, &list), 0) << path;
            model_status_list_release(&list);
            for (entity_tag object : walk(model_current())) {
                model_display display;
                model_entity_display_get(&object, &display);
                char text[MODEL_NAME_LENGTH];
                std::int32_t length = 0;
                model_entity_name_get(&object, text, &length);
            }
            input_model_close();
            if (round == 1) after_first = live_by_class();
            if (round > 1) {
                EXPECT_EQ(live_by_class(), after_first) << path << ", round " << round;
            }
        }
    }
}

namespace {

// Each status of the facility names one condition: its own number and its own text. The readers
// of groups, surfaces and items once answered with the number of the bad-closure report and the
// class check with that of a missing table, so a caller printing the status told the wrong story.
TEST(ModelDataStatuses, EveryStatusHasItsOwnNumberAndText) {
    model_data_start();
    std::int32_t handle = 0;
    model_status_list list;
    ASSERT_EQ(input_model_open(nullptr, &handle, &list), MODEL_DATA_NOT_OPENED);  // registers them
    const struct {
        std::int32_t code;
        const char* words;  // part of its text
    } statuses[] = {
        {MODEL_DATA_NOT_OPENED, "could not be opened"},
        {MODEL_DATA_ABANDONED, "abandoned"},
        {MODEL_DATA_NO_TABLE, "no such table"},
        {MODEL_SPLINE_UNUSABLE, "spline"},
        {MODEL_DATA_BAD_CLOSURE, "closure code"},
        {VIEW_NO_SECOND_POINT, "one of its two points"},
        {MODEL_TOPOLOGY_NONE, "no topology"},
        {MODEL_GEOMETRY_WRONG_CLASS, "not of the class"},
        {MODEL_GROUP_NO_DATA, "rows asked for"},
        {MODEL_SURFACE_NONE, "no surface"},
        {MODEL_ITEM_MISSING, "no item"},
    };
    std::vector<std::int32_t> codes;
    for (const auto& status : statuses) {
        const char* text = message_text_for_code(status.code);
        ASSERT_NE(text, nullptr) << status.code;
        EXPECT_NE(std::string(text).find(status.words), std::string::npos) << status.code;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), status.code), 0) << status.code;
        codes.push_back(status.code);
    }
}

}  // namespace
