// Proves the arrays of a data object from the program they are linked into:
// every array's address is 16-byte aligned, its bytes (zero padding
// included) hash to what the test wrote, and each array follows the one
// before it at the place its padded size gives. "arrays.inc", written by
// the test, declares the arrays extern "C" and lists what is expected.
//
// The program uses no library, so that it links freestanding as well
// (lld-link without a C runtime, AArch64 under qemu without a libc). Its
// exit status is 0, or the number of the failed check:
// 100 * array number + 1 (alignment), + 2 (bytes), + 3 (place).

typedef unsigned long long u64;
typedef decltype(sizeof 0) size_type;

struct expected_array {
    const u64* data;
    size_type symbol_size; // bytes: the array's size padded to 8
    u64 hash;              // FNV-1a (64 bits) of those bytes
};

#include "arrays.inc"

namespace {

u64 fnv1a(const unsigned char* p, size_type n) {
    u64 h = 0xcbf29ce484222325ull;
    for (size_type i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

int check_arrays() {
    const size_type count = sizeof expected / sizeof expected[0];
    for (size_type i = 0; i < count; ++i) {
        const expected_array& e = expected[i];
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(e.data);
        int code = static_cast<int>(100 * (i + 1));
        if (reinterpret_cast<size_type>(bytes) % 16 != 0) return code + 1;
        if (fnv1a(bytes, e.symbol_size) != e.hash) return code + 2;
        if (i + 1 < count) {
            size_type next = (e.symbol_size + 15) / 16 * 16;
            if (reinterpret_cast<const unsigned char*>(expected[i + 1].data) != bytes + next)
                return code + 3;
        }
    }
    return 0;
}

} // namespace

#if defined(CHECK_ENTRY_LINUX_AARCH64)
// A static AArch64 program without a libc: exit(check_arrays()).
extern "C" [[noreturn]] void _start() {
    register long status asm("x0") = check_arrays();
    register long number asm("x8") = 93; // exit
    asm volatile("svc #0" : : "r"(status), "r"(number) : "memory");
    __builtin_unreachable();
}
#elif defined(CHECK_ENTRY_WINDOWS)
// The entry of a Windows program without a C runtime: the process ends
// with the value it returns.
extern "C" int __stdcall check_entry(void*) {
    return check_arrays();
}
#else
int main() {
    return check_arrays();
}
#endif
