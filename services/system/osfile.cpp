// The operating-system file layer over POSIX: a table of open handles (a descriptor, the unit
// kind it serves, its record length, whether it made its file, a read-ahead for text lines), a
// table of directory listings (the matching names, read and sorted at open), the by-name
// operations and file information. Statuses and access codes are described in osfile.h.
#include "services/system/osfile.h"
#include "services/system/osfile_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Serves files, directory listings, by-name operations and read-only mappings over POSIX calls. A
// name passes through the normaliser that os_layer_start installs, becomes a zero-terminated
// system path and only then reaches the system, so names are refused until that start. Open files
// and listings sit in two fixed tables of one static state object; a slot's index is the handle
// given out and is valid until its close. A failing system call is normally turned into a status
// by os_errno_status, which also keeps the errno in the shared settings. Reads and writes by
// handle branch on the unit kind stored at open.
constexpr std::int32_t HANDLE_CAPACITY = 64;
constexpr std::int32_t LISTING_CAPACITY = 32;
constexpr std::int32_t AHEAD_SIZE = 512;
constexpr std::int32_t PATH_CAPACITY = FILE_PATH_MAX + 1;  // a full name and its zero byte

// One open file. A slot is freed by assigning a fresh OsHandle, so these defaults describe the
// free state, and the descriptor alone decides whether the slot is in use.
struct OsHandle {
    int descriptor = -1;             // -1: the slot is free
    std::int32_t kind = 0;           // unit kind served: 1 stream, 2 text, 3 blocks, 4 records
    std::int32_t record_length = 0;  // kind 4: bytes of one record; 0 records with a length word
    bool made_file = false;          // opened a new file or replaced one's contents
    char path[PATH_CAPACITY] = {};   // the system name, for removal at close
    char ahead[AHEAD_SIZE] = {};     // kind 2: bytes read past the line handed out
    // The bytes from ahead_next up to ahead_length have been read from the file but not handed
    // out. Equal values mean the buffer is empty and the next line read must refill it.
    std::int32_t ahead_length = 0;
    std::int32_t ahead_next = 0;
};

// A snapshot of one directory, taken at open. The slot owns the array and its entries until
// os_listing_close frees them; copying the struct copies only the pointer, so just one copy may be
// closed.
struct OsListing {
    bool in_use = false;
    char directory[PATH_CAPACITY] = {};  // system name of the listed directory
    // Kept after the scan because a listing opened on a subdirectory reuses its parent's pattern.
    char pattern[FILE_COMPONENT_MAX + 1] = {};
    dirent** names = nullptr;  // matching entries, sorted (scandir's array)
    std::int32_t count = 0;
    std::int32_t next = 0;  // index of the entry handed out next
};

struct OsFileState {
    OsHandle handles[HANDLE_CAPACITY];
    OsListing listings[LISTING_CAPACITY];
    mode_t new_file_permissions = 0666;  // before the process's umask
    bool started = false;
    // The pattern of the listing being opened, for scandir's filter (which takes no argument);
    // set only for the length of that call.
    const char* scan_pattern = nullptr;
    os_naming naming = {};  // the file layer's, from os_layer_start
};
// Initialised at compile time, so the tables are usable even from code that runs before other
// static objects are constructed.
constinit OsFileState os_state;

// The settings of the file layer and this layer (file_layer.h).
constinit file_layer_settings layer_settings{};

char separator() {
    return os_state.naming.separator != nullptr ? os_state.naming.separator() : '/';
}

// The name made full by the file layer's normaliser; every name is refused before the layer
// was started with one.
std::int32_t normalised(std::string_view in, std::int32_t type, std::int32_t flags,
                        std::string* out, std::string* other) {
    if (os_state.naming.normalise == nullptr) return FILE_NAME_REFUSED;
    return os_state.naming.normalise(in, type, flags, out, other);
}

// The same for counted names: a full name longer than a counted_string holds is refused (-5),
// as the counted normaliser refuses it.
std::int32_t normalised(const counted_string* in, std::int32_t type, std::int32_t flags,
                        counted_string* out, counted_string* other) {
    // The second name works in both directions: its text goes in as the component to join, and
    // what the normaliser leaves in it comes back out. It is therefore copied in first and copied
    // back after success.
    std::string full, last = other ? std::string(counted_view(*other)) : std::string();
    const std::int32_t result = normalised(counted_view(*in), type, flags, &full, &last);
    if (result < 0) return result;
    // Both lengths are tested before either result is written, so a refusal leaves the caller's
    // strings as they were. Without the test counted_set would cut the name at 132 characters and
    // it would then name another file.
    if (full.size() > static_cast<std::size_t>(FILE_NAME_MAX) ||
        last.size() > static_cast<std::size_t>(FILE_NAME_MAX))
        return FILE_NAME_REFUSED;
    counted_set(*out, full);
    if (other) counted_set(*other, last);
    return result;
}

// A name as the system sees it: a full name turned into a zero-terminated path, with
// backslashes made slashes in backslash mode.
struct SystemName {
    char text[PATH_CAPACITY];
};

// The text need not end in a zero byte; one is added here. At most FILE_PATH_MAX characters are
// copied, which leaves the last byte of the array for it.
void system_name_from(std::string_view full, SystemName& out) {
    const std::size_t length = std::min<std::size_t>(full.size(), FILE_PATH_MAX);
    std::memcpy(out.text, full.data(), length);
    out.text[length] = '\0';
    if (separator() == '\\') std::replace(out.text, out.text + length, '\\', '/');
}

// The system name of a file-layer name for a mode; a status when the name is refused.
std::int32_t resolve(std::string_view name, std::int32_t mode, SystemName& out,
                     std::string* full_out = nullptr) {
    std::string full;
    const std::int32_t result = os_full_name_long(name, mode, &full);
    if (result < 0) return result;
    // The path is built before the full name is moved out, since the move leaves the local string
    // without its text.
    system_name_from(full, out);
    if (full_out) *full_out = std::move(full);
    return 0;
}

// The same for a counted name; a full name asked for must fit a counted_string (-5).
std::int32_t resolve(const counted_string* name, std::int32_t mode, SystemName& out,
                     counted_string* full_out = nullptr) {
    std::string full;
    const std::int32_t result = resolve(counted_view(*name), mode, out, &full);
    if (result < 0) return result;
    if (full_out) {
        // The limit of 132 applies only when the caller wants the full name back. An operation
        // that needs just the system path accepts a longer one.
        if (full.size() > static_cast<std::size_t>(FILE_NAME_MAX)) return FILE_NAME_REFUSED;
        counted_set(*full_out, full);
    }
    return 0;
}

// Reads errno, so it must be called directly after the failing call, before a close or another
// system call can change it.
std::int32_t failure() {
    return os_errno_status(errno);
}

