// The conversions of definitions written by older forms: each class by its own step through the
// node conversion, the release of the references of every form of the versioned definitions, and
// the clamp of a stored value between its least and highest value.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entitydb/attachments.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_wrappers.h"
#include "model/nodes/definition_forms.h"
#include "model/nodes/nodes.h"
#include "objdb/class_ops.h"
#include "objdb/containers.h"
#include "objdb/definition_upgrades.h"
#include "objdb/node_conversion.h"
#include "objdb/object_lists.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/objstore/objstore_service.h"
#include "services/shared/model_services.h"
#include "startup/startup.h"

namespace {

// Gives each test a started store with one current model, and helpers that hang a definition on a
// new node. The conversions take the node, not the definition, and reach the definition through
// the word NODE_DEFINITION, so a definition alone could not be tested.
class DefinitionUpgrades : public testing::Test {
public:
    void SetUp() override {
        model_data_start();
        // The grouped definitions' delete hook is bound at the end of the start-up, so this must
        // run before a test deletes a node and expects the definition's parts to go with it.
        startup_object_services();
        model = model_record_of_handle(model_record_create(1, nullptr));
        session_current_model_set(model);
    }
    // The node holds the definition by its object id, not by pointer; definition_of turns the id
    // back into an object.
    persistent_object* node_with(persistent_object* definition) {
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        return node;
    }
    persistent_object* node_of(class_id cls) { return node_with(object_create(cls)); }
    static persistent_object* value_object(double value) {
        // A static local, so the class is defined by the first call only; the clamp test comes
        // through here five times.
        static const class_id cls = class_define("upgrade_test_value", CLASS_NONE, 2);
        persistent_object* object = object_create(cls);
        object_double_set(object, ITEM_VALUE, value);
        return object;
    }
    persistent_object* model = nullptr;
};

// Reads the word anew at each call. A conversion may put another definition in it, so a pointer
// taken before the conversion can be the old, deleted one.
persistent_object* definition_of(const persistent_object* node) {
    return object_at(object_word(node, NODE_DEFINITION));
}

// The owners appended to a row-59 definition, in order.
std::vector<persistent_object*> owners_of(const persistent_object* definition) {
    std::vector<persistent_object*> owners;
    const persistent_object* list = object_at(object_word(definition, row_59_layout().owners));
    // A definition to which no owner was appended may have no list at all; that reads as an empty
    // vector, which the cases without owners expect.
    if (list == nullptr) return owners;
    for (const persistent_object* element = object_at(object_word(list, LIST_HEAD_FIRST));
         element != nullptr; element = object_at(object_word(element, LIST_ELEMENT_NEXT)))
        owners.push_back(object_at(object_word(element, LIST_ELEMENT_PAYLOAD)));
    return owners;
}

// Reads as many entries as the definition counts, so a comparison with an expected vector checks
// the length of the list as well as its entries.
std::vector<std::uint32_t> list_of(const persistent_object* definition, attr_key key) {
    std::vector<std::uint32_t> entries(attr_array_count(definition, key));
    for (std::size_t at = 0; at < entries.size(); ++at)
        entries[at] = attr_list_get(definition, key, static_cast<std::int32_t>(at));
    return entries;
}

// Two related item records owned by two objects, for the row-38 definitions.
persistent_object* related_owner_a = nullptr;
// The two owners stand outside the fixture because two_owned_items is handed over as a plain
// function and can capture nothing. The test must set both before it converts the row-38 node.
persistent_object* related_owner_b = nullptr;
// Stands in as a class operation of row 38, so the definition itself needs no content: its first
// argument is ignored and two new item records are made at each call. The array comes from
// mem_alloc, and there are no labels.
std::int32_t two_owned_items(persistent_object*, persistent_object*** objects, char*** labels,
                             std::int32_t* count) {
    *count = 2;
    *objects = static_cast<persistent_object**>(mem_alloc(2 * sizeof(persistent_object*)));
    *labels = nullptr;
    for (std::int32_t k = 0; k < 2; ++k) {
        (*objects)[k] = object_create(item_record_class());
        // The items get different owners so that a conversion which stopped after the first item
        // would leave related_owner_b unrelated and fail the check.
        object_owner_set((*objects)[k], k == 0 ? related_owner_a : related_owner_b);
    }
    return 0;
}

// A grouped list of two groups: values 7 and 9, with two and one elements of four words.
persistent_object* grouped_list_made() {
    persistent_object* old = object_create(definition_grouped_list_class());
    object_word_set(old, GROUPED_FIRST_WORD, 55);
    persistent_object* groups = value_block_create(owned_block_class, 2);
    object_word_set(old, GROUPED_LIST_GROUPS, object_id(groups));
    const std::uint32_t values[2] = {7, 9};
    // The sizes differ so that a conversion which took one group's element count for both would be
    // noticed.
    const std::int32_t sizes[2] = {2, 1};
    for (std::int32_t g = 0; g < 2; ++g) {
        persistent_object* group = object_create(definition_group_class());
        object_word_set(group, GROUP_VALUE, values[g]);
        persistent_object* elements = value_block_create(owned_block_class, sizes[g]);
        object_word_set(group, GROUP_ELEMENTS, object_id(elements));
        for (std::int32_t e = 0; e < sizes[g]; ++e) {
            persistent_object* element = object_create(definition_element_class());
            // Each word gets a number of its own, so a swapped group, element or word shows. Group
            // 0 holds 0 to 3 and 10 to 13, and group 1 holds 100 to 103; the last element's third
            // word is 100 * 1 + 10 * 0 + 2 = 102.
            for (std::int32_t w = 0; w < ELEMENT_WORDS; ++w)
                object_word_set(element, w, static_cast<std::uint32_t>(100 * g + 10 * e + w));
            value_block_elements(elements)[e] = object_id(element);
        }
        value_block_elements(groups)[g] = object_id(group);
    }
    return old;
}

// Runs a table of cases through node_definition_convert, the common entry, so that the choice of
// the step by class is tested along with the step. A new definition class needs a row here with a
// make and a check.
TEST_F(DefinitionUpgrades, EachDefinitionClassIsConvertedByItsOwnStep) {
    const row_59_words& w59 = row_59_layout();
    related_owner_a = object_create(item_record_class());
    related_owner_b = object_create(item_record_class());
    // Must be set before the row-38 case is converted, since the owners to be related come from
    // the items this operation returns.
    class_op_set_06(definition_class(38), two_owned_items);
    // A class derived from the row's class, not the row's class itself, so the case covers a
    // definition whose own class id differs from the one the row is known by.
    const class_id solid =
        class_define("upgrade_probe_solid", definition_class(DEFINITION_ROW_SOLID_FEATURE), 1);
    const class_id entity_list =
        class_define("upgrade_probe_list", definition_class(DEFINITION_ROW_ENTITY_LIST), 0);

    // Both make and check are plain function pointers, so the lambdas in the table may not
    // capture. The fixture reaches make as an argument, and the class ids and the layout reach the
    // lambdas through static locals.
    struct Case {
        const char* what;
        persistent_object* (*make)(DefinitionUpgrades&);
        void (*check)(persistent_object* node, persistent_object* before);
    };
    static class_id solid_class = CLASS_NONE, list_class = CLASS_NONE;
    // Assigned here and not in the initialiser, which runs only once: a repeated run of the test
    // in the same process would otherwise keep the ids of the first run.
    solid_class = solid;
    list_class = entity_list;
    static const row_59_words* layout = nullptr;
    layout = &w59;
    const Case cases[] = {
        {"row 6: both link states set, a state already set kept",
         [](DefinitionUpgrades& t) {
             persistent_object* node = t.node_of(definition_class(6));
             // Presets the low half of the word and leaves the high half 0, so one case shows both
             // rules: a state already set is kept, and a state still 0 is filled in.
             object_word_set(definition_of(node), row_06_link_states_word(), LINK_STATE_LISTED);
             return node;
         },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(definition_of(node), before);
             // The two states share one word, 16 bits each. The high half becomes LINK_STATE_NONE
             // because the new node has no link of that kind; the low half keeps the preset value.
             EXPECT_EQ(object_word(before, row_06_link_states_word()),
                       (std::uint32_t{LINK_STATE_NONE} << 16) | LINK_STATE_LISTED);
         }},
        {"solid feature: kept as it is",
         [](DefinitionUpgrades& t) { return t.node_of(solid_class); },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(definition_of(node), before);
             EXPECT_EQ(before->class_id, solid_class);
         }},
        {"entity list: kept as it is", [](DefinitionUpgrades& t) { return t.node_of(list_class); },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(definition_of(node), before);
         }},
        {"grouped list: replaced by a grouped definition of element arrays",
         [](DefinitionUpgrades& t) { return t.node_with(grouped_list_made()); },
         [](persistent_object* node, persistent_object* before) {
             // The conversion deletes the old list, so from here on its pointer serves only for
             // this validity question and must not be read through.
             EXPECT_EQ(object_is_valid(before), 0);
             const persistent_object* grouped = definition_of(node);
             // An ASSERT returns from this lambda only. It protects the reads below from a null or
             // short block, and the loop over the cases still goes on to the next one.
             ASSERT_NE(grouped, nullptr);
             EXPECT_EQ(grouped->class_id, definition_grouped_class());
             EXPECT_EQ(object_word(grouped, GROUPED_FIRST_WORD), 55U);
             const persistent_object* arrays = object_at(object_word(grouped, GROUPED_ARRAYS));
             ASSERT_EQ(value_block_count(arrays), 2);
             const std::uint32_t values[2] = {7, 9};
             const std::int32_t sizes[2] = {2, 1};
             for (std::int32_t g = 0; g < 2; ++g) {
                 const persistent_object* array = object_at(value_block_elements(arrays)[g]);
                 ASSERT_NE(array, nullptr);
                 EXPECT_EQ(array->class_id, definition_element_array_class());
                 EXPECT_EQ(object_word(array, ELEMENT_ARRAY_VALUE), values[g]);
                 // The old group carried neither this word nor the zero word below, so both have
                 // to be written by the conversion itself.
                 EXPECT_EQ(object_word(array, ELEMENT_ARRAY_DEFAULT_A),
                           ELEMENT_ARRAY_DEFAULT_A_VALUE);
                 EXPECT_EQ(object_word(array, ELEMENT_ARRAY_ZERO), 0U);
                 const persistent_object* elements =
                     object_at(object_word(array, ELEMENT_ARRAY_ELEMENTS));
                 ASSERT_EQ(value_block_count(elements), sizes[g]);
                 for (std::int32_t e = 0; e < sizes[g]; ++e) {
                     const persistent_object* element =
                         object_at(value_block_elements(elements)[e]);
                     // Elements are compared by content and not by identity, so the check holds
                     // whether the conversion moves the old elements or copies them.
                     for (std::int32_t w = 0; w < ELEMENT_WORDS; ++w)
                         EXPECT_EQ(object_word(element, w),
                                   static_cast<std::uint32_t>(100 * g + 10 * e + w));
                 }
             }
         }},
        {"row 38: the owners of its related items related to the node",
         [](DefinitionUpgrades& t) { return t.node_of(definition_class(38)); },
         [](persistent_object* node, persistent_object*) {
             // Attachments are kept by handle, not by the object id that the definition word uses,
             // so both sides are turned into handles first.
             const std::uint32_t handle = object_to_handle(node);
             EXPECT_NE(attachment_has(handle, object_to_handle(related_owner_a)), 0);
             EXPECT_NE(attachment_has(handle, object_to_handle(related_owner_b)), 0);
         }},
        {"status-checked: passes its check unchanged",
         [](DefinitionUpgrades& t) { return t.node_of(definition_status_checked_class()); },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(definition_of(node), before);
         }},
        {"row 59 of the form 140: brought to 190 and its references released",
         [](DefinitionUpgrades& t) {
             persistent_object* node = t.node_of(definition_class(59));
             persistent_object* definition = definition_of(node);
             object_word_set(definition, layout->version, 140);
             // This entity has no link, so the case covers detaching alone; the gathering of
             // owners is left to the release test below.
             const std::uint32_t entity = 4001;
             attr_list_set(definition, row_59_first_references_key(), 0, entity);
             attachment_add(object_to_handle(node), entity);
             return node;
         },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(object_word(before, layout->version), 190U);
             // Only the form 140 sets this mark: the test that upgrades a 180 expects it to stay
             // 0.
             EXPECT_EQ(object_word(before, layout->upgraded), 1U);
             EXPECT_EQ(attr_array_count(before, row_59_first_references_key()), 0);
             EXPECT_EQ(attachment_has(object_to_handle(node), 4001), 0);
         }},
        {"row 25: a stored value of 0 raised to its least",
         [](DefinitionUpgrades& t) {
             persistent_object* node = t.node_of(definition_class(25));
             // The bound is taken from the parameter's size without its sign: 400 * 0.01 gives 4
             // where the container's unit factor is 1. The stored value is left at 0, below that
             // bound, so it has to be raised.
             object_word_set(definition_of(node), ROW_25_PARAMETER_WORD,
                             object_id(value_object(-400.0)));
             return node;
         },
         [](persistent_object*, persistent_object* before) {
             EXPECT_GE(object_double(before, row_25_value_word()), 4.0);
         }},
        {"bounded count: 7 read as 4, the high half kept",
         [](DefinitionUpgrades& t) {
             persistent_object* node = t.node_of(definition_bounded_count_class());
             // The count is the low half of the word, here 7, and the high half holds 3. The
             // result 0x00030004 shows that only the low half is rewritten; replacing the whole
             // word would lose the 3.
             object_word_set(definition_of(node), BOUNDED_COUNT_WORD, 0x00030007u);
             return node;
         },
         [](persistent_object*, persistent_object* before) {
             EXPECT_EQ(object_word(before, BOUNDED_COUNT_WORD), 0x00030004u);
         }},
        {"bounded count: 4 stays",
         [](DefinitionUpgrades& t) {
             persistent_object* node = t.node_of(definition_bounded_count_class());
             // The limit itself: 4 is still a permitted count and must come back as it went in.
             object_word_set(definition_of(node), BOUNDED_COUNT_WORD, 4);
             return node;
         },
         [](persistent_object*, persistent_object* before) {
             EXPECT_EQ(object_word(before, BOUNDED_COUNT_WORD), 4U);
         }},
        {"row 58: kept as it is",
         [](DefinitionUpgrades& t) { return t.node_of(definition_class(58)); },
         [](persistent_object* node, persistent_object* before) {
             EXPECT_EQ(definition_of(node), before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = c.make(*this);
        // Taken before the conversion, because afterwards the node may name another definition;
        // the checks compare the two to tell a kept definition from a replaced one.
        persistent_object* before = definition_of(node);
        // The result is 1 also for the classes whose definition is left as it is, so it tells that
        // the step succeeded, not that something changed.
        EXPECT_EQ(node_definition_convert(node), 1);
        c.check(node, before);
    }
}

// Calls the release directly, without the version upgrade, so that each version word from 140 to
// 200 is read exactly as the case sets it. A case fails both when a reference is left behind and
// when one too many goes.
TEST_F(DefinitionUpgrades, EveryFormReleasesItsOwnReferences) {
    const row_59_words& w = row_59_layout();
    const attr_key first = row_59_first_references_key();
    const attr_key second = row_59_second_references_key();
    // Entities 1 to 5 with a link each, so that each has an owner to append.
    const kernel_tag entities[5] = {5001, 5002, 5003, 5004, 5005};
    // The version chooses the form. The kind matters within 150 and 160, and the mode within 160,
    // where 0 stands for references written in two lists and nothing is released.
    struct Case {
        const char* what;
        std::int32_t version, kind, mode;
        std::vector<std::uint32_t> first, second;
        std::uint32_t single;
        std::vector<std::uint32_t> first_after, second_after;
        std::vector<std::int32_t> owners;     // positions in entities
        std::vector<std::uint32_t> detached;  // entities the node no longer hangs on
    };
    // In the form 160 with mode 2 the first and third entries are released and the rest move up:
    // 5001 to 5004 become 5002, 5004, with the owners of 5001 and 5003 gathered. A single form
    // also keeps a fifth entry, so the short list 5001, 5002 becomes 5002, 0, 0. The form 170
    // empties its list either way, but with two entries it detaches both, and with three only
    // 5001; 5002 and 5003 stay attached.
    const Case cases[] = {
        {"140: both lists emptied, the first one's owner kept",
         140,
         0,
         0,
         {5001, 5002},
         {5003},
         0,
         {},
         {},
         {0},
         {5001, 5003}},
        {"180", 180, 0, 0, {5001}, {}, 0, {}, {}, {0}, {5001}},
        {"200 with empty lists", 200, 0, 0, {}, {}, 0, {}, {}, {}, {}},
        {"150 of single references: the single reference goes",
         150,
         1,
         0,
         {5002},
         {},
         5001,
         {5002},
         {},
         {0},
         {5001}},
        {"150 of other references: nothing", 150, 2, 0, {}, {}, 5001, {}, {}, {}, {}},
        {"160 paired: second and fourth kept",
         160,
         2,
         2,
         {5001, 5002, 5003, 5004},
         {},
         0,
         {5002, 5004},
         {},
         {0, 2},
         {5001, 5003}},
        {"160 single: second, fourth and fifth kept",
         160,
         1,
         2,
         {5001, 5002, 5003, 5004, 5005},
         {},
         0,
         {5002, 5004, 5005},
         {},
         {0, 2},
         {5001, 5003}},
        {"160 written in two lists: nothing",
         160,
         2,
         0,
         {5001, 5002},
         {},
         0,
         {5001, 5002},
         {},
         {},
         {}},
        {"160 of a short list: missing entries read as none",
         160,
         1,
         2,
         {5001, 5002},
         {},
         0,
         {5002, 0, 0},
         {},
         {0},
         {5001}},
        {"170 of two references", 170, 0, 0, {5001, 5002}, {}, 0, {}, {}, {0}, {5001, 5002}},
        {"170 of three: the third stays attached",
         170,
         0,
         0,
         {5001, 5002, 5003},
         {},
         0,
         {},
         {},
         {0},
         {5001}},
        {"190, the current form: nothing", 190, 0, 0, {5001}, {5002}, 0, {5001}, {5002}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = nullptr;
        node_create_in_model(model, &node);
        persistent_object* definition = object_create(definition_class(59));
        object_word_set(node, NODE_DEFINITION, object_id(definition));
        const std::uint32_t node_handle = object_to_handle(node);
        // All five entities are linked and attached in each case, also those the case's lists do
        // not name, so a release that reaches too far is caught.
        persistent_object* links[5];
        for (std::int32_t k = 0; k < 5; ++k) {
            one_ended_link_create(node, 900 + k, 0, &links[k]);
            // Ties the entity to its link. The release starts from an entity's tag and needs this
            // record to find the owner it appends, which is the link object itself.
            link_backlink_record(entities[k], links[k]);
            attachment_add(node_handle, static_cast<std::uint32_t>(entities[k]));
        }
        // The words are written after the links are made and before the release, which reads
        // version, kind and mode to decide what to let go.
        object_word_set(definition, w.version, static_cast<std::uint32_t>(c.version));
        object_word_set(definition, w.reference_kind, static_cast<std::uint32_t>(c.kind));
        object_word_set(definition, w.reference_mode, static_cast<std::uint32_t>(c.mode));
        object_word_set(definition, w.single_reference, c.single);
        for (std::size_t at = 0; at < c.first.size(); ++at)
            attr_list_set(definition, first, static_cast<std::int32_t>(at), c.first[at]);
        for (std::size_t at = 0; at < c.second.size(); ++at)
            attr_list_set(definition, second, static_cast<std::int32_t>(at), c.second[at]);

        // The node's attachments, the definition's lists and its owner list are changed by this
        // one call, and the checks below look at each in turn.
        definition_links_release(node);

        EXPECT_EQ(list_of(definition, first), c.first_after);
        EXPECT_EQ(list_of(definition, second), c.second_after);
        // Only this form clears the single reference. The other 150 case sets it to 5001 too, but
        // there the test asks just that 5001 stays attached and no owner is gathered.
        if (c.version == 150 && c.kind == 1) {
            EXPECT_EQ(object_word(definition, w.single_reference), 0U);
        }
        std::vector<persistent_object*> owners;
        for (const std::int32_t k : c.owners) owners.push_back(links[k]);
        // Compares pointers in order, so the owners must be appended in the order of the
        // references: for the form 160, the link of 5001 before that of 5003.
        EXPECT_EQ(owners_of(definition), owners);
        for (const kernel_tag entity : entities) {
            const bool detached = std::find(c.detached.begin(), c.detached.end(),
                                            static_cast<std::uint32_t>(entity)) != c.detached.end();
            // Asked for each of the five entities in both directions: one named in detached must
            // be gone, and one not named there must still be attached.
            EXPECT_EQ(attachment_has(node_handle, static_cast<std::uint32_t>(entity)) == 0,
                      detached)
                << entity;
        }
    }
}

TEST_F(DefinitionUpgrades, TheUpgradeReleasesByTheFormThatWroteTheDefinition) {
    // The form 180 gains its two items (none while the container refuses their texts) and is
    // released as a 180 before it reads 190: releasing by the new word would leave the node hung
    // on its old references.
    persistent_object* node = node_of(definition_class(59));
    persistent_object* definition = definition_of(node);
    const row_59_words& w = row_59_layout();
    object_word_set(definition, w.version, 180);
    // The reference and the attachment below belong together: the list says what the 180 form has
    // to release, and the attachment shows whether it was released.
    attr_list_set(definition, row_59_first_references_key(), 0, 6001);
    attachment_add(object_to_handle(node), 6001);
    definition_version_upgrade(node);
    EXPECT_EQ(object_word(definition, w.version), 190U);
    // Unlike a 140, a 180 reaches 190 without this mark.
    EXPECT_EQ(object_word(definition, w.upgraded), 0U);
    EXPECT_EQ(attr_array_count(definition, row_59_first_references_key()), 0);
    EXPECT_EQ(attachment_has(object_to_handle(node), 6001), 0);
}

TEST_F(DefinitionUpgrades, TheClampRaisesAndLowersTheStoredValue) {
    double resolution = 0.0;
    const double unused = 0.0;
    kernel_wrapper_181(1, &unused, &resolution);
    // The last case expects the resolution as its result, and a resolution of 0 would let that
    // case pass without any clamping.
    ASSERT_GT(resolution, 0.0);
    // Of a parameter of -500, in the current container's lengths.
    const double least = 500.0 * container_unit_factor(store_current_container()) * CLAMP_SCALE;
    // The lower bound is the greater of this value and the resolution. If the resolution were
    // greater, the expectations built on least would not hold.
    ASSERT_GT(least, resolution);
    struct Case {
        const char* what;
        double parameter, stored, expected;
    };
    // With a unit factor of 1, a stored 2.5 rises to 5, 15 and 5 stay, and 1000 falls to 500.
    // Parameters of -500 and 500 share the same bounds, as only the size counts. A parameter of 0
    // gives a least value of 0, so the resolution takes over.
    const Case cases[] = {
        {"below: raised", -500.0, least / 2, least},
        {"between: kept", -500.0, least * 3, least * 3},
        {"at the least: kept", 500.0, least, least},
        {"above: lowered", 500.0, least * CLAMP_UPPER_FACTOR * 2, least * CLAMP_UPPER_FACTOR},
        {"a zero parameter: the kernel's resolution", 0.0, 0.0, resolution},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        persistent_object* node = node_of(definition_class(25));
        persistent_object* definition = definition_of(node);
        // The word names an object that holds the parameter, not the number itself, so a value
        // object is made for each case.
        object_word_set(definition, ROW_25_PARAMETER_WORD, object_id(value_object(c.parameter)));
        object_double_set(definition, row_25_value_word(), c.stored);
        definition_value_clamp(node);
        EXPECT_DOUBLE_EQ(object_double(definition, row_25_value_word()), c.expected);
    }
}

TEST_F(DefinitionUpgrades, AGroupedDefinitionTakesItsArraysAndElementsWithIt) {
    persistent_object* node = node_with(grouped_list_made());
    definition_layout_convert(node);
    // Read after the conversion, since the node now names the new grouped definition and the old
    // list is gone.
    persistent_object* grouped = definition_of(node);
    const persistent_object* arrays = object_at(object_word(grouped, GROUPED_ARRAYS));
    // The parts are gathered while the definition still stands; once it is deleted there is no way
    // from the node to its arrays and elements.
    std::vector<persistent_object*> parts;
    for (std::int32_t g = 0; g < value_block_count(arrays); ++g) {
        persistent_object* array = object_at(value_block_elements(arrays)[g]);
        parts.push_back(array);
        const persistent_object* elements = object_at(object_word(array, ELEMENT_ARRAY_ELEMENTS));
        for (std::int32_t e = 0; e < value_block_count(elements); ++e)
            parts.push_back(object_at(value_block_elements(elements)[e]));
    }
    // Two arrays with two and one elements make 2 + 3 = 5 parts. Without this count, an empty list
    // would let the last loop pass without checking anything.
    ASSERT_EQ(parts.size(), 5U);
    // Only the node is deleted by hand. Its delete hook deletes the definition it names, and the
    // definition's own hook then deletes the arrays and their elements, so this one call tests
    // both hooks together.
    object_delete(node);
    EXPECT_EQ(object_is_valid(grouped), 0);
    for (const persistent_object* part : parts) EXPECT_EQ(object_is_valid(part), 0);
}

}  // namespace
