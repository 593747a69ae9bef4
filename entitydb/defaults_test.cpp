// Defaults tables: the lenient and the exact lookups with the first entry tried alone, slots that
// cannot be set, setting every typed entry at once, linked entries, the fall-back on the second
// current container, migration to a new template set that keeps surviving values and takes a
// predecessor's, the general defaults of older models, copies and freeing. Beside them the
// per-type check handlers, the store's messages and the reference iterators.
#include "entitydb/defaults.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/app.h"
#include "entitydb/attr_values.h"
#include "entitydb/containers.h"
#include "entitydb/create.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/init.h"
#include "entitydb/refs.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "startup/startup.h"

using namespace entitydb_test;

namespace {

using Values = std::array<std::int32_t, 3>;

// The status and the three slot values of one lookup, kept together so that a test can check both
// what was answered and what was written.
struct Got {
    std::int32_t status;
    Values values;
};
// The values start at -9, a number no template here uses. A case that expects {-9, -9, -9}
// therefore shows that a failed lookup returned its status without writing to the outputs.
Got get(std::uint32_t id, std::uint8_t exact, std::int32_t type, std::int32_t kind,
        std::int32_t variant) {
    Got got = {0, {-9, -9, -9}};
    got.status = defaults_get_mode(id, exact, type, kind, variant, &got.values[0], &got.values[1],
                                   &got.values[2]);
    return got;
}

// A template without links or predecessors.
defaults_template plain(std::int16_t type, std::int16_t kind, std::uint8_t variant, Values values) {
    // The initializer is positional and gives kind before type, the reverse of this helper's
    // parameters. Both are 16-bit, so swapping them would still compile and register the entry
    // under the wrong key.
    return {0, values[0], values[1], values[2], kind, type, variant, 0, nullptr, 0, nullptr};
}

// Each test starts from a container without a table and registers its own templates. A later
// registration does not replace the first, so a test has to pass its whole template set in one
// call.
class Defaults : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        m = model("defaults_model");
    }
    // The container under test. The routines want it in different forms: filling and freeing take
    // its tag, lookups and settings its id, and the attribute and find routines its record.
    Model m;
};

// ---- Lookups ------------------------------------------------------------------------------------

TEST_F(Defaults, LenientLookupLetsAnEntryOfAnyKindMatchWhereTheExactOneFindsNothing) {
    // Registered out of order: the set is sorted before use.
    const defaults_template templates[] = {
        plain(3, -1, 0, {30, 31, 32}), plain(1, 0, 0, {10, 11, 12}), plain(1, 2, 0, {20, 21, 22})};
    ASSERT_EQ(defaults_templates_register(templates, 3), 3);
    defaults_table_fill(m.tag);
    struct Case {
        std::int32_t type, kind, variant;
        std::uint8_t exact;
        std::int32_t status;
        Values values;
    };
    // Sorted, the entries stand as (1, 0), (1, 2), (3, -1). In the lenient mode kind -1 works as a
    // wildcard of the stored entry, while type and variant must still be equal: (3, 7, 0) finds
    // the third entry, but (1, 5, 0) finds nothing.
    const Case cases[] = {
        {3, 7, 0, 0, 0, {30, 31, 32}},                  // entry of kind -1 takes any kind
        {3, 7, 0, 1, DEFAULTS_NO_ENTRY, {-9, -9, -9}},  // but not in the exact order
        {3, -1, 0, 1, 0, {30, 31, 32}},
        {1, 0, 0, 1, 0, {10, 11, 12}},  // entry 0, tried before the search
        {1, 2, 0, 0, 0, {20, 21, 22}},
        {1, 5, 0, 0, DEFAULTS_NO_ENTRY, {-9, -9, -9}},  // kind 0 and 2 take no other kind
        {1, 0, 1, 0, DEFAULTS_NO_ENTRY, {-9, -9, -9}},  // the variant still counts
        {2, 0, 0, 0, DEFAULTS_NO_ENTRY, {-9, -9, -9}},
        {4, -1, 0, 0, DEFAULTS_NO_ENTRY, {-9, -9, -9}},
    };
    for (const Case& c : cases) {
        const Got got = get(m.id, c.exact, c.type, c.kind, c.variant);
        EXPECT_EQ(got.status, c.status) << c.type << "/" << c.kind << "/" << c.variant;
        EXPECT_EQ(got.values, c.values) << c.type << "/" << c.kind << "/" << c.variant;
    }
    // The index starts at 7, so both results below must have been written by the call: the row on
    // a hit and -1 on a miss.
    std::int32_t index = 7;
    // Rows count from 0 in sorted order, so the entry registered first, of type 3, is found in row
    // 2. The list stores object ids, which is why the expected pointer goes through object_at.
    EXPECT_EQ(defaults_find(m.record, 0, 3, 7, 0, &index),
              object_at(attr_list_get(m.record, defaults_table_key(), 2)));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(defaults_find(m.record, 1, 3, 7, 0, &index), nullptr);
    EXPECT_EQ(index, -1);
}

