// The start of the object-database services and their checked access: one session and one
// partition however often the start-up runs, the class assertion with checks off and on, the
// journalled check switch, checked handles, and the drop and detach of references on a small
// fixture of holders, arrays and owned sub-objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ObjectServices : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    static std::int32_t live(class_id cls) {
        std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()));
        store_class_counts(counts.data(), nullptr, nullptr);
        return counts[static_cast<std::size_t>(cls)];
    }
};

TEST_F(ObjectServices, StartingTwiceKeepsOneSessionAndClearsTheDerivedWords) {
    persistent_object* session = session_record_get();
    ASSERT_NE(session, nullptr);
    const std::int32_t partition = object_partition();
    const std::int32_t segments = segment_count_get();
    EXPECT_NE(partition, 0);
    EXPECT_EQ(class_checks_enabled, 0);
    char name[3] = {};
    segment_name_get(partition, name);
    EXPECT_EQ(segment_naming_kind(partition), '@');

    // Every word written, then the start-up again: the derived words are clear, the kept ones
    // (the model chain, the current model and the working words 21, 22, 28, 40, 41) are not.
    for (std::int32_t word = 0; word < SESSION_RECORD_WORDS; ++word)
        object_word_set(session, word, 1000u + static_cast<std::uint32_t>(word));
    startup_object_services();
    EXPECT_EQ(session_record_get(), session);
    EXPECT_EQ(object_partition(), partition);
    EXPECT_EQ(segment_count_get(), segments);
    EXPECT_EQ(live(session_record_class()), 1);
    for (std::int32_t word = 3; word < SESSION_RECORD_WORDS; ++word) {
        const bool kept = word == 3 || word == 4 || word == 21 || word == 22 || word == 28 ||
                          word == 40 || word == 41;
        EXPECT_EQ(object_word(session, word), kept ? 1000u + static_cast<std::uint32_t>(word) : 0u)
            << "word " << word;
    }
}

// One row: the switch, the object under test, and the code (0: passes silently).
TEST_F(ObjectServices, ClassAssertionTable) {
    const class_id item_class = model_item_class();
    persistent_object* right = object_create(numbered_item_class());
    persistent_object* wrong = object_create(value_item_class());
    persistent_object* freed = object_create(numbered_item_class());
    object_delete(freed);
    std::uint32_t not_an_object[4] = {};
    struct Row {
        std::int32_t checks;
        const persistent_object* object;
        message_code code;
    };
    const Row rows[] = {
        {0, nullptr, 0},
        {0, freed, 0},
        {0, wrong, 0},
        {0, right, 0},
        {1, nullptr, 0},
        {1, freed, OBJECT_NOT_VALID},
        {1, reinterpret_cast<const persistent_object*>(not_an_object), OBJECT_NOT_VALID},
        {1, wrong, OBJECT_WRONG_CLASS},
        {1, right, 0},
    };
    for (const Row& row : rows) {
        (void)class_checks_set(row.checks);
        EXPECT_EQ(raised([&] { object_assert_class(row.object, numbered_item_class()); }), row.code)
            << "checks " << row.checks << ", object " << object_id(row.object);
    }
    // Every numbered item is a model item.
    EXPECT_EQ(raised([&] { object_assert_class(right, item_class); }), 0);

    // The wrong-class report names the object, its class, then the wanted class.
    (void)class_checks_set(1);
    ASSERT_EQ(raised([&] { object_assert_class(wrong, numbered_item_class()); }),
              OBJECT_WRONG_CLASS);
    char file[256], text[4096];
    std::int32_t line = 0;
    last_error_get(file, &line, text);
    const std::string report = text;
    const auto own = report.find(class_name(value_item_class()));
    const auto wanted = report.find(class_name(numbered_item_class()));
    EXPECT_NE(report.find(std::to_string(object_id(wrong))), std::string::npos) << report;
    ASSERT_NE(own, std::string::npos) << report;
    ASSERT_NE(wanted, std::string::npos) << report;
    EXPECT_LT(own, wanted) << report;
}

