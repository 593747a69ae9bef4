// The graphics device layer: where strokes, points, arcs, markers and text leave the system, and
// what the display side learns of the device it draws on. The display pipeline reaches the output
// routines only through its forwarders (graphics/display/device.h), which call them only while a
// device is open; the inquiries are answered at any time, also before a device is opened.
//
// The routines act on the installed device. The null device serves the batch program: it draws
// nothing and answers fixed capabilities (16 colours, no hardware arcs or line patterns, a nominal
// A4 sheet). The recording device (recording_device.h) keeps every call it receives, in order,
// for the tests and for tracing what a drawing sends.
//
// Every argument is passed by address, as the display side hands its own arguments on unchanged.
#pragma once

#include <cstdint>

// Capability keys of the value inquiries (device_query_value, device_query_into, device_query_i).
constexpr std::int32_t GDEV_KEY_COLOUR_COUNT = 1;  // colours the device shows
constexpr std::int32_t GDEV_KEY_ARCS = 2;          // 1: the device draws circular arcs itself
constexpr std::int32_t GDEV_KEY_VIEWING = 3;       // 1: the device applies the viewing itself
constexpr std::int32_t GDEV_KEY_SLOT_COUNT = 4;    // view slots the device can show
constexpr std::int32_t GDEV_KEY_PIXELS_X = 5;      // resolution across
constexpr std::int32_t GDEV_KEY_PIXELS_Y = 6;      // resolution up
constexpr std::int32_t GDEV_KEY_EXTENT_X = 7;      // width of the drawing surface, millimetres
constexpr std::int32_t GDEV_KEY_EXTENT_Y = 8;      // height of the drawing surface, millimetres
// Capabilities the picking layer's device options are built from (0 on the null device).
constexpr std::int32_t GDEV_KEY_SHADING_A = 9;      // the device shades surfaces
constexpr std::int32_t GDEV_KEY_SHADING_B = 10;     // the device shades through its own lights
constexpr std::int32_t GDEV_KEY_STYLES_P = 11;      // line styles by hardware pattern
constexpr std::int32_t GDEV_KEY_STYLES_Q = 12;      // line styles by pattern table
constexpr std::int32_t GDEV_KEY_STYLES_R = 13;      // line styles by dash list
constexpr std::int32_t GDEV_KEY_STYLES_S = 14;      // line styles by segment list
constexpr std::int32_t GDEV_KEY_RENDERS = 15;       // the device renders bodies itself
constexpr std::int32_t GDEV_KEY_RENDER_COUNT = 16;  // bodies it renders at once
constexpr std::int32_t GDEV_KEY_PLANE_COUNT = 17;   // clipping planes it keeps
// Further capabilities of the picking layer's device options (0 on the null device).
constexpr std::int32_t GDEV_KEY_ANSWER_A = 18;       // answer flag a is set unless this is 1
constexpr std::int32_t GDEV_KEY_ANSWER_B = 19;       // answer flag b is set unless this is 1
constexpr std::int32_t GDEV_KEY_ANSWER_C = 20;       // answer flag c is set when this is 1
constexpr std::int32_t GDEV_KEY_CURVE_VALUE_A = 21;  // the two values the curve capability needs
constexpr std::int32_t GDEV_KEY_CURVE_VALUE_B = 22;
constexpr std::int32_t GDEV_KEY_CIRCLES = 23;          // 1: the device draws full circles itself
constexpr std::int32_t GDEV_KEY_FILLS = 24;            // 1: the device fills polygons itself
constexpr std::int32_t GDEV_KEY_MESH_MODE = 25;        // the device takes surface meshes
constexpr std::int32_t GDEV_KEY_WIDTHS = 26;           // the device draws line widths itself
constexpr std::int32_t GDEV_KEY_EITHER_FIRST = 27;     // keys 27 to 32: three pairs, each pair
constexpr std::int32_t GDEV_KEY_EITHER_LAST = 32;      // setting one either-of-two flag
constexpr std::int32_t GDEV_KEY_OPTION_COUNT = 33;     // the count of the two count flags
constexpr std::int32_t GDEV_KEY_RATIONAL_CURVES = 34;  // the device draws rational curves
constexpr std::int32_t GDEV_KEY_RATIONAL_CONICS = 35;  // the device draws rational conics
constexpr std::int32_t GDEV_KEY_RENDER_FLAG = 36;      // the device renders hatching
constexpr std::int32_t GDEV_KEY_HATCH_FINE = 37;       // with a width option: a finer hatch level
constexpr std::int32_t GDEV_KEY_WIDTH_A = 38;          // the two width options of the hatch level
constexpr std::int32_t GDEV_KEY_WIDTH_B = 39;
constexpr std::int32_t GDEV_KEY_HATCH_FLAG_A = 40;  // without the rendering flag, both 1 give
constexpr std::int32_t GDEV_KEY_HATCH_FLAG_B = 41;  // the hatch level 1
constexpr std::int32_t GDEV_KEY_FINAL_A = 42;       // the two last values of the load
constexpr std::int32_t GDEV_KEY_FINAL_B = 43;
constexpr std::int32_t GDEV_KEY_VIEW_FRAME = 44;  // 1: the frames of views are drawn wide
// The three option words the display side keeps with the device (graphics/display/device.h).
constexpr std::int32_t GDEV_KEY_OPTION_WORD_A = 45;  // the device's general option word
constexpr std::int32_t GDEV_KEY_OPTION_WORD_B = 46;  // 1: the device takes view-option displays
constexpr std::int32_t GDEV_KEY_OPTION_WORD_C = 47;  // not 0: the device dashes curves itself
// The first word of a prepared curve record that holds a line (its two ends as six floats).
constexpr std::int32_t GDEV_CURVE_RECORD_LINE = 2;

