// The cut view build on the real kernel: a block and a cylinder in a view whose cut annotation
// has two straight members across the block, built inside an update run. The block is cut along
// the members and the edges of the faces the cut exposes become section items where the members
// and the block's depth put them, under a section entity and a cut item; the cylinder the cut
// misses is drawn whole. A second build after a member moved replaces the section items; the
// refusals come before any scratch unit; an error in the middle of a build leaves no scratch
// unit, copied body or kernel object behind. A stepped cut of two runs cuts along each run, its
// second run's section turned into the first run's plane, and keeps each run's cut item apart.
#include "app/cut_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/accessor_table.h"
#include "access/view_direction.h"
#include "access/accessors.h"
#include "access/compound.h"
#include "app/annotation_commands.h"
#include "app/app.h"
#include "app/cut_annotations.h"
#include "app/display_test_support.h"
#include "app/drawing_session.h"
#include "app/member_items_testing.h"
#include "app/member_partners.h"
#include "app/member_runs.h"
#include "app/nodes.h"
#include "app/section_items.h"
#include "app/section_segment.h"
#include "app/view_direction.h"
#include "app/view_projection.h"
#include "archive/archive_test_support.h"
#include "curves/curves.h"
#include "entitydb/container_test_support.h"
#include "entitydb/attr_values.h"
#include "entitydb/create.h"
#include "entitydb/entity_classes.h"
#include "entitydb/handles.h"
#include "entitydb/key_slots.h"
#include "entitydb/names.h"
#include "entitydb/properties.h"
#include "entitydb/records.h"
#include "entitydb/refs.h"
#include "entitydb/session.h"
#include "entitydb/shortcuts.h"
#include "entitydb/worksets.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/primitive.h"
#include "graphics/display/viewing.h"
#include "graphics/text_views/text_views.h"
#include "kernel_if/kernel_if.h"
#include "occurrence/occurrence.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"
#include "services/kernel/census.h"
#include "services/kernel/kernel.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/section_boundary.h"
#include "testsupport/files.h"
#include "testsupport/raised.h"

