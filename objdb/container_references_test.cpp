// Items of one container used in another: the values of reference texts, value items and their
// localizing, lookups of items by a container's name (a name that is a path refused), and the
// external records with their reference items.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entitydb/attachments.h"
#include "kernel_if/kernel_if.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/item_values.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/container_files.h"
#include "objdb/containers.h"
#include "objdb/item_listing_testing.h"
#include "objdb/objdb.h"
#include "objdb/objdb_inner.h"
#include "objdb/reference_freeze.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/system/file_layer.h"
#include "startup/startup.h"
#include "testsupport/files.h"
#include "testsupport/occurrence_double.h"
#include "testsupport/raised.h"

namespace {
using item_testing::objects_held;
using objdb_inner::word_object;
using testsupport::raised;
using testsupport::raised_or_aborted;

// Two loaded containers are set up afresh for each test, here with the item width (2.5) and there
// with depth (7), and the tests look mainly from here into there. A test that makes external
// records first calls relation_state_set(RELATION_STATE_LAST), because external_container_create
// raises CONTAINER_REGISTRY_UNSET otherwise. Reference items then come from
// reference_item_get_or_create, and many tests put a drive, a lock or a lost target in place by
// writing the flag, state and target words directly, so that one function can be checked on its
// own.
class ContainerReferences : public testing::Test {
protected:
    // The two start-up calls come before the first container, since the containers, their records
    // and their items are objects of the store. A derived fixture that overrides this has to call
    // it first, or its own items would be added to null containers.
    void SetUp() override {
        model_data_start();
        startup_object_services();
        here = container_named("here");
        there = container_named("there");
        width = container_item_add(here, "width", 2.5, nullptr);
        // The value and the text are handed over separately and have to agree: 3 + 4 is 7. Later
        // tests count on the 7, for instance as the copy in a reference or as the frozen text "7 *
        // 2".
        depth = container_item_add(there, "depth", 7.0, "3 + 4");
    }
    // Makes the container and then its record, and answers the record. The second step is what
    // makes a container count as loaded here: one that went through container_create alone answers
    // CONTAINER_NOT_LOADED in the lookups. No owner handle is set, so a test that needs one calls
    // container_owner_handle_set itself.
    static persistent_object* container_named(const char* name) {
        const std::uint32_t id = container_create(name, nullptr);
        return store_handle_object(container_record_create(id, nullptr));
    }
    // In the reference tests here is usually the container that refers and there the one referred
    // to. The roles turn round in AnItemIsSetThroughATextByWhatItIs, where there drives here's
    // width.
    persistent_object* here = nullptr;
    persistent_object* there = nullptr;
    persistent_object* width = nullptr;
    persistent_object* depth = nullptr;
};

// Runs the same texts through the plain evaluation and through the making of a value item, which
// have to answer the same code. The second must also leave nothing behind when the text fails.
TEST_F(ContainerReferences, ATextGivesItsValueOrTheCodeThatStoppedIt) {
    struct Case {
        const char* text;
        message_code code;
        double value;
    };
    // With width 2.5 and depth 7 the first two texts give 2.5 * 2 = 5 and 7 + 2.5 = 9.5. The last
    // one divides by 2.5 - 2.5 = 0. The value column counts for rows with code 0 and is a filler
    // in the others.
    const Case cases[] = {
        {"width * 2", 0, 5.0},
        {"there::depth + width", 0, 9.5},
        {"nothing + 1", RELATION_NO_SUCH_ITEM, 0.0},
        {"1 +", RELATION_SYNTAX_ERROR, 0.0},
        {"1 / (width - 2.5)", RELATION_DIVISION, 0.0},
    };
    const std::uint32_t id = container_id_of_record(here);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a number that no row expects, so a call that answers 0 without writing the
        // value fails the comparison.
        double value = -1.0;
        EXPECT_EQ(item_open_reference(id, c.text, &value), c.code);
        if (c.code == 0) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }

        // A value item is made only from a text that evaluates.
        const std::int64_t objects = objects_held();
        // The cell starts at a live item instead of null, so the null expected after a refused
        // text proves that the call cleared it.
        persistent_object* item = width;
        EXPECT_EQ(container_reference_create_by_id(id, c.text, &item), c.code);
        if (c.code != 0) {
            EXPECT_EQ(item, nullptr);
            // The count was taken just before the call, so an item made first and then abandoned
            // when the text failed would show up here.
            EXPECT_EQ(objects_held(), objects);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_DOUBLE_EQ(object_double(item, ITEM_VALUE), c.value);
        // The item belongs to the record but sits in its value item set, with the flag that says
        // so. value_item_localize later undoes both the flag and the membership.
        EXPECT_EQ(object_word(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM, ITEM_FLAG_VALUE_ITEM);
        EXPECT_EQ(object_owner(item), here);
        EXPECT_NE(objset_contains(word_object(here, CONTAINER_RECORD_VALUE_ITEMS), item), 0);
    }
    double value = 0.0;
    // The text "1" names no item and would evaluate anywhere, so the code comes from the container
    // having no record and not from the text.
    EXPECT_EQ(item_open_reference(container_create("unrecorded", nullptr), "1", &value),
              CONTAINER_NOT_LOADED);
}

// Localizing moves a value item into the ordinary item set. The value 2.5 + 1 = 3.5 becomes the
// text "3.5", because the item keeps its value and not the text it was made from.
TEST_F(ContainerReferences, ALocalizedValueItemIsAnOrdinaryNamedItem) {
    persistent_object* item = nullptr;
    ASSERT_EQ(container_reference_create(here, "width + 1", &item), 0);
    // Read before localizing: the item takes the counter's present value as its number and the
    // counter then moves on by one, so both later checks are made against this reading.
    const std::int32_t counter = container_item_counter(here);
    value_item_localize(item);
    // Copied into a string, so that the comparison after the second call is with the earlier name
    // and not with whatever the item's own text holds by then.
    const std::string name = item_get_name(item);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(item_find(here, name.c_str()), item);
    EXPECT_EQ(objset_contains(word_object(here, CONTAINER_RECORD_VALUE_ITEMS), item), 0);
    EXPECT_EQ(object_word(item, ITEM_FLAGS) & ITEM_FLAG_VALUE_ITEM, 0U);
    EXPECT_EQ(object_word(item, ITEM_NUMBER), static_cast<std::uint32_t>(counter));
    EXPECT_EQ(container_item_counter(here), counter + 1);
    EXPECT_STREQ(item_get_string2(item), "3.5");
    // Localizing it again changes nothing.
    value_item_localize(item);
    EXPECT_EQ(item_get_name(item), name);
}

// Puts each name through the direct lookup and through reference_target_find, which reports the
// same outcomes as a status of 0, 1 or 2 instead of a code.
TEST_F(ContainerReferences, ItemsAreFoundByContainerNameAndPathsAreRefused) {
    (void)container_create("unrecorded", nullptr);
    struct Case {
        const char* container;
        const char* item;
        message_code code;
    };
    // The quoted spelling finds the same container as the bare one. The names with a separator,
    // ".." or a drive prefix end in "there", which is loaded, so CONTAINER_UNKNOWN shows that the
    // name is refused as a whole and not cut down to its last part. The item width exists, but in
    // here, hence CONTAINER_NO_SUCH_ITEM.
    const Case cases[] = {
        {"there", "depth", 0},
        {"\"there\"", "depth", 0},
        {"there", "width", CONTAINER_NO_SUCH_ITEM},
        {"unrecorded", "depth", CONTAINER_NOT_LOADED},
        {"nowhere", "depth", CONTAINER_UNKNOWN},
        {"../there", "depth", CONTAINER_UNKNOWN},
        {"models/there", "depth", CONTAINER_UNKNOWN},
        {"models\\there", "depth", CONTAINER_UNKNOWN},
        {"C:there", "depth", CONTAINER_UNKNOWN},
        {"", "depth", CONTAINER_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        message_code code = -1;
        persistent_object* found = item_find_in_named_container(c.container, c.item, &code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(found, c.code == 0 ? depth : nullptr);
        std::int32_t status = -1;
        found = reference_target_find(here, c.container, c.item, &status);
        // The test gives here no external record, so the search goes by the loaded containers: 2
        // stands for a container that is not loaded, and an unknown container or a missing item
        // gives 1. Once an external record exists, a missing item gives 2 instead, as
        // AReferenceCopiesItsTargetAndFollowsItsContainer checks.
        EXPECT_EQ(status, c.code == 0 ? 0 : c.code == CONTAINER_NOT_LOADED ? 2 : 1);
        EXPECT_EQ(found, c.code == 0 ? depth : nullptr);
    }
}

// Follows one reference from its making to the lookups that find it: the copy of value and name,
// the target handle with its attachment, and the external record between here and the reference.
TEST_F(ContainerReferences, AReferenceCopiesItsTargetAndFollowsItsContainer) {
    relation_state_set(RELATION_STATE_LAST);
    // This one call makes both the external record for there and the reference item in it. The
    // target is passed as an object, and the reference takes its name, its value and its handle
    // from it.
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->class_id, reference_item_class());
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 7.0);
    EXPECT_STREQ(item_get_name(reference), "depth");
    EXPECT_EQ(object_word(reference, ITEM_TARGET), object_to_handle(depth));
    EXPECT_NE(attachment_has(object_to_handle(reference), object_to_handle(depth)), 0);
    // The same target asked for twice gives the same reference. A second one would split the users
    // of depth over two copies, and a rename or release through one would miss the users of the
    // other.
    EXPECT_EQ(reference_item_get_or_create(here, "there", depth), reference);

    persistent_object* external = external_container_find(here, "there");
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(object_owner(external), here);
    const std::uint32_t owner = container_owner_handle(container_id_of_record(there));
    // The external record copies the owner handle of the loaded container.
    // external_container_resolve goes by this handle while the record is linked and falls back on
    // the name otherwise.
    EXPECT_EQ(object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), owner);
    EXPECT_EQ(external_container_resolve(external), there);
    EXPECT_EQ(external_item_find(external, "depth"), reference);

