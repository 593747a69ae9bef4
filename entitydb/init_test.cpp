// Library initialisation: a second run calls no initialiser again, the unordered inverse keys
// are marked side by side, the store's handles come from segment 0 and go back to it when their
// entities are gone, the entity store's checks and messages are in place, and the restored hook
// puts a listed entity at the head of an empty listed chain.
#include "entitydb/init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/defaults.h"
#include "entitydb/handles.h"
#include "entitydb/handles_inner.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "runtime/journal.h"
#include "runtime/msgcode.h"
#include "startup/startup.h"

namespace {

class LibraryInit : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
    }
};

TEST_F(LibraryInit, UnorderedFlagsAreSetForTheListedSidesOnly) {
    struct Case {
        std::int32_t number;
        bool forward, inverse;
    };
    const Case cases[] = {{12, true, true},   {399, true, true},   {400, false, true},
                          {561, true, true},  {678, true, true},   {729, true, true},
                          {796, false, true}, {797, true, true},   {13, false, false},
                          {0, false, false},  {1023, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(unordered_inverse_flag(2 * c.number), c.forward ? 1 : 0) << c.number;
        EXPECT_EQ(unordered_inverse_flag(2 * c.number + 1), c.inverse ? 1 : 0) << c.number;
    }
    std::int32_t marked = 0;
    for (std::int32_t at = 0; at < UNORDERED_INVERSE_FLAGS; ++at)
        marked += unordered_inverse_flag(at);
    EXPECT_EQ(marked, UNORDERED_INVERSE_KEY_COUNT);
    for (attribute_key key : unordered_inverse_keys) {
        EXPECT_TRUE(attribute_key_is_plain_reference(key)) << key;
        EXPECT_EQ(attribute_key_width(key), 1) << key;
    }
}

void other_restored_hook(persistent_object*) {}

TEST_F(LibraryInit, SecondRunCallsNoInitialiserAgain) {
    // What a second run of any step would undo: the hook registered by name, the marked keys,
    // the root record of the entity store and the journal's start-up.
    named_callback_register(ENTITY_RESTORED_HOOK_NAME, other_restored_hook);
    unordered_inverse_flag_set(2 * 400 + 1, 0);
    persistent_object* root = store_root();
    library_init_all();
    EXPECT_EQ(named_callback_lookup(ENTITY_RESTORED_HOOK_NAME),
              reinterpret_cast<store_routine>(other_restored_hook));
    EXPECT_EQ(unordered_inverse_flag(2 * 400 + 1), 0);
    EXPECT_EQ(entity_store_init(), 1);
    EXPECT_EQ(unordered_inverse_flag(2 * 400 + 1), 0);
    EXPECT_EQ(store_root(), root);
    EXPECT_EQ(journal_init(), 1);
}

TEST_F(LibraryInit, StartUpLeavesTheStoreReadyForEntities) {
    EXPECT_NE(store_root(), nullptr);
    EXPECT_EQ(object_is_root(store_root()), 1);
    EXPECT_NE(entity_type_table(), nullptr);
    EXPECT_NE(attribute_key_pairs(), nullptr);
    EXPECT_EQ(named_callback_lookup(ENTITY_RESTORED_HOOK_NAME),
              reinterpret_cast<store_routine>(entity_restored_hook));
    EXPECT_NE(message_text_for_code(630070), nullptr);
    EXPECT_NE(attachment_table(), nullptr);
    EXPECT_NE(session_context_object(), nullptr);
    // The store's handles are handles of segment 0, found again through the handle pages.
    const std::uint32_t id = container_create("init_model", nullptr);
    const entity_tag container = container_create(id, nullptr, 0);
    persistent_object* entity = container_new_entity(container_object_of(container), 4, 0);
    const entity_tag tag = entity_record_tag(entity);
    EXPECT_EQ(handle_segment_index(tag), 0);
    EXPECT_EQ(handle_to_object(tag), entity);
    EXPECT_EQ(handle_is_live(tag), 1);
    // The entity store's checks run on the store's request.
    entity_record_type_set(entity, 5);
    check_report report;
    EXPECT_EQ(store_check_run(container_object_of(container), &report), CHECK_ERROR);
}

// A batch makes a model and unloads it again, input after input: the handles of its entities
// go back to their pages, so the handle pages stay as many as one model takes. Before, every
// deleted entity kept its handle, each model took new pages and every new handle walked a key
// chain that grew with the batch.
TEST_F(LibraryInit, UnloadedModelsGiveTheirHandlesBack) {
    std::uint32_t pages_after_first = 0;
    for (int model = 0; model < 40; ++model) {
        const std::string name = "batch_model_" + std::to_string(model);
        const std::uint32_t id = container_create(name.c_str(), nullptr);
        const entity_tag container = container_create(id, nullptr, 0);
        for (int entity = 0; entity < 100; ++entity)
            (void)entity_record_tag(container_new_entity(container_object_of(container), 4, 0));
        container_unload(container);
        if (model == 0) pages_after_first = handles_detail::handle_tables.page_count;
    }
    EXPECT_EQ(handles_detail::handle_tables.page_count, pages_after_first);
    handle_stats_print(0);  // the pages' lists and counts still agree
}

TEST_F(LibraryInit, RestoredListedEntityHeadsAnEmptyListedChain) {
    const std::uint32_t id = container_create("init_listed", nullptr);
    persistent_object* container = container_object_of(container_create(id, nullptr, 0));
    persistent_object* first = container_new_entity(container, 4, 0);
    persistent_object* second = container_new_entity(container, 4, 0);
    persistent_object* plain = container_new_entity(container, 4, 0);
    for (persistent_object* listed : {first, second})
        entity_record_status_set(listed, entity_record_status(listed) | ENTITY_STATUS_LISTED);
    container_listed_head_set(container, nullptr);
    struct Case {
        persistent_object* restored;
        persistent_object* head_after;
    };
    const Case cases[] = {
        {plain, nullptr},  // not of the listed chain
        {first, first},    // the empty chain takes it
        {second, first},   // a chain with a head keeps it
    };
    for (const Case& c : cases) {
        entity_restored_hook(c.restored);
        EXPECT_EQ(container_listed_head(container), c.head_after);
    }
}

}  // namespace
