// Conversion dispatch over an in-memory model: the instance table with its waiting references,
// the dispatch by class, the compound converters, group linking and the option flags.
#include "export/run/dispatch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cassert>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/params/defaults_file.h"
#include "export/convert/filter.h"
#include "export/neutral/neutral.h"
#include "export/params/param_names.h"
#include "export/params/params.h"
#include "export/run/process.h"
#include "testsupport/test_model_service.h"
#include "runtime/msgcode.h"
#include "testsupport/texts.h"
#include "services/kernel/kernel.h"

// The kernel's entry 93 as the conversion road calls it. The tests link the core as a shared
// library, so this definition stands in front of the library's for every caller: each call comes
// here, is made on the kernel itself (the library's definition, found past this one), and is kept
// with the kernel's answer.
struct KernelEntryCall {
    // Copied from the caller's argument when the call is kept.
    std::int32_t code;
    // Holds the kernel's answer, because the entry is written through its error pointer before the
    // pair is stored.
    std::int32_t error;
};
// The log lives as long as the test program and grows with each call to the entry, so a test that
// reads it clears it just before the conversion it watches.
static std::vector<KernelEntryCall> entry_093_calls;
void kernel_entry_093(const std::int32_t* code, std::int32_t* error) {
    using Entry = void (*)(const std::int32_t*, std::int32_t*);
    // Looked up once, on the first call. The string is the mangled form of this exact signature,
    // so a change to the entry's name or parameter types needs the string changed too, or the
    // lookup gives null.
    static const Entry library_entry =
        reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "_Z16kernel_entry_093PKiPi"));
    assert(library_entry != nullptr && "the core library defines the entry");
    library_entry(code, error);
    // Kept only after the library's entry has returned; before that, the error word would not yet
    // hold its answer.
    entry_093_calls.push_back({*code, *error});
}

namespace {

// Changes the parameter tree only. What was already prepared from the tree must be prepared again
// afterwards, as the tests do with filter_setup or conversion_options_reset. A failed ASSERT here
// leaves this helper and not the calling test, which goes on but is marked as failed.
void set_parameter(const char* name, const char* text) {
    param_item* item = param_item_find(param_root_table(), name);
    ASSERT_NE(item, nullptr) << name;
    std::int32_t position = 0;
    ASSERT_EQ(param_value_parse(text, item, &position), 0) << name << " = " << text;
}

class Dispatch : public ::testing::Test {
protected:
    // Runs before each test. The defaults are read first, since the option reset takes values from
    // the parameters and set_parameter needs the items to exist. The model is made current before
    // any conversion.
    void SetUp() override {
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        model = &service.model("m.mdl");
        service.make_current(model->handle);
        conversion_options_reset();
        instance_table_init();
        filter_setup();
    }
    // Undoes the set-up in reverse: the filter, then the instance table, then the neutral store.
    void TearDown() override {
        filter_release();
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
    }
    // Gives 0 when the class cannot be read; the failed expectation is noted and the test carries
    // on.
    static std::int32_t class_of(const neutral_entity* entity) {
        std::int32_t class_number = 0;
        EXPECT_EQ(entity_class(entity, &class_number), 0);
        return class_number;
    }
    // Elements are numbered from 1, and the call yields the address of the slot, hence the double
    // pointer. Null comes back both when there is no such element and when the slot is still
    // empty, which is how a waiting reference looks.
    static neutral_entity* reference_of(const neutral_entity* record) {
        neutral_entity** element = nullptr;
        if (neutral_attr_element(record, &nattr_members, 1, &element) != NEUTRAL_OK) return nullptr;
        return *element;
    }
    // Collects the links in stored order, so that a test can compare order and number in one step.
    // An element that cannot be read is left out, which makes the result shorter than the count.
    static std::vector<neutral_entity*> links_of(const neutral_entity* entity) {
        std::vector<neutral_entity*> links;
        std::int32_t count = 0;
        EXPECT_EQ(neutral_attr_count(entity, &nattr_whole_links, &count), 0);
        for (std::int32_t n = 1; n <= count; ++n) {
            neutral_entity** element = nullptr;
            if (neutral_attr_element(entity, &nattr_whole_links, n, &element) == NEUTRAL_OK)
                links.push_back(*element);
        }
        return links;
    }

