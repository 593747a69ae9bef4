// The model builder: a description of every kind made into entities and saved into an archive
// that the archive's readers accept and the restore reads back whole, the curve layer reading the
// restored entities as they were described; malformed descriptions
// refused with the number of their line, the command leaving no file behind.
#include "tools/model_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "archive/archive.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/containers.h"
#include "entitydb/entity_classes.h"
#include "entitydb/resolve.h"
#include "entitydb/session.h"
#include "kernel_if/kernel_if.h"
#include "objdb/objdb.h"
#include "occurrence/occurrence.h"
#include "occurrence/placed_files.h"
#include "runtime/heap.h"
#include "runtime/report.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_data.h"
#include "services/objstore/objstore_container.h"
#include "services/shared/section_boundary.h"
#include "testsupport/files.h"
#include "tools/model_builder_testing.h"

extern char** environ;

namespace {

using builder_testing::of_class;

// Every kind once, with the layer and colour of each line's number.
constexpr const char* EVERY_KIND =
    "# every kind\n"
    "point 1 11  1 2 3\n"
    "line 2 12  0 0 0  10 0 0  name=EDGE-1\n"
    "\n"
    "arc 3 13  5 5 0  2  0 90\n"
    "circle 4 14  0 0 1  3\n"
    "conic 5 15  ellipse  10 20 2  4 2  90  0 1\n"
    "spline 6 16  3 3  0 0 0 1  1 1 0 2  2 0 0 1  0 0 0 1 1 1\n"
    "piecewise 7 17  2  0 0 0 0 1 0 0  2 4 0 0 1 1 0 name=path\n";

// The model records of the session's chain, newest first.
std::vector<persistent_object*> session_models() {
    std::vector<persistent_object*> models;
    for (persistent_object* model = object_at(object_word(session_record_get(), SESSION_NEWEST_MODEL));
         model != nullptr; model = object_at(object_word(model, MODEL_RECORD_NEXT)))
        models.push_back(model);
    return models;
}

// The model of the description, built as the archive at the path, unloaded and restored whole as
// the program gets it: its container id, 0 (with the failure noted) when a step failed.
std::uint32_t built_and_restored(const std::string& description, const std::string& path) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    if (!model_description_parse(description, &entities, &error)) {
        ADD_FAILURE() << error.line << ": " << error.message;
        return 0;
    }
    std::uint32_t built = 0;
    const std::int32_t code = model_build(entities, path, &built);
    if (code != 0) {
        ADD_FAILURE() << "the build failed with " << code;
        return 0;
    }
    model_unload(built);
    archive_result_list restored = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &restored);
    EXPECT_NE(model, 0u) << archive_result_first_code(&restored);
    EXPECT_EQ(restored.failed, 0);
    archive_result_clear(&restored);
    return model;
}

// The road of the program: a built model, restored whole, has its model record in the session's
// chain; closed, it leaves no model record and none of its items behind.
TEST(ModelBuilder, ARestoredModelIsInTheSessionChainUntilItIsClosed) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("line 1 1  0 0 0  10 0 0\n", &entities, &error));
    testsupport::TempDir dir("records.");
    const std::string path = dir.file("one.mdl");
    std::uint32_t built = 0;
    ASSERT_EQ(model_build(entities, path, &built), 0);
    model_unload(built);
    const std::size_t before = session_models().size();

    archive_result_list restored = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &restored);
    ASSERT_NE(model, 0u) << archive_result_first_code(&restored);
    archive_result_clear(&restored);
    const std::vector<persistent_object*> chained = session_models();
    ASSERT_EQ(chained.size(), before + 1);
    persistent_object* record = chained.front();
    EXPECT_EQ(model_number_of_handle(object_to_handle(record)), model);
    EXPECT_EQ(object_word(model_file_record_of(model), MODEL_FILE_MODEL_RECORD),
              object_to_handle(record));

    session_current_model_set(record);
    persistent_object* item = model_item_create(numbered_item_class());
    model_unload(model);
    EXPECT_EQ(session_models().size(), before);
    EXPECT_EQ(object_is_valid(record), 0);
    EXPECT_EQ(object_is_valid(item), 0);
    EXPECT_EQ(session_current_model_get(), nullptr);
}

// Parameter lines become the items of the model's container: restored, the container holds them
// by name with their values, in the order of their lines.
TEST(ModelBuilder, ParametersComeBackAsTheItemsOfTheModelsContainer) {
    testsupport::TempDir dir("parameters.");
    const std::uint32_t model = built_and_restored(
        "parameter width 120\nline 1 1  0 0 0  10 0 0\nparameter hole_d 1.5e-3\n",
        dir.file("plate.mdl"));
    ASSERT_NE(model, 0u);
    std::int32_t count = 0;
    persistent_object** items = nullptr;
    container_items_sorted(model, 1, &count, &items);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(item_get_name(items[0]), "width");
    EXPECT_EQ(object_double(items[0], ITEM_VALUE), 120.0);
    EXPECT_STREQ(item_get_name(items[1]), "hole_d");
    EXPECT_EQ(object_double(items[1], ITEM_VALUE), 1.5e-3);
    mem_free(items);
    model_unload(model);
}

