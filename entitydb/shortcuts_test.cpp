// Entity shortcuts: open entities finished once, released entities deleted or left open, headers
// restored with their level field kept below 3, state and type read through the record, the
// enumeration of the current container passing over open and hidden entities, container words.
#include "entitydb/shortcuts.h"

#include <gtest/gtest.h>

#include <vector>

#include "entitydb/container_test_support.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/entitydb_testing.h"

using namespace container_test;

namespace {

// Runs the entity shortcuts against one model that the fixture makes the open container, so
// created entities land in a known place and can be read back through their records. The tests
// create entities with the helper, put status bits on them directly where a case needs them, call
// the shortcut and compare the record, the ring of a type or the raised code. The two link keys
// name the same attribute in its forward and inverse direction, and appending a reference needs
// both.
constexpr attribute_key LINK = attribute_key_make_reference(15, 0, INVERSE_MODE_FORWARD);
constexpr attribute_key LINK_BACK = attribute_key_make_reference(15, 0, INVERSE_MODE_INVERSE);
// SetUp flags this type as a property class, so headers of this type restore the property fields,
// while type 5 stays a generic record.
constexpr std::int32_t PROPERTY_TYPE = 3;

class Shortcuts : public testing::Test {
protected:
    void SetUp() override {
        start();
        type_flags_set(PROPERTY_TYPE, TYPE_FLAG_PROPERTY_CLASS);
        a = model("model_a");
        // Creation takes its container from the store root, so the model must be set there before
        // a test creates anything.
        store_open_container_set(a.tag);
    }
    // The creation routines take type and subtype by address, so this helper gives constants a
    // place to live and returns the tag.
    static entity_tag created(std::int32_t type, std::int32_t subtype, bool open) {
        entity_tag tag = 0;
        if (open)
            entity_create_open(&type, &subtype, &tag);
        else
            entity_create_of_type(&type, &subtype, &tag);
        return tag;
    }
    // The bits are added to the record itself and the rest of the status is kept, so an open
    // entity that gets ENTITY_STATUS_HELD is still open underneath.
    static void status_add(entity_tag tag, std::uint16_t bits) {
        persistent_object* record = record_of(tag);
        entity_record_status_set(record,
                                 static_cast<std::uint16_t>(entity_record_status(record) | bits));
    }
    Model a;
};

TEST_F(Shortcuts, OpenEntityIsFinishedOnce) {
    const entity_tag tag = created(5, 2, true);
    EXPECT_EQ(object_root_owner(record_of(tag)), a.record);
    EXPECT_EQ(entity_state(&tag), ENTITY_STATE_OPEN);
    entity_create_done(&tag);
    EXPECT_EQ(entity_state(&tag), ENTITY_STATE_COMPLETE);
    EXPECT_EQ(raised([&] { entity_create_done(&tag); }), SHORTCUT_DONE_NOT_OPEN);
    // A held entity and one that refuses completion stay open.
    const entity_tag held = created(5, 0, true);
    status_add(held, ENTITY_STATUS_HELD);
    EXPECT_EQ(raised([&] { entity_create_done(&held); }), SHORTCUT_DONE_HELD);
    // A fresh entity is needed here, because on the held one the earlier check for held would
    // answer first.
    const entity_tag refusing = created(5, 0, true);
    status_add(refusing, ENTITY_STATUS_REFUSED);
    EXPECT_EQ(raised([&] { entity_create_done(&refusing); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(entity_state(&refusing), ENTITY_STATE_OPEN);
}

TEST_F(Shortcuts, CreationNeedsTheStoreRoot) {
    EXPECT_EQ(ring(a, 5), std::vector<entity_tag>{});
    // A creation that succeeds comes first, so the error below can only come from the missing
    // root.
    const entity_tag tag = created(5, 0, false);
    EXPECT_EQ(ring(a, 5), std::vector<entity_tag>{tag});
    persistent_object* kept = store_root_swap_for_testing(nullptr);
    EXPECT_EQ(raised([] { created(5, 0, false); }), STORE_ROOT_MISSING);
    // The root has to be put back, as the swap replaced the one that later code works with.
    store_root_swap_for_testing(kept);
}

TEST_F(Shortcuts, ReleaseDeletesWhatNothingRefersTo) {
    const entity_tag alone = created(5, 0, false);
    const entity_tag target = created(5, 0, false);
    const entity_tag referrer = created(5, 0, false);
    const std::int32_t one = 1;
    // The append also leaves an attribute under LINK_BACK on the target, and that is what
    // entity_release looks for. The referrer only has the forward key, which would not keep it.
    attr_append_refs(&referrer, &LINK, &LINK_BACK, &one, &target, &scratch_row);
    entity_release(&alone);
    EXPECT_EQ(record_of(alone), nullptr);
    EXPECT_EQ(ring(a, 5), (std::vector<entity_tag>{target, referrer}));
    // The same call that deleted the unreferenced entity keeps this one, and its state goes from
    // complete to open.
    entity_release(&target);
    ASSERT_NE(record_of(target), nullptr);
    EXPECT_EQ(entity_state(&target), ENTITY_STATE_OPEN);
    // A counted entity is kept open as well.
    const entity_tag counted = created(5, 0, false);
    // This entity has no attributes, so only its count of references can keep it from being
    // deleted.
    entity_count_up(counted);
    entity_release(&counted);
    EXPECT_EQ(entity_state(&counted), ENTITY_STATE_OPEN);
}

TEST_F(Shortcuts, HeaderRestoresStatusCountsAndPropertiesWithoutLevelThree) {
    record_number_mode_set(1);
    struct Case {
        std::int32_t word;
        std::uint16_t stored;
    };
    // Only the first two words have both bits of 0x0300 set and lose 0x0100: 0x0301 becomes
    // 0x0201. The others must come through unchanged.
    const Case cases[] = {
        {0x0300, 0x0200}, {0x0301, 0x0201}, {0x0200, 0x0200}, {0x0100, 0x0100}, {0x1c74, 0x1c74}};
    std::int32_t number = 1;
    for (const Case& one : cases) {
        // Words 4 and 5 are 41 and -3 and stand for the second and the first value, so index 1
        // must read 41 and index 0 must read -3. Different numbers make a swap visible.
        const std::int32_t header[HEADER_WORDS] = {PROPERTY_TYPE, 6, 0x0B, 2, 41, -3, one.word};
        entity_load_header(&number, header);
        const persistent_object* record =
            record_of(record_number_tag(static_cast<std::uint32_t>(number)));
        EXPECT_EQ(entity_record_property_word(record), one.stored) << one.word;
        EXPECT_EQ(entity_record_property_value(record, 1), 41);
        EXPECT_EQ(entity_record_property_value(record, 0), -3);
        // The header's state and bits replace the state of the new entity.
        EXPECT_EQ(entity_record_status(record), 0x0B);
        EXPECT_EQ(entity_record_counted_refs(record), 2);
        EXPECT_EQ(entity_record_subtype(record), 6);
        // Each header gets a record number of its own, so no case loads over the entity of the one
        // before.
        ++number;
    }
    // A generic record takes the header without the property fields.
    const std::int32_t header[HEADER_WORDS] = {5, 1, 0, 1, 41, -3, 0x300};
    entity_load_header(&number, header);
    const persistent_object* plain =
        record_of(record_number_tag(static_cast<std::uint32_t>(number)));
    // The class shows that no property record was made, which is why the values 41, -3 and 0x300
    // in this header have nowhere to go.
    EXPECT_EQ(plain->class_id, entity_record_class());
    EXPECT_EQ(entity_record_counted_refs(plain), 1);
}

TEST_F(Shortcuts, StateTypeAndSubtypeReadTheRecord) {
    const entity_tag tag = created(7, -2, false);
    std::int32_t type = 0;
    std::int32_t subtype = 0;
    std::int32_t state = 0;
    entity_type_state(&tag, &type, &subtype, &state);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(subtype, -2);  // sign-extended
    EXPECT_EQ(state, ENTITY_STATE_COMPLETE);
    entity_type_subtype(&tag, &type, &subtype);
    EXPECT_EQ(subtype, -2);
    EXPECT_EQ(entity_state_followed(&tag), ENTITY_STATE_COMPLETE);
    // A held entity reads as open.
    status_add(tag, ENTITY_STATUS_HELD);
    entity_type_state(&tag, &type, &subtype, &state);
    EXPECT_EQ(state, ENTITY_STATE_OPEN);
    // No object: type and subtype are left alone and the state is 0.
    const entity_tag none = 0;
    // The 99 is a marker that no entity here has as its type, so finding it afterwards shows that
    // the output was not written.
    type = 99;
    entity_type_state(&none, &type, &subtype, &state);
    EXPECT_EQ(type, 99);
    EXPECT_EQ(state, 0);
    const std::int32_t new_subtype = 5;
    // Only the subtype is passed; entity_set_subtype reads the current type itself.
    entity_set_subtype(&tag, &new_subtype);
    EXPECT_EQ(entity_record_subtype(record_of(tag)), 5);
}

TEST_F(Shortcuts, CurrentContainerEnumerationPassesOverOpenAndHiddenEntities) {
    entity_tag tag = 0;
    std::int32_t status = 0;
    // This check must come before the session context is created and the container chosen, as
    // afterwards there is a current container and nothing is raised.
    EXPECT_EQ(raised([&] { container_first_entity_status(&tag, &status); }), SHORTCUT_NO_CURRENT);
    session_context_create();
    set_current_container_raw(a.id);
    // The four entities cover the cases: visible, open, hidden, and visible again behind the two
    // that must be passed over. Their types ascend from 5 to 8, so creation order and type order
    // agree.
    const entity_tag shown = created(5, 1, false);
    const entity_tag open = created(5, 0, true);
    const entity_tag hidden = created(6, 0, false);
    const entity_tag shown_late = created(8, 3, false);
    status_add(hidden, ENTITY_STATUS_HIDDEN);
    std::vector<entity_tag> all;
    // Tag 0 both starts the walk and ends it, so the first call sits in the initialiser and the
    // loop stops as soon as 0 comes back.
    for (tag = 0, container_first_entity_status(&tag, &status); tag != 0;
         container_first_entity_status(&tag, &status))
        all.push_back(tag);
    EXPECT_EQ(all, (std::vector<entity_tag>{shown, open, hidden, shown_late}));
    EXPECT_EQ(status, 0);
    std::vector<entity_tag> visible;
    std::int32_t type = 0;
    std::int32_t subtype = 0;
    for (tag = 0, container_first_visible_entity(&tag, &type, &subtype); tag != 0;
         container_first_visible_entity(&tag, &type, &subtype))
        visible.push_back(tag);
    EXPECT_EQ(visible, (std::vector<entity_tag>{shown, shown_late}));
    // The call that ended the walk wrote neither output, so type and subtype are still those of
    // the last visible entity, 8 and 3.
    EXPECT_EQ(type, 8);
    EXPECT_EQ(subtype, 3);
    const std::int32_t five = 5;
    current_container_first_of_type(&five, &tag, &status);
    EXPECT_EQ(tag, shown);
    EXPECT_EQ(status, ENTITY_STATE_COMPLETE);
    // Stepping by type does not pass over open entities, unlike the visible walk above.
    entity_next_of_type_status(&tag, &status);
    EXPECT_EQ(tag, open);
    EXPECT_EQ(status, ENTITY_STATE_OPEN);
    // The valid types run from 0 to 255, so this is the first one too large. A current container
    // is set by now, so the call gets as far as the range check.
    const std::int32_t bad = 256;
    EXPECT_EQ(raised([&] { current_container_first_of_type(&bad, &tag, &status); }),
              ENTITY_BAD_KEY);
}

TEST_F(Shortcuts, ContainerWords) {
    EXPECT_EQ(container_record_id(a.tag), a.id);
    // The record is looked up by its tag, so it is still found after its id has changed.
    container_record_id_set(a.tag, 77);
    EXPECT_EQ(container_record_id(a.tag), 77u);
    EXPECT_EQ(container_record_tag(a.record), a.tag);
    default_container_tag_set(12);
    // With no record given, the answer is the tag that was just set as the default.
    EXPECT_EQ(container_record_tag(nullptr), 12u);
    EXPECT_EQ(raised([] { container_record_id(0); }), ENTITY_TAG_ZERO);
}

}  // namespace
