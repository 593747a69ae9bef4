// Items defined, redefined and renamed by relation texts: what each refusal answers and that it
// leaves the container as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/item_definitions.h"
#include "objdb/item_listing_testing.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"

namespace {

using item_testing::item_listing;
using item_testing::objects_held;

// The fixture behind the tests: container "here" with width (2.5, no text) and container "there"
// with depth (7.0, the value of its text "3 + 4"). The numbers expected below follow from these
// two values. A text defined in "here" reaches depth only by the qualified name there::depth,
// which takes the reference and drive paths instead of a plain lookup.
class ItemDefinitions : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        here = container_named("here");
        there = container_named("there");
        here_id = container_id_of_record(here);
        width = container_item_add(here, "width", 2.5, nullptr);
        depth = container_item_add(there, "depth", 7.0, "3 + 4");
    }
    // The state set by relation_state_set is not part of the fixture object, so it is put back to
    // 0 here. Otherwise a test that raised it to allow drives would pass that on to a later test
    // that never sets it.
    void TearDown() override { relation_state_set(0); }
    // Creating a container gives an id, and creating its record gives a handle. The tests need the
    // record's address, so the handle is resolved before it is returned.
    static persistent_object* container_named(const char* name) {
        const std::uint32_t id = container_create(name, nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    persistent_object* here = nullptr;
    persistent_object* there = nullptr;
    std::uint32_t here_id = 0;
    persistent_object* width = nullptr;
    persistent_object* depth = nullptr;
};

// Runs one table of definitions against a single container, so accepted rows stay and later rows
// see them. The row order matters: the refused "height = ..." texts must come before the row that
// makes height, and "there::depth = 4" is taken only because the row before it made the item
// there::depth.
TEST_F(ItemDefinitions, ADefinitionMakesItsItemOrLeavesTheContainerAsItWas) {
    struct Case {
        std::int32_t state;  // of the relation registry
        bool locked;         // the other container's target
        const char* text;
        std::int32_t mode;
        message_code code;
        // Null on the refused rows. The loop goes on to the next row before it reads the name of a
        // refused one, so only accepted rows need a string here.
        const char* name;  // of the new item ("" a generated one)
        double value;
    };
    // All values come from width = 2.5: width * 2 is 5.0, and width - 2.5 is 0, which turns a
    // well-formed text into a division error. The text "there::depth = width" is refused in states
    // 0 and 1 and accepted in state 2, unless its target is locked.
    const Case cases[] = {
        {0, false, "width = 3", ITEM_DEFINE_NEW, ITEM_NAME_TAKEN, nullptr, 0.0},
        {0, false, "width = 3", ITEM_DEFINE_OR_NAME, ITEM_NAME_TAKEN, nullptr, 0.0},
        {0, false, "width * 2", ITEM_DEFINE_NEW, ITEM_NAME_MISSING, nullptr, 0.0},
        {0, false, "height = nothing + 1", ITEM_DEFINE_NEW, RELATION_NO_SUCH_ITEM, nullptr, 0.0},
        {0, false, "height = 1 / (width - 2.5)", ITEM_DEFINE_NEW, RELATION_DIVISION, nullptr, 0.0},
        {0, false, "height = width +", ITEM_DEFINE_NEW, RELATION_SYNTAX_ERROR, nullptr, 0.0},
        {0, false, "there::depth = width", ITEM_DEFINE_NEW, ITEM_DRIVE_NOT_ALLOWED, nullptr, 0.0},
        {1, false, "there::depth = width", ITEM_DEFINE_NEW, ITEM_DRIVE_NOT_ALLOWED, nullptr, 0.0},
        // The drive is refused after its item was made: the item goes again.
        {2, true, "there::depth = width", ITEM_DEFINE_NEW, CONTAINER_TARGET_LOCKED, nullptr, 0.0},
        {2, false, "here::width = 1", ITEM_DEFINE_NEW, CONTAINER_OWN_REFERENCE, nullptr, 0.0},
        {0, false, "height = width * 2", ITEM_DEFINE_NEW, 0, "height", 5.0},
        {0, false, "width * 2", ITEM_DEFINE_OR_NAME, 0, "", 5.0},
        {2, false, "there::depth = width", ITEM_DEFINE_NEW, 0, "there::depth", 2.5},
        {2, false, "there::depth = 4", ITEM_DEFINE_NEW, ITEM_NAME_TAKEN, nullptr, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.state);
        relation_state_set(c.state);
        // The lock is set before the listing and the object count are taken, so both snapshots
        // describe the container with the lock in place and the lock itself cannot show up as a
        // difference.
        if (c.locked) {
            ASSERT_EQ(item_lock_set(depth, 1), 0);
        }
        const std::vector<std::string> before = item_listing(here_id);
        const std::int64_t objects = objects_held();
        persistent_object* item = nullptr;
        // The last argument asks for the checkpoint, which the comparison with the snapshots
        // depends on. The code is checked with EXPECT, not ASSERT, so that a wrong code still
        // reaches the unlocking below.
        EXPECT_EQ(item_define_ex(here_id, c.text, &item, c.mode, 1), c.code);
        // Unlocked before anything else is checked, because a later row drives the same depth and
        // has to find it free.
        if (c.locked) {
            ASSERT_EQ(item_lock_set(depth, 0), 0);
        }
        if (c.code != 0) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(item_listing(here_id), before);
            EXPECT_EQ(objects_held(), objects);
            continue;
        }
        ASSERT_NE(item, nullptr);
        if (c.name[0] != '\0') {
            EXPECT_STREQ(item_get_name(item), c.name);
        } else {
            EXPECT_STRNE(item_get_name(item), "");
        }
        // The item is looked up under the name it reports, which covers a generated name too. For
        // the drive row it shows that there::depth is an item of "here", kept under its qualified
        // name.
        EXPECT_EQ(item_find(here, item_get_name(item)), item);
        EXPECT_DOUBLE_EQ(object_double(item, ITEM_VALUE), c.value);
        EXPECT_EQ(item_listing(here_id).size(), before.size() + 1);
        // The new item uses what its text names.
        persistent_object** users = nullptr;
        // This holds for the whole table only because every accepted text names width. A new
        // accepted row that does not use width would fail here.
        const std::int32_t count = item_users_get(width, &users);
        EXPECT_NE(std::find(users, users + count, item), users + count);
        mem_free(users);
    }
}