TEST(ModelBuilder, ADescriptionBecomesAnArchiveOfItsEntities) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse(EVERY_KIND, &entities, &error))
        << error.line << ": " << error.message;
    ASSERT_EQ(entities.size(), 7u);

    testsupport::TempDir dir("build.");
    const std::string path = dir.file("every.mdl");
    std::uint32_t built = 0;
    ASSERT_EQ(model_build(entities, path, &built), 0);

    // What follows reads the model as the program gets it: the built one unloaded, the archive
    // restored whole.
    model_unload(built);
    ASSERT_FALSE(container_exists_by_name(path.c_str()));
    archive_result_list restored = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &restored);
    ASSERT_NE(model, 0u) << archive_result_first_code(&restored);
    EXPECT_EQ(restored.failed, 0);
    archive_result_clear(&restored);

    // The file: the header names the model, the directory holds the sections of a model
    // without kernel data, each behind its marker.
    const std::string bytes = testsupport::read_file(path);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(ARCHIVE_AT_MODEL_NAME));
    EXPECT_EQ(std::string(bytes.data() + ARCHIVE_AT_MODEL_NAME), "every.mdl");
    const std::vector<archive_testing::Entry> directory = archive_testing::directory_of(path);
    EXPECT_EQ(archive_testing::kinds_of(directory), (std::vector<std::uint32_t>{1, 3, 4, 6, 5}));
    for (const archive_testing::Entry& entry : directory)
        EXPECT_EQ(bytes.substr(entry.position - 4, 4), std::string("\xC0\xD1\xF1\xED", 4));

    // The entities: one a line, in the order of the lines within a class, and one frame that
    // every arc, circle and conic shares.
    struct Count {
        std::int32_t class_code;
        std::size_t count;
    };
    for (const Count& row :
         {Count{CLASS_POINT.value, 1}, Count{CLASS_LINE.value, 1}, Count{CLASS_ARC.value, 2},
          Count{CLASS_CONIC.value, 1}, Count{CLASS_SPLINE.value, 1},
          Count{CLASS_PIECEWISE.value, 1}, Count{CLASS_FRAME.value, 1}})
        EXPECT_EQ(of_class(model, row.class_code).size(), row.count) << "class " << row.class_code;

    // Layer and colour of every entity as the display properties read them.
    std::vector<std::pair<std::int32_t, std::int32_t>> properties;
    for (std::int32_t class_code : {2, 3, 5, 6, 9, 8})
        for (entity_tag tag : of_class(model, class_code)) {
            entity_property_summary summary{};
            entity_properties_summary_get(&tag, &summary);
            properties.emplace_back(summary.level, summary.colour);
        }
    EXPECT_EQ(properties, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}}));

    // The names given, and none where the line gives none.
    std::vector<std::string> names;
    for (std::int32_t class_code :
         {CLASS_POINT.value, CLASS_LINE.value, CLASS_PIECEWISE.value})
        for (entity_tag tag : of_class(model, class_code)) {
            char name[ENTITY_NAME_READ_LIMIT];
            std::int32_t length = 0, found = 0;
            entity_name_get(tag, name, &length, &found);
            names.push_back(found != 0 ? std::string(name, static_cast<std::size_t>(length)) : "-");
        }
    EXPECT_EQ(names, (std::vector<std::string>{"-", "EDGE-1", "path"}));

    // Every arc and the conic are placed in the model's one frame.
    const entity_tag shared = of_class(model, CLASS_FRAME.value).at(0);
    for (std::int32_t class_code : {CLASS_ARC.value, CLASS_CONIC.value})
        for (entity_tag tag : of_class(model, class_code)) {
            entity_tag frame = 0;
            entity_frame_handle_get_ref(&tag, &frame);
            EXPECT_EQ(frame, shared) << "class " << class_code;
        }

    // The conic through the curve layer: an ellipse of half axes 4 and 2 turned by 90 degrees
    // about (10, 20, 2) starts at the end of its turned major axis.
    const entity_tag conic = of_class(model, CLASS_CONIC.value).at(0);
    EXPECT_EQ(entity_subtype_code(&conic), CONIC_ELLIPSE);
    curve_conic_data* ellipse = curve_data_conic_new(conic);
    ASSERT_NE(ellipse, nullptr);
    double at_start[3] = {};
    curve_eval_conic(ellipse, 0, 0.0, at_start);
    EXPECT_NEAR(at_start[0], 10.0, 1e-12);
    EXPECT_NEAR(at_start[1], 24.0, 1e-12);
    EXPECT_NEAR(at_start[2], 2.0, 1e-12);
    guarded_free(ellipse, "test");

    // The spline: its sizes, knots and homogeneous control points (x w, y w, z w, w).
    const entity_tag spline = of_class(model, CLASS_SPLINE.value).at(0);
    std::int32_t n = 0, k = 0, closed = -1;
    spline_header_get(&spline, &n, &k, &closed);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(closed, 0);
    std::vector<double> knots(6), points(12);
    const std::int32_t first = 1, knot_count = 6;
    spline_knots_get(&spline, &first, &knot_count, knots.data());
    spline_points_get(&spline, &n, points.data());
    EXPECT_EQ(knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 0, 1, 2, 2, 0, 2, 2, 0, 0, 1}));

    // The piecewise curve: open (closure code 1, which the curve layer reads; it was written as
    // 0, which no reader knows), and its second vertex: parameter, point, tangent.
    const entity_tag piecewise = of_class(model, CLASS_PIECEWISE.value).at(0);
    EXPECT_EQ(entity_subtype_code(&piecewise), PIECEWISE_OPEN);
    std::vector<double> vertex(7);
    const std::int32_t second = 2;
    piecewise_vertex_get(&piecewise, &second, vertex.data());
    EXPECT_EQ(vertex, (std::vector<double>{2, 4, 0, 0, 1, 1, 0}));
}

