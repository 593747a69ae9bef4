// The derived-entity pass: which entities of list 1 get an operation, the variant-0 result kept
// on the entity, links back to the source, and the table's answers for bad classes and variants.
#include "export/convert/derived.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "export/params/catalogue.h"
#include "export/params/console.h"

namespace {

// What the test operation saw, and the entity it makes in the target list.
struct Call {
    neutral_entity* entity;
    std::int32_t variant;
    std::int32_t target_list;
    // Kept as the pointer itself, so a test can check that the pass handed over its own array and
    // not an equal one.
    const double* transform;
};
// Global because derived_op is a plain function pointer with no room for context; SetUp empties it
// for each test.
std::vector<Call> calls;

// Makes a new class 30 entity on every call, so the number of class 30 entities in the target list
// tells how often it ran.
std::int32_t make_copy(neutral_entity* entity, std::int32_t variant, std::int32_t,
                       const double* transform, std::int32_t target_list, neutral_entity** result) {
    calls.push_back({entity, variant, target_list, transform});
    neutral_entity* made = nullptr;
    EXPECT_EQ(neutral_entity_create(30, &made), 0);
    EXPECT_EQ(neutral_entity_move(target_list, made), 0);
    *result = made;
    return 0;
}

// Fails with a null result, so derived_entity_make has nothing to keep or link; 44 is a value the
// test can recognise when it comes back.
std::int32_t refuse(neutral_entity*, std::int32_t, std::int32_t, const double*, std::int32_t,
                    neutral_entity** result) {
    *result = nullptr;
    return 44;
}

constexpr derived_registration copy_record{0, make_copy};
constexpr derived_registration refuse_record{0, refuse};
// Variants 0 and 1 share one operation while 2 and 3 have none, which gives the lookup test both
// answers within one class.
constexpr derived_registration_set class20_set{{&copy_record, &copy_record, nullptr, nullptr}};
constexpr derived_registration_set class40_set{{&refuse_record, nullptr, nullptr, nullptr}};

// The array stores the addresses of these sets, so they need static storage. Each pass calls this
// again while rebuilding its table.
void register_test_operations() {
    derived_registration_table()[20] = &class20_set;
    derived_registration_table()[40] = &class40_set;
}

class DerivedPass : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        // Only installs the hook; the registrations themselves happen inside derived_pass_run, so
        // a test must run a pass before it looks anything up.
        derived_registrations_extra_set(register_test_operations);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
    }
    void TearDown() override {
        // The hook and the catalogue are process-wide, so both are reset to keep one test's setup
        // out of the next.
        derived_registrations_extra_set(nullptr);
        EXPECT_EQ(neutral_store_teardown(), 0);
        message_catalogue_set(nullptr);
    }
    // Entities are met by the walk in the order they are added here, which the first test relies
    // on when it checks its calls by index.
    static neutral_entity* in_list1(std::int32_t class_number) {
        neutral_entity* entity = nullptr;
        EXPECT_EQ(neutral_entity_create(class_number, &entity), NEUTRAL_OK);
        EXPECT_EQ(neutral_entity_move(1, entity), NEUTRAL_OK);
        return entity;
    }
};

