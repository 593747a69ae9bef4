// Views of the object store as text: the full dump by which two states of the store compare,
// the print of one object (and of what it owns) through a caller's print routine, memory
// figures and the statistics and reports printed on request.
#include "services/objstore/store_internal.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace objstore_detail;

// The dump is a tool of checks, not a reader of outside bytes: the fuzzing build leaves its loops
// out of the coverage it traces, which would otherwise take most of a check's time.
#if defined(__clang__)
#define DUMP_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define DUMP_UNTRACED
#endif

namespace {

// A dump's text, gathered in a block and handed to the string a block at a time: a dump writes a
// few characters for every word of every object, and a store compared by its dump after every
// step (the stream readers' checks) spends its time here.
class DumpText {
public:
    explicit DumpText(std::string& out) : out_(out) {}
    DumpText(const DumpText&) = delete;
    DumpText& operator=(const DumpText&) = delete;
    // Text shorter than a block reaches the string only here or at a flush, so the string is
    // incomplete while the writer lives, unless it is flushed first.
    DUMP_UNTRACED ~DumpText() { flush(); }
    DUMP_UNTRACED void flush() {
        out_.append(block_, used_);
        used_ = 0;
    }

    // Appends a piece and keeps the order of the text: a piece that does not fit the rest of the
    // block first sends the block on. With 4090 bytes held, a piece of 10 would make 4100, so the
    // 4090 go to the string and the 10 start the block again. A piece longer than the whole block
    // skips it and goes straight to the string.
    DUMP_UNTRACED void put(const char* text, std::size_t length) {
        if (used_ + length > sizeof block_) {
            out_.append(block_, used_);
            used_ = 0;
            if (length > sizeof block_) {
                out_.append(text, length);
                return;
            }
        }
        std::memcpy(block_ + used_, text, length);
        used_ += length;
    }
    DUMP_UNTRACED void put(char c) { put(&c, 1); }
    // " %x" of a value, without the formatter.
    DUMP_UNTRACED void hex(std::uint64_t value) {
        // Sixteen digits for 64 bits and the leading space; no terminator is needed, as put takes
        // a length.
        char text[17];
        std::size_t at = sizeof text;
        // The digits are made from the lowest up, so they fill the array from its end: 0x2a stores
        // 'a', then '2', then the space. The test comes after the first digit, so that zero still
        // prints as " 0".
        do {
            text[--at] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        text[--at] = ' ';
        put(text + at, sizeof text - at);
    }
    void format(const char* format, ...) MDDXF_PRINTF(2, 3) {
        // One formatted piece keeps at most 255 characters. vsnprintf returns the length the full
        // text would have had, 300 for instance, so the length is cut to what the array really
        // holds; a negative result, a failed conversion, adds nothing.
        char text[256];
        va_list args;
        va_start(args, format);
        const int length = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (length > 0)
            put(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
    }

private:
    // Held by reference: the string must outlive the writer, whose destructor still appends to it.
    std::string& out_;
    char block_[4096];
    std::size_t used_ = 0;
};

}  // namespace

// One line for one object, its contents by kind.
DUMP_UNTRACED static void object_line(DumpText& out, const persistent_object* object) {
    const std::uint32_t id = object_id(object);
    const ClassDef* def = class_def(object->class_id);
    out.format("%u %s f%u o%u", id, def->name.c_str(), object->flags, object->owner);
    if (object->store_state & STATE_HANDLE) out.format(" h%u", object_handle_peek(object));
    if (object->store_state & STATE_ROOT) out.format(" root");
    if (const std::uint32_t context = object_context_raw(id)) out.format(" c%u", context);
    out.put(':');
    switch (def->kind) {
        case KIND_TEXT:
            out.format(" \"%s\"", text_record_chars(object));
            break;
        case KIND_BLOCK: {
            const std::int32_t count = value_block_count(object);
            out.format(" n%d", count);
            // Doubles are written as their raw bits, not as decimals, so that values which would
            // round to the same text stay apart: 1.0 gives 3ff0000000000000, and 0.0 differs from
            // -0.0.
            if (def->element_words == 2) {
                for (std::int32_t at = 0; at < count; ++at) {
                    std::uint64_t bits;
                    std::memcpy(&bits, value_block_doubles(object) + at, 8);
                    out.hex(bits);
                }
            } else {
                for (std::int32_t at = 0; at < count; ++at)
                    out.hex(value_block_elements(object)[at]);
            }
            break;
        }
        case KIND_COLLECTION: {
            const Collection& coll = collection_of(object);
            out.format(" kind%u", coll.kind);
            for (int at = 0; at < 4; ++at)
                if (!coll.names[at].empty()) out.format(" [%s]", coll.names[at].c_str());
            // Entries no longer live are left out; the others keep the order in which the
            // collection holds them.
            for (const CollEntry& entry : coll.entries)
                if (entry.live) out.format(" %x:%x", entry.key, entry.value);
            break;
        }
        // Any other kind prints its full word_count, whereas object_print_deep looks only at the
        // used words.
        default:
            for (std::uint32_t word = 0; word < object->word_count; ++word)
                out.hex(object_words(object)[word]);
            break;
    }
    out.put('\n');
}

DUMP_UNTRACED std::string store_dump() {
    store_init_once();
    std::string text;
    DumpText out(text);
    // The walk steps over every chunk, live or not, because only a chunk's size tells where the
    // next one starts: a chunk of 6 words at id 2 leads to id 8. Objects therefore come out in
    // rising id order.
    for (std::uint32_t id = 2; id < arena_top(); id += chunk_words(arena_object(id))) {
        const persistent_object* object = arena_object(id);
        if (object_live(object)) object_line(out, object);
    }
    std::vector<std::pair<std::uint32_t, void*>> roots;
    roots_each(
        [](std::uint32_t id, void* name, void* user) {
            static_cast<std::vector<std::pair<std::uint32_t, void*>>*>(user)->emplace_back(id,
                                                                                           name);
        },
        &roots);
    // Sorted by id, then by name pointer, so the text does not depend on the order in which
    // roots_each reports them. The name is printed as an address, not as text.
    std::sort(roots.begin(), roots.end());
    for (const auto& [id, name] : roots) out.format("root %u %p\n", id, name);
    std::vector<std::array<std::uint32_t, 3>> stubs;
    stub_records_each(
        [](std::uint32_t stub, std::uint32_t holder, std::uint32_t word, void* user) {
            static_cast<std::vector<std::array<std::uint32_t, 3>>*>(user)->push_back(
                {stub, holder, word});
        },
        &stubs);
    // Ordered by stub, then holder, then word, for the same reason as the roots.
    std::sort(stubs.begin(), stubs.end());
    for (const auto& record : stubs)
        out.format("stub %u held by %u word %u\n", record[0], record[1], record[2]);
    // Zero both starts the walk and ends it: container_next replaces the id in place with the
    // following one.
    for (std::uint32_t container = 0;;) {
        container_next(&container);
        if (container == 0) break;
        out.format("container %u %s\n", container, container_name_peek(container));
    }
    // The returned string is settled before the writer's destructor runs, so the last block has to
    // be handed over here.
    out.flush();
    return text;
}

store_memory_figures store_memory() {
    store_init_once();
    return arena_figures();
}

// ---- Prints ---------------------------------------------------------------------------------
void object_print(persistent_object* object, void* stream, store_print_fn print) {
    // object_line reads the object's fields without any check, so validity is settled first and a
    // bad pointer is only printed as an address.
    if (!object_is_valid(object)) {
        print(stream, "%p: no live stored object\n", static_cast<void*>(object));
        return;
    }
    std::string line;
    {
        // The inner scope ends the writer before the line is read, which moves its block into the
        // string.
        DumpText text(line);
        object_line(text, object);
    }
    // The line goes through "%s" because stored text may hold percent signs, which must not be
    // read as a format.
    print(stream, "%s", line.c_str());
}

// Prints the object, then whatever it owns, depth first. Each owned object's line follows two
// spaces, at whatever depth it lies. The recursion ends only where an object owns nothing or is
// not valid, so it counts on ownership having no cycles.
void object_print_deep(persistent_object* object, void* stream, store_print_fn print) {
    object_print(object, stream, print);
    if (!object_is_valid(object)) return;
    // The ids are gathered before the first one is printed, so no walk over the object's words is
    // under way while the caller's print routine runs.
    std::vector<std::uint32_t> owned;
    const std::uint32_t words = object_used_words(object);
    for (std::uint32_t word = 0; word < words; ++word)
        if (object_word_kind(object, word) == WORD_OWNED && object_words(object)[word] != 0)
            owned.push_back(object_words(object)[word]);
    for (std::uint32_t id : owned) {
        print(stream, "  ");
        object_print_deep(object_at_checked(id), stream, print);
    }
}

// Gives vfprintf the shape of a caller's print routine; the reports use it when they are handed
// none.
static int print_to_file(void* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(static_cast<FILE*>(stream), format, args);
    va_end(args);
    return written;
}

void store_statistics_a() {
    const store_memory_figures figures = store_memory();
    std::printf("object store: %" PRIu64 " objects, %" PRIu64 " bytes live, %" PRIu64
                " bytes used, %" PRIu64 " bytes free, %" PRIu64 " bytes of marks\n",
                figures.live_objects, figures.live_bytes, figures.used_bytes, figures.free_bytes,
                figures.journal_bytes);
}

void store_statistics_b() {
    // Indexed by class id. store_class_counts is given no length, so the vector must cover the
    // whole class limit.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(class_count_limit()), 0);
    std::int64_t created = 0, deleted = 0;
    store_class_counts(counts.data(), &created, &deleted);
    std::printf("object store: %" PRId64 " objects made, %" PRId64 " deleted\n", created, deleted);
    for (std::size_t cls = 1; cls < counts.size(); ++cls)
        if (counts[cls] != 0)
            std::printf("  %-32s %d\n", class_name(static_cast<class_id>(cls)), counts[cls]);
}

// The first argument is ignored. A caller's own routine also receives stdout as its stream.
void store_report_a(std::int32_t, store_print_fn print, persistent_object* object) {
    object_print(object, stdout, print != nullptr ? print : print_to_file);
}

void store_report_b(std::int32_t, store_print_fn print, persistent_object* object) {
    object_print_deep(object, stdout, print != nullptr ? print : print_to_file);
}
