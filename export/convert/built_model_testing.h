// The frame of the converter tests over a model made by the model builder and opened through the
// model-data services: the defaults file read, the neutral store, the converters' options, the
// instance table and the entity filter set up for it, all released again after the test; and
// entities of the model made in the session.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "access/access.h"
#include "export/convert/conversion.h"
#include "export/params/defaults_fixture.h"
#include "export/run/dispatch.h"
#include "export/convert/filter.h"
#include "services/model_data/model_data.h"
#include "services/model_data/model_data_test_support.h"
#include "startup/startup.h"
#include "testsupport/files.h"

class BuiltModelConversion : public testing::Test {
protected:
    explicit BuiltModelConversion(const char* prefix) : dir(prefix) {}

    // The model of the description, built into the test's directory and opened.
    void open(const char* description, const char* file) {
        model_data_start();
        ASSERT_NE(model_data_test::built_model_open(description, dir.file(file)), 0);
        ASSERT_EQ(defaults_file_read(fixture::generated_defaults_file().c_str()), 0);
        ASSERT_EQ(neutral_store_reset(), NEUTRAL_OK);
        conversion_options_reset();
        instance_table_init();
        filter_setup();
    }
    void TearDown() override {
        filter_release();
        instance_table_free();
        EXPECT_EQ(neutral_store_teardown(), 0);
        input_model_close();
    }

    static entity_tag make(std::int32_t class_code, std::int32_t subtype = 0) {
        entity_tag made = 0;
        entity_create_in_context(&class_code, &subtype, &made);
        return made;
    }

    testsupport::TempDir dir;
};
