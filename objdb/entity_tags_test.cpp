// The regeneration of the nodes behind kernel tags on the real kernel and store: a body that no
// numbered item holds is left as it is (the regeneration of changed entities would give it up in
// the kernel, losing a sheet about to be sewn), a body a numbered item holds goes through the
// regeneration and stays, and a tag without an entity is passed over.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/entity_classes.h"
#include "entitydb/worksets.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "objdb/kernel_words.h"
#include "objdb/model_records.h"
#include "objdb/objdb.h"
#include "objdb/startup.h"
#include "services/kernel/kernel.h"

namespace {

class EntityTags : public nodes_test::CurrentContainer {};

TEST_F(EntityTags, OnlyTheBodiesOfTheModelAreRegeneratedAndNothingIsGivenUp) {
    container_aux_handle_set(container_.id, object_to_handle(model));
    enum class Tag { lone, held, no_entity };
    const struct {
        const char* what;
        Tag tag;
    } cases[] = {{"a body no item holds", Tag::lone},
                 {"a body a numbered item holds", Tag::held},
                 {"a body without entity", Tag::no_entity}};
    for (const auto& c : cases) {
        kernel_tag body = 0;
        (void)nodes_test::block_faces(&body);
        if (c.tag != Tag::no_entity) (void)mirror_entity_make(body, COMPOUND_GROUP);
        if (c.tag == Tag::held) {
            persistent_object* item = numbered_item_create_valued();
            object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(body));
        }
        const std::int32_t list = kernel_words_list(KERNEL_LIST_TAGS, {body});
        std::int32_t error = -1;
        entity_tags_regenerate(list, &error);
        EXPECT_EQ(error, 0) << c.what;
        std::int32_t valid = 0;
        EXPECT_EQ(kernel_entity_is_valid(body, &valid), 0) << c.what;
        EXPECT_EQ(valid, 1) << c.what;
        EXPECT_EQ(session_current_model_get(), model) << c.what;
        kernel_words_delete(list);
    }
}

// The entities of a working set that deferred changes hand on: the same bodies as above, each in
// working set 2 while set 0 is the one selected; every body stays in the kernel and in the set,
// and set 0 is selected again afterwards.
TEST_F(EntityTags, AWorkingSetsBodiesGoThroughTheRegenerationAndTheSetStays) {
    container_aux_handle_set(container_.id, object_to_handle(model));
    kernel_tag lone = 0, held = 0;
    (void)nodes_test::block_faces(&lone);
    (void)nodes_test::block_faces(&held);
    const entity_tag lone_entity = mirror_entity_make(lone, COMPOUND_GROUP);
    const entity_tag held_entity = mirror_entity_make(held, COMPOUND_GROUP);
    persistent_object* item = numbered_item_create_valued();
    object_word_set(item, NUMBERED_NUMBER, static_cast<std::uint32_t>(held));
    (void)set_select(2);
    (void)set_begin();
    set_member_add(lone_entity);
    set_member_add(held_entity);
    (void)set_select(0);
    model_set_process(2);
    EXPECT_EQ(set_select(0), 0) << "set 0 is selected again";
    (void)set_select(2);
    EXPECT_EQ(set_member_count(), 2);
    for (const kernel_tag body : {lone, held}) {
        std::int32_t valid = 0;
        EXPECT_EQ(kernel_entity_is_valid(body, &valid), 0);
        EXPECT_EQ(valid, 1);
    }
    EXPECT_EQ(session_current_model_get(), model);
    set_clear();
    model_set_process(2);  // an inactive set hands on nothing
}

}  // namespace
