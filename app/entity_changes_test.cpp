// The pre-process and process steps of the segment-0 handler on real models: a change brings in
// the model's entity and the entities that refer to the changed one (not past a stop pair, not a
// blocked referrer), an entity is brought up to date by its class
// unless it is held in the working set, blocked or its model is only partly restored, and a
// failure goes back to the owner of the entity's class.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/failing_view_testing.h"
#include "app/owner_rows_testing.h"
#include "app/nodes.h"
#include "app/segment0_classes.h"
#include "app/segment0_guard.h"
#include "app/view_links.h"
#include "archive/archive_save.h"
#include "archive/archive_test_support.h"
#include "archive/restore.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "entitydb/worksets.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/entity_display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/sheets.h"
#include "graphics/display/viewing.h"
#include "objdb/checkpoints.h"
#include "services/shared/display_setting.h"
#include "services/shared/model_services.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using entitydb_test::make;
using entitydb_test::Model;
using testsupport::raised;

// A reference of kind 1 recorded on its target under the inverse side of the same number.
constexpr attribute_key REFERS = attribute_key_make_reference(45, 1, INVERSE_MODE_FORWARD);
constexpr attribute_key REFERRED = attribute_key_make_reference(45, 1, INVERSE_MODE_INVERSE);

class EntityChanges : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_600000();
        model = entitydb_test::model(dir.file("changes.mdl").c_str());
        other = entitydb_test::model(dir.file("other.mdl").c_str());
        (void)model_file_record_create(model.id);
        set_current_container_raw(model.id);
    }
    void TearDown() override { archive_testing::session_models_unload(); }

    static void refer(entity_tag from, entity_tag to) {
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_refs(&from, &REFERS, &REFERRED, &one, &to, &row);
    }
    // The entities on the inverse side of the test's reference.
    static std::vector<entity_tag> refs_of(entity_tag entity) {
        const std::int32_t count = attr_value_count(&entity, &REFERRED);
        std::vector<entity_tag> rows(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) attr_get_ref_rows(&entity, &REFERRED, &first, &count, rows.data());
        return rows;
    }
    static bool has_node(entity_tag entity) {
        std::uint8_t has = 0;
        entity_has_node(entity, &has);
        return has != 0;
    }
    // Propagates a change of the entity with the pair (none for a null pair) onto empty tables.
    void propagate(entity_tag entity, const std::int32_t* pair) {
        nodes_discard();
        persistent_object* payload =
            pair != nullptr ? node_payload_pair(pair[0], pair[1]) : nullptr;
        entity_change_propagate(nullptr, model.id, entity, payload != nullptr ? 1 : 0, &payload);
    }
    entity_tag owner_rows(const std::vector<entity_tag>& owners) {
        return owner_rows_testing::owner_rows(model, owners);
    }
    static std::vector<entity_tag> rows_of(entity_tag entity) {
        return owner_rows_testing::rows_of(entity);
    }

    testsupport::TempDir dir{"entity_changes."};
    Model model{}, other{};
};

// The model's entity always follows a change; a referrer follows unless the pair stops the
// propagation or the referrer is blocked.
TEST_F(EntityChanges, AChangeBringsInTheModelAndTheEntitiesThatReferToIt) {
    const entity_tag changed = make(model, CLASS_LINE.value);
    const entity_tag referrer = make(model, CLASS_LINE.value);
    const entity_tag blocked = make(model, CLASS_LINE.value);
    refer(referrer, changed);
    refer(blocked, changed);
    entity_set_status_bit2(blocked, 1);
    const entity_tag holder = entity_container_handle(changed);
    ASSERT_NE(holder, 0u);

    const std::int32_t stop[2] = {-1, 0};
    propagate(changed, stop);
    EXPECT_TRUE(has_node(holder)) << "the model's entity follows even a stopped change";
    EXPECT_FALSE(has_node(referrer)) << "a stop pair brings in no referrer";

    propagate(changed, nullptr);
    EXPECT_TRUE(has_node(holder));
    EXPECT_TRUE(has_node(referrer));
    EXPECT_FALSE(has_node(blocked)) << "a blocked referrer waits for its edit";
    EXPECT_FALSE(has_node(changed)) << "the changed entity is not attached again";
}