// Gives null for a number out of range and for a free slot alike; the operations on handles turn
// that into FILE_BAD_UNIT. The pointer refers to the table itself, so changes through it are
// lasting.
OsHandle* handle_of(std::int32_t handle) {
    if (handle < 0 || handle >= HANDLE_CAPACITY) return nullptr;
    OsHandle& entry = os_state.handles[handle];
    return entry.descriptor < 0 ? nullptr : &entry;
}

OsListing* listing_of(std::int32_t handle) {
    if (handle < 0 || handle >= LISTING_CAPACITY) return nullptr;
    OsListing& entry = os_state.listings[handle];
    return entry.in_use ? &entry : nullptr;
}

// A file begins with a label when its first bytes hold a plausible label length (in either
// byte order) and the label magic. The system's failure to read them leaves errno and answers -1:
// a file that cannot be read is not taken for one without a label.
int begins_with_label(int descriptor) {
    unsigned char head[8];
    // pread leaves the file position alone, so the handle being opened still starts at byte 0
    // after the test.
    const ssize_t got = pread(descriptor, head, sizeof head, 0);
    if (got < 0) return -1;
    if (got != static_cast<ssize_t>(sizeof head)) return 0;
    // The byte order is not known yet, so both readings are formed and one large enough is
    // sufficient. The least length 269 is 0x010d: stored as 0d 01 it reads 269 as little and 3329
    // as big. Bytes 01 01 read 257 both ways and are refused before the magic is compared.
    const std::uint32_t little = head[0] | (head[1] << 8);
    const std::uint32_t big = (head[0] << 8) | head[1];
    if (little < FILE_LABEL_MIN_LENGTH && big < FILE_LABEL_MIN_LENGTH) return 0;
    return std::memcmp(head + 2, FILE_LABEL_MAGIC, 4) == 0 ? 1 : 0;
}

// Fills the record; 0, or the status of a label test that could not read the file.
std::int32_t fill_info_from_stat(const struct stat& status, std::string_view base, int descriptor,
                                 file_info_record& info) {
    // Clears the whole record, so fields not set below, such as the label texts, read as empty. It
    // also wipes a record length the caller passed in, which is why os_file_open saves that value
    // first.
    std::memset(&info, 0, sizeof info);
    // At most 30 characters go into the 32-byte field, so the cleared bytes behind them end the
    // text.
    const std::size_t name_length = std::min<std::size_t>(base.size(), FILE_COMPONENT_MAX);
    std::memcpy(info.name, base.data(), name_length);
    info.name_length = static_cast<std::int32_t>(name_length);
    if (S_ISDIR(status.st_mode)) {
        info.kind_code = OS_KIND_DIRECTORY;
    } else {
        // A device or a pipe cannot be read at a position: it simply has no label.
        const int label = descriptor >= 0 ? begins_with_label(descriptor) : 0;
        if (label < 0 && S_ISREG(status.st_mode)) return failure();
        info.kind_code = label > 0 ? OS_KIND_LABELLED : OS_KIND_FILE;
    }
    info.record_length = FILE_BLOCK;
    // The field has 32 bits; a larger file reports 4294967295 instead of a size wrapped round to a
    // small number.
    info.size = static_cast<std::uint32_t>(std::min<off_t>(status.st_size, 0xffffffff));
    // The stamp is split into halves of 16 bits: 0x65a1b2c3 seconds become 0x65a1 in words[0] and
    // 0xb2c3 in words[1]. os_file_op_1861 joins them again in the same order.
    const auto seconds = static_cast<std::uint32_t>(status.st_mtime);
    info.words[0] = static_cast<std::int32_t>(seconds >> 16);
    info.words[1] = static_cast<std::int32_t>(seconds & 0xffff);
    // The further words tell one version of a file from another beyond the second: the
    // nanoseconds of the modification time, the file's number and its device.
    info.words[2] = static_cast<std::int32_t>(status.st_mtim.tv_nsec);
    info.words[3] = static_cast<std::int32_t>(static_cast<std::uint64_t>(status.st_ino));
    info.words[4] = static_cast<std::int32_t>(static_cast<std::uint64_t>(status.st_ino) >> 32);
    info.words[5] = static_cast<std::int32_t>(static_cast<std::uint64_t>(status.st_dev));
    info.flags = FILE_INFO_STAMP;  // the modification time stands as the stamp
    return 0;
}

// The result points into the given path, which must outlive it. A path without a slash is its own
// last component.
std::string_view base_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string_view(slash + 1) : std::string_view(path);
}

// The information of a system name, the label test included for plain files.
std::int32_t info_of_path(const char* path, file_info_record& info) {
    struct stat status {};
    // stat follows symbolic links, so the record describes the file a link leads to, while the
    // name in it is still the link's.
    if (stat(path, &status) != 0) return failure();
    int descriptor = -1;
    // Only a regular file is opened for the label test; opening a pipe here could wait for a
    // writer.
    if (S_ISREG(status.st_mode)) descriptor = open(path, O_RDONLY | O_CLOEXEC);
    const std::int32_t filled = fill_info_from_stat(status, base_of(path), descriptor, info);
    if (descriptor >= 0) close(descriptor);
    return filled;
}

// Code 2 fails when the file exists, 3 empties an existing one, 5 needs an existing one, and the
// default makes a missing file but keeps the contents of one already there. os_file_open looks for
// O_CREAT in the result to learn whether the open may make a file.
int open_flags(std::int32_t access) {
    switch (access) {
        case 1:
            return O_RDONLY;
        case 2:
            return O_RDWR | O_CREAT | O_EXCL;
        case 3:
            return O_RDWR | O_CREAT | O_TRUNC;
        case 5:
            return O_RDWR;
        default:
            return O_RDWR | O_CREAT;
    }
}

// Kind 2: one line into destination. A line longer than count continues at the next read.
std::int32_t read_line(OsHandle& handle, std::int32_t count, char* destination) {
    std::int32_t stored = 0;
    bool any = false;
    for (;;) {
        // Characters come from the read-ahead buffer, which is refilled only once it is used up;
        // what is left after this line stays for the next call.
        if (handle.ahead_next == handle.ahead_length) {
            const ssize_t got = read(handle.descriptor, handle.ahead, AHEAD_SIZE);
            if (got < 0) return failure();
            handle.ahead_length = static_cast<std::int32_t>(got);
            handle.ahead_next = 0;
            // A last line without a newline is returned as an ordinary line, and the call after it
            // reports the end. An empty line gives 0, which differs from FILE_END.
            if (got == 0) return any ? stored : FILE_END;
        }
        const char c = handle.ahead[handle.ahead_next];
        // The newline is tested before the full destination. With count 3 and the text "abc" and a
        // newline, the newline is consumed in the same call; in the other order the next read
        // would return an empty line that is not in the file.
        if (c == '\n') {
            ++handle.ahead_next;
            break;
        }
        if (stored == count) break;  // the rest of the line comes with the next read
        ++handle.ahead_next;
        any = true;
        destination[stored++] = c;
    }
    // Lines ended by carriage return and newline lose both: "ab" ended that way gives length 2.
    // The carriage return stays in the destination but lies behind the returned length.
    if (stored > 0 && destination[stored - 1] == '\r') --stored;
    return stored;
}

