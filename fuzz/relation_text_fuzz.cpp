// Relation statements and relation text files: an input is read as a statement in the parser's
// three modes (scan, evaluate, build) and, written to a file, by the relation file reader. A
// statement is read or refused with a code of the relation texts; the three modes agree on
// whether its syntax reads; a built tree is whole (every child knows its parent) and is freed,
// and a refused build leaves none. A file gives its groups of statements of at most 256
// characters, none blank, or a file status or a code of the relation texts.
#include <cstring>
#include <string>

#include "fuzz/fuzz_target.h"
#include "model/nodes/expressions.h"
#include "model/nodes/relation_texts_testing.h"
#include "runtime/heap.h"
#include "runtime/log.h"
#include "runtime/report.h"

namespace {

void name_value(const relation_name*, double* value, void*) {
    *value = 1.5;
}

bool tree_whole(const relation_parse_node* node, std::int32_t depth) {
    if (depth > 100000) return false;
    for (const relation_parse_node* child : node->children)
        if (child != nullptr && (child->parent != node || !tree_whole(child, depth + 1)))
            return false;
    return true;
}

// 0 when the statement reads, else the code it was refused with.
message_code statement_read(const char* text, std::uint8_t evaluate, std::uint8_t build) {
    relation_parse_node* tree = nullptr;
    if (guard_cleanup([&] {
            relation_parse(text, 0, evaluate, name_value, nullptr, nullptr, build, &tree);
        })) {
        if (build != 0) {
            FUZZ_CHECK(tree != nullptr && tree->parent == nullptr && tree_whole(tree, 0),
                       "a statement read in build mode gives a whole tree");
            relation_tree_free(tree);
        }
        return 0;
    }
    FUZZ_CHECK(tree == nullptr, "a refused statement leaves no tree");
    const message_code code = last_error_code();
    FUZZ_CHECK(code > RELATION_FACILITY && code < RELATION_FACILITY + 5000,
               "a statement is refused with a code of the relation texts: " + std::to_string(code));
    return code;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds(std::begin(relation_testing::statements),
                                   std::end(relation_testing::statements));
    seeds.emplace_back(relation_testing::relation_file);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        diag_setup();
        fuzz::messages_quiet();
        if (!mem_init(mem_error_report)) fuzz::fail(__FILE__, __LINE__, "the heap starts");
        relation_messages_register();
        return true;
    }();
    (void)started;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();  // up to the first zero byte
    const message_code scanned = statement_read(text, 0, 0);
    const message_code evaluated = statement_read(text, 1, 0);
    const message_code built = statement_read(text, 0, 1);
    FUZZ_CHECK(built == scanned, "build mode reads what a scan reads");
    FUZZ_CHECK(scanned == 0 || evaluated != 0,
               "an evaluation refuses every statement that a scan refuses");
    fuzz::note(std::to_string(scanned) + " " + std::to_string(evaluated));

    const std::string path = fuzz::scratch_write("relations.txt", data, size);
    std::vector<relation_file_group> groups;
    std::vector<std::string> messages;
    const std::int32_t status =
        relation_file_groups_read(path.c_str(), nullptr, &groups, &messages);
    FUZZ_CHECK(status <= 0 || (status > RELATION_FACILITY && status < RELATION_FACILITY + 5000),
               "the file reader answers 0, a file status or a code of the relation texts");
    FUZZ_CHECK(messages.size() % 2 == 0, "messages come in pairs");
    for (const relation_file_group& group : groups)
        for (const std::string& statement : group.statements) {
            FUZZ_CHECK(statement.size() <= static_cast<std::size_t>(RELATION_STATEMENT_LIMIT),
                       "a statement read from a file is at most 256 characters");
            FUZZ_CHECK(text_is_blank_statement(statement.c_str()) == 0,
                       "blank and comment lines are skipped");
        }
    fuzz::note(std::to_string(status) + " " + std::to_string(groups.size()));
    return 0;
}
