#!/usr/bin/env python3
"""Writes the names that generated code may not take as identifiers.

A directory or file whose identifier is one of these names gets a trailing
'_' (src/codegen/identifiers.cpp). The list is asked of the compilers that
consumers use:

  * macros: everything `-dM -E` shows after including every standard C and
    C++ header the compiler has, in every language mode below (predefined
    macros, glibc's and libstdc++'s with g++ and clang++, mingw-w64's with
    the Windows cross compilers);
  * keywords and other reserved tokens: every candidate (the identifier-like
    strings inside the compilers themselves, and the lists below) is
    compiled as a plain identifier, a namespace name and a variable, and the
    compiler decides: a candidate it refuses or warns about is listed;
  * MSVC's documented keywords, which no compiler here can be asked about.

Run it where all the compilers are installed (Debian: g++-12, clang-14,
g++-mingw-w64-x86-64, g++-mingw-w64-i686) and commit what it writes:

    tools/reserved_names.py > src/codegen/reserved_names.inc

It takes a few minutes. The tool itself never runs it.
"""

import os
import re
import subprocess
import sys
import tempfile

# The C++ compilers whose headers and keywords the generated code must
# survive. Each mingw-w64 compiler comes in two flavours whose C++ headers
# differ (win32 and posix threads).
COMPILERS = [
    "g++-12",
    "clang++-14",
    "x86_64-w64-mingw32-g++-win32",
    "x86_64-w64-mingw32-g++-posix",
    "i686-w64-mingw32-g++-win32",
    "i686-w64-mingw32-g++-posix",
]

# Language modes: headers define different macros per standard, and the GNU
# modes add the old system names (linux, unix, i386) and typeof.
MACRO_STANDARDS = ["c++11", "gnu++11", "c++14", "gnu++14", "c++17", "gnu++17",
                   "c++20", "gnu++20", "c++2b", "gnu++2b"]
# Keywords only grow with the standard; the newest modes hold them all.
KEYWORD_STANDARDS = ["c++2b", "gnu++2b"]

# The standard headers, C++23 and the C headers C++ includes, with the
# deprecated and removed ones that compilers still ship.
CXX_HEADERS = """
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
complex concepts condition_variable coroutine deque exception execution
expected filesystem flat_map flat_set format forward_list fstream functional
future generator initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map mdspan memory memory_resource mutex new
numbers numeric optional ostream print queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span spanstream
sstream stack stacktrace stdexcept stdfloat stop_token streambuf string
string_view strstream syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant
vector version
cassert ccomplex cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale
cmath csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint cstdio
cstdlib cstring ctgmath ctime cuchar cwchar cwctype
assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h
limits.h locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h
stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h
threads.h time.h uchar.h wchar.h wctype.h
""".split()

# Candidates the compiled strings might not hold: the C++ keywords and
# alternative tokens, C's keywords, the GNU and Clang extension keywords,
# and the preprocessor's operators and built-in macros that -dM does not
# show.
KNOWN_CANDIDATES = """
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class co_await co_return co_yield compl concept
const const_cast consteval constexpr constinit continue decltype default
delete do double dynamic_cast else enum explicit export extern false final
float for friend goto if import inline int long module mutable namespace new
noexcept not not_eq nullptr operator or or_eq override private protected
public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw
true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq
restrict typeof typeof_unqual _Alignas _Alignof _Atomic _BitInt _Bool
_Complex _Decimal128 _Decimal32 _Decimal64 _Float128 _Float16 _Float32
_Float32x _Float64 _Float64x _Generic _Imaginary _Noreturn _Static_assert
_Thread_local _Accum _Fract _Sat
__alignof __alignof__ __asm __asm__ __attribute __attribute__ __auto_type
__bf16 __builtin_offsetof __builtin_va_arg __complex __complex__ __const
__const__ __decltype __extension__ __float128 __fp16 __ibm128 __imag
__imag__ __inline __inline__ __int128 __int64 __label__ __null __real
__real__ __restrict __restrict__ __signed __signed__ __thread __typeof
__typeof__ __underlying_type __volatile __volatile__ __is_pod __is_empty
__is_same __is_class __has_trivial_copy __builtin_types_compatible_p
__VA_ARGS__ __VA_OPT__ _Pragma __pragma __has_include __has_include_next
__has_cpp_attribute __has_c_attribute __has_attribute __has_builtin
__has_feature __has_extension __has_warning __has_declspec_attribute
__is_identifier __is_target_arch __is_target_vendor __is_target_os
__is_target_environment __building_module __FILE__ __LINE__ __DATE__
__TIME__ __TIMESTAMP__ __COUNTER__ __INCLUDE_LEVEL__ __BASE_FILE__
__FILE_NAME__ __FUNCTION__ __PRETTY_FUNCTION__ __func__
""".split()