// Follows a drive from its definition to its target: the defining item lives in "here" under the
// name there::depth, while the value also has to arrive in depth itself.
TEST_F(ItemDefinitions, ADriveDefinitionDrivesItsTarget) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* item = nullptr;
    ASSERT_EQ(item_define(here_id, "there::depth = width * 4", &item), 0);
    // width * 4 is 2.5 * 4 = 10.0, which replaces the 7.0 that depth had from its own text.
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 10.0);
    EXPECT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);

    // A redefinition of the drive moves the target with it; the old text is the old value's.
    ASSERT_EQ(item_redefine(item, "width + 1", 1), 0);
    // 2.5 + 1 = 3.5, expected in the defining item and in its target alike, so a redefinition has
    // to run the same drive step as the first definition.
    EXPECT_DOUBLE_EQ(object_double(item, ITEM_VALUE), 3.5);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 3.5);
}

// Uses a chain of two steps: area depends on width and height, and height is changed from a
// constant to a text that uses width. Both the value and the recorded uses have to move.
TEST_F(ItemDefinitions, ARedefinitionMovesValueAndUsesOrChangesNothing) {
    persistent_object* height = nullptr;
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "height = 4", &height), 0);
    ASSERT_EQ(item_define(here_id, "area = width * height", &area), 0);
    EXPECT_DOUBLE_EQ(object_double(area, ITEM_VALUE), 10.0);

    // The new value reaches the users.
    ASSERT_EQ(item_redefine(height, "width * 2", 1), 0);
    // height becomes 2.5 * 2 = 5.0, and area follows without being redefined: from 2.5 * 4 = 10.0
    // to 2.5 * 5 = 12.5.
    EXPECT_DOUBLE_EQ(object_double(height, ITEM_VALUE), 5.0);
    EXPECT_DOUBLE_EQ(object_double(area, ITEM_VALUE), 12.5);
    persistent_object** users = nullptr;
    // Before the redefinition only area used width. The new text of height adds the second user.
    EXPECT_EQ(item_users_get(width, &users), 2);
    mem_free(users);

    // A refused text leaves the item, its text and its users as they were.
    const std::vector<std::string> before = item_listing(here_id);
    const std::int64_t objects = objects_held();
    struct Case {
        const char* text;
        message_code code;
    };
    // The three texts fail for different reasons: an unknown name, a division by 2.5 - 2.5 = 0,
    // and a syntax error after a name that does exist. In the last two width has a valid item, so
    // its uses are where a half-made change could show.
    const Case cases[] = {
        {"nothing * 2", RELATION_NO_SUCH_ITEM},
        {"1 / (width - 2.5)", RELATION_DIVISION},
        {"width +", RELATION_SYNTAX_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(item_redefine(height, c.text, 1), c.code);
        EXPECT_EQ(item_listing(here_id), before);
        EXPECT_EQ(objects_held(), objects);
    }
}

