// The session's kernel entity lists on the real kernel and store: one entry per tag added, one
// replacement pair per handle with the last old tag, a registered old tag losing its pair, a
// refresh without lists doing nothing, the lists gone after a refresh and after a session reset,
// the split of changes by kind, and the links of removed items kept at trace level 1.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/entity_classes.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/kernel_words.h"
#include "objdb/objdb.h"
#include "objdb/session_entities.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

bool kernel_alive(std::int32_t tag) {
    std::int32_t valid = 0;
    return kernel_entity_is_valid(tag, &valid) == 0 && valid != 0;
}

class SessionLists : public nodes_test::CurrentContainer {
protected:
    std::int32_t word(std::int32_t at) const {
        return static_cast<std::int32_t>(object_word(session_record_get(), at));
    }
    std::vector<std::uint32_t> pair_tags() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACED_TAGS));
    }
    std::vector<std::uint32_t> pair_handles() const {
        return object_list_payloads(object_word(model, MODEL_RECORD_REPLACEMENTS));
    }
};

TEST_F(SessionLists, TagsAreAddedOnceAndPairsKeepTheLastOldTag) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    ASSERT_GE(faces.size(), 3u);
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    session_entity_list_add(faces[0]);
    session_entity_list_add(faces[0]);
    session_entity_list_add(faces[1]);
    ASSERT_NE(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(kernel_words_read(word(SESSION_EXTRA_ENTITIES)),
              (std::vector<std::int32_t>{faces[0], faces[1]}));

    // The handle first replaces faces[0], then faces[1]: one pair with the second old tag; the
    // session's own lists keep both replacements in order.
    const std::uint32_t first = mirror_entity_make(faces[3], COMPOUND_CLASS_MEMBER);
    const std::uint32_t second = mirror_entity_make(faces[4], COMPOUND_CLASS_MEMBER);
    session_entity_replaced(faces[0], first);
    session_entity_replaced(faces[1], first);
    session_entity_replaced(faces[2], second);
    EXPECT_EQ(pair_tags(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(faces[1]),
                                                       static_cast<std::uint32_t>(faces[2])}));
    EXPECT_EQ(pair_handles(), (std::vector<std::uint32_t>{first, second}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACED_TAGS)),
              (std::vector<std::int32_t>{faces[0], faces[1], faces[2]}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACEMENTS)),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(second)}));

    // Registering an old tag removes its pair from both of the model's lists.
    session_entity_register(faces[1]);
    EXPECT_EQ(pair_tags(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(faces[2])});
    EXPECT_EQ(pair_handles(), std::vector<std::uint32_t>{second});
    EXPECT_EQ(kernel_words_read(word(SESSION_ENTITY_LIST)), std::vector<std::int32_t>{faces[1]});

    // Undoing the replacement of faces[1] takes it out of the session's two lists.
    session_entity_replaced_undo(faces[1], first);
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACED_TAGS)),
              (std::vector<std::int32_t>{faces[0], faces[2]}));
    EXPECT_EQ(kernel_words_read(word(SESSION_REPLACEMENTS)),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(first),
                                         static_cast<std::int32_t>(second)}));
}

TEST_F(SessionLists, ClearAndResetDeleteTheListsTheyZero) {
    session_entity_list_add(5);
    const std::vector<std::int32_t> lists = {
        word(SESSION_LISTS_MARKER), word(SESSION_ENTITY_LIST), word(SESSION_REPLACED_TAGS),
        word(SESSION_REPLACEMENTS), word(SESSION_EXTRA_ENTITIES)};
    for (const std::int32_t list : lists) EXPECT_TRUE(kernel_alive(list));
    session_entity_lists_clear();
    for (const std::int32_t list : lists) EXPECT_FALSE(kernel_alive(list));
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(word(SESSION_EXTRA_ENTITIES), 0);

    // A session reset deletes the lists whose words it clears instead of leaving them behind; the
    // extra entities' list, whose word a reset keeps, goes when the lists are made again.
    session_entity_list_add(6);
    const std::int32_t extra = word(SESSION_EXTRA_ENTITIES);
    const std::int32_t marker = word(SESSION_LISTS_MARKER);
    const std::int32_t registered = word(SESSION_ENTITY_LIST);
    session_reset();
    EXPECT_FALSE(kernel_alive(marker));
    EXPECT_FALSE(kernel_alive(registered));
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(word(SESSION_EXTRA_ENTITIES), extra);
    EXPECT_TRUE(kernel_alive(extra));
    session_entity_list_add(7);
    EXPECT_FALSE(kernel_alive(extra));
    EXPECT_EQ(kernel_words_read(word(SESSION_EXTRA_ENTITIES)), std::vector<std::int32_t>{7});
}

