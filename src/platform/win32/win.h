// The Win32 headers as the backend includes them, and the conversions
// between the layer's types and the system's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/sys.h"

namespace win32 {

// Text of the layer is UTF-16 in char16_t; the system's is UTF-16 in
// wchar_t, which is two bytes on this platform. Text handed to the system
// is only passed through, never read through the other type here.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");
inline const wchar_t* wide(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}
inline wchar_t* wide(char16_t* s) {
    return reinterpret_cast<wchar_t*>(s);
}

inline HANDLE to_native(sys::handle h) {
    return reinterpret_cast<HANDLE>(h);
}
inline sys::handle to_layer(HANDLE h) {
    return reinterpret_cast<sys::handle>(h);
}
static_assert(sys::invalid_handle == -1, "INVALID_HANDLE_VALUE is (HANDLE)-1");

inline std::uint64_t join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace win32
