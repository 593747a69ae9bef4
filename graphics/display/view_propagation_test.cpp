// An entity's change reaches the views bound to the view objects that list it, and a member's
// links to its view object are checked and made, on real entities of the entity database.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/session.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_slot_records.h"
#include "graphics/display/view_slots.h"
#include "graphics/display/viewing.h"
#include "runtime/view_notify.h"

namespace {

using notice = std::pair<entity_tag, std::int32_t>;
std::vector<notice> notices;
bool leave_context_on_notice = false;

void record_notice(const std::uint32_t* entity, const std::int32_t* slot) {
    notices.emplace_back(*entity, *slot);
    if (leave_context_on_notice) set_current_container_raw(0);
}

class ViewPropagation : public ::testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("view_propagation");
        notices.clear();
        leave_context_on_notice = false;
        view_entity_notify_hook_set(record_notice);
        view_slot_count_set(VIEW_SLOT_COUNT);
    }
    void TearDown() override {
        view_entity_notify_hook_set(nullptr);
        graphics_enabled_set(0);
        active_view_set(0, 0);
        for (std::int32_t slot = 1; slot <= VIEW_SLOT_COUNT; ++slot) view_binding_word_set(slot, 0);
    }
    // A view object of the model whose member list holds the entities.
    entity_tag object_listing(std::int32_t class_code, std::vector<entity_tag> members) {
        const entity_tag object = entitydb_test::make(model, class_code);
        const double placement[3] = {};
        for (const entity_tag member : members) entity_row_add_reals(&object, &member, placement);
        return object;
    }
    static void bind(std::int32_t slot, entity_tag item) {
        view_binding_word_set(slot, static_cast<std::int32_t>(item));
    }
    entitydb_test::Model model;
};

// Every shown slot other than the active one that is bound to a view object listing the entity is
// told, object by object; slots of objects that do not list it, and items of another class that
// do, are not. Nothing is told while graphics are not live or no context is current.
TEST_F(ViewPropagation, TheSlotsOfTheObjectsListingTheEntityAreTold) {
    const entity_tag entity = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag other = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag first = object_listing(CLASS_PLACED_MODEL.value, {other, entity});
    const entity_tag unrelated = object_listing(CLASS_PLACED_MODEL.value, {other});
    const entity_tag second = object_listing(CLASS_PLACED_MODEL.value, {entity});
    const entity_tag not_an_object = object_listing(CLASS_VIEW.value, {entity});
    bind(2, first);
    bind(3, first);
    bind(4, unrelated);
    bind(5, not_an_object);
    bind(6, second);
    bind(8, first);
    active_view_set(3, first);

    view_entity_propagate(entity);
    EXPECT_TRUE(notices.empty()) << "graphics not live";

    graphics_enabled_set(1);
    ASSERT_EQ(graphics_live(), 1);
    view_entity_propagate(entity);
    EXPECT_EQ(notices, (std::vector<notice>{{entity, 2}, {entity, 8}, {entity, 6}}));

    notices.clear();
    view_entity_propagate(other);
    EXPECT_EQ(notices, (std::vector<notice>{{other, 2}, {other, 8}, {other, 4}}));

    notices.clear();
    set_current_container_raw(0);
    view_entity_propagate(entity);
    EXPECT_TRUE(notices.empty()) << "no current context";
    set_current_container_raw(model.id);
}

// The context's id is read again before each step: a notice that leaves the context ends the walk
// after the object it was told for.
TEST_F(ViewPropagation, TheWalkEndsWhenTheContextIsLeft) {
    const entity_tag entity = entitydb_test::make(model, CLASS_VIEW.value);
    const entity_tag first = object_listing(CLASS_PLACED_MODEL.value, {entity});
    const entity_tag second = object_listing(CLASS_PLACED_MODEL.value, {entity});
    bind(2, first);
    bind(7, first);
    bind(4, second);
    graphics_enabled_set(1);
    leave_context_on_notice = true;
    view_entity_propagate(entity);
    set_current_container_raw(model.id);
    EXPECT_EQ(notices, (std::vector<notice>{{entity, 2}, {entity, 7}}));
}

// A sequence of checks on one member: the code reports the found links against the wanted ones,
// a wanted link B attaches the member (under the other entity when one is given), and the entity's
// member list then holds the member, placed at the origin. Nothing wanted reads and changes
// nothing.
TEST_F(ViewPropagation, MemberLinksAreCheckedAndMade) {
    const entity_tag entity = object_listing(CLASS_PLACED_MODEL.value, {});
    const entity_tag other = entitydb_test::make(model, CLASS_PLACED_MODEL.value);
    const entity_tag member = entitydb_test::make(model, CLASS_VIEW.value);
    const auto value = static_cast<std::int32_t>(member);
    struct Step {
        std::int32_t want_a, want_b;
        bool with_other;
        std::int32_t code;
        bool listed;
        entity_tag root;
    } const steps[] = {
        {0, 0, false, 0, false, 0},                       // nothing wanted: nothing changes
        {1, 0, false, 0, true, 0},                        // not found yet, then listed
        {1, 0, false, VIEW_LINK_AS_WANTED, true, 0},      // found as wanted
        {0, 1, false, 0, true, entity},                   // listed unwanted, not attached: attached
        {0, 1, false, VIEW_LINK_UNWANTED, true, entity},  // attached as wanted, listed unwanted
        {1, 1, false, VIEW_LINK_AS_WANTED, true, entity},
        {1, 1, true, VIEW_LINK_AS_WANTED, true, other},  // re-attached under the other entity
        {2, 0, false, 0, true, other},                   // only 1 asks for a link
    };
    for (const Step& s : steps) {
        std::int32_t code = -1;
        view_member_link_check(&entity, &member, &s.want_a, &s.want_b,
                               s.with_other ? &other : nullptr, &code);
        std::int32_t row = 0;
        entity_list_find(&entity, &value, &row);
        EXPECT_EQ(code, s.code) << s.want_a << s.want_b << s.with_other;
        EXPECT_EQ(row != 0, s.listed) << s.want_a << s.want_b << s.with_other;
        EXPECT_EQ(class60_ref_get(member), s.root) << s.want_a << s.want_b << s.with_other;
    }
    EXPECT_EQ(entity_list_count_b(&entity), 1) << "listed once";
    const std::int32_t row = 1;
    double placement[3] = {-1, -1, -1};
    entity_reals_get_at(&entity, &row, placement);
    EXPECT_EQ((std::vector<double>(placement, placement + 3)), (std::vector<double>{0, 0, 0}));
}

}  // namespace
