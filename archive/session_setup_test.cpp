// The pieces of a restore that work on single entities and session state: the reference check
// of the load callbacks (a word that an inline reference attribute holds, whose target's held
// state differs from the holder's, gives the holder a change node), the drawing-settings fix of
// older models, and the drawing module's scratch units.
#include <gtest/gtest.h>

#include <vector>

#include "access/accessors.h"
#include "app/nodes.h"
#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/kinds.h"
#include "runtime/paged.h"

namespace {

// Checks steps of a restore by building small entities in a fresh model and looking at what each
// step leaves behind. The fixture makes that model's container current before every test that uses
// it and empties the node table on both sides, so a change node found later comes from the test
// itself. The reference test writes a target's id into a holder's record, calls the store's
// callback directly and asks for a node; the settings test runs the fix once over the whole model
// and reads the attributes back. The scratch-unit test needs no model and sets up paged files by
// itself.
class RestoredEntities : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        model = entitydb_test::model("restored entities");
        set_current_container_raw(model.id);
        init_module_600000_once();
        node_table_reset();
    }
    void TearDown() override {
        node_table_reset();
        archive_testing::session_models_unload();
    }

    bool has_node(entity_tag tag) {
        std::uint8_t has = 0;
        entity_has_node(tag, &has);
        return has != 0;
    }

    entitydb_test::Model model;
};

// Entity types whose records keep one attribute in word 8, each with a key of its own.
constexpr std::int32_t FIRST_INLINE_TYPE = 210;
// The first word after the common entity record, whose own words are 0 to 7, so the attribute
// overlaps none of them; its byte offset is 4 * 8 = 32.
constexpr std::int32_t INLINE_WORD = ENTITY_RECORD_WORDS;
constexpr inline_attribute_piece WORD_8[] = {{0, 4 * INLINE_WORD, 4}, {0, 0, 0}};
// The order matters: entry k belongs to entity type 210 + k, and the test's cases pick a reference
// kind by that offset. Type 213, for example, gets the key of kind 0.
constexpr inline_attribute INLINE_KEYS[] = {
    {attribute_key_make_reference(902, 1, INVERSE_MODE_FORWARD), 1, 0, WORD_8, nullptr},
    {attribute_key_make_reference(903, 5, INVERSE_MODE_FORWARD), 1, 0, WORD_8, nullptr},
    {attribute_key_make_reference(904, 7, INVERSE_MODE_FORWARD), 1, 0, WORD_8, nullptr},
    {attribute_key_make_reference(905, 0, INVERSE_MODE_FORWARD), 1, 0, WORD_8, nullptr},
    {attribute_key_make_reference(906, 4, INVERSE_MODE_FORWARD), 1, 0, WORD_8, nullptr},
    {attribute_key_make_plain(907, 1, VALUE_TYPE_INT32), 1, 0, WORD_8, nullptr},
};
// Has to match the number of entries in INLINE_KEYS, which the registration loop indexes up to
// this bound.
constexpr std::int32_t INLINE_KINDS = 6;

void inline_kinds_register() {
    // Static, so that a second call finds the class already defined and returns, and so that the
    // address given to each registration stays valid after the function ends.
    static class_id record_class = CLASS_NONE;
    if (record_class != CLASS_NONE) return;
    record_class = class_define("restore test inline record", entity_record_class(), 1);
    for (std::int32_t k = 0; k < INLINE_KINDS; ++k)
        entity_kind_register(FIRST_INLINE_TYPE + k, -1, &record_class, &INLINE_KEYS[k]);
}

TEST_F(RestoredEntities, InlineReferenceOfAFollowedKindNotesAHolderWhoseStateDiffers) {
    inline_kinds_register();
    struct Case {
        std::int32_t type;
        std::int32_t word;
        bool differ;
        bool noted;
    };
    // Each row that expects no node departs from the first row in one respect: the held state, the
    // type or the word.
    const Case cases[] = {
        {FIRST_INLINE_TYPE + 0, INLINE_WORD, true, true},   // reference kind 1
        {FIRST_INLINE_TYPE + 1, INLINE_WORD, true, true},   // kind 5
        {FIRST_INLINE_TYPE + 2, INLINE_WORD, true, true},   // kind 7
        {FIRST_INLINE_TYPE + 0, INLINE_WORD, false, false},  // the same state
        {FIRST_INLINE_TYPE + 3, INLINE_WORD, true, false},  // kind 0: not followed
        {FIRST_INLINE_TYPE + 4, INLINE_WORD, true, false},  // kind 4: not followed
        {FIRST_INLINE_TYPE + 5, INLINE_WORD, true, false},  // an int, no reference
        {FIRST_INLINE_TYPE + 0, ENTITY_WORD_RING_NEXT, true, false},  // the record's own word
    };
    for (const Case& c : cases) {
        const entity_tag holder_tag = entitydb_test::make(model, c.type);
        const entity_tag target_tag = entitydb_test::make(model, 5);
        persistent_object* holder = entitydb_test::record_of(holder_tag);
        persistent_object* target = entitydb_test::record_of(target_tag);
        const std::uint16_t status = entity_record_status(holder);
        // The exclusive or flips the held bit alone, so the two states differ whichever one the
        // holder has; otherwise the target takes the holder's status unchanged.
        entity_record_status_set(target, c.differ ? status ^ ENTITY_STATUS_HELD : status);
        std::uint32_t* field = object_words(holder) + c.word;
        // The last case overwrites a word the record itself uses, so the old value must return
        // before the model is used again or unloaded.
        const std::uint32_t kept = *field;
        *field = object_id(target);
        // Comes after both entities are made, so neither their creation nor an earlier case can
        // account for a node found below.
        node_table_reset();
        // The result is 0 in every case, noted or not; only the node table tells them apart.
        EXPECT_EQ(store_reference_callback(holder, field, c.word, 0, 0, *field, 0), 0);
        EXPECT_EQ(has_node(holder_tag), c.noted) << "type " << c.type << " word " << c.word;
        *field = kept;
    }
}

