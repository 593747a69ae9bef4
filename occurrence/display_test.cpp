// Instance display on the real entity database and object store: the show-or-hide decision over
// placement states and the settings switch, the settings rules of a whole tree, placement resets,
// instance colours, the marked state of annotations that refer to occurrences, the update queue
// filled from an instance's shown occurrences, mark walks and the selection of subtrees.
#include <algorithm>
#include <vector>

#include "archive/entries.h"
#include "archive/listings.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/worksets.h"
#include "graphics/display/viewing.h"
#include "occurrence/instance_display.h"
#include "occurrence/placed_tree_test_support.h"
#include "runtime/heap.h"
#include "services/shared/model_services.h"

namespace {

using occurrence_test::raised;

constexpr std::int32_t ANNOTATION = 26;

class Display : public occurrence_test::PlacedTree {
protected:
    void SetUp() override {
        occurrence_test::PlacedTree::SetUp();
        update_queue_flush();
    }
    static bool shown(std::uint32_t instance) { return instance_flag_0x20_get(instance) != 0; }
    // The settings record of the current model with its display mode and switch.
    static void settings_set(std::int32_t mode, std::int32_t switch_value) {
        entity_tag listing = 0;
        current_settings_load(&listing);
        if (listing == 0) store_current_settings_record(&listing);
        set_attr877574_word5(listing, mode);
        set_attr877574_word6(listing, switch_value);
    }
    static void colour_set(std::uint32_t tag, std::int32_t colour) {
        entity_tag entity = tag;
        const std::int32_t code = 2;
        property_values values{};
        values.second_value = colour;
        entity_set_property(&entity, &code, &values);
    }
    // The instance's own first value, written on its record alone (not passed to its proxies).
    static void own_colour_set(std::uint32_t instance, std::int16_t colour) {
        entity_record_property_value_set(occurrence_object(instance), 0, colour);
    }
    static std::int32_t marked(std::uint32_t tag) { return entity_override_flag(tag); }
};

TEST_F(Display, AnInstanceIsShownAsThePlacementsAboveItSay) {
    struct Case {
        std::int32_t ab_state, bc_state, switch_value;
        bool root_shown, b_shown, c_shown;
    };
    // A child of the root follows its own placement's state (1 shown), unless the switch shows
    // it; a deeper instance is hidden only by state 3 of the top placement above it.
    const Case cases[] = {
        {1, 1, 0, true, true, true}, {2, 1, 0, true, false, true}, {3, 1, 0, true, false, false},
        {1, 3, 0, true, true, true}, {2, 2, 1, true, true, true},  {3, 1, 1, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.ab_state << " " << k.bc_state << " " << k.switch_value);
        placement_display_state_set(ab, k.ab_state);
        placement_display_state_set(bc, k.bc_state);
        settings_set(0, k.switch_value);
        for (const std::uint32_t instance : {root, b_in_a, c_in_a})
            instance_display_decide(occurrence_object(instance), root);
        EXPECT_EQ(shown(root), k.root_shown);
        EXPECT_EQ(shown(b_in_a), k.b_shown);
        EXPECT_EQ(shown(c_in_a), k.c_shown);
    }
    EXPECT_EQ(raised([&] { (void)top_placement_of(occurrence_object(root)); }), 65);
    EXPECT_EQ(raised([&] { placement_display_state_set(root, 1); }), 65);
    EXPECT_EQ(top_placement_of(occurrence_object(c_in_a)), ab);
}

TEST_F(Display, TheSettingsRulesDecideAWholeTree) {
    // Mode 0, switch clear: nothing changes, the placing definitions are walked too, and the
    // reset pass does not run (c stays hidden although its placements say shown).
    placement_display_state_set(ab, 2);
    (void)set_entity_flag_0x20(b_in_a, 1);
    settings_set(0, 0);
    occurrence_tree_update(a);
    EXPECT_EQ(placement_display_state(ab), 2);
    EXPECT_TRUE(shown(b_in_a));
    EXPECT_FALSE(shown(c_in_a));
    EXPECT_TRUE(definition_display_matches(a));
    // Mode 2: every placement below the root hides what lies under it; the reset pass decides
    // again and hides the tree below the root.
    settings_set(2, 0);
    occurrence_tree_update(a);
    EXPECT_EQ(placement_display_state(ab), 3);
    EXPECT_TRUE(shown(root));
    EXPECT_FALSE(shown(b_in_a));
    EXPECT_FALSE(shown(c_in_a));
    EXPECT_TRUE(definition_display_matches(a));
    settings_set(1, 0);
    EXPECT_FALSE(definition_display_matches(a));  // mode 1 expects state 2
    // The switch shows the root's children (their model has content) and, in mode 1, hides the
    // grandchildren.
    settings_set(1, 1);
    occurrence_tree_update(a);
    EXPECT_TRUE(shown(b_in_a));
    EXPECT_FALSE(shown(c_in_a));
}

TEST_F(Display, APlacementResetTakesItsStateFromTheModeValue) {
    for (const auto& [mode, state] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{5, 2}}) {
        placement_display_mode_set(mode);
        (void)set_entity_flag_0x20(b_in_a, 1);
        instance_display_reset(&b_in_a);
        EXPECT_EQ(placement_display_state(ab), state) << mode;
        EXPECT_EQ(shown(b_in_a), state == 1) << mode;
    }
    placement_display_state_set(ab, 3);
    instance_display_show(&b_in_a);
    EXPECT_EQ(placement_display_state(ab), 1);
    EXPECT_TRUE(shown(b_in_a));
    EXPECT_TRUE(shown(c_in_a));
}

