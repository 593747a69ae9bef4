// The converters' support routines on the entity database: the members of a group and of its
// occurrences, with rows outside the list; the reference under an anchor entity; the ten-word
// record and the fixed answers.
#include "export/convert/converter_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "export/convert/converter_making.h"
#include "export/neutral/neutral_classes.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"
#include "startup/startup.h"
#include "testsupport/data_words.h"
#include "testsupport/occurrence_double.h"

namespace {

using namespace access_keys;

// A converter makes its entity of a neutral class: handing it a model class or a kernel kind, the
// mix-up that copies of the numbers under one name once made easy (class 2 against class 20, 3
// against 3001), does not compile.
template <typename Class>
concept makes_entities_of = requires(Class made, neutral_entity** out) {
    convert::converter_making(0, made, out);
    neutral_entity_create(made, out);
};
static_assert(makes_entities_of<neutral_class>);
static_assert(!makes_entities_of<model_class>);
static_assert(!makes_entities_of<kernel_kind>);
static_assert(neutral_of(CLASS_POINT) == NEUTRAL_POINT && NEUTRAL_POINT.value == 20);
static_assert(NEUTRAL_FRAME.value == 550 && NEUTRAL_SOLID.value == 700);

constexpr entity_tag UNTOUCHED = 4711;  // a member a refused row must leave alone

// A group of three members, an instance of it and a proxy of the group under the instance.
class ConverterSupport : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        working_sets_create();
        model = entitydb_test::model("converter support");
        set_current_container_raw(model.id);
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        group = make(60);
        for (entity_tag& member : members) member = make(5);
        members_append(group, members);
        instance = occurrences->instance(model.tag, group);
        proxy = occurrences->proxy(instance, group);
    }

    entity_tag make(std::int32_t type) { return entitydb_test::make(model, type); }
    static void members_append(entity_tag tag, const std::vector<entity_tag>& targets) {
        const attribute_key key = MEMBERS, inverse = attribute_key_inverse(MEMBERS);
        const auto n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &n, targets.data(), &first);
    }

    entitydb_test::Model model;
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag group = 0, instance = 0, proxy = 0;
    std::vector<entity_tag> members = std::vector<entity_tag>(3);
};

}  // namespace

TEST_F(ConverterSupport, MembersOfAGroupAndOfItsOccurrences) {
    struct Case {
        const char* what;
        entity_tag entity;
        std::int32_t row;
        std::int32_t answer;
        entity_tag member;
    };
    const Case cases[] = {
        {"first row", group, 1, 0, members[0]},
        {"last row", group, 3, 0, members[2]},
        {"row 0", group, 0, 1, UNTOUCHED},
        {"negative row", group, -1, 1, UNTOUCHED},
        {"past the last row", group, 4, 1, UNTOUCHED},
        {"a proxy counts its target's rows, but names no member", proxy, 2, 0, 0},
        {"a proxy past its target's rows", proxy, 4, 1, UNTOUCHED},
        {"an instance names no member either", instance, 1, 0, 0},
    };
    for (const Case& c : cases) {
        entity_tag member = UNTOUCHED;
        EXPECT_EQ(entity_member_at(&c.entity, c.row, &member), c.answer) << c.what;
        EXPECT_EQ(member, c.member) << c.what;
        member = UNTOUCHED;
        EXPECT_EQ(entity_member_at_by_address(&c.entity, &c.row, &member), c.answer) << c.what;
        EXPECT_EQ(member, c.member) << c.what;
    }
    for (const entity_tag entity : {group, proxy, instance}) {
        std::int32_t count = -1, alias_count = -1;
        EXPECT_EQ(entity_member_count(&entity, &count), 0);
        EXPECT_EQ(entity_member_count_alias(&entity, &alias_count), 0);
        EXPECT_EQ(count, 3) << entity;
        EXPECT_EQ(alias_count, 3) << entity;
    }
    // An entity without members refuses every row.
    const entity_tag lone = make(60);
    std::int32_t count = -1;
    entity_member_count(&lone, &count);
    EXPECT_EQ(count, 0);
    entity_tag member = UNTOUCHED;
    EXPECT_EQ(entity_member_at(&lone, 1, &member), 1);
    EXPECT_EQ(member, UNTOUCHED);
}

TEST_F(ConverterSupport, TheAnchorsFirstMemberNamesTheReference) {
    // The first member's owning group is the answer; the second member's is never read.
    const entity_tag owner = make(60), other_owner = make(60);
    entity_refs_append_same_container(&members[0], &owner);
    entity_refs_append_same_container(&members[1], &other_owner);
    entity_tag out = UNTOUCHED;
    EXPECT_EQ(anchor_first_ref(group, &out), 1);
    EXPECT_EQ(out, owner);

    // A first member without an owner gives 0 as the reference, still with answer 1.
    const entity_tag anchor = make(60);
    members_append(anchor, {members[2], members[0]});
    out = UNTOUCHED;
    EXPECT_EQ(anchor_first_ref(anchor, &out), 1);
    EXPECT_EQ(out, 0u);

    // No anchor, or an anchor without members: 0 and the reference untouched.
    const entity_tag empty = make(60);
    out = UNTOUCHED;
    EXPECT_EQ(anchor_first_ref(empty, &out), 0);
    EXPECT_EQ(anchor_first_ref(0, &out), 0);
    EXPECT_EQ(model_anchor_first_ref(&out), 0) << "no model names an anchor entity yet";
    EXPECT_EQ(out, UNTOUCHED);
}

TEST(ConverterSupportRecords, TenWordRecordKeepsItsSixthWord) {
    std::int32_t record[10] = {9, 9, 9, 9, 9, 6, 9, 9, 9, 9};
    EXPECT_EQ(word_record_init(record), 0);
    EXPECT_EQ(std::vector<std::int32_t>(record, record + 10),
              (std::vector<std::int32_t>{0, 0, 1, 1, 0, 6, 0, 0, 0, 0}));

    std::int32_t flag = -1;
    EXPECT_EQ(session_mode_not_1(&flag), &flag);
    EXPECT_EQ(flag, 1) << "the session starts in mode 0";
}

// The geometry query hands its outputs to the kernel interface's edge geometry: a circle edge.
TEST_F(ConverterSupport, GeometryQueryAnswersTheEdgesCurve) {
    const double centre[3] = {1, 2, 3}, normal[3] = {0, 0, 1}, radius = 2.0;
    std::int32_t circle = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, 0);
    testsupport::DataWords data;
    entity_tag edge = entitydb_test::make(model, 70, 3);
    data.words[edge] = circle;
    std::int32_t status = -1, kind = 0;
    double first[3], second[3], direction[3], first_length = 0, second_length = 0;
    EXPECT_EQ(entity_geometry_query(&edge, &kind, first, second, direction, &first_length,
                                    &second_length, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, KERNEL_CIRCLE);
    EXPECT_EQ(first_length, 2.0);
    EXPECT_EQ(first[1], 2.0);
}