TEST_F(ItemDefinitions, ARenameIsRefusedOrReachesEveryUser) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 3", &area), 0);
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* drive = nullptr;
    // Makes an item in "here" whose own name is there::depth. The table below needs it for the
    // rename that is refused because of the item's old name.
    ASSERT_EQ(item_define(here_id, "there::depth = 1", &drive), 0);

    struct Case {
        persistent_object* item;
        const char* name;
        message_code code;
    };
    // The refusals look at different things: "area" is taken in the same container, the next three
    // names are qualified, contain a blank or are empty, and "size" would be a fine name but the
    // item that should get it has a qualified one.
    const Case cases[] = {
        {width, "area", ITEM_NAME_TAKEN},          {width, "there::size", ITEM_NAME_NOT_PLAIN},
        {width, "two words", ITEM_NAME_NOT_PLAIN}, {width, "", ITEM_NAME_NOT_PLAIN},
        {drive, "size", ITEM_QUALIFIED_RENAME},
    };
    const std::vector<std::string> before = item_listing(here_id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item_rename(c.item, c.name), c.code);
        EXPECT_EQ(item_listing(here_id), before);
    }

    // The rename keeps the object: the old name finds nothing, the new one finds the same address.
    // Texts refer to items by name, so area's text has to be rewritten from "width * 3" to "span *
    // 3" to stay valid.
    ASSERT_EQ(item_rename(width, "span"), 0);
    EXPECT_EQ(item_find(here, "width"), nullptr);
    EXPECT_EQ(item_find(here, "span"), width);
    EXPECT_STREQ(item_get_string2(area), "span * 3");
}

// Covers the answers of item_in_use_check, which is more than a query: for a marked item used by
// references alone it changes those references before it answers 0.
TEST_F(ItemDefinitions, AnItemInUseIsHeld) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 3", &area), 0);
    EXPECT_EQ(item_in_use_check(width), ITEM_IN_USE);
    EXPECT_EQ(item_in_use_check(area), 0);
    // The whole state word is replaced, leaving the removal bit alone set. area has no users, so
    // the changed answer comes from that bit only.
    object_word_set(area, ITEM_STATE, ITEM_STATE_REMOVAL);
    EXPECT_EQ(item_in_use_check(area), ITEM_HELD);

    // A marked item that only a reference uses lets the reference go.
    relation_state_set(RELATION_STATE_LAST);
    object_word_set(depth, ITEM_FLAGS, ITEM_FLAG_MARK);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), object_to_handle(depth));
    EXPECT_EQ(item_in_use_check(depth), 0);
    // The check itself has cleared the target. The reference stays an object of its own and, as
    // the last line shows, keeps the 7.0 it had taken from depth.
    EXPECT_EQ(object_word(reference, ITEM_TARGET), 0u);
    persistent_object** users = nullptr;
    EXPECT_EQ(item_users_get(depth, &users), 0);
    mem_free(users);
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 7.0);
}