// Here -1 has two meanings. As a given value it means "leave this slot", and as a stored value it
// marks a slot that cannot be set. DEFAULTS_UNSET and 0 are ordinary values that do get stored.
TEST_F(Defaults, SettingLeavesSlotsOfMinusOneAndReportsAValueGivenForOne) {
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3}),
                                           plain(5, 0, 0, {50, -1, 52})};
    defaults_templates_register(templates, 2);
    struct Case {
        Values given;
        std::int32_t status;
        Values stored;
    };
    // One entry, set case after case.
    const Case cases[] = {
        {{-1, -1, 60}, 0, {50, -1, 60}},                        // -1: the value stays
        {{70, 5, 71}, DEFAULTS_SLOT_UNSETTABLE, {70, -1, 71}},  // a and c are still stored
        {{-1, -1, -1}, 0, {70, -1, 71}},
        {{DEFAULTS_UNSET, -1, 0}, 0, {DEFAULTS_UNSET, -1, 0}},
    };
    // The order of the cases matters, since each starts from what the one before stored. The third
    // gives only -1 and so expects the 70 and 71 of the second, which were stored although that
    // call returned DEFAULTS_SLOT_UNSETTABLE.
    for (const Case& c : cases) {
        EXPECT_EQ(defaults_set_exact(m.id, 5, 0, 0, c.given[0], c.given[1], c.given[2]), c.status);
        EXPECT_EQ(get(m.id, 1, 5, 0, 0).values, c.stored);
    }
    // Setting a key without an entry reports it and adds none. The general entry (0, -1, 0) does
    // not stand in, because its kind matches any kind but its type does not match type 6.
    EXPECT_EQ(defaults_set(m.id, 6, 0, 0, 1, 1, 1), DEFAULTS_NO_ENTRY);
    const std::uint32_t id = m.id;
    const std::int32_t type = 5, kind = 0, variant = 0, a = 80, b = -1, c = 81;
    EXPECT_EQ(defaults_set_by_address(&id, &type, &kind, &variant, &a, &b, &c), 0);
    EXPECT_EQ(get(m.id, 0, 5, 0, 0).values, (Values{80, -1, 81}));
}

TEST_F(Defaults, SettingEveryTypedEntryLeavesTheGeneralEntryAndTheFixedSlots) {
    // One entry of each sort: the general one of type 0, one with a fixed slot c, and one whose
    // kind and variant are not 0.
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3}), plain(4, 0, 0, {40, 41, -1}),
                                           plain(9, 1, 2, {90, 91, 92})};
    defaults_templates_register(templates, 3);
    // The first setting fills the empty table from the templates.
    EXPECT_EQ(attr_array_count(m.record, defaults_table_key()), 0);
    // The kind and variant passed with DEFAULTS_ALL_TYPES do not narrow the choice: entry (9, 1,
    // 2) changes although 0 and 0 are given. The fixed slot c of type 4 is skipped without an
    // error, where setting a single entry would return DEFAULTS_SLOT_UNSETTABLE.
    EXPECT_EQ(defaults_set(m.id, DEFAULTS_ALL_TYPES, 0, 0, DEFAULTS_UNSET, DEFAULTS_UNSET,
                           DEFAULTS_UNSET),
              0);
    EXPECT_EQ(attr_array_count(m.record, defaults_table_key()), 3);
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{1, 2, 3}));
    EXPECT_EQ(get(m.id, 1, 4, 0, 0).values, (Values{DEFAULTS_UNSET, DEFAULTS_UNSET, -1}));
    EXPECT_EQ(get(m.id, 1, 9, 1, 2).values,
              (Values{DEFAULTS_UNSET, DEFAULTS_UNSET, DEFAULTS_UNSET}));
}