    persistent_object* found = nullptr;
    EXPECT_EQ(reference_exists(here, "there", "depth", &found), 1);
    EXPECT_EQ(found, reference);
    // The cell still holds the reference from the call before, so the null expected next shows
    // that a miss clears it.
    EXPECT_EQ(reference_exists(here, "there", "height", &found), 0);
    EXPECT_EQ(found, nullptr);
    std::int32_t status = -1;
    EXPECT_EQ(reference_target_find(here, "there", "depth", &status), reference);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reference_target_find(here, "there", "height", &status), nullptr);
    // Here the search goes through the external record, where finding nothing is status 2,
    // although the container is loaded and just lacks the item.
    EXPECT_EQ(status, 2);
}

// Four creations are refused, one for the unset registry and three for their names. The object
// count must come out unchanged, so the checks have to come before the record or its reference set
// is made.
TEST_F(ContainerReferences, NoExternalRecordWithoutRegistryOrForAPath) {
    const std::int64_t objects = objects_held();
    // Set to 0 explicitly, so that the refusal does not depend on the state that the start-up
    // calls left behind. The name there is good, which leaves the registry as the one reason to
    // refuse.
    relation_state_set(0);
    EXPECT_EQ(raised_or_aborted([&] { (void)external_container_create(here, "there"); }),
              CONTAINER_REGISTRY_UNSET);
    relation_state_set(RELATION_STATE_LAST);
    for (const char* name : {"../there", "/tmp/there", "sub\\there"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised_or_aborted([&] { (void)external_container_create(here, name); }),
                  CONTAINER_UNKNOWN);
    }
    EXPECT_EQ(objects_held(), objects);
    EXPECT_EQ(external_container_find(here, "../there"), nullptr);
}

// A reference made by reference_bind lives as long as something uses it or it drives its target.
// The test takes these reasons away one at a time and releases the reference after each step.
TEST_F(ContainerReferences, ABoundReferenceGoesWithItsLastUse) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = nullptr;
    // The first argument is the item that uses the reference, and its container, here, becomes the
    // referring side. The reference therefore belongs to here and not to width.
    ASSERT_EQ(reference_bind(width, "there", "depth", &reference), 0);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(object_owner(reference), here);
    persistent_object* again = nullptr;
    EXPECT_EQ(reference_bind(width, "there", "depth", &again), 0);
    EXPECT_EQ(again, reference);
    EXPECT_EQ(reference_item_external(reference), external_container_find(here, "there"));
    EXPECT_EQ(reference_item_find(here, "there", "depth"), reference);

    struct Case {
        const char* container;
        const char* item;
        message_code code;
    };
    // An unknown container and a missing item are answered with the same RELATION_NO_SUCH_ITEM, so
    // a caller that has to tell them apart needs item_find_in_named_container. An item of the
    // object's own container is refused with a code of its own, since it needs no reference.
    const Case refused[] = {
        {"here", "width", CONTAINER_OWN_REFERENCE},
        {"there", "height", RELATION_NO_SUCH_ITEM},
        {"nowhere", "depth", RELATION_NO_SUCH_ITEM},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.container);
        // Starts at a live item, so the null expected after the refusal shows that the cell was
        // cleared.
        persistent_object* none = width;
        EXPECT_EQ(reference_bind(width, c.container, c.item, &none), c.code);
        EXPECT_EQ(none, nullptr);
    }

    // Still used (width's text names it): kept. A drive reference: kept. Unused: deleted, and
    // its external record with it.
    const std::uint32_t handle = object_to_handle(reference);
    // The use is made directly as an attachment from width to the reference. The handle is kept in
    // a variable because the same attachment is taken away again below.
    attachment_add(object_to_handle(width), handle);
    reference_release(width, "there", "depth");
    EXPECT_NE(object_is_valid(reference), 0);
    attachment_remove(object_to_handle(width), handle);
    // With the attachment gone nothing uses the reference, so the drive flag alone must keep it.
    // Deleting it here would leave depth without the reference that holds its driving value.
    object_word_set(reference, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    reference_release(width, "there", "depth");
    EXPECT_NE(object_is_valid(reference), 0);
    object_word_set(reference, ITEM_FLAGS, 0);
    // Plain again and without users, the reference goes. Its attachment to depth goes with it, and
    // so does the external record, which has lost its last reference.
    reference_release(width, "there", "depth");
    EXPECT_EQ(object_is_valid(reference), 0);
    EXPECT_EQ(attachment_count(object_to_handle(depth)), 0);
    EXPECT_EQ(external_container_find(here, "there"), nullptr);
}

