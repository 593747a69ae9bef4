// Consistency checks of collections (class-64 entities) on the entity database: members listed
// as the occurrence layer's insertion lists them, the member classes, facet sets and blocks,
// members that must be referred to, and the check as the object store runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/properties.h"
#include "kernel_if/curve_test_support.h"
#include "runtime/heap.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "occurrence/engine_inner.h"
#include "occurrence/compound_body_test_support.h"
#include "occurrence/occurrence_test_support.h"
#include "services/kernel/kernel.h"
#include "services/objstore/objstore.h"
#include "services/objstore/objstore_service.h"

namespace {

constexpr std::int32_t COLLECTION = 64;
constexpr std::int32_t LINE = 3;
constexpr std::int32_t FACET_BLOCK = 138;
constexpr std::int32_t REFERRED = 120;   // a class flagged as reached through references
constexpr std::int32_t UNREACHED = 107;  // flagged so, but need not be reached
constexpr std::int32_t NEVER = 55;
// A counted reference of kind 3, the kind the reference closure follows.
constexpr attribute_key CLOSURE_KEY = attribute_key_make_reference(945, 3, INVERSE_MODE_COUNTED);

// Each test gets a fresh model with one collection. Tests that need another subtype, or several
// collections, replace the collection field, which insert and check read when called.
class CollectionChecks : public occurrence_test::Model {
protected:
    void SetUp() override {
        Model::SetUp();
        // The bits 16 and 2048 repeat FLAG_MEMBER_CLASS and FLAG_REACHED_CLASS of
        // access/integrity.cpp, which are private to that file, so a change there must be made
        // here too. They are or-ed in to keep the bits already set.
        for (std::int32_t type : {LINE, FACET_BLOCK, REFERRED, UNREACHED})
            entity_type_flag_word_set(type, entity_type_flag_word(type) | 16);
        for (std::int32_t type : {REFERRED, UNREACHED})
            entity_type_flag_word_set(type, entity_type_flag_word(type) | 2048);
        collection = make(COLLECTION);
    }
    // A member listed in the collection's member list, as insertion lists it.
    void insert(entity_tag member) {
        const std::int32_t one = 1;
        const attribute_key inverse =
            attribute_key_inverse(occurrence_engine::MEMBER_GROUP_MEMBERS);
        attr_append_refs_wrap(&collection, &occurrence_engine::MEMBER_GROUP_MEMBERS, &inverse, &one,
                              &member);
    }
    // Only makes the reference; neither entity is put into the collection, so a test can refer to
    // an entity that is not a member.
    static void refer(entity_tag from, entity_tag to) {
        const std::int32_t one = 1;
        const attribute_key none = 0;
        attr_append_refs_wrap(&from, &CLOSURE_KEY, &none, &one, &to);
    }
    // Calls the check directly, without the store, and clears the report first so that the
    // findings are those of the latest run only.
    std::int32_t check() {
        report = {};
        return integrity_check_refs(handle_to_object(collection), &report);
    }

    entity_tag collection = 0;
    check_report report;
};

TEST_F(CollectionChecks, CollectionsGetARecordClassWithTheCheck) {
    // The class is taken from a real collection's record, not looked up by name, so this also
    // shows that class-64 entities are given the registered class.
    const persistent_object* record = handle_to_object(collection);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(class_check_of(record->class_id), &integrity_check_refs);
    EXPECT_TRUE(class_is_a(record->class_id, property_entity_class())) << "it keeps properties";
}

TEST_F(CollectionChecks, MemberClassesAndCounts) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> classes;  // members, in order
        std::int32_t expected;
        std::size_t findings;
    };
    // Each failing row trips exactly one rule: 1 block against 0 facet sets, a refused class, and
    // a flagged class without a referrer. Class 120 carries the member flag as well, so its one
    // finding comes from the reference half.
    const Case cases[] = {
        {"no members", {}, 0, 0},
        {"plain member classes", {LINE, LINE}, 0, 0},
        {"one facet block, no facet set", {FACET_BLOCK}, 3, 1},
        {"a class never a member", {LINE, NEVER}, 3, 1},
        {"a referred class nothing refers to", {REFERRED}, 3, 1},
        {"class 107 need not be referred to", {UNREACHED}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collection for each row, so that members of the row before don't count.
        collection = make(COLLECTION);
        for (std::int32_t class_code : c.classes) insert(make(class_code));
        EXPECT_EQ(check(), c.expected);
        EXPECT_EQ(report.findings.size(), c.findings);
    }
}

