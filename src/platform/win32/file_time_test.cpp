// FileTimeToSystemTime as the backend passes it on: the same dates as the
// POSIX conversion gives, worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sys.h"

namespace {

struct date_case {
    std::uint64_t file_time;
    sys::system_time expected; // year, month, day of week, day, h, m, s, ms
};

TEST(win32_file_time, converts_known_dates) {
    const date_case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}}, // Monday 1 January 1601
        {9'999, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {10'000, {1601, 1, 1, 1, 0, 0, 0, 1}},
        {864'000'000'000, {1601, 1, 2, 2, 0, 0, 0, 0}},
        {116'444'736'000'000'000, {1970, 1, 4, 1, 0, 0, 0, 0}},   // Thursday
        {132'985'469'770'000'000, {2022, 6, 3, 1, 8, 49, 37, 0}}, // Wednesday
        {133'170'047'990'000'000, {2022, 12, 6, 31, 23, 59, 59, 0}},
        {125'962'992'000'000'000, {2000, 2, 2, 29, 12, 0, 0, 0}}, // a leap day
        {94'405'824'000'000'000, {1900, 3, 4, 1, 0, 0, 0, 0}},    // 1900 has none
        {2'650'467'743'990'000'000, {9999, 12, 5, 31, 23, 59, 59, 0}},
    };
    for (const date_case& c : cases) {
        sys::system_time got{};
        ASSERT_TRUE(sys::native_api().file_time_to_system_time(c.file_time, &got)) << c.file_time;
        const sys::system_time& w = c.expected;
        EXPECT_EQ(got.year, w.year) << c.file_time;
        EXPECT_EQ(got.month, w.month) << c.file_time;
        EXPECT_EQ(got.day_of_week, w.day_of_week) << c.file_time;
        EXPECT_EQ(got.day, w.day) << c.file_time;
        EXPECT_EQ(got.hour, w.hour) << c.file_time;
        EXPECT_EQ(got.minute, w.minute) << c.file_time;
        EXPECT_EQ(got.second, w.second) << c.file_time;
        EXPECT_EQ(got.milliseconds, w.milliseconds) << c.file_time;
    }
}

TEST(win32_file_time, values_of_2_to_the_63_and_more_are_refused) {
    sys::system_time got{};
    EXPECT_FALSE(sys::native_api().file_time_to_system_time(1ull << 63, &got));
    EXPECT_FALSE(sys::native_api().file_time_to_system_time(~0ull, &got));
}

} // namespace