// Walks through removal by address and by handle, and through the places an item has to leave: the
// container's items, the users of what it used, and, for a value fetched from a text, the set of
// values.
TEST_F(ItemDefinitions, AnItemGoesOnlyWhenNothingUsesIt) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 3", &area), 0);
    const std::vector<std::string> before = item_listing(here_id);
    const std::int64_t held = objects_held();
    EXPECT_EQ(item_remove(0, width), ITEM_IN_USE);
    EXPECT_EQ(item_listing(here_id), before);
    EXPECT_EQ(objects_held(), held);

    // The user goes first and lets go of the item it used, which may go then.
    ASSERT_EQ(item_remove(0, area), 0);
    EXPECT_EQ(item_find(here, "area"), nullptr);
    persistent_object** users = nullptr;
    EXPECT_EQ(item_users_get(width, &users), 0);
    mem_free(users);
    ASSERT_EQ(item_remove(0, width), 0);
    EXPECT_TRUE(item_listing(here_id).empty());
    // The count was taken while both width and area existed, so with both gone it has to be lower.
    EXPECT_LT(objects_held(), held);

    // By handle: the code is kept; a handle of anything but an item removes nothing.
    persistent_object* spare = container_item_add(here, "spare", 1.0, nullptr);
    persistent_object* user = container_item_add(here, "user", 2.0, nullptr);
    ASSERT_EQ(item_redefine(user, "spare * 2", 1), 0);
    // The handle is taken once and used for two attempts: refused while user still uses spare,
    // accepted after user is removed.
    std::uint32_t handle = object_to_handle(spare);
    std::int32_t code = 0;
    item_remove_ref(&handle, &code);
    EXPECT_EQ(code, ITEM_IN_USE);
    item_remove_by_handle(object_to_handle(here));
    EXPECT_TRUE(object_is_valid(here));
    item_remove_by_handle(object_to_handle(user));
    EXPECT_EQ(item_find(here, "user"), nullptr);
    // code still holds ITEM_IN_USE from the first attempt, so the 0 expected next shows that
    // success is stored too and not only a refusal.
    item_remove_ref(&handle, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(item_find(here, "spare"), nullptr);

    // A text that names an item no longer there is let go of all the same.
    persistent_object* lost = container_item_add(here, "lost", 1.0, "gone * 2");
    EXPECT_EQ(item_remove(0, lost), 0);
    EXPECT_EQ(item_find(here, "lost"), nullptr);

    // A value fetched from a text leaves the container's values.
    persistent_object* fetched = nullptr;
    // The text "4 + 1" has no name, and the item made for it is kept in the record's set of value
    // items. Removal has to take it out of that set, which the counts 1 and 0 check.
    ASSERT_EQ(container_reference_create(here, "4 + 1", &fetched), 0);
    persistent_object* values = objdb_inner::word_object(here, CONTAINER_RECORD_VALUE_ITEMS);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(objset_count(values), 1);
    EXPECT_EQ(item_remove(0, fetched), 0);
    EXPECT_EQ(objset_count(values), 0);
}

// The chain is width, then area, then total. total keeps area from going, so area is cut off from
// width instead and keeps 2.5 * 3 = 7.5.
TEST_F(ItemDefinitions, AHeldItemKeepsItsValueAsItsText) {
    persistent_object* area = nullptr;
    ASSERT_EQ(item_define(here_id, "area = width * 3", &area), 0);
    persistent_object* total = nullptr;
    ASSERT_EQ(item_define(here_id, "total = area + 1", &total), 0);
    // The code of the refused removal is returned although the item was changed: ITEM_IN_USE here
    // means that area is still there but no longer has its old text.
    EXPECT_EQ(item_remove_or_freeze(0, area), ITEM_IN_USE);
    ASSERT_EQ(item_find(here, "area"), area);
    EXPECT_DOUBLE_EQ(object_double(area, ITEM_VALUE), 7.5);
    EXPECT_TRUE(item_text_names(area).empty());
    persistent_object** users = nullptr;
    EXPECT_EQ(item_users_get(width, &users), 0);
    mem_free(users);
    // It no longer follows the item its text used.
    ASSERT_EQ(item_redefine(width, "10", 1), 0);
    EXPECT_DOUBLE_EQ(object_double(area, ITEM_VALUE), 7.5);
}

