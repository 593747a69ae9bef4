// The conversion options read from a parameter tree made in the test: solid, surface and facet
// modes with the reset of each input, the kernel surface families, the export tolerance with the
// model's unit, the typed parameter reads, and the selection of types and names.
#include "export/convert/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "export/convert/conversion.h"
#include "export/convert/conversion_options.h"
#include "export/convert/convert_ops.h"
#include "export/convert/kernel_reports.h"
#include "export/convert/filter.h"
#include "export/params/param_names.h"
#include "export/params/param_tree_testing.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "services/model_data/model_items.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_object.h"
#include "startup/startup.h"
#include "testsupport/files.h"

namespace {

// Holds the three solid flags as one value, so a single comparison checks the expected flag and
// that the other two are clear.
struct Solids {
    std::int32_t facets, second, third;
    bool operator==(const Solids&) const = default;
};
// Brace order must follow the member order facets, second, third, because the expected rows in the
// test are written in that order.
Solids solids() {
    return {solid_mode_facets_get(), solid_mode_second_get(), solid_mode_third_get()};
}

TEST(ConversionOptions, SolidOutputSetsOneFlagAloneAndAnyOtherValueClearsThem) {
    struct Case {
        std::int32_t value;
        Solids expected;
    } const cases[] = {
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}, {4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestTree tree;
        // Five texts are listed so that 4 is a real choice in the list, yet it must still leave
        // all three flags at 0.
        tree.choice(PARAM_SOLID_OUTPUT, c.value, {"none", "facets", "surfaces", "edges", "more"});
        // Two flags are raised first so the read has something to clear. With value 1 the third
        // must fall while facets stays; with value 2 both must fall and the second rise.
        solid_mode_facets_set();
        solid_mode_third_set();
        solid_mode_read();
        EXPECT_EQ(solids(), c.expected) << c.value;
    }
    TestTree empty;
    // The last case left this flag at 0, so it is raised here; otherwise the zeros below would not
    // show that a missing parameter clears it.
    solid_mode_second_set();
    solid_mode_read();
    EXPECT_EQ(solids(), (Solids{0, 0, 0}));
}

// The model files' open options: each getter with what it answered while the options were not
// read (the search off, mode 0, no options, no text) and what the parameters and the operations of
// the option table make of it now.
TEST(ConversionOptions, ModelOpenOptionsComeFromTheParametersAndTheOptionTable) {
    // Finds an operation by its exact name, walking the table to the entry whose name is null. An
    // unknown name gives null, so the result must be checked before it is called.
    const auto operation = [](const char* name) -> param_item_fn {
        for (const param_op_entry* e = conversion_option_operations(); e->name != nullptr; ++e)
            if (std::strcmp(e->name, name) == 0) return e->op.item;
        return nullptr;
    };
    TestTree tree;
    tree.integer(PARAM_MODEL_SEARCH, 1);
    tree.text(PARAM_MODEL_SEARCH_TEXT, "models, placed");
    // The reset takes the search settings from the parameters, so the tree has to be filled before
    // it.
    conversion_options_reset();
    // The rows share state and depend on their order: the mode is read as 1 before a later row
    // clears it, and option d is set by one row and cleared by the next.
    struct Case {
        const char* call;
        std::int32_t (*get)();
        const char* operation;  // run before the read; null for none
        // The stand_in value appears in the failure message and is not compared; now is the value
        // checked.
        std::int32_t stand_in, now;
    } const cases[] = {
        {"model_search_enabled", model_search_enabled, nullptr, 0, 1},
        {"model_search_mode", model_search_mode, nullptr, 0, 1},
        {"model_search_mode", model_search_mode, "model_search_mode_clear", 0, 0},
        {"model_open_option_a", model_open_option_a, "model_open_option_a_set", 0, 1},
        {"model_open_option_b", model_open_option_b, "model_open_option_b_set", 0, 1},
        {"model_open_option_c", model_open_option_c, "model_open_option_c_set", 0, 1},
        {"model_open_option_d", model_open_option_d, "model_open_option_d_set", 0, 1},
        {"model_open_option_d", model_open_option_d, "model_open_option_d_clear", 0, 0},
    };
    for (const Case& c : cases) {
        if (c.operation != nullptr) {
            const param_item_fn run = operation(c.operation);
            ASSERT_NE(run, nullptr) << c.operation << " is not in the option table";
            // An operation hands back the code it was given, here 7; its effect shows in the
            // getter read after it.
            EXPECT_EQ(run(7), 7) << c.operation;
        }
        EXPECT_EQ(c.get(), c.now) << c.call << " (the stand-in answered " << c.stand_in << ")";
    }
    ASSERT_NE(model_search_text(), nullptr);  // the stand-in answered none
    EXPECT_STREQ(model_search_text(), "models, placed");

    // The next input starts from the parameters again: the search stays, the options go.
    conversion_options_reset();
    EXPECT_EQ(model_search_enabled(), 1);
    // The loop left the mode at 0 and option a at 1, so 1 here and 0 on the next line both come
    // from the reset.
    EXPECT_EQ(model_search_mode(), 1);
    EXPECT_EQ(model_open_option_a(), 0);
    EXPECT_EQ(model_level_step_b(), 0);
    EXPECT_EQ(model_level_step_c(), 0);
}

TEST(ConversionOptions, ModelSearchIsOffWithoutItsParameters) {
    TestTree empty;
    conversion_options_reset();
    EXPECT_EQ(model_search_enabled(), 0);
    // With no text parameter the answer is null, not an empty string, so a caller has to test it
    // before use.
    EXPECT_EQ(model_search_text(), nullptr);
}

TEST(ConversionOptions, SurfaceAndFacetModes) {
    {
        TestTree empty;  // a missing surface mode keeps its default 1: no splitting
        // Raised first so that the 0 below comes from the read. The flag runs opposite to the
        // mode: mode 1 gives 0, mode 0 gives 1.
        surface_split_flag_set();
        EXPECT_EQ(surface_mode_read(), 1);
        EXPECT_EQ(surface_split_flag_get(), 0);
    }
    TestTree tree;
    tree.integer(PARAM_SURFACE_MODE, 0);
    // The pointer is kept so that the mode can be changed later inside the same tree.
    param_int_value* facets = tree.integer(PARAM_FACET_MODE, 2);
    EXPECT_EQ(surface_mode_read(), 0);
    EXPECT_EQ(surface_split_flag_get(), 1);

    // Cleared first, so that the extra flag found after the read can come from mode 2 alone.
    facet_extra_set(0);
    EXPECT_EQ(facet_mode_read(), 2);
    EXPECT_TRUE(facet_extra_get());
    // Clearing the mode leaves the extra flag standing. Facets count as active while either is on,
    // so both must go before the answer turns false.
    facet_mode_clear();
    EXPECT_TRUE(facet_mode_active()) << "the extra flag keeps facets on";
    facet_extra_set(0);
    EXPECT_FALSE(facet_mode_active());

    // Mode 1 turns facets on without the extra flag, unlike mode 2 above.
    facets->value = 1;
    EXPECT_EQ(facet_mode_read(), 1);
    EXPECT_FALSE(facet_extra_get());
    EXPECT_TRUE(facet_mode_active());
}

TEST(ConversionOptions, TheResetOfAnInputKeepsWhatTheParametersSay) {
    TestTree tree;
    tree.choice(PARAM_SOLID_OUTPUT, 2, {"none", "facets", "surfaces", "edges"});
    tree.integer(PARAM_SURFACE_MODE, 0);
    tree.integer(PARAM_FACET_MODE, 1);
    // Both calls leave a state that disagrees with the tree, which asks for solid output 2 and
    // facet mode 1, before the resets run.
    solid_mode_facets_set();
    facet_mode_clear();
    converter_option_reset_a();
    converter_option_reset_b();
    converter_option_reset_c();
    converter_option_reset_d();
    // These values are read after all four resets, so they show the combined result and not which
    // reset produced each one.
    EXPECT_EQ(option_compound_convert(), 0);
    EXPECT_EQ(option_compound_pair(), 1);
    EXPECT_EQ(option_body_kind_b(), 1);
    EXPECT_EQ(option_compound_convert_b(), 1);
}

TEST(ConversionOptions, OperationsOfTheOptionTableAnswerTheirCode) {
    TestTree empty;
    param_operation operation;
    ASSERT_EQ(converter_op_name_lookup("solid_mode_third_set", &operation), 0);
    ASSERT_NE(operation.item, nullptr);
    // The flags are cleared so that the 1 read below can come from the operation alone.
    solid_mode_clear();
    EXPECT_EQ(operation.item(-28), -28);
    EXPECT_EQ(solid_mode_third_get(), 1);
    // An unknown name also answers 0 and empties the operation found earlier. The status does not
    // tell found from not found; the caller has to look at empty().
    ASSERT_EQ(converter_op_name_lookup("no such operation", &operation), 0);
    EXPECT_TRUE(operation.empty());
}

TEST(ConversionOptions, KernelSurfaceFamiliesWrittenAsSplines) {
    {
        TestTree empty;  // every parameter missing: -1
        // A missing parameter reads as -1, which counts as not filtered for classes 16 to 20;
        // class 21 is filtered even so.
        int_params_read();
        for (const std::int32_t c : {16, 17, 18, 19, 20})
            EXPECT_EQ(kernel_class_filtered(c), 0) << c;
        EXPECT_EQ(kernel_class_filtered(21), 1);
        EXPECT_EQ(int_param_get(5), -1);
    }
    TestTree tree;
    // p1 decides class 17, p2 class 16, p3 class 18, p4 class 19, p6 class 20; p5 nothing.
    const std::int32_t values[SURFACE_FAMILY_PARAMS] = {1, 0, 1, 0, 1, 1};
    for (std::int32_t k = 0; k < SURFACE_FAMILY_PARAMS; ++k)
        tree.integer(PARAM_SURFACE_FAMILY[k], values[k]);
    int_params_read();
    struct Case {
        std::int32_t kernel_class, filtered;
    } const cases[] = {{16, 0}, {17, 1}, {18, 1}, {19, 0}, {20, 1},
                       {22, 0}, {43, 0}, {66, 0}, {99, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(kernel_class_filtered(c.kernel_class), c.filtered) << c.kernel_class;
    EXPECT_EQ(kernel_class_is_curve_family(16), 1);
    EXPECT_EQ(kernel_class_is_curve_family(20), 0);
}

TEST(ConversionOptions, ExportToleranceFollowsTheModelsUnit) {
    model_data_start();
    testsupport::TempDir dir{"tolerance."};
    const std::int32_t model =
        model_data_test::built_model_open("point 1 1  0 0 0\n", dir.file("units.mdl"));
    // A model number of 0 means the open failed, and the settings record below could not be
    // reached through it.
    ASSERT_NE(model, 0);
    const auto id = static_cast<std::uint32_t>(model);
    {
        TestTree empty;
        // Without the parameter the tolerance is 0.001 in millimetres. In inches it becomes 0.001
        // * 25.4 = 0.0254, and the tolerance is initialised again after the unit changes.
        tolerance_init(model);
        EXPECT_DOUBLE_EQ(export_tolerance(), 0.001);
        // A model in inches: code 1, lengths grow by 25.4.
        object_word_set(container_settings_record(id), SETTINGS_UNIT_KIND_WORD, 1);
        EXPECT_EQ(model_unit_code(model), UNIT_SYSTEM_INCHES);
        tolerance_init(model);
        EXPECT_DOUBLE_EQ(export_tolerance(), 0.0254);
    }
    TestTree tree;
    // The unit word was written into the model and not into the tree, so the model is still in
    // inches here: 0.01 * 25.4 = 0.254.
    tree.real(PARAM_TOLERANCE, 0.01);
    tolerance_init(model);
    EXPECT_DOUBLE_EQ(export_tolerance(), 0.254);
    object_word_set(container_settings_record(id), SETTINGS_UNIT_KIND_WORD, 0);
    EXPECT_EQ(model_unit_code(model), UNIT_SYSTEM_MILLIMETRES);
    input_model_close();
}

TEST(ConversionOptions, TypedParameterReadsLeaveMissingOnesAlone) {
    TestTree tree;
    tree.integer("count", 7);
    tree.choice("pick", 2, {"a", "b", "c"});
    tree.text("words", "some text");
    std::int32_t value = 99;
    // The caller's value doubles as the default: a missing parameter leaves the 99 in place, while
    // a present one overwrites it.
    param_int_value_keep("missing", &value);
    EXPECT_EQ(value, 99);
    param_int_value_keep("count", &value);
    EXPECT_EQ(value, 7);
    // Reading a choice as an integer gives the index chosen, 2, and not its text "c".
    param_int_value_get("pick", &value);
    EXPECT_EQ(value, 2);
    std::int32_t pair[2] = {5, 6};
    param_pair_value_get("missing", pair);
    EXPECT_EQ(pair[1], 6);
    char* text = param_text_value_get("words");
    EXPECT_STREQ(text, "some text");
    // The text handed out belongs to the caller and is released with std::free.
    std::free(text);
    EXPECT_EQ(param_text_get("missing"), nullptr);
    std::int32_t limit = 0;
    count_limit_set(&limit);
    // This is 2147483600, which is 47 below the largest 32-bit signed value.
    EXPECT_EQ(limit, 0x7FFFFFD0);
}

TEST(ConversionOptions, ChoiceAndSwitchParameters) {
    {
        TestTree empty;
        EXPECT_EQ(input_kind_param_get(), 0);
        EXPECT_EQ(switch_hidden_get(), 0);
        // This switch answers the other way round: 1 when its parameter is missing, and 0 below
        // once the switches are set to yes.
        EXPECT_EQ(switch_solids_off_get(), 1);
    }
    TestTree tree;
    tree.choice(PARAM_INPUT_KIND, 2, {"parts", "assemblies", "drawings"});
    tree.choice(PARAM_SWITCHES[0], 1, {"no", "yes"});
    tree.choice(PARAM_SWITCHES[3], 1, {"no", "yes"});
    tree.integer(PARAM_SWITCHES[1], 1);  // not a choice: off
    EXPECT_EQ(input_kind_param_get(), 2);
    EXPECT_EQ(switch_hidden_get(), 1);
    EXPECT_EQ(switch_blanked_get(), 0);
    EXPECT_EQ(switch_solids_off_get(), 0);
}

TEST(ConversionOptions, NamesSelectedByFixedWordsOrByTheOtherNames) {
    {
        // With neither parameter present there is no restriction, so an arbitrary name is
        // selected.
        TestTree empty;
        EXPECT_EQ(entity_name_selected("anything"), 1);
    }
    TestTree tree;
    // Entry 0, "parts", is chosen. As long as "other" is not, the words below have no say, which
    // is why "right" and "LEFT" are refused.
    param_multi_value* list = tree.multi(PARAM_NAME_LIST, {0}, {"parts", "views", "other"});
    param_text_value* words = tree.text(PARAM_NAME_WORDS, "Left, right");
    struct Case {
        // "PARTS" matches the entry "parts", so the comparison ignores case.
        const char* name;
        std::int32_t selected;
    } const cases[] = {{"PARTS", 1}, {"views", 0}, {"right", 0}, {"LEFT", 0}};
    for (const Case& c : cases) EXPECT_EQ(entity_name_selected(c.name), c.selected) << c.name;
    list->chosen[0] = 2;  // "other" chosen: the second parameter's words
    EXPECT_EQ(entity_name_selected("LEFT"), 1);
    EXPECT_EQ(entity_name_selected("middle"), 0);
    // "parts" is refused now because the chosen entry was replaced, not added to.
    EXPECT_EQ(entity_name_selected("parts"), 0);
    // The tree's text is heap memory, so it is freed before the pointer is set to null; dropping
    // the pointer first would leak it.
    std::free(words->text);
    words->text = nullptr;
    EXPECT_EQ(entity_name_selected("middle"), 1) << "no other names: every name";
}

TEST(ConversionOptions, SelectionBitsOfTheEntriesNotMarked) {
    // The offsets must be built first, because type_index turns a class and subtype into a bit
    // number with them.
    type_offsets_build();
    std::int32_t max_subtype[FILTER_CLASSES] = {};
    // Class 6 gets subtypes 0 to 2; the other classes keep a largest subtype of 0.
    max_subtype[6] = 2;
    TestTree tree;
    // Entry 1, "point", is marked. The selection works by exclusion: "line" and "conic" are
    // unmarked, and those are the ones that set bits.
    tree.multi("types", {1}, {"line", "point", "conic"});
    bitset* bits = bitset_new(4096);
    EXPECT_EQ(selection_bits_add("types", max_subtype, bits), 1);
    EXPECT_EQ(bitset_test(bits, type_index(3, 0)), 1);
    EXPECT_EQ(bitset_test(bits, type_index(2, 0)), 0) << "a marked entry sets nothing";
    // An entry of every subtype sets the class's subtypes up to its largest.
    for (std::int32_t subtype = 0; subtype <= 2; ++subtype) {
        // A subtype whose index is not above 0 has no bit to look at and is skipped.
        if (type_index(6, subtype) > 0) {
            EXPECT_EQ(bitset_test(bits, type_index(6, subtype)), 1) << subtype;
        }
    }
    // A missing parameter answers 1 just as a present one does, so the result does not tell the
    // two apart.
    EXPECT_EQ(selection_bits_add("missing", max_subtype, bits), 1);
    bitset_free(bits);
}

}  // namespace
