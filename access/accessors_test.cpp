// The accessor layer on the entity database: how each occurrence mode reads through a placed proxy
// of a line, what every presence-tested accessor answers for an absent attribute, the writers
// paired with their readers, the lists with their parallel ints and inverse links, the property
// readers, and the creators.
#include "access/accessors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "entitydb/entitydb.h"
#include "entitydb/entitydb_test_support.h"
#include "runtime/heap.h"
#include "testsupport/occurrence_double.h"

namespace {

using entitydb_test::raised;
using namespace access_keys;
using Values = std::vector<double>;

constexpr double UNTOUCHED = -77.0;  // a value that a read must leave alone

// Base fixture that gives each test a fresh model, already made current, so that creators called
// without a container put their entities into it. The helpers fill attributes directly through the
// entity database, so a reader can be tested without relying on the writer that belongs to it.
class Accessors : public testing::Test {
protected:
    void SetUp() override { model = entitydb_test::model_current("accessors"); }

    entity_tag make(std::int32_t type, std::int32_t subtype = 0) {
        return entitydb_test::make(model, type, subtype);
    }
    static void append_ints(entity_tag tag, attribute_key key, std::vector<std::int32_t> values) {
        entitydb_test::append_ints(tag, key, std::move(values));
    }
    static void append_reals(entity_tag tag, attribute_key key, Values values) {
        entitydb_test::append_reals(tag, key, std::move(values));
    }
    // Appends all the targets in one call and passes the inverse key along, so that each target
    // also gets its back link. Tests that count rows under the inverse key depend on this. A
    // target of 0 is allowed and makes an empty reference row.
    static void append_refs(entity_tag tag, attribute_key key, std::vector<entity_tag> targets) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &n, targets.data(), &first);
    }
    // Counts the stored rows of a key directly in the entity database, giving the tests a figure
    // that does not come from the accessors they check.
    static std::int32_t rows(entity_tag tag, attribute_key key) {
        return attr_value_count(&tag, &key);
    }

    entitydb_test::Model model;
};

// ---- Occurrence modes ---------------------------------------------------------------------------

