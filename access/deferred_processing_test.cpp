// Deferred processing of changed entities on the entity database and the object store's
// checkpoints, and the module's start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/nodes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "entitydb/key_slots.h"
#include "kernel_if/kernel_if.h"
#include "runtime/msgcode.h"
#include "services/objstore/objstore_container.h"
#include "services/model_data/model_data.h"

namespace {

constexpr std::int32_t LINE = 3;
constexpr std::int32_t POINT = 2;

using entitydb_test::raised;

class DeferredProcessing : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("pending"); }
    entity_tag make(std::int32_t type) { return entitydb_test::make(model, type); }
    static bool pending_set_active() { return set_is_active(1) != 0; }
    static std::int32_t current_set() {
        const std::int32_t current = set_select(0);
        (void)set_select(current);
        return current;
    }
    entitydb_test::Model model;
};

TEST_F(DeferredProcessing, MarkingInsideAnOpenBatchOnlyCollects) {
    const entity_tag line = make(LINE);
    set_begin_1();
    entity_mark_changed(&line);
    EXPECT_TRUE(pending_set_active()) << "the batch's owner runs the processing";
    EXPECT_EQ(set_member_count(), 1);
    EXPECT_NE(set_member_flag0_test(line), 0);
    pending_entities_process(PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES);
    EXPECT_FALSE(pending_set_active());
    EXPECT_EQ(current_set(), 0);
    EXPECT_EQ(entity_state(&line), ENTITY_STATE_COMPLETE) << "a complete entity stays";
}

TEST_F(DeferredProcessing, AnEmptyRunStillFreesTheSet) {
    set_begin_1();
    pending_entities_process(PENDING_MODE_DISPLAYED, PENDING_SUBMODE_EMPTY_TABLE);
    EXPECT_FALSE(pending_set_active());
    EXPECT_EQ(current_set(), 0);
}

TEST_F(DeferredProcessing, OpenEntitiesLiveWhileReferred) {
    const entity_tag open = entity_create_in_container(model.tag, LINE, 0, /*leave_open=*/1);
    const entity_tag held = entity_create_in_container(model.tag, LINE, 0, /*leave_open=*/1);
    const entity_tag holder = make(LINE);
    const attribute_key counted = attribute_key_make_reference(946, 2, INVERSE_MODE_COUNTED);
    const attribute_key none = 0;
    const std::int32_t one = 1;
    attr_append_refs_wrap(&holder, &counted, &none, &one, &held);
    for (const entity_tag tag : {open, held}) {
        entity_set_status_bit2(tag, 1);
        EXPECT_EQ(entity_mark_and_process({tag, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES}), 1);
    }
    EXPECT_EQ(handle_is_live(open), 0) << "an open entity that nothing refers to is deleted";
    EXPECT_EQ(entity_state(&held), ENTITY_STATE_OPEN);
    EXPECT_EQ(entity_status_bit2(held), 0);
    EXPECT_FALSE(pending_set_active());
    EXPECT_EQ(entity_mark_and_process({open, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES}), 0)
        << "an entity in state 0 is ignored";
}

TEST_F(DeferredProcessing, ACheckpointedRunThatAsksForAChangeNodeIsRolledBack) {
    const entity_tag line = make(LINE);
    const entity_tag point = make(POINT);
    EXPECT_EQ(entity_mark_checkpointed_one(point, PENDING_MODE_PLAIN), 1)
        << "a point with nothing to follow up";
    entity_ref_row_append(&line, &point);
    EXPECT_EQ(entity_mark_checkpointed_one(line, PENDING_MODE_PLAIN), 0)
        << "the line's follow-up asks for a change node of its first reference";
    EXPECT_FALSE(pending_set_active());
    EXPECT_EQ(entity_state(&line), ENTITY_STATE_COMPLETE);
    std::uint8_t has = 1;
    entity_has_node(point, &has);
    EXPECT_EQ(has, 0);
    // Outside a checkpointed run the node is made.
    EXPECT_EQ(entity_mark_and_process({line, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES}), 1);
    entity_has_node(point, &has);
    EXPECT_EQ(has, 1);
}