// A referrer in a model that is not loaded is not brought in. The models are saved with one
// referring to the other; unloading the referring model takes its entity off the inverse side of
// the entity it referred to (left there, the side would name a freed entity), and the model
// referred to, read back alone, brings in its own referrer only.
TEST_F(EntityChanges, AReferrerInAModelNotLoadedIsNotBroughtIn) {
    const entity_tag changed = make(model, CLASS_LINE.value);
    const entity_tag near = make(model, CLASS_LINE.value);
    refer(near, changed);
    set_current_container_raw(other.id);
    const entity_tag far = make(other, CLASS_LINE.value);
    ref_same_store_skip_set(1);
    refer(far, changed);
    ref_same_store_skip_set(0);
    set_current_container_raw(model.id);
    std::int32_t status = -1;
    ASSERT_EQ(archive_save_as(other.id, dir.file("far.mdl").c_str(), &status), 0);
    ASSERT_EQ(archive_save_as(model.id, dir.file("near.mdl").c_str(), &status), 0);

    container_unload(other.tag);
    EXPECT_EQ(refs_of(changed), std::vector<entity_tag>{near}) << "the unloaded referrer is gone";
    propagate(changed, nullptr);
    EXPECT_TRUE(has_node(near));

    container_unload(model.tag);
    archive_result_list list = {};
    const std::uint32_t copy =
        archive_run_guarded(dir.file("near.mdl").c_str(), RESTORE_FULL, &list);
    archive_result_clear(&list);
    ASSERT_NE(copy, 0u);
    const Model restored{copy, container_tag_checked(container_object_of_id(copy)), nullptr};
    set_current_container_raw(copy);
    entity_tag changed_copy = 0, near_copy = 0;
    for (const entity_tag tag : container_test::ring(restored, CLASS_LINE.value))
        (refs_of(tag).empty() ? near_copy : changed_copy) = tag;
    ASSERT_NE(changed_copy, 0u);
    ASSERT_NE(near_copy, 0u);
    // The file keeps a second row for the referrer of the model that is not loaded.
    const std::vector<entity_tag> referrers = refs_of(changed_copy);
    ASSERT_EQ(referrers.size(), 2u);
    EXPECT_EQ(referrers[0], near_copy);
    nodes_discard();
    entity_change_propagate(nullptr, copy, changed_copy, 0, nullptr);
    EXPECT_TRUE(has_node(near_copy));
}

// A class-199 entity drops its owner rows that name nothing, the last first; an entity held in
// the working set or blocked is left as it is, and one of a model only partly restored waits
// for the next run.
TEST_F(EntityChanges, AnEntityIsBroughtUpToDateUnlessItIsHeldBack) {
    const entity_tag a = make(model, CLASS_LINE.value), b = make(model, CLASS_LINE.value);
    enum Hold { NONE, WORKING_SET, BLOCKED, PART_RESTORED };
    struct Case {
        Hold hold;
        std::vector<entity_tag> rows_after;
    };
    const Case cases[] = {
        {NONE, {a, b}},
        {WORKING_SET, {a, 0, b, 0}},
        {BLOCKED, {a, 0, b, 0}},
        {PART_RESTORED, {a, 0, b, 0}},
    };
    for (const Case& c : cases) {
        const entity_tag rows = owner_rows({a, 0, b, 0});
        if (c.hold == WORKING_SET) {
            set_begin_1();
            set_member_add(rows);
        }
        if (c.hold == BLOCKED) entity_set_status_bit2(rows, 1);
        if (c.hold == PART_RESTORED) model_file_flags_set(model.id, MODEL_FLAG_PARTIAL);
        entity_change_process(nullptr, model.id, rows, 0, nullptr);
        EXPECT_EQ(rows_of(rows), c.rows_after) << c.hold;
        EXPECT_EQ(deferred_entity_contains(rows) != 0, c.hold == PART_RESTORED) << c.hold;
        if (c.hold == WORKING_SET) set_clear();
        if (c.hold == BLOCKED) entity_set_status_bit2(rows, 0);
        if (c.hold == PART_RESTORED) {
            model_file_flags_set(model.id, 0);
            nodes_discard();
            deferred_entities_attach();
            EXPECT_TRUE(has_node(rows)) << "attached again at the next run";
            entity_change_process(nullptr, model.id, rows, 0, nullptr);
            EXPECT_EQ(rows_of(rows), (std::vector<entity_tag>{a, b}));
        }
    }
}

