#pragma once
// Where the window's start-up goes, for measuring it from outside (bench/windows/startup.sh). With the
// environment variable ORMOLITE_STARTUP_TRACE set, each step of the start-up writes one line to standard
// error:
//   startup <step>: epoch <ms since 1970, UTC> uptime <ms since the process was created> cpu <user + kernel ms>
// and with ORMOLITE_STARTUP_TRACE=exit the window mode ends once its first whole frame is presented, so a
// launch can be timed over and over. Without the variable nothing is written and nothing changes.
namespace ormolite::shell::StartupTrace {

bool Enabled();
// Whether the window mode ends after its first whole frame.
bool ExitAfterFirstFrame();
// Writes the step's line when tracing is on.
void Mark(const char* step);

}  // namespace ormolite::shell::StartupTrace