TEST_F(Display, AnInstanceTakesItsColourFromItsContent) {
    // c has no children: its members are the proxies made here.
    override_colour_set(6);
    (void)light_proxy_create(line, c_in_a);
    (void)light_proxy_create(arc, c_in_a);
    // Members all in the override colour and an own colour outside the drawing colours: 2.
    colour_set(line, 6);
    colour_set(arc, 6);
    own_colour_set(c_in_a, 20);
    EXPECT_EQ(instance_colour(c_in_a), 2);
    // A member in another colour gives it; the instance's own colour in the override colour wins.
    colour_set(arc, 9);
    EXPECT_EQ(instance_colour(c_in_a), 9);
    own_colour_set(c_in_a, 6);
    EXPECT_EQ(instance_colour(c_in_a), 6);
    // A member outside the drawing colours falls back on the instance's own colour; the parent
    // takes the first colour of its child instances.
    own_colour_set(c_in_a, 4);
    colour_set(arc, 20);
    EXPECT_EQ(instance_colour(c_in_a), 4);
    own_colour_set(b_in_a, 0);
    EXPECT_EQ(instance_colour(b_in_a), 4);
}

TEST_F(Display, QueueingAnInstanceQueuesItsShownOccurrences) {
    const std::uint32_t line_proxy = light_proxy_create(line, b_in_a);
    const std::uint32_t arc_proxy = light_proxy_create(arc, b_in_a);
    persistent_object* hidden = proxy_make_full(occurrence_object(arc_proxy));
    proxy_hidden_set(hidden, 1);
    instance_queue_update(b_in_a, 0);
    EXPECT_TRUE(update_queue_holds(line_proxy));
    EXPECT_FALSE(update_queue_holds(arc_proxy));
    EXPECT_TRUE(update_queue_holds(b_in_a));
    EXPECT_FALSE(update_queue_holds(c_in_a));
    instance_queue_update(root, 1);
    EXPECT_TRUE(update_queue_holds(c_in_a));
    EXPECT_EQ(update_queue_count(), 4);
    EXPECT_EQ(raised([&] { instance_queue_update(line, 0); }), OCCURRENCE_NO_OWNER);
    placement_record_queue_update(ab);  // flushes
    EXPECT_EQ(update_queue_count(), 0);
}

TEST_F(Display, AMarkWalkStopsAtTheStopBitAndAnUnmarkWalkClearsIt) {
    instance_flag_word_set(b_in_a, INSTANCE_FLAG_MARK_STOP);
    instance_views_mark(root, 1, 1);
    EXPECT_TRUE(update_queue_holds(root));
    EXPECT_TRUE(update_queue_holds(b_in_a));
    EXPECT_FALSE(update_queue_holds(c_in_a));
    update_queue_flush();
    instance_views_mark(root, 0, 1);
    EXPECT_TRUE(update_queue_holds(c_in_a));
    EXPECT_EQ(instance_flag_word(b_in_a) & INSTANCE_FLAG_MARK_STOP, 0);
}

TEST_F(Display, AnInstanceIsShownInAViewOnlyWhenThereIsOne) {
    constexpr std::int32_t VIEW = 60, BOUND = 3, UNBOUND = 4;
    view_binding_word_set(BOUND, static_cast<std::int32_t>(make(VIEW)));
    const std::int32_t mark = 1, no_view = 0, second = 0;
    const auto request = [&](const std::uint32_t* entity, const std::int32_t* slot) {
        return instance_view_request{entity, &mark, &no_view, &second, slot};
    };
    // A batch run binds no slot: drawing or marking there is an error, and nothing is queued.
    EXPECT_NE(raised([&] { instance_view_draw(request(&b_in_a, &UNBOUND)); }), 0);
    EXPECT_EQ(update_queue_count(), 0);
    instance_view_draw(request(&b_in_a, &BOUND));
    EXPECT_TRUE(update_queue_holds(b_in_a));
    EXPECT_TRUE(update_queue_holds(c_in_a));
    update_queue_flush();
    // An occurrence stands for the instance that owns it; a plain entity for none.
    const std::uint32_t proxy = light_proxy_create(line, b_in_a);
    instance_view_mark(request(&proxy, &BOUND));
    EXPECT_TRUE(update_queue_holds(b_in_a));
    EXPECT_FALSE(update_queue_holds(root));
    EXPECT_EQ(raised([&] { instance_view_mark(request(&line, &BOUND)); }), OCCURRENCE_NO_OWNER);
    update_queue_flush();
    // Written for a list of views: none (a batch run's) writes nothing.
    const std::int32_t none[] = {0}, one[] = {1, BOUND};
    instance_views_write(b_in_a, none);
    EXPECT_EQ(update_queue_count(), 0);
    instance_views_write(b_in_a, one);
    EXPECT_TRUE(update_queue_holds(c_in_a));
    EXPECT_EQ(raised([&] { instance_views_write(0, one); }), OCCURRENCE_NO_OWNER);
}

