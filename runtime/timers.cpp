// Timers and clocks. The timer table lives in pool 1 of the heap and grows by 10 slots; a timer id
// is the index of its slot. Seconds since 1970 count every fourth year from 1972 as a leap year, so
// they are right from 1970 to 2099; date_add_seconds counts in the Gregorian calendar for every
// year.
#include "runtime/timers.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/heap.h"
#include "runtime/report.h"
#include "runtime/strmatch.h"

namespace {
// Keeps a table of interval timers and converts dates to and from seconds. A timer works by
// difference: timer_sample_now records the wall clock and the process's CPU times when an interval
// begins, and a second sample minus the first is added to the timer's total. A timer id passes
// through timer_checked before its record is touched, so an id has to come from timer_new and is
// invalid after timer_free until timer_new hands it out again. The calendar half passes
// date_record values, whose months run from 0 to 11, between the C library's clocks, 32-bit
// seconds, Gregorian day counts and text. The timer table and the clock words are static state
// that this code does not lock.
struct TimerState {
    timer_record* timers = nullptr;  // pool-1 block of `slots` records
    std::int32_t slots = 0;          // at most 65535 (16-bit ids)
};
// Zero until clock_init fills it; the getters work before that and answer zeros.
struct ClockState {
    bool initialised = false;    // clock_init has run
    std::uint8_t flag = 0;       // the clock switch
    std::int32_t words[3] = {};  // 0, 512 and 20 after clock_init
};
}  // namespace
// constinit makes the compiler reject any initialiser that would have to run at start-up, so both
// states are usable from constructors of other static objects.
static constinit TimerState timer_state;
static constinit ClockState clock_state;

constexpr std::int32_t TIMER_GROWTH = 10;
// The table grows in tens from 0, so the largest size reached is 65530 slots; the next growth
// would ask for 65540 and is refused.
constexpr std::int32_t TIMER_MAX_SLOTS = 65535;
constexpr std::int32_t MICROSECONDS = 1000000;

// ---- Samples
// -------------------------------------------------------------------------------------

double filetime_seconds(std::int64_t seconds, std::int64_t microseconds) {
    // Whole days count too: CPU time is a duration, not a time of day.
    return static_cast<double>(seconds) + static_cast<double>(microseconds / 1000) / 1000.0;
}

// Both values are totals since the process started, cut to whole milliseconds by filetime_seconds.
void process_times(double* user, double* kernel) {
    rusage usage;
    // If the split times cannot be had, std::clock still gives the CPU time as one figure. It is
    // booked wholly as user time with kernel 0, so that user plus kernel stays the right sum.
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        *kernel = 0.0;
        *user = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
        return;
    }
    *user = filetime_seconds(usage.ru_utime.tv_sec, usage.ru_utime.tv_usec);
    *kernel = filetime_seconds(usage.ru_stime.tv_sec, usage.ru_stime.tv_usec);
}

double cpu_seconds() {
    double user = 0.0, kernel = 0.0;
    process_times(&user, &kernel);
    return user + kernel;
}

double cpu_user_seconds() {
    double user = 0.0, kernel = 0.0;
    process_times(&user, &kernel);
    return user;
}

// Reads the real-time clock, which can be set while the program runs, so the difference of two
// samples follows such a change too.
void wall_time_get(timer_sample* sample, time_zone_info* zone) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    sample->seconds = static_cast<std::int32_t>(now.tv_sec);
    // Dividing first and multiplying afterwards drops everything below a millisecond: 123456789 ns
    // becomes 123, then 123000 microseconds.
    sample->microseconds = static_cast<std::int32_t>(now.tv_nsec / 1000000) * 1000;
    if (zone == nullptr) return;
    // tzset loads the C library's globals timezone and daylight from the environment, so it has to
    // come before they are read. timezone is in seconds west of universal time, so 18000 gives 300
    // minutes.
    tzset();
    zone->minutes_west = static_cast<std::int32_t>(timezone / 60);
    zone->daylight = daylight;
}

void timer_sample_now(timer_sample* sample) {
    wall_time_get(sample, nullptr);
    process_times(&sample->user, &sample->kernel);
}

