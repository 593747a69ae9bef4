// The journal of store writes behind the marks: the write barrier records an object's
// before-image once per mark, and every other store write (creation, deletion, handles, roots,
// contexts, stub records, set and map contents, containers) records a small entry whose undo is
// cheap: a creation is undone by freeing the object, a deletion by clearing its deleted bit
// (a deleted object stays in place while a mark may need it), a word write by copying the image
// back. Rolling back to a mark undoes the entries in reverse order. Releasing the oldest mark
// lets its entries go: objects deleted under it are freed for good then.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

using namespace objstore_detail;

namespace {
// The journal's entries, oldest first, kept in blocks of a fixed size: a long run under a mark (a
// model's restore records several entries for every object it makes) only adds blocks, and never
// moves or copies the entries it holds as it grows.
class LogEntries {
public:
    constexpr LogEntries() = default;
    std::size_t size() const { return size_; }
    LogEntry& operator[](std::size_t at) { return blocks_[at / BLOCK][at % BLOCK]; }
    const LogEntry& operator[](std::size_t at) const { return blocks_[at / BLOCK][at % BLOCK]; }
    LogEntry& back() { return (*this)[size_ - 1]; }
    void push_back(const LogEntry& entry) {
        if (size_ == blocks_.size() * BLOCK)
            blocks_.push_back(std::make_unique_for_overwrite<LogEntry[]>(BLOCK));
        (*this)[size_++] = entry;
    }
    void pop_back() {
        --size_;
        trim();
    }
    // Drops the oldest `count` entries; the others move to the front.
    void erase_front(std::size_t count) {
        if (count >= size_) {
            clear();
            return;
        }
        for (std::size_t at = count; at < size_; ++at) (*this)[at - count] = (*this)[at];
        size_ -= count;
        trim();
    }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t BLOCK = 4096;
    // Keeps one block beyond the last entry, so that a run that pushes and pops around a block's
    // end does not allocate each time.
    void trim() {
        while (blocks_.size() > size_ / BLOCK + 2) blocks_.pop_back();
    }
    std::vector<std::unique_ptr<LogEntry[]>> blocks_;
    std::size_t size_ = 0;
};

struct MarkRecord {
    std::uint32_t id;       // the mark's number, increasing
    std::size_t entry_pos;  // entries before the mark
    std::size_t image_pos;  // image words before the mark
};
struct JournalState {
    LogEntries entries;  // only while a mark exists
    // Where the creation entry that took an object last lies: a hint for
    // journal_made_since_newest_mark, checked before it is trusted.
    std::size_t creation_at = 0;
    std::vector<std::uint32_t> images;  // before-images and saved entries, by offset
    std::vector<MarkRecord> marks;      // oldest first
    // Objects that took the barrier while no mark existed, as runs of chunks that lie side by
    // side in the arena (a restore's objects are one run): first and last id of each.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> epoch;
    std::uint32_t next_mark = 1;
    bool undoing = false;  // a rollback is running: nothing is recorded
};
}  // namespace
static constinit JournalState journal_state;

namespace objstore_detail {

bool journal_active() {
    return !journal_state.marks.empty() && !journal_state.undoing;
}

void journal_record(LogKind kind, std::uint32_t id, std::uint32_t a, std::uint32_t b) {
    journal_state.entries.push_back({kind, id, a, b});
}

// Entries recorded since the newest mark start here.
static std::size_t newest_mark_entries() {
    return journal_state.marks.empty() ? 0 : journal_state.marks.back().entry_pos;
}

void journal_creation(std::uint32_t id) {
    LogEntries& entries = journal_state.entries;
    if (entries.size() > newest_mark_entries()) {
        LogEntry& last = entries.back();
        if (last.kind == LOG_CREATE && id == last.a + chunk_words(arena_object(last.a))) {
            last.a = id;
            journal_state.creation_at = entries.size() - 1;
            return;
        }
    }
    journal_state.creation_at = entries.size();
    entries.push_back({LOG_CREATE, id, id, 0});
}

bool journal_made_since_newest_mark(std::uint32_t id) {
    const LogEntries& entries = journal_state.entries;
    const std::size_t at = journal_state.creation_at;
    if (at < newest_mark_entries() || at >= entries.size()) return false;
    const LogEntry& entry = entries[at];
    // The row's chunks lie side by side from its first to its last: every chunk that begins
    // between them is one of them.
    return entry.kind == LOG_CREATE && id >= entry.id && id <= entry.a;
}

std::uint32_t journal_image(const std::uint32_t* words, std::uint32_t count) {
    const std::size_t offset = journal_state.images.size();
    journal_state.images.insert(journal_state.images.end(), words, words + count);
    return static_cast<std::uint32_t>(offset);
}

const std::uint32_t* journal_image_at(std::uint32_t offset) {
    return journal_state.images.data() + offset;
}

std::uint64_t journal_bytes() {
    return journal_state.entries.size() * sizeof(LogEntry) + journal_state.images.size() * 4;
}

}  // namespace objstore_detail

