/*
 * Holds the shell's Windows helpers: the error type for failed calls, reading and setting the
 * Hangul mode of a window's input method, the process uptime and peak working set, and
 * UTF-8/UTF-16 conversion. Input-method calls go through a guard that releases the context on
 * every return. The process counters report 0 when Windows cannot supply them.
 */
#include "shell/platform/windows/Win32.h"

#include <imm.h>
#include <psapi.h>

#include "core/base/Utf16.h"

namespace ormolite::shell {

// The message appends the error number in the form "<text> (GetLastError = <n>)", and the number
// is also kept for ErrorNumber.
Win32Exception::Win32Exception(std::string_view text, uint32_t errorNumber)
    : Error(std::string(text) + " (GetLastError = " + std::to_string(errorNumber) + ")"), errorNumber_(errorNumber) {}

namespace Win32 {

namespace {

// The input context of a window, released when the guard goes.
class InputContext {
public:
    // Acquires the context in the constructor. A window without one yields null, and each caller
    // checks that before use.
    explicit InputContext(HWND window) : window_(window), context_(ImmGetContext(window)) {}
    ~InputContext() {
        if (context_) ImmReleaseContext(window_, context_);
    }
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;
    HIMC Get() const { return context_; }

private:
    HWND window_;
    HIMC context_;
};

}  // namespace

std::optional<bool> ReadHangul(HWND window) {
    InputContext context(window);
    if (!context.Get()) return std::nullopt;
    DWORD conversion = 0, sentence = 0;
    if (!ImmGetConversionStatus(context.Get(), &conversion, &sentence)) return std::nullopt;
    // Reports true only when the input method is open and its conversion mode includes native,
    // which is Hangul for Korean.
    return ImmGetOpenStatus(context.Get()) && (conversion & IME_CMODE_NATIVE) != 0;
}

void WriteHangul(HWND window, bool on) {
    InputContext context(window);
    if (!context.Get()) return;
    // Turning the mode on also opens the input method. Turning it off only clears the native bit
    // and leaves it open. If the status cannot be read, nothing further changes.
    if (on) ImmSetOpenStatus(context.Get(), TRUE);
    DWORD conversion = 0, sentence = 0;
    if (ImmGetConversionStatus(context.Get(), &conversion, &sentence)) {
        conversion = on ? (conversion | IME_CMODE_NATIVE) : (conversion & ~static_cast<DWORD>(IME_CMODE_NATIVE));
        ImmSetConversionStatus(context.Get(), conversion, sentence);
    }
}

int64_t ProcessUptime() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    // Subtracts the creation time from now, both counted in 100 ns ticks from the same epoch.
    return ticks(now) - ticks(creation);
}

uint64_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    // wchar_t is 16 bits on Windows, so each UTF-16 unit is copied one for one.
    return std::wstring(units.begin(), units.end());
}

std::string WideToUtf8(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace Win32

}  // namespace ormolite::shell
