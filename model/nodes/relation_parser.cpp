// The relation language's lexer and its recursive-descent parser, in one pass: a statement is
// evaluated (every value a double) while it is read, and each name it uses is reported to the
// caller. Numbers are read with std::from_chars in the C locale whatever the process locale; a
// division or remainder is checked before it is computed, so nothing relies on a floating-point
// trap. Errors are reported with report_abort_code and unwind to the caller's guard; before each
// report the statement is kept for the catcher and the parse nodes built so far are freed. In
// build mode each construct read becomes a parse node: a stack of the nodes of the constructs not
// yet taken by their parent is kept while the statement is read.
#include <cctype>
#include <cstdarg>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/nodes/expressions.h"
#include "objdb/objdb.h"
#include "runtime/heap.h"
#include "services/features/features.h"

namespace {

// Characters that end a label (the container part before "::").
constexpr const char* label_terminators = " \t\n\r:=+-*/^%()<>!&|,\"[]";
// A divisor below 1 whose product with the guard does not exceed the dividend overflows.
constexpr double DIVISION_OVERFLOW_GUARD = 1.0e300;

// The cast keeps a byte above 127 from reaching std::isspace as a negative int, which is
// undefined. The terminating zero is not blank, so the loops that skip blanks stop at the end of
// the text.
bool blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
// These characters may continue a name; relation_token_next asks for a letter at its start.
bool name_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '\'';
}

const char* lexer_error_text(std::int32_t error) {
    switch (error) {
        case LEXER_UNTERMINATED:
            return "a string is not terminated";
        case LEXER_NUMBER_OVERFLOW:
            return "a number is too large";
        case LEXER_BAD_UNIT_TAG:
            return "a unit tag is neither [mm<digit>] nor [in<digit>]";
        case LEXER_BLANK_QUALIFIER:
            return "a blank stands before \"::\" in a qualified name";
        case LEXER_LITERAL_AS_NAME:
            return "a string stands where a name is expected";
        default:
            break;
    }
    report_error(__FILE__, __LINE__, "the relation lexer gave the error %d", error);
}

// The text and start pointers lead into the caller's statement and nothing is copied, so a token
// is usable only while that text lives.
relation_token token_at(const char* text, const char* start, std::int32_t length,
                        std::int32_t code) {
    relation_token token;
    token.text = text;
    token.start = start;
    token.length = length;
    token.code = code;
    return token;
}

// The state of one relation_parse call. The token is a lookahead of one: it has been read but not
// yet taken, and position is the offset just behind it.
struct ParserState {
    const char* text = nullptr;
    std::uint32_t owner = 0;
    std::int32_t position = 0;
    // With this off, powers, divisions and built-ins are read but not computed, so their operands
    // cannot cause a report; the syntax is still checked.
    bool evaluate = false;
    bool reporting = true;  // names are reported (false inside a branch not taken)
    std::uint8_t label_mode = 0;
    relation_token token;
    relation_name_fn on_name = nullptr;
    void* user = nullptr;
    std::string first;  // the name buffer: the parts of the current name
    std::string last;
    bool build = false;
    // This list, linked through next, owns the nodes; pending only points into it.
    relation_parse_node* nodes = nullptr;       // every node built, newest first
    std::vector<relation_parse_node*> pending;  // nodes not yet taken by a parent
};

// A token's text is not zero-terminated and the tree may outlive the statement, so a node keeps
// its own copy, which parse_nodes_free releases.
char* parse_text_copy(const char* start, std::int32_t length) {
    auto* copy = static_cast<char*>(mem_alloc_pool1(length + 1));
    std::memcpy(copy, start, static_cast<std::size_t>(length));
    copy[length] = '\0';
    return copy;
}

// Follows the next links and not the children, so a node is freed once wherever it stands in the
// tree. A null list is accepted.
void parse_nodes_free(relation_parse_node* node) {
    while (node != nullptr) {
        relation_parse_node* next = node->next;
        for (char* text : node->texts) mem_free(text);
        mem_free(node);
        node = next;
    }
}