TEST_F(RestoredEntities, OldDisplayChoiceBecomesADisplayPair) {
    constexpr attribute_key OLD_CHOICE = 73408;
    struct Case {
        std::int32_t level;
        std::int32_t choice;
        std::int32_t first, second;
    };
    // The level counts as well as the choice: choice 6 gives (4, 0) at level 2 but (6, 0) at level
    // 1.
    const Case cases[] = {
        {2, 6, 4, 0}, {3, 9, 4, 0}, {1, 6, 6, 0}, {1, 1, 4, 0}, {1, 5, 4, 2}, {4, 0, 4, 2},
    };
    // Filled in the order of the cases, so that fixed[k] is checked against cases[k].
    std::vector<entity_tag> fixed;
    for (const Case& c : cases) {
        const entity_tag tag = entitydb_test::make(model, 60);
        display_attrs_set({tag, 1, 1, c.level});
        entitydb_test::append_ints(tag, OLD_CHOICE, {c.choice});
        fixed.push_back(tag);
    }
    // An entity of another type is left alone, and one without the old attribute gets no pair.
    const entity_tag other = entitydb_test::make(model, 61);
    entitydb_test::append_ints(other, OLD_CHOICE, {6});
    const entity_tag plain = entitydb_test::make(model, 60);
    // The fix walks the entities of the current model's container.
    persistent_object* model_file = model_file_record_create(model.id);
    object_word_set(model_file, MODEL_FILE_ENTITY_CONTAINER, model.tag);
    drawing_settings_fix_all();
    const attribute_key pair_key = attribute_key_of_slot(KEY_SLOT_INT_PAIR);
    for (std::size_t k = 0; k < fixed.size(); ++k) {
        // Zeros cannot pass for a result, since every expected first value is 4 or 6.
        std::int32_t pair[2] = {};
        entity_int_pair_read({fixed[k], pair});
        EXPECT_EQ(pair[0], cases[k].first) << k;
        EXPECT_EQ(pair[1], cases[k].second) << k;
        EXPECT_EQ(attr_value_count(&fixed[k], &OLD_CHOICE), 0) << k;
    }
    // Type 61 keeps its value 6, the same choice that is converted and removed on type 60.
    EXPECT_EQ(attr_value_count(&other, &OLD_CHOICE), 1);
    EXPECT_EQ(attr_value_count(&plain, &pair_key), 0);
}

TEST(DrawingSession, UnitsOpenMakesTheModuleScratchUnitsAnew) {
    mem_messages_register();
    paged_files_init();
    const std::int32_t no_ints = 0, no_doubles = 0;
    std::int32_t unit = 0;
    paged_file_open(DRAWING_SCRATCH_UNITS[0], &no_ints, &no_doubles, &unit);
    // Leaves 7 in the first word of one unit before the session opens, so a unit merely reopened
    // would show 7 below instead of 0.
    const std::int32_t count = 3, words[3] = {7, 8, 9};
    paged_file_write_words(&unit, &count, words);
    session_units_open();
    for (const char* name : DRAWING_SCRATCH_UNITS) {
        EXPECT_EQ(paged_file_exists(name), 1) << name;
        std::int32_t opened = 0;
        paged_file_open_existing(name, &opened);
        // Starts at -1 so that a read which delivers nothing fails the check for 0.
        std::int32_t first = -1;
        const std::int32_t one = 1;
        paged_file_read_words(&opened, &one, &first);
        EXPECT_EQ(first, 0) << name << ": a unit made anew holds nothing of before";
    }
    // The loop would also pass if both names led to one unit; this rules that out.
    EXPECT_NE(paged_file_find(DRAWING_SCRATCH_UNITS[0]), paged_file_find(DRAWING_SCRATCH_UNITS[1]));
    // Done by hand because this test has no fixture to tear down, and later tests share the
    // process.
    paged_files_reset_all();
}

}  // namespace
