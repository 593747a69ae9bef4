// The shared model services that the motion interpreter calls, as a batch run needs them: no
// screen shows the interpreter's session values, and a fatal stop is kept for the interpreter to
// end its run; the statement sources (a statement file's lines, the program rows of the motion
// item being run) and the conversion of number tokens.
#include "services/shared/motion_services.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entitydb/attr_values.h"
#include "motion/interp/interp.h"
#include "runtime/fileunit.h"

namespace {
struct MotionServicesState {
    std::int32_t fatal_stops = 0;  // asked since the interpreter last looked
};
constinit MotionServicesState motion_services;
}  // namespace

void session_value_notify(const std::int32_t*) {}

void reader_fatal_stop(const std::int32_t*) {
    ++motion_services.fatal_stops;
}

std::int32_t reader_fatal_stops_take() {
    const std::int32_t stops = motion_services.fatal_stops;
    motion_services.fatal_stops = 0;
    return stops;
}

// ---- Statement sources ------------------------------------------------------------------------

void include_unit_read(const std::int32_t* unit, std::int32_t* raw_class, std::int32_t* length,
                       char* line, const std::int32_t* size) {
    *raw_class = SOURCE_READ_END;
    *length = 0;
    std::int32_t status = 0;
    // A line is read whole (up to LINE_READ_MAX characters; a longer one goes on at the next
    // read) and cut to the caller's size.
    constexpr std::int32_t LINE_READ_MAX = 4096;
    const std::int32_t line_attribute = 8;
    file_unit_set_attr(unit, &line_attribute, &LINE_READ_MAX, &status);
    // The line's room is kept from one read to the next: a statement file is read a line at a
    // time, and a fresh room for every line cost more than the line's reading.
    static thread_local std::vector<char> whole(LINE_READ_MAX);
    std::int32_t count = 0;
    file_unit_read_text(unit, &count, whole.data(), &status);
    if (status < 0) return;
    if (count > 0 && whole[static_cast<std::size_t>(count) - 1] == '\r') --count;
    const std::int32_t room = *size > 0 ? *size : 0;
    *length = count < 0 ? 0 : (count > room ? room : count);
    std::memcpy(line, whole.data(), static_cast<std::size_t>(*length));
    *raw_class = SOURCE_READ_LINE;
}

void statement_source_read(const std::int32_t position[2], std::int32_t* raw_class,
                           std::int32_t* length, char* line, const std::int32_t* size,
                           double* statement_number) {
    *raw_class = SOURCE_READ_END;
    *length = 0;
    const entity_tag item = motion_item_current_get();
    const attribute_key key = MOTION_PROGRAM_KEY;
    const std::int32_t row = position[0];
    if (item == 0 || row < 1 || row > attr_value_count(&item, &key)) return;
    const std::int32_t room = *size > 0 ? *size : 0;
    attr_get_text(&item, &key, &row, &room, line, length);
    *statement_number = row;
    *raw_class = SOURCE_READ_LINE;
}

void number_text_convert(const char* text, const std::int32_t* length, double* value,
                         std::int32_t* status) {
    *value = 0.0;
    *status = 1;
    std::string_view digits(text, static_cast<std::size_t>(*length > 0 ? *length : 0));
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int32_t points = 0;
    std::int32_t figures = 0;
    for (const char c : digits) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++figures;
        else
            return;
    }
    if (figures == 0 || points > 1) return;
    double parsed = 0.0;
    const std::string plain(digits);
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != plain.data() + plain.size()) return;
    *value = negative ? -parsed : parsed;
    *status = 0;
}
