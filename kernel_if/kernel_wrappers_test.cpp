// The checked wrappers: the table's rows, what each wrapper hands its entry (over the stand-in
// kernel), and each family of wrappers on the kernel itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel_if/kernel_if.h"
#include "kernel_if/kernel_if_testing.h"
#include "runtime/heap.h"
#include "testsupport/capture.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// A table row flattened into run-time values, so that the first test can loop over the table;
// check_position reads the rows as templates instead, because it needs each shape at compile time.
struct Row {
    std::int32_t position;
    std::string name;
    std::string shape;
};
// Pasting a 1 in front of the three-digit position keeps its leading zeros from making it an octal
// literal: 025 becomes 1025, and 1025 - 1000 is 25, while a bare 025 would mean 21 and 008 would
// not compile.
#define KERNEL_WRAPPER_LISTED(position, name, letters) {1##position - 1000, #name, letters},
const Row rows[] = {KERNEL_WRAPPER_TABLE(KERNEL_WRAPPER_LISTED)};
#undef KERNEL_WRAPPER_LISTED

TEST(KernelWrappers, TheTableHoldsThe249PositionsInOrderWithTheirShapes) {
    ASSERT_EQ(std::size(rows), 249u);
    std::set<std::string> names;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        // Positions count from 1 without gaps, which is what lets the lookups below use position -
        // 1 as the index.
        EXPECT_EQ(rows[k].position, static_cast<std::int32_t>(k) + 1);
        // The second member of insert's result is false for a name already in the set, so a
        // duplicate fails at its later row.
        EXPECT_TRUE(names.insert(rows[k].name).second) << rows[k].name;
        // An empty shape passes too, since npos is also the answer for an empty string; wrappers
        // without arguments have such a shape.
        EXPECT_EQ(rows[k].shape.find_first_not_of("IDP"), std::string::npos) << rows[k].name;
    }
    struct Expected {
        std::int32_t position;
        const char* name;
        const char* shape;
    };
    const Expected expected[] = {
        {3, "kernel_entity_transform_checked", "II"},
        {7, "kernel_wrapper_007", "IIDDIPPPP"},
        {21, "kernel_wrapper_021", "PIIPPPPPPPP"},
        {25, "kernel_list_length_checked", "IP"},
        {175, "kernel_curve_query_checked", "IIPPPPPPP"},
        {180, "kernel_context_word_query", "IPPP"},
        {214, "kernel_wrapper_214", ""},
        {215, "kernel_wrapper_215", ""},
        {226, "kernel_option_set_checked", "IID"},
        {235, "kernel_wrapper_235", "IDIP"},
        {238, "kernel_wrapper_238", ""},
        {249, "kernel_wrapper_249", "I"},
    };
    for (const Expected& row : expected) {
        EXPECT_EQ(rows[row.position - 1].name, row.name);
        EXPECT_EQ(rows[row.position - 1].shape, row.shape) << row.name;
    }
}

// ---- Every wrapper over the stand-in kernel ----------------------------------------------------

// Distinct values for the arguments of a position: integers and doubles that tell position and
// place apart, and the addresses of a marker array for the pointers.
char markers[32];
// Position 226 gives 22600, 22601 and so on, so a value that lands in the wrong place, or comes
// from another position, cannot match while places stay below 100.
std::int32_t int_argument(std::int32_t position, std::size_t place) {
    return position * 100 + static_cast<std::int32_t>(place);
}
// The fraction is a multiple of 1/64 and therefore exact in binary, which allows comparison with
// EXPECT_EQ: position 226, place 2 gives 226 + 3/64 = 226.046875. It is not a whole number for
// places below 63, so it cannot be mistaken for an integer argument.
double double_argument(std::int32_t position, std::size_t place) {
    return position + (static_cast<double>(place) + 1) / 64;
}

// The cast gives the marker's address the pointer type that the entry declares at this place. The
// address alone is compared afterwards, so the place must stay within the 32 markers.
template <typename Parameter>
Parameter pointer_argument(std::size_t place) {
    return reinterpret_cast<Parameter>(&markers[place]);
}

