// Operations on files named by a counted_string: the by-name operations of the operating-system
// layer behind their fault ids and name checks, directory listings as units of kind 5, file
// information with its label fields, and the copy of one file to another through block units.
#include "runtime/filelabel.h"
#include "runtime/fileunit.h"
#include "runtime/fileunit_inner.h"
#include "services/system/osfile.h"

using namespace fileunit_inner;

namespace {

// The length word sits at offset 0 and the text starts at offset 4, which leaves 36 bytes for
// text. The size must stay large enough for the longest pattern that file_op_1060 lets through.
constexpr std::int32_t LISTING_RECORD_SIZE = 40;  // the pattern: a length word and 30 characters
constexpr std::int32_t COPY_BYTES = 4096;         // 8 blocks at a time

// Keeps the last three decimal digits of a mode as a number from 0 to 999. The remainder of a
// negative number is negative in C++, so 1000 is added and the remainder taken again: 2101 gives
// 101, and -1 gives -1, then 999. Adding without the second remainder would turn 101 into 1101.
std::int32_t mode_rest(std::int32_t mode) {
    return ((mode % 1000) + 1000) % 1000;
}

// The common start of a by-name operation: its fault id, the layer started, the name's length.
bool by_name_start(std::int32_t id, const counted_string* name, std::int32_t* status,
                   std::int32_t limit = FILE_NAME_MAX) {
    // Callers return or leave *status as it stands when this function answers false, so each way
    // out has to fill it first.
    if (file_fault_check(id, status)) return false;
    // A null name skips the length check. Operations without an input name pass null, and so does
    // file_set_info, which checks its name itself in order to report another code.
    if (name && too_long(*name, limit)) {
        *status = FILE_NAME_TOO_LONG;
        return false;
    }
    // The layer comes last, so a fault or an overlong name is reported without starting it.
    return layer_ready(status);
}

// The same for a name of the long-name forms: up to the system's limit.
bool by_name_start_long(std::int32_t id, std::string_view name, std::int32_t* status) {
    if (file_fault_check(id, status)) return false;
    // The comparison is made in size_t, so a view longer than a 32-bit length can hold is still
    // refused and not cut down to a small number.
    if (name.size() > static_cast<std::size_t>(FILE_PATH_MAX)) {
        *status = FILE_NAME_TOO_LONG;
        return false;
    }
    return layer_ready(status);
}

// The cast to unsigned lets one comparison catch both ends: 0 to 16 pass, 17 is refused, and -1
// becomes 4294967295 and is refused too.
bool too_long_short(std::int32_t length) {
    return static_cast<std::uint32_t>(length) > 16;  // a short name holds 16 characters
}

// The second name must not be null, as it is read without a test. Callers place this check after
// by_name_start, so trouble with the first name is reported before trouble with the second.
bool second_name_fits(const counted_string* name, std::int32_t* status) {
    if (!too_long(*name, FILE_COMPONENT_MAX)) return true;
    *status = FILE_SECOND_NAME_TOO_LONG;
    return false;
}

// Label parts selected by information flags.
std::int32_t label_parts_of(std::int32_t flags) {
    // The result is 0 when none of the five label flags is set. Callers use that to avoid opening
    // the file for a label nobody asked for.
    std::int32_t parts = 0;
    if (flags & FILE_INFO_FORMAT) parts |= FILE_LABEL_PART_FORMAT;
    if (flags & FILE_INFO_VALUE) parts |= FILE_LABEL_PART_VALUE;
    if (flags & FILE_INFO_TEXT1) parts |= FILE_LABEL_PART_TEXT1;
    if (flags & FILE_INFO_TEXT2) parts |= FILE_LABEL_PART_TEXT2;
    if (flags & FILE_INFO_STAMP) parts |= FILE_LABEL_PART_STAMP;
    return parts;
}

// Moves label parts between a file and a record through a kind-1 unit opened with `access`.
// Returns the unit number that served, or the open's failure; the transfer's result goes to
// *transferred.
std::int32_t label_through_unit(std::string_view full, std::int32_t access, std::int32_t mode,
                                std::int32_t parts, bool write, file_info_record* info,
                                std::int32_t* transferred) {
    std::int32_t unit = -1;
    file_unit_open_long(full, &access, &mode, &unit);
    // On this path *transferred is left alone, so callers set it beforehand.
    if (unit < 0) return unit;
    // The close is given the address of unit, so the number is kept apart here before the close
    // can change it. The unit is closed whether or not the transfer worked.
    const std::int32_t served = unit;
    *transferred = file_label_transfer(unit, parts, write ? 1 : 0, info);
    const std::int32_t dispose = 100;
    std::int32_t closed = 0;
    (void)file_unit_close(&unit, &dispose, &closed);
    return served;
}

// A new listing unit taken from the table: kind 5, no buffer.
std::int32_t listing_unit(std::int32_t origin, std::int32_t access) {
    // A negative answer from the table is passed on unchanged and becomes the caller's status. On
    // success the slot holds an initialised record, but the caller still has to fill in its handle
    // and pattern.
    const std::int32_t unit = file_unit_slot_alloc();
    if (unit < 0) return unit;
    file_unit_init(unit, origin, access, FILE_KIND_LISTING);
    return unit;
}

}  // namespace

