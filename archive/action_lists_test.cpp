// The consistency check that the model files' start-up registers for action lists, run by the
// object store over a model of the entity database.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/entity_names.h"
#include "archive/archive.h"
#include "entitydb/entity_classes.h"
#include "entitydb/entitydb_test_support.h"
#include "services/objstore/objstore_service.h"

namespace {

// Each action list with the severity the store's check run gives its model: the stand-in
// registered no check, so every run answered 0.
TEST(ActionListCheck, TheStoreRefusesAnActionListWithoutANameOfItsOwn) {
    struct Case {
        const char* name;  // null: none given
        std::int32_t stand_in, now;
    } const cases[] = {
        {"sheet rules", 0, 0},
        {nullptr, 0, 3},
        {"$TEMPORARY_LIST", 0, 3},
        {"$TEMPORARY_LIST 7", 0, 3},
        // Shorter than the prefix: a name of its own.
        {"$TEMPORARY_LIS", 0, 0},
    };
    (void)entitydb_test::model_current("start");
    std::int32_t number = 0;
    for (const Case& c : cases) {
        const std::string model_name = "lists" + std::to_string(++number);
        const entitydb_test::Model model = entitydb_test::model(model_name.c_str());
        set_current_container_raw(model.id);
        const entity_tag list = entitydb_test::make(model, CLASS_ACTION_LIST.value);
        std::int32_t created = 0;
        if (c.name != nullptr)
            entity_name_set(list, c.name, static_cast<std::int32_t>(std::strlen(c.name)), &created);
        check_report report;
        EXPECT_EQ(store_check_run(model.record, &report), c.now)
            << (c.name ? c.name : "no name") << " (the stand-in gave " << c.stand_in << ")";
        if (c.now == 3) {
            ASSERT_FALSE(report.findings.empty());
            EXPECT_NE(report.findings.back().find("action list"), std::string::npos);
        }
    }
}

}  // namespace
