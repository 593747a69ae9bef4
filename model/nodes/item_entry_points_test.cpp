// The parameter front end's entry points over the items of a container: the value of a text (an
// item's or a number's), an item's name, text or definition cut to the front end's limits, a
// value set and an item made through a value text, a rename, and the value-item flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "entitydb/session.h"
#include "model/nodes/expressions.h"
#include "model/nodes/item_registry.h"
#include "model/nodes/item_values.h"
#include "model/nodes/nodes.h"
#include "model/nodes/relation_texts.h"
#include "objdb/container_references.h"
#include "objdb/containers.h"
#include "objdb/objdb.h"
#include "services/system/counted_string.h"
#include "startup/startup.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

// Each test gets a container of its own with two items, depth using width, so that texts, values
// and renames can be followed from one to the other.
class ItemEntryPoints : public testing::Test {
protected:
    void SetUp() override {
        model_data_start();
        startup_object_services();
        relation_state_set(RELATION_STATE_LAST);
        // One test changes this setting to 3, which shows in how values are written, so each test
        // starts again from 0.
        relation_global_set(0);
        // Containers outlive a test in the process: each test names its own.
        const std::string container_name = "entry points " + std::to_string(next_number++);
        id = container_create(container_name.c_str(), nullptr);
        here = store_handle_object(container_record_create(id, nullptr));
        width = container_item_add(here, "width", 2.5, nullptr);
        // The value is handed over beside the text and has to agree with it: 2.5 * 2 is 5.0.
        depth = container_item_add(here, "depth", 5.0, "width * 2");
        // Records depth as a user of width, the edge that container_item_add is not relied on to
        // make.
        item_dependencies_register(object_to_handle(depth));
    }
    // The current container is state of the whole process; left set, it would send a later test's
    // number texts to this container.
    void TearDown() override { set_current_container_raw(0); }
    static std::string text_of(persistent_object* item, std::int32_t kind) {
        char out[ITEM_TEXT_BUFFER];
        // The filling makes a missing end mark visible, since the string would run on into the x
        // characters.
        std::memset(out, 'x', sizeof out);
        item_value_text(item, out, kind);
        return out;
    }
    static inline std::int32_t next_number = 1;
    std::uint32_t id = 0;
    persistent_object* here = nullptr;
    persistent_object* width = nullptr;
    persistent_object* depth = nullptr;
};