// Of five entities, the one marked 2 and the one of class 30 get no call, which leaves three. Mark
// 1 does not exclude an entity.
TEST_F(DerivedPass, EveryEntityOfListOneButMarkTwoGetsItsForm) {
    neutral_entity* first = in_list1(20);
    neutral_entity* owned = in_list1(20);
    EXPECT_EQ(neutral_entity_set_mark(owned, 2), 0);
    neutral_entity* grouped = in_list1(20);
    EXPECT_EQ(neutral_entity_set_mark(grouped, 1), 0);
    neutral_entity* without = in_list1(30);  // no operation: the walk goes on
    neutral_entity* last = in_list1(20);
    EXPECT_EQ(derived_pass_run("input"), 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].entity, first);
    EXPECT_EQ(calls[1].entity, grouped);
    EXPECT_EQ(calls[2].entity, last);
    for (const Call& call : calls) {
        EXPECT_EQ(call.variant, 0);
        EXPECT_EQ(call.target_list, 2);
        // Compares addresses, not the twelve values; those are checked at the end of the test.
        EXPECT_EQ(call.transform, derived_pass_transform());
    }
    std::uintptr_t aux = 0;
    EXPECT_EQ(neutral_entity_get_aux(without, &aux), 0);
    EXPECT_EQ(aux, 0u);
    EXPECT_EQ(neutral_entity_get_aux(owned, &aux), 0);
    EXPECT_EQ(aux, 0u);
    std::int32_t outputs = 0;
    EXPECT_EQ(neutral_list_count_class(2, 30, &outputs), 0);
    // The source entity of class 30 stays in list 1, so the count in list 2 covers just the three
    // copies.
    EXPECT_EQ(outputs, 3);
    const double* t = derived_pass_transform();
    EXPECT_EQ(std::vector<double>(t, t + 12),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(DerivedPass, TheVariantZeroFormIsMadeOnce) {
    neutral_entity* entity = in_list1(20);
    ASSERT_EQ(derived_pass_run("input"), 0);
    ASSERT_EQ(calls.size(), 1u);
    neutral_entity* result = nullptr;
    // Asks for the same variant as the pass did, so the answer must come from the auxiliary word
    // without a fourth step through the operation.
    ASSERT_EQ(derived_entity_get(entity, 0, 0, derived_pass_transform(), 2, &result), 0);
    EXPECT_EQ(calls.size(), 1u);  // the kept one
    ASSERT_NE(result, nullptr);
    // The two words point at each other: the source's auxiliary word at the form, the form's link
    // back at the source.
    EXPECT_EQ(entity->aux, reinterpret_cast<std::uintptr_t>(result));
    EXPECT_EQ(result->link, reinterpret_cast<std::uintptr_t>(entity));
}

TEST_F(DerivedPass, OtherVariantsAreLinkedButNotKept) {
    neutral_entity* entity = in_list1(20);
    ASSERT_EQ(derived_pass_run("input"), 0);  // builds the table
    neutral_entity* kept = reinterpret_cast<neutral_entity*>(entity->aux);
    neutral_entity* again = nullptr;
    ASSERT_EQ(derived_entity_get(entity, 1, 0, derived_pass_transform(), 2, &again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, kept);
    EXPECT_EQ(again->link, reinterpret_cast<std::uintptr_t>(entity));
    // Variant 1 ran the operation again, yet the source must still name the form that the pass
    // made.
    EXPECT_EQ(entity->aux, reinterpret_cast<std::uintptr_t>(kept));
    EXPECT_EQ(calls.back().variant, 1);
}

TEST_F(DerivedPass, TheTableAnswersForClassesAndVariants) {
    neutral_entity* entity = in_list1(20);
    ASSERT_EQ(derived_pass_run("input"), 0);
    struct Case {
        std::int32_t class_number, variant, status;
        bool found;
    };
    // Class 4650 is the last valid index and merely has no operation, hence 0 and not found; 4651
    // and -1 fall outside and give -1. For class 20, variants 4 and -1 give -2.
    const Case cases[] = {
        {20, 0, 0, true},     {20, 1, 0, true},   {20, 2, 0, false},  {4650, 0, 0, false},
        {4651, 0, -1, false}, {-1, 0, -1, false}, {20, 4, -2, false}, {20, -1, -2, false},
    };
    for (const Case& c : cases) {
        derived_op operation = nullptr;
        std::int32_t first = 0;
        EXPECT_EQ(derived_op_get(c.class_number, c.variant, &operation, &first), c.status)
            << c.class_number << "/" << c.variant;
        EXPECT_EQ(operation != nullptr, c.found) << c.class_number << "/" << c.variant;
    }
    // A class above the highest has no operation: -22 and the trace message with zeros.
    ASSERT_EQ(neutral_entity_set_class(entity, 4651), NEUTRAL_OK);
    EXPECT_EQ(neutral_entity_set_aux(entity, 0), 0);
    // Starts from a non-null value that is never dereferenced, so the null check below proves that
    // the call itself cleared the result.
    neutral_entity* result = reinterpret_cast<neutral_entity*>(1);
    EXPECT_EQ(derived_entity_make(entity, 0, 0, derived_pass_transform(), 2, &result),
              DERIVED_NO_OPERATION);
    EXPECT_EQ(result, nullptr);
    // A null entity fails at the class lookup and ends in the same return value as a class out of
    // range.
    EXPECT_EQ(derived_entity_make(nullptr, 0, 0, derived_pass_transform(), 2, &result),
              DERIVED_NO_OPERATION);
}

TEST_F(DerivedPass, AFailedOperationKeepsNothingAndTracesItsSource) {
    ui_windows_create();  // messages go to the console as plain lines
    ui_class_output()->kind = WINDOW_KIND_LINES;
    ui_class_output()->mask = MASK_ALL & ~DISPLAY_PREFIX;
    // The three numbers are filled with the model entity, class code and subtype of the source
    // record. The arrays are static, so the catalogue's pointers stay valid until TearDown removes
    // it.
    static char line[] = "trace %d %d %d";
    static char* lines[] = {line, nullptr};
    static message_entry entry{31501, 1, lines};
    static message_entry* catalogue[] = {&entry, nullptr};
    message_catalogue_set(catalogue);
    neutral_entity* entity = in_list1(40);
    // The values 812, 4 and 3 all differ, so the traced line also shows that they are passed in
    // the right order.
    ASSERT_EQ(neutral_entity_set_source(812, 4, 3, entity), NEUTRAL_OK);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The pass returns 0 although its one operation returned 44, because its status is that of the
    // release.
    ASSERT_EQ(derived_pass_run("input"), 0);
    neutral_entity* result = nullptr;
    // The failed pass left the auxiliary word at 0, so this request runs the operation again and
    // gets its status directly.
    EXPECT_EQ(derived_entity_get(entity, 0, 0, derived_pass_transform(), 2, &result), 44);
    // Joins both streams, so the count does not depend on which of them the console writes to.
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(entity->aux, 0u);
    std::size_t traces = 0;
    for (std::size_t at = printed.find("trace 812 4 3"); at != std::string::npos;
         at = printed.find("trace 812 4 3", at + 1))
        ++traces;
    EXPECT_EQ(traces, 2u) << printed;  // the pass's call and the second request
}

TEST_F(DerivedPass, ScratchRecordsAreFreedAtTheEndOfThePass) {
    // An operation hands the pass records to keep until its end; the leak checker of the test
    // build sees any that is not freed.
    static auto keep_records = [](neutral_entity*, std::int32_t, std::int32_t, const double*,
                                  std::int32_t, neutral_entity** result) -> std::int32_t {
        *result = nullptr;
        // Adds blocks of 16, 17 and 18 bytes per call. The group owns them from then on and the
        // pass frees them with std::free, so they must come from std::malloc.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(neutral_group_append(derived_scratch_group(), std::malloc(16 + k)), 0);
        return 0;
    };
    // The unary plus turns the lambda without captures into the plain function pointer that the
    // registration holds.
    static constexpr derived_registration record{0, +keep_records};
    static constexpr derived_registration_set set{{&record, nullptr, nullptr, nullptr}};
    // This lambda must not capture either, as the hook is a plain function pointer; it can reach
    // the set because that is static.
    derived_registrations_extra_set([] { derived_registration_table()[50] = &set; });
    // Two entities make the operation run twice, so six blocks are in the group when the pass
    // releases it.
    in_list1(50);
    in_list1(50);
    EXPECT_EQ(derived_pass_run("input"), 0);
    EXPECT_EQ(derived_scratch_group(), nullptr);
    neutral_list* list0 = nullptr;
    ASSERT_EQ(neutral_list_find(0, &list0), NEUTRAL_OK);
    EXPECT_EQ(list0->first_group, nullptr);  // the group was unlinked
}

}  // namespace
