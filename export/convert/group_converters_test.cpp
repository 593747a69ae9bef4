// The converters of gathering entities over a model made by the model builder and opened through
// the model-data services, with groups, member sets, placed models, layer groups and compound
// references added to it in the session: what each makes and refers to, the marks it gives its
// members, the members it leaves out (itself, a gathering under way), the boxes of member sets, and
// the drawing-settings entity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/attr_values.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "export/convert/built_model_testing.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/converter_making.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "export/convert/filter.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_groups.h"
#include "testsupport/files.h"

namespace {

constexpr std::int32_t LIST = 1;
// The references by which groups and layer groups name their members.
const attribute_key GROUPED = attribute_key_table[KEY_SLOT_GROUPED];

constexpr const char* CURVES =
    "point  1 2  1 2 3\n"
    "point  1 2  4 5 6\n"
    "line   1 1  0 0 0  10 0 0\n";

using neutral_fixture::class_of;
using neutral_fixture::elements;
using neutral_fixture::list_of;
std::int32_t mark_of(const neutral_entity* entity) {
    std::int32_t mark = -1;
    EXPECT_EQ(neutral_entity_get_mark(entity, &mark), NEUTRAL_OK);
    return mark;
}

struct PlacedMember {
    const char* name;
    double x, y;
    std::int32_t code;
};

void set_parameter(const char* name, const char* text) {
    param_item* item = param_item_find(param_root_table(), name);
    ASSERT_NE(item, nullptr) << name;
    std::int32_t position = 0;
    ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
}

class GroupConverters : public BuiltModelConversion {
protected:
    GroupConverters() : BuiltModelConversion("groups.") {}
    void SetUp() override {
        open(CURVES, "groups.mdl");
        const auto model = static_cast<std::uint32_t>(model_current());
        points = model_data_test::entities_of_class(model, 2);
        line = model_data_test::entities_of_class(model, 3).at(0);
        ASSERT_EQ(points.size(), 2u);
    }

    static void refs(entity_tag entity, attribute_key key, const std::vector<entity_tag>& targets) {
        const attribute_key inverse = attribute_key_inverse(key);
        const auto n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&entity, &key, &inverse, &n, targets.data(), &first);
    }
    static void reals(entity_tag entity, attribute_key key, const std::vector<double>& values) {
        const std::int32_t rows =
            static_cast<std::int32_t>(values.size()) / attribute_key_double_width(key);
        std::int32_t first = 0;
        attr_append_doubles(&entity, &key, &rows, values.data(), &first);
    }
    static void name(entity_tag entity, const char* text) {
        const auto length = static_cast<std::int32_t>(std::strlen(text));
        entity_name_set_ref(&entity, text, &length);
    }
    // A placed model of that name with the placement values (0.25, 4) and byte 7, and members.
    static entity_tag placed_model(const char* text, const std::vector<PlacedMember>& members) {
        const entity_tag placed = make(62);
        name(placed, text);
        reals(placed, MODEL_KEY_PLACEMENT_VALUES, {0.25, 4.0});
        const std::int32_t one = 1, seven = 7;
        std::int32_t row = 0;
        attr_append_ints(&placed, &MODEL_KEY_PLACEMENT_BYTE, &one, &seven, &row);
        for (const PlacedMember& member : members) {
            const auto length = static_cast<std::int32_t>(std::strlen(member.name));
            attr_append_text(&placed, &MODEL_KEY_PLACED_NAMES, &length, member.name);
            reals(placed, MODEL_KEY_PLACED_VALUES, {member.x, member.y});
            attr_append_ints(&placed, &MODEL_KEY_PLACED_CODES, &one, &member.code, &row);
        }
        return placed;
    }
    // What a converter made when it succeeded and filed an entity of the class in the list; null
    // (the test failed) otherwise.
    template <typename Converter>
    static neutral_entity* filed(std::int32_t class_number, Converter convert) {
        neutral_entity* made = nullptr;
        EXPECT_EQ(convert(&made), 0);
        if (made == nullptr) return nullptr;
        EXPECT_EQ(class_of(made), class_number);
        EXPECT_EQ(list_of(made), LIST);
        return made;
    }
    static neutral_entity* converted(entity_tag entity) {
        neutral_entity* made = nullptr;
        EXPECT_EQ(entity_convert(entity, LIST, &made), 0);
        return made;
    }

    std::vector<entity_tag> points;
    entity_tag line = 0;
};