// Here and third both refer to depth, so the check can be asked about a drive from another
// container, from the same one, and through the very reference that drives. None of the references
// carries the drive flag at first, so a new drive and one through ours both pass.
TEST_F(ContainerReferences, ADriveIsCheckedAgainstLocksDriversAndUnits) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* third = container_named("third");
    persistent_object* elsewhere = reference_item_get_or_create(third, "there", depth);
    persistent_object* ours = reference_item_get_or_create(here, "there", depth);
    EXPECT_EQ(reference_drive_check(here, nullptr, depth), 0);
    EXPECT_EQ(reference_drive_check(here, ours, depth), 0);

    struct Case {
        const char* what;
        persistent_object* driver;  // the reference with the drive flag, or null
        persistent_object* reference;
        message_code code;
    };
    // What counts is who holds the drive. A drive from third blocks here with
    // CONTAINER_ITEM_DRIVEN, with or without a reference of its own. A drive from here blocks a
    // second new one with ITEM_NAME_TAKEN. Passing the driving reference itself gives 0, which is
    // what lets an existing drive be checked again when it is refreshed.
    const Case cases[] = {
        {"driven from elsewhere, a new drive", elsewhere, nullptr, CONTAINER_ITEM_DRIVEN},
        {"driven from elsewhere, our drive", elsewhere, ours, CONTAINER_ITEM_DRIVEN},
        {"driven by the same reference", elsewhere, elsewhere, 0},
        {"driven from here, a new drive", ours, nullptr, ITEM_NAME_TAKEN},
        {"driven from here, through it", ours, ours, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object_word_set(c.driver, ITEM_FLAGS, ITEM_FLAG_DRIVE);
        EXPECT_EQ(item_driver_find(depth), c.driver);
        EXPECT_EQ(reference_drive_check(here, c.reference, depth), c.code);
        // Cleared after each row, since the next row may name another driver and item_driver_find
        // has to find exactly that one.
        object_word_set(c.driver, ITEM_FLAGS, 0);
    }
    // A driver in conflict drives nothing.
    object_word_set(elsewhere, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    // The reference keeps both its drive flag and the conflict from here on. It no longer counts
    // as a driver, so the lock and unit checks below are not hidden behind CONTAINER_ITEM_DRIVEN.
    object_word_set(elsewhere, ITEM_STATE, ITEM_STATE_CONFLICT);
    EXPECT_EQ(item_driver_find(depth), nullptr);
    EXPECT_EQ(reference_drive_check(here, nullptr, depth), 0);

    ASSERT_EQ(item_lock_set(depth, 1), 0);
    EXPECT_EQ(reference_drive_check(here, ours, depth), CONTAINER_TARGET_LOCKED);
    // Unlocked again because a locked target ends the checks at once, and the difference in units
    // would not be reached.
    ASSERT_EQ(item_lock_set(depth, 0), 0);

    const std::uint32_t there_id = container_id_of_record(there);
    // One minus the kind turns 0 into 1 and 1 into 0. Both containers were made the same way, so
    // changing one of them is enough to make their units differ.
    container_unit_kind_set(there_id, 1 - entity_unit_kind(there_id));
    EXPECT_EQ(reference_drive_check(here, ours, depth), CONTAINER_OTHER_UNITS);
}

// The drive flag decides which way the value goes: a plain reference pulls it from the target, a
// drive reference pushes it into the target. One reference goes through both, and then through a
// refused push.
TEST_F(ContainerReferences, ARefreshMovesTheValueTheWayTheReferencePoints) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    const std::uint32_t handle = object_to_handle(reference);

    // A plain reference follows its target.
    item_value_set(depth, 9.0);
    // item_value_set changes depth without telling its reference, so the update has to be called
    // by hand. The text is renewed along with the value: 9.0 becomes "9".
    reference_item_update(reference);
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 9.0);
    EXPECT_STREQ(item_get_string2(reference), "9");
    item_value_set(depth, 10.0);
    EXPECT_EQ(reference_item_refresh(reference), 0);
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 10.0);

    // Its target lost: aimed again by name, attached again, the value taken.
    attachment_remove(handle, object_to_handle(depth));
    // A lost target means both that the attachment is gone and that the target word is 0. Both are
    // undone here, so the checks can show that the refresh restores the two together.
    object_word_set(reference, ITEM_TARGET, 0);
    item_value_set(depth, 11.0);
    EXPECT_EQ(reference_item_refresh(reference), 0);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), object_to_handle(depth));
    EXPECT_NE(attachment_has(handle, object_to_handle(depth)), 0);
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 11.0);

    // A drive reference pushes its value into the target, which is then driven.
    object_word_set(reference, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    // The value is now set on the reference and not on depth. Had the refresh still pulled, the
    // reference would fall back to 11 instead of depth rising to 12.
    item_value_set(reference, 12.0);
    EXPECT_EQ(reference_item_refresh(reference), 0);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 12.0);
    EXPECT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0U);
    EXPECT_EQ(object_word(reference, ITEM_STATE) & ITEM_STATE_CONFLICT, 0U);

    // A locked target is not driven: the reference is in conflict, the target keeps its value.
    object_word_set(depth, ITEM_STATE, 0);
    ASSERT_EQ(item_lock_set(depth, 1), 0);
    item_value_set(reference, 13.0);
    // The refused push is answered with the code of the check, and the reference is also marked in
    // conflict. Depth stays at 12 although the reference now holds 13, and the update that follows
    // must not push the 13 either.
    EXPECT_EQ(reference_item_refresh(reference), CONTAINER_TARGET_LOCKED);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 12.0);
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_CONFLICT, 0U);
    // In conflict, a change of the target is not followed.
    reference_item_update(reference);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 12.0);
}

// The same loss is played through for a plain reference and for a drive reference. Both keep the
// copied 4 and answer 0, but the drive reference ends in conflict, since it has nothing left to
// drive.
TEST_F(ContainerReferences, AReferenceWhoseTargetIsGoneKeepsItsLastValue) {
    relation_state_set(RELATION_STATE_LAST);
    for (const std::uint8_t flags : {std::uint8_t{0}, ITEM_FLAG_DRIVE}) {
        SCOPED_TRACE(flags);
        // Both rounds add their target to the same container, so the flag's number goes into the
        // name to keep the two items apart.
        const std::string name = "gone" + std::to_string(flags);
        persistent_object* target = container_item_add(there, name.c_str(), 4.0, nullptr);
        persistent_object* reference = reference_item_get_or_create(here, "there", target);
        object_word_set(reference, ITEM_FLAGS, flags);
        attachment_remove(object_to_handle(reference), object_to_handle(target));
        object_word_set(reference, ITEM_TARGET, 0);
        // Taking the target out of the item set is what makes the lookup by name fail. With the
        // attachment and the target word cleared alone, the refresh would find the item again.
        ASSERT_NE(objset_remove(word_object(there, CONTAINER_RECORD_ITEMS), target), 0);
        EXPECT_EQ(reference_item_refresh(reference), 0);
        EXPECT_EQ(object_word(reference, ITEM_TARGET), 0U);
        EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 4.0);
        EXPECT_EQ((object_word(reference, ITEM_STATE) & ITEM_STATE_CONFLICT) != 0, flags != 0);
    }
}

// reference_drive_clear takes two decisions apart from each other: whether the target stops being
// driven, and whether the reference is deleted. The table changes conflict, lock and use to
// separate them.
TEST_F(ContainerReferences, AnEndedDriveLeavesItsTargetUndrivenUnlessAnotherConflicts) {
    relation_state_set(RELATION_STATE_LAST);
    struct Case {
        const char* what;
        bool conflict, locked, used;
        bool still_driven, kept;
    };
    // A reference in conflict does not drive the target, so the driven mark may belong to another
    // reference and stays. A locked target cannot be driven by another one, and there the mark
    // goes in spite of the conflict. A reference that is still used survives, but as a plain one
    // without its drive flag.
    const Case cases[] = {
        {"a plain end", false, false, false, false, false},
        {"still used", false, false, true, false, true},
        {"in conflict: the target's driver is another", true, false, false, true, false},
        {"in conflict with a locked target", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The description also serves as the item's name, which gives each row a target and a
        // reference of its own in containers that last for the whole test.
        persistent_object* target = container_item_add(there, c.what, 1.0, nullptr);
        persistent_object* reference = reference_item_get_or_create(here, "there", target);
        object_word_set(reference, ITEM_FLAGS, ITEM_FLAG_DRIVE);
        object_word_set(reference, ITEM_STATE, c.conflict ? ITEM_STATE_CONFLICT : 0);
        object_word_set(target, ITEM_STATE, ITEM_STATE_DRIVEN);
        if (c.locked) object_word_set(target, ITEM_FLAGS, ITEM_FLAG_LOCKED);
        if (c.used) attachment_add(object_to_handle(width), object_to_handle(reference));
        reference_drive_clear(here, "there", c.what);
        EXPECT_EQ((object_word(target, ITEM_STATE) & ITEM_STATE_DRIVEN) != 0, c.still_driven);
        EXPECT_EQ(object_is_valid(reference) != 0, c.kept);
        if (c.kept) {
            EXPECT_EQ(object_word(reference, ITEM_FLAGS) & ITEM_FLAG_DRIVE, 0U);
        }
    }
}

TEST_F(ContainerReferences, ADetachedRecordLeavesItsTargetsAndOwner) {
    // The owner handle of there is set before the first reference is made, because the external
    // record takes the handle when it is created. Set afterwards, the record would have no owner
    // to be detached from, and the assertions ahead of the detach would stop the test.
    relation_state_set(RELATION_STATE_LAST);
    // The loaded container's owner: any object with a handle.
    container_owner_handle_set(container_id_of_record(there),
                               object_to_handle(object_create(param_value_class())));
    persistent_object* driving = reference_item_get_or_create(here, "there", depth);
    object_word_set(driving, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    object_word_set(depth, ITEM_STATE, ITEM_STATE_DRIVEN);
    persistent_object* other = container_item_add(there, "other", 2.0, nullptr);
    persistent_object* plain = reference_item_get_or_create(here, "there", other);
    persistent_object* external = external_container_find(here, "there");
    // Read before the detach, so that the later check asks about the same owner whatever the
    // detach does to the record's word.
    const std::uint32_t owner = object_word(external, EXTERNAL_RECORD_OWNER_HANDLE);
    ASSERT_NE(owner, 0U);
    ASSERT_NE(attachment_has(object_to_handle(external), owner), 0);

    // One call lets go of both references and of the owner. For depth, which a drive reference
    // drove, that also ends the driven state, while other was merely copied and just loses its
    // attachment.
    external_container_detach(external);
    EXPECT_EQ(attachment_has(object_to_handle(driving), object_to_handle(depth)), 0);
    EXPECT_EQ(attachment_has(object_to_handle(plain), object_to_handle(other)), 0);
    EXPECT_EQ(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0U);
    EXPECT_EQ(attachment_has(object_to_handle(external), owner), 0);
    // The references keep their last values.
    EXPECT_DOUBLE_EQ(object_double(plain, ITEM_VALUE), 2.0);
}

// Loses the target of a reference and the owner of its external record, checks what is queued, and
// then lets the refresh find the target by name alone.
TEST_F(ContainerReferences, ALostTargetIsQueuedAndFoundAgainByTheRefresh) {
    relation_state_set(RELATION_STATE_LAST);
    container_owner_handle_set(container_id_of_record(there),
                               object_to_handle(object_create(param_value_class())));
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* external = external_container_find(here, "there");
    reference_target_lost(reference, depth);
    // The second loss of the same reference, this time with the lost object unknown. It is queued
    // already and must not enter the set again, so three calls leave two handles, in the order of
    // their first loss.
    reference_target_lost(reference, nullptr);
    reference_target_lost(external, nullptr);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), 0U);
    EXPECT_EQ(attachment_has(object_to_handle(reference), object_to_handle(depth)), 0);
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_REFRESH, 0U);
    EXPECT_EQ(object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), 0U);
    EXPECT_EQ(reference_refresh_set(), (std::vector<std::uint32_t>{object_to_handle(reference),
                                                                   object_to_handle(external)}));
    // Width is neither a reference item nor an external record, so there is no target or owner
    // word to clear, and the call raises the generic error.
    EXPECT_EQ(raised([&] { reference_target_lost(width, nullptr); }), GENERIC_ERROR_CODE);

    // The refresh finds the target again by name, the external record by its container's name.
    item_value_set(depth, 8.0);
    // The external record has lost its owner handle too, so there is found by its name, and then
    // depth in it. The value 8, set while nothing was linked, shows that the copy is taken anew
    // and that the refresh state is cleared.
    EXPECT_EQ(reference_item_refresh(reference), 0);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), object_to_handle(depth));
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 8.0);
    EXPECT_EQ(object_word(reference, ITEM_STATE) & ITEM_STATE_REFRESH, 0U);
}

