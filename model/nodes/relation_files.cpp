// Relation text files: statements one a line, joined over continuation lines, in groups that name
// the container of the statements that follow; blank and comment lines skipped. Written with a
// header of three lines per container, read back into the same groups.
#include <cstdio>
#include <cstring>
#include <string>

#include "model/nodes/expressions.h"
#include "objdb/containers.h"
#include "runtime/counted.h"
#include "runtime/fileunit.h"
#include "runtime/msgcode.h"
#include "services/shared/model_services.h"

namespace {

constexpr char relation_file_separator[] = "//----------------------------------------";
constexpr std::int32_t RELATION_FILE_READ_ACCESS = 1;
constexpr std::int32_t RELATION_FILE_WRITE_ACCESS = 3;

// A text unit of the file layer, closed when it goes out of scope.
struct RelationFileUnit {
    std::int32_t unit = 0;
    std::int32_t status = 0;
    RelationFileUnit(const char* name, std::int32_t access) {
        counted_string counted{};
        counted_set(counted, name);
        const std::int32_t mode = 0;
        file_unit_open_mode2(&counted, &access, &mode, &status);
        if (status >= 0) unit = status;
    }
    // The status of the close, 0 when it closed cleanly.
    std::int32_t close() {
        if (status < 0) return status;
        std::int32_t closed = 0;
        const std::int32_t keep = 0;
        (void)file_unit_close(&unit, &keep, &closed);
        status = -1;
        return closed < 0 ? closed : 0;
    }
    ~RelationFileUnit() { (void)close(); }
    RelationFileUnit(const RelationFileUnit&) = delete;
    RelationFileUnit& operator=(const RelationFileUnit&) = delete;
};

// The lines of a text unit, one at a time. Whether a read took its line end shows in how far the
// position moved: the position after one line is the one before the next, so a line costs one
// tell of the file layer (the first line two).
struct RelationLineReader {
    std::int32_t unit = 0;
    std::int32_t position = -1;  // before the next line; not yet told while negative

