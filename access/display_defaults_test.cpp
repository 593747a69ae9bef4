// Display defaults and display records: the class defaults with their value ranges and codes,
// the annotation blocks' own triples, the creation defaults of a container's table with their
// fallbacks, the display word of a compound member with an occurrence's override, and the
// display records that a member keeps in the entity and on its kernel object.
#include "access/compound.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "access/access.h"
#include "entitydb/defaults.h"
#include "entitydb/properties.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence_test_support.h"
#include "services/shared/model_services.h"

namespace {

using Triple = std::array<std::int32_t, 3>;
// Marks a triple component that holds no value. Class 40 accepts it as a width, while class 25
// kind 3 and class 0 refuse it.
constexpr std::int32_t UNSET = DEFAULTS_UNSET;

// Takes the type before the kind, whereas the template lists the kind first, so the two swap
// places in the initialiser. The triple runs colour, line style, width: plain(70, 4, 0, {11, 6,
// 2}) gives class 70, subtype 4, key 0 the colour 11, style 6 and width 2.
defaults_template plain(std::int16_t type, std::int16_t kind, std::uint8_t variant, Triple values) {
    return {0, values[0], values[1], values[2], kind, type, variant, 0, nullptr, 0, nullptr};
}

// The model's defaults table: the general entry, a class-40 entry, and entries of compound
// links (class 70, subtype 4) for creation keys 0 and 1, the second with its colour not set.
class DisplayDefaults : public occurrence_test::Model {
protected:
    // The base SetUp runs first because the table is filled for its model's tag. The template
    // array is static, so the pointer handed to the registration stays valid after this method
    // returns.
    void SetUp() override {
        Model::SetUp();
        static const defaults_template templates[] = {
            plain(0, -1, 0, {5, 2, 1}), plain(40, 0, 0, {9, 3, 0}), plain(70, 4, 0, {11, 6, 2}),
            plain(70, 4, 1, {UNSET, 4, -1})};
        defaults_templates_register(templates, 4);
        defaults_table_fill(model.tag);
    }
    // Reads one property of one entity. The tests use code 2 for the colour, 3 for the width, 4
    // for the line style and 5 for view-bound, so width and style come in the opposite order to
    // the triples. The values start zeroed, so a value the call leaves unwritten reads as 0.
    static std::int32_t property(entity_tag tag, std::int32_t code) {
        property_values values{};
        entity_get_property(&tag, &code, &values);
        return values.second_value;
    }
    // The outputs start at -9, which no test expects, so a component left unwritten cannot pass
    // for a real default. The status goes out separately because several tests check only that.
    static Triple class_defaults(std::int32_t class_code, std::int32_t kind, std::int32_t subkey,
                                 std::int32_t* status) {
        Triple got = {-9, -9, -9};
        *status = class_attr_kind_range(class_code, kind, subkey, &got[0], &got[1], &got[2]);
        return got;
    }
};

// ---- Class display defaults ---------------------------------------------------------------------

TEST_F(DisplayDefaults, SettersCheckClassKindAndValue) {
    enum Setter { COLOUR, STYLE, WIDTH };
    struct Case {
        Setter setter;
        std::int32_t class_code, kind, subkey, value, status;
    };
    // The cases run in order on one model, and the checks after the loop read what they leave
    // behind. They probe both sides of a limit: colour 15 passes and 16 fails, style 7 passes and
    // 8 fails. A value outside its range gives ACCESS_BAD_VALUE, whereas a class, kind or subkey
    // without such a default gives DEFAULTS_NO_ENTRY. Class 25 kind 1 has no style, so even the
    // valid style 3 finds no entry there.
    const Case cases[] = {
        {COLOUR, 214, 0, 0, 3, ACCESS_CLASS_OUT_OF_RANGE},   {COLOUR, -1, 0, 0, 3, ACCESS_CLASS_OUT_OF_RANGE},
        {WIDTH, 40, 0, 0, 3, ACCESS_BAD_VALUE},     {WIDTH, 40, 0, 0, UNSET, 0},
        {WIDTH, 25, 3, 0, UNSET, ACCESS_BAD_VALUE}, {WIDTH, 0, -1, 0, UNSET, ACCESS_BAD_VALUE},
        {COLOUR, 40, 0, 0, 16, ACCESS_BAD_VALUE},   {COLOUR, 40, 0, 0, 15, 0},
        {STYLE, 40, 0, 0, 8, ACCESS_BAD_VALUE},     {STYLE, 40, 0, 0, 7, 0},
        {STYLE, 25, 1, 0, 3, DEFAULTS_NO_ENTRY},    {COLOUR, 25, 1, 1, 3, DEFAULTS_NO_ENTRY},
        {COLOUR, 25, 21, 0, 3, DEFAULTS_NO_ENTRY},  {COLOUR, 26, 0, 0, 3, DEFAULTS_NO_ENTRY},
        {COLOUR, 41, 0, 0, 3, DEFAULTS_NO_ENTRY},   {COLOUR, 25, 17, 0, 3, 0},
    };
    for (const Case& c : cases) {
        std::int32_t status = -1;
        switch (c.setter) {
            case COLOUR:
                status = class_colour_default_set(c.class_code, c.kind, c.subkey, c.value);
                break;
            case STYLE:
                status = class_line_style_default_set(c.class_code, c.kind, c.subkey, c.value);
                break;
            case WIDTH:
                status = class_width_default_set(c.class_code, c.kind, c.subkey, c.value);
                break;
        }
        EXPECT_EQ(status, c.status) << c.setter << " class " << c.class_code << " kind " << c.kind
                                    << " subkey " << c.subkey << " value " << c.value;
    }
    std::int32_t status = -1;
    // Class 40 started as {9, 3, 0}, and the accepted writes replaced all three components. The
    // unset width comes back as UNSET here: this read does not fall back on the general entry,
    // unlike the keyed lookup tested further down.
    EXPECT_EQ(class_defaults(40, 0, 0, &status), (Triple{15, 7, UNSET}));
    EXPECT_EQ(status, 0);
    // The read applies the same class range as the setters, so only the status matters and the
    // triple is ignored.
    class_defaults(214, 0, 0, &status);
    EXPECT_EQ(status, ACCESS_CLASS_OUT_OF_RANGE);
    // Kinds 5 and 13 to 20 share one triple.
    EXPECT_EQ(class_defaults(25, 5, 0, &status)[0], 3);
}

TEST_F(DisplayDefaults, AnnotationBlocksKeepTheirTriplesByItemKind) {
    std::int32_t status = -1;
    // A kind without a line style still reads successfully: the style component is -1 and the
    // status stays 0.
    EXPECT_EQ(class_defaults(25, 1, 0, &status)[1], -1) << "colour and width only";
    EXPECT_EQ(status, 0);
    // Class 26 is addressed with kind -1 and subkey 0. The test writes only colour and width, so
    // the style 1 in the triples below is what the blocks already had.
    ASSERT_EQ(class_colour_default_set(26, -1, 0, 9), 0);
    ASSERT_EQ(class_width_default_set(26, -1, 0, 2), 0);
    EXPECT_EQ(class_defaults(25, 7, 0, &status), (Triple{9, 1, 2})) << "the class-26 triple";
    EXPECT_EQ(class_defaults(26, -1, 0, &status), (Triple{9, 1, 2}));
    // Items are numbered from 1. The loop comes before any single kind gets a value of its own, so
    // one expected triple fits all of them.
    for (std::int32_t item = 1; item <= ANNOTATION_ITEM_TRIPLES; ++item) {
        Triple got{};
        annotation_item_defaults_get(item, &got[0], &got[1], &got[2]);
        EXPECT_EQ(got, (Triple{9, 1, 2})) << "written through to item " << item;
    }
    // A write to one class-25 kind stays with that kind: kind 3 takes style 6 while kind 4 still
    // reads 1.
    ASSERT_EQ(class_line_style_default_set(25, 3, 0, 6), 0);
    EXPECT_EQ(class_defaults(25, 3, 0, &status)[1], 6);
    EXPECT_EQ(class_defaults(25, 4, 0, &status)[1], 1) << "kind 4 keeps its own";
    class_defaults(26, -1, 1, &status);
    EXPECT_EQ(status, DEFAULTS_NO_ENTRY);
}

TEST_F(DisplayDefaults, TheWidthOfClassZeroSetsTheCurrentWidthAndNoContainerRefusesAll) {
    ASSERT_EQ(class_width_default_set(0, -1, 0, 2), 0);
    // The current width is one higher than the class value: setting 2 makes it 3, while the triple
    // of class 0 still reads 2.
    EXPECT_EQ(class_current_width_get(), 3);
    std::int32_t status = -1;
    EXPECT_EQ(class_defaults(0, -1, 0, &status), (Triple{5, 2, 2}));
    // Clearing the current container comes last, because from then on both the setter and the
    // range read answer SHORTCUT_NO_CURRENT, even for class 40, which has an entry.
    set_current_container_raw(0);
    EXPECT_EQ(class_colour_default_set(40, 0, 0, 3), SHORTCUT_NO_CURRENT);
    class_defaults(40, 0, 0, &status);
    EXPECT_EQ(status, SHORTCUT_NO_CURRENT);
}

// ---- Creation defaults --------------------------------------------------------------------------

TEST_F(DisplayDefaults, KeyedLookupFallsBackOnTheGeneralEntry) {
    struct Case {
        std::int32_t class_code, kind, key;
        Triple expected;
    };
    // The fallback works per component. Key 1 of subtype 4 holds {UNSET, 4, -1}, so its own style
    // 4 survives while colour 5 and width 1 come from the general {5, 2, 1}. Subtype 2 has no
    // entry and takes that triple whole.
    const Case cases[] = {
        {70, 4, 0, {11, 6, 2}},  // an entry of its own
        {70, 4, 1, {5, 4, 1}},   // colour not set, width -1: the general entry's
        {70, 2, 0, {5, 2, 1}},   // no entry: the general entry
    };
    for (const Case& c : cases) {
        Triple got{};
        // The lookup also returns the resolved width, so its result must equal the third output
        // even when the width came from the general entry.
        EXPECT_EQ(
            keyed_triple_lookup(model.id, c.class_code, c.kind, c.key, &got[0], &got[1], &got[2]),
            c.expected[2]);
        EXPECT_EQ(got, c.expected) << c.class_code << " " << c.kind << " " << c.key;
    }
}

TEST_F(DisplayDefaults, CreationTakesTheCallersValuesAndTheContainersForZero) {
    // A link (subtype 4) without a kernel object is keyed by body kind 0.
    const entity_tag plain_link = entity_record_tag(class70_create(COMPOUND_LINK, 0, 0, 0, 0, 0));
    // Zero arguments ask for the defaults, so the link takes the {11, 6, 2} entry of key 0. Codes
    // 2, 4 and 3 read it as colour, style and width.
    EXPECT_EQ(property(plain_link, 2), 11);
    EXPECT_EQ(property(plain_link, 4), 6);
    EXPECT_EQ(property(plain_link, 3), 2);
    EXPECT_EQ(property(plain_link, 1), 1) << "the module's first property";
    const entity_tag coloured = entity_record_tag(class70_create(COMPOUND_LINK, 3, 8, 0, 0, 0));
    // Nonzero arguments win over the table: the colour is 3 instead of 11, and the first property
    // is 8 instead of 1.
    EXPECT_EQ(property(coloured, 2), 3);
    EXPECT_EQ(property(coloured, 1), 8);

    // Created in display mode 2, an entity of a class with the view-bound flag is view-bound;
    // a compound entity never is (its creation runs in mode 1), and the mode is put back.
    entity_type_flag_word_set(40, entity_type_flag_word(40) | TYPE_FLAG_PROPERTY_CLASS | 64);
    // Class 70 gets the view-bound flag too. Without it, the 0 read from the link below would show
    // only a missing flag and not the effect of the mode.
    entity_type_flag_word_set(70, entity_type_flag_word(70) | 64);
    const std::int32_t view_bound = 2;
    current_mode_set(&view_bound);
    const entity_tag plain = make(40);
    // All four zeros ask for defaults, so the entity takes colour 9 from the class-40 entry.
    entity_display_defaults_set(handle_to_object(plain), 0, 0, 0, 0);
    EXPECT_EQ(property(plain, 5), 1);
    EXPECT_EQ(property(plain, 2), 9);
    const entity_tag link = entity_record_tag(class70_create(COMPOUND_LINK, 0, 0, 0, 0, 0));
    EXPECT_EQ(property(link, 5), 0);
    // Creating the link must leave the caller's mode 2 in force, or later creations would run in
    // the wrong mode.
    EXPECT_EQ(current_mode_get(), 2);

    entity_colour_set_default(plain);
    // Resetting the colour gives 5, the colour of the general entry, and not the 9 that creation
    // took from the class entry.
    EXPECT_EQ(property(plain, 2), 5);
}

// ---- Display word of a compound member ----------------------------------------------------------

TEST_F(DisplayDefaults, AnOccurrenceKeepsItsOwnDisplayWordAndTheTargetStays) {
    const entity_tag member = make(70, COMPOUND_KIND_MEMBER);
    std::int32_t index = -1;
    EXPECT_EQ(member_display_word_set(member, 5), 1);
    ASSERT_EQ(display_word_get(member, &index), 1);
    EXPECT_EQ(index, 5);
    // The flag is set before the next index write, so that write can be seen to leave it alone.
    display_word_flag_set(member, 1);
    member_display_word_set(member, 0x3FFF + 7);  // the index keeps to its 14 bits
    std::uint8_t flag = 0;
    ASSERT_EQ(entity_record_flag_get(member, &flag), 1);
    EXPECT_EQ(flag, 1) << "setting the index keeps the flag";
    display_word_get(member, &index);
    // 0x3FFF + 7 is 0x4006, whose low 14 bits are 6; the bit above them is dropped and does not
    // spill into the flag.
    EXPECT_EQ(index, 6);

    const entity_tag instance = occurrences->instance(model.tag, member);
    const entity_tag proxy = occurrences->proxy(instance, member, full_proxy_class());
    display_word_get(proxy, &index);
    EXPECT_EQ(index, 6) << "no override: the target's";
    // The first write through the proxy gives the occurrence a word of its own. From here on,
    // index and flag changes on the proxy must not reach the member.
    member_display_word_set(proxy, 9);
    display_word_get(proxy, &index);
    EXPECT_EQ(index, 9);
    entity_record_flag_get(proxy, &flag);
    EXPECT_EQ(flag, 1) << "the override starts with the target's flag";
    display_word_flag_set(proxy, 0);
    std::int32_t as_int = -1;
    // The by-reference form delivers the flag as a 32-bit integer, whereas the plain form fills a
    // byte.
    EXPECT_EQ(entity_record_flag_get_ref(&proxy, &as_int), 1);
    EXPECT_EQ(as_int, 0);
    display_word_get(member, &index);
    entity_record_flag_get(member, &flag);
    EXPECT_EQ(index, 6) << "the target is unchanged";
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(display_word_get(make(5), &index), 0) << "an entity without a display word";
}

// ---- Display records on the entity and its kernel object ----------------------------------------

TEST_F(DisplayDefaults, DisplayRecordsAreKeptInTheEntityAndMirroredOnTheKernelObject) {
    const std::int32_t face = curve_test::items_of(curve_test::cylinder_sheet(), KERNEL_FACE)[0];
    const entity_tag member = make(70, COMPOUND_CLASS_MEMBER);
    // The first data word ties the member to its face. The kernel object for the calls below is
    // found through it, so it must be set before any record is put.
    entity_first_data_word_set(&member, &face);
    const double reals[4] = {0.5, 1.5, 2.5, 3.5};
    std::int32_t value = 0;
    double read[4] = {};

    display_record_8014_put(member, 3, reals);
    ASSERT_TRUE(display_record_8014_get(member, &value, read));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(read[3], 3.5);
    EXPECT_EQ(kernel_attr_8014_get(face, &value, read), 0) << "the kernel side follows later";
    member_display_word_set(member, 4);
    entity_colour_set(member, 3);
    // One call carries three things over to the face: the 8014 record, the display word as
    // attribute 8015 and the colour as attribute 8001.
    display_attributes_to_kernel(member);
    ASSERT_EQ(kernel_attr_8014_get(face, &value, read), 1);
    EXPECT_EQ(value, 3);
    double index = 0.0, rgb[3] = {};
    ASSERT_EQ(kernel_attr_8015_get(face, &index), 1);
    // Index 4 arrives as 3.0, so the kernel value counts from zero.
    EXPECT_EQ(index, 3.0) << "(index - 1) times the step";
    ASSERT_EQ(kernel_attr_8001_get(face, rgb), 1);
    // The kernel holds the colour as three reals, and converting them back must give the index 3
    // that was set.
    EXPECT_EQ(colour_index_of_reals(rgb), 3);
    // A value of 0 deletes the record. Unlike the earlier put, this takes effect on the kernel
    // object at once, without another transfer call.
    display_record_8014_put(member, 0, reals);
    EXPECT_FALSE(display_record_8014_get(member, &value, read));
    EXPECT_EQ(kernel_attr_8014_get(face, &value, read), 0) << "removed from both";

    display_record_8003_put(member, 5, reals);
    EXPECT_FALSE(display_record_8003_get(member, &value, read)) << "only 2, 3 and 22";
    // A display pair becomes a record of kind 22 on both sides and reads back as the pair.
    const std::int32_t pair[2] = {3, 4};
    // Applying a pair writes both sides directly, so the face has its 8003 record without a call
    // to display_attributes_to_kernel.
    display_pair_apply(member, pair);
    ASSERT_TRUE(display_record_8003_get(member, &value, read));
    EXPECT_EQ(value, 22);
    EXPECT_EQ(kernel_attr_8003_get(face, &value, read), 1);
    std::int32_t back[2] = {};
    display_pair_get(member, back);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[1], 4);
    // The pair (0, 0) means no pair at all: applying it deletes the record from the entity and the
    // face.
    const std::int32_t none[2] = {0, 0};
    display_pair_apply(member, none);
    EXPECT_FALSE(display_record_8003_get(member, &value, read));
    EXPECT_EQ(kernel_attr_8003_get(face, &value, read), 0);
}

