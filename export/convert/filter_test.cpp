// The entity filter over an in-memory model: layers, types, groups, names and owners, with the
// parameters of the program's own defaults file.
#include "export/convert/filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "access/ranges.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/params/defaults_file.h"
#include "export/neutral/neutral.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "testsupport/test_model_service.h"

namespace {

using testmodel::message_text;

// Each test runs on a fresh service with one current model and starts by reading the defaults
// file. Tests change parameters with set, add entities, then call filter_setup.
class EntityFilter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        // model_entity_name_copy, which group_set_build uses too, puts its text into the neutral
        // store, so the store must be ready before any set-up.
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        model = &service.model("m.mdl");
        service.make_current(model->handle);
    }
    void TearDown() override {
        // Several tests end with the sets still built. After a test that has released them itself,
        // this call finds an empty state.
        filter_release();
        EXPECT_EQ(neutral_store_teardown(), 0);
    }
    static void set(const char* name, const char* text) {
        param_item* item = param_item_find(param_root_table(), name);
        // A fatal assertion leaves only this helper, not the calling test, which goes on with the
        // parameter unchanged.
        ASSERT_NE(item, nullptr) << name;
        std::int32_t position = 0;
        ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
    }
    testmodel::Entity& group(const char* name) {
        testmodel::Entity& made = service.add(*model, 60);
        // This listing is what makes the enumeration in group_set_build meet the entity; the class
        // code 60 alone concerns the type index.
        made.listed_as = {MODEL_KIND_GROUP};
        made.name = name;
        return made;
    }

    testmodel::Service service;
    testmodel::Transcript transcript;
    testmodel::Model* model = nullptr;
};

TEST_F(EntityFilter, LayersAndTypesDecideByTheEntitysClass) {
    struct Case {
        const char* what;
        const char* layers;
        const char* curves;  // chosen curve types
        const char* surfaces;
        // The first pair is given to service.add, the second overrides the class and subclass the
        // model reports. They differ only in the compound face rows.
        std::int32_t class_code, subtype;
        std::int32_t model_class, model_subclass;
        std::int32_t layer;
        bool displayed;
        std::int32_t expected;
    };
    // The character with code 3 separates the choices. An octal escape takes up to three octal
    // digits, so a choice starting with 0 to 7 could not follow it directly.
    const char* all_curves = "point\3line\3arc\3conic\3spline\3polyline";
    const char* all_surfaces = "face\3solid\3mesh";
    // With only "point" chosen, (6, 9) has index 0 and passes, while (6, 2) has index 6 + 2 = 8,
    // whose bit is off. In the last row the model pair (70, 5) is looked up as (70, 0), the
    // unselected "solid", and fails although "face" is chosen.
    const Case cases[] = {
        {"layer in the set", "1-3", all_curves, all_surfaces, 3, 0, 3, 0, 2, true, 1},
        {"layer outside the set", "1-3", all_curves, all_surfaces, 3, 0, 3, 0, 5, true, 0},
        {"layer 0 is never tested", "1-3", all_curves, all_surfaces, 3, 0, 3, 0, 0, true, 1},
        {"a layer above the limit passes", "1-3", all_curves, all_surfaces, 3, 0, 3, 0, 300, true,
         1},
        {"a class without properties has no layer", "1-3", all_curves, all_surfaces, 3, 0, 3, 0, 5,
         false, 1},
        {"an unselected type", "*", "point\3arc", all_surfaces, 3, 0, 3, 0, 1, true, 0},
        {"a selected type", "*", "point\3arc", all_surfaces, 2, 0, 2, 0, 1, true, 1},
        {"a subtype above its largest has no bit", "*", "point", all_surfaces, 6, 9, 6, 9, 1, true,
         1},
        {"a subtype of an unselected class", "*", "point", all_surfaces, 6, 2, 6, 2, 1, true, 0},
        {"an unselected compound face", "*", all_curves, "solid\3mesh", 70, 2, 70, 2, 1, false, 0},
        {"a compound face is tested as its model class", "*", all_curves, all_surfaces, 70, 2, 2, 0,
         1, false, 1},
        {"a compound face of an unselected model class", "*", "line", all_surfaces, 70, 2, 2, 0, 1,
         false, 0},
        {"a compound face tested as subclass 0", "*", all_curves, "face\3mesh", 70, 2, 70, 5, 1,
         false, 0},
    };
    for (const Case& c : cases) {
        set(PARAM_LAYERS, c.layers);
        set(PARAM_TYPES_CURVES, c.curves);
        set(PARAM_TYPES_SURFACES, c.surfaces);
        testmodel::Entity& entity = service.add(*model, c.class_code, c.subtype);
        entity.model_class = c.model_class;
        entity.model_subclass = c.model_subclass;
        entity.layer = c.layer;
        // An empty list makes the entity's class one without properties, which switches off both
        // the layer test and the owner test.
        service.displayed_classes =
            c.displayed ? std::vector<std::int32_t>{c.class_code} : std::vector<std::int32_t>{};
        // The sets are computed once from the parameters, so set-up has to follow the set calls of
        // each row.
        filter_setup();
        EXPECT_EQ(entity_filter(entity.tag), c.expected) << c.what;
        filter_release();
    }
    // The sets are already released here; entity 0 is answered before any of them is read.
    EXPECT_EQ(entity_filter(0), 0);
}