// Calls one wrapper over the fake kernel with arguments generated from its shape, then compares
// what the fake recorded with the same generators. It is a template because the number and types
// of the arguments differ by position and must be known when the call is compiled.
template <std::int32_t Position>
void check_position() {
    // All positions share the assertions below, so the trace is what tells which of them failed.
    SCOPED_TRACE(Position);
    using row = kernel_wrapper_row<Position>;
    using faked = fake_kernel::wrapper<Position>;
    using parameters =
        typename kernel_wrapper_detail::entry_parameters<decltype(row::entry)>::types;
    constexpr auto shape = row::shape;
    // The wrapper by its name is the table's wrapper over the kernel's own entry, with the
    // parameters tested here.
    static_assert(
        std::is_same_v<decltype(&kernel_wrapper_of<Position>::call), decltype(&faked::call)>);
    // The size check after the call expects exactly one record, so those of earlier positions have
    // to go first.
    fake_kernel::calls().clear();
    // The index pack has one entry per letter of the shape and expands into the argument list; an
    // empty shape gives an empty pack and a call without arguments.
    const std::int32_t result = [&]<std::size_t... I>(std::index_sequence<I...>) {
        // With an empty pack this lambda is never called, hence maybe_unused. The place arrives as
        // an integral_constant so that its value can be taken from the type and used in constant
        // expressions.
        [[maybe_unused]] auto argument = [](auto place_constant) {
            constexpr std::size_t place = decltype(place_constant)::value;
            constexpr char letter = shape.letters[place];
            // Each place keeps a single branch, so the lambda's return type can be int, double or
            // a pointer, and the parameter type is looked up for pointer places alone.
            if constexpr (letter == 'I')
                return int_argument(Position, place);
            else if constexpr (letter == 'D')
                return double_argument(Position, place);
            else
                return pointer_argument<std::tuple_element_t<place, parameters>>(place);
        };
        return faked::call(argument(std::integral_constant<std::size_t, I>{})...);
    }
    (std::make_index_sequence<shape.size()>{});
    EXPECT_EQ(result, 0);
    // A failed ASSERT leaves this instantiation only; the test goes on with the next position.
    ASSERT_EQ(fake_kernel::calls().size(), 1u);
    const fake_kernel::Call& call = fake_kernel::calls()[0];
    ASSERT_EQ(call.arguments.size(), shape.size());
    for (std::size_t place = 0; place < shape.size(); ++place) {
        const fake_kernel::Argument& argument = call.arguments[place];
        // Scalars are compared by the value recorded for them, pointers by address, since a
        // pointer has to reach the entry unchanged.
        switch (shape.letters[place]) {
            case 'I':
                EXPECT_EQ(argument.int_value, int_argument(Position, place)) << place;
                break;
            case 'D':
                EXPECT_EQ(argument.double_value, double_argument(Position, place)) << place;
                break;
            default:
                EXPECT_EQ(argument.address, &markers[place]) << place;
        }
    }
    // This holds for empty shapes as well: an entry without arguments still receives the error
    // word.
    EXPECT_NE(call.error, nullptr);
}

// Expands to one statement per table row, each instantiating check_position for that row.
#define KERNEL_WRAPPER_CHECKED(position, name, letters) check_position<1##position - 1000>();
TEST(KernelWrappers, EveryWrapperHandsItsEntryTheAddressesOfItsScalarsItsPointersAndTheErrorWord){
    KERNEL_WRAPPER_TABLE(KERNEL_WRAPPER_CHECKED)}
#undef KERNEL_WRAPPER_CHECKED

TEST(KernelWrappers, OptionSetGivesItsEntryAddressesHoldingItsValuesWithTheErrorWordLast) {
    EXPECT_EQ(fake_kernel::wrapper<226>::call(7, 1, 0.5), 0);
    const fake_kernel::Call& call = fake_kernel::calls().at(0);
    ASSERT_EQ(call.arguments.size(), 3u);
    EXPECT_EQ(call.arguments[0].int_value, 7);
    EXPECT_EQ(call.arguments[1].int_value, 1);
    EXPECT_EQ(call.arguments[2].double_value, 0.5);
    // Each scalar has an address of its own; the error word is none of them.
    EXPECT_NE(call.arguments[0].address, call.arguments[1].address);
    for (const fake_kernel::Argument& argument : call.arguments)
        EXPECT_NE(argument.address, static_cast<const void*>(call.error));
}