// ---- By-name operations ----------------------------------------------------------------------

std::int32_t file_op_1500(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status) {
    if (!by_name_start(1500, name, status)) return *status;
    const std::int32_t answer = os_file_op_1500(counted_view(*name), mode_rest(*mode));
    // A missing file is turned into the positive answer 1, so a caller that tests for negative
    // values does not take absence for a failure. Other answers pass through unchanged.
    return *status = answer == FILE_NOT_FOUND ? 1 : answer;
}

// Uses the same fault id as the counted form, so a fault set for 1500 strikes both. The two differ
// only in the length limit and in taking their arguments by value.
std::int32_t file_op_1500_long(std::string_view name, std::int32_t mode, std::int32_t* status) {
    if (!by_name_start_long(1500, name, status)) return *status;
    const std::int32_t answer = os_file_op_1500(name, mode_rest(mode));
    return *status = answer == FILE_NOT_FOUND ? 1 : answer;
}

std::int32_t file_op_1510(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status) {
    if (!by_name_start(1510, name, status)) return *status;
    return *status = os_file_op_1510(name, mode_rest(*mode));
}

std::int32_t file_op_1511(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status) {
    if (!by_name_start(1511, name, status)) return *status;
    return *status = os_file_op_1511(name, mode_rest(*mode));
}

std::int32_t file_op_1520(const counted_string* name, const std::int32_t* mode,
                          const counted_string* new_name, std::int32_t* status) {
    // The || stops at the first refusal, so *status belongs to the earliest check that failed and
    // is not overwritten by the second.
    if (!by_name_start(1520, name, status) || !second_name_fits(new_name, status)) return *status;
    return *status = os_file_op_1520(name, mode_rest(*mode), new_name);
}

std::int32_t file_op_1530(const counted_string* name, std::int32_t* status) {
    if (!by_name_start(1530, name, status)) return *status;
    return *status = os_file_op_1530(name);
}

std::int32_t file_op_1540(const counted_string* name, const std::int32_t* mode,
                          const std::int32_t* size, std::int32_t* status) {
    if (!by_name_start(1540, name, status)) return *status;
    return *status = os_file_op_1540(name, mode_rest(*mode), *size);
}

std::int32_t file_op_1541(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* status) {
    if (!by_name_start(1541, name, status)) return *status;
    return *status = os_file_op_1541(name, mode_rest(*mode));
}

std::int32_t file_op_1600(const std::int32_t* mode, counted_string* record, std::int32_t* status) {
    // There is no input name to measure, since record is passed on for the system layer to fill.
    if (!by_name_start(1600, nullptr, status)) return *status;
    return *status = os_file_op_1600(mode_rest(*mode), record);
}