// Makes a node of the construct whose children are the last `children` pending nodes and pushes
// it in their place. Nothing outside build mode.
void parser_node_make(ParserState& state, std::int32_t code, std::int32_t children,
                      const char* text = nullptr, std::int32_t text_length = 0, double value = 0.0,
                      std::int32_t kind = RELATION_NODE_ORDINARY) {
    if (!state.build) return;
    // The node is constructed in heap memory and given back by mem_free without a destructor call,
    // so a member that needs its destructor would leak what it holds.
    auto* node = new (mem_alloc_pool1(sizeof(relation_parse_node))) relation_parse_node;
    node->code = code;
    node->value = value;
    node->kind = kind;
    if (text != nullptr) node->texts[0] = parse_text_copy(text, text_length);
    // At least as many nodes as children must be pending, or this unsigned subtraction wraps. For
    // 1+2 the stack holds the two numbers when "+" is made: first is 0, both are taken and only
    // the "+" node remains.
    const std::size_t first = state.pending.size() - static_cast<std::size_t>(children);
    for (std::int32_t at = 0; at < children; ++at) {
        node->children[at] = state.pending[first + static_cast<std::size_t>(at)];
        node->children[at]->parent = node;
    }
    state.pending.resize(first);
    state.pending.push_back(node);
    // The node made last heads the list. relation_parse relies on this when it hands the head over
    // as the root of the tree.
    node->next = state.nodes;
    state.nodes = node;
}

// Every report of the parser: the statement and its owner are kept, the nodes built are freed.
[[noreturn]] MDDXF_PRINTF(4, 5) void parse_abort(ParserState& state, std::int32_t line,
                                                 message_code code, const char* format, ...) {
    error_text_keep(state.text, state.owner);
    parse_nodes_free(state.nodes);
    // The release guard in relation_parse runs during the unwinding and would free the list a
    // second time if it were still set here.
    state.nodes = nullptr;
    state.pending.clear();
    // The callers' arguments point into the statement or at literals, not into the nodes just
    // freed, so they can still be formatted.
    va_list values;
    va_start(values, format);
    abort_core(__FILE__, line, code, format, values);
}

[[noreturn]] void syntax_error(ParserState& state) {
    // The end token has length 0 and nothing to quote, hence its own message.
    if (state.token.code == TOKEN_END)
        parse_abort(state, __LINE__, RELATION_SYNTAX_ERROR,
                    "syntax error: the statement \"%s\" ends too early", state.text);
    parse_abort(state, __LINE__, RELATION_SYNTAX_ERROR, "syntax error at \"%.*s\" in \"%s\"",
                static_cast<int>(state.token.length), state.token.start, state.text);
}

}  // namespace

// The name reader: a text token becomes a name, qualified when "::" and a second text follow
// directly.
relation_token relation_token_read(const char* text, std::int32_t position, std::uint8_t label_mode,
                                   std::int32_t* error) {
    // Each call of relation_token_next first sets the error to 0, so the error has to be tested
    // before the next call would wipe it.
    relation_token token = relation_token_next(text, position, label_mode, error);
    if (*error != 0 || token.code != TOKEN_TEXT) return token;
    token.code = TOKEN_NAME;
    // Until a qualifier is found, the whole text counts as the last part of the name.
    token.last_start = token.start;
    token.last_length = token.length;
    const auto after = static_cast<std::int32_t>(token.start + token.length - text);
    // This only peeks past blanks; "after" stays directly behind the text so that a gap shows. In
    // "A :: B" after is 1 but the qualifier starts at 2, which gives the blank-qualifier error.
    std::int32_t look = after;
    while (blank(text[look])) ++look;
    if (label_mode != 0 && text[look] == ':') {
        const relation_token qualifier = relation_token_next(text, after, label_mode, error);
        if (*error != 0) return token;
        if (qualifier.code == TOKEN_QUALIFIER) {
            if (qualifier.start != token.start + token.length) {
                *error = LEXER_BLANK_QUALIFIER;
                return token;
            }
            const auto second_at = static_cast<std::int32_t>(qualifier.start + 2 - text);
            // The second part is read as an ordinary name with label mode off, so "A::b::c" yields
            // A::b and leaves a "::" that the parser refuses. In "A:: b" the parts do not touch,
            // so they are not joined.
            const relation_token second = relation_token_next(text, second_at, 0, error);
            if (*error == 0 && second.code == TOKEN_TEXT && second.start == text + second_at) {
                token.qualified = 1;
                token.first_start = token.start;
                token.first_length = token.length;
                token.first_quoted = token.start[0] == '"' ? 1 : 0;
                token.last_start = second.start;
                token.last_length = second.length;
                // The length now spans the whole name, 4 for "A::b", because advance moves on by
                // it. The length of the first part has to be saved before this.
                token.length =
                    static_cast<std::int32_t>(second.start + second.length - token.start);
            }
        }
    }
    // Only the last part is tested, so a quoted container part as in "my part"::b passes, while a
    // string standing alone is refused.
    if (token.last_start[0] == '"') *error = LEXER_LITERAL_AS_NAME;
    return token;
}

