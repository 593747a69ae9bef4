// Reading what the program prints: a row of its statistics (a label, a run of spaces, a value)
// and the number of a line of its menu. Plain scans of the text; the end-to-end tests need no
// pattern engine for these two shapes.
#pragma once

#include <string>
#include <string_view>

// True when `text` holds `label`, one or more spaces, then `value` at the end of a line.
inline bool printed_row(std::string_view text, std::string_view label, std::string_view value) {
    for (std::size_t at = text.find(label); at != std::string_view::npos;
         at = text.find(label, at + 1)) {
        std::size_t next = at + label.size();
        const std::size_t spaces_from = next;
        while (next < text.size() && text[next] == ' ') ++next;
        if (next > spaces_from && text.substr(next).starts_with(value) &&
            text.substr(next + value.size()).starts_with('\n'))
            return true;
    }
    return false;
}

// The number of the menu line that shows `label`: a line that begins with spaces, the number,
// two spaces and the label. Empty when the menu has no such line.
inline std::string menu_line_number(std::string_view menu, std::string_view label) {
    for (std::size_t at = menu.find('\n'); at != std::string_view::npos;
         at = menu.find('\n', at + 1)) {
        std::size_t next = at + 1;
        while (next < menu.size() && menu[next] == ' ') ++next;
        const std::size_t digits_from = next;
        while (next < menu.size() && menu[next] >= '0' && menu[next] <= '9') ++next;
        if (next > digits_from && menu.substr(next).starts_with("  ") &&
            menu.substr(next + 2).starts_with(label))
            return std::string(menu.substr(digits_from, next - digits_from));
    }
    return "";
}
