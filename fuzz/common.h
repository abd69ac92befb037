// Shared pieces of the fuzz targets: property checks that stop the run with
// a readable message, buffers fenced by guard bytes, and a console that
// keeps what the tool prints instead of writing it.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLEN_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLEN_FUZZ_ASAN 1
#endif
#ifdef VORLEN_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "platform/sys.h"

namespace fuzz {

// Text printed with a failed property: what the target was looking at.
inline std::string& context() {
    static std::string text;
    return text;
}

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n==== property failed: %s\n     at %s:%d\n", what, file, line);
    if (!context().empty()) std::fprintf(stderr, "     context: %s\n", context().c_str());
    std::fflush(stderr);
    std::abort();
}

// Bytes shown as a C string literal, for the failure context.
inline std::string quoted(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out = "\"";
    char hex[8];
    for (std::size_t i = 0; i < size; ++i) {
        unsigned c = p[i];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
            // Keep a following hex digit out of this escape.
            if (i + 1 < size && std::isxdigit(p[i + 1])) out += "\"\"";
        }
    }
    return out + "\"";
}

inline std::string quoted(const std::string& s) {
    return quoted(s.data(), s.size());
}

inline std::string quoted(const std::u16string& s) {
    std::string out = "u\"";
    char hex[12];
    for (char16_t u : s) {
        if (u == u'\\' || u == u'"') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(u));
            out += hex;
        }
    }
    return out + "\"";
}

// A buffer of `size` elements followed by guard elements. Under the address
// sanitizer the guard is poisoned, so the first write past the end stops
// the run where it happens; without it the guard pattern is checked.
template <class T> class guarded {
  public:
    static constexpr std::size_t guard = 64;
    static constexpr unsigned char pattern = 0xA5;

    explicit guarded(std::size_t size) : size_(size), mem_(size + guard) {
        std::memset(mem_.data(), pattern, mem_.size() * sizeof(T));
#ifdef VORLEN_FUZZ_ASAN
        ASAN_POISON_MEMORY_REGION(mem_.data() + size_, guard * sizeof(T));
#endif
    }
    ~guarded() {
#ifdef VORLEN_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(mem_.data() + size_, guard * sizeof(T));
#endif
    }
    guarded(const guarded&) = delete;
    guarded& operator=(const guarded&) = delete;

    T* data() {
        return mem_.data();
    }
    std::size_t size() const {
        return size_;
    }
    T& operator[](std::size_t i) {
        return mem_[i];
    }

    bool guard_intact() {
#ifdef VORLEN_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(mem_.data() + size_, guard * sizeof(T));
#endif
        bool intact = true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(mem_.data() + size_);
        for (std::size_t i = 0; i < guard * sizeof(T); ++i)
            intact = intact && bytes[i] == pattern;
#ifdef VORLEN_FUZZ_ASAN
        ASAN_POISON_MEMORY_REGION(mem_.data() + size_, guard * sizeof(T));
#endif
        return intact;
    }

  private:
    std::size_t size_;
    std::vector<T> mem_;
};

// What the tool wrote to the console since the last clear, per stream.
struct console_text {
    std::u16string out;
    std::u16string err;
};

inline console_text& console() {
    static console_text text;
    return text;
}

inline void keep_console_write(sys::std_stream which, const char16_t* text, std::size_t units) {
    (which == sys::std_error ? console().err : console().out).append(text, units);
}

// Routes the tool's console into console(); called once per process.
inline void capture_console() {
    sys::api().write_console = keep_console_write;
}

// Reads fuzz input from the front, giving zeros once it runs out.
class reader {
  public:
    reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    std::uint16_t u16() {
        std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    std::uint64_t u64() { return std::uint64_t{u32()} << 32 | u32(); }
    // A number in 0..n-1 (n > 0).
    std::uint32_t below(std::uint32_t n) { return u32() % n; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* here() const { return p_; }
    void skip(std::size_t n) { p_ += n < left() ? n : left(); }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

} // namespace fuzz

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) ::fuzz::property_failed(#cond, __FILE__, __LINE__);                           \
    } while (0)