namespace {

// Replaces the lookahead, so a caller that still needs the old token copies it first. At the end
// of the text the position no longer moves and further calls give TOKEN_END again.
void advance(ParserState& state) {
    std::int32_t error = 0;
    state.token = relation_token_read(state.text, state.position, state.label_mode, &error);
    if (error != 0)
        parse_abort(state, __LINE__, RELATION_SYNTAX_ERROR, "%s: \"%.*s\"", lexer_error_text(error),
                    static_cast<int>(state.token.length), state.token.start);
    state.position = static_cast<std::int32_t>(state.token.start + state.token.length - state.text);
}

void expect(ParserState& state, std::int32_t code) {
    if (state.token.code != code) syntax_error(state);
    advance(state);
}

// Both zeros are false; NaN is true.
bool is_true(double value) {
    return value != 0.0 || std::isnan(value);  // the sign bit aside, not all bits zero
}

// The returned pointers lead into the two buffers of the state and hold until the next call, so a
// receiver that keeps a name must copy it. An unqualified name gets an empty first part; a quoted
// first part keeps its quotes.
relation_name name_of(ParserState& state, const relation_token& token) {
    state.first.assign(token.qualified != 0 ? token.first_start : "",
                       static_cast<std::size_t>(token.qualified != 0 ? token.first_length : 0));
    state.last.assign(token.last_start, static_cast<std::size_t>(token.last_length));
    return {token.qualified, state.first.c_str(), state.last.c_str(),
            token.start,     token.length,        token.last_start};
}

double parse_conditional(ParserState& state);

// Like the other parse functions, it returns with the lookahead at the first token it did not take
// and, in build mode, with exactly one more pending node. The callers' child counts depend on
// that.
double parse_primary(ParserState& state) {
    const relation_token token = state.token;
    switch (token.code) {
        case '(': {
            advance(state);
            const double value = parse_conditional(state);
            expect(state, ')');
            parser_node_make(state, '(', 1);
            return value;
        }
        case TOKEN_NUMBER: {
            advance(state);
            if (state.token.code == TOKEN_UNIT_TAG) {
                // The tag is checked against the model even in a scan or in a branch not taken. It
                // does not scale the number: 1[in1] in an inch model is 1.
                const std::int32_t unit_kind = container_model_unit_kind(state.owner);
                if (state.token.tag_millimetre == 0 && unit_kind == MODEL_UNIT_MILLIMETRE)
                    parse_abort(state, __LINE__, RELATION_TAG_INCH,
                                "an inch tag in the millimetre model of \"%s\"", state.text);
                if (state.token.tag_millimetre != 0 && unit_kind == MODEL_UNIT_INCH)
                    parse_abort(state, __LINE__, RELATION_TAG_MILLIMETRE,
                                "a millimetre tag in the inch model of \"%s\"", state.text);
                advance(state);
            }
            // The node's text is the number as written, without its unit tag.
            parser_node_make(state, TOKEN_NUMBER, 0, token.start, token.length, token.value);
            return token.value;
        }
        case TOKEN_NAME: {
            double value = 0.0;  // a scan reads every name as 0
            if (state.reporting && state.on_name != nullptr) {
                const relation_name name = name_of(state, token);
                state.on_name(&name, &value, state.user);
            }
            advance(state);
            parser_node_make(state, TOKEN_NAME, 0, token.start, token.length);
            return value;
        }
        case TOKEN_BUILTIN: {
            advance(state);
            expect(state, '(');
            // There is room for two arguments, so a built-in's argument_count must not exceed 2.
            // For pi() the loop does not run and both zeros are passed on.
            double arguments[2] = {0.0, 0.0};
            for (std::int32_t at = 0; at < token.builtin.argument_count; ++at) {
                if (at > 0) expect(state, ',');
                arguments[at] = parse_conditional(state);
            }
            expect(state, ')');
            parser_node_make(state, TOKEN_BUILTIN, token.builtin.argument_count, token.start,
                             token.length, 0.0, token.builtin.code);
            // The arguments have been read and the node made by now, so a built-in in a branch not
            // taken is still checked for syntax and appears in the tree.
            if (!state.evaluate) return 0.0;
            std::int32_t status = 0;
            const double value =
                builtin_record_evaluate(&token.builtin, arguments[0], arguments[1],
                                        container_model_unit_kind(state.owner), &status);
            // A nonzero status is itself the message code reported, such as
            // RELATION_BUILTIN_DOMAIN for sqrt(-1).
            if (status != 0)
                parse_abort(state, __LINE__, status, "built-in %.*s in \"%s\"",
                            static_cast<int>(token.length), token.start, state.text);
            return value;
        }
        default:
            syntax_error(state);
    }
}

// The recursion on the right makes the operator right-associative: 2^3^2 reads 3^2 = 9 first and
// gives 2^9 = 512. The exponent is not a unary expression, so 2^-1 is a syntax error and 2^(-1) is
// not.
double parse_power(ParserState& state) {
    const double base = parse_primary(state);
    if (state.token.code != '^') return base;
    advance(state);
    const double exponent = parse_power(state);
    parser_node_make(state, '^', 2);
    return state.evaluate ? std::pow(base, exponent) : 0.0;
}

// A sign binds weaker than "^": for -2^2 the power 4 is read first, then negated to -4. The
// operand is again a unary expression, so signs and "!" can be stacked.
double parse_unary(ParserState& state) {
    if (state.token.code == '-') {
        advance(state);
        const double value = -parse_unary(state);
        // Negation has a code of its own, so a tree can tell it from the "-" of a subtraction.
        parser_node_make(state, TOKEN_MINUS, 1);
        return value;
    }
    if (state.token.code == TOKEN_NOT) {
        advance(state);
        const double value = is_true(parse_unary(state)) ? 0.0 : 1.0;
        parser_node_make(state, TOKEN_NOT, 1);
        return value;
    }
    return parse_power(state);
}

// "/" and "%" are refused before they are computed: a zero divisor, a quotient that overflows, a
// "%" operand that no 32-bit integer holds.
double divide(ParserState& state, char op, double left, double right) {
    const auto refuse = [&state] {
        parse_abort(state, __LINE__, RELATION_DIVISION, "division or remainder by zero in \"%s\"",
                    state.text);
    };
    if (op == '/') {
        // A NaN dividend over zero is stopped only here, since the comparisons below are false for
        // NaN.
        if (right == 0.0) refuse();  // exact: either sign of zero
        // The product cannot overflow because the divisor is below 1. For 1e300/1e-300 it is about
        // 1, not above 1e300, so the division is refused; for 1/0.5 it is 5e299, above 1, and the
        // division goes on.
        if (std::fabs(right) < 1.0 && std::fabs(right) * DIVISION_OVERFLOW_GUARD <= std::fabs(left))
            refuse();
        const double quotient = left / right;
        // An infinity already in the dividend passes: infinity over 2 stays infinity.
        if (std::isinf(quotient) && std::isfinite(left)) refuse();
        return quotient;
    }
    // This has to come before the casts, because converting a double outside the integer's range
    // is undefined.
    if (!builtin_trunc_accepts(left) || !builtin_trunc_accepts(right)) refuse();
    // The casts drop the fraction, so 7 % 2.9 is 7 % 2 = 1, and the sign follows the dividend: -7
    // % 2 is -1. The remainder is taken in 64 bits because the smallest 32-bit integer % -1 would
    // overflow in 32.
    const auto dividend = static_cast<std::int64_t>(static_cast<std::int32_t>(left));
    const auto divisor = static_cast<std::int64_t>(static_cast<std::int32_t>(right));
    // Tested after the fraction is dropped: 1 % 0.5 has the divisor 0.
    if (divisor == 0) refuse();
    return static_cast<double>(dividend % divisor);
}

double parse_term(ParserState& state) {
    double value = parse_unary(state);
    while (state.token.code == '*' || state.token.code == '/' || state.token.code == '%') {
        const char op = static_cast<char>(state.token.code);
        advance(state);
        const double right = parse_unary(state);
        parser_node_make(state, op, 2);
        // The right operand has been read and its node made, so only the arithmetic is skipped.
        if (!state.evaluate) continue;
        value = op == '*' ? value * right : divide(state, op, value, right);
    }
    return value;
}

// Sums are computed even with evaluation off: they cannot be refused, and the result is not used.
double parse_additive(ParserState& state) {
    double value = parse_term(state);
    while (state.token.code == '+' || state.token.code == '-') {
        const bool add = state.token.code == '+';
        advance(state);
        const double right = parse_term(state);
        parser_node_make(state, add ? '+' : '-', 2);
        value = add ? value + right : value - right;
    }
    return value;
}

// Comparisons chain from the left on their 1 or 0 results: 1<2<3 becomes 1<3 and gives 1, while
// 3>2>1 becomes 1>1 and gives 0.
double parse_relational(ParserState& state) {
    double value = parse_additive(state);
    for (;;) {
        const std::int32_t code = state.token.code;
        if (code != TOKEN_LESS && code != TOKEN_LESS_EQUAL && code != TOKEN_GREATER &&
            code != TOKEN_GREATER_EQUAL)
            return value;
        advance(state);
        const double right = parse_additive(state);
        parser_node_make(state, code, 2);
        const bool holds = code == TOKEN_LESS         ? value < right
                           : code == TOKEN_LESS_EQUAL ? value <= right
                           : code == TOKEN_GREATER    ? value > right
                                                      : value >= right;
        value = holds ? 1.0 : 0.0;
    }
}

// Takes at most one "==" or "!=", unlike the loops of the other levels. In 1==1==1 the second
// operator is left over and relation_parse reports it as a syntax error.
double parse_equality(ParserState& state) {
    const double value = parse_relational(state);
    const std::int32_t code = state.token.code;
    if (code != TOKEN_EQUAL && code != TOKEN_NOT_EQUAL) return value;
    advance(state);
    const double right = parse_relational(state);
    parser_node_make(state, code, 2);
    const bool equal = value == right;  // exact: no tolerance
    return (code == TOKEN_EQUAL) == equal ? 1.0 : 0.0;
}

// There is no short circuit: both sides are evaluated, so 0 && 1/0 is still refused as a division
// by zero. An operand without "&&" passes through unchanged and is not reduced to 1 or 0.
double parse_and(ParserState& state) {
    double value = parse_equality(state);
    while (state.token.code == TOKEN_AND) {
        advance(state);
        const double right = parse_equality(state);
        parser_node_make(state, TOKEN_AND, 2);
        value = is_true(value) && is_true(right) ? 1.0 : 0.0;
    }
    return value;
}

double parse_or(ParserState& state) {
    double value = parse_and(state);
    while (state.token.code == TOKEN_OR) {
        advance(state);
        const double right = parse_and(state);
        parser_node_make(state, TOKEN_OR, 2);
        value = is_true(value) || is_true(right) ? 1.0 : 0.0;
    }
    return value;
}

// While evaluating, the branch not taken is read with evaluation off: nothing in it is computed
// or reported. A scan reports the names of both branches.
double parse_conditional(ParserState& state) {
    // An "if" is accepted only where a whole expression may begin, so inside a sum it needs
    // parentheses.
    if (state.token.code != TOKEN_IF) return parse_or(state);
    advance(state);
    expect(state, '(');
    const double condition = parse_conditional(state);
    expect(state, ')');
    const bool evaluating = state.evaluate, reporting = state.reporting;
    const bool first_taken = is_true(condition);
    // For "if (0) 1/0 else 2" evaluation is off while 1/0 is read, so the division is not
    // attempted, and it is on again for the 2.
    state.evaluate = evaluating && first_taken;
    state.reporting = reporting && (first_taken || !evaluating);
    const double first = parse_conditional(state);
    expect(state, TOKEN_ELSE);
    state.evaluate = evaluating && !first_taken;
    state.reporting = reporting && (!first_taken || !evaluating);
    // The else branch takes all that follows: in "if (x) 1 else 2 + 3" it is 2 + 3.
    const double second = parse_conditional(state);
    // An enclosing expression goes on after this with its own settings. On an error nothing need
    // be restored, as the whole state is dropped.
    state.evaluate = evaluating;
    state.reporting = reporting;
    parser_node_make(state, TOKEN_IF, 3);
    return first_taken ? first : second;
}

}  // namespace