// A single read may deliver less than asked, so it is repeated until count is reached or the file
// ends. A result below count thus means the end was met. An error gives its status in place of the
// number of bytes already read.
std::int32_t read_exact(int descriptor, void* destination, std::int32_t count) {
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t got = read(descriptor, static_cast<char*>(destination) + done,
                                 static_cast<std::size_t>(count - done));
        if (got < 0) return failure();
        if (got == 0) break;
        done += static_cast<std::int32_t>(got);
    }
    return done;
}

// The system may accept only part of the data in one write, so the rest is offered again from
// where it stopped. A result that is not negative equals count.
std::int32_t write_all(int descriptor, const void* source, std::int32_t count) {
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t put = write(descriptor, static_cast<const char*>(source) + done,
                                  static_cast<std::size_t>(count - done));
        if (put < 0) return failure();
        done += static_cast<std::int32_t>(put);
    }
    return done;
}

// Kind 4: one record. Fixed records fill record_length bytes; records of length 0 carry a
// 32-bit little-endian length word before their bytes.
std::int32_t read_record(OsHandle& handle, std::int32_t count, char* destination) {
    // The start is remembered so that a refused length word can be given back and the same record
    // read again.
    const off_t start = lseek(handle.descriptor, 0, SEEK_CUR);
    std::int32_t length = handle.record_length;
    if (length == 0) {
        unsigned char word[4];
        const std::int32_t got = read_exact(handle.descriptor, word, 4);
        if (got < 0) return got;
        // No byte at all is the proper end of the file; one to three bytes mean that the file
        // stops inside a length word.
        if (got == 0) return FILE_END;
        if (got < 4) return FILE_BEYOND_SIZE;
        // The low byte comes first: 05 01 00 00 gives 5 + 256 = 261. The top byte is widened to
        // unsigned before its shift, because a value from 0x80 up would not fit a signed int; it
        // then shows as a negative length and is refused below.
        length = static_cast<std::int32_t>(word[0] | (word[1] << 8) | (word[2] << 16) |
                                           (static_cast<std::uint32_t>(word[3]) << 24));
        if (length < 0 || length > count) {
            lseek(handle.descriptor, start, SEEK_SET);  // the record stays for a larger read
            return FILE_BAD_STORED_LENGTH;
        }
    }
    // A fixed record may be longer than the caller's room. With records of 100 bytes and count 40,
    // 40 bytes are delivered and the seek below skips 60, so the next read starts at the next
    // record.
    const std::int32_t wanted = std::min(length, count);
    const std::int32_t got = read_exact(handle.descriptor, destination, wanted);
    if (got < 0) return got;
    // Nothing read is the end only for fixed records. A record with a length word may be empty,
    // and then 0 is its proper result; if its word promised bytes that are absent, the next test
    // reports FILE_BEYOND_SIZE.
    if (got == 0 && handle.record_length != 0) return FILE_END;
    if (got < wanted) return FILE_BEYOND_SIZE;
    if (length > wanted) lseek(handle.descriptor, length - wanted, SEEK_CUR);
    return got;
}

