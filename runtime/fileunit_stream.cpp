// The buffered byte stream of kind-1 units: reads and writes through the unit's buffer, with
// transfers of whole blocks straight between the caller and the file, the read-ahead that keeps
// the rest of a block when the middle of a file is overwritten, positioning, and writing the
// buffer out. The buffer obeys begin <= current <= limit, begin <= data_end <= limit, holds the
// file's bytes from buffer_position on, and position = buffer_position + (current - begin).
#include <algorithm>

#include "runtime/fileunit.h"
#include "runtime/fileunit_inner.h"
#include "services/system/osfile.h"

using namespace fileunit_inner;

namespace {

constexpr std::uint32_t round_down_block(std::uint32_t bytes) {
    return bytes & ~511u;
}

std::uint32_t buffered_bytes(const file_unit& unit) {
    return static_cast<std::uint32_t>(unit.data_end - unit.buffer_begin);
}

bool buffer_empty(const file_unit& unit) {
    return unit.current == unit.buffer_begin && unit.data_end == unit.buffer_begin;
}

bool odd_address(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) & 1;
}

// Before bytes are written at the position inside the existing file, the part of the file that
// they will not cover is read into the buffer behind them, so that writing the buffer out keeps
// the file's tail. Only when the buffer holds nothing valid after current.
std::int32_t read_ahead_for_write(file_unit& unit, std::uint32_t to_write) {
    if (unit.current != unit.data_end || unit.position >= unit.size) return 0;
    const auto room = static_cast<std::uint32_t>(unit.limit - unit.current);
    const std::uint32_t file_rest = std::min(room, unit.size - unit.position);
    const std::uint32_t covered = round_down_block(to_write);
    if (covered >= file_rest) return 0;
    const auto wanted = static_cast<std::int32_t>(file_rest - covered);
    const std::int32_t got =
        file_unit_os_read_at(&unit, unit.position + covered, wanted, unit.current + covered);
    if (got < 0) return got;
    if (got < wanted) {
        unit.last_status = FILE_BEYOND_SIZE;
        return FILE_BEYOND_SIZE;
    }
    unit.data_end = std::min(unit.current + covered + got, unit.limit);
    return 0;
}

// The buffer is full: write it out; with the keep-last-block flag its last 512 bytes stay in the
// buffer, still marked unwritten, at its start.
std::int32_t buffer_full(file_unit& unit) {
    const bool keep_last = unit.flags & FILE_UNIT_KEEP_LAST;
    const std::int32_t written = file_unit_flush_buffer(&unit);
    if (written < 0) return written;
    if (keep_last && unit.buffer_size > FILE_BLOCK) {
        std::memmove(unit.buffer_begin, unit.limit - FILE_BLOCK, FILE_BLOCK);
        unit.current = unit.data_end = unit.buffer_begin + FILE_BLOCK;
        unit.buffer_position = unit.position - FILE_BLOCK;
        unit.flags |= FILE_UNIT_DIRTY;
    } else {
        unit.current = unit.data_end = unit.buffer_begin;
        unit.buffer_position = unit.position;
    }
    return 0;
}

// A failed system transfer or seek leaves the file pointer where nobody knows: the status is
// kept and the next transfer seeks again.
std::int32_t os_failed(file_unit& unit, std::int32_t status) {
    unit.last_status = status;
    unit.remembered_position = -1;
    return status;
}

// Moves the system's file pointer to `position` unless it is known to stand there: 0, or the
// failed seek's status.
std::int32_t os_seek_to(file_unit& unit, std::uint32_t position) {
    if (static_cast<std::int64_t>(position) == unit.remembered_position) return 0;
    const std::int32_t moved = file_unit_os_seek(unit.handle, position);
    return moved < 0 ? os_failed(unit, moved) : 0;
}

}  // namespace

std::int32_t file_unit_os_read_at(file_unit* unit, std::uint32_t position, std::int32_t count,
                                  void* destination) {
    if (const std::int32_t failed = os_seek_to(*unit, position); failed < 0) return failed;
    const std::int32_t got = count == 0 ? 0 : file_text_read(unit->handle, count, destination);
    if (got < 0 && got != FILE_END) return os_failed(*unit, got);
    // The system's file pointer stands right after the bytes moved (no rounding to blocks here:
    // the descriptor's offset is exact).
    const std::int32_t moved = std::max(got, 0);
    unit->remembered_position = static_cast<std::int32_t>(position + moved);
    return moved;
}

