// Highlighting through display properties on the real entity database: an entity switched on is
// drawn in the highlight colour and reads as highlighted, switched off it gets its own colour, line
// style and width back; an entity already in the highlight colour has its property 8 replaced and
// given back; entities no related node owns go only to the hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "graphics/display/device.h"
#include "graphics/display/primitive.h"
#include "graphics/display/view_refresh.h"
#include "services/gdevice/recording_device.h"
#include "model/nodes/entity_highlights.h"
#include "model/nodes/nodes_test_support.h"
#include "model/rebuild/rebuild_test_support.h"
#include "services/features/node_display.h"
#include "services/shared/model_services.h"

namespace {

class NodeHighlights : public nodes_test::CurrentContainer {
protected:
    void TearDown() override { node_highlights_clear(); }
    entity_tag line(std::int32_t colour, std::int32_t style) {
        const entity_tag made = entitydb_test::make(container_, CLASS_LINE.value);
        (void)entity_colour_set_grouped_ref(&made, &colour);
        (void)entity_property4_set_ref(&made, &style);
        return made;
    }
    static std::int32_t colour(entity_tag tag) { return entity_property_get_b(&tag); }
    static std::int32_t property8(entity_tag tag) { return entity_property_get_c(&tag); }
    static std::int32_t style(entity_tag tag) {
        std::int32_t a = 0, b = 0, c = 0;
        (void)entity_property_triplet_get(&tag, &a, &b, &c);
        return b;
    }
    static bool highlighted(entity_tag tag) { return entity_is_highlighted(&tag) != 0; }
};

TEST_F(NodeHighlights, AnEntitySwitchedOnIsDrawnHighlightedAndGetsItsOwnPropertiesBack) {
    const std::int32_t highlight = highlight_colour_get();
    ASSERT_EQ(highlight, display_refresh_settings_get().highlight_colour);
    ASSERT_GT(highlight, 0);
    const std::int32_t own = highlight + 2, own_style = 2;
    const entity_tag plain = line(own, own_style);
    EXPECT_FALSE(highlighted(plain));
    entity_display_toggle(HIGHLIGHT_ON, 0, plain);
    EXPECT_EQ(colour(plain), highlight);
    EXPECT_EQ(style(plain), own_style);
    EXPECT_TRUE(highlighted(plain));
    entity_display_toggle(HIGHLIGHT_OFF, 0, plain);
    EXPECT_EQ(colour(plain), own);
    EXPECT_EQ(style(plain), own_style);
    EXPECT_FALSE(highlighted(plain));
    entity_display_toggle(HIGHLIGHT_ON, 0, 0);  // no entity: nothing
    const entity_tag none = 0;
    EXPECT_FALSE(highlighted(none));

    const entity_tag already = line(highlight, 1);
    entity_display_toggle(HIGHLIGHT_ON, 0, already);
    EXPECT_EQ(property8(already), ENTITY_HIGHLIGHT_REPLACEMENT);
    entity_display_toggle(HIGHLIGHT_OFF, 0, already);
    EXPECT_NE(property8(already), ENTITY_HIGHLIGHT_REPLACEMENT);  // set again (a switch)
    EXPECT_EQ(colour(already), highlight);
}

// Without a relation between the owning node and the given node nothing is switched; an entity no
// node owns keeps its display properties (the hooks alone see it).
TEST_F(NodeHighlights, ANodeListHighlightsOnlyWhatIsRelatedToTheNode) {
    persistent_object *owner = new_node(), *viewer = new_node();
    const entity_tag plain = line(highlight_colour_get() + 1, 1);
    const std::int32_t list = rebuild_test::kernel_list_of(
        KERNEL_LIST_INTS,
        {static_cast<std::int32_t>(object_to_handle(owner)), static_cast<std::int32_t>(plain)});
    EXPECT_EQ(node_list_highlight(HIGHLIGHT_ON, 0, viewer, list), 2);
    EXPECT_FALSE(node_highlight_is_on(owner));
    EXPECT_FALSE(highlighted(plain));
    EXPECT_EQ(node_list_highlight(HIGHLIGHT_OFF, 1, viewer, list), 2);
    EXPECT_EQ(colour(plain), highlight_colour_get() + 1);
}

// With the recording device open, an entity drawn from a kernel body is drawn again when switched
// on (in the highlight colour) and when switched off (in its own); with the device closed, or for
// an entity without a body, only the properties change.
TEST_F(NodeHighlights, OnAnOpenDeviceTheHighlightedBodyIsDrawnAgainInItsNewColour) {
    static const bool installed = [] {
        primitive_callbacks_install();
        return true;
    }();
    (void)installed;
    recording_device device;
    gdevice_install(&device);
    device_does_viewing_set(0);
    const std::int32_t highlight = highlight_colour_get(), own = highlight + 3;
    const entity_tag body_entity = [] {
        entity_tag group = 0;
        class70_group_from_body(rebuild_test::unit_block(), &group);
        return group;
    }();
    (void)entity_colour_set_grouped_ref(&body_entity, &own);
    const entity_tag plain = line(own, 1);
    // The colours the device was given after an entity start, each once, when curves were drawn
    // in them.
    const auto drawn_colours = [&] {
        std::vector<double> colours;
        bool started = false, curves = false;
        for (const gdev_call& call : device.calls) {
            started = started || call.name == "entity_start";
            curves = curves || (started && call.name == "curve_put");
            if (started && call.name == "colour_set" &&
                std::find(colours.begin(), colours.end(), call.values[0]) == colours.end())
                colours.push_back(call.values[0]);
        }
        device.calls.clear();
        return curves ? colours : std::vector<double>{};
    };

    device_is_open_set(2);
    entity_display_toggle(HIGHLIGHT_ON, 0, body_entity);
    EXPECT_EQ(drawn_colours(), std::vector<double>{double(highlight)});
    entity_display_toggle(HIGHLIGHT_OFF, 0, body_entity);
    EXPECT_EQ(drawn_colours(), std::vector<double>{double(own)});
    entity_display_toggle(HIGHLIGHT_ON, 0, plain);
    EXPECT_TRUE(device.calls.empty()) << "no body to draw";
    EXPECT_TRUE(highlighted(plain));
    entity_display_toggle(HIGHLIGHT_OFF, 0, plain);

    device_is_open_set(0);
    entity_display_toggle(HIGHLIGHT_ON, 0, body_entity);
    EXPECT_TRUE(highlighted(body_entity));
    entity_display_toggle(HIGHLIGHT_OFF, 0, body_entity);
    EXPECT_EQ(colour(body_entity), own);
    EXPECT_TRUE(device.calls.empty()) << "no device, no drawing";
    gdevice_install(nullptr);
}

}  // namespace