// The inquiries without a key (device_query_a to device_query_h): each fills up to three words.
enum class gdev_inquiry : std::int32_t { a, b, c, d, e, f, g, h };
// Entries of the device that nothing in the system calls; they are kept so that a device that
// wants them can take them (the words they carry, at most eleven).
enum class gdev_spare : std::int32_t { a, b, c, d, e, f, g, i, j, k, l, m, n, o };

// A device. Every routine of this base class is the null device's: output draws nothing and the
// inquiries answer the null device's capabilities.
class graphics_device {
public:
    virtual ~graphics_device() = default;

    // ---- Output: a stroke is started, its points follow, the polyline ends; a marker kind
    // precedes its markers; text attributes precede the text position and characters.
    virtual void polyline_begin() {}
    virtual void polyline_end() {}
    virtual void stroke_start() {}
    virtual void send_point(const double* /*point: x, y, depth*/) {}
    virtual void arc(const double* /*centre*/, const double* /*radius*/, const double* /*start*/,
                     const double* /*end angle*/, const std::int32_t* /*chord count*/) {}
    virtual void colour_set(const std::int32_t* /*colour index*/) {}
    virtual void marker_kind(const std::int32_t* /*marker code*/) {}
    virtual void marker(const double* /*size*/, const double* /*point*/) {}
    // A prepared curve record: GDEV_CURVE_RECORD_LINE followed by six floats.
    virtual void curve_put(const void* /*record*/, const std::int32_t* /*value*/) {}
    virtual void text_font(const std::int32_t* /*font word*/) {}
    virtual void text_origin(const double* /*origin (3), then direction (3)*/) {}
    virtual void text_height(const double* /*character height, then width*/) {}
    virtual void text_spacing(const double* /*spacing*/) {}
    virtual void text_mode(const std::int32_t* /*mode word*/) {}
    virtual void text_string(const void* /*text record*/) {}
    virtual void text_chars(const std::int32_t* /*count*/, const char* /*characters*/) {}
    virtual void spare_entry(gdev_spare /*which*/, std::int32_t /*count*/,
                             const std::int32_t* /*words*/) {}

    // ---- Pen attributes taken from the display side's attribute table, and the start of an
    // entity's drawing.
    virtual void attr_from_table(const std::int32_t* /*table word*/) {}
    virtual std::int32_t entity_start() { return 0; }

    // ---- Inquiries.
    // Answer 0: the device has no hardware pattern for the style, so the display side dashes it.
    virtual void style_query(const std::int32_t* style, std::int32_t* answer);
    virtual std::int32_t capability(std::int32_t key);
    // Fills `count` (at most three) words; the null device answers zeros.
    virtual void inquiry(gdev_inquiry which, std::int32_t count, std::int32_t* words);
};

// Installs a device and answers the one it replaces; null puts the null device back. The caller
// keeps the device alive while it is installed.
graphics_device* gdevice_install(graphics_device* device);
// The installed device.
graphics_device& gdevice();

// The two routines the display side calls directly (not through a forwarder), each already under
// its own test of the device state.
void gdev_attr_from_table(const std::int32_t* table_word);
std::int32_t device_entity_start();