std::int32_t file_unit_os_write_at(file_unit* unit, std::uint32_t position, std::int32_t count,
                                   const void* source) {
    if (const std::int32_t failed = os_seek_to(*unit, position); failed < 0) return failed;
    const std::int32_t put = count == 0 ? 0 : file_text_write(unit->handle, count, source);
    if (put < 0) return os_failed(*unit, put);
    unit->remembered_position = static_cast<std::int32_t>(position + count);
    return put;
}

std::int32_t file_unit_flush_buffer(file_unit* unit) {
    if ((unit->flags & FILE_UNIT_DIRTY) == 0) return 0;
    unit->flags &= ~FILE_UNIT_DIRTY;
    const std::uint32_t used = buffered_bytes(*unit);
    const std::uint32_t block_end = std::min<std::uint32_t>(
        (used + FILE_BLOCK - 1) & ~511u, static_cast<std::uint32_t>(unit->buffer_size));
    std::memset(unit->data_end, 0, block_end - used);
    const std::int32_t written = file_unit_os_write_at(
        unit, unit->buffer_position, static_cast<std::int32_t>(used), unit->buffer_begin);
    if (written < 0) {
        unit->last_status = written;
        return written;
    }
    return 0;
}

std::int32_t file_unit_read_buffered(std::int32_t unit_number, std::int32_t count,
                                     void* destination) {
    std::int32_t status = 0;
    if (file_fault_check(1150, &status)) return status;
    file_unit* unit = file_unit_record(unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) return FILE_BAD_UNIT;
    if (unit->last_status < 0) return unit->last_status;
    if (count < 0) return FILE_BAD_VALUE;
    if (static_cast<std::uint64_t>(unit->position) + static_cast<std::uint32_t>(count) >
        unit->size) {
        unit->last_status = FILE_END;
        return FILE_END;
    }
    auto* out = static_cast<char*>(destination);
    auto left = static_cast<std::uint32_t>(count);
    while (left > 0) {
        if (unit->current == unit->data_end) {
            if (const std::int32_t flushed = file_unit_flush_buffer(unit); flushed < 0)
                return flushed;
            if (left < FILE_BLOCK || odd_address(out)) {
                const std::uint32_t wanted = std::min<std::uint32_t>(
                    static_cast<std::uint32_t>(unit->buffer_size), unit->size - unit->position);
                const std::int32_t got = file_unit_os_read_at(
                    unit, unit->position, static_cast<std::int32_t>(wanted), unit->buffer_begin);
                if (got < 0) return got;
                unit->buffer_position = unit->position;
                unit->current = unit->buffer_begin;
                unit->data_end = unit->buffer_begin + got;
                if (got == 0) {
                    unit->last_status = FILE_BEYOND_SIZE;  // the file is shorter than it was
                    return FILE_BEYOND_SIZE;
                }
            } else {
                const std::uint32_t direct = round_down_block(left);
                const std::int32_t got = file_unit_os_read_at(
                    unit, unit->position, static_cast<std::int32_t>(direct), out);
                if (got < 0) return got;
                if (static_cast<std::uint32_t>(got) < direct) {
                    unit->last_status = FILE_BEYOND_SIZE;
                    return FILE_BEYOND_SIZE;
                }
                unit->position += direct;
                unit->buffer_position = unit->position;
                unit->current = unit->data_end = unit->buffer_begin;
                out += direct;
                left -= direct;
                continue;
            }
        }
        const std::uint32_t piece =
            std::min(left, static_cast<std::uint32_t>(unit->data_end - unit->current));
        std::memcpy(out, unit->current, piece);
        unit->current += piece;
        unit->position += piece;
        out += piece;
        left -= piece;
    }
    return 0;
}

std::int32_t file_unit_write_buffered(std::int32_t unit_number, std::int32_t count,
                                      const void* source) {
    std::int32_t status = 0;
    if (file_fault_check(1151, &status)) return status;
    file_unit* unit = file_unit_record(unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) return FILE_BAD_UNIT;
    if (unit->last_status < 0) return unit->last_status;
    if (count < 0) return FILE_BAD_VALUE;
    const auto* in = static_cast<const char*>(source);
    auto left = static_cast<std::uint32_t>(count);
    while (left > 0) {
        if (left >= FILE_BLOCK && !odd_address(in) && buffer_empty(*unit)) {
            const std::uint32_t direct = round_down_block(left);
            const std::int32_t put =
                file_unit_os_write_at(unit, unit->position, static_cast<std::int32_t>(direct), in);
            if (put < 0) return put;
            unit->position += direct;
            unit->buffer_position = unit->position;
            unit->size = std::max(unit->size, unit->position);
            in += direct;
            left -= direct;
            continue;
        }
        if (unit->current == unit->limit) {  // a read left the buffer used up to its end
            if (const std::int32_t full = buffer_full(*unit); full < 0) return full;
        }
        if (const std::int32_t ahead = read_ahead_for_write(*unit, left); ahead < 0) return ahead;
        const std::uint32_t piece =
            std::min(left, static_cast<std::uint32_t>(unit->limit - unit->current));
        std::memcpy(unit->current, in, piece);
        unit->flags |= FILE_UNIT_DIRTY;
        unit->current += piece;
        unit->position += piece;
        if (unit->current > unit->data_end) unit->data_end = unit->current;
        unit->size = std::max(unit->size, unit->position);
        in += piece;
        left -= piece;
        if (unit->current == unit->limit) {
            if (const std::int32_t full = buffer_full(*unit); full < 0) return full;
        }
    }
    return 0;
}

