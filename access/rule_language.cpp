// The rule language: contexts that hold the parser's state, the lexer over a text or a rule file,
// the code that the grammar's actions (rule_grammar.y) build for each rule, and the stack machine
// that evaluates it. Rule objects, the built-ins and the name resolver are rule_objects.cpp.
#include "access/rules.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "access/rule_parser.h"
#include "runtime/report.h"

namespace {

// The language's module state. Contexts and their rules live as long as the module.
struct RuleLanguageState {
    rule_context* contexts = nullptr;                   // the module's chain, newest first
    // A null context passed to a parse or an evaluation leaves this as it is. A non-null one stays
    // current after the call returns, because no caller here switches back.
    rule_context* current = nullptr;                    // the context the parser and evaluation use
    rule_context* default_context = nullptr;            // the built-ins' context
    // Borrowed, not owned. The lexer hands out pointers to entries of this vector in
    // rule_token.symbol, so the vector has to stay alive and unchanged while a parse uses it.
    std::vector<rule_symbol>* scope_symbols = nullptr;  // searched before the context's symbols
    std::uint32_t scope_container = 0;                  // whose rule objects a reference finds
    // A referenced rule pushes its values above those of the rule that refers to it. This is why
    // run_guarded notes the depth on entry instead of assuming an empty stack.
    rule_value stack[RULE_STACK_SIZE];                  // shared by nested evaluations
    std::int32_t depth = 0;
    std::int32_t reference_depth = 0;         // rules evaluated through references, nested
    std::deque<std::string>* kept = nullptr;  // texts answered during the evaluation
};
// Constant initialization makes the state usable before dynamic initializers run, so a static
// constructor in another file can already create a context.
constinit RuleLanguageState rule_state;

// A reference to another rule evaluates that rule's condition inside the running one; a chain of
// references deeper than this is a cycle (a rule reaching itself) and is refused.
constexpr std::int32_t RULE_REFERENCE_DEPTH = 32;

// Escapes of text literals: the character after a backslash, and what it stands for.
constexpr struct {
    char letter;
    char meaning;
} RULE_ESCAPES[] = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'f', '\f'}, {'b', '\b'}, {'a', '\a'}};

}  // namespace

// The one channel between the lexer and the grammar's actions, overwritten at each token. Its text
// and number point into storage of the rule being built and its symbol into a symbol list, so an
// action that needs one later has to keep the pointer before the next token is read.
rule_token_value rule_token;

rule_value rule_integer(std::int32_t value) {
    rule_value v;
    v.tag = RULE_INTEGER;
    v.integer = value;
    return v;
}
rule_value rule_double(double value) {
    rule_value v;
    v.tag = RULE_DOUBLE;
    v.real = value;
    return v;
}
// Stores the pointer alone, so the characters have to outlive the value. Literals are held by
// their rule; a text made during an evaluation can be held through rule_value_keep.
rule_value rule_text(const char* text) {
    rule_value v;
    v.tag = RULE_TEXT;
    v.text = text;
    return v;
}
// Unknown passes through the logic operators: && with an unknown side is unknown, || answers its
// other side, and ! leaves it unknown. In a comparison it raises a type error, unless the other
// side is undefined.
rule_value rule_unknown() {
    rule_value v;
    v.tag = RULE_UNKNOWN;
    return v;
}
// Unlike unknown, an undefined operand makes each of the six comparisons answer 0 without an
// error, while the logic operators refuse it as a wrong type.
rule_value rule_undefined() {
    return rule_value{};
}

// The returned pointer holds until the next top-level evaluation clears the store. A deque is
// needed here: its push_back leaves existing strings where they are, whereas a growing vector
// would move them and could break pointers already given out.
const char* rule_value_keep(std::string text) {
    if (rule_state.kept == nullptr) rule_state.kept = new std::deque<std::string>;
    rule_state.kept->push_back(std::move(text));
    return rule_state.kept->back().c_str();
}

// A new evaluation: an empty stack, and the texts of the last one released.
static void evaluation_start(rule_context* evaluation_context, const rule_record* rule) {
    // For outermost evaluations only. The resets below would throw away the values of a running
    // rule, so call_rule goes straight to rule_condition_evaluate instead of passing through here.
    rule_context_switch(evaluation_context);
    // References inside the rule are looked up among the rule objects of the container its own
    // object is in, replacing whatever scope was set before.
    rule_scope_set(rule_object_container(rule->object));
    rule_state.depth = 0;
    rule_state.reference_depth = 0;
    if (rule_state.kept != nullptr) rule_state.kept->clear();
}

// ---- Contexts -----------------------------------------------------------------------------------

static rule_context& context() {
    assert(rule_state.current != nullptr && "a context is made before rules are parsed or run");
    return *rule_state.current;
}