// Removes the same pair twice, once with the user first and once with the used item first, since
// either order has to empty both slots. first and second are marked because item_find_for_update
// made them; plain comes from item_define and is not.
TEST_F(ItemDefinitions, MarkedItemsGoInTheirUsersOrder) {
    persistent_object* first = nullptr;
    persistent_object* second = nullptr;
    persistent_object* plain = nullptr;
    ASSERT_EQ(item_find_for_update(here_id, "first = width + 1", &first), 0);
    ASSERT_EQ(item_find_for_update(here_id, "second = first * 2", &second), 0);
    ASSERT_EQ(item_define(here_id, "plain = 5", &plain), 0);
    {
        // The user first: the marked item it used goes with it.
        persistent_object* items[] = {second, first, plain, second};
        EXPECT_EQ(items_remove(items, 4, /*dedupe=*/1), 0);
        EXPECT_EQ(items[0], nullptr);
        EXPECT_EQ(items[1], nullptr);
        EXPECT_EQ(items[2], plain);  // not marked: it stays
        EXPECT_EQ(items[3], nullptr);
        EXPECT_EQ(item_find(here, "first"), nullptr);
        EXPECT_EQ(item_find(here, "second"), nullptr);
        // An item that is passed over must not keep the removal bit, because item_in_use_check
        // would answer ITEM_HELD for it from then on.
        EXPECT_EQ(object_word(plain, ITEM_STATE) & ITEM_STATE_REMOVAL, 0u);
    }
    // The names are free again after the first round, so the same two texts define new marked
    // items.
    ASSERT_EQ(item_find_for_update(here_id, "first = width + 1", &first), 0);
    ASSERT_EQ(item_find_for_update(here_id, "second = first * 2", &second), 0);
    {
        // The used item first: it is held while its user is there, and goes with its user.
        persistent_object* items[] = {first, second, plain};
        // first cannot go when its slot comes up, but being in use does not count as a failure:
        // the result is 0, and its slot is null once second has gone.
        EXPECT_EQ(items_remove(items, 3, 0), 0);
        EXPECT_EQ(items[0], nullptr);
        EXPECT_EQ(items[1], nullptr);
        EXPECT_EQ(items[2], plain);
        EXPECT_EQ(item_find(here, "first"), nullptr);
        EXPECT_EQ(object_word(plain, ITEM_STATE) & ITEM_STATE_REMOVAL, 0u);
    }
}

// Turns the users into names so that a test can compare their order. The array belongs to the
// caller and is freed here; the objects in it do not. With a code the count stays at 0 and the
// list is empty.
std::vector<std::string> users_named(std::uint32_t container_id, const char* name,
                                     message_code* code_out) {
    std::int32_t count = 0;
    persistent_object** objects = nullptr;
    *code_out = item_users(container_id, name, &count, &objects);
    std::vector<std::string> names;
    for (std::int32_t at = 0; at < count; ++at) names.push_back(item_get_name(objects[at]));
    mem_free(objects);
    return names;
}

