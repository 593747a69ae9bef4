// The converters of placed definitions, name sets, the unit and extent records, views and
// definition references, over a model made by the model builder and opened through the model-data
// services, with the entities of those classes added to it in the session: what each makes, the
// lists the definitions refer to and their kinds, the special answers of the view readers, and
// the messages of an unreadable definition and of a reference of subtype 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "access/accessor_table.h"
#include "access/accessors.h"
#include "entitydb/attr_values.h"
#include "entitydb/entity_classes.h"
#include "entitydb/key_slots.h"
#include "entitydb/refs.h"
#include "export/convert/composed_attrs.h"
#include "export/convert/conversion.h"
#include "export/convert/converter_attrs.h"
#include "export/convert/drawing_attrs.h"
#include "export/convert/neutral_fixture_testing.h"
#include "export/params/catalogue.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "export/convert/filter.h"
#include "export/params/params.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_definitions.h"
#include "services/model_data/model_items.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// The store list each test asks a converter to file into. The lists that definitions refer to are
// separate ones, found or made by name.
constexpr std::int32_t LIST = 1;
const attribute_key GROUPED = attribute_key_table[KEY_SLOT_GROUPED];

// Input for the model builder: one point and one line. SetUp looks them up as classes 2 and 3, and
// their conversions are expected as neutral classes 20 and 30.
constexpr const char* CURVES =
    "point  1 2  1 2 3\n"
    "line   1 1  0 0 0  10 0 0\n";

using model_data_test::entity_made;
using neutral_fixture::class_of;
using neutral_fixture::elements;
using neutral_fixture::list_of;

// Output lines gathered by the observer that SetUp installs. It stands at namespace scope because
// that lambda captures nothing, and it outlives a single test, so SetUp has to empty it.
std::vector<std::string> printed;

// The mark starts at -1, so a read that fails cannot pass for a real mark. EXPECT rather than
// ASSERT is used because a fatal assertion cannot stand in a function that returns a value.
std::int32_t mark_of(const neutral_entity* entity) {
    std::int32_t mark = -1;
    EXPECT_EQ(neutral_entity_get_mark(entity, &mark), NEUTRAL_OK);
    return mark;
}
std::int32_t kind_of_list(std::int32_t list) {
    std::int32_t kind = -1;
    EXPECT_EQ(neutral_list_kind(list, &kind), NEUTRAL_OK);
    return kind;
}
// Elements are counted from 1. A null text becomes an empty string, since building a std::string
// from a null pointer is undefined.
std::string text_of(const neutral_entity* entity, std::int32_t n) {
    const char* text = neutral_fixture::get<const char*>(entity, nattr_text, n);
    return text != nullptr ? text : "";
}