// The payloads of a processed entity are given back whatever the path, and its list emptied.
TEST_F(EntityChanges, ProcessingGivesThePayloadsBack) {
    const entity_tag line = make(model, CLASS_LINE.value);
    const std::int32_t pair[2] = {3, 1};
    entity_node_attach_pair(&line, pair);
    std::int32_t count = 0;
    persistent_object** payloads = nullptr;
    entity_node_payloads_get(line, &count, &payloads);
    ASSERT_EQ(count, 1);
    persistent_object* payload = payloads[0];
    entity_set_status_bit2(line, 1);  // left: the payload goes all the same
    entity_change_process(nullptr, model.id, line, count, payloads);
    EXPECT_EQ(object_is_valid(payload), 0);
    mem_free(payloads);
    entity_node_payloads_get(line, &count, &payloads);
    EXPECT_EQ(count, 0);
    mem_free(payloads);
}

// A failed update goes back to the owner of the entity's class: a view to its display (mode 2
// erases it, a mode it does not know is an error), a cut annotation to its failure response (one
// it does not know is an error); other entities and dead handles are passed over.
TEST_F(EntityChanges, AFailureGoesBackToTheOwnerOfTheEntitysClass) {
    const entity_tag view = make(model, CLASS_VIEW.value);
    const entity_tag annotation = make(model, SEGMENT0_CUT_ANNOTATION.value);
    const entity_tag line = make(model, CLASS_LINE.value);
    entity_display_attr_set(view, DISPLAY_ATTR_SHOWN, 1);
    segment0_failure_deliver(view, ENTITY_DISPLAY_ERASE, 0, nullptr);
    EXPECT_EQ(entity_display_attr_get(view, DISPLAY_ATTR_SHOWN), 0);
    EXPECT_NE(raised([&] { segment0_failure_deliver(view, 3, 0, nullptr); }), 0);
    EXPECT_NE(raised([&] { segment0_failure_deliver(annotation, 3, 0, nullptr); }), 0);
    EXPECT_EQ(raised([&] { segment0_failure_deliver(annotation, 1, 0, nullptr); }), 0);
    EXPECT_EQ(raised([&] { segment0_failure_deliver(line, 3, 0, nullptr); }), 0);
    EXPECT_EQ(raised([&] { segment0_failure_deliver(0x7ffffff0u, 3, 0, nullptr); }), 0);
}

// An error while a change propagates is passed on to the caller of the update run with the model
// that was current before it current again.
TEST_F(EntityChanges, AnErrorInAPropagationLeavesTheCurrentModelAsItWas) {
    // An object of the other model that is no entity of the entity database: its propagation
    // fails.
    set_current_container_raw(other.id);
    const class_id foreign = class_define("entity changes foreign", CLASS_NONE, 2);
    const std::uint32_t failing = object_to_handle(object_create(foreign));
    (void)entity_node_attach(failing, nullptr);
    set_current_container_raw(model.id);
    EXPECT_NE(raised([] { (void)update_run_guarded(0, 0, 1, 0); }), 0);
    EXPECT_EQ(current_container(), model.id);
}

// The occurrence model's nine classes are told from the entity database's.
TEST_F(EntityChanges, TheOccurrenceModelsClassesAreToldApart) {
    EXPECT_FALSE(is_occurrence_model_class(CLASS_NONE));
    const entity_tag line = make(model, CLASS_LINE.value);
    EXPECT_FALSE(is_occurrence_model_object(store_handle_object(line)));
    EXPECT_EQ(change_role_of(line, store_handle_object(line)), change_role::entity);
    const entity_tag holder = entity_container_handle(line);
    EXPECT_EQ(change_role_of(holder, store_handle_object(holder)), change_role::container_record);
}

// The real node handlers over a sheet that is the active view object, with views placed on it.
class EntityChangesViews : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_600000();
        model = entitydb_test::model(dir.file("views.mdl").c_str());
        set_current_container_raw(model.id);
        set_current_second_raw(model.id);
        sheet = make(model, CLASS_PLACED_MODEL.value);
        const double size[2] = {50.0, 100.0};
        first_row_reals_write(sheet, access_keys::SHEET_SIZE, size);
        display_services_mode_set(2);
        graphics_display_mode_store(1);
        active_view_set(1, sheet);
    }
    void TearDown() override {
        active_view_set(0, 0);
        set_current_second_raw(0);
        archive_testing::session_models_unload();
    }

    // A view on the sheet, flagged shown there, whose window lies inside the sheet.
    entity_tag view() {
        const entity_tag v = make(model, CLASS_VIEW.value);
        const double placement[3] = {20.0, 20.0, 0.0};
        entity_row_add_reals(&sheet, &v, placement);
        const double window[4] = {0, 10, 0, 10};
        first_row_reals_write(v, access_keys::VIEW_STORED_WINDOW, window);
        const auto value = static_cast<std::int32_t>(v);
        std::int32_t current = 0, flag = 1;
        entity_row_for_value_get(&sheet, &value, &current);
        entity_row_for_value_put(&sheet, &value, &flag);
        return v;
    }

    testsupport::TempDir dir{"entity_changes_views."};
    Model model{};
    entity_tag sheet = 0;
};