// The kind of item decides what a text does to it. A value item takes the number, 2.5 * 4 = 10. An
// ordinary item takes the text as its definition as well as the value. An item driven by another
// container is refused.
TEST_F(ContainerReferences, AnItemIsSetThroughATextByWhatItIs) {
    relation_state_set(RELATION_STATE_LAST);
    const std::uint32_t id = container_id_of_record(here);
    persistent_object* value_item = nullptr;
    ASSERT_EQ(container_reference_create(here, "1", &value_item), 0);
    EXPECT_EQ(item_reference_set_checked(id, value_item, "width * 4"), 0);
    EXPECT_DOUBLE_EQ(object_double(value_item, ITEM_VALUE), 10.0);

    EXPECT_EQ(item_set_reference(id, width, "3 + 4"), 0);
    EXPECT_DOUBLE_EQ(object_double(width, ITEM_VALUE), 7.0);
    EXPECT_STREQ(item_get_string2(width), "3 + 4");
    // The text fails to evaluate, so the item keeps the 7 from its last good definition. A refused
    // text must not leave the item half changed.
    EXPECT_EQ(item_set_reference(id, width, "nothing * 2"), RELATION_NO_SUCH_ITEM);
    EXPECT_DOUBLE_EQ(object_double(width, ITEM_VALUE), 7.0);

    // Driven from the other container: refused, the driver named, the value kept.
    persistent_object* driver = reference_item_get_or_create(there, "here", width);
    object_word_set(driver, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    object_word_set(width, ITEM_STATE, ITEM_STATE_DRIVEN);
    EXPECT_EQ(item_set_reference(id, width, "1"), CONTAINER_DRIVEN_ELSEWHERE);
    EXPECT_DOUBLE_EQ(object_double(width, ITEM_VALUE), 7.0);
    const char* kept = nullptr;
    std::uint32_t owner = 0;
    error_text_get(&kept, &owner);
    ASSERT_NE(kept, nullptr);
    // The text kept with the error names the container that drives the item, so a caller can say
    // where the drive has to be ended.
    EXPECT_NE(std::string(kept).find("there"), std::string::npos) << kept;
}

// reference_drive_create makes the reference as needed, sets the target and marks it driven. Later
// values go through reference_drive_update on the same reference.
TEST_F(ContainerReferences, ADriveIsMadeOnceAndFollowsItsValue) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_drive_create(here, "there", "depth", 20.0);
    EXPECT_EQ(reference, reference_item_find(here, "there", "depth"));
    EXPECT_NE(object_word(reference, ITEM_FLAGS) & ITEM_FLAG_DRIVE, 0U);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 20.0);
    EXPECT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0U);

    struct Case {
        const char* what;
        persistent_object* record;
        const char* container;
        const char* item;
        message_code code;
    };
    persistent_object* third = container_named("third");
    // Each row uses the value 1, so depth still reading 20 afterwards shows that the refusal came
    // before the target was touched. Third is refused because here already drives depth. An
    // unknown container and a missing item keep separate codes here, unlike in reference_bind.
    const Case refused[] = {
        {"a second driver", third, "there", "depth", CONTAINER_ITEM_DRIVEN},
        {"the own container", here, "here", "width", CONTAINER_OWN_REFERENCE},
        {"no such container", here, "nowhere", "depth", CONTAINER_UNKNOWN},
        {"a path", here, "../there", "depth", CONTAINER_UNKNOWN},
        {"no such item", here, "there", "height", CONTAINER_NO_SUCH_ITEM},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raised_or_aborted(
                      [&] { (void)reference_drive_create(c.record, c.container, c.item, 1.0); }),
                  c.code);
        EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 20.0);
    }

    EXPECT_EQ(reference_drive_update(here, "there", "depth", 30.0), 0);
    EXPECT_DOUBLE_EQ(object_double(reference, ITEM_VALUE), 30.0);
    EXPECT_DOUBLE_EQ(object_double(depth, ITEM_VALUE), 30.0);

    // A drive of a container that is not loaded waits for it: the value kept, the name marked.
    persistent_object* absent = external_container_create(here, "absent");
    persistent_object* waiting = object_create(reference_item_class());
    object_owner_set(waiting, here);
    item_name_set(waiting, "x");
    (void)objset_insert(word_object(absent, EXTERNAL_RECORD_REFERENCES), waiting);
    object_word_set(waiting, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    // Answers 0 although nothing could be driven. The reference keeps the 5, and the pending mark
    // on the container's name stands for the push that is still owed.
    EXPECT_EQ(reference_drive_update(here, "absent", "x", 5.0), 0);
    EXPECT_DOUBLE_EQ(object_double(waiting, ITEM_VALUE), 5.0);
    EXPECT_NE(pending_update_test("absent"), 0);
}

// The reference follows its target by handle, so a new name of the target is noticed in the
// refresh and carried into the texts of the users, whichever way they spell the container.
TEST_F(ContainerReferences, ARenamedTargetRenamesItsReferenceInEveryTextThatNamesIt) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    // Two users, one in each spelling of the qualified name.
    persistent_object* plain = container_item_add(here, "plain", 14.0, "there::depth * 2");
    persistent_object* quoted = container_item_add(here, "quoted", 8.0, "\"there\"::depth + 1");
    for (persistent_object* user : {plain, quoted})
        attachment_add(object_to_handle(user), object_to_handle(reference));

    // The target is renamed in its container; the refresh follows it.
    persistent_object* items = word_object(there, CONTAINER_RECORD_ITEMS);
    // The item leaves the set before its name changes and goes back afterwards, so the set does
    // not hold it while its name is being changed.
    ASSERT_NE(objset_remove(items, depth), 0);
    item_name_set(depth, "length");
    (void)objset_insert(items, depth);
    EXPECT_EQ(reference_item_refresh(reference), 0);
    EXPECT_STREQ(item_get_name(reference), "length");
    EXPECT_EQ(reference_item_find(here, "there", "length"), reference);
    EXPECT_STREQ(item_get_string2(plain), "there::length * 2");
    // Rewriting also settles the spelling: the quoted container name comes back without its
    // quotes.
    EXPECT_STREQ(item_get_string2(quoted), "there::length + 1");

    // A value replaces the reference: the texts take it and the reference goes with them.
    reference_texts_rewrite(external_container_find(here, "there"), reference, "7", 2);
    EXPECT_STREQ(item_get_string2(plain), "7 * 2");
    EXPECT_STREQ(item_get_string2(quoted), "7 + 1");
    EXPECT_EQ(object_is_valid(reference), 0);
    EXPECT_EQ(external_container_find(here, "there"), nullptr);
}