// Adds a row of chunks side by side (first to last) to the epoch: to the last run when the row
// begins where that run ends or inside it, else as a run of its own.
static void epoch_note(std::uint32_t id, std::uint32_t row_last) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& epoch = journal_state.epoch;
    if (!epoch.empty()) {
        auto& [first, last] = epoch.back();
        if (id >= first && id <= last) {
            last = std::max(last, row_last);
            return;
        }
        if (id == last + chunk_words(arena_object(last))) {
            last = row_last;
            return;
        }
    }
    epoch.emplace_back(id, row_last);
}

// Calls visit for each chunk that begins in the row from first to last, below the arena's top.
template <typename Visit>
static void row_each(std::uint32_t first, std::uint32_t last, Visit&& visit) {
    const std::uint32_t top = arena_top();
    for (std::uint32_t id = first; id <= last && id < top;) {
        if (!arena_is_start(id)) {
            ++id;
            continue;
        }
        persistent_object* object = arena_object(id);
        visit(id);
        id += chunk_words(object);
    }
}

// The before-image: class and flags in one word, the owner, then the words that the object
// uses (all of its room for a plain object, so a later class change cannot leave stale words).
void object_mark_modified(persistent_object* object) {
    if (object == nullptr || (object->flags & OBJECT_FLAG_BARRIER)) return;
    require_live(object, __FILE__, __LINE__);
    const std::uint32_t id = object_id(object);
    object->flags |= OBJECT_FLAG_BARRIER;
    if (!journal_active()) {
        epoch_note(id, id);
        return;
    }
    std::uint32_t words = object_used_words(object);
    std::vector<std::uint32_t>& images = journal_state.images;
    const std::size_t offset = images.size();
    images.resize(offset + 2 + words);
    images[offset] = static_cast<std::uint16_t>(object->class_id) |
                     static_cast<std::uint32_t>(object->flags & ~OBJECT_FLAG_BARRIER) << 16;
    images[offset + 1] = object->owner;
    std::memcpy(images.data() + offset + 2, object_words(object),
                static_cast<std::size_t>(words) * 4);
    journal_record(LOG_IMAGE, id, static_cast<std::uint32_t>(offset), words + 2);
}

static void image_restore(const LogEntry& entry) {
    persistent_object* object = arena_object(entry.id);
    const std::uint32_t* image = journal_image_at(entry.a);
    const auto cls = static_cast<class_id>(image[0] & 0xFFFF);
    if (cls != object->class_id) {
        --class_def(object->class_id)->live;
        ++class_def(cls)->live;
    }
    object->class_id = cls;
    object->flags = static_cast<std::uint8_t>(image[0] >> 16);
    object->owner = image[1];
    owner_note(object);
    std::memcpy(object_words(object), image + 2, static_cast<std::size_t>(entry.b - 2) * 4);
}

// Unmakes a row of objects made one after another, the last made first.
static void creations_undo(std::uint32_t first, std::uint32_t last) {
    if (first == last) {
        object_unmake(first);
        return;
    }
    std::vector<std::uint32_t> row;
    row_each(first, last, [&](std::uint32_t id) { row.push_back(id); });
    for (auto at = row.rbegin(); at != row.rend(); ++at) object_unmake(*at);
}

static void entry_undo(const LogEntry& entry) {
    switch (entry.kind) {
        case LOG_IMAGE:
            image_restore(entry);
            break;
        case LOG_CREATE:
            creations_undo(entry.id, entry.a);
            break;
        case LOG_DELETE:
            object_revive(entry.id);
            break;
        case LOG_HANDLE_SET:
            undo_handle_set(entry.id, entry.a);
            break;
        case LOG_HANDLE_CLEAR:
            undo_handle_clear(entry.id, entry.a);
            break;
        case LOG_ROOT_ADD:
            undo_root_add(entry.id);
            break;
        case LOG_ROOT_REMOVE: {
            void* name = nullptr;
            std::memcpy(&name, journal_image_at(entry.a), sizeof name);
            undo_root_remove(entry.id, name);
            break;
        }
        case LOG_CONTEXT:
            undo_context(entry.id, entry.a);
            break;
        case LOG_STUBREF_ADD:
            undo_stubref_add(entry.id, entry.a, entry.b);
            break;
        case LOG_STUBREF_REMOVE:
            undo_stubref_remove(entry.id, entry.a, entry.b);
            break;
        case LOG_COLL_APPEND:
            undo_coll_append(entry.id, entry.a);
            break;
        case LOG_COLL_ERASE:
            undo_coll_erase(entry.id, entry.a, journal_image_at(entry.b));
            break;
        case LOG_COLL_VALUE:
            undo_coll_value(entry.id, entry.a, entry.b);
            break;
        case LOG_COLL_ENTRIES:
            undo_coll_entries(entry.id, journal_image_at(entry.a), entry.b);
            break;
        case LOG_CONTAINER_ADD:
            undo_container_add(entry.a);
            break;
        case LOG_CONTAINER_REMOVE:
            undo_container_remove(entry.a, entry.b);
            break;
    }
}