// In subtype 0 these two members would give two findings: class 55 is refused, and there is 1
// facet block against 0 facet sets.
TEST_F(CollectionChecks, OnlySubtypeZeroRestrictsTheMemberClasses) {
    collection = make(COLLECTION, 1);
    insert(make(NEVER));
    insert(make(FACET_BLOCK));
    EXPECT_EQ(check(), 0);
}

TEST_F(CollectionChecks, ReferencesMustStayInsideTheCollection) {
    const entity_tag a = make(LINE), b = make(LINE), shared = make(REFERRED);
    insert(a);
    insert(b);
    refer(a, shared);
    refer(b, shared);
    insert(shared);
    EXPECT_EQ(check(), 0) << "reached through two members, counted once";

    // Never inserted. It gives one finding, not two, although a line is no referred class either,
    // because the check leaves a non-member before testing its class.
    const entity_tag outside = make(LINE);
    refer(b, outside);
    EXPECT_EQ(check(), 3);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].find("not a member"), std::string::npos) << report.findings[0];
}

// Lines have the member flag but not the reached flag. Nothing refers to a, yet it is no finding,
// because only flagged classes have to be reached.
TEST_F(CollectionChecks, AReferredMemberMustBeOfAReferredClass) {
    const entity_tag a = make(LINE), b = make(LINE);
    refer(a, b);
    insert(a);
    insert(b);
    ASSERT_EQ(check(), 3) << "b is of no referred class";
    EXPECT_EQ(report.findings.size(), 1u);
}

TEST_F(CollectionChecks, AMemberListedTwiceIsAFinding) {
    const entity_tag a = make(LINE);
    insert(a);
    insert(a);
    EXPECT_EQ(check(), 3);
}

TEST_F(CollectionChecks, TheStoreRunsTheCheckOnCollections) {
    insert(make(FACET_BLOCK));
    check_report run;
    // Goes through the store, so it also depends on the check being registered for the
    // collection's record class. The text is searched for because the run covers the whole model
    // and other findings could stand beside this one.
    EXPECT_EQ(store_check_run(model.record, &run), 3);
    bool named = false;
    for (const std::string& finding : run.findings)
        named = named || finding.find("facet blocks") != std::string::npos;
    EXPECT_TRUE(named);
}

// The box of 2 x 3 x 4 as a compound group with a member per face and edge.
class KernelRelations : public occurrence_test::Model {
protected:
    void SetUp() override {
        // Replaces the whole flag word of class 70 instead of adding bits, and does so before the
        // base set-up builds the model.
        entity_type_flag_word_set(70, TYPE_FLAG_REFRESH_OWNER | TYPE_FLAG_PROPERTY_CLASS);
        Model::SetUp();
        occurrence_test::CompoundBody box =
            occurrence_test::compound_body_make(curve_test::stored_bodies()[0]);
        group = box.group;
        faces = box.faces;
        edges = box.edges;
    }
    std::int32_t check(entity_tag entity, std::int32_t mode) {
        report = {};
        return kernel_ref_check_pair({entity, mode, &report});
    }

    entity_tag group = 0;
    std::vector<entity_tag> faces, edges;
    check_report report;
};

TEST_F(KernelRelations, AGroupAndItsMembersAgreeUntilOneDiffers) {
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(check(group, 0), 0) << (report.findings.empty() ? "" : report.findings[0]);
    EXPECT_EQ(check(faces[0], 2), 0);
    EXPECT_EQ(check(edges[0], 3), 0);
    // Mode 1 has no row in the mode table, so the check returns before it reads the entity.
    EXPECT_EQ(check(group, 1), 0) << "mode 1 looks at nothing";

    const std::int32_t code = 2;
    property_values values{};
    entity_get_property(&faces[0], &code, &values);
    // Shifting one value of one face makes exactly one compared property differ. The group reports
    // it through its face relation, the face reports it through its body, and faces[1] still
    // agrees with the group.
    values.second_value += 1;
    entity_set_property(&faces[0], &code, &values);
    EXPECT_EQ(check(group, 0), 2);
    EXPECT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(check(faces[0], 2), 2);
    EXPECT_EQ(check(faces[1], 2), 0);
}