std::int32_t write_record(OsHandle& handle, std::int32_t count, const void* data) {
    if (handle.record_length == 0) {
        // The length goes out low byte first whatever the machine's own order, matching the way
        // read_record puts it together.
        const unsigned char word[4] = {
            static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
            static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
        const std::int32_t put = write_all(handle.descriptor, word, 4);
        if (put < 0) return put;
        return write_all(handle.descriptor, data, count);
    }
    // Data beyond the record length would run into the next record's place and shift the records
    // behind it.
    if (count > handle.record_length) return FILE_BAD_VALUE;
    const std::int32_t put = write_all(handle.descriptor, data, count);
    if (put < 0) return put;
    static constexpr char zeros[FILE_BLOCK] = {};
    // Pads the record with zero bytes in pieces of at most 512, the size of the constant block.
    // For a record of 1200 bytes and 100 of data, 1100 are left and go out as 512, 512 and 76.
    for (std::int32_t left = handle.record_length - count; left > 0;) {
        const std::int32_t piece = std::min(left, FILE_BLOCK);
        const std::int32_t padded = write_all(handle.descriptor, zeros, piece);
        if (padded < 0) return padded;
        left -= piece;
    }
    // The padding is not counted: the caller gets back the number of its own bytes.
    return count;
}

// Keeps a name inside the directory it is joined to. Both kinds of slash are refused whatever the
// separator is, since system_name_from turns a backslash into a slash in backslash mode.
bool name_is_component(std::string_view name) {
    return !name.empty() && name.size() <= FILE_COMPONENT_MAX && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

}  // namespace

// ---- Start, stop, options, settings ----------------------------------------------------------

namespace {

// A directory name for the settings: the given one when it fits a name, else the fallback (a
// directory cut to 132 characters would name another directory).
std::string_view fitting(const char* directory, std::string_view fallback) {
    // getenv answers null for a variable that is not set, so a null and an empty value both lead
    // to the fallback.
    if (!directory || !*directory ||
        std::strlen(directory) > static_cast<std::size_t>(FILE_NAME_MAX))
        return fallback;
    return directory;
}

}  // namespace

file_layer_settings& file_layer_settings_get() {
    return layer_settings;
}

// The naming functions are installed first, so names can be resolved from here on. A directory is
// filled in only while its length is 0, so one set earlier through os_file_op_1610 is kept, also
// when the layer is started again.
std::int32_t os_layer_start(const os_naming& naming) {
    os_state.naming = naming;
    file_layer_settings& settings = file_layer_settings_get();
    if (settings.directories[0].length <= 0) {
        char here[4096];
        // Only this step can fail the start. A missing HOME or TMPDIR has a fallback, but a
        // current directory that cannot be determined ends the call with its status.
        if (!getcwd(here, sizeof here)) return failure();
        counted_set(settings.directories[0], fitting(here, "."));
    }
    if (settings.directories[1].length <= 0)
        counted_set(settings.directories[1], fitting(std::getenv("HOME"), "."));
    if (settings.directories[2].length <= 0)
        counted_set(settings.directories[2], fitting(std::getenv("TMPDIR"), "/tmp"));
    os_state.started = true;
    return 0;
}

// Closes what is still open through the ordinary close calls, so the listings' memory is released
// too. Dispose 0 keeps the files that handles made. The naming functions and the settings remain
// in place.
void os_layer_stop() {
    for (std::int32_t handle = 0; handle < HANDLE_CAPACITY; ++handle) {
        if (os_state.handles[handle].descriptor >= 0) (void)os_file_close(handle, 0);
    }
    for (std::int32_t handle = 0; handle < LISTING_CAPACITY; ++handle) {
        if (os_state.listings[handle].in_use) (void)os_listing_close(handle);
    }
    os_state.started = false;
}

// Takes one word per call and moves the cursor behind it, so repeated calls walk through the text
// until false. "a=1, b" gives a with value 1, then b with an empty value. The results are views
// into the caller's text, which must outlive them.
bool os_option_tokenise(std::string_view& cursor, std::string_view& name, std::string_view& value) {
    const auto is_gap = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
    while (!cursor.empty() && is_gap(cursor.front())) cursor.remove_prefix(1);
    if (cursor.empty()) return false;
    std::size_t end = 0;
    while (end < cursor.size() && !is_gap(cursor[end])) ++end;
    std::string_view word = cursor.substr(0, end);
    cursor.remove_prefix(end);
    // The word is split at the first equals sign, so "x=1=2" has the value "1=2". Without a sign,
    // substr with npos takes the whole word as the name.
    const std::size_t equals = word.find('=');
    name = word.substr(0, equals);
    value = equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    return true;
}

void os_prefix_char_set(char first, char second) {
    file_layer_settings& settings = file_layer_settings_get();
    settings.prefix[0] = first;
    settings.prefix[1] = second;
}

std::int32_t os_setting_get(std::int32_t code, void* value) {
    std::int32_t answer = 0;
    switch (code) {
        case OS_SETTING_BLOCK:
            answer = FILE_BLOCK;
            break;
        case OS_SETTING_NAME_MAX:
            answer = FILE_NAME_MAX;
            break;
        case OS_SETTING_COMPONENT_MAX:
            answer = FILE_COMPONENT_MAX;
            break;
        case OS_SETTING_INFO_FLAGS:
            answer = static_cast<std::int32_t>(FILE_INFO_STAMP | FILE_INFO_VALUE | FILE_INFO_TEXT1 |
                                               FILE_INFO_TEXT2);
            break;
        case OS_SETTING_PERMISSIONS:
            answer = static_cast<std::int32_t>(os_state.new_file_permissions);
            break;
        default:
            return FILE_BAD_VALUE;
    }
    // The destination may be null; the call then only tells whether the code is known.
    if (value) *static_cast<std::int32_t*>(value) = answer;
    return 0;
}

std::int32_t os_setting_set(std::int32_t code, const void* value) {
    if (code != OS_SETTING_PERMISSIONS || !value) return FILE_BAD_VALUE;
    const std::int32_t bits = *static_cast<const std::int32_t*>(value);
    // Only the nine read, write and execute bits are accepted. They apply to files made by later
    // opens, and the process's umask still takes its part away.
    if (bits < 0 || bits > 0777) return FILE_BAD_VALUE;
    os_state.new_file_permissions = static_cast<mode_t>(bits);
    return 0;
}

// Codes 0 and 2 count the slots in use by walking the tables, so no separate counter has to be
// kept in step. Unlike os_setting_get, an unknown code answers 0 and not a status.
std::int32_t os_layer_query(std::int32_t code) {
    switch (code) {
        case 0:
            return static_cast<std::int32_t>(
                std::count_if(std::begin(os_state.handles), std::end(os_state.handles),
                              [](const OsHandle& handle) { return handle.descriptor >= 0; }));
        case 1:
            return HANDLE_CAPACITY;
        case 2:
            return static_cast<std::int32_t>(
                std::count_if(std::begin(os_state.listings), std::end(os_state.listings),
                              [](const OsListing& listing) { return listing.in_use; }));
        case 3:
            return file_layer_settings_get().last_os_error;
        default:
            return 0;
    }
}

void os_error_text(counted_string* text) {
    const std::int32_t error = file_layer_settings_get().last_os_error;
    // The message is copied at once because strerror may reuse its buffer at the next call; a text
    // over 132 characters is cut.
    counted_set(*text, error == 0 ? "no system error" : std::strerror(error));
}

// Takes a name that is already full and does not normalise it. The answer is the plain errno and
// not a layer status, and the settings' last error stays as it was.
std::int32_t os_file_access(std::string_view full_name, std::int32_t bits) {
    SystemName name{};
    system_name_from(full_name, name);
    return access(name.text, bits) == 0 ? 0 : errno;
}

// Each nonzero error replaces the one kept in the settings, and 0 passes without touching it.
// ENOTDIR counts as not found as well, because nothing can lie below a path component that is no
// directory.
std::int32_t os_errno_status(std::int32_t error) {
    if (error == 0) return 0;
    file_layer_settings& settings = file_layer_settings_get();
    settings.last_os_error = error;
    const std::int32_t status =
        error == ENOENT || error == ENOTDIR ? FILE_NOT_FOUND : FILE_OS_ERROR;
    settings.last_os_status = status;
    return status;
}

std::int32_t os_full_name_long(std::string_view name, std::int32_t mode, std::string* full) {
    // Reduces a mode to a file type from 0 to 999, also for negative modes, whose remainder in C++
    // is negative: 2005 gives 5, and -1 gives -1 + 1000 = 999.
    const std::int32_t type = ((mode % 1000) + 1000) % 1000;
    const std::int32_t flags = PATH_FULL | PATH_ADD_EXT;
    const std::int32_t result = normalised(name, type, flags, full, nullptr);
    // The normaliser may answer with a positive number; callers here see just 0 or a negative
    // status.
    return result < 0 ? result : 0;
}

std::int32_t os_full_name(const counted_string* name, std::int32_t mode, counted_string* full) {
    std::string text;
    const std::int32_t result = os_full_name_long(counted_view(*name), mode, &text);
    if (result < 0) return result;
    if (text.size() > static_cast<std::size_t>(FILE_NAME_MAX)) return FILE_NAME_REFUSED;
    counted_set(*full, text);
    return 0;
}

// ---- Handles -------------------------------------------------------------------------------

namespace {

// The trace of opens: when the variable names a file, the system name of every file the layer
// opens is appended to it, one a line, so that a run can be shown to have read only what it
// should. Nothing else is written there; a trace that cannot be written is passed over.
constexpr const char* OPEN_TRACE_VARIABLE = "MDDXF_FILE_TRACE";

void open_traced(const char* path) {
    const char* trace = std::getenv(OPEN_TRACE_VARIABLE);
    if (trace == nullptr || trace[0] == '\0') return;
    // O_APPEND puts each write at the current end of the file, so several processes can add to one
    // trace. This open is made directly and leaves no line of its own.
    const int descriptor = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    std::string line = path;
    line += '\n';
    (void)write_all(descriptor, line.data(), static_cast<std::int32_t>(line.size()));
    close(descriptor);
}

}  // namespace

std::int32_t os_file_open(std::string_view name, std::int32_t access_kind, std::int32_t mode,
                          file_info_record* info, counted_string* name_out) {
    // One number carries two: the low four bits are the access code and the next four the unit
    // kind. For 33 that is access 1, reading, and kind 2, text.
    const std::int32_t access_code = access_kind % 16;
    const std::int32_t kind = (access_kind / 16) & 0xf;
    // The slot is looked for before the system is asked for anything, so a full table fails
    // without having made or emptied a file. The lowest free number is taken, and numbers are
    // therefore reused.
    auto* free_slot = std::find_if(std::begin(os_state.handles), std::end(os_state.handles),
                                   [](const OsHandle& handle) { return handle.descriptor < 0; });
    if (free_slot == std::end(os_state.handles)) return os_errno_status(EMFILE);
    SystemName path{};
    std::string full;
    const std::int32_t resolved = resolve(name, mode, path, &full);
    if (resolved < 0) return resolved;

    // Whether the file was there before: asked only of an open that may make it (an open that
    // may not finds the file or fails).
    const int flags = open_flags(access_code);
    const bool existed = (flags & O_CREAT) == 0 || access(path.text, F_OK) == 0;
    // Written before the open itself, so a name whose open then fails is in the trace too.
    open_traced(path.text);
    // A file opened to read is opened without waiting: a named pipe would otherwise hold the
    // run until some other process wrote to it. A pipe or a socket is refused; a file is read
    // with ordinary blocking reads.
    const bool read_only = flags == O_RDONLY;
    const int descriptor = open(path.text, flags | O_CLOEXEC | (read_only ? O_NONBLOCK : 0),
                                os_state.new_file_permissions);
    if (descriptor < 0) return failure();
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        // The error is taken before close, which may change errno. A failed fstat leaves the
        // status zeroed, which is no directory, so errno is chosen. The test for a directory is
        // needed because the system lets one be opened for reading.
        const std::int32_t error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        close(descriptor);
        return os_errno_status(error);
    }
    if (read_only && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))) {
        close(descriptor);
        return FILE_NOT_REGULAR;
    }
    // A regular file's reads wait for the disk with the flag or without it; a device loses it.
    if (read_only && !S_ISREG(status.st_mode) &&
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        const std::int32_t error = errno;
        close(descriptor);
        return os_errno_status(error);
    }

    if (info) {
        // The record is both request and answer: the caller's record length comes in through it,
        // and filling clears it. It is put back because the handle takes its record length from
        // there.
        const std::int32_t record_length = info->record_length;
        if (const std::int32_t filled =
                fill_info_from_stat(status, base_of(path.text), descriptor, *info);
            filled < 0) {
            // The slot has not been claimed yet, so closing the descriptor is all the cleaning up
            // needed.
            close(descriptor);
            return filled;
        }
        info->record_length = record_length;
    }
    OsHandle& handle = *free_slot;
    handle = OsHandle{};
    handle.descriptor = descriptor;
    handle.kind = kind;
    // Only kind 4 uses a record length. A missing record or a negative length becomes 0, which
    // stands for records that carry their own length word.
    handle.record_length = kind == FILE_KIND_RECORDS && info ? std::max(info->record_length, 0) : 0;
    // Only a regular file is ever the handle's to remove: a device or a pipe opened for
    // replacing stays where it is, whoever runs the program.
    handle.made_file = S_ISREG(status.st_mode) && (!existed || access_code == 3);
    std::memcpy(handle.path, path.text, sizeof handle.path);
    if (name_out) counted_set(*name_out, full);
    return static_cast<std::int32_t>(free_slot - std::begin(os_state.handles));
}

