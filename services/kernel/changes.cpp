// The change report of the last modelling operation (what a copy, an added edge or a face cut did
// to the entities of bodies) and the kernel's journal of lines the host hands it (entry 26).
// The operations themselves note their changes from construction.cpp, topology.cpp and the
// restructuring of a body in table.cpp.
#include <cstdio>
#include <vector>

#include "services/kernel/kernel.h"
#include "services/kernel/kernel_inner.h"
#include "services/kernel/table_inner.h"

namespace {

// The report: one kind per change; entities and partners in step, one position per change and
// two for a transfer (14406: the entity that went, then the one that took it).
struct ChangeReport {
    std::vector<std::int32_t> kinds;
    std::vector<kernel_tag> entities;
    std::vector<std::int32_t> partners;
};
constinit ChangeReport change_report;

struct JournalState {
    std::FILE* file = nullptr;  // open while the journal is on
};
constinit JournalState journal_state;

}  // namespace

void change_report_begin() {
    change_report = {};
}

void change_note(std::int32_t kind, kernel_tag entity, std::int32_t partner) {
    change_report.kinds.push_back(kind);
    change_report.entities.push_back(entity);
    change_report.partners.push_back(partner);
}

void change_partner_set(kernel_tag entity, std::int32_t partner) {
    for (std::size_t at = 0; at < change_report.entities.size(); ++at)
        if (change_report.entities[at] == entity) change_report.partners[at] = partner;
}

void change_note_body_made(const Body& body) {
    change_note(KERNEL_CHANGE_CREATED, body.tag, 0);
    for (const std::vector<TopoItem>& items : body.items)
        for (const TopoItem& item : items) change_note(KERNEL_CHANGE_CREATED, item.tag, 0);
}

void kernel_entry_024(const std::int32_t* entity, std::int32_t* changed, std::int32_t* error) {
    *error = kernel_call("kernel_entry_024", [&] {
        std::int32_t code = KERNEL_OK;
        kernel_tag asked = *entity;
        if (tag_kind(asked) == kobj::identity)
            asked = identity_of(asked, &code)->owner;
        else if (tag_kind(asked) == kobj::attribute)
            asked = attribute_of(asked, &code)->owner;
        else if (tag_kind(asked) == kobj::none)
            return KERNEL_BAD_TAG;
        bool noted = false;
        for (const kernel_tag noted_entity : change_report.entities)
            if (noted_entity == asked) noted = true;
        *changed = noted ? 1 : 0;
        return KERNEL_OK;
    });
}

void kernel_change_report(std::int32_t* count, std::int32_t* kinds, std::int32_t* entities,
                          std::int32_t* partners, std::int32_t* error) {
    *error = kernel_call("kernel_change_report", [&] {
        *count = static_cast<std::int32_t>(change_report.kinds.size());
        *kinds = list_of_words(KERNEL_LIST_INTS, change_report.kinds);
        *entities = list_of_words(KERNEL_LIST_TAGS, change_report.entities);
        *partners = list_of_words(KERNEL_LIST_INTS, change_report.partners);
        return KERNEL_OK;
    });
}

// ---- The journal
// ---------------------------------------------------------------------------------

std::int32_t kernel_journal_open(const char* path) {
    kernel_journal_close();
    journal_state.file = std::fopen(path, "a");
    return journal_state.file == nullptr ? KERNEL_JOURNAL_FAILED : KERNEL_OK;
}

void kernel_journal_close() {
    if (journal_state.file == nullptr) return;
    std::fclose(journal_state.file);
    journal_state.file = nullptr;
}

void kernel_entry_026(const std::int32_t* length, const char* text, std::int32_t* error) {
    if (*length < 0) {
        *error = KERNEL_BAD_ARGUMENT;
        return;
    }
    *error = KERNEL_OK;
    if (journal_state.file == nullptr) return;  // no journal: the line is accepted and dropped
    const auto size = static_cast<std::size_t>(*length);
    const bool written = std::fwrite(text, 1, size, journal_state.file) == size &&
                         std::fputc('\n', journal_state.file) != EOF &&
                         std::fflush(journal_state.file) == 0;
    if (!written) *error = KERNEL_JOURNAL_FAILED;
}
