// The view slot table: what a clear leaves, the change flag and the common block's tolerance, the
// attribute blocks, the matrix read back, the search by binding, and the save and restore through
// two attributes of an entity of the entity database.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "entitydb/attr_values.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "startup/startup.h"
#include "testsupport/pools.h"
#include "testsupport/raised.h"

namespace {

using Doubles = std::vector<double>;

// The getter fills nine doubles, so the buffer is sized before the call. Slot 0 is accepted too
// and gives the working matrix, which the clear test reads back through this helper.
Doubles rotation_of(std::int32_t slot) {
    Doubles out(9);
    view_get_rotation(&slot, out.data());
    return out;
}

// Every field of the slot set to values that depend on the slot, so that a field restored into
// the wrong slot or from the wrong place shows.
void fill_slot(std::int32_t slot) {
    // Slot 2, for example, gets scale 4, factor 6, window {-2, 2, -4, 4} and a translation
    // starting at 2.1, so neighbouring slots cannot be mistaken for each other.
    const double s = slot;
    const double rotation[9] = {s, 2, 3, 4, 5, 6, 7, 8, 9};
    const double translation[3] = {s + 0.1, s + 0.2, s + 0.3};
    const double row4[3] = {0.01 * s, 0, 0};
    const double scale = 2 * s, factor = 3 * s, pa = 4 * s, pb = 5 * s;
    const double window[4] = {-s, s, -2 * s, 2 * s};
    const double triple[3] = {s, s, -s};
    const double block_a[6] = {1, 2, 3, 4, 5, s};
    const double block_b[6] = {s, 6, 5, 4, 3, 2};
    // These four are the same for each slot. Mode 3 still differs from the mode 2 that a clear
    // leaves, so a slot that was not restored shows in it.
    const std::int32_t mode = 3, word_a = 1, word_b = 2, full = 1;
    std::int32_t block[VIEW_ATTR_BLOCK_WORDS];
    // Word 2 of slot 3 becomes 302. Slot and word index stay readable from the value as long as
    // the block is shorter than 100 words.
    for (std::int32_t k = 0; k < VIEW_ATTR_BLOCK_WORDS; ++k) block[k] = slot * 100 + k;
    view_set_rotation(&slot, rotation);
    view_set_translation(&slot, translation);
    view_set_row4(&slot, row4);
    view_set_scale(&slot, &scale);
    view_set_factor(&slot, &factor);
    view_set_mode_param_a(&slot, &pa);
    view_set_mode_param_b(&slot, &pb);
    view_set_window(&slot, window);
    view_set_triple(&slot, triple);
    view_set_block_a(&slot, block_a);
    view_set_block_b(&slot, block_b);
    view_set_mode(&slot, &mode);
    view_set_word_a(&slot, &word_a);
    view_set_word_b(&slot, &word_b);
    view_set_full_matrix_flag(&slot, &full);
    view_set_attr_block(&slot, block);
}

// Every field of a slot as one row of numbers, in a fixed order.
Doubles slot_fields(std::int32_t slot) {
    // Rows from two calls can be compared with one equality because the getters run in the same
    // order each time. The row also takes in triple_b and word_c, for which fill_slot calls no
    // setter.
    Doubles all;
    auto put = [&](const double* values, int n) { all.insert(all.end(), values, values + n); };
    // The buffer is as long as the largest item, the sixteen matrix elements. Each getter writes
    // from its start again, so put has to copy the values out before the next getter runs; the
    // comma operator guarantees that order.
    double d[16];
    std::int32_t i[VIEW_ATTR_BLOCK_WORDS];
    view_get_matrix(&slot, d), put(d, 16);
    view_get_scale(&slot, d), put(d, 1);
    view_get_window(&slot, d), put(d, 4);
    view_get_triple(&slot, d), put(d, 3);
    view_get_triple_b(&slot, d), put(d, 3);
    view_get_factor(&slot, d), put(d, 1);
    view_get_mode_param_a(&slot, d), put(d, 1);
    view_get_mode_param_b(&slot, d), put(d, 1);
    view_get_block_a(&slot, d), put(d, 6);
    view_get_block_b(&slot, d), put(d, 6);
    // The getters share one signature, which lets the braced list deduce a single function pointer
    // type. A getter with another signature would need a call of its own.
    for (auto getter : {view_get_mode, view_get_word_a, view_get_word_b, view_get_word_c,
                        view_get_full_matrix_flag, view_get_attr_flag}) {
        getter(&slot, i);
        all.push_back(i[0]);
    }
    view_get_attr_block(&slot, i);
    for (std::int32_t w : i) all.push_back(w);
    return all;
}

// The test dirties slot 7, the common block and slot 0, clears the table, and then checks
// separately what is reset and what survives.
TEST(ViewTable, ClearLeavesModeTwoAndTripleBAndKeepsASetCommonBlock) {
    fill_slot(7);
    const double common[6] = {2, 0.5, 4, 1, 0, 0};
    view_common_block_set(common);
    const double working[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    const std::int32_t zero = 0;
    view_set_rotation(&zero, working);
    // This proves the flag was up before the clear; otherwise the 0 expected after it could simply
    // mean that nothing had raised it.
    ASSERT_EQ(view_table_changed_get(), 1);

    view_table_clear();
    EXPECT_EQ(view_table_changed_get(), 0);
    // Slot 7 was filled above, while this test writes nothing to 1 and 50, so a written slot and
    // untouched ones must read alike.
    for (std::int32_t slot : {1, 7, 50}) {
        // The start values differ from the expected 2 and 0, so a getter that wrote nothing would
        // fail the checks.
        std::int32_t mode = 0, flag = -1;
        double triple_b[3], window[4];
        view_get_mode(&slot, &mode);
        view_get_attr_flag(&slot, &flag);
        view_get_triple_b(&slot, triple_b);
        view_get_window(&slot, window);
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(Doubles(triple_b, triple_b + 3), (Doubles{1, 0, 0}));
        EXPECT_EQ(Doubles(window, window + 4), Doubles(4, 0.0));
    }
    double kept[6];
    view_common_block_get(kept);
    EXPECT_EQ(Doubles(kept, kept + 6), Doubles(common, common + 6));
    EXPECT_EQ(rotation_of(0), Doubles(working, working + 9)) << "the working matrix stays";
}

TEST(ViewTable, CommonBlockWithinTheToleranceChangesNothing) {
    const double first[6] = {1, 2, 3, 4, 5, 6};
    view_common_block_set(first);
    // The first set may have raised the flag, so it is lowered here and the next check sees the
    // effect of the near values alone.
    view_table_changed_clear();
    const double near[6] = {1 + 1e-12, 2, 3, 4, 5, 6 - 1e-12};
    view_common_block_set(near);
    EXPECT_EQ(view_table_changed_get(), 0);
    double got[6];
    view_common_block_get(got);
    EXPECT_EQ(got[0], 1.0);  // exact: the near values were not taken

    // One element out of six moves, by 0.001, and that is enough for the block to be taken and the
    // flag raised.
    const double moved[6] = {1, 2, 3.001, 4, 5, 6};
    view_common_block_set(moved);
    EXPECT_EQ(view_table_changed_get(), 1);
    view_common_block_get(got);
    EXPECT_EQ(got[2], 3.001);
}

TEST(ViewTable, MatrixReadBackRecomputesElementSixteen) {
    const std::int32_t slot = 4;
    const double translation[3] = {0, 0, 2};
    view_set_translation(&slot, translation);
    view_matrix_w_reset(&slot);
    double m[16];
    // A parallel view reads element 16 as 1 whatever is stored.
    view_get_matrix(&slot, m);
    EXPECT_EQ(m[15], 1.0);
    const double row4[3] = {0, 0.3, 0.4};  // length 0.5
    view_set_row4(&slot, row4);
    view_get_matrix(&slot, m);
    // The length of row4 is sqrt(0.09 + 0.16) = 0.5 and the third translation component is 2, so
    // element 16 comes to 1 - 0.5 * 2 = 0. The row itself reads back unchanged as elements 13 to
    // 15.
    EXPECT_DOUBLE_EQ(m[15], 1.0 - 0.5 * 2);
    EXPECT_EQ(Doubles(m + 12, m + 15), Doubles(row4, row4 + 3));
}

// A slot without its own block reads the default. The test gives slot 3 a block and takes it away
// again, watching both the block read back and the masks of the current view.
TEST(ViewTable, AttributeBlockFallsBackToTheDefaultAndFeedsTheCurrentView) {
    std::int32_t defaults[VIEW_ATTR_BLOCK_WORDS] = {0x10};
    view_attr_default_set(defaults);
    const std::int32_t slot = 3;
    std::int32_t got[VIEW_ATTR_BLOCK_WORDS];
    view_get_attr_block(&slot, got);
    EXPECT_EQ(got[0], 0x10);

    // Slot 3 has to be current before its block is set, because the masks read below are those of
    // the current view.
    view_set_current(&slot);
    // Bit 2 of word 1 is group 32 + 2 = 34, a bit the default block leaves at zero, so the two
    // sources can be told apart in the masks.
    std::int32_t own[VIEW_ATTR_BLOCK_WORDS] = {0, 0x4};  // group 34
    view_table_changed_clear();
    view_set_attr_block(&slot, own);
    EXPECT_EQ(view_table_changed_get(), 1);
    view_get_attr_block(&slot, got);
    EXPECT_EQ(got[1], 0x4);
    std::uint32_t shown[DISPLAY_GROUP_WORDS], mine[DISPLAY_GROUP_WORDS];
    view_masks_get(shown, mine);
    EXPECT_EQ(mine[1] & 0x4u, 0x4u) << "the current view's working set follows the new block";

    view_clear_attr_block(&slot);
    view_get_attr_block(&slot, got);
    EXPECT_EQ(got[0], 0x10);
    // Dropping the block must update the masks too: group 34 disappears and the default's bit 0x10
    // in word 0 takes effect.
    view_masks_get(shown, mine);
    EXPECT_EQ(mine[1] & 0x4u, 0u);
    EXPECT_EQ(mine[0] & 0x10u, 0x10u);
}

TEST(ViewTable, FindByBindingTakesTheFirstOpenSlotInUse) {
    // With five slots in use, slot 2 has key 77 but is not opened, slot 4 has the key and is open,
    // and slot 9 is open but out of range.
    view_slot_count_set(5);
    view_binding_word_set(2, 77);
    view_binding_word_set(4, 77);
    view_binding_word_set(9, 88);  // beyond the slots in use
    view_slot_open_word_set(4, 1);
    view_slot_open_word_set(9, 1);
    struct Case {
        std::int32_t key, slot;
    } cases[] = {{77, 4}, {88, 0}, {5, 0}};
    for (const Case& c : cases) {
        // The call returns 0 for a miss as well, so the slot tells the outcome: 0 means nothing
        // was found. Starting from -1 shows that the search writes it even then.
        std::int32_t slot = -1;
        EXPECT_EQ(view_find_by_binding(&c.key, &slot), 0);
        EXPECT_EQ(slot, c.slot) << "key " << c.key;
    }
    EXPECT_EQ(view_slot_used_count(), 5);
    std::int32_t binding = 0;
    const std::int32_t two = 2;
    // The binding can be read from slot 2 although the search passes over that slot.
    view_get_binding(&two, &binding);
    EXPECT_EQ(binding, 77);
}

class ViewTableSave : public testing::Test {
protected:
    // Each test gets a model of its own, made current, and a new entity in it whose attributes
    // receive the saved table.
    void SetUp() override {
        mem_messages_register();
        library_init_all();
        model = entitydb_test::model("views");
        set_current_container_raw(model.id);
        holder = entitydb_test::make(model, 3);
    }
    entitydb_test::Model model;
    entity_tag holder = 0;
};

TEST_F(ViewTableSave, RestoreIntoAClearedTableGivesBackEverySlotAndAdvancesTheRows) {
    // A row written before the table, which the caller reads past.
    const attribute_key int_key = 65600, double_key = 201588768;
    const std::int32_t one = 1, lead_int = 5;
    const double lead_double = 6.5;
    std::int32_t row = 0;
    attr_append_ints(&holder, &int_key, &one, &lead_int, &row);
    attr_append_doubles(&holder, &double_key, &one, &lead_double, &row);

    for (std::int32_t slot = 1; slot <= 3; ++slot) fill_slot(slot);
    fill_slot(4);  // beyond the count saved
    const double common[6] = {2, 1, 3, 1, 0.5, 0.25};
    view_common_block_set(common);
    std::vector<Doubles> saved;
    // The expected rows must be read before the clear below wipes the slots.
    for (std::int32_t slot = 1; slot <= 3; ++slot) saved.push_back(slot_fields(slot));

    const std::int32_t count = 3;
    view_table_save(&holder, &count);
    // The extra 1 is the lead row. The 132 doubles match 3 slots of the 42 doubles that
    // slot_fields gathers, plus 6 for the common block; the 69 integers make 23 for each slot.
    EXPECT_EQ(attr_value_count(&holder, &int_key), 1 + 69);
    EXPECT_EQ(attr_value_count(&holder, &double_key), 1 + 132);

    // Clearing empties the slots and lowers the change flag, so the values and the raised flag
    // found later must come from the restore.
    view_table_clear();
    const Doubles cleared_four = slot_fields(4);
    // Rows count from 1 and the lead value occupies row 1, so reading starts at 2. Both positions
    // are advanced past what was read, here to 71 and 134, where a caller goes on reading.
    std::int32_t int_row = 2, double_row = 2;
    EXPECT_EQ(view_table_restore(&holder, &count, &int_row, &double_row), 0);
    EXPECT_EQ(int_row, 2 + 69);
    EXPECT_EQ(double_row, 2 + 132);
    EXPECT_EQ(view_table_changed_get(), 1);
    for (std::int32_t slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(slot_fields(slot), saved[static_cast<std::size_t>(slot - 1)]) << "slot " << slot;
    // Slot 4 was filled before the save but lies beyond the count of 3, so it must keep its
    // cleared state.
    EXPECT_EQ(slot_fields(4), cleared_four);
    double got[6];
    view_common_block_get(got);
    EXPECT_EQ(Doubles(got, got + 6), Doubles(common, common + 6));
}

// The vectors take their memory from the pooled heap.
class IntVector : public testing::Test {
protected:
    void SetUp() override {
        mem_messages_register();
        library_init_all();
    }
};

TEST_F(IntVector, GrowsByDoublingAndKeepsTheOrder) {
    // The pointer has to start as null, since creating into a pointer that already holds a vector
    // raises a warning.
    int_vector* vector = nullptr;
    int_vector_create(&vector);
    EXPECT_EQ(int_vector_count(vector), 0);
    EXPECT_EQ(vector->capacity, 64);
    // The first 64 values fill the starting capacity; the 65th forces the growth to 128, and the
    // loop below checks that the earlier values survived it.
    for (std::int32_t k = 0; k < 65; ++k) int_vector_push(vector, 1000 + k);
    EXPECT_EQ(vector->capacity, 128);
    const std::int32_t* elements = nullptr;
    std::int32_t count = 0;
    int_vector_contents(vector, &elements, &count);
    ASSERT_EQ(count, 65);
    for (std::int32_t k = 0; k < 65; ++k) ASSERT_EQ(elements[k], 1000 + k);
    // Freeing takes the address of the pointer and sets it to null, which is what makes the second
    // call harmless.
    int_vector_free(&vector);
    EXPECT_EQ(vector, nullptr);
    int_vector_free(&vector);  // a null pointer is left alone
}

TEST_F(IntVector, FindGivesTheFirstMatchOrMinusOne) {
    int_vector* vector = nullptr;
    int_vector_create(&vector);
    std::int32_t position = 0;
    int_vector_find(vector, 3, &position);
    EXPECT_EQ(position, -1);
    // The value 3 sits at positions 1 and 2, counted from 0, so the search must answer 1.
    for (std::int32_t value : {5, 3, 3}) int_vector_push(vector, value);
    int_vector_find(vector, 3, &position);
    EXPECT_EQ(position, 1);
    int_vector_free(&vector);
}

TEST_F(IntVector, CreatingIntoAHeldVectorWarnsOnceAndKeepsOneVector) {
    int_vector* vector = nullptr;
    int_vector_create(&vector);
    const std::int32_t pool = mem_block_pool(vector);
    // The blocks are counted in the pool the vector came from, so a second vector left allocated
    // beside the first would raise the number.
    const std::int64_t blocks_before = testsupport::pool_blocks_in_use(pool);
    std::int32_t warnings_before = 0, errors = 0, generic = 0;
    error_counts(&warnings_before, &errors, &generic);
    int_vector_create(&vector);
    std::int32_t warnings_after = 0;
    error_counts(&warnings_after, &errors, &generic);
    // The counters may already hold warnings from earlier work, so the difference is compared and
    // not the total.
    EXPECT_EQ(warnings_after - warnings_before, 1);
    EXPECT_EQ(testsupport::pool_blocks_in_use(pool), blocks_before);
    int_vector_free(&vector);
}

TEST_F(IntVector, NullVectorAndASecondPoolAreErrors) {
    EXPECT_NE(testsupport::raised([] { int_vector_push(nullptr, 1); }), 0);
    EXPECT_NE(testsupport::raised([] { int_vector_count(nullptr); }), 0);
    // The first call sets the pool up and must succeed, as it runs outside raised; the repeated
    // one has to fail with the generic code.
    int_vector_pool_init();
    EXPECT_EQ(testsupport::raised([] { int_vector_pool_init(); }), GENERIC_ERROR_CODE);
    // A negative number counts as true and comes back as exactly 1, not as its own value.
    EXPECT_EQ(int_to_bool(-3), 1);
    EXPECT_EQ(int_to_bool(0), 0);
}

}  // namespace
