/*
 * Turns 8-byte groups into "0x…, " value text. Both public writers go through lay_out, which first
 * checks that the whole text fits before `end`. It then hands the kernel at most 400 groups at a
 * time and turns each full line's last separator into a line break. The kernel is usable only when
 * function_of has it in this build and processor_runs confirms the processor supports it.
 * write_value_text fixes its kernel once, on first use, preferring NEON, then AVX2, then SSSE3,
 * then scalar.
 */
#include "codegen/value_text.h"

#include <cstdint>
#include <cstring>

#include "codegen/hex_words.h"
#include "codegen/value_text_kernels.h"

#if defined(VORLEN_VALUE_TEXT_X86) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace codegen {

namespace kernels {

// The reference: every value from two hex words, each stored with two
// 4-byte writes. The vector kernels are held to its text.
char* values_scalar(const unsigned char* g, std::size_t count, bool big_endian, char* out) {
    // Each step takes 8 input bytes and writes 20 characters. The last value also gets its ", ",
    // which callers must expect.
    for (; count > 0; --count, g += 8, out += value_text_size) {
        std::memcpy(out, "0x", 2);
        if (big_endian) {
            store_hex_word(out + 2, hex_word_be(g));
            store_hex_word(out + 10, hex_word_be(g + 4));
        } else {
            // In little-endian order the word at g + 4 is the more significant half, so it is
            // printed first: bytes 0A 1B … 7B give 0x7b6a5f4e3d2c1b0a.
            store_hex_word(out + 2, hex_word_le(g + 4));
            store_hex_word(out + 10, hex_word_le(g));
        }
        std::memcpy(out + 18, ", ", 2);
    }
    return out;
}

} // namespace kernels

namespace {

using values_fn = char* (*)(const unsigned char*, std::size_t, bool, char*);

values_fn function_of(value_text_kernel kernel) {
    switch (kernel) {
    case value_text_kernel::scalar:
        return kernels::values_scalar;
#ifdef VORLEN_VALUE_TEXT_X86
    case value_text_kernel::ssse3:
        return kernels::values_ssse3;
    case value_text_kernel::avx2:
        return kernels::values_avx2;
#endif
#ifdef VORLEN_VALUE_TEXT_NEON
    case value_text_kernel::neon:
        return kernels::values_neon;
#endif
    // A kernel that is not compiled into this build maps to nullptr, and availability relies on
    // that.
    default:
        return nullptr;
    }
}

// Whether the processor runs the kernel's instructions (and, for AVX2, the
// system saves the 256-bit registers).
bool processor_runs(value_text_kernel kernel) {
    if (kernel == value_text_kernel::scalar) return true;
#ifdef VORLEN_VALUE_TEXT_NEON
    if (kernel == value_text_kernel::neon) return true;
#endif
#if defined(VORLEN_VALUE_TEXT_X86) && (defined(__GNUC__) || defined(__clang__))
    // This must run before __builtin_cpu_supports gives meaningful answers.
    __builtin_cpu_init();
    if (kernel == value_text_kernel::ssse3) return __builtin_cpu_supports("ssse3");
    if (kernel == value_text_kernel::avx2) return __builtin_cpu_supports("avx2");
    return false;
#elif defined(VORLEN_VALUE_TEXT_X86) && defined(_MSC_VER)
    int r[4];
    __cpuid(r, 0);
    int max_leaf = r[0];
    __cpuid(r, 1);
    bool ssse3 = (r[2] & (1 << 9)) != 0;
    if (kernel == value_text_kernel::ssse3) return ssse3;
    bool osxsave = (r[2] & (1 << 27)) != 0;
    bool avx = (r[2] & (1 << 28)) != 0;
    // Leaf 7 is read only when the processor reports that leaf.
    if (kernel != value_text_kernel::avx2 || max_leaf < 7 || !osxsave || !avx) return false;
    // XCR0 bits 1 and 2 (mask 6) mean the system saves SSE and AVX register state; without them
    // AVX2 instructions fault.
    if ((_xgetbv(0) & 6) != 6) return false;
    __cpuidex(r, 7, 0);
    return (r[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}

value_text_kernel pick_kernel() {
    if (value_text_kernel_available(value_text_kernel::neon)) return value_text_kernel::neon;
    if (value_text_kernel_available(value_text_kernel::avx2)) return value_text_kernel::avx2;
    if (value_text_kernel_available(value_text_kernel::ssse3)) return value_text_kernel::ssse3;
    return value_text_kernel::scalar;
}

// The line layout around a kernel: up to 400 values a line, the last
// separator of a full line turned into the line break when more follow.
char* lay_out(values_fn values, const unsigned char* data, std::size_t groups, bool big_endian,
              char* out, const char* end) {
    // Nothing is written unless all of it fits. For example, 401 groups need 401 × 20 + 2 = 8022
    // bytes.
    if (value_text_length(groups) > static_cast<std::size_t>(end - out)) return nullptr;
    while (groups > 0) {
        std::size_t line = groups < values_per_line ? groups : values_per_line;
        out = values(data, line, big_endian, out);
        data += line * 8;
        groups -= line;
        if (groups > 0) {
            // The separator's space becomes the line break and two tabs.
            std::memcpy(out - 1, "\n\t\t", 3);
            out += line_break_extra;
        }
    }
    // The final line keeps its trailing ", "; no break follows it.
    return out;
}

} // namespace

bool value_text_kernel_available(value_text_kernel kernel) {
    return function_of(kernel) != nullptr && processor_runs(kernel);
}

value_text_kernel chosen_value_text_kernel() {
    // A function-local static, so the detection runs once and is initialised safely across
    // threads.
    static const value_text_kernel chosen = pick_kernel();
    return chosen;
}

const char* value_text_kernel_name(value_text_kernel kernel) {
    switch (kernel) {
    case value_text_kernel::scalar:
        return "scalar";
    case value_text_kernel::ssse3:
        return "ssse3";
    case value_text_kernel::avx2:
        return "avx2";
    case value_text_kernel::neon:
        return "neon";
    }
    return "?";
}

char* write_value_text(const unsigned char* data, std::size_t groups, bool big_endian, char* out,
                       const char* end) {
    // The chosen kernel is always an available one, so this pointer is not null.
    static const values_fn chosen = function_of(chosen_value_text_kernel());
    return lay_out(chosen, data, groups, big_endian, out, end);
}

char* write_value_text_using(value_text_kernel kernel, const unsigned char* data,
                             std::size_t groups, bool big_endian, char* out, const char* end) {
    // A kernel that is not available is refused before anything is written.
    if (!value_text_kernel_available(kernel)) return nullptr;
    return lay_out(function_of(kernel), data, groups, big_endian, out, end);
}

} // namespace codegen