// An item in one container can be used from another through a reference there. The answer has to
// name the items behind the reference, not the reference itself.
TEST_F(ItemDefinitions, TheUsersOfAnItemReachThroughItsReferences) {
    const std::uint32_t there_id = container_id_of_record(there);
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* made = nullptr;
    // total is defined before twice but expected after it, so the order checked below comes from
    // the kind of use and not from the order of definition.
    ASSERT_EQ(item_define(here_id, "total = there::depth + width", &made), 0);
    ASSERT_EQ(item_define(there_id, "twice = depth * 2", &made), 0);
    message_code code = 0;
    // The plain user first, then the users of the reference from the other container.
    EXPECT_EQ(users_named(there_id, "depth", &code), (std::vector<std::string>{"twice", "total"}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(users_named(here_id, "width", &code), std::vector<std::string>{"total"});

    // A drive's reference adds the item that defines the drive.
    (void)container_item_add(there, "length", 1.0, nullptr);
    // The user of length is the item in "here" that defines the drive, so it is listed under its
    // qualified name.
    ASSERT_EQ(item_define(here_id, "there::length = width * 4", &made), 0);
    EXPECT_EQ(users_named(there_id, "length", &code), std::vector<std::string>{"there::length"});

    EXPECT_TRUE(users_named(here_id, "nothing", &code).empty());
    EXPECT_EQ(code, RELATION_NO_SUCH_ITEM);
}

TEST_F(ItemDefinitions, ATextListsTheNamesItUses) {
    (void)container_item_add(here, "height", 4.0, nullptr);
    relation_state_set(RELATION_STATE_LAST);
    struct Case {
        const char* text;
        bool lenient;
        message_code code;
        // A name used twice appears once, at the place of its first use: "width * height + width"
        // gives height, then width. The name being defined is left out, as "area = ..." shows.
        std::vector<std::string> names;  // newest first
    };
    // The last text names more items than an array of four bytes per character holds pointers.
    const Case cases[] = {
        {"3 + 4", false, 0, {}},
        {"width * height + width", false, 0, {"height", "width"}},
        {"area = there::depth + width", false, 0, {"width", "there::depth"}},
        {"width + gone", false, RELATION_NO_SUCH_ITEM, {}},
        {"width + gone", true, 0, {"gone", "width"}},
        {"a+b+c+d+e+f+g+h+i+j+k+l",
         true,
         0,
         {"l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"}},
    };
    // On the long row: its text has 23 characters, so four bytes for each make 92, while twelve
    // pointers of eight bytes need 96.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t count = -1;
        char** names = nullptr;
        // The strict form takes the container's id and the lenient one its record; both stand for
        // "here". The text "width + gone" tells them apart: strict gives a code and no names,
        // lenient lists gone as well.
        const message_code code = c.lenient ? item_text_names_lenient(here, c.text, &count, &names)
                                            : item_text_names(here_id, c.text, &count, &names);
        EXPECT_EQ(code, c.code);
        std::vector<std::string> listed;
        for (std::int32_t at = 0; at < count; ++at) {
            listed.push_back(names[at]);
            mem_free(names[at]);
        }
        mem_free(names);
        EXPECT_EQ(listed, c.names);
        if (c.names.empty()) {
            EXPECT_EQ(names, nullptr);
        }
    }
}

// Builds a circle by hand: copy uses there::depth, and the drive on depth uses copy. The refresh
// has to stop at the circle and still clear the visiting flags it set on the way.
TEST_F(ItemDefinitions, ARefreshThatMeetsACircleLeavesNoMarks) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* copy = nullptr;
    persistent_object* drive = nullptr;
    persistent_object* area = nullptr;
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    ASSERT_EQ(item_define(here_id, "copy = there::depth + 1", &copy), 0);
    // A drive that closes the circle is refused where it is defined: its value goes round to it.
    EXPECT_EQ(item_define(here_id, "there::depth = copy * 1", &drive), RELATION_CIRCULAR_USE);
    // One kept in a model file comes back as it was stored.
    ASSERT_NE(reference_drive_create(here, "there", "depth", 7.0), nullptr);
    // Adding the item directly bypasses the check that refused the same text above. The stored 8.0
    // fits the circle's last values, 7.0 + 1 for copy and then times 1. Its uses are not part of
    // the adding, so they are registered in the next step.
    drive = container_item_add(here, "there::depth", 8.0, "copy * 1");
    item_dependencies_register(object_to_handle(drive));
    ASSERT_EQ(item_define(here_id, "area = width * 2", &area), 0);
    ASSERT_EQ(reference_item_find(here, "there", "depth"), reference);

    // The refresh bit is added to the state word, keeping the other bits, so that the reference
    // counts as due when it is refreshed.
    object_word_set(reference, ITEM_STATE, object_word(reference, ITEM_STATE) | ITEM_STATE_REFRESH);
    EXPECT_EQ(reference_item_refresh(reference), RELATION_CIRCULAR_USE);
    // Covers the members of the circle and also width and area, which lie outside it. A flag left
    // on any of them could make a later check report a circle that is not there.
    for (persistent_object* item : {reference, copy, drive, depth, width, area}) {
        SCOPED_TRACE(item_get_name(item));
        EXPECT_EQ(object_word(item, ITEM_FLAGS) & ITEM_FLAG_VISITING, 0u);
    }
    // Later checks see no circle where there is none.
    EXPECT_EQ(item_redefine(width, "3", 1), 0);
    EXPECT_DOUBLE_EQ(object_double(area, ITEM_VALUE), 6.0);
    EXPECT_EQ(item_redefine(area, "width + 1", 1), 0);
}

