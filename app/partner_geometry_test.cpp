// The partners of cut annotation members, on real entities: lines and arcs made in the view
// entity's model whatever the current container, with the geometry they were given, and the
// display words a partner takes from the annotation being edited or from the settings.
#include "app/partner_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/drawing_session.h"
#include "app/member_runs.h"
#include "archive/archive_test_support.h"
#include "entitydb/container_test_support.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/session.h"
#include "services/shared/model_services.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

// Works with two models: the view lies in drawing while current is the current container, so an
// entity made in the wrong one shows up by its container id.
class PartnerGeometry : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        current = entitydb_test::model(dir.file("current.mdl").c_str());
        drawing = entitydb_test::model(dir.file("drawing.mdl").c_str());
        // Set after both models exist, so that neither model's creation decides which container is
        // current.
        set_current_container_quiet(entity_container_id(current.tag));
        view = entitydb_test::make(drawing, CLASS_VIEW.value, 0);
        // Read before the loop below changes the flags. The parametric curve is kept too, because
        // one test changes its flags itself.
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            kept_flags[k] = entity_type_flag_word(DRAWN[k].value);
        // Lines and arcs carry display properties, as the program's start-up makes them.
        for (const model_class drawn : {CLASS_LINE, CLASS_ARC})
            entity_type_flag_word_set(
                drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
    }
    // Edit state and type flags are shared beyond a single test. The annotation is cleared because
    // its entity goes away with the models unloaded here.
    void TearDown() override {
        edit_state().annotation = 0;
        for (std::size_t k = 0; k < DRAWN.size(); ++k)
            entity_type_flag_word_set(DRAWN[k].value, kept_flags[k]);
        archive_testing::session_models_unload();
    }
    // A member in the drawing model whose first record word is the kind, the only word of the
    // record that partner_display_words looks at.
    entity_tag member_of(std::int32_t kind) const {
        const entity_tag member =
            entity_create_in_container(drawing.tag, CLASS_MEMBER_CURVE.value, 0, 0);
        const std::int32_t words[MEMBER_RECORD_WORDS] = {kind, 1, 1, 0};
        member_record_put(member, words);
        return member;
    }

    // The classes whose type flags a test changes, and their flags before it.
    static constexpr std::array<model_class, 3> DRAWN{CLASS_LINE, CLASS_ARC,
                                                      CLASS_PARAMETRIC_CURVE};
    // Runs parallel to DRAWN: entry k holds the flags of class k, so both arrays need the same
    // length.
    std::array<std::uint32_t, 3> kept_flags{};
    testsupport::TempDir dir{"partners."};
    entitydb_test::Model current{}, drawing{};
    entity_tag view = 0;
};

TEST_F(PartnerGeometry, LinesAndArcsAreMadeInTheViewEntitysModel) {
    const double ends[6] = {1, 2, 0, 4, 6, 0};
    entity_tag line = 0;
    // raised gives 0 when the call reports no error, so a reported error fails the test here
    // instead of leaving it.
    ASSERT_EQ(testsupport::raised([&] { view_line_create(view, ends, &line); }), 0);
    ASSERT_NE(line, 0u);
    EXPECT_EQ(entity_container_id(line), entity_container_id(drawing.tag));
    double got[6] = {};
    (void)line_endpoints_get(&line, got);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(got[k], ends[k]) << k;

    // A quarter arc of radius 2 about (1, 1): start and end angle, centre, radius.
    const double pi = std::acos(-1.0);
    // The angles run from 22.5 to 112.5 degrees. Starting off zero makes a lost or shifted start
    // angle visible.
    const double block[6] = {pi / 8, pi / 2 + pi / 8, 1, 1, 0, 2};
    entity_tag arc = 0;
    // A frame of 0 means the arc is attached to none.
    ASSERT_EQ(testsupport::raised([&] { view_arc_create(view, block, 0, &arc); }), 0);
    ASSERT_NE(arc, 0u);
    EXPECT_EQ(entity_container_id(arc), entity_container_id(drawing.tag));
    double centre[3] = {}, radius = 0;
    (void)arc_centre_get(&arc, centre);
    (void)arc_radius_get(&arc, &radius);
    EXPECT_DOUBLE_EQ(centre[0], 1);
    EXPECT_DOUBLE_EQ(centre[1], 1);
    EXPECT_DOUBLE_EQ(radius, 2);
    // Reading the whole block back also covers the two angles, which the centre and radius checks
    // leave out.
    double model_block[6] = {};
    (void)arc_block_model_get(arc, model_block);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(model_block[k], block[k]) << k;
}

// Runs both member kinds with and without an edited annotation, since the kind affects word b in
// either case.
TEST_F(PartnerGeometry, DisplayWordsComeFromTheEditedAnnotationOrTheSettings) {
    annotation_settings* settings = annotation_settings_current();
    // The settings are shared, so a copy is kept to put back after the cases.
    const annotation_settings kept = *settings;
    // Three different values, none of them 1, so swapped outputs or a missing end-member rule
    // would show.
    settings->display_property = 9;
    settings->display_word_b = 4;
    settings->display_word_a = 2;
    // Done before the annotation is created, so that it can carry the display property read below;
    // TearDown puts the flags back.
    entity_type_flag_word_set(
        CLASS_PARAMETRIC_CURVE.value,
        entity_type_flag_word(CLASS_PARAMETRIC_CURVE.value) | TYPE_FLAG_PROPERTY_CLASS);
    const entity_tag annotation =
        entity_create_in_container(drawing.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
    ASSERT_EQ(testsupport::raised(
                  [&] { entity_display_defaults_set(handle_to_object(annotation), 0, 0, 0, 0); }),
              0);
    // The expected property is read from the annotation itself, so the test does not depend on
    // which value the defaults produce.
    std::int32_t annotation_property = -1;
    ASSERT_EQ(
        testsupport::raised([&] { annotation_property = entity_property_get_d(&annotation); }), 0);
    struct Case {
        const char* what;
        bool editing;
        std::int32_t kind;
        std::int32_t property, word_b, word_a;
    };
    // The settings rows expect 9, 4, 2, with word b turned to 1 for the end member; the annotation
    // rows follow the same pattern with the annotation's own words.
    const Case cases[] = {
        {"a segment without an annotation", false, MEMBER_KIND_SEGMENT, 9, 4, 2},
        {"an end member without an annotation", false, MEMBER_KIND_END, 9, 1, 2},
        {"a segment of the edited annotation", true, MEMBER_KIND_SEGMENT, annotation_property,
         entity_display_word_b_get(annotation), entity_display_word_a_get(annotation)},
        {"an end member of the edited annotation", true, MEMBER_KIND_END, annotation_property, 1,
         entity_display_word_a_get(annotation)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An annotation of 0 means none is being edited and sends the function to the settings.
        edit_state().annotation = c.editing ? annotation : 0;
        entity_tag member = 0;
        ASSERT_EQ(testsupport::raised([&] { member = member_of(c.kind); }), 0);
        // All three start at -1, so an output left unwritten does not pass for a result.
        std::int32_t property = -1, word_b = -1, word_a = -1;
        ASSERT_EQ(testsupport::raised(
                      [&] { partner_display_words(&member, &property, &word_b, &word_a); }),
                  0);
        EXPECT_EQ(property, c.property);
        EXPECT_EQ(word_b, c.word_b);
        EXPECT_EQ(word_a, c.word_a);
    }
    *settings = kept;
}

}  // namespace
