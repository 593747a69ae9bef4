// The second evaluator on the real store and guard stack: the fill runs under the node's placement
// (the default one for the kinds that take it), the codes of the three caught ranges come back as
// the status and are counted as handled, and any other code goes on unwinding.
#include <gtest/gtest.h>

#include <array>

#include "model/features/feature_handlers.h"
#include "model/nodes/nodes.h"
#include "model/nodes/nodes_test_support.h"
#include "model/nodes/nodes_testing.h"
#include "objdb/objdb.h"
#include "runtime/report.h"
#include "services/features/features.h"
#include "testsupport/raised.h"

namespace {

struct work {
    std::array<double, 16> placement{};
    std::int32_t fills = 0;
};
message_code code_to_raise = 0;

void fill_probe(persistent_object*, const double* placement, void* record) {
    auto* w = static_cast<work*>(record);
    for (std::size_t k = 0; k < 16; ++k) w->placement[k] = placement[k];
    ++w->fills;
    if (code_to_raise != 0) report_error_code(__FILE__, __LINE__, code_to_raise, "fill failed");
}

class SecondEvaluator : public nodes_test::CurrentModel {
protected:
    void SetUp() override {
        CurrentModel::SetUp();
        node_result_fill_register(fill_probe);
        code_to_raise = 0;
    }
    void TearDown() override { node_result_fill_register(nullptr); }
    persistent_object* placed_node(const char* type) {
        persistent_object* node = new_node();
        if (type != nullptr) node_type_name_set(node, type);
        std::array<double, 16> m{};
        matrix4_identity(m.data());
        m[3] = 4.0;
        persistent_object* record = nullptr;
        std::int32_t status = 0;
        relation_record_create(RELATION_ROLE_OWN, nullptr, m.data(), &record, &status);
        object_ref_set(node, NODE_PLACEMENT_RECORD, record);
        return node;
    }
};

TEST_F(SecondEvaluator, FillsUnderThePlacementOrTheDefault) {
    work w;
    message_code status = -1;
    node_result_build_b(placed_node(nullptr), 1, 0, &w, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(w.fills, 1);
    EXPECT_EQ(w.placement[3], 4.0);  // stored order, not scaled
    node_result_build_a(placed_node("CSYSTM"), 1, 0, &w, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(w.placement[3], 0.0);
}

TEST_F(SecondEvaluator, CaughtRangesBecomeTheStatus) {
    for (const message_code code : {670500, 680006, 670001, 671066, 680023, 1080000, 1080021}) {
        code_to_raise = code;
        work w;
        message_code status = 0;
        std::int32_t errors_before = 0;
        error_counts(nullptr, &errors_before, nullptr);
        node_result_build_c(placed_node(nullptr), 1, 0, &w, &status);
        EXPECT_EQ(status, code);
        std::int32_t errors_after = 0;
        error_counts(nullptr, &errors_after, nullptr);
        EXPECT_EQ(errors_after, errors_before) << code << ": counted as handled";
    }
}

TEST_F(SecondEvaluator, OtherCodesUnwind) {
    for (const message_code code : {1080022, 671067, 680024, 670000, 65}) {
        code_to_raise = code;
        work w;
        message_code status = 0;
        EXPECT_EQ(
            testsupport::raised([&] { node_result_build(placed_node(nullptr), &w, &status); }),
            code);
        EXPECT_EQ(status, code);  // the status was set before the error went on
    }
}

}  // namespace