    testmodel::Service service;
    testmodel::Transcript transcript;
    // Set anew in SetUp for each test; the service holds the model itself.
    testmodel::Model* model = nullptr;
};

TEST_F(Dispatch, AnEntityConvertedTwiceGivesOneNeutralEntityCountedOnce) {
    // Model class 3 becomes neutral class 30. The second call must be answered from the instance
    // table: the same pointer, the converter run once, and one entity of class 30 in list 1.
    testmodel::Entity& line = service.add(*model, 3);
    neutral_entity* first = nullptr;
    neutral_entity* second = nullptr;
    EXPECT_EQ(entity_convert(line.tag, 1, &first), 0);
    EXPECT_EQ(entity_convert(line.tag, 1, &second), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(class_of(first), 30);
    EXPECT_EQ(line.converted, 1);
    EXPECT_EQ(conversion_statistics_get().classes[3], 1);
    std::int32_t in_list = 0;
    EXPECT_EQ(neutral_list_count_class(1, 30, &in_list), 0);
    EXPECT_EQ(in_list, 1);
}

// A reference record made before its target waits in the target's entry and gets its reference
// when the target is converted; one made after its target gets it at once. Neither is counted.
TEST_F(Dispatch, ReferenceRecordsGetTheirTargetInEitherOrder) {
    // The targets live in a second model while the references are made in the current one, so a
    // reference has to be resolved across models.
    testmodel::Model& other = service.model("other.mdl");
    // Each round adds its own three entities, but the statistics run on over both rounds.
    for (const bool reference_first : {true, false}) {
        testmodel::Entity& target = service.add_hidden(other, 2);
        testmodel::Entity& early = service.add(*model, 2);
        testmodel::Entity& late = service.add(*model, 2);
        // Two references share one target, so the target's entry must be able to hold more than
        // one waiting record.
        for (testmodel::Entity* referring : {&early, &late}) {
            referring->reference = true;
            referring->target = target.tag;
        }
        neutral_entity* record = nullptr;
        neutral_entity* second_record = nullptr;
        neutral_entity* made = nullptr;
        if (reference_first) {
            ASSERT_EQ(entity_convert(early.tag, 1, &record), 0);
            ASSERT_EQ(entity_convert(late.tag, 1, &second_record), 0);
            // The record already exists at this point with an empty slot; converting the target
            // below fills it in place, without converting the reference again.
            EXPECT_EQ(reference_of(record), nullptr);
            ASSERT_EQ(entity_convert(target.tag, 1, &made), 0);
        } else {
            ASSERT_EQ(entity_convert(target.tag, 1, &made), 0);
            ASSERT_EQ(entity_convert(early.tag, 1, &record), 0);
            ASSERT_EQ(entity_convert(late.tag, 1, &second_record), 0);
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(class_of(record), 632);
        EXPECT_EQ(reference_of(record), made) << (reference_first ? "before" : "after");
        EXPECT_EQ(reference_of(second_record), made) << (reference_first ? "before" : "after");
        neutral_entity* again = nullptr;
        EXPECT_EQ(entity_convert(early.tag, 1, &again), 0);
        EXPECT_EQ(again, record);
    }
    // Over the two rounds four references and two targets of class 2 are converted; a count of 6
    // would mean that references were counted as well.
    EXPECT_EQ(conversion_statistics_get().classes[2], 2) << "only the two targets count";
}

TEST_F(Dispatch, ResultsByClass) {
    testmodel::Entity& target = service.add(*model, 3);
    testmodel::Entity& link = service.add(*model, 68);
    link.target = target.tag;
    testmodel::Entity& compound_one = service.add(*model, 70, 1);
    testmodel::Entity& nested = service.add(*model, 71);
    testmodel::Entity& unknown = service.add(*model, 99);
    testmodel::Entity& refused = service.add(*model, 5);
    refused.conversion = testmodel::Conversion::refuse;

    neutral_entity* out = nullptr;
    EXPECT_EQ(entity_convert(0, 1, &out), DISPATCH_NULL_ENTITY);
    // The link goes first, so it has to convert its target itself. The direct conversion after it
    // then finds the entity made, which is why class 3 is counted once and class 68 not at all.
    EXPECT_EQ(entity_convert(link.tag, 1, &out), 0);
    neutral_entity* target_made = nullptr;
    EXPECT_EQ(entity_convert(target.tag, 1, &target_made), 0);
    EXPECT_EQ(out, target_made) << "a link gives its target's entity";
    EXPECT_EQ(conversion_statistics_get().classes[68], 0);
    EXPECT_EQ(conversion_statistics_get().classes[3], 1);

    EXPECT_EQ(entity_convert(compound_one.tag, 1, &out), 0);
    // Success without an entity: the pointer still held the link's result before this call, so
    // null shows that the converter road wrote it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(entity_convert(unknown.tag, 1, &out), DISPATCH_NO_CONVERTER);
    // A refusal gives status 5 here, whereas a converter that raises gives 1.
    EXPECT_EQ(entity_convert(refused.tag, 1, &out), 5);
    EXPECT_EQ(out, nullptr);

    // Two lines of its own on the standard output, beside the catalogue's routed lines.
    const std::size_t routed_before = transcript.lines().size();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entity_convert(nested.tag, 1, &out), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, nullptr);
    std::int32_t lines = 0;
    for (const char c : printed) lines += c == '\n';
    // Routed lines reach the captured output as well, so they are taken off the total: with one
    // routed line, three printed lines leave the expected two.
    const auto routed = static_cast<std::int32_t>(transcript.lines().size() - routed_before);
    EXPECT_EQ(lines - routed, 2) << printed;
    EXPECT_NE(printed.find(std::to_string(nested.tag)), std::string::npos) << printed;
}

// After every compound entity, whatever its subtype, the road tells the kernel that the
// operation and the conversion are complete.
TEST_F(Dispatch, ACompoundEntityClosesItsOperationsOnTheKernel) {
    // Subtype 1 is converted in ResultsByClass; these are other subtypes.
    for (const std::int32_t subtype : {0, 2, 3}) {
        SCOPED_TRACE(subtype);
        testmodel::Entity& compound = service.add(*model, 70, subtype);
        // Drops the calls of the previous subtype, which would otherwise add to the expected two.
        entry_093_calls.clear();
        neutral_entity* out = nullptr;
        EXPECT_EQ(entity_convert(compound.tag, 1, &out), 0);
        ASSERT_EQ(entry_093_calls.size(), 2u);
        // The order matters as well as the number: the operation is closed before the conversion.
        EXPECT_EQ(entry_093_calls[0].code, KERNEL_CLOSE_OPERATION);
        EXPECT_EQ(entry_093_calls[1].code, KERNEL_CLOSE_CONVERSION);
        for (const KernelEntryCall& call : entry_093_calls) EXPECT_EQ(call.error, KERNEL_OK);
    }
    testmodel::Entity& line = service.add(*model, 3);
    // The last compound left its two calls in the log, so the check for an empty log needs a fresh
    // start.
    entry_093_calls.clear();
    neutral_entity* out = nullptr;
    EXPECT_EQ(entity_convert(line.tag, 1, &out), 0);
    EXPECT_TRUE(entry_093_calls.empty()) << "only compound entities";
}

// A converter that raises is reported with 522 naming the entity's class and subclass and the
// current model; the caller sees status 1 and nothing is recorded for the entity.
TEST_F(Dispatch, ARaisingConverterIsReportedWithItsClass) {
    testmodel::Entity& bad = service.add(*model, 5, 0);
    // Differs from the 0 given to add, so the expected message shows that the subclass reported is
    // this one.
    bad.model_subclass = 4;
    bad.conversion = testmodel::Conversion::raise;
    neutral_entity* out = nullptr;
    EXPECT_EQ(entity_convert(bad.tag, 1, &out), 1);
    // The raised code has no text of its own in the catalogue: the report's own text is shown.
    const std::string error = "test converter refuses entity " + std::to_string(bad.tag);
    EXPECT_EQ(
        transcript.count(testmodel::message_text(522, bad.tag, 5, 4, "m.mdl", error.c_str())), 1);
    EXPECT_EQ(entity_convert(bad.tag, 1, &out), 1) << "a failed entity is tried again";
    // The count covers failed attempts: two calls ran the converter twice, where a converted
    // entity would have been answered from the table.
    EXPECT_EQ(bad.converted, 2);
}

TEST_F(Dispatch, TheGroupConverterGathersTheMembersThatPassTheFilter) {
    testmodel::Entity& compound = service.add(*model, 70, 0);
    testmodel::Entity& first = service.add_hidden(*model, 2);
    testmodel::Entity& second = service.add_hidden(*model, 3);
    testmodel::Entity& filtered = service.add_hidden(*model, 3);
    // Outside the range 1-5 set below, so this member must be dropped although it stands in the
    // same list as an accepted one.
    filtered.layer = 9;
    // Leaves out class 2, yet the first member, of class 2, is still expected in the group.
    service.displayed_classes = {3};
    compound.members_first = {first.tag, filtered.tag};
    compound.members_second = {second.tag};
    // The fixture has already set the filter up from the defaults. It is released, the layers are
    // changed, and only then is it set up again, so that it works with the new range.
    filter_release();
    set_parameter(PARAM_LAYERS, "1-5");
    filter_setup();
    option_compound_as_group_set(0);

    neutral_entity* group = nullptr;
    ASSERT_EQ(entity_convert(compound.tag, 1, &group), 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(class_of(group), 150);
    std::int32_t members = 0;
    EXPECT_EQ(neutral_attr_count(group, &nattr_members, &members), 0);
    // One accepted member from the first list and one from the second; the filtered one would make
    // it three.
    ASSERT_EQ(members, 2);
    std::int32_t list = 0;
    EXPECT_EQ(neutral_entity_list_index(group, &list), 0);
    EXPECT_EQ(list, 1);
    for (std::int32_t n = 1; n <= 2; ++n) {
        neutral_entity** member = nullptr;
        ASSERT_EQ(neutral_attr_element(group, &nattr_members, n, &member), NEUTRAL_OK);
        std::int32_t mark = 0;
        EXPECT_EQ(neutral_entity_get_mark(*member, &mark), 0);
        EXPECT_EQ(mark, 1);
    }
    // The filter is applied before conversion, so a dropped member leaves no neutral entity
    // behind.
    EXPECT_EQ(filtered.converted, 0);
    EXPECT_EQ(service.lists_live(), 0) << "both member lists are freed";

    // The group option is still on, so this compound also gives an entity, only without members.
    testmodel::Entity& empty = service.add(*model, 70, 0);
    ASSERT_EQ(entity_convert(empty.tag, 1, &group), 0);
    EXPECT_EQ(neutral_entity_list_index(group, &list), 0);
    EXPECT_EQ(list, 0) << "a group without members stays in list 0";
}

TEST_F(Dispatch, ThePairConverterKeepsBothMemberPasses) {
    testmodel::Entity& compound = service.add(*model, 70, 0);
    const std::int32_t kernel_tag = 4711;
    // The word 4711 is attached to the compound so that it can be recognised in the pair record's
    // first_word.
    entity_first_data_word_set(&compound.tag, &kernel_tag);
    testmodel::Entity& first = service.add_hidden(*model, 2);
    testmodel::Entity& second = service.add_hidden(*model, 3);
    compound.members_first = {first.tag};
    compound.members_second = {second.tag};
    for (const bool second_pass : {false, true}) {
        // Gives each round a fresh table, so the second does not start from the entries of the
        // first.
        instance_table_init();
        // The 0 is the operation's code, which it hands back, and not an off value: the call turns
        // the second pass on.
        if (second_pass) in_second_member_pass_set(0);
        neutral_entity* pair = nullptr;
        // Called directly, so the test does not depend on which converter the dispatch picks for a
        // compound.
        ASSERT_EQ(compound_pair_convert(compound.tag, 1, &pair), 0);
        EXPECT_EQ(class_of(pair), 2532);
        neutral_pair_record* record = nullptr;
        ASSERT_EQ(neutral_attr_element(pair, &nattr_pair_record, 1, &record), NEUTRAL_OK);
        EXPECT_EQ(record->model_entity, compound.tag);
        EXPECT_EQ(record->first_word, 4711);
        EXPECT_EQ(record->first_count, 1);
        // The second list is gathered only when its pass was switched on: 0 in the first round, 1
        // in the second.
        EXPECT_EQ(record->second_count, second_pass ? 1 : 0);
        EXPECT_EQ(in_first_member_pass_get(), 0);
        // The converter leaves both pass flags off, so a caller who wants the second pass must
        // switch it on before each call.
        EXPECT_EQ(in_second_member_pass_get(), 0);
        neutral_group** group = nullptr;
        ASSERT_EQ(neutral_attr_element(pair, &nattr_pair_first, 1, &group), NEUTRAL_OK);
        std::int32_t count = 0;
        EXPECT_EQ(neutral_group_count(*group, &count), 0);
        EXPECT_EQ(count, 1);
    }
}

TEST_F(Dispatch, GroupMembersAreLinkedBothWays) {
    testmodel::Entity& group = service.add(*model, 60);
    group.listed_as = {MODEL_KIND_GROUP};
    testmodel::Entity& point = service.add(*model, 2);
    testmodel::Entity& line = service.add(*model, 3);
    // Listed in the group but never converted, so it has no neutral entity to link.
    testmodel::Entity& unconverted = service.add(*model, 2);
    group.group_members = {point.tag, line.tag, unconverted.tag};
    neutral_entity* group_made = nullptr;
    neutral_entity* point_made = nullptr;
    neutral_entity* line_made = nullptr;
    EXPECT_EQ(entity_convert(group.tag, 1, &group_made), 0);
    EXPECT_EQ(entity_convert(point.tag, 1, &point_made), 0);
    EXPECT_EQ(entity_convert(line.tag, 1, &line_made), 0);
    // Runs after the conversions, because it joins neutral entities that must already exist. The
    // group itself was converted before its members, which does not matter here.
    group_members_link();
    // The links follow the order of the group's member list, with the unconverted member passed
    // over.
    EXPECT_EQ(links_of(group_made), (std::vector<neutral_entity*>{point_made, line_made}));
    EXPECT_EQ(links_of(point_made), (std::vector<neutral_entity*>{group_made}));
    EXPECT_EQ(links_of(line_made), (std::vector<neutral_entity*>{group_made}));
}

TEST_F(Dispatch, CompoundMembersNeedConversionByTheirNamedItems) {
    struct Case {
        const char* what;
        std::int32_t total;  // the model's name item total
        std::vector<testmodel::NamedItem> items;
        std::int32_t expected;
    };
    // The rule by example: the names a@1, a@1, b@1 hold two different names. Against a total of 3
    // that is too few and gives 1; against 2 it is enough and gives 0. A flagged name with the
    // mark gives 1 at once, a flagged one without it is ignored, and a total of 0 gives 0.
    const Case cases[] = {
        {"no names in the model", 0, {{"a@1", 0}}, 0},
        {"no named items", 2, {}, 1},
        {"a flagged item", 1, {{"a@1", 1}, {"a@2", 0}}, 1},
        {"fewer new names than the total", 3, {{"a@1", 0}, {"a@1", 0}, {"b@1", 0}}, 1},
        {"as many new names as the total", 2, {{"a@1", 0}, {"a@1", 0}, {"b@1", 0}}, 0},
        {"names without the mark do not count", 1, {{"plain", 1}, {"a@1", 0}}, 0},
    };
    for (const Case& c : cases) {
        // The model is shared by the cases, so the names of the previous case must go first.
        model->names = {};
        model->name_counts = {};
        for (std::int32_t n = 0; n < c.total; ++n) {
            model->names.push_back(testsupport::numbered("n", n));
            // One item per name makes the model's total equal to the case's total.
            model->name_counts[model->names.back()] = 1;
        }
        // The total is worked out from the names just stored, so it must be taken again before the
        // compound is asked.
        model_name_count_total();
        testmodel::Entity& compound = service.add(*model, 70, 3);
        compound.named_items = c.items;
        EXPECT_EQ(compound_needs_conversion(compound.tag), c.expected) << c.what;
    }
}

TEST_F(Dispatch, OptionsStartAtTheirDefaultsAndTheParametersHold) {
    // These calls move the options away from their defaults, so that the reset has something to
    // restore; the 0 is again only a code.
    option_group_link_clear(0);
    conversion_option_g_clear(0);
    in_first_member_pass_clear(0);
    conversion_option_e_set(0);
    conversion_options_reset();
    EXPECT_EQ(option_group_link_get(), 1);
    EXPECT_EQ(conversion_option_g_get(), 1);
    EXPECT_EQ(in_first_member_pass_get(), 1);
    EXPECT_EQ(conversion_option_e_get(), 1) << "read as its negation";

    // A parameter that turns linking off must still hold at the start of the next input.
    set_parameter(PARAM_GROUP_LINK, "0");
    set_parameter(PARAM_OPTION_D, "1");
    conversion_options_reset();
    // The reset must let the parameter win over the default: linking, which came back as 1 above,
    // is now 0.
    EXPECT_EQ(option_group_link_get(), 0);
    EXPECT_EQ(conversion_option_d_get(), 1);

    // The table has no count; an entry with a null name ends it.
    for (const param_op_entry* entry = conversion_option_operations(); entry->name != nullptr;
         ++entry)
        EXPECT_NE(entry->op.item, nullptr) << entry->name;
    const param_op_entry* first = conversion_option_operations();
    EXPECT_EQ(first->op.item(-28), -28) << "an operation gives its code back";
}

}  // namespace