TEST_F(ObjectServices, CheckSwitchRolledBackWithItsCheckpoint) {
    EXPECT_EQ(class_checks_set(1), 0);
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(0, nullptr, &status);
    ASSERT_NE(mark, 0) << status;
    EXPECT_EQ(class_checks_set(0), 1);
    EXPECT_EQ(class_checks_set(2), 0);
    ASSERT_EQ(checkpoint_rollback(mark, nullptr), 0);
    EXPECT_EQ(class_checks_enabled, 1);
    ASSERT_EQ(checkpoint_release(mark, nullptr), 0);
}

TEST_F(ObjectServices, HandleHelpersAndCheckedHandles) {
    EXPECT_EQ(object_handle_or_null(nullptr), 0u);
    EXPECT_EQ(object_handle_or_null_wrap(nullptr), 0u);
    EXPECT_EQ(handle_lookup_or_null(0), nullptr);
    EXPECT_EQ(handle_lookup_or_null_wrap(0), nullptr);
    EXPECT_FALSE(handle_is_local(0));
    EXPECT_FALSE(handle_is_container_local(0));
    EXPECT_EQ(model_object_handle_checked(nullptr), 0u);
    EXPECT_EQ(handle_to_model_object_checked(0), nullptr);
    EXPECT_EQ(old_parameter_handle_checked(nullptr), 0u);

    persistent_object* item = object_create(numbered_item_class());
    const std::uint32_t handle = model_object_handle_checked(item);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle_to_model_object_checked(handle), item);
    EXPECT_EQ(handle_lookup_or_null(handle), item);
    EXPECT_FALSE(handle_is_local(handle));  // the store's handles are the entity database's

    // The container layer's partition holds its items and references, not the services' items.
    EXPECT_NE(container_partition(), 0);
    EXPECT_FALSE(handle_is_container_local(handle));
    for (const class_id layer_class : {item_record_class(), reference_item_class()})
        EXPECT_TRUE(handle_is_container_local(object_to_handle(object_create(layer_class))))
            << class_name(layer_class);

    // Objects that are neither model items nor model nodes are refused while checks are off.
    ASSERT_EQ(class_checks_enabled, 0);
    persistent_object* set = objset_create(nullptr);
    persistent_object* session = session_record_get();
    for (persistent_object* other : {set, session}) {
        EXPECT_EQ(raised([&] { (void)model_object_handle_checked(other); }), OBJECT_WRONG_CLASS);
        const std::uint32_t other_handle = object_to_handle(other);
        EXPECT_EQ(raised([&] { (void)handle_to_model_object_checked(other_handle); }),
                  OBJECT_WRONG_CLASS);
    }
    EXPECT_EQ(raised([&] { (void)old_parameter_handle_checked(item); }), OLD_PARAMETER_WRONG_CLASS);
}

TEST_F(ObjectServices, CreationInTheDefaultContexts) {
    EXPECT_EQ(default_store_context(0), default_store_context(1));
    persistent_object* first = object_create_current(numbered_item_class());
    persistent_object* second = object_create_second_context(old_parameter_record_class());
    EXPECT_EQ(object_context_get(first), default_store_context(0));
    EXPECT_EQ(object_context_get(second), default_store_context(1));
    object_word_set(first, NUMBERED_NUMBER, 42);
    persistent_object* copy = object_copy_current(first);
    EXPECT_EQ(object_word(copy, NUMBERED_NUMBER), 42u);
    EXPECT_EQ(object_delete_if_set(nullptr), nullptr);
    object_delete_if_set_void(copy);
    EXPECT_EQ(object_is_valid(copy), 0);
}