namespace {

using testsupport::raised;

constexpr double EPS = 1e-6;
// The block (0, 0, 0) to (10, 8, 6) and, apart from it, a cylinder of radius 2 standing at
// (22, 4) through the same depth.
const double BLOCK_CORNER[3] = {0, 0, 0}, BLOCK_SIZE[3] = {10, 8, 6};
const double CYLINDER_BASE[3] = {22, 4, 0}, CYLINDER_AXIS[3] = {0, 0, 1};
// The cut view looks at the block from the side: x to the right, z up, along y. A slot keeps the
// rotation by columns (the projection reads it transposed).
const double SIDE_ROTATION[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
constexpr std::int32_t SLOT = 1;

using P = std::array<double, 3>;
struct Segment {
    double x0, y0, x1, y1;  // in the view's plane
};

// An update run of the tests' own: one handle of a segment whose processing runs the work.
std::function<void()> run_work;
void run_process(void*, std::uint32_t, std::int32_t, persistent_object* const*) {
    if (run_work) run_work();
}

class CutView : public testing::Test {
protected:
    void SetUp() override {
        archive_testing::session_test_start();
        init_module_600000_once();
        // The run's segment and its handler, once for the process.
        static const std::int32_t run_segment = [] {
            const std::int32_t made = segment_create("CV", NAMING_OWN_NAME, STORAGE_POINTER);
            segment_handler_register(made, nullptr, nullptr, nullptr, nullptr, nullptr, run_process,
                                     nullptr, nullptr, nullptr);
            return made;
        }();
        segment = run_segment;
        model = entitydb_test::model(dir.file("cut_view.mdl").c_str());
        app_testing::primitive_callbacks_once();
        for (const model_class drawn : {CLASS_LINE, CLASS_SPLINE})
            entity_type_flag_word_set(
                drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
        view = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        set_current_container_quiet(entity_container_id(view));
        entity_display_attrs_create(view);
        entity_display_attr_set(view, 0, 1);  // the cut bodies are drawn as copies
        view_slot_count_set(SLOT);
        view_binding_word_set(SLOT, static_cast<std::int32_t>(view));
        view_slot_open_word_set(SLOT, 1);
        view_set_rotation(&SLOT, SIDE_ROTATION);

        block = body_entity(BLOCK_CORNER, BLOCK_SIZE, false);
        cylinder = body_entity(CYLINDER_BASE, nullptr, true);
    }
    void TearDown() override {
        run_work = nullptr;
        copied_body_lists_close();
        clear_definition_list();
        archive_testing::session_models_unload();
    }

    entity_tag body_entity(const double* corner, const double* size, bool round) {
        kernel_tag body = 0;
        if (round)
            EXPECT_EQ(kernel_cylinder_make(corner, CYLINDER_AXIS, 2.0, 6.0, &body), KERNEL_OK);
        else
            EXPECT_EQ(kernel_block_make(corner, size, &body), KERNEL_OK);
        entity_tag entity = 0;
        EXPECT_EQ(body_entity_with_items(&body, &entity), 0);
        entity_create_done(&entity);
        // Its faces and edges complete, as a loaded model's.
        for (const std::int32_t kind : {KERNEL_FACE, KERNEL_EDGE}) {
            std::int32_t list = 0, count = 0, error = 0;
            kernel_entity_list_of_kind(&body, &kind, &list, &count, &error);
            std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
            const std::int32_t first = 1;
            if (count > 0) kernel_list_tags_get(&list, &first, &count, tags.data(), &error);
            kernel_entry_086(&list, &error);
            for (std::int32_t tag : tags) {
                entity_tag member = 0;
                (void)entity_of_kernel_tag(&tag, &member);
                if (member != 0 && entity_state(&member) == ENTITY_STATE_OPEN)
                    entity_create_done(&member);
            }
        }
        return entity;
    }

    // The annotation: lines through the points at depth 3 as its members, of the form, valid.
    void annotate(const std::vector<P>& points, std::int32_t form = CUT_FORM_LOW_PLANE) {
        annotation = entity_create_in_container(model.tag, CLASS_PARAMETRIC_CURVE.value, 0, 0);
        param_record_create(annotation);
        const std::int32_t valid = 1;
        (void)set_param_field(PARAM_CUT_FORM, annotation, &form);
        (void)set_param_field(PARAM_RECORD_STATE, annotation, &valid);
        members_set(points);
        const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
        const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
        const std::int32_t one = 1;
        std::int32_t first = 0;
        attr_append_refs(&view, &link, &users, &one, &annotation, &first);
    }
    void members_set(const std::vector<P>& points) {
        members.clear();
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            entity_tag line = 0;
            line_entity_create(points[k].data(), points[k + 1].data(), &line);
            members.push_back(line);
        }
        member_positions_store(&annotation, members.data(),
                               static_cast<std::int32_t>(members.size()), 1);
    }

    // Runs the work as the processing of an entity node inside an update run; the code it
    // raised, 0 when none.
    message_code in_update_run(const std::function<void()>& work) {
        std::int32_t made = 0;
        name_object* name = name_object_create(segment, ("run" + std::to_string(++runs)).c_str());
        const std::uint32_t handle = handle_alloc_pointer(segment, name, 0, 0, &made);
        message_code code = 0;
        run_work = [&] { code = raised(work); };
        entity_node_attach(handle, nullptr);
        process_pending_nodes();
        run_work = nullptr;
        return code;
    }
    message_code build() {
        return in_update_run([&] { cut_view_build(&view); });
    }

    static std::vector<entity_tag> items_of(entity_tag member) {
        return app_testing::items_of(member);
    }
    // A model point as the view shows it: x to the right, z up, in the view's model lengths.
    Segment seen(const P& a, const P& b) const {
        double factor = 1.0;
        entity_unit_scale_get(view, &factor, nullptr);
        return {factor * a[0], factor * a[2], factor * b[0], factor * b[2]};
    }
    static Segment drawn(entity_tag item) {
        const entity_tag owner = item_owner_get(item);
        double start[3] = {}, end[3] = {};
        EXPECT_EQ(entity_class_code(&owner), CLASS_LINE.value);
        (void)model_line_get(&owner, start, end);
        return {start[0], start[1], end[0], end[1]};
    }
    static bool same(const Segment& a, const Segment& b) {
        auto near = [](double u, double v) { return std::fabs(u - v) < EPS; };
        return (near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1)) ||
               (near(a.x0, b.x1) && near(a.y0, b.y1) && near(a.x1, b.x0) && near(a.y1, b.y0));
    }
    // The section of each member inside the block: the four edges of the rectangle over the
    // member's part in x, at the block's two depths and at its two ends.
    std::vector<Segment> section_edges(const std::vector<P>& points) const {
        std::vector<Segment> out;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const P& a = points[k];
            const P& b = points[k + 1];
            const auto y_at = [&](double x) {
                return a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
            };
            const double x0 = std::max(std::min(a[0], b[0]), 0.0);
            const double x1 = std::min(std::max(a[0], b[0]), 10.0);
            const P low0{x0, y_at(x0), 0}, low1{x1, y_at(x1), 0};
            const P high0{x0, y_at(x0), 6}, high1{x1, y_at(x1), 6};
            for (const auto& [u, v] : {std::pair{low0, low1}, std::pair{high0, high1},
                                       std::pair{low0, high0}, std::pair{low1, high1}})
                out.push_back(seen(u, v));
        }
        return out;
    }
    // Every item of the cut item draws one expected edge, and every expected edge is drawn once.
    void expect_section(const std::vector<P>& points) { expect_section_in(view, points); }
    void expect_section_in(entity_tag shown_in, const std::vector<P>& points) {
        const entity_tag cut_item = cut_item_find(block, annotation, shown_in);
        ASSERT_NE(cut_item, 0u);
        const std::vector<entity_tag>& items = cut_item_get(cut_item)->items;
        const std::vector<Segment> expected = section_edges(points);
        ASSERT_EQ(items.size(), expected.size());
        // The edge at the bend belongs to both faces: it is drawn once for each.
        for (const Segment& e : expected) {
            const auto hits = std::count_if(items.begin(), items.end(),
                                            [&](entity_tag item) { return same(drawn(item), e); });
            const auto wanted = std::count_if(expected.begin(), expected.end(),
                                              [&](const Segment& other) { return same(other, e); });
            EXPECT_EQ(hits, wanted)
                << "the edge " << e.x0 << "," << e.y0 << " - " << e.x1 << "," << e.y1;
        }
        EXPECT_NE(section_entity_find(shown_in, block), 0u);
    }
    static bool scratch_left() {
        for (const char* name :
             {"CUTMEM", "CUTBD0", "CUTBD1", "CUTB2A", "CUTB2B", "CUTITM", "CUTLNK", "SECPTS"})
            if (paged_file_exists(name) != 0) return true;
        return false;
    }