    // One line into *line: 1 read, 0 at the end, a negative status, or
    // RELATION_STATEMENT_TOO_LONG when the line is longer than one read of the file layer (it
    // could only make a relation longer than a relation may be).
    std::int32_t read(std::string* line) {
        char buffer[4096];  // more than a text unit reads at once (132)
        std::int32_t count = 0, status = 0;
        if (position < 0) {
            file_unit_tell(&unit, &position, &status);
            if (status < 0) return status;
        }
        file_unit_read_text(&unit, &count, buffer, &status);
        if (status == FILE_END) return 0;
        if (status < 0) return status;
        line->assign(buffer, static_cast<std::size_t>(count));
        const std::int32_t before = position;
        file_unit_tell(&unit, &position, &status);
        if (status < 0) return status;
        if (position - before > count) return 1;  // its line end was read
        // No line end: the file ends here, or the line goes on beyond what one read takes.
        std::int32_t rest = 0;
        file_unit_read_text(&unit, &rest, buffer, &status);
        if (status == FILE_END) return 1;
        return status < 0 ? status : RELATION_STATEMENT_TOO_LONG;
    }
};

void message_pair(std::vector<std::string>* messages, message_code code, const std::string& what) {
    const char* text = message_text_for_code(code);
    messages->push_back(text != nullptr ? text : "");
    messages->push_back(what);
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct GroupReader {
    bool (*loaded)(const char*);
    std::vector<relation_file_group>* groups;
    std::vector<std::string>* messages;

    void statement(const std::string& text) {
        if (text_is_blank_statement(text.c_str()) != 0) return;
        const std::string line = trimmed(text);
        if (line[0] != relation_file_group_marker) {
            groups->back().statements.push_back(text);
            return;
        }
        // A group line: the first group is taken over while it holds no statement.
        if (!(groups->size() == 1 && groups->back().statements.empty() &&
              groups->back().container.empty()))
            groups->emplace_back();
        relation_file_group& group = groups->back();
        group.container = trimmed(line.substr(1));
        if (loaded != nullptr && !loaded(group.container.c_str())) {
            group.skipped = true;
            message_pair(messages, CONTAINER_UNKNOWN, group.container);
        }
    }
};

}  // namespace

std::int32_t relation_file_groups_read(const char* file_name, bool (*loaded)(const char* name),
                                       std::vector<relation_file_group>* groups_out,
                                       std::vector<std::string>* messages_out) {
    relation_messages_register();
    groups_out->assign(1, relation_file_group{});
    messages_out->clear();
    if (std::strlen(file_name) > static_cast<std::size_t>(RELATION_FILE_NAME_LIMIT)) {
        // A name the file layer cannot take is the caller's fault: an internal error.
        message_pair(messages_out, GENERIC_ERROR_CODE, file_name);
        return GENERIC_ERROR_CODE;
    }
    RelationFileUnit file(file_name, RELATION_FILE_READ_ACCESS);
    if (file.status < 0) return file.status;
    GroupReader reader{loaded, groups_out, messages_out};
    RelationLineReader lines{file.unit};
    std::string joined, line;
    bool continued = false;
    for (;;) {
        const std::int32_t got = lines.read(&line);
        if (got < 0) return got;
        if (got == RELATION_STATEMENT_TOO_LONG) {
            message_pair(messages_out, RELATION_STATEMENT_TOO_LONG, line);
            return got;
        }
        if (got == 0) break;
        joined += line;
        continued = !joined.empty() && joined.back() == relation_file_continuation;
        if (continued) joined.pop_back();
        if (joined.size() > static_cast<std::size_t>(RELATION_STATEMENT_LIMIT)) {
            error_text_keep(joined.c_str(), 0);
            message_pair(messages_out, RELATION_STATEMENT_TOO_LONG, joined);
            return RELATION_STATEMENT_TOO_LONG;
        }
        if (continued) continue;
        reader.statement(joined);
        joined.clear();
    }
    if (continued) reader.statement(joined);  // the last line asked for one more
    return file.close();
}

std::int32_t relation_file_lines_write(const char* file_name, bool headers, bool values,
                                       const std::vector<std::string>& containers,
                                       const std::vector<std::vector<relation_file_item>>& items) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < containers.size() && at < items.size(); ++at) {
        if (headers) {
            lines.emplace_back(relation_file_separator);
            lines.push_back(std::string(1, relation_file_group_marker) + " " + containers[at]);
            lines.emplace_back(relation_file_separator);
        }
        for (const relation_file_item& item : items[at]) {
            std::string line = item.text;
            if (values && item.has_value) {
                if (line.size() < static_cast<std::size_t>(RELATION_FILE_VALUE_COLUMN))
                    line.resize(static_cast<std::size_t>(RELATION_FILE_VALUE_COLUMN), ' ');
                char value[40];
                std::snprintf(value, sizeof value, "%.17g", item.value);
                line += " // " + text_decorate(value);
            }
            lines.push_back(line);
        }
    }
    if (file_name == nullptr) {
        status_line_begin();
        for (const std::string& line : lines) status_text_print("%s", line.c_str());
        return 0;
    }
    if (std::strlen(file_name) > static_cast<std::size_t>(RELATION_FILE_NAME_LIMIT))
        return GENERIC_ERROR_CODE;
    RelationFileUnit file(file_name, RELATION_FILE_WRITE_ACCESS);
    if (file.status < 0) return file.status;
    for (const std::string& line : lines) {
        const auto length = static_cast<std::int32_t>(line.size());
        std::int32_t status = 0;
        file_unit_write_text(&file.unit, &length, line.c_str(), &status);
        if (status >= 0) file_unit_end_line(&file.unit, &status);
        if (status < 0) return status;
    }
    return file.close();
}
