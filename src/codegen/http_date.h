// The last-modified time of an embedded file as HTTP date text in the
// IMF-fixdate form of RFC 9110, for example "Wed, 01 Jun 2022 08:49:37 GMT",
// and its lower-case copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codegen {

// A broken-down UTC time.
struct broken_down_time {
    std::int32_t seconds;         // 0 to 59
    std::int32_t minutes;         // 0 to 59
    std::int32_t hours;           // 0 to 23
    std::int32_t day_of_month;    // 1 to 31 (0 when no time could be had)
    std::int32_t month;           // 0 for January to 11 for December
    std::int32_t year;            // years since 1900
    std::int32_t weekday;         // 0 for Sunday to 6 for Saturday
    std::int32_t day_of_year;     // not read
    std::int32_t daylight_saving; // not read
};

extern const char* const weekday_names[7]; // "Sun" to "Sat"
extern const char* const month_names[12];  // "Jan" to "Dec"

// Size of the buffers that hold a date text. The longest text, with a
// five-digit year, is 30 characters and its terminator.
inline constexpr std::size_t date_text_size = 32;

// Writes the date text of t with its terminator into out and returns its
// length (terminator not counted): weekday, ", ", the day, the month, the
// year, the time and "GMT", separated by single spaces. The day, hours,
// minutes and seconds always have two digits, so that strict parsers of
// Last-Modified accept the text; the year has at least four digits, and all
// of its digits when it has more. With the fields in their ranges the text
// is 29 characters long for the years up to 9999 and 30 for five-digit
// years, so out needs 31 bytes at most; date_text_size is enough.
std::size_t format_http_date(const broken_down_time& t, char* out);

// Makes the two date texts of a file from its last-write time (100-ns units
// since 1601-01-01 UTC; pass 0 when the time could not be read, which gives
// "Mon, 01 Jan 1601 00:00:00 GMT"). The time is converted by the system layer
// in UTC; when the conversion fails every field stays zero, which gives
// "Sun, 00 Jan 1900 00:00:00 GMT". date_lower receives the same text with 'A'
// to 'Z' lowered. Both buffers hold date_text_size bytes. Returns the length
// of the texts.
std::size_t make_date_texts(std::uint64_t file_time, char* date_text, char* date_lower);

// The largest number of seconds since 1970-01-01 UTC whose file time is a
// time (below 2^63 units): 14 September 30828, 02:48:05 UTC.
inline constexpr std::uint64_t max_unix_seconds = 910'692'730'085;

// The file time of a number of seconds since 1970 (at most max_unix_seconds).
std::uint64_t file_time_of_unix_seconds(std::uint64_t seconds);

// The date a file is written with when dates are clamped to a limit (a file
// time, as file_time_of_unix_seconds gives it): a time later than the
// limit is the limit, any other stays, and so does a value of 2^63 or more,
// which is a time before 1601.
std::uint64_t clamp_file_time(std::uint64_t file_time, std::uint64_t limit);

} // namespace codegen
