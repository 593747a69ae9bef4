// Class iteration, level walks and the level and visibility test on the entity database.
#include <gtest/gtest.h>

#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/properties.h"

namespace {

// Checks the class iterators, level walks, level counts and the level and visibility test against
// entities made in a model that the fixture obtains before each test. The helpers create an
// entity, store its level as a property, and collect what an iterator returns. The iterators share
// one convention: the cursor starts at 0, goes back in by address, and is 0 again at the end.
// Results are compared as vectors, so the order of the entities counts as well as which ones come
// back.
constexpr std::int32_t LINE = 3;
constexpr std::int32_t ARC = 5;
constexpr std::int32_t MARKER = 73;
constexpr std::int32_t CODE_SECOND = 1;  // the display level
constexpr std::int32_t CODE_BIT5 = 5;    // flag b
constexpr std::int32_t CODE_BIT2 = 8;    // the level-exempt flag
constexpr std::int32_t CODE_BIT6 = 9;    // hidden

using entitydb_test::raised;

class ClassWalks : public testing::Test {
protected:
    void SetUp() override {
        model = entitydb_test::model_current("walks");
        // The flag is ORed in, so bits already in a class's word survive. Class 241 is not in this
        // list; the one test that uses it sets its word itself.
        for (std::int32_t type : {LINE, ARC, MARKER, CLASS_COMPOUND.value})
            entity_type_flag_word_set(type, entity_type_flag_word(type) | TYPE_FLAG_PROPERTY_CLASS);
    }
    entity_tag make(std::int32_t type, std::int32_t level, std::int32_t subtype = 0) {
        const entity_tag tag = entitydb_test::make(model, type, subtype);
        set(tag, CODE_SECOND, level);
        return tag;
    }
    // Levels and flags alike travel in second_value; the other fields stay zero.
    static void set(entity_tag tag, std::int32_t code, std::int32_t value) {
        property_values values{};
        values.second_value = value;
        entity_set_property(&tag, &code, &values);
    }
    std::vector<entity_tag> iterate(std::int32_t type) {
        std::vector<entity_tag> seen;
        entity_tag cursor = 0;
        // The first call primes the cursor, and a class with nothing to return gives an empty
        // vector.
        for (class_iter_next(&model.id, &type, &cursor); cursor != 0;
             class_iter_next(&model.id, &type, &cursor))
            seen.push_back(cursor);
        return seen;
    }
    std::vector<entity_tag> walk(const std::int32_t* levels) {
        std::vector<entity_tag> seen;
        // One read record serves the whole walk, so it is declared outside the loop along with the
        // cursor.
        walk_properties read{};
        entity_tag cursor = 0;
        for (class_walk_levels_next(model.id, levels, &cursor, &read); cursor != 0;
             class_walk_levels_next(model.id, levels, &cursor, &read))
            seen.push_back(cursor);
        return seen;
    }