// The payload alternates fixed texts at 0, 2 and 4 with arguments at 1, 3 and 5, and whoever reads
// the note goes by these places. Building the note also has an effect on the reference: it is put
// in conflict.
TEST_F(ContainerReferences, AConflictNoteNamesBothContainersAndTheReason) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    const reference_note note = reference_conflict_note(reference, depth, "first", "the reason");
    EXPECT_NE(note.message.find("there::depth"), std::string::npos) << note.message;
    EXPECT_EQ(note.second, "first");
    ASSERT_EQ(note.payload.size(), 6u);
    EXPECT_EQ(note.payload[1], message_arg_format("here"));
    EXPECT_EQ(note.payload[3], message_arg_format("there::depth"));
    EXPECT_EQ(note.payload[5], message_arg_format("the reason"));
    for (const std::size_t fixed : {0u, 2u, 4u}) EXPECT_FALSE(note.payload[fixed].empty());
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_CONFLICT, 0u);
}

TEST_F(ContainerReferences, ARemappingMovesTheRecordsHandlesAndAttachments) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* external = external_container_find(here, "there");
    persistent_object* moved = container_item_add(there, "moved", 1.0, nullptr);
    persistent_object* other_owner = container_item_add(there, "owner_probe", 1.0, nullptr);
    // The record linked to an owner handle, as while its container is loaded.
    const std::uint32_t external_handle = object_to_handle(external);
    // Width stands in as the owner, since an object with a handle is what the record needs. The
    // word and the attachment are both set because the remapping has to move the two together.
    // This comes before the mapping is filled in, which reads the owner word.
    object_word_set(external, EXTERNAL_RECORD_OWNER_HANDLE, object_to_handle(width));
    attachment_add(external_handle, object_to_handle(width));
    struct Mapping {
        std::uint32_t from_target, to_target, from_owner, to_owner;
    } mapping{object_to_handle(depth), object_to_handle(moved),
              object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), object_to_handle(other_owner)};
    // The lambda captures nothing, because handle_relocation holds a plain function pointer. The
    // mapping travels through the user pointer instead. An answer of 0 means that the old handle
    // stays.
    const auto relocate = [](std::uint32_t old_handle, void* user) -> std::uint32_t {
        const auto* map = static_cast<const Mapping*>(user);
        if (old_handle == map->from_target) return map->to_target;
        if (old_handle == map->from_owner) return map->to_owner;
        return 0;  // kept
    };
    const handle_relocation relocation{relocate, &mapping};
    const std::uint32_t reference_handle = object_to_handle(reference);
    ASSERT_NE(attachment_has(reference_handle, mapping.from_target), 0);
    // Depth's handle is replaced by moved's in the reference, and the owner by owner_probe in the
    // record. The old attachments have to go, or a change of depth would still reach a reference
    // that no longer points to it.
    external_container_relocate(external_handle, 0, &relocation);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), mapping.to_target);
    EXPECT_EQ(attachment_has(reference_handle, mapping.from_target), 0);
    EXPECT_NE(attachment_has(reference_handle, mapping.to_target), 0);
    EXPECT_EQ(object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), mapping.to_owner);
    EXPECT_EQ(attachment_has(external_handle, mapping.from_owner), 0);
    EXPECT_NE(attachment_has(external_handle, mapping.to_owner), 0);
    // Any other handle is not an external record's: nothing changes.
    external_container_relocate(reference_handle, 0, &relocation);
    EXPECT_EQ(object_word(reference, ITEM_TARGET), mapping.to_target);
}

// The names are looked up for a container that is itself named by a full path, so that the
// directory of the referring model is known. Nothing is loaded under the referenced names, and the
// answers therefore come from the files in that directory.
TEST_F(ContainerReferences, AReferencedModelFileIsARegularFileBesideTheReferringModel) {
    testsupport::TempDir dir{"reference_files."};
    const std::uint32_t id = container_create(dir.file("referring.mdl").c_str(), nullptr);
    persistent_object* referring = store_handle_object(container_record_create(id, nullptr));
    relation_state_set(RELATION_STATE_LAST);
    testsupport::write_file(dir.file("beside.mdl"), "model");
    std::filesystem::create_directory(dir.file("folder.mdl"));
    // The record can be made whether or not a file of the name exists, which is why missing.mdl
    // and folder.mdl get one too. Their lookups then fail for want of a regular file, while
    // unrecorded.mdl fails for want of a record.
    for (const char* name : {"beside.mdl", "folder.mdl", "missing.mdl"})
        (void)external_container_create(referring, name);
    struct Case {
        const char* name;
        const char* found;  // null: nothing
    };
    const Case cases[] = {{"beside.mdl", "beside.mdl"},
                          {"\"beside.mdl\"", "beside.mdl"},  // the other spelling
                          {"folder.mdl", nullptr},           // a directory is no model file
                          {"missing.mdl", nullptr},
                          {"unrecorded.mdl", nullptr}};  // no external record of the name
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* path = external_file_path(id, c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(path, nullptr);
        } else {
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(std::string(path), dir.file(c.found));
        }
        // The path is a new text that belongs to the caller, so each row gives it back with
        // mem_free. The rows that found nothing pass their null the same way.
        mem_free(path);
    }
    // A name that climbs out of the model directories never gets a record to look up.
    for (const char* name : {"../beside.mdl", "sub/beside.mdl", "C:beside.mdl"})
        EXPECT_EQ(raised_or_aborted([&] { (void)external_container_create(referring, name); }),
                  CONTAINER_UNKNOWN)
            << name;
}

// A drive defined by a text is an item of here whose own name is the qualified name of its target.
// When the target is renamed, that name has to change along with the texts that use it.
TEST_F(ContainerReferences, ADrivesItemFollowsItsRenamedTarget) {
    relation_state_set(RELATION_STATE_LAST);
    const std::uint32_t id = container_id_of_record(here);
    persistent_object* drive = nullptr;
    // The left side names an item of another container, so this defines a drive of depth with the
    // value 5. The item uses then reads it through the same qualified name and gets 5 + 1 = 6.
    ASSERT_EQ(item_define(id, "there::depth = 5", &drive), 0);
    persistent_object* user = nullptr;
    ASSERT_EQ(item_define(id, "uses = there::depth + 1", &user), 0);
    EXPECT_DOUBLE_EQ(object_double(user, ITEM_VALUE), 6.0);
    // Nothing to follow while the names agree.
    reference_text_refresh(drive);
    EXPECT_STREQ(item_get_name(drive), "there::depth");
    // The target renamed behind the reference's back.
    persistent_object* items = word_object(there, CONTAINER_RECORD_ITEMS);
    (void)objset_remove(items, depth);
    item_name_set(depth, "deep");
    (void)objset_insert(items, depth);
    // The new name is learned from the target. The drive is found under "there::deep" afterwards,
    // so its entry in the item set moved along with its name.
    reference_text_refresh(drive);
    EXPECT_STREQ(item_get_name(drive), "there::deep");
    EXPECT_EQ(item_find(here, "there::deep"), drive);
    EXPECT_NE(std::string(item_get_string2(user)).find("there::deep"), std::string::npos)
        << item_get_string2(user);
}

}  // namespace