// A line with its own values, an instance of it with values of its own, and a (light) proxy of
// the line under the instance, placed with a quarter turn, a shift and a divisor of 2.
class PlacedProxyOfALine : public Accessors {
protected:
    // The order matters: the base SetUp makes the model that make() needs, the instance needs the
    // line, and the proxy needs both. The placement comes last because it is attached to the
    // proxy.
    void SetUp() override {
        Accessors::SetUp();
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        line = make(3);
        const std::int32_t ints[3] = {7, 8, 9};
        const double a[2] = {2.0, 4.0}, b[2] = {10.0, 20.0};
        entity_row_append_a(&line, ints, a, b);
        // The line gets 5 and the instance gets 6 under the same key, so the value that comes back
        // tells whose attribute an accessor read.
        append_ints(line, INTS, {5});
        instance = occurrences->instance(model.tag, line);
        append_ints(instance, INTS, {6});
        proxy = occurrences->proxy(instance, line);
        // With the divisor of 2 the row's first pair {2, 4} reads as {1, 2} through the proxy,
        // while the same row read from the line itself stays {2, 4}.
        occurrences->place(proxy, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    }

    // Declared in the derived fixture, so it is destroyed before the base's model member.
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag line = 0, instance = 0, proxy = 0;
};

// Runs accessors of differing occurrence modes over the same three entities. int_of and row_of
// wrap an accessor so that its outputs become one vector of doubles, which lets a single table
// hold the tag, the accessor and the expected result.
TEST_F(PlacedProxyOfALine, EachModeReadsWhatItsRuleNames) {
    const auto int_of = [](std::int32_t (*accessor)(const entity_tag*, std::int32_t*)) {
        // The accessor pointer is captured by value because the inner lambda outlives the call of
        // int_of that made it.
        return [accessor](entity_tag tag) {
            // The double constant converts exactly to the int -77, so an expected 0 proves that
            // the accessor wrote its default rather than leaving the output alone.
            std::int32_t out = UNTOUCHED;
            accessor(&tag, &out);
            return Values{static_cast<double>(out)};
        };
    };
    const auto row_of = [](std::int32_t (*accessor)(const entity_tag*, std::int32_t*, double*)) {
        return [accessor](entity_tag tag) {
            std::int32_t ints[3] = {};
            // Four doubles are offered whatever the accessor writes. The placed reader fills two,
            // so the last two stay UNTOUCHED in its expected rows, while the reader of both groups
            // fills all four.
            double doubles[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
            accessor(&tag, ints, doubles);
            Values read(ints, ints + 3);
            read.insert(read.end(), doubles, doubles + 4);
            return read;
        };
    };
    struct Case {
        const char* what;
        std::function<Values(entity_tag)> read;
        entity_tag tag;
        Values expected;
    };
    // The three modes part on the occurrences. Without resolving, the proxy has no int of its own
    // and gives 0; resolved, it gives the line's 5, but the instance keeps its own 6; the target
    // mode takes both occurrences to the line's row. Only the placed mode changes numbers, and
    // only for the placed proxy: 2 / 2 = 1 and 4 / 2 = 2.
    const Case cases[] = {
        {"none: the line's own int", int_of(entity_int_attr_get), line, {5}},
        {"none: a proxy counts nothing, so the default", int_of(entity_int_attr_get), proxy, {0}},
        {"none: an instance's own int", int_of(entity_int_attr_get), instance, {6}},
        {"resolved: a proxy reads its target", int_of(entity_int_rows_get_resolved), proxy, {5}},
        {"resolved: an instance keeps its own",
         int_of(entity_int_rows_get_resolved),
         instance,
         {6}},
        {"target: a proxy reads the line as stored",
         row_of(entity_ints_reals_get_a),
         proxy,
         {7, 8, 9, 2, 4, 10, 20}},
        {"target: an instance reads its definition",
         row_of(entity_ints_reals_get_a),
         instance,
         {7, 8, 9, 2, 4, 10, 20}},
        {"placed: lengths divided by the proxy's divisor",
         row_of(entity_ints_reals_get_placed),
         proxy,
         {7, 8, 9, 1, 2, UNTOUCHED, UNTOUCHED}},
        {"placed: a plain line reads exactly as stored",
         row_of(entity_ints_reals_get_placed),
         line,
         {7, 8, 9, 2, 4, UNTOUCHED, UNTOUCHED}},
        {"placed: an unplaced instance reads its definition unplaced",
         row_of(entity_ints_reals_get_placed),
         instance,
         {7, 8, 9, 2, 4, UNTOUCHED, UNTOUCHED}},
    };
    // The label is printed on a mismatch, since the loop gives every case the same source
    // position.
    for (const Case& c : cases) EXPECT_EQ(c.read(c.tag), c.expected) << c.what;
}

// Checks which doubles of a placed read are scaled, that the scaling comes from the proxy handed
// in, and that reader b depends on the target having exactly one row.
TEST_F(PlacedProxyOfALine, PlacedLengthsFollowTheCallersPlacement) {
    // The target's row count decides; the first two doubles are lengths, the others plain.
    double doubles[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    std::int32_t count = 0;
    entity_values_get_placed_b(&proxy, doubles, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Values(doubles, doubles + 4), (Values{1, 2, 10, 20}));
    // Read directly, the line has no placement to apply, so the lengths come back as the stored 2
    // and 4.
    entity_values_get_placed_b(&line, doubles, &count);
    EXPECT_EQ(Values(doubles, doubles + 4), (Values{2, 4, 10, 20}));
    const double second[2] = {};
    const std::int32_t ints_again[3] = {1, 1, 1};
    // Gives the line a second row, which is the case in which reader b reports the count but reads
    // no row.
    entity_row_append_a(&line, ints_again, second, second);
    // Refilled so that the zeros expected below must have been written by this call and not left
    // over from the one before.
    std::fill(doubles, doubles + 4, UNTOUCHED);
    entity_values_get_placed_b(&proxy, doubles, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Values(doubles, doubles + 4), Values(4, 0.0)) << "cleared; two rows read nothing";

    // Of the pair {6, 8} the first is a length and becomes 6 / 2 = 3, while 8 passes through
    // unscaled.
    append_reals(line, REALS_H, {6.0, 8.0});
    double two[2] = {};
    entity_values_get_placed_c(&proxy, two);
    EXPECT_EQ(Values(two, two + 2), (Values{3, 8})) << "only the first double is a length";
    // A second proxy of the line, placed with a divisor of 4, places by its own placement.
    const entity_tag other = occurrences->proxy(instance, line);
    // Both proxies share one target, so a result scaled by 2 here would mean that the placement
    // was looked up from the line instead of the proxy. The first row gives 2 / 4 = 0.5 and 4 / 4
    // = 1. This reader takes the first row even though the line now has two.
    occurrences->place(other, occurrence_double::placement(0, {0, 0, 0}, 4.0));
    std::int32_t ints[3] = {};
    entity_ints_reals_get_placed(&other, ints, two);
    EXPECT_EQ(Values(two, two + 2), (Values{0.5, 1.0}));
}

// Separates two ways in which a write to an occurrence is refused: the accessor layer itself
// raises ACCESS_PROXY_REFUSED when the descriptor's mode is rejected, and otherwise the entity
// database raises its own error. In both cases the line's stored values must survive.
TEST_F(PlacedProxyOfALine, AWriterThatRejectsOccurrencesLeavesTheTargetAlone) {
    // The descriptor is copied so that changing its mode stays local to this test and leaves the
    // shared accessor table as it was.
    accessor_descriptor rejecting = *accessor_descriptor_find("entity_reals_put_a");
    rejecting.mode = proxy_mode::rejected;
    // The line needs a row under the key that entity_reals_put_a writes, so that a write leaking
    // through an occurrence would show as a changed value.
    append_reals(line, POINTS, {1.0, 2.0, 3.0});
    const double written[3] = {9.0, 9.0, 9.0};
    EXPECT_EQ(raised([&] { accessor_reals_put(rejecting, &proxy, written); }),
              ACCESS_PROXY_REFUSED);
    EXPECT_EQ(raised([&] { accessor_reals_put(rejecting, &instance, written); }),
              ACCESS_PROXY_REFUSED);
    double read[3] = {};
    entity_reals_get_a(&line, read);
    EXPECT_EQ(Values(read, read + 3), (Values{1, 2, 3}));
    // The writers of the layer hand an occurrence on as given: the entity database refuses to
    // overwrite its values.
    EXPECT_EQ(raised([&] { entity_reals_put_a(&proxy, written); }), 630013);
    entity_reals_get_a(&line, read);
    EXPECT_EQ(Values(read, read + 3), (Values{1, 2, 3}));
    // The rejected mode concerns occurrences alone: the same descriptor writes normally when it is
    // given the line itself.
    accessor_reals_put(rejecting, &line, written);
    entity_reals_get_a(&line, read);
    EXPECT_EQ(Values(read, read + 3), (Values{9, 9, 9}));
}

// The class of an occurrence is that of its target, for a proxy and an instance alike, but
// resolving a proxy is narrower: the proxy goes to the line, while the instance resolves to
// itself.
TEST_F(PlacedProxyOfALine, ClassAndSubtypeOfAnOccurrenceAreItsTargets) {
    EXPECT_EQ(entity_class_code(&proxy), 3);
    EXPECT_EQ(entity_class_code(&instance), 3);
    entity_tag resolved = 0;
    proxy_target_resolve_ref(&proxy, &resolved);
    EXPECT_EQ(resolved, line);
    proxy_target_resolve_ref(&instance, &resolved);
    EXPECT_EQ(resolved, instance);
    const entity_tag member = make(4);
    append_refs(line, MEMBERS, {member});
    // The instance gets a member row of its own because the reader below does not go to its
    // definition by way of the proxy rule.
    append_refs(instance, MEMBERS, {member});
    // Starts at a value that is no expected answer, so the 0 read for the proxy is known to have
    // been written, although the proxy's line does have a member in row 1.
    entity_tag out = 99;
    const std::int32_t row = 1;
    entity_ref_at_get_unless_proxy(&proxy, &row, &out);
    EXPECT_EQ(out, 0u);
    entity_ref_at_get_unless_proxy(&line, &row, &out);
    EXPECT_EQ(out, member);
    entity_ref_at_get_unless_proxy(&instance, &row, &out);
    EXPECT_EQ(out, member) << "an instance is no proxy";
}

// ---- Absent attributes --------------------------------------------------------------------------

TEST_F(Accessors, AbsentAttributesGiveTheDefaultOfTheirRow) {
    // No attribute is ever appended to this entity, so each lambda below exercises the absent
    // branch of its accessor.
    const entity_tag bare = make(5);
    struct Case {
        const char* what;
        std::function<Values()> read;
        Values expected;
    };
    // The outputs start at 9, UNTOUCHED or another value unlike the default, where the case
    // compares them, so that a written default can be told from an output left alone. Both
    // behaviours occur in the table, and callers have to know which one their accessor has.
    const Case cases[] = {
        {"interval",
         [&] {
             // An absent interval reads as 0 to 1, not as an empty interval of two zeros.
             double o[2] = {UNTOUCHED, UNTOUCHED};
             entity_interval_get(&bare, o);
             return Values(o, o + 2);
         },
         {0.0, 1.0}},
        {"first int", [&] { return Values{double(entity_first_ref_get(&bare))}; }, {-1}},
        {"int rows, default 1",
         [&] {
             std::int32_t o = 0;
             entity_int_attr_get_default1(&bare, &o);
             return Values{double(o)};
         },
         {1}},
        {"one int",
         [&] {
             std::int32_t o = 9;
             entity_int_attr_get(&bare, &o);
             return Values{double(o)};
         },
         {0}},
        {"ints of a row: the first word",
         [&] {
             // Just the first word is cleared. The second keeps its 9, so a caller reading a pair
             // must not take the second word as set when the attribute is absent.
             std::int32_t o[2] = {9, 9};
             entity_int_attr_get_c(&bare, o);
             return Values{double(o[0]), double(o[1])};
         },
         {0, 9}},
        {"int rows or the default block",
         [&] {
             // An absent attribute still fills the output, with a default block that starts with
             // 1, and present = 0 is what tells it from stored values.
             std::int32_t o[4] = {9, 9, 9, 9}, present = 9;
             entity_refs_or_default(&bare, o, &present);
             return Values{double(present), double(o[0]), double(o[1]), double(o[3])};
         },
         {0, 1, 0, 0}},
        {"single reference",
         [&] {
             entity_tag o = 9;
             entity_ref_attr_get(&bare, &o);
             return Values{double(o)};
         },
         {0}},
        {"reference with a found flag: out untouched",
         [&] {
             // Unlike the plain reference reader above, this one leaves the output as it was, so
             // the caller must look at the flag before using the reference.
             entity_tag o = 9;
             std::int32_t found = 9;
             entity_ref_attr_get_flag(&bare, &o, &found);
             return Values{double(found), double(o)};
         },
         {0, 9}},
        {"reference list",
         [&] {
             // The list may stay uninitialised because a count of 0 means that no element was
             // given; the count is all that is compared.
             entity_tag list[2];
             std::int32_t count = 9;
             entity_ref_list_get(&bare, &count, list);
             return Values{double(count)};
         },
         {0}},
        {"first of a list",
         [&] {
             // Here the reference is cleared along with the flag, in contrast to the other reader
             // with a found flag, which keeps the 9.
             entity_tag o = 9;
             std::int32_t found = 9;
             entity_list_get_flag(&bare, &found, &o);
             return Values{double(found), double(o)};
         },
         {0, 0}},
        {"reference at the fixed row",
         [&] {
             entity_tag o = 9;
             entity_ref_at_row_get_opt(&bare, &o);
             return Values{double(o)};
         },
         {0}},
        {"parameter-record link",
         [&] {
             entity_tag o = 9;
             entity_int_attr_get_opt(&bare, &o);
             return Values{double(o)};
         },
         {0}},
        {"real rows with a present flag",
         [&] {
             double o[1] = {UNTOUCHED};
             std::int32_t present = 9;
             entity_real_rows_get_opt_a(&bare, o, &present);
             return Values{double(present), o[0]};
         },
         {0, 0.0}},
        {"real rows left untouched",
         [&] {
             // This reader reports nothing at all about absence, so a caller has to put its own
             // default into the buffer beforehand.
             double o[1] = {UNTOUCHED};
             entity_real_rows_get_opt_c(&bare, o);
             return Values{o[0]};
         },
         {UNTOUCHED}},
        {"real rows or zero",
         [&] {
             // The counterpart of the reader before it: the same kind of rows, but absence is
             // written out as 0.0.
             double o[1] = {UNTOUCHED};
             entity_real_rows_get_opt_e(&bare, o);
             return Values{o[0]};
         },
         {0.0}},
        {"points",
         [&] {
             double o[3];
             std::int32_t count = 9;
             entity_points_get_all(&bare, &count, o);
             return Values{double(count)};
         },
         {0}},
        {"alternative record",
         [&] {
             std::int32_t kind = 9;
             counted_string text{};
             double a[3], b[2];
             entity_alt_record_get(&bare, &kind, &text, a, b);
             return Values{double(kind)};
         },
         {0}},
        {"last row cleared",
         [&] {
             // With no rows there is no last row, and all three output groups are cleared rather
             // than left at 9.
             std::int32_t ints[3] = {9, 9, 9};
             double a[2] = {9, 9}, b[2] = {9, 9};
             entity_last_row_get(&bare, ints, a, b);
             return Values{double(ints[0]), double(ints[2]), a[1], b[1]};
         },
         {0, 0, 0, 0}},
        {"placed ints and lengths",
         [&] {
             std::int32_t ints[3] = {9, 9, 9};
             double d[2] = {9, 9};
             entity_ints_reals_get_placed(&bare, ints, d);
             return Values{double(ints[2]), d[0], d[1]};
         },
         {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

// Readers that need a certain row count, a range or a row number must refuse a mismatch instead of
// reading part of what is there.
TEST_F(Accessors, ReadersOfARowCountReadNothingOutsideIt) {
    const entity_tag two_rows = make(5);
    append_reals(two_rows, REALS, {3.0, 4.0});
    double out[2] = {UNTOUCHED, UNTOUCHED};
    // The reader wants exactly one row. With two it writes 0.0 into the first double, as if the
    // attribute were absent, and leaves the second double alone.
    entity_reals_get_opt_a(&two_rows, out);
    EXPECT_EQ(out[0], 0.0) << "two rows are not one";
    EXPECT_EQ(out[1], UNTOUCHED);

    const entity_tag listing = make(5);
    const entity_tag a = make(4), b = make(4), c = make(4);
    append_refs(listing, MEMBERS, {a, b, c});
    struct Case {
        std::int32_t first, count, ok;
        std::vector<entity_tag> read;
    };
    // Rows count from 1 and the whole range must lie inside the three rows. First 2 with count 2
    // ends at row 2 + 2 - 1 = 3 and gives b and c; first 1 with count 4 ends at row 4 and is
    // refused. A refused range clears ok and leaves the buffer at 9, with no partial read.
    const Case cases[] = {{0, 1, 0, {9, 9}}, {1, 4, 0, {9, 9}}, {-1, 2, 0, {9, 9}},
                          {2, 2, 1, {b, c}}, {1, 1, 1, {a, 9}}, {3, 1, 1, {c, 9}}};
    for (const Case& k : cases) {
        entity_tag got[2] = {9, 9};
        std::int32_t ok = 9;
        entity_list_range_get(&listing, &k.first, &k.count, got, &ok);
        EXPECT_EQ(ok, k.ok) << k.first << " " << k.count;
        EXPECT_EQ(std::vector<entity_tag>(got, got + 2), k.read) << k.first << " " << k.count;
    }
    entity_tag empty_out[1] = {9};
    std::int32_t ok = 9;
    // With an empty list even row 1 is out of range.
    const entity_tag empty = make(5);
    const std::int32_t first = 1, count = 1;
    entity_list_range_get(&empty, &first, &count, empty_out, &ok);
    EXPECT_EQ(ok, 0);
    entity_tag short_out = 9;
    // One past the last of the three rows: this reader answers 0 instead of raising an error.
    const std::int32_t beyond = 4;
    entity_list_ref_at_get_c(&listing, &beyond, &short_out);
    EXPECT_EQ(short_out, 0u);
    // The null handle is accepted as well and gives the null reference.
    const entity_tag none = 0;
    entity_list_ref_at_get_c(&none, &first, &short_out);
    EXPECT_EQ(short_out, 0u);
}

// ---- Writers and their readers ------------------------------------------------------------------

TEST_F(Accessors, WritersAndTheirReadersMeetOnTheSameAttribute) {
    const entity_tag e = make(5);
    // A writer, the reader that must see its values, the key that both use, and the number of
    // doubles in one row of that key.
    struct Pair {
        const char* what;
        std::int32_t (*put)(const entity_tag*, const double*);
        std::int32_t (*get)(const entity_tag*, double*);
        attribute_key key;
        std::int32_t width;
    };
    const Pair pairs[] = {
        {"a", entity_reals_put_a, entity_reals_get_a, POINTS, 3},
        {"b", entity_reals_put_b, entity_reals_get_b, REALS, 1},
        {"c", entity_reals_put_c, entity_reals_get_c, INTERVAL, 2},
        {"d", entity_reals_put_d, entity_reals_get_d, REALS6, 6},
        {"e", entity_reals_put_e, entity_reals_get_e, REALS_H, 2},
        {"f", entity_reals_put_f, entity_reals_get_f, REALS_G, 1},
    };
    for (const Pair& p : pairs) {
        // A row of zeros is stored first, so the put writers have an existing row to overwrite.
        append_reals(e, p.key, Values(static_cast<std::size_t>(p.width), 0.0));
        Values written(static_cast<std::size_t>(p.width));
        // Gives 10, 20, 30 and so on, distinct within the row, so that swapped or dropped elements
        // show up in the comparison.
        for (std::int32_t k = 0; k < p.width; ++k) written[k] = 10.0 * (k + 1);
        p.put(&e, written.data());
        Values read(static_cast<std::size_t>(p.width), UNTOUCHED);
        p.get(&e, read.data());
        EXPECT_EQ(read, written) << p.what;
    }
    // The set writers append the first time and overwrite afterwards; the clear writers delete
    // only a single row.
    const double first[2] = {1.0, 2.0}, second[2] = {3.0, 4.0};
    const entity_tag s = make(5);
    entity_real_rows_set_a(&s, first);
    // The second call must replace the row: the count stays 1 and the read gives {3, 4}.
    entity_real_rows_set_a(&s, second);
    EXPECT_EQ(entity_attr_count_h(&s), 1);
    double read[2] = {};
    std::int32_t present = 0;
    entity_real_rows_get_opt_b(&s, read, &present);
    EXPECT_EQ(Values(read, read + 2), (Values{3, 4}));
    EXPECT_EQ(present, 1);
    entity_real_rows_clear_b(&s);
    EXPECT_EQ(entity_attr_count_h(&s), 0);
    // Two rows under one key, the case in which the clear writer must hold back; the single row
    // cleared just before shows the opposite case.
    append_reals(s, REALS_G, {1.0, 2.0});
    entity_real_rows_clear_a(&s);
    EXPECT_EQ(entity_attr_count_g(&s), 2) << "two rows are kept";
    const std::int32_t pair[2] = {5, 6};
    entity_int_rows_set_b(&s, pair);
    EXPECT_EQ(entity_attr_count_i(&s), 1);
}

TEST_F(Accessors, FlagAttributeIsMadeOnceAndRemovedByMode) {
    const entity_tag e = make(5);
    struct Step {
        std::int32_t mode, present_after;
    };
    // Mode 1 creates the flag and is harmless when repeated, mode 2 removes it and is harmless
    // when it is already gone, and 7 stands for a mode that changes nothing. The last step shows
    // that the flag can be made again after removal.
    const Step steps[] = {{1, 1}, {1, 1}, {7, 1}, {2, 0}, {2, 0}, {1, 1}};
    for (const Step& s : steps) {
        entity_flag_attr_set(&e, &s.mode);
        EXPECT_EQ(entity_attr_present_a(&e), s.present_after) << "mode " << s.mode;
        // Counted by key, so that a repeated mode 1 which appended a second row would be noticed.
        EXPECT_LE(rows(e, FLAG), 1);
    }
    std::int32_t value = 9;
    entity_int_attr_get_b(&e, &value);
    EXPECT_EQ(value, 0);
}

// Follows an entity from one row to two. The pair reader works for exactly one row, while the
// last-row reader follows the newest row.
TEST_F(Accessors, RowsAppendedWithIntsAndTwoGroupsReadBack) {
    const entity_tag e = make(5);
    const std::int32_t ints1[3] = {1, 2, 3}, ints2[3] = {4, 5, 6};
    const double a1[2] = {1.5, 2.5}, b1[2] = {3.5, 4.5}, a2[2] = {5.5, 6.5}, b2[2] = {7.5, 8.5};
    entity_row_append_a(&e, ints1, a1, b1);
    double a[2] = {}, b[2] = {};
    std::int32_t count = 0;
    entity_reals_pair_get(&e, a, b, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Values(b, b + 2), Values(b1, b1 + 2));
    entity_row_append_a(&e, ints2, a2, b2);
    // One array serves for both output groups, which is enough here because neither group may be
    // written when there are two rows.
    double untouched[2] = {UNTOUCHED, UNTOUCHED};
    entity_reals_pair_get(&e, untouched, untouched, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(untouched[0], UNTOUCHED) << "two rows: nothing read";
    std::int32_t ints[3] = {};
    entity_last_row_get(&e, ints, a, b);
    EXPECT_EQ(std::vector<std::int32_t>(ints, ints + 3), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(Values(a, a + 2), Values(a2, a2 + 2));
    EXPECT_EQ(Values(b, b + 2), Values(b2, b2 + 2));
    EXPECT_EQ(entity_list_count_h(&e), 2);
    const double c[2] = {0.25, 0.75};
    // The same pair goes into both groups, so the four doubles read back are that pair twice.
    entity_reals_put_pair(&e, c, c);
    double row[4] = {};
    entity_ints_reals_get_b(&e, ints, row);
    EXPECT_EQ(Values(row, row + 4), (Values{0.25, 0.75, 0.25, 0.75}));
}

// ---- Lists with parallel ints and inverse links -------------------------------------------------

TEST_F(Accessors, ListRowsReferTargetsOfTheSameContainerOnly) {
    // The list ends up with the rows a, b, a. The repeated target checks first-match lookup and
    // removal of a single row, and the parallel ints must keep step with the list through every
    // change.
    const entity_tag list = make(5);
    const entity_tag a = make(4), b = make(4);
    const double da[3] = {1, 2, 3}, db[3] = {4, 5, 6};
    const std::int32_t ia = 11, ib = 22;
    entity_ref_row_add(&list, &a, &ia, da);
    entity_ref_row_add(&list, &b, &ib, db);
    // This adder takes no parallel int, yet the parallel attribute must still grow to three rows,
    // or its row numbers would no longer match those of the list.
    entity_row_add_reals(&list, &a, da);  // a second row naming a
    EXPECT_EQ(entity_list_count_b(&list), 3);
    EXPECT_EQ(rows(a, attribute_key_make_reference(attribute_key_number(ROW_REFS), 0, 1)), 2)
        << "each row is linked back from its target";

    std::int32_t row = 0;
    // The lookup functions take the value as an int, so the handles are converted once here.
    const auto value_of = [](entity_tag tag) { return static_cast<std::int32_t>(tag); };
    const std::int32_t value_a = value_of(a), value_b = value_of(b);
    entity_list_find(&list, &value_a, &row);
    EXPECT_EQ(row, 1) << "the first of two rows naming a";
    entity_list_find(&list, &value_b, &row);
    EXPECT_EQ(row, 2);
    entity_tag ref = 0;
    double doubles[3] = {};
    // Row still holds 2 from the lookup of b, so the doubles expected are those added with b.
    entity_list_ref_reals_get(&list, &row, &ref, doubles);
    EXPECT_EQ(ref, b);
    EXPECT_EQ(Values(doubles, doubles + 3), Values(db, db + 3));

    // The parallel ints: two rows from the adds; the third list row grows them by one.
    std::int32_t parallel = 0;
    // Finds the row whose reference equals the value and reads the parallel int of that same row:
    // b is in row 2, which was added with 22.
    entity_row_for_value_get(&list, &value_b, &parallel);
    EXPECT_EQ(parallel, 22);
    EXPECT_EQ(rows(list, PARALLEL), 3);
    const std::int32_t changed = 33;
    entity_row_for_value_put(&list, &value_b, &changed);
    entity_row_for_value_get(&list, &value_b, &parallel);
    EXPECT_EQ(parallel, 33);

    // Takes out one matching row, not both: three rows become two, and b moves from row 2 to row
    // 1. Had the parallel row stayed behind, the lookup of b would now read 11, the int added with
    // a, instead of 33.
    entity_list_remove_value(&list, &value_a);
    EXPECT_EQ(entity_list_count_b(&list), 2);
    entity_list_find(&list, &value_b, &row);
    EXPECT_EQ(row, 1);
    entity_row_for_value_get(&list, &value_b, &parallel);
    EXPECT_EQ(parallel, 33) << "the parallel row went with its list row";

    // A second model supplies a target in another container. Both appenders raise 65 for it, and
    // the list count must stay the same afterwards.
    const entitydb_test::Model other = entitydb_test::model("elsewhere");
    const entity_tag foreign = entitydb_test::make(other, 4);
    EXPECT_EQ(raised([&] { entity_row_add_reals(&list, &foreign, da); }), 65);
    EXPECT_EQ(raised([&] { entity_refs_append_same_container(&list, &foreign); }), 65);
    EXPECT_EQ(entity_list_count_b(&list), 2) << "nothing appended";
}

// A reference and its back link have to change together: replacing or deleting a row removes the
// link from the old target, and a replacement adds one to the new target.
TEST_F(Accessors, ReplacedAndDeletedReferencesMoveTheirInverseLinks) {
    const entity_tag e = make(5);
    const entity_tag a = make(4), b = make(4), c = make(4);
    const attribute_key back = attribute_key_inverse(MEMBERS);
    append_refs(e, MEMBERS, {a, b});
    const std::int32_t row2 = 2;
    // Replaces b by c in row 2, so b loses its only back link and c gains one.
    entity_ref_put_at(&e, &row2, &c);
    EXPECT_EQ(rows(b, back), 0);
    EXPECT_EQ(rows(c, back), 1);
    // Readers of whole lists may write up to ACCESSOR_LIST_ROWS references, so the buffer has that
    // size however short the list is.
    entity_tag list[ACCESSOR_LIST_ROWS] = {};
    std::int32_t count = 0;
    entity_refs_get_b(&e, &count, list);
    EXPECT_EQ(std::vector<entity_tag>(list, list + count), (std::vector<entity_tag>{a, c}));
    const std::int32_t none = 0;
    entity_ref_row_delete_a(&e, &none);
    EXPECT_EQ(entity_list_count_a(&e), 2) << "row 0 deletes nothing";
    const std::int32_t row1 = 1;
    // Row 1 holds a; removing it drops a's back link and leaves c as the one remaining row.
    entity_ref_row_delete_a(&e, &row1);
    EXPECT_EQ(rows(a, back), 0);
    EXPECT_EQ(entity_list_count_a(&e), 1);

    const entity_tag group = make(60);
    // What this call appends is what the single-reference reader returns, under another attribute
    // than the members above.
    entity_refs_append_same_container(&e, &group);
    entity_tag owner = 0;
    entity_ref_attr_get(&e, &owner);
    EXPECT_EQ(owner, group);
    entity_ref_attr_clear(&e);
    entity_ref_attr_get(&e, &owner);
    EXPECT_EQ(owner, 0u);
    entity_ref_attr_clear(&e);  // absent: nothing to do
    // The null handle is also accepted by the clear and leads to no error.
    const entity_tag zero = 0;
    entity_ref_attr_clear(&zero);
}

TEST_F(Accessors, RefsPickedByCodeReadTheirOwnKey) {
    const entity_tag e = make(5);
    const entity_tag a = make(4), b = make(4);
    append_refs(e, 0x24011141u, {a});  // code 3 of the first table
    append_refs(e, 0x040113C1u, {b});  // any other code
    entity_tag list[ACCESSOR_LIST_ROWS] = {};
    std::int32_t count = 0;
    // Code 3 has a key of its own and finds a, and 9 falls to the key for other codes and finds b.
    // Code 2 does not fall to that shared key, since it would then find b as well; here it finds
    // nothing.
    const std::int32_t code3[1] = {3}, code9[1] = {9}, code2[1] = {2};
    entity_refs_by_code_get_a(&e, code3, &count, list);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], a);
    entity_refs_by_code_get_a(&e, code9, &count, list);
    EXPECT_EQ(list[0], b);
    entity_refs_by_code_get_a(&e, code2, &count, list);
    EXPECT_EQ(count, 0);
    const std::int32_t code = 8;
    entity_refs_by_code_get_b(&e, &code, &count, list);
    EXPECT_EQ(count, 0);
}

// Each reference row yields nine doubles: the two stored axes and a third that completes them. For
// (0, 1, 0) and (-1, 0, 0) the cross product is (0, 0, 1).
TEST_F(Accessors, ReferencedFramesAreNineDoublesPerRow) {
    const entity_tag e = make(5);
    const double axes[6] = {0, 1, 0, -1, 0, 0};
    const entity_tag a = frame_entity_create(model.id, axes);
    // The second row is an empty reference. It must still take up its nine doubles, as zeros, so
    // that row n starts at 9 * (n - 1).
    append_refs(e, MEMBERS, {a, 0});
    double frames[18];
    std::fill(frames, frames + 18, UNTOUCHED);
    entity_ref_frames_get(&e, frames);
    EXPECT_EQ(Values(frames, frames + 9), (Values{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Values(frames + 9, frames + 18), Values(9, 0.0)) << "an empty reference";
    // With no entity there are no rows, so nothing is written, in contrast to the empty reference,
    // which is cleared.
    const entity_tag none = 0;
    std::fill(frames, frames + 18, UNTOUCHED);
    entity_ref_frames_get(&none, frames);
    EXPECT_EQ(frames[0], UNTOUCHED);
}

// A reader of every row writes into the caller's buffer of ACCESSOR_LIST_ROWS references: a
// longer list is refused before anything is written.
TEST_F(Accessors, AReaderOfEveryRowRefusesAListLongerThanItsBuffer) {
    const entity_tag e = make(5);
    const entity_tag member = make(4);
    // The same member may appear in many rows, so one target is enough to fill the list to its
    // limit.
    append_refs(e, MEMBERS, std::vector<entity_tag>(ACCESSOR_LIST_ROWS, member));
    // One element more than the limit, so there is room for the extra reference if a reader were
    // to write it.
    std::vector<entity_tag> list(ACCESSOR_LIST_ROWS + 1, 7);
    std::int32_t count = -1;
    entity_refs_get_b(&e, &count, list.data());
    // A list of exactly the limit is still read in full; the refusal starts with one row more.
    EXPECT_EQ(count, ACCESSOR_LIST_ROWS);
    append_refs(e, MEMBERS, {member});
    // Resets the buffer after the successful read, so the 7 found in the first element afterwards
    // shows that the refusal came before the copying.
    std::fill(list.begin(), list.end(), 7);
    EXPECT_EQ(raised([&] { entity_refs_get_b(&e, &count, list.data()); }), 65);
    EXPECT_EQ(list[0], 7u);
}

TEST_F(Accessors, IntRowsAppendedOneByOneWithTheirFixedValue) {
    const entity_tag e = make(5);
    const std::int32_t three[1] = {3}, none[1] = {0};
    // A count of 0 appends nothing and does not create the attribute.
    entity_int_rows_append_n(&e, none);
    EXPECT_EQ(rows(e, PARALLEL), 0);
    entity_int_rows_append_n(&e, three);
    std::int32_t read[2] = {9, 9};
    const std::int32_t row = 1, count = 2, zero = 0;
    // Reads two of the three appended rows from row 1 on. The buffer held 9, so the zeros are the
    // fixed value with which the rows were appended.
    entity_int_rows_get_from(&e, &row, &count, read);
    EXPECT_EQ(std::vector<std::int32_t>(read, read + 2), (std::vector<std::int32_t>{0, 0}));
    read[0] = 9;
    entity_int_rows_get_from(&e, &row, &zero, read);
    EXPECT_EQ(read[0], 9) << "a count of 0 reads nothing";
}

// ---- Properties and queries ---------------------------------------------------------------------

TEST_F(Accessors, PropertyReadersTakeTheirFieldsOfTheRecord) {
    // The flag is set on the class before an entity of that class is made, because the property
    // readers below depend on it.
    entity_type_flag_word_set(6, TYPE_FLAG_PROPERTY_CLASS);  // type flag 2: records with properties
    const entity_tag e = make(6);
    persistent_object* record = handle_to_object(e);
    // The two values differ (12 and 4), and so do the numbers packed into the property word, so a
    // reader that takes the wrong field gives a visibly wrong answer.
    entity_record_property_value_set(record, 0, 12);  // the first value
    entity_record_property_value_set(record, 1, 4);   // the second value
    // Two single bits share the word with two small numbers: 2 placed from bit 8 and 5 placed from
    // bit 10. They come back as weight 2 and style 5.
    entity_record_property_word_set(
        record, static_cast<std::uint16_t>(PROPERTY_BIT2 | PROPERTY_BIT4 | (2u << 8) | (5u << 10)));
    EXPECT_EQ(entity_property_get_a(&e), 4);
    EXPECT_EQ(entity_property_get_b(&e), 12);
    EXPECT_EQ(entity_property_get_c(&e), 1);
    EXPECT_EQ(entity_property_get_d(&e), 2);
    std::int32_t a = 0, b = 0, c = 0;
    // The order of the outputs is the first value, then the number from bit 10, then the one from
    // bit 8, which gives 12, 5, 2 and not the order in which they lie in the word.
    entity_property_triplet_get(&e, &a, &b, &c);
    EXPECT_EQ(std::vector<std::int32_t>({a, b, c}), (std::vector<std::int32_t>{12, 5, 2}));
    EXPECT_EQ(entity_property_word6_get(&e), 12);
    EXPECT_EQ(entity_range_flag_get(&e), 1);
    entity_property_summary summary{};
    entity_properties_summary_get(&e, &summary);
    EXPECT_EQ(summary.level, 4);
    EXPECT_EQ(summary.flag, 1);
    EXPECT_EQ(summary.colour, 12);
    EXPECT_EQ(summary.style, 5);
    EXPECT_EQ(summary.weight, 2);
    // Property 7 counts only for classes with type flag 2.
    entity_record_property_word_set(record, PROPERTY_CONTAINER_HELD);
    EXPECT_EQ(entity_property7_get(&e), 1);
    EXPECT_EQ(entity_visible_test(&e), 1);
    const entity_tag plain = make(5);
    EXPECT_EQ(entity_property7_get(&plain), 0);
    EXPECT_EQ(entity_visible_test(&plain), 0);
}

TEST_F(Accessors, SmallQueriesOfHandlesCountsAndTolerances) {
    const entity_tag e = make(7, 2);
    std::int32_t cls = 0, subtype = 0;
    entity_class_subtype_get(&e, &cls, &subtype);
    EXPECT_EQ(cls, 7);
    EXPECT_EQ(subtype, 2);
    EXPECT_EQ(entity_subtype_code(&e), 2);
    EXPECT_EQ(entity_state_if_valid(&e), ENTITY_STATE_COMPLETE);
    // A handle value that was not given out in this test; the state query answers 0 for it instead
    // of raising an error.
    const entity_tag never = 0xFFFF0;
    EXPECT_EQ(entity_state_if_valid(&never), 0);
    // Whether a handle gives an object, also as the display's content test asks it.
    const entity_tag gone = make(3), none = 0;
    // Deleted before the table is run, so that its handle is a stale one, which must answer like a
    // handle that was never made.
    entity_delete(gone);
    const struct {
        const char* what;
        entity_tag tag;
        std::int32_t has;
    } handles[] = {
        {"live", e, 1}, {"never made", never, 0}, {"deleted", gone, 0}, {"none", none, 0}};
    for (const auto& h : handles) {
        EXPECT_EQ(entity_exists(&h.tag), h.has) << h.what;
        EXPECT_EQ(entity_content_test(&h.tag), h.has) << h.what;
    }
    EXPECT_EQ(entity_in_second_container_ref(&e), 0);
    // Before this call the entity does not count as being in the second container; making its
    // model the second container is all that changes the answer to 1.
    set_current_second_raw(model.id);
    EXPECT_EQ(entity_in_second_container(e), 1);

    // With nothing attached, the first output is -1 and not 0, while the two others are cleared
    // from 9 to 0.
    std::int32_t a = 0, b = 9, c = 9;
    entity_ref_counts_flags(&e, &a, &b, &c);
    EXPECT_EQ(std::vector<std::int32_t>({a, b, c}), (std::vector<std::int32_t>{-1, 0, 0}));

    // The base tolerance is 1.0e-4: near differs from 1 by half of it and far by twice as much.
    const double one = 1.0, near = 1.0 + 0.5e-4, far = 1.0 + 2.0e-4;
    struct Case {
        double b;
        std::int32_t kind, equal;
    };
    // The kind selects how strict the comparison is. Near counts as equal for kinds 0 and 1, but
    // not for kinds 2 and 5; for kind 5 the identical value is still equal.
    const Case cases[] = {{near, 0, 1}, {far, 0, 0}, {near, 1, 1},
                          {near, 2, 0}, {one, 5, 1}, {near, 5, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(tolerance_equal(&one, &k.b, &k.kind), k.equal) << k.b << " kind " << k.kind;
    EXPECT_EQ(tolerance_base_get(), 1.0e-4);
    // An exact comparison of doubles is intended: the entry must equal the square of the length
    // tolerance as computed here.
    EXPECT_EQ(tolerance_entry2_get(), tolerance_length_get() * tolerance_length_get());
    EXPECT_EQ(constant_real_get_a(), constant_real_get_b());
}

// ---- Creation -----------------------------------------------------------------------------------

TEST_F(Accessors, CreatorsMakeTheirClassInTheCurrentContainer) {
    // One variable receives the handles of the successive creations, so each check concerns the
    // entity made just before it.
    entity_tag made = 0;
    entity_create_fixed_a(&made);
    EXPECT_EQ(entity_container_id(made), model.id);
    EXPECT_EQ(entity_class_code(&made), 61);
    list_entity_create(&made);
    EXPECT_EQ(entity_list_count_h(&made), 1);
    entity_create_fixed_b(&made);
    EXPECT_EQ(entity_list_count_e(&made), 0);
    EXPECT_EQ(rows(made, REALS), 1);
    EXPECT_EQ(entity_attr_count_f(&made), 1);
    EXPECT_EQ(entity_attr_count_i(&made), 1);
    const std::int32_t subtype = 7;
    class53_create(&model.id, &subtype, &made);
    EXPECT_EQ(entity_class_code(&made), 53);
    EXPECT_EQ(entity_subtype_code(&made), 7);

    const entity_tag owner = make(5);
    // The requested subtype is checked against an allowed list: 4 raises 65, whereas 3 is accepted
    // and becomes the subtype of the new class 42 entity.
    const std::int32_t bad = 4, good = 3;
    EXPECT_EQ(raised([&] { class42_create_from_list(&owner, &bad, &made); }), 65);
    class42_create_from_list(&owner, &good, &made);
    EXPECT_EQ(entity_class_code(&made), 42);
    EXPECT_EQ(entity_subtype_code(&made), 3);
}

TEST_F(Accessors, DefaultSetOfTheSecondContainer) {
    // The creator takes no container argument and works on the second container, so this has to be
    // set first.
    set_current_second_raw(model.id);
    entity_tag made = 0;
    class53_default_set_create(&made);
    EXPECT_EQ(entity_class_code(&made), 53);
    EXPECT_EQ(entity_subtype_code(&made), 38);
    EXPECT_EQ(rows(made, INTS), 4);
    double frame[9] = {};
    entity_frame_reals_get(&made, frame);
    // The first two triples are unit axes, but the third is stored as zeros; it is not completed
    // to a third axis as in the referenced frames.
    EXPECT_EQ(Values(frame, frame + 9), (Values{1, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(container_is_acquired(model.id), 0) << "released by the call that acquired it";
}

}  // namespace

namespace {

// Packs the argument block with pointers to local outputs and returns the three values in the
// order a, b, level, so that one comparison covers them all.
std::vector<std::int32_t> display_attrs_of(entity_tag tag) {
    std::int32_t a = 0, b = 0, level = 0;
    display_attrs_get({tag, &a, &b, &level});
    return {a, b, level};
}

// The outputs start at -1, which is not an expected answer, so the default pair seen for an absent
// attribute must have been written by the reader.
std::vector<std::int32_t> int_pair_of(entity_tag tag) {
    std::int32_t pair[2] = {-1, -1};
    entity_int_pair_read({tag, pair});
    return {pair[0], pair[1]};
}

// The display word keeps its flag and stores only the levels it can write; absent, it reads the
// module's defaults without touching the entity database.
TEST_F(Accessors, DisplayWordEncodesItsValuesAndKeepsItsFlag) {
    using V = std::vector<std::int32_t>;
    // The null handle gives the module's defaults, whereas an existing entity without the word
    // gives 1, 1, 1 below.
    EXPECT_EQ(display_attrs_of(0), (V{DISPLAY_DEFAULT_A, DISPLAY_DEFAULT_B, DISPLAY_DEFAULT_LEVEL}));
    const entity_tag tag = make(5);
    EXPECT_EQ(display_attrs_of(tag), (V{1, 1, 1}));
    struct Case {
        std::int32_t a, b, level;
        V read_back;
    };
    // Values that cannot be stored turn into 1 when written: a = 3 and b = 0 both read back as 1,
    // and so does level 7, while level 6 is kept.
    const Case cases[] = {
        {2, 2, 6, {2, 2, 6}}, {1, 2, 3, {1, 2, 3}}, {3, 0, 2, {1, 1, 2}}, {2, 1, 7, {2, 1, 1}}};
    for (const Case& c : cases) {
        display_attrs_set({tag, c.a, c.b, c.level});
        EXPECT_EQ(display_attrs_of(tag), c.read_back) << c.a << " " << c.b << " " << c.level;
    }
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_DISPLAY_WORD);
    EXPECT_EQ(attr_value_count(&tag, &key), 1) << "one word, overwritten";
    // A word stored with level 8 and the flag: read as it stands, the flag kept by a write.
    const std::int32_t row = 1, rows = 1, stored = (7 << 3) | DISPLAY_WORD_FLAG;
    attr_put_int_rows(&tag, &key, &row, &rows, &stored);
    EXPECT_EQ(display_attrs_of(tag)[2], 8);
    display_attrs_set({tag, 2, 1, 2});
    std::int32_t word = 0;
    attr_get_int_rows(&tag, &key, &row, &rows, &word);
    // After setting a = 2, b = 1 and level 2, the level part is (2 - 1) << 3 = 8 and a contributes
    // 2. The old level bits are gone, while the flag, which the setter was never given, is still
    // there.
    EXPECT_EQ(word, DISPLAY_WORD_FLAG | 2 | (1 << 3));
}

TEST_F(Accessors, DisplayPairIsNormalisedWhenStored) {
    using V = std::vector<std::int32_t>;
    const entity_tag tag = make(5);
    EXPECT_EQ(int_pair_of(tag), (V{4, 0})) << "absent";
    struct Case {
        std::int32_t first, second;
        V stored;
    };
    // Unsuitable input is changed before storing: 5 with 3 falls back to the default pair 4, 0,
    // while for 6 with -1 the first value is kept and just the second becomes 0.
    const Case cases[] = {{6, 2, {6, 2}}, {5, 3, {4, 0}}, {4, 1, {4, 1}}, {6, -1, {6, 0}}};
    for (const Case& c : cases) {
        // The second value is passed ahead of the first, the reverse of the order in which the
        // pair is read back.
        pair_make(&tag, &c.second, &c.first);
        EXPECT_EQ(int_pair_of(tag), c.stored) << c.first << " " << c.second;
    }
    const attribute_key key = attribute_key_of_slot(KEY_SLOT_INT_PAIR);
    // Four writes leave a single row, so later ones overwrite the first instead of appending.
    EXPECT_EQ(attr_value_count(&tag, &key), 1);
}

}  // namespace