TEST_F(EntityFilter, TypeIndexesFollowTheLargestSubtypes) {
    const std::int32_t* largest = max_subtype_table();
    EXPECT_EQ(type_index(0, 0), 0) << "the first type index is no bit";
    // Class 0 has a single subtype, so this is 0 + 1 = 1.
    EXPECT_EQ(type_index(1, 0), largest[0] + 1);
    // In numbers 36 + 40 + 1 = 77.
    EXPECT_EQ(type_index(26, 0), type_index(25, 0) + largest[25] + 1);
    EXPECT_EQ(type_index(60, 7), type_index(60, 0)) << "class 60 uses subtype 0";
    EXPECT_EQ(type_index(70, largest[70] + 1), 0);
    EXPECT_EQ(type_index(256, 0), 0);
    EXPECT_EQ(type_index(5, -1), 0);
    // The last pair has index 337, so the set needs 338 bits.
    EXPECT_EQ(type_offsets_build(), type_index(255, largest[255]) + 1);
}

TEST_F(EntityFilter, WithoutTheGroupKeyEveryGroupIsFilteredOut) {
    testmodel::Entity& alpha = group("alpha");
    filter_setup();
    EXPECT_EQ(entity_filter(alpha.tag), 1);
    filter_release();
    set(PARAM_CATEGORIES, FILTER_NAMES_KEY);
    // The changed category reaches the filter only through a new set-up; the sets built before
    // would still take the group.
    filter_setup();
    EXPECT_EQ(entity_filter(alpha.tag), 0);
}

TEST_F(EntityFilter, WantedGroupsSelectAndMissingOnesAreReportedOnce) {
    testmodel::Entity& alpha = group("alpha");
    testmodel::Entity& beta = group("Beta");
    set(PARAM_GROUP_NAMES, "ALPHA, gamma");
    // The wanted text splits at the comma and the blank; "ALPHA" matches the group "alpha" and is
    // emptied, so only "gamma" is left to report.
    filter_setup();
    EXPECT_EQ(entity_filter(alpha.tag), 1);
    EXPECT_EQ(entity_filter(beta.tag), 0);
    EXPECT_EQ(transcript.count(message_text(506, "gamma")), 1);
    EXPECT_EQ(transcript.count(message_text(506, "ALPHA")), 0) << "found without regard to case";
}