// Freezing replaces references by the values they hold. A container name limits it to that
// container's references, and the answer is the number frozen: none for a name without a record,
// then one for there, then one for what is left.
TEST_F(ContainerReferences, AFrozenContainerUsesValuesAndLosesItsRecordWithItsLastReference) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* yonder = container_named("yonder");
    persistent_object* height = container_item_add(yonder, "height", 4.0, nullptr);
    persistent_object* to_depth = reference_item_get_or_create(here, "there", depth);
    persistent_object* to_height = reference_item_get_or_create(here, "yonder", height);
    persistent_object* deep = container_item_add(here, "deep", 14.0, "there::depth * 2");
    persistent_object* high = container_item_add(here, "high", 5.0, "\"yonder\"::height + 1");
    attachment_add(object_to_handle(deep), object_to_handle(to_depth));
    attachment_add(object_to_handle(high), object_to_handle(to_height));
    const std::uint32_t id = container_id_of_record(here);

    // A name given: only that container's references; a name the record has none of: nothing.
    EXPECT_EQ(container_references_freeze(id, "elsewhere"), 0);
    EXPECT_EQ(container_references_freeze(id, "there"), 1);
    EXPECT_STREQ(item_get_string2(deep), "7 * 2");
    EXPECT_EQ(object_is_valid(to_depth), 0);
    EXPECT_EQ(external_container_find(here, "there"), nullptr);
    EXPECT_STREQ(item_get_string2(high), "\"yonder\"::height + 1");
    ASSERT_NE(external_container_find(here, "yonder"), nullptr);

    // No name: every record. The value frozen is the reference's copy, not the target's now.
    item_value_set(to_height, 4.5);
    EXPECT_EQ(container_references_freeze(id, nullptr), 1);
    EXPECT_STREQ(item_get_string2(high), "4.5 + 1");
    EXPECT_EQ(external_container_find(here, "yonder"), nullptr);
    EXPECT_EQ(container_references_freeze(id, nullptr), 0);
}

// Here the name on the record changes, not the container there itself. The record and its
// reference stay the same objects, found from now on under the new name, and the texts in both
// spellings are rewritten to it.
TEST_F(ContainerReferences, ARenamedFileRenamesItsRecordAndEveryTextOfItsReferences) {
    relation_state_set(RELATION_STATE_LAST);
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* plain = container_item_add(here, "plain", 14.0, "there::depth * 2");
    persistent_object* quoted = container_item_add(here, "quoted", 8.0, "\"there\"::depth + 1");
    for (persistent_object* user : {plain, quoted})
        attachment_add(object_to_handle(user), object_to_handle(reference));
    persistent_object* external = external_container_find(here, "there");
    const std::uint32_t id = container_id_of_record(here);

    EXPECT_EQ(raised([&] { external_container_rename_by_id(id, "nowhere", "new"); }),
              CONTAINER_UNKNOWN);
    external_container_rename_by_id(id, "there", "moved");
    EXPECT_STREQ(external_container_name(external), "moved");
    EXPECT_EQ(external_container_find(here, "there"), nullptr);
    EXPECT_EQ(external_container_find(here, "moved"), external);
    EXPECT_STREQ(item_get_string2(plain), "moved::depth * 2");
    EXPECT_STREQ(item_get_string2(quoted), "moved::depth + 1");
    EXPECT_EQ(reference_item_find(here, "moved", "depth"), reference);
}

// A container's file name matters to the referring records by its base name alone. The owners are
// set first because the records that refer to a file are reached through the loaded container they
// are linked to, which the assertion on the owner word makes sure of.
TEST_F(ContainerReferences, AContainerFileOfANewBaseNameRenamesTheRecordsThatReferToIt) {
    relation_state_set(RELATION_STATE_LAST);
    for (persistent_object* loaded : {here, there})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* plain = container_item_add(here, "plain", 14.0, "there::depth * 2");
    attachment_add(object_to_handle(plain), object_to_handle(reference));
    persistent_object* external = external_container_find(here, "there");
    ASSERT_NE(object_word(external, EXTERNAL_RECORD_OWNER_HANDLE), 0u);
    const std::uint32_t there_handle = object_to_handle(there);

    // Another folder, the same file: nothing to follow.
    container_file_name_changed(there_handle, "one/there", "two/there");
    EXPECT_STREQ(external_container_name(external), "there");
    EXPECT_STREQ(item_get_string2(plain), "there::depth * 2");
    // The referring container's own file renamed: nothing refers to it.
    container_file_name_changed(object_to_handle(here), "here", "elsewhere");
    EXPECT_STREQ(external_container_name(external), "there");

    container_file_name_changed(there_handle, "one/there", "two/moved");
    EXPECT_STREQ(external_container_name(external), "moved");
    EXPECT_EQ(external_container_find(here, "moved"), external);
    EXPECT_STREQ(item_get_string2(plain), "moved::depth * 2");
}

// Verifying a record does two things, and the test takes them in turn: it links a record whose
// container has been loaded since, and it takes over the container's present name when that has
// changed.
TEST_F(ContainerReferences, AVerifiedRecordLinksItsLoadedContainerAndTakesItsCurrentName) {
    relation_state_set(RELATION_STATE_LAST);
    for (persistent_object* loaded : {here, there})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    persistent_object* later = external_container_create(here, "later");
    // No container named later is loaded yet, so the record stays unlinked with owner 0. The same
    // call made after the container exists and has an owner fills the word in.
    external_container_verify(later);
    EXPECT_EQ(object_word(later, EXTERNAL_RECORD_OWNER_HANDLE), 0u);
    persistent_object* loaded = container_named("later");
    container_owner_handle_set(container_id_of_record(loaded),
                               object_to_handle(object_create(param_value_class())));
    external_container_verify(later);
    EXPECT_EQ(object_word(later, EXTERNAL_RECORD_OWNER_HANDLE),
              container_owner_handle(container_id_of_record(loaded)));
    EXPECT_NE(object_word(later, EXTERNAL_RECORD_OWNER_HANDLE), 0u);

    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    persistent_object* plain = container_item_add(here, "plain", 14.0, "there::depth * 2");
    attachment_add(object_to_handle(plain), object_to_handle(reference));
    persistent_object* external = external_container_find(here, "there");
    external_container_verify(external);
    EXPECT_STREQ(external_container_name(external), "there");
    container_rename(container_id_of_record(there), "moved");
    // The container was renamed without its referring records being told. The record is linked by
    // owner handle, so it still finds the container, takes the name moved and passes it on to the
    // texts of its users.
    external_container_verify(external);
    EXPECT_STREQ(external_container_name(external), "moved");
    EXPECT_EQ(external_container_find(here, "moved"), external);
    EXPECT_STREQ(item_get_string2(plain), "moved::depth * 2");
}

// The check answers notes instead of raising. A model that cannot be found and a record that names
// its own container give one note each, told apart by the size of the payload, 3 and 5 texts. A
// record of a loaded container gives none.
TEST_F(ContainerReferences, ACheckedRecordIsNotedWhenItsModelIsMissingOrIsItsOwnFile) {
    relation_state_set(RELATION_STATE_LAST);
    for (persistent_object* loaded : {here, there})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    persistent_object* missing = external_container_create(here, "missing");
    std::vector<reference_note> notes = external_container_check(missing);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].message.find("missing"), std::string::npos) << notes[0].message;
    EXPECT_EQ(notes[0].payload.size(), 3u);

    persistent_object* linked = external_container_create(here, "there");
    EXPECT_TRUE(external_container_check(linked).empty());

    persistent_object* own = external_container_create(here, "here");
    ASSERT_NE(container_owner_handle(container_id_of_record(here)), 0u);
    notes = external_container_check(own);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].message.find("here"), std::string::npos) << notes[0].message;
    EXPECT_EQ(notes[0].payload.size(), 5u);
}

// Three containers: here refers to there and to yonder, whose items carry the same names.
class ReferenceRedirects : public ContainerReferences {
protected:
    // The items of there and yonder share their names but not their values, 7 and 5 against 9 and
    // 6, so the value of a reference tells which container it was taken from. The base set-up has
    // to run first, since it makes here, there and depth.
    void SetUp() override {
        ContainerReferences::SetUp();
        relation_state_set(RELATION_STATE_LAST);
        yonder = container_named("yonder");
        spare = container_item_add(there, "spare", 5.0, nullptr);
        far_depth = container_item_add(yonder, "depth", 9.0, nullptr);
        far_spare = container_item_add(yonder, "spare", 6.0, nullptr);
        to_depth = reference_item_get_or_create(here, "there", depth);
        to_spare = reference_item_get_or_create(here, "there", spare);
        deep = used_by(to_depth, "deep", "there::depth * 2");
        // Uses the quoted spelling where deep uses the bare one, so that the rewrites of this
        // fixture are tried on both.
        extra = used_by(to_spare, "extra", "\"there\"::spare + 1");
    }
    // The attachment is what makes the item a user of the reference; adding its text alone does
    // not connect the two here. The value 0 is a filler and does not match the text, so tests on
    // such an item should look at its text and its attachments.
    persistent_object* used_by(persistent_object* reference, const char* name, const char* text) {
        persistent_object* user = container_item_add(here, name, 0.0, text);
        attachment_add(object_to_handle(user), object_to_handle(reference));
        return user;
    }
    persistent_object* yonder = nullptr;
    persistent_object* spare = nullptr;
    persistent_object* far_depth = nullptr;
    persistent_object* far_spare = nullptr;
    persistent_object* to_depth = nullptr;
    persistent_object* to_spare = nullptr;
    persistent_object* deep = nullptr;
    persistent_object* extra = nullptr;
};