TEST_F(GroupConverters, AGroupRefersToItsMembersAndNeverToItself) {
    const entity_tag group = make(15);
    refs(group, GROUPED, {points[0], group, line, points[0]});
    neutral_entity* made =
        filed(150, [&](neutral_entity** out) { return convert_class15(group, LIST, out); });
    ASSERT_NE(made, nullptr);
    const auto members = elements<neutral_entity*>(made, nattr_members);
    ASSERT_EQ(members.size(), 3u);  // the point listed twice is one entity, reused
    neutral_entity* point = converted(points[0]);
    EXPECT_EQ(members[0], point);
    EXPECT_EQ(members[1], converted(line));
    EXPECT_EQ(members[2], point);
    for (const neutral_entity* member : members) EXPECT_EQ(mark_of(member), 1);
}

// Two groups that list each other: the conversion ends, the outer one holds the inner one and
// the inner one does not hold the outer one again.
TEST_F(GroupConverters, GroupsThatListEachOtherEnd) {
    const entity_tag outer = make(15), inner = make(15);
    refs(outer, GROUPED, {inner, points[0]});
    refs(inner, GROUPED, {outer, line});
    neutral_entity* made = converted(outer);
    ASSERT_NE(made, nullptr);
    const auto members = elements<neutral_entity*>(made, nattr_members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(class_of(members[0]), 150);
    const auto inner_members = elements<neutral_entity*>(members[0], nattr_members);
    ASSERT_EQ(inner_members.size(), 1u);
    EXPECT_EQ(class_of(inner_members[0]), 30);
}

// Each member keeps the box of its own member row, also when a row before it made nothing.
TEST_F(GroupConverters, AMemberSetKeepsEachMembersBoxAndWhetherItIsTheDrawing) {
    const entity_tag set = make(61);
    refs(set, access_keys::MEMBERS, {set, points[1], line});
    reals(set, MODEL_KEY_MEMBER_BOXES, {1, 2, 3, 4, 10, 20, 30, 40, 5, 6, 7, 8});
    neutral_entity* made =
        filed(610, [&](neutral_entity** out) { return convert_class61(set, LIST, out); });
    ASSERT_NE(made, nullptr);
    const auto owned = elements<neutral_member_offset>(made, nattr_owned_members);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0].member, converted(points[1]));
    EXPECT_EQ(owned[1].member, converted(line));
    const auto boxes = elements<neutral_extent_box>(made, nattr_extent_box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ((std::vector<double>{boxes[0].x1, boxes[0].x2, boxes[0].y1, boxes[0].y2}),
              (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ((std::vector<double>{boxes[1].x1, boxes[1].x2, boxes[1].y1, boxes[1].y2}),
              (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{0});
}

// A member set among the members of another converts while the outer one is collecting: each
// keeps its own members.
TEST_F(GroupConverters, NestedMemberSetsKeepTheirOwnMembers) {
    const entity_tag outer = make(61), inner = make(61);
    refs(outer, access_keys::MEMBERS, {points[0], inner});
    reals(outer, MODEL_KEY_MEMBER_BOXES, {0, 1, 0, 1, 0, 2, 0, 2});
    refs(inner, access_keys::MEMBERS, {line, points[1]});
    reals(inner, MODEL_KEY_MEMBER_BOXES, {0, 3, 0, 3, 0, 4, 0, 4});
    neutral_entity* made = converted(outer);
    ASSERT_NE(made, nullptr);
    const auto owned = elements<neutral_member_offset>(made, nattr_owned_members);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0].member, converted(points[0]));
    EXPECT_EQ(class_of(owned[1].member), 610);
    const auto inner_owned = elements<neutral_member_offset>(owned[1].member, nattr_owned_members);
    ASSERT_EQ(inner_owned.size(), 2u);
    EXPECT_EQ(inner_owned[0].member, converted(line));
    EXPECT_EQ(inner_owned[1].member, converted(points[1]));
}

TEST_F(GroupConverters, AMemberSetWithoutTheBoxOfAMemberIsNotFiled) {
    const entity_tag set = make(61);
    refs(set, access_keys::MEMBERS, {points[0], line});
    reals(set, MODEL_KEY_MEMBER_BOXES, {0, 1, 0, 1});  // the second row is missing
    neutral_entity* made = nullptr;
    EXPECT_EQ(convert_class61(set, LIST, &made), convert::READ_FAILED);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list_of(made), 0);
}

