#pragma once
// The few utilities the shell keeps beside its direct Windows calls, and the error of a failed call.
// Windows-only: the window, menus, input method and process counters. Everything else in the shell calls
// the Windows functions directly with UTF-16 strings (see Utf8ToWide / WideToUtf8).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include "core/base/Errors.h"

namespace ormolite::shell {

// A Windows call that failed, with the error number the call left: "<text> (GetLastError = <n>)".
class Win32Exception : public Error {
public:
    Win32Exception(std::string_view text, uint32_t errorNumber);
    uint32_t ErrorNumber() const noexcept { return errorNumber_; }
    const char* KindName() const noexcept override { return "Win32Exception"; }

private:
    uint32_t errorNumber_;
};

namespace Win32 {

// The Korean input mode of the window's input context: none when the window has no context or its
// conversion status cannot be read; true only when the input method is open and in Hangul mode.
std::optional<bool> ReadHangul(HWND window);
// Turns the Hangul mode on (opening the input method) or off (leaving the input method open).
void WriteHangul(HWND window, bool on);
// How long the process has been running, in 100-nanosecond units; 0 when Windows cannot tell.
int64_t ProcessUptime();
// The peak working-set size of the process in bytes; 0 when Windows cannot tell.
uint64_t PeakWorkingSet();

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace Win32

}  // namespace ormolite::shell
