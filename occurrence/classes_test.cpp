// Occurrence classes: what each class test answers for an object of each class, targets of
// occurrences and of ordinary entities, owner chains, the sources of copy-tree objects and the
// instance fields read through handles.
#include <string>

#include "occurrence/occurrence_test_support.h"

namespace {

using occurrence_test::raised;

// Adds nothing to the shared Model base; the name only groups the tests below.
class OccurrenceClasses : public occurrence_test::Model {};

// Table-driven: one object of each class is put through all seven class tests, so a test that
// accepts a class too many or too few shows up as a single wrong column in a single row.
TEST_F(OccurrenceClasses, EachTestAnswersForExactlyItsClasses) {
    const entity_tag line = make(3);
    const entity_tag root = occurrences->instance(model.tag, line);
    struct Case {
        const char* what;
        entity_tag tag;
        // is_proxy, non-instance proxy, proxy a, proxy b, instance, copy instance, copy
        // occurrence
        std::uint8_t expected[7];
    };
    // Every row with an occurrence places the same line, so one expected target serves them all.
    // The root is made beforehand because the proxies need it as their owner.
    const Case cases[] = {
        {"ordinary entity", line, {0, 0, 0, 0, 0, 0, 0}},
        {"instance", root, {1, 0, 0, 0, 1, 0, 0}},
        {"copy instance",
         occurrences->instance(model.tag, line, instance_class_b()),
         {1, 0, 0, 0, 1, 1, 1}},
        {"light proxy", occurrences->proxy(root, line), {1, 1, 1, 0, 0, 0, 0}},
        {"light copy proxy",
         occurrences->proxy(root, line, light_copy_proxy_class()),
         {1, 1, 1, 0, 0, 0, 1}},
        {"full proxy", occurrences->proxy(root, line, full_proxy_class()), {1, 1, 0, 1, 0, 0, 0}},
        {"full copy proxy",
         occurrences->proxy(root, line, full_copy_proxy_class()),
         {1, 1, 0, 1, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        // The calls must stand in the column order of Case::expected, since the two arrays are
        // compared by index: for the full copy proxy {1, 1, 0, 1, 0, 0, 1}, index 3 is
        // is_proxy_b_handle and index 6 is is_copy_occurrence_handle.
        const std::uint8_t got[7] = {
            is_proxy_handle(k.tag),          is_non_instance_proxy_handle(k.tag),
            is_proxy_a_handle(k.tag),        is_proxy_b_handle(k.tag),
            is_instance_handle(k.tag),       is_copy_instance_handle(k.tag),
            is_copy_occurrence_handle(k.tag)};
        for (std::int32_t test = 0; test < 7; ++test)
            EXPECT_EQ(got[test], k.expected[test]) << k.what << ", test " << test;
        // The object and by-reference forms must agree with the handle forms, so they are held
        // against the same columns, 0 and 4.
        EXPECT_EQ(is_proxy_object(handle_to_object(k.tag)), k.expected[0]) << k.what;
        EXPECT_EQ(is_proxy_handle_ref(&k.tag), k.expected[0]) << k.what;
        EXPECT_EQ(is_instance_handle_ref(&k.tag), k.expected[4]) << k.what;
        // Every occurrence stands for the line; an ordinary entity has no target.
        EXPECT_EQ(proxy_target(k.tag), k.expected[0] ? line : 0) << k.what;
    }
    // Zero and null answer no instead of raising an error. occurrence_source returns 0 before it
    // looks up an object, and gives back the tag itself for anything that is not of a copy class.
    EXPECT_EQ(is_copy_occurrence_handle(0), 0);
    EXPECT_EQ(is_proxy_object(nullptr), 0);
    EXPECT_EQ(occurrence_source(0), 0u);
    EXPECT_EQ(occurrence_source(line), line);
}

// Builds the chain proxy, child, root. The walk ends at the root because its owner is no instance,
// so owner_handle gives 0 there.
TEST_F(OccurrenceClasses, OwnersChainFromProxyThroughNestedInstances) {
    const entity_tag definition = make(3), inner_definition = make(5), arc = make(5);
    const entity_tag root = occurrences->instance(model.tag, definition);
    const entity_tag child = occurrences->child_instance(root, inner_definition);
    const entity_tag proxy = occurrences->proxy(child, arc);
    const entity_tag other_root = occurrences->instance(model.tag, definition);

    EXPECT_EQ(owner_handle(proxy), child);
    EXPECT_EQ(owner_handle_ref(&proxy), child);
    EXPECT_EQ(instance_parent_handle(child), root);
    EXPECT_EQ(instance_parent_handle(root), 0u);
    EXPECT_EQ(owner_handle(arc), 0u);
    // The target of the last owner reached; without owner, the tag's own target.
    EXPECT_EQ(outermost_owner_target(proxy), definition);
    EXPECT_EQ(outermost_owner_target(child), definition);
    EXPECT_EQ(outermost_owner_target(root), definition);
    // The arc is its own last owner, and as an ordinary entity it has no target, although a proxy
    // stands for it.
    EXPECT_EQ(outermost_owner_target(arc), 0u);

    struct Within {
        entity_tag outer, tag;
        bool expected;
    };
    // The walk compares the tag itself first and then each owner: for {root, proxy} it visits
    // proxy, child and root and matches on the third. other_root places the same definition but is
    // not on that chain, so the walk runs out at 0. The arc is turned away by the proxy test
    // before any comparison.
    const Within within[] = {
        {proxy, proxy, true},       {child, proxy, true}, {root, proxy, true},
        {other_root, proxy, false}, {arc, arc, false},  // no occurrence, though equal
        {root, arc, false},
    };
    for (const Within& k : within)
        EXPECT_EQ(occurrence_is_within(k.outer, k.tag), k.expected) << k.outer << " " << k.tag;

    // Targets are compared, not handles: both roots place the same definition, while the child
    // places the inner one. A zero on either side is refused before any target is read.
    EXPECT_TRUE(same_instance_target(root, other_root));
    EXPECT_FALSE(same_instance_target(root, child));
    EXPECT_FALSE(same_instance_target(0, root));
    EXPECT_FALSE(same_instance_target(root, 0));
}

TEST_F(OccurrenceClasses, CopyTreeObjectsAnswerTheirSources) {
    const entity_tag definition = make(3), line = make(3);
    const entity_tag original = occurrences->instance(model.tag, definition);
    const entity_tag original_proxy = occurrences->proxy(original, line);
    const entity_tag copy = occurrences->instance(model.tag, definition, instance_class_b());
    const entity_tag copy_proxy = occurrences->proxy(copy, line, light_copy_proxy_class());
    const entity_tag full_copy_proxy = occurrences->proxy(copy, line, full_copy_proxy_class());
    // A copy instance names its source by an object reference and a copy proxy by a stored handle,
    // so one of each is linked. full_copy_proxy stays unlinked for the error case below.
    occurrences->source(copy, original);
    occurrences->source(copy_proxy, original_proxy);

    EXPECT_EQ(occurrence_source(copy), original);
    EXPECT_EQ(occurrence_source_ref(&copy_proxy), original_proxy);
    EXPECT_EQ(occurrence_source(original_proxy), original_proxy);
    EXPECT_EQ(occurrence_source_object(handle_to_object(copy)), handle_to_object(original));
    EXPECT_EQ(occurrence_source_object(handle_to_object(copy_proxy)),
              handle_to_object(original_proxy));
    // The nearest own-tree instance: a copy instance stands for its source.
    EXPECT_EQ(occurrence_source_instance(copy_proxy), original);
    // The original proxy takes one step to its owner, and the original instance answers at once
    // with itself. The copy proxy above goes through its owner, the copy, to that copy's source.
    EXPECT_EQ(occurrence_source_instance(original_proxy), original);
    EXPECT_EQ(occurrence_source_instance(original), original);

    // A copy without its source is an error; so is a tag inside no instance.
    const entity_tag orphan = occurrences->instance(model.tag, definition, instance_class_b());
    EXPECT_EQ(raised([&] { occurrence_source(orphan); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(raised([&] { occurrence_source_object(handle_to_object(full_copy_proxy)); }),
              GENERIC_ERROR_CODE);
    // The line is no instance and has no owner, so the walk stops after its first step and reports
    // the error.
    EXPECT_EQ(raised([&] { occurrence_source_instance(line); }), GENERIC_ERROR_CODE);
}

TEST_F(OccurrenceClasses, InstanceFieldsAreReadThroughTheHandle) {
    const entity_tag definition = make(3), placement_record = make(68);
    const entity_tag instance = occurrences->instance(model.tag, definition);
    persistent_object* record = handle_to_object(instance);
    object_word_set(record, INSTANCE_WORD_PLACEMENT_REFERENCE, placement_record);
    // The value is stored while the explicit flag is still clear, so the change from 0 to 17 below
    // can only come from the flag.
    entity_record_property_value_set(record, /*which=*/1, 17);

    EXPECT_EQ(path_key_of(instance), placement_record);
    EXPECT_EQ(path_key_of(definition), 0u);
    // The second property value counts only while the placement flags mark it explicit.
    EXPECT_EQ(instance_explicit_property(instance), 0);
    object_word_set(record, INSTANCE_WORD_PLACEMENT_FLAGS, INSTANCE_EXPLICIT_PROPERTY);
    EXPECT_EQ(instance_explicit_property_ref(&instance), 17);
    // The class is checked before the flags are read, so an ordinary entity raises the error code
    // instead of answering 0.
    EXPECT_EQ(raised([&] { instance_explicit_property(definition); }), OCCURRENCE_NO_OWNER);

    // The target counts as loaded when its handle leads to an object that is not a stub; the
    // checked form then returns that target.
    EXPECT_TRUE(instance_target_loaded(instance));
    EXPECT_EQ(instance_target_require_loaded(instance), definition);
    EXPECT_TRUE(is_valid_handle(instance));
    EXPECT_FALSE(is_container_definition_handle(instance));
}

}  // namespace