TEST_F(ItemEntryPoints, ATextIsAnItemsValueOrAWholeNumber) {
    struct Case {
        const char* text;
        bool in_container;
        message_code status;
        double value;
        std::size_t stopped;  // characters read
    };
    // The rows without a container go through the number reader, which stops at the first
    // character it cannot use; those with one always report the full length.
    const Case cases[] = {
        {"12.5", false, 0, 12.5, 4},
        {"-0", false, 0, 0.0, 2},
        {"", false, RELATION_SYNTAX_ERROR, 0.0, 0},
        {"12abc", false, RELATION_SYNTAX_ERROR, 12.0, 2},
        {"1e999", false, RELATION_SYNTAX_ERROR, 0.0, 5},
        {"width * 2", true, 0, 5.0, 9},
        {"nothing", true, RELATION_NO_SUCH_ITEM, 0.0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_current_container_raw(c.in_container ? id : 0);
        // Neither starting value is expected by any row, so an output left unwritten shows up.
        double value = -1.0;
        message_code status = -1;
        const char* end = item_value_parse(c.text, &value, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.stopped);
        // A failed row with 0.0 leaves the value unchecked, because "1e999" leaves infinity there;
        // "12abc" failed too, but its 12.0 is compared.
        if (c.status == 0 || c.value != 0.0) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

TEST_F(ItemEntryPoints, AnItemIsWrittenAsNameTextOrDefinitionWithinTheLimits) {
    EXPECT_EQ(text_of(depth, ITEM_TEXT_NAME), "depth");
    EXPECT_EQ(text_of(depth, ITEM_TEXT_TEXT), "width * 2");
    EXPECT_EQ(text_of(depth, ITEM_TEXT_DEFINITION), "depth = width * 2");
    // A text that names no other item is written from the value.
    EXPECT_EQ(text_of(width, ITEM_TEXT_DEFINITION), "width = 2.5");
    // The setting reaches only texts written from a value, so width, which has no text of its own,
    // now shows three decimals.
    relation_global_set(3);
    EXPECT_EQ(text_of(width, ITEM_TEXT_TEXT), "2.500");
    relation_global_set(0);

    // Long names and texts: 133 characters alone, 66 each in a definition.
    const std::string long_name(140, 'n');
    // The text is 8 + 130 = 138 characters and names width, so it is written as it stands and not
    // replaced by the value.
    const std::string long_text = "width + " + std::string(130, '1');
    persistent_object* wide =
        container_item_add(here, long_name.substr(0, 120).c_str(), 1.0, long_text.c_str());
    EXPECT_EQ(text_of(wide, ITEM_TEXT_NAME), long_name.substr(0, 120));
    EXPECT_EQ(text_of(wide, ITEM_TEXT_TEXT), long_text.substr(0, ITEM_TEXT_LIMIT));
    EXPECT_EQ(text_of(wide, ITEM_TEXT_DEFINITION), long_name.substr(0, ITEM_TEXT_HALF_LIMIT) +
                                                       " = " +
                                                       long_text.substr(0, ITEM_TEXT_HALF_LIMIT));
    counted_string out{};
    message_code status = -1;
    const std::uint32_t wide_handle = object_to_handle(wide);
    item_value_text_by_address(&ITEM_ADDRESS_DEFINITION, &wide_handle, &out, &status);
    EXPECT_EQ(status, 0);
    // The long definition exceeds the by-address limit as well, so the length ends exactly on it.
    EXPECT_EQ(out.length, static_cast<std::int32_t>(ITEM_ADDRESS_TEXT_LIMIT));
    const std::uint32_t depth_handle = object_to_handle(depth);
    // Mode 0 stands for any mode that is not the definition, and gives the name.
    for (const auto& [mode, want] :
         {std::pair{ITEM_ADDRESS_DEFINITION, "depth = width * 2"}, std::pair{0, "depth"}}) {
        item_value_text_by_address(&mode, &depth_handle, &out, &status);
        EXPECT_EQ(std::string(out.text, static_cast<std::size_t>(out.length)), want);
    }

    // A value item becomes an ordinary named item when it is written.
    persistent_object* value_item = nullptr;
    ASSERT_EQ(container_reference_create(here, "width + 1", &value_item), 0);
    EXPECT_EQ(item_is_external(value_item), 1);
    // Reading the name is what converts the item, which is why the flag is checked both before and
    // after this line.
    const std::string name = text_of(value_item, ITEM_TEXT_NAME);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(item_is_external(value_item), 0);
    // The same object is found under its new name, so the item was converted in place and not
    // copied.
    EXPECT_EQ(item_find(here, name.c_str()), value_item);

    EXPECT_EQ(raised([&] { (void)text_of(depth, 3); }), GENERIC_ERROR_CODE);
}

TEST_F(ItemEntryPoints, AValueTextSetsOrMakesAnItemAndARenameReachesItsUsers) {
    set_current_container_raw(id);
    const double value = 4.25;
    std::uint32_t pair[2];
    // The two words carry the bits of one double, copied as bytes in the order they have in
    // memory.
    std::memcpy(pair, &value, sizeof value);
    std::uint32_t handle = object_to_handle(width);
    double answered = 0.0;
    message_code status = -1;
    // The operation 2 takes the setting path, as does any value other than ITEM_BY_TEXT_FIND.
    const std::int32_t mode = ITEM_BY_TEXT_MODE, set = 2;
    item_value_by_text(&mode, nullptr, pair, &set, &handle, &answered, &status);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(answered, 4.25);
    EXPECT_DOUBLE_EQ(object_double(width, ITEM_VALUE), 4.25);

    std::uint32_t made = 0;
    // No item is named here: the find is given the text of 4.25 and answers with an item holding
    // that value.
    item_value_by_text(&mode, nullptr, pair, &ITEM_BY_TEXT_FIND, &made, &answered, &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(made, 0u);
    EXPECT_DOUBLE_EQ(object_double(store_handle_object(made), ITEM_VALUE), 4.25);
    const std::int32_t other_mode = 3;
    EXPECT_EQ(raised([&] {
                  item_value_by_text(&other_mode, nullptr, pair, &set, &handle, &answered, &status);
              }),
              GENERIC_ERROR_CODE);

    counted_string name{};
    // Seven characters are copied without an end mark, since the name is bounded by its length.
    std::memcpy(name.text, "breadth", 7);
    name.length = 7;
    item_rename_by_address(&handle, &name, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(item_get_name(width), "breadth");
    // The rename also rewrites the text of depth, which would otherwise name an item that is gone.
    EXPECT_STREQ(item_get_string2(depth), "breadth * 2");
    std::memcpy(name.text, "depth", 5);
    // The array now reads "depthth", with two letters left from "breadth"; the length of 5 makes
    // the name "depth".
    name.length = 5;
    item_rename_by_address(&handle, &name, &status);
    EXPECT_EQ(status, ITEM_NAME_TAKEN);
    // A refused rename leaves the item under the name it had.
    EXPECT_STREQ(item_get_name(width), "breadth");
}

}  // namespace