// A box, a cylinder, a B-spline sheet and a solid swept from one: each made by the kernel, saved
// with the model's kernel data and restored as a kernel body entity joined to the body the kernel
// read back (by the tag it kept), of the kind, size, layer, colour and name described, its face
// and edge entities joined to the restored body's faces and edges.
TEST(ModelBuilder, KernelBodiesComeBackJoinedToTheirEntities) {
    model_builder_start();
    const std::string description =
        "box 1 21  1 2 3  10 20 30 name=block\n"
        "cylinder 2 22  0 0 0  0 0 1  5 8\n"
        "sheet 3 23  2 2 2 2  0 0 0 4 0 0 0 4 1 4 4 1  0 0 1 1  0 0 1 1\n"
        "swept 4 24  0 0 3  3 2 3 2  0 0 0 1 0 1 2 0 0 0 2 0 1 2 1 2 2 0  0 0 0 1 1 1  0 0 1 1\n";
    testsupport::TempDir dir("bodies.");
    const std::uint32_t model = built_and_restored(description, dir.file("bodies.mdl"));
    ASSERT_NE(model, 0u);

    struct Expected {
        std::int32_t body_type;
        std::int32_t faces, edges;
        double box[6];
        std::int32_t layer, colour;
        const char* name;
    };
    const Expected expected[] = {
        {5601, 6, 12, {1, 2, 3, 11, 22, 33}, 1, 21, "block"},
        {5601, 3, 3, {-5, -5, 0, 5, 5, 8}, 2, 22, "-"},
        {5602, 1, 4, {0, 0, 0, 4, 4, 1}, 3, 23, "-"},
        {5601, 6, 12, {0, 0, 0, 2, 2, 3.5}, 4, 24, "-"},
    };
    // Every entity of class 70 in ring order, held ones too (the walk of the class leaves those
    // out).
    std::vector<entity_tag> groups;
    entity_tag tag = 0;
    for (std::uint8_t found = container_bucket_first_checked(model, CLASS_COMPOUND.value, &tag);
         found != 0 && tag != 0; found = entity_next_of_type(&tag))
        if (entity_subtype(tag) == 0) groups.push_back(tag);
    ASSERT_EQ(groups.size(), 4u);
    for (std::size_t b = 0; b < groups.size(); ++b) {
        SCOPED_TRACE("body " + std::to_string(b + 1));
        const Expected& want = expected[b];
        entity_tag group = groups[b];
        const std::int32_t body = entity_kernel_tag(group);
        ASSERT_GT(body, 0);
        std::uint32_t indexed = 0;
        EXPECT_EQ(entity_of_kernel_tag(&body, &indexed), group);
        EXPECT_EQ(entity_is_kernel_body(group), 1);
        std::int32_t type = 0, kernel_error = -1;
        kernel_body_type(&body, &type, &kernel_error);
        EXPECT_EQ(kernel_error, 0);
        EXPECT_EQ(type, want.body_type);
        double box[6] = {};
        kernel_entry_094(&body, box, &kernel_error);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want.box[k], 1e-6) << "box " << k;

        // Its members stand for the restored body's faces and edges, each once.
        std::vector<std::int32_t> parts;
        for (const auto items : {kernel_entity_items_b, kernel_entity_items_a}) {
            std::int32_t count = 0;
            std::int32_t* array = nullptr;
            ASSERT_EQ(items(body, &count, &array), 0);
            parts.insert(parts.end(), array, array + count);
            EXPECT_EQ(count, items == kernel_entity_items_b ? want.faces : want.edges);
            mem_free(array);
        }
        std::int32_t count = 0;
        entity_tag* members = nullptr;
        class70_group_members_get(group, 0, &count, &members);
        std::vector<std::int32_t> member_tags;
        for (std::int32_t m = 0; m < count; ++m)
            member_tags.push_back(entity_kernel_tag(members[m]));
        if (members != nullptr) mem_free(members);
        std::sort(parts.begin(), parts.end());
        std::sort(member_tags.begin(), member_tags.end());
        EXPECT_EQ(member_tags, parts);

        entity_property_summary summary{};
        entity_properties_summary_get(&group, &summary);
        EXPECT_EQ(summary.level, want.layer);
        EXPECT_EQ(summary.colour, want.colour);
        char name[ENTITY_NAME_READ_LIMIT];
        std::int32_t length = 0, found = 0;
        entity_name_get(group, name, &length, &found);
        EXPECT_EQ(found != 0 ? std::string(name, static_cast<std::size_t>(length)) : "-",
                  want.name);
    }
    // A point is no kernel body.
    EXPECT_EQ(entity_is_kernel_body(0), 0);
}