TEST_F(Defaults, LinkedEntriesTakeTheSameValuesButTheirOwnLinksAreNotFollowed) {
    // Setting entry 1 reaches entry 2 through this list. Entry 2 links on to entry 3, which must
    // keep its template values, so links go one step deep and a cycle cannot run on.
    const defaults_key to_b[] = {{2, 0, 0}, {1, 0, 0}};  // the second is the template's own key
    const defaults_key to_c[] = {{3, 0, 0}};
    defaults_template a = plain(1, 0, 0, {1, 1, 1});
    a.links = to_b;
    a.link_count = 2;
    defaults_template b = plain(2, 0, 0, {2, 2, 2});
    b.links = to_c;
    b.link_count = 1;
    const defaults_template templates[] = {a, b, plain(3, 0, 0, {3, 3, 3})};
    defaults_templates_register(templates, 3);
    // The -1 for slot b is applied to each entry separately: entry 1 keeps its own 1 and entry 2
    // its own 2, while both take 7 and 8. The value of b is not copied from one entry to the
    // other.
    EXPECT_EQ(defaults_set(m.id, 1, 0, 0, 7, -1, 8), 0);
    EXPECT_EQ(get(m.id, 1, 1, 0, 0).values, (Values{7, 1, 8}));
    EXPECT_EQ(get(m.id, 1, 2, 0, 0).values, (Values{7, 2, 8}));
    EXPECT_EQ(get(m.id, 1, 3, 0, 0).values, (Values{3, 3, 3}));
}

TEST_F(Defaults, ContainerWithoutTableAnswersFromTheSecondCurrentContainer) {
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3})};
    defaults_templates_register(templates, 1);
    const Model second = model("defaults_second");
    defaults_table_fill(second.tag);
    // Values unlike the template's 1, 2, 3 make it visible below that the answer came from the
    // second container and not from a table newly filled for the first.
    EXPECT_EQ(defaults_set(second.id, 0, -1, 0, 11, 12, 13), 0);
    request_current_second(second.id);
    // A lookup does not fill an empty table, unlike a setting. The first container still has none
    // afterwards, which is why the last check of this test can fail in both places.
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{11, 12, 13}));
    EXPECT_EQ(get(m.id, 1, 5, 0, 0).status, DEFAULTS_NO_ENTRY);
    // The second current container itself without a table is an error.
    defaults_table_free(second.tag);
    // With no table in either container the lookup raises an error instead of returning a status.
    // A missing key in an existing table gives DEFAULTS_NO_ENTRY, as above.
    EXPECT_EQ(raised([&] { get(m.id, 1, 0, -1, 0); }), GENERIC_ERROR_CODE);
}

// ---- Whole tables -------------------------------------------------------------------------------

// An entry as an older template set left it.
persistent_object* old_entry(const Model& in, defaults_key key, Values values) {
    // The entry class has to exist before an object of it can be created, and here no table
    // routine has run yet to see to that. The call is repeated for every entry made.
    defaults_classes_init();
    persistent_object* entry = object_create(defaults_entry_class());
    object_owner_set(entry, in.record);
    // The three value slots are consecutive words from DEFAULTS_WORD_A. The words are unsigned, so
    // a kind or value of -1 is stored as its 32-bit pattern and turns back into -1 when read as
    // signed.
    for (std::int32_t slot = 0; slot < 3; ++slot)
        object_word_set(entry, DEFAULTS_WORD_A + slot, static_cast<std::uint32_t>(values[slot]));
    object_word_set(entry, DEFAULTS_WORD_KIND, static_cast<std::uint32_t>(key.kind));
    object_word_set(entry, DEFAULTS_WORD_TYPE, static_cast<std::uint32_t>(key.type));
    object_word_set(entry, DEFAULTS_WORD_VARIANT, static_cast<std::uint32_t>(key.variant));
    return entry;
}

