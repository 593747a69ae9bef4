// The session's models and their items: models and items chained newest first and relinked both
// ways when one goes, deletion refused for items in the wrong state before anything is written,
// the current model and the current object, numbered items found in other models, groups and
// related sets, and rollbacks that leave the store and the session as they were. A model restored
// from the builder's archive is followed into the session chain in tools/model_builder_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/nodes/nodes.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

class ModelRecords : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
    }
    // A new model record made current.
    static persistent_object* current_model(std::uint32_t number) {
        persistent_object* model = model_record_of_handle(model_record_create(number, nullptr));
        session_current_model_set(model);
        return model;
    }
    static persistent_object* numbered(std::int32_t number) {
        persistent_object* item = model_item_create(numbered_item_class());
        object_set_link13(item, number);
        return item;
    }
    // The chain from its head through word 5, checking that word 4 leads back.
    static std::vector<persistent_object*> chain(const persistent_object* holder, std::int32_t word,
                                                 std::int32_t next_word,
                                                 std::int32_t previous_word) {
        std::vector<persistent_object*> objects;
        persistent_object* previous = nullptr;
        for (persistent_object* at = object_at(object_word(holder, word)); at != nullptr;
             at = object_at(object_word(at, next_word))) {
            EXPECT_EQ(object_at(object_word(at, previous_word)), previous);
            objects.push_back(at);
            previous = at;
        }
        return objects;
    }
    static std::vector<persistent_object*> models() {
        return chain(session_record_get(), SESSION_NEWEST_MODEL, MODEL_RECORD_NEXT,
                     MODEL_RECORD_PREVIOUS);
    }
    static std::vector<persistent_object*> numbered_chain(const persistent_object* model) {
        return chain(model, MODEL_RECORD_NUMBERED, ITEM_NEXT, ITEM_PREVIOUS);
    }
    static std::int64_t live_objects() {
        std::int64_t created = 0, deleted = 0;
        store_class_counts(nullptr, &created, &deleted);
        return created - deleted;
    }
    static std::vector<std::uint32_t> session_words() {
        const persistent_object* session = session_record_get();
        return {object_words(session), object_words(session) + SESSION_RECORD_WORDS};
    }
};

TEST_F(ModelRecords, ModelsAndItemsAreChainedNewestFirstAndRelinkedBothWays) {
    persistent_object* older = current_model(501);
    persistent_object* newer = current_model(502);
    EXPECT_EQ(models(), (std::vector<persistent_object*>{newer, older}));
    EXPECT_EQ(model_number_of_handle(object_to_handle(older)), 501u);
    EXPECT_EQ(object_owner(newer), newer);
    EXPECT_EQ(object_is_root(newer), 1);

    persistent_object* first = numbered(1);
    persistent_object* middle = numbered(2);
    persistent_object* last = numbered(3);
    persistent_object* plain = model_item_create(value_item_class());
    EXPECT_EQ(numbered_chain(newer), (std::vector<persistent_object*>{last, middle, first}));
    EXPECT_EQ(chain(newer, MODEL_RECORD_ITEMS, ITEM_NEXT, ITEM_PREVIOUS),
              (std::vector<persistent_object*>{plain}));
    EXPECT_EQ(object_model_get(middle), newer);

    model_item_delete(&middle);
    EXPECT_EQ(middle, nullptr);
    EXPECT_EQ(numbered_chain(newer), (std::vector<persistent_object*>{last, first}));
    model_item_delete(&last);
    EXPECT_EQ(numbered_chain(newer), (std::vector<persistent_object*>{first}));

    // The older model goes from the middle of the session chain... and the newer one, current,
    // from its head: the session forgets it and its derived words are cleared.
    persistent_object* newest = current_model(503);
    session_current_model_set(newer);
    model_record_delete(older);
    EXPECT_EQ(models(), (std::vector<persistent_object*>{newest, newer}));
    object_word_set(session_record_get(), 5, 77);
    model_record_delete(newer);
    EXPECT_EQ(models(), (std::vector<persistent_object*>{newest}));
    EXPECT_EQ(session_current_model_get(), nullptr);
    EXPECT_EQ(object_word(session_record_get(), 5), 0u);
    EXPECT_EQ(object_is_valid(first), 0);
    EXPECT_EQ(object_is_valid(plain), 0);
}