// Gives each test a freshly built model, an empty neutral store and an output recorder. The
// helpers add entities of the wanted classes to the open model, and a test then calls one
// converter directly on them.
class DefinitionConverters : public testing::Test {
protected:
    // The order matters: the model must be open before model_current() is asked for it and before
    // its entities are looked up. If an ASSERT fails here, googletest skips the test body but
    // still runs TearDown.
    void SetUp() override {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(CURVES, dir.file("definitions.mdl")), 0);
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        conversion_options_reset();
        instance_table_init();
        filter_setup();
        const auto model = static_cast<std::uint32_t>(model_current());
        // at() throws when the builder made no such entity, so a broken model stops the test here
        // instead of handing an invalid tag to the converters.
        point = model_data_test::entities_of_class(model, 2).at(0);
        line = model_data_test::entities_of_class(model, 3).at(0);
        printed.clear();
        // One trailing newline is cut from each text, so a test can compare a whole message
        // without knowing how it was ended.
        output_route_observer_set([](std::int32_t, const char* text) {
            std::string line = text;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            printed.push_back(line);
        });
    }
    // Undoes SetUp in reverse order. The observer goes first, so nothing printed during the
    // teardown is recorded, and the model is closed last, after the store and the tables filled
    // while it was open.
    void TearDown() override {
        output_route_observer_set(nullptr);
        filter_release();
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }

    // Creates a bare entity of the class and subtype in the session. An empty name is not set at
    // all, which is how a test gets an unnamed entity. No definition or view record is attached,
    // so reading one fails until the test sets it.
    static entity_tag made(std::int32_t class_code, std::int32_t subtype, const char* name = "") {
        entity_tag tag = 0;
        entity_create_in_context(&class_code, &subtype, &tag);
        const auto length = static_cast<std::int32_t>(std::strlen(name));
        if (length > 0) entity_name_set_ref(&tag, name, &length);
        return tag;
    }
    // A complete record with recognisable values. 70000 does not fit in 16 bits (it would wrap to
    // 4464), so a narrowed value would show, and the unsymmetrical matrix would reveal swapped
    // rows and columns. The names are copied with strcpy and must fit the record's arrays.
    static placed_definition_record definition(const char* name, const char* list_name) {
        placed_definition_record record;
        std::strcpy(record.name, name);
        std::strcpy(record.list_name, list_name);
        record.flag = 7;
        record.value = 70000;
        record.scale = 2.5;
        const double point[3] = {1, 2, 3};
        const double matrix[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        std::copy(point, point + 3, record.point);
        std::copy(matrix, matrix + 9, record.matrix);
        return record;
    }
    // A view of that name with its box (rows of the view's own attribute) and a full record.
    static entity_tag view(const char* name, const view_record& record) {
        const entity_tag tag = made(60, 0, name);
        // The rows must be appended in the order x1, x2, y1, y2, because the converter takes them
        // by position. With fewer than four rows it reports a read failure.
        for (const double corner : {-5.0, 15.0, -2.0, 8.0}) entity_reals_append_b(&tag, &corner);
        view_record_set(tag, record);
        return tag;
    }

    // A member of the fixture, so the directory is removed only when the fixture object is
    // destroyed, after TearDown has closed the model whose file lies in it.
    testsupport::TempDir dir{"definitions."};
    entity_tag point = 0;
    entity_tag line = 0;
};

// ---- Placed definitions
// --------------------------------------------------------------------------

// Each value lands in its attribute; the list named by the second name is made with kind 3, and a
// second placement of the same definition finds it (the list existing is no failure); a list an
// external definition made keeps its kind 1.
TEST_F(DefinitionConverters, APlacedDefinitionRefersToItsListByName) {
    const entity_tag first = made(10, 0), second = made(10, 0), third = made(10, 0);
    placed_definition_set(first, definition("BOLT M8", "BOLTS"));
    placed_definition_set(second, definition("BOLT M10", "BOLTS"));
    placed_definition_set(third, definition("NUT", "EXTERNAL"));
    std::int32_t external = 0;
    // The list is made and given kind 1 before any conversion, as an external definition would
    // leave it. This sends the third conversion through the early return in definition_list that
    // leaves the kind alone.
    ASSERT_EQ(neutral_list_by_name("EXTERNAL", &external), NEUTRAL_OK);
    ASSERT_EQ(neutral_list_set_kind(external, 1), NEUTRAL_OK);

    neutral_entity* a = nullptr;
    neutral_entity* b = nullptr;
    neutral_entity* c = nullptr;
    ASSERT_EQ(convert_class10(first, LIST, &a), 0);
    // Finding the list BOLTS again yields NEUTRAL_NAME_EXISTS, but the converter returns the
    // status of filing the entity once the list number is stored, so 0 is expected here too.
    ASSERT_EQ(convert_class10(second, LIST, &b), 0);
    ASSERT_EQ(convert_class10(third, LIST, &c), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(class_of(a), 100);
    EXPECT_EQ(list_of(a), LIST);
    EXPECT_EQ(text_of(a, 1), "BOLT M8");
    EXPECT_EQ(text_of(a, 2), "BOLTS");
    EXPECT_EQ(elements<double>(a, nattr_scale), std::vector<double>{2.5});
    const auto at = neutral_fixture::get<neutral_point>(a, nattr_points, 1);
    EXPECT_EQ((std::vector<double>{at.x, at.y, at.z}), (std::vector<double>{1, 2, 3}));
    const auto axes = neutral_fixture::get<neutral_matrix>(a, nattr_matrix, 1);
    // The nine values are expected exactly as stored: a placed definition's matrix is copied
    // without making its rows unit vectors, unlike the axes of an external definition.
    EXPECT_EQ(std::vector<double>(axes.values, axes.values + 9),
              (std::vector<double>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(elements<std::int16_t>(a, nattr_flag), std::vector<std::int16_t>{7});
    EXPECT_EQ(elements<std::int32_t>(a, nattr_ints), std::vector<std::int32_t>{70000});

    const auto list_a = elements<std::int16_t>(a, nattr_list_number);
    const auto list_b = elements<std::int16_t>(b, nattr_list_number);
    ASSERT_EQ(list_a.size(), 1u);
    // Equal numbers prove that the second placement shares the first one's list instead of making
    // another.
    EXPECT_EQ(list_b, list_a);
    char name[NEUTRAL_NAME_LENGTH + 1] = {};
    ASSERT_EQ(neutral_list_get_name(list_a[0], name), NEUTRAL_OK);
    EXPECT_STREQ(name, "BOLTS");
    EXPECT_EQ(kind_of_list(list_a[0]), 3);
    EXPECT_EQ(list_of(b), LIST);
    EXPECT_EQ(elements<std::int16_t>(c, nattr_list_number),
              std::vector<std::int16_t>{static_cast<std::int16_t>(external)});
    EXPECT_EQ(kind_of_list(external), 1);
}

// The entity has no definition record, so the converter reports it and returns READ_FAILED, 43,
// before it creates a neutral entity. That is why both the output pointer and the list stay empty.
TEST_F(DefinitionConverters, AnUnreadablePlacedDefinitionIsReportedAndLeftOut) {
    const entity_tag unreadable = made(10, 0);
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class10(unreadable, LIST, &out), 43);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 100).empty());
    const std::string expected = "The definition of entity " + std::to_string(unreadable) +
                                 " cannot be read; it is left out.";
    EXPECT_EQ(std::count(printed.begin(), printed.end(), expected), 1) << expected;
}

