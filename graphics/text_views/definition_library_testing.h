// Test writers of graphic definition files: display streams built record by record, library files
// of any label version made from tables of records, and facet files. The tests and the fuzz
// targets make every fixture through these, so no binary file is kept in the tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/display/viewing.h"
#include "graphics/text_views/display_stream_format.h"
#include "services/system/file_layer.h"

namespace definition_testing {

// Little-endian bytes appended one value at a time.
class Bytes {
public:
    Bytes& u8(std::int32_t value) {
        text_.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& i16(std::int32_t value) {
        std::uint8_t b[2];
        display_stream::put16(b, value);
        text_.append(reinterpret_cast<const char*>(b), 2);
        return *this;
    }
    Bytes& i32(std::int32_t value) {
        std::uint8_t b[4];
        display_stream::put32(b, value);
        text_.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    Bytes& f32(double value) {
        std::uint8_t b[4];
        display_stream::putf(b, value);
        text_.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    Bytes& f64(double value) {
        char b[8];
        std::memcpy(b, &value, 8);  // native doubles, as the file layer reads them here
        text_.append(b, 8);
        return *this;
    }
    Bytes& pen(std::int32_t colour, std::int32_t style, std::int32_t width) {
        return u8(colour).u8(style).u8(width);
    }
    Bytes& raw(const std::string& bytes) {
        text_ += bytes;
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        text_.append(count, '\0');
        return *this;
    }
    const std::string& str() const { return text_; }
    std::size_t size() const { return text_.size(); }

private:
    std::string text_;
};

// One library record as a table row.
struct Record {
    std::string name;
    std::string stream1, stream2;
    std::vector<double> points;  // three per point
    double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double origin[3] = {};
    double extent[6] = {};
    std::int32_t tail = 0;
};

// The 304-byte file label of the given version (native machine format).
inline std::string label_bytes(std::int32_t version) {
    std::string label(304, '\0');
    std::uint8_t length[2];
    display_stream::put16(length, 304);
    std::memcpy(label.data(), length, 2);
    std::memcpy(label.data() + 2, FILE_LABEL_MAGIC, 6);
    std::uint8_t v[2];
    display_stream::put16(v, version);
    std::memcpy(label.data() + 8, v, 2);
    return label;
}

// The record without its name, as load_graphic_definition reads it.
inline std::string record_bytes(std::int32_t version, const Record& r) {
    Bytes b;
    b.i32(static_cast<std::int32_t>(r.stream1.size())).raw(r.stream1);
    b.i32(static_cast<std::int32_t>(r.stream2.size())).raw(r.stream2);
    if (version > 10) {
        b.i16(static_cast<std::int32_t>(r.points.size() / 3));
        for (double value : r.points) b.f64(value);
    }
    b.i32(0);
    for (double value : r.frame) b.f64(value);
    for (double value : r.origin) b.f64(value);
    for (double value : r.extent) b.f64(value);
    b.i16(r.tail);
    return b.str();
}

// A library file: the label, then each record after its name.
inline std::string library_bytes(std::int32_t version, const std::vector<Record>& records) {
    Bytes b;
    b.raw(label_bytes(version));
    for (const Record& r : records) {
        b.i32(static_cast<std::int32_t>(r.name.size())).raw(r.name);
        b.raw(record_bytes(version, r));
    }
    return b.str();
}

// One facet group: colour, group word and facets of 18 floats.
struct FacetGroup {
    std::int32_t colour = 1, word = 0;
    std::vector<double> facets;  // 18 per facet
};
inline std::string facet_data(const std::vector<FacetGroup>& groups) {
    Bytes b;
    for (const FacetGroup& g : groups) {
        b.i16(g.colour).i16(g.word).i32(static_cast<std::int32_t>(g.facets.size() / 18));
        for (double value : g.facets) b.f32(value);
    }
    return b.str();
}
inline std::string facet_file_bytes(const std::vector<FacetGroup>& groups) {
    Bytes b;
    b.i16(0).i32(static_cast<std::int32_t>(groups.size()));
    for (std::int32_t k = 0; k < 16; ++k) b.i16(100 + k);
    const std::string data = facet_data(groups);
    b.i32(static_cast<std::int32_t>(data.size())).raw(data);
    return b.str();
}

// The software viewing of a pick: the identity transform and the window [0, 10] x [0, 10]
// standing for the pick aperture, without depth clipping.
inline void pick_window_set() {
    viewing_state view = {};
    view.xmax = view.ymax = 10;
    view.eye_distance = view.perspective_constant = 1;
    view.keep_depth = 1;
    view.view_scale = view.modelling_scale = 1;
    viewing_state_set(view);
}

}  // namespace definition_testing