std::int32_t file_unit_set_position(file_unit* unit, std::uint32_t position) {
    if (unit->last_status == FILE_END) unit->last_status = 0;
    if (unit->last_status < 0) return unit->last_status;
    if (position > unit->size) {
        unit->last_status = FILE_BEYOND_SIZE;
        return FILE_BEYOND_SIZE;
    }
    const std::uint32_t buffer_end = unit->buffer_position + buffered_bytes(*unit);
    if ((position >= unit->buffer_position && position < buffer_end) ||
        (position == unit->size && buffer_end == unit->size && position >= unit->buffer_position)) {
        unit->current = unit->buffer_begin + (position - unit->buffer_position);
        unit->position = position;
        return 0;
    }
    const std::uint32_t block = round_down_block(position);
    const auto buffer_size = static_cast<std::uint32_t>(unit->buffer_size);
    const std::int64_t shift = static_cast<std::int64_t>(unit->buffer_position) - block;
    if (shift > 0 && shift < buffer_size) {
        // The buffer moves up by `shift` bytes and the bytes from `block` are read in front of it;
        // what would pass the buffer's end is written out first when unwritten, then dropped.
        const auto distance = static_cast<std::uint32_t>(shift);
        std::uint32_t kept = buffered_bytes(*unit);
        if (kept + distance > buffer_size) {
            const std::uint32_t tail = kept + distance - buffer_size;
            if (unit->flags & FILE_UNIT_DIRTY) {
                const std::int32_t put = file_unit_os_write_at(
                    unit, unit->buffer_position + kept - tail, static_cast<std::int32_t>(tail),
                    unit->buffer_begin + kept - tail);
                if (put < 0) return put;
            }
            kept -= tail;
        }
        std::memmove(unit->buffer_begin + distance, unit->buffer_begin, kept);
        const std::int32_t got = file_unit_os_read_at(
            unit, block, static_cast<std::int32_t>(distance), unit->buffer_begin);
        if (got < 0) return got;
        if (static_cast<std::uint32_t>(got) < distance) {
            unit->last_status = FILE_BEYOND_SIZE;
            return FILE_BEYOND_SIZE;
        }
        unit->buffer_position = block;
        unit->current = unit->buffer_begin + (position - block);
        unit->data_end = unit->buffer_begin + distance + kept;
        unit->position = position;
        return 0;
    }
    if (const std::int32_t flushed = file_unit_flush_buffer(unit); flushed < 0) return flushed;
    const std::uint32_t wanted = std::min(buffer_size, unit->size - block);
    const std::int32_t got =
        file_unit_os_read_at(unit, block, static_cast<std::int32_t>(wanted), unit->buffer_begin);
    if (got < 0) return got;
    unit->buffer_position = block;
    unit->current = unit->buffer_begin + (position - block);
    unit->data_end = unit->buffer_begin + got;
    unit->position = position;
    if (static_cast<std::uint32_t>(got) < wanted) {
        unit->last_status = FILE_BEYOND_SIZE;
        return FILE_BEYOND_SIZE;
    }
    return 0;
}

std::int32_t file_unit_skip_buffered(std::int32_t unit_number, std::int32_t count) {
    std::int32_t status = 0;
    if (file_fault_check(1152, &status)) return status;
    file_unit* unit = file_unit_record(unit_number, kind_bit(FILE_KIND_STREAM));
    if (!unit) return FILE_BAD_UNIT;
    const std::int64_t target = static_cast<std::int64_t>(unit->position) + count;
    if (target < 0) return FILE_BAD_VALUE;
    if (target > 0xffffffffLL) {
        unit->last_status = FILE_BEYOND_SIZE;
        return FILE_BEYOND_SIZE;
    }
    return file_unit_set_position(unit, static_cast<std::uint32_t>(target));
}