// The slot is freed even when closing fails, so the number must not be used again whatever the
// status. With dispose 1 the file is removed by the path saved at open, but only if this handle
// made it or replaced its contents.
std::int32_t os_file_close(std::int32_t handle_number, std::int32_t dispose) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    std::int32_t status = close(handle->descriptor) == 0 ? 0 : failure();
    // Removal is tried also after a failed close; the status then stays that of the close.
    if (dispose == 1 && handle->made_file && unlink(handle->path) != 0 && status == 0)
        status = failure();
    *handle = OsHandle{};
    return status;
}

std::int32_t file_text_read(std::int32_t handle_number, std::int32_t count, void* destination) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    if (count < 0) return FILE_BAD_VALUE;
    char* bytes = static_cast<char*>(destination);
    switch (handle->kind) {
        case FILE_KIND_TEXT:
            return read_line(*handle, count, bytes);
        case FILE_KIND_RECORDS:
            return read_record(*handle, count, bytes);
        default: {
            // For the other kinds a short count means that the file ended on the way. FILE_END is
            // given only when bytes were wanted and none came, so a read of 0 bytes answers 0.
            const std::int32_t got = read_exact(handle->descriptor, bytes, count);
            return got == 0 && count > 0 ? FILE_END : got;
        }
    }
}

std::int32_t file_text_write(std::int32_t handle_number, std::int32_t count, const void* data) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    // On a text unit the count -1 ends the line and writes no data, so a line can be put together
    // from several calls. For the other kinds -1 is refused like any negative count.
    if (handle->kind == FILE_KIND_TEXT && count == -1)
        return write_all(handle->descriptor, "\n", 1);
    if (count < 0) return FILE_BAD_VALUE;
    if (handle->kind == FILE_KIND_RECORDS) return write_record(*handle, count, data);
    return write_all(handle->descriptor, data, count);
}

std::int32_t file_unit_os_seek(std::int32_t handle_number, std::uint32_t position) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    if (lseek(handle->descriptor, static_cast<off_t>(position), SEEK_SET) < 0) return failure();
    // The buffered bytes belong to the old position; if they were kept, the next line read would
    // return text from there. They are dropped only after the seek has succeeded.
    handle->ahead_length = handle->ahead_next = 0;
    return 0;
}

std::int32_t os_file_tell(std::int32_t handle_number) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    const off_t here = lseek(handle->descriptor, 0, SEEK_CUR);
    if (here < 0) return failure();
    // The descriptor stands behind the read-ahead, so the unread bytes are taken off. With 512
    // bytes read and 20 handed out the answer is 512 - (512 - 20) = 20.
    return static_cast<std::int32_t>(here - (handle->ahead_length - handle->ahead_next));
}

std::int32_t os_file_size(std::int32_t handle_number) {
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    struct stat status {};
    if (fstat(handle->descriptor, &status) != 0) return failure();
    // Negative results are statuses, so a size beyond 2147483647 is reported as that number and
    // cannot turn negative.
    return static_cast<std::int32_t>(std::min<off_t>(status.st_size, 0x7fffffff));
}