// Without the group option a layer group is a class-640 entity with its name (trailing blanks
// cut), placement and members of mark 2.
TEST_F(GroupConverters, ALayerGroupKeepsItsNamePlacementAndMembers) {
    const entity_tag group = make(64);
    name(group, "walls  ");
    reals(group, MODEL_KEY_GROUP_PLACEMENT, {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7});
    refs(group, GROUPED, {points[0], group, line});
    neutral_entity* made =
        filed(640, [&](neutral_entity** out) { return convert_class64(group, LIST, out); });
    ASSERT_NE(made, nullptr);
    const auto texts = elements<const char*>(made, nattr_text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0], "walls");
    const auto matrix = elements<neutral_matrix>(made, nattr_matrix);
    ASSERT_EQ(matrix.size(), 1u);
    EXPECT_EQ(matrix[0].values[1], 1.0);
    EXPECT_EQ(matrix[0].values[3], -1.0);
    const auto point = elements<neutral_point>(made, nattr_points);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].z, 7.0);
    const auto members = elements<neutral_entity*>(made, nattr_members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], converted(points[0]));
    EXPECT_EQ(members[1], converted(line));
    for (const neutral_entity* member : members) EXPECT_EQ(mark_of(member), 2);

    const entity_tag unplaced = make(64);
    refs(unplaced, GROUPED, {points[1]});
    EXPECT_EQ(convert_class64(unplaced, LIST, &made), convert::READ_FAILED);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list_of(made), 0) << "not filed";
}

TEST_F(GroupConverters, ACompoundReferenceSpansItsLinkedEntityWhole) {
    const entity_tag reference = make(70, 3);
    refs(reference, MODEL_KEY_COMPOUND_LINK, {line});
    neutral_entity* made = filed(
        703, [&](neutral_entity** out) { return convert_class70_sub3(reference, LIST, out); });
    ASSERT_NE(made, nullptr);
    const auto targets = elements<neutral_target_ref>(made, nattr_target_refs);
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_NE(targets[0].target, nullptr);
    EXPECT_EQ(class_of(targets[0].target), 30);
    EXPECT_EQ(mark_of(targets[0].target), 2);
    EXPECT_EQ(targets[0].start, 0.0);
    EXPECT_EQ(targets[0].end, 1.0);

    const entity_tag unlinked = make(70, 3);
    EXPECT_EQ(convert_class70_sub3(unlinked, LIST, &made), MODEL_GROUP_NO_DATA);
    EXPECT_EQ(made, nullptr);
}

// The drawing-settings entity copies the settings of its list's settings record.
TEST_F(GroupConverters, DrawingSettingsCopyTheSettingsOfTheList) {
    const entity_tag settings_entity = make(11);
    neutral_entity* made = nullptr;
    EXPECT_EQ(convert_class11(settings_entity, LIST, &made), NEUTRAL_NOT_FOUND) << "no record";
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list_of(made), 0);

    neutral_entity* record = nullptr;
    ASSERT_EQ(neutral_entity_create(3, &record), NEUTRAL_OK);
    ASSERT_EQ(neutral_entity_move(LIST, record), NEUTRAL_OK);
    EXPECT_EQ(convert_class11(settings_entity, LIST, &made), NEUTRAL_NO_ATTRIBUTE)
        << "a record without setting codes";
    EXPECT_EQ(list_of(made), 0);

    ASSERT_EQ(neutral_attr_resize(record, &nattr_setting_codes, 2), NEUTRAL_OK);
    ASSERT_EQ(neutral_attr_resize(record, &nattr_setting_reals, 1), NEUTRAL_OK);
    neutral_setting_code* code = nullptr;
    ASSERT_EQ(neutral_attr_element(record, &nattr_setting_codes, 2, &code), NEUTRAL_OK);
    *code = {5, 9};
    neutral_setting_real* real = nullptr;
    ASSERT_EQ(neutral_attr_element(record, &nattr_setting_reals, 1, &real), NEUTRAL_OK);
    real->value = 2.5;
    real->number = 1;
    ASSERT_EQ(convert_class11(settings_entity, LIST, &made), 0);
    EXPECT_EQ(class_of(made), 110);
    EXPECT_EQ(list_of(made), LIST);
    const auto codes = elements<neutral_setting_code>(made, nattr_setting_codes);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1].number, 5);
    EXPECT_EQ(codes[1].value, 9);
    const auto reals_copied = elements<neutral_setting_real>(made, nattr_setting_reals);
    ASSERT_EQ(reals_copied.size(), 1u);
    EXPECT_EQ(reals_copied[0].value, 2.5);
}

