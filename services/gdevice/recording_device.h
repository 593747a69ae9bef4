// A graphics device that keeps every call it receives, in order, with its arguments: the device
// the tests draw on, and a way to see exactly what a drawing sends. Its capabilities are the null
// device's unless a caller sets others.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "services/gdevice/gdevice.h"

// One call: the name of the device routine (the forwarder's name without "device_"), its numeric
// arguments in order (integers widened to doubles) and, for text, its characters.
struct gdev_call {
    std::string name;
    std::vector<double> values;
    std::string text;
    bool operator==(const gdev_call&) const = default;
};

class recording_device : public graphics_device {
public:
    std::vector<gdev_call> calls;
    // Answers given in place of the null device's: capabilities by key, and the style answer by
    // line style (a style not listed answers 0).
    std::map<std::int32_t, std::int32_t> capabilities;
    std::map<std::int32_t, std::int32_t> style_answers;

    // The calls named `name`, in order.
    std::vector<gdev_call> named(const std::string& name) const;
    // The names of all calls, in order.
    std::vector<std::string> names() const;

    void polyline_begin() override;
    void polyline_end() override;
    void stroke_start() override;
    void send_point(const double* point) override;
    void arc(const double* centre, const double* radius, const double* start, const double* end,
             const std::int32_t* chords) override;
    void colour_set(const std::int32_t* colour) override;
    void marker_kind(const std::int32_t* code) override;
    void marker(const double* size, const double* point) override;
    void curve_put(const void* record, const std::int32_t* value) override;
    void text_font(const std::int32_t* font) override;
    void text_origin(const double* origin) override;
    void text_height(const double* height) override;
    void text_spacing(const double* spacing) override;
    void text_mode(const std::int32_t* mode) override;
    void text_string(const void* record) override;
    void text_chars(const std::int32_t* count, const char* characters) override;
    void spare_entry(gdev_spare which, std::int32_t count, const std::int32_t* words) override;
    void attr_from_table(const std::int32_t* table_word) override;
    std::int32_t entity_start() override;
    void style_query(const std::int32_t* style, std::int32_t* answer) override;
    std::int32_t capability(std::int32_t key) override;
    void inquiry(gdev_inquiry which, std::int32_t count, std::int32_t* words) override;

private:
    void add(const char* name, std::vector<double> values = {}, std::string text = {});
};