TEST_F(KernelRelations, AnOpenRelatedEntityIsAFinding) {
    persistent_object* face = handle_to_object(faces[0]);
    // The same open face gives 3 when reached from the group, but 0 when it is the starting
    // entity, since kernel_ref_check_pair passes over open entities.
    entity_record_status_set(face, entity_record_status(face) | ENTITY_STATUS_HELD);
    EXPECT_EQ(check(group, 0), 3);
    EXPECT_EQ(check(faces[0], 2), 0) << "an open entity itself is not checked";
    EXPECT_STREQ(check_code_text(5004), "face");
    EXPECT_STREQ(check_code_text(17), "kernel object");
    EXPECT_STREQ(kernel_kind_text(1002), "topology");
}

// The compound entities of a sound box pass every check the store runs on them; a tag that names
// a deleted kernel object or one of the wrong kind is found. The checks are registered by the
// module's start-up, not by the test.
TEST_F(KernelRelations, CompoundChecksPassASoundBodyAndFindStaleOrWrongTags) {
    check_report all{};
    // The baseline has to run before the tags below are overwritten; the last run of this test
    // repeats it and expects 3.
    EXPECT_EQ(store_check_run(model.record, &all), 0)
        << (all.findings.empty() ? "" : all.findings[0]);
    EXPECT_TRUE(all.findings.empty());
    // A lower bound of 19, since the run may count other objects of the model too.
    EXPECT_GE(all.objects_checked, 1 + 6 + 12) << "the group, its faces and its edges";

    persistent_object* face = handle_to_object(faces[0]);
    std::int32_t edge_tag = 0;
    entity_first_data_word(&edges[0], &edge_tag);
    // The face now names a kernel object that exists but is an edge, which separates the
    // wrong-kind case from the deleted one below.
    entity_first_data_word_set(&faces[0], &edge_tag);
    report = {};
    EXPECT_EQ(class70_check_subtype2(face, &report), 3);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].find("edge"), std::string::npos) << report.findings[0];

    // The second stored body, not the one the box was made from, is deleted, so that only faces[0]
    // is left with a stale tag.
    const std::int32_t gone = curve_test::stored_bodies()[1];
    ASSERT_EQ(kernel_entities_delete(1, &gone), KERNEL_OK);
    entity_first_data_word_set(&faces[0], &gone);
    report = {};
    EXPECT_EQ(class70_check_subtype2(face, &report), 3) << "a stale tag is no sound member";
    EXPECT_EQ(class70_check_kernel_tag(face, &report), 3);
    // Both calls share the report, so a single finding means that the subtype check answers 3
    // without recording one of its own.
    EXPECT_EQ(report.findings.size(), 1u) << "the kernel-tag check names it";
    check_report again{};
    EXPECT_EQ(store_check_run(model.record, &again), 3);
}

// Groups and members must agree about the member lists; -1 is no finding only for a class member
// in a container handle.
TEST_F(KernelRelations, CompoundListsAndMissingKernelTagsAreFindings) {
    persistent_object* face = handle_to_object(faces[0]);
    persistent_object* group_record = handle_to_object(group);
    report = {};
    EXPECT_EQ(class70_check_member_list(group_record, face, false, &report), 0);
    EXPECT_EQ(class70_check_member_list(group_record, face, true, &report), 3)
        << "a closed member in the list of open ones";
    EXPECT_EQ(class70_check_member_list(handle_to_object(faces[1]), face, false, &report), 3)
        << "it names another group";
    // The first call adds nothing; the other two add one each.
    EXPECT_EQ(report.findings.size(), 2u);

    report = {};
    EXPECT_EQ(class70_check_member_of_subtype(face, &report, 3, 5002), 3);
    EXPECT_EQ(report.findings.size(), 1u) << "a face where an edge belongs";

    const entity_tag edge = edges[0];
    persistent_object* edge_record = handle_to_object(edge);
    // With -1 the two checks disagree: the kernel-tag check answers 3 and records the one finding,
    // while the subtype-3 check accepts the edge and adds none.
    const std::int32_t none_yet = -1;
    entity_first_data_word_set(&edge, &none_yet);
    report = {};
    EXPECT_EQ(class70_check_kernel_tag(edge_record, &report), 3);
    EXPECT_EQ(class70_check_subtype3(edge_record, &report), 0) << "none made yet";
    EXPECT_EQ(report.findings.size(), 1u);
}

}  // namespace