// A sheet view with a section: the cut annotation's first build cuts the block it crosses under a
// cut item of the view and leaves the cylinder it misses whole; the annotation carries the
// section line's layer and colour, and the archive restores with the annotation and both views
// (the described one and the plan the annotation is drawn in).
TEST(ModelBuilder, ASectionCutsTheBodiesOfItsView) {
    model_builder_start();
    std::vector<described_entity> entities;
    description_error error;
    ASSERT_TRUE(model_description_parse("box 1 1  0 0 0  10 8 6\n"
                                        "cylinder 1 1  22 4 0  0 0 1  2 6\n"
                                        "view  1 0 0  0 0 1\n"
                                        "section 5 7  5 4  -2 12 -2 10\n",
                                        &entities, &error))
        << error.line << ": " << error.message;
    testsupport::TempDir dir("section.");
    const std::string path = dir.file("section.mdl");
    std::uint32_t built = 0;
    ASSERT_EQ(model_build(entities, path, &built), 0);

    std::vector<entity_tag> bodies;
    entity_tag tag = 0;
    for (std::uint8_t found = container_bucket_first_checked(built, CLASS_COMPOUND.value, &tag);
         found != 0 && tag != 0; found = entity_next_of_type(&tag))
        if (entity_subtype(tag) == 0) bodies.push_back(tag);
    ASSERT_EQ(bodies.size(), 2u);
    const std::vector<entity_tag> views = of_class(built, CLASS_VIEW.value);
    const std::vector<entity_tag> annotations = of_class(built, CLASS_PARAMETRIC_CURVE.value);
    ASSERT_EQ(views.size(), 2u);
    ASSERT_EQ(annotations.size(), 1u);
    const entity_tag view = views[0], annotation = annotations[0];
    EXPECT_NE(cut_item_find(bodies[0], annotation, view), 0u) << "the block is cut";
    EXPECT_NE(section_entity_find(view, bodies[0]), 0u);
    EXPECT_EQ(cut_item_find(bodies[1], annotation, view), 0u) << "the cut misses the cylinder";
    entity_property_summary summary{};
    entity_properties_summary_get(&annotation, &summary);
    EXPECT_EQ(summary.level, 5);
    EXPECT_EQ(summary.colour, 7);
    model_unload(built);

    archive_result_list restored = {};
    const std::uint32_t model = archive_run_guarded(path.c_str(), RESTORE_FULL, &restored);
    ASSERT_NE(model, 0u) << archive_result_first_code(&restored);
    EXPECT_EQ(restored.failed, 0);
    archive_result_clear(&restored);
    EXPECT_EQ(of_class(model, CLASS_VIEW.value).size(), 2u);
    EXPECT_EQ(of_class(model, CLASS_PARAMETRIC_CURVE.value).size(), 1u);
    model_unload(model);
}