// One row: the state the item is in, the routine, and the code it must raise.
TEST_F(ModelRecords, DeletionRefusesItemsInTheWrongStateBeforeWritingAnything) {
    current_model(510);
    persistent_object* registered = numbered(1);
    persistent_object* unregistered = object_create_current(numbered_item_class());
    persistent_object* dangling = object_create_current(numbered_item_class());
    object_delete(dangling);
    EXPECT_EQ(raised([&] { model_item_delete(&unregistered); }), OBJECT_NOT_REGISTERED);
    EXPECT_EQ(raised([&] { model_item_delete_unregistered(registered); }), OBJECT_NOT_REGISTERED);
    EXPECT_EQ(raised([&] { model_item_link(registered); }), OBJECT_NOT_VALID);
    EXPECT_EQ(raised([&] { (void)model_item_create(session_record_class()); }), OBJECT_WRONG_CLASS);
    // Regression: the barrier was taken on a dangling item before its validity was asked, a
    // write to freed store memory (seen under the address sanitiser).
    const std::string before = store_dump();
    EXPECT_EQ(raised([&] { model_item_delete(&dangling); }), OBJECT_NOT_VALID);
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(raised([&] { model_item_delete_unregistered(unregistered); }), 0);

    // An item is linked only into a current model.
    session_current_model_set(nullptr);
    persistent_object* loose = object_create_current(numbered_item_class());
    EXPECT_EQ(raised([&] { model_item_link(loose); }), GENERIC_ERROR_CODE);
}

TEST_F(ModelRecords, NumberedItemsValuesCompanionsAndTheCurrentObject) {
    persistent_object* other = current_model(520);
    persistent_object* elsewhere = numbered(7);
    object_set_link12(elsewhere, 4242);
    persistent_object* model = current_model(521);
    persistent_object* item = numbered_item_create_valued();
    object_set_link13(item, 8);
    persistent_object* companion = numbered_item_companion_get(item);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(object_model_get(companion), model);
    for (std::int32_t word = 7; word <= 10; ++word) EXPECT_EQ(object_word(companion, word), 0u);

    const double value = 12.5;
    const std::int32_t number = 8;
    numbered_item_value_set_by_number(&number, &value);
    std::uint32_t halves[2] = {};
    numbered_item_value_get(item, halves);
    double read = 0.0;
    std::memcpy(&read, halves, sizeof read);
    EXPECT_EQ(read, 12.5);  // exact: the two words as stored

    // The current model is searched first, then the others.
    persistent_object* found = nullptr;
    model_find_numbered_item(7, &found);
    EXPECT_EQ(found, elsewhere);
    model_find_numbered_item_by_entity(4242, &found);
    EXPECT_EQ(found, elsewhere);
    model_find_numbered_item(9, &found);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(model_numbered_item_lookup(other, 8), nullptr);

    model_current_select(model, 8);
    std::int32_t current_number = 0;
    model_current_number(model, &current_number);
    EXPECT_EQ(current_number, 8);
    numbered_item_delete(&item);
    persistent_object* current = model;
    model_current_get(model, &current);
    EXPECT_EQ(current, nullptr);
}