TEST_F(Defaults, MigrationKeepsSurvivingValuesAndTakesAPredecessorsForANewKey) {
    // The rows are in key order, as a sorted template set would have left them: types 0, 2, 3 and
    // 9. One entry to be dropped lies between two survivors and the other after the last template,
    // so both positions are covered.
    const std::vector<persistent_object*> old = {
        old_entry(m, {0, -1, 0}, {1, 2, 3}),  // survives
        old_entry(m, {2, 0, 0}, {7, 8, 9}),   // goes; the predecessor of (5, 0, 0)
        old_entry(m, {3, 0, 0}, {4, 5, 6}),   // survives
        old_entry(m, {9, 0, 0}, {0, 0, 0}),   // goes, after every template
    };
    attr_array_resize(m.record, defaults_table_key(), static_cast<std::int32_t>(old.size()));
    for (std::size_t at = 0; at < old.size(); ++at)
        attr_list_set(m.record, defaults_table_key(), static_cast<std::int32_t>(at),
                      object_id(old[at]));
    // Predecessors are tried in order and a missing one is passed over. Type 8 is absent, so the
    // new key (5, 0, 0) takes 7, 8, 9 from the entry of type 2 instead of its template's 50, 51,
    // 52.
    const defaults_key predecessors[] = {{8, 0, 0}, {2, 0, 0}};  // the first is not in the table
    defaults_template moved = plain(5, 0, 0, {50, 51, 52});
    moved.predecessors = predecessors;
    moved.predecessor_count = 2;
    // The templates of the surviving keys carry 100 and 300, so a table wrongly rebuilt from
    // templates would show at once. Type 4 has neither an old entry nor a predecessor and takes
    // its template values.
    const defaults_template templates[] = {plain(0, -1, 0, {100, 100, 100}),
                                           plain(3, 0, 0, {300, 300, 300}),
                                           plain(4, 0, 0, {40, 41, 42}), moved};
    defaults_templates_register(templates, 4);
    defaults_table_prepare(m.id);  // a table of its own: migrated
    ASSERT_EQ(attr_array_count(m.record, defaults_table_key()), 4);
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{1, 2, 3}));
    EXPECT_EQ(get(m.id, 1, 3, 0, 0).values, (Values{4, 5, 6}));
    EXPECT_EQ(get(m.id, 1, 4, 0, 0).values, (Values{40, 41, 42}));
    EXPECT_EQ(get(m.id, 1, 5, 0, 0).values, (Values{7, 8, 9}));
    EXPECT_EQ(get(m.id, 1, 2, 0, 0).status, DEFAULTS_NO_ENTRY);
    // Survivors are the same objects as before, not copies, so references to them stay valid. The
    // old row 2 moves up to row 1 because the entry of type 2 before it is gone.
    EXPECT_EQ(object_at(attr_list_get(m.record, defaults_table_key(), 0)), old[0]);
    EXPECT_EQ(object_at(attr_list_get(m.record, defaults_table_key(), 1)), old[2]);
    EXPECT_EQ(live_of(defaults_entry_class()), 4);  // the two without templates are deleted
}