    testsupport::TempDir dir{"cut_view."};
    entitydb_test::Model model{};
    entity_tag view = 0, block = 0, cylinder = 0, annotation = 0;
    std::vector<entity_tag> members;
    std::int32_t segment = 0, runs = 0;
};

// Two members across the block meeting at (5, 3): the cut takes the region below them.
const std::vector<P> CHAIN = {{-1, 6, 3}, {5, 3, 3}, {11, 6, 3}};

TEST_F(CutView, TheBlockIsCutAlongTheMembersAndTheCylinderItMissesIsDrawnWhole) {
    annotate(CHAIN);
    ASSERT_EQ(build(), 0);
    expect_section(CHAIN);
    EXPECT_TRUE(update_queue_holds(section_entity_find(view, block)));
    EXPECT_EQ(cut_item_find(cylinder, annotation, view), 0u) << "the cut misses the cylinder";
    // The cylinder is drawn whole: its outlines at x 20 and 24 through the depth.
    double low = 1e9, high = -1e9;
    for (const entity_tag item : items_of(cylinder)) {
        const Segment s = drawn(item);
        low = std::min({low, s.x0, s.x1});
        high = std::max({high, s.x0, s.x1});
    }
    EXPECT_NEAR(low, 20.0, 1e-3);
    EXPECT_NEAR(high, 24.0, 1e-3);
    // The block's copy is drawn: items tied to the block, none beyond its ends.
    const std::vector<entity_tag> block_items = items_of(block);
    EXPECT_FALSE(block_items.empty());
    for (const entity_tag item : block_items) {
        const Segment s = drawn(item);
        EXPECT_GE(std::min(s.x0, s.x1), -EPS);
        EXPECT_LE(std::max(s.x0, s.x1), 10 + EPS);
    }
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(copied_bodies_get(), 0);
    EXPECT_EQ(cut_display_switch_get(), 1);
    // What the build drew holds drawn ranges on the view; releasing them leaves none.
    EXPECT_FALSE(view_range_holders(view, RANGE_SENSE_DRAWN).empty());
    const std::int32_t drawn = RANGE_SENSE_DRAWN;
    view_ranges_release(&view, &drawn);
    EXPECT_TRUE(view_range_holders(view, RANGE_SENSE_DRAWN).empty());
}

TEST_F(CutView, ASecondBuildAfterAMemberMovedReplacesTheSectionItems) {
    annotate(CHAIN);
    ASSERT_EQ(build(), 0);
    const entity_tag first_cut = cut_item_find(block, annotation, view);
    ASSERT_NE(first_cut, 0u);
    const std::vector<entity_tag> old_items = cut_item_get(first_cut)->items;
    // A note attached by its end at the start of the section's upper edge under the first
    // member.
    const Segment upper = seen({0, 5.5, 6}, {5, 3, 6});
    const auto attached = std::find_if(old_items.begin(), old_items.end(),
                                       [&](entity_tag item) { return same(drawn(item), upper); });
    ASSERT_NE(attached, old_items.end());
    const entity_tag note = entity_create_in_container(model.tag, CLASS_NOTE.value, 0, 0);
    const double at[3] = {upper.x0, upper.y0, 0};
    attachment_end_set(note, 1, *attached, at);
    // The section is drawn in colour 5, style 2.
    for (const entity_tag item : old_items) {
        (void)entity_colour_set_grouped(item_owner_get(item), 5);
        (void)entity_property4_set_grouped(item_owner_get(item), 2);
    }

    // The bend moves down to (5, 2).
    const std::vector<P> moved = {{-1, 6, 3}, {5, 2, 3}, {11, 6, 3}};
    members_set(moved);
    const std::int64_t live = kernel_live_objects();
    gcontext_set(&note);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(gcontext_current(), note) << "the graphics context is current again after the cut";
    EXPECT_EQ(kernel_live_objects(), live) << "the copies, tools and lists of a build are gone";
    expect_section(moved);
    // The note is attached to the new upper edge under the first member, not to the one under
    // the second that came from the same face of the block.
    const entity_tag target = attachment_end_get(note, 1).target;
    const std::vector<entity_tag>& new_items =
        cut_item_get(cut_item_find(block, annotation, view))->items;
    EXPECT_NE(std::find(new_items.begin(), new_items.end(), target), new_items.end());
    EXPECT_TRUE(same(drawn(target), seen({0, 5.5, 6}, {5, 2, 6})));
    for (entity_tag item : new_items) {
        entity_tag owner = item_owner_get(item);
        std::int32_t colour = 0, style = 0, width = 0;
        (void)entity_property_triplet_get(&owner, &colour, &style, &width);
        EXPECT_EQ(colour, 5);
        EXPECT_EQ(style, 2);
    }
    for (const entity_tag item : old_items) EXPECT_EQ(handle_is_live(item), 0) << item;
    EXPECT_EQ(cut_item_get(first_cut), nullptr);
}