// Both samples must hold microseconds below 1000000. Their sum is then at most 1999998, so one
// carry is enough: 3 s 999998 plus 1 s 5 gives 4 s 1000003, which becomes 5 s 3.
void timer_sample_add(timer_sample* sum, const timer_sample* sample) {
    sum->seconds += sample->seconds;
    sum->microseconds += sample->microseconds;
    if (sum->microseconds >= MICROSECONDS) {
        sum->microseconds -= MICROSECONDS;
        ++sum->seconds;
    }
    sum->user += sample->user;
    sum->kernel += sample->kernel;
}

// The reverse of timer_sample_add, with a borrow in place of the carry: 101 s 5 minus 100 s 999999
// gives 1 s and -999994, which becomes 0 s and 6 microseconds.
void timer_sample_sub(timer_sample* sample, const timer_sample* subtrahend) {
    sample->seconds -= subtrahend->seconds;
    sample->microseconds -= subtrahend->microseconds;
    if (sample->microseconds < 0) {
        sample->microseconds += MICROSECONDS;
        --sample->seconds;
    }
    sample->user -= subtrahend->user;
    sample->kernel -= subtrahend->kernel;
}

void timer_sample_clear(timer_sample* sample) {
    *sample = {};
}

// ---- Timers
// ----------------------------------------------------------------------------------------

// The record of a timer in use; a bad or free id raises 760003.
static timer_record* timer_checked(std::int32_t id) {
    // The range tests stand first so that the record is read only for an id inside the table; with
    // an empty table every id fails here.
    if (id < 0 || id >= timer_state.slots || timer_state.timers[id].state == TIMER_FREE)
        report_error_code(__FILE__, __LINE__, TIMER_BAD_ID, "no timer %d", id);
    return &timer_state.timers[id];
}

// Takes the lowest free slot, so a freed id is handed out again before the table grows. An id kept
// after timer_free may therefore come to name somebody else's timer.
std::int32_t timer_new(std::int32_t start) {
    std::int32_t id = 0;
    while (id < timer_state.slots && timer_state.timers[id].state != TIMER_FREE) ++id;
    // The scan ran off the end, so no slot is free. After the growth id still equals the old slot
    // count, which is the index of the first new slot.
    if (id == timer_state.slots) {
        const std::int32_t slots = timer_state.slots + TIMER_GROWTH;
        if (slots > TIMER_MAX_SLOTS)
            report_error(__FILE__, __LINE__, "timer table full (%d timers)", timer_state.slots);
        // On the first call the old pointer is null, so this also creates the table. The block may
        // move, so a timer_record pointer must not be kept across timer_new.
        void* grown = mem_realloc_pool1(timer_state.timers,
                                        slots * static_cast<std::int32_t>(sizeof(timer_record)));
        // Tested before the state is changed, so a failed growth leaves the old pointer and slot
        // count in place.
        if (grown == nullptr) report_error(__FILE__, __LINE__, "no memory for %d timers", slots);
        timer_state.timers = static_cast<timer_record*>(grown);
        // The added memory has to be marked free before the slot count covers it, because
        // timer_checked and the scan above trust the state of every slot below the count.
        for (std::int32_t i = timer_state.slots; i < slots; ++i)
            timer_state.timers[i] = {{}, {}, TIMER_FREE};
        timer_state.slots = slots;
    }
    timer_record& timer = timer_state.timers[id];
    // A reused slot still holds the total of its former timer, since timer_free changes the state
    // alone.
    timer_sample_clear(&timer.total);
    timer_sample_clear(&timer.start);
    timer.state = TIMER_STOPPED;
    if (start != 0) {
        timer_sample_now(&timer.start);
        timer.state = TIMER_RUNNING;
    }
    return id;
}

std::int32_t timer_slot_count() {
    return timer_state.slots;
}

// Leaves the total as it is, so starting a stopped timer again goes on adding to the earlier
// intervals; timer_reset is the way back to zero.
void timer_start(std::int32_t id) {
    timer_record* timer = timer_checked(id);
    if (timer->state == TIMER_RUNNING)
        report_error_code(__FILE__, __LINE__, TIMER_ALREADY_RUNNING, "timer %d already runs", id);
    timer_sample_now(&timer->start);
    timer->state = TIMER_RUNNING;
}