// ---- Name sets
// -----------------------------------------------------------------------------------

TEST_F(DefinitionConverters, ANameSetListsItsLayersInRisingOrder) {
    const entity_tag set = made(12, 0, "FRONT LAYERS");
    std::uint8_t flags[MODEL_LAYERS] = {};
    // Flags are indexed from 0 and layers numbered from 1, so indices 0, 4 and 255 stand for
    // layers 1, 5 and 256, the first and last included. The converter scans upwards, so the
    // positions come out rising.
    flags[255] = flags[4] = flags[0] = 1;
    name_set_flags_set(set, flags);
    // A view of the same name is not the name set.
    made(60, 0, "FRONT LAYERS");
    neutral_entity* out = nullptr;
    ASSERT_EQ(convert_class12(set, LIST, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(class_of(out), 120);
    EXPECT_EQ(list_of(out), LIST);
    const auto element = neutral_fixture::get<neutral_name_set>(out, nattr_name_set, 1);
    EXPECT_STREQ(element.name, "FRONT LAYERS");
    // This must be an ASSERT: the next check reads three positions through a bare pointer and
    // would run past the block if the count were smaller.
    ASSERT_EQ(element.count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(element.positions, element.positions + 3),
              (std::vector<std::int32_t>{1, 5, 256}));
}

// A missing name is no failure: the converter returns 0 before creating anything, so callers must
// look at the output pointer, not the status, to learn whether an entity was made.
TEST_F(DefinitionConverters, ANameSetWithoutANameMakesNothing) {
    const entity_tag set = made(12, 0);
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class12(set, LIST, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 120).empty());
}

// ---- The unit and extent records ---------------------------------------------------------------

TEST_F(DefinitionConverters, TheUnitAndExtentRecordsByTheirSubtype) {
    // Subtype 20 is the unit record and 25 the extent record; 21 stands for the subtypes the
    // converter ignores. The converter goes by the subtype passed as an argument, so the calls
    // below must repeat the one given here.
    const entity_tag unit = made(53, 20), extent = made(53, 25), other = made(53, 21);
    // The same key value as the converter's EXTENT_ROWS, written out because that constant is
    // local to the converter's source file.
    const attribute_key rows = 0x0C040020u;
    // Six rows are the minimum: the converter reads the values only when at least six are present
    // and otherwise leaves the box at zeros.
    for (const double value : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
        const std::int32_t one = 1;
        std::int32_t row = 0;
        attr_append_doubles(&extent, &rows, &one, &value, &row);
    }
    neutral_entity* out = nullptr;
    ASSERT_EQ(convert_class53(unit, LIST, &out, 20), 0);
    // The status says little here, since convert_class53 returns 0 on every path. The output
    // pointer is what shows that an entity was made.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(class_of(out), 1);
    EXPECT_EQ(
        elements<std::uint8_t>(out, nattr_byte),
        std::vector<std::uint8_t>{static_cast<std::uint8_t>(model_unit_code(model_current()))});
    ASSERT_EQ(convert_class53(extent, LIST, &out, 25), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(class_of(out), 2);
    const auto box = neutral_fixture::get<neutral_extent_box>(out, nattr_extent_box, 1);
    // The extent shares its element type with a view's box, so its fifth and sixth values land in
    // the fields named for the clipping distances.
    EXPECT_EQ((std::vector<double>{box.x1, box.x2, box.y1, box.y2, box.back_clip, box.front_clip}),
              (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The pointer still holds the extent entity from the call before, so finding it null
    // afterwards proves that the converter clears it even for a subtype it ignores.
    EXPECT_EQ(convert_class53(other, LIST, &out, 21), 0);
    EXPECT_EQ(out, nullptr);
}

// ---- Views
// ---------------------------------------------------------------------------------------

TEST_F(DefinitionConverters, AViewKeepsEveryPartOfItsRecord) {
    const entity_tag settings = entity_made(CLASS_MODEL_RECORD.value);
    // The converter compares this name with the view's own to set the flag it appends after
    // filing, so the view made below as TOP must be flagged 1.
    current_view_name_set(settings, "TOP");
    view_record record;
    const double axes[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    std::copy(axes, axes + 9, record.matrix);
    record.first_point[0] = 10;
    record.first_value = 0.5;
    record.has_second = true;
    record.second_point[1] = 20;
    record.second_value = 2.0;
    record.has_depth = true;
    record.depth = 7.5;
    record.clip[0] = -3;
    record.clip[1] = 4;
    record.clip_present[0] = 2;
    // Index 16 is layer 17, the first one beyond a 16-bit word: (17 - 1) / 16 gives word 1 and (17
    // - 1) % 16 gives bit 0. Both words are therefore expected to hold 1.
    record.layers[0] = record.layers[16] = 1;
    record.values[0] = 11;
    record.values[1] = 22;
    // The words are split between two attributes: the first, 5, goes to nattr_view_word and the
    // other four to nattr_view_flags.
    const std::int16_t words[VIEW_WORDS] = {5, 6, 7, 8, 9};
    std::copy(words, words + VIEW_WORDS, record.words);
    const entity_tag top = view("TOP", record);

    neutral_entity* out = nullptr;
    ASSERT_EQ(convert_class60(top, LIST, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(class_of(out), 600);
    EXPECT_EQ(list_of(out), LIST);
    const auto matrix = neutral_fixture::get<neutral_matrix>(out, nattr_matrix, 1);
    EXPECT_EQ(std::vector<double>(matrix.values, matrix.values + 9),
              std::vector<double>(axes, axes + 9));
    const auto points = elements<neutral_point>(out, nattr_points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[1].y, 20);
    EXPECT_EQ(elements<double>(out, nattr_scale), (std::vector<double>{0.5, 2.0}));
    EXPECT_EQ(elements<double>(out, nattr_scalar), std::vector<double>{7.5});
    const auto box = neutral_fixture::get<neutral_extent_box>(out, nattr_extent_box, 1);
    // The first clipping distance, -3, is expected in back_clip, while the first presence value,
    // 2, is expected in front_present below. The two pairs are thus stored in opposite orders,
    // which matters to anyone reordering the struct.
    EXPECT_EQ((std::vector<double>{box.x1, box.x2, box.y1, box.y2, box.back_clip, box.front_clip}),
              (std::vector<double>{-5, 15, -2, 8, -3, 4}));
    EXPECT_EQ(box.front_present, 2);
    EXPECT_EQ(box.back_present, 0);
    const auto bits = neutral_fixture::get<neutral_layer_bits>(out, nattr_layer_bits, 1);
    EXPECT_EQ(bits.words[0], 1);  // layer 1 is bit 0
    EXPECT_EQ(bits.words[1], 1);  // layer 17 is bit 16
    EXPECT_EQ(elements<std::int32_t>(out, nattr_ints), (std::vector<std::int32_t>{11, 22}));
    EXPECT_EQ(elements<std::int16_t>(out, nattr_view_word), std::vector<std::int16_t>{5});
    const auto flags = neutral_fixture::get<neutral_view_flags>(out, nattr_view_flags, 1);
    EXPECT_EQ(std::vector<std::int16_t>(flags.values, flags.values + 4),
              (std::vector<std::int16_t>{6, 7, 8, 9}));
    EXPECT_EQ(elements<std::int16_t>(out, nattr_flag), std::vector<std::int16_t>{1});
}

// A view with one point has the origin with value 1 as its second; one without a depth has depth
// 0; in the mode by level a layer is shown when its level is below 4; a view that is not the
// current one is flagged 0.
TEST_F(DefinitionConverters, AViewsMissingPartsAndLayersByLevel) {
    const entity_tag settings = entity_made(CLASS_MODEL_RECORD.value);
    current_view_name_set(settings, "TOP");
    // Levels 3 and 4 lie on either side of the limit, so a comparison changed from below to at
    // most would be caught.
    layer_level_set(settings, 2, 3);
    layer_level_set(settings, 3, 4);
    view_record record;
    // In this mode the converter overwrites the view's own layer flags with ones worked out from
    // the layer levels, so the record's layers need no values.
    record.layer_mode = VIEW_LAYERS_BY_LEVEL;
    const entity_tag side = view("SIDE", record);

    neutral_entity* out = nullptr;
    ASSERT_EQ(convert_class60(side, LIST, &out), 0);
    ASSERT_NE(out, nullptr);
    const auto second = neutral_fixture::get<neutral_point>(out, nattr_points, 2);
    EXPECT_EQ((std::vector<double>{second.x, second.y, second.z}), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(neutral_fixture::get<double>(out, nattr_scale, 2), 1.0);
    EXPECT_EQ(elements<double>(out, nattr_scalar), std::vector<double>{0.0});
    // Layer 3 is bit (3 - 1) % 16 = 2, worth 4, so the first word is 0xFFFF less 4, which is
    // 0xFFFB.
    const auto bits = neutral_fixture::get<neutral_layer_bits>(out, nattr_layer_bits, 1);
    // Layers without a level (level 0) and layer 2 (level 3) are shown; layer 3 (level 4) is not.
    EXPECT_EQ(bits.words[0], 0xFFFB);
    // The remaining fifteen words cover layers 17 to 256, none of which was given a level.
    for (std::int32_t k = 1; k < 16; ++k) EXPECT_EQ(bits.words[k], 0xFFFF) << k;
    EXPECT_EQ(elements<std::int16_t>(out, nattr_flag), std::vector<std::int16_t>{0});
}

// The view has a name but neither box rows nor a record. The converter creates its entity before
// it reads, gathers the failures and returns before filing, so the test checks the list and not
// the output pointer.
TEST_F(DefinitionConverters, AViewWithoutItsRecordFailsUnfiled) {
    const entity_tag bare = made(60, 0, "BARE");
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class60(bare, LIST, &out), 43);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 600).empty());
}

// ---- Definition references
// -----------------------------------------------------------------------

// The marker names the model that holds it, also while another model is current (the marker of
// a placed model is converted while its placing model is).
TEST_F(DefinitionConverters, AReferenceOfSubtypeZeroNamesTheModel) {
    const entity_tag reference = made(63, 0);
    char name[MODEL_NAME_LENGTH + 1] = {};
    model_name(model_current(), name);
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class63(reference, LIST, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), std::string("Model ") + name), 1) << name;

    // A second model is opened and made current while the marker stays in the first. The converter
    // has to ask for the model of the entity; taking the current one would print the other name
    // and leave the count at 1.
    const std::int32_t other =
        model_data_test::built_model_open("point 1 1  0 0 0\n", dir.file("other.mdl"));
    model_make_current(other);
    ASSERT_EQ(model_current(), other);
    EXPECT_EQ(convert_class63(reference, LIST, &out), 0);
    // The count is 2 because the recorder is not emptied between the two calls.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), std::string("Model ") + name), 2) << name;
}

// The definition's names in the order third, first, second; its own unit (the model's) gives
// scale 1; the axes are made unit vectors; its list has kind 1; its members are converted and
// marked, a definition reference among them left out.
TEST_F(DefinitionConverters, AnExternalDefinitionHoldsItsMembers) {
    // The fixture's own model file serves as the referenced one, because the converter must be
    // able to open the file named by the third name before it makes anything.
    const std::string file = dir.file("definitions.mdl");
    const entity_tag reference = made(63, 1), nested = made(63, 1);
    definition_reference_record record;
    // The trailing blanks are deliberate: the converter cuts them, so both the text and the list
    // name become HINGE.
    std::strcpy(record.names[0], "HINGE   ");
    std::strcpy(record.names[1], "HINGE, LEFT");
    std::strcpy(record.names[2], file.c_str());
    const double at[3] = {5, 6, 7};
    std::copy(at, at + 3, record.point);
    // The axes have lengths 2, 3 and 0.5. Divided by them they become (0, 1, 0), (-1, 0, 0) and
    // (0, 0, 1), the nine values expected in the matrix below.
    const double axes[3][3] = {{0, 2, 0}, {-3, 0, 0}, {0, 0, 0.5}};
    std::memcpy(record.axes, axes, sizeof axes);
    definition_reference_set(reference, record);
    // The nested reference gets a valid record too, so its absence from the members comes from its
    // class and not from a failed read.
    definition_reference_set(nested, record);
    const attribute_key inverse = attribute_key_inverse(GROUPED);
    // The nested reference stands between the two curves, so the test also shows that the walk
    // skips it and goes on to the line.
    const entity_tag members[3] = {point, nested, line};
    const std::int32_t three = 3;
    std::int32_t first = 0;
    attr_append_refs(&reference, &GROUPED, &inverse, &three, members, &first);

    neutral_entity* out = nullptr;
    // The members' conversion statuses are OR-ed into the result, so 0 also means that the point
    // and the line were converted without error.
    ASSERT_EQ(convert_class63(reference, LIST, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(class_of(out), 630);
    EXPECT_EQ(list_of(out), LIST);
    EXPECT_EQ(text_of(out, 1), file);
    EXPECT_EQ(text_of(out, 2), "HINGE");
    EXPECT_EQ(text_of(out, 3), "HINGE, LEFT");
    EXPECT_EQ(elements<double>(out, nattr_scale), std::vector<double>{1.0});
    const auto matrix = neutral_fixture::get<neutral_matrix>(out, nattr_matrix, 1);
    EXPECT_EQ(std::vector<double>(matrix.values, matrix.values + 9),
              (std::vector<double>{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    const auto list = elements<std::int16_t>(out, nattr_list_number);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(kind_of_list(list[0]), 1);
    // Only the presence of the flag is checked, since its value depends on whether a main model is
    // set for the conversion.
    EXPECT_EQ(elements<std::int16_t>(out, nattr_ref_flag).size(), 1u);
    const auto held = elements<neutral_entity*>(out, nattr_members);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(class_of(held[0]), 20);
    EXPECT_EQ(class_of(held[1]), 30);
    for (const neutral_entity* member : held) EXPECT_EQ(mark_of(member), 2);
}

// The record itself is readable, so the converter gets as far as looking for the file. It then
// reports the missing model separately and returns 0, so the status alone does not tell this case
// from a success.
TEST_F(DefinitionConverters, AReferenceToAFileThatIsNotThereMakesNothing) {
    const entity_tag reference = made(63, 1);
    definition_reference_record record;
    std::strcpy(record.names[0], "HINGE");
    std::strcpy(record.names[2], dir.file("missing.mdl").c_str());
    definition_reference_set(reference, record);
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class63(reference, LIST, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 630).empty());
}

// ---- Annotation blocks
// ---------------------------------------------------------------------------

// An attachment record is drawn through what it hangs on: it makes nothing of its own.
TEST_F(DefinitionConverters, AnAttachmentRecordMakesNothing) {
    // The subtype is given twice, to the entity and to the converter as an argument, and the two
    // must agree.
    const entity_tag attachment = made(25, 37);
    neutral_entity* out = nullptr;
    EXPECT_EQ(convert_class25(attachment, LIST, &out, 37), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(neutral_fixture::list_of_class(LIST, 250).empty());
}

}  // namespace
