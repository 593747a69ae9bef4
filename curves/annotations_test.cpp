// Annotation blocks as the curve layer reads them: item records and their lists, placed through
// an occurrence; attachment records and anchor points as end points; the record form of the
// range subtypes; the current entity's display properties; the view table stored in an entity.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "curves/curves.h"
#include "curves/curves_testing.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "testsupport/occurrence_double.h"

namespace {

using namespace curves_testing;

// Copies the three values into a vector, so that EXPECT_EQ compares contents, not pointers, and
// prints them on failure.
std::vector<double> three(const double* p) {
    return {p[0], p[1], p[2]};
}

// One annotation block with three items: a straight leader, an arc leader and a text item, and
// a (light) proxy of it placed by a quarter turn about z, a shift of (1, 2, 3) and a divisor of 2.
class AnnotationBlock : public CurveEntities {
protected:
    // Must match the packed row byte for byte, 16 bytes of ints and then 64 of doubles, because
    // the array is handed to attr_append_packed as raw memory.
    struct Item {
        std::int32_t ints[4];
        double doubles[8];  // two points, two lengths
    };

    void SetUp() override {
        CurveEntities::SetUp();
        // Has to come before the packed append below, which needs the item record attribute
        // defined.
        annotation_attributes_define();
        occurrences = std::make_unique<occurrence_double::Occurrences>();
        // Subtype 19 takes its end points from the first item, which the end point test relies on.
        block = make(CLASS_NOTE.value, 19);
        // Kinds 1, 2 and 2. The two kind 2 items have first lengths 6.0 and 0.5 in falling order,
        // so the range test needs the minimum to move after the first of them.
        const Item items[3] = {{{1, 7, 11, 12}, {1, 0, 0, 3, 0, 0, 2.0, 8.0}},
                               {{2, 0, 21, 22}, {0, 1, 0, 0, 4, 0, 6.0, 0.0}},
                               {{2, 0, 31, 32}, {5, 5, 5, 6, 6, 6, 0.5, 0.0}}};
        const attribute_key records = annotation_keys::item_records();
        const std::int32_t n = 3;
        std::int32_t first = 0;
        attr_append_packed(&block, &records, &n, items, &first);

        // Item 1 and 2 refer to symbol lists (A); item 1 to leader rows (B).
        symbols = make(41);
        symbol = make(42);
        append_ints(symbol, annotation_keys::symbol_words(), {120, 45});
        // Two symbol rows, (1, 3, 2, 0) and (1, 4, 1, 0), but one row of scales and one symbol
        // below: row 2 is there to show the defaults.
        append_ints(symbols, annotation_keys::symbol_rows(), {1, 3, 2, 0, 1, 4, 1, 0});
        append_reals(symbols, annotation_keys::symbol_scales(), {2.0, 3.0});
        refs_append(symbols, annotation_keys::symbol_refs(), {symbol});
        leaders = make(41);
        // Two leader rows: (0, 0) to (4, 0), then (4, 0) to (4, 2).
        append_reals(leaders, annotation_keys::leader_rows(), {0, 0, 4, 0, 4, 0, 4, 2});
        // Item 3 has a row that names nothing, whereas items 2 and 3 have no row at all in list B.
        // Both ways of lacking a list are covered.
        refs_append(block, annotation_keys::item_list_a(), {symbols, symbols, 0});
        refs_append(block, annotation_keys::item_list_b(), {leaders});
        append_reals(block, annotation_keys::item_length(), {2.5, 5.0, 1.0});
        append_reals(block, annotation_keys::item_frame(), {1, 1, 0, 2, 2, 0, 3, 3, 0});
        // Two rows of four ints, so row 2 is 5, 6, 7, 8.
        append_ints(block, annotation_keys::item_ints('c'), {1, 2, 3, 4, 5, 6, 7, 8});

        // The steps build on each other: the proxy needs the instance, and the placement needs the
        // proxy.
        instance = occurrences->instance(model.tag, block);
        proxy = occurrences->proxy(instance, block);
        occurrences->place(proxy, occurrence_double::placement(1, {1.0, 2.0, 3.0}, 2.0));
    }
    // Stores references together with the key of their inverse attribute. The row number returned
    // in first is not needed here. A target of 0 may be passed, as list A does for item 3.
    static void refs_append(entity_tag tag, attribute_key key, std::vector<entity_tag> targets) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t n = static_cast<std::int32_t>(targets.size());
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &n, targets.data(), &first);
    }
    // (x, y, z) placed: a quarter turn, the shift, then divided by 2.
    static std::vector<double> placed(double x, double y, double z) {
        // (1, 0, 0) becomes (0.5, 1.5, 1.5). The inputs are small whole numbers and the divisor is
        // 2, so the results are exact in binary and the tests can compare with EXPECT_EQ.
        return {(-y + 1.0) / 2.0, (x + 2.0) / 2.0, (z + 3.0) / 2.0};
    }

    // Held by pointer so that it is built in SetUp, after the base fixture's own set-up has run.
    std::unique_ptr<occurrence_double::Occurrences> occurrences;
    entity_tag block = 0, symbols = 0, symbol = 0, leaders = 0, instance = 0, proxy = 0;
};

