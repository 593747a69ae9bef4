// The text services of relation statements: the kept error text, names and their quotes, joins
// and splits, the renaming of a name inside a statement by the positions the parser reports, the
// comparison of item values, unique names for placeholders, and the texts of facility 1050000.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/nodes/expressions.h"
#include "objdb/containers.h"
#include "runtime/msgcode.h"
#include "services/shared/name_patterns.h"

namespace {

struct KeptErrorText {
    std::string text;
    std::uint32_t owner = 0;
};
// The record is built on first use and is the one copy that error_text_keep and error_text_get
// share.
KeptErrorText& kept_error_text() {
    static KeptErrorText kept;
    return kept;
}

// Appended to a name to see whether it reads as the container part of a qualified name.
constexpr char quote_probe_suffix[] = "::x";

// The length test keeps a lone quote from counting as both the opening and the closing one.
bool quoted_at_both_ends(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 2 && name[0] == '"' && name[length - 1] == '"';
}

// The first token of the text as the name reader gives it; false on a lexer error.
bool first_token(const char* text, relation_token* token_out) {
    // The whole text is searched, so a colon anywhere in it switches the mode on, even one far
    // behind the first token.
    const std::uint8_t label_mode = std::strchr(text, ':') != nullptr ? 1 : 0;
    std::int32_t error = 0;
    *token_out = relation_token_read(text, 0, label_mode, &error);
    return error == 0;
}

const message_table relation_text_messages[] = {
    {RELATION_SYNTAX_ERROR, "the relation cannot be read"},
    {RELATION_NO_SUCH_ITEM, "the name names no item"},
    {RELATION_DIVISION, "division or remainder by zero, or a quotient out of range, in a relation"},
    {RELATION_STATEMENT_TOO_LONG, "the relation is longer than 256 characters"},
    {RELATION_BUILTIN_DOMAIN, "a built-in function was called outside its domain"},
    {RELATION_BUILTIN_RANGE, "a built-in function's result is out of range"},
    {RELATION_TAG_MILLIMETRE, "a millimetre unit tag in a model measured in inches"},
    {RELATION_TAG_INCH, "an inch unit tag in a model measured in millimetres"},
    {CONTAINER_UNKNOWN, "no loaded model has that name"},
    {RELATION_CIRCULAR_USE, "the items use each other in a circle"},
    {ITEM_NAME_TAKEN, "an item of that name is already defined"},
    {0, nullptr}};

// The state carried through one parse. The result holds the new form of everything before
// copied_to, which points into the text being parsed; the text and the new name are borrowed and
// must outlive the parse.
struct Substitution {
    const char* text;
    std::string old_name;
    bool old_qualified;
    const char* new_name;
    std::string result;
    const char* copied_to;
};

// Called by the parser for a name reference. The references must arrive in reading order, since
// the piece copied below runs from the end of the last match to the start of this one.
void substitution_name(const relation_name* name, double*, void* user) {
    auto* job = static_cast<Substitution*>(user);
    const char* match = nullptr;
    std::size_t length = 0;
    // A simple old name is compared with the last component alone, so renaming p to q turns X::p
    // into X::q and leaves the container part as written.
    if (!job->old_qualified) {
        if (job->old_name == name->last) {
            match = name->last_start;
            length = job->old_name.size();
        }
    } else if (std::string_view(name->token_start, static_cast<std::size_t>(name->token_length)) ==
               job->old_name) {
        // A qualified old name is compared with the token as it is written, quotes included, so
        // X::p does not match "X"::p.
        match = name->token_start;
        length = job->old_name.size();
    }
    // Without a match copied_to stays where it is, and the skipped reference is copied along with
    // the next piece.
    if (match == nullptr) return;
    // In "a = p + p1" with p renamed to q, this appends "a = " and then "q", and moves copied_to
    // just behind the p; the rest, " + p1", is left for substitution_end.
    job->result.append(job->copied_to, static_cast<std::size_t>(match - job->copied_to));
    job->result.append(job->new_name);
    job->copied_to = match + length;
}

// Copies what follows the last match, a trailing comment included; without any match that is the
// whole text.
void substitution_end(std::uint8_t, const relation_name*, std::int32_t, double, void* user) {
    auto* job = static_cast<Substitution*>(user);
    job->result.append(job->copied_to);
}

}  // namespace

