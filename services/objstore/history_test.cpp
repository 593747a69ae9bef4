// Histories of stored objects: the records a save adds, their order, their road through an
// object stream with the container, and a failed save that takes its records back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/objstore/objstore.h"
#include "services/objstore/objstore_history.h"
#include "services/objstore/store_test_support.h"

namespace {

persistent_object* model_root(const char* name, std::uint32_t* container_out) {
    store_init_once();
    static class_id cls = CLASS_NONE;
    if (cls == CLASS_NONE) cls = class_define("history_test_root", CLASS_NONE, 1);
    persistent_object* root = object_create(cls);
    *container_out = container_create(name, root);
    return root;
}

struct Seen {
    std::vector<std::int32_t> versions;
    std::vector<std::string> names;
};

std::int32_t remember(const history_entry& entry, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->versions.push_back(entry.version);
    seen->names.push_back(entry.text_a);
    return 0;
}

Seen seen_of(persistent_object* subject) {
    Seen seen;
    history_for_each(subject, remember, &seen);
    return seen;
}

TEST(StoreHistory, EachSaveNumbersTheNextVersionAndChangesCountOneMore) {
    std::uint32_t id = 0;
    persistent_object* root = model_root("numbered", &id);
    EXPECT_EQ(history_subject(root), root);  // a root without an owner speaks for itself
    EXPECT_EQ(history_current_value(root), 0);
    history_clock_fix(1000);
    EXPECT_EQ(history_save_note(id), 1);
    container_modified_clear(id);
    EXPECT_EQ(history_current_value(root), 1);
    container_mark_modified(id);
    EXPECT_EQ(history_current_value(root), 2);  // changes not saved yet
    EXPECT_EQ(history_save_note(id), 2);
    const Seen seen = seen_of(root);
    EXPECT_EQ(seen.versions, (std::vector<std::int32_t>{2, 1}));  // newest first
    EXPECT_EQ(seen.names, (std::vector<std::string>{"numbered", "numbered"}));
}

TEST(StoreHistory, TheHistoryTravelsWithItsContainerThroughAStream) {
    std::uint32_t id = 0;
    persistent_object* root = model_root("streamed", &id);
    history_add(root, {0xF0000000u, 3, 7, HISTORY_KIND_SAVE, "streamed", "user"});
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(objects_serialise(root, bytes), 0);
    const std::uint32_t copy_id = container_create("streamed copy", nullptr);
    persistent_object* copy = nullptr;
    ASSERT_EQ(objects_deserialise(bytes.data(), bytes.size(), copy_id, &copy), 0);
    ASSERT_NE(copy, root);
    struct Read {
        history_entry entry;
        std::string text_b;
    } read{};
    history_for_each(
        copy,
        [](const history_entry& entry, void* user) {
            auto* into = static_cast<Read*>(user);
            into->entry = entry;
            into->text_b = entry.text_b;
            return 1;
        },
        &read);
    EXPECT_EQ(read.entry.time, 0xF0000000u);
    EXPECT_EQ(read.entry.version, 3);
    EXPECT_EQ(read.entry.value, 7);
    EXPECT_EQ(read.text_b, "user");
    EXPECT_EQ(history_record_count(copy), 1);
}

// A save whose stream cannot be written keeps no record of it: the next save numbers the same
// version.
TEST(StoreHistory, AFailedSaveTakesItsRecordBack) {
    std::uint32_t id = 0;
    persistent_object* root = model_root("unwritten", &id);
    EXPECT_EQ(history_save_note(id), 1);
    // No stream callbacks are set: the write fails.
    EXPECT_NE(store_test::code_of([&] { container_file_write(root, nullptr, 1); }), 0);
    EXPECT_EQ(history_record_count(root), 1);
    EXPECT_EQ(history_save_note(id), 2);
}

}  // namespace