// ---- By name -------------------------------------------------------------------------------

std::int32_t os_file_op_1500(std::string_view name, std::int32_t mode) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return access(path.text, F_OK) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1510(const counted_string* name, std::int32_t mode) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return unlink(path.text) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1511(const counted_string* name, std::int32_t mode) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // rmdir refuses a directory that still has entries, so this does not remove a tree.
    return rmdir(path.text) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1520(const counted_string* name, std::int32_t mode,
                             const counted_string* new_name) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // The new name takes the place of the last component only, so the file stays in its directory:
    // "/a/b/old" with "new" becomes "/a/b/new". It is used as given, without the default extension
    // or a case conversion that the normaliser might add.
    if (!name_is_component(counted_view(*new_name))) return FILE_NAME_REFUSED;
    SystemName target = path;
    char* slash = std::strrchr(target.text, '/');
    char* base = slash ? slash + 1 : target.text;
    const std::string_view new_base = counted_view(*new_name);
    // Equality is refused too, because the zero byte needs a place behind the name.
    if (static_cast<std::size_t>(base - target.text) + new_base.size() >= sizeof target.text)
        return FILE_NAME_REFUSED;
    std::memcpy(base, new_base.data(), new_base.size());
    base[new_base.size()] = '\0';
    // rename replaces a file that already has the target name; nothing here tests for one.
    return rename(path.text, target.text) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1530(const counted_string* name) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, 0, path); refused < 0) return refused;
    return mkdir(path.text, 0777) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1540(const counted_string* name, std::int32_t mode, std::int32_t size) {
    if (size < 0) return FILE_BAD_VALUE;
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // A smaller size cuts the file off; a larger one extends it with bytes that read as zero.
    return truncate(path.text, size) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1541(const counted_string* name, std::int32_t mode) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    struct stat status {};
    if (stat(path.text, &status) != 0) return failure();
    // A plain 1 or 0 is the answer; a name that cannot be examined gives a negative status, so
    // test the sign before using the result as a truth value.
    return S_ISDIR(status.st_mode) ? 1 : 0;
}

std::int32_t os_file_op_1600(std::int32_t mode, counted_string* record) {
    if (mode < 0 || mode > 2) return FILE_BAD_VALUE;
    *record = file_layer_settings_get().directories[mode];
    return 0;
}

std::int32_t os_file_op_1610(std::int32_t mode, const counted_string* name) {
    if (mode < 0 || mode > 2) return FILE_BAD_VALUE;
    // Made unsigned, a negative length becomes a very large number, so the one comparison refuses
    // both ends: -1 turns into 4294967295.
    if (static_cast<std::uint32_t>(name->length) > FILE_NAME_MAX) return FILE_NAME_TOO_LONG;
    file_layer_settings_get().directories[mode] = *name;
    return 0;
}

std::int32_t os_file_op_1800(const counted_string* name, std::int32_t mode, std::int32_t which) {
    // Indexed by which: 0 asks whether the file exists, 1 whether it may be read, 2 whether it may
    // be written. The range test below must come before the index is used.
    static constexpr int bits[] = {F_OK, R_OK, W_OK};
    if (which < 0 || which > 2) return FILE_BAD_VALUE;
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return access(path.text, bits[which]) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1810(const counted_string* name, std::int32_t mode) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    struct stat status {};
    if (stat(path.text, &status) != 0) return failure();
    return static_cast<std::int32_t>(std::min<off_t>(status.st_size, 0x7fffffff));
}

std::int32_t os_file_op_1811(counted_string* name) {
    // A fresh empty file made with O_EXCL in the temporary directory, so that no other user can
    // have put a file or a link there under that name first.
    const counted_string& directory = file_layer_settings_get().directories[2];
    SystemName pattern{};
    const std::string_view base = counted_view(directory);
    static constexpr char leaf[] = "/mdtmpXXXXXX";
    // sizeof leaf counts 12 characters and the zero byte, so the sum is the space for the whole
    // path, its end included.
    if (base.size() + sizeof leaf > sizeof pattern.text) return FILE_NAME_TOO_LONG;
    std::memcpy(pattern.text, base.data(), base.size());
    std::memcpy(pattern.text + base.size(), leaf, sizeof leaf);
    // mkstemp replaces the six X characters in place, so afterwards the pattern holds the real
    // name. The descriptor is closed at once; the empty file stays and is the caller's to remove.
    const int descriptor = mkstemp(pattern.text);
    if (descriptor < 0) return failure();
    close(descriptor);
    counted_set(*name, pattern.text);
    return 0;
}

std::int32_t os_file_op_1820(const counted_string* name, std::int32_t mode,
                             counted_string* resolved) {
    SystemName path{};
    counted_string full{};
    // The full name goes to a local string first, so the caller's is written only once the file is
    // known to exist.
    if (const std::int32_t refused = resolve(name, mode, path, &full); refused < 0) return refused;
    if (access(path.text, F_OK) != 0) return failure();
    *resolved = full;
    return 0;
}

std::int32_t os_file_op_1830(const counted_string* name, std::int32_t mode,
                             std::int32_t permissions) {
    // The limit also admits the set-user, set-group and sticky bits, which os_setting_set refuses.
    // chmod takes the value as it is, without the umask.
    if (permissions < 0 || permissions > 07777) return FILE_BAD_VALUE;
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return chmod(path.text, static_cast<mode_t>(permissions)) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1831(const counted_string* name, std::int32_t mode,
                             std::int32_t* permissions) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    struct stat status {};
    if (stat(path.text, &status) != 0) return failure();
    *permissions = static_cast<std::int32_t>(status.st_mode & 07777);
    return 0;
}

std::int32_t os_file_op_1840(const counted_string* name, std::int32_t mode,
                             const counted_string* directory) {
    (void)mode;
    // Makes a directory called name inside the given one. The name must be a single component, or
    // the join could lead out of that directory.
    if (!name_is_component(counted_view(*name))) return FILE_NAME_REFUSED;
    counted_string joined{};
    const std::int32_t type = 0;
    const std::int32_t flags = PATH_FULL | PATH_JOIN;
    // The normaliser's second name is overwritten with its result, so it gets a copy and the
    // caller's constant name is left alone.
    counted_string other = *name;
    if (const std::int32_t refused = normalised(directory, type, flags, &joined, &other);
        refused < 0)
        return refused;
    SystemName path{};
    system_name_from(counted_view(joined), path);
    return mkdir(path.text, 0777) == 0 ? 0 : failure();
}

std::int32_t os_file_op_1850(const counted_string* name, std::int32_t mode,
                             file_info_record* record) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return info_of_path(path.text, *record);
}