// The text is copied, so the caller's buffer may go away afterwards; a null text is kept as an
// empty one.
void error_text_keep(const char* text, std::uint32_t owner) {
    kept_error_text().text = text != nullptr ? text : "";
    kept_error_text().owner = owner;
}

// The text handed out belongs to the kept record, so a caller that needs it beyond the next
// error_text_keep must copy it.
void error_text_get(const char** text_out, std::uint32_t* owner_out) {
    *text_out = kept_error_text().text.c_str();
    *owner_out = kept_error_text().owner;
}

void relation_messages_register() {
    // The initialiser of a local static runs on the first call alone, which is what makes repeated
    // calls harmless.
    static const bool registered = [] {
        message_range_register(RELATION_FACILITY, 5000, message_table_lookup,
                               relation_text_messages);
        return true;
    }();
    (void)registered;
}

// The first token decides by itself; whatever follows a qualified name in the text does not change
// the answer.
std::uint8_t text_is_qualified_name(const char* text) {
    relation_token token;
    return first_token(text, &token) && token.code == TOKEN_NAME && token.qualified != 0 ? 1 : 0;
}

std::uint8_t text_is_simple_name(const char* text) {
    relation_token token;
    if (!first_token(text, &token) || token.code != TOKEN_NAME || token.qualified != 0) return 0;
    std::int32_t error = 0;
    const auto after = static_cast<std::int32_t>(token.start + token.length - text);
    // The name must start at the first byte and be followed by the end of the text, so a leading
    // blank or a further token, as in "a + 1", gives 0.
    return token.start == text && relation_token_next(text, after, 0, &error).code == TOKEN_END &&
                   error == 0
               ? 1
               : 0;
}

// An empty text and one that holds just a comment both count as blank; the error word is not
// consulted.
std::uint8_t text_is_blank_statement(const char* text) {
    std::int32_t error = 0;
    const relation_token token = relation_token_next(text, 0, 0, &error);
    return token.code == TOKEN_END || token.code == TOKEN_COMMENT ? 1 : 0;
}

std::uint8_t name_needs_quotes(const char* name) {
    // The probe is a named local because the token's pointers lead into it and are compared below.
    const std::string probe = std::string(name) + quote_probe_suffix;
    std::int32_t error = 0;
    const relation_token token = relation_token_read(probe.c_str(), 0, 1, &error);
    // For "length" the probe is "length::x" and its first component has 6 characters, the length
    // of the name, so no quotes are needed. For "my part" the blank stops the component from
    // covering the name, and the answer is 1.
    const bool whole = error == 0 && token.code == TOKEN_NAME && token.qualified != 0 &&
                       token.first_start == probe.c_str() &&
                       token.first_length == static_cast<std::int32_t>(std::strlen(name));
    return whole ? 0 : 1;
}

std::string name_quote_if_needed(const char* name) {
    // A name that begins with a quote is returned as it is, whether or not it has a closing one.
    if (name[0] == '"' || name_needs_quotes(name) == 0) return name;
    return std::string("\"") + name + "\"";
}

std::string name_strip_quotes(const char* name) {
    if (!quoted_at_both_ends(name)) return name;
    return std::string(name + 1, std::strlen(name) - 2);
}

// The order is that of the bytes, so upper and lower case differ, and "abc" with quotes equals abc
// without them.
std::int32_t name_compare(const char* first, const char* second) {
    return name_strip_quotes(first).compare(name_strip_quotes(second));
}