// A placed model: its placement values, its own object (found by its name and the suffix) as
// element 1 and each member found by name after it with its offsets and code, all of mark 2.
// The first placed model of a list is not drawn, the next one is.
TEST_F(GroupConverters, APlacedModelRefersToItsOwnObjectAndItsMembers) {
    name(line, "base_PM");
    name(points[1], "corner");
    const entity_tag placed = placed_model("base", {{"corner", 1.5, 2.5, 9}});
    neutral_entity* made =
        filed(620, [&](neutral_entity** out) { return convert_class62(placed, LIST, out); });
    ASSERT_NE(made, nullptr);
    const auto placement = elements<neutral_two_reals>(made, nattr_two_reals);
    ASSERT_EQ(placement.size(), 1u);
    EXPECT_EQ(placement[0].a, 0.25);
    EXPECT_EQ(placement[0].b, 4.0);
    EXPECT_EQ(elements<std::uint8_t>(made, nattr_byte), std::vector<std::uint8_t>{7});
    const auto texts = elements<const char*>(made, nattr_text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0], "base");
    const auto owned = elements<neutral_member_offset>(made, nattr_owned_members);
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0].member, converted(line));
    EXPECT_EQ(owned[1].member, converted(points[1]));
    EXPECT_EQ(owned[1].x, 1.5);
    EXPECT_EQ(owned[1].y, 2.5);
    EXPECT_EQ(owned[1].code, 9);
    for (const neutral_member_offset& member : owned) EXPECT_EQ(mark_of(member.member), 2);
    EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{0});

    name(points[0], "second_PM");
    ASSERT_EQ(convert_class62(placed_model("second", {}), LIST, &made), 0);
    EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{1});
}

TEST_F(GroupConverters, APlacedModelWhoseObjectsAreNotFoundIsNotFiled) {
    name(line, "base_PM");
    struct Case {
        const char* what;
        const char* name;
        std::vector<PlacedMember> members;
    } const cases[] = {
        {"no object of the placed model's name", "other", {}},
        {"no object of a member's name", "base", {{"nowhere", 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        neutral_entity* made = nullptr;
        EXPECT_EQ(convert_class62(placed_model(c.name, c.members), LIST, &made),
                  convert::READ_FAILED)
            << c.what;
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(list_of(made), 0) << c.what;
    }
}

// The visibility parameter's first word names the placed model that is not drawn, in any case.
TEST_F(GroupConverters, TheVisibilityParameterNamesThePlacedModelLeftOut) {
    name(line, "base_PM");
    for (const auto& [words, drawn] :
         std::vector<std::pair<const char*, std::int16_t>>{{"BASE other", 0}, {"other, base", 1}}) {
        set_parameter(PARAM_VISIBILITY, words);
        neutral_entity* made = nullptr;
        ASSERT_EQ(convert_class62(placed_model("base", {}), LIST, &made), 0) << words;
        EXPECT_EQ(elements<std::int16_t>(made, nattr_flag), std::vector<std::int16_t>{drawn})
            << words;
    }
}

// A set named like a hidden one makes nothing, but its members are converted; a name that only
// begins like a hidden one is an ordinary set.
TEST_F(GroupConverters, MemberSetsOfHiddenNamesMakeNothing) {
    struct Case {
        const char* name;
        entity_tag member;
        bool made;
    } const cases[] = {{"SCRATCH", points[0], false},
                       {"BACKGROUND   ", points[1], false},
                       {"SCRATCHPAD", line, true}};
    for (const Case& c : cases) {
        const entity_tag set = make(61);
        name(set, c.name);
        refs(set, access_keys::MEMBERS, {c.member});
        reals(set, MODEL_KEY_MEMBER_BOXES, {0, 1, 0, 1});
        neutral_entity* made = nullptr;
        EXPECT_EQ(convert_class61(set, LIST, &made), 0) << c.name;
        EXPECT_EQ(made != nullptr, c.made) << c.name;
        neutral_entity* member = nullptr;
        EXPECT_EQ(instance_lookup(c.member, &member), 0);
        EXPECT_NE(member, nullptr) << c.name << ": its members are converted";
    }
}

}  // namespace
