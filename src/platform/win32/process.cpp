#include "platform/process.h"

#include "platform/win32/backend.h"
#include "platform/win32/win.h"

namespace sys {

// The wide argument vector, copied unit by unit.
std::vector<std::u16string> start_process(int argc, wchar_t** argv) {
    std::vector<std::u16string> text(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        for (const wchar_t* p = argv[i]; *p; ++p)
            text[i] += static_cast<char16_t>(*p);
    return text;
}

} // namespace sys

namespace win32 {

namespace {

// Set while nothing is held (manual reset); null until the first hold.
HANDLE nothing_held = nullptr;

// Ctrl+C, Ctrl+Break and a closed console window reach a console process
// as control events, each run on a thread of its own. While the outputs
// are being put in place the event waits here for the release; then it goes
// on to the default handler, which ends the process as it would have.
BOOL WINAPI wait_for_release(DWORD) {
    WaitForSingleObject(nothing_held, INFINITE);
    return FALSE;
}

} // namespace

// Without the event or the handler nothing is held: the outputs are put in
// place as before, where an event could end the process between two renames.
void hold_termination_signals() {
    if (!nothing_held) {
        DWORD saved = GetLastError();
        HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (event && !SetConsoleCtrlHandler(wait_for_release, TRUE)) {
            CloseHandle(event);
            event = nullptr;
        }
        nothing_held = event;
        SetLastError(saved);
        if (!nothing_held) return;
    }
    ResetEvent(nothing_held);
}

void release_termination_signals() {
    if (nothing_held) SetEvent(nothing_held);
}

} // namespace win32