std::int32_t os_file_op_1860(const counted_string* directory, std::int32_t mode,
                             const counted_string* name, counted_string* found) {
    if (!name_is_component(counted_view(*name))) return FILE_NAME_REFUSED;
    counted_string joined{};
    counted_string other = *name;
    const std::int32_t type = ((mode % 1000) + 1000) % 1000;
    // Unlike os_file_op_1840, the type taken from the mode adds its default extension to the
    // joined name. The name is handed back before the file is looked for, so the caller learns
    // what was tried even when it is missing.
    const std::int32_t flags = PATH_FULL | PATH_JOIN | PATH_ADD_EXT;
    if (const std::int32_t refused = normalised(directory, type, flags, &joined, &other);
        refused < 0)
        return refused;
    SystemName path{};
    system_name_from(counted_view(joined), path);
    *found = joined;
    struct stat status {};
    if (stat(path.text, &status) != 0) return failure();
    if (S_ISDIR(status.st_mode)) return os_errno_status(EISDIR);
    return 0;
}

std::int32_t os_file_op_1861(const counted_string* name, std::int32_t mode, std::int32_t stamp_high,
                             std::int32_t stamp_low) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // The low half is masked because a negative value would otherwise set the upper bits as well.
    // 0x65a1 and 0xb2c3 give 0x65a1b2c3 again.
    const std::uint32_t seconds = (static_cast<std::uint32_t>(stamp_high) << 16) |
                                  (static_cast<std::uint32_t>(stamp_low) & 0xffff);
    // The first entry is the access time, left as it is by UTIME_OMIT; the second is the
    // modification time, set to whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return utimensat(AT_FDCWD, path.text, times, 0) == 0 ? 0 : failure();
}

std::int32_t os_file_op_a(std::int32_t handle_number, std::int32_t mode, std::int32_t size) {
    (void)mode;
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    if (size < 0) return FILE_BAD_VALUE;
    // Changes the size only. The handle's position stays, even if it now lies beyond the end.
    return ftruncate(handle->descriptor, size) == 0 ? 0 : failure();
}

std::int32_t os_file_op_b(std::int32_t handle_number, std::int32_t mode, std::int32_t* size) {
    (void)mode;
    const std::int32_t answer = os_file_size(handle_number);
    if (answer < 0) return answer;
    *size = answer;
    return 0;
}

std::int32_t os_file_op_c(std::int32_t handle_number, std::int32_t mode, std::int32_t sync) {
    (void)mode;
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    // Without a request to sync the call still checks the handle, so a closed one is reported in
    // both cases.
    if (sync == 0) return 0;
    return fsync(handle->descriptor) == 0 ? 0 : failure();
}

std::int32_t os_file_op_d(std::int32_t handle_number, std::int32_t mode, std::int32_t offset,
                          std::int32_t length) {
    (void)mode;
    OsHandle* handle = handle_of(handle_number);
    if (!handle) return FILE_BAD_UNIT;
    if (offset < 0 || length <= 0) return FILE_BAD_VALUE;
    // posix_fallocate returns its error and does not set errno, so the number is passed on
    // directly and failure() would be wrong here.
    const int error = posix_fallocate(handle->descriptor, offset, length);
    return error == 0 ? 0 : os_errno_status(error);
}

