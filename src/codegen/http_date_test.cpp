#include "codegen/http_date.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys.h"

namespace {

using codegen::broken_down_time;
using codegen::date_text_size;
using codegen::format_http_date;
using codegen::make_date_texts;

struct format_case {
    broken_down_time time; // s, min, h, day, month 0-11, year - 1900, weekday, 0, 0
    const char* text;
    std::size_t length;
};

TEST(format_http_date, writes_each_field) {
    const format_case cases[] = {
        // Day and hour below 10 take a leading zero, as minutes and seconds
        // always do: every text of a four-digit year has 29 characters.
        {{37, 49, 8, 1, 5, 122, 3, 0, 0}, "Wed, 01 Jun 2022 08:49:37 GMT", 29},
        {{9, 5, 7, 15, 8, 122, 4, 0, 0}, "Thu, 15 Sep 2022 07:05:09 GMT", 29},
        {{9, 5, 12, 9, 9, 122, 0, 0, 0}, "Sun, 09 Oct 2022 12:05:09 GMT", 29},
        {{59, 59, 23, 31, 11, 122, 6, 0, 0}, "Sat, 31 Dec 2022 23:59:59 GMT", 29},
        // Tens of minutes and seconds, and the tenth day and hour.
        {{10, 10, 10, 10, 0, 100, 1, 0, 0}, "Mon, 10 Jan 2000 10:10:10 GMT", 29},
        // The texts of an unreadable time and of a failed conversion.
        {{0, 0, 0, 1, 0, -299, 1, 0, 0}, "Mon, 01 Jan 1601 00:00:00 GMT", 29},
        {{}, "Sun, 00 Jan 1900 00:00:00 GMT", 29},
        // Years keep four digits with leading zeros...
        {{0, 0, 0, 1, 0, -1900, 6, 0, 0}, "Sat, 01 Jan 0000 00:00:00 GMT", 29},
        {{0, 0, 0, 1, 0, -901, 2, 0, 0}, "Tue, 01 Jan 0999 00:00:00 GMT", 29},
        {{59, 59, 23, 31, 11, 8099, 5, 0, 0}, "Fri, 31 Dec 9999 23:59:59 GMT", 29},
        // ...and five digits are all written.
        {{0, 0, 0, 1, 0, 8100, 6, 0, 0}, "Sat, 01 Jan 10000 00:00:00 GMT", 30},
        {{59, 59, 23, 31, 11, 8100, 0, 0, 0}, "Sun, 31 Dec 10000 23:59:59 GMT", 30},
        {{5, 48, 2, 14, 8, 28928, 4, 0, 0}, "Thu, 14 Sep 30828 02:48:05 GMT", 30},
        {{59, 59, 23, 31, 11, 97999, 0, 0, 0}, "Sun, 31 Dec 99899 23:59:59 GMT", 30},
    };
    for (const format_case& c : cases) {
        char out[date_text_size + 2];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(format_http_date(c.time, out), c.length) << c.text;
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(out[c.length + 1], '#') << "wrote past the terminator: " << c.text;
    }
}

struct date_texts_case {
    std::uint64_t file_time;
    const char* text;
    const char* lower;
};

TEST(make_date_texts, converts_the_file_time_in_utc) {
    const date_texts_case cases[] = {
        // The zero time, passed when the last-write time cannot be read.
        {0, "Mon, 01 Jan 1601 00:00:00 GMT", "mon, 01 jan 1601 00:00:00 gmt"},
        {132'985'469'770'000'000, "Wed, 01 Jun 2022 08:49:37 GMT", "wed, 01 jun 2022 08:49:37 gmt"},
        {133'170'047'990'000'000, "Sat, 31 Dec 2022 23:59:59 GMT", "sat, 31 dec 2022 23:59:59 gmt"},
        // Milliseconds are dropped, not rounded.
        {133'170'047'999'999'999, "Sat, 31 Dec 2022 23:59:59 GMT", "sat, 31 dec 2022 23:59:59 gmt"},
        // The first of each month of 2022: every month and weekday name.
        {132'855'086'450'000'000, "Sat, 01 Jan 2022 11:04:05 GMT", "sat, 01 jan 2022 11:04:05 gmt"},
        {132'881'908'900'000'000, "Tue, 01 Feb 2022 12:08:10 GMT", "tue, 01 feb 2022 12:08:10 gmt"},
        {132'906'139'350'000'000, "Tue, 01 Mar 2022 13:12:15 GMT", "tue, 01 mar 2022 13:12:15 gmt"},
        {132'932'961'800'000'000, "Fri, 01 Apr 2022 14:16:20 GMT", "fri, 01 apr 2022 14:16:20 gmt"},
        {132'958'920'250'000'000, "Sun, 01 May 2022 15:20:25 GMT", "sun, 01 may 2022 15:20:25 gmt"},
        {132'985'742'700'000'000, "Wed, 01 Jun 2022 16:24:30 GMT", "wed, 01 jun 2022 16:24:30 gmt"},
        {133'011'701'150'000'000, "Fri, 01 Jul 2022 17:28:35 GMT", "fri, 01 jul 2022 17:28:35 gmt"},
        {133'038'523'600'000'000, "Mon, 01 Aug 2022 18:32:40 GMT", "mon, 01 aug 2022 18:32:40 gmt"},
        {133'065'346'050'000'000, "Thu, 01 Sep 2022 19:36:45 GMT", "thu, 01 sep 2022 19:36:45 gmt"},
        {133'091'304'500'000'000, "Sat, 01 Oct 2022 20:40:50 GMT", "sat, 01 oct 2022 20:40:50 gmt"},
        {133'118'126'950'000'000, "Tue, 01 Nov 2022 21:44:55 GMT", "tue, 01 nov 2022 21:44:55 gmt"},
        {133'144'084'800'000'000, "Thu, 01 Dec 2022 22:48:00 GMT", "thu, 01 dec 2022 22:48:00 gmt"},
        // Years of five digits.
        {2'650'467'744'000'000'000, "Sat, 01 Jan 10000 00:00:00 GMT",
         "sat, 01 jan 10000 00:00:00 gmt"},
        {0x7FFF'FFFF'FFFF'FFFF, "Thu, 14 Sep 30828 02:48:05 GMT", "thu, 14 sep 30828 02:48:05 gmt"},
        // A time before 1601 wraps to 2^63 or more, which does not convert.
        {0x8000'0000'0000'0000, "Sun, 00 Jan 1900 00:00:00 GMT", "sun, 00 jan 1900 00:00:00 gmt"},
        {0xFFFF'FFFF'FFFF'FFFF, "Sun, 00 Jan 1900 00:00:00 GMT", "sun, 00 jan 1900 00:00:00 gmt"},
    };
    for (const date_texts_case& c : cases) {
        char text[date_text_size];
        char lower[date_text_size];
        std::memset(text, '#', sizeof text);
        std::memset(lower, '#', sizeof lower);
        const std::size_t length = make_date_texts(c.file_time, text, lower);
        EXPECT_STREQ(text, c.text) << c.file_time;
        EXPECT_STREQ(lower, c.lower) << c.file_time;
        EXPECT_EQ(length, std::strlen(c.text)) << c.file_time;
    }
}

// Replaces the system's conversion for the life of the object.
class conversion_swap {
  public:
    explicit conversion_swap(bool (*replacement)(std::uint64_t, sys::system_time*))
        : saved_(sys::api().file_time_to_system_time) {
        sys::api().file_time_to_system_time = replacement;
    }
    ~conversion_swap() { sys::api().file_time_to_system_time = saved_; }
    conversion_swap(const conversion_swap&) = delete;
    conversion_swap& operator=(const conversion_swap&) = delete;

  private:
    bool (*saved_)(std::uint64_t, sys::system_time*);
};

TEST(make_date_texts, failed_conversion_leaves_every_field_zero) {
    // A conversion that scribbles on its output and then fails: nothing of
    // what it wrote may be used.
    conversion_swap swap([](std::uint64_t, sys::system_time* out) {
        *out = {2022, 6, 3, 1, 8, 49, 37, 0};
        return false;
    });
    char text[date_text_size];
    char lower[date_text_size];
    EXPECT_EQ(make_date_texts(132'985'469'770'000'000, text, lower), 29u);
    EXPECT_STREQ(text, "Sun, 00 Jan 1900 00:00:00 GMT");
    EXPECT_STREQ(lower, "sun, 00 jan 1900 00:00:00 gmt");
}

TEST(make_date_texts, takes_the_fields_the_conversion_gives) {
    // Field by field from the system's result: month and year shifted,
    // milliseconds dropped, no conversion to local time.
    conversion_swap swap([](std::uint64_t file_time, sys::system_time* out) {
        if (file_time != 42) return false;
        *out = {1999, 12, 5, 3, 4, 5, 6, 999};
        return true;
    });
    char text[date_text_size];
    char lower[date_text_size];
    EXPECT_EQ(make_date_texts(42, text, lower), 29u);
    EXPECT_STREQ(text, "Fri, 03 Dec 1999 04:05:06 GMT");
    EXPECT_STREQ(lower, "fri, 03 dec 1999 04:05:06 gmt");
}

} // namespace

namespace {

// 2024-05-06 07:08:09 UTC: 19,849 days and 25,689 seconds after 1970.
constexpr std::uint64_t may_2024 = 19'849ull * 86'400 + 25'689;

TEST(clamp_file_time, later_dates_become_the_limit_and_others_stay) {
    const std::uint64_t limit = codegen::file_time_of_unix_seconds(may_2024);
    const std::uint64_t before_1601 = std::uint64_t{1} << 63;
    const struct {
        std::uint64_t time, written;
    } cases[] = {
        {limit - 10'000'000, limit - 10'000'000}, // a second earlier
        {limit, limit},                           // the limit itself
        {limit + 1, limit},                       // a tenth of a microsecond later
        {limit + 10'000'000 * 86'400ull, limit},  // a day later
        {0, 0},                                   // an unreadable time
        {before_1601, before_1601},               // a time before 1601
        {~std::uint64_t{0}, ~std::uint64_t{0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codegen::clamp_file_time(c.time, limit), c.written) << c.time;
}

TEST(clamp_file_time, seconds_since_1970_as_date_texts) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {may_2024, "Mon, 06 May 2024 07:08:09 GMT"},
        // The last second a file time holds.
        {codegen::max_unix_seconds, "Thu, 14 Sep 30828 02:48:05 GMT"},
    };
    for (const auto& c : cases) {
        char text[date_text_size], lower[date_text_size];
        make_date_texts(codegen::file_time_of_unix_seconds(c.seconds), text, lower);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
    // One second more is no time.
    EXPECT_GE(codegen::file_time_of_unix_seconds(codegen::max_unix_seconds + 1),
              std::uint64_t{1} << 63);
}

} // namespace
