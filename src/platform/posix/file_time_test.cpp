#include "platform/posix/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "codegen/http_date.h"
#include "platform/posix/backend.h"
#include "support/harness.h"
#include "support/tmpfs.h"

namespace {

struct date_case {
    std::uint64_t file_time;
    sys::system_time expected; // year, month, day of week, day, h, m, s, ms
};

::testing::AssertionResult same(const sys::system_time& got, const sys::system_time& want) {
    if (got.year == want.year && got.month == want.month && got.day_of_week == want.day_of_week &&
        got.day == want.day && got.hour == want.hour && got.minute == want.minute &&
        got.second == want.second && got.milliseconds == want.milliseconds)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.year << '-' << got.month << '-' << got.day << " (weekday "
           << got.day_of_week << ") " << got.hour << ':' << got.minute << ':' << got.second << '.'
           << got.milliseconds;
}

TEST(posix_file_time_to_system_time, converts_known_dates) {
    const date_case cases[] = {
        // The first instant: Monday 1 January 1601.
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        // Sub-second units: milliseconds are truncated, not rounded.
        {9'999, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {10'000, {1601, 1, 1, 1, 0, 0, 0, 1}},
        {9'999'999, {1601, 1, 1, 1, 0, 0, 0, 999}},
        {864'000'000'000 - 1, {1601, 1, 1, 1, 23, 59, 59, 999}},
        {864'000'000'000, {1601, 1, 2, 2, 0, 0, 0, 0}},
        // 1601 is not a leap year: 365 days later is 1 January 1602, a Tuesday.
        {365 * 864'000'000'000ull, {1602, 1, 2, 1, 0, 0, 0, 0}},
        // The Unix epoch, a Thursday.
        {116'444'736'000'000'000, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {132'985'469'770'000'000, {2022, 6, 3, 1, 8, 49, 37, 0}},
        {133'170'047'990'000'000, {2022, 12, 6, 31, 23, 59, 59, 0}},
        // Leap days: 2000 is a leap year (divisible by 400), 1900 and 2100
        // are not (divisible by 100), 2400 is.
        {125'962'992'000'000'000, {2000, 2, 2, 29, 12, 0, 0, 0}},
        {126'227'164'280'000'000, {2000, 12, 0, 31, 6, 7, 8, 0}},
        {94'405'823'990'000'000, {1900, 2, 3, 28, 23, 59, 59, 0}},
        {94'405'824'000'000'000, {1900, 3, 4, 1, 0, 0, 0, 0}},
        {157'520'160'000'000'000, {2100, 3, 1, 1, 0, 0, 0, 0}},
        {252'190'368'000'000'000, {2400, 2, 2, 29, 0, 0, 0, 0}},
        // The last second of year 9999 and the first of year 10000, a
        // Saturday like 1 January 2000, 8000 years (20 cycles) earlier.
        {2'650'467'743'990'000'000, {9999, 12, 5, 31, 23, 59, 59, 0}},
        {2'650'467'744'000'000'000, {10000, 1, 6, 1, 0, 0, 0, 0}},
        // The largest value below 2^63: Thursday 14 September 30828,
        // 02:48:05.477.
        {0x7FFF'FFFF'FFFF'FFFF, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const date_case& c : cases) {
        sys::system_time got{};
        ASSERT_TRUE(posix::file_time_to_system_time(c.file_time, &got)) << c.file_time;
        EXPECT_TRUE(same(got, c.expected)) << "file time " << c.file_time;
    }
}

TEST(posix_file_time_to_system_time, fails_from_two_to_the_63) {
    // A time before 1601 wraps to one of these values.
    const std::uint64_t values[] = {0x8000'0000'0000'0000, 0x8000'0000'0000'0001,
                                    0xFFFF'FFFF'FFFF'FFFF};
    for (std::uint64_t value : values) {
        sys::system_time got{7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(posix::file_time_to_system_time(value, &got)) << value;
        EXPECT_TRUE(same(got, {7, 7, 7, 7, 7, 7, 7, 7})) << value;
    }
}

TEST(posix_file_time_to_system_time, every_day_follows_the_one_before) {
    // Walk 800 years (two full 400-year cycles, both century rules) a day at
    // a time from 1601: each date must be the calendar successor of the one
    // before, with the weekday advancing by one.
    constexpr std::uint64_t day = 864'000'000'000;
    sys::system_time previous{};
    ASSERT_TRUE(posix::file_time_to_system_time(0, &previous));
    for (std::uint64_t n = 1; n <= 2 * 146'097; ++n) {
        sys::system_time next{};
        ASSERT_TRUE(posix::file_time_to_system_time(n * day + 3 * 36'000'000'000ull, &next));
        ASSERT_EQ(next.hour, 3);
        ASSERT_EQ(next.day_of_week, (previous.day_of_week + 1) % 7);
        const unsigned y = previous.year;
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const unsigned month_days[] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30,
                                       31};
        if (previous.day < month_days[previous.month - 1]) {
            ASSERT_TRUE(next.year == y && next.month == previous.month &&
                        next.day == previous.day + 1)
                << y << '-' << previous.month << '-' << previous.day;
        } else if (previous.month < 12) {
            ASSERT_TRUE(next.year == y && next.month == previous.month + 1 && next.day == 1)
                << y << '-' << previous.month << '-' << previous.day;
        } else {
            ASSERT_TRUE(next.year == y + 1 && next.month == 1 && next.day == 1) << y;
        }
        previous = next;
    }
    EXPECT_EQ(previous.year, 2401);
    EXPECT_EQ(previous.month, 1);
    EXPECT_EQ(previous.day, 1);
}

// Seconds since 1970 onto the file time, at the edges of what the file
// time holds and far beyond, where the arithmetic must not overflow.
TEST(posix_unix_to_file_time, holds_every_time_from_1601_to_30828_and_no_other) {
    constexpr std::uint64_t out_of_range = std::uint64_t{1} << 63;
    constexpr std::int64_t gap = 11'644'473'600; // 1601 to 1970, in seconds
    constexpr std::int64_t last = 910'692'730'085;
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t seconds, nanoseconds;
        std::uint64_t file_time;
    } cases[] = {
        {0, 0, 116'444'736'000'000'000},
        {0, 999'999'999, 116'444'736'009'999'999},
        {-gap, 0, 0},
        {-gap, 99, 0},
        {-gap - 1, 999'999'999, out_of_range},
        {-(std::int64_t{1} << 40), 0, out_of_range},
        {last, 0, 9'223'372'036'850'000'000},
        // The largest file time of all, to the 100 nanoseconds.
        {last, 477'580'799, 0x7FFF'FFFF'FFFF'FFFF},
        {last, 477'580'800, out_of_range},
        {last + 1, 0, out_of_range},
        {std::int64_t{1} << 40, 0, out_of_range},
        {largest, 999'999'999, out_of_range},
        {smallest, 0, out_of_range},
    };
    for (const auto& c : cases)
        EXPECT_EQ(posix::unix_to_file_time(c.seconds, c.nanoseconds), c.file_time)
            << c.seconds << " s " << c.nanoseconds << " ns";

    // Both edges convert to their dates; the step past the last fails.
    sys::system_time t{};
    ASSERT_TRUE(posix::file_time_to_system_time(posix::unix_to_file_time(-gap, 0), &t));
    EXPECT_TRUE(same(t, {1601, 1, 1, 1, 0, 0, 0, 0}));
    ASSERT_TRUE(posix::file_time_to_system_time(posix::unix_to_file_time(last, 0), &t));
    EXPECT_TRUE(same(t, {30828, 9, 4, 14, 2, 48, 5, 0}));
    EXPECT_FALSE(posix::file_time_to_system_time(posix::unix_to_file_time(last + 1, 0), &t));
}

// The same through a whole run, with the times a memory file system keeps:
// a time the file time holds gives its date, with a year of five digits
// where it has them; any other gives the text of a failed conversion.
TEST(posix_unix_to_file_time, a_run_writes_the_date_of_every_time_the_file_time_holds) {
    test::scoped_tmpfs fs("size=1m");
    if (!fs.mounted()) GTEST_SKIP() << fs.why_not();
    char failed[codegen::date_text_size], lowered[codegen::date_text_size];
    codegen::make_date_texts(std::uint64_t{1} << 63, failed, lowered);
    const struct {
        const char* name;
        long long seconds;
        std::string date;
    } files[] = {
        {"a1601.txt", -11'643'660'000, "Wed, 10 Jan 1601 10:00:00 GMT"},
        {"b10000.txt", 253'403'115'010, "Mon, 10 Jan 10000 10:10:10 GMT"},
        {"c30828.txt", 910'692'719'999, "Wed, 13 Sep 30828 23:59:59 GMT"},
        {"d1600.txt", -11'644'473'601, failed},
        {"e_minus_2_40.txt", -(1LL << 40), failed},
        {"f30828.txt", 910'692'730'086, failed},
        {"g_plus_2_40.txt", 1LL << 40, failed},
        {"h_min.txt", std::numeric_limits<long long>::min(), failed},
        {"i_max.txt", std::numeric_limits<long long>::max(), failed},
    };
    for (const auto& f : files) {
        test::write_file(fs / f.name, "x");
        test::set_mtime(fs / f.name, f.seconds);
    }
    test::scoped_cwd cwd(fs.path());
    test::run_result r = test::run_in_process({"-q", "out.cpp", "*.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string cpp = test::read_file(fs / "out.cpp");
    for (const auto& f : files) {
        std::string name = f.name;
        std::string label = name.substr(0, name.size() - 4) + "_txt";
        std::size_t at = cpp.find("const ko_resource " + label + " =");
        ASSERT_NE(at, std::string::npos) << label;
        const std::string record = cpp.substr(at, cpp.find("\t};\n", at) - at);
        EXPECT_NE(record.find("\t\t\"" + f.date + "\",\n"), std::string::npos) << name << "\n"
                                                                               << record;
    }
}

} // namespace