void timer_stop(std::int32_t id) {
    timer_record* timer = timer_checked(id);
    if (timer->state != TIMER_RUNNING)
        report_error_code(__FILE__, __LINE__, TIMER_NOT_RUNNING, "timer %d is not running", id);
    timer->state = TIMER_STOPPED;
    // Becomes the length of the interval: first the present moment, then that moment minus the
    // start. Only the difference goes into the total.
    timer_sample interval;
    timer_sample_now(&interval);
    timer_sample_sub(&interval, &timer->start);
    timer_sample_add(&timer->total, &interval);
}

// timer_checked has already raised for a free slot, so the error at the end is reached only by a
// record whose state is none of the three constants.
std::int32_t timer_is_running(std::int32_t id) {
    const timer_record* timer = timer_checked(id);
    if (timer->state == TIMER_RUNNING) return 1;
    if (timer->state == TIMER_STOPPED) return 0;
    report_error(__FILE__, __LINE__, "timer %d in state %d", id, timer->state);
}

// The timer keeps its state: a running one goes on from this moment, a stopped one stays stopped
// at zero. Without the new start the time before the reset would be counted at the next stop.
void timer_reset(std::int32_t id) {
    timer_record* timer = timer_checked(id);
    timer_sample_clear(&timer->total);
    if (timer->state == TIMER_RUNNING) timer_sample_now(&timer->start);
}

// A kind other than the two constants is a peek: the answer includes the running interval, while
// the record stays as it was.
void timer_read(std::int32_t id, std::int32_t kind, timer_reading* reading) {
    timer_record* timer = timer_checked(id);
    // Stays zero for a stopped timer, so the additions below leave its total unchanged.
    timer_sample interval = {};
    if (timer->state == TIMER_RUNNING) {
        timer_sample_now(&interval);
        timer_sample_sub(&interval, &timer->start);
    }
    timer_sample answer;
    if (kind == TIMER_READ_STOP || kind == TIMER_READ_FREE) {
        // Raised before the total is touched. Only the stop kind insists on a running timer; the
        // free kind accepts a stopped one and answers its stored total.
        if (kind == TIMER_READ_STOP && timer->state != TIMER_RUNNING)
            report_error_code(__FILE__, __LINE__, TIMER_NOT_RUNNING, "timer %d is not running", id);
        timer_sample_add(&timer->total, &interval);
        timer->state = kind == TIMER_READ_STOP ? TIMER_STOPPED : TIMER_FREE;
        // Copied out after the addition, so the answer includes the interval that has just ended.
        answer = timer->total;
    } else {
        // Works on a copy: the start is not moved, so adding the interval to the stored total here
        // would count it again at the next read or stop.
        answer = timer->total;
        timer_sample_add(&answer, &interval);
    }
    reading->cpu = answer.user + answer.kernel;
    reading->unused = 0.0;
    // A total of 5 s and 250000 microseconds reads as 5.25.
    reading->wall = answer.seconds + answer.microseconds / 1000000.0;
}

// A second free of the same id raises, because timer_checked refuses a slot that is already free.
void timer_free(std::int32_t id) {
    timer_checked(id)->state = TIMER_FREE;
}

// ---- Calendar
// ---------------------------------------------------------------------------------------

