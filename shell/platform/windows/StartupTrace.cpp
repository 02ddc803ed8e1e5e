/*
 * Writes timed start-up lines to standard error when an environment variable asks for them. The
 * variable is read once and cached, and Enabled and ExitAfterFirstFrame both read that cached
 * setting. Each Mark reads wall-clock time and the process's own times, and prints them all in
 * milliseconds.
 */
#include "shell/platform/windows/StartupTrace.h"

#include <cstdint>
#include <cstdio>

#include <windows.h>

namespace ormolite::shell::StartupTrace {

namespace {

// 0 off, 1 on, 2 on and end after the first frame; read once.
int Setting() {
    static const int setting = [] {
        wchar_t value[16]{};
        const DWORD length = GetEnvironmentVariableW(L"ORMOLITE_STARTUP_TRACE", value, 16);
        // A return of 0 means the variable is unset or empty, which turns tracing off. A return of
        // 16 or more means the value did not fit the buffer, so it is too long to be "exit" and
        // means plain on. For example, "EXIT" matches case-insensitively and gives 2.
        if (length == 0 || length >= 16) return length == 0 ? 0 : 1;
        return lstrcmpiW(value, L"exit") == 0 ? 2 : 1;
    }();
    return setting;
}

// Joins the two 32-bit halves into one count of 100 ns ticks.
int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

bool Enabled() { return Setting() != 0; }
bool ExitAfterFirstFrame() { return Setting() == 2; }

void Mark(const char* step) {
    if (!Enabled()) return;
    FILETIME now{}, creation{}, exit{}, kernel{}, user{};
    GetSystemTimePreciseAsFileTime(&now);
    const bool times = GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user) != 0;
    // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
    const double epoch = double(Ticks(now) - 116444736000000000LL) / 10000.0;
    // Dividing by 10000 turns 100 ns ticks into milliseconds. When GetProcessTimes fails, both
    // uptime and cpu print as -1.
    const double uptime = times ? double(Ticks(now) - Ticks(creation)) / 10000.0 : -1.0;
    const double cpu = times ? double(Ticks(kernel) + Ticks(user)) / 10000.0 : -1.0;
    std::fprintf(stderr, "startup %s: epoch %.3f uptime %.1f cpu %.1f\n", step, epoch, uptime, cpu);
    std::fflush(stderr);
}

}  // namespace ormolite::shell::StartupTrace