// Annotations of the model follow the section items they hang on when the cut is made again: a
// dimension block whose attachment says at which curve end it sits, and a point annotation whose
// record holds its point; both hang on the new upper edge under the first member afterwards. The
// old items of the cut made again are marked taken while it runs; deleted, they lose the mark.
TEST_F(CutView, ModelAnnotationsFollowTheirItemsToTheNewCut) {
    annotate(CHAIN);
    ASSERT_EQ(build(), 0);
    const std::vector<entity_tag> old_items =
        cut_item_get(cut_item_find(block, annotation, view))->items;
    const Segment upper = seen({0, 5.5, 6}, {5, 3, 6});
    const auto attached = std::find_if(old_items.begin(), old_items.end(),
                                       [&](entity_tag item) { return same(drawn(item), upper); });
    ASSERT_NE(attached, old_items.end());
    const Segment as_drawn = drawn(*attached);
    const std::int32_t start_end =
        std::fabs(as_drawn.x0 - upper.x0) < EPS && std::fabs(as_drawn.y0 - upper.y0) < EPS ? 1 : 2;
    const entity_tag dimension = entity_create_in_container(model.tag, CLASS_DIMENSION.value, 0, 0);
    annotation_attachment_append(dimension, *attached, start_end, 0);
    const entity_tag pointer =
        entity_create_in_container(model.tag, CLASS_NOTE.value, NOTE_ATTACHMENT, 0);
    const attribute_key targets = annotation_keys::attachment_targets();
    const attribute_key targets_inverse = attribute_key_inverse(targets);
    const std::int32_t one = 1;
    std::int32_t row = 0;
    attr_append_refs(&pointer, &targets, &targets_inverse, &one, &*attached, &row);
    const attribute_key record = annotation_keys::attachment_record();
    const double point_record[10] = {upper.x0, upper.y0 - 1, 0, 0, 1, 0, 0, 0, 0, 0};
    std::int32_t first_row = 0;
    attr_append_doubles(&pointer, &record, &one, point_record, &first_row);

    // The marks of a cut being made again, seen from the items' unit.
    std::int32_t unit = cut_unit_new("CUTOLD");
    const auto count = static_cast<std::int32_t>(old_items.size());
    for (std::int32_t k = 0; k < count; ++k)
        cut_unit_word_put(unit, k + 1,
                          static_cast<std::int32_t>(old_items[static_cast<std::size_t>(k)]));
    section_items_mark(&unit, &count);
    paged_file_discard("CUTOLD");
    for (const entity_tag item : old_items) EXPECT_TRUE(section_item_taken(item));

    const std::vector<P> moved = {{-1, 6, 3}, {5, 2, 3}, {11, 6, 3}};
    members_set(moved);
    ASSERT_EQ(build(), 0);
    const Segment new_upper = seen({0, 5.5, 6}, {5, 2, 6});
    entity_tag target = 0;
    std::int32_t kind = 0, value = 0;
    ASSERT_EQ(entprop_query_five_b(&dimension, 1, &target, &kind, &value), 0);
    EXPECT_TRUE(same(drawn(target), new_upper)) << "the dimension";
    EXPECT_EQ(kind, start_end) << "the attachment's words stay";
    entity_tag pointed[4] = {};
    double read[10];
    std::int32_t pointed_count = 0, links = 0;
    entity_tag link_tags[2] = {};
    class25_sub37_record_get(&pointer, pointed, &pointed_count, read, &links, link_tags);
    ASSERT_EQ(pointed_count, 1);
    EXPECT_TRUE(same(drawn(pointed[0]), new_upper)) << "the point annotation";
    for (const entity_tag item : old_items) EXPECT_FALSE(section_item_taken(item)) << item;
}

// A view drawn from the annotation of another: the annotation is bound to it and the block is
// cut there as in the view that shows the annotation, which keeps no cut of its own.
TEST_F(CutView, AViewDrawnFromAnotherIsCutByThatViewsAnnotation) {
    annotate(CHAIN);
    const entity_tag target = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    entity_display_attrs_create(target);
    entity_display_attr_set(target, 0, 1);
    const std::int32_t second = SLOT + 1;
    view_slot_count_set(second);
    view_binding_word_set(second, static_cast<std::int32_t>(target));
    view_slot_open_word_set(second, 1);
    view_set_rotation(&second, SIDE_ROTATION);
    ASSERT_EQ(in_update_run([&] { cut_view_build_from(&view, &target); }), 0);
    entity_tag bound = 0;
    (void)entity_int_attr_get_opt(&target, &bound);
    EXPECT_EQ(bound, annotation);
    expect_section_in(target, CHAIN);
    EXPECT_EQ(cut_item_find(block, annotation, view), 0u);
    EXPECT_FALSE(scratch_left());
    // An annotation that is not valid is refused.
    const std::int32_t broken = 2;
    (void)set_param_field(PARAM_RECORD_STATE, annotation, &broken);
    EXPECT_EQ(in_update_run([&] { cut_view_build_from(&view, &target); }), CUT_VIEW_INCOMPLETE);
}

