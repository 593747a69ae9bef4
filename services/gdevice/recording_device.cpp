// The recording device: each routine appends one entry to the call list before it answers as the
// null device does (or as the caller set it to answer).
#include "services/gdevice/recording_device.h"

// Copies device traffic into `calls` so that it can be compared afterwards. The overriding
// routines read through their pointers at once, flatten the numbers to doubles and hand them to
// add, which appends the entry. Entries hold values and not the caller's addresses, so they stay
// valid after the caller reuses its buffers. Routines that must answer record first, then look in
// style_answers or capabilities or pass the question to graphics_device, so those maps must be
// filled before the drawing asks. Nothing here clears the list: entries from successive drawings
// pile up until the owner empties the public vector.
std::vector<gdev_call> recording_device::named(const std::string& name) const {
    // Matches are copied out, so the result stays usable when later calls make `calls` grow and
    // move its elements. A name that was not recorded gives an empty vector.
    std::vector<gdev_call> found;
    for (const gdev_call& call : calls)
        if (call.name == name) found.push_back(call);
    return found;
}

std::vector<std::string> recording_device::names() const {
    std::vector<std::string> all;
    // The result has one name per entry, repeats included, so its size is known beforehand: a
    // begin, two points and an end give four names.
    all.reserve(calls.size());
    for (const gdev_call& call : calls) all.push_back(call.name);
    return all;
}

// `name` must be a null-terminated string; it is copied into the entry. The values and text come
// in by value, so a caller's temporary or moved vector reaches the list without another copy of
// its elements.
void recording_device::add(const char* name, std::vector<double> values, std::string text) {
    // The braces fill gdev_call by position: name, values, text. Changing the order of its fields
    // means changing this line too.
    calls.push_back({name, std::move(values), std::move(text)});
}

void recording_device::polyline_begin() {
    add("polyline_begin");
}
void recording_device::polyline_end() {
    add("polyline_end");
}
void recording_device::stroke_start() {
    add("stroke_start");
}
void recording_device::send_point(const double* point) {
    // Reads three doubles, so `point` must address a full x, y, z triple.
    add("send_point", {point[0], point[1], point[2]});
}
void recording_device::arc(const double* centre, const double* radius, const double* start,
                           const double* end, const std::int32_t* chords) {
    // Seven values: the centre at 0 to 2, radius at 3, start at 4, end at 5 and the chord count at
    // 6. The count needs its explicit double(): integer to floating point is a narrowing
    // conversion, which a braced list refuses for a value known at run time. The same holds for
    // the other integer arguments recorded in braces.
    add("arc", {centre[0], centre[1], centre[2], *radius, *start, *end, double(*chords)});
}
void recording_device::colour_set(const std::int32_t* colour) {
    add("colour_set", {double(*colour)});
}
void recording_device::marker_kind(const std::int32_t* code) {
    add("marker_kind", {double(*code)});
}
void recording_device::marker(const double* size, const double* point) {
    // The size comes first, so the point sits at values 1 to 3, not 0 to 2 as in a send_point
    // entry.
    add("marker", {*size, point[0], point[1], point[2]});
}
// The curve record: its kind word followed by six floats.
void recording_device::curve_put(const void* record, const std::int32_t* value) {
    // Gives the untyped address a layout: the kind at byte 0 and the floats at bytes 4 to 27. The
    // caller must therefore supply at least 28 readable bytes, aligned for a 32-bit word.
    struct curve_record {
        std::int32_t kind;
        float values[6];
    };
    const auto* curve = static_cast<const curve_record*>(record);
    std::vector<double> values = {double(curve->kind)};
    // Floats widen to doubles exactly, without rounding back to the decimal they were written as:
    // 0.1f is recorded as about 0.100000001490116, so an expected value should be written as a
    // float as well. 0.5f compares equal to 0.5.
    for (float v : curve->values) values.push_back(v);
    // The separate value goes last, which makes eight in all: the kind at 0, the record's floats
    // at 1 to 6, this one at 7.
    values.push_back(*value);
    add("curve_put", std::move(values));
}
void recording_device::text_font(const std::int32_t* font) {
    add("text_font", {double(*font)});
}
void recording_device::text_origin(const double* origin) {
    // Six consecutive doubles are read, so an address of a single three-value point is not enough
    // here.
    add("text_origin", {origin[0], origin[1], origin[2], origin[3], origin[4], origin[5]});
}
void recording_device::text_height(const double* height) {
    add("text_height", {height[0], height[1]});
}
void recording_device::text_spacing(const double* spacing) {
    add("text_spacing", {*spacing});
}
void recording_device::text_mode(const std::int32_t* mode) {
    add("text_mode", {double(*mode)});
}
void recording_device::text_string(const void*) {
    // The record is not looked into. The entry marks the call's place in the order, and two calls
    // with different records give equal entries.
    add("text_string");
}
void recording_device::text_chars(const std::int32_t* count, const char* characters) {
    // A count of zero or less gives an empty text; cast directly to size_t, a negative count would
    // become a huge length. The raw count is still recorded: -3 gives the value -3 with no
    // characters, and 2 with "abc" gives the value 2 with "ab". The length sets the end, so the
    // characters need no terminator.
    const std::size_t length = *count > 0 ? static_cast<std::size_t>(*count) : 0;
    add("text_chars", {double(*count)}, std::string(characters, length));
}
void recording_device::spare_entry(gdev_spare which, std::int32_t count,
                                   const std::int32_t* words) {
    // `which` goes in front of the words, so entries of different spare routines stay distinct
    // under their common name. With a count of 2 and the words 7 and 9 the values are which, 7, 9;
    // with a count of zero or less `which` stands alone and `words` is not read.
    std::vector<double> values = {double(static_cast<std::int32_t>(which))};
    for (std::int32_t k = 0; k < count; ++k) values.push_back(words[k]);
    add("spare_entry", std::move(values));
}
void recording_device::attr_from_table(const std::int32_t* table_word) {
    add("attr_from_table", {double(*table_word)});
}
std::int32_t recording_device::entity_start() {
    add("entity_start");
    return 0;
}
void recording_device::style_query(const std::int32_t* style, std::int32_t* answer) {
    add("style_query", {double(*style)});
    // find is used because operator[] would add the style to the map merely by being asked. With 3
    // mapped to 5, style 3 answers 5 and style 4 answers 0; `answer` is written in both cases.
    const auto found = style_answers.find(*style);
    *answer = found == style_answers.end() ? 0 : found->second;
}
std::int32_t recording_device::capability(std::int32_t key) {
    add("capability", {double(key)});
    const auto found = capabilities.find(key);
    // A listed key wins even when its value is 0; the null device is asked only about keys that
    // are not in the map. The qualified name matters: a plain capability(key) would call this
    // override again without end.
    return found == capabilities.end() ? graphics_device::capability(key) : found->second;
}
void recording_device::inquiry(gdev_inquiry which, std::int32_t count, std::int32_t* words) {
    // The entry holds the inquiry and its count, not the contents of `words`. It is appended
    // before the base class handles the request, so the order in `calls` is the order in which the
    // questions arrived.
    add("inquiry", {double(static_cast<std::int32_t>(which)), double(count)});
    graphics_device::inquiry(which, count, words);
}