TEST_F(Display, AnnotationsReferringToAnOccurrenceFollowItsHiddenState) {
    const std::uint32_t proxy =
        object_to_handle(proxy_make_full(occurrence_object(light_proxy_create(line, b_in_a))));
    const entity_tag annotation = make(ANNOTATION);
    const attribute_key marking = 0x3C016BE1u;
    const attribute_key forward = attribute_key_inverse(marking);
    const std::int32_t one = 1;
    attr_append_refs_wrap(&annotation, &forward, &marking, &one, &proxy);
    proxy_hidden_set(occurrence_object(proxy), 1);
    occurrence_mark_update(proxy, 0, 0);
    EXPECT_EQ(marked(annotation), 1);
    proxy_hidden_set(occurrence_object(proxy), 0);
    occurrence_mark_update(proxy, 0, 0);
    EXPECT_EQ(marked(annotation), 0);
    annotation_marks_update({proxy, proxy, 3, 0});
    EXPECT_EQ(marked(annotation), 1);
    annotation_marks_update({proxy, proxy, 1, 0});
    EXPECT_EQ(marked(annotation), 0);
    EXPECT_EQ(raised([&] { annotation_marks_update({proxy, proxy, 4, 0}); }), 65);
}

TEST_F(Display, SubtreesAreSelectedIntoTheSecondWorkingSet) {
    struct Seen {
        static void record(void* user) {
            auto* seen = static_cast<std::vector<std::uint32_t>*>(user);
            set_walk_start();
            for (entity_tag tag = set_next(); tag != 0; tag = set_next()) seen->push_back(tag);
        }
    };
    std::vector<std::uint32_t> seen;
    instance_select_hooks_set(Seen::record, &seen, Seen::record, &seen);
    set_current_second_raw(model.id);
    // A root without the flag and without a filter only loses its mark.
    property_values on{};
    on.second_value = 1;
    const std::int32_t code = 31;
    entity_set_property(&root, &code, &on);
    instance_subtrees_select(root, 0, nullptr, nullptr);
    EXPECT_EQ(marked(root), 0);
    EXPECT_TRUE(seen.empty());
    // A filter selects the instances it accepts (below the root) and does not enter them.
    const auto accept_b = [](std::uint32_t, void*) { return true; };
    instance_subtrees_select(root, 1, accept_b, nullptr);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{b_in_a});
    EXPECT_EQ(set_is_active(2), 0);
    EXPECT_EQ(raised([&] { instance_subtrees_select(line, 0, nullptr, nullptr); }),
              OCCURRENCE_NO_OWNER);
}

// The session marks the second current container when an instance placed in it becomes the
// third tag and unmarks it when the context ends. The least form it called marked nothing.
TEST_F(Display, TheSecondContainerIsMarkedInContextAndUnmarkedAfter) {
    // A is the second current container; B, placed in it as b_in_a, is edited in its context.
    const entity_tag own = make(LINE);
    set_current_second_raw(model.id);
    set_current_container_raw(models[0].id);
    set_current_third_raw(b_in_a);
    const struct {
        const char* call;
        std::uint8_t flag;
        std::int32_t own_now, root_now, third_now;  // the least form left every mark 0
    } cases[] = {
        {"in context", 1, 1, 1, 0},
        {"out of context", 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        context_occurrences_update(row.flag, 1, 0);
        EXPECT_EQ(marked(own), row.own_now) << row.call;
        EXPECT_EQ(marked(root), row.root_now) << row.call;
        EXPECT_EQ(marked(b_in_a), row.third_now) << row.call;
    }
}

TEST(MarkedTypes, TheFilterLeavesOutViewsAndLocalKinds) {
    const struct {
        std::int32_t type, subtype;
        bool passes;
    } cases[] = {{11, 0, false}, {52, 0, false}, {60, 0, false}, {45, 1, false},
                 {45, 0, true},  {3, 0, true},   {26, 0, true}};
    for (const auto& k : cases)
        EXPECT_EQ(marked_type_filter({0, k.type, k.subtype}), k.passes) << k.type;
}

}  // namespace