relation_token relation_token_next(const char* text, std::int32_t position, std::uint8_t label_mode,
                                   std::int32_t* error) {
    *error = 0;
    const char* at = text + position;
    while (blank(*at)) ++at;
    const char c = at[0];
    // Looks one character ahead, but not past the terminating zero.
    const char next = c == '\0' ? '\0' : at[1];
    const auto single = [&](std::int32_t code, std::int32_t length) {
        return token_at(text, at, length, code);
    };
    if (c == '\0') return single(TOKEN_END, 0);
    if (c == '!') return next == '=' ? single(TOKEN_NOT_EQUAL, 2) : single(TOKEN_NOT, 1);
    if (c == '"') {
        // A quote after a backslash does not end the string. The token keeps both of its quotes.
        const char* end = at + 1;
        while (*end != '\0' && !(*end == '"' && end[-1] != '\\')) ++end;
        if (*end == '\0') {
            *error = LEXER_UNTERMINATED;
            return single(TOKEN_TEXT, static_cast<std::int32_t>(end - at));
        }
        return single(TOKEN_TEXT, static_cast<std::int32_t>(end + 1 - at));
    }
    if (c == '&' && next == '&') return single(TOKEN_AND, 2);
    if (c == '|' && next == '|') return single(TOKEN_OR, 2);
    if (c == ':' && next == ':') return single(TOKEN_QUALIFIER, 2);
    // A comment takes the whole rest of the text, so only TOKEN_END can follow it.
    if (c == '/' && next == '/')
        return single(TOKEN_COMMENT, static_cast<std::int32_t>(std::strlen(at)));
    if (c == '<') return next == '=' ? single(TOKEN_LESS_EQUAL, 2) : single(TOKEN_LESS, 1);
    if (c == '>') return next == '=' ? single(TOKEN_GREATER_EQUAL, 2) : single(TOKEN_GREATER, 1);
    // "=<" and "=>" are accepted as other spellings of "<=" and ">=".
    if (c == '=') {
        if (next == '<') return single(TOKEN_LESS_EQUAL, 2);
        if (next == '=') return single(TOKEN_EQUAL, 2);
        if (next == '>') return single(TOKEN_GREATER_EQUAL, 2);
        return single(TOKEN_ASSIGN, 1);
    }
    if (c == '[') {
        const char* close = std::strchr(at, ']');
        if (close == nullptr) {
            *error = LEXER_BAD_UNIT_TAG;
            return single(TOKEN_TEXT, static_cast<std::int32_t>(std::strlen(at)));
        }
        relation_token tag = single(TOKEN_UNIT_TAG, static_cast<std::int32_t>(close + 1 - at));
        const bool millimetre = std::strncmp(at + 1, "mm", 2) == 0;
        const bool inch = std::strncmp(at + 1, "in", 2) == 0;
        // In "[mm1]" the bracket closes at offset 4 and the digit stands at offset 3. A bad tag is
        // returned with its full length so that the message can quote it.
        if (close - at != 4 || !(millimetre || inch) ||
            std::isdigit(static_cast<unsigned char>(at[3])) == 0)
            *error = LEXER_BAD_UNIT_TAG;
        tag.tag_millimetre = millimetre ? 1 : 0;
        tag.value = at[3] - '0';
        return tag;
    }
    // Comes before numbers and keywords, so a label may start with a digit or contain characters
    // that a name may not, as in "part.1::d". Without a ":" behind it, the text falls through to
    // the ordinary reading.
    if (label_mode != 0) {
        const char* end = at;
        while (*end != '\0' && std::strchr(label_terminators, *end) == nullptr) ++end;
        const char* look = end;
        while (blank(*look)) ++look;
        if (end != at && *look == ':')
            return single(TOKEN_TEXT, static_cast<std::int32_t>(end - at));
    }
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && std::isdigit(static_cast<unsigned char>(next)) != 0)) {
        relation_token number = single(TOKEN_NUMBER, 0);
        // Reading stops at the first character that cannot belong to the number: "1x" gives 1 and
        // leaves x. When the number is out of range, end still lies behind all of it, so the
        // message quotes it whole.
        const auto [end, failure] = std::from_chars(at, at + std::strlen(at), number.value);
        number.length = static_cast<std::int32_t>(end - at);
        if (failure == std::errc::result_out_of_range) *error = LEXER_NUMBER_OVERFLOW;
        return number;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
        const char* end = at;
        while (name_character(*end)) ++end;
        const auto length = static_cast<std::int32_t>(end - at);
        // The length is compared too, so a longer word that merely starts with the keyword stays a
        // name.
        if (length == 2 && std::strncmp(at, relation_keyword_if, 2) == 0)
            return single(TOKEN_IF, 2);
        if (length == 4 && std::strncmp(at, relation_keyword_else, 4) == 0)
            return single(TOKEN_ELSE, 4);
        relation_token name = single(TOKEN_TEXT, length);
        // The lookup gets the place in the text and not just the word, so it can see what follows;
        // in "mm + in" both words are read as names.
        if (builtin_name_lookup(at, length, &name.builtin)) name.code = TOKEN_BUILTIN;
        return name;
    }
    // Any other character is its own code, including a single "&" or "|"; those that no parse
    // function takes end as syntax errors. The cast keeps codes of high bytes positive.
    return single(static_cast<unsigned char>(c), 1);
}