// ---- Annotation blocks ----------------------------------------------------------------------

TEST_F(DisplayDefaults, AnnotationBlocksTakeTheirClassDefaultsAndTheirModesFlags) {
    ASSERT_EQ(class_colour_default_set(26, -1, 0, 9), 0);
    ASSERT_EQ(class_width_default_set(26, -1, 0, 2), 0);
    struct Case {
        std::int32_t mode;
        std::uint8_t a, b;
        bool state;
    };
    // Mode 0 sets neither flag, mode 1 sets b and mode 2 sets a. The state is true as soon as one
    // of them is set.
    for (const Case c : {Case{0, 0, 0, false}, Case{1, 0, 1, true}, Case{2, 1, 0, true}}) {
        entity_tag block = 0;
        annotation_block_create(CLASS_DIMENSION, 3, c.mode, &block);
        EXPECT_EQ(annotation_block_flag_a(block), c.a) << c.mode;
        EXPECT_EQ(annotation_block_flag_b(block), c.b) << c.mode;
        EXPECT_EQ(annotation_block_state(block), c.state) << c.mode;
        // The block takes colour 9 and width 2 from the class-26 values set at the top of the
        // test.
        EXPECT_EQ(property(block, 2), 9) << c.mode;
        EXPECT_EQ(property(block, 3), 2) << c.mode;
        EXPECT_EQ(property(block, 4), 1) << "the annotation line style";
    }
    ASSERT_EQ(class_colour_default_set(25, 3, 0, 4), 0);
    // Kind 3 of class 25 now has its own colour 4, and the class is marked as a property class.
    // Both are done before the note is created, since the note picks up its colour at creation.
    entity_type_flag_word_set(25, entity_type_flag_word(25) | TYPE_FLAG_PROPERTY_CLASS);
    entity_tag note = 0;
    annotation_block_create(CLASS_NOTE, 3, 0, &note);
    EXPECT_EQ(property(note, 2), 4);
    entity_tag none = 0;
    // Modes end at 2, so mode 3 raises an error.
    EXPECT_EQ(occurrence_test::raised([&] { annotation_block_create(CLASS_DIMENSION, 3, 3, &none); }),
              GENERIC_ERROR_CODE);
    EXPECT_EQ(occurrence_test::raised([&] { annotation_block_create(CLASS_TEXT_TABLE, 0, 0, &none); }),
              GENERIC_ERROR_CODE);
    // Reading flag a of a note raises an error, though the same call works on a dimension block.
    // Flag b of the null tag, by contrast, quietly reads as 0.
    EXPECT_EQ(occurrence_test::raised([&] { annotation_block_flag_a(note); }), GENERIC_ERROR_CODE);
    EXPECT_EQ(annotation_block_flag_b(0), 0);
}

}  // namespace
