// What a relation record and a link object take with them when the store deletes them: removed
// through the placements or deleted as a model item, each leaves no object behind, and an object
// the store deleted first (a whole model going) is not deleted again.
#include <gtest/gtest.h>

#include "entitydb/session.h"
#include "model/features/placements.h"
#include "model/nodes/links.h"
#include "model/nodes/nodes.h"
#include "objdb/delete_hooks.h"
#include "objdb/objdb.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

std::int64_t live_objects() {
    std::int64_t created = 0;
    std::int64_t deleted = 0;
    store_class_counts(nullptr, &created, &deleted);
    return created - deleted;
}

class DeleteHooks : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        session_current_model_set(model_record_of_handle(model_record_create(1, nullptr)));
    }
    // A relation record with its placement and a copy of a referenced object.
    static persistent_object* record_made() {
        persistent_object* record = nullptr;
        std::int32_t status = -1;
        EXPECT_EQ(relation_record_create(RELATION_ROLE_OWN, nullptr, nullptr, &record, &status), 0);
        object_ref_set(record, RELATION_RECORD_REFERENCE,
                       object_create_current(param_value_class()));
        return record;
    }
};

TEST_F(DeleteHooks, ARelationRecordTakesItsPlacementAndReferenceWithIt) {
    enum class Way { removed, deleted, placement_gone_first };
    for (const Way way : {Way::removed, Way::deleted, Way::placement_gone_first}) {
        const std::int64_t before = live_objects();
        persistent_object* record = record_made();
        EXPECT_NE(object_ref(record, RELATION_RECORD_PLACEMENT), nullptr);
        EXPECT_EQ(live_objects(), before + 3);
        persistent_object* cell = record;
        const message_code code = raised([&] {
            switch (way) {
                case Way::removed: {
                    std::int32_t status = -1;
                    relation_record_remove(&cell, &status);
                    EXPECT_EQ(status, 0);
                    break;
                }
                case Way::deleted:
                    model_item_delete(&cell);
                    break;
                case Way::placement_gone_first:
                    object_delete(object_ref(record, RELATION_RECORD_PLACEMENT));
                    model_item_delete(&cell);
                    break;
            }
        });
        EXPECT_EQ(code, 0) << static_cast<int>(way);
        EXPECT_EQ(live_objects(), before) << static_cast<int>(way);
    }
}

TEST_F(DeleteHooks, ALinkReleasesItsRelationList) {
    for (const class_id cls : {link_one_ended_class(), link_two_ended_class()}) {
        const std::int64_t before = live_objects();
        persistent_object* link = model_item_create(cls);
        persistent_object* record = object_create_current(param_value_class());
        std::uint32_t relations = 0;
        object_list_append(record, &relations);
        object_word_set(link, LINK_RELATIONS, relations);
        persistent_object* cell = link;
        EXPECT_EQ(raised([&] { model_item_delete(&cell); }), 0);
        EXPECT_EQ(object_is_valid(object_at(relations)), 0);
        // The records on the list are the relation records' own and stay.
        EXPECT_NE(object_is_valid(record), 0);
        object_delete(record);
        EXPECT_EQ(live_objects(), before) << class_name(cls);
    }
}

}  // namespace