const char* const month_name_table[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr std::int32_t SECONDS_PER_DAY = 86400;
constexpr std::uint32_t FOUR_YEARS = 126230400;  // 1461 days

// The century rule matters for dates such as 29 February: 2000 is a leap year, 1900 and 2100 are
// not.
static bool leap_year(std::int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month counts from 0, so 1 is February. The caller must keep it within 0 to 11, as it indexes the
// table directly.
static std::int32_t month_length(std::int32_t year, std::int32_t month) {
    static constexpr std::int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && leap_year(year) ? 29 : lengths[month];
}

std::int64_t time_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// tm_year counts from 1900 and tm_mon from 0; the record also counts months from 0, so only the
// year is shifted.
static void fields_from_tm(const std::tm& fields, date_record* date) {
    date->year = static_cast<std::int16_t>(fields.tm_year + 1900);
    date->month = static_cast<std::uint8_t>(fields.tm_mon);
    date->day = static_cast<std::uint8_t>(fields.tm_mday);
    date->hour = static_cast<std::uint8_t>(fields.tm_hour);
    date->minute = static_cast<std::uint8_t>(fields.tm_min);
    date->second = static_cast<std::uint8_t>(fields.tm_sec);
}

void universal_time_fields(date_record* date) {
    const std::time_t now = std::time(nullptr);
    std::tm fields;
    // Local time stands in when the universal conversion fails. If both fail, the record is all
    // zeros, which date_valid rejects for its year 0.
    if (gmtime_r(&now, &fields) == nullptr && localtime_r(&now, &fields) == nullptr) {
        *date = {};
        return;
    }
    fields_from_tm(fields, date);
}

void local_clock_fields(date_record* date) {
    const std::time_t now = std::time(nullptr);
    std::tm fields;
    if (localtime_r(&now, &fields) == nullptr) {
        *date = {};
        return;
    }
    fields_from_tm(fields, date);
}

// Reads the local calendar fields as if they were universal time; their distance from the true
// count of seconds is the offset.
std::int32_t local_offset_minutes() {
    date_record local, again;
    std::int64_t now = 0;
    // The clock may tick between the calls. Repeating until the local fields before and after
    // agree keeps the three readings within one second, so the difference is not off by one.
    do {
        local_clock_fields(&local);
        now = time_now();
        local_clock_fields(&again);
    } while (date_compare(&local, &again) != 0);
    // Unsigned subtraction wraps, and the cast to signed restores the sign: five hours west gives
    // 4294949296, read back as -18000, or -300 minutes.
    const std::uint32_t difference = date_to_seconds(&local) - static_cast<std::uint32_t>(now);
    return static_cast<std::int32_t>(difference) / 60;
}

std::int32_t date_valid(const date_record* date) {
    // The month test has to come before month_length, which would otherwise read past its table.
    // Negative years pass; year 0 does not.
    if (date->year == 0 || date->month >= 12 || date->hour >= 24 || date->minute >= 60 ||
        date->second >= 60)
        return 0;
    return date->day >= 1 && date->day <= month_length(date->year, date->month) ? 1 : 0;
}

std::uint32_t date_to_seconds(const date_record* date) {
    // 0 is also the count of 1 January 1970 at midnight, so a caller that must tell the two apart
    // has to ask date_valid itself.
    if (!date_valid(date)) return 0;
    const std::int64_t year = date->year;
    // Leap days since 1970 by floor division, so that years before 1970 count right too.
    const std::int64_t leap_days = (year - 1969 >= 0) ? (year - 1969) / 4 : (year - 1972) / 4;
    // 719050 is 1970 times 365. For 1 March 1972 this gives 719780 + 0 - 719050 = 730; the loop
    // adds 31 and 29, making 790 days. The leap day of the year itself comes from month_length,
    // not from leap_days.
    std::int64_t days = year * 365 + leap_days - 719050;
    for (std::int32_t month = 0; month < date->month; ++month)
        days += month_length(date->year, month);
    days += date->day - 1;
    const std::int64_t seconds =
        days * SECONDS_PER_DAY + date->hour * 3600 + date->minute * 60 + date->second;
    // A moment before 1970 is negative and wraps: one second before 1970 becomes 4294967295.
    // Casting the result to a signed 32-bit value recovers it down to December 1901.
    return static_cast<std::uint32_t>(seconds);
}

// For example 951782400 holds 7 whole cycles, giving 1998 and a rest of 68169600. That lies in the
// third year of the cycle, 2000, at day 59; taking off January's 31 leaves 28, which is 29
// February.
void seconds_to_date(std::uint32_t seconds, date_record* date) {
    std::int32_t year = 1970 + 4 * static_cast<std::int32_t>(seconds / FOUR_YEARS);
    std::uint32_t rest = seconds % FOUR_YEARS;
    // Within the cycle: 1970, 1971, then the leap year 1972 (seconds 63072000 to 94694400).
    static constexpr std::uint32_t year_starts[4] = {0, 31536000, 63072000, 94694400};
    // Searches from the last year of the cycle downwards; the first start is 0, so the loop cannot
    // run below index 0.
    std::int32_t in_cycle = 3;
    while (rest < year_starts[in_cycle]) --in_cycle;
    rest -= year_starts[in_cycle];
    year += in_cycle;
    const bool leap = in_cycle == 2;
    std::uint32_t day = rest / SECONDS_PER_DAY;
    rest %= SECONDS_PER_DAY;
    std::int32_t month = 0;
    for (;;) {
        // Only February depends on the year, so the other lengths are taken from 1970 and the leap
        // flag of the cycle decides between 28 and 29.
        const std::uint32_t length = month == 1 ? (leap ? 29 : 28) : month_length(1970, month);
        if (day < length || month == 11) break;
        day -= length;
        ++month;
    }
    date->year = static_cast<std::int16_t>(year);
    date->month = static_cast<std::uint8_t>(month);
    date->day = static_cast<std::uint8_t>(day + 1);
    date->hour = static_cast<std::uint8_t>(rest / 3600);
    date->minute = static_cast<std::uint8_t>(rest % 3600 / 60);
    date->second = static_cast<std::uint8_t>(rest % 60);
}

// Orders by the first field that differs, from year down to second, so 31 December 2019 comes
// before 1 January 2020 although its later fields are larger. The fields are compared as they
// stand, without a validity check.
std::int32_t date_compare(const date_record* a, const date_record* b) {
    const std::int32_t pairs[6][2] = {{a->year, b->year},     {a->month, b->month},
                                      {a->day, b->day},       {a->hour, b->hour},
                                      {a->minute, b->minute}, {a->second, b->second}};
    for (const auto& pair : pairs) {
        if (pair[0] > pair[1]) return 1;
        if (pair[0] < pair[1]) return -1;
    }
    return 0;
}

// Days from 1 January 1970 to the date (negative before it) in the Gregorian calendar, for any
// year. Years are counted from 1 March here, so that a leap day is the last day of its year, and
// in whole 400-year cycles of 146097 days.
static std::int64_t gregorian_days(std::int64_t year, std::int32_t month, std::int32_t day) {
    const std::int64_t from_march = month >= 2 ? month - 2 : month + 10;  // March is 0
    const std::int64_t march_year = month >= 2 ? year : year - 1;
    // Division truncates towards zero; taking off 399 first makes it round down for negative
    // years, so year -1 falls in cycle -1 as its year 399.
    const std::int64_t cycle = (march_year >= 0 ? march_year : march_year - 399) / 400;
    const std::int64_t year_of_cycle = march_year - 400 * cycle;  // 0 to 399
    // The fraction gives the days before each month counted from March: 0, 31, 61, 92 and so on.
    // No leap test is needed, because February comes last.
    const std::int64_t day_of_year = (153 * from_march + 2) / 5 + day - 1;
    const std::int64_t day_of_cycle =
        365 * year_of_cycle + year_of_cycle / 4 - year_of_cycle / 100 + day_of_year;
    // For 1 January 1970 the March year is 1969, cycle 4 and year 369, with day 306 of that year:
    // 584388 + 135080 - 719468 = 0.
    return 146097 * cycle + day_of_cycle - 719468;  // 1 March of year 0 to 1 January 1970
}

// The calendar day of a day count of gregorian_days.
static void gregorian_date(std::int64_t days, date_record* date) {
    const std::int64_t from_year_0 = days + 719468;
    // Rounds down for days before 1 March of year 0, in the same way as the cycle in
    // gregorian_days.
    const std::int64_t cycle = (from_year_0 >= 0 ? from_year_0 : from_year_0 - 146096) / 146097;
    const std::int64_t day_of_cycle = from_year_0 - 146097 * cycle;  // 0 to 146096
    // The corrections take out the leap days before dividing by 365. Day 1460 is the first leap
    // day of the cycle: 1460 - 1 = 1459 gives year 3, where a plain division would already give
    // year 4.
    const std::int64_t year_of_cycle =
        (day_of_cycle - day_of_cycle / 1460 + day_of_cycle / 36524 - day_of_cycle / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_cycle - (365 * year_of_cycle + year_of_cycle / 4 - year_of_cycle / 100);
    const std::int64_t from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t month = from_march < 10 ? from_march + 2 : from_march - 10;
    // January and February belong to the March year that began in the calendar year before, hence
    // the added 1.
    date->year = static_cast<std::int16_t>(400 * cycle + year_of_cycle + (month < 2 ? 1 : 0));
    date->month = static_cast<std::uint8_t>(month);
    date->day = static_cast<std::uint8_t>(day_of_year - (153 * from_march + 2) / 5 + 1);
}

// Changes the date in place and expects a valid one. The result depends on the starting year
// alone, not on the year reached, and 0 seconds answers 0 for any year.
std::int32_t date_add_seconds(date_record* date, std::int32_t seconds) {
    if (seconds == 0) return 0;
    // The result tells how many centuries the year lies from the 1970 to 2069 frame once whole
    // 400-year cycles have brought it into 1970 to 2369; the sum itself is Gregorian for every
    // year (2100, 2200 and 2300 have no 29 February, 2000 and 2400 have one).
    std::int32_t year = date->year;
    // 1969 moves to 2369 and so answers -3; 2400 moves to 2000 and answers 0. The moved year
    // serves only for the result, and the sum below uses the original one.
    if (year <= 1969)
        year += 400 * ((1970 - year + 399) / 400);
    else if (year > 2369)
        year -= 400 * ((year - 1970) / 400);
    const std::int32_t centuries = year >= 2070 ? (year - 1970) / 100 : 0;

    // Taken in full before the record is written, since date is both input and output. The 64-bit
    // day count keeps the product from overflowing.
    const std::int64_t moment =
        gregorian_days(date->year, date->month, date->day) * SECONDS_PER_DAY + date->hour * 3600 +
        date->minute * 60 + date->second + seconds;
    // Rounds down so that the second of the day is never negative: a moment of -1 gives day -1 and
    // second 86399, the last second of 1969.
    const std::int64_t days =
        (moment >= 0 ? moment : moment - (SECONDS_PER_DAY - 1)) / SECONDS_PER_DAY;
    const std::int64_t second_of_day = moment - days * SECONDS_PER_DAY;
    gregorian_date(days, date);
    date->hour = static_cast<std::uint8_t>(second_of_day / 3600);
    date->minute = static_cast<std::uint8_t>(second_of_day % 3600 / 60);
    date->second = static_cast<std::uint8_t>(second_of_day % 60);
    return -centuries;
}

std::int32_t date_text(const date_record* date, std::int32_t numeric, char* text) {
    // Emptied first, so the caller gets an empty string rather than leftovers when the date is
    // invalid.
    text[0] = '\0';
    if (!date_valid(date)) return 1;
    if (numeric != 0)
        std::snprintf(text, DATE_TEXT_SIZE, "%04d/%02d/%02d %02d:%02d:%02d", date->year,
                      date->month + 1, date->day, date->hour, date->minute, date->second);
    else
        std::snprintf(text, DATE_TEXT_SIZE, "%02d-%s-%04d %02d:%02d:%02d", date->day,
                      month_name_table[date->month], date->year, date->hour, date->minute,
                      date->second);
    return 0;
}

// Fills the date from fields read in the order year, month (1 to 12), day, hour, minute, second;
// the fields not read are 0.
static void date_from_fields(const int fields[6], std::int32_t month, date_record* date) {
    // The month comes in separately, already counted from 0; fields[1] still holds the number as
    // read and is not used here.
    date->year = static_cast<std::int16_t>(fields[0]);
    date->month = static_cast<std::uint8_t>(month);
    date->day = static_cast<std::uint8_t>(fields[2]);
    date->hour = static_cast<std::uint8_t>(fields[3]);
    date->minute = static_cast<std::uint8_t>(fields[4]);
    date->second = static_cast<std::uint8_t>(fields[5]);
}

// A field outside what the record holds makes the date invalid rather than wrapping into range.
static bool fields_fit(const int fields[6]) {
    // The year has to fit 16 signed bits and the others 8 unsigned bits. Without this a day of 257
    // would be stored as 1 and pass as valid.
    if (fields[0] < -32768 || fields[0] > 32767) return false;
    for (int i = 1; i < 6; ++i)
        if (fields[i] < 0 || fields[i] > 255) return false;
    return true;
}

// Tries three groups of forms in turn. A result of 2 leaves the record untouched; with 1 it holds
// either the fields as read or zeros.
std::int32_t date_parse(const char* text, date_record* date) {
    const std::size_t length = std::strlen(text);
    int fields[6] = {};
    bool matched = false;

    // 1. Numeric: year/month/day hour:minute:second.
    int count = std::sscanf(text, "%d/%d/%d %d:%d:%d", &fields[0], &fields[1], &fields[2],
                            &fields[3], &fields[4], &fields[5]);
    // Two fields or more commit the text to this form, so a later form is not tried even if the
    // rest is wrong. One field or none, as for 2024-03-01, which stops at the first dash, goes on.
    if (count > 1) {
        // sscanf does not report leftover text, so a date without a time is limited by length:
        // 2024/03/01 has 10 characters and one more is allowed. Four fields, an hour without
        // minutes, are refused.
        if (!((count == 3 && length <= 11) || count == 5 || count == 6)) return 2;
        matched = true;
    }
    // 2. day-MON-year hour:minute:second, the month by name.
    if (!matched) {
        // Kept apart because the day comes first in this form; it moves into its place in the
        // year, month, day order once the form is accepted.
        int day = 0;
        // Three letters and the terminating null that sscanf writes.
        char name[4] = {};
        count = std::sscanf(text, "%d-%3[A-Za-z]-%d %d:%d:%d", &day, name, &fields[0], &fields[3],
                            &fields[4], &fields[5]);
        if (count > 1) {
            if (!((count == 3 && length <= 12) || count == 5 || count == 6)) return 2;
            std::int32_t found = -1;
            for (std::int32_t m = 0; m < 12 && found < 0; ++m)
                if (str_compare_mapped(name, month_name_table[m]) == 0) found = m;
            if (found < 0) return 2;
            // Counted from 1 like a month read as a number, so that the common code below can
            // treat all forms alike.
            fields[1] = found + 1;
            fields[2] = day;
            matched = true;
        }
    }
    // 3. Further numeric forms, the first that reads more than one field.
    if (!matched) {
        static constexpr const char* forms[] = {"%d-%d-%d %d:%d:%d", "%d.%d.%d %d:%d:%d",
                                                "%d-%d-%d-%d.%d.%d", "%d %d %d %d %d %d"};
        for (const char* form : forms) {
            count = std::sscanf(text, form, &fields[0], &fields[1], &fields[2], &fields[3],
                                &fields[4], &fields[5]);
            if (count > 1) break;
        }
        // The longest regular text, such as 2024-03-01 10:20:30, has 19 characters. An hour
        // without minutes is accepted here, unlike in the first two forms. An empty text makes
        // sscanf answer a negative count and ends here too.
        if (count < 3 || count > 6 || length >= 20) return 2;
    }
    // A time part that was not given counts as midnight, or as the full minute or hour.
    if (count < 6) fields[5] = 0;
    if (count < 5) fields[4] = 0;
    if (count < 4) fields[3] = 0;
    // Years of two digits fall in 1950 to 2049: 49 becomes 2049 and 50 becomes 1950. Years 0 to 99
    // themselves therefore cannot be entered.
    if (fields[0] >= 0 && fields[0] <= 49)
        fields[0] += 2000;
    else if (fields[0] >= 50 && fields[0] <= 99)
        fields[0] += 1900;
    // A month outside 1 to 12 becomes 12, which date_valid rejects, so a text with month 13
    // answers 1 rather than 2.
    const std::int32_t month = fields[1] >= 1 && fields[1] <= 12 ? fields[1] - 1 : 12;
    if (!fields_fit(fields)) {
        *date = {};
        return 1;
    }
    date_from_fields(fields, month, date);
    return date_valid(date) ? 0 : 1;
}

void int_add_to(std::int32_t* address, std::int32_t n) {
    *address += n;
}
void int_sub_from(std::int32_t* address, std::int32_t n) {
    *address -= n;
}

// The first call also clears a flag set earlier; later calls change nothing, so a flag set after
// it survives.
void clock_init() {
    if (clock_state.initialised) return;
    clock_state.initialised = true;
    clock_state.flag = 0;
    clock_state.words[0] = 0;
    clock_state.words[1] = 512;
    clock_state.words[2] = 20;
}

void clock_flag_set(std::int32_t flag) {
    // Keeps the low 8 bits, so clock_flag_get answers 0 to 255.
    clock_state.flag = static_cast<std::uint8_t>(flag);
}
std::int32_t clock_flag_get() {
    return clock_state.flag;
}
void clock_words_get(std::int32_t words[3]) {
    for (int i = 0; i < 3; ++i) words[i] = clock_state.words[i];
}