// An entity whose owner property is 1 belongs to its owning group: a rejected group or a range
// between the entity and its owner filters it out.
TEST_F(EntityFilter, OwnedEntitiesFollowTheirGroupAndRanges) {
    testmodel::Entity& alpha = group("alpha");
    testmodel::Entity& beta = group("beta");
    set(PARAM_GROUP_NAMES, "alpha");
    // The owner is looked at only for displayed classes. With class 3 missing here, every line
    // would pass whatever its owner.
    service.displayed_classes = {3};
    struct Case {
        const char* what;
        entity_tag owner;
        std::int32_t owner_property;
        bool ranged;
        bool range_to_owner;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"owned by a taken group", alpha.tag, 1, false, false, 1},
        {"owned by a rejected group", beta.tag, 1, false, false, 0},
        {"owned, but not by property", beta.tag, 0, false, false, 1},
        {"ranged against its owner", alpha.tag, 1, true, true, 0},
        {"ranged without a range to its owner", alpha.tag, 1, true, false, 1},
        {"ranged without an owner", 0, 1, true, false, 1},
    };
    // One set-up serves all rows: the lines added later are in no list, and both owning groups
    // exist already.
    filter_setup();
    for (const Case& c : cases) {
        testmodel::Entity& line = service.add(*model, 3);
        if (c.owner != 0) service.owner_set(line, c.owner);
        service.owner_property_set(line, c.owner_property);
        // The flag alone filters nothing out; it only lets the filter ask for a range between the
        // line and its owner.
        service.ranged_set(line, c.ranged);
        if (c.range_to_owner) range_marker_add(line.tag, 1, c.owner);
        EXPECT_EQ(entity_filter(line.tag), c.expected) << c.what;
    }
}

TEST_F(EntityFilter, SelectedNamesAndTheirGroups) {
    testmodel::Entity& first = service.add(*model, 62);
    testmodel::Entity& second = service.add(*model, 62);
    testmodel::Entity& unnamed = service.add(*model, 62);
    testmodel::Entity& sub_group = group("parts");
    // The group's own name is spelled in lower case, but it is found through the identifier table
    // below, whose key carries the suffix exactly as the filter builds it.
    testmodel::Entity& suffix_group = group("first_grp");
    model->names = {"first", "second"};
    model->name_ids = {{"first", first.tag},
                       {"second", second.tag},
                       {"parts", sub_group.tag},
                       {std::string("first") + FILTER_GROUP_SUFFIX, suffix_group.tag}};
    // Ties the group "parts" to the name "second", so the decision on "second" also falls on that
    // group.
    model->sub_names = {{"second", {"parts"}}};
    set(PARAM_NAME_SELECT, "FIRST missing");
    filter_setup();
    EXPECT_EQ(entity_filter(first.tag), 1);
    EXPECT_EQ(entity_filter(second.tag), 0);
    EXPECT_EQ(entity_filter(unnamed.tag), 1) << "not a named item of the model";
    // No group names are selected, so group_set_build had taken this group; rejecting "second"
    // afterwards cleared its bit.
    EXPECT_EQ(entity_filter(sub_group.tag), 0) << "the group of an unselected name";
    EXPECT_EQ(entity_filter(suffix_group.tag), 1) << "the group of a selected name";
    EXPECT_EQ(transcript.count(message_text(513, "missing")), 1);
    EXPECT_EQ(transcript.count(message_text(513, "FIRST")), 0);
    filter_release();

    set(PARAM_NAME_SELECT, "");
    set(PARAM_CATEGORIES, FILTER_GROUPS_KEY);
    // With no selection left, the missing category key alone rejects each name.
    filter_setup();
    EXPECT_EQ(entity_filter(first.tag), 0) << "without the names key every name is left out";
    // The groups key is present, so the group passes its own test first and loses its bit only
    // when name_set_build rejects "first".
    EXPECT_EQ(entity_filter(suffix_group.tag), 0) << "and so are the groups of the names";
}

TEST_F(EntityFilter, NamesAreCopiedWithoutTrailingBlanks) {
    testmodel::Entity& named = service.add(*model, 3);
    testmodel::Entity& blank = service.add(*model, 3);
    // Ten characters, of which the last three are cut; the blank inside the name stays. No
    // filter_setup is needed, as copying a name uses none of the sets.
    named.name = "frame 1   ";
    blank.name = "   ";
    const char* copy = nullptr;
    EXPECT_EQ(model_entity_name_copy(named.tag, &copy), 0);
    EXPECT_STREQ(copy, "frame 1");
    EXPECT_EQ(model_entity_name_copy(blank.tag, &copy), 1);
    // The pointer still held the first name before the call, so null shows that the output is
    // reset even when there is no name.
    EXPECT_EQ(copy, nullptr);
}

}  // namespace