// Clears the barrier bit of every object that took it since the newest mark (or, without a
// mark, since the journal was last empty), so that its next write records an image again.
// An object freed since it was recorded (its model closed) may have left its id inside the words
// of a chunk made later, after the arena's top was lowered: only an id where a chunk still
// begins is touched, never the words of another object.
static void barrier_clear(std::uint32_t id) {
    if (id < arena_top() && arena_is_start(id)) arena_object(id)->flags &= ~OBJECT_FLAG_BARRIER;
}

// Clears the barrier bit of every chunk that begins in a run of the epoch. A chunk made there
// since (over freed ones) is cleared too, which at most costs it one more image.
static void epoch_clear() {
    const auto clear = [](std::uint32_t id) { arena_object(id)->flags &= ~OBJECT_FLAG_BARRIER; };
    for (const auto& [first, last] : journal_state.epoch) row_each(first, last, clear);
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(journal_state.epoch);
    for (std::size_t at = newest_mark_entries(); at < journal_state.entries.size(); ++at) {
        const LogEntry& entry = journal_state.entries[at];
        if (entry.kind == LOG_IMAGE) barrier_clear(entry.id);
        if (entry.kind == LOG_CREATE) row_each(entry.id, entry.a, clear);
    }
}

static std::ptrdiff_t mark_index(std::uint32_t mark) {
    for (std::size_t at = 0; at < journal_state.marks.size(); ++at)
        if (journal_state.marks[at].id == mark) return static_cast<std::ptrdiff_t>(at);
    return -1;
}

std::uint32_t store_mark_take() {
    store_init_once();
    epoch_clear();
    const std::uint32_t id = journal_state.next_mark++;
    journal_state.marks.push_back({id, journal_state.entries.size(), journal_state.images.size()});
    return id;
}

message_code store_mark_rollback(std::uint32_t mark) {
    const std::ptrdiff_t index = mark_index(mark);
    if (index < 0) return STORE_UNKNOWN_MARK;
    const MarkRecord target = journal_state.marks[static_cast<std::size_t>(index)];
    journal_state.undoing = true;
    while (journal_state.entries.size() > target.entry_pos) {
        entry_undo(journal_state.entries.back());
        journal_state.entries.pop_back();
    }
    journal_state.undoing = false;
    journal_state.images.resize(target.image_pos);
    journal_state.marks.resize(static_cast<std::size_t>(index) + 1);
    return 0;
}

message_code store_mark_release(std::uint32_t mark) {
    const std::ptrdiff_t index = mark_index(mark);
    if (index < 0) return STORE_UNKNOWN_MARK;
    std::vector<MarkRecord>& marks = journal_state.marks;
    LogEntries& entries = journal_state.entries;
    if (index > 0) {
        // The mark's entries join those of the mark before it.
        marks.erase(marks.begin() + index);
        return 0;
    }
    // The oldest mark: no mark needs the entries before the next one any more.
    const std::size_t end = marks.size() > 1 ? marks[1].entry_pos : entries.size();
    if (marks.size() == 1) {
        // The objects written since this mark keep their barrier bit; the next mark clears it.
        for (std::size_t at = 0; at < entries.size(); ++at) {
            if (entries[at].kind == LOG_IMAGE) epoch_note(entries[at].id, entries[at].id);
            if (entries[at].kind == LOG_CREATE) epoch_note(entries[at].id, entries[at].a);
        }
    }
    // Deleted objects are freed for good now, and the handles they let go under the mark go
    // back to their pages (before the objects, which the release routine is shown).
    for (std::size_t at = 0; at < end; ++at) {
        if (entries[at].kind == LOG_HANDLE_CLEAR)
            handle_release_unheld(entries[at].a, arena_object(entries[at].id));
        else if (entries[at].kind == LOG_DELETE)
            object_release_side(entries[at].id);
    }
    entries.erase_front(end);
    marks.erase(marks.begin());
    for (MarkRecord& record : marks) record.entry_pos -= end;
    if (marks.empty()) {
        entries.clear();
        journal_state.images.clear();
    }
    return 0;
}

std::uint8_t store_mark_exists(std::uint32_t mark) {
    return mark_index(mark) >= 0 ? 1 : 0;
}

std::int32_t store_mark_count() {
    return static_cast<std::int32_t>(journal_state.marks.size());
}

// ---- The store as a checkpoint participant ------------------------------------------------
std::int32_t store_snapshot_take(std::int32_t* cell) {
    *cell = static_cast<std::int32_t>(store_mark_take());
    return 0;
}
std::int32_t store_snapshot_check(std::int32_t snapshot) {
    return store_mark_exists(static_cast<std::uint32_t>(snapshot)) ? 0 : 1;
}
void store_snapshot_restore(std::int32_t snapshot) {
    // A mark that a rollback to an older mark has dropped has nothing left to restore.
    (void)store_mark_rollback(static_cast<std::uint32_t>(snapshot));
}
void store_snapshot_free(std::int32_t snapshot) {
    (void)store_mark_release(static_cast<std::uint32_t>(snapshot));
}
