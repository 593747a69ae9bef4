// The text helpers of the motion interpreter.
#include "motion/interp/texts.h"

#include <cstring>

#include "services/shared/text_compare.h"

namespace {

// The case-folding flag of the shared comparison.
constexpr std::int32_t TEXT_COMPARE_FOLDED = 1;

bool text_is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a run of digits compared with another's: by length once the leading zeros are
// gone, then digit by digit, so that runs of any length compare without overflow.
std::int32_t text_digits_compare(const std::string& a, const std::string& b) {
    // An empty run and a run of zeros both find no other digit and become the empty string, so ""
    // and "000" compare equal.
    const std::size_t za = a.find_first_not_of('0'), zb = b.find_first_not_of('0');
    const std::string va = za == std::string::npos ? std::string() : a.substr(za);
    const std::string vb = zb == std::string::npos ? std::string() : b.substr(zb);
    // With the zeros gone the longer run is the larger value: "007" against "12" becomes "7"
    // against "12" and gives -1.
    if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
    const int c = va.compare(vb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

void doubles_copy_range(const double* source, const std::int32_t* first, const std::int32_t* count,
                        double* destination, const std::int32_t* from, const std::int32_t* to) {
    // The source bound is inclusive and the destination bound exclusive: first 2, count 5, from 1,
    // to 4 copies elements 2 to 4 into 1 to 3. Copying ascends, so within one array a destination
    // ahead of an overlapping source would reread overwritten elements.
    for (std::int32_t s = *first, d = *from; s <= *count && d < *to; ++s, ++d)
        destination[d - 1] = source[s - 1];
}

void text_upper(char* text) {
    for (char* c = text; *c != '\0'; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - ('a' - 'A'));
}

void text_trim_right(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    // A text of blanks alone ends up empty; tabs and other white space stay.
    text[length] = '\0';
}

void text_pad(char* text, const std::int32_t* width) {
    std::size_t length = std::strlen(text);
    // The length is widened to a signed type so that a negative width adds nothing instead of
    // comparing as a huge unsigned number.
    while (static_cast<std::int64_t>(length) < *width) {
        text[length++] = ' ';
        text[length] = '\0';
    }
}

std::int32_t text_compare_service(const char* text, const char* pattern) {
    const auto text_length = static_cast<std::int32_t>(std::strlen(text));
    const auto pattern_length = static_cast<std::int32_t>(std::strlen(pattern));
    return text_pattern_compare(text, &text_length, pattern, &pattern_length, &TEXT_COMPARE_FOLDED);
}

void counted_string_set(counted_string* counted, const char* text) {
    counted_set(*counted, text);
}

void text_split_trailing_number(const char* text, std::string* head, std::string* digits) {
    std::size_t end = std::strlen(text);
    std::size_t start = end;
    while (start > 0 && text_is_digit(text[start - 1])) --start;
    // "N10" splits into "N" and "10"; a text of digits alone leaves the head empty.
    head->assign(text, start);
    digits->assign(text + start, end - start);
}

std::int32_t text_compare_numbered(const char* a, const char* b) {
    // Equal texts leave here, so the closing strcmp never meets a tie.
    if (std::strcmp(a, b) == 0) return 0;
    std::string head_a, digits_a, head_b, digits_b;
    text_split_trailing_number(a, &head_a, &digits_a);
    text_split_trailing_number(b, &head_b, &digits_b);
    const std::size_t common = std::min(head_a.size(), head_b.size());
    for (std::size_t k = 0; k < common; ++k)
        if (head_a[k] != head_b[k])
            return static_cast<unsigned char>(head_a[k]) - static_cast<unsigned char>(head_b[k]);
    // A head that begins the other sorts first: "N5" comes before "NA1".
    if (head_a.size() != head_b.size()) return head_a.size() < head_b.size() ? -1 : 1;
    // A missing number counts as zero, so "N" and "N0" tie here and fall through to the text
    // order.
    const std::int32_t by_number = text_digits_compare(digits_a, digits_b);
    if (by_number != 0) return by_number;
    // Equal values written differently ("N09", "N9"): the texts' own order keeps them apart.
    return std::strcmp(a, b) < 0 ? -1 : 1;
}