std::int32_t file_op_1610(const std::int32_t* mode, const counted_string* name,
                          std::int32_t* status) {
    if (!by_name_start(1610, name, status)) return *status;
    return *status = os_file_op_1610(mode_rest(*mode), name);
}

namespace {
// Three operations share one system call and differ in the selector 0, 1 or 2. Each keeps its own
// fault id, so a fault can be set for one without touching the others.
std::int32_t access_op(std::int32_t id, std::int32_t which, const counted_string* name,
                       const std::int32_t* mode, std::int32_t* status) {
    if (!by_name_start(id, name, status)) return *status;
    return *status = os_file_op_1800(name, mode_rest(*mode), which);
}
}  // namespace

std::int32_t file_op_1800(const counted_string* n, const std::int32_t* m, std::int32_t* s) {
    return access_op(1800, 0, n, m, s);
}
std::int32_t file_op_1801(const counted_string* n, const std::int32_t* m, std::int32_t* s) {
    return access_op(1801, 1, n, m, s);
}
std::int32_t file_op_1802(const counted_string* n, const std::int32_t* m, std::int32_t* s) {
    return access_op(1802, 2, n, m, s);
}

std::int32_t file_op_1810(const counted_string* name, const std::int32_t* mode, std::int32_t* value,
                          std::int32_t* status) {
    if (!by_name_start(1810, name, status)) return *status;
    const std::int32_t answer = os_file_op_1810(name, mode_rest(*mode));
    // *value is written only for a non-negative answer, and the status then becomes 0. An answer
    // of 7 gives value 7 and status 0, while a negative answer goes to the status and leaves
    // *value as it was.
    if (answer < 0) return *status = answer;
    *value = answer;
    return *status = 0;
}

// The name is the result here and not an input, so its old length is not checked.
std::int32_t file_op_1811(counted_string* name, std::int32_t* status) {
    if (!by_name_start(1811, nullptr, status)) return *status;
    return *status = os_file_op_1811(name);
}

std::int32_t file_op_1820(const counted_string* name, const std::int32_t* mode,
                          counted_string* resolved, std::int32_t* status) {
    if (!by_name_start(1820, name, status)) return *status;
    return *status = os_file_op_1820(name, mode_rest(*mode), resolved);
}

std::int32_t file_op_1821(const counted_string* name, const std::int32_t* mode,
                          counted_string* resolved, std::int32_t* status) {
    if (!by_name_start(1821, name, status)) return *status;
    const std::int32_t answer = os_file_op_1820(name, mode_rest(*mode), resolved);
    // Differs from file_op_1820 only in the status: a positive answer such as 3 is returned there
    // as 3, but here as 0. Negative answers are the same in both.
    return *status = answer < 0 ? answer : 0;
}

std::int32_t file_op_1830(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* argument, std::int32_t* status) {
    if (!by_name_start(1830, name, status)) return *status;
    return *status = os_file_op_1830(name, mode_rest(*mode), *argument);
}

// Passes the pointer itself to the system layer, where file_op_1830 passes only the value it
// points to.
std::int32_t file_op_1831(const counted_string* name, const std::int32_t* mode,
                          std::int32_t* argument, std::int32_t* status) {
    if (!by_name_start(1831, name, status)) return *status;
    return *status = os_file_op_1831(name, mode_rest(*mode), argument);
}

std::int32_t file_op_1840(const counted_string* name, const std::int32_t* mode,
                          const counted_string* directory, std::int32_t* status) {
    // The first name is a single component here and has the shorter limit, while the directory has
    // the full one. file_op_1860 takes them the other way round, with the directory first.
    if (!by_name_start(1840, name, status, FILE_COMPONENT_MAX)) return *status;
    if (too_long(*directory)) return *status = FILE_NAME_TOO_LONG;
    return *status = os_file_op_1840(name, mode_rest(*mode), directory);
}

std::int32_t file_op_1850(const counted_string* name, const std::int32_t* mode,
                          file_info_record* record, std::int32_t* status) {
    if (!by_name_start(1850, name, status)) return *status;
    return *status = os_file_op_1850(name, mode_rest(*mode), record);
}

