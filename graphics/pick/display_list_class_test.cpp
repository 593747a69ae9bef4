// Annotation blocks of the entity database drawn by their class handler on the recording device:
// the highlight that leaves a block out, the box that rejects a block before any item is read, the
// walk over the items kind by kind, the marks at their least size, text items stroked with their
// font, and the placement and text-state levels given back on every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "entitydb/entity_classes.h"
#include "entitydb/session.h"
#include "curves/curves.h"
#include "entitydb/attr_engine.h"
#include "entitydb/attr_values.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/key_slots.h"
#include "entitydb/kinds.h"
#include "graphics/display/device.h"
#include "graphics/display/display_modes.h"
#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/view_refresh.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/annotation_block_items.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/terminator_marks.h"
#include "graphics/text_views/definition_library_testing.h"
#include "graphics/text_views/text_layout.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/model_data/model_annotations.h"
#include "services/shared/annotation_geometry.h"
#include "services/shared/fonts.h"
#include "services/shared/model_services.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using Doubles = std::vector<double>;

constexpr double NEAR = 1e-9;

std::string le16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// A font of one glyph ("a", a single upright stroke), cell 8 units high.
std::string one_glyph_font() {
    std::string zero(8, '\0');
    return "MDDXFFNT" + le16(8) + le16(4) + le16(0) + le16(4) + le16(2) + le16(0) + le16(0) +
           le16(0) + zero + zero + le16(1) + le16('a' - 31) + le16(4) + le16(2) + le16(0x4000) +
           le16((8 << 7) | 4);
}

// A recording device that raises an error at the point it is sent after a given count.
class FailingDevice : public recording_device {
public:
    std::int32_t points_before_failure = -1;  // -1: never fails
    void send_point(const double* point) override {
        if (points_before_failure == 0) report_error_code(__FILE__, __LINE__, 65, "%s", "device");
        if (points_before_failure > 0) --points_before_failure;
        recording_device::send_point(point);
    }
};

class DisplayListClass : public testing::Test {
protected:
    FailingDevice device;
    entitydb_test::Model model;
    entity_tag note = 0;
    testsupport::TempDir fonts{"dlc."};

    void SetUp() override {
        gdevice_install(&device);
        device_does_viewing_set(0);
        device_is_open_set(2);
        model = entitydb_test::model_current("blocks");
        definition_testing::pick_window_set();
        static const class_id with_properties = property_entity_class();
        for (const std::int32_t type : {25, 26})
            entity_kind_register(type, -1, &with_properties, nullptr);
        annotation_attributes_define();
        text_layout_reset();
        testsupport::write_file(fonts.file("font01.mdf"), one_glyph_font());
        font_directory_set(fonts.path().c_str());
        graphics_enabled_set(1);
        display_mode_set(2);
        note = block({1, 1, 9, 9});
    }
    void TearDown() override {
        gdevice_install(nullptr);
        device_is_open_set(0);
    }