// ---- The families on the kernel -----------------------------------------------------------------

class KernelFamilies : public testing::Test {
protected:
    // Runs before each test of the fixture. If mem_init fails, the ASSERT returns before the
    // callbacks are registered, and the test body is skipped.
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        kernel_callbacks_register();
    }
    // A free line from a point along a direction.
    static std::int32_t line(double x, double y, double z) {
        const double point[3] = {x, y, z};
        // With the unit x direction, the point at parameter t is (x + t, y, z), which the
        // evaluations below rely on.
        const double direction[3] = {1, 0, 0};
        std::int32_t made = 0;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(kernel_wrapper_059(point, direction, &made), 0);
        return made;
    }
};

TEST_F(KernelFamilies, ListsOfEachKindAreMadeFilledReadSearchedAndDeleted) {
    std::int32_t ints = 0, reals = 0, tags = 0;
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_INTS, &ints), 0);
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_REALS, &reals), 0);
    ASSERT_EQ(kernel_list_create_checked(KERNEL_LIST_TAGS, &tags), 0);
    const std::int32_t int_values[3] = {5, 7, 9};
    const double real_values[2] = {0.25, -1.5};
    EXPECT_EQ(kernel_list_ints_add_checked(ints, 0, 3, int_values), 0);
    EXPECT_EQ(kernel_list_reals_add_checked(reals, 0, 2, real_values), 0);
    // The handle of the integer list serves as the tag to store, so no other kernel object is
    // needed.
    EXPECT_EQ(kernel_list_tags_add_checked(tags, 0, 1, &ints), 0);
    std::int32_t count = 0;
    EXPECT_EQ(kernel_list_length_checked(ints, &count), 0);
    EXPECT_EQ(count, 3);
    std::int32_t read[2] = {};
    // List positions count from 1: reading 2 values from position 2 of {5, 7, 9} gives 7 and 9.
    EXPECT_EQ(kernel_list_ints_get_checked(ints, 2, 2, read), 0);
    EXPECT_EQ(read[0], 7);
    EXPECT_EQ(read[1], 9);
    double read_real = 0;
    EXPECT_EQ(kernel_list_reals_get_checked(reals, 2, 1, &read_real), 0);
    EXPECT_EQ(read_real, -1.5);
    std::int32_t position = -1;
    EXPECT_EQ(kernel_list_ints_find_checked(ints, 9, 1, &position), 0);
    EXPECT_EQ(position, 3);
    // A value that is not in the list still returns 0 as the error; the position 0, which is no
    // valid place, reports the miss.
    EXPECT_EQ(kernel_list_ints_find_checked(ints, 4, 1, &position), 0);
    EXPECT_EQ(position, 0);
    // For reals the value searched for is a double, matching the shape IDIP of position 235.
    EXPECT_EQ(kernel_wrapper_235(reals, 0.25, 1, &position), 0);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(kernel_list_tags_find_checked(tags, ints, 1, &position), 0);
    EXPECT_EQ(position, 1);
    // Removes 2 values starting at position 1, so one of the three is left.
    EXPECT_EQ(kernel_list_remove_checked(ints, 1, 2), 0);
    EXPECT_EQ(kernel_list_length_checked(ints, &count), 0);
    EXPECT_EQ(count, 1);
    // The tag list still holds this handle when the integer list is deleted; deleting the tag list
    // afterwards succeeds all the same.
    EXPECT_EQ(kernel_wrapper_086(ints), 0);
    EXPECT_EQ(kernel_wrapper_088(reals), 0);
    EXPECT_EQ(kernel_wrapper_086(tags), 0);
    // A deleted list is no longer a kernel object: the failure unwinds as a kernel error.
    EXPECT_EQ(raised([&] { kernel_list_length_checked(ints, &count); }),
              KERNEL_ERROR_FACILITY + KERNEL_BAD_TAG);
}

