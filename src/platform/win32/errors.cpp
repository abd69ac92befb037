#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace win32 {

std::uint32_t get_last_error() {
    return GetLastError();
}

void set_last_error(std::uint32_t code) {
    SetLastError(code);
}

std::uint32_t format_message(std::uint32_t code, char16_t* buf, std::uint32_t cap) {
    if (cap == 0) return 0;
    // Asking for the text must not change the code the caller may still
    // read: a code without text makes FormatMessageW fail with its own.
    DWORD saved = GetLastError();
    wchar_t* text = nullptr;
    constexpr DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                            FORMAT_MESSAGE_IGNORE_INSERTS; // 0x1300
    DWORD n =
        FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::uint32_t len = 0;
    if (n != 0 && text) {
        len = n < cap ? n : cap - 1;
        // A text cut short never ends inside a surrogate pair.
        if (len < n && len > 0 && text[len - 1] >= 0xD800 && text[len - 1] <= 0xDBFF) --len;
        for (std::uint32_t i = 0; i < len; ++i)
            buf[i] = static_cast<char16_t>(text[i]);
        buf[len] = 0;
    }
    if (text) LocalFree(text);
    SetLastError(saved);
    return len;
}

} // namespace win32