std::int32_t file_op_1860(const counted_string* directory, const std::int32_t* mode,
                          const counted_string* name, counted_string* found, std::int32_t* status) {
    if (!by_name_start(1860, directory, status) || !second_name_fits(name, status)) return *status;
    return *status = os_file_op_1860(directory, mode_rest(*mode), name, found);
}

std::int32_t file_op_1861(const counted_string* name, const std::int32_t* mode,
                          const std::int32_t* stamp_high, const std::int32_t* stamp_low,
                          std::int32_t* status) {
    if (!by_name_start(1861, name, status)) return *status;
    return *status = os_file_op_1861(name, mode_rest(*mode), *stamp_high, *stamp_low);
}

// The operations on a handle have no fault id and do not start the layer. Their return value is
// the only report, and the mode is still reduced to its last three digits.
std::int32_t file_os_op_a(const std::int32_t* handle, const std::int32_t* mode,
                          const std::int32_t* size) {
    return os_file_op_a(*handle, mode_rest(*mode), *size);
}
std::int32_t file_os_op_b(const std::int32_t* handle, const std::int32_t* mode,
                          std::int32_t* size) {
    return os_file_op_b(*handle, mode_rest(*mode), size);
}
std::int32_t file_os_op_c(const std::int32_t* handle, const std::int32_t* mode,
                          const std::int32_t* sync) {
    return os_file_op_c(*handle, mode_rest(*mode), *sync);
}
std::int32_t file_os_op_d(const std::int32_t* handle, const std::int32_t* mode,
                          const std::int32_t* offset, const std::int32_t* length) {
    return os_file_op_d(*handle, mode_rest(*mode), *offset, *length);
}
std::int32_t file_os_op_e(const counted_string* name, const std::int32_t* mode,
                          const std::int32_t* count, void* bytes) {
    // This one takes a name and not a handle, so unlike its neighbours it checks the length and
    // starts the layer itself. It has no status argument, and a local one carries the layer's
    // failure to the return value.
    if (too_long(*name)) return FILE_NAME_TOO_LONG;
    std::int32_t status = 0;
    if (!layer_ready(&status)) return status;
    return os_file_op_e(name, mode_rest(*mode), *count, bytes);
}

// ---- Directory listings ----------------------------------------------------------------------

void file_op_1060(const counted_string* name, const std::int32_t* access,
                  const counted_string* pattern, std::int32_t* status) {
    if (!by_name_start(1060, name, status)) return;
    // The copy of the pattern text further down relies on this limit to stay inside the listing
    // record.
    if (too_long(*pattern, FILE_COMPONENT_MAX)) {
        *status = FILE_SECOND_NAME_TOO_LONG;
        return;
    }
    const std::int32_t unit = listing_unit(2, *access);
    if (unit < 0) {
        *status = unit;
        return;
    }
    file_unit* record = slot_record(unit);
    record->listing_record = static_cast<char*>(block_alloc(LISTING_RECORD_SIZE));
    if (!record->listing_record) {
        (void)file_listing_release(record);
        *status = FILE_NO_FREE_UNIT;
        return;
    }
    // Clearing first leaves zeros behind a short pattern. With 5 characters, bytes 0 to 3 hold the
    // length, 4 to 8 the text, and 9 to 39 stay zero.
    std::memset(record->listing_record, 0, LISTING_RECORD_SIZE);
    std::memcpy(record->listing_record, &pattern->length, 4);
    std::memcpy(record->listing_record + 4, pattern->text,
                static_cast<std::size_t>(pattern->length));
    const std::int32_t handle = os_listing_open(name, pattern, &record->name);
    record->name_copy = record->name;
    if (handle < 0) {
        (void)file_listing_release(record);
        *status = handle;
        return;
    }
    // The handle is stored only after a successful open, so a negative answer never stands in the
    // record as a handle. The caller receives the unit number through *status, where a negative
    // value means failure.
    record->handle = handle;
    *status = unit;
}