rule_context* rule_context_create_with_symbols(const rule_function_entry* functions,
                                               std::int32_t function_count,
                                               const rule_command_entry* commands,
                                               std::int32_t command_count,
                                               rule_type_error_fn type_error,
                                               rule_name_resolver_fn resolver, const char* name) {
    // The new context becomes the current one at once, so a parse or evaluation that is given a
    // null context afterwards uses it. The tables are copied entry by entry into the symbol list.
    auto* made = new rule_context;
    made->name = name != nullptr ? name : "";
    for (std::int32_t k = 0; k < function_count; ++k) {
        // Functions go in before commands, and find_symbol answers the first match, so a function
        // hides a command of the same name.
        rule_symbol symbol;
        symbol.name = functions[k].name;
        symbol.token = RULE_TOKEN_FUNCTION;
        symbol.function = functions[k].routine;
        symbol.arguments = functions[k].arguments;
        made->symbols.push_back(symbol);
    }
    for (std::int32_t k = 0; k < command_count; ++k) {
        rule_symbol symbol;
        symbol.name = commands[k].name;
        symbol.token = RULE_TOKEN_COMMAND;
        symbol.command = commands[k].routine;
        made->symbols.push_back(symbol);
    }
    made->type_error = type_error;
    made->resolver = resolver;
    made->next = rule_state.contexts;
    rule_state.contexts = made;
    rule_state.current = made;
    // The first context made becomes the default and later ones leave it alone; after that,
    // rule_context_default_set is the way to change it.
    if (rule_state.default_context == nullptr) rule_state.default_context = made;
    return made;
}

// Null means "keep the current context", which lets the parse and evaluation entry points pass on
// an optional argument unchecked.
void rule_context_switch(rule_context* context) {
    if (context != nullptr) rule_state.current = context;
}

// The chain is newest first, so of several contexts with one name the latest made is found.
rule_context* rule_context_find(const char* name) {
    for (rule_context* c = rule_state.contexts; c != nullptr; c = c->next)
        if (c->name == name) return c;
    return nullptr;
}

rule_context* rule_context_current() {
    return rule_state.current;
}
rule_context* rule_context_default() {
    return rule_state.default_context;
}
void rule_context_default_set(rule_context* context) {
    rule_state.default_context = context;
}
void rule_scope_set(std::uint32_t container) {
    rule_state.scope_container = container;
}
std::uint32_t rule_scope() {
    return rule_state.scope_container;
}
// Keeps the pointer, not a copy. Null takes the extra symbols away again, and names are then
// looked up in the context alone.
void rule_scope_symbols_set(std::vector<rule_symbol>* symbols) {
    rule_state.scope_symbols = symbols;
}

// ---- Parse errors -------------------------------------------------------------------------------

static void parse_error(const char* message, const std::string& offending) {
    rule_context& c = context();
    char line[32];
    std::snprintf(line, sizeof line, "%d", c.line);
    c.errors.push_back(std::string(message) + " \"" + offending + "\" (" + c.source_name +
                       ", line " + line + ")");
}

// Operators, numbers and line ends set no token text, so an error at one of them quotes an empty
// text.
void rule_parser_error(bool stack_full) {
    parse_error(stack_full ? "rule nested too deeply for the parser's stack" : "syntax error",
                rule_token.text != nullptr ? rule_token.text : "");
}

// ---- The lexer ----------------------------------------------------------------------------------

static constexpr int END_OF_INPUT = -1;

// Characters are widened as unsigned, so a byte of 0xFF reads as 255 and not as END_OF_INPUT. At
// the end the position stays put, and further reads answer the end again.
static int next_char() {
    rule_context& c = context();
    if (c.position >= c.source.size()) return END_OF_INPUT;
    return static_cast<unsigned char>(c.source[c.position++]);
}

// Steps back over the character just read; nothing comes before the start of the text, and the
// end of input is not a character.
static void push_back(int ch) {
    rule_context& c = context();
    if (ch == END_OF_INPUT || c.position == 0) return;
    --c.position;
}

