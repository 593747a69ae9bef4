// Timers and clocks: numbered timers that add up wall and CPU time over intervals, the process's
// CPU times, and the calendar helpers (current time as fields, seconds since 1970, validation,
// comparison, arithmetic, text and parsing of dates), and the step timer of a task's timing lines.
#pragma once

#include <cstdint>

#include "runtime/log.h"

// Message codes of the timers (raised without a text table).
constexpr std::int32_t TIMER_ALREADY_RUNNING = 760001;
constexpr std::int32_t TIMER_NOT_RUNNING = 760002;
constexpr std::int32_t TIMER_BAD_ID = 760003;

// One reading of the clocks.
struct timer_sample {
    std::int32_t seconds;       // wall clock, seconds since 1970
    std::int32_t microseconds;  // 0 to 999999 (the clock's milliseconds times 1000)
    double user;                // user CPU seconds of the process
    double kernel;              // kernel CPU seconds of the process
};

// Timer states.
constexpr std::int32_t TIMER_STOPPED = 0;
constexpr std::int32_t TIMER_RUNNING = 1;
constexpr std::int32_t TIMER_FREE = 2;

struct timer_record {
    timer_sample start;  // when the running interval began
    timer_sample total;  // the intervals added so far
    std::int32_t state;  // TIMER_STOPPED, TIMER_RUNNING or TIMER_FREE
};

// What timer_read answers.
struct timer_reading {
    double cpu;     // user plus kernel seconds
    double unused;  // always 0
    double wall;    // wall seconds
};

// Kinds of timer_read.
constexpr std::int32_t TIMER_READ_STOP = 1;  // add the interval, answer the total, stop
constexpr std::int32_t TIMER_READ_FREE = 2;  // add the interval, answer the total, free

// The C library's time zone: minutes west of universal time and the daylight-saving flag.
struct time_zone_info {
    std::int32_t minutes_west;
    std::int32_t daylight;
};

// A calendar date and time of day.
struct date_record {
    std::int16_t year;   // e.g. 2024
    std::uint8_t month;  // 0 to 11
    std::uint8_t day;    // 1 to 31
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

// ---- Timers (an id beyond the table or of a free slot raises 760003) ---------------------------
std::int32_t timer_new(std::int32_t start);  // the id; starts the timer at once when start != 0
void timer_start(std::int32_t id);           // 760001 when running
void timer_stop(std::int32_t id);            // 760002 when not running
std::int32_t timer_is_running(std::int32_t id);
void timer_reset(std::int32_t id);
void timer_read(std::int32_t id, std::int32_t kind, timer_reading* reading);
void timer_free(std::int32_t id);
std::int32_t timer_slot_count();  // slots of the timer table (grows by 10)

// ---- Process times
// -------------------------------------------------------------------------------
void process_times(double* user, double* kernel);
// Seconds of a CPU time given as whole seconds and microseconds, milliseconds kept.
double filetime_seconds(std::int64_t seconds, std::int64_t microseconds);
double cpu_seconds();       // user plus kernel
double cpu_user_seconds();  // user only
void timer_sample_now(timer_sample* sample);
void wall_time_get(timer_sample* sample, time_zone_info* zone);  // zone may be null
void timer_sample_add(timer_sample* sum, const timer_sample* sample);
void timer_sample_sub(timer_sample* sample, const timer_sample* subtrahend);
void timer_sample_clear(timer_sample* sample);

// ---- Calendar
// ------------------------------------------------------------------------------------
std::int64_t time_now();  // the C library's time, seconds since 1970
void universal_time_fields(date_record* date);
void local_clock_fields(date_record* date);
std::int32_t local_offset_minutes();               // local time minus universal time
std::int32_t date_valid(const date_record* date);  // 1 valid, 0 not
// Seconds since 1970 (in 32 bits, for the years 1970 to 2105); 0 for an invalid date.
std::uint32_t date_to_seconds(const date_record* date);
void seconds_to_date(std::uint32_t seconds, date_record* date);
std::int32_t date_compare(const date_record* a, const date_record* b);  // 1 later, -1, 0
// Adds seconds to a date; returns minus the number of centuries the year was moved to compute it.
std::int32_t date_add_seconds(date_record* date, std::int32_t seconds);
// "2024/03/01 12:30:00" with the numeric flag, "01-MAR-2024 12:30:00" without; `text` holds
// DATE_TEXT_SIZE characters. 1 for an invalid date (text empty), else 0.
constexpr std::int32_t DATE_TEXT_SIZE = 32;
std::int32_t date_text(const date_record* date, std::int32_t numeric, char* text);
// 0 for a valid date, 1 for an invalid one, 2 when no form matched.
[[nodiscard]] std::int32_t date_parse(const char* text, date_record* date);
extern const char* const month_name_table[12];

void int_add_to(std::int32_t* address, std::int32_t n);
void int_sub_from(std::int32_t* address, std::int32_t n);

// Once: the clock switch off and the three clock words 0, 512 and 20.
void clock_init();
void clock_flag_set(std::int32_t flag);
std::int32_t clock_flag_get();
void clock_words_get(std::int32_t words[3]);

// ---- Step timers ------------------------------------------------------------------------------
// A timer of one step of a longer task (a load, a save); its reading becomes the timing line
// "<what> <file>: <cpu> cpu seconds, <wall> seconds" on the message stream, and an error that
// unwinds through the step frees it on the way.
class StepTimer {
public:
    StepTimer() : id_(timer_new(1)) {}
    ~StepTimer() {
        if (id_ >= 0) timer_free(id_);
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;
    void report(const char* what, const char* file_name) {
        timer_reading reading{};
        timer_read(id_, TIMER_READ_FREE, &reading);
        id_ = -1;
        if (file_name != nullptr)
            msg_printf("%s %s: %.2f cpu seconds, %.2f seconds\n", what, file_name, reading.cpu,
                       reading.wall);
        else
            msg_printf("%s: %.2f cpu seconds, %.2f seconds\n", what, reading.cpu, reading.wall);
    }

private:
    std::int32_t id_;
};