TEST_F(ItemDefinitions, TheHandleFormsGiveTheNewItemsHandle) {
    // A start value other than 0 shows that the call writes the handle. In the refused call
    // further down, the handle of height has to be replaced by 0 in the same way.
    std::uint32_t handle = 7;
    ASSERT_EQ(item_define_handle(here_id, "height = width * 4", &handle), 0);
    persistent_object* height = item_find(here, "height");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(handle, object_to_handle(height));
    EXPECT_EQ(item_define_handle(here_id, "height = 1", &handle), ITEM_NAME_TAKEN);
    EXPECT_EQ(handle, 0u);
    // The text has no name, so the item gets a generated one and can only be reached through the
    // handle. Its value is 2.5 + 1 = 3.5, and it carries the mark.
    ASSERT_EQ(item_find_for_update_handle(here_id, "width + 1", &handle), 0);
    persistent_object* named = store_handle_object(handle);
    ASSERT_NE(named, nullptr);
    EXPECT_DOUBLE_EQ(object_double(named, ITEM_VALUE), 3.5);
    EXPECT_NE(object_word(named, ITEM_FLAGS) & ITEM_FLAG_MARK, 0u);
}

// Takes the uses of an item away and restores them while its text stays the same. The attachment
// from the user's handle to the used item's handle is what decides whether the used item may go.
TEST_F(ItemDefinitions, AnItemsUsesAreReleasedAndRegisteredThroughItsText) {
    persistent_object* area = nullptr;
    // width is named twice in the text, yet one release has to leave no attachment behind.
    ASSERT_EQ(item_define(here_id, "area = width * width", &area), 0);
    const std::uint32_t area_handle = object_to_handle(area);
    const std::uint32_t width_handle = object_to_handle(width);
    ASSERT_NE(attachment_has(area_handle, width_handle), 0);
    EXPECT_EQ(item_uses_release(area), 0);
    EXPECT_EQ(attachment_has(area_handle, width_handle), 0);
    // Released, width may go; registered again, it is held.
    EXPECT_EQ(item_in_use_check(width), 0);
    EXPECT_EQ(item_uses_register(area), 0);
    EXPECT_NE(attachment_has(area_handle, width_handle), 0);
    EXPECT_EQ(item_in_use_check(width), ITEM_IN_USE);

    // A marked item stays when its last user lets go in this way.
    persistent_object* marked = nullptr;
    ASSERT_EQ(item_find_for_update(here_id, "kept = 2", &marked), 0);
    persistent_object* user = nullptr;
    ASSERT_EQ(item_define(here_id, "user = kept + 1", &user), 0);
    EXPECT_EQ(item_uses_release(user), 0);
    EXPECT_NE(object_is_valid(marked), 0);
    EXPECT_EQ(item_find(here, "kept"), marked);

    // A name without an item is warned of and the registration refused as a whole: a note on
    // the item, not an error, and no edge half made.
    persistent_object* both = nullptr;
    ASSERT_EQ(item_define(here_id, "both = width + kept", &both), 0);
    EXPECT_EQ(item_uses_release(both), 0);
    // Taking kept out of the set of items makes its name unknown while the object lives on, so it
    // can be put back at the end.
    persistent_object* items = objdb_inner::word_object(here, CONTAINER_RECORD_ITEMS);
    (void)objset_remove(items, marked);
    EXPECT_EQ(item_uses_register(both), 0);
    // width could have been found, but the text failed at kept. Not even the use of width may be
    // recorded then.
    EXPECT_EQ(attachment_has(object_to_handle(both), width_handle), 0);
    (void)objset_insert(items, marked);
}

// Marks three names for an update, one of which is a loaded container. Its mark has to go by
// itself, while the other two stay until they are dropped by name.
TEST_F(ItemDefinitions, PendingUpdatesListOnlyContainersNotLoaded) {
    for (const char* name : {"absent_a.mdl", "here", "absent_b.mdl"})
        (void)name_object_get_or_create(name);
    EXPECT_EQ(container_pending_update(here_id), 0);  // loaded: its mark goes
    char** names = nullptr;
    const std::int32_t count = pending_updates_list(&names);
    std::vector<std::string> listed;
    for (std::int32_t at = 0; at < count; ++at) {
        listed.emplace_back(names[at]);
        mem_free(names[at]);
    }
    mem_free(names);
    // Sorted so that the comparison does not depend on the order in which the marks are listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"absent_a.mdl", "absent_b.mdl"}));
    EXPECT_EQ(pending_updates_purge(), 2);
    // With null for the array the call only counts, so there is nothing to free.
    EXPECT_EQ(pending_updates_list(nullptr), 2);
    pending_update_drop("absent_a.mdl");
    pending_update_drop("absent_b.mdl");
    EXPECT_EQ(pending_updates_purge(), 0);
}

}  // namespace