void file_listing_open_sub(const std::int32_t* parent_number, const file_info_record* entry,
                           std::int32_t* status) {
    if (file_fault_check(1061, status)) return;
    file_unit* parent = file_unit_record(*parent_number, kind_bit(FILE_KIND_LISTING));
    if (!parent) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // The sub-listing takes over the parent's origin and access, so a parent opened with
    // FILE_LISTING_NO_LABELS gives sub-listings that skip labels as well.
    const std::int32_t unit = listing_unit(parent->origin, parent->access);
    if (unit < 0) {
        *status = unit;
        return;
    }
    file_unit* record = slot_record(unit);
    // The parent's number must be set before the pattern is shared. file_listing_release treats a
    // record with a negative parent_unit as the owner of its pattern, and would free memory the
    // parent still uses.
    record->parent_unit = parent->unit;
    record->listing_record = parent->listing_record;  // shared with the parent
    const std::int32_t handle = os_listing_open_sub(parent->handle, entry, &record->name);
    record->name_copy = record->name;
    if (handle < 0) {
        (void)file_unit_release(record, 1);
        *status = handle;
        return;
    }
    record->handle = handle;
    *status = unit;
}

void file_listing_next(const std::int32_t* unit_number, file_info_record* info,
                       std::int32_t* status) {
    if (file_fault_check(1160, status)) return;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_LISTING));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // Once a step has given a nonzero answer, it is repeated from the record and the system is not
    // asked again. This holds for the end of the listing as well as for failures.
    if (unit->last_status != 0) {
        *status = unit->last_status;
        return;
    }
    const std::int32_t answer = os_listing_next(unit->handle, info);
    if (answer != 0) {
        *status = unit->last_status = answer;
        return;
    }
    *status = 0;
    // The label is skipped when the listing was opened without labels or the entry is of another
    // kind. The kind is compared by its last three digits, so a thousands part in the code does
    // not matter.
    if ((unit->access & FILE_LISTING_NO_LABELS) || info->kind_code % 1000 != OS_KIND_LABELLED)
        return;
    // The entry's label is read into the same record; a failure to open or read it is not told.
    counted_string entry_name{};
    // The length from the record is held between 0 and 30 before it is used to read the name: 35
    // becomes 30 and -1 becomes 0.
    counted_set(entry_name, std::string_view(info->name, static_cast<std::size_t>(std::clamp(
                                                             info->name_length, 0, 30))));
    counted_string full{};
    const std::int32_t flags = PATH_ADD_EXT | PATH_JOIN;
    const std::int32_t type = info->kind_code;
    *status = path_normalise(&unit->name, &type, &flags, &full, &entry_name);
    // A name that cannot be built is reported for this entry, but it is not stored in last_status,
    // so the next call still moves on to the following entry.
    if (*status < 0) return;
    std::int32_t transferred = 0;
    (void)label_through_unit(counted_view(full), 101, info->kind_code, FILE_LABEL_ALL_PARTS, false,
                             info, &transferred);
}

void file_listing_op(const std::int32_t* unit_number, const std::int32_t* argument,
                     std::int32_t* value, std::int32_t* status) {
    if (file_fault_check(1161, status)) return;
    file_unit* unit = file_unit_record(*unit_number, kind_bit(FILE_KIND_LISTING));
    if (!unit) {
        *status = FILE_BAD_UNIT;
        return;
    }
    // A listing that ended or failed keeps saying so, whatever is asked.
    if (unit->last_status < 0) {
        *value = 0;
        *status = unit->last_status;
        return;
    }
    *status = os_listing_op(unit->handle, *argument, value);
}

