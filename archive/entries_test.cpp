// The small entry points of the model files: unit factors and the kernel-busy guard.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "access/access.h"
#include "archive/archive_test_support.h"
#include "entitydb/entitydb_test_support.h"
#include "entitydb/handles.h"
#include "entitydb/names.h"
#include "entitydb/resolve.h"
#include "kernel_if/curve_test_support.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "occurrence/occurrence_testing.h"
#include "runtime/fileunit.h"
#include "runtime/heap.h"
#include "runtime/machfmt.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

TEST(UnitFactors, OneUntilAModelSetsThem) {
    double first = 0.0, second = 0.0;
    EXPECT_EQ(unit_factors_get(&first, &second), 0);
    EXPECT_EQ(first, 1.0);
    EXPECT_EQ(second, 1.0);
    unit_factors_set(25.4, 0.001);
    EXPECT_EQ(unit_factors_get(&first, &second), 0);
    EXPECT_EQ(first, 25.4);
    EXPECT_EQ(second, 0.001);
    unit_factors_set(1.0, 1.0);
}

TEST(KernelBusy, LeaveClearsTheByteAndPopsTheGuard) {
    const std::int32_t depth = guard_depth();
    const std::int32_t id = kernel_busy_enter();
    EXPECT_EQ(kernel_busy_get(), 1);
    EXPECT_EQ(guard_depth(), depth + 1);
    EXPECT_EQ(id, depth + 1);
    kernel_busy_leave(id);
    EXPECT_EQ(kernel_busy_get(), 0);
    EXPECT_EQ(guard_depth(), depth);
}