std::int32_t os_file_op_e(const counted_string* name, std::int32_t mode, std::int32_t count,
                          void* bytes) {
    if (count < 0) return FILE_BAD_VALUE;
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // Reads from the start of the file without taking a slot, so it works even when the table is
    // full. An empty file gives 0 and not FILE_END.
    const int descriptor = open(path.text, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return failure();
    const std::int32_t got = read_exact(descriptor, bytes, count);
    close(descriptor);
    return got;
}

// ---- Listings ------------------------------------------------------------------------------

namespace {

int listing_filter(const dirent* entry) {
    const std::string_view name(entry->d_name);
    // Names over 30 characters are left out because the name in a file_info_record uses no more,
    // and a cut name would lead to no file.
    if (name == "." || name == ".." || name.size() > FILE_COMPONENT_MAX) return 0;
    const char* pattern = os_state.scan_pattern;
    if (!pattern || !*pattern) return 1;
    // Without flags a star also matches a leading period, so hidden files are listed. An empty
    // pattern was accepted above as matching any name.
    return fnmatch(pattern, entry->d_name, 0) == 0;
}

// Compares bytes, so the order does not depend on the locale of the process.
int listing_order(const dirent** a, const dirent** b) {
    return std::strcmp((*a)->d_name, (*b)->d_name);
}

std::int32_t listing_start(const char* directory, const char* pattern, counted_string* name_out) {
    auto* slot = std::find_if(std::begin(os_state.listings), std::end(os_state.listings),
                              [](const OsListing& listing) { return !listing.in_use; });
    if (slot == std::end(os_state.listings)) return os_errno_status(EMFILE);
    // The listing is put together in a local record and copied to the slot only after the scan has
    // worked, so a failed scan leaves the slot free. The copies leave the last byte of each zeroed
    // field alone, which ends the text.
    OsListing listing{};
    std::strncpy(listing.directory, directory, sizeof listing.directory - 1);
    std::strncpy(listing.pattern, pattern, sizeof listing.pattern - 1);
    os_state.scan_pattern = listing.pattern;
    // scandir allocates the array and each entry; from here they belong to the listing. The filter
    // reads the pattern through os_state, so it has to be set before this call.
    const int count = scandir(listing.directory, &listing.names, listing_filter, listing_order);
    os_state.scan_pattern = nullptr;
    if (count < 0) return failure();
    listing.count = count;
    listing.in_use = true;
    *slot = listing;
    if (name_out) counted_set(*name_out, directory);
    return static_cast<std::int32_t>(slot - std::begin(os_state.listings));
}

}  // namespace

std::int32_t os_listing_open(const counted_string* directory, const counted_string* pattern,
                             counted_string* name_out) {
    SystemName path{};
    if (const std::int32_t refused = resolve(directory, 0, path); refused < 0) return refused;
    // One byte longer than the longest text copied and zeroed, so a pattern cut to 30 characters
    // still ends in a zero byte.
    char pattern_text[FILE_COMPONENT_MAX + 1] = {};
    const std::string_view pattern_view = counted_view(*pattern);
    std::memcpy(pattern_text, pattern_view.data(),
                std::min<std::size_t>(pattern_view.size(), FILE_COMPONENT_MAX));
    return listing_start(path.text, pattern_text, name_out);
}

// Opens the listing of a subdirectory named by an entry, normally one that os_listing_next filled
// from the parent. The path is the parent's system name plus the entry, without the normaliser, so
// the name keeps its exact spelling. The new listing holds its own memory and may outlive the
// parent.
std::int32_t os_listing_open_sub(std::int32_t parent, const file_info_record* entry,
                                 counted_string* name_out) {
    OsListing* listing = listing_of(parent);
    if (!listing) return FILE_BAD_UNIT;
    const std::string_view base(entry->name,
                                static_cast<std::size_t>(std::clamp(entry->name_length, 0, 30)));
    if (!name_is_component(base)) return FILE_NAME_REFUSED;
    char path[PATH_CAPACITY];
    const std::size_t directory_length = std::strlen(listing->directory);
    // The added 1 is for the slash; refusing equality keeps one more byte for the closing zero.
    if (directory_length + 1 + base.size() >= sizeof path) return FILE_NAME_TOO_LONG;
    std::memcpy(path, listing->directory, directory_length);
    path[directory_length] = '/';
    std::memcpy(path + directory_length + 1, base.data(), base.size());
    path[directory_length + 1 + base.size()] = '\0';
    return listing_start(path, listing->pattern, name_out);
}

std::int32_t os_listing_next(std::int32_t handle, file_info_record* info) {
    OsListing* listing = listing_of(handle);
    if (!listing) return FILE_BAD_UNIT;
    while (listing->next < listing->count) {
        // The index moves on before the entry is examined, so one that fails is not tried again.
        // The names date from the open, but size and times are read now.
        const dirent* entry = listing->names[listing->next++];
        // Room for the longest directory, the slash, the longest entry name and the zero byte, so
        // the path is not cut.
        char path[PATH_CAPACITY + sizeof entry->d_name + 1];
        std::snprintf(path, sizeof path, "%s/%s", listing->directory, entry->d_name);
        if (info_of_path(path, *info) == 0) return 0;
        // An entry that went away since the listing was read is passed over.
    }
    return FILE_END;
}

std::int32_t os_listing_op(std::int32_t handle, std::int32_t argument, std::int32_t* value) {
    OsListing* listing = listing_of(handle);
    if (!listing) return FILE_BAD_UNIT;
    // 0 gives the entries still to come, 1 goes back to the first, 2 gives the total. With 5 names
    // and 2 handed out, 0 answers 3 and 2 answers 5. Going back does not read the directory again.
    switch (argument) {
        case 0:
            *value = listing->count - listing->next;
            return 0;
        case 1:
            listing->next = 0;
            *value = 0;
            return 0;
        case 2:
            *value = listing->count;
            return 0;
        default:
            return FILE_BAD_VALUE;
    }
}

std::int32_t os_listing_close(std::int32_t handle) {
    OsListing* listing = listing_of(handle);
    if (!listing) return FILE_BAD_UNIT;
    // Each entry was allocated separately, so the entries go before the array that leads to them.
    // The fresh record then marks the slot free, and a second close gets FILE_BAD_UNIT.
    for (std::int32_t index = 0; index < listing->count; ++index) std::free(listing->names[index]);
    std::free(listing->names);
    *listing = OsListing{};
    return 0;
}

// ---- Information and copying ---------------------------------------------------------------

std::int32_t os_file_info_get(std::string_view name, std::int32_t mode, std::int32_t flags,
                              file_info_record* info) {
    (void)flags;
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    return info_of_path(path.text, *info);
}

std::int32_t os_file_info_set(const counted_string* name, std::int32_t mode, std::int32_t flags,
                              const file_info_record* info) {
    SystemName path{};
    if (const std::int32_t refused = resolve(name, mode, path); refused < 0) return refused;
    // Existence is tested before the flags, so a missing file is reported even when no stamp is to
    // be set.
    if (access(path.text, F_OK) != 0) return failure();
    if ((flags & FILE_INFO_STAMP) == 0) return 0;
    return os_file_op_1861(name, mode, info->words[0], info->words[1]);
}

// Compares device and file number, so two different names for one file, through a link for
// instance, count as the same. The answer 0 also covers a name that is refused or cannot be
// examined.
std::int32_t os_file_same(const counted_string* first, std::int32_t first_mode,
                          const counted_string* second, std::int32_t second_mode) {
    SystemName first_path{}, second_path{};
    if (resolve(first, first_mode, first_path) < 0 || resolve(second, second_mode, second_path) < 0)
        return 0;
    struct stat first_status {
    }, second_status{};
    if (stat(first_path.text, &first_status) != 0 || stat(second_path.text, &second_status) != 0)
        return 0;
    return first_status.st_dev == second_status.st_dev &&
           first_status.st_ino == second_status.st_ino;
}

std::int32_t os_file_copy(const counted_string* source, const counted_string* target,
                          std::int32_t mode, std::int32_t flags) {
    (void)source, (void)target, (void)mode, (void)flags;
    return 2;
}

// ---- Fault injection -----------------------------------------------------------------------

std::int32_t file_fault_fail(std::int32_t* status) {
    file_layer_settings& settings = file_layer_settings_get();
    if (settings.failing_id == 0 || settings.failing_count == 0) return 0;
    // Counts down to the armed call: with 3 the first two calls leave 2 and 1 and pass, and the
    // third reaches 0 and fails. A count of -1 skips this step and is not changed, so each call
    // fails until the settings are altered.
    if (settings.failing_count > 0 && --settings.failing_count > 0) return 0;
    if (settings.failing_count == 0) settings.failing_id = 0;  // the armed call has failed
    *status = FILE_FAULT_INJECTED;
    return 1;
}

// ---- Mappings ------------------------------------------------------------------------------

bool os_file_map(std::int32_t handle_number, std::uint32_t offset, std::size_t length,
                 os_file_mapping* mapping) {
    const OsHandle* handle = handle_of(handle_number);
    // mmap refuses a length of 0, so that case is answered here. Only byte streams are mapped; the
    // other kinds give the caller false.
    if (handle == nullptr || handle->kind != FILE_KIND_STREAM || length == 0) return false;
    const long page = sysconf(_SC_PAGESIZE);
    // A mapping must start on a page boundary. With pages of 4096 and offset 5000 the lead is 904:
    // the mapping starts at 4096, is 904 bytes longer than asked, and data points 904 bytes into
    // it.
    const std::uint32_t lead = page > 0 ? offset % static_cast<std::uint32_t>(page) : 0;
    const std::size_t extent = length + lead;
    // MAP_POPULATE has the pages read in during this call, so later access seldom waits for the
    // disk. The mapping stays valid after the handle is closed.
    void* base = mmap(nullptr, extent, PROT_READ, MAP_PRIVATE | MAP_POPULATE, handle->descriptor,
                      static_cast<off_t>(offset - lead));
    if (base == MAP_FAILED) return false;
    mapping->data = static_cast<const char*>(base) + lead;
    // base and extent describe the whole mapping and are what os_file_unmap must be given; data
    // generally lies inside it and would not do.
    mapping->base = base;
    mapping->extent = extent;
    return true;
}

void os_file_unmap(void* base, std::size_t extent) {
    (void)munmap(base, extent);
}