    // A class-25 block whose rectangle (its extent) runs between the corners (x0, y0, x1, y1).
    entity_tag block(const Doubles& rectangle, std::int32_t entity_class = 25) {
        const entity_tag made = entitydb_test::make(model, entity_class, 1);
        annotation_extent_put(made, rectangle.data(), rectangle.data() + 2);
        return made;
    }
    static void refs_append(entity_tag tag, attribute_key key, entity_tag target) {
        const attribute_key inverse = attribute_key_inverse(key);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&tag, &key, &inverse, &one, &target, &first);
    }
    // A straight leader item of segments (x0, y0, x1, y1 each), of a row type (1 unless given)
    // with a row flag.
    void straight_item(const std::vector<Doubles>& segments, std::int32_t type = 1,
                       std::int32_t flag = 0) {
        entitydb_test::append_ints(note, annotation_keys::item_ints('d'),
                                   {type | (flag << 16), 0, 0, 0});
        const entity_tag leaders = entitydb_test::make(model, 41);
        Doubles rows;
        for (const Doubles& segment : segments)
            rows.insert(rows.end(), segment.begin(), segment.end());
        entitydb_test::append_reals(leaders, annotation_keys::leader_rows(), rows);
        refs_append(note, annotation_keys::item_list_b(), leaders);
    }
    // A mark item of a form and fill word at x, y along a direction, of a size, opening and dot
    // size (the six values in that order).
    void mark_item(std::int32_t form, std::int32_t fill, const Doubles& values,
                   std::int32_t flag = 0) {
        entitydb_test::append_ints(note, annotation_keys::item_ints('a'),
                                   {form | (flag << 16), 0, fill, 0});
        struct Record {
            std::int32_t ints[4];
            double doubles[8];
        } record = {{}, {}};
        std::copy(values.begin(), values.end(), record.doubles);
        const attribute_key records = annotation_keys::item_records();
        const attribute_key marks = annotation_keys::item_ints('a');
        const std::int32_t one = 1;
        while (attr_value_count(&note, &records) < attr_value_count(&note, &marks)) {
            std::int32_t row = 0;
            attr_append_packed(&note, &records, &one, &record, &row);
        }
    }
    // A text item of one line at a position, of height 1 and a box 10 wide.
    void text_item(const char* line, double x, double y, std::int32_t font = 1) {
        display_test::TextItem text;
        text.lines = {line};
        text.font = font;
        text.metrics[2] = x;
        text.metrics[3] = y;
        display_test::text_item_add(note, text);
        display_test::text_attrs_put(note, {});
    }

    struct Result {
        std::int32_t status = -1, hit = -1;
        double point[3] = {-1, -1, -1};
    };
    Result draw() {
        Result r;
        device.calls.clear();
        (void)pick_display_list_class(&note, r.point, &r.status, &r.hit);
        return r;
    }
    std::vector<Doubles> sent() const {
        std::vector<Doubles> points;
        for (const gdev_call& c : device.named("send_point"))
            points.push_back({c.values[0], c.values[1]});
        return points;
    }
};

// A highlighted block whose highlight style is "not drawn" gives status 2, hit 0 and the point
// 0, 0, 0, and reads no item; with any other style it is drawn, in the highlight colour.
TEST_F(DisplayListClass, AHighlightNotDrawnLeavesTheBlockOut) {
    straight_item({{2, 2, 6, 6}});
    const display_refresh_settings saved = display_refresh_settings_get();
    display_refresh_settings settings = saved;
    settings.highlight_colour = 7;
    display_refresh_settings_set(settings);
    entity_highlight_properties_set(note, nullptr, 1);
    struct Case {
        std::int32_t style, status, hit;
    };
    for (const Case& c :
         {Case{HIGHLIGHT_NOT_DRAWN, PICK_STATUS_NONE, 0}, Case{0, PICK_STATUS_DRAWN, 1}}) {
        SCOPED_TRACE(c.style);
        highlight_style_width_set(c.style, 0);
        const Result r = draw();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.hit, c.hit);
        if (c.hit == 0) {
            EXPECT_EQ(Doubles(r.point, r.point + 3), (Doubles{0, 0, 0}));
            EXPECT_TRUE(device.calls.empty()) << "no item was read";
            continue;
        }
        bool highlight_sent = false;
        for (const gdev_call& call : device.named("colour_set"))
            highlight_sent = highlight_sent || call.values[0] == 7;
        EXPECT_TRUE(highlight_sent);
    }
    highlight_style_width_set(0, 0);
    display_refresh_settings_set(saved);
}