TEST_F(DeferredProcessing, ClassFollowUpsDecideWhatIsFinished) {
    // An open class-208 entity with rows of its own is declined and stays open; without rows it
    // is finished like any other (deleted, since nothing refers to it).
    const auto open_entity = [&](std::int32_t type) {
        const entity_tag tag = entity_create_in_container(model.tag, type, 0, /*leave_open=*/1);
        entity_set_status_bit2(tag, 1);
        return tag;
    };
    const entity_tag kept = open_entity(208), finished = open_entity(208);
    entitydb_test::append_ints(kept, attribute_key_of_slot(KEY_SLOT_CLASS208_ROWS), {1});
    for (const entity_tag tag : {kept, finished})
        (void)entity_mark_and_process({tag, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
    EXPECT_EQ(handle_is_live(kept), 1);
    EXPECT_EQ(handle_is_live(finished), 0);

    // A class-82 entity takes the flag of the first entity it refers to; a run marked while nodes
    // were pending gives that entity no change node (a run of changed entities does, and its
    // model update then takes the node).
    for (const std::int32_t submode : {PENDING_SUBMODE_NODES, PENDING_SUBMODE_EMPTY_TABLE}) {
        const entity_tag target = make(LINE);
        const entity_tag rerun = make(82);
        const std::int32_t add = 1;
        (void)entity_flag_attr_set(&target, &add);
        const attribute_key refs = attribute_key_of_slot(KEY_SLOT_CLASS82_REFS);
        const attribute_key inverse = attribute_key_inverse(refs);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&rerun, &refs, &inverse, &one, &target, &first);
        (void)entity_mark_and_process({rerun, PENDING_MODE_PLAIN, submode});
        const attribute_key flag = access_keys::FLAG;
        EXPECT_EQ(attr_value_count(&target, &flag), 0) << submode;
        std::uint8_t has = 0;
        entity_has_node(target, &has);
        if (submode == PENDING_SUBMODE_NODES) {
            EXPECT_EQ(has, 0);
        }
    }
}

// An entity that another one refers to, processed on its own: its side of the pair is the inverse
// side, whose kinds decide what happens to the referrer. The fault: the iterator's kinds and
// inverse modes were read partly as stored and partly as answered (stored plus 1), so a point
// that a line lists stopped the run with internal error 65 ("inverse mode 1"), and counted
// references were worked as inverse ones.
TEST_F(DeferredProcessing, AReferencedEntityWorksTheInverseSideOfItsReferences) {
    {
        const entity_tag line = make(LINE), point = make(POINT);
        entity_ref_row_append(&line, &point);
        EXPECT_EQ(
            raised([&] {
                (void)entity_mark_and_process({point, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
            }),
            0);
        EXPECT_FALSE(pending_set_active());
        EXPECT_EQ(current_set(), 0);
    }
    // A pair of keys per case: the line holds the forward side, the point the inverse side. Kinds
    // are the stored ones; the run reads them plus 1.
    struct Case {
        const char* what;
        std::int32_t stored_kind;
        std::int32_t rows_left;  // on the point's inverse side after the run
        std::uint8_t line_node;  // the line got a change node
    };
    const Case cases[] = {
        {"kind 1 marks the point referenced: the row stays", 0, 1, 0},
        {"kind 2 processes the line and drops the row", 1, 0, 0},
        {"kind 3 only drops the row", 2, 0, 0},
        {"kind 4 declines the point, untouched", 3, 1, 0},
        {"kind 5 marks the point referenced: the row stays", 4, 1, 0},
        {"kind 8 gives the line a change node", 7, 0, 1},
    };
    std::int32_t number = 1120;  // attribute numbers no module uses
    for (const Case& c : cases) {
        const entity_tag line = make(LINE), point = make(POINT);
        const attribute_key forward =
            attribute_key_make_reference(number++, c.stored_kind, INVERSE_MODE_FORWARD);
        const attribute_key inverse = attribute_key_inverse(forward);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&line, &forward, &inverse, &one, &point, &first);
        ASSERT_EQ(attr_value_count(&point, &inverse), 1) << c.what;
        EXPECT_EQ(
            raised([&] {
                (void)entity_mark_and_process({point, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
            }),
            0)
            << c.what;
        EXPECT_EQ(attr_value_count(&point, &inverse), c.rows_left) << c.what;
        std::uint8_t has = 0;
        entity_has_node(line, &has);
        EXPECT_EQ(has, c.line_node) << c.what;
        EXPECT_FALSE(pending_set_active()) << c.what;
    }
}

// An entity that carries either marker attribute of the kernel interface is declined: an open
// line stays open and live, and the point it lists gets no change node from it. The hook
// attribute of the kernel interface declines nothing. The fault: the markers were not looked at,
// so a marked line was worked and finished like any other.
TEST_F(DeferredProcessing, KernelMarkersDeclineAnEntity) {
    struct Case {
        const char* what;
        attribute_key marker;  // 0: none
        bool declined;
    };
    const Case cases[] = {
        {"no marker", 0, false},
        {"the first marker", kernel_marker_key_a(), true},
        {"the second marker", kernel_marker_key_b(), true},
        {"the hook alone", kernel_hook_key(), false},
    };
    for (const Case& c : cases) {
        const entity_tag line = entity_create_in_container(model.tag, LINE, 0, /*leave_open=*/1);
        const entity_tag point = make(POINT);
        entity_ref_row_append(&line, &point);
        if (c.marker != 0) entitydb_test::append_ints(line, c.marker, {1});
        entity_set_status_bit2(line, 1);
        (void)entity_mark_and_process({line, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
        EXPECT_FALSE(pending_set_active()) << c.what;
        std::uint8_t has = 0;
        entity_has_node(point, &has);
        EXPECT_EQ(has, c.declined ? 0 : 1) << c.what;
        const bool left_open = handle_is_live(line) != 0 && entity_status_bit2(line) != 0;
        EXPECT_EQ(left_open, c.declined) << c.what;
    }
}

// Texts grouped with a changed entity are processed with it only when they carry their flag.
TEST_F(DeferredProcessing, FlaggedTextsJoinTheRun) {
    for (const std::int32_t flagged : {0, 1}) {
        const entity_tag text = make(26), holder = make(LINE);
        if (flagged != 0) {
            const std::int32_t add = 1;
            (void)entity_flag_attr_set(&text, &add);
        }
        // The text refers to the holder; the holder's side of the pair lists the text.
        const attribute_key listed = 0x3C016BE1;
        const attribute_key refers = attribute_key_inverse(listed);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&text, &refers, &listed, &one, &holder, &first);
        ASSERT_EQ(attr_value_count(&holder, &listed), 1);
        model_data_notify_switch_set(1);
        (void)model_data_changed_take();
        (void)entity_mark_and_process({holder, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
        const std::vector<entity_tag> told = model_data_changed_take();
        const bool text_told = std::find(told.begin(), told.end(), text) != told.end();
        EXPECT_EQ(text_told, flagged != 0) << "flag " << flagged;
    }
}

TEST_F(DeferredProcessing, FinishedEntitiesAreToldToTheModelDataWhileTheSwitchIsOn) {
    const entity_tag quiet = make(LINE), told = make(LINE);
    (void)entity_mark_and_process({quiet, PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES});
    EXPECT_TRUE(model_data_changed_take().empty());
    model_data_notify_switch_set(1);
    set_begin_1();
    entity_mark_changed(&told);
    entity_mark_changed(&told);
    pending_entities_process(PENDING_MODE_PLAIN, PENDING_SUBMODE_NODES);
    EXPECT_EQ(model_data_changed_take(), std::vector<entity_tag>{told});
    EXPECT_TRUE(model_data_changed_take().empty()) << "taken once";
}

TEST_F(DeferredProcessing, StartUpRunsOnce) {
    event_channel* channels[ACCESS_CHANNELS];
    for (std::int32_t k = 0; k < ACCESS_CHANNELS; ++k) {
        channels[k] = access_channel(k);
        ASSERT_NE(channels[k], nullptr);
    }
    EXPECT_STREQ(class_name_text_find(3, 0), "line");
    modules_init_once();
    for (std::int32_t k = 0; k < ACCESS_CHANNELS; ++k) EXPECT_EQ(access_channel(k), channels[k]);
    EXPECT_EQ(message_range_first(PENDING_NODE_REFUSED), ACCESS_FACILITY);
    EXPECT_NE(message_text_for_code(PENDING_NODE_REFUSED), nullptr);
    EXPECT_EQ(message_range_first(610001), 610000) << "the kernel interface's messages";
}

TEST_F(DeferredProcessing, ASettingsRefreshOfAnotherModelRestoresTheCurrentModels) {
    const entitydb_test::Model other = entitydb_test::model("other settings");
    const std::uint32_t current = current_container(), second = current_second();
    ASSERT_NE(other.id, current);
    container_settings_refresh(other.id);
    EXPECT_EQ(current_container(), current);
    EXPECT_EQ(current_second(), second);
    EXPECT_EQ(container_is_acquired(other.id), 0) << "held only for the refresh";

    ASSERT_EQ(container_acquire(other.id), 0);
    container_settings_refresh(other.id);
    EXPECT_NE(container_is_acquired(other.id), 0) << "a container held before stays held";
    container_release(other.id);
}

TEST_F(DeferredProcessing, ClassNamesAnswerBySubtypeWithFixedTexts) {
    class_name_register(200, -1, "general", nullptr);
    class_name_register(200, 4, "fourth", nullptr);
    class_name_register(200, 5, nullptr, nullptr);
    EXPECT_STREQ(class_name_text_find(200, 4), "fourth");
    EXPECT_STREQ(class_name_text_find(200, 5), "fourth") << "the next record with a text";
    EXPECT_STREQ(class_name_text_find(200, 9), "general");
    EXPECT_STREQ(class_name_text_last(200), "general");
    EXPECT_STREQ(class_name_text_last(201), class_name_text_find(201, 0));
    EXPECT_STRNE(class_name_text_last(256), class_name_text_last(201));
    const std::int32_t outside = 256, code = 1;
    EXPECT_EQ(raised([&] { class_flag_query(&outside, &code); }), ACCESS_CLASS_OUT_OF_RANGE);
}

}  // namespace
