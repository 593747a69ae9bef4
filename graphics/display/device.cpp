// The device state words and the forwarders to the graphics device layer. The forwarders keep no
// state: an output forwarder reads device_is_open and returns at once when it is 0.
#include "graphics/display/device.h"

#include "services/gdevice/gdevice.h"

namespace {
// The whole state kept for the forwarders, in one instance. The open word is a flag here and also
// a value to other readers, so it is stored and answered as given.
struct DeviceState {
    std::int32_t open = 0;     // device_is_open
    std::int32_t viewing = 1;  // device_does_viewing: 1, as after a device reset
    device_capability_words words = {};
};
// constinit has the values set at compile time, so a static initialiser in another file can
// already read them: no device open, viewing by the device, all capability words 0.
constinit DeviceState device_state;

// The device routine when a device is open, else nothing.
graphics_device* open_device() {
    // The test is for nonzero and not for 1, because other values also mean open. While the word
    // is 0, gdevice() is not even called.
    return device_state.open != 0 ? &gdevice() : nullptr;
}

// Reaches the device with no test of the open word, which entries i to o rely on. The defaults,
// count 0 and a null pointer, serve the entries that carry no words.
void spare(gdev_spare which, std::int32_t count = 0, const std::int32_t* words = nullptr) {
    gdevice().spare_entry(which, count, words);
}
// The same call behind the open test, for entries a to g. The test comes after the caller has
// built its arguments, so it does not protect a pointer the caller reads first.
void open_spare(gdev_spare which, std::int32_t count = 0, const std::int32_t* words = nullptr) {
    if (device_state.open != 0) spare(which, count, words);
}
}  // namespace

std::int32_t device_is_open() {
    return device_state.open;
}
// Only the word changes: the device layer is not called, and the viewing and capability words stay
// as they are. The next output forwarder already acts on the new value.
void device_is_open_set(std::int32_t value) {
    device_state.open = value;
}
std::int32_t device_does_viewing() {
    return device_state.viewing;
}
void device_does_viewing_set(std::int32_t value) {
    device_state.viewing = value;
}

// Replaces all four words together by copy, so the caller's record may go away afterwards. A
// caller that wants to change one word must fill in the other three as well.
void device_capability_words_set(const device_capability_words& words) {
    device_state.words = words;
}
std::int32_t device_arcs_supported() {
    return device_state.words.arcs_supported;
}
std::int32_t device_option_word_get() {
    return device_state.words.option_word;
}
std::int32_t device_option_word_b_get() {
    return device_state.words.option_word_b;
}
std::int32_t device_option_word_c_get() {
    return device_state.words.option_word_c;
}

// ---- Output -------------------------------------------------------------------------------------

void device_polyline_begin() {
    // The pattern of the output forwarders: the pointer lives only inside the if, so the open word
    // is read anew at each call and no device pointer is kept between calls.
    if (graphics_device* device = open_device()) device->polyline_begin();
}
void device_polyline_end() {
    if (graphics_device* device = open_device()) device->polyline_end();
}
void device_stroke_start() {
    if (graphics_device* device = open_device()) device->stroke_start();
}
void device_send_point(const double* point) {
    if (graphics_device* device = open_device()) device->send_point(point);
}
void device_arc(const double* centre, const double* radius, const double* start_angle,
                const double* end_angle, const std::int32_t* chords) {
    if (graphics_device* device = open_device())
        device->arc(centre, radius, start_angle, end_angle, chords);
}
void device_colour_set(const std::int32_t* colour) {
    if (graphics_device* device = open_device()) device->colour_set(colour);
}
void device_marker_kind(const std::int32_t* marker_code) {
    if (graphics_device* device = open_device()) device->marker_kind(marker_code);
}
void device_marker(const double* size, const double* point) {
    if (graphics_device* device = open_device()) device->marker(size, point);
}
void device_curve_put(const void* curve_record, const std::int32_t* value) {
    if (graphics_device* device = open_device()) device->curve_put(curve_record, value);
}
void device_text_font(const std::int32_t* font) {
    if (graphics_device* device = open_device()) device->text_font(font);
}
void device_text_origin(const double* origin_and_direction) {
    if (graphics_device* device = open_device()) device->text_origin(origin_and_direction);
}
void device_text_height(const double* heights) {
    if (graphics_device* device = open_device()) device->text_height(heights);
}
void device_text_spacing(const double* spacing) {
    if (graphics_device* device = open_device()) device->text_spacing(spacing);
}
void device_text_mode(const std::int32_t* mode) {
    if (graphics_device* device = open_device()) device->text_mode(mode);
}
void device_text_string(const void* text_record) {
    if (graphics_device* device = open_device()) device->text_string(text_record);
}
void device_text_chars(const std::int32_t* count, const char* characters) {
    if (graphics_device* device = open_device()) device->text_chars(count, characters);
}
// Entries a and b reach the same device routine.
void device_entry_a() {
    open_spare(gdev_spare::a);
}
void device_entry_b() {
    open_spare(gdev_spare::a);
}
void device_entry_c(const std::int32_t* first, const std::int32_t* second) {
    // The device takes its words as one array with a count, so the two separate arguments are
    // gathered first. Both are read before the open test, so both pointers must be valid even when
    // no device is open.
    const std::int32_t words[2] = {*first, *second};
    open_spare(gdev_spare::c, 2, words);
}
void device_entry_d() {
    open_spare(gdev_spare::d);
}
void device_entry_e(const std::int32_t* word) {
    // The caller's own address serves as an array of one word. It is not read here, so with no
    // device open the pointer is left alone.
    open_spare(gdev_spare::e, 1, word);
}
void device_entry_f() {
    open_spare(gdev_spare::f);
}
void device_entry_g(const std::int32_t* word) {
    open_spare(gdev_spare::g, 1, word);
}
// Unlike the inquiries that go through inquire, this one needs an open device. Without one it
// returns early, and both of the caller's words keep their old values.
void device_query_b(std::int32_t* first, std::int32_t* second) {
    graphics_device* device = open_device();
    if (device == nullptr) return;
    // The caller's values go in with the call and are copied back after it, so a word the device
    // does not write comes back as it was.
    std::int32_t words[2] = {*first, *second};
    device->inquiry(gdev_inquiry::b, 2, words);
    *first = words[0];
    *second = words[1];
}