# MSVC's documented keywords (Microsoft C++ language reference, "Keywords"),
# for consumers who compile the generated code on Windows with MSVC: the
# Microsoft-specific ones with two leading underscores, their single-
# underscore forms that Microsoft extensions keep, and the predefined macros
# MSVC documents that no compiler here defines.
MSVC_KEYWORDS = """
__abstract __alignof __asm __assume __based __box __cdecl __clrcall
__declspec __delegate __event __except __fastcall __finally __forceinline
__gc __hook __identifier __if_exists __if_not_exists __inline __int16
__int32 __int64 __int8 __interface __leave __m128 __m128d __m128i __m64
__multiple_inheritance __nogc __noop __pin __pragma __property __ptr32
__ptr64 __raise __restrict __sealed __single_inheritance __sptr __stdcall
__super __thiscall __try __try_cast __unaligned __unhook __uptr __uuidof
__value __vectorcall __virtual_inheritance __w64 __wchar_t __nullptr
_alignof _asm _assume _based _cdecl _declspec _except _fastcall _finally
_forceinline _inline _int16 _int32 _int64 _int8 _leave
_multiple_inheritance _ptr32 _ptr64 _restrict _single_inheritance _sptr
_stdcall _thiscall _try _unaligned _uptr _uuidof _vectorcall
_virtual_inheritance
_ATL_VER _CHAR_UNSIGNED _CONTROL_FLOW_GUARD _CPPRTTI _CPPUNWIND _DEBUG _DLL
_INTEGRAL_MAX_BITS _ISO_VOLATILE _KERNEL_MODE _MANAGED _MFC_VER _MSC_BUILD
_MSC_EXTENSIONS _MSC_FULL_VER _MSC_VER _MSVC_LANG _MSVC_TRADITIONAL _MT
_M_AMD64 _M_ARM _M_ARM64 _M_ARM64EC _M_ARM_ARMV7VE _M_ARM_FP _M_CEE
_M_CEE_PURE _M_CEE_SAFE _M_FP_CONTRACT _M_FP_EXCEPT _M_FP_FAST _M_FP_PRECISE
_M_FP_STRICT _M_IX86 _M_IX86_FP _M_THUMB _M_X64 _NATIVE_WCHAR_T_DEFINED
_OPENMP _PREFAST_ _RTC_CONVERSION_CHECKS_ENABLED _VC_NODEFAULTLIB
_WCHAR_T_DEFINED _WIN32 _WIN64 _WINRT_DLL __ATOM__ __AVX__ __AVX2__
__AVX512BW__ __AVX512CD__ __AVX512DQ__ __AVX512F__ __AVX512VL__ __CLR_VER
__FUNCDNAME__ __FUNCSIG__ __MSVC_RUNTIME_CHECKS __SANITIZE_ADDRESS__
__STDCPP_THREADS__ __cplusplus_cli __cplusplus_winrt
""".split()

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def die(message):
    sys.exit(f"reserved_names.py: {message}")


def run(command, text_in=None):
    return subprocess.run(command, input=text_in, capture_output=True, text=True,
                          errors="replace")


def version(compiler):
    return run([compiler, "--version"]).stdout.splitlines()[0].strip()


def header_probe(headers):
    return "".join(f"#if __has_include(<{h}>)\n#include <{h}>\n#endif\n" for h in headers)


def macros_of(compiler, standard):
    """The macros defined after every standard header that preprocesses in
    this mode has been included. A header that stops with #error in this
    mode is left out."""
    headers = list(CXX_HEADERS)
    command = [compiler, f"-std={standard}", "-x", "c++", "-dM", "-E", "-"]
    result = run(command, header_probe(headers))
    if result.returncode != 0:
        usable = [h for h in headers
                  if run([compiler, f"-std={standard}", "-x", "c++", "-E", "-o", os.devnull, "-"],
                         header_probe([h])).returncode == 0]
        result = run(command, header_probe(usable))
        if result.returncode != 0:
            die(f"{compiler} -std={standard} cannot preprocess its own headers:\n"
                f"{result.stderr[:2000]}")
    names = set()
    for line in result.stdout.splitlines():
        m = re.match(r"#define ([A-Za-z_][A-Za-z0-9_]*)", line)
        if m:
            names.add(m.group(1))
    return names