// Strips quotes just as name_compare does, so names that compare equal also hash equal; change the
// two together.
std::uint32_t name_hash(const char* name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the bytes without the quotes
    for (const char c : name_strip_quotes(name)) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed; the
        // product below wraps modulo 2^32, as the hash requires.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

void qualified_name_split(const char* text, std::string* first_out, std::string* second_out) {
    relation_token token;
    if (!first_token(text, &token) || token.code != TOKEN_NAME || token.qualified == 0)
        report_error(__FILE__, __LINE__, "\"%s\" is no qualified name", text);
    // The components are copied as written: "my part"::len gives "my part" with its quotes, and
    // len.
    first_out->assign(token.first_start, static_cast<std::size_t>(token.first_length));
    second_out->assign(token.last_start, static_cast<std::size_t>(token.last_length));
}

std::string qualified_name_toggle_quotes(const relation_name* name) {
    if (name->qualified == 0)
        report_error(__FILE__, __LINE__, "\"%s\" is no qualified name", name->last);
    // Only the container part changes, so applying the toggle twice gives back the first form.
    const std::string container = quoted_at_both_ends(name->first)
                                      ? name_strip_quotes(name->first)
                                      : std::string("\"") + name->first + "\"";
    return container + "::" + name->last;
}

std::string qualified_name_requote(const char* text) {
    std::string first, second;
    qualified_name_split(text, &first, &second);
    // The record borrows the two local strings, which live until the toggled text has been built
    // as a string of its own.
    const relation_name name{1, first.c_str(), second.c_str()};
    return qualified_name_toggle_quotes(&name);
}

void statement_split(const char* text, std::string* name_out, std::string* expression_out) {
    // Cleared first, so a name left over from an earlier call cannot pass for the assigned one.
    name_out->clear();
    const std::uint8_t label_mode = std::strchr(text, ':') != nullptr ? 1 : 0;
    std::int32_t error = 0;
    // The expression starts as the whole text and moves past the '=' only when both a name and an
    // assignment token were read.
    const char* expression = text;
    const relation_token name = relation_token_read(text, 0, label_mode, &error);
    if (error == 0 && name.code == TOKEN_NAME) {
        // The second read resumes right behind the name, at an offset counted from the start of
        // the text.
        const auto after = static_cast<std::int32_t>(name.start + name.length - text);
        const relation_token assign = relation_token_read(text, after, label_mode, &error);
        if (error == 0 && assign.code == TOKEN_ASSIGN) {
            name_out->assign(name.start, static_cast<std::size_t>(name.length));
            expression = assign.start + assign.length;
            while (std::isspace(static_cast<unsigned char>(*expression)) != 0) ++expression;
        }
    }
    // Trailing blanks go in either case, so "a = b + 1  \t" gives "b + 1"; leading ones are
    // skipped only after an assignment.
    std::size_t length = std::strlen(expression);
    while (length > 0 && std::isspace(static_cast<unsigned char>(expression[length - 1])) != 0)
        --length;
    expression_out->assign(expression, length);
}

std::string text_join2(const char* first, const char* second) {
    return std::string(first) + " " + second;
}

std::string relation_text_join(const char* name, const char* text) {
    return name_quote_if_needed(name) + "= " + text;
}

std::string text_decorate(const char* text) {
    return std::string("<") + text + ">";
}

std::int32_t name_embedded_number(const char* name) {
    // Compiled once: every item added to a container asks for its name's number.
    static name_pattern* const pattern = pattern_compile("^[A-Za-z_']+([0-9]{1,9})$", 0);
    // Stays -1 unless the name is letters, '_' or apostrophes followed by 1 to 9 digits. "d12"
    // gives 12, while "x1y" and "12" do not match. Nine digits reach 999999999 at most, which fits
    // both the 32-bit result and the buffer.
    std::int32_t number = -1;
    if (pattern_match(pattern, name) != 0) {
        char digits[16];
        pattern_substitute(pattern, "\\1", digits, sizeof digits);
        number = static_cast<std::int32_t>(std::strtol(digits, nullptr, 10));
    }
    return number;
}

std::uint8_t double_nearly_equal(double first, double second) {
    // The exact comparison comes first because it also accepts 0.0 against -0.0, which the sign
    // test below would refuse.
    if (first == second || std::isunordered(first, second)) return 1;
    if (first == 0.0 || second == 0.0 || std::signbit(first) != std::signbit(second)) return 0;
    int first_exponent = 0, second_exponent = 0;
    double first_mantissa = std::fabs(std::frexp(first, &first_exponent));
    double second_mantissa = std::fabs(std::frexp(second, &second_exponent));
    // frexp gives mantissas from 0.5 up to but not including 1, so values whose exponents differ
    // by more than one cannot be neighbours.
    if (std::abs(first_exponent - second_exponent) > 1) return 0;
    // Neighbouring doubles with mantissas in that range lie 2^-53 apart, so this is one unit in
    // the last place.
    double tolerance = std::ldexp(1.0, -53);
    // Neighbours can straddle a power of two: 1.0 is 0.5 * 2^1, and the double just below it has a
    // mantissa near 1 and exponent 0. Doubling the mantissa with the larger exponent puts both on
    // one scale, 1.0 against 1 - 2^-53, and the unit grows to 2^-52 to suit the doubled value.
    if (first_exponent != second_exponent) {
        (first_exponent > second_exponent ? first_mantissa : second_mantissa) *= 2.0;
        tolerance = std::ldexp(1.0, -52);
    }
    // The comparison is strict: with equal exponents a gap of three units passes and one of four
    // does not.
    return tolerance * NEARLY_EQUAL_ULPS > std::fabs(first_mantissa - second_mantissa) ? 1 : 0;
}

std::string relation_text_substitute(const char* text, std::uint32_t owner, const char* old_name,
                                     const char* new_name) {
    // Whether the old name is qualified is settled once here, and copied_to starts at the
    // beginning of the text.
    Substitution job{text, old_name, text_is_qualified_name(old_name) != 0, new_name, {}, text};
    relation_parse(text, owner, 0, substitution_name, substitution_end, &job);
    // Exactly 256 characters still pass. The failing text is kept before the report, which is the
    // order that whoever catches the error relies on to show it.
    if (job.result.size() > static_cast<std::size_t>(RELATION_STATEMENT_LIMIT)) {
        error_text_keep(job.result.c_str(), owner);
        report_error_code(__FILE__, __LINE__, RELATION_STATEMENT_TOO_LONG,
                          "the renamed relation \"%s\" is longer than %d characters",
                          job.result.c_str(), RELATION_STATEMENT_LIMIT);
    }
    return job.result;
}

std::string unique_name_make(const char* name, std::uint32_t container, name_taken_fn taken) {
    // Characters that no name holds become '_' one at a time; a name must begin with a letter.
    static name_pattern* const foreign = pattern_compile("^(.*)[^A-Za-z0-9_'](.*)$", 0);
    static name_pattern* const leading_digit = pattern_compile("^([0-9].*)$", 0);
    // One '#' is dropped; a second one would be a foreign character and become '_'.
    std::string fitted = name[0] == '#' ? name + 1 : name;
    char buffer[512];
    // Each round turns one foreign character into '_', which is not foreign itself, so the loop
    // ends: "a b-c" takes two rounds to become "a_b_c". The size bound keeps the text well within
    // the buffer.
    while (fitted.size() < sizeof buffer / 2 && pattern_match(foreign, fitted.c_str()) != 0) {
        pattern_substitute(foreign, "\\1_\\2", buffer, sizeof buffer);
        fitted = buffer;
    }
    // "#1" has become "1" by now and turns into "p1" here.
    if (pattern_match(leading_digit, fitted.c_str()) != 0) {
        pattern_substitute(leading_digit, "p\\1", buffer, sizeof buffer);
        fitted = buffer;
    }
    // A name of just "#" has nothing left and becomes "p".
    if (fitted.empty()) fitted.push_back('p');
    std::string candidate = fitted;
    // The number is appended to the fitted name and not to the last candidate, so with p1 and p1_1
    // taken the result is p1_2. A null check skips the search, and a check that keeps answering
    // true would keep the loop going.
    for (std::int32_t counter = 1; taken != nullptr && taken(candidate.c_str(), container);
         ++counter)
        candidate = fitted + "_" + std::to_string(counter);
    return candidate;
}