TEST_F(Defaults, OlderModelsGiveTheirGeneralDefaultsFromTheirEntityOfType53) {
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3}),
                                           plain(7, 0, 0, {70, -1, 72})};
    defaults_templates_register(templates, 2);
    store_open_container_set(m.tag);
    // An entity of the same type but another subtype, without the rows. The search has to go by
    // subtype as well and find the holder made next.
    make(m, OLD_GENERAL_DEFAULTS_TYPE, 19);
    const entity_tag holder = make(m, OLD_GENERAL_DEFAULTS_TYPE, OLD_GENERAL_DEFAULTS_SUBTYPE);
    const attribute_key key = OLD_GENERAL_DEFAULTS_KEY;
    const std::int32_t rows[4] = {11, 22, 33, 44}, four = 4, first = 1;
    std::int32_t first_row = 0;
    attr_append_ints(&holder, &key, &four, rows, &first_row);
    // The application keeps its own copy of the four rows. It gets the same numbers here, so that
    // the clearing can be checked in both places.
    std::int32_t* copy = app_general_defaults_copy();
    for (std::int32_t at = 0; at < 4; ++at) copy[at] = rows[at];
    defaults_table_prepare(m.id);
    // The rows are not taken in order: slot a comes from row 4, b from row 2 and c from row 1, so
    // {11, 22, 33, 44} gives {44, 22, 11}. The three rows used are then overwritten with -1, and
    // row 3, which feeds no slot, keeps its 33.
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{44, 22, 11}));
    // Preparing a new table gives typed entries DEFAULTS_UNSET instead of the template's 70 and
    // 72. The fixed slot stays -1, since that mark has to survive for later settings.
    EXPECT_EQ(get(m.id, 1, 7, 0, 0).values, (Values{DEFAULTS_UNSET, -1, DEFAULTS_UNSET}));
    std::int32_t kept[4] = {};
    attr_get_int_rows(&holder, &key, &first, &four, kept);
    EXPECT_EQ((std::vector<std::int32_t>(kept, kept + 4)),
              (std::vector<std::int32_t>{-1, -1, 33, -1}));
    EXPECT_EQ((std::vector<std::int32_t>(copy, copy + 4)),
              (std::vector<std::int32_t>{-1, -1, 33, -1}));
}

TEST_F(Defaults, ModelsWithoutThatEntityTakeTheFirstTemplateAndAStubLeavesTheTableAlone) {
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3}),
                                           plain(7, 0, 0, {70, 71, 72})};
    defaults_templates_register(templates, 2);
    defaults_table_prepare(m.id);
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{1, 2, 3}));
    // This is where preparing differs from defaults_table_fill, which would have stored 70, 71,
    // 72. Only the general entry takes its template's values here.
    EXPECT_EQ(get(m.id, 1, 7, 0, 0).values,
              (Values{DEFAULTS_UNSET, DEFAULTS_UNSET, DEFAULTS_UNSET}));
    // A ring of type 53 that begins with an entity not loaded yet: nothing is made.
    const Model stubbed = model("defaults_stubbed");
    container_bucket_head_set(stubbed.record, OLD_GENERAL_DEFAULTS_TYPE,
                              stub_create(entity_record_class(), stubbed.id, 0));
    defaults_table_prepare(stubbed.id);
    EXPECT_EQ(attr_array_count(stubbed.record, defaults_table_key()), 0);
}

TEST_F(Defaults, CopiesReuseTheTargetsEntriesAndFreeingDeletesThem) {
    const defaults_template templates[] = {plain(0, -1, 0, {1, 2, 3}), plain(1, 0, 0, {4, 5, 6})};
    defaults_templates_register(templates, 2);
    const Model target = model("defaults_target");
    defaults_table_fill(m.tag);
    defaults_table_fill(target.tag);
    // Remembers the target's entry for key (1, 0, 0) before the copy. The same pointer afterwards
    // shows that the values were written into the existing object and that no new one took its
    // place.
    const persistent_object* reused =
        object_at(attr_list_get(target.record, defaults_table_key(), 1));
    EXPECT_EQ(defaults_set(m.id, 1, 0, 0, 40, 50, 60), 0);
    defaults_table_copy(m.id, target.id);
    EXPECT_EQ(object_at(attr_list_get(target.record, defaults_table_key(), 1)), reused);
    EXPECT_EQ(get(target.id, 1, 1, 0, 0).values, (Values{40, 50, 60}));
    // Two tables of two entries. A copy that made new entries without deleting the old ones would
    // give more.
    EXPECT_EQ(live_of(defaults_entry_class()), 4);
    // Into a container without a table the entries are made.
    const Model empty = model("defaults_empty");
    defaults_table_copy(m.id, empty.id);
    EXPECT_EQ(get(empty.id, 1, 0, -1, 0).values, (Values{1, 2, 3}));
    EXPECT_EQ(live_of(defaults_entry_class()), 6);
    defaults_table_free(m.tag);
    EXPECT_EQ(attr_array_count(m.record, defaults_table_key()), 0);
    // Freeing deletes the two entries of the source alone. The four of the other two containers
    // live on, so a copied table owns its entries and does not share them.
    EXPECT_EQ(live_of(defaults_entry_class()), 4);
}