// A cut view referred to a marked view draws each body's section with the look of that body's
// section in the marked view, and leaves the graphics context as it found it; without a marker
// (or in a view of another kind) the section keeps its own look.
TEST_F(CutView, AMarkedCutViewDrawsItsSectionsAsTheMarkedViewDoes) {
    annotate(CHAIN);
    ASSERT_EQ(build(), 0);
    const entity_tag marked_cut = cut_item_find(block, annotation, view);
    ASSERT_NE(marked_cut, 0u);
    const entity_tag marked_section = item_owner_get(cut_item_get(marked_cut)->items.front());
    EXPECT_EQ(body_marked_item_find(block, annotation, view), marked_section);
    EXPECT_EQ(body_marked_item_find(cylinder, annotation, view), 0u) << "the cylinder is not cut";
    (void)entity_colour_set_grouped(marked_section, 5);
    (void)entity_property4_set_grouped(marked_section, 2);

    const auto look_in = [&](std::int32_t kind, bool marked, std::int32_t slot) {
        const entity_tag target = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
        entity_display_attrs_create(target);
        entity_display_attr_set(target, 0, 1);
        first_row_ints_write(target, access_keys::INTS, &kind);
        if (marked) view_entity_cut_marker_put(target, view);
        view_slot_count_set(slot);
        view_binding_word_set(slot, static_cast<std::int32_t>(target));
        view_slot_open_word_set(slot, 1);
        view_set_rotation(&slot, SIDE_ROTATION);
        gcontext_set(&block);
        EXPECT_EQ(in_update_run([&] { cut_view_build_from(&view, &target); }), 0);
        EXPECT_EQ(gcontext_current(), block) << "the graphics context is current again";
        const entity_tag cut_item = cut_item_find(block, annotation, target);
        std::array<std::int32_t, 2> look{-1, -1};
        if (cut_item == 0 || cut_item_get(cut_item)->items.empty()) return look;
        entity_tag owner = item_owner_get(cut_item_get(cut_item)->items[0]);
        std::int32_t width = 0;
        (void)entity_property_triplet_get(&owner, &look[0], &look[1], &width);
        return look;
    };
    EXPECT_EQ(look_in(MEMBER_KIND_CUT, true, SLOT + 1), (std::array<std::int32_t, 2>{5, 2}));
    EXPECT_NE(look_in(MEMBER_KIND_CUT, false, SLOT + 2)[0], 5) << "no marker";
    EXPECT_NE(look_in(MEMBER_KIND_SECTION, true, SLOT + 3)[0], 5) << "not a cut view";
}

// Each refusal is reported with its code before any scratch unit is made.
TEST_F(CutView, TheRefusalsComeBeforeAnyScratchUnit) {
    annotate(CHAIN);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool in_run;
        message_code code;  // 0: a plain error
    };
    const auto state = [&](std::int32_t value) {
        return [this, value] { (void)set_param_field(PARAM_RECORD_STATE, annotation, &value); };
    };
    const Case cases[] = {
        {"outside an update run", [] {}, false, -1},
        {"record state 2", state(2), true, CUT_VIEW_INCOMPLETE},
        {"record state 3", state(3), true, CUT_VIEW_INCOMPLETE},
        {"record state 4", state(4), true, CUT_VIEW_INCOMPLETE},
        {"no slot shows the view", [] { view_binding_word_set(SLOT, 0); }, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const message_code code = c.in_run ? build() : raised([&] { cut_view_build(&view); });
        if (c.code == -1)
            EXPECT_NE(code, 0);
        else
            EXPECT_EQ(code, c.code);
        EXPECT_FALSE(scratch_left());
        EXPECT_EQ(cut_item_find(block, annotation, view), 0u);
        state(1)();
    }
    // A view without annotation, and one that shows nothing.
    const entity_tag bare = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    view_binding_word_set(SLOT, static_cast<std::int32_t>(bare));
    EXPECT_NE(in_update_run([&] { cut_view_build(&bare); }), 0);
    const attribute_key link = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_LINK);
    const attribute_key users = attribute_key_of_slot(KEY_SLOT_PARAM_RECORD_USERS);
    const std::int32_t one = 1;
    std::int32_t first = 0;
    attr_append_refs(&bare, &link, &users, &one, &annotation, &first);
    EXPECT_EQ(in_update_run([&] { cut_view_build(&bare); }), CUT_VIEW_EMPTY);
    EXPECT_FALSE(scratch_left());
}

// A member that is no curve makes the cutting body fail after the copies and units were made.
TEST_F(CutView, AnErrorInTheMiddleOfABuildLeavesNothingBehind) {
    annotate(CHAIN);
    for (const std::int32_t code : {CUT_MEMBER_LABEL_CODE, CUT_SOURCE_LABEL_CODE})
        (void)kernel_attribute_definition(&code);  // kept for the session
    const entity_tag bad = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    member_positions_store(&annotation, &bad, 1, 2);
    const std::int64_t live = kernel_live_objects();
    std::int32_t other = 7;
    view_set_current(&other);
    EXPECT_NE(build(), 0);
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(copied_bodies_get(), 0);
    EXPECT_EQ(kernel_live_objects(), live);
    EXPECT_EQ(cut_display_switch_get(), 1);
    std::int32_t current = 0;
    view_get_current(&current);
    EXPECT_EQ(current, other);
    EXPECT_EQ(cut_item_find(block, annotation, view), 0u);
}