// An error inside the kernel call unwinds through the busy guard: the byte is cleared and the
// unwind reaches the caller's jump guard.
TEST(KernelBusy, AnErrorUnwindingThroughTheGuardClearsTheByte) {
    const std::int32_t depth = guard_depth();
    const bool finished = guard_jump([] {
        (void)kernel_busy_enter();
        report_error_code(__FILE__, __LINE__, 641001, "inside the kernel call");
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(last_error_code(), 641001);
    EXPECT_EQ(kernel_busy_get(), 0);
    EXPECT_EQ(guard_depth(), depth);
}

}  // namespace

namespace {

using testsupport::raised;

class ModelFileEntries : public testing::Test {
protected:
    void SetUp() override { archive_testing::model_files_test_start(); }
    testsupport::TempDir dir{"me."};
};

TEST_F(ModelFileEntries, FacetsAreTwoRecordsOfNineFloats) {
    const double points[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9.5};
    const double normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, -1};
    std::int32_t status = -1;
    facet_output_unit_set(-1);
    facet_write(points, normals, &status);
    EXPECT_EQ(status, 0) << "no facet unit: nothing to do";
    EXPECT_EQ(facet_count_get(), 0);
    const std::string path = dir.file("facets");
    counted_string name{};
    counted_set(name, path);
    const std::int32_t access = 3, mode = 0;
    std::int32_t unit = -1;
    file_unit_open(&name, &access, &mode, &unit);
    ASSERT_GE(unit, 0);
    facet_output_unit_set(unit);
    facet_write(points, normals, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(facet_count_get(), 1);
    file_fault_arm(1204, 1);  // the next write of 32-bit values fails
    facet_write(points, normals, &status);
    EXPECT_EQ(status, FILE_FAULT_INJECTED);
    EXPECT_EQ(facet_count_get(), 1);
    file_fault_arm(0, 0);
    const std::int32_t dispose = 0;
    (void)file_unit_close(&unit, &dispose, &status);
    const std::string bytes = testsupport::read_file(path);
    ASSERT_EQ(bytes.size(), 72u);
    float read[18];
    std::memcpy(read, bytes.data(), sizeof read);
    EXPECT_EQ(read[8], 9.5f);
    EXPECT_EQ(read[17], -1.0f);
}

TEST_F(ModelFileEntries, ShownFlagOfInstances) {
    handle_tables_init();
    entity_handles_connect(name_object_create(0, "handles"));
    const class_id instance = archive_testing::test_class("test_instance", 1);
    const class_id other = archive_testing::test_class("test_other", 1);
    occurrence_class_bind(occurrence_role::instance, instance);
    occurrence_classes_define();  // the bound class gets the instances' attributes
    persistent_object* root = object_create(other);
    persistent_object* instance_object = object_create(instance);
    persistent_object* plain_object = object_create(other);
    object_owner_set(instance_object, root);
    object_owner_set(plain_object, root);
    const std::uint32_t tag = object_to_handle(instance_object);
    const std::uint32_t plain = object_to_handle(plain_object);
    EXPECT_EQ(instance_flag_0x20_get(tag), 0);
    EXPECT_EQ(set_entity_flag_0x20(tag, 1), 0);
    EXPECT_EQ(instance_flag_0x20_get(tag), 1);
    EXPECT_EQ(set_entity_flag_0x20(tag, 1), 1);
    EXPECT_EQ(set_entity_flag_0x20(tag, 0), 1);
    EXPECT_EQ(instance_flag_0x20_get(tag), 0);
    // Neither 0 nor an entity that is no instance has the flag.
    for (const std::uint32_t none : {0u, plain}) {
        EXPECT_EQ(set_entity_flag_0x20(none, 1), 0);
        EXPECT_EQ(instance_flag_0x20_get(none), 0);
    }
}

TEST_F(ModelFileEntries, KernelTagsBecomeEntities) {
    auto* tags = static_cast<std::int32_t*>(mem_alloc(3 * sizeof(std::int32_t)));
    tags[0] = 11, tags[1] = 12, tags[2] = 13;
    std::uint32_t* entities = nullptr;
    kernel_tags_request request{0, tags, 3, &entities};
    kernel_tags_to_entities(&request);
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(request.tags, nullptr) << "the tag array is released";
    EXPECT_EQ(entities[2], 0u);
    mem_free(entities);
}

TEST_F(ModelFileEntries, ConicArcRecords) {
    const double centre[3] = {1, 2, 3};
    const double normal[3] = {0, 0, 2};     // not of unit length
    const double reference[3] = {3, 0, 0};  // not of unit length
    const double at_zero[3] = {2, 2, 3};
    const double at_quarter[3] = {1, 3, 3};
    const double pi = 3.141592653589793;
    struct Row {
        const char* what;
        bool closed;
        const double* first;
        const double* second;
        double t0, t1;
    };
    const Row rows[] = {
        {"closed", true, at_zero, at_quarter, 0.0, 6.283185307179586},
        {"a quarter", false, at_zero, at_quarter, 0.0, pi / 2},
        {"the end below the start", false, at_quarter, at_zero, pi / 2, 2 * pi},
    };
    for (const Row& row : rows) {
        curve_data_record curve{};
        conic_arc_record_fill(centre, normal, reference, 1.0, 0.5, row.closed, row.first,
                              row.second, &curve);
        EXPECT_NEAR(curve.t0, row.t0, 1e-12) << row.what;
        EXPECT_NEAR(curve.t1, row.t1, 1e-12) << row.what;
        const double frame[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(curve.frame[k], frame[k]) << row.what << " " << k;
        EXPECT_EQ(curve.centre[0], 3.0) << "the centre along the normal";
        EXPECT_EQ(curve.centre[1], 1.0);
        EXPECT_EQ(curve.centre[2], 2.0);
        EXPECT_EQ(curve.radii[1], 0.5);
    }
    // An entity over a closed circle edge of the kernel: a full turn.
    std::int32_t circle = 0;
    for (const std::int32_t edge :
         curve_test::items_of(curve_test::cylinder_sheet(2 * pi), KERNEL_EDGE)) {
        double t0 = 0, t1 = 0;
        std::int32_t curve = 0;
        if (curve_test::edge_kind(edge, &t0, &t1, &curve) == KERNEL_CIRCLE) circle = edge;
    }
    ASSERT_NE(circle, 0);
    const entitydb_test::Model model = entitydb_test::model_current("conic arcs");
    const std::uint32_t entity = entitydb_test::make(model, 70, 3);
    entity_first_data_word_set(&entity, &circle);
    curve_kind_record kind{};
    curve_data_record curve{};
    conic_arc_data(&entity, &kind, &curve);
    EXPECT_EQ(kind.words[0], 6);
    EXPECT_EQ(kind.words[1], 2);
    EXPECT_EQ(kind.words[16], 2);
    EXPECT_EQ(curve.t0, 0.0);
    EXPECT_EQ(curve.t1, 6.283185307179586);
    line_segment_data(&entity, &kind, &curve);
    EXPECT_EQ(kind.words[0], 3);
    EXPECT_EQ(kind.words[1], 0);
    EXPECT_EQ(curve.t0, 0.0);
    EXPECT_EQ(curve.t1, 1.0);
}

// Line and arc data of open kernel edges take the edge's two ends. The fault: the ends came from a
// stand-in that wrote zeros, so a line's start and end were both the origin and a half circle's
// angles were both the angle of the origin about its centre, a span of 0 instead of pi; the
// tests of the records looked only at closed circles and the line's parameters.
TEST_F(ModelFileEntries, OpenKernelEdgesGiveTheirEndsToLineAndArcData) {
    const std::int32_t sheet = curve_test::cylinder_sheet();  // radius 10 about (1, 2), z 3 to 8
    std::int32_t line = 0, circle = 0;
    for (const std::int32_t edge : curve_test::items_of(sheet, KERNEL_EDGE)) {
        double t0 = 0, t1 = 0;
        std::int32_t curve = 0;
        const std::int32_t kind = curve_test::edge_kind(edge, &t0, &t1, &curve);
        if (kind == KERNEL_LINE && line == 0) line = edge;
        if (kind == KERNEL_CIRCLE && circle == 0) circle = edge;
    }
    ASSERT_NE(line, 0);
    ASSERT_NE(circle, 0);
    const entitydb_test::Model model = entitydb_test::model_current("open edges");
    const std::uint32_t line_entity = entitydb_test::make(model, 70, 3);
    entity_first_data_word_set(&line_entity, &line);
    const std::uint32_t arc_entity = entitydb_test::make(model, 70, 3);
    entity_first_data_word_set(&arc_entity, &circle);

    curve_kind_record kind{};
    curve_data_record curve{};
    line_segment_data(&line_entity, &kind, &curve);
    EXPECT_TRUE(curve.start[0] == 11.0 || curve.start[0] == -9.0) << curve.start[0];
    EXPECT_NEAR(curve.end[0], curve.start[0], 1e-9);
    EXPECT_NEAR(curve.start[1], 2.0, 1e-9);
    EXPECT_NEAR(curve.end[1], 2.0, 1e-9);
    EXPECT_NEAR(std::abs(curve.end[2] - curve.start[2]), 5.0, 1e-9);

    conic_arc_data(&arc_entity, &kind, &curve);
    EXPECT_NEAR(curve.t1 - curve.t0, 3.141592653589793, 1e-9);
    EXPECT_NEAR(curve.radii[0], 10.0, 1e-9);
}

// A circle of the kernel: no vertices, so both ends come from its own parameter range, each with
// its derivatives; its frame data follow.
TEST_F(ModelFileEntries, KernelCurveRecordOfACircle) {
    const double centre[3] = {1, 2, 3}, normal[3] = {0, 0, 1}, radius = 2.0;
    std::int32_t circle = 0, error = 0;
    kernel_entry_034(centre, normal, &radius, &circle, &error);
    ASSERT_EQ(error, 0);
    kernel_curve_record record{};
    record.entity = circle;
    EXPECT_EQ(raised([&] { kernel_curve_data_load(&record); }), 0);
    EXPECT_EQ(record.kind, 3002);
    EXPECT_EQ(record.ends_flag, 1);
    EXPECT_NEAR(record.ends[0][0], 3.0, 1e-9);  // the point at parameter 0, then derivatives
    EXPECT_NEAR(record.ends[0][1], 2.0, 1e-9);
    EXPECT_NEAR(record.ends[0][4], 2.0, 1e-9) << "the first derivative along y";
    EXPECT_NEAR(record.ends[1][0], 3.0, 1e-9) << "a full turn later";
    EXPECT_NEAR(record.point[2], 3.0, 1e-9);
    EXPECT_NEAR(record.first_length, 2.0, 1e-9);
    // A tag that names nothing: every status is checked and the kernel's failure is told; such a
    // status stops the run only in the exit mode that ends it, so the load comes back.
    kernel_curve_record none{};
    none.entity = 999999;
    EXPECT_EQ(raised([&] { kernel_curve_data_load(&none); }), 0);
    EXPECT_EQ(kernel_status_state(), KERNEL_STATE_STOP);
    std::int32_t length = 0;
    EXPECT_NE(std::string(kernel_status_text(&length)).find("NO LIVE KERNEL OBJECT"),
              std::string::npos);
}

TEST_F(ModelFileEntries, CurveFitDegreeFollowsThePoints) {
    const double points[15] = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 1, 4, 2, 1};
    std::int32_t curve = -1;
    for (const auto& [count, degree] : {std::pair{2, 1}, std::pair{3, 2}, std::pair{5, 3}}) {
        EXPECT_EQ(points_curve_fit(&count, points, &curve), degree) << count;
        EXPECT_EQ(paged_file_exists(CURVE_FIT_UNIT_NAME), 0) << "the scratch unit is closed";
        ASSERT_NE(curve, 0) << count;
        const double* last = points + 3 * (count - 1);
        double foot[3], tangent[3], parameter = 0.0, distance = 1.0;
        std::int32_t error = -1;
        kernel_entry_111(&curve, last, tangent, foot, &parameter, &distance, &error);
        EXPECT_EQ(error, 0);
        EXPECT_LT(distance, 1e-9) << "the fitted curve reaches the last point of " << count;
    }
}

TEST_F(ModelFileEntries, PagedRecordsReversedInBlocks) {
    const std::int32_t ints = 1, doubles = 1;
    std::int32_t unit = 0;
    paged_file_open("REVTST", &ints, &doubles, &unit);
    for (std::int32_t record = 1; record <= 5; ++record) {
        const double value = record * 10.0;
        paged_file_write_record(&unit, &record, &record, &value);
    }
    const std::int32_t count = 5, block = 2;
    paged_records_reverse_blocks(&unit, &count, &ints, &doubles, &block);
    std::vector<std::int32_t> order;
    for (std::int32_t record = 1; record <= 5; ++record) {
        std::int32_t number = 0;
        double value = 0.0;
        paged_file_read_record(&unit, &record, &number, &value);
        order.push_back(number);
        EXPECT_EQ(value, number * 10.0);
    }
    EXPECT_EQ(order, (std::vector<std::int32_t>{2, 1, 4, 3, 5}));
    const std::int32_t zero = 0;
    paged_records_reverse_blocks(&unit, &count, &ints, &doubles, &zero);  // nothing to do
    paged_file_close(&unit);
}

}  // namespace

namespace {

// The annotation list's slot holds no key until the module of annotation items gives it one: no
// entity has rows there, so no node is attached; neither for a tag that is 0 or no annotation.
TEST(AnnotationEntries, NoListNoNode) {
    archive_testing::model_files_test_start();
    EXPECT_EQ(annotation_list_nonempty(0), 0);
    EXPECT_EQ(annotation_node_attach(0), 0);
    EXPECT_EQ(annotation_list_nonempty(12345), 0);
    EXPECT_EQ(annotation_node_attach(12345), 0);
}

}  // namespace
