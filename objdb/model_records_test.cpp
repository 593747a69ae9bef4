// The session's models and their items: models and items chained newest first and relinked both
// ways when one goes, deletion refused for items in the wrong state before anything is written,
// the current model and the current object, numbered items found in other models, groups and
// related sets, and rollbacks that leave the store and the session as they were. A model restored
// from the builder's archive is followed into the session chain in tools/model_builder_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/nodes/fixed_texts.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "entitydb/attachments.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "kernel_if/kernel_if_testing.h"
#include "services/kernel/kernel.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// A model node of the group-head type.
persistent_object* group_head_node() {
    persistent_object* head = object_create(model_node_class());
    node_type_name_set(head, type_name_t4.text);
    return head;
}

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
    persistent_object* earlier = numbered(6);
    persistent_object* elsewhere = numbered(7);
    // The model's last object is the numbered item made last.
    persistent_object* last = nullptr;
    model_last_object(other, &last);
    EXPECT_EQ(last, elsewhere);
    EXPECT_NE(last, earlier);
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

// Groups nest through head nodes: an inner group's head is a related member of its item, and a
// nested head (one with parents) stands in its parent's place in the group above. A decoy group
// holds the nested head itself, so a walk that did not climb to the parent ends there.
class GroupWalks : public ModelRecords {
protected:
    void SetUp() override {
        ModelRecords::SetUp();
        node_class = model_node_class();
        current_model(560);
        inner = numbered(1);
        outer = numbered(2);
        decoy = numbered(3);
        member = object_create(node_class);
        object_group_add(inner, member);
        inner_head = group_head_node();
        object_related_add(inner, inner_head);
        object_group_add(decoy, inner_head);
        parent = object_create(node_class);
        object_group_add(outer, parent);
        std::uint32_t parents = 0;
        object_list_append(parent, &parents);
        object_word_set(inner_head, MODEL_NODE_PARENTS, parents);
    }
    class_id node_class = CLASS_NONE;
    persistent_object *inner = nullptr, *outer = nullptr, *decoy = nullptr;
    persistent_object *member = nullptr, *inner_head = nullptr, *parent = nullptr;
};

TEST_F(GroupWalks, NestedHeadsClimbToTheirParents) {
    persistent_object* found = nullptr;
    object_group_owner_follow(member, &found);
    EXPECT_EQ(found, outer);
    object_group_outermost(inner, nullptr, &found);
    EXPECT_EQ(found, outer);
    std::int32_t number = 0;
    object_group_number_outermost(member, nullptr, &number);
    EXPECT_EQ(number, 2);
    // A limit that sorts before the head stops the climb at the inner group.
    persistent_object* limit = object_create(node_class);
    object_word_set(inner_head, NODE_ORDER_KEY, 20);
    object_word_set(limit, NODE_ORDER_KEY, 10);
    object_group_outermost(inner, limit, &found);
    EXPECT_EQ(found, inner);
    // Without parents the head counts in the group that holds it.
    std::uint32_t parents = object_word(inner_head, MODEL_NODE_PARENTS);
    object_word_set(inner_head, MODEL_NODE_PARENTS, 0);
    object_list_delete_all(&parents);
    object_group_owner_follow(member, &found);
    EXPECT_EQ(found, decoy);
}