TEST_F(SessionLists, ARefreshWithoutListsDoesNothingAndARefreshClearsThem) {
    persistent_object* link = nullptr;
    const std::string before = store_dump();
    session_model_refresh();
    EXPECT_EQ(store_dump(), before);
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);

    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    session_entity_register(block);
    session_model_refresh();
    EXPECT_EQ(word(SESSION_LISTS_MARKER), 0);
    EXPECT_EQ(link, nullptr);
}

TEST_F(SessionLists, ChangesAreSplitByKind) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const kernel_tag tags[] = {faces[0], block, 99, faces[1]};
    const std::int32_t kinds[] = {KERNEL_FACE, KERNEL_BODY, KERNEL_EDGE, KERNEL_FACE};
    std::int32_t bodies = 0, face_list = 0, edges = 0;
    session_link_lists_split(tags, kinds, 4, &bodies, &face_list, &edges);
    EXPECT_EQ(kernel_words_read(bodies), std::vector<std::int32_t>{block});
    EXPECT_EQ(kernel_words_read(face_list), (std::vector<std::int32_t>{faces[0], faces[1]}));
    EXPECT_EQ(kernel_words_read(edges), std::vector<std::int32_t>{99});
    session_link_lists_split(tags, kinds, 0, &bodies, &face_list, &edges);
    EXPECT_TRUE(kernel_words_read(bodies).empty());  // an empty group makes an empty list
}

TEST_F(SessionLists, AtTraceLevelOneNoLinkIsDetached) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    persistent_object* end = new_node();
    persistent_object* link = nullptr;
    link_lookup_or_create(end, 1, 1, &link);
    ASSERT_NE(link, nullptr);
    node_reference_set(link, faces[0]);
    const std::int32_t gone = [&] {
        std::int32_t list = 0, error = 0;
        const std::int32_t kind = KERNEL_LIST_TAGS, append = 0, one = 1;
        kernel_list_create(&kind, &list, &error);
        kernel_list_tags_add(&list, &append, &one, &faces[0], &error);
        return list;
    }();
    session_links_detach_unbound(gone, 0, 1);
    EXPECT_EQ(object_is_valid(link), 1);
    EXPECT_EQ(node_reference_get(link), 0);  // the reference goes; the link stays
    node_reference_set(link, faces[0]);
    session_links_detach_unbound(gone, 0, 0);
    EXPECT_EQ(object_is_valid(link), 0);
}

// The kind codes of a recording become the changes the records know; a moved item (kind code 4)
// is recorded as moved instead of failing as an unknown change.
TEST_F(SessionLists, ItemsAreRecordedWithTheChangeOfTheirKindCode) {
    kernel_tag block = 0;
    const std::vector<kernel_tag> faces = nodes_test::block_faces(&block);
    const struct {
        std::int32_t kind_code;
        std::int32_t flag;
    } cases[] = {{1, CHANGE_FLAG_CREATED},
                 {2, CHANGE_FLAG_MODIFIED},
                 {3, CHANGE_FLAG_DELETED},
                 {4, CHANGE_FLAG_TRANSFERRED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind_code);
        change_set_clear_registry();
        session_entity_items_record(block, true, false, c.kind_code, 0);
        for (const kernel_tag face : faces) EXPECT_EQ(change_flags_get(face), c.flag);
    }
    // Mode 1 only re-binds: nothing is recorded.
    change_set_clear_registry();
    session_entity_items_record(block, true, true, 1, 1);
    EXPECT_EQ(change_flags_get(faces[0]), 0);
}

}  // namespace