std::int32_t file_listing_release(file_unit* unit) {
    std::int32_t sub_result = 0;
    // Sub-listings go first, because they borrow this unit's pattern and would be left pointing at
    // freed memory. Each call does the same for its own sub-listings, so a whole tree is released
    // from its root. Slots are looked up afresh at every step, since a nested call may have
    // emptied some of those still ahead.
    for (std::int32_t number = 0; number < FILE_UNIT_COUNT; ++number) {
        file_unit* sub = slot_record(number);
        if (sub && sub->kind == FILE_KIND_LISTING && sub->parent_unit == unit->unit) {
            sub_result = file_listing_release(sub);
        }
    }
    std::int32_t closed = 0;
    // A negative handle means there is no open listing to close. FILE_UNIT_NO_OS_CLOSE leaves the
    // system's handle open while the unit itself is still taken down.
    if (unit->handle >= 0 && (unit->flags & FILE_UNIT_NO_OS_CLOSE) == 0)
        closed = os_listing_close(unit->handle);
    block_free(unit->buffer_begin);
    // Only a listing without a parent owns the pattern. A sub-listing that freed it would take it
    // from its parent and from its siblings.
    if (unit->parent_unit < 0) block_free(unit->listing_record);
    // The slot is emptied while the record can still supply its number, and the record is freed
    // last. Callers must not use the pointer after this function returns.
    slot_empty(unit->unit);
    block_free(unit);
    // A failure to close this unit takes precedence over one from a sub-listing. By now everything
    // has been freed, so the result is a report only and the release cannot be repeated.
    if (closed < 0) return closed;
    return sub_result < 0 ? sub_result : 0;
}

// ---- File information ----------------------------------------------------------------------

namespace {
// The information after the fault id and length check.
void info_get(std::string_view name, std::int32_t mode, std::int32_t flags, file_info_record* info,
              std::int32_t* status) {
    *status = os_file_info_get(name, mode_rest(mode), flags, info);
    // For a file without a label, or after a failure, the system's answer is final.
    if (*status < 0 || info->kind_code != OS_KIND_LABELLED) return;
    const std::int32_t parts = label_parts_of(flags);
    if (parts == 0) return;
    std::string full;
    const std::int32_t normalise_flags = PATH_FULL | PATH_FIND_TYPE;
    // If the full name cannot be built, the label parts are left out and the system's successful
    // status stands.
    if (path_normalise_long(name, mode, normalise_flags, &full, nullptr) < 0) return;
    std::int32_t transferred = 0;
    const std::int32_t served =
        label_through_unit(full, 101, mode, parts, false, info, &transferred);
    // After a label read the status is the number of the unit that served, so success can be any
    // non-negative value: a system answer of 0 followed by unit 12 gives 12. Callers should test
    // the sign, as file_copy does. If the open fails, the system's status is kept.
    if (served >= 0) *status = served;
}
}  // namespace

void file_get_info(const counted_string* name, const std::int32_t* mode, const std::int32_t* flags,
                   file_info_record* info, std::int32_t* status) {
    if (!by_name_start(1550, name, status)) return;
    info_get(counted_view(*name), *mode, *flags, info, status);
}

void file_get_info_long(std::string_view name, std::int32_t mode, std::int32_t flags,
                        file_info_record* info, std::int32_t* status) {
    if (!by_name_start_long(1550, name, status)) return;
    info_get(name, mode, flags, info, status);
}

void file_set_info(const counted_string* name, const std::int32_t* mode, const std::int32_t* flags,
                   const file_info_record* info, std::int32_t* status) {
    // The name is withheld from the common start because here an overlong name shares the code
    // FILE_INFO_TOO_LONG with the text fields. A field is measured only when its flag is set, so
    // the lengths of unselected fields may hold anything.
    if (!by_name_start(1551, nullptr, status)) return;
    if (too_long(*name) ||
        ((*flags & FILE_INFO_SHORT1) && too_long_short(info->short_name1_length)) ||
        ((*flags & FILE_INFO_SHORT2) && too_long_short(info->short_name2_length)) ||
        ((*flags & FILE_INFO_TEXT1) && too_long(info->text1)) ||
        ((*flags & FILE_INFO_TEXT2) && too_long(info->text2))) {
        *status = FILE_INFO_TOO_LONG;
        return;
    }
    // The label parts first: writing them changes the file's time, which the system's part of
    // the information may then set.
    file_info_record current{};
    // The query with no flags serves to learn the file's kind. When it fails, the label step is
    // passed over and the system's set operation below supplies the status.
    if (os_file_info_get(counted_view(*name), mode_rest(*mode), 0, &current) >= 0 &&
        current.kind_code == OS_KIND_LABELLED && label_parts_of(*flags) != 0) {
        counted_string full{};
        const std::int32_t normalise_flags = PATH_FULL | PATH_FIND_TYPE;
        if (path_normalise(name, mode, &normalise_flags, &full, nullptr) >= 0) {
            // The transfer takes a record it may change, while the caller's is const, so it works
            // on a copy.
            file_info_record written = *info;
            std::int32_t transferred = 0;
            (void)label_through_unit(counted_view(full), 105, *mode, label_parts_of(*flags), true,
                                     &written, &transferred);
        }
    }
    *status = os_file_info_set(name, mode_rest(*mode), *flags, info);
}