TEST_F(Defaults, TemplatesAreRegisteredOnce) {
    const defaults_template first[] = {plain(0, -1, 0, {1, 2, 3}), plain(2, 0, 0, {4, 5, 6})};
    const defaults_template later[] = {plain(0, -1, 0, {9, 9, 9})};
    EXPECT_EQ(defaults_templates_register(first, 2), 2);
    // The result is the size of the set in force, not of the set passed: 2 and not 1. The later
    // values 9, 9, 9 must not appear in the table filled below.
    EXPECT_EQ(defaults_templates_register(later, 1), 2);
    defaults_table_fill(m.tag);
    EXPECT_EQ(get(m.id, 1, 0, -1, 0).values, (Values{1, 2, 3}));
    defaults_table_fill(m.tag);  // a table with entries is left as it is
    EXPECT_EQ(attr_array_count(m.record, defaults_table_key()), 2);
}

// ---- Registrations ------------------------------------------------------------------------------

struct HandlerLog {
    std::vector<std::pair<entity_tag, std::intptr_t>> calls;
};
// The handler is a plain function and cannot capture anything, so its calls are collected here.
// One test uses the log and compares its whole content.
HandlerLog handler_log;

// The user number serves both as the handler's name in the log and, by its last digit, as its
// answer: 12 answers 2, 23 answers 3 and 30 answers 0.
std::int32_t handler_answer(entity_tag tag, check_report*, void* user) {
    handler_log.calls.emplace_back(tag, reinterpret_cast<std::intptr_t>(user));
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(user) % 10);
}

TEST_F(Defaults, TypeHandlersRunNewestFirstForTheirSubtypesAndAnswerTheLastNonzero) {
    type_check_handler_add(12, 0, 4, handler_answer, reinterpret_cast<void*>(12));
    type_check_handler_add(12, 5, 9, handler_answer, reinterpret_cast<void*>(23));
    type_check_handler_add_all(12, handler_answer, reinterpret_cast<void*>(30));
    type_check_handler_add(13, 0, 9, handler_answer, reinterpret_cast<void*>(43));
    store_open_container_set(m.tag);
    const entity_tag low = make(m, 12, 3);
    const entity_tag high = make(m, 12, 7);
    check_report report;
    // Subtype 3 lies in 0 to 4, so handlers 30 and 12 run and answer 0 and 2. Subtype 7 lies in 5
    // to 9, so 30 and 23 run and answer 0 and 3. A 0 does not end the run, and handler 43 stays
    // out because it belongs to type 13.
    EXPECT_EQ(entity_type_handlers_run(handle_to_object(low), &report), 2);
    EXPECT_EQ(entity_type_handlers_run(handle_to_object(high), &report), 3);
    const std::vector<std::pair<entity_tag, std::intptr_t>> expected = {
        {low, 30}, {low, 12}, {high, 30}, {high, 23}};
    EXPECT_EQ(handler_log.calls, expected);
    for (std::int32_t type : {0, 256, -1})
        EXPECT_EQ(raised([&] { type_check_handler_add_all(type, handler_answer, nullptr); }),
                  GENERIC_ERROR_CODE)
            << type;
}

TEST_F(Defaults, StoreMessagesAreRegisteredWithTheirTexts) {
    EXPECT_STREQ(message_text_for_code(DEFAULTS_NO_ENTRY),
                 "The defaults table has no entry for the key.");
    EXPECT_EQ(message_range_first(630999), ENTITY_STORE_FACILITY);
}