// A head of the outer group that is a member of the inner one closes a loop: both walks stop
// with the generic error after as many steps as there are live objects.
TEST_F(GroupWalks, ALoopingGroupStopsTheWalks) {
    persistent_object* outer_head = group_head_node();
    object_related_add(outer, outer_head);
    object_group_add(inner, outer_head);
    persistent_object* found = nullptr;
    EXPECT_EQ(raised([&] { object_group_owner_follow(member, &found); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { object_group_outermost(inner, nullptr, &found); }), GENERIC_ERROR_CODE);
    std::int32_t number = 0;
    EXPECT_EQ(raised([&] { object_group_number_outermost(member, nullptr, &number); }),
              GENERIC_ERROR_CODE);
}

// Deleting a model: the relation records and parameter nodes among its items give up the
// attachments of the cross-container references they hold, and only those; the kernel copies
// of its one-ended links are deleted.
TEST_F(ModelRecords, DeletionDetachesReferencesAndReleasesLinkCopies) {
    const class_id relation = class_define("relation_probe", model_item_class(), 13);
    const class_id parameter = class_define("parameter_probe", model_item_class(), 13);
    const class_id plain = class_define("plain_probe", model_item_class(), 13);
    relation_record_class_bind(relation);
    parameter_node_class_bind(parameter);
    const class_id reference = class_define("reference_item", CLASS_NONE, 1);
    const class_id other = class_define("unreferenced_probe", CLASS_NONE, 1);
    persistent_object* model = current_model(570);

    struct Holder {
        class_id cls;
        bool detached;
    };
    const Holder holders[] = {{relation, true}, {parameter, true}, {plain, false}};
    std::vector<std::uint32_t> attached_references, kept;
    for (const Holder& holder : holders) {
        persistent_object* item = model_item_create(holder.cls);
        persistent_object* ref = object_create(reference);
        persistent_object* unrelated = object_create(other);
        object_word_set(item, ITEM_NEXT + 2, object_id(ref));
        object_word_set(item, ITEM_NEXT + 4, object_id(unrelated));
        const std::uint32_t item_handle = object_to_handle(item);
        attachment_add(item_handle, object_to_handle(ref));
        attachment_add(item_handle, object_to_handle(unrelated));
        (holder.detached ? attached_references : kept).push_back(object_to_handle(ref));
        kept.push_back(object_to_handle(unrelated));
    }

    std::int32_t error = 0, body = 0;
    kernel_entry_061(&body, &error);
    ASSERT_EQ(error, 0);
    persistent_object* record = object_create(link_geometry_entity_class());
    object_word_set(record, LINK_GEOMETRY_COPY, static_cast<std::uint32_t>(body));
    const class_id analytic = class_define("analytic_probe", CLASS_NONE, LINK_GEOMETRY_COPY + 1);
    persistent_object* other_record = object_create(analytic);
    object_word_set(other_record, LINK_GEOMETRY_COPY, 77);
    object_word_set(record, LINK_GEOMETRY_NEXT, object_id(other_record));
    persistent_object* link =
        object_create(class_define("link_probe", model_item_class(), LINK_GEOMETRY_FIRST + 1));
    object_word_set(link, LINK_GEOMETRY_FIRST, object_id(record));
    std::uint32_t links = 0;
    object_list_append(link, &links);
    object_word_set(model, MODEL_RECORD_ONE_ENDED, links);

    model_record_delete(model);
    for (const std::uint32_t handle : attached_references)
        EXPECT_EQ(attachment_count(handle), 0) << handle;
    for (const std::uint32_t handle : kept) EXPECT_EQ(attachment_count(handle), 1) << handle;
    EXPECT_EQ(object_word(record, LINK_GEOMETRY_COPY), 0u);
    EXPECT_EQ(object_word(other_record, LINK_GEOMETRY_COPY), 77u);
    std::int32_t valid = -1;
    EXPECT_EQ(kernel_entity_is_valid(body, &valid), 0);
    EXPECT_EQ(valid, 0);
}

// Sheets and other bodies are counted apart; items without a number or with a head node are not
// counted.
TEST_F(ModelRecords, NumberedBodiesAreCountedBySheetsAndOthers) {
    persistent_object* model = current_model(580);
    std::int32_t error = 0, solid = 0;
    kernel_entry_061(&solid, &error);
    ASSERT_EQ(error, 0);
    (void)numbered(kernel_testing::sheet_body());
    (void)numbered(kernel_testing::sheet_body());
    (void)numbered(solid);
    (void)numbered(0);
    persistent_object* headed = numbered(kernel_testing::sheet_body());
    object_related_add(headed, group_head_node());
    std::int32_t sheets = -1, others = -1;
    model_numbered_bodies_count(model, &sheets, &others);
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(others, 1);
    model_items_touch(model);  // reads only: the chain is as it was
    EXPECT_EQ(numbered_chain(model).size(), 5u);
}

// A copied item's related set holds the images of the source's members that the copy map has;
// a source without a set leaves the copy without one.
TEST_F(ModelRecords, CopiedRelatedSetsHoldTheImagesOfTheirMembers) {
    current_model(590);
    ASSERT_NE(copy_handler_lookup("objdb_related_set_copy"), nullptr);
    persistent_object* source = numbered(1);
    persistent_object* copy = numbered(2);
    const class_id cls = class_define("copied_probe", CLASS_NONE, 1);
    persistent_object* mapped = object_create(cls);
    persistent_object* unmapped = object_create(cls);
    persistent_object* image = object_create(cls);
    object_related_add(source, mapped);
    object_related_add(source, unmapped);
    persistent_object* map = objmap_create(nullptr);
    objmap_insert(map, mapped, image);
    // The set the copy held before gives way to the copied one.
    object_related_add(copy, unmapped);
    persistent_object* held = object_at(object_word(copy, NUMBERED_RELATED_SET));
    copy_handlers_run(source, copy, map);
    EXPECT_EQ(object_is_valid(held), 0);
    std::int32_t count = 0;
    persistent_object** members = nullptr;
    object_related_list(copy, &count, &members);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(members[0], image);
    mem_free(members);
    persistent_object* bare = numbered(3);
    persistent_object* bare_copy = numbered(4);
    copy_handlers_run(bare, bare_copy, map);
    EXPECT_EQ(object_word(bare_copy, NUMBERED_RELATED_SET), 0u);
    // An object of another class may keep anything in the same word (here a plain object): the
    // copy keeps what the store gave it (a copy once read such a word as a set and ended the run).
    const class_id other = class_define("word9_probe", CLASS_NONE, NUMBERED_RELATED_SET + 1);
    persistent_object* other_source = object_create(other);
    persistent_object* other_copy = object_create(other);
    object_ref_set(other_source, NUMBERED_RELATED_SET, mapped);
    object_ref_set(other_copy, NUMBERED_RELATED_SET, image);
    copy_handlers_run(other_source, other_copy, map);
    EXPECT_EQ(object_at(object_word(other_copy, NUMBERED_RELATED_SET)), image);
}

// A container record found by its container id keeps its number and a note; the print names
// the records that fail their test.
TEST_F(ModelRecords, ContainerRecordsKeepTheirNumberAndNote) {
    const class_id record_class = container_record_class();
    EXPECT_EQ(attr_key_word(record_class, attr_key_by_name(record_class, "container_record_note")),
              CONTAINER_RECORD_NOTE);
    const std::uint32_t id = container_create("note_probe", nullptr);
    persistent_object* record = object_create(record_class);
    object_word_set(record, CONTAINER_RECORD_ID, id);
    container_node_handle_set(id, object_to_handle(record));
    EXPECT_EQ(container_by_id(id), record);

    char* text = container_number_text(id);
    EXPECT_STREQ(text, std::to_string(id).c_str());
    mem_free(text);
    std::uint8_t a = 9, b = 9;
    container_note_get(id, &text, &a, &b);
    EXPECT_STREQ(text, "(no note)");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    mem_free(text);
    container_modified_clear(id);
    container_note_set(id, "first", 3, 4);
    EXPECT_EQ(container_is_modified(id), 1);
    container_note_set(id, "second", 5, 250);
    EXPECT_EQ(attr_array_count(record, attr_key_by_name(record_class, "container_record_note")), 1);
    container_note_get(id, &text, &a, &b);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 250);
    mem_free(text);

    // A container without a record is an error; one whose record handle names another object
    // fails the record test and is printed.
    const std::uint32_t bare = container_create("bare_probe", nullptr);
    EXPECT_EQ(container_by_id(bare), nullptr);
    EXPECT_EQ(raised([&] { mem_free(container_number_text(bare)); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { container_note_set(bare, "lost", 1, 1); }), GENERIC_ERROR_CODE);
    persistent_object* model = current_model(600);
    const std::uint32_t wrong = container_create("wrong_probe", nullptr);
    container_node_handle_set(wrong, object_to_handle(model));
    testing::internal::CaptureStdout();
    session_models_print();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Models of the session that fail their test:\n"
              "Container records that fail their test:\n"
              "  container " +
                  std::to_string(wrong) + " (handle " + std::to_string(object_to_handle(model)) +
                  ")\n"
                  "End of the session's models.\n");
}

// An item's entity link: the handle is read back, and an item that stands for no body (word 13
// clear) answers 0 without asking the entity; a model's handle takes a new name within the
// partition.
TEST_F(ModelRecords, EntityLinksAndHandleNames) {
    persistent_object* model = current_model(610);
    persistent_object* item = numbered(0);
    EXPECT_EQ(object_set_link12(item, 4711), 4711u);
    std::uint32_t handle = 0;
    EXPECT_EQ(object_link12_resolve(item, &handle), 0);
    EXPECT_EQ(handle, 4711u);

    name_object* name = name_object_create(object_partition(), "partition_probe");
    const entity_tag partition_handle = handle_alloc_object(object_partition(), name, 1, 0, model);
    handle_name_set(partition_handle, "renamed_probe");
    EXPECT_STREQ(name_object_text(handle_name_object(partition_handle)), "renamed_probe");
    EXPECT_EQ(raised([] { handle_name_set(0, "nothing"); }), HANDLE_BAD_HANDLE);
    // A handle of another segment keeps its name.
    EXPECT_EQ(raised([&] { handle_name_set(object_to_handle(model), "elsewhere"); }),
              HANDLE_BAD_SEGMENT);
}

}  // namespace