// Needs the root that relation_parse handed over, the head of the list of all nodes. A child would
// free only itself and the nodes built before it.
void relation_tree_free(relation_parse_node* root) {
    parse_nodes_free(root);
}

// Calls on_name for names while they are read, so some may be reported before a later error is
// found, and on_statement once, after the whole statement is accepted. On failure tree_out stays
// null.
void relation_parse(const char* text, std::uint32_t owner, std::uint8_t evaluate,
                    relation_name_fn on_name, relation_statement_fn on_statement, void* user,
                    std::uint8_t build, relation_parse_node** tree_out) {
    expression_messages_register();
    ParserState state;
    state.build = build != 0;
    if (tree_out != nullptr) *tree_out = nullptr;
    // A callback's own report unwinds through here: what was built goes with it.
    struct NodesRelease {
        ParserState& state;
        // Runs on a normal return as well, when the list is null if the tree was handed over. It
        // is declared after the state and so destroyed before it.
        ~NodesRelease() { parse_nodes_free(state.nodes); }
    } release{state};
    state.text = text;
    state.owner = owner;
    state.evaluate = evaluate != 0;
    // Any ":" in the text turns label mode on, even one inside a comment.
    state.label_mode = std::strchr(text, ':') != nullptr ? 1 : 0;
    state.on_name = on_name;
    state.user = user;
    // The assignment prefix: a name followed by "=".
    advance(state);
    relation_token assigned;
    bool assignment = false;
    if (state.token.code == TOKEN_NAME) {
        std::int32_t error = 0;
        // Peeks without moving the state. An error found here is not reported at once: the
        // statement is then read as a plain expression, and advance meets the same error again.
        const relation_token after =
            relation_token_read(text, state.position, state.label_mode, &error);
        if (error == 0 && after.code == TOKEN_ASSIGN) {
            assignment = true;
            assigned = state.token;
            state.position = static_cast<std::int32_t>(after.start + after.length - text);
            advance(state);
        }
    }
    // The offset of the first token of the expression: 4 in "a = b + 1".
    const auto expression_start = static_cast<std::int32_t>(state.token.start - text);
    const double value = parse_conditional(state);
    if (state.token.code == TOKEN_COMMENT) {
        parser_node_make(state, TOKEN_COMMENT, 1, state.token.start, state.token.length);
        advance(state);
    }
    // Catches whatever the grammar left over, such as the second number in "1 2".
    if (state.token.code != TOKEN_END) syntax_error(state);
    if (assignment) {
        // The expression is the one pending node here, so the stack becomes expression, name. The
        // swap puts the name first, and the assignment takes both.
        parser_node_make(state, TOKEN_NAME, 0, assigned.start, assigned.length);
        // The name goes before the expression among the children.
        if (state.build) std::swap(state.pending[0], state.pending[1]);
        parser_node_make(state, TOKEN_ASSIGN, 2);
    }
    // Called only after on_statement has returned: if that callback unwinds, the nodes still
    // belong to the state and are freed, and the caller's pointer stays null.
    const auto tree_hand_over = [&state, tree_out] {
        if (!state.build || tree_out == nullptr) return;
        *tree_out = state.nodes;
        state.nodes = nullptr;
    };
    if (on_statement == nullptr) {
        tree_hand_over();
        return;
    }
    std::string first, last;
    relation_name name{};
    if (assignment) {
        name = name_of(state, assigned);
        first = name.first;
        last = name.last;
        name.first = first.c_str();
        name.last = last.c_str();
    }
    // Without evaluation the computed value means nothing, so the largest double is passed in its
    // place.
    on_statement(assignment ? 1 : 0, assignment ? &name : nullptr, expression_start,
                 evaluate != 0 ? value : std::numeric_limits<double>::max(), user);
    tree_hand_over();
}
