// Entity-level kernel routines on bodies the kernel made: related entities as arrays and visits,
// distinct items, the end points and circle record of kernel edges, message texts, the density
// factors, marker attributes, definition names and keys of placed definitions, member numbers and
// listing settings applied to a model's occurrence tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/compound.h"
#include "archive/entries.h"
#include "archive/listings.h"
#include "entitydb/attr_values.h"
#include "entitydb/records.h"
#include "graphics/display/display_list_file.h"
#include "graphics/text_views/graphic_definitions.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_entity_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/instance_display.h"
#include "occurrence/occurrence_test_support.h"
#include "occurrence/placed_tree_test_support.h"
#include "runtime/heap.h"
#include "runtime/msgcode.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/system/counted_string.h"
#include "testsupport/data_words.h"
#include "testsupport/raised.h"

namespace {

using curve_test::cylinder_sheet;
using curve_test::items_of;
using curve_test::stored_bodies;
constexpr double CLOSE = 1e-9;

class EntityRoutines : public kernel_entity_test::Carriers {};

std::vector<std::uint32_t> visited;
void visit(const std::uint32_t* item) {
    visited.push_back(*item);
}

TEST_F(EntityRoutines, TheBoxesItemsAreListedVisitedAndDistinct) {
    const std::int32_t box = stored_bodies()[0];
    std::int32_t* faces = nullptr;
    std::int32_t count = 0;
    kernel_entity_list_to_array(box, KERNEL_FACE, &faces, &count);
    EXPECT_EQ(count, 6);
    mem_free(faces);

    visited.clear();
    std::int32_t record[2] = {7, 7};
    const std::uint32_t body = carrier(0, box);
    visit_entity_list(&body, visit, record);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(visited.size(), 18u);  // twelve edges and six faces

    const std::uint32_t tag = static_cast<std::uint32_t>(box);
    EXPECT_EQ(collect_entity_item_tags(&tag), 1);
}

TEST_F(EntityRoutines, EndPointsCentresAndTheCircleRecordOfKernelEdges) {
    const std::int32_t sheet = cylinder_sheet();
    const entity_tag line = carrier(3, edge_of_kind(sheet, KERNEL_LINE));
    const entity_tag arc = carrier(3, edge_of_kind(sheet, KERNEL_CIRCLE));
    double start[3], end[3], reference[3];
    const std::int32_t middle = 2, centre = 3;
    get_entity_centre(line, &middle, start, end, reference);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(reference[k], 0.5 * (start[k] + end[k]), CLOSE);
    EXPECT_NEAR(std::fabs(end[2] - start[2]), 5.0, CLOSE);  // a line along the height

    get_entity_centre(arc, &centre, start, end, reference);
    EXPECT_NEAR(start[0], 1.0, 1e-7);  // the circle's centre
    EXPECT_NEAR(start[1], 2.0, 1e-7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(end[k], start[k]);

    std::int32_t kind[2] = {};
    double record[15];
    get_entity_frame_record(arc, kind, record);
    EXPECT_EQ(kind[0], 5);
    EXPECT_NEAR(record[1] - record[0], std::numbers::pi, 1e-7);  // half a turn
    EXPECT_NEAR(record[5], 10.0, 1e-7);
}

TEST_F(EntityRoutines, FrameRecordsOfLineCircleAndEllipseEdgesOthersStatus10) {
    const std::int32_t sheet = cylinder_sheet();
    struct Case {
        const char* what;
        std::int32_t edge;
        std::int32_t kind, status;
        double range, radius_a, radius_b;
    };
    // The stored wires: an offset ellipse the kernel keeps without data of its own, and an
    // ellipse arc over [0.5, 2] with semi-axes 3 and 2.
    const Case cases[] = {
        {"line", edge_of_kind(sheet, KERNEL_LINE), 3, 0, 1.0, 0.0, 0.0},
        {"circle", edge_of_kind(sheet, KERNEL_CIRCLE), 5, 0, std::numbers::pi, 10.0, 10.0},
        {"ellipse", items_of(stored_bodies()[2], KERNEL_EDGE)[0], 6, 0, -1.0, 3.0, 2.0},
        {"offset curve", items_of(stored_bodies()[1], KERNEL_EDGE)[0], 0, 10, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const entity_tag edge = carrier(3, c.edge);
        curve_kind_record kind{};
        curve_data_record record{};
        std::int32_t status = -1;
        EXPECT_EQ(entity_curve_frame_record(edge, &kind, &record, &status), 0);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(kernel_status_operation_get(), 7);
        if (c.status != 0) continue;
        EXPECT_EQ(kind.words[0], c.kind) << c.what;
        if (c.range >= 0.0) {  // an arc's ends come from the edge's end points, not read yet
            EXPECT_NEAR(record.t1 - record.t0, c.range, 1e-7) << c.what;
        }
        EXPECT_NEAR(record.radii[0], c.radius_a, 1e-7) << c.what;
        EXPECT_NEAR(record.radii[1], c.radius_b, 1e-7) << c.what;
    }
}

// The subtype of the compound entity the kernel tag index names for each item (-1: none).
std::vector<std::int32_t> subtypes_of(const std::vector<std::int32_t>& items) {
    std::vector<std::int32_t> subtypes;
    for (const std::int32_t item : items) {
        std::uint32_t found = 0;
        entity_of_kernel_tag(&item, &found);
        const entity_tag tag = found;
        subtypes.push_back(found != 0 ? entity_subtype_code(&tag) : -1);
    }
    return subtypes;
}

TEST_F(EntityRoutines, ABodysFacesThenEdgesBecomeCompoundEntities) {
    const std::int32_t box = stored_bodies()[0];
    const entity_tag source = carrier(0, box);
    std::int32_t status = -1;
    EXPECT_EQ(body_items_to_entities(source, &box, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(subtypes_of(items_of(box, KERNEL_FACE)), std::vector<std::int32_t>(6, 2));
    EXPECT_EQ(subtypes_of(items_of(box, KERNEL_EDGE)), std::vector<std::int32_t>(12, 3));

    // The second maker, through the body's own entity.
    std::uint32_t body_entity = 0;
    EXPECT_EQ(body_entity_with_items(&box, &body_entity), 0);
    ASSERT_NE(body_entity, 0u);
    const entity_tag made = body_entity;
    EXPECT_EQ(entity_subtype_code(&made), 0);
}

TEST_F(EntityRoutines, AKernelErrorStopsTheTransferWithTheKernelsCode) {
    const entity_tag source = carrier(0, stored_bodies()[0]);
    const std::int32_t not_a_body = 987654;
    std::int32_t status = 0;
    const std::int32_t result = body_items_to_entities(source, &not_a_body, &status);
    EXPECT_NE(result, 0);
    EXPECT_EQ(status, result);
    EXPECT_EQ(result, static_cast<std::int32_t>(last_error_code()) - 820000);
}

TEST_F(EntityRoutines, MessageTextsAreCutToTheCountedStringAndNumberedWithoutAText) {
    counted_string text{};
    const std::int32_t unknown = 987654321;
    message_code_text(&unknown, &text);
    EXPECT_NE(std::string(counted_view(text)).find("987654321"), std::string::npos);

    // A registered text longer than the string holds: cut to 132 characters, nothing beyond.
    static const std::string long_text(200, 'x');
    message_range_register(
        987000, 10, [](message_code, const void*) { return long_text.c_str(); }, nullptr);
    const std::int32_t registered = 987001;
    message_code_text(&registered, &text);
    EXPECT_EQ(text.length, 132);
    const std::int32_t not_loaded = 641061, other = 641062;
    EXPECT_EQ(code_equals_641061(&not_loaded), 1);
    EXPECT_EQ(code_equals_641061(&other), 0);
}

TEST(DensityFactors, AreTheThreeExactConstants) {
    double a = 0, b = 0, c = 0;
    EXPECT_EQ(density_unit_factors_get(&a, &b, &c), 0);
    EXPECT_EQ(a, 27679.899962366486);
    EXPECT_EQ(b, 16.01846062636949);
    EXPECT_EQ(c, 1000.0);
}

TEST_F(EntityRoutines, EitherMarkerAttributeMarksAnEntityTheHookAnswers0) {
    const std::int32_t one = 1;
    std::int32_t row = 0;
    const entity_tag bare = make(70), first = make(70), second = make(70), hooked = make(70);
    const attribute_key key_a = kernel_marker_key_a(), key_b = kernel_marker_key_b(),
                        hook = kernel_hook_key();
    attr_append_ints(&first, &key_a, &one, &one, &row);
    attr_append_ints(&second, &key_b, &one, &one, &row);
    attr_append_ints(&hooked, &hook, &one, &one, &row);
    EXPECT_EQ(entity_has_either_attribute(bare), 0);
    EXPECT_EQ(entity_has_either_attribute(first), 1);
    EXPECT_EQ(entity_has_either_attribute(second), 1);
    EXPECT_EQ(entity_has_either_attribute(hooked), 0);
    EXPECT_EQ(entity_attribute_hook(bare), 0);
    // The hook looks up the first related object of the entity's node: an entity without a node
    // is an internal error.
    EXPECT_EQ(testsupport::raised([&] { (void)entity_attribute_hook(hooked); }),
              GENERIC_ERROR_CODE);
}

class DefinitionNames : public kernel_entity_test::Carriers {
protected:
    static definition_key key_of(const std::string& name) {
        definition_key key{};
        key.length = static_cast<std::int32_t>(name.size());
        name.copy(key.name, name.size());
        return key;
    }
    // A placed definition (class 10) of the subtype that shows the named definition.
    entity_tag placed(const std::string& name, std::int32_t subtype = 0) {
        const entity_tag tag = make(10, subtype);
        const auto length = static_cast<std::int32_t>(name.size());
        entity_bytes_put(&tag, &length, name.data());
        return tag;
    }
    // A definition in the table with the given number of uses.
    static void defined(const std::string& name, std::int32_t uses) {
        const definition_key key = key_of(name);
        ASSERT_NE(add_graphic_definition(&key), nullptr);
        const std::int32_t add_one = 1;
        for (std::int32_t k = 0; k < uses; ++k) graphic_definition_reference(&key, &add_one);
    }
    static std::int32_t uses(const std::string& name) {
        const definition_key key = key_of(name);
        const std::int32_t read = 0;
        return graphic_definition_reference(&key, &read);
    }
    static bool known(const std::string& name) {
        definition_key at{};
        for (std::int32_t position = 1; position <= graphic_definition_count(); ++position) {
            graphic_definition_key_at(&position, &at);
            if (std::string(at.name, static_cast<std::size_t>(at.length)) == name) return true;
        }
        return false;
    }
};

TEST_F(DefinitionNames, TheLastUseOfANameNoOtherPlacementShowsRemovesTheDefinition) {
    defined("valve", 1);
    defined("pump", 3);
    defined("gate", 1);
    const entity_tag valve = placed("valve");
    placed("valve", 1);  // a placed definition of subtype 1 does not hold the name
    EXPECT_EQ(definition_name_release(valve), 0);
    EXPECT_FALSE(known("valve"));

    // Another placement shows the pump: one use off, the definition stays.
    const entity_tag pump = placed("pump");
    placed("pump");
    definition_name_release(pump);
    EXPECT_TRUE(known("pump"));
    EXPECT_EQ(uses("pump"), 2);

    // The last placement of a name with uses left: one use off, the definition stays.
    const entity_tag gate = placed("gate");
    const std::int32_t add_one = 1;
    const definition_key gate_key = key_of("gate");
    graphic_definition_reference(&gate_key, &add_one);
    definition_name_release(gate);
    EXPECT_EQ(uses("gate"), 1);

    // Without a name, or one longer than a definition's, nothing changes.
    definition_name_release(make(10));
    definition_name_release(placed(std::string(40, 'p')));
    EXPECT_TRUE(known("pump"));
    EXPECT_EQ(graphic_definition_count(), 2);
}

// The name texts of a placed definition: one text per row, the definition it shows in row 1, the
// names copied onto it after that.
constexpr attribute_key NAME_TEXTS = KEY_TEXT_BIT | (924u << 5) | (1u << 16);

TEST_F(DefinitionNames, EveryKeyOfAPlacementIsFoundTheFirstOnlyMarksIt) {
    const entity_tag valve = placed("valve");
    const std::string copied = "pump";
    const auto length = static_cast<std::int32_t>(copied.size());
    attr_append_text(&valve, &NAME_TEXTS, &length, copied.data());
    const entity_tag pump = placed("pump");
    const entity_tag unnamed = make(10);
    const entity_tag long_name = placed(std::string(40, 'v'));
    placed("valves");  // a longer name with the key as its prefix is another definition

    struct Case {
        entity_tag entity;
        const char* key;
        std::int32_t found;
    };
    for (const Case& c : {Case{valve, "valve", 1}, Case{valve, "pump", 1}, Case{valve, "valv", 0},
                          Case{pump, "valve", 0}, Case{unnamed, "valve", 0},
                          Case{long_name, "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv", 0}}) {
        const definition_key key = key_of(c.key);
        EXPECT_EQ(entity_has_definition_key(&c.entity, &key), c.found) << c.key;
    }

    // Marking the pump reaches the placement that shows it, not the valve that only holds a copy
    // of its name; marking the valve reaches the valve alone. Each marked placement refers to the
    // reference and its tag goes to the display-list file.
    const entity_tag reference = make(3);
    display_file_open();
    for (const char* name : {"pump", "valve"}) {
        const definition_key key = key_of(name);
        definition_placements_mark(&key, &reference);
    }
    for (const entity_tag marked : {pump, valve}) {
        entity_tag referred = 0;
        entity_ref_attr_get(&marked, &referred);
        EXPECT_EQ(referred, reference);
    }
    entity_tag referred = 0;
    entity_ref_attr_get(&long_name, &referred);
    EXPECT_EQ(referred, 0u);
    ASSERT_EQ(display_file_word_count(), 2);
    const std::int32_t unit = paged_file_find(DISPLAY_LIST_FILE_NAME);
    paged_file_rewind(&unit);
    std::int32_t words[2] = {};
    const std::int32_t two = 2;
    paged_file_read_words(&unit, &two, words);
    EXPECT_EQ(words[0], static_cast<std::int32_t>(pump));
    EXPECT_EQ(words[1], static_cast<std::int32_t>(valve));
}

TEST(MemberNumbers, TwoHandlesAreOrderedByTheirNumbers) {
    // Negative handles stand for their own numbers; 0 holds none.
    struct Case {
        std::int32_t first, second, result, answer;
    };
    for (const Case& c :
         {Case{0, 0, NUMBERS_NONE, 0}, Case{-5, -3, NUMBERS_FIRST_LATER, 5},
          Case{-3, -5, NUMBERS_FIRST_EARLIER, 3}, Case{-4, -4, NUMBERS_EQUAL, 4},
          Case{0, -2, NUMBERS_FIRST_LATER, 0}, Case{-2, 0, NUMBERS_FIRST_EARLIER, 0}}) {
        const auto first = static_cast<std::uint32_t>(c.first);
        const auto second = static_cast<std::uint32_t>(c.second);
        std::int32_t result = -1;
        EXPECT_EQ(container_numbers_compare(&first, &second, &result), c.answer);
        EXPECT_EQ(result, c.result) << c.first << " " << c.second;
    }
}

class ListingSettings : public occurrence_test::PlacedTree {};

TEST_F(ListingSettings, TheCurrentSettingsModeDecidesTheOwnersOccurrenceTree) {
    entity_tag listing = 0;
    current_settings_load(&listing);
    if (listing == 0) store_current_settings_record(&listing);
    set_attr877574_word5(listing, 2);  // mode 2: every placement hides what lies below it
    for (const std::uint32_t container : {model.id, 0u}) {  // 0: the current container
        placement_display_state_set(ab, 2);
        occurrence_settings_apply(&container);
        EXPECT_EQ(placement_display_state(ab), 3);
        EXPECT_TRUE(definition_display_matches(a));
    }
}

}  // namespace
