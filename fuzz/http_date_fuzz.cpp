// The date text of a file: format_http_date for every in-range broken-down
// time against snprintf, make_date_texts and its lowered copy, and the
// POSIX file time conversion that feeds it against the C library's gmtime.
#include <ctime>

#include "codegen/http_date.h"
#include "common.h"
#include "platform/posix/file_time.h"

namespace {

using codegen::broken_down_time;

// What the replaced conversion of the system layer gives.
sys::system_time next_time{};
bool next_ok = true;

bool give_next_time(std::uint64_t, sys::system_time* out) {
    if (!next_ok) return false;
    *out = next_time;
    return true;
}

std::string reference_text(const broken_down_time& t) {
    char text[64];
    int n =
        std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                      codegen::weekday_names[t.weekday], t.day_of_month,
                      codegen::month_names[t.month], t.year + 1900, t.hours, t.minutes, t.seconds);
    return std::string(text, static_cast<std::size_t>(n));
}

std::string describe(const broken_down_time& t) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "sec %d min %d hour %d mday %d mon %d year %d wday %d yday %d dst %d", t.seconds,
                  t.minutes, t.hours, t.day_of_month, t.month, t.year, t.weekday, t.day_of_year,
                  t.daylight_saving);
    return text;
}

void check_format(fuzz::reader& in) {
    broken_down_time t{};
    t.seconds = static_cast<std::int32_t>(in.below(60));
    t.minutes = static_cast<std::int32_t>(in.below(60));
    t.hours = static_cast<std::int32_t>(in.below(24));
    t.day_of_month = static_cast<std::int32_t>(in.below(32)); // 0: no time could be had
    t.month = static_cast<std::int32_t>(in.below(12));
    t.year = static_cast<std::int32_t>(in.below(100000)) - 1900; // years 0 to 99999
    t.weekday = static_cast<std::int32_t>(in.below(7));
    t.day_of_year = static_cast<std::int32_t>(in.u32());
    t.daylight_saving = static_cast<std::int32_t>(in.u32());
    fuzz::context() = "format_http_date(" + describe(t) + ")";

    // 31 bytes: the longest text and its terminator, and not one more.
    fuzz::guarded<char> out(31);
    const std::size_t n = codegen::format_http_date(t, out.data());
    FUZZ_CHECK(out.guard_intact());
    const std::string expected = reference_text(t);
    FUZZ_CHECK(n == expected.size());
    FUZZ_CHECK(n == (t.year + 1900 > 9999 ? 30u : 29u));
    FUZZ_CHECK(out[n] == '\0');
    FUZZ_CHECK(std::memcmp(out.data(), expected.data(), n) == 0);

    // The two fields that are not read change nothing.
    broken_down_time plain = t;
    plain.day_of_year = 0;
    plain.daylight_saving = 0;
    char again[codegen::date_text_size];
    FUZZ_CHECK(codegen::format_http_date(plain, again) == n);
    FUZZ_CHECK(std::memcmp(again, out.data(), n + 1) == 0);
}

// Both texts of a file through make_date_texts, the conversion replaced.
void check_date_texts(fuzz::reader& in) {
    next_ok = in.byte() % 8 != 0;
    next_time.year = static_cast<std::uint16_t>(in.below(65536));
    next_time.month = static_cast<std::uint16_t>(1 + in.below(12));
    next_time.day_of_week = static_cast<std::uint16_t>(in.below(7));
    next_time.day = static_cast<std::uint16_t>(1 + in.below(31));
    next_time.hour = static_cast<std::uint16_t>(in.below(24));
    next_time.minute = static_cast<std::uint16_t>(in.below(60));
    next_time.second = static_cast<std::uint16_t>(in.below(60));
    next_time.milliseconds = static_cast<std::uint16_t>(in.below(1000));

    broken_down_time t{};
    if (next_ok) {
        t.seconds = next_time.second;
        t.minutes = next_time.minute;
        t.hours = next_time.hour;
        t.day_of_month = next_time.day;
        t.month = next_time.month - 1;
        t.year = next_time.year - 1900;
        t.weekday = next_time.day_of_week;
    }
    const std::string expected =
        next_ok ? reference_text(t) : std::string("Sun, 00 Jan 1900 00:00:00 GMT");
    fuzz::context() = "make_date_texts(" + describe(t) + (next_ok ? ")" : ", conversion failed)");

    fuzz::guarded<char> text(codegen::date_text_size);
    fuzz::guarded<char> lower(codegen::date_text_size);
    sys::api().file_time_to_system_time = give_next_time;
    const std::size_t n = codegen::make_date_texts(in.u64(), text.data(), lower.data());
    sys::api().file_time_to_system_time = sys::native_api().file_time_to_system_time;
    FUZZ_CHECK(text.guard_intact() && lower.guard_intact());
    FUZZ_CHECK(n == expected.size());
    FUZZ_CHECK(std::memcmp(text.data(), expected.c_str(), n + 1) == 0);
    for (std::size_t i = 0; i <= n; ++i) {
        char c = text[i];
        char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
        FUZZ_CHECK(lower[i] == want);
    }
}

// The system layer's conversion against gmtime_r, which counts from 1970
// on its own, and the text made from what it gives.
void check_conversion(fuzz::reader& in) {
    const std::uint64_t file_time = in.u64();
    char hex[40];
    std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(file_time));
    fuzz::context() = std::string("file_time_to_system_time(") + hex + ")";

    sys::system_time st{};
    const bool ok = sys::native_api().file_time_to_system_time(file_time, &st);
    // Times before 1601 arrive as 2^63 and more; they cannot be converted.
    FUZZ_CHECK(ok == (file_time < (std::uint64_t{1} << 63)));
    if (!ok) return;

    constexpr std::int64_t epoch_gap = 11644473600LL; // 1601 to 1970, in seconds
    const auto unix_seconds =
        static_cast<std::time_t>(static_cast<std::int64_t>(file_time / 10000000) - epoch_gap);
    std::tm tm{};
    FUZZ_CHECK(gmtime_r(&unix_seconds, &tm) != nullptr);
    FUZZ_CHECK(st.year == tm.tm_year + 1900);
    FUZZ_CHECK(st.month == tm.tm_mon + 1);
    FUZZ_CHECK(st.day == tm.tm_mday);
    FUZZ_CHECK(st.day_of_week == tm.tm_wday);
    FUZZ_CHECK(st.hour == tm.tm_hour);
    FUZZ_CHECK(st.minute == tm.tm_min);
    FUZZ_CHECK(st.second == tm.tm_sec);
    FUZZ_CHECK(st.milliseconds == file_time / 10000 % 1000);

    // Every time that converts gives a text of 29 characters, 30 for a
    // five-digit year.
    char text[codegen::date_text_size];
    char lower[codegen::date_text_size];
    const std::size_t n = codegen::make_date_texts(file_time, text, lower);
    FUZZ_CHECK(n == (st.year > 9999 ? 30u : 29u) && text[n] == '\0' && lower[n] == '\0');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::capture_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    check_format(in);
    check_date_texts(in);
    check_conversion(in);
    return 0;
}