// The block's rectangle decides before any item is read: a block wholly left of (or above) the
// window draws nothing and is not hit, however its items lie; a rectangle reaching into the window
// lets its items be tested. Either way the placement stack and the text-state stack stand as they
// stood.
TEST_F(DisplayListClass, TheBlocksBoxRejectsItBeforeAnyItemIsRead) {
    struct Case {
        const char* what;
        Doubles rectangle;
        std::int32_t hit;
    };
    const Case cases[] = {
        {"inside", {1, 1, 9, 9}, 1},
        {"across the left bound", {-5, 1, 2, 9}, 1},
        {"larger than the window", {-50, -50, 50, 50}, 1},
        {"left of the window", {-9, 1, -1, 9}, 0},
        {"above the window", {1, 11, 9, 19}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        note = block(c.rectangle);
        straight_item({{2, 2, 6, 6}});
        const std::int32_t placements = display_matrix_depth();
        const std::int32_t levels = bridge_context_depth();
        const Result r = draw();
        EXPECT_EQ(r.status, PICK_STATUS_DRAWN);
        EXPECT_EQ(r.hit, c.hit);
        EXPECT_EQ(display_matrix_depth(), placements);
        EXPECT_EQ(bridge_context_depth(), levels);
        if (c.hit == 0) {
            EXPECT_TRUE(sent().empty());
            continue;
        }
        EXPECT_NEAR(r.point[0], 6, NEAR) << "the visible end of the leader";
        EXPECT_NEAR(r.point[1], 6, NEAR);
    }
}

// Items of kinds 1 and 4 are visited in the order 1 (every item), 4, then the end: the cursor
// skips the kinds the block has none of, and the handler draws the leaders before the mark.
TEST_F(DisplayListClass, TheWalkVisitsTheKindsInOrder) {
    straight_item({{2, 2, 4, 2}});
    straight_item({{2, 5, 4, 5}});
    mark_item(MARK_OPEN_ARROW, 2, {7, 7, 0, 1, 0.5, 0});
    std::int32_t cursor[3] = {}, kind = 0;
    gcontext_attr_variant_get(&note, 30, &kind, cursor);
    std::vector<std::vector<std::int32_t>> visits;
    while (kind != 0) {
        visits.push_back({kind, cursor[1]});
        (void)display_list_cursor_next(&note, 30, cursor, &kind);
    }
    EXPECT_EQ(visits, (std::vector<std::vector<std::int32_t>>{{1, 1}, {1, 2}, {4, 1}}));
    EXPECT_EQ((std::vector<std::int32_t>{cursor[0], cursor[1], cursor[2]}),
              (std::vector<std::int32_t>{0, 0, 0}));

    const Result r = draw();
    EXPECT_EQ(r.hit, 1);
    const std::vector<Doubles> points = sent();
    ASSERT_GE(points.size(), 5u);
    const std::vector<Doubles> leaders(points.begin(), points.begin() + 4);
    EXPECT_EQ(leaders, (std::vector<Doubles>{{2, 2}, {4, 2}, {2, 5}, {4, 5}}));
    for (std::size_t k = 4; k < points.size(); ++k)
        EXPECT_LE(std::hypot(points[k][0] - 7, points[k][1] - 7), 1 + NEAR)
            << "the mark's strokes about its tip";
}

// Each item is drawn with the pen its row type and flag choose from the block's triples: on a
// class-26 block, rows of type 1 and 2 take the block's own triple (its text attribute record),
// type 3 the first or second triple by the row flag, type 4 the third or fourth, other types the
// fourth, type 6 the pen of the last text item of justification 1 or 2 (none: colour 1), and marks
// the fifth or sixth by their flag; a stored colour out of range stands as colour 1 (the block's
// own colour not being set).
TEST_F(DisplayListClass, EachItemTakesThePenItsRowChooses) {
    note = block({0, 0, 10, 10}, 26);
    const std::int32_t attr_ints[ANNOTATION_TEXT_ATTR_INTS] = {0, 0, 9, 1, 2};
    const double attr_reals[ANNOTATION_TEXT_ATTR_REALS] = {1.0};
    annotation_text_attrs_put(&note, attr_ints, attr_reals);
    const std::int32_t six[ANNOTATION_PENS6_WORDS] = {2, 1, 1, 3, 1, 1, 4, 1, 2,
                                                      5, 1, 3, 6, 1, 1, 0, 1, 1};
    annotation_pen_blocks_put(&note, six, nullptr);
    struct Case {
        std::int32_t type, flag;
        double y;  // each item a segment from (1, y) to (2, y)
        std::int32_t colour;
    };
    const Case cases[] = {{1, 0, 1, 9}, {2, 0, 2, 9}, {3, 1, 3, 2}, {3, 0, 4, 3},
                          {4, 1, 5, 4}, {4, 0, 6, 5}, {9, 1, 7, 5}, {6, 0, 8, 1}};
    for (const Case& c : cases) straight_item({{1, c.y, 2, c.y}}, c.type, c.flag);
    mark_item(MARK_CROSS, 2, {5, 9, 0, 0.5, 0.5, 0}, 1);
    mark_item(MARK_CROSS, 2, {8, 9, 0, 0.5, 0.5, 0}, 0);
    (void)draw();
    // The colour in force when the device received each point.
    std::int32_t colour = -1;
    std::vector<std::pair<Doubles, std::int32_t>> coloured;
    for (const gdev_call& call : device.calls) {
        if (call.name == "colour_set") colour = static_cast<std::int32_t>(call.values[0]);
        if (call.name == "send_point")
            coloured.push_back({{call.values[0], call.values[1]}, colour});
    }
    const auto colour_at = [&](double x, double y) {
        for (const auto& [point, c] : coloured)
            if (std::hypot(point[0] - x, point[1] - y) <= 0.5 + NEAR) return c;
        return -1;
    };
    for (const Case& c : cases) EXPECT_EQ(colour_at(1, c.y), c.colour) << "row type " << c.type;
    EXPECT_EQ(colour_at(5, 9), 6) << "the mark of flag 1";
    EXPECT_EQ(colour_at(8, 9), 1) << "the mark of flag 0, its stored colour out of range";
}

// A mark stored with size 0 is tested at the least size: every stroke within 0.0001 of its tip,
// and the tip shows.
TEST_F(DisplayListClass, AMarkOfSizeZeroIsTestedAtTheLeastSize) {
    mark_item(MARK_OPEN_ARROW, 2, {5, 5, 0, 0, 0.5, 0});
    const Result r = draw();
    EXPECT_EQ(r.hit, 1);
    const std::vector<Doubles> points = sent();
    ASSERT_FALSE(points.empty());
    for (const Doubles& p : points)
        EXPECT_LE(std::hypot(p[0] - 5, p[1] - 5), BLOCK_MARK_SIZE_MIN + NEAR);
}

// A text item is laid out with its stroke font at its position: its strokes lie within its box
// and it is hit; the same text placed out of the window is not. A font number the font services
// do not have draws the error glyph at the text's position instead.
TEST_F(DisplayListClass, TextItemsAreStrokedWithTheirFont) {
    struct Case {
        const char* what;
        double x, y;
        std::int32_t font, hit;
    };
    const Case cases[] = {
        {"inside", 3, 3, 1, 1},
        {"out of the window", 30, 3, 1, 0},
        {"a font the services lack", 3, 3, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        note = block({-50, -50, 50, 50});
        text_item("aa", c.x, c.y, c.font);
        const Result r = draw();
        EXPECT_EQ(r.hit, c.hit);
        if (c.hit == 0) continue;
        const std::vector<Doubles> points = sent();
        ASSERT_FALSE(points.empty());
        for (const Doubles& p : points) {
            EXPECT_GE(p[0], c.x - NEAR);
            EXPECT_LE(p[0], c.x + 10);
            EXPECT_GE(p[1], c.y - 1 - NEAR);
            EXPECT_LE(p[1], c.y + 1 + NEAR);
        }
        EXPECT_GE(r.point[0], c.x - NEAR);
        EXPECT_LE(r.point[0], c.x + 10);
    }
}

// A damaged block whose item lists count more items than their rows hold (a leader item without
// its leader list, a mark without its record) tests the items it has and reads nothing past the
// rows (the sanitizer watches the reads).
TEST_F(DisplayListClass, ItemsCountedPastTheirRowsAreLeftOut) {
    straight_item({{2, 2, 6, 2}});
    mark_item(MARK_OPEN_ARROW, 2, {7, 7, 0, 1, 0.5, 0});
    entitydb_test::append_ints(note, annotation_keys::item_ints('d'), {1, 0, 0, 0, 1, 0, 0, 0});
    entitydb_test::append_ints(note, annotation_keys::item_ints('a'), {MARK_OPEN_ARROW, 0, 2, 0});
    const Result r = draw();
    EXPECT_EQ(r.hit, 1);
    const std::vector<Doubles> points = sent();
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ((std::vector<Doubles>(points.begin(), points.begin() + 2)),
              (std::vector<Doubles>{{2, 2}, {6, 2}}));
    for (std::size_t k = 2; k < points.size(); ++k)
        EXPECT_LE(std::hypot(points[k][0] - 7, points[k][1] - 7), 1 + NEAR)
            << "only the mark that has its record";
}

// An error raised while an item is drawn unwinds through the handler: the text-state level and
// the placement it pushed are given back, and the next block draws as before.
TEST_F(DisplayListClass, AnErrorInAnItemLeavesTheLevelsAsTheyWere) {
    straight_item({{2, 2, 6, 6}});
    const std::int32_t placements = display_matrix_depth();
    const std::int32_t levels = bridge_context_depth();
    device.points_before_failure = 1;
    Result r;
    EXPECT_EQ(testsupport::raised(
                  [&] { (void)pick_display_list_class(&note, r.point, &r.status, &r.hit); }),
              65);
    EXPECT_EQ(display_matrix_depth(), placements);
    EXPECT_EQ(bridge_context_depth(), levels);
    device.points_before_failure = -1;
    EXPECT_EQ(draw().hit, 1);
}

// A symbol annotation (class 25, subtype 10) draws its stroke symbol before its items, laid from
// its text's origin A along its text's angle at its scale (2: a grid step of 32 is one unit) as the
// drawing lays it: reversed (flag 2) from the point B its text's length along, mirrored by either
// flag and, with both, turned about A by its first row's angle; a first row that names no symbol
// draws none. A, B and the symbol's cells inside the window
// record the hit; a symbol wholly outside is not hit.
TEST_F(DisplayListClass, ASymbolAnnotationDrawsItsSymbolFromItsPoints) {
    const entity_tag symbol = entitydb_test::make(model, CLASS_SYMBOL_LIBRARY.value);
    const std::int32_t header[2] = {(64 << 7) | 64, (96 << 7) | 64};
    const std::int32_t strokes[3] = {(64 << 7) | 64, (96 << 7) | 64, (96 << 7) | 96};
    symbol_library_put(symbol, header, strokes, 3, 1.0, 1.0);
    struct Case {
        const char* what;
        std::int32_t flags;
        double x;  // A's x; A's y is 3, the text 4 long along x
        bool names_symbol;
        std::vector<Doubles> symbol;  // the first points sent
        std::int32_t hit;
    };
    const Case cases[] = {
        {"as stored", 0, 2, true, {{2, 3}, {3, 3}, {3, 4}}, 1},
        {"reversed", 2, 2, true, {{6, 3}, {5, 3}, {5, 4}}, 1},
        {"mirrored", 1, 2, true, {{2, 3}, {3, 3}, {3, 2}}, 1},
        // Both flags: reversed, then mirrored about the line through A along the row's angle
        // (a quarter turn: the line x = 8), as the drawing turns it.
        {"turned about A", 3, 8, true, {{4, 3}, {5, 3}, {5, 4}}, 1},
        {"no symbol", 0, 2, false, {}, 1},
        {"out of the window", 0, 30, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        note = entitydb_test::make(model, CLASS_NOTE.value, 10);
        const Doubles rectangle = {0, 0, 40, 10};
        annotation_extent_put(note, rectangle.data(), rectangle.data() + 2);
        display_test::TextItem text;
        text.lines = {"a"};
        text.metrics[2] = c.x;
        text.metrics[3] = 3;
        text.metrics[4] = 4;
        display_test::text_item_add(note, text);
        display_test::text_attrs_put(note, {});
        const entity_tag named = c.names_symbol ? symbol : note;
        const std::int32_t zero = 0;
        // Scale 2; the angle (a quarter turn) turns only a symbol with both flags.
        const double values[10] = {0.0, 2.0, std::numbers::pi / 2};
        annotation_ref_row_append(&note, &c.flags, &zero, &zero, &zero, &zero, values, &named);
        const Result r = draw();
        EXPECT_EQ(r.hit, c.hit);
        const std::vector<Doubles> points = sent();
        ASSERT_GE(points.size(), c.symbol.size());
        for (std::size_t k = 0; k < c.symbol.size(); ++k) {
            EXPECT_NEAR(points[k][0], c.symbol[k][0], NEAR) << k;
            EXPECT_NEAR(points[k][1], c.symbol[k][1], NEAR) << k;
        }
        if (!c.names_symbol && points.size() >= 2) {
            EXPECT_GT(std::hypot(points[1][0] - 3, points[1][1] - 3), NEAR) << "no symbol stroke";
        }
    }
}

// A class-26 block that follows its view (it has a leader item) is drawn at the view's size (the
// window's smaller side 200 times 0.01 over the view's scale 1: twice its stored size, its text at
// (6, 8) instead of (3, 4)) and is given back at its stored size afterwards, also when an error in
// an item unwinds the handler. The display keeps no sizes of its own in graphics mode 2.
TEST_F(DisplayListClass, ABlockFollowingItsViewIsDrawnAtTheViewsSizeAndKeptAsStored) {
    graphics_display_mode_store(2);
    set_current_second_raw(model.id);
    constexpr std::int32_t slot = 3;
    const double scale = 1.0, window[4] = {0.0, 400.0, 0.0, 200.0};
    view_set_scale(&slot, &scale);
    view_set_window(&slot, window);
    view_set_current(&slot);
    note = block({-50, -50, 50, 50}, 26);
    straight_item({{1, 1, 2, 1}});
    text_item("a", 3, 4);
    const auto stored_point = [&] {
        const std::int32_t texts = 3, first = 1;
        Doubles point(2);
        EXPECT_EQ(annotation_item_point_get(&note, &texts, &first, point.data()), 1);
        return point;
    };
    const Result r = draw();
    EXPECT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point[0], 6, NEAR) << "the text's origin, the last piece that showed";
    EXPECT_NEAR(r.point[1], 8, NEAR);
    std::size_t text_points = 0;
    for (const Doubles& p : sent()) {
        if (p[1] < 1.5) continue;  // the leader, which the scale leaves as stored
        ++text_points;
        EXPECT_GE(p[0], 6 - NEAR);
        EXPECT_GE(p[1], 8 - 2 - NEAR);
    }
    EXPECT_GT(text_points, 0u);
    EXPECT_EQ(stored_point(), (Doubles{3, 4}));

    device.points_before_failure = 0;
    Result failed;
    EXPECT_EQ(testsupport::raised([&] {
                  (void)pick_display_list_class(&note, failed.point, &failed.status, &failed.hit);
              }),
              65);
    EXPECT_EQ(stored_point(), (Doubles{3, 4}));
    device.points_before_failure = -1;
    graphics_display_mode_store(0);
}

}  // namespace