// ---- Copying ---------------------------------------------------------------------------------

namespace {

// Joins two words into one unsigned number so that stamps compare in a single step: words 2 and 5
// give 2 * 65536 + 5 = 131077. The mask keeps a sign-extended low word from reaching into the high
// half, so a low word of -1 counts as 65535.
std::uint32_t stamp_of(const file_info_record& info) {
    return (static_cast<std::uint32_t>(info.words[0]) << 16) +
           (static_cast<std::uint32_t>(info.words[1]) & 0xffff);
}

// Copies a block unit to another, 4096 bytes at a time; an end of file is success.
std::int32_t copy_blocks(std::int32_t source, std::int32_t target) {
    char bytes[COPY_BYTES];
    // Blocks are counted in units of FILE_BLOCK, so each round moves on by 8. A source of 10000
    // bytes is read at blocks 0, 8 and 16 as 4096, 4096 and 1808 bytes, and the short third read
    // ends the loop.
    for (std::int32_t block = 0;; block += COPY_BYTES / FILE_BLOCK) {
        const std::int32_t wanted = COPY_BYTES;
        std::int32_t got = 0;
        file_unit_read_blocks(&source, &block, &wanted, bytes, &got);
        // Tested before the general failure check so that the end counts as success. It is met
        // when the length is an exact multiple of 4096: 8192 bytes take two full reads, and the
        // third finds the end.
        if (got == FILE_END) return 0;
        if (got < 0) return got;
        std::int32_t put = 0;
        // Writes the number of bytes read and not the number wanted, so the last piece adds
        // nothing stale from the buffer to the target.
        file_unit_write_blocks(&target, &block, &got, bytes, &put);
        if (put < 0) return put;
        if (got < wanted) return 0;
    }
}

}  // namespace

