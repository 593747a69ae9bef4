// Faceting through a display pass: the kernel facets real bodies into the caller's hooks, which
// hear every face once, its polygons between its start and its end; a stop from a hook ends the
// render with the kernel's 967, and the kernel's refusal of a token is passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "graphics/display/display.h"
#include "runtime/heap.h"
#include "services/kernel/kernel.h"

namespace {

// What the hooks heard: per face tag, 'b' its start, 'p' a polygon and 'e' its end, in order.
std::map<std::int32_t, std::vector<char>> heard;
std::int32_t polygons = 0, stop_at = 0;

std::int32_t on_begin(std::int32_t, std::int32_t, display_pass_state* state) {
    if (state->segment_type == 2017) heard[state->tags[0]].push_back('b');
    return 0;
}
std::int32_t on_end(std::int32_t, std::int32_t, display_pass_state* state) {
    if (state->segment_type == 2017) heard[state->tags[0]].push_back('e');
    return 0;
}
std::int32_t on_item(std::int32_t, std::int32_t, display_pass_state* state) {
    if (state->segment_type != 2016) return 0;
    heard[state->tags[0]].push_back('p');
    return ++polygons == stop_at ? DISPLAY_REPLY_STOP : 0;
}
constexpr display_callback_record hooks = {{on_begin, on_end, on_item, nullptr}, {1, 1, 1, 0}};
constexpr std::int32_t EXPORTER_MODE = 18;

std::int32_t real_list(double first, double last) {
    const std::int32_t kind = KERNEL_LIST_REALS, at_end = 0, two = 2;
    const double values[2] = {first, last};
    std::int32_t list = 0, error = -1;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_205(&list, &at_end, &two, values, &error);
    return list;
}

// A sheet of one face on a surface over its parameter ranges.
std::int32_t sheet(std::int32_t surface, double u0, double u1, double v0, double v1) {
    const std::array<std::int32_t, 2> ranges = {real_list(u0, u1), real_list(v0, v1)};
    const std::int32_t no_options = 0;
    std::int32_t body = 0, error = -1;
    kernel_entry_032(&surface, &no_options, nullptr, ranges.data(), &body, &error);
    EXPECT_EQ(error, KERNEL_OK);
    return body;
}

// A flat rectangle and half a cylinder's side, in one tag list.
std::int32_t two_sheets(std::vector<std::int32_t>* faces) {
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1}, radius = 1;
    std::int32_t plane = 0, drum = 0, error = -1;
    kernel_entry_063(origin, z, &plane, &error);
    kernel_entry_041(origin, z, &radius, &drum, &error);
    const std::int32_t bodies[2] = {sheet(plane, -1, 1, -2, 2), sheet(drum, 0, 3.14, 0, 2)};
    const std::int32_t kind = KERNEL_LIST_TAGS, at_end = 0, two = 2;
    std::int32_t list = 0;
    kernel_entry_060(&kind, &list, &error);
    kernel_entry_206(&list, &at_end, &two, bodies, &error);
    for (const std::int32_t body : bodies) {
        const std::int32_t face_kind = KERNEL_FACE, first = 1;
        std::int32_t related = 0, count = 0;
        kernel_entry_131(&body, &face_kind, &related, &count, &error);
        std::vector<std::int32_t> tags(static_cast<std::size_t>(count));
        kernel_entry_125(&related, &first, &count, tags.data(), &error);
        faces->insert(faces->end(), tags.begin(), tags.end());
    }
    return list;
}

class KernelRender : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem_init(mem_error_report));
        forwarding_callbacks_install();
        heard.clear();
        polygons = stop_at = 0;
    }
};

TEST_F(KernelRender, EveryFaceReachesTheHooksOnceWithItsPolygons) {
    std::vector<std::int32_t> faces;
    const std::int32_t bodies = two_sheets(&faces);
    const std::int32_t tokens[] = {31, 36}, values[] = {0, 0};
    EXPECT_EQ(
        kernel_render_with_callbacks(&hooks, EXPORTER_MODE, 0, 2, tokens, values, 0, bodies, 0),
        KERNEL_OK);
    std::vector<std::int32_t> reached;
    for (const auto& [face, events] : heard) {
        reached.push_back(face);
        ASSERT_GE(events.size(), 4u) << "face " << face;
        std::vector<char> expected(events.size(), 'p');
        expected.front() = 'b';
        expected.back() = 'e';
        EXPECT_EQ(events, expected) << "face " << face;
    }
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(reached, faces);
}

TEST_F(KernelRender, StopFromAHookEndsTheRenderWith967) {
    std::vector<std::int32_t> faces;
    const std::int32_t bodies = two_sheets(&faces);
    stop_at = 2;
    EXPECT_EQ(
        kernel_render_with_callbacks(&hooks, EXPORTER_MODE, 0, 0, nullptr, nullptr, 0, bodies, 0),
        KERNEL_OUTPUT_STOPPED);
    EXPECT_EQ(polygons, 2);
    // A token the kernel does not take is its refusal, passed on as it stands.
    const std::int32_t unknown = 99, none = 0;
    stop_at = 0;
    EXPECT_EQ(
        kernel_render_with_callbacks(&hooks, EXPORTER_MODE, 0, 1, &unknown, &none, 0, bodies, 0),
        KERNEL_BAD_ARGUMENT);
}

}  // namespace