def compiled_strings(compiler):
    """The identifier-like strings inside the compiler proper: its keyword
    tables are among them."""
    programs = [run([compiler, "-print-prog-name=cc1plus"]).stdout.strip()]
    if "clang" in compiler:
        # clang keeps its front end in a shared library.
        path = run(["sh", "-c", f"command -v {compiler}"]).stdout.strip()
        libraries = run(["ldd", os.path.realpath(path)]).stdout
        programs = re.findall(r"=> (\S*libclang-cpp\S*)", libraries)
    found = set()
    for program in programs:
        if not os.path.isabs(program) or not os.path.exists(program):
            die(f"cannot find the front end of {compiler} (looked for {program!r})")
        out = run(["strings", "-n", "2", program]).stdout
        found.update(s for s in out.split("\n") if IDENTIFIER.match(s))
    return found


# One candidate a line: as a variable and as a namespace, each in a
# namespace of its own as the generated code has them, so that an error
# stays on its line.
def declaration(name):
    return f"namespace v {{ int {name}; }} namespace n {{ namespace {name} {{ }} }}\n"


def refused_in(compiler, flags, source, names):
    """The names of one batch that diagnostics point at. Everything is
    compiled, the lines diagnostics point at are taken as suspects, and the
    rest is compiled again until nothing is reported, as an error can hide
    the next one. Each suspect is then compiled alone: one that compiles by
    itself was only caught up in another's error."""
    suspects = set()
    remaining = list(names)
    while remaining:
        with open(source, "w") as f:
            f.writelines(declaration(n) for n in remaining)
        result = run([compiler] + flags + [source])
        # Notes count too: an error inside a macro's expansion is reported
        # where the macro was defined, with a note at the line that used it.
        lines = set(int(m) for m in re.findall(rf"^{re.escape(source)}:(\d+):\d+: ",
                                               result.stderr, re.M))
        if result.returncode == 0 and not lines:
            break
        if not lines:
            die(f"{compiler} {' '.join(flags)} failed without pointing at a line:\n"
                f"{result.stderr[:2000]}")
        now = {remaining[i - 1] for i in lines if 0 < i <= len(remaining)}
        suspects |= now
        remaining = [n for n in remaining if n not in now]
    confirmed = set()
    for name in sorted(suspects):
        with open(source, "w") as f:
            f.write(declaration(name))
        result = run([compiler] + flags + [source])
        if result.returncode != 0 or "warning:" in result.stderr:
            confirmed.add(name)
    return confirmed


# Compilers slow down on one very large scope: the candidates go in batches.
BATCH = 20000


def refused(compiler, standard, candidates):
    """The candidates this compiler refuses, or warns about, as identifiers."""
    flags = [f"-std={standard}", "-fsyntax-only", "-Wall", "-Wextra", "-Wpedantic",
             "-fno-diagnostics-color", "-x", "c++"]
    flags.append("-ferror-limit=0" if "clang" in compiler else "-fmax-errors=0")
    names = sorted(candidates)
    confirmed = set()
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "names.cpp")
        for start in range(0, len(names), BATCH):
            confirmed |= refused_in(compiler, flags, source, names[start:start + BATCH])
    return confirmed


def main():
    missing = [c for c in COMPILERS if run(["sh", "-c", f"command -v {c}"]).returncode != 0]
    if missing:
        die("missing compilers: " + ", ".join(missing) +
            " (Debian: g++-12 clang-14 g++-mingw-w64-x86-64 g++-mingw-w64-i686)")

    reserved = set()
    candidates = set(KNOWN_CANDIDATES) | set(MSVC_KEYWORDS)
    for compiler in COMPILERS:
        for standard in MACRO_STANDARDS:
            print(f"macros: {compiler} -std={standard}", file=sys.stderr)
            reserved |= macros_of(compiler, standard)
        print(f"strings: {compiler}", file=sys.stderr)
        candidates |= compiled_strings(compiler)
    # The macros are listed already, and compiling them would only report
    # their expansions.
    candidates -= reserved
    for compiler in COMPILERS:
        for standard in KEYWORD_STANDARDS:
            print(f"keywords: {compiler} -std={standard}, {len(candidates)} candidates",
                  file=sys.stderr)
            reserved |= refused(compiler, standard, candidates)
    reserved |= set(MSVC_KEYWORDS)

    print("// Generated by tools/reserved_names.py; do not edit. To make it again, where")
    print("// the compilers below are installed:")
    print("//   tools/reserved_names.py > src/codegen/reserved_names.inc")
    print("// Identifiers that generated code may not use as they are: the macros of the")
    print("// standard C and C++ headers and the predefined macros of these compilers,")
    print("// the names they refuse or warn about as identifiers (keywords, extension")
    print("// keywords, preprocessor operators), and MSVC's documented keywords and")
    print("// predefined macros. Sorted by bytes; one string a line, so the file is")
    print("// far longer than 300 lines.")
    for compiler in COMPILERS:
        print(f"//   {compiler}: {version(compiler)}")
    for name in sorted(reserved, key=lambda n: n.encode()):
        print(f'"{name}",')


if __name__ == "__main__":
    main()