// A malformed line is refused with its number; the lines before it, good or skipped, count.
TEST(ModelBuilder, AMalformedLineIsRefusedWithItsNumber) {
    struct Case {
        std::string text;
        std::int32_t line;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"triangle 1 1 0 0 0\n", 1, "unknown entity kind \"triangle\""},
        {"# c\n\npoint 1 1 0 0\n", 3, "missing coordinate"},
        {"point 1 1 0 0 0 7\n", 1, "unexpected \"7\""},
        {"point 1 1 0 x 0\n", 1, "not a finite number: \"x\""},
        {"point 1 1 0 nan 0\n", 1, "not a finite number"},
        {"point 1 1 0 1e999 0\n", 1, "not a finite number"},
        {"point 0 1 0 0 0\n", 1, "layer 0 is outside 1 to 32767"},
        {"point 1 32768 0 0 0\n", 1, "colour 32768 is outside"},
        {"point 1.5 1 0 0 0\n", 1, "layer is not a whole number"},
        {"line 1 1 0 0 0 1 1\n", 1, "missing coordinate"},
        {"point 1 1 0 0 0\narc 1 1 0 0 0 -1 0 90\n", 2, "radius must be positive"},
        {"arc 1 1 0 0 0 1 30 30\n", 1, "start and end angles are equal"},
        {"circle 1 1 0 0 0\n", 1, "missing radius"},
        {"conic 1 1 circle 0 0 0 1 1 0 0 1\n", 1, "unknown conic kind \"circle\""},
        {"conic 1 1 ellipse 0 0 0 1 0 0 0 1\n", 1, "a and b must be positive"},
        {"conic 1 1 hyperbola 0 0 0 1 1 0 1 1\n", 1, "start must lie below its end"},
        {"spline 1 1 1 2 0 0 0 1 1 0 0 1 0 0 1 1\n", 1, "order 1 is outside 2 to 25"},
        {"spline 1 1 3 2 0 0 0 1 1 0 0 1 0 0 0 1 1\n", 1, "control point count 2 is outside"},
        {"spline 1 1 2 2 0 0 0 1 1 0 0 1 0 0 1\n", 1, "needs 12 numbers, not 11"},
        {"spline 1 1 2 2 0 0 0 1 1 0 0 1 0 1 0 1\n", 1, "knot 3 lies below"},
        {"spline 1 1 2 2 0 0 0 1 1 0 0 1 1 1 1 1\n", 1, "first knot must lie below the last"},
        {"spline 1 1 2 2 0 0 0 1 1 0 0 0 0 0 1 1\n", 1, "weight of control point 2"},
        {"piecewise 1 1 1 0 0 0 0 1 0 0\n", 1, "vertex count 1 is outside"},
        {"piecewise 1 1 2 0 0 0 0 1 0 0 1 1 0 0 1 0\n", 1, "needs 14 numbers, not 13"},
        {"segments 1 1 1 0 0 0 1\n", 1, "1 segments need 5 numbers, not 4"},
        {"table 1 1\n", 1, "a table holds 1 to 14 texts"},
        {"points 1 1 1 A_NAME_OF_MORE_THAN_32_CHARACTERS 0 0 0\n", 1, "longer than 32"},
        {"points 1 1 2 P 0 0 0\n", 1, "missing point name"},
        {"marker 1 1 0 0 0 passive\n", 1, "unexpected \"passive\""},
        {"piecewise 1 1 2 1 0 0 0 1 0 0 1 1 0 0 1 0 0\n", 1, "vertex 2 does not increase"},
        {"point 1 1 0 0 0 name=\n", 1, "a name has 1 to 132 characters"},
        {"point 1 1 0 0 0 name=" + std::string(133, 'n') + "\n", 1, "a name has 1 to 132"},
        {"point 1 1 0 0 name=p\n", 1, "missing coordinate"},
        {"point 1 1 0 0 0 name=p 7\n", 1, "unexpected \"name=p\""},
        {"text 1 1 0 0 2.5 0\n", 1, "missing text"},
        {"text 1 1 0 0 0 0 A\n", 1, "text height must be positive"},
        {"text 1 1 0 0 1 0 " + std::string(257, 't') + "\n", 1, "at most 256 characters"},
        {"dimension 1 1 5 0 5 9 -3 2\n", 1, "measured points have the same x"},
        {"symbol 1 1 LONGNAME9 0 0 1 0 2 0 0 0 1 1 1\n", 1, "at most 8 characters"},
        {"symbol 1 1 X 0 0 1 0 2 0 0 0 128 1 1\n", 1, "grid x 128 is outside 0 to 127"},
        {"symbol 1 1 X 0 0 1 0 2 0 0 0 1 1 2\n", 1, "pen 2 is outside 0 to 1"},
        {"place part.mdl 0 0 0 0 0\n", 1, "the scale must be positive"},
        {"place part.mdl 0 0 0 0 -2\n", 1, "the scale must be positive"},
        {"place ../part.mdl 0 0 0 0 1\n", 1, "\"../part.mdl\" is not a base name"},
        {"place /tmp/part.mdl 0 0 0 0 1\n", 1, "is not a base name"},
        {"place .. 0 0 0 0 1\n", 1, "is not a base name"},
        {"place part.mdl 0 0 0 1\n", 1, "missing scale"},
        {"place part.mdl 0 0 0 0 1 1\n", 1, "unexpected \"1\""},
        {"place " + std::string(133, 'p') + " 0 0 0 0 1\n", 1, "at most 132 characters"},
        {"box 1 1 0 0 0 1 0 1\n", 1, "a box's sizes must be positive"},
        {"box 1 1 0 0 0 1 1\n", 1, "missing number"},
        {"cut 1 1 0 0 0 4 4 4\n", 1, "a cut names one or more boxes of six numbers each"},
        {"cut 1 1 0 0 0 4 4 4  1 1 1 1 1\n", 1, "one or more boxes of six numbers each"},
        {"cut 1 1 0 0 0 4 4 4  1 1 1 1 0 1\n", 1, "a box's sizes must be positive"},
        {"cylinder 1 1 0 0 0 0 0 0 1 1\n", 1, "axis must not be zero"},
        {"cylinder 1 1 0 0 0 0 0 1 1 -2\n", 1, "radius and height must be positive"},
        {"sheet 1 1 1 2 2 2\n", 1, "u order 1 is outside 2 to 25"},
        {"sheet 1 1 2 2 2 1\n", 1, "v pole count 1 is outside 2 to 100000"},
        {"sheet 1 1 2 2 1000 1000\n", 1, "at most 100000 poles"},
        {"sheet 1 1 2 2 2 2 " + std::string(12 * 2, ' ') + "0 0 1 1 0 0 1 1\n", 1,
         "needs 20 numbers, not 8"},
        {"sheet 1 1 2 2 2 2  0 0 0 1 0 0 0 1 0 1 1 0  0 0 1 1  0 1 0 1\n", 1,
         "v knot 3 lies below"},
        {"sheet 1 1 2 2 2 2  0 0 0 1 0 0 0 1 0 1 1 0  1 1 1 1  0 0 1 1\n", 1,
         "first u knot must lie below the last"},
        {"sheet 1 1 2 2 3 2  0 0 0 1 0 0 2 0 0 0 1 0 1 1 0 2 1 0  0 0 0 1 1  0 0 1 1\n", 1,
         "u knot 1 is repeated 3 times"},
        {"sheet 1 1 2 2 3 2  0 0 0 1 0 0 2 0 0 0 1 0 1 1 0 2 1 0  0 1 1 2 2  0 0 1 1\n", 1,
         "u knot 2 is repeated 2 times"},
        {"swept 1 1 0 0 0  2 2 2 2  0 0 0 1 0 0 0 1 0 1 1 0  0 0 1 1  0 0 1 1\n", 1,
         "direction must not be zero"},
        {"sweep 1 1 2  0 0 0  1 0 0  0 0 1  0 5\n", 1, "corner count 2 is outside"},
        {"sweep 1 1 3  0 0 0  1 0 0  1 1 0  0 0 1  0\n", 1, "needs 14 numbers"},
        {"sweep 1 1 3  0 0 0  1 0 0  1 1 0  0 0 0  0 5\n", 1, "direction must not be zero"},
        {"sweep 1 1 3  0 0 0  1 0 0  1 1 0  0 0 1  5 5\n", 1, "two values must differ"},
        {"turn 1 1 3  0 0 0  1 0 0  1 1 0  5 0 0  0 0 0  0 90\n", 1, "axis must not be zero"},
        {"hole 1 1  0 0 0  9 9 9\n", 1, "one or more holes of eleven numbers"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 -1  2 4 118  0\n", 1, "holes of eleven numbers"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 0  2 4 118  0 0\n", 1, "direction must not be zero"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 -1  0 4 118  0 0\n", 1, "diameter and depth"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 -1  2 4 190  0 0\n", 1, "at most 180 degrees"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 -1  2 4 118  1 1\n", 1, "a counterbore is wider"},
        {"hole 1 1  0 0 0  9 9 9  1 1 9  0 0 -1  2 4 118  3 4\n", 1, "a counterbore is wider"},
        {"edged 1 1  0 0 0  9 9 9\n", 1, "one or more edge features"},
        {"edged 1 1  0 0 0  9 9 9  round 1  0 0 4\n", 1, "\"fillet\" or \"chamfer\""},
        {"edged 1 1  0 0 0  9 9 9  fillet 0  0 0 4\n", 1, "radius and distances must be"},
        {"edged 1 1  0 0 0  9 9 9  chamfer 1 -1  0 0 4\n", 1, "radius and distances must be"},
        {"edged 1 1  0 0 0  9 9 9  chamfer 1 1  0 0\n", 1, "missing point on the edge"},
        {"part 1 1  90  0 0 0  sphere 1 1 1\n", 1, "\"box\" or \"cylinder\""},
        {"part 1 1  90  0 0\n", 1, "missing turn and move"},
        {"part 1 1  90  0 0 0  box 0 0 0  1 0 1\n", 1, "sizes must be positive"},
        {"part 1 1  90  0 0 0  cylinder 0 0 0  0 0 1  -1 2\n", 1, "radius and height must be"},
        {"parameter width\n", 1, "missing parameter value"},
        {"parameter width inf\n", 1, "not a finite number"},
        {"parameter 2width 1\n", 1, "a parameter name is a letter"},
        {"parameter wi-dth 1\n", 1, "a parameter name is a letter"},
        {"parameter " + std::string(32, 'w') + " 1\n", 1, "at most 31 characters"},
        {"parameter w 1 2\n", 1, "unexpected \"2\""},
        {"parameter w 1\npoint 1 1 0 0 0\nparameter w 2\n", 3, "the parameter w is named twice"},
        {"view 1 0 0  0 0\n", 1, "missing axis"},
        {"view 1 0 0  0 0 2\n", 1, "axes must be of unit length"},
        {"view 1 0 0  0.6 0.8 0\n", 1, "axes must be at right angles"},
        {"view 1 0 0  0 0 1 name=\n", 1, "a name has 1 to 132 characters"},
        {"box 1 1 0 0 0 1 1 1\nsection 1 1 5 4 -2 12 -2 10\n", 2,
         "a section line before the view line it cuts"},
        {"view 1 0 0  0 0 1\nsection 1 1 5 4 -2 12 -2\n", 2, "missing number"},
        {"view 1 0 0  0 0 1\nsection 1 1 5 4 12 -2 -2 10\n", 2, "low sides below its high"},
        {"view 1 0 0  0 0 1\nsection 1 1 5 12 -2 12 -2 10\n", 2, "point must lie inside"},
        {"view 1 0 0  0 0 1\nsection 1 1 5 4 -2 12 -2 10 1\n", 2, "unexpected \"1\""},
        {"solid 1 1 pressed p 0 0 1 0 5\n", 1, "unknown solid feature kind \"pressed\""},
        {"solid 1 1 swept\n", 1, "missing profile name"},
        {"solid 1 1 swept p 0 0 1 0 5\n", 1, "no curve before this line is named \"p\""},
        {"solid 1 1 swept p 0 0 1 0 5\nline 1 1 0 0 0 1 0 0 name=p\n", 1, "no curve before"},
        {"point 1 1 0 0 0 name=p\nsolid 1 1 swept p 0 0 1 0 5\n", 2, "no curve before"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 swept p 0 0 0 0 5\n", 2,
         "direction must not be zero"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 swept p 0 0 1 5 5\n", 2,
         "two distances must differ"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 swept p 0 0 1 0 5 draft 3\n", 2,
         "unknown option \"draft\""},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 swept p 0 0 1 0 5 walls 1\n", 2,
         "missing wall offset"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 turned p 0 0 0 0 0 0 0 90\n", 2,
         "axis must not be zero"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 turned p 0 0 0 0 0 1 90 90\n", 2,
         "two angles must differ"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 along p q\n", 2,
         "no curve before this line is named \"q\""},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 tube p 2\n", 2, "missing radius"},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 tube p 2 1 0\n", 2, "unexpected \"0\""},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 upto p 0 0 1 p 0 0 0\n", 2,
         "no solid feature before this line is named \"p\""},
        {"line 1 1 0 0 0 1 0 0 name=p\nsolid 1 1 upto p 0 0 1 q 0 0 0\nsolid 1 1 tube p 2 1 "
         "name=q\n",
         2, "no solid feature before"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        std::vector<described_entity> entities(1);
        description_error error;
        EXPECT_FALSE(model_description_parse(row.text, &entities, &error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_NE(error.message.find(row.message), std::string::npos) << error.message;
        EXPECT_TRUE(entities.empty());
    }
}

// A model that places another twice, one placement turned and scaled: saved and restored whole,
// it keeps both placement records with their matrices and the name of the placed file, and its
// root instance an instance for each. The placed model is loaded by the base name of that file,
// beside the placing model's file (it was built elsewhere: the stored name's directory is not
// used), and the records and instances place it again; a file that is not there is 641044.
TEST(ModelBuilder, PlacementsOfAnotherModelSurviveTheArchive) {
    model_builder_start();
    testsupport::TempDir built_in("place.");
    testsupport::TempDir moved_to("moved.");
    std::vector<described_entity> part, assembly;
    description_error error;
    ASSERT_TRUE(model_description_parse("line 1 1  0 0 0  10 0 0\n", &part, &error));
    ASSERT_TRUE(
        model_description_parse("place part.mdl  0  0 0 0  1\n"
                                "place part.mdl  90  20 5 0  2 name=TURNED\n",
                                &assembly, &error))
        << error.message;
    ASSERT_EQ(assembly.size(), 2u);
    EXPECT_EQ(assembly[1].class_code, CLASS_PLACEMENT_RECORD.value);
    EXPECT_EQ(assembly[1].texts, std::vector<std::string>{"part.mdl"});
    EXPECT_EQ(assembly[1].name, "TURNED");
    std::uint32_t part_model = 0, built = 0;
    ASSERT_EQ(model_build(part, built_in.file("part.mdl"), &part_model), 0);
    model_unload(part_model);
    ASSERT_EQ(model_build(assembly, built_in.file("assembly.mdl"), &built), 0);
    archive_testing::session_models_unload();
    for (const char* file : {"part.mdl", "assembly.mdl"})
        std::filesystem::rename(built_in.file(file), moved_to.file(file));

    archive_result_list restored = {};
    const std::uint32_t model =
        archive_run_guarded(moved_to.file("assembly.mdl").c_str(), RESTORE_FULL, &restored);
    ASSERT_NE(model, 0u) << archive_result_first_code(&restored);
    archive_result_clear(&restored);
    const std::uint32_t definition = container_owner_handle(model);
    ASSERT_NE(definition_of_container(model), nullptr);
    std::int32_t count = 0;
    std::uint32_t* records = placement_records_of_definition(definition, &count);
    ASSERT_EQ(count, 2);
    // The last record made comes first.
    const std::uint32_t turned = records[0], plain = records[1];
    mem_free(records);
    EXPECT_STREQ(entity_name_text(turned), "TURNED");
    EXPECT_EQ(std::filesystem::path(name_of(plain)), built_in.file("part.mdl"));
    placement_matrix m{};
    ASSERT_TRUE(placement_record_matrix(turned, &m));
    const double expected[16] = {0, -2, 0, 20, 2, 0, 0, 5, 0, 0, 2, 0, 0, 0, 0, 1};
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_NEAR(m.element[k], expected[k], 1e-12) << k;
    const std::uint32_t root = first_member_handle(definition);
    ASSERT_EQ(is_instance_handle(root), 1);
    std::int32_t children = 0;
    std::uint32_t* instances = instance_children(root, &children);
    std::vector<std::uint32_t> realised;
    for (std::int32_t k = 0; k < children; ++k) realised.push_back(path_key_of(instances[k]));
    mem_free(instances);
    std::sort(realised.begin(), realised.end());
    EXPECT_EQ(realised,
              (std::vector<std::uint32_t>{std::min(plain, turned), std::max(plain, turned)}));

    const std::uint32_t placed = placed_model_load(model, name_of(turned));
    EXPECT_EQ(container_by_name(moved_to.file("part.mdl").c_str()), placed);
    EXPECT_EQ(current_container(), model) << "the placing model stays current";
    for (const std::uint32_t record : {plain, turned}) placement_record_relink(record, placed);
    EXPECT_EQ(placement_record_placed(turned), container_owner_handle(placed));
    const std::uint32_t turned_instance = placement_record_root_child(turned);
    EXPECT_EQ(proxy_target(turned_instance), container_owner_handle(placed));

    EXPECT_FALSE(guard_jump([&] { (void)placed_model_load(model, "missing.mdl"); }));
    EXPECT_EQ(last_error_code(), 641044);
}

// The command's exit status, its standard error in `errors`.
int run_builder(const std::string& description, const std::string& archive,
                const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = MODEL_BUILDER;
    std::vector<char*> argv = {program.data(), const_cast<char*>(description.c_str()),
                               const_cast<char*>(archive.c_str()), nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command refuses a description with one bad line among good ones, names the file and line,
// and leaves no archive and no temporary file; the same description mended is built.
TEST(ModelBuilder, TheCommandWritesNothingForAMalformedDescription) {
    testsupport::TempDir dir("cmd.");
    testsupport::TempDir logs("log.");
    const std::string description = logs.file("part.model");
    const std::string archive = dir.file("part.mdl");
    const std::string errors = logs.file("errors");
    testsupport::write_file(description, "point 1 1 0 0 0\nline 1 1 0 0 0 1 1 1\narc 1 1 0 0 0\n");
    EXPECT_EQ(run_builder(description, archive, errors), 1);
    EXPECT_NE(testsupport::read_file(errors).find(description + ":3: missing radius"),
              std::string::npos)
        << testsupport::read_file(errors);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    testsupport::write_file(description, "point 1 1 0 0 0\nline 1 1 0 0 0 1 1 1\n");
    EXPECT_EQ(run_builder(description, archive, errors), 0) << testsupport::read_file(errors);
    EXPECT_TRUE(std::filesystem::exists(archive));
}

// A solid line whose feature cannot be made is refused with its line, the feature's sub-kind and
// the code it failed with, and nothing is written: a tube whose inner radius is the larger, and a
// sweep up to a point that lies on no face of the named feature.
TEST(ModelBuilder, TheCommandRefusesASolidFeatureThatCannotBeMade) {
    const std::string square =
        "line 1 1 0 0 0 10 0 0 name=s\nline 1 1 10 0 0 10 10 0 name=s\n"
        "line 1 1 10 10 0 0 10 0 name=s\nline 1 1 0 10 0 0 0 0 name=s\n"
        "solid 1 1 swept s 0 0 1 0 5 name=block\n";
    const struct {
        std::string last;
        const char* refusal;
    } cases[] = {
        {"solid 2 2 tube s 1 2\n",
         ":6: the solid feature of sub-kind 400 could not be made "
         "(code 1070073)"},
        {"solid 2 2 upto s 0 0 -1 block 50 50 50\n", ":6: the solid feature of sub-kind 105"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        testsupport::TempDir dir("solid.");
        testsupport::TempDir logs("log.");
        const std::string description = logs.file("solid.model");
        const std::string errors = logs.file("errors");
        testsupport::write_file(description, square + c.last);
        EXPECT_EQ(run_builder(description, dir.file("solid.mdl"), errors), 1);
        EXPECT_NE(testsupport::read_file(errors).find(description + c.refusal), std::string::npos)
            << testsupport::read_file(errors);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// An edged block whose edge feature names a point on no edge, or asks for a blend the block's
// faces cannot hold, is refused and nothing is written.
TEST(ModelBuilder, TheCommandRefusesAnEdgeFeatureThatCannotBeMade) {
    for (const char* line : {"edged 1 1  0 0 0  10 10 10  fillet 1  5 5 5\n",
                             "edged 1 1  0 0 0  10 10 10  fillet 20  0 0 5\n"}) {
        SCOPED_TRACE(line);
        testsupport::TempDir dir("edged.");
        testsupport::TempDir logs("log.");
        const std::string description = logs.file("edged.model");
        testsupport::write_file(description, line);
        EXPECT_EQ(run_builder(description, dir.file("edged.mdl"), logs.file("errors")), 1);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

}  // namespace
