#include "platform/posix/file_time.h"

namespace posix {

namespace {

constexpr std::uint64_t units_per_millisecond = 10'000;
constexpr std::uint64_t seconds_per_day = 86'400;

// Days from 0000-03-01 to 1601-01-01 in the proleptic Gregorian calendar.
// Counting from a 1 March makes the leap day the last day of its year.
constexpr std::uint64_t days_from_march_0000_to_1601 = 584'694;
constexpr std::uint64_t days_per_era = 146'097; // 400 years

} // namespace

bool file_time_to_system_time(std::uint64_t file_time, sys::system_time* out) {
    if (file_time >= (std::uint64_t{1} << 63)) return false;

    const std::uint64_t milliseconds = file_time / units_per_millisecond;
    const std::uint64_t seconds = milliseconds / 1000;
    const std::uint64_t days = seconds / seconds_per_day;
    const std::uint64_t second_of_day = seconds % seconds_per_day;

    // Civil date from a day count, with years beginning on 1 March.
    const std::uint64_t z = days + days_from_march_0000_to_1601;
    const std::uint64_t era = z / days_per_era;
    const std::uint64_t day_of_era = z % days_per_era; // 0 to 146096
    const std::uint64_t year_of_era =                  // 0 to 399
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year = // 0 to 365
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153; // 0 = March
    const std::uint64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::uint64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    out->year = static_cast<std::uint16_t>(year);
    out->month = static_cast<std::uint16_t>(month);
    out->day_of_week = static_cast<std::uint16_t>((days + 1) % 7); // 1601-01-01 was a Monday
    out->day = static_cast<std::uint16_t>(day);
    out->hour = static_cast<std::uint16_t>(second_of_day / 3600);
    out->minute = static_cast<std::uint16_t>(second_of_day / 60 % 60);
    out->second = static_cast<std::uint16_t>(second_of_day % 60);
    out->milliseconds = static_cast<std::uint16_t>(milliseconds % 1000);
    return true;
}

} // namespace posix