// The new container has to be loaded and the old one has to have a record in here; either one
// missing gives CONTAINER_UNKNOWN. The quoted name is the same container as the bare one, so
// redirecting to it answers 0 and changes nothing, not even the spelling in the texts.
TEST_F(ReferenceRedirects, UnknownNamesAreRefusedAndTheSameContainerIsLeftAlone) {
    const std::uint32_t id = container_id_of_record(here);
    EXPECT_EQ(container_references_redirect(id, "there", "nowhere"), CONTAINER_UNKNOWN);
    EXPECT_EQ(container_references_redirect(id, "absent", "yonder"), CONTAINER_UNKNOWN);
    EXPECT_EQ(container_references_redirect(id, "there", "\"there\""), 0);
    EXPECT_EQ(external_container_find(here, "there"), reference_item_external(to_depth));
    EXPECT_STREQ(item_get_string2(deep), "there::depth * 2");
    EXPECT_EQ(object_word(to_depth, ITEM_TARGET), object_to_handle(depth));
}

// Here has no record of yonder yet, so the record of there is kept and renamed. Its references are
// then aimed at the items of the same names in yonder, and their copies go from 7 to 9 and from 5
// to 6.
TEST_F(ReferenceRedirects, ARecordAloneTakesTheNewContainersNameAndItems) {
    persistent_object* external = reference_item_external(to_depth);
    ASSERT_EQ(container_references_redirect(container_id_of_record(here), "there", "yonder"), 0);
    EXPECT_EQ(external_container_find(here, "there"), nullptr);
    EXPECT_EQ(external_container_find(here, "yonder"), external);
    EXPECT_STREQ(item_get_string2(deep), "yonder::depth * 2");
    EXPECT_STREQ(item_get_string2(extra), "yonder::spare + 1");
    EXPECT_EQ(object_word(to_depth, ITEM_TARGET), object_to_handle(far_depth));
    EXPECT_EQ(object_double(to_depth, ITEM_VALUE), 9.0);
    EXPECT_EQ(object_double(to_spare, ITEM_VALUE), 6.0);
    EXPECT_EQ(attachment_has(object_to_handle(to_depth), object_to_handle(depth)), 0);
    EXPECT_EQ(attachment_has(object_to_handle(to_depth), object_to_handle(far_depth)), 1);
}

// Here already has a record of yonder, and a container keeps one record for each other container.
// The record of there is therefore emptied into it: a reference that yonder's record already has
// is dropped and its users move over, and one that it lacks is taken across.
TEST_F(ReferenceRedirects, ARecordJoinsTheOneOfItsNewContainerAndUsersMoveToItsReferences) {
    // Here refers to yonder's depth already; its spare only through there.
    persistent_object* kept = reference_item_get_or_create(here, "yonder", far_depth);
    persistent_object* far = used_by(kept, "far", "yonder::depth + 1");
    persistent_object* receiving = reference_item_external(kept);
    // The handle is kept because to_depth itself is gone after the redirect, and a handle can
    // still be asked whether it is live.
    const std::uint32_t dropped = object_to_handle(to_depth);
    ASSERT_EQ(container_references_redirect(container_id_of_record(here), "there", "yonder"), 0);

    EXPECT_EQ(external_container_find(here, "there"), nullptr);
    EXPECT_EQ(external_container_find(here, "yonder"), receiving);
    EXPECT_EQ(store_handle_is_live(dropped), 0);
    // Counts the attachments instead of merely looking for one, so a user attached twice by the
    // move would be noticed.
    EXPECT_EQ(attachment_count_tag(object_to_handle(deep), object_to_handle(kept)), 1);
    EXPECT_EQ(attachment_has(object_to_handle(far), object_to_handle(kept)), 1);
    EXPECT_STREQ(item_get_string2(deep), "yonder::depth * 2");
    // The reference only the joined record held moves over and names yonder's item.
    EXPECT_EQ(reference_item_external(to_spare), receiving);
    EXPECT_EQ(object_word(to_spare, ITEM_TARGET), object_to_handle(far_spare));
    EXPECT_EQ(object_double(to_spare, ITEM_VALUE), 6.0);
    EXPECT_STREQ(item_get_string2(extra), "yonder::spare + 1");
    EXPECT_EQ(attachment_has(object_to_handle(to_spare), object_to_handle(spare)), 0);
}

// Here is merged into there, so what here took from there by reference becomes an item of the same
// container. Qualified names lose their container part, and users attach straight to the items. A
// reference whose item is missing is replaced by its value, and references to a third container
// are joined.
TEST_F(ReferenceRedirects, AMergedModelUsesTheReceiversItemsAndValuesOfThoseItLacks) {
    for (persistent_object* loaded : {here, there, yonder})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    // The record made before the containers had owners follows there's now.
    external_container_link(reference_item_external(to_depth), there);
    // The receiver lost an item that here's reference still names: its copied value stays.
    persistent_object* gone = container_item_add(there, "gone", 3.0, nullptr);
    persistent_object* to_gone = reference_item_get_or_create(here, "there", gone);
    persistent_object* lost = used_by(to_gone, "lost", "there::gone + 1");
    // The reference lets go of its target before the item is removed and deleted, so the copied 3
    // is all that is left of it. That copy is what turns "there::gone + 1" into "3 + 1".
    reference_item_detach(to_gone);
    object_word_set(to_gone, ITEM_TARGET, 0);
    (void)objset_remove(word_object(there, CONTAINER_RECORD_ITEMS), gone);
    object_delete(gone);
    // Both refer to yonder's depth: one reference serves them once merged.
    persistent_object* far_here = reference_item_get_or_create(here, "yonder", far_depth);
    persistent_object* far = used_by(far_here, "far", "yonder::depth + 1");
    const std::uint32_t far_here_handle = object_to_handle(far_here);
    persistent_object* far_there = reference_item_get_or_create(there, "yonder", far_depth);
    persistent_object* tall = container_item_add(there, "tall", 10.0, "yonder::depth + 1");
    attachment_add(object_to_handle(tall), object_to_handle(far_there));

    // The receiver comes first, the container merged into it second. The items of here, such as
    // deep, belong to there afterwards.
    container_records_merge_by_handle(object_to_handle(there), object_to_handle(here));
    EXPECT_EQ(external_container_find(there, "there"), nullptr);
    EXPECT_STREQ(item_get_string2(deep), "depth * 2");
    EXPECT_STREQ(item_get_string2(extra), "spare + 1");
    EXPECT_EQ(attachment_has(object_to_handle(deep), object_to_handle(depth)), 1);
    EXPECT_EQ(attachment_has(object_to_handle(extra), object_to_handle(spare)), 1);
    EXPECT_STREQ(item_get_string2(lost), "3 + 1");
    EXPECT_EQ(object_owner(deep), there);
    persistent_object* joined = external_container_find(there, "yonder");
    ASSERT_NE(joined, nullptr);
    // Both containers had a reference to yonder's depth. One remains, the receiver's own, and the
    // user far from here is attached to it, while here's reference is no longer live.
    EXPECT_EQ(objset_count(word_object(joined, EXTERNAL_RECORD_REFERENCES)), 1);
    EXPECT_EQ(attachment_has(object_to_handle(far), object_to_handle(far_there)), 1);
    EXPECT_EQ(store_handle_is_live(far_here_handle), 0);
}

// Once merged, a drive from here to there would be a container driving its own item, so the merge
// is refused. The drive is on spare, and the checks look at deep, its owner and its reference to
// depth, to show that nothing had been moved before the refusal.
TEST_F(ReferenceRedirects, AMergedModelThatDrivesTheReceiverIsRefusedUnchanged) {
    for (persistent_object* loaded : {here, there})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    external_container_link(reference_item_external(to_depth), there);
    (void)reference_drive_create(here, "there", "spare", 8.0);
    EXPECT_EQ(raised([&] {
                  container_records_merge_by_handle(object_to_handle(there),
                                                    object_to_handle(here));
              }),
              GENERIC_ERROR_CODE);
    EXPECT_STREQ(item_get_string2(deep), "there::depth * 2");
    EXPECT_EQ(reference_item_external(to_depth), external_container_find(here, "there"));
    EXPECT_EQ(object_owner(deep), here);
}