TEST(DefaultsSmallRoutines, InverseOptionalFlagAndWidenedShorts) {
    EXPECT_EQ(inverse_optional_get(), 0);
    // Setting returns the previous value, not the new one. The last call puts the flag back to the
    // 0 it had at the start.
    EXPECT_EQ(inverse_optional_set(1), 0);
    EXPECT_EQ(inverse_optional_get(), 1);
    EXPECT_EQ(inverse_optional_set(0), 1);
    const std::uint16_t values[] = {0, 1, 32767, 32768, 65535};
    std::int32_t ints[5] = {};
    const std::int32_t n = 5;
    // The values from 32768 up are the ones that matter: widened as signed shorts, 32768 would
    // become -32768 and 65535 would become -1.
    ushorts_to_ints(ints, values, &n);
    EXPECT_EQ((std::vector<std::int32_t>(ints, ints + 5)),
              (std::vector<std::int32_t>{0, 1, 32767, 32768, 65535}));
}

// ---- Reference iteration ------------------------------------------------------------------------

constexpr attribute_key LINK = attribute_key_make_reference(40, 2, INVERSE_MODE_FORWARD);
// The same number and type as LINK with the opposite direction. Passed along with LINK when
// references are appended, it is the key under which each target records its way back.
constexpr attribute_key LINK_BACK = attribute_key_make_reference(40, 2, INVERSE_MODE_INVERSE);
constexpr attribute_key MARKED =
    KEY_MARK_BIT | attribute_key_make_reference(41, 0, INVERSE_MODE_COUNTED);
constexpr attribute_key NUMBERS = attribute_key_make_plain(42, 1, VALUE_TYPE_INT32);

// Everything one iterator step reports. The defaulted comparison covers all five fields, so an
// expected step must state each of them.
struct Step {
    attribute_key key;
    std::int32_t kind, mode, mark, count;
    bool operator==(const Step&) const = default;
};
Step step(entity_tag tag, std::uint32_t id) {
    Step s = {};
    entity_ref_attr_next(tag, id, &s.key, &s.kind, &s.mode, &s.mark, &s.count);
    return s;
}
// What a step reports once no reference attribute is left. A real step has a mark of 0 or 1, so
// the -1 tells the end apart, and as step() starts from zeros it must have been written by the
// call.
constexpr Step END = {0, 0, 0, -1, 0};

TEST_F(Defaults, IteratorWalksReferenceAttributesNewestFirstAndClosesAtTheEnd) {
    store_open_container_set(m.tag);
    const entity_tag e = make(m, 4), t1 = make(m, 4), t2 = make(m, 4);
    const std::int32_t one = 1, two = 2;
    const entity_tag pair[2] = {t1, t2};
    std::int32_t row = 0;
    attr_append_refs(&e, &LINK, &LINK_BACK, &two, pair, &row);
    // The count comes before the values, so this appends one row holding the number 2. It lies
    // between the two reference attributes, where the walk has to step over it.
    attr_append_ints(&e, &NUMBERS, &one, &two, &row);
    const attribute_key none = 0;
    attr_append_refs(&e, &MARKED, &none, &one, pair, &row);
    const std::uint32_t id = entity_ref_iter_open(e);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(entity_record_status(handle_to_object(e)) & ENTITY_STATUS_ITERATOR);
    // The reported key keeps its mark bit, and the mark is also given separately as 1. Kind is one
    // more than the second argument of the key: 0 gives 1 here, and 2 gives 3 for LINK. The count
    // is the number of rows.
    EXPECT_EQ(step(e, id), (Step{MARKED, 1, 3, 1, 1}));
    EXPECT_EQ(step(e, id), (Step{LINK, 3, 1, 0, 2}));  // the int attribute is passed over
    EXPECT_EQ(step(e, id), END);
    EXPECT_FALSE(entity_record_status(handle_to_object(e)) & ENTITY_STATUS_ITERATOR);
    EXPECT_EQ(raised([&] { step(e, id); }), GENERIC_ERROR_CODE);  // closed at the end
    // Each target holds the back reference: one inverse node, mode 2 counted from 1.
    const std::uint32_t back = entity_ref_iter_open(t1);
    // MARKED was appended later and also refers to t1, but without an inverse key. Had it left a
    // node on t1, that node would be newer and would come first.
    EXPECT_EQ(step(t1, back), (Step{LINK_BACK, 3, 2, 0, 1}));
    EXPECT_GT(back, id);
}