TEST_F(ModelRecords, GroupsAndRelatedSets) {
    const class_id node_class = model_node_class();
    current_model(530);
    persistent_object* owner = numbered(1);
    persistent_object* nodes[3];
    const std::int32_t keys[3] = {30, 10, NODE_ORDER_KEY_UNSET};
    for (std::int32_t k = 0; k < 3; ++k) {
        nodes[k] = object_create(node_class);
        object_word_set(nodes[k], NODE_ORDER_KEY, static_cast<std::uint32_t>(keys[k]));
        object_group_add(owner, nodes[k]);
    }
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_group_members(owner, &count, &members);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(members[0], nodes[0]);
    mem_free(members);
    persistent_object* first = nullptr;
    object_group_first_in_order(owner, &first);
    EXPECT_EQ(first, nodes[1]);
    persistent_object* group = nullptr;
    object_group_owner_get(nodes[2], &group);
    EXPECT_EQ(group, owner);
    object_group_outermost(owner, nullptr, &group);
    EXPECT_EQ(group, owner);

    // No member heads a group of its own: the related members are the group's, no subgroup.
    object_collect_related(owner, &count, nullptr);
    EXPECT_EQ(count, 3);
    object_collect_subgroups(owner, &count, nullptr);
    EXPECT_EQ(count, 0);
    std::int32_t number = 0;
    object_group_number_outermost(nodes[0], nullptr, &number);
    EXPECT_EQ(number, 1);
    persistent_object* headless = nullptr;
    model_first_headless_item(object_model_get(owner), &headless);
    EXPECT_EQ(headless, owner);

    // Merged into another item, the members follow and the source item goes.
    persistent_object* target = numbered(2);
    object_group_merge_into(target, &owner);
    EXPECT_EQ(owner, nullptr);
    object_group_members(target, &count, nullptr);
    EXPECT_EQ(count, 3);
    for (persistent_object* node : nodes) object_group_remove(target, node);
    EXPECT_EQ(object_word(target, NUMBERED_MEMBER_SET), 0u);
    EXPECT_EQ(object_word(nodes[0], NODE_GROUP_OWNER), 0u);
    EXPECT_EQ(raised([&] { object_group_members(target, &count, &members); }), GENERIC_ERROR_CODE);
    // A live node without a group is an error; without an array wanted, no set counts 0.
    EXPECT_EQ(raised([&] { object_group_owner_get(nodes[0], &group); }), GENERIC_ERROR_CODE);
    object_group_members(target, &count, nullptr);
    EXPECT_EQ(count, 0);

    object_related_add(target, nodes[0]);
    object_dictionary_get(target, nodes[1]);
    object_related_list(target, &count, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(object_has_related_of_kind(target));
    object_related_remove(target, nodes[0]);
    object_related_remove(target, nodes[1]);
    EXPECT_EQ(object_word(target, NUMBERED_RELATED_SET), 0u);
    object_related_list(nullptr, &count, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(ModelRecords, OldParameterRecordsTakeTheSecondContextAndModule68Codes) {
    const class_id record_class =
        class_define("old_parameter_probe", old_parameter_record_class(), 0);
    EXPECT_EQ(raised([] { (void)old_parameter_record_create(numbered_item_class()); }),
              OLD_PARAMETER_WRONG_CLASS);
    persistent_object* record = old_parameter_record_create(record_class);
    EXPECT_EQ(object_context_get(record), default_store_context(1));
    EXPECT_FALSE(old_parameter_record_is_owned(record));
    EXPECT_NE(old_parameter_handle_checked(record), 0u);
    // No container record is current: linking is refused and the record stays unregistered.
    EXPECT_EQ(raised([&] { old_parameter_record_link(record); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { old_parameter_record_delete(&record); }), OLD_PARAMETER_NOT_REGISTERED);
    EXPECT_EQ(raised([&] { old_parameter_record_delete_unregistered(record); }), 0);
    EXPECT_EQ(object_is_valid(record), 0);
}

TEST_F(ModelRecords, RollbackLeavesTheStoreAndTheSessionAsTheyWere) {
    persistent_object* kept = current_model(540);
    (void)numbered(1);
    const std::int64_t objects = live_objects();
    const std::vector<std::uint32_t> words = session_words();
    std::int32_t status = 0;
    const std::int32_t mark = checkpoint_create(0, nullptr, &status);
    ASSERT_NE(mark, 0) << status;
    (void)numbered(2);
    (void)model_item_create(value_item_class());
    persistent_object* made = current_model(541);
    (void)numbered(3);
    model_record_delete(kept);
    EXPECT_EQ(models(), (std::vector<persistent_object*>{made}));
    ASSERT_EQ(checkpoint_rollback(mark, nullptr), 0);
    EXPECT_EQ(live_objects(), objects);
    EXPECT_EQ(session_words(), words);
    EXPECT_EQ(models(), (std::vector<persistent_object*>{kept}));
    EXPECT_EQ(numbered_chain(kept).size(), 1u);
    ASSERT_EQ(checkpoint_release(mark, nullptr), 0);
}

// A body that no entity stands for is deleted; no tag and a tag of another kind are kept.
TEST_F(ModelRecords, KernelBodyReleaseDeletesOnlyBodies) {
    std::int32_t error = 0;
    std::int32_t body = 0;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    kernel_tag note = 0;
    ASSERT_EQ(kernel_attrib_def_find("note", &note), KERNEL_OK);
    kernel_tag attribute = 0;
    ASSERT_EQ(kernel_attrib_create(body, note, &attribute), KERNEL_OK);

    EXPECT_EQ(kernel_body_release(0), 0);
    EXPECT_EQ(kernel_body_release(attribute), 0);
    EXPECT_EQ(kernel_body_release(body), 1);
    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(body, &valid), 0);
    EXPECT_EQ(valid, 0);
}

}  // namespace