// ---- Inquiries ----------------------------------------------------------------------------------

void device_style_query(const std::int32_t* style, std::int32_t* answer) {
    gdevice().style_query(style, answer);
}
std::int32_t device_query_value(const std::int32_t* key) {
    // The key is passed on by value and the open word is not tested, so capabilities can be read
    // while the device is still being set up.
    return gdevice().capability(*key);
}
void device_query_into(const std::int32_t* key, std::int32_t* out) {
    *out = gdevice().capability(*key);
}

// Common path of the inquiries of one to three words: gather the caller's words, let the device
// work on them, copy them back. A pointer left at its null default shortens the list.
static void inquire(gdev_inquiry which, std::int32_t* first, std::int32_t* second = nullptr,
                    std::int32_t* third = nullptr) {
    std::int32_t* const outs[3] = {first, second, third};
    std::int32_t words[3] = {};
    std::int32_t count = 0;
    // Counting stops at the first null, so a pointer after a null one would be ignored. For
    // device_query_c the pointers are {first, second, null}: count becomes 2 and words[2] stays 0.
    // The bound is tested first, which keeps the index inside outs when all three are given.
    while (count < 3 && outs[count] != nullptr) {
        words[count] = *outs[count];
        ++count;
    }
    gdevice().inquiry(which, count, words);
    // Only the counted words are written back, in order; if two pointers name the same word, the
    // later one wins.
    for (std::int32_t k = 0; k < count; ++k) *outs[k] = words[k];
}

void device_query_a(std::int32_t* out) {
    inquire(gdev_inquiry::a, out);
}
void device_query_c(std::int32_t* first, std::int32_t* second) {
    inquire(gdev_inquiry::c, first, second);
}
void device_query_d(std::int32_t* first, std::int32_t* second) {
    inquire(gdev_inquiry::d, first, second);
}
void device_query_e(std::int32_t* out) {
    inquire(gdev_inquiry::e, out);
}
void device_query_f(std::int32_t* first, std::int32_t* second, std::int32_t* third) {
    inquire(gdev_inquiry::f, first, second, third);
}
void device_query_g(std::int32_t* first, std::int32_t* second) {
    inquire(gdev_inquiry::g, first, second);
}
void device_query_h(std::int32_t* out) {
    inquire(gdev_inquiry::h, out);
}
// Built on the capability call and not on inquire, so what the caller had in the two answer words
// is not passed to the device.
void device_query_i(const std::int32_t* key, std::int32_t* value, std::int32_t* second) {
    *value = gdevice().capability(*key);
    *second = 0;
}
void device_entry_i(const std::int32_t* first, const std::int32_t* second) {
    // Both words are read here, so neither pointer may be null. From this entry on, the spare
    // entries go to the device whether or not it is open.
    const std::int32_t words[2] = {*first, *second};
    spare(gdev_spare::i, 2, words);
}
void device_entry_j(const std::int32_t* first, const std::int32_t* second) {
    const std::int32_t words[2] = {*first, *second};
    spare(gdev_spare::j, 2, words);
}
void device_entry_k() {
    spare(gdev_spare::k);
}
void device_entry_l() {
    spare(gdev_spare::l);
}
void device_entry_m(const std::int32_t* words) {
    // The count is fixed at 11 whatever the caller holds, so a shorter array would be read past
    // its end.
    spare(gdev_spare::m, 11, words);
}
void device_entry_n(const std::int32_t* word) {
    spare(gdev_spare::n, 1, word);
}
void device_entry_o() {
    spare(gdev_spare::o);
}