// The fixture: a holder item with a scalar handle, an array of handles and an owned sub-object
// that refers to the target too; attachments tagged with the holder's handle at what it refers to.
class References : public ObjectServices {
protected:
    void SetUp() override {
        ObjectServices::SetUp();
        sub_class = class_define("reference_probe_sub", owned_base_class(), 0);
        sub_ref = attr_define(sub_class, "probe_sub_ref", ATTR_HANDLE, ATTR_SCALAR, CLASS_NONE, 0);
        holder_class = class_define("reference_probe", owned_base_class(), 0);
        scalar = attr_define(holder_class, "probe_ref", ATTR_HANDLE, ATTR_SCALAR, CLASS_NONE, 0);
        array = attr_define(holder_class, "probe_refs", ATTR_HANDLE, ATTR_ARRAY, CLASS_NONE, 0);
        owned = attr_define(holder_class, "probe_owned", ATTR_OBJECT, ATTR_SCALAR, sub_class,
                            ATTR_OWNING);
        holder = object_create(holder_class);
        sub = object_create(sub_class);
        target = object_to_handle(object_create(numbered_item_class()));
        other = object_to_handle(object_create(numbered_item_class()));
        const std::int32_t elements[] = {static_cast<std::int32_t>(target),
                                         static_cast<std::int32_t>(other),
                                         static_cast<std::int32_t>(target)};
        attr_array_set(holder, array, 0, 3, elements);
        attr_object_set(holder, owned, sub);
        object_handle_attr_set_attached(holder, scalar, target);
        object_handle_attr_set_attached(sub, sub_ref, target);
        attachment_add(object_to_handle(holder), other);
    }
    class_id holder_class = CLASS_NONE, sub_class = CLASS_NONE;
    attr_key scalar = 0, array = 0, owned = 0, sub_ref = 0;
    persistent_object* holder = nullptr;
    persistent_object* sub = nullptr;
    std::uint32_t target = 0, other = 0;
};

TEST_F(References, AttachedHandleMovesItsAttachment) {
    const std::uint32_t tag = object_to_handle(holder);
    EXPECT_EQ(attachment_has(tag, target), 1);
    object_handle_attr_set_attached(holder, scalar, other);
    EXPECT_EQ(attachment_has(tag, target), 0);
    EXPECT_EQ(attachment_count_tag(tag, other), 2);
    object_handle_attr_set_attached(holder, scalar, 0);
    EXPECT_EQ(attachment_count_tag(tag, other), 1);
    EXPECT_EQ(attr_handle_get(holder, scalar), 0u);
}

// Regression: an array holding the target twice kept the second occurrence, a reference to the
// object about to be deleted. Every occurrence goes, in owned sub-objects too.
TEST_F(References, DropLeavesNoReferenceAndNoAttachment) {
    EXPECT_EQ(object_references_drop(holder, target), 0);
    EXPECT_EQ(attr_handle_get(holder, scalar), 0u);
    ASSERT_EQ(attr_array_count(holder, array), 1);
    EXPECT_EQ(attr_list_get(holder, array, 0), other);
    EXPECT_EQ(attr_handle_get(sub, sub_ref), 0u);
    // Both are owned objects: their attachments at the target go with the references.
    EXPECT_EQ(attachment_has(object_to_handle(holder), target), 0);
    EXPECT_EQ(attachment_has(object_to_handle(sub), target), 0);
    // The walk visits no handle of the target any more.
    std::int32_t seen = 0;
    (void)object_references_walk(
        holder, [](persistent_object*, persistent_object*, attr_key, void*) { return 0; },
        [](persistent_object*, std::uint32_t, attr_key, void* user) {
            ++*static_cast<std::int32_t*>(user);
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, 1);
}

TEST_F(References, DetachDropsTheTargetsAttachmentsEverywhere) {
    const std::uint32_t tag = object_to_handle(holder);
    attachment_add(tag, object_to_handle(sub));
    EXPECT_EQ(object_references_detach(holder, holder), 0);
    EXPECT_EQ(attachment_has(tag, target), 0);
    EXPECT_EQ(attachment_has(tag, other), 0);
    EXPECT_EQ(attachment_has(tag, object_to_handle(sub)), 0);
    // The references themselves stay.
    EXPECT_EQ(attr_handle_get(holder, scalar), target);
    EXPECT_EQ(attr_array_count(holder, array), 3);
    // The sub-object's own attachment is tagged with its own handle, not the holder's.
    EXPECT_EQ(attachment_has(object_to_handle(sub), target), 1);
}

TEST_F(References, WalkStopsAtTheFirstNonzeroAnswer) {
    std::int32_t seen = 0;
    (void)object_references_walk(
        holder, [](persistent_object*, persistent_object*, attr_key, void*) { return 0; },
        [](persistent_object*, std::uint32_t, attr_key, void* user) {
            ++*static_cast<std::int32_t*>(user);
            return 0x101;  // the low byte counts
        },
        &seen);
    EXPECT_EQ(seen, 1);
}

}  // namespace