// Reads the same item through the block and through its proxy. Ints come back as stored; points
// and lengths change through the proxy.
TEST_F(AnnotationBlock, ItemRecordsReadAsStoredAndPlacedThroughAnOccurrence) {
    annotation_item_record record{};
    double lengths[2];
    const std::int32_t item = 1;
    annotation_item_record_get(&block, &item, &record, lengths);
    EXPECT_EQ(record.kind, 1);
    EXPECT_EQ(record.style, 7);
    EXPECT_EQ(std::vector<std::int32_t>(record.words, record.words + 2),
              (std::vector<std::int32_t>{11, 12}));
    EXPECT_EQ(std::vector<double>(record.points, record.points + 6),
              (std::vector<double>{1, 0, 0, 3, 0, 0}));
    EXPECT_EQ(std::vector<double>(lengths, lengths + 2), (std::vector<double>{2.0, 8.0}));

    // The lengths 2 and 8 are halved, without turn or shift.
    annotation_item_record_get(&proxy, &item, &record, lengths);
    EXPECT_EQ(three(record.points), placed(1, 0, 0));
    // (3, 0, 0) is placed at (0.5, 2.5, 1.5).
    EXPECT_EQ(three(record.points + 3), placed(3, 0, 0));
    EXPECT_EQ(std::vector<double>(lengths, lengths + 2), (std::vector<double>{1.0, 4.0}));

    double length = 0.0, centre[3];
    const std::int32_t second = 2;
    // Item 2 stores 5.0, which the divisor makes 2.5.
    annotation_item_reals_get_placed(&proxy, &second, &length);
    EXPECT_EQ(length, 2.5);
    annotation_item_frame_reals_get_placed(&proxy, &second, centre);
    // (2, 2, 0) is placed at (-0.5, 2, 1.5); read through the block below, it stays as stored.
    EXPECT_EQ(three(centre), placed(2, 2, 0));
    annotation_item_frame_reals_get_placed(&block, &second, centre);
    EXPECT_EQ(three(centre), (std::vector<double>{2, 2, 0}));
}