// A sheet holding a view in its rows and the view changed with the display pair go through the
// real node handlers without failure (the sheet's rows of views are no rows of references), and
// the view is not queued for redisplay: its sheet places it.
TEST_F(EntityChangesViews, AChangedViewAndItsSheetAreProcessedAndTheViewIsNotQueued) {
    const entity_tag changed = view();
    entity_display_attr_set(changed, DISPLAY_ATTR_SHOWN, 1);

    const std::int32_t display_pair[2] = {ENTITY_DISPLAY_DRAW, 1};
    entity_node_attach_pair(&changed, display_pair);
    (void)entity_node_attach(sheet, nullptr);
    EXPECT_EQ(update_run_guarded(1, 1, 1, 1), 0);
    EXPECT_EQ(failure_record_find(changed), nullptr);
    EXPECT_FALSE(update_queue_holds(changed)) << "a view is not queued for redisplay";
}

// A changed kernel body of the group kind gets a link from each view of the active sheet; a
// body of another kind gets none.
TEST_F(EntityChangesViews, AChangedBodyIsLinkedFromTheViewsOfTheActiveSheet) {
    const entity_tag first = view(), second = view();
    const entity_tag body = make(model, CLASS_COMPOUND.value, COMPOUND_GROUP);
    const entity_tag declared = make(model, CLASS_COMPOUND.value, COMPOUND_GROUP_DECLARED);
    (void)entity_node_attach(body, nullptr);
    (void)entity_node_attach(declared, nullptr);
    EXPECT_EQ(update_run_guarded(1, 1, 1, 1), 0);
    for (const entity_tag shown : {first, second}) {
        entity_tag link = 0;
        EXPECT_TRUE(view_link_find(shown, body, &link)) << shown;
        EXPECT_EQ(view_link_target(link), body);
        EXPECT_FALSE(view_link_find(shown, declared, &link)) << shown;
    }
}

// The failure records standing when the run delivers them.
std::vector<failure_record_row> delivered_failures;
void failures_seen() {
    failure_record_row* rows = nullptr;
    std::uint8_t attention = 0;
    const std::int32_t count = failure_records_get(&rows, &attention);
    delivered_failures.assign(rows, rows + count);
    for (failure_record_row& row : delivered_failures) row.description = row.message = nullptr;
    mem_free(rows);
}

// A view whose placement fails inside a run (it has nothing to cut) gets a failure record; the
// run goes on to the next view and to the other changed entities, and the model current before
// the run is current after it.
TEST_F(EntityChangesViews, AFailedPlacementIsRecordedAndTheRunGoesOn) {
    checkpoint_participants_start();
    const entity_tag failing = view(), next = view();
    (void)failing_view_testing::failing_and_next_views(model, failing, next);
    // A slot shows the failing view, so its build gets as far as the annotation's state.
    view_slot_count_set(1);
    view_binding_word_set(1, static_cast<std::int32_t>(failing));
    view_slot_open_word_set(1, 1);
    const entity_tag a = make(model, CLASS_LINE.value);
    const entity_tag rows = owner_rows_testing::owner_rows(model, {a, 0});

    const std::int32_t display_pair[2] = {ENTITY_DISPLAY_DRAW, 1};
    for (entity_tag v : {failing, next}) entity_node_attach_pair(&v, display_pair);
    (void)entity_node_attach(rows, nullptr);
    delivered_failures.clear();
    failure_delivery_hook_set(failures_seen);
    EXPECT_EQ(update_run_guarded(1, 1, 1, 1), 0);
    failure_delivery_hook_set(nullptr);
    view_slot_count_set(0);

    ASSERT_EQ(delivered_failures.size(), 1u) << "the next view was placed";
    EXPECT_EQ(delivered_failures[0].handle, failing);
    EXPECT_EQ(delivered_failures[0].code, CUT_VIEW_EMPTY);
    EXPECT_EQ(owner_rows_testing::rows_of(rows), std::vector<entity_tag>{a}) << "the run went on";
    EXPECT_EQ(current_container(), model.id);
    EXPECT_EQ(failure_record_find(failing), nullptr) << "delivered and released";
}

}  // namespace