// The member runs of an annotation as kernel lists: run 1 up to the run start (all members
// without one), run 2 the rest; and its view axes from its frame, the unit axes without one.
// A stepped cut's model box spans the bodies the view holds, whatever else it holds (the
// members' lines, the annotation); each member reaches its annotation.
TEST_F(CutView, AStepsModelBoxSpansTheBodiesAndItsMembersKnowTheirAnnotation) {
    annotate(CHAIN, CUT_FORM_STEPPED);
    const std::int32_t unit = cut_unit_new("CUTMEM");
    const entity_tag held[] = {members[0], block, annotation, cylinder, members[1]};
    std::int32_t record = 1;
    cut_unit_word_put(unit, record, static_cast<std::int32_t>(std::size(held)));
    for (const entity_tag tag : held)
        cut_unit_word_put(unit, ++record, static_cast<std::int32_t>(tag));
    ASSERT_EQ(raised([&] { cut_model_box_compute(&unit); }), 0);
    paged_file_discard("CUTMEM");
    double box[6];
    cut_model_box_get(box);
    // The block from (0, 0, 0) and the cylinder of radius 2 at (22, 4) up to 6.
    const double want[6] = {0, 0, 0, 24, 8, 6};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-3) << k;

    for (const entity_tag member : members) {
        entity_tag owner = 0;
        member_owner_get(member, &owner);
        EXPECT_EQ(owner, annotation);
    }
    entity_tag owner = 1;
    member_owner_get(block, &owner);
    EXPECT_EQ(owner, 0u) << "no member";
}