// Checks the four list queries against one table of expected answers, then the rows of the symbol
// list itself.
TEST_F(AnnotationBlock, ItemListsAnswerByKindAndCountTheirRows) {
    // kind1 and kind2 are the lists expected from the two kind queries, with count1 and count2
    // their row counts; count_a and count_b do not depend on the kind. Item 4 lies past the
    // block's three items.
    struct Case {
        std::int32_t item;
        entity_tag kind1, kind2;
        std::int32_t count1, count2, count_a, count_b;
    };
    // Item 3 is of kind 2 but its list A names nothing.
    for (const Case c : {Case{1, symbols, 0, 2, 0, 2, 2}, Case{2, 0, symbols, 0, 2, 2, 0},
                         Case{3, 0, 0, 0, 0, 0, 0}, Case{4, 0, 0, 0, 0, 0, 0}}) {
        // Lists and counts have no geometry, so the proxy must answer exactly as the block does.
        for (const entity_tag tag : {block, proxy}) {
            // 99 is neither a list nor a count expected here, so a query that left its outputs
            // alone on "nothing found" would fail.
            entity_tag list = 99;
            std::int32_t count = 99;
            annotation_kind1_ref_get(&tag, &c.item, &list, &count);
            EXPECT_EQ(list, c.kind1) << c.item;
            EXPECT_EQ(count, c.count1) << c.item;
            annotation_kind2_ref_get(&tag, &c.item, &list, &count);
            EXPECT_EQ(list, c.kind2) << c.item;
            EXPECT_EQ(count, c.count2) << c.item;
            annotation_ref_count_a(&tag, &c.item, &count);
            EXPECT_EQ(count, c.count_a) << c.item;
            annotation_ref_count_b(&tag, &c.item, &count);
            EXPECT_EQ(count, c.count_b) << c.item;
        }
    }
    // Rows of list A: a symbol row with its symbol and scales, one without (scales 1).
    annotation_symbol_row row{};
    std::int32_t at = 1;
    annotation_item_get(&symbols, &at, &row);
    EXPECT_EQ(row.symbol, symbol);
    EXPECT_EQ(std::vector<std::int32_t>({row.kind, row.position, row.flags}),
              (std::vector<std::int32_t>{1, 3, 2}));
    EXPECT_EQ(std::vector<double>(row.scales, row.scales + 2), (std::vector<double>{2.0, 3.0}));
    // row still holds the symbol and the scales 2 and 3 of the first read, so the checks show that
    // the defaults are really written.
    at = 2;
    annotation_item_get(&symbols, &at, &row);
    EXPECT_EQ(row.symbol, 0u);
    EXPECT_EQ(row.position, 4);
    EXPECT_EQ(std::vector<double>(row.scales, row.scales + 2), (std::vector<double>{1.0, 1.0}));
    std::int32_t words[2];
    entity_word_pair_get(&symbol, words);
    EXPECT_EQ(std::vector<std::int32_t>(words, words + 2), (std::vector<std::int32_t>{120, 45}));
    // The symbol list has no word pair of its own; words still holds 120 and 45, so the zeros must
    // come from the call.
    entity_word_pair_get(&symbols, words);
    EXPECT_EQ(std::vector<std::int32_t>(words, words + 2), (std::vector<std::int32_t>{0, 0}));
    std::int32_t ints[4];
    const std::int32_t second = 2;
    // Row 2 of the 'c' ints, read through the proxy and unchanged by its placement.
    annotation_ints_get_c(&proxy, &second, ints);
    EXPECT_EQ(std::vector<std::int32_t>(ints, ints + 4), (std::vector<std::int32_t>{5, 6, 7, 8}));
}

// Leader rows hold x and y alone, so the expected values use z = 0 and leave the placed z out.
TEST_F(AnnotationBlock, LeaderRowsArePlacedInTheBlocksPlane) {
    // first is a row of the leader list: row 2 runs from (4, 0) to (4, 2).
    const std::int32_t item = 1, first = 2, one = 1;
    double row[4];
    // The plain getter ignores the placement even when asked through the proxy.
    annotation_item_ref_rows_get(&proxy, &item, &first, &one, row);
    EXPECT_EQ(std::vector<double>(row, row + 4), (std::vector<double>{4, 0, 4, 2}));
    annotation_item_ref_rows_get_placed(&proxy, &item, &first, &one, row);
    // The two points are placed at (0.5, 3) and (-0.5, 3).
    const std::vector<double> a = placed(4, 0, 0), b = placed(4, 2, 0);
    EXPECT_EQ(std::vector<double>(row, row + 4), (std::vector<double>{a[0], a[1], b[0], b[1]}));
    // Item 2 has no leader rows: zeros, and the placement keeps them in the block's plane.
    const std::int32_t second = 2;
    // row still holds the placed values, so the zeros must have been written by this call.
    annotation_item_ref_rows_get(&proxy, &second, &first, &one, row);
    EXPECT_EQ(std::vector<double>(row, row + 4), (std::vector<double>{0, 0, 0, 0}));
}