void file_copy(const counted_string* source, const counted_string* target,
               const std::int32_t* flags, const std::int32_t* source_mode,
               const std::int32_t* target_mode, std::int32_t* status) {
    if (file_fault_check(1700, status)) return;
    // The low four bits choose the way of copying and only 0 to 3 are accepted. Higher bits, such
    // as FILE_COPY_MOVE, are looked at separately.
    const std::int32_t copy_mode = *flags & 0xf;
    if (copy_mode > 3) {
        *status = FILE_BAD_COPY_MODE;
        return;
    }
    if (too_long(*source) || too_long(*target)) {
        *status = FILE_NAME_TOO_LONG;
        return;
    }
    if (!layer_ready(status)) return;
    // The system is given the whole job first. Only the answer 2 sends the copy on through block
    // units below; any other answer, good or bad, is the final status.
    const std::int32_t answer = os_file_copy(source, target, mode_rest(*source_mode), *flags);
    if (answer != 2) {
        *status = answer;
        return;
    }
    file_info_record info{};
    std::int32_t info_flags = copy_mode == 3 ? FILE_INFO_SHORT2 : 0xf7;
    file_get_info(source, source_mode, &info_flags, &info, status);
    if (*status < 0) return;
    // Keeps only the parts that the record says it holds, so that fields which were never filled
    // are not written to the target later.
    info_flags &= static_cast<std::int32_t>(info.flags);

    // Finds a type for a target mode that names none: the source's own kind first, then the source
    // mode, then the target mode, and 4 when all of them give 0.
    std::int32_t type = info.kind_code;
    if (type == 0) type = *source_mode % 500;
    if (type == 0) type = *target_mode % 500;
    if (type == 0) type = 4;
    // The target's last three digits win when they are not zero; otherwise they come from the
    // source mode, then from the type. Target 2000 with source 1003 gives 2003. Target 2000 with
    // source 1000 and kind 4 stays at 2000 after the first step and becomes 2004 after the second.
    // The target's thousands are kept throughout.
    std::int32_t mode = *target_mode;
    if (mode % 1000 == 0) mode += *source_mode % 1000;
    if (mode % 1000 == 0) mode += type;
    if (mode % 1000 == 0) mode += 4;

    // A copy of a file onto itself would empty it before reading it.
    if (os_file_same(source, mode_rest(*source_mode), target, mode_rest(mode))) {
        *status = FILE_UNSUPPORTED;
        return;
    }
    const std::int32_t read_only = 1;
    std::int32_t source_unit = -1;
    file_unit_open_blocks(source, &read_only, source_mode, &source_unit);
    if (source_unit < 0) {
        *status = source_unit;
        return;
    }
    std::int32_t target_access = copy_mode == 1 ? 3 : 2;
    if (copy_mode == 2) {
        file_info_record existing{};
        std::int32_t existing_flags = FILE_INFO_STAMP;
        std::int32_t found = 0;
        file_get_info(target, &mode, &existing_flags, &existing, &found);
        // In copy mode 2 a target with an equal or later stamp is left as it is, and the return
        // comes before the move step, so the source stays too. A target whose information cannot
        // be read, for instance because it does not exist, does not stop the copy.
        if (found >= 0 && stamp_of(existing) >= stamp_of(info)) {
            const std::int32_t dispose = 100;
            (void)file_unit_close(&source_unit, &dispose, status);
            return;
        }
        target_access = 3;
    }
    std::int32_t target_unit = -1;
    file_unit_open_blocks(target, &target_access, &mode, &target_unit);
    if (target_unit < 0) {
        const std::int32_t dispose = 101;
        // The close reports into its own variable so that it cannot replace the reason why the
        // target did not open.
        std::int32_t closed = 0;
        (void)file_unit_close(&source_unit, &dispose, &closed);
        *status = target_unit;
        return;
    }
    const std::int32_t copied = copy_blocks(source_unit, target_unit);
    // Both units are closed whatever happened, with a code that tells a failed copy from a
    // finished one. A copy error takes precedence in the status; otherwise the result of closing
    // the target decides, as the copy is not complete until then.
    const std::int32_t dispose = copied < 0 ? 101 : 100;
    std::int32_t source_closed = 0, target_closed = 0;
    (void)file_unit_close(&source_unit, &dispose, &source_closed);
    (void)file_unit_close(&target_unit, &dispose, &target_closed);
    *status = copied < 0 ? copied : target_closed;

    const std::int32_t settable_code = 2021;
    std::int32_t settable = 0, setting_status = 0;
    file_layer_get_setting(&settable_code, &settable, &setting_status);
    // If the setting cannot be read, nothing counts as settable and the mask below clears all
    // information flags.
    if (setting_status < 0) settable = 0;
    info_flags &= settable;
    if (copy_mode == 3)
        info_flags &= ~static_cast<std::int32_t>(FILE_INFO_SHORT1 | FILE_INFO_STAMP);
    // The information is set after the target is closed, so the copy's own writes cannot change it
    // again. Its result stays in set_status, and the copy's status is not affected by it.
    if (*status >= 0) {
        std::int32_t set_status = 0;
        file_set_info(target, &mode, &info_flags, &info, &set_status);
    }
    // The source is touched last, and only when both the copy and the closing of the target
    // succeeded. From here the status is that of file_op_1510, so a negative value can also mean
    // that the copy is complete but the source was not dealt with.
    if (*status >= 0 && (*flags & FILE_COPY_MOVE)) (void)file_op_1510(source, source_mode, status);
}
