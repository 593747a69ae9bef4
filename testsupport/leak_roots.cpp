// The leak check at the end of each test process searches for heap blocks that nothing points to,
// starting from the program's variables. Left to itself it reads every writable segment of every
// image word by word; in a sanitizer build those segments are mostly the checkers' records of
// their check sites (file, line and type records: about 40 MB in the core library, against some
// 2.5 MB of variables), and reading them was about a fifth of a plain case's processor time.
//
// So the options below turn the whole-segment search off, and the process instead gives the check
// one block of pages holding a copy of its variables, taken just before the check runs: the data
// objects that an image's symbol table names, and the whole writable segments of an image without
// one. The copy is taken by an exit handler registered before any library's constructor runs, so
// it runs after every destructor of a static object and just before the check (the checker's own
// exit handler, registered at its start, runs last). The records left out hold no pointer into the
// heap, so the check finds the same blocks in use, and every leak it reported is still reported.
#include "testsupport/leak_roots.h"

#if defined(__SANITIZE_ADDRESS__)

#include <fcntl.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/elfsym.h"

namespace testsupport {

namespace {

using address_range = std::pair<std::uintptr_t, std::uintptr_t>;

// Plain values only: the exit handler that reads them runs after every destructor of a static
// object, this one's included.
struct copied_variables {
    address_range* ranges = nullptr;  // live addresses, each a multiple of a word at both ends
    std::size_t range_count = 0;
    std::uintptr_t images[1024] = {};  // load addresses of the images already named
    std::size_t image_count = 0;
    unsigned char* copy = nullptr;  // the pages the check reads, the ranges' table behind them
    std::size_t copy_size = 0;
};

copied_variables variables;

// The ranges as the start lists them, before they move into the pages of the copy.
std::vector<address_range>* listed = nullptr;

constexpr std::uintptr_t word = sizeof(void*);

// The sanitizer runtimes: their variables hold the allocator's own bookkeeping, whose pointers
// into the heap would make leaked blocks look in use (the whole-segment search leaves the
// allocator out for the same reason). They hold no block of the program's.
bool is_sanitizer_runtime(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    return std::strncmp(base, "libasan.so", 10) == 0 || std::strncmp(base, "libubsan.so", 11) == 0 ||
           std::strncmp(base, "liblsan.so", 10) == 0;
}

void add_range(std::uintptr_t begin, std::uintptr_t end) {
    begin &= ~(word - 1);
    end = (end + word - 1) & ~(word - 1);
    if (end <= begin) return;
    if (!listed->empty() && begin >= listed->back().first && begin <= listed->back().second) {
        if (end > listed->back().second) listed->back().second = end;
        return;
    }
    listed->emplace_back(begin, end);
}

// Whether the image loaded at `address` is named already; names it if not.
bool image_known(std::uintptr_t address) {
    for (std::size_t i = 0; i < variables.image_count; ++i)
        if (variables.images[i] == address) return true;
    if (variables.image_count < std::size(variables.images))
        variables.images[variables.image_count++] = address;
    return false;
}

int add_image(dl_phdr_info* info, std::size_t, void*) {
    const char* path = info->dlpi_name;
    const char* file = path != nullptr && path[0] != '\0' ? path : "/proc/self/exe";
    if (is_sanitizer_runtime(file) || image_known(info->dlpi_addr)) return 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> objects;
    bool named = false;
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        named = elf_data_objects_read(fd, &objects);
        close(fd);
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0 || segment.p_memsz == 0)
            continue;
        const std::uint64_t low = segment.p_vaddr;
        const std::uint64_t high = segment.p_vaddr + segment.p_memsz;
        if (!named) {
            add_range(info->dlpi_addr + low, info->dlpi_addr + high);
            continue;
        }
        for (const auto& object : objects) {
            if (object.second <= low || object.first >= high) continue;
            add_range(info->dlpi_addr + std::max(object.first, low),
                      info->dlpi_addr + std::min(object.second, high));
        }
    }
    return 0;
}

// Fills the copy from the variables as they are now, word by word. The words between and after
// the variables are the address checker's guard zones, which an instrumented read would report:
// this copy is not instrumented.
__attribute__((no_sanitize_address)) void copy_variables() {
    auto* to = reinterpret_cast<std::uintptr_t*>(variables.copy);
    const std::size_t words = variables.copy_size / word;
    std::size_t at = 0;
    for (std::size_t r = 0; r < variables.range_count; ++r) {
        const address_range& range = variables.ranges[r];
        for (std::uintptr_t from = range.first; from < range.second && at < words;
             from += word, ++at) {
            // Only changed words are written: a page of the copy that a forked case's process
            // leaves alone stays shared with the case server's.
            const std::uintptr_t value = *reinterpret_cast<const std::uintptr_t*>(from);
            if (to[at] != value) to[at] = value;
        }
    }
}

// Images loaded after the start (libraries opened at run time) are not in the copy: their
// writable segments are named to the check whole, as the default search would read them.
int name_later_image(dl_phdr_info* info, std::size_t, void*) {
    const char* path = info->dlpi_name;
    if ((path != nullptr && is_sanitizer_runtime(path)) || image_known(info->dlpi_addr)) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) != 0 && segment.p_memsz != 0)
            __lsan_register_root_region(
                reinterpret_cast<const void*>(info->dlpi_addr + segment.p_vaddr),
                segment.p_memsz);
    }
    return 0;
}

void before_the_check() {
    copy_variables();
    dl_iterate_phdr(name_later_image, nullptr);
}

}  // namespace

const char* leak_check_options() {
    return "use_globals=0";
}

void leak_roots_setup(int, char**, char**) {
    std::vector<address_range> ranges;
    listed = &ranges;
    dl_iterate_phdr(add_image, nullptr);
    listed = nullptr;
    std::size_t total = 0;
    for (const address_range& range : ranges) total += range.second - range.first;
    const std::size_t table = ranges.size() * sizeof(address_range);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapped = (total + table + page - 1) / page * page;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        // Without the copy the check would miss the variables: name them in place instead.
        for (const address_range& range : ranges)
            __lsan_register_root_region(reinterpret_cast<const void*>(range.first),
                                        range.second - range.first);
        return;
    }
    variables.copy = static_cast<unsigned char*>(pages);
    variables.copy_size = total;
    variables.ranges = reinterpret_cast<address_range*>(variables.copy + total);
    variables.range_count = ranges.size();
    std::copy(ranges.begin(), ranges.end(), variables.ranges);
    __lsan_register_root_region(pages, total);
    std::atexit(before_the_check);
}

void leak_roots_refresh() {
    copy_variables();
}

int leak_check_now() {
    before_the_check();
    return __lsan_do_recoverable_leak_check();
}

}  // namespace testsupport

#else

namespace testsupport {

const char* leak_check_options() {
    return "";
}

void leak_roots_setup(int, char**, char**) {}

void leak_roots_refresh() {}

void leak_roots_refresh() {
    copy_variables();
}

int leak_check_now() {
    return 0;
}

}  // namespace testsupport

#endif