// Covers the three outcomes: two points from an item, one point from an attachment, and none.
TEST_F(AnnotationBlock, AnchorPointsAreTheBlocksEndPoints) {
    // Subtype 19: the two points of the first item, in the block's frame (the orientation of a
    // block is the model's until orientations are kept).
    double start[3], end[3];
    // The return value is the number of points written, here both.
    EXPECT_EQ(annotation_end_points_get(&block, start, end), 2);
    EXPECT_EQ(three(start), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(three(end), (std::vector<double>{3, 0, 0}));

    // Subtype 37: base point plus offset, both ends.
    const entity_tag attachment = make(CLASS_NOTE.value, 37);
    const entity_tag target = make(CLASS_LINE.value), hung_on = make(CLASS_POINT.value);
    refs_append(attachment, annotation_keys::attachment_targets(), {target});
    refs_append(attachment, annotation_keys::attachment_links(), {hung_on});
    append_reals(attachment, annotation_keys::attachment_record(),
                 {1, 2, 3, 0.5, 0.5, -1, 0.25, 0, 0, 0});
    entity_tag targets[ATTACHMENT_TARGETS] = {}, links[2] = {};
    double record[ATTACHMENT_DOUBLES];
    std::int32_t count = 0, link_count = 0;
    // Reads the pieces back first, so that a wrong end point below can be told from a wrong
    // record.
    class25_sub37_record_get(&attachment, targets, &count, record, &link_count, links);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(targets[0], target);
    EXPECT_EQ(link_count, 1);
    EXPECT_EQ(links[0], hung_on);
    EXPECT_EQ(record[6], 0.25);
    // Goes through the general curve routine: (1, 2, 3) plus (0.5, 0.5, -1) is (1.5, 2.5, 2). The
    // attachment has one anchor, and the routine gives it for the end as well.
    curve_end_points_get(&attachment, start, end);
    EXPECT_EQ(three(start), (std::vector<double>{1.5, 2.5, 2}));
    EXPECT_EQ(three(end), three(start));

    // A subtype without an anchor writes nothing.
    const entity_tag other = make(CLASS_NOTE.value, 2);
    // -7 is a mark that no anchor here yields; finding it afterwards shows that nothing was
    // written.
    start[0] = end[0] = -7.0;
    curve_end_points_get(&other, start, end);
    EXPECT_EQ(start[0], -7.0);
    EXPECT_EQ(end[0], -7.0);
}

// Item 1 is of kind 1, so its length 2 is skipped. Item 2 sets both limits to 6 and item 3 lowers
// the minimum to 0.5.
TEST_F(AnnotationBlock, RangeRecordSpansTheLengthsOfTheArcItems) {
    for (const std::int32_t subtype : {5, 13, 17}) {
        // The subtype is changed on the same block, so its items stay in place and the three
        // rounds must give the same geometry.
        entity_record_subtype_set(handle_to_object(block), static_cast<std::int16_t>(subtype));
        std::int32_t header[CURVE_HEADER_WORDS] = {};
        double geometry[CURVE_GEOMETRY_DOUBLES] = {};
        // The header comes first: the geometry loader finds the entity through the tag in it.
        curve_header_load(&block, header);
        curve_geometry_load(header, geometry);
        // Items 2 and 3 are of kind 2: lengths 6 and 0.5; the points of item 2.
        EXPECT_EQ(std::vector<double>(geometry, geometry + 8),
                  (std::vector<double>{0.5, 6.0, 0, 1, 0, 0, 4, 0}))
            << subtype;
        // The nine doubles after the points are the orientation, here the identity.
        EXPECT_EQ(std::vector<double>(geometry + 8, geometry + 17),
                  (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    }
}

// ---- The current entity
// ---------------------------------------------------------------------------

TEST_F(CurveEntities, DisplayPropertiesAreLoadedOnlyForClassesThatHaveThem) {
    // Class 44 gets the flag before its properties are used; class 47 is not flagged here and
    // serves as the contrast.
    entity_type_flag_word_set(44, TYPE_FLAG_PROPERTY_CLASS);
    const entity_tag shown = make(44, 3), plain = make(47, 1);
    const std::int32_t colour = 6;
    entity_property_set_a(&shown, &colour);
    EXPECT_EQ(entity_property_get_a(&shown), 6);
    // Both start at -1, a value not expected back for flag, so the 1 and the 0 below have to come
    // from the calls.
    std::int32_t flag = -1, state = -1;
    entity_display_props_load(&shown, nullptr, &flag, &state);
    EXPECT_EQ(flag, 1);
    const current_entity_display& current = current_entity_display_get();
    EXPECT_EQ(current.tag, shown);
    EXPECT_EQ(current.class_code, 44);
    EXPECT_EQ(current.subtype, 3);
    EXPECT_EQ(current.state, state);
    // The value set through entity_property_set_a above arrives as the line style.
    EXPECT_EQ(current.line_style, 6);

    // Loading an entity without the properties must reset the line style: the 6 of the previous
    // one would otherwise still be there.
    entity_display_props_load(&plain, nullptr, &flag, &state);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(current_entity_display_get().tag, plain);
    EXPECT_EQ(current_entity_display_get().line_style, 0) << "nothing kept from the last entity";
}

// ---- The stored view table
// ------------------------------------------------------------------------

class StoredViews : public CurveEntities {
protected:
    void SetUp() override {
        CurveEntities::SetUp();
        // The view table is not part of the fixture, so it is cleared to keep slots set by an
        // earlier test out of the row counts.
        view_table_clear();
        holder = make(46);
    }
    // Counts the rows the holder has under a key, which is how the tests see how much of the table
    // was stored.
    std::int32_t rows(attribute_key key) { return attr_value_count(&holder, &key); }
    entity_tag holder = 0;
};

// Stores the table twice in the same entity, first empty and then with slot 3 in use, and reads it
// back.
TEST_F(StoredViews, TheTableRunsToTheHighestSlotInUseAndReplacesTheLastOne) {
    // No slot in use: all 50 slots.
    view_table_store(&holder);
    const attribute_key slots = curve_keys::view_slots(), ints = 65600, doubles = 201588768;
    EXPECT_EQ(rows(slots), 50);
    // 23 int rows a slot, so 1150 for 50 slots; the doubles have 42 a slot and 6 more for the
    // table as a whole, which makes 2106.
    EXPECT_EQ(rows(ints), 23 * 50);
    EXPECT_EQ(rows(doubles), 42 * 50 + 6);

    // Slot 3 shows a view entity: three slots, the old rows gone.
    const entity_tag view = make(47);
    // Binding a view to slot 3 is what makes it the highest slot in use.
    view_binding_word_set(3, static_cast<std::int32_t>(view));
    const double scale = 2.5;
    const std::int32_t slot = 3;
    view_set_scale(&slot, &scale);
    // Fewer rows than the first store left, 69 ints and 132 doubles, show that the old ones were
    // replaced and not added to.
    view_table_store(&holder);
    EXPECT_EQ(rows(slots), 3);
    EXPECT_EQ(rows(ints), 23 * 3);
    EXPECT_EQ(rows(doubles), 42 * 3 + 6);
    entity_tag stored[3] = {};
    const std::int32_t first = 1, three_rows = 3;
    attr_get_ref_rows(&holder, &slots, &first, &three_rows, stored);
    // Slots 1 and 2 are stored too, as 0, so that a row number remains equal to its slot number.
    EXPECT_EQ(std::vector<entity_tag>(stored, stored + 3), (std::vector<entity_tag>{0, 0, view}));

    // The table reads back: slot 3's scale.
    view_table_clear();
    // Reading starts at row 1 of the ints and of the doubles.
    std::int32_t int_row = 1, double_row = 1;
    view_table_restore(&holder, &three_rows, &int_row, &double_row);
    double read = 0.0;
    view_get_scale(&slot, &read);
    EXPECT_EQ(read, 2.5);
}

// Removal is tested on a list of two, with the other member expected to survive.
TEST_F(StoredViews, AReferenceIsRemovedFromTheMemberList) {
    const entity_tag a = make(47), b = make(47);
    const attribute_key members = access_keys::MEMBERS;
    const attribute_key inverse = attribute_key_inverse(members);
    const entity_tag both[2] = {a, b};
    const std::int32_t two = 2;
    std::int32_t first = 0;
    attr_append_refs(&holder, &members, &inverse, &two, both, &first);
    std::int32_t row = 0;
    // Rows count from 1, so the second member is found at 2.
    list_ref_row_find(&holder, &b, &row);
    EXPECT_EQ(row, 2);
    view_ref_remove(&holder, &a);
    EXPECT_EQ(entity_list_count_a(&holder), 1);
    view_ref_remove(&holder, &a);  // no longer there: nothing changes
    EXPECT_EQ(entity_list_count_a(&holder), 1);
    entity_tag left = 0;
    const std::int32_t one = 1;
    // With a gone, b has moved up from row 2 to row 1.
    entity_list_ref_at_get_a(&holder, &one, &left);
    EXPECT_EQ(left, b);
}

}  // namespace