    entitydb_test::Model model;
};

TEST_F(ClassWalks, IteratorsReturnCompleteShownEntitiesOnly) {
    const entity_tag shown = make(LINE, 1);
    const entity_tag hidden = make(LINE, 1);
    set(hidden, CODE_BIT6, 1);
    const std::int32_t line = LINE;
    (void)entity_create_in_container(model.tag, LINE, 0, /*leave_open=*/1);
    const entity_tag arc = make(ARC, 1, 2);
    const entity_tag other_arc = make(ARC, 1, 0);
    EXPECT_EQ(iterate(LINE), std::vector<entity_tag>{shown});
    EXPECT_EQ(iterate(ARC), (std::vector<entity_tag>{arc, other_arc}));
    entity_tag cursor = 0;
    // Subtype 0 is matched as a real subtype and not as a wildcard: the arc of subtype 2 comes
    // first but is passed over.
    class_iter_next_subtype(model.id, ARC, 0, &cursor);
    EXPECT_EQ(cursor, other_arc);
    class_iter_next_subtype(model.id, ARC, 0, &cursor);
    EXPECT_EQ(cursor, 0u);

    set_current_container_raw(0);
    cursor = 0;
    // Without a current container the iterator raises an error; it does not report an empty class.
    EXPECT_EQ(raised([&] { class_iter_next_current_model(&line, &cursor); }), ACCESS_NO_CONTAINER);
}

TEST_F(ClassWalks, LevelWalksKeepToTheirLevels) {
    const entity_tag low = make(LINE, 1);
    const entity_tag none = make(LINE, 0);
    const entity_tag high = make(ARC, 257);
    const entity_tag top = make(ARC, 256);
    const entity_tag hidden = make(ARC, 2);
    set(hidden, CODE_BIT6, 1);
    // Levels 1 and 256 are the two ends of the default range, so 0 and 257 fall just outside. The
    // hidden arc at level 2 is in range and still stays out.
    EXPECT_EQ(walk(nullptr), (std::vector<entity_tag>{low, top})) << "levels 1 to 256 by class";
    // Ten 32-bit words hold 320 bits, which leaves room for level 257; eight words would end at
    // bit 255.
    std::int32_t levels[10] = {};
    for (std::int32_t level : {0, 257}) bit_set(levels, &level);
    EXPECT_EQ(walk(levels), (std::vector<entity_tag>{none, high}));
}

TEST_F(ClassWalks, LevelCountsLeaveOutMarkersAndCompoundMembers) {
    make(LINE, 3);
    make(LINE, 3);
    set(make(ARC, 3), CODE_BIT2, 1);
    make(ARC, 270);
    make(MARKER, 3);
    make(CLASS_COMPOUND.value, 3, 2);
    make(CLASS_COMPOUND.value, 3, 0);
    // Filling with -1 proves that the call writes the zeros: untouched entries would make the last
    // sum -4.
    std::vector<std::int32_t> a(LEVEL_COUNT_LEVELS, -1), b(LEVEL_COUNT_LEVELS, -1);
    class_level_counts(model.id, a.data(), b.data());
    // The index is the level minus one, so level 3 is counted in a[2] and level 270 in a[269]. The
    // marker and the compound of subtype 0 add nothing.
    EXPECT_EQ(a[2], 3) << "two lines and the group";
    EXPECT_EQ(b[2], 1) << "the exempt arc";
    EXPECT_EQ(a[269], 1);
    EXPECT_EQ(a[0] + a[1] + b[0] + b[269], 0);
}

TEST_F(ClassWalks, ClassSetWalksStopAtClass240) {
    const entity_tag line = make(LINE, 4);
    make(ARC, 4);
    // With the flag set, class 241 cannot be missing from the walk merely for lacking it.
    entity_type_flag_word_set(241, TYPE_FLAG_PROPERTY_CLASS);
    make(241, 4);
    std::int32_t classes[8] = {}, levels[10] = {};
    for (std::int32_t c : {LINE, 241}) bit_set(classes, &c);
    const std::int32_t level = 4;
    bit_set(levels, &level);
    entity_tag cursor = 0;
    std::int32_t class_code = 0;
    // The cursor and the class code together hold the position, so both must be kept unchanged
    // between calls.
    class_walk_levels({model.id, &cursor, &class_code, classes, levels});
    EXPECT_EQ(cursor, line);
    class_walk_levels({model.id, &cursor, &class_code, classes, levels});
    EXPECT_EQ(cursor, 0u) << "the arc's class is not in the set; class 241 lies past the end";
}

TEST_F(ClassWalks, LevelAndVisibilityTest) {
    const entity_tag view = entitydb_test::make(model, 60);
    std::int32_t levels[4] = {};
    const std::int32_t shown_level = 5;
    bit_set(levels, &shown_level);
    struct Case {
        const char* what;
        std::int32_t level;
        std::uint8_t exempt, flag_b;
        std::int32_t accept_all, mode;
        std::int32_t expected;
    };
    // Each row after the first changes one or two inputs. Accept-all gives 1 although level 5 is
    // in the set.
    const Case cases[] = {
        {"level in the set", 5, 0, 0, 0, 0, 0},
        {"level outside", 6, 0, 0, 0, 0, 1},
        {"exempt in mode 0", 5, 1, 0, 0, 0, 1},
        {"exempt in mode 1", 5, 1, 0, 0, 1, 0},
        {"accept-all", 5, 0, 0, 1, 0, 1},
        {"bound to views it does not list", 5, 0, 1, 0, 0, 1},
    };
    // The entity stays at level 5 throughout; the case with level 6 shows that the level passed in
    // the request decides.
    const entity_tag line = make(LINE, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(entity_level_visible_test(
                      {line, c.level, c.exempt, c.flag_b, view, c.accept_all, levels, c.mode}),
                  c.expected);
    }
    set(line, CODE_BIT5, 1);
    const std::int32_t one = 1;
    attr_append_refs_wrap(&line, &VIEW_LIST_KEY, &VIEW_MEMBERS_KEY, &one, &view);
    // This entry is given no level or flags, which is why flag b is stored on the entity
    // beforehand.
    EXPECT_EQ(entity_level_visible_test_a(line, levels, 0, view), 0)
        << "listed and without an owner: its own level decides";
}

}  // namespace
