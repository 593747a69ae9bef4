// Reference purging: the item records that a relation record or a parameter node holds are taken
// out of it, the attachments its handle hung on them go, and the value and marked items among
// them are removed while the others stay; objects of other kinds stay where they are.
#include <gtest/gtest.h>

#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/purge_refs.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Checks the purge on a container record made anew for each test, with items whose flags the test
// chooses. The first test calls objects_take_live directly on a mixed list. The second sends a
// relation record and a parameter node through object_purge_refs and looks at the holder's words,
// the items and the attachments afterwards. The last one shows that classes outside the accepted
// ones raise an error.
class PurgeRefs : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        const std::uint32_t id = container_create("purged", nullptr);
        container = store_handle_object(container_record_create(id, nullptr));
    }
    persistent_object* item(const char* name, std::uint8_t flags) {
        persistent_object* made = container_item_add(container, name, 1.0, nullptr);
        // The flags are added to those that container_item_add set, so passing 0 leaves the item
        // as it was made.
        object_word_set(made, ITEM_FLAGS, object_word(made, ITEM_FLAGS) | flags);
        return made;
    }
    persistent_object* container = nullptr;
};

TEST_F(PurgeRefs, TakingLiveItemsLeavesEverythingElseInTheList) {
    persistent_object* kept_a = item("a", 0);
    persistent_object* kept_b = item("b", ITEM_FLAG_VALUE_ITEM);
    persistent_object* gone = item("c", ITEM_FLAG_VALUE_ITEM);
    // The pointer stays in the list below but its object is no longer valid, which makes the take
    // pass over it.
    object_delete(gone);
    persistent_object* other = object_create(class_define("purge_other", CLASS_NONE, 2));
    // Of the six entries, those at 1, 4 and 5 are live items, so three are taken; the null, the
    // object of another class and the deleted item stay.
    std::vector<persistent_object*> list = {nullptr, kept_a, other, gone, kept_b, kept_a};
    std::vector<persistent_object*> out(list.size(), nullptr);
    EXPECT_EQ(objects_take_live(static_cast<std::int32_t>(list.size()), list.data(), out.data()),
              3);
    EXPECT_EQ(list, (std::vector<persistent_object*>{nullptr, nullptr, other, gone, nullptr,
                                                     nullptr}));
    EXPECT_EQ(out[0], kept_a);
    EXPECT_EQ(out[1], kept_b);
    // The repeated item comes out twice, since the take does not merge duplicates.
    EXPECT_EQ(out[2], kept_a);
}

TEST_F(PurgeRefs, HoldersGiveUpTheirItemsAndOnlyTheirOwnAttachments) {
    const class_id relation = class_define("purge_relation", model_item_class(), 13);
    const class_id parameter = class_define("purge_parameter", model_item_class(), 13);
    // object_purge_refs compares the holder's class with the bound ones, so without these two
    // calls both holders would be refused.
    relation_record_class_bind(relation);
    parameter_node_class_bind(parameter);
    const class_id held = class_define("purge_held", CLASS_NONE, 2);
    for (const class_id cls : {relation, parameter}) {
        SCOPED_TRACE(class_name(cls));
        persistent_object* holder = object_create(cls);
        // Both rounds add to the same container, and the plain item of the first is still there in
        // the second, hence a separate name for each round.
        persistent_object* value_item = item(cls == relation ? "rv" : "pv", ITEM_FLAG_VALUE_ITEM);
        persistent_object* plain_item = item(cls == relation ? "rp" : "pp", 0);
        persistent_object* other = object_create(held);
        // The word at offset 2 is left unset, so the held values have a gap as well as an object
        // that is no item.
        object_word_set(holder, ITEM_NEXT + 1, object_id(value_item));
        object_word_set(holder, ITEM_NEXT + 3, object_id(other));
        object_word_set(holder, ITEM_NEXT + 4, object_id(plain_item));
        const std::uint32_t holder_handle = object_to_handle(holder);
        const std::uint32_t someone_else = object_to_handle(object_create(relation));
        const std::uint32_t plain_handle = object_to_handle(plain_item);
        attachment_add(holder_handle, object_to_handle(value_item));
        attachment_add(holder_handle, plain_handle);
        // A second holder on the same plain item shows that the purge removes attachments by
        // holder and not by item.
        attachment_add(someone_else, plain_handle);

        EXPECT_EQ(raised([&] { object_purge_refs(holder); }), 0);
        EXPECT_EQ(object_word(holder, ITEM_NEXT + 1), 0u);
        // The object that is no item keeps its own word although the one at offset 1 was emptied.
        EXPECT_EQ(object_word(holder, ITEM_NEXT + 3), object_id(other));
        EXPECT_EQ(object_word(holder, ITEM_NEXT + 4), 0u);
        EXPECT_EQ(object_is_valid(value_item), 0);  // a value item no one holds goes
        EXPECT_NE(object_is_valid(plain_item), 0);  // a plain item stays in its container
        EXPECT_EQ(attachment_has(holder_handle, plain_handle), 0);
        EXPECT_EQ(attachment_has(someone_else, plain_handle), 1);
    }
    // The bindings outlive the fixture, so they are reset to keep these classes from being
    // accepted in later tests.
    relation_record_class_bind(CLASS_NONE);
    parameter_node_class_bind(CLASS_NONE);
}

TEST_F(PurgeRefs, AnObjectOfAnotherClassIsRefused) {
    // This class has the same base and size as the holders' classes above but is not bound, so
    // deriving from the model item class is not enough to be purged.
    persistent_object* plain = object_create(class_define("purge_plain", model_item_class(), 13));
    EXPECT_EQ(raised([&] { object_purge_refs(plain); }), OBJECT_WRONG_CLASS);
    persistent_object* outside = object_create(class_define("purge_outside", CLASS_NONE, 2));
    EXPECT_EQ(raised([&] { object_purge_refs(outside); }), OBJECT_WRONG_CLASS);
}

}  // namespace
