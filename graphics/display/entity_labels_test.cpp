// Entity labels: when a label is due and what the host's callback is given, names cut to what a
// label shows, and the highlight record that goes again when the callback did not draw.
#include "graphics/display/entity_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/entity_names.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/properties.h"
#include "graphics/display/display_pass.h"
#include "graphics/display/primitive.h"
#include "graphics/display/display.h"
#include "graphics/display/display_records.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/entry_points.h"
#include "graphics/text_views/text_views.h"

namespace {

constexpr std::int32_t SLOT = 4;

std::vector<std::string> drawn_names;
std::int32_t draw_answer = 1;

void counting_text(const double*, const char* name, std::int32_t length, const double*,
                   std::int32_t* drawn) {
    drawn_names.emplace_back(name, static_cast<std::size_t>(length));
    *drawn = draw_answer;
}

class EntityLabels : public display_test::RecordingDevice {
protected:
    void SetUp() override {
        RecordingDevice::SetUp();
        (void)display_test::displayed_entity(CLASS_LINE.value);
        model = entitydb_test::model_current("labels");
        const double window[4] = {-10, 10, -10, 10};
        display_test::plain_view_slot(SLOT, window);
        view = entitydb_test::make(model, CLASS_VIEW.value);
        other_view = entitydb_test::make(model, CLASS_VIEW.value);
        const auto word = static_cast<std::int32_t>(view);
        view_binding_word_set(SLOT, word);
        view_begin(&SLOT, &word);
        label_view_set(word);
        label_callbacks_set({nullptr, counting_text, nullptr, nullptr});
        drawn_names.clear();
        draw_answer = 1;
    }
    void TearDown() override {
        view_leave();
        display_record_table_drop(SLOT);
        RecordingDevice::TearDown();
    }
    // A line named `name` with its label at the point in the view.
    entity_tag labelled(const std::string& name, double x, double y, entity_tag in_view) {
        const double ends[6] = {0, 0, 0, 1, 1, 0};
        entity_tag tag = 0;
        line_create_plain(ends, &tag);
        std::int32_t created = 0;
        entity_name_set(tag, name.data(), static_cast<std::int32_t>(name.size()), &created);
        name_label_view_set(tag, in_view, &created);
        const double point[3] = {x, y, 0};
        name_label_point_set(tag, point);
        return tag;
    }

    entitydb_test::Model model;
    entity_tag view = 0, other_view = 0;
};

// A label is drawn only with labels on, for a named entity seen in the label view whose label
// point lies in the window; with labels tied to the current view the entity's own view does not
// matter.
TEST_F(EntityLabels, ALabelIsDrawnOnlyWhenItIsDue) {
    struct Case {
        const char* what;
        std::int32_t options;
        double x;
        bool own_view_is_label_view;
        bool drawn;
    } const cases[] = {
        {"labels off", 0, 2, true, false},
        {"due", LABELS_ON, 2, true, true},
        {"point outside the window", LABELS_ON, 50, true, false},
        {"seen in another view", LABELS_ON, 2, false, false},
        {"tied to the current view", LABELS_ON | LABELS_IN_CURRENT_VIEW, 2, false, true},
    };
    for (const Case& c : cases) {
        drawn_names.clear();
        label_options_set(c.options);
        const entity_tag tag =
            labelled("pin", c.x, 1, c.own_view_is_label_view ? view : other_view);
        double window_point[3] = {-1, -1, -1};
        std::int32_t found = 0;
        label_draw(tag, window_point, &found);
        EXPECT_EQ(found, c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(drawn_names,
                  c.drawn ? std::vector<std::string>{"pin"} : std::vector<std::string>{})
            << c.what;
    }
}

// A name longer than a label shows reaches the callback cut to LABEL_NAME_MAX characters.
TEST_F(EntityLabels, ALongNameIsCutToWhatALabelShows) {
    label_options_set(LABELS_ON);
    const std::string name(LABEL_NAME_MAX + 9, 'n');
    const entity_tag tag = labelled(name, 2, 1, view);
    char cut[LABEL_NAME_MAX + 1];
    std::int32_t length = 0;
    double point[3];
    EXPECT_EQ(label_data_get(tag, cut, &length, point), 1);
    EXPECT_EQ(length, LABEL_NAME_MAX);
    double window_point[3];
    std::int32_t found = 0;
    label_draw(tag, window_point, &found);
    EXPECT_EQ(drawn_names, std::vector<std::string>{name.substr(0, LABEL_NAME_MAX)});
}

// The highlight keeps the entity's display record when the callback drew the label, and removes
// it again when nothing was drawn: without a text callback, or when the callback drew nothing.
TEST_F(EntityLabels, TheHighlightRecordGoesAgainWhenNoLabelWasDrawn) {
    label_options_set(LABELS_ON);
    struct Case {
        const char* what;
        bool callback;
        std::int32_t answer;
        bool kept;
    } const cases[] = {
        {"drawn", true, 1, true},
        {"the callback drew nothing", true, 0, false},
        {"no text callback", false, 0, false},
    };
    for (const Case& c : cases) {
        label_callbacks_set({nullptr, c.callback ? counting_text : nullptr, nullptr, nullptr});
        draw_answer = c.answer;
        label_drawn_clear();
        const entity_tag tag = labelled("pin", 2, 1, view);
        label_highlight_entity(tag, 1, 0, 1, 0);
        EXPECT_EQ(display_record_exists(SLOT, tag) != 0, c.kept) << c.what;
        EXPECT_EQ(label_drawn_get(), c.kept ? 1 : 0) << c.what;
    }
}

// The labelled entities of a list are highlighted while the no-drawing switch is on and labels
// are on: those whose class the mask allows and whose second property is not 1; the current
// entity is as it was afterwards.
TEST_F(EntityLabels, HighlightingAListLabelsTheEntitiesTheMaskAllows) {
    label_options_set(LABELS_ON);
    label_class_allow(CLASS_LINE.value);
    const entity_tag allowed = labelled("a", 2, 1, view);
    const entity_tag excluded = labelled("b", 3, 1, view);
    const std::int32_t second_code = 1;
    property_values values{};
    values.second_value = 1;
    entity_set_property(&excluded, &second_code, &values);
    const entity_tag point = entitydb_test::make(model, CLASS_POINT.value);
    std::int32_t created = 0;
    entity_name_set(point, "c", 1, &created);
    name_label_view_set(point, view, &created);
    const double at[3] = {1, 1, 0};
    name_label_point_set(point, at);
    const entity_tag list[] = {allowed, excluded, point};
    struct Case {
        const char* what;
        std::uint8_t no_drawing;
        std::int32_t options;
        std::vector<std::string> drawn;
    } const cases[] = {
        {"drawing", 0, LABELS_ON, {}},
        {"labels off", 1, 0, {}},
        {"due", 1, LABELS_ON, {"a"}},
    };
    for (const Case& c : cases) {
        drawn_names.clear();
        display_no_drawing_set(c.no_drawing);
        label_options_set(c.options);
        display_current_entity_set(point, CLASS_POINT.value, 0);
        label_highlight_items(1, 1, list, 3);
        EXPECT_EQ(drawn_names, c.drawn) << c.what;
        EXPECT_EQ(display_current_entity(), point) << c.what;
    }
    display_no_drawing_set(0);
}

}  // namespace
