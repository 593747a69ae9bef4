// Device forwarders: every output forwarder reaches its device routine with its arguments only
// while a device is open, the inquiries reach the device layer always, and a whole polyline drawn
// with no device open sends nothing while the pen's style inquiries still go out.
#include "graphics/display/device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/display/display_test_support.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"

namespace {

class DeviceForwarders : public display_test::RecordingDevice {};

struct Forwarder {
    const char* call;  // the device routine it must reach
    std::function<void()> run;
    // Compared with the log by exact equality, so integers appear as doubles and the order counts.
    // Text is not part of it: the text_string row expects an empty list, and text_chars only its
    // count.
    std::vector<double> values;  // the arguments the device must see
};

const double point[3] = {1.5, 2.5, 3.5};
// These values, like the others in the table, are exact in binary, so they can be compared without
// a tolerance. Those of the arc call all differ, so two swapped arguments would show.
const double radius = 4.0, start = 0.25, end = 0.75, size = 0.5, spacing = 1.25;
const double origin[6] = {1, 2, 3, 0, 1, 0};
const double heights[2] = {3.5, 2.0};
const std::int32_t chords = 7, colour = 5, marker = 3, font = 9, mode = 2, count = 3;
const std::int32_t first = 11, second = 12;

// The lambdas capture nothing and take the addresses of namespace constants, so they stay valid
// after this function returns. In the spare_entry rows the first value tells the entries apart and
// the arguments follow it: device_entry_c with 11 and 12 must log 2, 11, 12.
std::vector<Forwarder> output_forwarders() {
    return {
        {"polyline_begin", [] { device_polyline_begin(); }, {}},
        {"polyline_end", [] { device_polyline_end(); }, {}},
        {"stroke_start", [] { device_stroke_start(); }, {}},
        {"send_point", [] { device_send_point(point); }, {1.5, 2.5, 3.5}},
        {"arc",
         [] { device_arc(point, &radius, &start, &end, &chords); },
         {1.5, 2.5, 3.5, 4.0, 0.25, 0.75, 7}},
        {"colour_set", [] { device_colour_set(&colour); }, {5}},
        {"marker_kind", [] { device_marker_kind(&marker); }, {3}},
        {"marker", [] { device_marker(&size, point); }, {0.5, 1.5, 2.5, 3.5}},
        {"text_font", [] { device_text_font(&font); }, {9}},
        {"text_origin", [] { device_text_origin(origin); }, {1, 2, 3, 0, 1, 0}},
        {"text_height", [] { device_text_height(heights); }, {3.5, 2.0}},
        {"text_spacing", [] { device_text_spacing(&spacing); }, {1.25}},
        {"text_mode", [] { device_text_mode(&mode); }, {2}},
        {"text_string", [] { device_text_string("label"); }, {}},
        {"text_chars", [] { device_text_chars(&count, "abc"); }, {3}},
        {"spare_entry", [] { device_entry_a(); }, {0}},
        {"spare_entry", [] { device_entry_b(); }, {0}},  // the same routine as entry a
        {"spare_entry", [] { device_entry_c(&first, &second); }, {2, 11, 12}},
        {"spare_entry", [] { device_entry_g(&first); }, {6, 11}},
    };
}

TEST_F(DeviceForwarders, OutputForwardersReachTheDeviceOnlyWhileOpen) {
    for (const Forwarder& f : output_forwarders()) {
        device.calls.clear();
        f.run();
        EXPECT_TRUE(device.calls.empty()) << f.call << " with no device open";
        for (std::int32_t state : {1, 2}) {
            open(state);
            // Cleared after opening, so that the count below covers the forwarder alone and
            // nothing that opening may log.
            device.calls.clear();
            f.run();
            // ASSERT rather than EXPECT, because the next two lines index the first call and need
            // it to exist.
            ASSERT_EQ(device.calls.size(), 1u) << f.call;
            EXPECT_EQ(device.calls[0].name, f.call);
            EXPECT_EQ(device.calls[0].values, f.values) << f.call;
            // Closes the device again, since the next forwarder's first run expects none to be
            // open.
            open(0);
        }
    }
    // The table cannot show which characters were sent. Here the count of 3 is shorter than the
    // six-character string, so the text must end by the count and not at the terminator.
    open();
    device_text_chars(&count, "abcdef");
    EXPECT_EQ(device.calls.back().text, "abc");
}

TEST_F(DeviceForwarders, InquiriesReachTheDeviceWithNoDeviceOpen) {
    std::int32_t style = 3, answer = -1, key = 1, out = -1, a = 7, b = 8, c = 9;
    // The recorder's answer is looked up by line style, here 3. As `answer` starts at -1, reading
    // 1 proves that it was written.
    device.style_answers[3] = 1;
    device_style_query(&style, &answer);
    EXPECT_EQ(answer, 1);
    device.capabilities[1] = 256;
    EXPECT_EQ(device_query_value(&key), 256);
    device_query_into(&key, &out);
    EXPECT_EQ(out, 256);
    device_query_i(&key, &out, &a);
    EXPECT_EQ(out, 256);
    // `a` held 7 before the call, so 0 shows that device_query_i writes its third argument as
    // well.
    EXPECT_EQ(a, 0);
    device_query_a(&out);
    device_query_c(&a, &b);
    device_query_f(&a, &b, &c);
    device_query_h(&out);
    device_entry_k();
    const std::int32_t eleven[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    device_entry_m(eleven);
    // Ten calls in order: one style query, three capability reads (query_value, query_into,
    // query_i), four inquiries (a, c, f, h) and two spare entries (k, m).
    EXPECT_EQ(device.names(),
              (std::vector<std::string>{"style_query", "capability", "capability", "capability",
                                        "inquiry", "inquiry", "inquiry", "inquiry", "spare_entry",
                                        "spare_entry"}));
    EXPECT_EQ(device.calls.back().values.size(), 12u);  // the entry and its eleven words
    // The guarded inquiry of the device set-up asks only an open device.
    device.calls.clear();
    device_query_b(&a, &b);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(DeviceForwarders, PolylineWithNoDeviceOpenSendsNothingButStyleInquiries) {
    // Starts from the current state, so only the window limits change. With both axes running from
    // 0 to 10, all three points lie inside and no segment is clipped away.
    viewing_state view = viewing_state_get();
    view.xmin = view.ymin = 0;
    view.xmax = view.ymax = 10;
    viewing_state_set(view);
    const std::int32_t dashed = 3;
    pen_set_line_style(&dashed);
    double window[3], from[3], to[3];
    std::int32_t visible = 0, drawn = 0;
    polyline_begin();
    const double points[3][3] = {{1, 1, 0}, {5, 5, 0}, {9, 2, 0}};
    display_move_to(points[0], window, &visible);
    display_line_to(points[1], from, &visible, to, &drawn);
    display_line_to(points[2], from, &visible, to, &drawn);
    polyline_end();
    EXPECT_EQ(drawn, 1);  // drawn as far as the viewing pipeline is concerned
    // The whole list is compared, so a stroke start, a sent point or even a second style query
    // would fail the test.
    EXPECT_EQ(device.names(), std::vector<std::string>{"style_query"});
}

// Runs without the fixture and opens nothing, so it reads the process-wide state as it stands. A
// test run earlier in the same process must leave the device closed for this to hold.
TEST(DeviceState, StartsClosedWithTheDeviceViewing) {
    EXPECT_EQ(device_is_open(), 0);
    EXPECT_EQ(device_does_viewing(), 1);
    EXPECT_EQ(device_arcs_supported(), 0);
    EXPECT_EQ(device_option_word_c_get(), 0);
}

}  // namespace