TEST_F(Defaults, EntityWithoutReferencesEndsAtOnce) {
    store_open_container_set(m.tag);
    const entity_tag e = make(m, 4);
    const std::int32_t one = 1, value = 5;
    std::int32_t row = 0;
    attr_append_ints(&e, &NUMBERS, &one, &value, &row);
    std::uint32_t id = 0;
    // The id is both returned and stored through the pointer. The macro takes its second argument
    // by reference, so it is read after the call has written it.
    EXPECT_EQ(entity_ref_iter_open_by_address(&e, &id), id);
    Step s = {};
    entity_ref_attr_next_by_address(&e, &id, &s.key, &s.kind, &s.mode, &s.mark, &s.count);
    EXPECT_EQ(s, END);
    EXPECT_FALSE(entity_record_status(handle_to_object(e)) & ENTITY_STATUS_ITERATOR);
}

TEST_F(Defaults, StatusBitStaysWhileAnotherIteratorOfTheEntityIsOpen) {
    store_open_container_set(m.tag);
    const entity_tag e = make(m, 4), other = make(m, 4);
    // The status bit belongs to the entity and not to one iterator. With two iterators open on one
    // entity and one on another, closing may clear the bit only with the last of the same entity.
    const std::uint32_t first = entity_ref_iter_open(e);
    const std::uint32_t second = entity_ref_iter_open(e);
    const std::uint32_t elsewhere = entity_ref_iter_open(other);
    ref_iter_close(e, first);
    EXPECT_TRUE(entity_record_status(handle_to_object(e)) & ENTITY_STATUS_ITERATOR);
    ref_iter_close(e, second);
    EXPECT_FALSE(entity_record_status(handle_to_object(e)) & ENTITY_STATUS_ITERATOR);
    EXPECT_TRUE(entity_record_status(handle_to_object(other)) & ENTITY_STATUS_ITERATOR);
    ref_iter_close(e, 999);  // no such iterator: nothing happens
    // Closed iterators are reused, and ids keep counting.
    const std::int32_t iterators = live_of(ref_iterator_class());
    const std::uint32_t again = entity_ref_iter_open(e);
    EXPECT_EQ(live_of(ref_iterator_class()), iterators);
    EXPECT_GT(again, elsewhere);
}

TEST_F(Defaults, IteratorSurvivesTheRemovalOfTheNodeItStandsOn) {
    store_open_container_set(m.tag);
    const entity_tag e = make(m, 4), t = make(m, 4);
    const attribute_key first_key = attribute_key_make_reference(43, 0, INVERSE_MODE_COUNTED);
    const attribute_key middle_key = attribute_key_make_reference(44, 0, INVERSE_MODE_COUNTED);
    const attribute_key last_key = attribute_key_make_reference(45, 0, INVERSE_MODE_COUNTED);
    const attribute_key none = 0;
    const std::int32_t one = 1;
    std::int32_t row = 0;
    // The walk goes newest first, so it meets these keys in the reverse order: last, middle,
    // first. Each attribute has a single row, and deleting row 1 removes the whole node.
    for (attribute_key key : {first_key, middle_key, last_key})
        attr_append_refs(&e, &key, &none, &one, &t, &row);
    const std::uint32_t id = entity_ref_iter_open(e);
    EXPECT_EQ(step(e, id).key, last_key);
    EXPECT_EQ(step(e, id).key, middle_key);
    // The node the iterator stands on goes away: the walk goes on after it.
    attr_delete_ref_row_keep(&e, &middle_key, &one);
    EXPECT_EQ(step(e, id).key, first_key);
    EXPECT_EQ(step(e, id), END);
}

TEST_F(Defaults, IteratorsOfAFreedEntityAreClosed) {
    store_open_container_set(m.tag);
    const entity_tag e = make(m, 4), other = make(m, 4);
    const std::uint32_t id = entity_ref_iter_open(e);
    const std::uint32_t kept = entity_ref_iter_open(other);
    // The entity itself is not freed here, so its tag stays valid and the error below comes from
    // the closed iterator alone. The iterator of the other entity must still work, and it ends at
    // once because that entity has no references.
    ref_iters_close_entity(handle_to_object(e));
    EXPECT_EQ(raised([&] { step(e, id); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(step(other, kept), END);
}

}  // namespace