TEST_F(KernelFamilies, CurvesAndSurfacesAreMadeClassifiedAndEvaluated) {
    const std::int32_t made = line(1, 2, 3);
    std::int32_t kind = 0;
    double point[3] = {}, first[3] = {}, second[3] = {}, length_a = 0, length_b = 0;
    EXPECT_EQ(kernel_wrapper_193(made, &kind, point, first, second, &length_a, &length_b), 0);
    EXPECT_EQ(kind, KERNEL_LINE);
    EXPECT_EQ(point[0], 1.0);
    double at[3] = {};
    // The line starts at (1, 2, 3) and runs along x, so parameter 2 gives x = 1 + 2 = 3 and leaves
    // y at 2.
    EXPECT_EQ(kernel_curve_evaluate_checked(made, 2.0, 0, at), 0);
    EXPECT_DOUBLE_EQ(at[0], 3.0);
    EXPECT_DOUBLE_EQ(at[1], 2.0);

    const double centre[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    std::int32_t circle = 0;
    EXPECT_EQ(kernel_wrapper_034(centre, normal, 2.0, &circle), 0);
    double box[6] = {};
    EXPECT_EQ(kernel_entity_box_checked(circle, box), 0);
    // A circle of radius 2 about the origin reaches 2 in its plane; the bound is compared with a
    // tolerance, not exactly.
    EXPECT_NEAR(box[3], 2.0, 1e-6);

    std::int32_t plane = 0, surface_kind = 0, orientation = 0;
    EXPECT_EQ(kernel_wrapper_063(centre, normal, &plane), 0);
    double origin[3] = {}, axis[3] = {};
    EXPECT_EQ(
        kernel_wrapper_199(plane, &surface_kind, origin, axis, &length_a, &length_b, &orientation),
        0);
    EXPECT_EQ(surface_kind, KERNEL_PLANE);
    EXPECT_EQ(axis[2], 1.0);
}

TEST_F(KernelFamilies, TopologyOfABodyIsWalkedThroughItsWrappers) {
    const std::int32_t body = kernel_testing::sheet_body();
    std::int32_t type = 0;
    EXPECT_EQ(kernel_body_type_checked(body, &type), 0);
    EXPECT_EQ(type, KERNEL_SHEET);
    std::int32_t edges = 0, count = 0;
    // Returns a list as well as its count; the list is a kernel object of its own, which the test
    // deletes at the end.
    EXPECT_EQ(kernel_entity_list_of_kind_checked(body, KERNEL_EDGE, &edges, &count), 0);
    EXPECT_EQ(count, 4);
    std::int32_t edge = 0;
    EXPECT_EQ(kernel_list_tags_get_checked(edges, 1, 1, &edge), 0);
    EXPECT_EQ(kernel_wrapper_137(body, KERNEL_VERTEX, &count), 0);
    EXPECT_EQ(count, 4);
    std::int32_t face = 0, loop = 0, loop_kind = 0, surface = 0, sense = 0;
    // The walk goes from the edge up to its face and from there down to the loop, each step using
    // the tag found by the one before.
    EXPECT_EQ(kernel_entity_value_of_kind_checked(edge, KERNEL_FACE, &face), 0);
    EXPECT_EQ(kernel_entity_value_of_kind_checked(face, KERNEL_LOOP, &loop), 0);
    EXPECT_EQ(kernel_wrapper_106(loop, &loop_kind), 0);
    EXPECT_EQ(loop_kind, KERNEL_LOOP_OUTER);
    EXPECT_EQ(kernel_geometry_of_checked(face, &surface, &sense), 0);
    std::int32_t surface_kind = 0, orientation = 0;
    double origin[3] = {}, axis[3] = {}, first = 0, second = 0;
    EXPECT_EQ(
        kernel_wrapper_199(surface, &surface_kind, origin, axis, &first, &second, &orientation), 0);
    EXPECT_EQ(surface_kind, KERNEL_PLANE);
    std::int32_t curve = 0, kind = 0;
    double start[3] = {}, end[3] = {}, t0 = 0, t1 = 0;
    EXPECT_EQ(kernel_curve_query_checked(edge, 1, &curve, &kind, start, &t0, end, &t1, &sense), 0);
    EXPECT_EQ(kind, KERNEL_LINE);
    std::int32_t edge_class = 0;
    EXPECT_EQ(kernel_wrapper_101(edge, &edge_class), 0);
    EXPECT_EQ(edge_class, KERNEL_EDGE_OPEN);
    // A property that does not apply, tolerated for this call as its callers do.
    std::int32_t record[3] = {}, words = 0;
    // The tolerance has to be set directly before the call it is meant for, because the next
    // wrapper call uses it up.
    kernel_ignore_errors(KERNEL_NOT_APPLICABLE, 0);
    EXPECT_EQ(kernel_entity_property_checked(edge, 4, record, &words), KERNEL_NOT_APPLICABLE);
    EXPECT_EQ(kernel_wrapper_086(edges), 0);
    EXPECT_EQ(kernel_wrapper_086(body), 0);
}

TEST_F(KernelFamilies, TransformsMoveACopyAndLeaveTheOriginal) {
    const std::int32_t original = line(0, 0, 0);
    std::int32_t copy = 0, transform = 0;
    // The transform changes the entity it is given, so the copy must exist before it is applied.
    ASSERT_EQ(kernel_entity_copy_checked(original, &copy), 0);
    // The translation sits in the fourth column, at indices 3, 7 and 11, so the start point (0, 0,
    // 0) moves to (10, 20, 30).
    const double matrix[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    ASSERT_EQ(kernel_transform_create_checked(matrix, &transform), 0);
    EXPECT_EQ(kernel_entity_transform_checked(copy, transform), 0);
    double moved[3] = {}, kept[3] = {};
    EXPECT_EQ(kernel_curve_evaluate_checked(copy, 0.0, 0, moved), 0);
    EXPECT_EQ(kernel_curve_evaluate_checked(original, 0.0, 0, kept), 0);
    EXPECT_DOUBLE_EQ(moved[0], 10.0);
    EXPECT_DOUBLE_EQ(moved[2], 30.0);
    EXPECT_DOUBLE_EQ(kept[2], 0.0);
    EXPECT_EQ(kernel_wrapper_086(transform), 0);
}

TEST_F(KernelFamilies, OptionsAreSetAndReadBackAndTheContextNamesTheLastFailure) {
    EXPECT_EQ(kernel_option_set_checked(7, 1, 0.5), 0);
    std::int32_t state = 0;
    double value = 0;
    EXPECT_EQ(kernel_option_get_checked(7, &state, &value), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(value, 0.5);

    std::int32_t count = 0;
    kernel_ignore_errors(KERNEL_BAD_TAG, 0);
    // With the error tolerated, the wrapper returns its code instead of raising it, and the
    // context can then be asked about this failure.
    EXPECT_EQ(kernel_list_length_checked(987654, &count), KERNEL_BAD_TAG);
    std::int32_t number = 0, length = 0;
    char text[64] = {};
    EXPECT_EQ(kernel_context_word_query(KERNEL_CONTEXT_ROUTINE, &number, text, &length), 0);
    // The list length wrapper is position 25 of the table, hence the 025 in the routine's name.
    EXPECT_STREQ(text, "kernel_entry_025");
    EXPECT_EQ(number, KERNEL_BAD_TAG);
    // The length leaves out the terminating zero: kernel_entry_025 has 16 characters.
    EXPECT_EQ(length, 16);
}

TEST_F(KernelFamilies, EntriesTheKernelDoesNotOfferAreReportedUnlessTolerated) {
    std::int32_t out = 0;
    // Without a tolerance the failure unwinds, and the code raised is the kernel's own with the
    // facility added; the tolerated call below returns the bare code.
    EXPECT_EQ(raised([&] { kernel_wrapper_042(1, &out); }),
              KERNEL_ERROR_FACILITY + KERNEL_NOT_AVAILABLE);
    kernel_ignore_errors(KERNEL_NOT_AVAILABLE, 0);
    EXPECT_EQ(kernel_wrapper_042(1, &out), KERNEL_NOT_AVAILABLE);
    // The list lasted for that one call; a wrapper without arguments is tolerated the same way.
    EXPECT_EQ(raised([] { kernel_wrapper_214(); }), KERNEL_ERROR_FACILITY + KERNEL_NOT_AVAILABLE);
    kernel_ignore_errors(KERNEL_NOT_AVAILABLE, 0);
    EXPECT_EQ(kernel_wrapper_214(), KERNEL_NOT_AVAILABLE);
}

}  // namespace
