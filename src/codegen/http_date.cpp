/*
 * Writes broken-down UTC times as IMF-fixdate text, field by field, straight into the caller's
 * buffer through small put helpers. make_date_texts fills that time from the system layer's
 * file-time conversion and then copies the text with its capitals lowered. The file also converts
 * Unix seconds to file times and clamps file times to a limit.
 */
#include "codegen/http_date.h"

#include "platform/sys.h"

namespace codegen {

const char* const weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Meant only for n from 0 to 9.
char digit(std::uint32_t n) {
    return static_cast<char>('0' + n);
}

char* put_name(char* p, const char* name) {
    p[0] = name[0];
    p[1] = name[1];
    p[2] = name[2];
    return p + 3;
}

// Always two digits for 0 to 99: 7 gives "07".
char* put_two(char* p, std::uint32_t n) {
    p[0] = digit(n / 10);
    p[1] = digit(n % 10);
    return p + 2;
}

// At least four digits, and all of them: a year of five digits is possible.
char* put_year(char* p, std::uint32_t year) {
    // Ten bytes hold every digit of any 32-bit year.
    char reversed[10];
    int count = 0;
    do {
        reversed[count++] = digit(year % 10);
        year /= 10;
    } while (year != 0 || count < 4);
    while (count > 0)
        *p++ = reversed[--count];
    return p;
}

} // namespace

std::size_t format_http_date(const broken_down_time& t, char* out) {
    char* p = put_name(out, weekday_names[t.weekday]);
    *p++ = ',';
    *p++ = ' ';
    p = put_two(p, static_cast<std::uint32_t>(t.day_of_month));
    *p++ = ' ';
    p = put_name(p, month_names[t.month]);
    *p++ = ' ';
    // Unsigned arithmetic wraps, so a negative year still works: -299 gives 1601, and -1900 gives
    // 0.
    p = put_year(p, static_cast<std::uint32_t>(t.year) + 1900u);
    *p++ = ' ';
    p = put_two(p, static_cast<std::uint32_t>(t.hours));
    *p++ = ':';
    p = put_two(p, static_cast<std::uint32_t>(t.minutes));
    *p++ = ':';
    p = put_two(p, static_cast<std::uint32_t>(t.seconds));
    *p++ = ' ';
    *p++ = 'G';
    *p++ = 'M';
    *p++ = 'T';
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

std::size_t make_date_texts(std::uint64_t file_time, char* date_text, char* date_lower) {
    // Value-initialised, so a failed conversion leaves every field zero whatever the system call
    // wrote into st.
    broken_down_time t{};
    sys::system_time st;
    if (sys::api().file_time_to_system_time(file_time, &st)) {
        t.seconds = st.second;
        t.minutes = st.minute;
        t.hours = st.hour;
        t.day_of_month = st.day;
        t.weekday = st.day_of_week;
        t.month = st.month - 1;
        t.year = st.year - 1900;
    }
    const std::size_t length = format_http_date(t, date_text);

    // Running to i == length also copies the terminator, so date_lower ends with one too.
    for (std::size_t i = 0; i <= length; ++i) {
        const char c = date_text[i];
        date_lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
    }
    return length;
}

std::uint64_t file_time_of_unix_seconds(std::uint64_t seconds) {
    // 1970-01-01 is 11,644,473,600 seconds after 1601-01-01; a second is
    // ten million units.
    return (seconds + 11'644'473'600u) * 10'000'000u;
}

std::uint64_t clamp_file_time(std::uint64_t file_time, std::uint64_t limit) {
    // Values of 2^63 or more come back unchanged and are never replaced by the limit.
    if (file_time >= (std::uint64_t{1} << 63)) return file_time;
    return file_time > limit ? limit : file_time;
}

} // namespace codegen