// Opening a log just remembers its name; the file is written in reference_log_unresolved, which
// then forgets the name. The references are marked unresolved whether or not the writing works.
TEST_F(ContainerReferences, TheUnresolvedLogIsWrittenWholeUnderTheNameItWasOpenedWith) {
    relation_state_set(RELATION_STATE_LAST);
    testsupport::TempDir dir{"reference_log."};
    persistent_object* reference = reference_item_get_or_create(here, "there", depth);
    EXPECT_EQ(raised([&] { (void)reference_log_open(1, std::string(133, 'n').c_str()); }),
              GENERIC_ERROR_CODE);
    // A directory is refused when the log is opened, and no name is kept, so a later write does
    // not try it again.
    EXPECT_EQ(reference_log_open(1, dir.path().c_str()), FILE_NOT_REGULAR);
    EXPECT_EQ(reference_log_name(), nullptr);

    const std::string log = dir.file("unresolved.log");
    ASSERT_EQ(reference_log_open(1, log.c_str()), 0);
    EXPECT_STREQ(reference_log_name(), log.c_str());
    reference_log_unresolved(&reference, 1);
    EXPECT_EQ(reference_log_name(), nullptr);
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_UNRESOLVED, 0u);
    const std::string written = testsupport::read_file(log);
    EXPECT_NE(written.find("width"), std::string::npos) << written;
    EXPECT_NE(written.find("depth"), std::string::npos) << written;
    // Only the log is left in its directory: the temporary took its name.
    std::int32_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A log that cannot be written, and no log: the references are noted all the same.
    object_word_set(reference, ITEM_STATE, 0);
    // The open succeeds although the directory is missing, because the path is first used when the
    // log is written. That write then fails without making the directory and without raising.
    ASSERT_EQ(reference_log_open(1, dir.file("missing/unresolved.log").c_str()), 0);
    reference_log_unresolved(&reference, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_UNRESOLVED, 0u);
    object_word_set(reference, ITEM_STATE, 0);
    ASSERT_EQ(reference_log_open(0, nullptr), 0);
    reference_log_unresolved(&reference, 1);
    EXPECT_NE(object_word(reference, ITEM_STATE) & ITEM_STATE_UNRESOLVED, 0u);
    EXPECT_EQ(testsupport::read_file(log), written);
}

// Action 1 leaves the texts alone, 3 is refused for a reference, and 4 settles the object. For a
// reference that means freezing it, for an external record freezing the references it still holds,
// and for an item without users removing it.
TEST_F(ReferenceRedirects, ANoteActionFreezesOrRemovesWhatTheNoteIsOn) {
    // Taken while to_spare still leads to the record. Freezing to_depth first leaves the record
    // alive, since to_spare is still in it, and the second freeze ends it.
    const std::uint32_t external = object_to_handle(reference_item_external(to_spare));
    reference_note_action(object_to_handle(to_depth), 1, 0, nullptr);
    EXPECT_STREQ(item_get_string2(deep), "there::depth * 2");
    EXPECT_EQ(raised([&] { reference_note_action(object_to_handle(to_depth), 3, 0, nullptr); }),
              GENERIC_ERROR_CODE);
    reference_note_action(object_to_handle(to_depth), 4, 0, nullptr);
    EXPECT_STREQ(item_get_string2(deep), "7 * 2");
    EXPECT_STREQ(item_get_string2(extra), "\"there\"::spare + 1");
    reference_note_action(external, 4, 0, nullptr);
    EXPECT_STREQ(item_get_string2(extra), "5 + 1");
    EXPECT_EQ(store_handle_is_live(external), 0);
    // An item that nothing uses goes.
    reference_note_action(object_to_handle(width), 4, 0, nullptr);
    EXPECT_EQ(item_find(here, "width"), nullptr);
}

// An item in the driven state has to have a reference that drives it. Depth passes, as its drive
// was made by reference_drive_create, and an owner of 0 is accepted with nothing to check.
TEST_F(ContainerReferences, AnOwnerCheckRefusesADrivenItemWithoutItsDrive) {
    relation_state_set(RELATION_STATE_LAST);
    for (persistent_object* loaded : {here, there})
        container_owner_handle_set(container_id_of_record(loaded),
                                   object_to_handle(object_create(param_value_class())));
    const std::uint32_t there_owner = container_owner_handle(container_id_of_record(there));
    (void)reference_drive_create(here, "there", "depth", 8.0);
    ASSERT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    // Both models belong to the session's one owner: the drive stands.
    references_check_owner(0, &there_owner, 0);
    EXPECT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    const std::uint32_t none = 0;
    references_check_owner(0, &none, 0);

    const std::uint32_t here_owner = container_owner_handle(container_id_of_record(here));
    // Sets the driven state by hand without any drive reference behind it, which is the
    // contradiction that the check reports as the generic error.
    object_word_set(width, ITEM_STATE, ITEM_STATE_DRIVEN);
    EXPECT_EQ(raised([&] { references_check_owner(0, &here_owner, 0); }), GENERIC_ERROR_CODE);
}

// Owner records of the occurrence tree: "here" drives an item of "there". While neither model
// places the other they belong to no common owner: a new drive is refused, and the owner check of
// "there" turns an existing drive into a conflict. Once "here" places "there" both pass.
TEST_F(ContainerReferences, ADriveStandsOnlyBetweenModelsOfOneOwner) {
    relation_state_set(RELATION_STATE_LAST);
    const std::uint32_t here_id = container_id_of_record(here);
    const std::uint32_t there_id = container_id_of_record(there);
    // Here the owner handles come from container definitions instead of arbitrary objects, so the
    // check can ask whether the two models hang together in the occurrence tree.
    for (const std::uint32_t id : {here_id, there_id})
        container_owner_handle_set(id, container_definition_create_handle(id));
    const std::uint32_t here_owner = container_owner_handle(here_id);
    const std::uint32_t there_owner = container_owner_handle(there_id);

    EXPECT_EQ(reference_drive_check(here, nullptr, depth), CONTAINER_OTHER_OWNER);
    EXPECT_EQ(raised_or_aborted([&] { (void)reference_drive_create(here, "there", "depth", 8.0); }),
              CONTAINER_OTHER_OWNER);
    EXPECT_EQ(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    // Units that differ outweigh the owner.
    container_unit_kind_set(there_id, 1 - entity_unit_kind(there_id));
    EXPECT_EQ(reference_drive_check(here, nullptr, depth), CONTAINER_OTHER_UNITS);
    // Puts the units back in step, so that the missing common owner is again the one thing that
    // stands against a drive.
    container_unit_kind_set(there_id, entity_unit_kind(here_id));

    // A drive made while both belonged together (the state a stored pair of models comes back
    // in) is noted as a conflict by the owner check of "there" and no longer drives.
    persistent_object* drive = reference_item_get_or_create(here, "there", depth);
    // Assembled by hand, since reference_drive_create would refuse this drive. A plain reference
    // needs no common owner, so reference_item_get_or_create still works.
    object_word_set(drive, ITEM_FLAGS, ITEM_FLAG_DRIVE);
    object_word_set(depth, ITEM_STATE, ITEM_STATE_DRIVEN);
    references_check_owner(0, &there_owner, 0);
    EXPECT_EQ(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    EXPECT_NE(object_word(drive, ITEM_STATE) & ITEM_STATE_CONFLICT, 0u);

    // "here" places "there": one owner, the drive is made and the check leaves it standing.
    object_word_set(drive, ITEM_STATE, 0);
    object_word_set(drive, ITEM_FLAGS, 0);
    const placement_matrix unmoved = occurrence_double::placement(0, {0.0, 0.0, 0.0}, 1.0);
    // Places there's owner under here's. The same check that answered CONTAINER_OTHER_OWNER now
    // answers 0, with nothing else changed between the two containers.
    ASSERT_NE(placement_record_create({here_owner, there_owner, &unmoved, 0, "placed", 0, 1}), 0u);
    EXPECT_EQ(reference_drive_check(here, nullptr, depth), 0);
    EXPECT_EQ(reference_drive_create(here, "there", "depth", 8.0), drive);
    ASSERT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    references_check_owner(0, &there_owner, 0);
    EXPECT_NE(object_word(depth, ITEM_STATE) & ITEM_STATE_DRIVEN, 0u);
    EXPECT_EQ(object_word(drive, ITEM_STATE) & ITEM_STATE_CONFLICT, 0u);
}