static bool is_letter(int ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
static bool is_digit(int ch) {
    return ch >= '0' && ch <= '9';
}
// Since '-' and '/' belong to names, a-b is one name, and -5 is a name as well: a number has to
// start with a digit.
static bool starts_name(int ch) {
    return is_letter(ch) || ch == '$' || ch == '#' || ch == '-' || ch == '/' || ch == '_';
}
// Digits and dots can continue a name but not start it. '$' is the reverse: it is accepted at the
// start and, by a separate check in lex_name, right after a dot.
static bool continues_name(int ch) {
    return is_letter(ch) || is_digit(ch) || ch == '.' || ch == '#' || ch == '-' || ch == '/' ||
           ch == '_';
}

// Adds the character while the text is shorter than the limit; past it, notes that it was cut.
static void append_limited(std::string& text, int ch, std::int32_t limit, bool* too_long) {
    // The caller has already consumed the character, so an overlong text is still read to its end
    // and the lexer stays in step; the excess bytes are simply not stored.
    if (static_cast<std::int32_t>(text.size()) < limit)
        text += static_cast<char>(ch);
    else
        *too_long = true;
}

// Each string has its own heap allocation because code words and rule_token hold its c_str. If the
// strings lay directly in the vector, growth would move them, and a short string keeps its
// characters inside itself.
static const char* keep_text(std::string text) {
    rule_record& rule = *context().building;
    rule.texts.push_back(std::make_unique<std::string>(std::move(text)));
    return rule.texts.back()->c_str();
}

// lex_token has pushed the first digit back, so strtod sees the whole number and decides where it
// ends. It takes exponents too: for "1e3)" the value is 1000 and the position moves on by 3, to
// the parenthesis.
static int lex_number() {
    rule_context& c = context();
    const char* begin = c.source.c_str() + c.position;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    c.position += static_cast<std::size_t>(end - begin);
    rule_record& rule = *c.building;
    // Kept with the rule on the heap, since the code refers to the number by address and the
    // vector may still grow.
    rule.numbers.push_back(std::make_unique<double>(value));
    rule_token.number = rule.numbers.back().get();
    return RULE_TOKEN_NUMBER;
}

static const rule_symbol* find_symbol(const std::vector<rule_symbol>* list,
                                      const std::string& name) {
    // The scope's list is optional, so null counts as a list without symbols.
    if (list == nullptr) return nullptr;
    for (const rule_symbol& symbol : *list)
        if (symbol.name == name) return &symbol;
    return nullptr;
}

static int lex_name(int first) {
    std::string name(1, static_cast<char>(first));
    bool too_long = false;
    int ch = next_char();
    while (continues_name(ch)) {
        if (ch == '.') {
            // A dot has to lead into another part of the name. In part.$x the '$' is taken here,
            // because the loop's own test would end the name at it; part.1 is recorded as a bad
            // name.
            const int after = next_char();
            if (!is_letter(after) && after != '$') {
                parse_error("bad name", name + '.');
                // Zero is the token for the end of input, as in lex_token. Any other character was
                // already consumed, so it is handed to the parser as a token of its own.
                if (after == END_OF_INPUT) return 0;
                return after;
            }
            append_limited(name, '.', RULE_NAME_LIMIT, &too_long);
            ch = after;
        }
        append_limited(name, ch, RULE_NAME_LIMIT, &too_long);
        ch = next_char();
    }
    // The character that ended the name starts the next token: in size>3 the '>' is put back and
    // lexed afterwards.
    push_back(ch);
    if (too_long) parse_error("name too long", name);
    // The scope's symbols come first and so hide the context's symbols of the same name. An
    // overlong name is looked up in its shortened form.
    const rule_symbol* symbol = find_symbol(rule_state.scope_symbols, name);
    if (symbol == nullptr) symbol = find_symbol(&context().symbols, name);
    if (symbol != nullptr) {
        rule_token.symbol = symbol;
        // The text is set for symbols too, so that a syntax error at a function or command name
        // can quote it.
        rule_token.text = keep_text(name);
        return symbol->token;
    }
    rule_token.text = keep_text(std::move(name));
    return RULE_TOKEN_NAME;
}

static int lex_text() {
    std::string text;
    bool too_long = false;
    for (;;) {
        int ch = next_char();
        if (ch == '"') break;
        if (ch == '\n' || ch == END_OF_INPUT) {
            // The line end goes back so that lex_token reads it next: it counts the line and gives
            // the parser its line-end token, which would otherwise be lost inside the broken text.
            push_back(ch);
            parse_error("unterminated text", text);
            break;
        }
        if (ch == '\\') {
            const int escaped = next_char();
            if (escaped == END_OF_INPUT || escaped == '\n') {
                push_back(escaped);
                parse_error("unterminated text", text);
                break;
            }
            ch = escaped;
            for (const auto& escape : RULE_ESCAPES)
                if (escape.letter == escaped) ch = static_cast<unsigned char>(escape.meaning);
        }
        append_limited(text, ch, RULE_TEXT_LIMIT, &too_long);
    }
    if (too_long) parse_error("text too long", text);
    rule_token.text = keep_text(std::move(text));
    return RULE_TOKEN_TEXT;
}

// The first '}' closes the block, whatever braces came before it. Line ends inside become part of
// the text, and they are counted here because lex_token does not get to see them.
static int lex_block() {
    std::string block;
    bool too_long = false;
    for (int ch = next_char(); ch != '}' && ch != END_OF_INPUT; ch = next_char()) {
        if (ch == '\n') ++context().line;
        append_limited(block, ch, RULE_TEXT_LIMIT, &too_long);
    }
    if (too_long) parse_error("block too long", block);
    rule_token.text = keep_text(std::move(block));
    return RULE_TOKEN_BLOCK;
}

// The second character of a two-character operator: `paired` when it is `second`, else `alone`
// (the character pushed back).
static int two_char(int second, int paired, int alone) {
    // For "<=" the '=' is consumed and the paired token answered. For "<5" the '5' goes back, to
    // be lexed as a number next.
    const int ch = next_char();
    if (ch == second) return paired;
    push_back(ch);
    return alone;
}

static int lex_token() {
    int ch = next_char();
    while (ch == ' ' || ch == '\t') ch = next_char();
    // The offset of the token's first character. The position is already one past it, hence the 1:
    // in "a > 3" the '>' sits at offset 2 and the position is 3 after reading it. At the end
    // nothing was consumed, so nothing is subtracted.
    rule_token.start = static_cast<std::int32_t>(context().position) - (ch == END_OF_INPUT ? 0 : 1);
    if (ch == END_OF_INPUT) return 0;
    if (is_digit(ch)) {
        // strtod has to see the first digit as well.
        push_back(ch);
        return lex_number();
    }
    if (starts_name(ch)) return lex_name(ch);
    switch (ch) {
        case '"':
            return lex_text();
        case '{':
            return lex_block();
        case '%':
            // A comment takes its line end with it and is answered as that line end, so a rule
            // followed by a comment still ends there. A comment that the input's end cuts off also
            // gives a line end first, and the next call reports the end.
            do ch = next_char();
            while (ch != '\n' && ch != END_OF_INPUT);
            if (ch == '\n') ++context().line;
            return '\n';
        case '\n':
            ++context().line;
            return '\n';
        case '!':
            return two_char('=', RULE_TOKEN_NOT_EQUAL, RULE_TOKEN_NOT);
        case '&':
            return two_char('&', RULE_TOKEN_AND, '&');
        case '<':
            return two_char('=', RULE_TOKEN_LESS_EQUAL, RULE_TOKEN_LESS);
        case '=':
            return two_char('=', RULE_TOKEN_EQUAL, '=');
        case '>':
            return two_char('=', RULE_TOKEN_GREATER_EQUAL, RULE_TOKEN_GREATER);
        case '|':
            return two_char('|', RULE_TOKEN_OR, '|');
        default:
            // Any other character is its own token, such as a parenthesis.
            return ch;
    }
}

int rule_lexer() {
    // Cleared first, so a token without text or symbol does not show those of the one before it.
    rule_token = {};
    const int token = lex_token();
    rule_token.end = static_cast<std::int32_t>(context().position);
    return token;
}

// ---- Building a rule's code ---------------------------------------------------------------------

static void emit_word(const rule_word& word) {
    rule_context& c = context();
    // The error is recorded at the first word that does not fit, before the flag is set. Later
    // words are dropped silently, which keeps an oversized rule down to one error, and the flag
    // makes rule_complete drop the rule.
    if (c.code_used >= RULE_CODE_WORDS) {
        if (!c.code_overflowed) parse_error("rule too large", c.building->name);
        c.code_overflowed = true;
        return;
    }
    c.code[c.code_used++] = word;
}

void rule_emit(rule_op op) {
    rule_word word;
    word.op = op;
    emit_word(word);
}

static void emit_text_operand(const char* text) {
    rule_word word;
    word.op = rule_op::operand;
    word.text = text;
    emit_word(word);
}

// Takes two code words, the instruction and its operand. The operand is the address of a number
// kept by the rule, so it is valid as long as the rule is.
void rule_emit_number(const double* number) {
    rule_emit(rule_op::push_double);
    rule_word word;
    word.op = rule_op::operand;
    word.number = number;
    emit_word(word);
}

void rule_emit_text(rule_op op, const char* text) {
    rule_emit(op);
    emit_text_operand(text);
}

// Three words: push_name, its text, resolve_name. The name is resolved when the rule runs, so its
// value can depend on the entity being evaluated.
void rule_emit_name(const char* name) {
    rule_emit_text(rule_op::push_name, name);
    rule_emit(rule_op::resolve_name);
}

// The test word marks where the condition's code ends, and rule_condition_evaluate runs up to it.
// The position is the end, exclusive, of the condition in the source text, which
// rule_condition_text reads.
void rule_emit_condition_end(std::int32_t position) {
    rule_emit(rule_op::test);
    context().building->has_condition = true;
    context().building->condition_end = position;
}

// The instruction, then the text, then the routine: step reads the operands in this order. These
// three words are also the distance that a failed test skips, so a change of length here has to be
// matched there.
void rule_emit_command(const rule_symbol* symbol, const char* argument) {
    rule_emit(rule_op::command);
    emit_text_operand(argument != nullptr ? argument : "");
    rule_word word;
    word.op = rule_op::operand;
    word.command = symbol->command;
    emit_word(word);
    context().building->has_commands = true;
}

// The number of written arguments indexes the table, so it has to be 0, 1 or 2.
void rule_emit_call(const rule_symbol* symbol, std::int32_t written) {
    static constexpr rule_op CALLS[] = {rule_op::call_0, rule_op::call_1, rule_op::call_2};
    rule_emit(CALLS[written]);
    rule_word word;
    word.op = rule_op::operand;
    word.function = symbol->function;
    emit_word(word);
    if (symbol->arguments == written) return;
    // Recorded before the raise, because report_error_code does not come back. The jump ends in
    // parse_source, which treats this code as handled, so the rest of that source is not parsed.
    parse_error("wrong number of arguments", symbol->name);
    report_error_code(__FILE__, __LINE__, RULE_ARGUMENT_COUNT,
                      "function %s takes %d arguments, %d written", symbol->name.c_str(),
                      symbol->arguments, written);
}

// Stores the name and not the rule: the target is looked up at each evaluation, so it may be
// defined after the rule that refers to it.
void rule_emit_reference(const char* name) {
    rule_emit(rule_op::call_rule);
    emit_text_operand(name);
    context().building->refers_to_rules = true;
}

void rule_mark_named() {
    context().building->is_named = true;
}

// text_start is the offset just before the condition's text; rule_condition_text begins one
// character after it.
void rule_header(const char* name, std::int32_t text_start) {
    rule_record& rule = *context().building;
    rule.name = name;
    rule.is_named = true;
    rule.text_start = text_start;
}

static void reset_building() {
    rule_context& c = context();
    // The old rule is held until its texts have moved over. Moving the unique_ptrs leaves the
    // strings in place, so a pointer in rule_token stays good.
    std::unique_ptr<rule_record> dropped = std::move(c.building);
    c.building = std::make_unique<rule_record>();
    // The parser has read the token after a rule before the rule is complete, and that token's
    // text is kept with the rule: the texts of a dropped rule stay alive with the next one.
    if (dropped != nullptr)
        for (std::unique_ptr<std::string>& text : dropped->texts)
            c.building->texts.push_back(std::move(text));
    c.code_used = 0;
    c.code_overflowed = false;
}

// A rule with a command, a name or a condition goes to the front of the context's list with its
// code; a rule whose code outgrew the buffer is incomplete and never kept.
void rule_complete() {
    rule_context& c = context();
    rule_record& rule = *c.building;
    if ((rule.has_commands || rule.is_named || rule.has_condition) && !c.code_overflowed) {
        // The buffer belongs to the context and the next rule reuses it, so the words are copied
        // out before reset_building sets the count back to zero.
        rule.code.assign(c.code, c.code + c.code_used);
        rule.next = c.rules;
        // From here on the list owns the rule through raw pointers, and rules_delete_until or
        // rule_parsed_delete frees it. Adding at the front keeps the newest rule first, which the
        // lookups and the cleanup rely on.
        c.rules = c.building.release();
    }
    reset_building();
}

// After a syntax error only the rule being built is dropped; the rules completed before it stay.
void rule_parse_discard() {
    reset_building();
}

// ---- Parsing texts and files
// ----------------------------------------------------------------------

static void rules_delete_until(rule_context& c, rule_record* stop) {
    // Works because new rules go to the front: with the head noted before a parse as the stop,
    // exactly the rules that parse added are deleted. A null stop empties the list.
    while (c.rules != nullptr && c.rules != stop) {
        rule_record* gone = c.rules;
        c.rules = gone->next;
        delete gone;
    }
}

// A parse starts and ends with an empty rule: no token of another parse is still read, so the
// texts that dropped rules handed on go with it (kept, they would pile up over a context's life).
static void building_start_empty(rule_context& c) {
    c.building = std::make_unique<rule_record>();
    c.code_used = 0;
    c.code_overflowed = false;
}

// Parses the context's source from its start under a jump guard. The argument-count error that an
// action raises has recorded its parse error and is handled here; any other error passes on.
static void parse_source(rule_context& c, const char* source_name) {
    c.position = 0;
    c.line = 1;
    c.source_name = source_name;
    // Needed although the function also ends this way: an error passed on below leaves before the
    // last line, and the words of that unfinished rule would otherwise still be in the buffer.
    building_start_empty(c);
    // The parser's own result is ignored; what went wrong is in the context's error list.
    const bool finished = guard_jump([] { (void)rule_parser(); });
    if (!finished) {
        if (last_error_code() != RULE_ARGUMENT_COUNT) error_reraise();
        error_mark_handled();
    }
    building_start_empty(c);
}

// The caller owns the returned rule, which is in no context's list. Null comes back for a text
// with errors and for one that holds no rule, and a null text is parsed as an empty one; the error
// list tells these cases apart.
rule_record* parse_rule_text(entity_tag object, const char* text, std::vector<std::string>* errors,
                             rule_context* parse_context) {
    rule_context_switch(parse_context);
    rule_context& c = context();
    c.errors.clear();
    // The list's head before the parse: everything in front of it afterwards came from this text.
    rule_record* before = c.rules;
    c.source = text != nullptr ? text : "";
    parse_source(c, "rule text");
    c.source.clear();
    if (errors != nullptr) *errors = c.errors;
    // Only the rule the text was for is kept: a text with errors adds nothing to the context, and
    // rules after the first one of a text do not stay behind in it.
    rule_record* first = nullptr;
    if (c.errors.empty() && c.rules != before) {
        first = c.rules;
        // Unlinked before the cleanup below, which would otherwise delete it along with the text's
        // other rules.
        c.rules = first->next;
        first->next = nullptr;
    }
    rules_delete_until(c, before);
    // The object gives the rule its scope: evaluation_start takes the container for references
    // from it.
    if (first != nullptr) first->object = object;
    return first;
}

// The whole file, its CR LF line ends read as LF; false when it does not open.
static bool read_rule_file(const std::string& file_name, std::string* text) {
    std::FILE* file = std::fopen(file_name.c_str(), "rb");
    if (file == nullptr) return false;
    text->clear();
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        for (std::size_t k = 0; k < got; ++k)
            if (!(buffer[k] == '\r' && k + 1 < got && buffer[k + 1] == '\n')) *text += buffer[k];
    std::fclose(file);
    return true;
}

// Unlike a rule text, files leave their rules in the context, including those completed in a file
// that also has errors. The names returned cover the context's whole list, with rules from earlier
// parses.
std::vector<std::string> rule_files_parse(const std::vector<std::string>& file_names,
                                          std::vector<std::string>* errors,
                                          rule_context* parse_context) {
    rule_context_switch(parse_context);
    rule_context& c = context();
    c.errors.clear();
    for (const std::string& file_name : file_names) {
        // A file that does not open is passed over without an entry in the errors.
        if (!read_rule_file(file_name, &c.source)) continue;
        parse_source(c, file_name.c_str());
    }
    c.source.clear();
    if (errors != nullptr) *errors = c.errors;
    std::vector<std::string> names;
    for (const rule_record* rule = c.rules; rule != nullptr; rule = rule->next) {
        if (rule->name.empty()) continue;
        bool seen = false;
        // Names come out newest first and once each. After rules A, B, A and C the list runs C, A,
        // B, A and the answer is C, A, B.
        for (const std::string& name : names) seen = seen || name == rule->name;
        if (!seen) names.push_back(rule->name);
    }
    return names;
}

// With several rules of one name, the one completed last is found, as the list is newest first.
// The context still owns it.
rule_record* rule_find_parsed(const char* name, rule_context* search_context) {
    if (search_context == nullptr || name == nullptr) return nullptr;
    for (rule_record* rule = search_context->rules; rule != nullptr; rule = rule->next)
        if (rule->name == name) return rule;
    return nullptr;
}

void rule_parsed_delete(rule_record* rule, rule_context* owner) {
    if (rule == nullptr) return;
    if (owner != nullptr) {
        // Walks the links rather than the rules, so unlinking the head needs no case of its own. A
        // rule that the owner does not list is deleted all the same, and that also serves rules
        // from parse_rule_text.
        for (rule_record** link = &owner->rules; *link != nullptr; link = &(*link)->next) {
            if (*link != rule) continue;
            *link = rule->next;
            break;
        }
    }
    delete rule;
}

std::string rule_condition_text(const rule_record* rule, const std::string& source) {
    // The offsets count characters of the source as it was parsed, so the same text has to be
    // passed, with its line ends already folded. With text_start 4 and condition_end 12 the answer
    // is the 7 characters at offsets 5 to 11. A negative end stands for no condition, and a range
    // outside the source gives an empty text.
    const std::size_t from = static_cast<std::size_t>(rule->text_start + 1);
    const std::size_t to =
        rule->condition_end < 0 ? from : static_cast<std::size_t>(rule->condition_end);
    if (from >= to || to > source.size()) return {};
    return source.substr(from, to - from);
}

// ---- The machine --------------------------------------------------------------------------------

namespace {
// One per run of a rule's code. The value stack is not part of it, which is how a referenced
// rule's result reaches the rule that asked for it.
struct Machine {
    const rule_record* rule;
    std::size_t pc;  // the next code word
    entity_tag entity;
    // Handed through untouched to functions, commands and the name resolver.
    void* user;
};
}  // namespace

static void push(rule_value value) {
    if (rule_state.depth >= RULE_STACK_SIZE)
        report_error_code(__FILE__, __LINE__, RULE_STACK_FULL, "%d values", RULE_STACK_SIZE);
    rule_state.stack[rule_state.depth++] = value;
}

static rule_value pop() {
    if (rule_state.depth <= 0)
        report_error_code(__FILE__, __LINE__, GENERIC_ERROR_CODE, "rule evaluation stack is empty");
    return rule_state.stack[--rule_state.depth];
}

// Each call consumes one word, so an instruction has to read its operands in the order they were
// emitted, and read all of them, or the next step would start on an operand.
static const rule_word& operand(Machine& m) {
    assert(m.pc < m.rule->code.size() && m.rule->code[m.pc].op == rule_op::operand &&
           "the code builder writes every instruction's operands after it");
    return m.rule->code[m.pc++];
}

// The context's handler goes first. If there is none, or if it returns, the standard report raises
// the error, so callers can rely on not getting control back.
[[noreturn]] static void type_error(message_code code, const char* operator_text) {
    if (rule_state.current != nullptr && rule_state.current->type_error != nullptr)
        rule_state.current->type_error(code, operator_text);
    report_error_code(__FILE__, __LINE__, code, "operands of %s of different or wrong types",
                      operator_text);
}

namespace {
struct Comparison {
    rule_op op;
    // These six codes have to stay one unbroken range from RULE_GREATER_TYPES to
    // RULE_NOT_EQUAL_TYPES: run_guarded recognizes a comparison's type error by that range.
    message_code code;
    const char* text;
    // Integers can be tested for equality but have no order here: < between two of them is a type
    // error.
    bool integers;  // whether two integers compare
};
constexpr Comparison COMPARISONS[] = {
    {rule_op::greater, RULE_GREATER_TYPES, ">", false},
    {rule_op::greater_equal, RULE_GREATER_EQUAL_TYPES, ">=", false},
    {rule_op::less, RULE_LESS_TYPES, "<", false},
    {rule_op::less_equal, RULE_LESS_EQUAL_TYPES, "<=", false},
    {rule_op::equal, RULE_EQUAL_TYPES, "==", true},
    {rule_op::not_equal, RULE_NOT_EQUAL_TYPES, "!=", true},
};
}  // namespace

// -1, 0 or 1 as the left value sorts before, with or after the right one; a type error when they
// do not compare under the operator.
static int order_of(const rule_value& left, const rule_value& right, const Comparison& how) {
    // Nothing is converted. A number written in a rule is a double, so comparing an integer from a
    // function with a written 3 raises a type error instead of comparing the values.
    if (left.tag != right.tag) type_error(how.code, how.text);
    switch (left.tag) {
        case RULE_DOUBLE:
            return left.real < right.real ? -1 : left.real > right.real ? 1 : 0;
        case RULE_TEXT: {
            const int sign = std::strcmp(left.text, right.text);  // unsigned characters
            return sign < 0 ? -1 : sign > 0 ? 1 : 0;
        }
        case RULE_INTEGER:
            if (!how.integers) break;
            return left.integer < right.integer ? -1 : left.integer > right.integer ? 1 : 0;
        default:
            break;
    }
    type_error(how.code, how.text);
}

static void compare(rule_op op) {
    const Comparison* how = nullptr;
    for (const Comparison& c : COMPARISONS)
        if (c.op == op) how = &c;
    assert(how != nullptr && "compare is called for the six comparisons only");
    // The right operand was pushed last and so comes off first; swapped, the order operators would
    // answer the reverse.
    const rule_value right = pop();
    const rule_value left = pop();
    // Has to come before order_of, which would raise an error over the differing tags. The answer
    // is 0 for != as well: with x undefined, both x == 5 and x != 5 fail.
    if (left.tag == RULE_UNDEFINED || right.tag == RULE_UNDEFINED) {
        push(rule_integer(0));
        return;
    }
    const int order = order_of(left, right, *how);
    bool holds = false;
    switch (op) {
        case rule_op::greater:
            holds = order > 0;
            break;
        case rule_op::greater_equal:
            holds = order >= 0;
            break;
        case rule_op::less:
            holds = order < 0;
            break;
        case rule_op::less_equal:
            holds = order <= 0;
            break;
        case rule_op::equal:
            holds = order == 0;
            break;
        default:
            holds = order != 0;
            break;
    }
    push(rule_integer(holds ? 1 : 0));
}

static void logical(rule_op op) {
    if (op == rule_op::logical_not) {
        const rule_value value = pop();
        // Unknown is checked before the type, here and for the operators below, so an unknown
        // operand does not count as a wrong type.
        if (value.tag == RULE_UNKNOWN) return push(value);
        if (value.tag != RULE_INTEGER) type_error(RULE_NOT_TYPES, "!");
        return push(rule_integer(value.integer == 0 ? 1 : 0));
    }
    // Both sides were evaluated before this point, so && and || do not short-circuit: an error in
    // the right side is raised even when the left side would settle the answer.
    const rule_value right = pop();
    const rule_value left = pop();
    if (op == rule_op::logical_and) {
        // Unknown wins even against 0, so 0 && unknown is unknown and not 0.
        if (left.tag == RULE_UNKNOWN || right.tag == RULE_UNKNOWN) return push(rule_unknown());
        if (left.tag != RULE_INTEGER || right.tag != RULE_INTEGER) type_error(RULE_AND_TYPES, "&&");
        return push(rule_integer(left.integer != 0 && right.integer != 0 ? 1 : 0));
    }
    // An unknown side is dropped and the other is passed on as it is, without a type check:
    // unknown || 1 gives 1, and two unknowns give unknown.
    if (left.tag == RULE_UNKNOWN) return push(right);
    if (right.tag == RULE_UNKNOWN) return push(left);
    if (left.tag != RULE_INTEGER || right.tag != RULE_INTEGER) type_error(RULE_OR_TYPES, "||");
    push(rule_integer(left.integer != 0 || right.integer != 0 ? 1 : 0));
}

static void call(Machine& m, std::int32_t count) {
    const rule_function_fn routine = operand(m).function;
    rule_value arguments[2];
    // Filled from the back, because the last argument is on top: for f(a, b), b goes to
    // arguments[1] first and then a to arguments[0]. The array's size matches the largest call
    // instruction.
    for (std::int32_t k = count - 1; k >= 0; --k) arguments[k] = pop();
    push(routine(m.entity, arguments, count, m.user));
}

static void call_rule(Machine& m) {
    const char* name = operand(m).text;
    // Looked up anew at each evaluation. A missing rule raises an error that run_guarded does not
    // turn into text.
    const rule_record* target = rule_reference_find(name);
    if (target == nullptr)
        report_error_code(__FILE__, __LINE__, RULE_REFERENCE_FAILED, "no rule named %s", name);
    // A rule that refers to itself gets through 32 nested evaluations, and the next reference
    // raises this error. Without the limit a cycle would recurse until the program's own stack ran
    // out.
    if (rule_state.reference_depth >= RULE_REFERENCE_DEPTH)
        report_error_code(__FILE__, __LINE__, RULE_REFERENCE_FAILED,
                          "rule %s refers to rules more than %d deep", name, RULE_REFERENCE_DEPTH);
    // If the nested evaluation raises past this function, the matching decrement is skipped;
    // run_guarded puts the count back from the value it saved.
    ++rule_state.reference_depth;
    // The nested evaluation's error text is dropped: a type error in the referenced rule arrives
    // here as an unknown result, and the outer rule carries on with it. Only the target's
    // condition runs, not its commands, and a target without a condition gives 1.
    rule_value result;
    std::int32_t resume = 0;
    (void)rule_condition_evaluate(target, m.entity, m.user, &result, &resume);
    --rule_state.reference_depth;
    push(result);
}

// Runs the instruction at m.pc and its operands.
static void step(Machine& m) {
    // The counter moves past the instruction first, so that operand() finds the word after it.
    const rule_op op = m.rule->code[m.pc++].op;
    switch (op) {
        case rule_op::push_double:
            push(rule_double(*operand(m).number));
            break;
        case rule_op::push_text:
            push(rule_text(operand(m).text));
            break;
        case rule_op::push_name: {
            rule_value name;
            // Tagged as a name and not as a text, so resolve_name can refuse any other value it
            // finds on the stack.
            name.tag = RULE_NAME;
            name.text = operand(m).text;
            push(name);
            break;
        }
        case rule_op::resolve_name: {
            const rule_value name = pop();
            if (name.tag != RULE_NAME)
                report_error_code(__FILE__, __LINE__, RULE_NOT_A_NAME,
                                  "value of type %d is no name", name.tag);
            // The resolver is that of the context current at evaluation, which can differ from the
            // one the rule was parsed in. Without a resolver each name is undefined, and
            // comparisons with it fail quietly.
            const rule_name_resolver_fn resolver = context().resolver;
            push(resolver != nullptr ? resolver(name.text, m.entity, m.user) : rule_undefined());
            break;
        }
        case rule_op::call_0:
            call(m, 0);
            break;
        case rule_op::call_1:
            call(m, 1);
            break;
        case rule_op::call_2:
            call(m, 2);
            break;
        case rule_op::command: {
            // The text precedes the routine in the code, so it is taken in a statement of its own
            // first. A command pushes no result.
            const char* argument = operand(m).text;
            operand(m).command(m.entity, m.user, argument);
            break;
        }
        case rule_op::test: {
            // Popped and pushed back to look at the top value; an empty stack raises its error
            // this way.
            const rule_value value = pop();
            push(value);
            // Three words are one whole command: the instruction, its text and its routine.
            if (!(value.tag == RULE_INTEGER && value.integer != 0)) m.pc += 3;
            break;
        }
        case rule_op::call_rule:
            call_rule(m);
            break;
        case rule_op::logical_and:
        case rule_op::logical_or:
        case rule_op::logical_not:
            logical(op);
            break;
        case rule_op::stop:
        case rule_op::operand:
            assert(false && "the run loops stop before a stop word and skip operands");
            break;
        default:
            // The six comparisons share this case, so a new instruction needs a case of its own
            // above, or compare would find no table entry for it.
            compare(op);
            break;
    }
}

// Runs the code from `from` up to the first word that `until` is, under a jump guard; a type
// error of a comparison ends the run with its text, any other error passes on.
static std::string run_guarded(const rule_record* rule, std::size_t from, rule_op until,
                               entity_tag entity, void* user, std::size_t* stopped_at) {
    // Declared outside the guard, so the position reached can still be reported after a jump out
    // of the loop.
    Machine m{rule, from, entity, user};
    // Values below this depth belong to the rules that refer to this one and have to survive its
    // failure.
    const std::int32_t depth = rule_state.depth;
    const std::int32_t references = rule_state.reference_depth;
    // The end of the code ends the run too, so a rule whose code lacks the sought word stops there
    // cleanly.
    const bool finished = guard_jump([&] {
        while (m.pc < rule->code.size() && rule->code[m.pc].op != until) step(m);
    });
    *stopped_at = m.pc;
    if (finished) return {};
    // Drops whatever the failed run left half-computed. Done before the error is passed on, so the
    // counters are right on both ways out.
    rule_state.depth = depth;
    rule_state.reference_depth = references;
    const message_code code = last_error_code();
    if (code < RULE_GREATER_TYPES || code > RULE_NOT_EQUAL_TYPES) error_reraise();
    char file[256];
    std::int32_t line = 0;
    char text[4096];
    last_error_get(file, &line, text);
    error_mark_handled();
    // Not empty even when the report carried no text, because callers take an empty answer for
    // success.
    return text[0] != '\0' ? std::string(text) : std::string("type error");
}

std::string rule_condition_evaluate(const rule_record* rule, entity_tag entity, void* user,
                                    rule_value* result, std::int32_t* resume) {
    // A rule without a condition holds, and its commands start at the first word.
    if (!rule->has_condition) {
        *result = rule_integer(1);
        *resume = 0;
        return {};
    }
    std::size_t stopped = 0;
    // The run stops in front of the test word, leaving the condition's value on the stack to be
    // popped below. For x > 3 the code is push_name, x, resolve_name, push_double, 3, greater,
    // test: it stops at word 6 and resume becomes 7, the first word after the test.
    std::string error = run_guarded(rule, 0, rule_op::test, entity, user, &stopped);
    if (!error.empty()) {
        *result = rule_unknown();
        *resume = static_cast<std::int32_t>(stopped);
        return error;
    }
    *result = pop();
    *resume = static_cast<std::int32_t>(stopped + 1);
    return {};
}

std::string rule_evaluate_for(const rule_record* rule, entity_tag entity, void* user,
                              std::int32_t* flag, rule_context* evaluation_context) {
    // Evaluates the condition alone; the rule's commands do not run. After a type error the result
    // is unknown, so the flag is 0 and the text says why.
    evaluation_start(evaluation_context, rule);
    rule_value result;
    std::int32_t resume = 0;
    std::string error = rule_condition_evaluate(rule, entity, user, &result, &resume);
    // Only an integer result holds or fails; an unknown one, or a value of another type, fails.
    *flag = result.tag == RULE_INTEGER ? (result.integer & 0xFF) : 0;
    return error;
}

std::string rule_run(const rule_record* rule, entity_tag entity, void* user,
                     rule_context* evaluation_context) {
    evaluation_start(evaluation_context, rule);
    rule_value result;
    std::int32_t resume = 0;
    std::string error = rule_condition_evaluate(rule, entity, user, &result, &resume);
    // After an error the commands must not run, since whether the condition holds was not settled.
    if (!error.empty() || !rule->has_commands) return error;
    // A condition that is 0, unknown or not an integer skips the commands and is not reported as
    // an error.
    if (result.tag != RULE_INTEGER || result.integer == 0) return {};
    std::size_t stopped = 0;
    // The commands run in order from the word after the test. If one of them raises an error, the
    // ones before it have already taken effect and are not undone here.
    return run_guarded(rule, static_cast<std::size_t>(resume), rule_op::stop, entity, user,
                       &stopped);
}