TEST_F(CutView, AnAnnotationsRunsAndAxes) {
    annotate({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 0, 0}});
    const auto run_members = [&](std::int32_t run) {
        std::int32_t list = 0, count = 0, error = 0;
        annotation_member_list_get(&annotation, &run, &list);
        kernel_list_length(&list, &count, &error);
        std::vector<std::int32_t> words(static_cast<std::size_t>(count));
        const std::int32_t first = 1;
        if (count > 0) kernel_list_ints_get(&list, &first, &count, words.data(), &error);
        kernel_entry_086(&list, &error);
        return std::vector<entity_tag>(words.begin(), words.end());
    };
    struct Case {
        std::int32_t start;
        std::vector<entity_tag> first, second;
    };
    const Case cases[] = {
        {0, members, {}},
        {1, {members[0]}, {members[1], members[2], members[3]}},
        {3, {members[0], members[1], members[2]}, {members[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        (void)set_param_field(PARAM_MEMBER_START, annotation, &c.start);
        EXPECT_EQ(run_members(1), c.first);
        EXPECT_EQ(run_members(2), c.second);
    }

    double axes[VIEW_AXES_REALS];
    annotation_view_axes_get(&annotation, axes);
    EXPECT_EQ(std::vector<double>(axes, axes + 9),
              (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    double frame[PARAM_RECORD_REALS] = {};
    const double x_axis[3] = {0, 1, 0}, y_axis[3] = {0, 0, 1};
    std::copy(x_axis, x_axis + 3, frame);
    std::copy(y_axis, y_axis + 3, frame + 3);
    (void)set_param_field(PARAM_FRAME_AXES, annotation, frame);
    annotation_view_axes_get(&annotation, axes);
    EXPECT_EQ(std::vector<double>(axes, axes + 9),
              (std::vector<double>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
}


// A stepped cut of two runs, as an annotation of that form is drawn: both runs leave the turning
// point (5, 4) and end in a stroke across their outer end, the stroke pointing to the side that
// stays. Run 1 goes to the left along y 4, run 2 down along x 5 (or, moved, to the right along
// y 4). The annotation's frame puts its first axis point on run 1's line beyond the turning
// point, and member index 2 makes run 2 the one turned into run 1's plane.
// The first build of a new annotation's view, outside an update run: the block is cut along the
// members and the section line is kept on the view. A view without a frame fails in the middle of
// its cut: the error goes on and nothing of the build is left behind.
TEST_F(CutView, TheFirstBuildOfANewAnnotationsViewCutsItsBodies) {
    annotate(CHAIN);
    const std::int32_t kind = CUT_FORM_LOW_PLANE, word = 0;
    const entity_tag binding = 0;
    ASSERT_EQ(raised([&] { annotation_view_build(&annotation, &kind, &binding, &word, &view); }),
              0);
    expect_section(CHAIN);
    std::int32_t kept_kind = 0;
    section_segment line{};
    EXPECT_TRUE(cut_view_line_get(view, &kept_kind, &line));
    EXPECT_EQ(kept_kind, CUT_FORM_LOW_PLANE);
    EXPECT_FALSE(scratch_left());

    const entity_tag empty = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    entity_display_attrs_create(empty);
    EXPECT_NE(raised([&] { annotation_view_build(&annotation, &kind, &binding, &word, &empty); }),
              0);
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(copied_bodies_get(), 0);
}

// An annotation made from its points cuts its view through the curves that draw its members:
// one segment across the block at y 4, drawn in the model's own plane (no binding), gives the
// section over the whole width of the block (the cut runs on past the stroke's ends), and its
// end members bound nothing.
TEST_F(CutView, AnAnnotationMadeFromItsPointsCutsThroughItsMembersCurves) {
    const annotation_settings kept = *annotation_settings_current();
    annotation_settings_defaults();
    sets_clear_all();
    const std::int32_t kinds[1] = {MEMBER_KIND_SEGMENT};
    const double points[POINT_RECORD_REALS] = {5, 4, 0, 0, 0, 0};
    annotation_create_args args{};
    args.kind = CUT_FORM_LOW_PLANE;
    args.x_vector[0] = 1;
    args.y_vector[1] = 1;
    // Annotations and arcs carry their drawing properties, as the started system gives them.
    const std::uint32_t kept_flags[2] = {entity_type_flag_word(CLASS_ARC.value),
                                         entity_type_flag_word(CLASS_PARAMETRIC_CURVE.value)};
    for (const model_class drawn : {CLASS_ARC, CLASS_PARAMETRIC_CURVE})
        entity_type_flag_word_set(
            drawn.value, entity_type_flag_word(drawn.value) | TYPE_FLAG_PROPERTY_CLASS);
    // The annotation is drawn in a plan of the model that no slot shows.
    const entity_tag plan = entity_create_in_container(model.tag, CLASS_VIEW.value, 0, 0);
    entity_display_attrs_create(plan);
    args.view_entity = plan;
    args.count = 1;
    args.kinds = kinds;
    args.points = points;
    args.view = view;
    // The plan the annotation is drawn in: the block and more.
    const double window[6] = {-2, 12, -2, 10, 0, 0};
    current_view_box_set(1, window);
    const double kept_factor = display_pipeline_state().length_factor;
    display_pipeline_state().length_factor = 1.0;
    char file[256] = {}, text[4096] = {};
    std::int32_t line = 0;
    const message_code code = raised([&] { annotation = annotation_create(args); });
    last_error_get(file, &line, text);
    ASSERT_EQ(code, 0) << file << ":" << line << " " << text;
    expect_section({{-1, 4, 0}, {11, 4, 0}});
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(copied_bodies_get(), 0);
    const double none[6] = {};
    current_view_box_set(0, none);
    display_pipeline_state().length_factor = kept_factor;
    entity_type_flag_word_set(CLASS_ARC.value, kept_flags[0]);
    entity_type_flag_word_set(CLASS_PARAMETRIC_CURVE.value, kept_flags[1]);
    sets_clear_all();
    annotation_settings_make_current(&kept);
}

// Bodies that another entity holds are cut with their holder, not in the view itself: a view
// whose bodies are all held finds none to cut, and its first build reports 730011 and leaves
// nothing of the build behind.
TEST_F(CutView, TheFirstBuildOfAViewWithoutABodyToCutIsRefused) {
    annotate(CHAIN);
    property_values held{};
    held.second_value = 1;  // code 8: bit 2, the entity is held
    for (const entity_tag body : {block, cylinder})
        entity_set_property(&body, &PROPERTY_CODE_HELD, &held);
    const std::int32_t kind = CUT_FORM_LOW_PLANE, word = 0;
    const entity_tag binding = 0;
    EXPECT_EQ(raised([&] { annotation_view_build(&annotation, &kind, &binding, &word, &view); }),
              CUT_VIEW_EMPTY);
    EXPECT_EQ(cut_item_find(block, annotation, view), 0u);
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(copied_bodies_get(), 0);
}

class SteppedCutView : public CutView {
protected:
    void TearDown() override {
        // The member records are kept beside the store: the next model's entities start bare.
        const std::int32_t bare[MEMBER_RECORD_WORDS] = {};
        for (const entity_tag line : recorded) member_record_put(line, bare);
        CutView::TearDown();
    }
    void annotate_stepped(const P& run2_end, const P& run2_stroke) {
        annotate({{0, 0, 0}, {1, 0, 0}}, CUT_FORM_STEPPED);
        stepped_members_set(run2_end, run2_stroke);
        const std::int32_t start = 2, turned = 2;
        (void)set_param_field(PARAM_MEMBER_START, annotation, &start);
        (void)set_param_field(PARAM_MEMBER_INDEX, annotation, &turned);
        // The third axis, the first times the second, is the drawing plane's normal (0, 0, 1).
        double frame[PARAM_RECORD_REALS] = {6, 4, 0, 1, 5.0 / 6.0, 0};
        (void)set_param_field(PARAM_FRAME_AXES, annotation, frame);
    }
    void stepped_members_set(const P& run2_end, const P& run2_stroke) {
        const P pivot{5, 4, 0};
        const std::vector<std::pair<P, P>> lines = {
            {pivot, {-1, 4, 0}}, {{-1, 4, 0}, {-1, 3, 0}}, {pivot, run2_end}, {run2_end, run2_stroke}};
        members.clear();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const auto& [from, to] = lines[k];
            entity_tag line = 0;
            line_entity_create(from.data(), to.data(), &line);
            members.push_back(line);
            P middle;
            for (int j = 0; j < 3; ++j) middle[j] = (from[j] + to[j]) / 2;
            member_point_set(line, point_entity_create(middle.data(), model.tag));
            std::int32_t record[MEMBER_RECORD_WORDS] = {};
            record[MEMBER_RECORD_KIND] = k % 2 == 0 ? MEMBER_KIND_SEGMENT : MEMBER_KIND_END;
            member_record_put(line, record);
            recorded.push_back(line);
        }
        member_positions_store(&annotation, members.data(), 4, 1);
        member_point_set(annotation, point_entity_create(pivot.data(), model.tag));
    }
    // The section of each cut item of the block, as the view draws it.
    std::vector<std::vector<Segment>> sections() const {
        std::vector<std::vector<Segment>> out;
        for (const entity_tag cut_item : cut_items_find(block, annotation, view)) {
            std::vector<Segment> edges;
            for (const entity_tag item : cut_item_get(cut_item)->items) edges.push_back(drawn(item));
            out.push_back(edges);
        }
        return out;
    }
    // The rectangle from x0 to x1 through the block's depth, as the view sees it.
    std::vector<Segment> rectangle(double x0, double x1) const {
        return {seen({x0, 0, 0}, {x1, 0, 0}), seen({x0, 0, 6}, {x1, 0, 6}),
                seen({x0, 0, 0}, {x0, 0, 6}), seen({x1, 0, 0}, {x1, 0, 6})};
    }

    std::vector<entity_tag> recorded;
    // One cut item per run, each drawing its rectangle's four edges once.
    void expect_runs(const std::vector<std::vector<Segment>>& wanted) const {
        const std::vector<std::vector<Segment>> got = sections();
        ASSERT_EQ(got.size(), wanted.size());
        for (const std::vector<Segment>& rect : wanted) {
            const auto match = [&](const std::vector<Segment>& edges) {
                if (edges.size() != rect.size()) return false;
                for (const Segment& e : rect)
                    if (std::count_if(edges.begin(), edges.end(),
                                      [&](const Segment& g) { return same(g, e); }) != 1)
                        return false;
                return true;
            };
            EXPECT_EQ(std::count_if(got.begin(), got.end(), match), 1)
                << "the run from x " << rect[0].x0 << " to " << rect[0].x1;
        }
    }
};

// Each run cuts the block along its own line: run 1's section lies where it is, from the block's
// end at x 0 to the turning point; run 2's, 4 long down to the block's edge at y 0, is turned
// into run 1's plane on the far side of the turning point. The block cut by a stepped cut is
// drawn through its drawn range, and that is content of the view.
TEST_F(SteppedCutView, EachRunCutsAlongItsOwnLineAndTheSecondIsTurnedIntoTheFirstsPlane) {
    annotate_stepped({5, -1, 0}, {4, -1, 0});
    ASSERT_EQ(build(), 0);
    expect_runs({rectangle(0, 5), rectangle(5, 9)});
    EXPECT_NE(section_entity_find(view, block), 0u);
    EXPECT_EQ(cut_items_find(cylinder, annotation, view).size(), 0u) << "the cut misses it";
    const std::vector<entity_tag> drawn_bodies = view_range_holders(view, RANGE_SENSE_DRAWN);
    EXPECT_NE(std::find(drawn_bodies.begin(), drawn_bodies.end(), block), drawn_bodies.end());
    EXPECT_EQ(copied_bodies_get(), 0);
    EXPECT_FALSE(scratch_left());
    EXPECT_EQ(cut_display_switch_get(), 1);
}

// The section line the parent view gives the cut view: from run 1's outer end to run 2's outer
// end turned into run 1's line beyond the turning point, as the cut view shows the two sections
// side by side; the trailing words are cleared.
TEST_F(SteppedCutView, TheSectionLineEndsAtTheSecondRunsOuterEndTurnedIntoTheFirstRunsLine) {
    annotate_stepped({5, -1, 0}, {4, -1, 0});
    section_segment segment{{7, 7}, {7, 7}, {7, 7}};
    section_segment_get(&annotation, &segment);
    EXPECT_NEAR(segment.start[0], -1.0, EPS);
    EXPECT_NEAR(segment.start[1], 4.0, EPS);
    EXPECT_NEAR(segment.end[0], 10.0, EPS);
    EXPECT_NEAR(segment.end[1], 4.0, EPS);
    EXPECT_EQ(segment.words[0], 0);
    EXPECT_EQ(segment.words[1], 0);
    // Without a run start the ends are the members' own.
    const std::int32_t none = 0;
    (void)set_param_field(PARAM_MEMBER_START, annotation, &none);
    section_segment_get(&annotation, &segment);
    EXPECT_NEAR(segment.end[0], 5.0, EPS);
    EXPECT_NEAR(segment.end[1], -1.0, EPS);
}

// Built again after run 2 moved, each run's cut item is cut again with its own run: run 1's
// section stays where it was and run 2's follows the moved line (now along y 4 to the right,
// its 5 long section not turned). Neither run takes the other's cut item.
TEST_F(SteppedCutView, ABuildAfterARunMovedCutsEachRunsItemWithItsOwnRun) {
    annotate_stepped({5, -1, 0}, {4, -1, 0});
    ASSERT_EQ(build(), 0);
    std::vector<entity_tag> old_items;
    for (const entity_tag cut_item : cut_items_find(block, annotation, view))
        for (const entity_tag item : cut_item_get(cut_item)->items) old_items.push_back(item);
    ASSERT_EQ(old_items.size(), 8u);

    stepped_members_set({11, 4, 0}, {11, 3, 0});
    const std::int64_t live = kernel_live_objects();
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(kernel_live_objects(), live);
    expect_runs({rectangle(0, 5), rectangle(5, 10)});
    for (const entity_tag item : old_items) EXPECT_EQ(handle_is_live(item), 0) << item;
    EXPECT_FALSE(scratch_left());
}

}  // namespace
